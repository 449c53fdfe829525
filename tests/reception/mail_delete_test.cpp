/*
 * Checks mail deletion against a real database file whose MAILDATA rows each record one attachment
 * file in a temporary folder. The fixture builds a fresh database and folder for each test and
 * adds rows through add(). ids() and file() then read back what remains, so every test checks rows
 * and files together. Deletion by selection, delete-all and the age rule driven by the AutoDelete
 * setting are covered, along with their rollback when a trigger refuses one row.
 */
#include "reception/mail_delete.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/schema.h"
#include "core/settings.h"
#include "support/settings_home.h"
#include "support/temp_dir.h"
#include "support/doubles.h"

namespace orvx::reception {
namespace {

namespace db = platform::db;
namespace fs = std::filesystem;

struct StoredMail : ::testing::Test {
    test::SettingsHome home;
    test::TempDir dir;
    std::string folder = dir.file("attach");
    db::Database database;
    ScriptedInteraction ui;
    StoredMail() {
        fs::create_directories(folder);
        core::createDatabaseFile(dir.file("orvx.db"));
        database = db::Database::open(dir.file("orvx.db"));
    }
    // A mail with one stored attachment file named after its id.
    MailKey add(const std::string& id, std::optional<long> dlDate = 20260301) {
        // The file's name and content are both the id, and ATTACH pairs its stored path with a
        // display name, split by a semicolon.
        const std::string file = dir.write("attach/" + id, id);
        // The apostrophe in the sender checks that keys containing quotes still match; the id also
        // supplies the seconds, so every key differs.
        const MailKey k{"2026-03-01 10:00:" + id, "O'Shop <" + id + "@x>", "<" + id + "@x>"};
        database.execute(
            "INSERT INTO MAILDATA (RECV_DATE, FROM_NAME, MESS_ID, MAIL_ID, ATTACH, DL_DATE) "
            "VALUES (?1, ?2, ?3, 'm', ?4, ?5)",
            {db::Value(k.recvDate), db::Value(k.fromName), db::Value(k.messId),
             db::Value(file + ";" + id + ".pdf"),
             dlDate ? db::Value(*dlDate) : db::Value(nullptr)});
        return k;
    }
    std::vector<std::string> ids() {
        std::vector<std::string> out;
        db::Recordset rs = database.openRecordset("SELECT MESS_ID FROM MAILDATA ORDER BY MESS_ID");
        for (; !rs.eof(); rs.moveNext()) out.push_back(rs.text("MESS_ID"));
        return out;
    }
    bool file(const std::string& id) { return fs::exists(folder + "/" + id); }
};

TEST_F(StoredMail, SelectedMailsGoWithTheirFilesAfterTheCheckEnds) {
    std::vector<MailKey> keys;
    for (const char* id : {"10", "20", "30", "40", "50"}) keys.push_back(add(id));
    int checks = 3;
    const int n = deleteSelectedMails(database, {keys[1], keys[4]}, folder, ui, [&] {
        EXPECT_FALSE(database.inTransaction());
        // Post-decrement gives true for 3, 2 and 1 and false at 0, so the wait pumps the
        // interaction three times before anything is deleted.
        return checks-- > 0;
    });
    EXPECT_EQ(n, 2);
    EXPECT_EQ(ui.pumps, 3);
    EXPECT_EQ(ids(), (std::vector<std::string>{"<10@x>", "<30@x>", "<40@x>"}));
    EXPECT_FALSE(file("20"));
    EXPECT_FALSE(file("50"));
    EXPECT_TRUE(file("10") && file("30") && file("40"));
}

TEST_F(StoredMail, AFailedDeletionKeepsEveryMailAndFile) {
    const MailKey a = add("10"), b = add("20");
    // Only <20@x> is refused, so deleting the pair fails partway; the checks below show that
    // nothing at all is removed.
    database.execute(
        "CREATE TRIGGER refuse BEFORE DELETE ON MAILDATA WHEN OLD.MESS_ID = '<20@x>' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(deleteSelectedMails(database, {a, b}, folder, ui, nullptr), orvx::Error);
    EXPECT_EQ(ids().size(), 2u);
    EXPECT_TRUE(file("10") && file("20"));
    EXPECT_FALSE(database.inTransaction());
}

TEST_F(StoredMail, DeleteAllRemovesOnlyRecordedFilesOfTheAttachmentFolder) {
    add("10");
    add("20");
    // No row records notes.txt, so it must survive: files are removed by their recorded paths, not
    // by emptying the folder.
    const std::string stranger = dir.write("attach/notes.txt", "keep");
    core::S_SaveSetting(core::SettingKind::AttachPath, folder);
    EXPECT_EQ(S_DeleteAllMail(database, ui, nullptr), 2);
    EXPECT_TRUE(ids().empty());
    EXPECT_FALSE(file("10") || file("20"));
    EXPECT_TRUE(fs::exists(stranger));
}

TEST_F(StoredMail, DeleteAllWithoutAttachPathDeletesNoFile) {
    add("10");
    EXPECT_EQ(S_DeleteAllMail(database, ui, nullptr), 1);
    EXPECT_TRUE(ids().empty());
    EXPECT_TRUE(file("10"));
}

TEST_F(StoredMail, AgeRuleByTheSetting) {
    FakeClock clock(fromLocal(2026, 3, 31, 9));
    // With a count of 30 the cutoff is 20260301 and only rows dated before it go: mail 30
    // (20260228) is deleted while mail 20 (20260301) stays. A0 moves the cutoff to today, and "0"
    // without A deletes nothing.
    struct Case {
        const char* value;
        // A plain count acts only when this is 0; an A-prefixed count acts for 0 and 1 alike.
        std::uint8_t atExit;
        std::vector<std::string> left;
    } cases[] = {
        {"0", 0, {"<10@x>", "<20@x>", "<30@x>", "<40@x>"}},
        {"0", 1, {"<10@x>", "<20@x>", "<30@x>", "<40@x>"}},
        {"30", 0, {"<10@x>", "<20@x>", "<40@x>"}},
        {"30", 1, {"<10@x>", "<20@x>", "<30@x>", "<40@x>"}},
        {"A30", 1, {"<10@x>", "<20@x>", "<40@x>"}},
        {"A30", 0, {"<10@x>", "<20@x>", "<40@x>"}},
        {"A0", 1, {"<10@x>", "<40@x>"}},
        {"A-5", 1, {"<10@x>", "<40@x>"}},  // today's mail is never deleted by age
    };
    core::S_SaveSetting(core::SettingKind::AttachPath, folder);
    for (const Case& c : cases) {
        database.execute("DELETE FROM MAILDATA");
        add("10", 20260331);      // today
        add("20", 20260301);      // 30 days ago
        add("30", 20260228);      // 31 days ago
        add("40", std::nullopt);  // no receive day
        core::S_SaveSetting(core::SettingKind::AutoDelete, c.value);
        S_AutoDeleteMail(database, c.atExit, clock);
        EXPECT_EQ(ids(), c.left) << c.value << " " << int(c.atExit);
        for (const char* id : {"10", "20", "30", "40"})
            EXPECT_EQ(file(id), std::find(c.left.begin(), c.left.end(),
                                          std::string("<") + id + "@x>") != c.left.end())
                << c.value << " file " << id;
    }
}

TEST_F(StoredMail, AgeRuleFailureIsRolledBackWhole) {
    FakeClock clock(fromLocal(2026, 3, 31, 9));
    add("20", 20260101);
    add("30", 20260102);
    database.execute(
        "CREATE TRIGGER refuse BEFORE DELETE ON MAILDATA WHEN OLD.MESS_ID = '<30@x>' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    core::S_SaveSetting(core::SettingKind::AutoDelete, "A14");
    // Both mails are older than the cutoff, but one is refused, so the call reports -1 instead of
    // throwing and shows no message.
    EXPECT_EQ(S_AutoDeleteMail(database, 1, clock), -1);
    EXPECT_EQ(ids().size(), 2u);
    EXPECT_TRUE(file("20") && file("30"));
    EXPECT_TRUE(ui.messages.empty());
}

// The result is the local day as yyyymmdd, counted back by calendar days. One day back from
// 2026-03-01 00:05 gives 20260228, from 2024-03-01 23:00 it gives the leap day, and 14 days back
// crosses into the previous year.
TEST(AutoDeleteCutoff, CountsCalendarDays) {
    EXPECT_EQ(autoDeleteCutoff(fromLocal(2026, 3, 1, 0, 5), 1), 20260228);
    EXPECT_EQ(autoDeleteCutoff(fromLocal(2024, 3, 1, 23), 1), 20240229);
    EXPECT_EQ(autoDeleteCutoff(fromLocal(2026, 1, 10), 14), 20251227);
    EXPECT_EQ(autoDeleteCutoff(fromLocal(2026, 1, 10), 0), 20260110);
}

}  // namespace
}  // namespace orvx::reception
