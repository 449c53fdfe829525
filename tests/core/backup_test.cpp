/*
 * Tests the backup and restore menu handler mnuBackUpSub_Click against a real data store file in a
 * temporary settings home. Menu index 0 backs up and index 1 restores. Scripted answers, a fake
 * file dialog and a fake client host take the parts of the user and of the rest of the program.
 * Each test queues the paths the dialog returns and the answers to its questions, runs the
 * handler, and then checks several things: the files on disk, whether the connection is still
 * open, the dialog requests, and the messages shown. A restore must either replace the store's
 * contents or leave its bytes unchanged, and it must never leave extra files beside the store.
 */
#include "core/backup.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>

#include "core/schema.h"
#include "core/settings.h"
#include "fake_client_host.h"
#include "support/settings_home.h"
#include "support/temp_dir.h"
#include "support/doubles.h"

using namespace orvx;
using namespace orvx::core;
using orvx::platform::db::Database;
using orvx::test::FakeClientHost;
using orvx::test::FakeFileDialog;

namespace {

class BackupTest : public ::testing::Test {
  protected:
    // The store file must exist, and the settings file must name it, before gDB opens it, so the
    // handler and the test work on the same file. The later expectation {_main, shop1} shows that
    // the created file already holds _main before shop1 is added here.
    void SetUp() override {
        dbPath = home.dir().file("orvx.db");
        createDatabaseFile(dbPath);
        home.writeIni("[Orvex4]\r\nDBPath=" + dbPath + "\r\n");
        gDB = Database::open(dbPath);
        addAccount("shop1");
    }
    void addAccount(const std::string& id) {
        gDB.execute("INSERT INTO [ACCOUNT] ([ACCOUNT_ID]) VALUES (?1)", {id});
    }
    // Sorting by id gives a stable order, so results can be compared with plain vectors.
    std::vector<std::string> accounts() {
        std::vector<std::string> ids;
        auto rs = gDB.openRecordset("SELECT [ACCOUNT_ID] FROM [ACCOUNT] ORDER BY [ACCOUNT_ID]");
        for (; !rs.eof(); rs.moveNext()) ids.push_back(rs.text("ACCOUNT_ID"));
        return ids;
    }
    // Files in the data store's folder besides the store itself.
    std::vector<std::string> leftovers() {
        std::vector<std::string> out;
        // Only regular files count, and .dat names are skipped, so any name listed here is a file
        // that a backup or restore left beside the store.
        for (auto& e : std::filesystem::directory_iterator(home.dir().path()))
            if (e.is_regular_file() && e.path().string() != dbPath &&
                e.path().extension() != ".dat")
                out.push_back(e.path().filename().string());
        return out;
    }
    // Only one path is queued, so a second dialog shown during the same call gets no path. Answers
    // already queued in ui are taken by the handler's questions in order.
    void backUp(const std::string& target) {
        dialog.paths = {target};
        mnuBackUpSub_Click(0, host, gDB, dialog, ui);
    }
    // The confirm answer goes to the restore question, which the handler asks first.
    void restore(const std::string& source, int confirm = kYes) {
        dialog.paths = {source};
        ui.answers.push_back(confirm);
        mnuBackUpSub_Click(1, host, gDB, dialog, ui);
    }

