// Start-up of the runner without a mail server: single instance, help,
// data store, a send of an unknown template, and the headless way of asking.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "AutoExec/headless_interaction.h"
#include "AutoExec/instance_lock.h"
#include "AutoExec/options.h"
#include "AutoExec/runner.h"
#include "base/clock.h"
#include "core/setup.h"
#include "platform/db/database.h"
#include "support/settings_home.h"
#include "support/temp_dir.h"
#include "support/doubles.h"

namespace orvx::autoexec {
namespace {

using test::ScopedEnv;
using test::SettingsHome;
using test::TempDir;

struct RunResult {
    int status = -1;
    std::string out, err;
};

class RunnerStartup : public ::testing::Test {
  protected:
    RunResult run(const std::string& line, const std::string& input = "", bool terminal = false) {
        std::istringstream in(input);
        std::ostringstream out, err;
        FakeClock clock;
        RunResult r;
        r.status = Main(line, {in, out, err, terminal}, clock);
        r.out = out.str();
        r.err = err.str();
        return r;
    }
    // A set-up installation whose main account is not in use yet.
    void installed() {
        const core::SetupReport report = core::runSetup();
        platform::db::Database::open(report.dbPath).execute("UPDATE [ACCOUNT] SET [ENABLED] = 0");
    }

    SettingsHome home;
    TempDir runtime;
    ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", runtime.path()};
};

TEST_F(RunnerStartup, HelpInsteadOfWorkWhenAskedOrWithoutOptions) {
    for (const char* line : {"", "/?", "/r /help /rfa /sta", " / "}) {
        SCOPED_TRACE(line);
        const RunResult r = run(line);
        EXPECT_EQ(r.status, kExitOk);
        EXPECT_NE(r.out.find("/rfa"), std::string::npos);
        EXPECT_EQ(r.err, "");  // no job ran, not even the data store was opened
    }
}

TEST_F(RunnerStartup, MissingDataStoreEndsBeforeAnyJob) {
    // No set-up: DBPath is not set.
    RunResult r = run("/r /sta");
    EXPECT_EQ(r.status, kExitNoDatabase);
    EXPECT_EQ(r.err, "Orvelle4: データベースが見つかりません。: " + home.programFolder() +
                         "/quenta.ini\n");

    // DBPath naming a file that does not exist: it is not created.
    home.writeIni("[Orvex4]\r\nDBPath=" + home.dir().file("none.db") + "\r\n");
    r = run("/r /ms");
    EXPECT_EQ(r.status, kExitNoDatabase);
    EXPECT_EQ(r.err.rfind("データベースが開けません: ", 0), 0u) << r.err;
    EXPECT_FALSE(std::filesystem::exists(home.dir().file("none.db")));
}

TEST_F(RunnerStartup, RelativeProgramFolderIsRefusedByName) {
    installed();
    const Folders folders = Folders::fromEnvironment(
        [](const char* name) -> std::optional<std::string> {
            if (std::string_view(name) == "ORVX_HOME") return "orvx";
            const char* v = std::getenv(name);
            return v ? std::optional<std::string>(v) : std::nullopt;
        },
        "");
    std::istringstream in;
    std::ostringstream out, err;
    FakeClock clock;
    EXPECT_EQ(Main(folders, "/r", {in, out, err, false}, clock), kExitNoDatabase);
    EXPECT_EQ(err.str(),
              "Orvelle4: 環境変数 ORVX_HOME が相対パスです。絶対パスを指定してください。: orvx\n");
}

TEST_F(RunnerStartup, ReceiveWithoutAccountsSucceedsAndAnUnknownTemplateFails) {
    installed();
    RunResult r = run("/r");
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.err, "");

