/*
 * Checks DbMailStore on a fresh database file. Rows given to add() are committed by flush() or
 * when the store is destroyed. exists() and identityOf() find a mail by date, sender and message
 * id, matching the sender without regard to letter case. The identity kept with each mail (digest
 * and uid key) can be looked up singly or in bulk, and it goes when its mail is deleted.
 * sameAsStored() lets a mail stored without an identity take one when its body and attachments
 * match.
 */
#include <gtest/gtest.h>

#include "core/schema.h"
#include "reception/receive_adapters.h"
#include "support/temp_dir.h"

namespace orvx::reception {
namespace {

namespace db = platform::db;

// A store over a new database file.
struct FreshStore {
    test::TempDir dir;
    // Members are built in declaration order: the folder, then the database file inside it, then
    // the store over that database.
    db::Database database = open(dir.file("orvx.db"));
    DbMailStore store{database};

    static db::Database open(const std::string& path) {
        core::createDatabaseFile(path);
        return db::Database::open(path);
    }
};

TEST(MailStore, WritesTheRowAndFindsItByDateSenderAndId) {
    FreshStore fresh;
    db::Database& database = fresh.database;
    DbMailStore& store = fresh.store;

    core::MailDataRow row;
    row.RECV_DATE = "2026/02/03 09:05:07";
    row.FROM_NAME = "山田 <Yamada@Example.jp>";
    row.TO_NAME = "shop@example.jp";
    row.SUBJECT = "ご注文①";
    row.BODY = "本文\r\n";
    row.MESS_ID = "<a@b>";
    row.MAIL_ID = "shop@example.jp";
    row.DL_DATE = 20260210;
    EXPECT_FALSE(store.exists(row.RECV_DATE, row.FROM_NAME, row.MESS_ID));
    store.add(row, {});
    // Only the letter case of the address differs, and the row is found before any flush.
    EXPECT_TRUE(store.exists(row.RECV_DATE, "山田 <yamada@example.JP>", row.MESS_ID));
    EXPECT_FALSE(store.exists("2026/02/03 09:05:08", row.FROM_NAME, row.MESS_ID));
    store.flush();  // rows are written when their batch is committed
    EXPECT_TRUE(store.exists(row.RECV_DATE, row.FROM_NAME, row.MESS_ID));

    db::Recordset rs = database.openRecordset("SELECT * FROM MAILDATA");
    ASSERT_FALSE(rs.eof());
    // The slash date given in the row is stored with dashes; an empty ATTACH becomes NULL and
    // JRNL_FLG starts at 0.
    EXPECT_EQ(rs.text("RECV_DATE"), "2026-02-03 09:05:07");
    EXPECT_EQ(rs.text("SUBJECT"), "ご注文①");
    EXPECT_EQ(rs.number("JRNL_FLG"), 0);
    EXPECT_TRUE(rs.field("ATTACH").isNull());
    EXPECT_EQ(rs.number("DL_DATE"), 20260210);

    try {
        store.add(row, {});
        store.flush();
        FAIL() << "a second row with the same key was written";
    } catch (const orvx::Error& e) {
        // The same date, sender and message id a second time fails with number 3022; the try
        // covers a failure at add and at flush alike.
        EXPECT_EQ(e.number(), 3022);
    }
}

TEST(MailStore, RowsAreCommittedAtFlushAndWhenTheStoreGoes) {
    test::TempDir dir;
    const std::string path = dir.file("orvx.db");
    core::createDatabaseFile(path);
    db::Database writer = db::Database::open(path);
    // count() reads through a second connection, so it sees rows only once they are committed.
    db::Database reader = db::Database::open(path);
    auto count = [&reader] {
        db::Recordset rs = reader.openRecordset("SELECT COUNT(*) AS N FROM MAILDATA");
        return rs.number("N");
    };
    core::MailDataRow row;
    row.RECV_DATE = "2026/02/03 09:05:07";
    row.FROM_NAME = "a@example.jp";
    {
        DbMailStore store(writer);
        for (int k = 0; k < 3; ++k) {
            row.MESS_ID = "<" + std::to_string(k) + "@x>";
            store.add(row, {});
        }
        store.flush();
        EXPECT_EQ(count(), 3);
        row.MESS_ID = "<last@x>";
        store.add(row, {});
    }
    // The fourth row came after the last flush; destroying the store committed it and closed the
    // transaction.
    EXPECT_EQ(count(), 4);
    EXPECT_FALSE(writer.inTransaction());
}

TEST(MailStore, TellsWhichUniqueIdsStoredMailsCarryInOneLookUp) {
    FreshStore fresh;
    db::Database& database = fresh.database;
    DbMailStore& store = fresh.store;
    EXPECT_TRUE(store.uidsKept({"u0"}).empty());  // no identity table yet
    core::MailDataRow row;
    row.RECV_DATE = "2026/02/03 09:05:07";
    row.FROM_NAME = "a@example.jp";
    // More keys than one query takes.
    std::vector<std::string> asked;
    // Every third id from 0 to 447 gets a mail carrying uid u<k>, making 150 mails; deleting mail
    // 3 below leaves 149.
    for (int k = 0; k < 450; ++k) {
        row.MESS_ID = "<" + std::to_string(k) + "@x>";
        if (k % 3 == 0) store.add(row, {"d" + std::to_string(k), "u" + std::to_string(k)});
        asked.push_back("u" + std::to_string(k));
    }
    store.flush();
    // The mail of u3 is gone: its identity no longer counts.
    database.execute("DELETE FROM MAILDATA WHERE MESS_ID = '<3@x>'");
    const std::set<std::string> kept = store.uidsKept(asked);
    EXPECT_EQ(kept.size(), 149u);
    for (const std::string& k : asked)
        EXPECT_EQ(kept.count(k) == 1, !store.findByUid(k).empty()) << k;
    EXPECT_TRUE(kept.count("u0"));
    EXPECT_TRUE(kept.count("u447"));
    EXPECT_FALSE(kept.count("u3"));
}

TEST(MailStore, KeepsAnIdentityWithEachMailAsLongAsTheMail) {
    FreshStore fresh;
    db::Database& database = fresh.database;
    DbMailStore& store = fresh.store;
    core::MailDataRow row;
    row.RECV_DATE = "2026/02/03 09:05:07";
    row.FROM_NAME = "a@example.jp";
    row.MESS_ID = "<a@x>";
    EXPECT_FALSE(store.identityOf(row.RECV_DATE, row.FROM_NAME, row.MESS_ID));  // no table yet
    store.add(row, {"d1", "u1"});
    store.flush();
    const auto kept = store.identityOf(row.RECV_DATE, "A@example.jp", row.MESS_ID);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->digest, "d1");
    EXPECT_EQ(kept->uidKey, "u1");
    for (const auto& found : {store.findByUid("u1"), store.findByDigest("d1")}) {
        ASSERT_EQ(found.size(), 1u);
        // Both lookups give the date back in the slash form the row was added with.
        EXPECT_EQ(found[0].date, row.RECV_DATE);
        EXPECT_EQ(found[0].messId, row.MESS_ID);
    }
    EXPECT_TRUE(store.findByUid("").empty());
    // Deleting the mail takes its identity along.
    database.execute("DELETE FROM MAILDATA");
    EXPECT_TRUE(store.findByDigest("d1").empty());
    EXPECT_FALSE(store.identityOf(row.RECV_DATE, row.FROM_NAME, row.MESS_ID));

