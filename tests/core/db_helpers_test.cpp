/*
 * Runs the database helpers against a fresh database file made for each fixture test: SQL quoting,
 * opening recordsets with their error messages and lock prompts, listing tables and fields, field
 * type codes, account and template lists, and opening or reopening the database by path or through
 * the stored DBPath setting. Each message the helpers show is caught by a ScriptedInteraction, and
 * the test checks its text, title, icon and the number of messages. Answers to questions are taken
 * from that interaction's scripted answers list.
 */
#include "core/db_helpers.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "core/schema.h"
#include "core/settings.h"
#include "support/settings_home.h"
#include "support/temp_dir.h"
#include "support/doubles.h"

using namespace orvx;
using namespace orvx::core;
using orvx::platform::db::Database;
using orvx::platform::db::Recordset;

namespace {

// Gives each test its own temporary directory, database file and open connection, plus a shared
// interaction that records every message.
class DbHelpersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The config home must point into the temporary directory before anything reads settings,
        // so that settings written by a test stay inside it. The final 1 overwrites any value
        // already set.
        setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        path = dir.file("orvx.db");
        // The new file holds the tables ACCOUNT, MAILDATA, SIWAKE, FIELD and SENDTMPL, in that
        // order.
        createDatabaseFile(path);
        db = Database::open(path);
    }
    orvx::test::TempDir dir;
    std::string path;
    Database db;
    ScriptedInteraction ui;
};

// Answers a question by running an action first (for example releasing a lock).
class ActingInteraction : public ScriptedInteraction {
  public:
    // Runs before the scripted answer is returned, so a test can change the world between the
    // question and the retry it triggers. An empty function is skipped.
    std::function<void()> onAsk;
    int ask(const std::string& text, const std::string& title, Buttons buttons, int def,
            Icon icon) override {
        if (onAsk) onAsk();
        return ScriptedInteraction::ask(text, title, buttons, def, icon);
    }
};

}  // namespace

// Only single quotes are doubled: "''" becomes four quotes, double quotes pass unchanged, and the
// empty string stays empty.
TEST(SqlEscape, DoublesSingleQuotesOnly) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""}, {"abc", "abc"}, {"O'Brien", "O''Brien"}, {"''", "''''"}, {"\"x\"", "\"x\""}};
    for (auto& c : cases) EXPECT_EQ(F_SqlEscape(c.in), c.out);
}

