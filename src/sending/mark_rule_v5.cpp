// Where a mark goes whose row had identifying cells, for the lines of this
// version ("v5"): the numbered columns' line's fields, each numbered column
// recorded also with whether its numbers lie far apart (no text before the
// digits, and the largest less the smallest at least 100 times the rows
// read that hold an address: zips, phone numbers) and whether it was empty
// on every row the build made a mail of (recorded, no longer read); and,
// from the builds that record them, the sheet's other columns (SheetColumns:
// the columns numbering the rows, those held alike by every row mailed, the
// customer's, and the latest value of each column of dates). Digits are
// half-width or full-width: "Ｐ１００２" is the text "Ｐ" and the number
// 1002. In a numbered column whose numbers lie far apart, a value written
// another way holds the value mailed (digitsOfNumber: 2200011, 220-0011,
// ２２０－００１１, 〒220-0011 and 220/0011 are one zip), for the ranking as
// for the re-order check.
//
// After rules a and b (mark_placement.h), of the identifying columns still
// in the book (with none left the mark ends, told), of the rows left:
// c. A row that holds none of them is another order and never takes the
//    mark; nor does a re-order: a row holding in a numbered column another
//    value than the row mailed, with the column's text and a number larger
//    than any it held then, or written another way; or holding in a column
//    whose values were all dates another date later than any it held then
//    (an order time; one written without its year, 12/16 10:36, is of the
//    year of the send). A number not larger, or a cleared
//    cell, is the order corrected; so is a value written another way in a
//    column whose numbers lie far apart, where a larger number still is a
//    re-order. A value in a cell that was empty in the row mailed is no
//    re-order by that column only where the address had more than one row
//    then and the row still holds the mailed row's value in another
//    identifying column, whatever its form (a tracking number typed beside
//    its order number, cart id or order time: a customer's own cells repeat
//    across her rows, so they never identify). Otherwise it is one: a
//    one-row customer's phone order given its number, or a tracking number
//    typed into her row, cannot be told from that order cancelled and
//    ordered again under the next number, and a mail sent twice is chosen
//    over one lost.
//    The rows that hold some rank by how many of them they hold, then by
//    how many of the recorded non-empty cells they share. The first takes
//    the mark when it holds more than half of them and no other row ranks
//    equal with it (two or more ranking equal first: held); where the
//    mailed row was its address's only row, only when it also shares more
//    than half of the recorded non-empty cells, however many of them it
//    holds, and, unless it holds the mailed row's value in a numbered
//    column whose numbers lie close together or carry a text and whose
//    header does not name the customer (an order number; not a zip, a
//    phone number or 顧客番号, ユーザーID), only when it keeps more than
//    half of the order's own cells that held something (BookRows::ownCells:
//    item, quantity, amount, status, memo; none asked where there are none;
//    where the mailed row had one, her repeated item and amount kept will
//    do): a customer's cells say whose order a row is, not which. An empty
//    cell is never held.
// d. Else, where the mailed row was its address's only row and one row of
//    that address is left (a re-order aside), holding some of them, that
//    row takes the mark when it shares more than half of the recorded
//    non-empty cells, and the order's own cells as in c.
// e. Else the mark ends, told why: a row of the address holding more than
//    half of them that its place refused, named, as no longer lying between
//    the rows mailed beside it (a new order); a row of the address that
//    reads as a new order (the column, its value at send time and now); a
//    row holding some of them that its place refused, named so, where no
//    row in its place holds any; where no row of the address holds any of
//    them, that the row mailed is taken as deleted; else which of them the
//    closest row holds and which it lacks, or of the order's own cells
//    which it lacks. So the message never says that no row holds a value a
//    row holds.
// A header that is gone, where a header now stands in its place that no
// column had at send time, is that column renamed only where some row now
// holds in it a value that one of the send's mailed rows held in that
// column then, or, where the column was numbered then, a value with its
// text before its digits and digits after it (ORD1005 in a column of
// ORD...; in a column of whole numbers a whole number of as many digits as
// its largest: 1005 where 1001 ... 1004 stood, not a tracking number of
// twelve digits or a date 20261220); else the old column counts as deleted
// (the others decide; with none left it is told as gone) and the new one as
// a new column (a delivery column of 12/18 in an order column's place).
// Of marks held together among rows alike, each row whose mark cell was
// typed into ends one of them, at this placement or a later one; the
// others stay held until as many rows hold a mark or the copies are
// deleted (mark_placement.cpp).
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "sending/mark_placer.h"

