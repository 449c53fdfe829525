// Where a mark goes whose row had identifying cells, for the lines of the
// identifying cells' version ("v3"): the key cells' line's fields, with the
// row's identifying cells (its non-empty cells in the columns, the address
// and mark columns aside, where no value was held by two rows read that hold
// an address, at most one such row in four left it empty, and the column
// did not number the rows) in place of its key cells, and the other rows of
// its address recorded once per address and send.
//
// After rules a and b (mark_placement.h), of the rows left:
// c. A row that holds none of its identifying cells is another order and
//    never takes the mark. The rows that hold some rank by how many of them
//    they hold, then by how many of the recorded non-empty cells they share;
//    the first takes the mark when it holds more than half of them and no
//    other row ranks equal with it (two or more ranking equal first: held;
//    the hold ends where text that no row of the address held in its mark
//    cell at send time is typed into one of them).
// d. Else, where the mailed row was its address's only row and one row of
//    that address is left, holding some of them, that row takes the mark
//    when it shares more than half of the recorded non-empty cells.
// e. Else the mark ends, told with the identifying cells no row holds.
// A column whose header is gone counts as held by no row. A row that takes
// the mark but whose mark cell changed since send time is the mailed row:
// the mark ends there, the text kept.
#include "sending/mark_placer.h"

namespace orvx::sending::placement {

void placeIdentifyingV3(Placer& placer, const Mark& m, const Group& g,
                        const std::vector<std::int32_t>& columns) {
    const CellMark& c = m.c();
    // c and d.
    const Placer::Ranking r = placer.rank(m, g, columns, [](std::int32_t) { return false; });
    if (placer.takeRanked(m, r, false)) return;
    // e. The row was deleted (or its order corrected past telling).
    placer.end(m, endedIdentifying(c, columns, r.someHeld));
}

}  // namespace orvx::sending::placement