    // No template of that name: the refused-address list and the send folder
    // of an earlier run are left as they are.
    const std::string errAddr = home.programFolder() + "/erraddr.txt";
    const std::string prepared = core::setupDefaults(home.programFolder()).sendBox + "/sr_1.ovb";
    std::ofstream(errAddr) << "x@example.jp\r\n";
    std::ofstream(prepared) << "From: x\r\n";
    r = run("/st T1 /r");
    EXPECT_EQ(r.status, kExitJobFailed);
    EXPECT_EQ(r.err, "Orvelle4: テンプレートIDが見つかりません。\n");
    EXPECT_TRUE(std::filesystem::exists(errAddr));
    EXPECT_TRUE(std::filesystem::exists(prepared));
}

TEST_F(RunnerStartup, SortingEngineSeesTheWholeCommandLine) {
    installed();
    // "-multisend" is no option of the runner, wherever it stands, yet the
    // runner reads it for its sorting jobs.
    for (const char* line : {"/rfa -multisend", "-multisend /rfa"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(run(line).status, kExitOk);
        EXPECT_TRUE(S_CheckCommandLine(line).multiSend);
    }
    EXPECT_EQ(run("/rfa").status, kExitOk);
    EXPECT_FALSE(S_CheckCommandLine("/rfa").multiSend);
}

TEST_F(RunnerStartup, SecondInstanceEndsSilently) {
    installed();
    InstanceLock first;
    ASSERT_TRUE(first.acquired());
    EXPECT_EQ(instanceLockPath(), home.programFolder() + "/Orvx4C.lock");
    const RunResult r = run("/r /?");
    EXPECT_EQ(r.status, kExitAlreadyRunning);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

// A cron run (no XDG_RUNTIME_DIR) and a login-shell run (with it) of one
// installation share one lock.
TEST_F(RunnerStartup, OneLockPerInstallationWhateverTheRuntimeFolder) {
    installed();
    std::optional<InstanceLock> cronRun;
    {
        ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
        cronRun.emplace();
        ASSERT_TRUE(cronRun->acquired());
    }
    EXPECT_EQ(run("/r").status, kExitAlreadyRunning);
    cronRun.reset();
    EXPECT_EQ(run("/r").status, kExitOk);
}

TEST_F(RunnerStartup, LockLiesInTheProgramFolderWithoutRuntimeFolder) {
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(instanceLockPath(), home.programFolder() + "/Orvx4C.lock");
    InstanceLock first;
    EXPECT_TRUE(first.acquired());
    InstanceLock second;
    EXPECT_FALSE(second.acquired());
}

TEST(HeadlessInteraction, MessagesGoToTheErrorStreamAndQuestionsTakeFixedAnswers) {
    std::istringstream in("y\n");
    std::ostringstream err;
    HeadlessInteraction ui(false, in, err);
    ui.notify("一行目\r\n二行目", "仕訳", Icon::Information);
    EXPECT_EQ(err.str(), "仕訳: 一行目\n二行目\n");
    EXPECT_EQ(ui.ask("閉じてください。", "仕訳", Buttons::RetryCancel, kRetry), kCancel);
    EXPECT_EQ(ui.ask("続けますか？", "仕訳", Buttons::YesNo, kYes), kNo);
    EXPECT_EQ(ui.ask("了解", "t", Buttons::OK, kOK), kOK);
    EXPECT_EQ(in.tellg(), 0);  // nothing was read
}

TEST(HeadlessInteraction, TerminalQuestionsReadAnswersUntilInputEnds) {
    // An unknown answer is asked again; an empty line takes the default; at
    // the end of the input the fixed answer is taken.
    std::istringstream in("x\nY\n\n");
    std::ostringstream err;
    HeadlessInteraction ui(true, in, err);
    EXPECT_EQ(ui.ask("続けますか？", "仕訳", Buttons::YesNo, kNo), kYes);
    EXPECT_EQ(ui.ask("続けますか？", "仕訳", Buttons::YesNo, kNo), kNo);
    EXPECT_EQ(ui.ask("再試行しますか？", "仕訳", Buttons::RetryCancel, kRetry), kCancel);
    EXPECT_FALSE(ui.asks());
    EXPECT_NE(err.str().find("y はい / n いいえ *"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace orvx::autoexec
