// The exit check for templates whose sources still hold records to send:
// which templates are looked at, the row filter over each kind of source,
// the questions and their answers, and the ends on errors.
#include "sending/unsent_check.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fixture.h"

namespace orvx::sending {
namespace {

class UnsentCheck : public test::SendingTest {
  protected:
    UnsentCheck() {
        addAccount("_main");
        csv = test::writeCsvLines(dir, "list.csv",
                                  {"mail,amount", "a@example.jp,500", "b@example.jp,1500"});
        table = test::writeSourceDb(
            dir, "src.db", {{"1", "A", "a@example.jp", "500"}, {"2", "B", "b@example.jp", "1500"}});
    }

    core::SendTmplRow watched(const std::string& id, std::int64_t kind, const std::string& path,
                              const std::string& source, const std::string& toItem) {
        core::SendTmplRow t = sourceTemplate(id, kind, path, source, toItem);
        t.NOTSENT = 1;
        return t;
    }
    // Amount at least `min`: column 2 of the CSV, AMOUNT of the table.
    static void atLeast(core::SendTmplRow& t, const std::string& item, const std::string& min) {
        t.EXTR_ITEM = item;
        t.EXTR_OPE = "]";
        t.EXTR_DATA = min;
        t.EXTR_TYPE = 2;
    }

    std::uint8_t check() {
        templateId.clear();
        return F_CheckNotSent(gDB, ui, clock, templateId);
    }
    std::vector<std::string> questions() const {
        std::vector<std::string> out;
        for (const auto& m : ui.messages)
            if (m.question) out.push_back(m.text);
        return out;
    }
    static std::string question(const std::string& id) {
        return "未送信のテンプレート(" + id + ")があります。\r\n終了しますか？";
    }

