/*
 * Checks the source readers against a database built in SetUp, a workbook written in the test and
 * CSV files. It covers which fields, kind and sent-mark permission a table or view yields, and
 * which condition type a field suggests. It also covers a sheet's titles and used rows, and the
 * items of a CSV header line. Each test calls the free functions directly, so the only state they
 * share is the fixture's folder and database path.
 */
#include "template_editor/template_sources.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "platform/workbook/workbook.h"
#include "support/doubles.h"
#include "support/temp_dir.h"

namespace orvx::template_editor {
namespace {

using platform::db::Database;

class TemplateSourcesTest : public ::testing::Test {
  protected:
    // Builds the database anew for every test: two tables, of which only 顧客 has a primary key, and
    // a view over 顧客. The connection is closed before the readers open the file themselves.
    void SetUp() override {
        dbPath = dir.file("source.db");
        Database db = Database::create(dbPath);
        db.execute(
            "CREATE TABLE 顧客 (ID LONG PRIMARY KEY, 氏名 TEXT(50), MAIL TEXT(255), "
            "金額 DOUBLE, 誕生日 DATETIME, 会員 YESNO, 備考 MEMO)");
        db.execute("CREATE TABLE ログ (日時 DATETIME, 内容 TEXT(255))");
        db.execute("CREATE VIEW 会員一覧 AS SELECT 氏名, MAIL FROM 顧客 WHERE 会員 <> 0");
        db.close();
    }

    test::TempDir dir;
    std::string dbPath;
};

TEST_F(TemplateSourcesTest, TablesViewsAndWhetherTheyTakeASentMark) {
    // A table gives kind 2, the view 1 and a missing name 0 with no fields; only 顧客, the table
    // with a key, allows a sent mark.
    struct Case {
        const char* name;
        std::vector<std::string> fields;
        int kind;
        bool sentMark;
    } cases[] = {
        {"顧客", {"ID", "氏名", "MAIL", "金額", "誕生日", "会員", "備考"}, 2, true},
        {"ログ", {"日時", "内容"}, 2, false},
        {"会員一覧", {"氏名", "MAIL"}, 1, false},
        {"無い", {}, 0, false},
    };
    for (const Case& c : cases) {
        const TableSource s = readTableSource(dbPath, c.name);
        EXPECT_EQ(s.fields, c.fields) << c.name;
        EXPECT_EQ(s.tableKind, c.kind) << c.name;
        EXPECT_EQ(s.sentMarkAllowed, c.sentMark) << c.name;
    }
    // A missing database throws here, unlike conditionTypeOfField below, which answers 0.
    EXPECT_THROW(readTableSource(dir.file("missing.db"), "顧客"), std::exception);
}

TEST_F(TemplateSourcesTest, AFieldSuggestsItsConditionType) {
    struct Case {
        const char* field;
        int type;
    } cases[] = {{"ID", 1},   {"氏名", 0}, {"金額", 1}, {"誕生日", 2},
                 {"会員", 3}, {"備考", 0}, {"mail", 0}, {"無い", 0}};
    // Expected types follow the column types: LONG and DOUBLE give 1, DATETIME 2, YESNO 3, TEXT
    // and MEMO 0, and an unknown field 0.
    for (const Case& c : cases)
        EXPECT_EQ(conditionTypeOfField(dbPath, "顧客", c.field), c.type) << c.field;
    EXPECT_EQ(conditionTypeOfField(dbPath, "会員一覧", "氏名"), 0);
    EXPECT_EQ(conditionTypeOfField(dir.file("missing.db"), "顧客", "金額"), 0);
}

TEST_F(TemplateSourcesTest, SheetTitlesUsedRowsAndItemNames) {
    const std::string book = dir.file("list.xlsx");
    {
        platform::workbook::Workbook wb;
        wb.create(book);
        wb.setCurrentSheetName("宛先");
        wb.setCellText(2, 0, "メール");
        // Column 2 is written in rows 0 to 119, so 120 rows are used and the third title is the
        // header. sheetItems gives letters A to C without headers and the titles themselves with
        // them.
        for (int r = 1; r < 120; ++r) wb.setCellText(2, r, "a" + std::to_string(r) + "@x.jp");
        wb.close();
    }
    ScriptedInteraction ui;
    std::optional<SheetSource> s = readSheetSource(book, "宛先", ui);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->titles, (std::vector<std::string>{"", "", "メール"}));
    EXPECT_EQ(s->lastRow, 120);
    EXPECT_EQ(sheetItems(s->titles, false), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(sheetItems(s->titles, true), s->titles);
    EXPECT_TRUE(ui.messages.empty());

    // A book that cannot be opened is reported under "MS Excel".
    EXPECT_FALSE(readSheetSource(dir.file("missing.xlsx"), "宛先", ui));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "MS Excel");
    // A missing sheet in a book that opens throws rather than returning empty.
    EXPECT_THROW(readSheetSource(book, "無いシート", ui), std::exception);
}

TEST_F(TemplateSourcesTest, CsvItemsAreTheFieldsOfTheFirstLine) {
    // A quoted field keeps its comma and loses its quotes; the header line
    // is code page 932.
    const std::string csv = dir.write("list.csv",
                                      "\x8e\x81\x96\xbc,\"mail,addr\",\x8b\xe0\x8a\x7a\r\n"
                                      "\x8eR\x93\x63,a@x.jp,100\r\n");
    EXPECT_EQ(csvItems(csv), (std::vector<std::string>{"氏名", "mail,addr", "金額"}));
    EXPECT_TRUE(csvItems(dir.write("empty.csv", "")).empty());
    // An empty file gives no items, but a missing one must throw Error with number 32001.
    try {
        csvItems(dir.file("missing.csv"));
        ADD_FAILURE() << "a missing file must be refused";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 32001);
    }
}

}  // namespace
}  // namespace orvx::template_editor
