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
// meanwhile, cells edited, columns added on the right). The send records,
// per mailed row, the address the mail went to, the row's cells as the
// build read them (the columns there were then; the mark column's left
// empty) and whether the address was on that row only. A mark goes onto
// (placeMarks):
// 1. the rows without the mark that have all the recorded cells, the
//    recorded row first; more such rows than marks: held (a copied row);
// 2. else, for an address that was on one row only and is on one row now,
//    that row;
// 3. else the row without the mark holding the address that shares the most
//    of the recorded cells that held something, when no other row shares as
//    many and it shares more than half of them (an edited row); two or more
//    with the most: held;
// 4. else it ends, told once with the row's cells at send time (the row was
//    deleted).
// A mark already on a row that has all its cells (the book took it before a
// kill) is left there. A row holds a mark when its cell has the mark's
// value; for a date mark, that mark's date in whatever form the book shows
// it (an earlier date is no mark). A held mark is written only where these
// rules find its row, stays in the journal and its customer gets no mail
// while it is held (merge_build.h); it ends, told once, when a row of its
// address has been given the mark since it was held (the person typed it
// in) or when no row holds the address. A journal line of an earlier
// version follows the rules its fields allow (no address: its row as it
// stands; a digest of the row's cells in their place: rule 1 by that
// digest) and is held where a rule needs what it lacks, unless no row
// holds its address. No mark leaves the journal without being written,
// held or told as ended.
//
// A journal is never rewritten in place: a new version (the held marks, or
// a session's journal carrying them) is written whole beside it and takes
// its place by a rename, so a held mark is in one of the two at every
// moment.
//
// The journal ("srmark_" + a hash of the source's path + ".ovj", UTF-8, LF):
//   "ORVXMARKS 1", then the book's path TAB the sheet's name, then one line
//   per cell: column TAB row (both from 0) TAB "T", "D" or "N" (a text, a
//   date written as text, a number) TAB the value TAB the column of the
//   address (from 0) TAB the address the mail went to TAB the digest of an
//   earlier version (else empty) TAB "1" when the address was on that row
//   only, "0" when not, empty when not known TAB the rows of the address
//   that held the mark when the mark was last held (empty when it is not
//   held), then TAB each cell of the row as the build read it (none for a
//   line of an earlier version). Lines of earlier versions have four fields
//   (no address), six (no cells) or seven (the digest of the row's cells);
//   or "ORVXROWMARKS 1", then the database's path TAB the table's name, then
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
    bool date = false;  // a date written as text: the cell holds it in any date form
    std::string text;
    double value = 0;
    // The address the mail went to and the column holding it. Without them
    // (a line of an earlier version) the mark goes onto `row` as it is.
    std::string address;
    std::int32_t toColumn = -1;
    // The row's cells as the build read them, from column 0 (the mark
    // column's empty); none for a line of an earlier version.
    std::vector<std::string> cells;
    // 1: the address was on this row only when the mail went; 0: on more
    // rows; -1: not known (an earlier version's line).
    int oneRow = -1;
    // An earlier version's digest of the row's cells (rowDigest).
    std::string digest;
    // A held mark: the rows of its address holding the mark when it was
    // last held; -1 for a mark not held.
    std::int64_t heldMarked = -1;
    bool byAddress() const { return toColumn >= 0 && !address.empty(); }
};

// The cells of a sheet row as a mark records them: `cells` the row's texts
// from column 0 as the workbook layer reads them (Workbook::cellText), the
// mark column (from 0) left empty.
std::vector<std::string> recordedCells(std::span<const std::string> cells, std::int32_t markColumn);

// An earlier version's digest of a sheet row's cells other than the mark
// column (empty cells at the row's end left out). Kept to read the lines of
// journals it wrote.
std::string rowDigest(std::span<const std::string> cells, std::int32_t markColumn);

// A mark written nowhere, and why: no row can be told as the one mailed. It
// stays in the journal.
struct HeldMark {
    CellMark cell;
    std::string reason;
};

// A mark that left the journal unwritten, and why (its row is gone, the
// person typed it in while it was held).
struct EndedMark {
    CellMark cell;
    std::string reason;
};

// What writing a journal's marks left in it.
struct AppliedJournal {
    std::string source;  // the book
    std::string path;    // the journal
    std::vector<HeldMark> held;
    std::vector<EndedMark> ended;
    std::vector<CellMark> heldCells() const;
    // The addresses of the held marks, each once (case ignored).
    std::vector<std::string> heldAddresses() const;
    // The message for the person: the book, each held mark with its row at
    // send time and why, how the hold ends, and that its customer gets no
    // mail until then. Empty when nothing is held.
    std::string heldText() const;
    // The message for the person about the marks that ended: the book, each
    // with its row at send time and why. Empty when none ended.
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
