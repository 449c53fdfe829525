/*
 * Drives RasConnector through choosing a dial-up entry, checking for a line that is already
 * connected, switching lines or dialing, waiting for the dial's events, running the POP3 or SMTP
 * session through the host, and hanging up. ScriptedBackend is an in-memory phone book whose
 * connect queues scripted events for later polls. RecordingHost records switch prompts and
 * sessions, and FakeClock is handed in as the connector's clock. The usual call order is
 * cmdConnect_Click, then waitWhileActive, then unload. In the cases checked here, pError ends at 0
 * only when the connector placed and completed the dial itself. Two last tests cover the switch
 * countdown captions and how the backend follows the peers folder in the settings.
 */
#include "core/dialup_connector.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>

#include "support/settings_home.h"
#include "support/doubles.h"

using namespace orvx;
using namespace orvx::core;
using orvx::platform::dialup::DialEvent;

namespace {

// A phone book in memory: connect answers with `connectResult` and queues
// `script`; a hang-up drops the entry unless `stuck`.
struct ScriptedBackend : platform::dialup::DialUpBackend {
    // The order matters: with no entry asked for, load selects the first entry, "home".
    std::vector<std::string> book{"home", "isp", "office"};
    // The entries that isActive reports as connected. A test seeds it to simulate another line
    // that is already up.
    std::set<std::string> active;
    int connectResult = platform::dialup::kDialStarted;
    std::vector<DialEvent> script;
    std::deque<DialEvent> queue;
    std::vector<std::string> calls;
    bool stuck = false;

    void reload() override {}
    std::vector<std::string> entries() const override { return book; }
    bool isActive(const std::string& e) override { return active.count(e) > 0; }
    std::string userName(const std::string& e) override { return "user-" + e; }
    std::string password(const std::string&) override { return {}; }
    // The script is queued only for kDialStarted or a result above 2, so results 1 and 2 produce
    // no events. A Connected event marks the entry active at connect time, before it is polled.
    int connect(const std::string& e) override {
        calls.push_back("connect " + e);
        if (connectResult == platform::dialup::kDialStarted || connectResult > 2)
            for (auto& ev : script) {
                queue.push_back(ev);
                if (ev.kind == DialEvent::Kind::Connected) active.insert(e);
            }
        return connectResult;
    }
    // Hands out one queued event per call. An empty script therefore never reports, which is how a
    // dial that times out is simulated.
    std::optional<DialEvent> poll() override {
        if (queue.empty()) return std::nullopt;
        DialEvent e = queue.front();
        queue.pop_front();
        return e;
    }
    // With stuck set, the hang-up is recorded but the line stays active, so a switch can never see
    // it drop.
    void hangUp(const std::string& e) override {
        calls.push_back("hangup " + e);
        if (!stuck) active.erase(e);
    }
};

struct RecordingHost : DialUpHost {
    bool mailCheck = false, startup = false;
    SwitchChoice choice = SwitchChoice::Switch;
    int prompts = 0;
    std::vector<std::string> sessions;
    bool mailCheckRunning() override { return mailCheck; }
    bool startupReceiveRunning() override { return startup; }
    SwitchChoice askSwitch() override {
        ++prompts;
        return choice;
    }
    // The connector must mark the line active while the POP3 session runs. Tests check afterwards
    // that it is back to 0.
    void runPop3(const RasConnector& c) override {
        EXPECT_EQ(c.Ras_active, 1);
        sessions.push_back("pop3 " + c.Pop3_server);
    }
    void runSmtp(const RasConnector& c) override { sessions.push_back("smtp " + c.Smtp_server); }
};

struct ConnectorTest : ::testing::Test {
    ScriptedBackend backend;
    RecordingHost host;
    ScriptedInteraction ui;
    FakeClock clock;
    // Built from the members above it. Members are initialized in declaration order, so this
    // member must stay last.
    RasConnector ras{backend, host, ui, clock};

    // What a receive does for a dial-up account.
    void receive(const std::string& entry) {
        // Mode 1 makes cmdConnect_Click go on to the line check and the dial. With Mode 0 (see
        // EntryChoice) the click only takes the chosen entry. Pop3_or_smtp 1 picks the POP3
        // session, and 0 picks SMTP.
        ras.Mode = 1;
        ras.Pop3_or_smtp = 1;
        ras.Pop3_server = "pop.example.jp";
        ras.Ras_entry = entry;
        ras.cmdConnect_Click();
        ras.waitWhileActive();
        // Ends each receive so that the fixture's connector can be reused by the next call of
        // receive in the same test.
        ras.unload();
    }
};

const DialEvent kConnected{DialEvent::Kind::Connected, {}};

}  // namespace

