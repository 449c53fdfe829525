/*
 * Runs the template store against a fresh database per test. Saving a page set inserts or
 * overwrites the SENDTMPL row found by ID without regard to case, a failed save leaves the table
 * as it was, and delete touches one row. Loading a SEND_DATA path expands %name% settings from the
 * ini file and stores the result. values() builds the page values the tests share, and applyValues
 * derives the row a save should produce.
 */
#include "template_editor/template_store.h"

#include <gtest/gtest.h>

#include "base/paths.h"
#include "exchange_fixture.h"
#include "support/settings_home.h"

namespace orvx::template_editor {
namespace {

using core::SendTmplRow;
using platform::db::Database;

class TemplateStoreTest : public ::testing::Test {
  protected:
    void SetUp() override { db = test::newStore(dir, "orvx.db"); }
    void TearDown() override { db.close(); }

    // A CSV template with one recipient field, one condition and a CC address; callers change only
    // what a case needs.
    static TemplateValues values(const std::string& id, int kind) {
        TemplateValues v = newTemplateValues();
        v.pattern.templateId = id;
        v.pattern.kind = kind;
        v.pattern.dataPath = "/data/顧客.csv";
        v.pattern.tout = true;
        v.pattern.items = {"氏名", "mail"};
        v.pattern.to = {1, "mail"};
        v.pattern.extrItem[0] = {0, "氏名"};
        v.pattern.extrOpe[0] = "含む";
        v.pattern.extrData[0] = "山田";
        v.pattern.extrType[0] = 0;
        v.text = {"ご案内", "<@氏名@>様\r\n", "", false};
        v.option.cc = "cc@example.jp";
        return v;
    }

    test::TempDir dir;
    Database db;
};

TEST_F(TemplateStoreTest, SavesReadsBackAndOverwritesByIdWithoutCase) {
    // true means a new row was inserted; the overwrite below returns false.
    EXPECT_TRUE(saveTemplate(db, values("Shop案内", kCsv)));
    std::optional<SendTmplRow> row = readTemplateRow(db, "Shop案内");
    ASSERT_TRUE(row);
    SendTmplRow expected;
    expected.TEMPLATE_ID = "Shop案内";
    applyValues(values("Shop案内", kCsv), expected);
    // Every column of the stored row must match what applyValues writes into a row holding only
    // the ID.
    for (const auto& c : SendTmplRow::kColumns)
        EXPECT_EQ(core::columnText(*row, c), core::columnText(expected, c)) << c.name;
    // BCC_OPTION is never written: a new row leaves it Null.
    EXPECT_TRUE(db.openRecordset("SELECT BCC_OPTION FROM SENDTMPL").field("BCC_OPTION").isNull());

    // Another letter case finds the same row: it is overwritten, keeping its
    // stored ID and BCC_OPTION.
    db.execute("UPDATE SENDTMPL SET BCC_OPTION = 1");
    // kTable writes the table block: DB_OR_CSV 1, TO_ITEM by field name, and CSV_TOUT 0 although
    // tout is set.
    TemplateValues changed = values("SHOP案内", kTable);
    changed.pattern.dataPath = "/data/shop.db";
    changed.pattern.table = "顧客";
    changed.text.subject = "変更";
    EXPECT_FALSE(saveTemplate(db, changed));
    const auto rows = core::selectRows<SendTmplRow>(db);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].TEMPLATE_ID, "Shop案内");
    EXPECT_EQ(rows[0].BCC_OPTION, 1);
    EXPECT_EQ(rows[0].SUBJECT, "変更");
    EXPECT_EQ(rows[0].DB_OR_CSV, 1);
    EXPECT_EQ(rows[0].TO_ITEM, "mail");
    EXPECT_EQ(rows[0].CSV_TOUT, 0);
    EXPECT_EQ(readTemplateRow(db, "shop案内")->TEMPLATE_ID, "Shop案内");
    EXPECT_FALSE(readTemplateRow(db, "他"));
}

TEST_F(TemplateStoreTest, AFailedSaveWritesNothing) {
    saveTemplate(db, values("案内", kCsv));
    TemplateValues tooLong = values("案内", kCsv);
    // A 300-character subject makes the save throw. The CC change saved with it is rolled back,
    // and no transaction stays open.
    tooLong.text.subject = std::string(300, 'x');
    tooLong.option.cc = "changed@example.jp";
    EXPECT_THROW(saveTemplate(db, tooLong), std::exception);
    EXPECT_EQ(readTemplateRow(db, "案内")->CC_ADDRESS, "cc@example.jp");
    EXPECT_FALSE(db.inTransaction());

    // A new row whose save fails is not inserted either.
    TemplateValues newOne = values("新規", kCsv);
    newOne.text.subject = std::string(300, 'x');
    EXPECT_THROW(saveTemplate(db, newOne), std::exception);
    EXPECT_FALSE(readTemplateRow(db, "新規"));
}

TEST_F(TemplateStoreTest, DeleteRemovesOnlyThatRow) {
    saveTemplate(db, values("一", kCsv));
    saveTemplate(db, values("二", kCsv));
    deleteTemplate(db, "一");
    EXPECT_FALSE(readTemplateRow(db, "一"));
    EXPECT_TRUE(readTemplateRow(db, "二"));
    deleteTemplate(db, "無い");
    EXPECT_EQ(core::selectRows<SendTmplRow>(db).size(), 1u);
}

TEST_F(TemplateStoreTest, SendDataWithASettingNameIsExpandedAndWrittenBack) {
    test::SettingsHome home;
    const std::string folder = home.dir().file("data");
    std::filesystem::create_directories(folder);
    const std::string csv = home.dir().write("data/list.csv", "a,b\r\n");
    home.writeIni("[Orvex4]\r\nDataDir=" + folder + "\r\nEmptyDir=\r\n");

    // Each case gives the stored path, what loadedSendData returns and what SENDTMPL holds
    // afterwards. %DataDir% expands to the list path and is written back; an empty setting shows
    // empty but keeps the stored name; plain and empty paths pass through.
    struct Case {
        const char* stored;
        std::string shown;
        std::string after;
    } cases[] = {
        {"%DataDir%/list.csv", csv, csv},
        {"%EmptyDir%", "", "%EmptyDir%"},
        {"/plain/path.csv", "/plain/path.csv", "/plain/path.csv"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SendTmplRow row;
        row.TEMPLATE_ID = "展開";
        row.SEND_DATA = c.stored;
        // The table is emptied so that each case reads back its own single row.
        db.execute("DELETE FROM SENDTMPL");
        test::addRow(db, row);
        EXPECT_EQ(loadedSendData(db, row), c.shown) << c.stored;
        EXPECT_EQ(readTemplateRow(db, "展開")->SEND_DATA, c.after) << c.stored;
    }
}

}  // namespace
}  // namespace orvx::template_editor