    std::string csv, table, templateId;
};

TEST_F(UnsentCheck, YesGoesOnToTheNextCsvTemplateAndNoStopsTheExit) {
    auto first = watched("first", kSourceCsv, csv, "", "1");
    auto second = watched("second", kSourceCsv, csv, "", "1");
    atLeast(second, "2", "1000");
    addTemplate(first);
    addTemplate(second);
    ui.answers = {kYes, kNo};
    EXPECT_EQ(check(), 1);
    EXPECT_EQ(templateId, "second");
    EXPECT_EQ(questions(), (std::vector<std::string>{question("first"), question("second")}));
    EXPECT_EQ(ui.messages.back().title, "未送信チェック");

    ui.messages.clear();
    ui.answers = {kYes, kYes};
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(questions().size(), 2u);
}

TEST_F(UnsentCheck, TableSourceAnsweredYesEndsTheCheck) {
    auto t = watched("tbl", kSourceTable, table, "ORDERS", "MAIL");
    atLeast(t, "AMOUNT", "1000");
    addTemplate(t);
    addTemplate(watched("csv", kSourceCsv, csv, "", "1"));
    ui.answers = {kYes};
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(questions(), std::vector<std::string>{question("tbl")});

    ui.messages.clear();
    ui.answers = {kNo};
    EXPECT_EQ(check(), 1);
    EXPECT_EQ(templateId, "tbl");
}

TEST_F(UnsentCheck, TemplatesWithoutPassingRecordsAskNothing) {
    // Every record fails the conditions, a title line alone, a template not
    // watched or not enabled, a missing CSV file, a spreadsheet whose rows
    // all fail.
    auto none = watched("none", kSourceTable, table, "ORDERS", "MAIL");
    atLeast(none, "AMOUNT", "5000");
    addTemplate(none);
    auto view = watched("view", kSourceTable, table, "BIG_ORDERS", "MAIL");
    atLeast(view, "AMOUNT", "2000");
    addTemplate(view);
    const std::string titleOnly = test::writeCsvLines(dir, "empty.csv", {"mail,amount"});
    addTemplate(watched("titles", kSourceCsv, titleOnly, "", "1"));
    auto quiet = watched("quiet", kSourceCsv, csv, "", "1");
    quiet.NOTSENT = 0;
    addTemplate(quiet);
    auto off = watched("off", kSourceCsv, csv, "", "1");
    off.ENABLED = 0;
    addTemplate(off);
    addTemplate(watched("gone", kSourceCsv, dir.file("gone.csv"), "", "1"));
    const std::string book =
        test::writeXlsx(dir, "list.xlsx", "Sheet1", {{"mail", "amount"}, {"a@example.jp", "10"}});
    auto sheet = watched("sheet", kSourceSheet, book, "Sheet1", "A");
    atLeast(sheet, "B", "100");
    addTemplate(sheet);
    EXPECT_EQ(check(), 0);
    EXPECT_TRUE(ui.messages.empty());

    // The same sheet with a passing row is asked about.
    gDB.execute("UPDATE [SENDTMPL] SET [EXTR_DATA] = '5' WHERE [TEMPLATE_ID] = 'sheet'");
    ui.answers = {kNo};
    EXPECT_EQ(check(), 1);
    EXPECT_EQ(templateId, "sheet");
}

TEST_F(UnsentCheck, ErrorsEndTheCheckSoTheClientExits) {
    // A template without its account row ends the check before the next one.
    auto orphan = watched("orphan", kSourceCsv, csv, "", "1");
    orphan.ACCOUNT_ID = "nobody";
    addTemplate(orphan);
    addTemplate(watched("later", kSourceCsv, csv, "", "1"));
    EXPECT_EQ(check(), 0);
    EXPECT_TRUE(ui.messages.empty());

    // A source table that does not exist: its message, then the end.
    gDB.execute("DELETE FROM [SENDTMPL]");
    addTemplate(watched("missing", kSourceTable, table, "NO_SUCH", "MAIL"));
    addTemplate(watched("after", kSourceCsv, csv, "", "1"));
    EXPECT_EQ(check(), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_FALSE(ui.messages[0].question);
    EXPECT_EQ(ui.messages[0].title, "未送信チェック");

    // A source database file that is missing ends it silently.
    ui.messages.clear();
    gDB.execute("DELETE FROM [SENDTMPL]");
    addTemplate(watched("nofile", kSourceTable, dir.file("none.db"), "ORDERS", "MAIL"));
    addTemplate(watched("after", kSourceCsv, csv, "", "1"));
    EXPECT_EQ(check(), 0);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(UnsentCheck, PathWithASettingNameIsExpandedForTheCheckOnly) {
    home.writeIni("[Orvex4]\r\nListDir=" + dir.str() + "\r\n");
    addTemplate(watched("named", kSourceCsv, "%ListDir%/list.csv", "", "1"));
    ui.answers = {kNo};
    EXPECT_EQ(check(), 1);
    auto rs = gDB.openRecordset("SELECT [SEND_DATA] FROM [SENDTMPL]");
    EXPECT_EQ(rs.text("SEND_DATA"), "%ListDir%/list.csv");
}

// The check looks at the file the send would read: the long form of the
// expansion, where ".." takes back the name written before it, also when
// that name is a link to a folder elsewhere.
TEST_F(UnsentCheck, PathWithASettingNameNamesTheFileTheSendReads) {
    std::filesystem::create_directories(dir.file("elsewhere/inner"));
    std::filesystem::create_directory_symlink(dir.file("elsewhere/inner"), dir.file("link"));
    home.writeIni("[Orvex4]\r\nListDir=" + dir.str() + "\r\n");
    addTemplate(watched("named", kSourceCsv, "%ListDir%/link/../list.csv", "", "1"));
    TemplateRecord sent;
    ASSERT_TRUE(S_ReadTemplateRecord(gDB, "named", sent, true));
    EXPECT_EQ(sent.SEND_DATA, csv);
    gDB.execute("UPDATE [SENDTMPL] SET [SEND_DATA] = '%ListDir%/link/../list.csv'");
    ui.answers = {kNo};
    EXPECT_EQ(check(), 1);
    EXPECT_EQ(templateId, "named");
}

}  // namespace
}  // namespace orvx::sending