    test::SettingsHome home;
    test::TempDir out;
    std::string dbPath;
    Database gDB;
    ScriptedInteraction ui;
    // The host shares ui with the handler, so its questions about pending edits take answers from
    // the same queue, after the restore question.
    FakeClientHost host{ui};
    FakeFileDialog dialog;
};

TEST_F(BackupTest, BackupThenRestoreRoundTrip) {
    // A chosen name without extension becomes name.dat.
    backUp(out.file("monday"));
    const std::string file = out.file("monday.dat");
    ASSERT_TRUE(std::filesystem::exists(file)) << ::testing::PrintToString(ui.texts());
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(F_GetSetting(SettingKind::SavePathB, ""), out.file("monday"));
    EXPECT_TRUE(gDB.isOpen());
    // The host's backup flag is set before the copy and cleared after it, and the connection stays
    // open throughout.
    EXPECT_EQ(host.backupFlags, (std::vector<bool>{true, false}));
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(dialog.requests[0].title, "データの退避");
    EXPECT_EQ(dialog.requests[0].fileName, kBackupFileName);

    // Work goes on after the backup, then the backup comes back.
    gDB.execute("DELETE FROM [ACCOUNT] WHERE [ACCOUNT_ID] = 'shop1'");
    addAccount("shop2");
    // A pending account editor makes the restore ask the second question in the expected texts and
    // save that editor exactly once, before the store is replaced.
    host.pending[PendingEditor::Account] = true;
    restore(file);

    EXPECT_TRUE(gDB.isOpen());
    // shop2 is gone and shop1 is back, so the store's contents were fully replaced by the
    // backup's.
    EXPECT_EQ(accounts(), (std::vector<std::string>{"_main", "shop1"}));
    EXPECT_EQ(host.unloads, 1);
    EXPECT_EQ(host.saved[PendingEditor::Account], 1);  // settled before the file changed
    EXPECT_EQ(host.mailCheckResets, 1);
    EXPECT_TRUE(leftovers().empty()) << ::testing::PrintToString(leftovers());
    ASSERT_EQ(dialog.requests.size(), 2u);
    // The restore dialog starts from the last chosen file.
    EXPECT_EQ(dialog.requests[1].title, "データの復元");
    // The restore dialog offers the name saved in SavePathB ("monday"), not the written file name
    // monday.dat.
    EXPECT_EQ(dialog.requests[1].fileName, "monday");
    EXPECT_TRUE(dialog.requests[1].fileMustExist);
    std::vector<std::string> expected = {"データを復元しますか？",
                                         "未更新のデータを更新しますか？"};
    EXPECT_EQ(ui.texts(), expected);
    // The status line ends empty once the restore has finished.
    EXPECT_EQ(ui.statuses.back(), "");
}

// Choosing "old" makes the handler add .dat, which names a file that already exists. Cancel at the
// overwrite question shows the dialog again, and that second dialog has no queued path left.
TEST_F(BackupTest, ExistingNameWithAddedExtensionAsksFirst) {
    const std::string existing = out.write("old.dat", "keep me");
    // Cancel shows the dialog again; the second choice is cancelled too.
    ui.answers = {kCancel};
    backUp(out.file("old"));
    EXPECT_EQ(test::readFile(existing), "keep me");
    // Two requests are the first dialog and the one shown again after Cancel.
    EXPECT_EQ(dialog.requests.size(), 2u);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, existing + "は既に存在しています。\r\n上書きしますか？");
    // The question is the program's own also for an existing file chosen
    // with its extension; the file dialog asks nothing.
    EXPECT_FALSE(dialog.requests[0].overwritePrompt);
    ui.messages.clear();
    dialog.requests.clear();
    ui.answers = {kCancel};
    backUp(existing);
    EXPECT_EQ(test::readFile(existing), "keep me");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, existing + "は既に存在しています。\r\n上書きしますか？");

    ui.messages.clear();
    dialog.requests.clear();
    // OK at the overwrite question replaces the old text file with a copy that holds every restore
    // table.
    ui.answers = {kOK};
    backUp(out.file("old"));
    EXPECT_NE(test::readFile(existing), "keep me");
    EXPECT_EQ(F_CheckTables(existing, restoreTableNames()), true);
}

