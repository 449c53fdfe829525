/*
 * Tests installation by `runSetup` and by the orvx-setup program. The fixture points ORVX_HOME and
 * XDG_CONFIG_HOME into a temporary folder. Setup must create the program folder and its subfolders
 * as 0700, and quenta.ini and the database as 0600. The database must have five tables and a
 * `_main` account. A second run keeps the database and any setting that has a value, and restores
 * missing folders. A relative home variable is refused before anything is written, and each
 * failing step raises its own error number.
 */
#include "core/setup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "core/settings.h"
#include "platform/db/database.h"
#include "support/error_of.h"
#include "support/settings_home.h"
#include "support/temp_dir.h"

using namespace orvx::core;
using orvx::platform::db::Database;

namespace {

// Returns only the permission bits; a path that cannot be stat'ed yields 0, which fails every mode
// check.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

class SetupTest : public ::testing::Test {
  protected:
    orvx::test::TempDir dir;
    // Members initialise in declaration order, so `dir` exists before `prog` is built from it, and
    // `prog` before `home` exports it.
    std::string prog = dir.file("data/orvx");
    orvx::test::ScopedEnv home{"ORVX_HOME", prog};
    orvx::test::ScopedEnv config{"XDG_CONFIG_HOME", dir.file("config")};
};

}  // namespace

TEST_F(SetupTest, CreatesFolderSettingsAndDatabaseOnce) {
    SetupReport r = runSetup();
    EXPECT_TRUE(r.databaseCreated);
    EXPECT_EQ(r.dbPath, prog + "/Orvelle4.db");
    EXPECT_EQ(modeOf(prog), 0700u);
    EXPECT_EQ(modeOf(prog + "/quenta.ini"), 0600u);
    EXPECT_EQ(modeOf(r.dbPath), 0600u);
    for (auto sub : {"/attach", "/log", "/sendbox", "/uidl"})
        EXPECT_EQ(modeOf(prog + sub), 0700u) << sub;
    // LogPath is stored with a trailing slash, while UidlPath is stored without one.
    EXPECT_EQ(F_GetSetting(SettingKind::DBPath, ""), r.dbPath);
    EXPECT_EQ(F_GetSetting(SettingKind::LogPath, ""), prog + "/log/");
    EXPECT_EQ(F_GetSetting(SettingKind::UidlPath, ""), prog + "/uidl");

    Database db = Database::open(r.dbPath);
    EXPECT_EQ(db.tableNames().size(), 5u);
    EXPECT_EQ(db.openRecordset("SELECT ACCOUNT_ID FROM ACCOUNT").text("ACCOUNT_ID"), "_main");
    db.execute("INSERT INTO SIWAKE (FMT_NAME) VALUES ('keep me')");
    db.close();

    // A second run keeps the database and every setting that has a value.
    ASSERT_TRUE(S_WriteIniString(kSettingsSection, "SendBox", "/elsewhere/box"));
    std::filesystem::remove_all(prog + "/uidl");
    SetupReport again = runSetup();
    EXPECT_FALSE(again.databaseCreated);
    EXPECT_EQ(F_GetSetting(SettingKind::SendBox, ""), "/elsewhere/box");
    EXPECT_TRUE(std::filesystem::is_directory(prog + "/uidl"));
    Database reopened = Database::open(r.dbPath);
    // The row inserted before the rerun is still there, so the database was reopened, not
    // recreated.
    EXPECT_EQ(reopened.openRecordset("SELECT COUNT(*) AS N FROM SIWAKE").field("N").integer(), 1);
}

TEST_F(SetupTest, ProgramRunsFromTheCommandLine) {
    // ORVX_BINARY_DIR comes from the build; the test skips rather than fails when the tool is
    // absent.
    std::string exe = std::string(ORVX_BINARY_DIR) + "/orvx-setup";
    if (!std::filesystem::exists(exe)) GTEST_SKIP() << "orvx-setup not built";
    EXPECT_EQ(std::system((exe + " > " + dir.file("out.txt") + " 2>&1").c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(prog + "/Orvelle4.db"));
    EXPECT_EQ(std::system((exe + " > " + dir.file("out2.txt") + " 2>&1").c_str()), 0);
    // On the second run the tool's output reports the existing database.
    EXPECT_NE(orvx::test::readFile(dir.file("out2.txt")).find("既存のデータベース"),
              std::string::npos);
}

// A relative HOME (or ORVX_HOME) would put the installation under the
// folder the program happens to start in: it is refused by name.
TEST_F(SetupTest, RelativeHomeIsRefusedAndNothingIsWritten) {
    std::string exe = std::string(ORVX_BINARY_DIR) + "/orvx-setup";
    if (!std::filesystem::exists(exe)) GTEST_SKIP() << "orvx-setup not built";
    struct Case {
        const char* env;
        const char* variable;
    } cases[] = {{"env -u ORVX_HOME -u XDG_DATA_HOME HOME=relhome", "HOME"},
                 {"ORVX_HOME=relorvx", "ORVX_HOME"}};
    for (const auto& c : cases) {
        const std::string out = dir.file("refused.txt");
        // Running from inside `dir` means a relative home would be created there, which the checks
        // at the end of the loop rule out.
        const int rc = std::system(
            ("cd " + dir.str() + " && " + c.env + " " + exe + " > " + out + " 2>&1").c_str());
        // `std::system` returns a wait status, so WEXITSTATUS extracts the tool's exit code.
        EXPECT_NE(WEXITSTATUS(rc), 0) << c.env;
        EXPECT_NE(orvx::test::readFile(out).find("環境変数 " + std::string(c.variable) +
                                                 " が相対パスです。"),
                  std::string::npos)
            << orvx::test::readFile(out);
        EXPECT_FALSE(std::filesystem::exists(dir.file("relhome"))) << c.env;
        EXPECT_FALSE(std::filesystem::exists(dir.file("relorvx"))) << c.env;
    }
}

// Each failing step raises its numbered error: a program folder that cannot
// be made (a file stands in its way), and a database that cannot be created
// (DBPath names a file in a folder where none can be made).
TEST_F(SetupTest, FailedStepsRaiseTheirNumbers) {
    // A plain file named "data" makes creating "data/orvx" fail.
    dir.write("data", "");
    EXPECT_EQ(orvx::test::errorOf([] { runSetup(); }), kErrSetupFolder);
    std::filesystem::remove(dir.file("data"));
    // DBPath points under /proc, where the database file cannot be created, while the folder step
    // succeeds.
    dir.write("data/orvx/quenta.ini", "[Orvex4]\r\nDBPath=/proc/orvx-setup-test.db\r\n");
    EXPECT_EQ(orvx::test::errorOf([] { runSetup(); }), kErrSetupDatabase);
}
