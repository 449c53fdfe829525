/*
 * Tests the start-up receive, the account-window rule and the single-instance lock. `FakeHost`
 * logs each host call in order and can be configured to fail. `S_StartupGetMail` opens the receive
 * window and sets the mail-check and start-up flags. It then receives each account in turn:
 * STARTUP 1 receives directly, while STARTUP 2 first checks that its entry is connected and
 * otherwise asks whether to dial. Afterwards it may hang up, clears POP3, shows new mail with a
 * beep, and always clears both flags, even on error.
 */
#include "core/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "support/doubles.h"
#include "support/temp_dir.h"

namespace orvx::core {
namespace {

// Records the calls of the start-up receive.
struct FakeHost : StartupReceiveHost {
    // Every call appends an entry, so the tests compare the whole sequence at once.
    std::vector<std::string> log;
    std::vector<std::string> connected;  // entries connected already
    bool dialsOwnConnection = true;      // pError 0 after a receive
    bool hangUpAsked = false;
    bool storesMail = false;
    std::string failOn;  // account whose receive throws
    std::uint8_t mailCheck = 0;
    std::uint8_t startupReceive = 0;
    std::vector<std::uint8_t> mailCheckWhileReceiving;

    void setMailCheck(std::uint8_t on) override { mailCheck = on; }
    void setStartupReceive(std::uint8_t on) override { startupReceive = on; }
    void openReceiveWindow() override { log.push_back("open"); }
    void setAccountId(const std::string& id) override { log.push_back("id=" + id); }
    void S_GetMail(const AccountRow& a) override {
        // The mail-check flag is recorded at each receive; the tests expect it set to 1 throughout
        // receiving.
        mailCheckWhileReceiving.push_back(mailCheck);
        EXPECT_EQ(startupReceive, 1);
        if (a.ACCOUNT_ID == failOn) throw std::runtime_error("回線エラー");
        log.push_back("get " + a.ACCOUNT_ID);
    }
    bool F_Entry_Active(const std::string& e) override {
        log.push_back("active? " + e);
        return std::find(connected.begin(), connected.end(), e) != connected.end();
    }
    // A result of 0 counts as the run having made its own connection, which the tests require
    // before a hang-up.
    int dialUpError() override { return dialsOwnConnection ? 0 : 1; }
    bool hangUpRequested() override { return hangUpAsked; }
    void S_HangUp() override { log.push_back("hangup"); }
    void clearPop3Active() override { log.push_back("pop3 off"); }
    bool newMailStored() override { return storesMail; }
    void showNewMail() override { log.push_back("show"); }
    void S_Beep() override { log.push_back("beep"); }
};

// Every account is a dial-up account (RAS_OR_LAN 1) using entry "isp" unless another is given.
AccountRow account(const std::string& id, int startup, const std::string& entry = "isp") {
    AccountRow a;
    a.ACCOUNT_ID = id;
    a.STARTUP = startup;
    a.RAS_OR_LAN = 1;
    a.RAS_ENTRY = entry;
    return a;
}

TEST(StartupGetMail, NoAccountsOnlyClearsTheFlags) {
    FakeHost host;
    ScriptedInteraction ui;
    S_StartupGetMail({}, host, ui);
    EXPECT_TRUE(host.log.empty());
    EXPECT_EQ(host.mailCheck, 0);
    EXPECT_EQ(host.startupReceive, 0);
}

TEST(StartupGetMail, ReceivesAsksAndHangsUp) {
    FakeHost host;
    host.connected = {"office"};
    host.hangUpAsked = true;
    host.storesMail = true;
    ScriptedInteraction ui;
    ui.answers = {kNo};
    S_StartupGetMail({account("a", 1), account("b", 2, "office"), account("c", 2, "home")}, host,
                     ui);
    const std::vector<std::string> expected = {
        "open", "id=a",         "get a", "id=",    "id=b",     "active? office", "get b", "id=",
        "id=c", "active? home", "id=",   "hangup", "pop3 off", "show",           "beep"};
    EXPECT_EQ(host.log, expected);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "エントリ名：home でダイヤルアップ接続をしますか？");
    EXPECT_EQ(ui.messages[0].title, "ダイヤルアップ接続");
    EXPECT_EQ(host.mailCheckWhileReceiving, (std::vector<std::uint8_t>{1, 1}));
    EXPECT_EQ(host.mailCheck, 0);
    EXPECT_EQ(host.startupReceive, 0);
}

TEST(StartupGetMail, NoHangUpWithoutADialAndNoSoundWithoutMail) {
    FakeHost host;
    host.dialsOwnConnection = false;
    host.hangUpAsked = true;
    ScriptedInteraction ui;
    ui.answers = {kYes};
    S_StartupGetMail({account("a", 2)}, host, ui);
    // With Yes the unconnected entry is received. A non-zero dial result skips the hang-up, and no
    // stored mail skips show and beep.
    EXPECT_EQ(host.log, (std::vector<std::string>{"open", "id=a", "active? isp", "get a",
                                                  "id=", "pop3 off"}));
}

TEST(StartupGetMail, AnErrorEndsTheRunWithItsMessage) {
    FakeHost host;
    host.failOn = "a";
    host.hangUpAsked = true;
    ScriptedInteraction ui;
    S_StartupGetMail({account("a", 1), account("b", 1)}, host, ui);
    // The throw at the first receive ends the run before the ID reset, POP3 clear and hang-up. The
    // exception text becomes a critical message, and both flags are still cleared.
    EXPECT_EQ(host.log, (std::vector<std::string>{"open", "id=a"}));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "回線エラー");
    EXPECT_EQ(ui.messages[0].title, "Orvelle4");
    EXPECT_EQ(ui.messages[0].icon, Icon::Critical);
    EXPECT_EQ(host.mailCheck, 0);
    EXPECT_EQ(host.startupReceive, 0);
}

