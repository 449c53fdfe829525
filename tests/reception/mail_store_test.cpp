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
    store.add(row);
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
        store.add(row);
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
            store.add(row);
        }
        store.flush();
        EXPECT_EQ(count(), 3);
        row.messId = "<last@x>";
        store.add(row);
    }
    EXPECT_EQ(count(), 4);
    EXPECT_FALSE(writer.inTransaction());
}

}  // namespace
}  // namespace orvx::reception