    // A mail stored before identities were kept is the same mail when its
    // body and attachments (names and bytes) are the same; it keeps the
    // identity then. One that has an identity keeps its own.
    fresh.dir.write("f.gif", "GIF-1");
    // Same bytes as f.gif under another path: attachments are compared by content and display
    // name, not by stored path.
    fresh.dir.write("f(1).gif", "GIF-1");
    fresh.dir.write("f(2).gif", "GIF-2");
    database.execute(
        "INSERT INTO MAILDATA (RECV_DATE, FROM_NAME, MESS_ID, BODY, ATTACH) VALUES "
        "('2026-02-03 09:05:07', 'a@example.jp', '<a@x>', 'text', ?1)",
        {db::Value(fresh.dir.file("f.gif") + ";f.gif")});
    row.BODY = "text";
    row.ATTACH = fresh.dir.file("f(1).gif") + ";f.gif";
    core::MailDataRow otherName = row, otherBytes = row, otherBody = row;
    otherName.ATTACH = fresh.dir.file("f(1).gif") + ";g.gif";
    otherBytes.ATTACH = fresh.dir.file("f(2).gif") + ";f.gif";
    otherBody.BODY = "text 2";
    for (const auto* other : {&otherName, &otherBytes, &otherBody})
        EXPECT_FALSE(store.sameAsStored(*other, {"d2", ""}));
    EXPECT_FALSE(store.identityOf(row.RECV_DATE, row.FROM_NAME, row.MESS_ID));
    EXPECT_TRUE(store.sameAsStored(row, {"d3", ""}));
    EXPECT_EQ(store.identityOf(row.RECV_DATE, row.FROM_NAME, row.MESS_ID)->digest, "d3");
    // A later match keeps the identity taken first, d3.
    EXPECT_TRUE(store.sameAsStored(row, {"d4", ""}));
    EXPECT_EQ(store.identityOf(row.RECV_DATE, row.FROM_NAME, row.MESS_ID)->digest, "d3");
}

}  // namespace
}  // namespace orvx::reception