TEST_F(ConnectorTest, ReusesTheConnectedEntry) {
    // The requested entry is already up, so it is used as it is: no connect, no prompt. pError is
    // 1 because the dial was not the connector's own.
    backend.active = {"isp"};
    receive("isp");
    EXPECT_EQ(host.sessions, std::vector<std::string>{"pop3 pop.example.jp"});
    EXPECT_TRUE(backend.calls.empty());
    EXPECT_EQ(host.prompts, 0);
    EXPECT_EQ(ras.pError, 1);
    EXPECT_EQ(ras.pCancel, 1);
    EXPECT_EQ(ras.Ras_active, 0);
}

TEST_F(ConnectorTest, DialsAndRunsTheSessionWhenConnected) {
    backend.script = {
        {DialEvent::Kind::Status, "ダイヤル中"}, {DialEvent::Kind::RedialWait, {}}, kConnected};
    ras.Mode = 1;
    ras.Pop3_or_smtp = 0;
    ras.Smtp_server = "smtp.example.jp";
    ras.Ras_entry = "isp";
    ras.cmdConnect_Click();
    // Ras_active is already 1 right after the click, before any event is polled.
    EXPECT_EQ(ras.Ras_active, 1);
    ras.waitWhileActive();
    EXPECT_EQ(host.sessions, std::vector<std::string>{"smtp smtp.example.jp"});
    EXPECT_EQ(backend.calls, std::vector<std::string>{"connect isp"});
    EXPECT_EQ(ras.pError, 0);
    // A Status event's text is shown as it is, RedialWait shows its own waiting caption, and the
    // status is cleared to "" at the end.
    EXPECT_EQ(ui.statuses, (std::vector<std::string>{"ダイヤル中", "ﾘﾀﾞｲﾔﾙ待機中．．．", ""}));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ConnectorTest, SwitchKeepOrCancelAnotherLine) {
    struct Case {
        const char* what;
        std::uint8_t caution;
        SwitchChoice choice;
        int prompts;
        std::vector<std::string> calls;
        std::vector<std::string> sessions;
        int pError;
    } cases[] = {
        {"switch without warning",
         0,
         SwitchChoice::Switch,
         0,
         {"hangup office", "connect isp"},
         {"pop3 pop.example.jp"},
         0},
        {"switch after the prompt",
         1,
         SwitchChoice::Switch,
         1,
         {"hangup office", "connect isp"},
         {"pop3 pop.example.jp"},
         0},
        {"keep the connected line", 1, SwitchChoice::Keep, 1, {}, {"pop3 pop.example.jp"}, 1},
        {"cancel", 1, SwitchChoice::Cancel, 1, {}, {}, 1},
    };
    // Each case builds its own backend, host, interaction and clock, so calls and prompts cannot
    // leak from one case into the next.
    for (const Case& c : cases) {
        ScriptedBackend b;
        b.active = {"office"};
        b.script = {kConnected};
        RecordingHost h;
        h.choice = c.choice;
        ScriptedInteraction u;
        FakeClock clk;
        RasConnector r(b, h, u, clk);
        r.Mode = 1;
        r.Pop3_or_smtp = 1;
        r.Pop3_server = "pop.example.jp";
        r.Ras_entry = "isp";
        // With caution 0 the other line is switched without asking. With 1 the host is asked: Keep
        // runs the session over the other line and hangs nothing up, while Cancel runs nothing.
        // Both leave pError at 1.
        r.Ras_caution = c.caution;
        r.cmdConnect_Click();
        r.waitWhileActive();
        EXPECT_EQ(h.prompts, c.prompts) << c.what;
        EXPECT_EQ(b.calls, c.calls) << c.what;
        EXPECT_EQ(h.sessions, c.sessions) << c.what;
        EXPECT_EQ(r.pError, c.pError) << c.what;
        EXPECT_EQ(r.Ras_active, 0) << c.what;
        EXPECT_TRUE(u.messages.empty()) << c.what;
    }
}

