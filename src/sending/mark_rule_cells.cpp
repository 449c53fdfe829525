// Where a mark of a line without key cells goes: the lines of the earliest
// versions, which recorded the row's cells (or a digest of them) and whether
// its address was on that row only, or less.
//
// A line without the address goes onto its row as it stands. Else:
// 1. The rows without the mark that have all the recorded cells by position
//    (the mark column aside; or the recorded digest) take the marks of those
//    cells, the recorded row first; more of them than marks: held.
// 2. Else a row holding the mark already has it (the book took it before the
//    journal could go).
// 3. Else, no row holding the address: it ends. Without cells recorded: held.
// 4. Else the one row of an address that was and is on one row takes it.
// 5. Else the row without the mark sharing the most of the recorded cells
//    that held something, more than half, takes it (two or more with the
//    most: held); none more than half: it ends (the row was deleted).
// Such a held mark records how many rows of its address held the mark once
// the placement's writes are in; it ends when a row of its address has been
// given the mark since (the person typed it in).
#include <algorithm>
#include <map>
#include <tuple>

#include "sending/mark_placer.h"

namespace orvx::sending::placement {

bool typedInSinceHeld(Placer& placer, const CellMark& c) {
    return c.version < kMarksKeyCellsVersion && c.heldMarked >= 0 &&
           placer.rows.markedRows(c) > c.heldMarked;
}

std::int64_t markedWhenHeld(Placer& placer, const CellMark& c, const std::vector<CellMark>& marks,
                            const std::vector<PlacedMark>& written) {
    std::int64_t n = placer.rows.markedRows(c);
    for (const PlacedMark& w : written)
        if (marks[w.mark].column == c.column && placer.rows.holdsAddress(c, w.row) &&
            !placer.rows.holdsMark(c, w.row))
            ++n;
    return n;
}

void placeCellLines(Placer& placer, const std::vector<Mark>& marks) {
    BookRows& rows = placer.rows;
    // 1. The rows without the mark that have the recorded cells, for the
    // marks of the same cells together.
    std::vector<Mark> later;
    std::map<std::tuple<std::int32_t, std::int32_t, std::vector<std::string>, std::string>,
             std::vector<Mark>>
        byCells;
    std::vector<const std::vector<Mark>*> cellOrder;
    for (const Mark& m : marks) {
        const CellMark& c = m.c();
        if (!c.byAddress()) {
            placer.place(m, c.row);  // an earlier version's line: its row as it stands
            continue;
        }
        if (c.cells.empty() && c.digest().empty()) {
            later.push_back(m);
            continue;
        }
        auto [group, added] =
            byCells.try_emplace(std::make_tuple(c.column, c.toColumn, c.cells, c.digest()));
        if (added) cellOrder.push_back(&group->second);
        group->second.push_back(m);
    }
    for (const std::vector<Mark>* group : cellOrder) {
        const CellMark& first = group->front().c();
        std::vector<std::int32_t> free;
        for (const std::int32_t row : rows.withCells(first))
            if (!placer.isClaimed(first, row) && !rows.holdsMark(first, row)) free.push_back(row);
        if (free.size() > group->size()) {
            for (const Mark& m : *group) placer.hold(m, kHeldCopies, free.size());
            continue;
        }
        for (const Mark& m :
             onRows(*group, free, [&](const Mark&m, std::int32_t row) { placer.place(m, row); }))
            later.push_back(m);
    }
    std::stable_sort(later.begin(), later.end(),
                     [](const Mark& a, const Mark& b) { return a.at < b.at; });

    for (const Mark& m : later) {
        const CellMark& c = m.c();
        if (typedInSinceHeld(placer, c)) {
            placer.end(m, kEndedTyped, EndedAs::typed);
            continue;
        }
        // 2. Already on a row that has its cells: the book took it before
        // the journal could go (a kill in between).
        if (!c.cells.empty() || !c.digest().empty()) {
            bool there = false;
            for (const std::int32_t row : rows.withCells(c)) {
                if (placer.isClaimed(c, row) || !rows.holdsMark(c, row)) continue;
                placer.claim(c, row);
                there = true;
                break;
            }
            if (there) continue;
        }
        // 3.
        const std::vector<std::int32_t> holding = rows.withAddress(c);
        if (holding.empty()) {
            placer.end(m, kEndedNoAddress);
            continue;
        }
        if (c.cells.empty()) {
            placer.hold(m, kHeldUnrecorded);
            continue;
        }
        // 4. The one row of a customer on one row.
        if (c.oneRow == 1 && holding.size() == 1 && !placer.isClaimed(c, holding.front())) {
            placer.place(m, holding.front());
            continue;
        }
        // 5. The row without the mark that shares the most of its cells.
        std::int32_t best = 0, bestRow = -1, filled = 0;
        std::size_t withBest = 0;
        for (const std::int32_t row : holding) {
            if (placer.isClaimed(c, row) || rows.holdsMark(c, row)) continue;
            const std::int32_t same = rows.shared(c, row, filled);
            if (same > best) {
                best = same;
                bestRow = row;
                withBest = 1;
            } else if (same == best) {
                ++withBest;
            }
        }
        if (bestRow < 0 || 2 * best <= filled) {
            placer.end(m, kEndedGone);  // the row was deleted
        } else if (withBest > 1) {
            placer.hold(m, kHeldClosest, withBest);
        } else {
            placer.place(m, bestRow);
        }
    }
}

}  // namespace orvx::sending::placement
