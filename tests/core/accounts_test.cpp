/*
 * Tests the account rules on a database file made afresh for each test. It covers the fields
 * F_HissuCheck demands for each direction and connection, and how saveAccount stores a row,
 * encrypts the password and spreads the shared check and dial-up values. It also covers how a
 * failed save is undone, when deleteAccount refuses, and what F_MainCheck needs.
 * ScriptedInteraction stands in for the dialogs and records what was shown and answered.
 */
#include "core/accounts.h"

#include <gtest/gtest.h>

#include "core/password_crypt.h"
#include "core/schema.h"
#include "support/settings_home.h"
#include "support/doubles.h"

using namespace orvx;
using namespace orvx::core;
using orvx::platform::db::Database;
using orvx::platform::db::Recordset;

namespace {

class AccountsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The file lies in the test's own settings home, so no rows carry over between tests.
        createDatabaseFile(home.dir().file("orvx.db"));
        db = Database::open(home.dir().file("orvx.db"));
    }
    // A complete LAN account that passes every check.
    static AccountForm lanAccount(const std::string& name) {
        // Every field F_HissuCheck checks is filled, with rasOrLan 1 for LAN, so no dial-up entry
        // is needed.
        AccountForm f;
        f.accountId = name;
        f.mailId = "shop@example.jp";
        f.sendMailId = "shop@example.jp";
        f.pop3Server = "pop.example.jp";
        f.smtpServer = "smtp.example.jp";
        f.loginName = "shop";
        f.passwd = "secret";
        f.rasOrLan = 1;
        return f;
    }
    static AccountForm dialUpAccount(const std::string& name) {
        AccountForm f = lanAccount(name);
        // Connection 0 is dial-up, which then needs a rasEntry.
        f.rasOrLan = 0;
        f.rasEntry = "isp";
        return f;
    }
    std::string column(const std::string& account, const std::string& name) {
        Recordset rs = db.openRecordset("SELECT * FROM ACCOUNT WHERE ACCOUNT_ID = ?", {account});
        return rs.eof() ? "<none>" : rs.text(name);
    }
    void addUse(const char* table, const char* key, const std::string& account) {
        // Adds a row of another table naming the account, so the account counts as in use. The
        // table and key are pasted into the SQL, while the account is bound.
        db.execute(
            std::string("INSERT INTO ") + table + " (" + key + ", ACCOUNT_ID) VALUES ('x', ?)",
            {account});
    }
    orvx::test::SettingsHome home;
    Database db;
    ScriptedInteraction ui;
};

}  // namespace

