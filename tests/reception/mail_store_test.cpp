#include <gtest/gtest.h>

#include "core/schema.h"
#include "reception/receive_adapters.h"
#include "support/temp_dir.h"

namespace orvx::reception {
namespace {

namespace db = platform::db;

TEST(MailStore, WritesTheRowAndFindsItByDateSenderAndId) {
    test::TempDir dir;
    const std::string path = dir.file("orvx.db");
    core::createDatabaseFile(path);
    db::Database database = db::Database::open(path);
    DbMailStore store(database);

    MailRow row;
    row.recvDate = "2026/02/03 09:05:07";
    row.fromName = "山田 <Yamada@Example.jp>";
    row.toName = "shop@example.jp";
    row.subject = "ご注文①";
    row.body = "本文\r\n";
    row.messId = "<a@b>";
    row.mailId = "shop@example.jp";
    row.dlDate = 20260210;
    EXPECT_FALSE(store.exists(row.recvDate, row.fromName, row.messId));
    store.add(row, {});
    EXPECT_TRUE(store.exists(row.recvDate, "山田 <yamada@example.JP>", row.messId));
    EXPECT_FALSE(store.exists("2026/02/03 09:05:08", row.fromName, row.messId));

    db::Recordset rs = database.openRecordset("SELECT * FROM MAILDATA");
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.text("RECV_DATE"), "2026-02-03 09:05:07");
    EXPECT_EQ(rs.text("SUBJECT"), "ご注文①");
    EXPECT_EQ(rs.number("JRNL_FLG"), 0);
    EXPECT_TRUE(rs.field("ATTACH").isNull());
    EXPECT_EQ(rs.number("DL_DATE"), 20260210);

    try {
        store.add(row, {});
        FAIL() << "a second row with the same key was written";
    } catch (const orvx::Error& e) {
        EXPECT_EQ(e.number(), 3022);
    }
}

TEST(MailStore, RowsAreCommittedAtFlushAndWhenTheStoreGoes) {
    test::TempDir dir;
    const std::string path = dir.file("orvx.db");
    core::createDatabaseFile(path);
    db::Database writer = db::Database::open(path);
    db::Database reader = db::Database::open(path);
    auto count = [&reader] {
        db::Recordset rs = reader.openRecordset("SELECT COUNT(*) AS N FROM MAILDATA");
        return rs.number("N");
    };
    MailRow row;
    row.recvDate = "2026/02/03 09:05:07";
    row.fromName = "a@example.jp";
    {
        DbMailStore store(writer);
        for (int k = 0; k < 3; ++k) {
            row.messId = "<" + std::to_string(k) + "@x>";
            store.add(row, {});
        }
        store.flush();
        EXPECT_EQ(count(), 3);
        row.messId = "<last@x>";
        store.add(row, {});
    }
    EXPECT_EQ(count(), 4);
    EXPECT_FALSE(writer.inTransaction());
}

TEST(MailStore, KeepsAnIdentityWithEachMailAsLongAsTheMail) {
    test::TempDir dir;
    const std::string path = dir.file("orvx.db");
    core::createDatabaseFile(path);
    db::Database database = db::Database::open(path);
    DbMailStore store(database);
    MailRow row;
    row.recvDate = "2026/02/03 09:05:07";
    row.fromName = "a@example.jp";
    row.messId = "<a@x>";
    EXPECT_FALSE(store.identityOf(row.recvDate, row.fromName, row.messId));  // no table yet
    store.add(row, {"d1", "u1"});
    store.flush();
    const auto kept = store.identityOf(row.recvDate, "A@example.jp", row.messId);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->digest, "d1");
    EXPECT_EQ(kept->uidKey, "u1");
    for (const auto& found : {store.findByUid("u1"), store.findByDigest("d1")}) {
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].date, row.recvDate);
        EXPECT_EQ(found[0].messId, row.messId);
    }
    EXPECT_TRUE(store.findByUid("").empty());
    // Deleting the mail takes its identity along.
    database.execute("DELETE FROM MAILDATA");
    EXPECT_TRUE(store.findByDigest("d1").empty());
    EXPECT_FALSE(store.identityOf(row.recvDate, row.fromName, row.messId));

    // A mail stored before identities were kept is the same mail when its
    // body and attachment names are the same; it keeps the identity then.
    database.execute(
        "INSERT INTO MAILDATA (RECV_DATE, FROM_NAME, MESS_ID, BODY, ATTACH) VALUES "
        "('2026-02-03 09:05:07', 'a@example.jp', '<a@x>', 'text', '/att/f.gif;f.gif')");
    row.body = "text";
    row.attach = "/att/f(1).gif;f.gif";
    MailRow other = row;
    other.attach = "/att/g.gif;g.gif";
    EXPECT_FALSE(store.sameAsStored(other, {"d2", ""}));
    EXPECT_FALSE(store.identityOf(row.recvDate, row.fromName, row.messId));
    EXPECT_TRUE(store.sameAsStored(row, {"d3", ""}));
    EXPECT_EQ(store.identityOf(row.recvDate, row.fromName, row.messId)->digest, "d3");
}

}  // namespace
}  // namespace orvx::reception
