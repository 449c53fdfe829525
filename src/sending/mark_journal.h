#pragma once
// The journal of a source's sent marks, kept in the send folder where the
// program can always write.
//
// A workbook cannot take a mark per mail the way a table does (each save
// rewrites the whole book), so the marks of a send go into its journal, made
// durable (one sync) before the next mail goes. The end of the session
// writes them into the book and removes the journal; a session that never
// got there (killed, a failed save) leaves the journal, and the next build or
// send of the same book writes it first, before anything is built or sent.
//
// A table takes its marks at once; only a mark the table could not take (a
// write lock held by another program, a write error) goes into the table's
// journal, and the send stops. The next build or send of that table writes
// it first, the same way.
//
// Writing into the book never overwrites another program's save: the book is
// opened as it is now, and it is replaced only when the file is still the one
// that was opened (identity, size, modification time), checked right before
// the new file takes its place; otherwise it is opened again as it now is.
// Nothing is written into a book an office program has open (its lock file
// lies beside it, looked for again right before the new file takes its
// place): the marks stay in the journal until it is closed.
//
// A book's mark belongs to the row that was mailed, wherever that row
// stands by the time the mark is written (rows inserted, deleted or sorted
// meanwhile). A row is known by what its mail was built from: the journal
// keeps, beside the address the mail went to, a digest of the row's cells
// other than the mark column (rowDigest). A mark goes onto the recorded row
// while its cells are as recorded; else onto the rows without the mark
// whose cells are as recorded (rows with the same cells were built alike);
// else, when no row has those cells any more (the row was edited), onto the
// row without the mark that holds the address. A row holds the mark when
// its cell has the mark's value, or for a date mark any date (a row marked
// on an earlier day). Where fewer rows are left than marks (rows the mail
// stood for were deleted) and each of them has its mark, the other marks
// end. A mark whose address is on no row any more ends too and is named
// once: a later row of that address is a new row. A mark whose row cannot
// be told (more rows without the mark than marks for them) is written
// nowhere and stays in the journal (held); its customer gets no mail while
// it is held (merge_build.h).
//
// A journal is never rewritten in place: a new version (the held marks, or
// a session's journal carrying them) is written whole beside it and takes
// its place by a rename, so a held mark is in one of the two at every
// moment.
//
// The journal ("srmark_" + a hash of the source's path + ".ovj", UTF-8, LF):
//   "ORVXMARKS 1", then the book's path TAB the sheet's name, then one line
//   per cell: column TAB row (both from 0) TAB "T", "D" or "N" (a text, a
//   date written as text, a number) TAB the value, then TAB the column of
//   the address (from 0) TAB the address the mail went to TAB the digest of
//   the row's other cells (a line of an earlier version lacks the digest,
//   or all three, and marks by address, or its row as it stands); or
//   "ORVXROWMARKS 1", then the database's path TAB the table's name, then
//   one line per row: the field TAB "T", "I" or "0" (text, integer, no
//   value) TAB the value, then per key field its name TAB type TAB value.
//   Fields are escaped as in "srdef.ovd". A last line without its line end
//   (a kill while it was written) is not taken.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/interaction.h"
#include "platform/db/database.h"
#include "sending/send_folder.h"

