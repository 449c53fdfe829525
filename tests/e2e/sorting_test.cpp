// Sorting commands end to end on real files: a main database with formats,
// item definitions and unsorted mail, sorted into an output database, CSV
// files read back by Python's csv module and workbooks read back by openpyxl.
#include <algorithm>
#include <filesystem>

#include "core/pending_outputs.h"
#include "e2e/sorting_fixture.h"
#include "sorting/workbook_control.h"
#include "support/doubles.h"

namespace orvx::test {
namespace {

namespace fs = std::filesystem;
using sorting::SortPolicy;

// ORDERS keys on ORDER_NO, which compares without letter case and defaults to 'NONE'; NAME's
// declared width is what cuts the long name in the first test, and NOTE's default 'x' shows up in
// any row whose mail gave no note.
const char* kOrdersTable =
    "CREATE TABLE ORDERS (ORDER_NO TEXT(20) NOT NULL DEFAULT 'NONE' COLLATE NOCASE, "
    "NAME TEXT(10), PRICE LONG, NOTE TEXT(50) DEFAULT 'x', PRIMARY KEY (ORDER_NO))";

// Item definitions shared by the table tests: the body labels 注文番号, 氏名 and 金額 feed the columns
// ORDER_NO, NAME and PRICE.
std::vector<FieldDefRow> orderFields() {
    return {
        {"注文番号", "ORDER_NO", 1, 0, 1}, {"氏名", "NAME", 1, 0, 2}, {"金額", "PRICE", 2, 0, 3}};
}

// Substring search over every recorded message, title excluded; an empty message list gives false.
bool anyMessageHas(const ScriptedInteraction& ui, const std::string& part) {
    for (const auto& m : ui.messages)
        if (m.text.find(part) != std::string::npos) return true;
    return false;
}

// Files in the folder other than the ones named (leftover staging copies).
std::vector<std::string> strayFiles(const TempDir& dir, const std::vector<std::string>& known) {
    // Lists only the folder's top level, subfolders included by name, and compares bare file
    // names; iteration order is unspecified, so callers only check for an empty result.
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) out.push_back(name);
    }
    return out;
}

// Two mails into a table: the wide-digit amount "１，２８０円" is stored as 1280, the eight-character
// name is cut to NAME's width and kept as "とても長い", and both mails are marked and counted, so the
// cut is reported but does not stop the mail.
TEST_F(SortingFixture, TableOutputStoresRecordsCutsLongTextAndMarksMails) {
    const std::string out = makeOutputDb("out.db", kOrdersTable);
    addFormat({.name = "F1", .kind = 1, .dbPath = out, .table = "ORDERS"});
    addFields("F1", orderFields());
    addMail("2026-01-05 10:00:00", "注文",
            "ご注文ありがとうございます。\r\n注文番号：A-001\r\n氏名：山田 "
            "太郎\r\n金額：１，２８０円\r\n");
    addMail("2026-01-06 10:00:00", "注文",
            "注文番号：A-002\r\n氏名：とても長いお名前\r\n金額：500\r\n");

    auto r = sort();
    EXPECT_TRUE(r.committed);
    EXPECT_EQ(r.total, 2);
    // One line per format: its name, two spaces, the count and 件, ended by CRLF.
    EXPECT_EQ(r.resultText, "F1  2件\r\n");
    // NOTE has no item definition here, so both rows carry the table's default 'x'.
    EXPECT_EQ(rowsOf(out, "SELECT * FROM ORDERS ORDER BY ORDER_NO"),
              (std::vector<std::string>{"A-001|山田 太郎|1280|x", "A-002|とても長い|500|x"}));
    // One flag per added mail, in the order they were added; 1 means marked sorted.
    EXPECT_EQ(marks(), (std::vector<int>{1, 1}));
    EXPECT_TRUE(anyMessageHas(ui, "NAMEのフィールドに入りきりません。"));
    ASSERT_FALSE(ui.messages.empty());
    // The closing notice is the result text, a blank line and を仕訳しました。, under the title checked
    // next.
    EXPECT_EQ(ui.messages.back().text, "F1  2件\r\n\r\nを仕訳しました。");
    EXPECT_EQ(ui.messages.back().title, "ﾒｰﾙ仕訳");
}

// With overwrite on, a mail whose key matches an existing row in another letter case replaces it,
// while a mail with no key value is refused instead of overwriting the row that holds the default
// key 'NONE'.
TEST_F(SortingFixture, DuplicateKeyIsOverwrittenOnlyWhenAskedFor) {
    const std::string out = makeOutputDb("out.db", kOrdersTable);
    {
        auto o = platform::db::Database::open(out);
        o.execute("INSERT INTO ORDERS VALUES ('A-001', '旧', 1, 'keep')");
        o.execute("INSERT INTO ORDERS VALUES ('NONE', '旧', 2, 'keep')");
    }
    addFormat({.name = "F1", .kind = 1, .dbPath = out, .table = "ORDERS", .overwrite = 1});
    addFields("F1", orderFields());
    // Same key in another letter case: the key column compares without case.
    addMail("2026-01-05 10:00:00", "注文", "注文番号：a-001\r\n氏名：新しい\r\n金額：900\r\n");
    // No key value: the record holding the default key must not be touched.
    addMail("2026-01-06 10:00:00", "注文", "氏名：鍵なし\r\n金額：5\r\n");

    // Only the first mail counts: total 1, even though the run commits.
    auto r = sort();
    EXPECT_TRUE(r.committed);
    EXPECT_EQ(r.total, 1);
    // The overwritten row takes the mail's spelling 'a-001' and new NAME and PRICE, but keeps NOTE
    // 'keep', which no item writes; it sorts before 'NONE' because the column's NOCASE collation
    // also rules ORDER BY.
    EXPECT_EQ(rowsOf(out, "SELECT * FROM ORDERS ORDER BY ORDER_NO"),
              (std::vector<std::string>{"a-001|新しい|900|keep", "NONE|旧|2|keep"}));
    // The keyless mail stays unsorted, so it is offered again on the next run.
    EXPECT_EQ(marks(), (std::vector<int>{1, 0}));
    EXPECT_TRUE(anyMessageHas(ui, "3022 上書きできませんでした。"));
}

// Without overwrite, a duplicate key raises a question; No rolls back the whole run, and Yes goes
// on, writing nothing for that mail.
TEST_F(SortingFixture, DuplicateKeyWithoutOverwriteAsksWhetherToGoOn) {
    const std::string out = makeOutputDb("out.db", kOrdersTable);
    {
        auto o = platform::db::Database::open(out);
        o.execute("INSERT INTO ORDERS VALUES ('A-001', '旧', 1, 'keep')");
    }
    addFormat({.name = "F1", .kind = 1, .dbPath = out, .table = "ORDERS", .overwrite = 0});
    addFields("F1", orderFields());
    addMail("2026-01-05 10:00:00", "注文", "注文番号：A-001\r\n氏名：新しい\r\n金額：900\r\n");
    addMail("2026-01-06 10:00:00", "注文", "注文番号：A-002\r\n氏名：次\r\n金額：1\r\n");

    // No (the default answer): everything is rolled back.
    auto stopped = sort();
    // The first mail's question comes before the second mail is reached, and the rollback also
    // leaves A-002 unwritten.
    EXPECT_FALSE(stopped.committed);
    EXPECT_TRUE(anyMessageHas(ui, "仕訳を続けますか？"));
    EXPECT_EQ(rowsOf(out, "SELECT ORDER_NO, NAME FROM ORDERS"),
              (std::vector<std::string>{"A-001|旧"}));
    EXPECT_EQ(marks(), (std::vector<int>{0, 0}));

    // Yes: the mail is marked sorted without a record and stays counted.
    ui.messages.clear();
    // Answers are taken in order, one per question; this single Yes answers the duplicate question
    // for A-001.
    ui.answers = {kYes};
    auto r = sort();
    EXPECT_TRUE(r.committed);
    // Two, although only A-002 wrote a row: a duplicate passed over with Yes still counts, unlike
    // the skipped mail in the test of a body without items (total 1) and the refused overwrite
    // without a primary key (total 0).
    EXPECT_EQ(r.total, 2);
    EXPECT_EQ(rowsOf(out, "SELECT ORDER_NO, NAME FROM ORDERS ORDER BY ORDER_NO"),
              (std::vector<std::string>{"A-001|旧", "A-002|次"}));
    EXPECT_EQ(marks(), (std::vector<int>{1, 1}));
}

