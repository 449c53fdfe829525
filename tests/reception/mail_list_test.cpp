/*
 * Checks the mail list on a fresh database: setting the journal flag by key, loading list rows and
 * reading one mail's body or attachments. It also checks the pure text helpers that shape those
 * values for display. setJrnlFlag reports, key by key, which mails it found, and it changes all of
 * them or none.
 */
#include "reception/mail_list.h"

#include <gtest/gtest.h>

#include "core/schema.h"
#include "support/temp_dir.h"

namespace orvx::reception {
namespace {

namespace db = platform::db;

struct MailDb : ::testing::Test {
    test::TempDir dir;
    db::Database database;
    MailDb() {
        core::createDatabaseFile(dir.file("orvx.db"));
        database = db::Database::open(dir.file("orvx.db"));
    }
    MailKey add(const std::string& date, const std::string& from, const std::string& id,
                int flag = 0) {
        database.execute(
            "INSERT INTO MAILDATA (RECV_DATE, FROM_NAME, TO_NAME, SUBJECT, BODY, MESS_ID, MAIL_ID, "
            "JRNL_FLG) VALUES (?1, ?2, 'shop@example.jp', 's', 'b', ?3, 'shop@example.jp', ?4)",
            {db::Value(date), db::Value(from), db::Value(id), db::Value(flag)});
        return MailKey{date, from, id};
    }
    std::vector<int> flags() {
        std::vector<int> out;
        db::Recordset rs =
            database.openRecordset("SELECT JRNL_FLG FROM MAILDATA ORDER BY RECV_DATE");
        for (; !rs.eof(); rs.moveNext()) out.push_back(static_cast<int>(rs.number("JRNL_FLG")));
        return out;
    }
};

TEST_F(MailDb, MarksAreSetByKeyInOneTransaction) {
    // Quotes in the sender and message id must not break the match. `gone` names no stored row, so
    // its result is false while a and b report true.
    const MailKey a = add("2026-03-01 10:00:00", "O'Brien <ob@example.jp>", "<q'1@x>");
    const MailKey b = add("2026-03-02 10:00:00", "shop@example.jp", "<2@x>");
    const MailKey c = add("2026-03-03 10:00:00", "shop@example.jp", "<3@x>", 1);
    const MailKey gone{"2026-03-04 10:00:00", "shop@example.jp", "<4@x>"};
    EXPECT_EQ(setJrnlFlag(database, {a, gone, b}, 1), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(flags(), (std::vector<int>{1, 1, 1}));
    setJrnlFlag(database, {c}, 0);
    EXPECT_EQ(flags(), (std::vector<int>{1, 1, 0}));

    // A failure on any mail leaves every mail of the command unchanged.
    database.execute(
        "CREATE TRIGGER refuse BEFORE UPDATE ON MAILDATA WHEN NEW.MESS_ID = '<3@x>' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The trigger refuses only <3@x>, yet a and b keep their 1: the whole command is undone.
    EXPECT_THROW(setJrnlFlag(database, {a, b, c}, 0), orvx::Error);
    EXPECT_EQ(flags(), (std::vector<int>{1, 1, 0}));
    EXPECT_FALSE(database.inTransaction());
}

TEST_F(MailDb, ListBodyAndAttachmentsAreReadByKey) {
    const MailKey a = add("2026-03-01 10:00:00", "O'Brien <ob@example.jp>", "<q'1@x>", 2);
    // ATTACH alternates stored path and display name, so f1 and f2 are paths while a.pdf and b.xls
    // are the names shown.
    database.execute("UPDATE MAILDATA SET BODY = 'こんにちは', ATTACH = 'f1;a.pdf;f2;b.xls'");
    const auto rows = loadMailList(database);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].key, a);
    EXPECT_EQ(rows[0].jrnlFlg, 2);
    EXPECT_EQ(readMailBody(database, a), "こんにちは");
    EXPECT_EQ(readMailAttach(database, a), "f1;a.pdf;f2;b.xls");
    // Date and sender match but the message id differs, so no row is found: all three key parts
    // count.
    EXPECT_EQ(readMailBody(database, MailKey{a.recvDate, a.fromName, "<other>"}), std::nullopt);
}

TEST(MailListText, ShownForms) {
    EXPECT_EQ(attachmentDisplayNames("f1;a.pdf;f2;b.xls"),
              (std::vector<std::string>{"a.pdf", "b.xls"}));
    EXPECT_EQ(attachmentDisplayNames(""), std::vector<std::string>{});
    EXPECT_EQ(attachmentDisplayNames("f1;名前.txt"), std::vector<std::string>{"名前.txt"});
    // Only the dashes change; the time is kept as it is.
    EXPECT_EQ(displayDate("2026-03-01 09:05:07"), "2026/03/01 09:05:07");
    EXPECT_EQ(jrnlText(0), "未");
    EXPECT_EQ(jrnlText(1), "済み");
    EXPECT_EQ(jrnlText(2), "異常");
    EXPECT_EQ(firstCharacters("あいうえお", 3), "あいう");
    EXPECT_EQ(firstCharacters("ab", 5), "ab");
    // With a limit of 2, the emoji needs more than the one place left after a, so it is dropped
    // whole.
    EXPECT_EQ(firstCharacters("a😀b", 2), "a") << "a character is never cut in two";
}

}  // namespace
}  // namespace orvx::reception