// Each bad source must produce exactly two messages: the restore question, then a refusal titled
// データ復元. This shows the source is checked before any pending-edit question and before the host
// unloads anything.
TEST_F(BackupTest, RefusedRestoresLeaveTheDatabaseUntouched) {
    // A database with four of the five tables, one with a table named in
    // other letters, a file that is no database, and a damaged copy.
    const std::string fourTables = out.file("four.dat");
    {
        Database d = Database::create(fourTables);
        createSchema(d);
        d.execute("DROP TABLE [SENDTMPL]");
    }
    const std::string lowerCase = out.file("lower.dat");
    {
        Database d = Database::create(lowerCase);
        createSchema(d);
        // The two renames leave the table stored as lower-case siwake, which the exact-name table
        // check refuses.
        d.execute("ALTER TABLE [SIWAKE] RENAME TO [siwake_x]");
        d.execute("ALTER TABLE [siwake_x] RENAME TO [siwake]");
    }
    // 4096 bytes of 'x' are not an SQLite file, so this source gets the unrecognized-format
    // message rather than the wrong-file one.
    const std::string text = out.write("text.dat", std::string(4096, 'x'));
    const std::string damaged = out.file("damaged.dat");
    {
        Database d = Database::create(damaged);
        createSchema(d);
        d.beginTrans();
        // 300 rows inside one transaction grow the file past three 4096-byte pages, which the
        // assertion below checks.
        for (int i = 0; i < 300; ++i)
            d.execute("INSERT INTO [ACCOUNT] ([ACCOUNT_ID], [SIMEI]) VALUES (?1, 'abcdefghij')",
                      {"id" + std::to_string(i)});
        d.commitTrans();
    }
    {
        // Overwrite a page in the middle with noise.
        std::string bytes = test::readFile(damaged);
        ASSERT_GT(bytes.size(), 3 * 4096u);
        // Bytes 8292 through 12287, the rest of the third page, get the low byte of their own
        // offset. The copy still opens but fails the table check, so it gets the wrong-file
        // message.
        for (std::size_t i = 2 * 4096 + 100; i < 3 * 4096; ++i) bytes[i] = static_cast<char>(i);
        out.write("damaged.dat", bytes);
    }

    struct Case {
        std::string file;
        std::string message;
    } cases[] = {
        {fourTables, "ファイルが異なります。"},
        {lowerCase, "ファイルが異なります。"},
        {text, "データベースの形式を認識できません。"},
        {damaged, "ファイルが異なります。"},
    };
    // The whole store is read as bytes, so any write during a refused restore, even a partial one,
    // would show up.
    const std::string before = test::readFile(dbPath);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ui.messages.clear();
        // The pending editor is set again in every round, yet unloads stay at 0, because each
        // refusal comes before any pending edits are settled.
        host.pending[PendingEditor::Account] = true;
        restore(c.file);
        ASSERT_EQ(ui.messages.size(), 2u) << ::testing::PrintToString(ui.texts());
        EXPECT_EQ(ui.messages[1].text, c.message);
        EXPECT_EQ(ui.messages[1].title, "データ復元");
        EXPECT_EQ(host.unloads, 0);
        EXPECT_TRUE(gDB.isOpen());
        EXPECT_EQ(test::readFile(dbPath), before);
        EXPECT_TRUE(leftovers().empty()) << ::testing::PrintToString(leftovers());
    }
    EXPECT_EQ(accounts(), (std::vector<std::string>{"_main", "shop1"}));
}

