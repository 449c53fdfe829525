// Where a mark goes whose row had identifying cells, for the lines of the
// numbered columns' version ("v4"): the identifying cells' line's fields,
// and, once per build, the identifying columns whose values all ended in
// digits after one same text (none, "ORD", "123456-20261214-"), each with
// that text and the largest number (digits without leading zeros, compared
// by length, then by digits). Order numbers 1001, 1002, ... identify; a
// column whose cells are all formulas, or whose values are 1, 2, 3, ... in
// row order, numbers the rows and does not.
//
// After rules a and b (mark_placement.h), of the identifying columns still
// in the book (with none left the mark ends, told), of the rows left:
// c. A row that holds none of them is another order and never takes the
//    mark; nor does a re-order: a row holding in a numbered column another
//    value than the row mailed, with the column's text and a number larger
//    than any it held then, or written another way (a number not larger, or
//    a cleared cell, is the order corrected). The rows that hold some rank
//    by how many of them they hold, then by how many of the recorded
//    non-empty cells they share. The first takes the mark when it holds
//    more than half of them and no other row ranks equal with it (two or
//    more ranking equal first: held); where the mailed row was its
//    address's only row and the first holds just one of them, only when it
//    also shares more than half of the recorded non-empty cells, or holds
//    the mailed row's value in a numbered column.
// d. Else, where the mailed row was its address's only row and one row of
//    that address is left (a re-order aside), holding some of them, that
//    row takes the mark when it shares more than half of the recorded
//    non-empty cells.
// e. Else the mark ends, told with the identifying cells no row holds.
// A header that is gone, where a header now stands in its place that no
// column had at send time, is that column renamed.
#include <optional>

#include "sending/mark_placer.h"

namespace orvx::sending::placement {

namespace {

// True when the row holds a new order in a numbered column of `c`: another
// value than the row mailed held, with the column's text and a number
// larger than any the column held then, or not written that way. A number
// not larger, or a cleared cell, is the same order corrected.
bool newOrder(BookRows& rows, const CellMark& c, std::int32_t row) {
    if (!c.numbered) return false;
    for (const NumberedColumn& n : c.numbered->columns) {
        const std::int32_t now = rows.columnNow(c, n.column);
        if (now < 0) continue;
        const std::string cell = rows.text(now, row);
        if (cell.empty() || cell == c.cells.at(static_cast<std::size_t>(n.column))) continue;
        const std::optional<NumberedValue> v = numberedValue(cell, Digits::halfWidth);
        if (!v || v->text != n.text || compareNumbers(v->number, n.largest) > 0) return true;
    }
    return false;
}

// True when the row holds the value of the row mailed in one of the
// numbered columns of `c`.
bool numberedIn(BookRows& rows, const CellMark& c, std::int32_t row) {
    if (!c.numbered) return false;
    for (const NumberedColumn& n : c.numbered->columns) {
        const std::int32_t now = rows.columnNow(c, n.column);
        if (now >= 0 && rows.text(now, row) == c.cells.at(static_cast<std::size_t>(n.column)))
            return true;
    }
    return false;
}

}  // namespace

void placeNumberedV4(Placer& placer, const Mark& m, const Group& g,
                     const std::vector<std::int32_t>& identifying) {
    // Only the identifying columns still in the book are asked.
    const std::vector<std::int32_t> columns = placer.identifyingLeft(m, identifying);
    if (columns.empty()) return;
    BookRows& rows = placer.rows;
    const CellMark& c = m.c();
    // c. A new order in a numbered column (a re-order) is never the row.
    const Placer::Ranking r =
        placer.rank(m, g, columns, [&](std::int32_t row) { return newOrder(rows, c, row); });
    // Where the row was its address's only row, one identifying cell held
    // (a name, an amount) tells it only beside more than half of its cells;
    // an order number held, in a column whose re-orders are told above, is
    // the order.
    const bool guarded = c.oneRow == 1 && r.best.first == 1 && 2 * r.best.second <= r.filled &&
                         !numberedIn(rows, c, r.first.front());
    // c, then d.
    if (placer.takeRanked(m, r, guarded)) return;
    // e. The row was deleted (or its order corrected past telling).
    placer.end(m, guarded ? std::string(kEndedGone) : endedIdentifying(c, columns, r.someHeld));
}

}  // namespace orvx::sending::placement