// Checks run in a fixed order and the first failure names the field to focus: name, then the
// addresses and servers the mode needs, login, password, connection, minutes and days. Mode 1
// receives only, 2 sends only, -1 neither, and the default mode does both.
TEST(HissuCheck, RequiredFieldsByModeInOrder) {
    AccountForm full;
    full.accountId = "a";
    full.mailId = "r@x";
    full.sendMailId = "s@x";
    full.pop3Server = "pop";
    full.smtpServer = "smtp";
    full.loginName = "u";
    full.passwd = "p";
    full.rasOrLan = 1;
    ASSERT_TRUE(F_HissuCheck(full).ok);

    struct Case {
        const char* what;
        void (*edit)(AccountForm&);
        AccountField focus;  // None: passes
    } cases[] = {
        {"blank name", [](AccountForm& f) { f.accountId = " \u3000"; }, AccountField::Account},
        {"both: receive address first",
         [](AccountForm& f) {
             f.mailId = " ";
             f.pop3Server = "";
         },
         AccountField::MailId},
        {"both: send address before servers",
         [](AccountForm& f) {
             f.sendMailId = "";
             f.pop3Server = "";
         },
         AccountField::SendMailId},
        {"both: pop3", [](AccountForm& f) { f.pop3Server = ""; }, AccountField::Pop3Server},
        {"both: smtp", [](AccountForm& f) { f.smtpServer = ""; }, AccountField::SmtpServer},
        {"receive only needs no send values",
         [](AccountForm& f) {
             // Receiving only, the send address and SMTP server may stay blank.
             f.mode = 1;
             f.sendMailId = "";
             f.smtpServer = "";
         },
         AccountField::None},
        {"receive only: pop3",
         [](AccountForm& f) {
             f.mode = 1;
             f.pop3Server = "";
         },
         AccountField::Pop3Server},
        {"send only needs no receive values",
         [](AccountForm& f) {
             f.mode = 2;
             f.mailId = "";
             f.pop3Server = "";
         },
         AccountField::None},
        {"send only with POP before SMTP needs pop3",
         [](AccountForm& f) {
             f.mode = 2;
             f.pop3Server = "";
             // With POP before SMTP, a send-only account needs the POP3 server after all.
             f.popBeforeSmtp = true;
         },
         AccountField::Pop3Server},
        {"no direction skips the address checks",
         [](AccountForm& f) {
             f.mode = -1;
             f.mailId = "";
             f.smtpServer = "";
         },
         AccountField::None},
        {"login", [](AccountForm& f) { f.loginName = " "; }, AccountField::LoginName},
        {"password", [](AccountForm& f) { f.passwd = ""; }, AccountField::Passwd},
        {"kept stored password counts as filled",
         [](AccountForm& f) {
             f.passwd = "";
             // An empty new password passes when a stored one is kept.
             f.keptPasswd = "$sb1$x";
         },
         AccountField::None},
        {"no connection method", [](AccountForm& f) { f.rasOrLan = -1; }, AccountField::RasOrLan},
        {"dial-up without entry", [](AccountForm& f) { f.rasOrLan = 0; }, AccountField::RasOrLan},
        {"dial-up entry of blanks is an entry",
         [](AccountForm& f) {
             f.rasOrLan = 0;
             // Only an empty entry fails; an entry of blanks is not trimmed for this check.
             f.rasEntry = " ";
         },
         AccountField::None},
        {"check without minutes",
         [](AccountForm& f) {
             f.mailCheck = true;
             // With checking on, "0" minutes count as none.
             f.minutes = "0";
         },
         AccountField::Minutes},
        {"delete after days without days", [](AccountForm& f) { f.expire = 2; },
         AccountField::ExpireDay},
        {"days 7.5 pass",
         [](AccountForm& f) {
             f.expire = 2;
             // Expire mode 2 needs days, and a fractional count is accepted.
             f.expireDay = "7.5";
         },
         AccountField::None},
    };
    for (const Case& c : cases) {
        AccountForm f = full;
        c.edit(f);
        const HissuResult r = F_HissuCheck(f);
        EXPECT_EQ(r.ok, c.focus == AccountField::None) << c.what;
        EXPECT_EQ(r.focus, c.focus) << c.what;
    }
    AccountForm noPop = full;
    noPop.mode = 2;
    noPop.popBeforeSmtp = true;
    noPop.pop3Server = "";
    // The message of a failed check names the field, here the POP3 server.
    EXPECT_EQ(F_HissuCheck(noPop).message, "POP3(受信)ﾒｰﾙｻｰﾊﾞｰを入力して下さい。");
}

TEST_F(AccountsTest, SaveAddsThenUpdatesTheSameRowAndEncryptsThePassword) {
    // The name is stored untrimmed but found without regard to case, so loading "  SHOP" reaches
    // the "  Shop" row.
    AccountForm f = lanAccount("  Shop");
    saveAccount(db, f);
    EXPECT_EQ(column("  Shop", "ACCOUNT_ID"), "  Shop");  // stored as typed
    const std::string stored = column("  Shop", "PASSWD");
    EXPECT_TRUE(isEncryptedPassword(stored));
    EXPECT_EQ(decryptPassword(stored), "secret");

    // A second save with another case of the name edits that row.
    auto loaded = loadAccount(db, "  SHOP");
    // Loading leaves passwd empty and puts the stored encrypted value in keptPasswd. The next save
    // writes that value back unchanged.
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->passwd.empty());
    EXPECT_EQ(loaded->keptPasswd.value_or(""), stored);
    loaded->accountId = "  SHOP";
    loaded->simei = "山田";
    loaded->expire = 2;
    loaded->expireDay = "7";
    saveAccount(db, *loaded);
    Recordset rs =
        db.openRecordset("SELECT COUNT(*) AS N FROM ACCOUNT WHERE ACCOUNT_ID <> '_main'");
    EXPECT_EQ(rs.text("N"), "1");
    EXPECT_EQ(column("  Shop", "SIMEI"), "山田");
    EXPECT_EQ(column("  Shop", "PASSWD"), stored);  // kept unchanged
    EXPECT_EQ(column("  Shop", "EXPIRE_DAY"), "7");
    // The form's LAN value 1 is stored as "2", and a LAN row keeps no dial-up entry.
    EXPECT_EQ(column("  Shop", "RAS_OR_LAN"), "2");
    EXPECT_EQ(column("  Shop", "RAS_ENTRY"), "");
}

