// Where a waiting or held mark goes once the list changed, by what the send
// recorded of the book: one table of list shapes and what the person did
// while the marks waited (or were held), each placed once, or twice with the
// person's edits in between. The outcomes that no cell can tell apart are in
// the table as they come out.
#include "sending/mark_placement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/text.h"
#include "fixture.h"
#include "platform/workbook/workbook.h"
#include "sending/mark_journal.h"

namespace orvx::sending {
namespace {

using test::Table;

// A journal line of the mailed row `row` of `before` (row 0 the header row)
// as a send records it: the mark `mark` ("T" or "D", TAB, the value) into
// column `markColumn`, the address in column 0.
std::string currentLine(const Table& before, std::size_t row, std::int32_t markColumn,
                        const std::string& mark) {
    const std::vector<std::string>& r = before.at(row);
    const std::size_t width = r.size();
    const auto address = [](const std::vector<std::string>& x) { return asciiLower(x.at(0)); };
    std::vector<std::int32_t> keys;
    for (std::size_t c = 0; c < width; ++c) {
        if (static_cast<std::int32_t>(c) == markColumn || r[c].empty()) continue;
        bool unique = true;
        for (std::size_t o = 1; o < before.size(); ++o)
            unique = unique && (o == row || before[o].at(c) != r[c]);
        if (unique) keys.push_back(static_cast<std::int32_t>(c));
    }
    std::string others;
    int rowsOfAddress = 0;
    for (std::size_t o = 1; o < before.size(); ++o) {
        if (address(before[o]) != address(r)) continue;
        ++rowsOfAddress;
        if (o == row) continue;
        std::vector<std::uint64_t> digests;
        for (const std::string& cell : before[o]) digests.push_back(cellDigest(cell));
        others += "\t" + rowDigests(digests);
    }
    std::string out = std::to_string(markColumn) + "\t" + std::to_string(row) + "\t" + mark +
                      "\t0\t" + r.at(0) + "\tv2\t" + (rowsOfAddress == 1 ? "1" : "0") + "\t\t" +
                      r.at(static_cast<std::size_t>(markColumn)) + "\t" + keyColumnsField(keys) +
                      "\t" + std::to_string(width) + "\t1";
    for (std::size_t c = 0; c < width; ++c)
        out += "\t" + (static_cast<std::int32_t>(c) == markColumn ? std::string() : r[c]);
    for (const std::string& t : before.at(0)) out += "\t" + t;
    return out + others;
}

// The line a send of this version writes.
std::string line(const Table& before, std::size_t row, std::int32_t markColumn,
                 const std::string& mark) {
    return currentLine(before, row, markColumn, mark);
}

// An edit the person makes between two placements: a cell typed, or (column
// -1) a row deleted.
struct Edit {
    std::size_t row;
    std::int32_t column;
    std::string text;
};

class MarkPlacementTable : public test::SendingTest {
  protected:
    // The book holding `rows`, its journal of `lines`, applied.
    void apply(const std::vector<std::string>& lines, const Table& rows) {
        book = test::writeXlsx(dir, "list.xlsx", "S", rows);
        std::string text = "ORVXMARKS 1\n" + book + "\tS\n";
        for (const std::string& l : lines) text += l + "\n";
        std::ofstream(dir.file("marks.ovj"), std::ios::trunc) << text;
        applied = applyMarkJournal(dir.file("marks.ovj"));
    }
    // The person's edits into the book as it is, then the journal applied
    // again.
    void editAndApply(const std::vector<Edit>& edits) {
        Table rows = read();
        for (const Edit& e : edits) {
            if (e.column < 0) {
                rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(e.row));
                continue;
            }
            rows.at(e.row).at(static_cast<std::size_t>(e.column)) = e.text;
        }
        test::writeXlsx(dir, "list.xlsx", "S", rows);
        applied = applyMarkJournal(dir.file("marks.ovj"));
    }
    // Every cell of the book.
    Table read() const {
        platform::workbook::Workbook b;
        b.openReadOnly(book);
        b.setCurrentSheet(0);
        const auto used = b.usedRange();
        Table rows;
        for (std::int32_t r = 0; r <= used.lastRow; ++r) {
            rows.emplace_back();
            for (std::int32_t c = 0; c <= used.lastColumn; ++c)
                rows.back().push_back(b.cellText(c, r));
        }
        return rows;
    }
    std::string book;
    AppliedJournal applied;
};

using Row = std::vector<std::string>;

// mail, name, order, item, amount, status, done (the mark column).
const Row kH7{"mail", "name", "order", "item", "amount", "status", "done"};
constexpr std::int32_t kDone = 6;
const Row o1{"q01@example.jp", "田中", "ORD01", "A", "1200", "受付", ""},
    o1b{"q01@example.jp", "田中", "ORD01b", "A", "1200", "受付", ""},
    o1c{"q01@example.jp", "田中", "ORD01c", "C", "3000", "受付", ""},
    o2{"q02@example.jp", "鈴木", "ORD02", "B", "800", "受付", ""};
// Rows as the person left them.
Row with(Row r, std::size_t column, const std::string& text) {
    r.at(column) = text;
    return r;
}
Row widened(Row r, const std::string& memo) {
    r.push_back(memo);
    return r;
}
// The same list with the mark column second, a column inserted after it, or
// (of such a row) the name column deleted.
Row markSecond(const Row& r) { return {r[0], r[6], r[1], r[2], r[3], r[4], r[5]}; }
Row memoAfterMark(const Row& r, const std::string& memo) {
    return {r[0], r[6], memo, r[1], r[2], r[3], r[4], r[5]};
}
Row withoutName(const Row& r) { return {r[0], r[1], r[3], r[4], r[5], r[6]}; }

const Table kBook{kH7, o1, o1b, o1c, o2};
const std::string kMark = "T\t済";

TEST_F(MarkPlacementTable, AMarkGoesWhereTheBookAtSendTimeSaysOrIsHeldOrEnds) {
    const Table h7noted{kH7, with(o1, 5, "発送済"), o1b, o1c, o2};
    const Table copied{kH7, o1, o1, o1b, o1c, o2};
    const Row twin{"q03@example.jp", "佐藤", "ORD03", "D", "500", "", ""},
        q04{"q04@example.jp", "高橋", "ORD04", "E", "700", "", ""};
    const Table twins{kH7, o2, twin, twin, q04};
    // A list that keeps earlier orders marked: mail, order, done.
    const Row kOrders{"mail", "order", "done"};
    const Table kept{kOrders,
                     {"q03@example.jp", "ORD02-1", "済"},
                     {"q03@example.jp", "ORD03-1", ""},
                     {"q04@example.jp", "ORD04-1", ""}};
    // A book without an order number: mail, item, amount, done.
    const Row kNoOrder{"mail", "item", "amount", "done"};
    const Table noOrder{kNoOrder,
                        {"q01@example.jp", "A", "1200", ""},
                        {"q01@example.jp", "B", "800", ""},
                        {"q02@example.jp", "A", "1200", ""},
                        {"q02@example.jp", "B", "800", ""}};
    // One row per customer.
    const Table perCustomer{kH7, o1, o2};
    // An earlier row of the customer marked with another value, the same
    // cells otherwise.
    const Table dated{kH7, with(o1, kDone, "2026/11/01"), o1, o2};
    const Table done{kH7, with(o1, kDone, "済"), o1, o2};
    const Table h7second{markSecond(kH7), markSecond(o1), markSecond(o1b), markSecond(o1c),
                         markSecond(o2)};
    const Table blankMark{with(markSecond(kH7), 1, ""), markSecond(o1), markSecond(o1b),
                          markSecond(o1c), markSecond(o2)};
    const Table memoInserted{memoAfterMark(kH7, "memo"), memoAfterMark(o1, "m1"),
                             memoAfterMark(o1b, "m2"), memoAfterMark(o1c, "m3"),
                             memoAfterMark(o2, "m4")};
    const Table memoBlankMark{with(memoAfterMark(kH7, "memo"), 1, ""), memoAfterMark(o1, "m1"),
                              memoAfterMark(o1b, "m2"), memoAfterMark(o1c, "m3"),
                              memoAfterMark(o2, "m4")};
    const Table nameDeleted{withoutName(markSecond(kH7)), withoutName(markSecond(o1)),
                            withoutName(markSecond(o1b)), withoutName(markSecond(o1c)),
                            withoutName(markSecond(o2))};
    const struct {
        const char* what;
        Table before;                     // at send time
        std::vector<std::size_t> mailed;  // the rows whose marks wait
        Table after;                      // the book at the first placement
        std::vector<std::string> marks;   // the mark column of every row at the end
        std::size_t held = 0, ended = 0;
        std::string told = "";        // in the held or the ended text
        std::vector<Edit> then = {};  // the person's edits, then placed again
        std::size_t heldFirst = 0;    // held by the first placement (with `then`)
        std::int32_t markColumn = kDone;
        std::string mark = kMark;
    } cases[] = {
        // The rows that have the recorded cells (the last rounds' cases).
        {"as recorded", kBook, {1}, kBook, {"done", "済", "", "", ""}},
        {"a new order of the customer on top",
         kBook,
         {1},
         {kH7, with(o1, 2, "ORD01d"), o1, o1b, o1c, o2},
         {"done", "", "済", "", "", ""}},
        {"sorted", kBook, {1, 4}, {kH7, o2, o1c, o1b, o1}, {"done", "済", "", "", "済"}},
        {"a column with values added on the right",
         kBook,
         {1},
         {widened(kH7, "memo"), widened(o2, "x"), widened(o1, "y")},
         {"done", "", "済"}},
        {"copied below: held",
         kBook,
         {1},
         copied,
         {"done", "", "", "", "", ""},
         1,
         0,
         test::kHeldCopies},
        {"copied to the end: held",
         kBook,
         {1},
         {kH7, o1, o1b, o1c, o2, o1},
         {"done", "", "", "", "", ""},
         1,
         0,
         test::kHeldCopies},
        {"a copy made into a new order: the row with every cell takes it",
         kBook,
         {1},
         {kH7, o1, with(o1, 2, "ORD01e"), o1b, o1c, o2},
         {"done", "済", "", "", "", ""}},
        {"marked already (the book took it before a kill)",
         kBook,
         {1},
         {kH7, o2, with(o1, kDone, "済"), o1b, o1c},
         {"done", "", "済", "", ""}},
        {"one mail for three rows, one deleted: the others take theirs, its mark ends",
         kBook,
         {1, 2, 3},
         {kH7, o2, o1, o1c},
         {"done", "", "済", "済"},
         0,
         1,
         test::kEndedGone},
        {"a status typed into the order mailed, its siblings unchanged",
         kBook,
         {1},
         h7noted,
         {"done", "済", "", "", ""}},
        {"its amount edited and sorted",
         kBook,
         {1},
         {kH7, o2, o1b, with(o1, 4, "1250"), o1c},
         {"done", "", "", "済", ""}},
        {"two rows share the most: held",
         kBook,
         {1},
         {kH7, with(o1, 4, "1201"), o1b, with(o1, 4, "1202"), o1c, o2},
         {"done", "", "", "", "", ""},
         1,
         0,
         test::kHeldClosest},
        {"two rows share the most, the mark typed into one: it ends there",
         kBook,
         {1},
         {kH7, with(o1, 4, "1201"), o1b, with(o1, 4, "1202"), o1c, o2},
         {"done", "済", "", "", "", ""},
         0,
         1,
         test::kEndedTyped,
         {{1, kDone, "済"}},
         1},
        {"its address on no row",
         kBook,
         {4},
         {kH7, o1, o1b, o1c},
         {"done", "", "", ""},
         0,
         1,
         test::kEndedNoAddress},
        {"held, the copy deleted",
         kBook,
         {1},
         copied,
         {"done", "済", "", "", ""},
         0,
         0,
         "",
         {{2, -1, ""}},
         1},
        {"held, its address deleted: it ends",
         kBook,
         {1},
         copied,
         {"done", ""},
         0,
         1,
         test::kEndedNoAddress,
         {{1, -1, ""}, {1, -1, ""}, {1, -1, ""}, {1, -1, ""}},
         1},
        // A rule of one row per customer: a changed customer's one row is
        // the row only when it still shares more than half of its cells.
        {"a customer's one row, all but the address edited: it ends",
         perCustomer,
         {2},
         {kH7, o1, {"q02@example.jp", "木村", "ORD09", "F", "900", "", ""}},
         {"done", "", ""},
         0,
         1,
         test::kEndedGone},
        // 1. A hand mark on another order leaves a hold as it was; the way
        // out of one hold ends that one only.
        {"1: the status of the order mailed edited, then X typed into a cancelled order",
         kBook,
         {1},
         h7noted,
         {"done", "X", "", "X", ""},
         0,
         0,
         "",
         {{3, kDone, "X"}},
         0,
         kDone,
         "T\tX"},
        {"1: a copy held, then X typed into another order: still held",
         kBook,
         {1},
         copied,
         {"done", "", "", "", "X", ""},
         1,
         0,
         test::kHeldCopies,
         {{4, kDone, "X"}},
         1,
         kDone,
         "T\tX"},
        {"1: two holds of a customer, the way out followed for one",
         kBook,
         {1, 2},
         {kH7, o1, o1, o1b, o1b, o1c, o2},
         {"done", "済", "", "", "", "", ""},
         1,
         1,
         test::kHeldCopies,
         {{1, kDone, "済"}},
         2},
        {"1: two holds of a customer, a full-width X typed for one",
         kBook,
         {1, 2},
         {kH7, o1, o1, o1b, o1b, o1c, o2},
         {"done", "", "Ｘ", "", "", "", ""},
         1,
         1,
         test::kHeldCopies,
         {{2, kDone, "Ｘ"}},
         2},
        // 2. A row with another value in the mark cell is no copy.
        {"2: an earlier row dated, the same cells",
         dated,
         {2},
         dated,
         {"done", "2026/11/01", "2026/12/15", ""},
         0,
         0,
         "",
         {},
         0,
         kDone,
         "D\t2026/12/15"},
        {"2: an earlier row marked 済, the template writes X",
         done,
         {2},
         done,
         {"done", "済", "X", ""},
         0,
         0,
         "",
         {},
         0,
         kDone,
         "T\tX"},
        // 3. Twins in the book from the start, the first one mailed.
        {"3: twins from the start, the book unchanged",
         twins,
         {1, 2},
         twins,
         {"done", "済", "済", "", ""}},
        {"3: twins from the start, X typed into the first",
         twins,
         {1, 2},
         {kH7, o2, with(twin, kDone, "X"), twin, q04},
         {"done", "済", "X", "", ""},
         0,
         1,
         test::kEndedMarked},
        // 4. A deleted order's sibling with its item and amount.
        {"4: the order deleted, a sibling shares its item and amount: it ends",
         kBook,
         {1},
         {kH7, o1b, o1c, o2},
         {"done", "", "", ""},
         0,
         1,
         test::kEndedGone},
        // 5. A column inserted or deleted in the middle.
        {"5: a column inserted after the mark column",
         h7second,
         {1, 2, 3, 4},
         memoInserted,
         {"done", "済", "済", "済", "済"},
         0,
         0,
         "",
         {},
         0,
         1},
        {"5: a column inserted, the mark column's header blank",
         blankMark,
         {1, 2, 3, 4},
         memoBlankMark,
         {"", "済", "済", "済", "済"},
         0,
         0,
         "",
         {},
         0,
         1},
        {"5: the name column deleted",
         h7second,
         {1, 2, 3, 4},
         nameDeleted,
         {"done", "済", "済", "済", "済"},
         0,
         0,
         "",
         {},
         0,
         1},
        // 6. A hand mark or a note and an edit in the row mailed, and a new
        // order of the customer.
        {"6: X and an edited status in the row mailed, a new order",
         kBook,
         {1},
         {kH7, with(with(o1, kDone, "X"), 5, "キャンセル"), o1b, o1c, o2, with(o1, 2, "ORD05")},
         {"done", "X", "", "", "", ""},
         0,
         1,
         test::kEndedMarked},
        {"6: a note in the mark cell and an edited status, a new order",
         kBook,
         {1},
         {kH7, with(with(o1, kDone, "キャンセル"), 5, "取消"), o1b, o1c, o2, with(o1, 2, "ORD05")},
         {"done", "キャンセル", "", "", "", ""},
         0,
         1,
         test::kEndedMarked},
        // 7. A cancelled order deleted and ordered again.
        {"7: deleted and ordered again as a new order: it ends",
         kBook,
         {1},
         {kH7, o1b, o1c, with(o1, 2, "ORD01d"), o2},
         {"done", "", "", "", ""},
         0,
         1,
         test::kEndedGone},
        // What no cell can tell apart, as it comes out.
        {"limit: an edited key cell ends the mark (mailed again)",
         kept,
         {2},
         {kOrders,
          {"q03@example.jp", "ORD02-1", "済"},
          {"q03@example.jp", "ORD03-1x", ""},
          {"q04@example.jp", "ORD04-1", ""}},
         {"done", "済", "", ""},
         0,
         1,
         test::kEndedGone,
         {},
         0,
         2},
        {"a list that keeps earlier orders marked, unchanged",
         kept,
         {2},
         kept,
         {"done", "済", "済", ""},
         0,
         0,
         "",
         {},
         0,
         2},
        {"limit: one row per customer, the row replaced by a new one sharing most: it takes it",
         perCustomer,
         {1},
         {kH7, with(o1, 2, "ORD09"), o2},
         {"done", "済", ""}},
        {"limit: no order number, a deleted row replaced by a like one: it takes it",
         noOrder,
         {1},
         {kNoOrder,
          {"q01@example.jp", "B", "800", ""},
          {"q02@example.jp", "A", "1200", ""},
          {"q02@example.jp", "B", "800", ""},
          {"q01@example.jp", "A", "900", ""}},
         {"done", "", "", "", "済"},
         0,
         0,
         "",
         {},
         0,
         3},
        {"no order number, identical rows both mailed, one edited: both take theirs",
         {kNoOrder, {"q01@example.jp", "A", "1200", ""}, {"q01@example.jp", "A", "1200", ""}},
         {1, 2},
         {kNoOrder, {"q01@example.jp", "A", "1300", ""}, {"q01@example.jp", "A", "1200", ""}},
         {"done", "済", "済"},
         0,
         0,
         "",
         {},
         0,
         3},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        for (const std::size_t row : c.mailed)
            lines.push_back(line(c.before, row, c.markColumn, c.mark));
        apply(lines, c.after);
        if (!c.then.empty()) {
            EXPECT_EQ(applied.held.size(), c.heldFirst) << c.what << " (first placement)";
            editAndApply(c.then);
        }
        std::vector<std::string> marks;
        for (const Row& r : read())
            marks.push_back(static_cast<std::size_t>(c.markColumn) < r.size()
                                ? r[static_cast<std::size_t>(c.markColumn)]
                                : std::string());
        EXPECT_EQ(marks, c.marks) << c.what;
        test::expectApplied(applied, c.held, c.ended, c.told, dir.file("marks.ovj"), c.what);
    }
}

// A journal holding a line the last version wrote beside this version's
// places each by its own rule: the last version's copy is held as that
// version held it and stays in its own form; this version's line goes onto
// its row.
TEST_F(MarkPlacementTable, EachLineIsPlacedByTheRuleOfTheVersionThatWroteIt) {
    const Table copied{kH7, o1, o1, o1b, o1c, o2};
    std::string last = std::to_string(kDone) + "\t1\t" + kMark + "\t0\t" + o1[0] + "\t\t0\t";
    for (std::size_t c = 0; c < o1.size(); ++c)
        last += "\t" + (static_cast<std::int32_t>(c) == kDone ? std::string() : o1[c]);
    apply({last, line(kBook, 4, kDone, kMark)}, copied);
    std::vector<std::string> marks;
    for (const Row& r : read()) marks.push_back(r.at(kDone));
    EXPECT_EQ(marks, (std::vector<std::string>{"done", "", "", "", "", "済"}));
    ASSERT_EQ(applied.held.size(), 1u);
    EXPECT_FALSE(applied.held[0].cell.current);
    EXPECT_NE(applied.heldText().find(test::kHeldCopies), std::string::npos);
    const std::string journal = orvx::test::readFile(dir.file("marks.ovj"));
    EXPECT_EQ(journal.find("\tv2\t"), std::string::npos) << journal;
    EXPECT_NE(journal.find(o1[0] + "\t\t0\t0\t"), std::string::npos) << journal;
}

}  // namespace
}  // namespace orvx::sending
