// Where a workbook's marks go from their journal once the list changed: the
// row known by the digest of its other cells, then by its address; marks
// held, marks that end; a date mark that takes any date for the mark of an
// earlier day; the digest itself.
#include "sending/mark_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fixture.h"
#include "platform/workbook/workbook.h"
#include "sending/send_errors.h"
#include "sending/sent_flag.h"
#include "support/settings_home.h"

namespace orvx::sending {
namespace {

using test::Table;

constexpr std::int32_t kMarkColumn = 2;

class MarkPlacement : public test::SendingTest {
  protected:
    // The marks of the rows `mailed` of `before`, journaled as a send
    // records them, applied to the book once it holds `after`. Returns the
    // mark column of every row afterwards.
    std::vector<std::string> apply(const Table& before, const std::vector<std::int32_t>& mailed,
                                   const Table& after, const CellMark& mark) {
        const std::string book = test::writeXlsx(dir, "list.xlsx", "S", before);
        const std::string path = dir.file("marks.ovj");
        {
            MarkJournal journal(path, book, "S");
            for (const std::int32_t row : mailed) {
                CellMark c = mark;
                c.column = kMarkColumn;
                c.row = row;
                c.address = before[static_cast<std::size_t>(row)][0];
                c.toColumn = 0;
                c.digest = rowDigest(before[static_cast<std::size_t>(row)], kMarkColumn);
                journal.add({c});
            }
        }
        test::writeXlsx(dir, "list.xlsx", "S", after);
        applied = applyMarkJournal(path);
        return marksIn(book);
    }
    // The mark column of every row.
    static std::vector<std::string> marksIn(const std::string& book) {
        platform::workbook::Workbook b;
        b.openReadOnly(book);
        b.setCurrentSheet(0);
        std::vector<std::string> marks;
        for (std::int32_t r = 0; r <= b.usedRange().lastRow; ++r)
            marks.push_back(b.cellText(kMarkColumn, r));
        return marks;
    }
    static CellMark textMark() {
        CellMark c;
        c.text = "済";
        return c;
    }
    static CellMark dateMark() {
        CellMark c;
        c.text = "2024/06/03";
        c.date = true;
        return c;
    }
    AppliedJournal applied;
};

const std::vector<std::string> kTitle{"mail", "order", "sent"};
const std::vector<std::string> a1{"a@example.jp", "1", "未"}, a2{"a@example.jp", "2", "未"},
    a3{"a@example.jp", "5", "未"}, b1{"b@example.jp", "3", "未"}, c1{"c@example.jp", "4", "未"};
// a1 with another order number: the same customer's row, edited.
const std::vector<std::string> a1edited{"a@example.jp", "1-2", "未"};
const std::vector<std::string> a1marked{"a@example.jp", "1", "済"};

TEST_F(MarkPlacement, AMarkGoesOntoTheRowThatWasMailedWhereverItStandsNow) {
    const struct {
        const char* what;
        Table before;
        std::vector<std::int32_t> mailed;
        Table after;
        std::vector<std::string> marks;
        std::size_t held = 0, ended = 0;
    } cases[] = {
        {"as recorded", {kTitle, a1, b1}, {1}, {kTitle, a1, b1}, {"sent", "済", "未"}},
        {"a new order of the customer on top",
         {kTitle, a1, b1},
         {1},
         {kTitle, a2, a1, b1},
         {"sent", "未", "済", "未"}},
        {"sorted", {kTitle, a1, b1, c1}, {1, 2}, {kTitle, c1, b1, a1}, {"sent", "未", "済", "済"}},
        {"doubled on top: held", {kTitle, b1, a1}, {2}, {kTitle, a1, b1, a1}, {"sent", "未", "未", "未"}, 1},
        {"edited: by its address", {kTitle, a1, b1}, {1}, {kTitle, b1, a1edited}, {"sent", "未", "済"}},
        {"edited, the address on two rows without the mark: held",
         {kTitle, a1, b1},
         {1},
         {kTitle, a1edited, a2, b1},
         {"sent", "未", "未", "未"},
         1},
        {"deleted: the mark ends", {kTitle, a1, b1}, {1}, {kTitle, b1}, {"sent", "未"}, 0, 1},
        {"one of the rows of one mail deleted: the others take theirs",
         {kTitle, a1, a2, a3, b1},
         {1, 2, 3},
         {kTitle, b1, a1, a3},
         {"sent", "未", "済", "済"}},
        {"marked already", {kTitle, a1, b1}, {1}, {kTitle, b1, a1marked}, {"sent", "未", "済"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(apply(c.before, c.mailed, c.after, textMark()), c.marks) << c.what;
        EXPECT_EQ(applied.held.size(), c.held) << c.what;
        EXPECT_EQ(applied.ended.size(), c.ended) << c.what;
        EXPECT_EQ(std::filesystem::exists(dir.file("marks.ovj")), c.held > 0) << c.what;
    }
    EXPECT_EQ(applied.endedText(), "");
}

// A customer's older order bears the date it was mailed on: for a date mark
// that row has its mark, so the edited row is the one row without it. Only
// a date counts, and only for a date mark.
TEST_F(MarkPlacement, ADateMarkTakesAnyDateForTheMarkOfAnEarlierDay) {
    const struct {
        const char* older;
        bool date;
        bool placed;
    } cases[] = {
        {"2024/01/10", true, true},      {"2024-01-10", true, true},
        {"2024/1/10 9:30", true, true},  {"", true, false},
        {"未", true, false},             {"2024/02/30", true, false},
        {"12:30", true, false},          {"2024/01/10 済", true, false},
        {"2024/01/10", false, false},
    };
    const std::vector<std::string> mailed{"a@example.jp", "1", ""};
    const std::vector<std::string> edited{"a@example.jp", "1-2", ""};
    for (const auto& c : cases) {
        const std::vector<std::string> older{"a@example.jp", "0", c.older};
        const CellMark mark = c.date ? dateMark() : textMark();
        const std::vector<std::string> marks =
            apply({kTitle, mailed}, {1}, {kTitle, older, edited}, mark);
        EXPECT_EQ(marks.at(2) == mark.text, c.placed) << c.older << " " << c.date;
        EXPECT_EQ(applied.held.size(), c.placed ? 0u : 1u) << c.older << " " << c.date;
    }
}

// A journal of the version before kept the address without the digest:
// its mark goes onto the row without the mark that holds the address, and
// ends when no row holds it.
TEST_F(MarkPlacement, AMarkWithoutItsDigestGoesByItsAddress) {
    const struct {
        Table after;
        std::vector<std::string> marks;
        std::size_t held, ended;
    } cases[] = {
        {{kTitle, b1, a1edited}, {"sent", "未", "済"}, 0, 0},
        {{kTitle, b1, a2, a1edited}, {"sent", "未", "未", "未"}, 1, 0},
        {{kTitle, b1}, {"sent", "未"}, 0, 1},
    };
    for (const auto& c : cases) {
        const std::string book = test::writeXlsx(dir, "list.xlsx", "S", c.after);
        const std::string path = dir.file("marks.ovj");
        std::ofstream(path) << "ORVXMARKS 1\n" << book << "\tS\n2\t1\tT\t済\t0\ta@example.jp\n";
        applied = applyMarkJournal(path);
        EXPECT_EQ(marksIn(book), c.marks) << c.after.size();
        EXPECT_EQ(applied.held.size(), c.held) << c.after.size();
        EXPECT_EQ(applied.ended.size(), c.ended) << c.after.size();
    }
}

// The mark whose row is gone is named with its book, address and row.
TEST_F(MarkPlacement, AMarkWhoseAddressIsOnNoRowEndsAndIsNamed) {
    apply({kTitle, b1, a1}, {2}, {kTitle, b1}, textMark());
    ASSERT_EQ(applied.ended.size(), 1u);
    EXPECT_EQ(applied.endedText(),
              "ブック(" + dir.file("list.xlsx") +
                  ")の1件の送信済みの印は、宛先の行がブックにもうないため、書き込まずに終えました。"
                  "\r\na@example.jp(送信時の3行目): この宛先の行がブックにありません。"
                  "\r\nこれらの宛先の行を後から加えると、新しい行としてメールを送信します。");
    EXPECT_EQ(applied.heldText(), "");
}

// A session's source writes the journal a session before left first: a
// mark that ends there is the source's to tell (the send names it), also
// when the session cannot start after it.
TEST_F(MarkPlacement, AMarkThatEndsWhenASessionOpensItsSourceIsTold) {
    const std::string book = dir.file("list.xlsx");
    auto row = sourceTemplate("t", kSourceSheet, book, "S", "1");
    row.SENT_FLD = "3";
    row.SENT_TYPE = 1;
    row.SENT_VALUE = "済";
    addTemplate(row);
    const TemplateRecord t = load("t");
    SendFolder folder(dir.file("box"));
    for (const bool journalFails : {true, false}) {
        test::writeXlsx(dir, "list.xlsx", "S", {kTitle, b1, a1});
        {
            CellMark c = textMark();
            c.column = kMarkColumn;
            c.row = 2;
            c.address = a1[0];
            c.toColumn = 0;
            c.digest = rowDigest(a1, kMarkColumn);
            MarkJournal(markJournalPath(folder, book), book, "S").add({c});
        }
        test::writeXlsx(dir, "list.xlsx", "S", {kTitle, b1});
        if (journalFails) {
            orvx::test::ScopedEnv fail("ORVX_FAULT_FAIL", "mark journal write");
            try {
                SentMarkSource source(t, clock, folder);
                ADD_FAILURE() << "the journal was written";
            } catch (const Error& e) {
                EXPECT_NE(e.description().find("a@example.jp(送信時の3行目): この宛先の行がブックに"
                                               "ありません。"),
                          std::string::npos)
                    << e.description();
                EXPECT_NE(e.description().find("送信済みの印の記録("), std::string::npos)
                    << e.description();
            }
            continue;
        }
        SentMarkSource source(t, clock, folder);
        ASSERT_EQ(source.opening().ended.size(), 1u);
        EXPECT_EQ(source.opening().ended[0].address, "a@example.jp");
        EXPECT_EQ(source.close().ended.size(), 0u);
    }
}

TEST(RowDigest, TheMarkColumnAndEmptyCellsAtTheEndDoNotCountAnyOtherCellDoes) {
    using Cells = std::vector<std::string>;
    const struct {
        Cells a, b;
        std::int32_t markColumn;
        bool same;
    } cases[] = {
        {{"a", "b", "未"}, {"a", "b", "済"}, 2, true},
        {{"a", "b"}, {"a", "b", "", ""}, 2, true},
        {{"a", "b", "未"}, {"a", "b"}, 2, true},
        {{"a", "未", "b"}, {"a", "済", "b"}, 1, true},
        {{"a", "b"}, {"a", "b "}, 2, false},
        {{"a\tb"}, {"a", "b"}, 2, false},
        {{"a", "", "", "b"}, {"a", "b"}, 2, false},
        {{"", "a"}, {"a"}, 2, false},
        {{"a", "1280"}, {"a", "1280.5"}, 2, false},
        {{"a", "x", "b"}, {"a", "b"}, 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rowDigest(c.a, c.markColumn) == rowDigest(c.b, c.markColumn), c.same)
            << c.a.size() << " " << c.b.size() << " " << c.markColumn;
}

}  // namespace
}  // namespace orvx::sending
