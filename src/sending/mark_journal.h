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
// meanwhile, cells edited, columns added or moved). The send records, per
// mailed row, the address the mail went to, the row's cells as the build
// read them (the mark column's left empty), the header row then, what its
// mark cell held, its identifying cells (or, where it has none, its key
// cells) and whether its address was on that row only; and once per address
// and send a digest of each row of that address with its mark cell. Where a
// mark goes from there is the rule in mark_placement.h; lines of earlier
// versions follow the rule of the version that wrote them. A held mark
// stays in the journal and its customer gets no mail while it is held
// (merge_build.h). No mark leaves the journal without being written, held
// or told as ended.
//
// A journal is never rewritten in place: a new version (the held marks, or
// a session's journal carrying them) is written whole beside it and takes
// its place by a rename, so a held mark is in one of the two at every
// moment.
//
// The journal ("srmark_" + a hash of the source's path + ".ovj", UTF-8, LF):
//   "ORVXMARKS 1", then the book's path TAB the sheet's name, then one line
//   per cell. This version's line: column TAB row (both from 0) TAB "T",
//   "D" or "N" (a text, a date written as text, a number) TAB the value TAB
//   the column of the address (from 0) TAB the address the mail went to TAB
//   "v5" TAB "1" when the address was on that row only, "0" when not TAB
//   when the mark has been held, how many marks were held together with it
//   among rows alike (at least 1; "1" in the lines of earlier versions),
//   then for each row of its address the program marked while it was held
//   ";" and that row's digests (markedByProgram; readers of earlier
//   versions take the number alone) TAB
//   what the mark cell held at send time TAB the columns of the identifying cells TAB the columns
//   of the key cells (both from 0, comma separated) TAB the identity of the header row's line
//   (empty: none) TAB the identity of the address's rows' line (empty: none) TAB the identity of
//   the numbered columns' line (empty: none) TAB the number n of cells, then TAB each of the n
//   cells as the build read them. The lines those identities name come before the first mark that
//   names them: "@titles" TAB the identity TAB each header,
//   "@rows" TAB the identity TAB, per row of the address, its row (from 0)
//   ":" the digests of its cells (rowDigests), and "@numbers5" TAB the
//   identity TAB, per numbered column, its column TAB its text TAB its
//   largest number TAB "1" when its numbers lie far apart TAB "1" when it
//   was empty on every row mailed ("0" when not), then (where the build
//   recorded them) TAB the sheet's other columns (sheetColumnsField); a
//   send of such a build has this line even where no column is numbered.
//   The numbered columns' version's line ("v4"): the same, its numbered
//   columns' line "@numbers" with per column its column, text and largest
//   number only. The identifying cells' version's line ("v3"): the same
//   without the numbered columns' identity.
//   The key cells' version's line: the same up to the address, then "v2"
//   TAB "1" or "0" (the address on that row only) TAB "1" when held TAB the
//   mark cell then TAB the key cells' columns TAB n TAB "1" when the header
//   row was recorded, then the n cells, the n headers (when recorded) and
//   the digests of each other row of the address. The line of the version
//   before it: the same up to the address, then TAB the digest of an
//   earlier version (else empty) TAB "1" or "0" (the address on that row
//   only) or empty TAB the rows of the address that held the mark when the
//   mark was last held (empty when not held), then TAB each cell; earlier
//   versions' lines have four fields (no address), six (no cells) or seven
//   (the digest of the row's cells);
//   or "ORVXROWMARKS 1", then the database's path TAB the table's name, then
//   one line per row: the field TAB "T", "I" or "0" (text, integer, no
//   value) TAB the value, then per key field its name TAB type TAB value.
//   Fields are escaped as in "srdef.ovd". A last line without its line end
//   (a kill while it was written) is not taken.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/interaction.h"
#include "platform/db/database.h"
#include "sending/send_folder.h"