TEST_F(ConnectorTest, AutomaticCheckLeavesAnotherLineUnlessAllowed) {
    backend.active = {"office"};
    backend.script = {kConnected};
    // During an automatic mail check, with Ras_auto 0, another active line is left alone: nothing
    // is dialed and no session runs.
    host.mailCheck = true;
    receive("isp");
    EXPECT_TRUE(host.sessions.empty());
    EXPECT_TRUE(backend.calls.empty());
    EXPECT_EQ(ras.pError, 1);

    ras.Ras_auto = 1;
    receive("isp");
    EXPECT_EQ(host.sessions.size(), 1u);

    // The start-up receive may always switch.
    backend.active = {"office"};
    backend.calls.clear();
    ras.Ras_auto = 0;
    host.startup = true;
    receive("isp");
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"hangup office", "connect isp"}));
}

TEST_F(ConnectorTest, ConnectResults) {
    struct Case {
        int result;
        std::vector<std::string> texts;
        int sessions;
        int pError;
    } cases[] = {
        {1, {"現在接続処理中のため中止しました。"}, 0, 1},
        {2, {"指定したエントリー名で電話帳を開けません。"}, 0, 1},
        {5, {}, 1, 1},  // goes on, but the dial does not count as its own
        {-1, {}, 1, 0},
    };
    for (const Case& c : cases) {
        ScriptedBackend b;
        b.connectResult = c.result;
        b.script = {kConnected};
        RecordingHost h;
        ScriptedInteraction u;
        FakeClock clk;
        RasConnector r(b, h, u, clk);
        r.Mode = 1;
        r.Pop3_or_smtp = 1;
        r.Ras_entry = "isp";
        r.cmdConnect_Click();
        r.waitWhileActive();
        EXPECT_EQ(u.texts(), c.texts) << c.result;
        EXPECT_EQ(static_cast<int>(h.sessions.size()), c.sessions) << c.result;
        EXPECT_EQ(r.pError, c.pError) << c.result;
        EXPECT_EQ(r.Ras_active, 0) << c.result;
    }
}

TEST_F(ConnectorTest, FailedDialShowsTheMessageAndHangsUp) {
    // An Error event shows its text with a Critical icon, and the connector hangs up the entry it
    // dialed itself.
    backend.script = {{DialEvent::Kind::Error, "認証に失敗しました。"}};
    receive("isp");
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"認証に失敗しました。"});
    EXPECT_EQ(ui.messages[0].icon, Icon::Critical);
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"connect isp", "hangup isp"}));
    EXPECT_TRUE(host.sessions.empty());
    EXPECT_EQ(ras.pError, 0);  // the dial was its own
    EXPECT_EQ(ras.pCancel, 1);
}

TEST_F(ConnectorTest, EveryWaitEndsAfterItsTimeOut) {
    // A dial that never reports.
    receive("isp");
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"ダイヤルアップ接続がタイムアウトしました。"});
    EXPECT_EQ(backend.calls.back(), "hangup isp");
    EXPECT_EQ(ras.Ras_active, 0);
    EXPECT_TRUE(host.sessions.empty());

    // A connected line that does not drop when switching.
    ScriptedBackend b;
    b.active = {"office"};
    // A stuck line never drops, so the wait for the disconnect times out, no connect is tried, and
    // the message says the connected entry could not be disconnected.
    b.stuck = true;
    ScriptedInteraction u;
    RasConnector r(b, host, u, clock);
    r.Mode = 1;
    r.Ras_entry = "isp";
    r.cmdConnect_Click();
    r.waitWhileActive();
    EXPECT_EQ(u.texts(), std::vector<std::string>{"接続中のエントリを切断できませんでした。"});
    EXPECT_EQ(b.calls, std::vector<std::string>{"hangup office"});
    EXPECT_EQ(r.pError, 1);
    EXPECT_EQ(r.Ras_active, 0);
}

TEST_F(ConnectorTest, EntryNamesAndTheirCase) {
    // Not in the phone book at all: the load refuses.
    receive("mobile");
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"エントリ名が見つかりません。"});
    EXPECT_TRUE(backend.calls.empty());
    // Differing only in case: the list finds it, the dial does not.
    ui.messages.clear();
    // The case-insensitive match used for the list selection is not used here: "ISP" is still
    // refused, and nothing is dialed.
    receive("ISP");
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"エントリ名が見つかりません。"});
    EXPECT_TRUE(backend.calls.empty());
    EXPECT_EQ(ras.pError, 1);
}

