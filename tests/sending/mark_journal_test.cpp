// Where a workbook's marks go from their journal once the list changed:
// the row that has the cells recorded at send time, the one row of a
// customer on one row, the row sharing more than half of them; marks held
// and how a hold ends, marks that end and how they are named; a date mark
// held only by its own date; lines of earlier versions; the old digest.
#include "sending/mark_journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "fixture.h"
#include "platform/db/database.h"
#include "platform/workbook/workbook.h"
#include "sending/mark_placement.h"
#include "sending/send_errors.h"
#include "sending/send_folder.h"
#include "sending/sent_flag.h"
#include "support/settings_home.h"

namespace orvx::sending {
namespace {

using test::Table;

// mail, order, item, amount, note (empty at send time), the mark.
constexpr std::int32_t kMarkColumn = 5;

class MarkPlacement : public test::SendingTest {
  protected:
    // The journal line of the mailed row `row` of `before` as a send records
    // it: the mark "済", the address in column 0, the row's cells (the mark
    // column empty) and whether its address was on that row only; `held`
    // the rows of the address holding the mark when it was held ("" for a
    // mark not held).
    static std::string line(const Table& before, std::size_t row, const std::string& held = "",
                            const std::string& mark = "T\t済") {
        const std::vector<std::string>& r = before.at(row);
        int rowsOfAddress = 0;
        for (const auto& other : before)
            if (other.at(0) == r.at(0)) ++rowsOfAddress;
        std::string out = std::to_string(kMarkColumn) + "\t" + std::to_string(row) + "\t" + mark +
                          "\t0\t" + r.at(0) + "\t\t" + (rowsOfAddress == 1 ? "1" : "0") + "\t" +
                          held;
        for (std::size_t c = 0; c < r.size(); ++c)
            out += "\t" + (static_cast<std::int32_t>(c) == kMarkColumn ? std::string() : r[c]);
        return out;
    }
    // The journal of `lines` applied to the book once it holds `after`.
    // Returns the mark column of every row afterwards.
    std::vector<std::string> apply(const std::vector<std::string>& lines, const Table& after) {
        const std::string book = test::writeXlsx(dir, "list.xlsx", "S", after);
        std::string text = "ORVXMARKS 1\n" + book + "\tS\n";
        for (const std::string& l : lines) text += l + "\n";
        std::ofstream(dir.file("marks.ovj"), std::ios::trunc) << text;
        applied = applyMarkJournal(dir.file("marks.ovj"));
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
    AppliedJournal applied;
};

const std::vector<std::string> kTitle{"mail", "order", "item", "amount", "note", "sent"};
const std::vector<std::string> a1{"a@example.jp", "1", "靴", "100", "", "未"},
    a2{"a@example.jp", "2", "靴", "200", "", "未"},
    a3{"a@example.jp", "5", "帽子", "500", "", "未"},
    b1{"b@example.jp", "3", "鞄", "300", "", "未"}, c1{"c@example.jp", "4", "傘", "400", "", "未"};
// a1 changed: a status typed into its note; its amount edited; its order
// number and amount edited (two of its four cells left); marked; a copy's
// amount edited two ways.
const std::vector<std::string> a1noted{"a@example.jp", "1", "靴", "100", "発送済", "未"},
    a1amount{"a@example.jp", "1", "靴", "110", "", "未"},
    a1half{"a@example.jp", "1-2", "靴", "110", "", "未"},
    a1marked{"a@example.jp", "1", "靴", "100", "", "済"},
    a2marked{"a@example.jp", "2", "靴", "200", "", "済"},
    a1x{"a@example.jp", "1", "靴", "101", "", "未"},
    a1y{"a@example.jp", "1", "靴", "102", "", "未"},
    a1xTyped{"a@example.jp", "1", "靴", "101", "", "済"};
// b1 with everything but its address edited; a new order of b.
const std::vector<std::string> b1other{"b@example.jp", "9", "靴下", "900", "", "未"},
    b2{"b@example.jp", "6", "鞄", "600", "", "未"};
// a1 with a column added on the right of the mark.
const std::vector<std::string> a1wide{"a@example.jp", "1", "靴", "100", "", "未", "メモ"};

// One table over the rules: the rows that have the recorded cells, the one
// row of an address that was on one row, the row sharing more than half of
// the cells that held something, the end; a held mark typed in; lines of
// earlier versions; and the near forms that must not match.
TEST_F(MarkPlacement, AMarkGoesOntoTheRowThatWasMailedOrIsHeldOrEndsAndIsTold) {
    const Table orders{kTitle, a1, a2, b1};  // a on two rows, b on one
    const Table three{kTitle, a1, a2, a3, b1};
    const struct {
        const char* what;
        std::vector<std::string> lines;
        Table after;
        std::vector<std::string> marks;
        std::size_t held = 0, ended = 0;
        std::string told = "";  // in the held or the ended text
    } cases[] = {
        // The rows that have the recorded cells.
        {"as recorded", {line(orders, 1)}, orders, {"sent", "済", "未", "未"}},
        {"a new order of the customer on top",
         {line(orders, 1)},
         {kTitle, a3, a1, a2, b1},
         {"sent", "未", "済", "未", "未"}},
        {"sorted",
         {line(orders, 1), line(orders, 3)},
         {kTitle, b1, a2, a1},
         {"sent", "済", "未", "済"}},
        {"a column with values added on the right",
         {line(orders, 1)},
         {{"mail", "order", "item", "amount", "note", "sent", "memo"}, b1, a1wide},
         {"sent", "未", "済"}},
        {"copied below: the recorded row does not skip the count",
         {line(orders, 1)},
         {kTitle, a1, a1, a2, b1},
         {"sent", "未", "未", "未", "未"},
         1,
         0,
         test::kHeldCopies},
        {"copied to the end",
         {line(orders, 1)},
         {kTitle, a1, a2, b1, a1},
         {"sent", "未", "未", "未", "未"},
         1,
         0,
         test::kHeldCopies},
        {"two rows alike, both mailed, one deleted: the other takes one mark, the other mark ends",
         {line({kTitle, a1, a1}, 1), line({kTitle, a1, a1}, 2)},
         {kTitle, b1, a1},
         {"sent", "未", "済"},
         0,
         1,
         test::kEndedGone},
        {"marked already (the book took it before a kill)",
         {line(orders, 1)},
         {kTitle, b1, a1marked},
         {"sent", "未", "済"}},
        {"one mail for three rows, one of them deleted: the others take theirs, its mark ends",
         {line(three, 1), line(three, 2), line(three, 3)},
         {kTitle, b1, a1, a3},
         {"sent", "未", "済", "済"},
         0,
         1,
         test::kEndedGone},
        // The one row of a customer on one row.
        {"a customer's one row, all but the address edited",
         {line(orders, 3)},
         {kTitle, a1, b1other},
         {"sent", "未", "済"}},
        {"near: on one row then, on two now",
         {line(orders, 3)},
         {kTitle, b2, b1other},
         {"sent", "未", "未"},
         0,
         1,
         test::kEndedGone},
        // The row sharing more than half of the cells.
        {"a status typed into the order mailed",
         {line(orders, 1)},
         {kTitle, a2, a1noted, b1},
         {"sent", "未", "済", "未"}},
        {"its amount edited and sorted",
         {line(orders, 1)},
         {kTitle, b1, a2, a1amount},
         {"sent", "未", "未", "済"}},
        {"near: exactly half of its cells left",
         {line(orders, 1)},
         {kTitle, a1half, a2, b1},
         {"sent", "未", "未", "未"},
         0,
         1,
         test::kEndedGone},
        {"near: deleted, the customer's other order shares half",
         {line(orders, 1)},
         {kTitle, a2, b1},
         {"sent", "未", "未"},
         0,
         1,
         test::kEndedGone},
        {"near: two rows share the most",
         {line(orders, 1)},
         {kTitle, a1x, a2, a1y},
         {"sent", "未", "未", "未"},
         1,
         0,
         test::kHeldClosest},
        // The end.
        {"its address on no row",
         {line(orders, 3)},
         {kTitle, a1, a2},
         {"sent", "未", "未"},
         0,
         1,
         test::kEndedNoAddress},
        // A held mark.
        {"held, still held",
         {line(orders, 1, "0")},
         {kTitle, a1x, a2, a1y},
         {"sent", "未", "未", "未"},
         1,
         0,
         test::kHeldClosest},
        {"held, its mark typed into the row mailed: it ends, the other order keeps no mark",
         {line(orders, 1, "0")},
         {kTitle, a1xTyped, a2},
         {"sent", "済", "未"},
         0,
         1,
         test::kEndedTyped},
        {"held, typed into one copy: the other copy has the cells and takes it",
         {line(orders, 1, "0")},
         {kTitle, a1marked, a1, a2},
         {"sent", "済", "済", "未"}},
        {"held, a row of the address marked before it was held is no new mark",
         {line(orders, 1, "1")},
         {kTitle, a1x, a1y, a2marked},
         {"sent", "未", "未", "済"},
         1,
         0,
         test::kHeldClosest},
        {"held, the copy deleted",
         {line(orders, 1, "0")},
         {kTitle, a2, a1, b1},
         {"sent", "未", "済", "未"}},
        // Lines of earlier versions.
        {"no address: its row as it stands", {"5\t2\tT\t済"}, orders, {"sent", "未", "済", "未"}},
        {"no cells, the address on two rows: held",
         {"5\t1\tT\t済\t0\ta@example.jp"},
         orders,
         {"sent", "未", "未", "未"},
         1,
         0,
         test::kHeldUnrecorded},
        {"no cells, the address on one row: held, not guessed",
         {"5\t3\tT\t済\t0\tb@example.jp"},
         orders,
         {"sent", "未", "未", "未"},
         1,
         0,
         test::kHeldUnrecorded},
        {"no cells, the address on no row: it ends",
         {"5\t3\tT\t済\t0\tb@example.jp"},
         {kTitle, a1, a2},
         {"sent", "未", "未"},
         0,
         1,
         test::kEndedNoAddress},
        {"no cells, held, typed in: it ends",
         {"5\t1\tT\t済\t0\ta@example.jp\t\t\t0"},
         {kTitle, a1marked, a2},
         {"sent", "済", "未"},
         0,
         1,
         test::kEndedTyped},
        {"the digest, the row as recorded elsewhere",
         {"5\t1\tT\t済\t0\ta@example.jp\t" + rowDigest(a1, kMarkColumn)},
         {kTitle, b1, a2, a1},
         {"sent", "未", "未", "済"}},
        {"the digest, the row edited: held",
         {"5\t1\tT\t済\t0\ta@example.jp\t" + rowDigest(a1, kMarkColumn)},
         {kTitle, b1, a2, a1amount},
         {"sent", "未", "未", "未"},
         1,
         0,
         test::kHeldUnrecorded},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(apply(c.lines, c.after), c.marks) << c.what;
        test::expectApplied(applied, c.held, c.ended, c.told, dir.file("marks.ovj"), c.what);
    }
}

// A held mark stays in the journal with the rows of its address that held
// the mark when it was held, so that a mark typed in later ends it; the
// journal is rewritten only when that changes.
TEST_F(MarkPlacement, AHeldMarkKeepsTheRowsMarkedWhenItWasHeld) {
    const Table orders{kTitle, a1, a2, a3, b1};
    const Table after{kTitle, a1x, a3, a1y, a2};
    // a3 and a2 were mailed with a1 and take their marks in the same
    // placement: two rows of a hold the mark once a1's is held.
    apply({line(orders, 1), line(orders, 2), line(orders, 3)}, after);
    ASSERT_EQ(applied.held.size(), 1u);
    EXPECT_EQ(applied.held[0].cell.heldMarked, 2);
    const std::string journal = orvx::test::readFile(dir.file("marks.ovj"));
    EXPECT_NE(journal.find("\t0\t2\ta@example.jp\t1\t"), std::string::npos) << journal;
    // Applied again as it is: still held, the journal left as it was.
    const auto before = std::filesystem::last_write_time(dir.file("marks.ovj"));
    applied = applyMarkJournal(dir.file("marks.ovj"));
    EXPECT_EQ(applied.held.size(), 1u);
    EXPECT_EQ(std::filesystem::last_write_time(dir.file("marks.ovj")), before);
    EXPECT_EQ(orvx::test::readFile(dir.file("marks.ovj")), journal);
}

// A row holds a date mark when its cell holds that date, whatever form the
// book shows it in; an earlier date, or anything that is not that date, is
// no mark, so the mark goes in over it. Only a date mark reads dates.
TEST_F(MarkPlacement, ADateMarkIsHeldOnlyByItsOwnDate) {
    const struct {
        const char* cell;
        bool dateMark;
        bool holds;
    } cases[] = {
        {"2024/06/03", true, true},
        {"2024-06-03", true, true},
        {"2024/6/3 9:30", true, true},
        {"令和6年6月3日", true, true},
        {"2024/06/02", true, false},
        {"2024/01/10", true, false},
        {"", true, false},
        {"未", true, false},
        {"12:30", true, false},
        {"2024/06/03 済", true, false},
        {"2024-06-03", false, false},
    };
    for (const auto& c : cases) {
        const std::string mark = c.dateMark ? "D\t2024/06/03" : "T\t2024/06/03";
        const Table before{kTitle, a1, a2};
        std::vector<std::string> row = a1;
        row[kMarkColumn] = c.cell;
        // The book took the mark (in the form an office program saved it)
        // or holds another value; the journal is applied again.
        const std::vector<std::string> marks =
            apply({line(before, 1, "", mark)}, {kTitle, a2, row});
        EXPECT_EQ(marks.at(2), c.holds ? std::string(c.cell) : "2024/06/03")
            << c.cell << " " << c.dateMark;
        EXPECT_EQ(applied.held.size() + applied.ended.size(), 0u) << c.cell;
    }
    // A customer's older order marked on an earlier day is a row without
    // the mark: a copy of the order mailed, marked so, and the order itself
    // are two rows without it.
    std::vector<std::string> older = a1;
    older[kMarkColumn] = "2024/01/10";
    apply({line({kTitle, a1}, 1, "", "D\t2024/06/03")}, {kTitle, older, a1});
    EXPECT_EQ(applied.held.size(), 1u);
}

// The messages name each mark's row by its cells at send time and say why,
// and the held one how its hold ends.
TEST_F(MarkPlacement, HeldAndEndedMarksAreNamedByTheirRowsAtSendTime) {
    const Table orders{kTitle, a1, a2, b1};
    apply({line(orders, 1), line(orders, 3)}, {kTitle, a1, a1, a2});
    EXPECT_EQ(
        applied.heldText(),
        "ブック(" + dir.file("list.xlsx") +
            ")の1件の送信済みの印は、書き込む行が決まらないため書き込んでいません。"
            "\r\na@example.jp(送信時の2行目): " +
            test::kHeldCopies +
            "(送信時の内容:「a@example.jp」「1」「靴」「100」)"
            "\r\n送信した行に印(済)を入力するか、その行の写しを削除してください。印を入力すると"
            "保留を終えます。そのとき印のない写しは、削除するか印を入力しない限り、次の送信で新しい"
            "注文としてメールを送信します。写しを削除すると残った行に印を書き込みます。"
            "\r\n印は " +
            dir.file("marks.ovj") + " に残し、それまで、これらの宛先にはメールを送信しません。");
    EXPECT_EQ(applied.endedText(),
              "ブック(" + dir.file("list.xlsx") +
                  ")の1件の送信済みの印は、書き込まずに終えました。"
                  "\r\nb@example.jp(送信時の4行目): " +
                  test::kEndedNoAddress +
                  "(送信時の内容:「b@example.jp」「3」「鞄」「300」)"
                  "\r\nこれらの行を後から加えると、新しい行としてメールを送信します。");

    // Twins both mailed and both noted since: each holds its own mark, so
    // neither is a copy; the mark typed into one leaves the other its own.
    std::vector<std::string> noted = a1;
    noted[4] = "発送済";
    apply({line({kTitle, a1, a1}, 1), line({kTitle, a1, a1}, 2)}, {kTitle, noted, noted});
    ASSERT_EQ(applied.held.size(), 2u);
    const std::string twins = applied.heldText();
    EXPECT_EQ(twins.find("写し"), std::string::npos) << twins;
    EXPECT_NE(twins.find("\r\n同じ内容の行のどちらにも送信した印は、一方の行に印(済)を入力すると保"
                         "留を終え、もう一方の行にもう一方の印を書き込みます。\r\n印は "),
              std::string::npos)
        << twins;
}

// A session's source writes the journal a session before left first: a
// mark that ends there is the source's to tell (the send names it), also
// when the session cannot start after it.
TEST_F(MarkPlacement, AMarkThatEndsWhenASessionOpensItsSourceIsTold) {
    const std::string book = dir.file("list.xlsx");
    auto row = sourceTemplate("t", kSourceSheet, book, "S", "1");
    row.SENT_FLD = "6";
    row.SENT_TYPE = 1;
    row.SENT_VALUE = "済";
    addTemplate(row);
    const TemplateRecord t = load("t");
    SendFolder folder(dir.file("box"));
    for (const bool journalFails : {true, false}) {
        test::writeXlsx(dir, "list.xlsx", "S", {kTitle, b1, a1});
        {
            CellMark c;
            c.text = "済";
            c.column = kMarkColumn;
            c.row = 2;
            c.setAddress(a1[0]);
            c.toColumn = 0;
            c.cells = recordedCells(a1, kMarkColumn);
            c.oneRow = 1;
            MarkJournal(markJournalPath(folder, book), book, "S").add({c});
        }
        test::writeXlsx(dir, "list.xlsx", "S", {kTitle, b1});
        if (journalFails) {
            orvx::test::ScopedEnv fail("ORVX_FAULT_FAIL", "mark-journal-replace-write");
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
        EXPECT_EQ(source.opening().ended[0].cell.address(), "a@example.jp");
        EXPECT_EQ(source.close().ended.size(), 0u);
    }
}

// The cuts of a journal worth reading (a kill leaves any of them): every
// byte of its first two lines (the header), and of each later line its
// first and last bytes and the ends around its line end, the middle of its
// first multi-byte character, every 16th byte, and in a line longer than
// the 64 KiB the journal is read by every 4,096th and the bytes around that
// buffer's end.
std::set<std::size_t> cutsOf(const std::string& text) {
    std::set<std::size_t> cuts{text.size()};
    std::size_t line = 0;
    for (std::size_t start = 0; start < text.size(); ++line) {
        const std::size_t end = text.find('\n', start);
        std::size_t wide = start;  // the first byte of the line's first multi-byte character
        while (wide < end && static_cast<unsigned char>(text[wide]) < 0x80) ++wide;
        for (std::size_t at = start; at <= end + 1; ++at) {
            const bool edge = line < 2 || at < start + 3 || at + 3 > end;
            const bool inWide = at > wide && at < wide + 3;
            const bool buffer = at + 3 > 65536 && at < 65536 + 3;
            const std::size_t stride = end - start > 65536 ? 4096 : 16;
            if (edge || inWide || buffer || (at - start) % stride == 0) cuts.insert(at);
        }
        start = end + 1;
    }
    return cuts;
}

// A journal cut anywhere reads as its complete lines, the last line cut
// short not taken: the same marks, each placed as before (here all held,
// every mark's row in the book twice), the journal of the held marks
// written again only where it is not the file as it is (its size and
// digest); a journal with no complete mark goes. The journal holds the
// header, a header row, the rows of an address of 800 rows (a line longer
// than the buffer it is read by), the numbered columns of this version and
// the version before, a held mark of each version from the key cells'
// version's (with the digests of its address's other rows) to this
// version's (one with the rows the program marked while it was held), and
// an earlier version's mark with its row's digest; each line as the
// journal writes it. And a table's journal: the marks of its complete lines
// are written.
TEST_F(MarkPlacement, AJournalCutAnywhereReadsAsItsCompleteLines) {
    const std::vector<std::string> d1{"d@example.jp", "6", "帽子", "600", "", "未"},
        e1{"e@example.jp", "7", "靴下", "700", "", "未"},
        e1edited{"e@example.jp", "7", "靴下", "710", "", "未"},
        g1{"g@example.jp", "8", "手袋", "800", "", "未"},
        g2marked{"g@example.jp", "9", "手袋", "900", "", "済"};
    const std::string book =
        test::writeXlsx(dir, "list.xlsx", "S",
                        {kTitle, a1, a1, b1, b1, c1, c1, d1, d1, e1edited, g1, g1, g2marked});
    const std::string bookBytes = orvx::test::readFile(book);
    // A mark's row as recorded (the mark column empty), then its header row.
    const auto cellsOf = [](std::vector<std::string> row) {
        row[kMarkColumn].clear();
        return fieldsLine("", row);
    };
    const std::string titles = digestText(cellDigest(fieldsLine("", kTitle)));
    std::vector<std::pair<std::int32_t, std::string>> rowsOfA;
    for (std::int32_t r = 1; r <= 800; ++r) {
        std::vector<std::string> row = a1;
        if (r > 1) row[1] = std::to_string(100 + r);
        rowsOfA.emplace_back(r, test::digestsOf(row));
    }
    const std::vector<std::pair<std::int32_t, std::string>> rowsOfG{
        {11, test::digestsOf(g1)},
        {12, test::digestsOf({"g@example.jp", "9", "手袋", "900", "", "未"})}};
    const auto rowsLine = [](const std::vector<std::pair<std::int32_t, std::string>>& rows) {
        std::string line = "@rows\t" + rowsThenId(rows);
        for (const auto& [row, digests] : rows) line += "\t" + addressRowField(row, digests);
        return line;
    };
    NumberedColumns numbers4, numbers5;
    numbers4.columns = numbers5.columns = {NumberedColumn{1, "", "9"}};
    numbers5.flagged = true;
    numbers5.sheet = readSheetColumns("sheet:R;A;C;O1;T;Y2024;L13;S0123456789abcdef");
    std::vector<std::string> g2recorded = g2marked;
    g2recorded[kMarkColumn].clear();
    // Each line, and whether it is a mark's.
    const std::vector<std::pair<std::string, bool>> lines{
        {"ORVXMARKS 1", false},
        {book + "\tS", false},
        {"@titles\t" + titles + fieldsLine("", kTitle), false},
        {rowsLine(rowsOfA), false},
        {"@numbers5\t" + numberedColumnsId(numbers5) + "\t1\t\t9\t0\t0\t" +
             sheetColumnsField(*numbers5.sheet),
         false},
        {"5\t1\tT\t済\t0\ta@example.jp\tv5\t0\t1\t未\t1\t\t" + titles + "\t" + rowsThenId(rowsOfA) +
             "\t" + numberedColumnsId(numbers5) + "\t6" + cellsOf(a1),
         true},
        {"@numbers\t" + numberedColumnsId(numbers4) + "\t1\t\t9", false},
        {"5\t3\tT\t済\t0\tb@example.jp\tv4\t1\t1\t未\t1\t\t" + titles + "\t\t" +
             numberedColumnsId(numbers4) + "\t6" + cellsOf(b1),
         true},
        {"5\t5\tT\t済\t0\tc@example.jp\tv3\t1\t1\t未\t1\t\t" + titles + "\t\t6" + cellsOf(c1),
         true},
        {"5\t7\tT\t済\t0\td@example.jp\tv2\t0\t1\t未\t1\t6\t1" + cellsOf(d1) +
             fieldsLine("", kTitle) + "\t" +
             test::digestsOf({"d@example.jp", "5", "帽子", "500", "", "済"}),
         true},
        {"5\t9\tT\t済\t0\te@example.jp\t" + rowDigest(e1, kMarkColumn) + "\t\t0", true},
        {rowsLine(rowsOfG), false},
        {"5\t11\tT\t済\t0\tg@example.jp\tv5\t0\t1;" + test::digestsOf(g2recorded) + "\t未\t1\t\t" +
             titles + "\t" + rowsThenId(rowsOfG) + "\t" + numberedColumnsId(numbers5) + "\t6" +
             cellsOf(g1),
         true},
    };
    std::string journal;
    std::vector<std::size_t> markEnds;  // where each mark's line ends, its line end included
    for (const auto& [line, mark] : lines) {
        journal += line + "\n";
        if (mark) markEnds.push_back(journal.size());
    }
    ASSERT_GT(lines[3].first.size(), 65536u);
    const std::string path = dir.file("marks.ovj");
    const auto inode = [&] {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    for (const std::size_t cut : cutsOf(journal)) {
        const std::string text = journal.substr(0, cut);
        std::ofstream(path, std::ios::trunc | std::ios::binary) << text;
        const auto before = inode();
        applied = applyMarkJournal(path);
        const std::string at = "cut at " + std::to_string(cut);
        EXPECT_EQ(applied.written + applied.ended.size(), 0u) << at;
        // The held marks are those of the complete lines; the journal of
        // them is the file as it was up to the end of the last of them.
        std::size_t kept = 0;
        for (const std::size_t end : markEnds)
            if (end <= cut) kept = end;
        if (kept == 0) {
            EXPECT_FALSE(std::filesystem::exists(path)) << at;
            continue;
        }
        EXPECT_EQ(applied.held.size(),
                  static_cast<std::size_t>(std::count_if(markEnds.begin(), markEnds.end(),
                                                         [&](std::size_t e) { return e <= cut; })))
            << at;
        EXPECT_EQ(orvx::test::readFile(path), journal.substr(0, kept)) << at;
        EXPECT_EQ(inode() == before, kept == cut) << at;
    }
    EXPECT_EQ(orvx::test::readFile(book), bookBytes);

    // A table's journal: the marks of its complete lines go into the table.
    const std::string source = test::writeSourceDb(dir, "orders.sqlite",
                                                   {{"1", "花子", "h@example.jp", "100"},
                                                    {"2", "太郎", "t@example.jp", "200"},
                                                    {"3", "次郎", "j@example.jp", "300"}});
    const std::vector<std::string> rowLines{"ORVXROWMARKS 1", source + "\tORDERS",
                                            "SENT\tT\t済\tID\t4\t1", "SENT\tT\t送信済み\tID\t4\t2",
                                            "AMOUNT\tI\t301\tID\t4\t3"};
    std::string rowJournal;
    std::vector<std::size_t> rowEnds;
    for (const std::string& line : rowLines) {
        rowJournal += line + "\n";
        rowEnds.push_back(rowJournal.size());
    }
    for (const std::size_t cut : cutsOf(rowJournal)) {
        {
            platform::db::Database d = platform::db::Database::open(source);
            d.execute("UPDATE ORDERS SET SENT = NULL, AMOUNT = ID * 100");
            d.close();
        }
        std::ofstream(path, std::ios::trunc | std::ios::binary) << rowJournal.substr(0, cut);
        applied = applyMarkJournal(path);
        const auto complete = [&](std::size_t line) { return rowEnds[line] <= cut; };
        const std::vector<std::string> expected{complete(2) ? "1 済 100" : "1  100",
                                                complete(3) ? "2 送信済み 200" : "2  200",
                                                complete(4) ? "3  301" : "3  300"};
        std::vector<std::string> marked;
        platform::db::Database d = platform::db::Database::open(source);
        for (auto rs = d.openRecordset("SELECT ID, SENT, AMOUNT FROM ORDERS ORDER BY ID");
             !rs.eof(); rs.moveNext())
            marked.push_back(rs.field("ID").text() + " " + rs.field("SENT").text() + " " +
                             rs.field("AMOUNT").text());
        d.close();
        EXPECT_EQ(marked, expected) << "cut at " << cut;
        EXPECT_FALSE(std::filesystem::exists(path)) << "cut at " << cut;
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