namespace orvx::sending {

// The rows of one address when a send read the sheet, recorded once per
// address and send (not per mailed row, so the records grow with the rows):
// each row's place then (from 0) and the digests of its cells, its mark
// cell included (rowDigests). A mailed row finds the others of its address
// here by leaving out its own place.
struct RowsThen {
    // Its identity in a journal (rowsThenId), so the marks of one address
    // and send share one line.
    std::string id;
    std::vector<std::pair<std::int32_t, std::string>> rows;
};
// A digest of the rows, in hex.
std::string rowsThenId(const std::vector<std::pair<std::int32_t, std::string>>& rows);
// One row of an address as "srdef.ovd" and the journal hold it: its row,
// ":" and the digests of its cells; and the rows of such fields as they
// stand in a line (TAB separated, escaped as in "srdef.ovd"), read straight
// from it, the first row counted as `base` (1 in "srdef.ovd", 0 in a
// journal) and returned from 0. A field without ":" is no row.
std::string addressRowField(std::int64_t row, std::string_view digests);
std::vector<std::pair<std::int32_t, std::string>> readAddressRows(std::string_view fields,
                                                                  std::int32_t base);

// The identifying columns of a send whose values all ended in digits after
// one same text: per column (from 0) that text and the largest number it
// held (digits without leading zeros). Recorded once per send; from this
// version on also whether the column's numbers lie far apart (no text, and
// the largest less the smallest at least 100 times the rows read that hold
// an address: zips, phone numbers) and whether it was empty on every row
// the build made a mail of (still recorded in its place in the line; the
// placement no longer reads it).
struct NumberedColumn {
    std::int32_t column = 0;
    std::string text;
    std::string largest;
    bool farApart = false;
    bool emptyWhenMailed = false;
};
// What a build records of the sheet's other columns beside its numbered
// columns, once per send; the builds before recorded none (their marks'
// placement counts every column as the order's own).
struct SheetColumns {
    // The columns that number the rows (each cell a formula such as
    // =ROW()-1, or 1, 2, 3 ... from the first row read): a row's place,
    // which a sort, an insert or a deletion renumbers, never a value that
    // tells it.
    std::vector<std::int32_t> rowNumbers;
    // The columns in which every row made a mail of held one same value,
    // where two or more were (a status all of the day's orders share).
    std::vector<std::int32_t> alike;
    // The customer's columns: those in which every address on two or more
    // rows, not all of them alike, held one same value on all its rows (her
    // customer number, name, zip, address). None where no address had such
    // rows.
    std::vector<std::int32_t> customer;
    // The identifying columns whose values were all dates or date-times,
    // each with the latest of them ("YYYY-MM-DD HH:MM:SS"); a date written
    // without its year (12/16 10:36) read in the year of the send.
    std::vector<std::pair<std::int32_t, std::string>> latest;
    // The columns that hold order numbers: of values all different, at
    // least two, each one same text (or none) followed by 1 to 15 digits
    // that end it, whole numbers without text lying close together (under
    // 100 times the rows holding an address apart), not a row's place each
    // and not formulas; cells left empty on some rows (a phone order) aside.
    // And the columns of order times: the identifying columns whose values
    // are all dates or date-times (no formulas). A row holding its order's
    // values there is that order wherever it stands. `orders` is false for
    // the builds before, which recorded neither.
    bool orders = false;
    std::vector<std::int32_t> orderNumbers, orderTimes;
    // The year of the send (0: not recorded, as by the builds before).
    int year = 0;
    // The last row read (from 0), and a digest of every cell read: which
    // send the record is of.
    std::int64_t lastRow = 0;
    std::string sheet;
};
struct NumberedColumns {
    std::string id;        // its identity in a journal
    bool flagged = false;  // it records farApart and emptyWhenMailed (this version's)
    std::vector<NumberedColumn> columns;
    std::optional<SheetColumns> sheet;  // a build of this version's records it
};
// The identity of such a record, and the record of the fields of a
// "numbers" line: per column its number, text and largest number, and when
// `flagged` "1" or "0" for farApart and for emptyWhenMailed; then, where
// recorded, the sheet's other columns as one last field (sheetColumnsField).
std::string numberedColumnsId(const NumberedColumns& numbered);
std::shared_ptr<const NumberedColumns> readNumberedColumns(std::span<const std::string> fields,
                                                           bool flagged);
// The sheet's other columns as one field: ";"-separated parts, each a
// letter and its value: "R", "A" and "C" the columns numbering the rows,
// held alike and the customer's (from 0, comma separated), "D" a date
// column, "=" and its latest value (one part per column), "O" and "T" the
// columns of order numbers and of order times (both written by the builds
// that record them, even empty), "Y" the year of the send, "L" the last row
// read, "S" the digest of the cells; the whole field begins with "sheet:". A
// reader skips the parts it does not know.
std::string sheetColumnsField(const SheetColumns& sheet);
std::optional<SheetColumns> readSheetColumns(std::string_view field);

// The version of a mark's line, each placed by its own rule: this
// version's; the version before, whose numbered columns recorded less; the
// one before it, which recorded identifying cells without their numbers;
// the one before it, which recorded key cells; and those before it.
inline constexpr int kMarksThisVersion = 5;
inline constexpr int kMarksNumberedVersion = 4;
inline constexpr int kMarksIdentifyingVersion = 3;
inline constexpr int kMarksKeyCellsVersion = 2;

// A value the marks of a journal share where they record the same one (the
// mark, what the mark cell held, the columns of the identifying or key
// cells): a mark holds a pointer to it, so the marks of a large send hold
// each such value once. Read as the value itself; an empty value is none.
template <class T>
class SharedValue {
  public:
    SharedValue() = default;
    SharedValue& operator=(T value) {
        value_ = value.empty() ? nullptr : std::make_shared<const T>(std::move(value));
        return *this;
    }
    const T& get() const {
        static const T none;
        return value_ ? *value_ : none;
    }
    operator const T&() const { return get(); }
    operator std::string_view() const requires std::is_same_v<T, std::string> { return get(); }
    bool empty() const { return !value_; }
    std::size_t size() const { return get().size(); }
    auto begin() const { return get().begin(); }
    auto end() const { return get().end(); }
    friend bool operator==(const SharedValue& a, const SharedValue& b) {
        return a.value_ == b.value_ || a.get() == b.get();
    }
    friend bool operator==(const SharedValue& a, const T& b) { return a.get() == b; }