// CSV output with a title row and appending on: the note's following lines, split by CRLF or a
// bare LF, are joined with tabs, its quotes come back intact through Python's csv reader, the
// absent KIND item gives an empty field, and the amount なし gives 0.
TEST_F(SortingFixture, CsvTitleRowOnceQuotesDoubledAppendOnAndOff) {
    const std::string csv = dir.file("orders.csv");
    addFormat({.name = "C1", .kind = 2, .csvPath = csv, .titleRow = 1, .append = 1});
    addFields("C1", {{"注文番号", "ORDER_NO", 1, 0, 1},
                     {"備考", "NOTE", 1, 1, 2},
                     {"金額", "PRICE", 2, 0, 3},
                     {"区分", "KIND", 3, 0, 4}});
    addMail("2026-01-05 10:00:00", "注文",
            "注文番号：A-1\r\n備考：「至急\"便\"」\r\n二行目\n三行目\r\n金額：１，２８０円\r\n");
    addMail("2026-01-06 10:00:00", "注文", "注文番号：A-2\r\n金額：なし\r\n");

    ASSERT_TRUE(sort().committed);
    // csvRows joins each record's fields with '|', so the first entry is the title row.
    EXPECT_EQ(csvRows(csv),
              (std::vector<std::string>{"ORDER_NO|NOTE|PRICE|KIND",
                                        "A-1|「至急\"便\"」\t二行目\t三行目|1280|", "A-2||0|"}));

    // Appending keeps the file and writes no second title row.
    addMail("2026-01-07 10:00:00", "注文", "注文番号：A-3\r\n金額：3\r\n");
    // Only the new mail is sorted, since A-1 and A-2 are already marked.
    ASSERT_TRUE(sort().committed);
    auto rows = csvRows(csv);
    // Title, A-1, A-2 and A-3: four rows, one title.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3], "A-3||3|");

    // Appending off: the old content goes, a new title row comes first.
    db.execute("UPDATE SIWAKE SET CSV_APPEND = 0");
    addMail("2026-01-08 10:00:00", "注文", "注文番号：A-4\r\n金額：4\r\n");
    ASSERT_TRUE(sort().committed);
    // The file is rewritten: title plus A-4 only, with A-1 to A-3 gone.
    EXPECT_EQ(csvRows(csv), (std::vector<std::string>{"ORDER_NO|NOTE|PRICE|KIND", "A-4||4|"}));
    // Only the main database and the CSV file remain, so no staging copy of the output is left
    // beside it.
    EXPECT_TRUE(strayFiles(dir, {"orvx.db", "orders.csv"}).empty());
}

// With appending off, a file that two formats of one command write is
// started afresh once, by the first of them; the second adds its lines.
TEST_F(SortingFixture, TwoFormatsWritingOneFileWithAppendingOffKeepEachOthersOrders) {
    // The same steps run for a CSV file (kind 2) and a workbook (kind 3), whose path goes in
    // dbPath and whose sheet is named by table.
    sorting::WorkbookControl excel;
    for (const int kind : {2, 3}) {
        SCOPED_TRACE(kind);
        // The fixture database is shared by both rounds, so formats, fields and mails are cleared
        // first.
        db.execute("DELETE FROM SIWAKE");
        db.execute("DELETE FROM FIELD");
        db.execute("DELETE FROM MAILDATA");
        const std::string path = dir.file(kind == 2 ? "shared.csv" : "shared.xlsx");
        // Each format takes only mails whose subject equals its name, so every shop's mails reach
        // its own format.
        auto format = [&](const std::string& name, int append) {
            addFormat({.name = name,
                       .kind = kind,
                       .dbPath = kind == 3 ? path : "",
                       .table = "注文",
                       .csvPath = kind == 2 ? path : "",
                       .append = append,
                       .condSubject = name,
                       .opeSubject = "="});
            addFields(name, {{"注文番号", "ORDER_NO", 1, 0, 1}});
        };
        // The file holds an earlier command's order, which this one replaces.
        format("old", 1);
        addMail("2026-01-01 09:00:00", "old", "注文番号：OLD\r\n");
        ASSERT_TRUE(sort(SortPolicy::client(), &excel).committed);
        db.execute("DELETE FROM SIWAKE WHERE FMT_NAME = 'old'");
        // Both shops write to the same path with appending off; their mails are dated 2026-01-02
        // and 2026-01-03.
        for (const std::string shop : {"shopA", "shopB"}) {
            format(shop, 0);
            for (int i = 1; i <= 2; ++i)
                addMail("2026-01-0" + std::to_string(i + 1) + " 10:00:00", shop,
                        "注文番号：" + shop + "-" + std::to_string(i) + "\r\n");
        }

        auto r = sort(SortPolicy::client(), &excel);
        ASSERT_TRUE(r.committed);
        // Four data rows under one title: OLD was dropped once by shopA, and shopB's rows follow
        // shopA's instead of replacing them.
        EXPECT_EQ(r.resultText, "shopA  2件\r\nshopB  2件\r\n");
        const std::vector<std::string> expected{"ORDER_NO", "shopA-1", "shopA-2", "shopB-1",
                                                "shopB-2"};
        EXPECT_EQ(kind == 2 ? csvRows(path) : sheetRows(path, "注文"), expected);
    }
}

// A run whose format writes no record (every mail it met stays unsorted)
// leaves its output file exactly as it was, with appending off too.
TEST_F(SortingFixture, RunThatWritesNoRecordLeavesTheOutputFileAlone) {
    // B first writes B-1 into a workbook so that its bytes can be compared later; C points at an
    // existing CSV file with appending off.
    sorting::WorkbookControl excel;
    const std::string csv = dir.write("kept.csv", "\"ORDER_NO\"\r\n\"A-1\"\r\n");
    const std::string book = dir.file("kept.xlsx");
    addFormat({.name = "B", .kind = 3, .dbPath = book, .table = "注文", .append = 0});
    addFields("B", {{"注文番号", "ORDER_NO", 1, 0, 1}});
    addMail("2026-01-01 10:00:00", "注文", "注文番号：B-1\r\n");
    ASSERT_TRUE(sort(SortPolicy::client(), &excel).committed);
    const std::string bookBefore = readFile(book);
    addFormat({.name = "C", .kind = 2, .csvPath = csv, .append = 0});
    addFields("C", {{"注文番号", "ORDER_NO", 1, 0, 1}});
    // A notice without any item: its separator cannot be decided, and the
    // run's fixed answer leaves it unsorted, to be offered again.
    addMail("2026-01-05 10:00:00", "取消のお知らせ", "ご注文は取り消されました。\r\n");
    // Two runs, so the second checks that the mail, offered again, still leaves both files as they
    // are.
    for (int run = 0; run < 2; ++run) {
        auto r = sort(SortPolicy::runner({}, false, false), &excel);
        ASSERT_TRUE(r.committed);
        // Each format still gets its line, with a count of 0.
        EXPECT_EQ(r.resultText, "B  0件\r\nC  0件\r\n");
        // Appending off did not empty the file, because no record was written for it.
        EXPECT_EQ(readFile(csv), "\"ORDER_NO\"\r\n\"A-1\"\r\n");
        EXPECT_EQ(readFile(book), bookBefore);
        // Only B-1 is marked; the notice stays at 0.
        EXPECT_EQ(marks(), (std::vector<int>{1, 0}));
    }
    // No staging copies are left for either file.
    EXPECT_TRUE(strayFiles(dir, {"orvx.db", "kept.csv", "kept.xlsx"}).empty());
}

