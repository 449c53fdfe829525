/*
 * Tests the account receive loop, the loading of receive accounts and of the common check interval
 * from the account table, and the minute counting that times the automatic mail check. FakeHost
 * takes the place of the host the loop calls: it records each account handed to it and each
 * account id set, reports a dial error for chosen dial-up accounts and new mail for chosen
 * accounts, and raises its cancel flag once a named account has been received. The AccountDb
 * fixture creates a fresh database file per test and inserts account rows, so both loaders run
 * against the real schema. The timing tests drive countMinute on a plain counter and MinuteClock
 * on a FakeClock.
 */
#include "reception/receive_run.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/schema.h"
#include "reception/mail_check.h"
#include "support/temp_dir.h"
#include "support/doubles.h"

namespace orvx::reception {
namespace {

namespace db = platform::db;

// Both receive paths end in take, so received keeps the exact visiting order across LAN and
// dial-up accounts.
struct FakeHost : ReceiveHost {
    std::vector<std::string> received;  // account ids in order
    std::vector<std::string> ids;       // every id set
    // Dial-up accounts listed here report dialError 1; LAN receives and the other dial-up accounts
    // report 0.
    std::vector<std::string> failingDials;
    // Accounts listed here report new mail from their receive.
    std::vector<std::string> mailFor;
    // Once this account has been received, cancelRequested turns true, so the loop sees Esc only
    // after that account's session has returned.
    std::string cancelAfter;
    bool cancel = false;
    AccountReceive receiveLan(const ReceiveAccount& a) override { return take(a, 0); }
    AccountReceive receiveDialUp(const ReceiveAccount& a) override {
        const bool fails =
            std::find(failingDials.begin(), failingDials.end(), a.accountId) != failingDials.end();
        return take(a, fails ? 1 : 0);
    }
    // Logs the account, arms the cancel flag when it is cancelAfter, and returns a result carrying
    // the given dial error, with newMail set when the id is in mailFor.
    AccountReceive take(const ReceiveAccount& a, int dialError) {
        received.push_back(a.accountId);
        if (a.accountId == cancelAfter) cancel = true;
        AccountReceive r;
        r.dialError = dialError;
        r.newMail = std::find(mailFor.begin(), mailFor.end(), a.accountId) != mailFor.end();
        return r;
    }
    void setAccountId(const std::string& id) override { ids.push_back(id); }
    bool cancelRequested() override { return cancel; }
    // Does nothing, so the loop can run without an event loop.
    void pump() override {}
};

ReceiveAccount account(const std::string& id, bool dialUp, int hangUp = 0) {
    ReceiveAccount a;
    a.accountId = id;
    a.mailId = id + "@example.jp";
    a.rasOrLan = dialUp ? 1 : 2;
    a.rasOrLanIsDialUp = dialUp;
    a.rasHangUp = static_cast<std::uint8_t>(hangUp);
    return a;
}

// With default options, d1's failed dial makes the loop pass over the later dial-up accounts d2
// and d3, while the LAN account is still received. d2 asks for a hang-up (1), but because it is
// never received the run's hangUp stays false. The new mail comes from lan alone, and the last id
// set is empty.
TEST(ReceiveLoop, FailedDialPassesOverLaterDialUpAccountsButNotLanOnes) {
    const std::vector<ReceiveAccount> accounts = {account("d1", true), account("d2", true, 1),
                                                  account("lan", false), account("d3", true)};
    FakeHost host;
    host.failingDials = {"d1"};
    host.mailFor = {"lan"};
    ReceiveRunResult run = receiveAccounts(accounts, host, ReceiveLoopOptions{});
    EXPECT_EQ(host.received, (std::vector<std::string>{"d1", "lan"}));
    EXPECT_TRUE(run.newMail);
    EXPECT_FALSE(run.hangUp) << "a passed-over account asks for nothing";
    EXPECT_EQ(host.ids.back(), "");

    // The automatic check visits every account.
    FakeHost check;
    // The same dial failure as above, yet d2 and d3 are still received here; d2's hang-up of 1
    // makes hangUp true, and this host lists no account in mailFor, so newMail is false.
    check.failingDials = {"d1"};
    run = receiveAccounts(accounts, check, ReceiveLoopOptions{false});
    EXPECT_EQ(check.received, (std::vector<std::string>{"d1", "d2", "lan", "d3"}));
    EXPECT_TRUE(run.hangUp);
    EXPECT_FALSE(run.newMail);
}

// The cancel flag rises while "a" is being received, so b and c are never visited. a's hang-up
// request of 1 is still kept in the result.
TEST(ReceiveLoop, EscEndsTheRunAfterTheAccountInHandAndTheHangUpStillCounts) {
    FakeHost host;
    host.cancelAfter = "a";
    const ReceiveRunResult run = receiveAccounts(
        {account("a", false, 1), account("b", false), account("c", false)}, host, {});
    EXPECT_EQ(host.received, (std::vector<std::string>{"a"}));
    EXPECT_TRUE(run.cancelled);
    EXPECT_TRUE(run.hangUp);
    EXPECT_EQ(host.ids.back(), "") << "the account id is cleared on the way out";
}

// Each test gets its own temporary folder and a database created from the schema. add inserts one
// account with server 'pop.example.jp', login 'user', EXPIRE 2, EXPIRE_DAY 7 and RAS_HANGUP 1, and
// binds a null RAS_OR_LAN when ras is empty.
struct AccountDb : ::testing::Test {
    test::TempDir dir;
    db::Database database;
    AccountDb() {
        core::createDatabaseFile(dir.file("orvx.db"));
        database = db::Database::open(dir.file("orvx.db"));
    }
    void add(const std::string& id, int enabled, int mode, const std::string& mailId,
             std::optional<int> ras, int mailCheck, int uidl = 0) {
        database.execute(
            "INSERT INTO ACCOUNT (ACCOUNT_ID, ENABLED, MODE, MAIL_ID, POP3_SERVER, LOGIN_NAME, "
            "PASSWD, RAS_OR_LAN, RAS_ENTRY, MAIL_CHECK, EXPIRE, EXPIRE_DAY, RAS_HANGUP, "
            "UIDL_CHECK) VALUES (?1, ?2, ?3, ?4, 'pop.example.jp', 'user', 'pw', ?5, 'entry', "
            "?6, 2, 7, 1, ?7)",
            {db::Value(id), db::Value(enabled), db::Value(mode), db::Value(mailId),
             ras ? db::Value(*ras) : db::Value(nullptr), db::Value(mailCheck), db::Value(uidl)});
    }
};

// Five accounts cover the cases: full values, no address, a null RAS_OR_LAN, MODE 2 and a disabled
// one.
TEST_F(AccountDb, ReceivingAccountsAndTheValuesTheyAreReadWith) {
    add("full", 1, 0, "a@example.jp", 1, 5, 1);
    add("noaddr", 1, 1, "", 1, 0);
    add("nullras", 1, 0, "b@example.jp", std::nullopt, 0);
    add("sendonly", 1, 2, "c@example.jp", 2, 5);
    add("disabled", 0, 0, "d@example.jp", 2, 5);
    // Any '_main' row the new database holds is removed, so only the rows added here are counted.
    database.execute("DELETE FROM ACCOUNT WHERE ACCOUNT_ID = '_main'");
    const auto accounts = loadReceiveAccounts(database, kReceiveAccountsSql);
    // sendonly (MODE 2) and disabled (ENABLED 0) are left out; the three that remain come back in
    // insertion order: full, noaddr, nullras.
    ASSERT_EQ(accounts.size(), 3u);
    const ReceiveAccount& full = accounts[0];
    EXPECT_EQ(full.accountId, "full");
    EXPECT_EQ(full.server, "pop.example.jp");
    EXPECT_EQ(full.rasOrLan, 1);
    EXPECT_EQ(full.expire, 2);
    EXPECT_EQ(full.expireDay, 7);
    EXPECT_EQ(full.rasHangUp, 1);
    EXPECT_EQ(full.uidlCheck, 1);
    // Without an address nothing else is read: a LAN account with empty values.
    const ReceiveAccount& noaddr = accounts[1];
    EXPECT_EQ(noaddr.rasOrLan, 2);
    EXPECT_TRUE(noaddr.rasOrLanIsDialUp) << "still counts as dial-up for the pass-over rule";
    EXPECT_EQ(noaddr.server, "");
    EXPECT_EQ(noaddr.login, "");
    EXPECT_EQ(noaddr.rasHangUp, 0);
    // A null RAS_OR_LAN reads as 2, and this account does not count as dial-up, unlike noaddr.
    EXPECT_EQ(accounts[2].rasOrLan, 2);
    EXPECT_FALSE(accounts[2].rasOrLanIsDialUp);

    // sendonly and disabled also have MAIL_CHECK 5, yet only full is returned, because the
    // checking query keeps the same enabled, receiving-mode filter.
    const auto checking = loadReceiveAccounts(database, kMailCheckAccountsSql);
    ASSERT_EQ(checking.size(), 1u);
    EXPECT_EQ(checking[0].accountId, "full");
}

// With no accounts at all, the interval is off.
TEST_F(AccountDb, CheckIntervalIsTheRoundedAverageOfTheCheckingAccounts) {
    database.execute("DELETE FROM ACCOUNT WHERE ACCOUNT_ID = '_main'");
    EXPECT_FALSE(readMailCheckInterval(database).on);
    add("a", 1, 0, "a@example.jp", 2, 4);
    add("b", 1, 0, "b@example.jp", 2, 5);
    // The disabled account's 60 takes no part in the average, so the accounts give (4 + 5) / 2 =
    // 4.5.
    add("off", 0, 0, "c@example.jp", 2, 60);
    MailCheckInterval i = readMailCheckInterval(database);
    EXPECT_TRUE(i.on);
    EXPECT_EQ(i.bytCheck, 4) << "4.5 goes to the even neighbour";
    // The accounts now give (10 + 5) / 2 = 7.5. Both halves round to the even neighbour, which is
    // 4 in one case and 8 in the other.
    database.execute("UPDATE ACCOUNT SET MAIL_CHECK = 10 WHERE ACCOUNT_ID = 'a'");
    EXPECT_EQ(readMailCheckInterval(database).bytCheck, 8) << "7.5 goes to 8";
    // With every MAIL_CHECK at 0, no account is checking, which gives the same off state as an
    // empty table.
    database.execute("UPDATE ACCOUNT SET MAIL_CHECK = 0");
    EXPECT_FALSE(readMailCheckInterval(database).on);
}

// countMinute(count, interval, busy, running) adds one to count for each idle minute and returns
// true when the count reaches the interval. Trace: four idle minutes bring the count to 4 and
// return false, the busy minute leaves it at 4, and the fifth counted minute returns true.
TEST(MailCheckTiming, CountedMinutesBusyMinutesAndRunningChecks) {
    std::uint8_t count = 0;
    for (int minute = 1; minute <= 4; ++minute) EXPECT_FALSE(countMinute(count, 5, false, false));
    EXPECT_FALSE(countMinute(count, 5, true, false)) << "a busy minute is not counted";
    EXPECT_EQ(count, 4);
    EXPECT_TRUE(countMinute(count, 5, false, false));
    // A running check zeroes the count from any value and returns false.
    count = 3;
    EXPECT_FALSE(countMinute(count, 5, false, true));
    EXPECT_EQ(count, 0) << "a running check sets the count back";
}

// dueMinutes returns the whole minutes that have passed since the last boundary it reported, and
// each call uses them up. Trace: 59 s gives 0 and 60 s gives 1; after another 150 s the total is
// 210 s, which is three boundaries with one already reported, so it gives 2; 30 s more reaches 240
// s and gives 1.
TEST(MailCheckTiming, MinutesAreCountedOnTheClock) {
    FakeClock clock;
    MinuteClock minutes(clock);
    clock.advance(std::chrono::minutes(3));
    EXPECT_EQ(minutes.dueMinutes(), 0) << "stopped";
    minutes.start();
    clock.advance(std::chrono::seconds(59));
    EXPECT_EQ(minutes.dueMinutes(), 0);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(minutes.dueMinutes(), 1);
    EXPECT_EQ(minutes.dueMinutes(), 0);
    clock.advance(std::chrono::seconds(150));  // a late tick loses no minute
    EXPECT_EQ(minutes.dueMinutes(), 2);
    clock.advance(std::chrono::seconds(30));
    EXPECT_EQ(minutes.dueMinutes(), 1);
    minutes.start();  // restarting begins a new running minute
    clock.advance(std::chrono::seconds(59));
    EXPECT_EQ(minutes.dueMinutes(), 0);
}

}  // namespace
}  // namespace orvx::reception