  private:
    std::shared_ptr<const T> value_;
};

// One cell of a mark: a text, or a number.
//
// A journal of a large send holds tens of thousands of marks while they are
// placed, so a mark holds only what this version's lines record: what the
// lines of earlier versions record beside it, and what only a held mark
// records, lie in a part of its own that a mark without them does not have;
// the address the mail went to is not held again where the row's cells hold
// it as it is; and what the marks of a send record alike is shared
// (SharedValue).
struct CellMark {
    std::int32_t column = 0;
    std::int32_t row = 0;  // as the build recorded it
    // The column holding the address the mail went to (address()). Without
    // them (a line of an earlier version) the mark goes onto `row` as it is.
    std::int32_t toColumn = -1;
    bool number = false;
    bool date = false;  // a date written as text: the cell holds it in any date form

  private:
    bool addressInCells_ = false;  // address() is the cell in `toColumn`

  public:
    // 1: the address was on this row only when the mail went; 0: on more
    // rows; -1: not known (an earlier version's line).
    int oneRow = -1;
    // The version of the line (kMarksThisVersion, kMarksNumberedVersion,
    // kMarksIdentifyingVersion, kMarksKeyCellsVersion; below: an earlier
    // one). Each line is placed by the rule of its version
    // (mark_placement.h).
    int version = 0;
    SharedValue<std::string> text;
    double value = 0;
    // The row's cells as the build read them, from column 0 (the mark
    // column's empty); none for a line of an earlier version.
    std::vector<std::string> cells;
    // A held mark: the rows of its address holding the mark when it was
    // last held (a line of a version before the key cells'); the marks held
    // together with it among rows alike, those that the marks typed into
    // such rows already ended included (this version's); 1 (the versions
    // between); -1 for a mark not held.
    std::int64_t heldMarked = -1;
    SharedValue<std::string> markWas;  // the mark cell at send time
    // The columns of the row's identifying cells (this version and the one
    // before) and of its key cells (the key cells' version's; the later
    // ones' where the row has no identifying cell).
    SharedValue<std::vector<std::int32_t>> identifying;
    SharedValue<std::vector<std::int32_t>> keys;
    // The header row then; none: the cells compare by position. Shared by
    // the marks of one send.
    std::shared_ptr<const std::vector<std::string>> titles;
    // The other rows of the address: a line of the key cells' version lists
    // them itself (others()); a later one names the rows of its address and
    // send (none when the address was on this row only).
    std::shared_ptr<const RowsThen> rowsThen;
    // The send's numbered identifying columns (this version and the one
    // before; none when it had none).
    std::shared_ptr<const NumberedColumns> numbered;

    // The address the mail went to. Set it once the cells and `toColumn`
    // are: where the cell in `toColumn` holds it as it is, it is read there.
    const std::string& address() const;
    void setAddress(std::string address);
    // An earlier version's digest of the row's cells (rowDigest).
    const std::string& digest() const { return extra().digest; }
    void setDigest(std::string digest);
    // The other rows of the address as a line of the key cells' version
    // lists them (rowDigests).
    const std::vector<std::string>& others() const { return extra().others; }
    void setOthers(std::vector<std::string> others);
    // A held mark of this version: the rows of its address the program
    // marked while it was held, each as the digests of its cells by the
    // columns at send time (rowDigests; a column not compared then left
    // empty). A mark the program wrote is never the person's answer to the
    // hold, so those rows are set aside for it.
    const std::vector<std::string>& markedByProgram() const { return extra().markedByProgram; }
    void setMarkedByProgram(std::vector<std::string> rows);

    bool byAddress() const { return toColumn >= 0 && !address().empty(); }
    bool hasTitles() const { return titles && titles->size() == cells.size(); }