// No subject condition on either format: A, added first, takes the mail; B reports 0 and never
// creates its file.
TEST_F(SortingFixture, MailMatchedByTwoFormatsGoesToTheFirstOnly) {
    addFormat({.name = "A", .kind = 2, .csvPath = dir.file("a.csv")});
    addFormat({.name = "B", .kind = 2, .csvPath = dir.file("b.csv")});
    addFields("A", {{"注文番号", "ORDER_NO", 1, 0, 1}});
    addFields("B", {{"注文番号", "ORDER_NO", 1, 0, 1}});
    addMail("2026-01-05 10:00:00", "注文", "注文番号：A-1\r\n");

    auto r = sort();
    EXPECT_TRUE(r.committed);
    EXPECT_EQ(r.resultText, "A  1件\r\nB  0件\r\n");
    EXPECT_EQ(csvRows(dir.file("a.csv")), (std::vector<std::string>{"ORDER_NO", "A-1"}));
    EXPECT_FALSE(fs::exists(dir.file("b.csv")));
}

// Four rounds, with CSV_TOUT or CSV_APPEND set to NULL for format B, each under the client and
// under the runner policy; each round must fail at B and roll back A as well.
TEST_F(SortingFixture, NullTitleRowOrAppendFlagEndsTheCommandAndKeepsTheOldLines) {
    const std::string kept = "\"ORDER_NO\"\r\n\"OLD\"\r\n";
    for (const char* column : {"CSV_TOUT", "CSV_APPEND"})
        for (const bool runner : {false, true}) {
            SCOPED_TRACE(std::string(column) + (runner ? " runner" : " client"));
            // Formats, fields and mails from the previous round are cleared.
            db.execute("DELETE FROM SIWAKE");
            db.execute("DELETE FROM FIELD");
            db.execute("DELETE FROM MAILDATA");
            ui.messages.clear();
            // Both files are rewritten each round, so a round's result cannot depend on the one
            // before.
            const std::string a = dir.write("a.csv", kept), b = dir.write("b.csv", kept);
            addFormat({.name = "A", .kind = 2, .csvPath = a, .condSubject = "A", .opeSubject = "="});
            addFormat({.name = "B", .kind = 2, .csvPath = b, .condSubject = "B", .opeSubject = "="});
            // A direct UPDATE is needed, since the format helper writes values rather than NULL.
            db.execute(std::string("UPDATE SIWAKE SET ") + column + " = NULL WHERE FMT_NAME = 'B'");
            addFields("A", {{"注文番号", "ORDER_NO", 1, 0, 1}});
            addFields("B", {{"注文番号", "ORDER_NO", 1, 0, 1}});
            addMail("2026-01-05 10:00:00", "A", "注文番号：A-1\r\n");
            addMail("2026-01-06 10:00:00", "B", "注文番号：B-1\r\n");

            SortPolicy policy = runner ? SortPolicy::runner({}, false, true) : SortPolicy::client();
            const auto r = sort(policy);
            EXPECT_FALSE(r.committed);
            // A, reached first, would have written A-1, but the failure at B rolls back the whole
            // command.
            EXPECT_EQ(r.failedFormat, "B");
            EXPECT_TRUE(anyMessageHas(ui, "データ型変換エラーです。"));
            EXPECT_FALSE(anyMessageHas(ui, "を仕訳しました。"));
            EXPECT_EQ(marks(), (std::vector<int>{0, 0}));
            // A's file keeps its old bytes too, so its line was never put into the real file.
            EXPECT_EQ(readFile(a), kept);
            EXPECT_EQ(readFile(b), kept);
        }
    // Only the last round's messages remain, and that round uses the runner policy; the title is
    // checked only if that round recorded one.
    if (!ui.messages.empty()) {
        EXPECT_EQ(ui.messages.back().title, "Orvelle4");
    }
}

// One output database named three ways: as is, with a "/./" step, and through a symbolic link.
TEST_F(SortingFixture, OutputDatabaseNamedTwoWaysIsAttachedOnce) {
    const std::string out = makeOutputDb("out.db", kOrdersTable);
    fs::create_symlink(out, dir.file("link.db"));
    const std::string spellings[] = {out, dir.str() + "/./out.db", dir.file("link.db")};
    for (std::size_t i = 0; i < std::size(spellings); ++i) {
        const std::string name = "F" + std::to_string(i);
        addFormat({.name = name,
                   .kind = 1,
                   .dbPath = spellings[i],
                   .table = "ORDERS",
                   .condSubject = name,
                   .opeSubject = "="});
        addFields(name, orderFields());
        // Mails dated 2026-01-05 to 01-07, each with the subject of its format, and the format's
        // name as order number.
        addMail("2026-01-0" + std::to_string(i + 5) + " 10:00:00", name,
                "注文番号：" + name + "\r\n");
    }

    const auto r = sort();
    EXPECT_TRUE(r.committed);
    // All three records reach the one file: F0, F1 and F2.
    EXPECT_EQ(r.total, 3);
    EXPECT_EQ(rowsOf(out, "SELECT ORDER_NO FROM ORDERS ORDER BY ORDER_NO"),
              (std::vector<std::string>{"F0", "F1", "F2"}));
}

// One CSV file named three ways, the third through a linked folder; the old line and the lines of
// all three formats end up together, in format order.
TEST_F(SortingFixture, CsvFileNamedTwoWaysKeepsTheLinesOfBothFormats) {
    const std::string csv = dir.write("orders.csv", "\"ORDER_NO\"\r\n\"OLD\"\r\n");
    fs::create_directory_symlink(dir.path(), dir.file("linked"));
    const std::string spellings[] = {csv, dir.str() + "/./orders.csv",
                                     dir.file("linked/orders.csv")};
    for (std::size_t i = 0; i < std::size(spellings); ++i) {
        const std::string name = "C" + std::to_string(i);
        addFormat({.name = name,
                   .kind = 2,
                   .csvPath = spellings[i],
                   .condSubject = name,
                   .opeSubject = "="});
        addFields(name, {{"注文番号", "ORDER_NO", 1, 0, 1}});
        addMail("2026-01-0" + std::to_string(i + 5) + " 10:00:00", name,
                "注文番号：" + name + "\r\n");
    }

    ASSERT_TRUE(sort().committed);
    EXPECT_EQ(csvRows(csv), (std::vector<std::string>{"ORDER_NO", "OLD", "C0", "C1", "C2"}));
}

// A %name% in an output path is filled in from the setting in the home INI file; the folder has no
// final separator, yet the file lands inside it.
TEST_F(SortingFixture, FolderSettingInAnOutputPathNamesAFileInsideIt) {
    // The folder is stored without a final separator, as orvx-setup writes it.
    home.writeIni("[Orvex4]\r\nAttachPath=" + dir.str() + "\r\n");
    addFormat({.name = "C", .kind = 2, .csvPath = "%AttachPath%受注.csv"});
    addFields("C", {{"注文番号", "ORDER_NO", 1, 0, 1}});
    addMail("2026-01-05 10:00:00", "注文", "注文番号：A-1\r\n");

    ASSERT_TRUE(sort().committed);
    EXPECT_EQ(csvRows(dir.file("受注.csv")), (std::vector<std::string>{"ORDER_NO", "A-1"}));
    // After the commit the client stores the expanded path in place of the one with the setting
    // name.
    EXPECT_EQ(rowsOf(mainPath, "SELECT CSV_PATH FROM SIWAKE"),
              (std::vector<std::string>{dir.file("受注.csv")}));
}

