// Where a mark goes whose row had no identifying cell: the lines of the key
// cells' version ("v2"), which recorded the row's cells, the header row,
// what its mark cell held, its key cells (the cells whose value no other row
// held in its column) and the other rows of its address; and every later
// line whose row had no identifying cell.
//
// After rules a and b (mark_placement.h), of the rows left:
// f. When the mailed row was its address's only row and one row of that
//    address is left that shares more than half of the recorded cells that
//    held something, that row takes the mark.
// g. Else, of the rows left that have each of its key cells, the one sharing
//    the most of those cells takes it, when it shares more than any other
//    and more than half; two or more sharing the most and more than half:
//    held; none more than half: it ends and is told (the row was deleted,
//    or, where its place refused a row sharing more than half, that row no
//    longer lies between the rows mailed beside it and is a new order).
// For this version's lines ("v5"), the row that would take the mark by f or
// g, alone, must also keep at least half of the order's own cells that held
// something (BookRows::ownCells: not the address, a column numbering the
// rows, a column every row mailed held alike nor the customer's columns,
// her customer number, name, zip, address, as far as the send recorded
// them or their headers name her or her contact); none asked where there
// are none; where the mailed row had one, the item and amount she repeats
// on her rows kept will do (a phone order's status set). Else the mark ends,
// told with what the row keeps and lacks, and the order is mailed again:
// the customer's cells alone do not tell her new order from the one mailed.
// A row that takes a mark but whose mark cell changed since send time is the
// mailed row: the mark ends there, the text kept. A hold between rows alike
// of a key cells' line ends only where the mark itself is typed into just
// one of them; a later line's ends where any text that no row of the
// address held in its mark cell at send time is typed into one of them, and
// for this version's also where the mark itself is (another row of the
// customer holding it then is set aside by rule a).
//
// A key cells' line sets aside (rule a) the rows now alike, mark cell
// included, to the other rows of its address it lists, each listed row one
// row now, the recorded rows last.
#include <algorithm>
#include <map>
#include <set>

#include "sending/mark_placer.h"

namespace orvx::sending::placement {

std::unique_ptr<Aside> listedAside(Placer& placer, const Group& g) {
    BookRows& rows = placer.rows;
    const CellMark& first = g.marks.front().c();
    // The lines list the others of each mailed row; the other marks of the
    // group were recorded among each other's rows.
    std::vector<std::uint64_t> ownCells;
    for (std::size_t col = 0; col < first.cells.size(); ++col)
        ownCells.push_back(cellDigest(
            static_cast<std::int32_t>(col) == first.column ? first.markWas : first.cells[col]));
    const std::string ownDigests = rowDigests(ownCells);
    std::vector<std::string> others = first.others();
    for (std::size_t n = 1; n < g.marks.size(); ++n) {
        const auto twin = std::find(others.begin(), others.end(), ownDigests);
        if (twin != others.end()) others.erase(twin);
    }
    std::set<std::int32_t> recorded;
    for (const Mark& m : g.marks) recorded.insert(m.c().row);
    // The rows of the address now by their digests, the recorded rows last.
    std::map<std::vector<std::uint64_t>, std::vector<std::int32_t>> byDigests;
    const std::vector<std::int32_t> holding = rows.withAddress(first);
    for (const std::int32_t row : holding)
        if (!recorded.count(row)) byDigests[rows.digestsNow(first, row)].push_back(row);
    for (const std::int32_t row : recorded)
        if (std::binary_search(holding.begin(), holding.end(), row))
            byDigests[rows.digestsNow(first, row)].push_back(row);
    auto aside = std::make_unique<Aside>();
    for (const std::string& other : others) {
        const auto alike = byDigests.find(rows.digestsThen(first, readRowDigests(other)));
        if (alike == byDigests.end() || alike->second.empty()) continue;
        aside->rows.insert(alike->second.front());
        alike->second.erase(alike->second.begin());
    }
    return aside;
}

void placeByKeyCells(Placer& placer, const Mark& m, const Group& g) {
    BookRows& rows = placer.rows;
    const CellMark& c = m.c();
    const std::vector<std::int32_t> left = placer.rowsLeft(m, g);
    std::int32_t filled = 0;
    // The row that would take the mark, where the newest lines ask it:
    // taken only beside at least half of the order's own cells; else the
    // mark ends, told with what the row keeps and lacks.
    const auto take = [&](const std::vector<std::int32_t>& first) {
        if (c.version == kMarksThisVersion && first.size() == 1) {
            const BookRows::OwnCells own = rows.ownCells(c, first.front());
            if (!own.keeps(true)) {
                placer.end(m, endedKeeping(rows, c, customerColumns(c), own.lacked, first.front()),
                           EndedAs::untold);
                return;
            }
        }
        placer.takeFirst(m, first);
    };
    // f. The one row left of an address that was on one row.
    if (c.oneRow == 1 && left.size() == 1) {
        const std::int32_t same = rows.shared(c, left.front(), filled);
        if (2 * same > filled) {
            take(left);
            return;
        }
    }
    // g. The row with its key cells that shares the most of its cells.
    std::int32_t best = 0;
    std::vector<std::int32_t> withBest;
    for (const std::int32_t row : left) {
        if (!rows.hasKeys(c, row)) continue;
        const std::int32_t same = rows.shared(c, row, filled);
        if (same > best) {
            best = same;
            withBest.assign(1, row);
        } else if (same == best && same > 0) {
            withBest.push_back(row);
        }
    }
    if (!withBest.empty() && 2 * best > filled) {
        take(withBest);
        return;
    }
    // A row sharing more than half that its place refused is a new order
    // where it stands now; else the row was deleted.
    const std::int32_t refused = placer.refusedByPlace(
        m, g, [&](std::int32_t row) { return 2 * rows.shared(c, row, filled) > filled; });
    if (refused >= 0)
        placer.endOutOfPlace(m, refused);
    else
        placer.end(m, kEndedGone);
}

}  // namespace orvx::sending::placement