  private:
    // What few marks record: the address where the cells do not hold it,
    // the fields of earlier versions' lines and the rows a held mark's
    // program marked.
    struct Extra {
        std::string address;
        std::string digest;
        std::vector<std::string> others;
        std::vector<std::string> markedByProgram;
    };
    // The part, copied with the mark; none where it would be empty.
    class ExtraPart {
      public:
        ExtraPart() = default;
        ExtraPart(const ExtraPart& other)
            : part_(other.part_ ? std::make_unique<Extra>(*other.part_) : nullptr) {}
        ExtraPart(ExtraPart&&) noexcept = default;
        ExtraPart& operator=(const ExtraPart& other) {
            if (this != &other)
                part_ = other.part_ ? std::make_unique<Extra>(*other.part_) : nullptr;
            return *this;
        }
        ExtraPart& operator=(ExtraPart&&) noexcept = default;
        const Extra* get() const { return part_.get(); }
        Extra& made() {
            if (!part_) part_ = std::make_unique<Extra>();
            return *part_;
        }

      private:
        std::unique_ptr<Extra> part_;
    };
    const Extra& extra() const;
    ExtraPart extra_;
};

// The cells of a sheet row as a mark records them: `cells` the row's texts
// from column 0 as the workbook layer reads them (Workbook::cellText), the
// mark column (from 0) left empty.
std::vector<std::string> recordedCells(std::span<const std::string> cells, std::int32_t markColumn);

// The columns of a row's key cells as one field (from 0, comma separated),
// and back.
std::string keyColumnsField(std::span<const std::int32_t> columns);
std::vector<std::int32_t> readKeyColumns(std::string_view field);

// An earlier version's digest of a sheet row's cells other than the mark
// column (empty cells at the row's end left out). Kept to read the lines of
// journals it wrote.
std::string rowDigest(std::span<const std::string> cells, std::int32_t markColumn);

// A mark written nowhere, and why: no row can be told as the one mailed. It
// stays in the journal.
struct HeldMark {
    CellMark cell;
    std::string reason;
    // The rows it could go onto (rows alike, or ranking equal); 0 when not
    // known.
    std::size_t rows = 0;
};

// What became of the row a mark that ended was for, as the message closes
// on it: the person typed into it (nothing more to say); it is gone (a row
// added later is a new row); a row of its customer reads as a new order,
// mailed as one; or no row can be told as it, so the rows left unmarked are
// mailed again.
enum class EndedAs { typed, gone, newOrder, untold };

// A mark that left the journal unwritten, and why.
struct EndedMark {
    CellMark cell;
    std::string reason;
    EndedAs as = EndedAs::gone;
};

// What writing a journal's marks left in it.
struct AppliedJournal {
    std::string source;  // the book
    std::string path;    // the journal
    std::vector<HeldMark> held;
    std::vector<EndedMark> ended;
    // The marks written into the book or table (a table's: those whose row
    // is gone too, dropped).
    std::size_t written = 0;
    std::vector<CellMark> heldCells() const;
    // The addresses of the held marks, each once (case ignored).
    std::vector<std::string> heldAddresses() const;
    // The message for the person: the book, each held mark with its row at
    // send time and why, how the hold ends, and that its customer gets no
    // mail until then. Empty when nothing is held. The rows are cut as `cut`
    // says.
    std::string heldText(const RowCut& cut = {}) const;
    // The message for the person about the marks that ended: the book, each
    // with its row at send time and why. Empty when none ended.
    std::string endedText(const RowCut& cut = {}) const;
    // Tells the person of the marks that ended (information), then of those
    // held (a warning), each only when there are any, as messages naming
    // rows.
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
    // The shared lines (header rows, rows of an address) the journal holds.
    std::set<std::string> shared_;
};

// Writes the marks of the journal at `path` (and `more` cells for its book,
// which could not be added to it; taken over, and let go once they are
// among the journal's) into its book or table and removes the journal, or
// replaces it by one of only the marks that are held (returned, with those
// that ended); nothing to do when there is no journal. Raises orvx::Error
// naming the book or database when they cannot be written (kErrSentMark),
// or when the book is open in an office program (kErrBookOpen); the
// journal then stays for the next try, with the `more` cells added to it.
AppliedJournal applyMarkJournal(const std::string& path, std::vector<CellMark> more = {});

// The addresses the marks of the book's journal at `path` were sent to, each
// once (case ignored), without placing them: the customers not to be built
// while the marks wait. None for a table's journal or where there is no
// journal. Raises orvx::Error (kErrSentMark) when it cannot be read.
std::vector<std::string> journalAddresses(const std::string& path);

}  // namespace orvx::sending