// Each failing case gets its own interaction, so every case must produce exactly one message of
// its own.
TEST_F(DbHelpersTest, OpenRecordsetMessages) {
    struct Case {
        std::string sql;
        std::string message;
        Icon icon;
    };
    // In the second case the quoted 'WHERE x' does not confuse the parse: the missing table is
    // still [GONE]. A bad column in the WHERE clause quotes only the condition, while a bad column
    // in the select list quotes the whole statement.
    std::vector<Case> cases = {
        {"SELECT * FROM [NOTHERE]", "テーブル([NOTHERE])が見つかりませんでした。", Icon::Critical},
        {"SELECT [FROM_NAME] FROM [GONE] WHERE [SUBJECT] = 'WHERE x'",
         "テーブル([GONE])が見つかりませんでした。", Icon::Critical},
        {"SELECT * FROM [ACCOUNT] WHERE [NOPE] = 'x'",
         "抽出条件の [NOPE] = 'x' の整合性が合っていません。\r\n確認して下さい。",
         Icon::Information},
        {"SELECT [NOPE] FROM [ACCOUNT]",
         "SELECT [NOPE] FROM [ACCOUNT] の整合性が合っていません。\r\n確認して下さい。",
         Icon::Information},
    };
    for (auto& c : cases) {
        ScriptedInteraction one;
        Recordset rs;
        EXPECT_FALSE(F_OpenRecordset(db, rs, c.sql, "仕訳", one)) << c.sql;
        ASSERT_EQ(one.messages.size(), 1u) << c.sql;
        EXPECT_EQ(one.messages[0].text, c.message);
        EXPECT_EQ(one.messages[0].title, "仕訳");
        EXPECT_EQ(one.messages[0].icon, c.icon);
    }
    Recordset rs;
    // The bound parameter "_MAIN" finds the row stored as "_main", so the comparison ignores case.
    // A success shows no message.
    ASSERT_TRUE(F_OpenRecordset(db, rs, "SELECT * FROM [ACCOUNT] WHERE [ACCOUNT_ID] = ?1", "t", ui,
                                {"_MAIN"}));
    EXPECT_EQ(rs.text("ACCOUNT_ID"), "_main");
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(DbHelpersTest, LockedTableOffersRetryAndCancel) {
    orvx::platform::db::OpenOptions quick;
    // A 20 ms busy timeout makes the locked read fail almost at once, instead of waiting out the
    // default.
    quick.busyTimeoutMs = 20;
    Database mine = Database::open(path, quick);
    Database other = Database::open(path);
    // The exclusive transaction with a pending update holds the lock until ROLLBACK, so every read
    // through mine meets a busy database.
    other.execute("BEGIN EXCLUSIVE");
    other.execute("UPDATE ACCOUNT SET MODE = 1");

    ScriptedInteraction cancel;
    // Each busy failure asks one question. Retry then Cancel therefore gives two messages and a
    // false result.
    cancel.answers = {kRetry, kCancel};
    Recordset rs;
    EXPECT_FALSE(F_OpenRecordset(mine, rs, "SELECT * FROM [ACCOUNT]", "受信", cancel));
    ASSERT_EQ(cancel.messages.size(), 2u);
    EXPECT_EQ(cancel.messages[0].text, path + "のテーブルを閉じてください。");
    EXPECT_TRUE(cancel.messages[0].question);

    ActingInteraction retry;
    retry.answers = {kRetry};
    // Releasing the lock inside the question lets the single Retry succeed, so only one message is
    // shown.
    retry.onAsk = [&] { other.execute("ROLLBACK"); };
    EXPECT_TRUE(F_OpenRecordset(mine, rs, "SELECT * FROM [ACCOUNT]", "受信", retry));
    EXPECT_EQ(retry.messages.size(), 1u);
    // Reads 0 because the other connection's MODE = 1 was rolled back.
    EXPECT_EQ(rs.text("MODE"), "0");
}

TEST_F(DbHelpersTest, TableListFieldNamesAndTypes) {
    // This table does not appear in either list below, even though it exists in the file.
    db.execute("CREATE TABLE MSysAccessObjects (x)");
    db.execute("CREATE VIEW Q_ACCOUNTS AS SELECT ACCOUNT_ID, MODE AS M FROM ACCOUNT");
    // The earlier content of the list is replaced, not appended to.
    std::vector<std::string> list{"old"};
    ASSERT_TRUE(S_SetTableList(path, list, "t", false, ui));
    EXPECT_EQ(list, (std::vector<std::string>{"ACCOUNT", "MAILDATA", "SIWAKE", "FIELD", "SENDTMPL",
                                              "Q_ACCOUNTS"}));
    // With the flag set, the view Q_ACCOUNTS is left out and the five tables remain.
    ASSERT_TRUE(S_SetTableList(path, list, "t", true, ui));
    EXPECT_EQ(list.size(), 5u);

    list = {"kept"};
    // A missing file returns false, leaves the list as it was, and shows one Information message
    // that ends with the hint about clearing the input box.
    EXPECT_FALSE(S_SetTableList(dir.file("none.db"), list, "仕訳設定", false, ui));
    EXPECT_EQ(list, std::vector<std::string>{"kept"});
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("\r\n再度参照する場合は、入力欄を空白にして下さい。"),
              std::string::npos);
    EXPECT_EQ(ui.messages[0].icon, Icon::Information);

    std::vector<std::string> names{"untouched"};
    // An unknown table leaves the output untouched instead of clearing it.
    S_GetFieldNames(db, "nothing", names);
    EXPECT_EQ(names, std::vector<std::string>{"untouched"});
    // The table name matches without regard to case, and a view reports its column aliases (M, not
    // MODE).
    S_GetFieldNames(db, "q_accounts", names);
    EXPECT_EQ(names, (std::vector<std::string>{"ACCOUNT_ID", "M"}));
    S_GetFieldNames(db, "field", names);
    EXPECT_EQ(names.front(), "ITEM_NAME");

    // Lookups ignore case. An unknown table or column gives 0. The view's aliased M gets the type
    // of MODE, which is 2.
    struct Case {
        const char* table;
        const char* field;
        int type;
    } cases[] = {{"account", "account_id", 10}, {"ACCOUNT", "MODE", 2},
                 {"MAILDATA", "BODY", 12},      {"MAILDATA", "RECV_DATE", 8},
                 {"MAILDATA", "DL_DATE", 4},    {"ACCOUNT", "M", 0},
                 {"Q_ACCOUNTS", "M", 2},        {"NOTHING", "X", 0}};
    for (auto& c : cases)
        EXPECT_EQ(F_GetFieldType(db, c.table, c.field), c.type) << c.table << "." << c.field;
}

