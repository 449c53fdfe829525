/*
 * Checks that rows loaded from a real database file give the same lookups as rows set in memory,
 * and that reserved and composite items are added to a mail's item list. Each test creates a fresh
 * database with the full schema. It inserts FIELD rows for two formats, loads those of one format
 * into a SortingEngine, runs F_GetFieldDef on them, then reads a MAILDATA row and passes it
 * through S_AddReservedItems and S_AddCompositeItems.
 */
#include <gtest/gtest.h>

#include "core/schema.h"
#include "platform/db/database.h"
#include "sorting/engine.h"
#include "support/temp_dir.h"

namespace orvx::sorting {
namespace {

namespace pdb = platform::db;

// A database with the program's tables.
class FieldRowsOnFile : public ::testing::Test {
  protected:
    void SetUp() override {
        db = pdb::Database::create(dir.file("orvx.db"));
        core::createSchema(db);
    }
    // MULTILINE is always 0 here. A null db_item is written as SQL NULL, so the row has no output
    // column.
    void field(const char* fmt, const char* item, const char* db_item, int type, int ord,
               const char* section = "#NOTHING#") {
        db.execute(
            "INSERT INTO FIELD (ITEM_NAME, DB_ITEM_NAME, ITEM_TYPE, FMT_NAME, MULTILINE, "
            "SECTION, ORD) VALUES (?, ?, ?, ?, 0, ?, ?)",
            {pdb::Value(item), db_item ? pdb::Value(db_item) : pdb::Value(), pdb::Value(type),
             pdb::Value(fmt), pdb::Value(section), pdb::Value(ord)});
    }

    // dir is declared before db, so db is destroyed first and the file is closed before the
    // directory goes.
    test::TempDir dir;
    pdb::Database db;
};

TEST_F(FieldRowsOnFile, LookupsSeeTheRowsOfTheirFormatOnly) {
    field("店's", "氏名", "NAME", 1, 1);
    field("店's", "合計", "TOTAL", 2, 2);
    field("店's", "#SUBJECT", "SUBJ", 1, 3);
    field("店's", "##当店", "SHOP", 1, 4);
    field("店's", "{氏名}+{'様'}", "ATENA", 1, 5);
    field("店's", "CODE", "C_UPPER", 1, 6);
    field("店's", "code", "C_LOWER", 1, 7);
    field("店's", "メモ", nullptr, 1, 8);
    field("他店", "住所", "ADDR", 1, 1);

    SortingEngine e;
    // The stored key is "店's". The engine's key differs in the case of the S and has the same
    // apostrophe, yet all eight 店's rows load and the 他店 row does not.
    e.fmt.strFmt_name = "店'S";  // the format key compares without case
    e.loadFieldRows(db);
    ASSERT_EQ(e.fieldRows.size(), 8u);
    EXPECT_FALSE(e.fieldItemNameNoCase) << "item names compare exactly in this data store";

    // CODE and code each find their own row, but "Code" finds neither. メモ has a NULL output name,
    // so it reports no column but still returns ORD 8.
    struct Case {
        const char* item;
        bool noColumn;
        const char* name;
        int ord;
    } cases[] = {
        {"氏名", false, "NAME", 1},    {"合計", false, "TOTAL", 2}, {"code", false, "C_LOWER", 7},
        {"CODE", false, "C_UPPER", 6}, {"Code", true, "Code", -1},  {"メモ", true, "メモ", 8},
        {"住所", true, "住所", -1},
    };
    for (const auto& c : cases) {
        std::string name = c.item;
        std::uint8_t type = 0, multi = 0;
        std::int32_t ord = -1;
        EXPECT_EQ(e.F_GetFieldDef(name, type, multi, ord, "#NOTHING#"), c.noColumn) << c.item;
        EXPECT_EQ(name, c.name) << c.item;
        EXPECT_EQ(ord, c.ord) << c.item;
    }

    // BODY is inserted as NULL to check that readRow turns it into an empty string.
    db.execute(
        "INSERT INTO MAILDATA (RECV_DATE, FROM_NAME, TO_NAME, SUBJECT, BODY, MESS_ID, "
        "JRNL_FLG) VALUES ('2024-03-05 09:07:02', '山田 <taro@example.jp>', "
        "'shop@example.com', 'ご注文', NULL, '<1@example.jp>', 0)");
    auto rs = db.openRecordset("SELECT * FROM MAILDATA");
    core::MailDataRow mail = core::readRow<core::MailDataRow>(rs);
    EXPECT_EQ(mail.BODY, "") << "a Null body reads as empty";

    // The list starts with one name and its value, 氏名 = 山田.
    ItemList items{{"氏名"}, {"山田"}};
    std::vector<FreeField> fields;
    // The reserved item #SUBJECT gets the mail's subject. "##当店" keeps its own name as its value.
    // The composite "{氏名}+{'様'}" joins 氏名's value with the quoted literal to give 山田様, so the list
    // grows from 1 item to 4.
    e.S_AddReservedItems(mail, items, fields);
    e.S_AddCompositeItems(items, fields);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items.names[1], "#SUBJECT");
    EXPECT_EQ(items.values[1], "ご注文");
    EXPECT_EQ(items.values[2], "##当店");
    EXPECT_EQ(items.names[3], "{氏名}+{'様'}");
    EXPECT_EQ(items.values[3], "山田様");
}

}  // namespace
}  // namespace orvx::sorting
