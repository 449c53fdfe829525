/*
 * Checks that the row types mirror the stored table definitions and that a row written through a
 * recordset reads back unchanged. expectMatchesSchema compares each row type's column list with
 * findTableSpec, position by position. The round-trip test writes a SendTmplRow with multi-byte
 * text, a comma and a CRLF in its body, and a row number above 65535. It reads the row back with a
 * bound parameter, then checks that NULL columns of a partly filled FIELD row read as empty text
 * and zero.
 */
#include "core/rows.h"

#include <gtest/gtest.h>

#include "core/schema.h"
#include "platform/db/database.h"
#include "support/temp_dir.h"

using namespace orvx::core;
using orvx::platform::db::Database;
using orvx::platform::db::isNumericType;
using orvx::platform::db::typeFromDeclared;

namespace {

// Every row type lists exactly the columns of its table, in stored order,
// with numbers for numeric columns and text for the others.
template <class Row>
void expectMatchesSchema() {
    const TableSpec* spec = findTableSpec(Row::kTable);
    ASSERT_NE(spec, nullptr) << Row::kTable;
    ASSERT_EQ(spec->columns.size(), Row::kColumns.size()) << Row::kTable;
    for (std::size_t i = 0; i < spec->columns.size(); ++i) {
        EXPECT_EQ(spec->columns[i].name, Row::kColumns[i].name) << Row::kTable << " " << i;
        // The declared type string is first mapped to a storage type, so this compares the kind of
        // value a column holds, not how its type is spelled.
        EXPECT_EQ(isNumericType(typeFromDeclared(spec->columns[i].type).type),
                  Row::kColumns[i].numeric())
            << Row::kTable << "." << spec->columns[i].name;
    }
}

TEST(Rows, ColumnMapsFollowTheSchema) {
    expectMatchesSchema<AccountRow>();
    expectMatchesSchema<MailDataRow>();
    expectMatchesSchema<SiwakeRow>();
    expectMatchesSchema<FieldRow>();
    expectMatchesSchema<SendTmplRow>();
}

TEST(Rows, WriteThenReadGivesTheSameRowAndNullReadsEmpty) {
    orvx::test::TempDir dir;
    std::string path = (dir.path() / "t.db").string();
    createDatabaseFile(path);
    Database db = Database::open(path);

    SendTmplRow t;
    t.TEMPLATE_ID = "お礼メール";
    t.ENABLED = 1;
    t.DB_OR_CSV = 2;
    t.SEND_DATA = "/data/注文.csv";
    t.START_ROW = 70000;  // beyond a 16-bit number
    t.BODY = "1行目,A\r\n2行目";
    auto rs = db.openRecordset("SELECT * FROM [SENDTMPL]");
    rs.addNew();
    writeRow(rs, t);
    rs.update();
    // Only ITEM_NAME is given, so every other FIELD column stays NULL for the reads below.
    db.execute("INSERT INTO [FIELD] ([ITEM_NAME]) VALUES ('x')");

    auto back = selectRows<SendTmplRow>(db, "WHERE [TEMPLATE_ID] = ?", {"お礼メール"});
    ASSERT_EQ(back.size(), 1u);
    // Comparing as text lets one loop cover numeric and text columns alike.
    for (const auto& c : SendTmplRow::kColumns)
        EXPECT_EQ(columnText(back[0], c), columnText(t, c)) << c.name;

    auto fields = selectRows<FieldRow>(db);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].ITEM_NAME, "x");
    EXPECT_EQ(fields[0].FMT_NAME, "");
    EXPECT_EQ(fields[0].ORD, 0);
}

}  // namespace