// A1 and A2 each take the mail with their subject, and Z, with no condition, takes the third; Z's
// table does not exist, so the command fails after A1 and A2 have run.
TEST_F(SortingFixture, FailingFormatLeavesEarlierFormatsOutputUntouched) {
    home.writeIni("[Orvex4]\r\nOUTDIR=" + dir.str() + "\r\n");
    const std::string out = makeOutputDb("out.db", kOrdersTable);
    const std::string csv = dir.write("orders.csv", "\"ORDER_NO\"\r\n\"OLD\"\r\n");
    addFormat({.name = "A1",
               .kind = 1,
               .dbPath = "%OUTDIR%/out.db",
               .table = "ORDERS",
               .condSubject = "注文",
               .opeSubject = "="});
    addFormat({.name = "A2",
               .kind = 2,
               .csvPath = csv,
               .append = 1,
               .condSubject = "別",
               .opeSubject = "="});
    addFormat({.name = "Z", .kind = 1, .dbPath = out, .table = "MISSING"});
    addFields("A1", orderFields());
    addFields("A2", {{"注文番号", "ORDER_NO", 1, 0, 1}});
    addMail("2026-01-05 10:00:00", "注文", "注文番号：A-1\r\n");
    addMail("2026-01-06 10:00:00", "別", "注文番号：B-1\r\n");
    addMail("2026-01-07 10:00:00", "その他", "注文番号：Z-1\r\n");

    auto r = sort();
    EXPECT_FALSE(r.committed);
    EXPECT_EQ(r.failedFormat, "Z");
    EXPECT_TRUE(anyMessageHas(ui, "テーブル([MISSING])が見つかりませんでした。"));
    EXPECT_FALSE(anyMessageHas(ui, "を仕訳しました。"));
    // A1's record is rolled back with the rest.
    EXPECT_TRUE(rowsOf(out, "SELECT * FROM ORDERS").empty());
    EXPECT_EQ(marks(), (std::vector<int>{0, 0, 0}));
    // A2's appended line never reached the real file.
    EXPECT_EQ(readFile(csv), "\"ORDER_NO\"\r\n\"OLD\"\r\n");
    // The expanded path is not written back when the command fails.
    EXPECT_EQ(rowsOf(mainPath, "SELECT DB_PATH FROM SIWAKE WHERE FMT_NAME = 'A1'"),
              (std::vector<std::string>{"%OUTDIR%/out.db"}));
    // The main database with its journal, the outputs and the fixture's prog and config folders;
    // any other name would be a leftover staging copy.
    EXPECT_TRUE(
        strayFiles(dir, {"orvx.db", "orvx.db-journal", "out.db", "orders.csv", "prog", "config"})
            .empty());

    // Without the failing format the same command commits, and the client
    // writes the expanded output path back.
    db.execute("UPDATE SIWAKE SET ENABLED = 0 WHERE FMT_NAME = 'Z'");
    ASSERT_TRUE(sort().committed);
    EXPECT_EQ(rowsOf(out, "SELECT ORDER_NO FROM ORDERS ORDER BY ORDER_NO"),
              (std::vector<std::string>{"A-1"}));
    // A1 and A2 each mark their mail; the third is left at 0.
    EXPECT_EQ(marks(), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(csvRows(csv), (std::vector<std::string>{"ORDER_NO", "OLD", "B-1"}));
    EXPECT_EQ(rowsOf(mainPath, "SELECT DB_PATH FROM SIWAKE WHERE FMT_NAME = 'A1'"),
              (std::vector<std::string>{out}));
}

// A definition named with *3 becomes three numbered columns, ITEM1 to ITEM3 and PRICE1 to PRICE3,
// interleaved per repeat; a mail with fewer repeats is padded, and one with more is cut.
TEST_F(SortingFixture, RepeatColumnsArePaddedAndCutToTheirCount) {
    const std::string csv = dir.file("cart.csv");
    addFormat({.name = "K", .kind = 2, .csvPath = csv});
    addFields("K", {{"注文番号", "ORDER_NO", 1, 0, 1},
                    {"商品名", "ITEM*3", 1, 0, 2},
                    {"価格", "PRICE*3", 2, 0, 3},
                    {"合計", "TOTAL", 2, 0, 8}});
    addMail("2026-01-05 10:00:00", "注文",
            "注文番号：1\r\n商品名：りんご\r\n価格：100\r\n商品名：みかん\r\n価格：２００\r\n合計："
            "300\r\n");
    addMail(
        "2026-01-06 10:00:00", "注文",
        "注文番号：2\r\n商品名：a\r\n価格：1\r\n商品名：b\r\n価格：2\r\n商品名：c\r\n価格：3\r\n"
        "商品名：d\r\n価格：4\r\n合計：10\r\n");

    ASSERT_TRUE(sort().committed);
    // Order 1 has two items, so ITEM3 is empty and PRICE3 is 0; order 2 has four, so d and 4 are
    // dropped; the wide-digit ２００ is stored as 200.
    EXPECT_EQ(csvRows(csv),
              (std::vector<std::string>{"ORDER_NO|ITEM1|PRICE1|ITEM2|PRICE2|ITEM3|PRICE3|TOTAL",
                                        "1|りんご|100|みかん|200||0|300", "2|a|1|b|2|c|3|10"}));
}

// The runner runs only the formats it is given by name, writes no messages, and does not expand
// setting names in output paths; the client, on the same mails, does.
TEST_F(SortingFixture, RunnerRunsNamedFormatsLiterallyWithFixedAnswers) {
    home.writeIni("[Orvex4]\r\nOUTDIR=" + dir.str() + "\r\n");
    makeOutputDb("out.db", kOrdersTable);
    const std::string csv = dir.file("r.csv");
    addFormat({.name = "R", .kind = 2, .csvPath = csv, .enabled = 0});
    addFormat({.name = "E", .kind = 2, .csvPath = dir.file("e.csv")});
    addFields("R", {{"注文番号", "ORDER_NO", 1, 0, 1}});
    addMail("2026-01-05 10:00:00", "注文", "注文番号：1\r\n");
    addMail("2026-01-06 10:00:00", "注文", "区切りのない本文\r\n");

    // Named and disabled: it runs; the mail that cannot be cut stays
    // unsorted and is counted out; nothing is shown.
    auto r = sort(SortPolicy::runner({"r"}, true, false));
    EXPECT_TRUE(r.committed);
    EXPECT_EQ(r.resultText, "R  1件\r\n");
    // The mail with no separator stays unsorted and is left out of R's count of 1.
    EXPECT_EQ(marks(), (std::vector<int>{1, 0}));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(fs::exists(dir.file("e.csv")));

    // A setting name in an output path is not expanded by the runner.
    addFormat({.name = "T", .kind = 1, .dbPath = "%OUTDIR%/out.db", .table = "ORDERS"});
    addFields("T", orderFields());
    addMail("2026-01-07 10:00:00", "注文", "注文番号：T-1\r\n");
    auto t = sort(SortPolicy::runner({"T"}, true, false));
    EXPECT_FALSE(t.committed);
    EXPECT_EQ(rowsOf(mainPath, "SELECT DB_PATH FROM SIWAKE WHERE FMT_NAME = 'T'"),
              (std::vector<std::string>{"%OUTDIR%/out.db"}));

    // The client asks about the mail that cannot be cut; Yes skips it.
    ui.answers = {kYes};
    auto c = sort();
    EXPECT_TRUE(anyMessageHas(ui, "区切り文字が判定できないメール\r\n日付： 2026/01/06"));
    EXPECT_TRUE(c.committed);
}

// With appending off a workbook would be made anew, but a file at that path that is not a workbook
// is kept: the run fails with a message and the file's bytes are unchanged.
TEST_F(SortingFixture, WorkbookPathThatIsNoWorkbookIsNotDeleted) {
    const std::string notes = dir.write("notes.xlsx", "plain text, not a workbook\r\n");
    addFormat({.name = "X", .kind = 3, .dbPath = notes, .table = "注文", .append = 0});
    addFields("X", {{"注文番号", "ORDER_NO", 1, 0, 1}});
    addMail("2026-01-05 10:00:00", "注文", "注文番号：1\r\n");

    auto r = sort();
    EXPECT_FALSE(r.committed);
    EXPECT_TRUE(anyMessageHas(ui, "削除できません"));
    EXPECT_EQ(readFile(notes), "plain text, not a workbook\r\n");
    EXPECT_EQ(marks(), (std::vector<int>{0}));
}

}  // namespace
}  // namespace orvx::test

