#pragma once
// Where a workbook's waiting or held marks go in the book as it is now: the
// one place that decides it. The journal (mark_journal.h) reads and writes
// the marks; the build records what this needs (merge_build.cpp).
//
// The send records, per mailed row: its cells as the build read them and
// the header row then, what its mark cell held, its key cells (the cells
// whose value no other row of the sheet held in that column), whether it
// was the only row of its address, and a digest of each other row of that
// address, mark cell included. At every placement, until a mark is written
// or ends:
// a. The rows of the address equal to one of its other rows then, mark cell
//    included, are set aside: each row of that time sets aside one row now;
//    among identical rows the recorded row is set aside last.
// b. Of the rows left, take those with all the recorded cells. One whose
//    mark cell changed since send time (the mark, or anything typed there)
//    is the mailed row: the mark ends there, what was typed kept. Else, when
//    there are no more of them than marks waiting for those cells, they take
//    the marks, the recorded row first; else (a copy) the mark is held.
// c. Else, when the mailed row was its address's only row and one row of
//    that address is left that shares more than half of the recorded cells
//    that held something, that row takes the mark (it ends there when that
//    row's mark cell changed).
// d. Else, of the rows left that have each of its key cells, the one sharing
//    the most of those cells takes it, when it shares more than any other
//    and more than half (it ends there when that row's mark cell changed);
//    two or more sharing the most and more than half: held, unless just one
//    of them holds the mark typed in, where it ends; none more than half: it
//    ends and is told (the row was deleted). No row holding the address: it
//    ends and is told.
// Cells are compared by their column's header, over the columns whose header
// is non-empty and appears once in the header row, then and now; a header
// row that named no column then (or shares no such header with now)
// compares by position. A held mark is placed the same way again at every
// placement: it ends once something is typed into the mark cell of its row,
// or once its copies are deleted; a mark typed into another row of the
// customer changes nothing.
//
// Where no cell tells rows apart a mark may go wrong, and then a mail sent
// twice is chosen over a mail lost: an edited key cell ends the mark (the row
// reads as a new order and is mailed again); in a list of one row per
// customer, a new row of that address sharing more than half of a deleted
// row's cells takes its mark; rows alike in every cell may take each other's
// marks.
//
// Lines of the last version (cells and the address's only row recorded,
// nothing else) follow that version's rule: the rows without the mark that
// have all the recorded cells by position, the recorded row first (more of
// them than marks: held); else the one row of an address that was and is on
// one row; else the row without the mark sharing the most of the cells that
// held something, more than half (two or more with the most: held); else it
// ends. Such a held mark ends when a row of its address is given the mark
// after it was held. Lines of earlier versions go onto their row as it
// stands (no address) or are held where that rule needs what they lack.
//
// A row holds a mark when its cell has the mark's value; for a date mark,
// that mark's date in whatever form the book shows it.
#include <cstdint>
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

// Where each mark of a journal goes in the book as it is now.
struct MarkPlacement {
    std::vector<CellMark> write;  // each onto its `row`
    std::vector<HeldMark> held;
    std::vector<EndedMark> ended;
};
MarkPlacement placeMarks(const platform::workbook::Workbook& book,
                         const std::vector<CellMark>& marks);

}  // namespace orvx::sending