TEST_F(BackupTest, CancelAtTheQuestionsChangesNothing) {
    backUp(out.file("b.dat"));
    // "later" exists only in the live store, so it still being there shows that no restore
    // happened.
    addAccount("later");
    const std::string before = test::readFile(dbPath);

    restore(out.file("b.dat"), kNo);  // "データを復元しますか？" No
    host.pending[PendingEditor::SortingFormat] = true;
    // The first answer goes to the restore question and the second to the pending-edit question.
    // Cancel there stops the restore before the host unloads.
    ui.answers = {kYes, kCancel};  // restore Yes, pending edits Cancel
    dialog.paths = {out.file("b.dat")};
    dialog.requests.clear();
    mnuBackUpSub_Click(1, host, gDB, dialog, ui);

    EXPECT_EQ(host.unloads, 0);
    EXPECT_EQ(test::readFile(dbPath), before);
    EXPECT_TRUE(gDB.isOpen());
    EXPECT_EQ(accounts(), (std::vector<std::string>{"_main", "later", "shop1"}));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(BackupTest, TheDatabaseFileItselfIsRefused) {
    const std::string before = test::readFile(dbPath);
    // The link is another name for the store itself, so a backup written through it would
    // overwrite the store.
    std::filesystem::create_symlink(dbPath, out.file("link.dat"));
    ui.answers = {kOK};  // overwrite the existing name
    backUp(out.file("link.dat"));
    restore(dbPath);
    // Messages 0 and 2 are the overwrite and restore questions. Messages 1 and 3 are the refusals,
    // which shows that both paths are compared as the same file rather than as text.
    ASSERT_EQ(ui.messages.size(), 4u);
    EXPECT_EQ(ui.messages[1].title, "データ退避");
    EXPECT_EQ(ui.messages[3].title, "データ復元");
    EXPECT_EQ(test::readFile(dbPath), before);
    EXPECT_TRUE(gDB.isOpen());
}

// A running mail check or a busy host blocks both menu indexes. Only the single message is shown,
// no dialog opens, and the backup flag is never touched.
TEST_F(BackupTest, RefusedWhileAJobRuns) {
    struct Case {
        bool mailCheck;
        bool busy;
        std::string text;
    } cases[] = {
        {true, false, "新着メールをチェック中です。\r\nチェックが終了してから更新してください。"},
        {false, true, "処理中です。\r\n処理が終了してから実行してください。"},
    };
    for (const auto& c : cases) {
        for (int index = 0; index < 2; ++index) {
            // A fresh script and host for each round keep answers and counters from leaking
            // between cases.
            ScriptedInteraction script;
            FakeClientHost h(script);
            h.mailCheck = c.mailCheck;
            h.busy = c.busy;
            FakeFileDialog d;
            mnuBackUpSub_Click(index, h, gDB, d, script);
            EXPECT_EQ(script.texts(), std::vector<std::string>{c.text});
            EXPECT_TRUE(d.requests.empty());
            EXPECT_TRUE(h.backupFlags.empty());
        }
    }
}

// Another program (the runner) keeps the data store open for its whole run:
// its writes after a replacement would go to the old, unlinked file. The
// restore is refused while it holds the file, and goes ahead once it ends.
TEST_F(BackupTest, RestoreWaitsForEveryOtherProgramToLetGoOfTheStore) {
    backUp(out.file("b.dat"));
    addAccount("later");
    const std::string before = test::readFile(dbPath);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets the store open read-write as its descriptor 3, so a separate process holds
    // the file for as long as it sleeps.
    posix_spawn_file_actions_addopen(&actions, 3, dbPath.c_str(), O_RDWR, 0);
    const char* argv[] = {"sleep", "60", nullptr};
    pid_t holder = -1;
    ASSERT_EQ(posix_spawnp(&holder, "sleep", &actions, nullptr, const_cast<char**>(argv), environ),
              0);
    posix_spawn_file_actions_destroy(&actions);
    // Reap kills and waits for the child when the test leaves this scope, including an early
    // return from a failed ASSERT. end() sets pid to -1, so a second call does nothing.
    struct Reap {
        pid_t pid;
        void end() {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
                pid = -1;
            }
        }
        ~Reap() { end(); }
    } reap{holder};
    // The child has the file open once its descriptor 3 names it.
    const std::string fd3 = "/proc/" + std::to_string(holder) + "/fd/3";
    // The poll runs up to 500 times with a 10 ms wait, about five seconds in all, for the child to
    // open the file.
    for (int i = 0; i < 500 && !std::filesystem::exists(fd3); ++i) ::usleep(10000);
    ASSERT_TRUE(std::filesystem::exists(fd3));

    const std::string busy =
        "データベースを他のプログラム（Orvx4C など）が使用中です。\r\n"
        "そのプログラムが終了してから復元してください。";
    ui.messages.clear();
    // Retry checks again while the child still holds the file, so the busy message appears twice
    // before Cancel ends the restore.
    ui.answers = {kYes, kRetry, kCancel};  // restore Yes, still in use: Retry, then Cancel
    dialog.paths = {out.file("b.dat")};
    mnuBackUpSub_Click(1, host, gDB, dialog, ui);
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"データを復元しますか？", busy, busy}));
    EXPECT_EQ(ui.messages.back().title, "データ復元");
    EXPECT_EQ(host.unloads, 0);
    EXPECT_TRUE(test::readFile(dbPath) == before);
    EXPECT_TRUE(gDB.isOpen());
    EXPECT_TRUE(leftovers().empty()) << ::testing::PrintToString(leftovers());

    // With the holder gone, the same restore asks only its first question and brings back the
    // backup's accounts.
    reap.end();
    ui.messages.clear();
    restore(out.file("b.dat"));
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"データを復元しますか？"}));
    EXPECT_EQ(accounts(), (std::vector<std::string>{"_main", "shop1"}));
}

TEST_F(BackupTest, CheckTablesComparesNamesExactly) {
    EXPECT_TRUE(F_CheckTables(dbPath, restoreTableNames()));
    EXPECT_TRUE(F_CheckTables(dbPath, {"ACCOUNT"}));
    // The lower-case "account" fails even though "ACCOUNT" exists, so every listed name must match
    // exactly.
    EXPECT_FALSE(F_CheckTables(dbPath, {"ACCOUNT", "account"}));
    EXPECT_FALSE(F_CheckTables(dbPath, {"NOTHING"}));
    // A source that does not exist raises orvx::Error rather than returning false.
    EXPECT_THROW(F_CheckTables(out.file("missing.dat"), {"ACCOUNT"}), orvx::Error);
}

}  // namespace