TEST_F(AccountsTest, SaveSpreadsTheSharedValues) {
    AccountForm a = dialUpAccount("a");
    a.mailCheck = true;
    a.minutes = "5";
    saveAccount(db, a);
    AccountForm b = lanAccount("b");  // does not check
    saveAccount(db, b);
    AccountForm c = dialUpAccount("c");
    c.mailCheck = true;
    c.minutes = "10";
    c.rasHangUp = true;
    saveAccount(db, c);
    // The check interval is shared: every checking account takes the latest minutes, 10 from c's
    // save, while b, which does not check, stays 0. Hang-up spreads from c to every dial-up
    // account.
    EXPECT_EQ(column("a", "MAIL_CHECK"), "10");
    EXPECT_EQ(column("b", "MAIL_CHECK"), "0");
    EXPECT_EQ(column("a", "RAS_HANGUP"), "1");
    EXPECT_EQ(column("b", "RAS_HANGUP"), "0");  // LAN accounts keep their own
    EXPECT_EQ(mailCheckInterval(db), 10);
    EXPECT_EQ(F_GetMaxMailCheck(db), 10);
    EXPECT_EQ(F_Ras_HangUp(db), 1);
    EXPECT_EQ(F_Ras_Caution(db), 0);

    // A LAN account changes no dial-up account; no minutes change no interval.
    b.rasCaution = true;
    // b is LAN and does not check, so its save changes neither a's caution flag nor the interval.
    saveAccount(db, b);
    EXPECT_EQ(column("a", "RAS_CAUTION"), "0");
    EXPECT_EQ(column("a", "MAIL_CHECK"), "10");

    // Turning the last checks off leaves no interval.
    for (const char* name : {"a", "c"}) {
        auto f = loadAccount(db, name);
        f->mailCheck = false;
        f->minutes = "";
        saveAccount(db, *f);
    }
    // With no account checking, the interval falls to 0.
    EXPECT_EQ(mailCheckInterval(db), 0);
}

TEST_F(AccountsTest, FailedSaveChangesNothing) {
    AccountForm a = dialUpAccount("a");
    a.mailCheck = true;
    a.minutes = "5";
    saveAccount(db, a);
    AccountForm bad = dialUpAccount("b");
    bad.mailCheck = true;
    bad.minutes = "7";
    bad.rasHangUp = true;
    bad.simei = std::string(30, 'x');  // beyond the column's 20 bytes
    // The over-long SIMEI makes the save throw. The new row, the interval of 7 and the hang-up
    // spread made with it are all undone, and no transaction stays open.
    EXPECT_THROW(saveAccount(db, bad), orvx::Error);
    EXPECT_EQ(column("b", "ACCOUNT_ID"), "<none>");
    EXPECT_EQ(column("a", "MAIL_CHECK"), "5");
    EXPECT_EQ(column("a", "RAS_HANGUP"), "0");
    EXPECT_FALSE(db.inTransaction());
}