namespace orvx::test {
namespace {

// Workbook output: rows go below the last used row, and a failing command leaves the book's bytes
// untouched.
TEST_F(SortingFixture, WorkbookRowsGoBelowTheLastRowAndVanishOnRollback) {
    sorting::WorkbookControl excel;
    const std::string book = dir.file("orders.xlsx");
    addFormat(
        {.name = "W", .kind = 3, .dbPath = book, .table = "注文", .titleRow = 1, .append = 1});
    addFields(
        "W",
        {{"注文番号", "ORDER_NO", 1, 0, 1}, {"備考", "NOTE", 1, 1, 2}, {"金額", "PRICE", 2, 0, 3}});
    addMail("2026-01-05 10:00:00", "注文",
            "注文番号：A-1\r\n備考：一行目\r\n二行目\r\n金額：１，２８０円\r\n");

    ASSERT_TRUE(sort(SortPolicy::client(), &excel).committed);
    const std::string pyRows = "ORDER_NO|NOTE|PRICE";
    auto rows = sheetRows(book, "注文");
    // The note's two lines share one cell, shown in the expectation as a backslash-n sequence as
    // sheetRows reports it; the amount becomes 1280.
    EXPECT_EQ(rows, (std::vector<std::string>{pyRows, "A-1|一行目\\n二行目|1280"}));

    // Appending: below the last used row, no second title row.
    addMail("2026-01-06 10:00:00", "注文", "注文番号：A-2\r\n金額：5\r\n");
    ASSERT_TRUE(sort(SortPolicy::client(), &excel).committed);
    rows = sheetRows(book, "注文");
    // A third row and no second title row.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2], "A-2||5");

    // A later format that fails: the workbook keeps its bytes.
    const std::string before = readFile(book);
    // Z writes into a table missing from a database that holds only T, so any mail it takes makes
    // the command fail.
    addFormat({.name = "Z",
               .kind = 1,
               .dbPath = makeOutputDb("out.db", "CREATE TABLE T (A TEXT(5))"),
               .table = "MISSING"});
    addMail("2026-01-07 10:00:00", "注文", "注文番号：A-3\r\n金額：6\r\n");
    addMail("2026-01-08 10:00:00", "その他", "注文番号：Z-1\r\n");
    // W is limited to the subject 注文, so the その他 mail falls to Z instead of W.
    db.execute("UPDATE SIWAKE SET COND_SUBJECT = '注文', OPE_SUBJECT = '=' WHERE FMT_NAME = 'W'");
    EXPECT_FALSE(sort(SortPolicy::client(), &excel).committed);
    EXPECT_EQ(readFile(book), before);

    // Appending off: the book is made anew with the title row.
    db.execute("UPDATE SIWAKE SET CSV_APPEND = 0 WHERE FMT_NAME = 'W'");
    db.execute("DELETE FROM SIWAKE WHERE FMT_NAME = 'Z'");
    ASSERT_TRUE(sort(SortPolicy::client(), &excel).committed);
    EXPECT_EQ(sheetRows(book, "注文"), (std::vector<std::string>{pyRows, "A-3||6"}));
}

}  // namespace
}  // namespace orvx::test

namespace orvx::test {
namespace {

// The mail-check callback is asked only once there is something to sort, and every wait happens
// before the transaction begins.
TEST_F(SortingFixture, WaitsForAMailCheckBeforeTheTransactionAndDoesNothingWithoutFormats) {
    SortPolicy policy = SortPolicy::client();
    int checks = 0;
    bool waitedInTransaction = false;
    // Returns true for the first three calls, each of which makes the run pump the interface once,
    // and false from the fourth on, after which the run goes on.
    policy.mailCheckRunning = [&] {
        if (db.inTransaction()) waitedInTransaction = true;
        return ++checks <= 3;
    };
    // No formats: nothing begins, nothing is shown, and the callback is never called.
    auto none = sort(policy);
    EXPECT_FALSE(none.began);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(checks, 0);

    addFormat({.name = "C", .kind = 2, .csvPath = dir.file("c.csv")});
    addFields("C", {{"注文番号", "ORDER_NO", 1, 0, 1}});
    addMail("2026-01-05 10:00:00", "注文", "注文番号：1\r\n");
    EXPECT_TRUE(sort(policy).committed);
    // Three waits, one for each true answer.
    EXPECT_EQ(ui.pumps, 3);
    EXPECT_FALSE(waitedInTransaction);
    EXPECT_EQ(marks(), (std::vector<int>{1}));
}

}  // namespace
}  // namespace orvx::test

