#include "sorting/unsorted_mails.h"

#include <gtest/gtest.h>

#include "core/schema.h"
#include "platform/db/database.h"
#include "support/temp_dir.h"

namespace orvx::sorting {
namespace {

namespace pdb = platform::db;

// More mails than three batches hold, stored out of date order with runs of
// equal dates, some sorted already, some from another sender; the list must
// give the unsorted ones of the sender oldest first (equal dates in storing
// order) while each is marked sorted as it is read, as a run does.
TEST(UnsortedMails, OldestFirstAcrossBatchesWhileTheyAreMarked) {
    test::TempDir dir;
    auto db = pdb::Database::create(dir.file("orvx.db"));
    core::createSchema(db);
    const int n = static_cast<int>(UnsortedMails::kBatch) * 3 + 7;
    std::vector<std::string> expected;  // MESS_ID in the expected order
    std::vector<std::pair<std::string, int>> wanted;
    db.beginTrans();
    for (int i = 0; i < n; ++i) {
        char date[32];
        std::snprintf(date, sizeof date, "2026-01-01 10:%02d:00", (n - i) / 5 % 60);
        const bool sorted = i % 11 == 0, other = i % 13 == 0;
        const std::string id = "<" + std::to_string(i) + "@x>";
        db.execute(
            "INSERT INTO MAILDATA (RECV_DATE, FROM_NAME, TO_NAME, SUBJECT, BODY, MESS_ID, "
            "JRNL_FLG) VALUES (?1, ?2, 'me@example.jp', 's', 'b', ?3, ?4)",
            {pdb::Value(date), pdb::Value(other ? "x@example.jp" : "shop@example.jp"),
             pdb::Value(id), pdb::Value(sorted ? 1 : 0)});
        if (!sorted && !other) wanted.emplace_back(date, i);
    }
    std::stable_sort(wanted.begin(), wanted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& w : wanted) expected.push_back("<" + std::to_string(w.second) + "@x>");

    UnsortedMails mails;
    mails.open(db, "[JRNL_FLG] = 0 AND [FROM_NAME] = ?1", {pdb::Value("shop@example.jp")});
    EXPECT_EQ(mails.recordCount(), static_cast<std::int64_t>(expected.size()));
    std::vector<std::string> got;
    for (; !mails.eof(); mails.moveNext()) {
        got.push_back(mails.current().text("MESS_ID"));
        db.execute("UPDATE MAILDATA SET JRNL_FLG = 1 WHERE _rowid_ = ?1", {mails.rowNumber()});
    }
    db.commitTrans();
    EXPECT_EQ(got, expected);
    EXPECT_EQ(db.openRecordset("SELECT COUNT(*) AS N FROM MAILDATA WHERE JRNL_FLG = 0")
                  .field("N")
                  .integer(),
              n / 13 + 1 - (n / 143 + 1));

    mails.open(db, "[JRNL_FLG] = 0 AND [FROM_NAME] = ?1", {pdb::Value("shop@example.jp")});
    EXPECT_TRUE(mails.eof());
    EXPECT_EQ(mails.recordCount(), 0);
}

}  // namespace
}  // namespace orvx::sorting
