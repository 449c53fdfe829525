#pragma once
// Where a workbook's waiting or held marks go in the book as it is now: the
// one place that decides it. The journal (mark_journal.h) reads and writes
// the marks; the build records what this needs (merge_build.cpp).
//
// The send records, per mailed row: its cells as the build read them and
// the header row then, what its mark cell held, whether it was the only row
// of its address, what tells the row from the others (its version's own:
// key cells, identifying cells, numbered columns) and, once per address, a
// digest of each row of that address, mark cell included.
//
// Each line is placed by the rule of the version that wrote it. The lines
// that recorded the address and the row's cells with its key or identifying
// cells ("v2" and later) share the first two steps:
// a. The rows of the address equal to one of its other rows then, mark cell
//    included, are set aside: each row of that time sets aside one row now;
//    among identical rows the recorded row is set aside last.
// b. Of the rows left, take those with all the recorded cells. One whose
//    mark cell changed since send time (the mark, or anything typed there)
//    is the mailed row: the mark ends there, what was typed kept. Else, when
//    there are no more of them than marks waiting for those cells, they take
//    the marks, the recorded row first; else (a copy) the mark is held.
// Where a mark goes after that is its version's own rule, stated at the top
// of the file that holds it (mark_placer.h lists them). No row holding the
// address: the mark ends and is told.
//
// Cells are compared by their column's header, over the columns whose header
// is non-empty and appears once in the header row, then and now; a header
// row that named no column then (or shares no such header with now)
// compares by position. A held mark is placed the same way again at every
// placement: it ends once something is typed into the mark cell of its row,
// or once its copies are deleted; a mark typed into another row of the
// customer changes nothing.
//
// A column that numbers the rows (its formulas' values each the row's place
// plus one constant, =ROW()-1 or =ROW()+999, or 1, 2, 3 ... typed from the
// first row at send time; recorded by the builds that record the sheet's
// other columns) is never compared, so it tells no row: a sort, an insert
// or a deletion renumbers it. It counts only as a place, and never takes a
// mark from the row its cells name: a row that holds every compared cell of
// the mark (the columns every mailed row held alike set aside, but for a
// word typed into one that was empty on every mailed row) may take it
// wherever it stands. Any other row may take it only where it lies between
// the rows that now hold the mailed rows of its send sent just above and
// just below it (at the top or the bottom of the list: no farther from its
// neighbour than it was when sent, plus the rows added since). A mailed row
// stands where exactly one row now holds all its compared cells but those
// every mailed row held alike, and no other mailed row stands on that row.
// Where the other mailed rows that stand no longer stand in the order they
// were sent (a sort), or none stands, the place says nothing and the cells
// decide. Rows alike in every cell but the row number are rows alike (rule
// a, the copies and the hold with its way out). Nor does the place refuse a
// row that holds the mark's order number and order time (the columns its
// send recorded as such, each still compared, one at least held by the row
// mailed): that row is the order wherever a sort moved it, whatever was
// typed into its other cells. A mark that ends because its place refused a
// row holding values of it is told with that row, which no longer lies
// between the rows mailed beside it and is mailed as a new order.
//
// In rule b, for a mark alone in its group whose send has two marks waiting
// or more, in any list that recorded the sheet's other columns: where every
// row holding all its cells lies outside its place (as above, the rows
// added counted at the top only) and exactly one row of its address inside
// it holds every compared cell but those every mailed row held alike (a
// status set, a tracking number typed), that row is the row mailed, worked
// on since, and takes the mark by rule b; the rows alike elsewhere are new
// orders (a customer's same order again, appended).
//
// For the lines of this version whose build recorded none of the sheet's
// other columns, a column in which each of them, two at least, recorded its
// own row as a whole number numbers the rows (never compared); no place is
// asked for them.
//
// A mark is held only once the other marks of the placement have taken
// their rows. A mark the program wrote is never the person's answer to a
// hold: a held mark records the rows of its address the program marked,
// and they are set aside for it at the next placement, as are the rows of
// the address marked otherwise at send time (an earlier order marked X)
// that were edited since.
//
// Where no cell tells a corrected order from a cancelled one replaced by a
// new order, a mail sent twice is chosen over a mail lost.
//
// A row holds a mark when its cell has the mark's value; for a date mark,
// that mark's date in whatever form the book shows it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/workbook/workbook.h"
#include "sending/mark_journal.h"

namespace orvx::sending {

// The digest of one cell's text: the send records the other rows of an
// address by them, the placement reads the rows now the same way.
std::uint64_t cellDigest(std::string_view text);
// The digests of a row's cells (its mark cell included) as one field: per
// column the digest in hex (an empty cell as nothing), comma separated.
std::string rowDigests(std::span<const std::uint64_t> digests);
// The digests of such a field; an empty cell's for nothing.
std::vector<std::uint64_t> readRowDigests(std::string_view field);
// The digest by which the send tells an address (case ignored; never 0),
// and a digest's text (16 hex digits).
std::uint64_t addressDigest(std::string_view address);
std::string digestText(std::uint64_t digest);

// A value written as digits after a text (none, "ORD", "store-",
// "123456-20261214-"): that text and the number, its digits (half-width)
// without leading zeros ("0" for none but zeros). The digits are half-width
// or full-width ("Ｐ１００２" is the text "Ｐ" and the number 1002); the
// numbered columns' version read half-width digits only. std::nullopt for a
// value that does not end in a digit.
enum class Digits { halfWidth, halfOrFullWidth };
struct NumberedValue {
    std::string_view text;
    std::string number;
};
std::optional<NumberedValue> numberedValue(std::string_view value,
                                           Digits digits = Digits::halfOrFullWidth);
// Two such numbers compared: below 0, 0 or above 0 as `a` is smaller, equal
// or larger.
int compareNumbers(std::string_view a, std::string_view b);
// The number `a` (digits without leading zeros) plus `b`, written the same
// way.
std::string addToNumber(std::string_view a, std::uint64_t b);

// A date or date-time (a date cell's text, or a text such as 2026/12/16
// 10:36, 2026-12-16 or 2026年12月16日 10時36分) as "YYYY-MM-DD HH:MM:SS", so
// that a later one compares larger; one written without its year (12/16
// 10:36, 12月16日 10:36) read in the year `year`, or none where `year` is
// 0; std::nullopt for any other text.
std::optional<std::string> writtenDateTime(std::string_view text, int year = 0);

// Where each mark of a journal goes in the book as it is now.
struct PlacedMark {
    std::size_t mark = 0;  // its place in the marks placed
    std::int32_t row = 0;  // the row it goes onto
};
struct MarkPlacement {
    std::vector<PlacedMark> write;
    std::vector<HeldMark> held;
    std::vector<EndedMark> ended;
};
MarkPlacement placeMarks(const platform::workbook::Workbook& book,
                         const std::vector<CellMark>& marks);

}  // namespace orvx::sending