namespace orvx::test {
namespace {

// A body with no items brings two questions: the writer's own question, and then whether to skip
// the mail.
TEST_F(SortingFixture, BodyWithoutItemsAnsweredNoThenSkippedIsMarkedButNotWrittenOrCounted) {
    const std::string out = makeOutputDb("out.db", kOrdersTable);
    addFormat({.name = "F1", .kind = 1, .dbPath = out, .table = "ORDERS"});
    addFields("F1", orderFields());
    addMail("2026-01-05 10:00:00", "注文", "区切りのない本文\r\n");
    addMail("2026-01-06 10:00:00", "注文", "注文番号：A-2\r\n氏名：次\r\n金額：1\r\n");

    // No to the writer's own question, then No to "スキップしますか？": all rolled back.
    ui.answers = {kNo, kNo};
    auto stopped = sort();
    EXPECT_FALSE(stopped.committed);
    EXPECT_TRUE(rowsOf(out, "SELECT * FROM ORDERS").empty());
    EXPECT_EQ(marks(), (std::vector<int>{0, 0}));

    // No, then Yes: the mail is marked sorted without a record and not counted.
    ui.messages.clear();
    // No, then Yes: the first mail is marked without a record and is left out of the count, so the
    // total is 1.
    ui.answers = {kNo, kYes};
    auto r = sort();
    EXPECT_TRUE(r.committed);
    EXPECT_EQ(r.total, 1);
    EXPECT_EQ(rowsOf(out, "SELECT ORDER_NO FROM ORDERS"), (std::vector<std::string>{"A-2"}));
    EXPECT_EQ(marks(), (std::vector<int>{1, 1}));
    ASSERT_GE(ui.messages.size(), 2u);
    // The first message is the question about the undeterminable separator, and the second is the
    // skip question.
    EXPECT_TRUE(ui.messages[0].text.starts_with("区切り文字が判定できないメール"));
    EXPECT_EQ(ui.messages[1].text, "スキップしますか？");
}

// A key column with NOT NULL and no default, and a mail without a key: the run asks whether to go
// on, and the default answer No stops it.
TEST_F(SortingFixture, NullKeyAsksWhetherToGoOnWithTheMailAndDefaultsToNo) {
    const std::string out = makeOutputDb(
        "out.db",
        "CREATE TABLE ORDERS (ORDER_NO TEXT(20) NOT NULL COLLATE NOCASE, NAME TEXT(10), "
        "PRICE LONG, PRIMARY KEY (ORDER_NO))");
    addFormat({.name = "F1", .kind = 1, .dbPath = out, .table = "ORDERS"});
    addFields("F1", orderFields());
    addMail("2026-01-05 10:00:00", "鍵なし", "氏名：鍵なし\r\n金額：5\r\n");

    auto r = sort();
    EXPECT_FALSE(r.committed);
    ASSERT_FALSE(ui.messages.empty());
    const auto& q = ui.messages[0];
    EXPECT_TRUE(q.question);
    EXPECT_EQ(q.answer, kNo);  // the default
    EXPECT_EQ(q.title, "仕訳");
    // The question text holds the database message, the go-on question, and then, between dashed
    // lines, the mail's date with slashes, its sender, recipient, subject, a blank line and its
    // body.
    EXPECT_EQ(q.text,
              "INDEX又は主キーにはNULL値を使用できません。\r\n仕訳を続けますか？\r\n"
              "-----------------------------------\r\n日時：2026/01/05 10:00:00\r\n"
              "送信者：shop@example.jp\r\nあて先：orders@example.jp\r\n件名：鍵なし\r\n"
              "\r\n氏名：鍵なし\r\n金額：5\r\n-----------------------------------");
    EXPECT_TRUE(rowsOf(out, "SELECT * FROM ORDERS").empty());
    EXPECT_EQ(marks(), (std::vector<int>{0}));
}

// Output faults found before any mail is written: the message starts with the number listed for
// its layer, ends with the first mail's header block with no body, carries the format's name as
// title and a critical icon, and nothing is marked.
TEST_F(SortingFixture, ErrorsBeforeTheFirstMailCarryTheirNumberAndThatMail) {
    const std::string folder = dir.file("a-folder.csv");
    fs::create_directories(folder);
    const std::string notBook = dir.write("notes.xlsx", "plain text, not a workbook\r\n");
    const std::string otherSheet = dir.file("other.xlsx");
    // Writes a real workbook whose only sheet is 'Other', so that the sheet 注文 is missing from it.
    runPython("import sys, openpyxl\nwb = openpyxl.Workbook()\nwb.active.title = 'Other'\n"
              "wb.save(sys.argv[1])\n",
              {otherSheet});
    // Unlike the question in the null-key test, the block ends after the subject, with no body.
    const std::string block =
        "\r\n-----------------------------------\r\n日時：2026/01/05 10:00:00\r\n"
        "送信者：shop@example.jp\r\nあて先：orders@example.jp\r\n件名：最初\r\n"
        "-----------------------------------";
    struct Case {
        FormatDef format;
        std::string number;  // of the staging, CSV-file or workbook layer
    } cases[] = {
        {{.name = "C", .kind = 2, .csvPath = folder}, "31113 "},
        {{.name = "N", .kind = 3, .dbPath = notBook, .table = "注文", .append = 1}, "31003 "},
        {{.name = "S", .kind = 3, .dbPath = otherSheet, .table = "注文", .append = 1}, "31005 "},
    };
    addMail("2026-01-05 10:00:00", "最初", "注文番号：1\r\n");
    addMail("2026-01-06 10:00:00", "次", "注文番号：2\r\n");
    for (const auto& c : cases) {
        db.execute("DELETE FROM SIWAKE");
        db.execute("DELETE FROM FIELD");
        addFormat(c.format);
        addFields(c.format.name, {{"注文番号", "ORDER_NO", 1, 0, 1}});
        ui.messages.clear();
        // Each case gets a fresh WorkbookControl.
        sorting::WorkbookControl excel;
        auto r = sort(SortPolicy::client(), &excel);
        EXPECT_FALSE(r.committed) << c.format.name;
        ASSERT_FALSE(ui.messages.empty()) << c.format.name;
        const auto& m = ui.messages[0];
        EXPECT_TRUE(m.text.starts_with(c.number)) << m.text;
        EXPECT_TRUE(m.text.ends_with(block)) << m.text;
        EXPECT_EQ(m.title, c.format.name);
        EXPECT_EQ(m.icon, Icon::Critical);
        EXPECT_EQ(marks(), (std::vector<int>{0, 0}));
    }
    // The text file posing as a workbook is not deleted by any of this.
    EXPECT_EQ(readFile(notBook), "plain text, not a workbook\r\n");
}

// With a UNIQUE column but no primary key, a duplicate is refused even with overwrite on: the run
// commits, the old row stays, and the mail is neither counted nor marked.
TEST_F(SortingFixture, DuplicateInATableWithoutPrimaryKeyIsNotOverwritten) {
    const std::string out = makeOutputDb(
        "out.db", "CREATE TABLE ORDERS (ORDER_NO TEXT(20) UNIQUE, NAME TEXT(10), PRICE LONG)");
    {
        auto o = platform::db::Database::open(out);
        o.execute("INSERT INTO ORDERS VALUES ('A-1', '旧', 1)");
    }
    addFormat({.name = "F1", .kind = 1, .dbPath = out, .table = "ORDERS", .overwrite = 1});
    addFields("F1", orderFields());
    addMail("2026-01-05 10:00:00", "注文", "注文番号：A-1\r\n氏名：新\r\n金額：2\r\n");

    auto r = sort();
    EXPECT_TRUE(r.committed);
    EXPECT_EQ(r.total, 0);
    EXPECT_TRUE(anyMessageHas(ui, "3022 下記メールが重複していますが上書きできませんでした。"));
    EXPECT_EQ(rowsOf(out, "SELECT * FROM ORDERS"), (std::vector<std::string>{"A-1|旧|1"}));
    EXPECT_EQ(marks(), (std::vector<int>{0}));
}

// The definitions CODE and code differ only in letter case, and each item must reach its own
// column.
TEST_F(SortingFixture, ItemNamesFindTheirDefinitionsAsTheDataStoreComparesThem) {
    // Two definitions whose names differ only in letter case: each item
    // finds its own, as a lookup in the data store would.
    addFormat({.name = "C1", .kind = 2, .csvPath = dir.file("codes.csv"), .titleRow = 0});
    addFields("C1", {{"CODE", "C_UPPER", 1, 0, 1}, {"code", "C_LOWER", 1, 0, 2}});
    addMail("2026-01-05 10:00:00", "注文", "CODE：A\r\ncode：b\r\n");

    ASSERT_TRUE(sort().committed);
    EXPECT_EQ(csvRows(dir.file("codes.csv")), (std::vector<std::string>{"A|b"}));
}

// A format that writes the order number and the order date of each mail into
// a table whose date column is DATETIME.
class DateColumn : public SortingFixture {
  protected:
    // A shop in Japan: an order time with an offset is stored in Japan's time.
    ScopedTimeZone japan{"Asia/Tokyo"};
    // Members are set up in declaration order, so the time zone is set and out is created before
    // this body adds F1 with it.
    DateColumn() {
        addFormat({.name = "F1", .kind = 1, .dbPath = out, .table = "ORDERS"});
        addFields("F1", {{"注文番号", "ORDER_NO", 1, 0, 1}, {"注文日", "ORDERED", 1, 0, 2}});
    }
    const std::string out = makeOutputDb(
        "out.db",
        "CREATE TABLE ORDERS (ORDER_NO TEXT(20) NOT NULL, ORDERED DATETIME, PRIMARY KEY "
        "(ORDER_NO))");
};

// Three spellings of one date: 年月日 with a time, wide digits with slashes, and the era 令和6 (2024)
// with 午後3:00, stored as 15:00.
TEST_F(DateColumn, JapaneseDateTextIsStoredInADateColumn) {
    addMail("2026-01-05 10:00:00", "注文", "注文番号：A-1\r\n注文日：2024年03月05日 10:31\r\n");
    addMail("2026-01-05 10:01:00", "注文", "注文番号：A-2\r\n注文日：２０２４/０３/０５ 10:32\r\n");
    addMail("2026-01-05 10:02:00", "注文", "注文番号：A-3\r\n注文日：令和6年3月5日 午後3:00\r\n");

    // The runner's answer to the skip question is No: one refused date
    // would roll back the whole run.
    auto r = sort(SortPolicy::runner({}, false, false));
    EXPECT_TRUE(r.committed);
    EXPECT_EQ(r.total, 3);
    EXPECT_EQ(rowsOf(out, "SELECT * FROM ORDERS ORDER BY ORDER_NO"),
              (std::vector<std::string>{"A-1|2024-03-05 10:31:00", "A-2|2024-03-05 10:32:00",
                                        "A-3|2024-03-05 15:00:00"}));
    EXPECT_EQ(marks(), (std::vector<int>{1, 1, 1}));
}

// Date forms that must be stored, each in its own mail, followed by forms that must stop the run
// with a message naming the mail.
TEST_F(DateColumn, OrderMailDateFormsAreStoredAndAnUnreadableOneNamesItsMail) {
    const struct {
        const char* written;
        const char* stored;
    } forms[] = {
        {"午後3時", "1899-12-30 15:00:00"},
        {"2024年1月5日 午後3時", "2024-01-05 15:00:00"},
        {"2024年1月5日 15時30分", "2024-01-05 15:30:00"},
        {"2024年01月05日(金) 10:31", "2024-01-05 10:31:00"},
        {"2024年1月5日（金）", "2024-01-05 00:00:00"},
        {"2024-01-05T10:31:00+09:00", "2024-01-05 10:31:00"},
        {"2024-03-05T01:00:00Z", "2024-03-05 10:00:00"},
        // a delivery time slot, stored at its start
        {"2024/03/05 10:00-12:00", "2024-03-05 10:00:00"},
        {"2024/03/05 12:00-14:00", "2024-03-05 12:00:00"},
        {"2024-03-05 08:00-12", "2024-03-05 08:00:00"},
        {"2024/03/05 10:00～12:00", "2024-03-05 10:00:00"},
        {"2024年3月5日 19:00〜21:00", "2024-03-05 19:00:00"},
        // a "+" offset after a time of hours and minutes
        {"2024/03/05 15:30 +0900", "2024-03-05 15:30:00"},
        {"2024/03/05 15:30 +0000", "2024-03-06 00:30:00"},
    };
    std::vector<std::string> expected;
    int n = 0;
    for (const auto& f : forms) {
        const std::string no = "A-" + std::to_string(++n);
        // The mail times run 10:01 to 10:14, zero-padded below 10.
        addMail("2026-01-05 10:" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ":00", "注文",
                "注文番号：" + no + "\r\n注文日：" + f.written + "\r\n");
        expected.push_back(no + "|" + f.stored);
    }

    // The runner: one refused date would roll back the whole run.
    std::vector<std::string> said;
    SortPolicy policy = SortPolicy::runner({}, false, false);
    // The runner shows nothing, so its messages are collected here to be checked.
    policy.unshownMessage = [&](const std::string& text, const std::string&, Icon) {
        said.push_back(text);
    };
    auto r = sort(policy);
    EXPECT_TRUE(r.committed);
    EXPECT_EQ(r.total, n);
    // Sorting by length before the order number keeps A-10 after A-9.
    EXPECT_EQ(rowsOf(out, "SELECT * FROM ORDERS ORDER BY length(ORDER_NO), ORDER_NO"), expected);
    EXPECT_EQ(marks(), std::vector<int>(n, 1));

    // A date no reader can take still stops the run; its message names the
    // mail (date and subject), the column and the value. Near forms of the
    // slots and offsets above are no dates either.
    for (const char* written :
         {"2024年13月5日", "2024/03/05 10:00 ～12:00", "2024/03/05 10:00～12:00:00",
          "2024/03/05 15:30 +0900 JST", "2024/03/05 10:00 -0500", "2024/03/05 10:00-12:00 指定"}) {
        addMail("2026-01-06 09:00:00", "ご注文ありがとうございます",
                "注文番号：B-1\r\n注文日：" + std::string(written) + "\r\n");
        said.clear();
        // Only the new B-1 mail is unsorted, so it alone decides the run.
        auto bad = sort(policy);
        EXPECT_FALSE(bad.committed) << written;
        ASSERT_FALSE(said.empty()) << written;
        const std::string& text = said.front();
        for (const std::string& part :
             {std::string("フィールド名：ORDERED  データ型変換エラーです。"), "値：" + std::string(written),
              std::string("日時：2026/01/06 09:00:00"), std::string("件名：ご注文ありがとうございます")})
            EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
        // The refused mail stays unmarked.
        EXPECT_EQ(marks().back(), 0) << written;
        // Removes the refused mail, so that the next form's run meets only its own.
        db.execute("DELETE FROM MAILDATA WHERE JRNL_FLG = 0");
    }
    // The table is unchanged by all the failed runs.
    EXPECT_EQ(rowsOf(out, "SELECT * FROM ORDERS ORDER BY length(ORDER_NO), ORDER_NO"), expected);
}

// One command sorts the same orders into a table, a CSV file and a workbook.
// A minus before or after the yen sign keeps the amount negative in all
// three; in the table, a quantity written with a wide minus goes into its
// number column and an order time with an offset is stored in the machine's
// local time (Japan here), one without an offset as written.
TEST_F(SortingFixture, SignsAndOffsetTimesAreStoredAsTheyMeanInEveryOutput) {
    // Seventeen orders, each sent to three formats by subject (T, C and W): 51 mails in all.
    ScopedTimeZone japan("Asia/Tokyo");
    sorting::WorkbookControl excel;
    const std::string table = makeOutputDb(
        "out.db",
        "CREATE TABLE ORDERS (ORDER_NO TEXT(20) NOT NULL, PRICE LONG, QTY LONG, "
        "ORDERED DATETIME, PRIMARY KEY (ORDER_NO))");
    const std::string csv = dir.file("orders.csv");
    const std::string book = dir.file("orders.xlsx");
    addFormat({.name = "T", .kind = 1, .dbPath = table, .table = "ORDERS",
               .condSubject = "T", .opeSubject = "="});
    addFields("T", {{"注文番号", "ORDER_NO", 1, 0, 1}, {"金額", "PRICE", 2, 0, 2},
                    {"数量", "QTY", 1, 0, 3}, {"注文日時", "ORDERED", 1, 0, 4}});
    addFormat({.name = "C", .kind = 2, .csvPath = csv, .condSubject = "C", .opeSubject = "="});
    addFormat({.name = "W", .kind = 3, .dbPath = book, .table = "注文",
               .condSubject = "W", .opeSubject = "="});
    // The CSV file and the workbook take only the order number and the amount.
    for (const char* f : {"C", "W"})
        addFields(f, {{"注文番号", "ORDER_NO", 1, 0, 1}, {"金額", "PRICE", 2, 0, 2}});

    const struct {
        const char* amount;
        const char* quantity;
        const char* ordered;
        const char* stored;  // the table's ORDERED
        const char* price;   // in every output
    } orders[] = {
        {"−￥300", "−3", "2026-12-15T15:30:00Z", "2026-12-16 00:30:00", "-300"},
        {"￥−300", "－3", "2026-12-15T15:30:00+09:00", "2026-12-15 15:30:00", "-300"},
        {"-¥300", "-3", "2026-12-15T15:30:00-05:00", "2026-12-16 05:30:00", "-300"},
        {"¥-300", "−3", "2026-12-15T15:30:00+0530", "2026-12-15 19:00:00", "-300"},
        {"−￥300円", "－3", "2026-12-15T15:30:00", "2026-12-15 15:30:00", "-300"},
        {"-300円", "-3", "2026-12-15 15:30", "2026-12-15 15:30:00", "-300"},
        {"−300円", "−3", "2026-12-31T20:00:00Z", "2027-01-01 05:00:00", "-300"},
        {"－￥1,280円", "－3", "2026-12-15T15:30:00.5Z", "2026-12-16 00:30:00", "-1280"},
        {"￥1,280円", "3", "2026-12-15T06:30:00Z", "2026-12-15 15:30:00", "1280"},
        // a triangle before the number is a minus, beside the yen sign too;
        // after the number or in brackets it is none
        {"▲300", "▲3", "2026-12-15 15:30 +0900", "2026-12-15 15:30:00", "-300"},
        {"△1,200", "3", "2026-12-15 15:30 +0000", "2026-12-16 00:30:00", "-1200"},
        {"▲￥300円", "3", "2026-12-15 10:00～12:00", "2026-12-15 10:00:00", "-300"},
        {"￥△1,200", "3", "2026-12-15 10:00〜12:00", "2026-12-15 10:00:00", "-1200"},
        {"値引 ▲500円", "3", "2026-12-15 15:30+09:00", "2026-12-15 15:30:00", "-500"},
        {"300-", "3", "2026-12-15 15:30", "2026-12-15 15:30:00", "300"},
        {"(300)", "3", "2026-12-15 15:30", "2026-12-15 15:30:00", "300"},
        {"300▲", "3", "2026-12-15 15:30", "2026-12-15 15:30:00", "300"},
    };
    std::vector<std::string> tableRows, fileRows{"ORDER_NO|PRICE"};
    int n = 0;
    for (const auto& o : orders) {
        const std::string no = "N-" + std::to_string(++n);
        // Each order goes out once under each subject, with the same time and body.
        for (const char* subject : {"T", "C", "W"})
            addMail("2026-12-15 10:" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ":00", subject,
                    "注文番号：" + no + "\r\n金額：" + o.amount + "\r\n数量：" + o.quantity +
                        "\r\n注文日時：" + o.ordered + "\r\n");
        // The test reads only the first byte: "3" stays 3, and every other quantity form, the wide
        // minus or ▲ included, must store -3.
        tableRows.push_back(no + "|" + o.price + "|" + (o.quantity[0] == '3' ? "3" : "-3") + "|" +
                            o.stored);
        // The CSV file and the workbook are expected to hold the same rows, title first.
        fileRows.push_back(no + "|" + o.price);
    }

    // The runner: one value refused would roll back the whole command.
    auto r = sort(SortPolicy::runner({}, false, false), &excel);
    ASSERT_TRUE(r.committed);
    // 3 × 17 = 51, so every mail counted.
    EXPECT_EQ(r.total, 3 * n);
    EXPECT_EQ(rowsOf(table, "SELECT * FROM ORDERS ORDER BY length(ORDER_NO), ORDER_NO"), tableRows);
    EXPECT_EQ(csvRows(csv), fileRows);
    EXPECT_EQ(sheetRows(book, "注文"), fileRows);
    EXPECT_EQ(marks(), std::vector<int>(3 * n, 1));
}

}  // namespace
}  // namespace orvx::test

