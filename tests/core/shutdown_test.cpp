/*
 * Tests the client's exit sequence and database compaction. `ExitRoad` handles a close request in
 * this order: refuse silently while a job runs; ask one question about unsaved edits and reuse the
 * answer for every pending editor; stop on unsent records; unload; auto-delete; close the
 * database. The fixture builds a fresh database that quenta.ini names, opens `gDB` on it, and
 * records each auto-delete call. `S_CompactDatabase` must shrink the file in place, skip a locked
 * file without a message, and report other failures.
 */
#include "core/shutdown.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/schema.h"
#include "fake_client_host.h"
#include "support/settings_home.h"
#include "support/temp_dir.h"
#include "support/doubles.h"

using namespace orvx;
using namespace orvx::core;
using orvx::platform::db::Database;
using orvx::test::FakeClientHost;

namespace {

class ExitRoadTest : public ::testing::Test {
  protected:
    // DBPath in quenta.ini must name the same file `gDB` opens.
    void SetUp() override {
        dbPath = home.dir().file("orvx.db");
        createDatabaseFile(dbPath);
        home.writeIni("[Orvex4]\r\nDBPath=" + dbPath + "\r\n");
        gDB = Database::open(dbPath);
    }

    test::SettingsHome home;
    std::string dbPath;
    Database gDB;
    ScriptedInteraction ui;
    FakeClientHost host{ui};
    std::vector<int> autoDeletes;
    // The check inside fails the test if auto-delete runs after the database was closed; `atExit`
    // is recorded to show which rule ran.
    AutoDeleteMailFn autoDelete = [this](Database& db, std::uint8_t atExit) {
        EXPECT_TRUE(db.isOpen());
        autoDeletes.push_back(atExit);
    };
};

TEST_F(ExitRoadTest, OneAnswerServesEveryEditor) {
    struct Case {
        int answer;
        int expectSaves;
        bool closes;
    } cases[] = {{kYes, 1, true}, {kNo, 0, true}, {kCancel, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ScriptedInteraction script;
        FakeClientHost h(script);
        h.pending[PendingEditor::SortingFormat] = true;
        h.pending[PendingEditor::Account] = true;
        script.answers = {c.answer};
        Database db = Database::open(dbPath);
        ExitRoad road(h, db, script, autoDelete);

        EXPECT_EQ(road.MDIForm_QueryUnload(false), c.closes);
        // Asked once; the second window got the first answer.
        ASSERT_EQ(script.messages.size(), 1u);
        EXPECT_EQ(script.messages[0].text, "未更新のデータを更新しますか？");
        if (c.answer == kCancel) {
            // The first editor is asked with answer 0, meaning "ask the user"; after Cancel no
            // second editor is consulted.
            EXPECT_EQ(h.answersGiven, std::vector<int>{0});
            // Cancel stops before the unsent check; everything stays open.
            EXPECT_EQ(h.unsentChecks, 0);
            EXPECT_EQ(h.unloads, 0);
            EXPECT_TRUE(db.isOpen());
        } else {
            // The second editor receives the first editor's answer instead of 0, which is why only
            // one message appears.
            EXPECT_EQ(h.answersGiven, (std::vector<int>{0, c.answer}));
            EXPECT_EQ(h.saved[PendingEditor::SortingFormat], c.expectSaves);
            EXPECT_EQ(h.saved[PendingEditor::Account], c.expectSaves);
            EXPECT_EQ(h.saved[PendingEditor::MergeTemplate], 0);  // had no edits
            EXPECT_FALSE(db.isOpen());
        }
        db.close();
    }
}

TEST_F(ExitRoadTest, FinalStepsRunOnceInOrder) {
    ExitRoad road(host, gDB, ui, autoDelete);
    EXPECT_TRUE(road.MDIForm_QueryUnload(false));
    EXPECT_TRUE(road.finished());
    EXPECT_EQ(host.unsentChecks, 1);
    EXPECT_EQ(host.unloads, 1);
    // One call with 1: the exit's auto-delete rule runs exactly once.
    EXPECT_EQ(autoDeletes, std::vector<int>{1});  // the exit's rule only
    EXPECT_FALSE(gDB.isOpen());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(std::filesystem::exists(dbPath));

    // A second request is granted without doing anything again.
    EXPECT_TRUE(road.MDIForm_QueryUnload(false));
    EXPECT_EQ(host.unloads, 1);
    EXPECT_EQ(autoDeletes.size(), 1u);
}

TEST_F(ExitRoadTest, UnsentRecordsKeepTheClientOpen) {
    host.unsentTemplate = "お礼メール";
    ExitRoad road(host, gDB, ui, autoDelete);
    // A template still to send refuses the close and names it to the host; nothing is unloaded or
    // deleted.
    EXPECT_FALSE(road.MDIForm_QueryUnload(false));
    EXPECT_EQ(host.shownNotSent, std::vector<std::string>{"お礼メール"});
    EXPECT_EQ(host.unloads, 0);
    EXPECT_TRUE(autoDeletes.empty());
    EXPECT_TRUE(gDB.isOpen());
    EXPECT_FALSE(road.finished());
}

TEST_F(ExitRoadTest, RunningJobsRefuseSilently) {
    for (int which = 0; which < 2; ++which) {
        FakeClientHost h(ui);
        (which == 0 ? h.busy : h.mailCheck) = true;
        h.pending[PendingEditor::Account] = true;
        ExitRoad road(h, gDB, ui, autoDelete);
        EXPECT_FALSE(mnuFileExit_Click(h));
        EXPECT_FALSE(road.MDIForm_QueryUnload(false));
        // Both values of the close argument are refused, and no pending editor is asked.
        EXPECT_FALSE(road.MDIForm_QueryUnload(true));
        EXPECT_TRUE(h.answersGiven.empty());
        EXPECT_EQ(h.unsentChecks, 0);
    }
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(gDB.isOpen());
}

TEST_F(ExitRoadTest, ExitCommandSettlesEditsBeforeTheCloseRequest) {
    host.pending[PendingEditor::MergeTemplate] = true;
    ui.answers = {kNo};
    // The exit command settles the merge-template edit with No before any close request.
    ASSERT_TRUE(mnuFileExit_Click(host));
    // The close request that follows does not ask again.
    ExitRoad road(host, gDB, ui, autoDelete);
    // The close request that follows adds no question: the message and answer counts stay at one.
    EXPECT_TRUE(road.MDIForm_QueryUnload(true));
    EXPECT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(host.answersGiven.size(), 1u);

    FakeClientHost cancelled(ui);
    cancelled.pending[PendingEditor::SortingFormat] = true;
    ui.answers = {kCancel};
    EXPECT_FALSE(mnuFileExit_Click(cancelled));
}

TEST_F(ExitRoadTest, CompactionShrinksTheFileInPlace) {
    // Fill and empty a table so the file holds free pages.
    std::string big(200, 'x');
    gDB.beginTrans();
    // 400 rows are committed, and then every row but `_main` is deleted, leaving free pages; the
    // connection closes before compaction.
    for (int i = 0; i < 400; ++i)
        gDB.execute("INSERT INTO [ACCOUNT] ([ACCOUNT_ID], [SIMEI]) VALUES (?1, ?2)",
                    {"a" + std::to_string(i), big.substr(0, 20)});
    gDB.commitTrans();
    gDB.execute("DELETE FROM [ACCOUNT] WHERE [ACCOUNT_ID] <> '_main'");
    gDB.close();
    struct stat before {};
    ASSERT_EQ(::stat(dbPath.c_str(), &before), 0);

    EXPECT_TRUE(S_CompactDatabase(dbPath, ui));
    struct stat after {};
    ASSERT_EQ(::stat(dbPath.c_str(), &after), 0);
    EXPECT_LT(after.st_size, before.st_size);
    // The same inode proves the file was rewritten in place rather than replaced by a new one.
    EXPECT_EQ(after.st_ino, before.st_ino);  // the same file, never replaced
    EXPECT_TRUE(ui.messages.empty());
    // Nothing is left beside it.
    int files = 0;
    // Only the database file remains in the folder, so compaction left no temporary or backup file
    // beside it.
    for (auto& e : std::filesystem::directory_iterator(home.dir().path()))
        if (e.is_regular_file()) ++files;
    EXPECT_EQ(files, 1);
    EXPECT_EQ(Database::open(dbPath).tableNames().size(), 5u);
}

TEST_F(ExitRoadTest, CompactionOfALockedFileIsSkippedSilently) {
    // Another connection's open write transaction holds the lock, so compaction returns false and
    // shows nothing.
    Database other = Database::open(dbPath);
    other.beginTrans();
    other.execute("UPDATE [ACCOUNT] SET [SIMEI] = 'x'");
    EXPECT_FALSE(S_CompactDatabase(dbPath, ui));
    EXPECT_TRUE(ui.messages.empty());
    other.rollback();
}

TEST_F(ExitRoadTest, CompactionFailureIsReported) {
    // The temporary `TempDir` is destroyed at the end of this statement, so the path names a file
    // in a removed folder.
    std::string notDb = test::TempDir().file("x");  // removed folder: missing file
    std::string text = home.dir().write("notes.mdb", "this is not a database file at all");
    for (const std::string& p : {notDb, text}) {
        ScriptedInteraction script;
        EXPECT_FALSE(S_CompactDatabase(p, script));
        ASSERT_EQ(script.messages.size(), 1u);
        EXPECT_EQ(script.messages[0].text, "MDBの最適化に失敗しました。");
        EXPECT_EQ(script.messages[0].title, "Orvelle4");
        EXPECT_EQ(script.messages[0].icon, Icon::Critical);
    }
    // A failed compaction leaves the non-database file's contents untouched.
    EXPECT_EQ(test::readFile(text), "this is not a database file at all");
}

}  // namespace