TEST_F(ConnectorTest, NoDialUpFindsNoEntry) {
    // NoDialUp has no entries, so every entry is refused and none reports as active.
    platform::dialup::NoDialUp none;
    RasConnector r(none, host, ui, clock);
    r.Mode = 1;
    r.Pop3_or_smtp = 1;
    r.Ras_entry = "isp";
    r.cmdConnect_Click();
    r.waitWhileActive();
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"エントリ名が見つかりません。"});
    EXPECT_TRUE(host.sessions.empty());
    EXPECT_EQ(r.pError, 1);
    EXPECT_EQ(r.Ras_active, 0);
    EXPECT_FALSE(r.F_Entry_Active("isp"));
}

TEST_F(ConnectorTest, EntryChoice) {
    ras.Mode = 0;
    // load matches "OFFICE" to "office" without regard to case, and the click stores the phone
    // book's spelling back into Ras_entry.
    ras.Ras_entry = "OFFICE";
    ASSERT_TRUE(ras.load());
    EXPECT_EQ(ras.selectedText(), "office");
    EXPECT_EQ(ras.selectedUserName(), "user-office");
    ras.cmdConnect_Click();
    EXPECT_EQ(ras.pCancel, 0);
    EXPECT_EQ(ras.Ras_entry, "office");

    RasConnector other(backend, host, ui, clock);
    other.Ras_entry = "";
    ASSERT_TRUE(other.load());
    EXPECT_EQ(other.selectedText(), "home");
    // Cancelling after a new selection leaves Ras_entry as it was and sets pCancel to 1.
    other.select(1);
    other.cmdCancel_Click();
    EXPECT_EQ(other.pCancel, 1);
    EXPECT_EQ(other.Ras_entry, "");
}

TEST_F(ConnectorTest, HangUpAndEntryTest) {
    backend.active = {"isp", "office"};
    // F_Entry_Active compares case-sensitively, so "ISP" is not active even though "isp" is.
    EXPECT_TRUE(ras.F_Entry_Active("isp"));
    EXPECT_FALSE(ras.F_Entry_Active("ISP"));
    EXPECT_FALSE(ras.F_Entry_Active("mobile"));
    // With both isp and office active, exactly one hang-up is issued, for isp.
    ras.S_HangUp();
    EXPECT_EQ(backend.calls, std::vector<std::string>{"hangup isp"});
}

TEST(SwitchCountdown, CaptionsAndDecision) {
    SwitchCountdown c;
    // The first tick already shows 29 seconds. Thirty ticks reach 0, and only then does expired
    // turn true.
    EXPECT_EQ(c.tick(), "ﾀﾞｲﾔﾙｱｯﾌﾟ接続(接続切り替えまであと29秒)");
    EXPECT_FALSE(c.expired());
    std::string last;
    for (int i = 1; i < 30; ++i) last = c.tick();
    EXPECT_EQ(last, "ﾀﾞｲﾔﾙｱｯﾌﾟ接続(接続切り替えまであと0秒)");
    EXPECT_TRUE(c.expired());
}

TEST(DialUpSettings, PeersFolderAndProgramComeFromTheSettings) {
    orvx::test::SettingsHome home;
    // Each file in the PppPeersPath folder becomes one entry, and a missing folder gives no
    // entries.
    home.writeIni("[Orvex4]\nPppPeersPath=" + home.dir().str() + "\n");
    home.dir().write("isp", "");
    EXPECT_EQ(dialUpBackendFromSettings()->entries(), std::vector<std::string>{"isp"});
    home.writeIni("[Orvex4]\nPppPeersPath=" + home.dir().file("missing") + "\n");
    EXPECT_TRUE(dialUpBackendFromSettings()->entries().empty());
}

// The connector of the mail sessions is made once at start-up: settings
// changed in the options afterwards reach it when it reads its phone book.
TEST(DialUpSettings, ABackEndFollowsChangedSettingsWhenItReloads) {
    orvx::test::SettingsHome home;
    home.dir().write("a/isp", "");
    home.dir().write("b/other", "");
    home.writeIni("[Orvex4]\nPppPeersPath=" + home.dir().file("missing") + "\n");
    // The backend is made while the folder is missing. Each reload then re-reads PppPeersPath, so
    // the entries follow the folder that was set last.
    auto backend = dialUpBackendFromSettings();
    EXPECT_TRUE(backend->entries().empty());
    for (const char* folder : {"a", "b"}) {
        home.writeIni("[Orvex4]\nPppPeersPath=" + home.dir().file(folder) + "\n");
        backend->reload();
        EXPECT_EQ(backend->entries(),
                  std::vector<std::string>{std::string(folder) == "a" ? "isp" : "other"});
    }
}