namespace orvx::test {
namespace {

// The client, told that an output file is open in an office program, is
// asked whether to go on, and told what going on does: No leaves that
// format's mails unsorted and the file untouched while the other format
// runs; Yes sorts them, and as the file is still open when its output is to
// be written, the output waits (told, the command failed, its count says
// so) and goes in once the file is closed.
TEST_F(SortingFixture, ClientAsksBeforeWritingIntoAnOutputOpenInAnOfficeProgram) {
    // An office program's lock file beside the output makes the client ask first; No leaves A's
    // mail unsorted while B still runs, and Yes sorts it but holds its output until the lock is
    // gone.
    const std::string open = dir.file("受注リスト.csv");
    const std::string other = dir.file("other.csv");
    addFormat({.name = "A", .kind = 2, .csvPath = open, .condSubject = "a", .opeSubject = "="});
    addFormat({.name = "B", .kind = 2, .csvPath = other, .condSubject = "b", .opeSubject = "="});
    addFields("A", {{"注文番号", "ORDER_NO", 1, 0, 1}});
    addFields("B", {{"注文番号", "ORDER_NO", 1, 0, 1}});
    addMail("2026-01-05 10:00:00", "a", "注文番号：A-1\r\n");
    addMail("2026-01-05 10:00:01", "b", "注文番号：B-1\r\n");
    // The lock's name is the output's name with its first two characters replaced by ~$.
    const std::string lock = dir.write("~$リスト.csv", "office");

    ui.answers = {kNo};
    auto r = sort();
    // The command commits even though it is flagged as failed; the locked path is reported as
    // given in the format.
    EXPECT_TRUE(r.committed);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.lockedOutputs, std::vector<std::string>{open});
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_TRUE(ui.messages.front().question);
    EXPECT_EQ(
        ui.messages.front().text,
        "出力ファイル(" + open + ")は他のプログラムで開かれています。(" + lock +
            ")\r\nファイルを閉じてから、もう一度仕訳してください。\r\n"
            "このまま仕訳すると、仕訳したメールのデータはファイルを閉じるまで作業ファイルに残り、"
            "閉じた後に起動または仕訳したときに出力します。\r\nこのまま仕訳しますか？");
    // On No, A's file is never created, and only B's mail is marked.
    EXPECT_FALSE(std::filesystem::exists(open));
    EXPECT_EQ(marks(), (std::vector<int>{0, 1}));
    EXPECT_EQ(csvRows(other), (std::vector<std::string>{"ORDER_NO", "B-1"}));