TEST_F(DbHelpersTest, AccountAndTemplateLists) {
    db.execute(
        "INSERT INTO ACCOUNT (ACCOUNT_ID, MODE, POP3_SERVER, SMTP_SERVER) VALUES "
        "('recv', 1, 'pop', ''), ('send', 2, '', 'smtp'), ('both', 0, 'pop', 'smtp'), "
        "('nopop', 1, '', 'smtp')");
    db.execute("INSERT INTO SENDTMPL (TEMPLATE_ID, ENABLED) VALUES ('on', 1), ('off', 0)");
    // The lists come back in no guaranteed order, so they are sorted before comparing.
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    // Mode 0 lists every account, including _main. Mode 1 keeps recv and both. Mode 2 keeps send
    // and both, but not nopop, which has an SMTP server but mode 1.
    EXPECT_EQ(sorted(S_SetAccountList(db, 0)),
              (std::vector<std::string>{"_main", "both", "nopop", "recv", "send"}));
    EXPECT_EQ(sorted(S_SetAccountList(db, 1)), (std::vector<std::string>{"both", "recv"}));
    EXPECT_EQ(sorted(S_SetAccountList(db, 2)), (std::vector<std::string>{"both", "send"}));
    EXPECT_EQ(sorted(S_SetTemplateList(db, false, ui)), (std::vector<std::string>{"off", "on"}));
    // Passing true keeps only the templates with ENABLED = 1.
    EXPECT_EQ(S_SetTemplateList(db, true, ui), std::vector<std::string>{"on"});
    db.execute("DROP TABLE SENDTMPL");
    // A missing SENDTMPL table gives an empty list and one message with the template title.
    EXPECT_TRUE(S_SetTemplateList(db, true, ui).empty());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "差込テンプレート");
    Database closed;
    // A Database that was never opened throws orvx::Error instead of returning an empty list.
    EXPECT_THROW(S_SetAccountList(closed, 0), orvx::Error);
}

TEST_F(DbHelpersTest, OpenAccessAndReopen) {
    Database g;
    // An empty path fails with a message that names the settings file, and a missing path fails
    // without creating the file.
    EXPECT_FALSE(F_OpenAccess(g, "", ui));
    EXPECT_FALSE(F_OpenAccess(g, dir.file("missing.db"), ui));
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.db")));
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].text, "データベースが見つかりません。: " + iniFilePath());
    EXPECT_EQ(ui.messages[0].title, "Orvelle4");
    EXPECT_EQ(ui.messages[1].title, "データベースが開けません");
    EXPECT_FALSE(g.isOpen());

    // S_GetBeep reads BEEP from ACCOUNT through the connection that was just opened, so this
    // update must come first.
    db.execute("UPDATE ACCOUNT SET BEEP = 1, MODE = 0");
    ASSERT_TRUE(F_OpenAccess(g, path, ui));
    EXPECT_EQ(S_GetBeep(g), 1);

    // Through the setting DBPath.
    orvx::test::SettingsHome settings;
    Database viaSetting;
    // Without a DBPath setting, the message names quenta.ini in the program folder of the replaced
    // settings home.
    EXPECT_FALSE(F_OpenAccess(viaSetting, ui));
    EXPECT_EQ(ui.messages.back().text,
              "データベースが見つかりません。: " + settings.programFolder() + "/quenta.ini");
    ASSERT_TRUE(S_SaveSetting(SettingKind::DBPath, path));
    ASSERT_TRUE(F_OpenAccess(viaSetting, ui));
    EXPECT_EQ(viaSetting.name(), path);
    ui.messages.clear();

    std::uint8_t beep = 0;
    // A successful reopen also hands back the BEEP value (1) through the output argument.
    ASSERT_TRUE(S_ReopenDatabase(g, path, ui, beep));
    EXPECT_EQ(beep, 1);
    // A replaced file that is no database: the reopen reports failure and
    // leaves no stale connection behind.
    g.close();
    orvx::test::TempDir other;
    // 2048 bytes of 'q' is a file but not a database, so the reopen must fail and leave g closed.
    std::string bad = other.write("bad.db", std::string(2048, 'q'));
    EXPECT_FALSE(S_ReopenDatabase(g, bad, ui, beep));
    EXPECT_FALSE(g.isOpen());
}