namespace orvx::sending::placement {

namespace {

// A re-order: the numbered column (at send time) whose value reads as a
// new order, and what the row mailed and the row now hold there.
struct Reorder {
    std::int32_t column = -1;
    std::string was, now;
};

// True when a value in the column `column` of a row whose cell was empty
// in the row mailed was typed in after the send: the customer had more than
// one row and the row keeps the mailed row's value in another identifying
// column, whatever its form (an order number, a cart id, an order time):
// her own cells repeat across her rows, so they never identify.
bool filledAfterTheSend(BookRows& rows, const CellMark& c, std::int32_t column, std::int32_t row) {
    if (c.oneRow != 0) return false;
    return std::any_of(c.identifying.begin(), c.identifying.end(),
                       [&](std::int32_t o) { return o != column && rows.holdsMailed(c, o, row); });
}

// The re-order the row holds in a numbered column of `c`, or in a column
// of dates later than any it held then, if any.
std::optional<Reorder> reorderIn(BookRows& rows, const CellMark& c, std::int32_t row) {
    if (!c.numbered) return std::nullopt;
    // What the row holds in the column `column` where it differs from the
    // row mailed and was not filled in after the send.
    const auto changed = [&](std::int32_t column) -> std::optional<std::string> {
        const std::int32_t now = rows.columnNow(c, column);
        if (now < 0) return std::nullopt;
        std::string cell = rows.text(now, row);
        if (cell.empty() || holdsValue(c, column, cell)) return std::nullopt;
        if (c.cells.at(static_cast<std::size_t>(column)).empty() &&
            filledAfterTheSend(rows, c, column, row))
            return std::nullopt;
        return cell;
    };
    const auto reorder = [&](std::int32_t column, std::string cell) {
        return Reorder{column, c.cells.at(static_cast<std::size_t>(column)), std::move(cell)};
    };
    for (const NumberedColumn& n : c.numbered->columns) {
        std::optional<std::string> cell = changed(n.column);
        if (!cell) continue;
        const std::optional<NumberedValue> v = numberedValue(*cell);
        const bool written = v && v->text == n.text;
        if ((written && compareNumbers(v->number, n.largest) > 0) || (!written && !n.farApart))
            return reorder(n.column, std::move(*cell));
    }
    // An order time later than any its column held then is a new order, as
    // a larger number is; one written without its year is of the year of
    // the send (where the send did not record it, of its column's latest).
    if (const SheetColumns* sheet = sheetOf(c))
        for (const auto& [column, latest] : sheet->latest) {
            std::optional<std::string> cell = changed(column);
            if (!cell) continue;
            const int year = sheet->year > 0 ? sheet->year : std::atoi(latest.substr(0, 4).c_str());
            const std::optional<std::string> at = writtenDateTime(*cell, year);
            if (at && *at > latest) return reorder(column, std::move(*cell));
        }
    return std::nullopt;
}

// True when the row holds the mailed row's value in a numbered identifying
// column that tells orders apart: numbers lying close together or after a
// text (an order number), not a zip or a phone number, and not a number
// whose header names the item, the customer or her contact (namesNoOrder:
// 品番, 顧客番号, a zip of one area under 郵便番号). A line of a build that
// recorded none of the sheet's other columns told no column of order
// numbers: for it such a column counts only under a header it recorded,
// and where the row also keeps at least half of the mailed row's other cells that held something,
// as the same text (the numbered columns, the address, the customer's columns and the columns held
// alike aside), so that a zip of one area (100-0003 ...) or an item code does not name her new
// order.
bool holdsOrderNumber(BookRows& rows, const CellMark& c, std::int32_t row) {
    if (!c.numbered) return false;
    const bool recorded = sheetOf(c) != nullptr;
    if (!recorded && !c.hasTitles()) return false;
    const bool named = std::any_of(
        c.numbered->columns.begin(), c.numbered->columns.end(), [&](const NumberedColumn& n) {
            return !n.farApart && !namesNoOrder(c, n.column) && rows.holdsMailed(c, n.column, row);
        });
    if (!named || recorded) return named;
    const std::vector<std::int32_t> customer = customerColumns(c);
    const std::vector<std::int32_t>& alike = rows.alike(c);
    std::int32_t counted = 0;
    const std::int32_t held = rows.sameTexts(c, row, counted, [&](std::int32_t then) {
        return numberedColumn(c, then) || listed(customer, then) || listed(alike, then);
    });
    return 2 * held >= counted;
}

// Why the mark ends where a row of the address reads as a new order.
std::string endedReorder(const CellMark& c, const Reorder& r) {
    if (r.was.empty())
        return "この宛先の行は、送信時に空欄だった" + columnLabel(c, r.column) + "に「" + r.now +
               "」が入力されており、新しい注文とみなします。";
    return "この宛先の行は、送信時の" + columnLabel(c, r.column) + "の値「" + r.was + "」が「" +
           r.now + "」になっており、新しい注文とみなします。";
}

// Why the mark ends where the closest row `row` holds some of the
// identifying cells (`columns`) and cannot be told as the row mailed.
std::string endedClosest(BookRows& rows, const CellMark& c,
                         const std::vector<std::int32_t>& columns, std::int32_t row) {
    std::vector<std::int32_t> lacked;
    for (const std::int32_t col : columns)
        if (!rows.holdsMailed(c, col, row)) lacked.push_back(col);
    return endedKeeping(rows, c, columns, lacked, row);
}

}  // namespace

void placeByNumbers(Placer& placer, const Mark& m, const Group& g,
                    const std::vector<std::int32_t>& identifying) {
    // Only the identifying columns still in the book are asked.
    const std::vector<std::int32_t> columns = placer.identifyingLeft(m, identifying);
    if (columns.empty()) return;
    BookRows& rows = placer.rows;
    const CellMark& c = m.c();
    // c. A re-order is never the row.
    const Placer::Ranking r = placer.rank(
        m, g, columns, [&](std::int32_t row) { return reorderIn(rows, c, row).has_value(); });
    // Where the row was its address's only row, the identifying cells held
    // tell it only beside more than half of its cells, and, where it holds
    // no order number of the row mailed, beside more than half of the
    // order's own cells: her cells say whose order a row is, not which.
    const bool guarded = c.oneRow == 1 && 2 * r.best.second <= r.filled;
    const auto keepsOrder = [&](std::int32_t row) {
        return c.oneRow != 1 || holdsOrderNumber(rows, c, row) ||
               rows.ownCells(c, row).keeps(false);
    };
    // c, then d.
    if (placer.takeRanked(m, r, guarded, keepsOrder)) return;
    // e. Told why: a row holding more than half of them that the place
    // refused (a new order where it stands now); the closest re-order
    // (holding some of the identifying cells, or more than half of the
    // cells); a row holding some of them that the place refused, where no
    // row in the place holds any; else the closest row.
    const auto refused = [&](bool some) {
        return placer.refusedByPlace(m, g, [&](std::int32_t row) {
            const std::int32_t held = rows.identified(c, row);
            return (some ? held > 0 : 2 * held > static_cast<std::int32_t>(columns.size())) &&
                   !reorderIn(rows, c, row);
        });
    };
    if (const std::int32_t row = refused(false); row >= 0) {
        placer.endOutOfPlace(m, row);
        return;
    }
    std::optional<Reorder> reorder;
    std::pair<std::int32_t, std::int32_t> closest{0, 0};
    for (const std::int32_t row : placer.rowsLeft(m, g)) {
        std::optional<Reorder> at = reorderIn(rows, c, row);
        if (!at) continue;
        std::int32_t filled = 0;
        const std::pair<std::int32_t, std::int32_t> rank{rows.identified(c, row),
                                                         rows.shared(c, row, filled)};
        if ((rank.first > 0 || 2 * rank.second > filled) && (!reorder || rank > closest)) {
            reorder = std::move(at);
            closest = rank;
        }
    }
    std::int32_t outOfPlace = -1;
    if (reorder)
        placer.end(m, endedReorder(c, *reorder), EndedAs::newOrder);
    else if (r.first.empty() && (outOfPlace = refused(true)) >= 0)
        placer.endOutOfPlace(m, outOfPlace);
    else if (!r.first.empty() && !guarded && !keepsOrder(r.first.front()))
        placer.end(m,
                   endedKeeping(rows, c, columns, rows.ownCells(c, r.first.front()).lacked,
                                r.first.front()),
                   EndedAs::untold);
    else if (!r.first.empty())
        placer.end(m, endedClosest(rows, c, columns, r.first.front()), EndedAs::untold);
    else
        placer.end(m, endedIdentifying(c, columns, false));
}

}  // namespace orvx::sending::placement