namespace orvx::sending {

// One cell of a mark: a text, or a number.
struct CellMark {
    std::int32_t column = 0;
    std::int32_t row = 0;  // as the build recorded it
    bool number = false;
    bool date = false;  // a date written as text: any date in the cell is a mark
    std::string text;
    double value = 0;
    // The address the mail went to and the column holding it, and the
    // digest of the row's other cells: the mark belongs to the row that was
    // mailed. Without them (a send folder or journal of an earlier version)
    // it goes by address, or to `row` as it is.
    std::string address;
    std::int32_t toColumn = -1;
    std::string digest;
    bool byAddress() const { return toColumn >= 0 && !address.empty(); }
    bool byCells() const { return byAddress() && !digest.empty(); }
};

// The digest of a sheet row's cells other than the mark column: `cells`
// the row's texts from column 0 as the workbook layer reads them
// (Workbook::cellText), `markColumn` from 0. Empty cells at the row's end
// do not count, so the row reads the same however wide the used range is.
std::string rowDigest(std::span<const std::string> cells, std::int32_t markColumn);

// A mark written nowhere: more rows without the mark hold its address (or
// have its cells) than there are marks for them. It stays in the journal.
struct HeldMark {
    CellMark cell;
};

// What writing a journal's marks left in it.
struct AppliedJournal {
    std::string source;  // the book
    std::string path;    // the journal
    std::vector<HeldMark> held;
    // Marks whose address is on no row of the book any more: they left the
    // journal.
    std::vector<CellMark> ended;
    std::vector<CellMark> heldCells() const;
    // The addresses of the held marks, each once (case ignored).
    std::vector<std::string> heldAddresses() const;
    // The message for the person: the book, each held address and why, and
    // that its customer gets no mail until the mark is written. Empty when
    // nothing is held.
    std::string heldText() const;
    // The message for the person about the marks that ended: the book, each
    // address with its row at send time, and that no row holds it any more.
    // Empty when none ended.
    std::string endedText() const;
    // Tells the person of the marks that ended (information), then of those
    // held (a warning), each only when there are any.
    void tell(Interaction& dialog, const std::string& title) const;
};

// The mark of a table row: the field, its new value, and the row's key as
// "srdef.ovd" holds it (per key field its name, type code and value).
struct RowMark {
    std::string field;
    platform::db::Value value;
    std::vector<std::string> keys;
};

// How long a mark waits for another program's write lock on a table before
// it counts as a mark the table cannot take.
inline constexpr int kMarkBusyMs = 3000;

// Writes `mark` into every row of `table` its key finds. Raises orvx::Error
// kErrSentMarkNever for a table or field the database lacks or a mark
// without a key, kErrSentMarkRow when no row has the key (or the key is no
// valid value), and the database's own error when the write fails.
void writeRowMark(platform::db::Database& db, const std::string& table, const RowMark& mark);

// The journal of the source file `source` in the send folder.
std::string markJournalPath(const SendFolder& folder, const std::string& source);

// Adds a mark the table `table` of `database` could not take to the journal
// at `path`, durable when this returns. Raises orvx::Error (kErrSentMark)
// when it cannot be written.
void keepRowMark(const std::string& path, const std::string& database, const std::string& table,
                 const RowMark& mark);

// A new journal for the sheet `sheet` of `book`. Raises orvx::Error
// (kErrSentMark) when it cannot be written.
class MarkJournal {
  public:
    // `carried`: marks of an earlier session held in the journal; they stay.
    // The new journal takes the place of the one at `path` only once it is
    // on disk whole.
    MarkJournal(const std::string& path, const std::string& book, const std::string& sheet,
                const std::vector<CellMark>& carried = {});
    ~MarkJournal();
    MarkJournal(const MarkJournal&) = delete;
    MarkJournal& operator=(const MarkJournal&) = delete;

    // The cells of one mail, durable when this returns.
    void add(const std::vector<CellMark>& cells);
    // Closes the file (the journal stays until it is applied).
    void close();
    const std::string& path() const { return path_; }

  private:
    void write(const std::string& bytes);
    std::string path_;
    int fd_ = -1;
};

// Writes the marks of the journal at `path` (and `more` cells for its book,
// which could not be added to it) into its book or table and removes the
// journal, or replaces it by one of only the marks that are held (returned,
// with those that ended); nothing to do when there is no journal. Raises orvx::Error naming the book or
// database when they cannot be written (kErrSentMark), or when the book is
// open in an office program (kErrBookOpen); the journal then stays for the
// next try.
AppliedJournal applyMarkJournal(const std::string& path, const std::vector<CellMark>& more = {});

}  // namespace orvx::sending