    ui.messages.clear();
    ui.answers = {kYes};
    r = sort();
    EXPECT_TRUE(r.committed);
    EXPECT_TRUE(r.failed);
    // On Yes nothing is reported as locked; instead the resolved path of A's file is listed as
    // unpublished.
    EXPECT_TRUE(r.lockedOutputs.empty());
    const std::string real = std::filesystem::weakly_canonical(open).string();
    EXPECT_EQ(r.unpublished, std::vector<std::string>{real});
    // The waiting notice names the output and the lock by their weakly canonical paths and is not
    // a question; it appears once.
    const std::string waits = "出力ファイル(" + real + ")は他のプログラムで開かれています。(" +
                              std::filesystem::weakly_canonical(lock).string() + ")";
    EXPECT_EQ(
        std::count_if(ui.messages.begin(), ui.messages.end(),
                      [&](const auto& m) { return !m.question && m.text.starts_with(waits); }),
        1);
    EXPECT_EQ(marks(), (std::vector<int>{1, 1}));
    // A's mail is marked, yet its file does not exist while the lock remains.
    EXPECT_FALSE(std::filesystem::exists(open));
    // Its count says that the orders sorted into it wait.
    EXPECT_EQ(r.resultText, "A  1件(出力待ち)\r\nB  0件\r\n");

    std::filesystem::remove(lock);
    // Once the lock is removed, completing pending outputs returns an empty list, and the waiting
    // line is then in the file under a title row.
    EXPECT_EQ(core::completePendingOutputs(db, &ui), std::vector<std::string>{});
    EXPECT_EQ(csvRows(open), (std::vector<std::string>{"ORDER_NO", "A-1"}));
}

}  // namespace
}  // namespace orvx::test