TEST(Startup, AccountWindowNeededOnlyWithoutAnyMainAddress) {
    // The first argument has no effect: the window is needed exactly when both addresses are
    // empty.
    EXPECT_TRUE(needsAccountWindow(false, "", ""));
    EXPECT_TRUE(needsAccountWindow(true, "", ""));
    EXPECT_FALSE(needsAccountWindow(true, "", "shop@example.jp"));
    EXPECT_FALSE(needsAccountWindow(true, "in@example.jp", ""));
}

TEST(Startup, SecondInstanceFindsTheLock) {
    test::TempDir dir;
    const std::string path = dir.file("Orvx40.lock");
    {
        // The second lock fails only while `first` lives; destroying both releases the lock for
        // `again`.
        SingleInstanceLock first(path);
        EXPECT_TRUE(first.acquired());
        SingleInstanceLock second(path);
        EXPECT_FALSE(second.acquired());
    }
    SingleInstanceLock again(path);
    EXPECT_TRUE(again.acquired());
}

TEST(Startup, LockFileThatCannotBeTakenIsAFailureNotAnotherInstance) {
    test::TempDir dir;
    const std::string path = dir.file("Orvx40.lock");
    {
        SingleInstanceLock first(path);
        SingleInstanceLock second(path);
        // A lock held by another instance reports `heldElsewhere` with an empty failure text.
        EXPECT_TRUE(second.heldElsewhere());
        EXPECT_EQ(second.failure(), "");
    }
    // A folder where the lock file should be, and a program folder that is
    // missing: no other client holds anything, the start must say why.
    dir.write("folder.lock/x", "");
    // A directory at the lock path and a missing parent folder both fail as errors, not as another
    // instance, and the message names the path.
    for (const std::string& bad : {dir.file("folder.lock"), dir.file("missing/Orvx40.lock")}) {
        SingleInstanceLock lock(bad);
        EXPECT_FALSE(lock.acquired()) << bad;
        EXPECT_FALSE(lock.heldElsewhere()) << bad;
        EXPECT_NE(lock.failure().find(bad), std::string::npos) << lock.failure();
    }
}

}  // namespace
}  // namespace orvx::core