TEST_F(AccountsTest, AverageDaysKeepsDecimals) {
    // Empty while no account expires after days. Otherwise the days are averaged without rounding:
    // (5 + 10) / 2 gives "7.5".
    EXPECT_EQ(averageExpireDay(db), "");
    for (auto [name, days] : {std::pair{"a", "5"}, std::pair{"b", "10"}}) {
        AccountForm f = lanAccount(name);
        f.expire = 2;
        f.expireDay = days;
        saveAccount(db, f);
    }
    EXPECT_EQ(averageExpireDay(db), "7.5");
}

TEST_F(AccountsTest, DeleteRefusals) {
    saveAccount(db, lanAccount("_main"));
    saveAccount(db, lanAccount("Shop"));
    saveAccount(db, lanAccount("Used"));
    addUse("SENDTMPL", "TEMPLATE_ID", "Used");
    const std::vector<std::string> listed{"_main", "Shop", "Used"};

    // "_main" is refused whatever its case and surrounding half- or full-width blanks, with one
    // exclamation notice and no question asked.
    for (const char* name : {"_MAIN", "_main ", "\u3000_Main"}) {
        ScriptedInteraction u;
        EXPECT_EQ(deleteAccount(db, name, listed, u), DeleteOutcome::RefusedMain) << name;
        ASSERT_EQ(u.messages.size(), 1u);
        EXPECT_EQ(u.messages[0].text, "_main は削除できません。");
        EXPECT_EQ(u.messages[0].icon, Icon::Exclamation);
    }
    ScriptedInteraction blank;
    // A name of blanks does nothing and shows nothing.
    EXPECT_EQ(deleteAccount(db, "  ", listed, blank), DeleteOutcome::Nothing);
    EXPECT_TRUE(blank.messages.empty());

    ScriptedInteraction no;
    no.answers = {kNo};
    // The question comes before the listing and use checks, so a No ends the delete there.
    EXPECT_EQ(deleteAccount(db, "Shop", listed, no), DeleteOutcome::Declined);
    EXPECT_EQ(no.texts(), std::vector<std::string>{"Shopを削除しますか？"});

    ScriptedInteraction unknown;
    unknown.answers = {kYes};
    EXPECT_EQ(deleteAccount(db, "Other", listed, unknown), DeleteOutcome::NotListed);
    EXPECT_EQ(unknown.texts().back(), "Otherが登録されていません。");

    ScriptedInteraction used;
    used.answers = {kYes};
    // "used" matches "Used" without regard to case. The refusal names the account as listed, and
    // its row stays.
    EXPECT_EQ(deleteAccount(db, "used", listed, used), DeleteOutcome::InUse);
    EXPECT_EQ(used.texts().back(), "Used は使用されています。");
    EXPECT_EQ(column("Used", "ACCOUNT_ID"), "Used");

    // A sorting format's use refuses as well; the name in any case.
    addUse("SIWAKE", "FMT_NAME", "Shop");
    // The use check finds the SIWAKE row for "Shop" under "SHOP" as well. That row is then removed
    // so the final delete can pass.
    EXPECT_FALSE(F_AccountUnused(db, "SHOP"));
    db.execute("DELETE FROM SIWAKE");

    ScriptedInteraction yes;
    yes.answers = {kYes};
    // The lower-case name deletes the stored "Shop" row.
    EXPECT_EQ(deleteAccount(db, "shop", listed, yes), DeleteOutcome::Deleted);
    EXPECT_EQ(column("Shop", "ACCOUNT_ID"), "<none>");
}

TEST_F(AccountsTest, MainCheckNeedsAServer) {
    // Without a stored "_main" the check fails and asks for it to be set up first.
    ScriptedInteraction missing;
    EXPECT_FALSE(F_MainCheck(db, missing));
    EXPECT_EQ(missing.texts(), std::vector<std::string>{"_mainを先に設定して下さい。"});
    AccountForm m = lanAccount("_main");
    m.mode = 2;
    m.pop3Server = "";
    // A send-only "_main" without a POP3 server still passes, as its SMTP server is there.
    saveAccount(db, m);
    ScriptedInteraction ok;
    EXPECT_TRUE(F_MainCheck(db, ok));
    EXPECT_TRUE(ok.messages.empty());
}
