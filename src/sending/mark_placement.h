#pragma once
// Where a workbook's waiting or held marks go in the book as it is now: the
// one place that decides it. The journal (mark_journal.h) reads and writes
// the marks; the build records what this needs (merge_build.cpp).
//
// The send records, per mailed row: its cells as the build read them and
// the header row then, what its mark cell held, whether it was the only row
// of its address, its identifying cells and, once per address, a digest of
// each row of that address, mark cell included. A row's identifying cells
// are its non-empty cells in the columns (the address and mark columns
// aside) where no value was held by two of the rows read that hold an
// address, at most one such row in four was empty, and the column does not
// number the rows (its cells formulas, as =ROW()-1, which a sort or an
// insert renumbers, or its values 1, 2, 3, ... from the first row read):
// an order number (1001, 1002, ... too), a customer number, a time stamp.
// Not a status, a memo or an amount where other rows repeat theirs or most
// leave it empty. Of an identifying column whose values all end in digits
// after one same text (none, "ORD", "123456-20261214-"), the send records
// that text and the largest number. Where a row has no identifying cell,
// its key cells are recorded instead (the cells whose value no other row
// held in its column).
//
// At every placement, until a mark is written or ends:
// a. The rows of the address equal to one of its other rows then, mark cell
//    included, are set aside: each row of that time sets aside one row now;
//    among identical rows the recorded row is set aside last.
// b. Of the rows left, take those with all the recorded cells. One whose
//    mark cell changed since send time (the mark, or anything typed there)
//    is the mailed row: the mark ends there, what was typed kept. Else, when
//    there are no more of them than marks waiting for those cells, they take
//    the marks, the recorded row first; else (a copy) the mark is held.
// Then, where the mailed row had identifying cells (those of its columns
// still in the book; with none left the mark ends, told):
// c. A row left that holds none of them is another order (a new order, a
//    re-order, a sibling) and never takes the mark; nor does a re-order: a
//    row holding in a numbered column another value than the row mailed,
//    with the column's text and a number larger than any it held then, or
//    written another way (a number not larger, or a cleared cell, is the
//    order corrected). The rows that hold some rank by how many of them they
//    hold, then by how many of the recorded non-empty cells they share. The
//    first takes the mark when it holds more than half of them and no other
//    row ranks equal with it (two or more ranking equal first: held); where
//    the mailed row was its address's only row and the first holds just one
//    of them, only when it also shares more than half of the recorded
//    non-empty cells.
// d. Else, where the mailed row was its address's only row and one row of
//    that address is left (a re-order aside), holding some of them, that
//    row takes the mark when it shares more than half of the recorded
//    non-empty cells.
// e. Else the mark ends, told with the identifying cells no row holds.
// Where it had none:
// f. When the mailed row was its address's only row and one row of that
//    address is left that shares more than half of the recorded cells that
//    held something, that row takes the mark.
// g. Else, of the rows left that have each of its key cells, the one sharing
//    the most of those cells takes it, when it shares more than any other
//    and more than half; two or more sharing the most and more than half:
//    held; none more than half: it ends and is told (the row was deleted).
// A row that takes a mark by c, d, f or g but whose mark cell changed since
// send time is the mailed row: the mark ends there, the text kept. A hold
// between rows alike (c, g) ends where text that no row of the address held
// in its mark cell at send time is typed into the mark cell of one of them
// (an older row's earlier date is not such text): the mark ends there. No
// row holding the address: the mark ends and is told.
//
// Cells are compared by their column's header, over the columns whose header
// is non-empty and appears once in the header row, then and now; a header
// that is gone, where a header now stands in its place that no column had
// then, is that column renamed. A header row that named no column then (or
// shares no such header with now) compares by position. A held mark is
// placed the same way again at every placement: it ends once something is
// typed into the mark cell of its row, or once its copies are deleted; a
// mark typed into another row of the customer changes nothing.
//
// Where no cell tells a corrected order from a cancelled one replaced by a
// new order, a mail sent twice is chosen over a mail lost: an order number
// (or a tracking number) corrected to a number larger than any its column
// held, or to another form, ends the mark, and so does an order number
// corrected where it is the only identifying cell, or half of a row's
// identifying cells corrected (the row reads as a new order and is mailed
// again); so does a corrected name in a list of one row per customer whose
// only identifying column is the name, and an edited key cell in a list
// without identifying columns.
//
// Lines of the version before (identifying cells without the numbered
// columns) follow its rule: as above but for the re-orders of c, the one
// row guard of c, the renamed columns, and an identifying column deleted,
// which counts as held by no row. Lines of the version before it (key cells
// in place of identifying cells, the other rows of the address listed on
// each line) follow that version's rule: a and b as above, then f and g,
// its hold ending only where the mark itself is typed in. Lines of the
// version before that (cells and the address's only row recorded, nothing
// else) follow its rule: the rows without the mark that have all the
// recorded cells by position, the recorded row first (more of them than
// marks: held); else the one row of an address that was and is on one row;
// else the row without the mark sharing the most of the cells that held
// something, more than half (two or more with the most: held); else it
// ends. Such a held mark ends when a row of its address is given the mark
// after it was held. Lines of earlier versions go onto their row as it
// stands (no address) or are held where that rule needs what they lack.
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
// "123456-20261214-"): that text and the number, its digits without leading
// zeros ("0" for none but zeros). std::nullopt for a value that does not end
// in a digit.
struct NumberedValue {
    std::string_view text;
    std::string_view number;
};
std::optional<NumberedValue> numberedValue(std::string_view value);
// Two such numbers compared: below 0, 0 or above 0 as `a` is smaller, equal
// or larger.
int compareNumbers(std::string_view a, std::string_view b);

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
