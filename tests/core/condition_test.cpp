/*
 * Tests F_MakeCondition, which builds one SQL condition and its bound parameters from a column, a
 * value, an operator code and a type, joining it to an earlier condition with AND. The first tests
 * compare the SQL text and bound values, with #OVL_…# day words resolved against an injected
 * FakeClock. ConditionOnFile then runs the same conditions against a real SQLite file to show
 * which rows they select. Values are always bound rather than written into the SQL, so quotes and
 * LIKE wildcards in them match only themselves.
 */
#include "core/condition.h"

#include <gtest/gtest.h>

#include <set>

#include "base/clock.h"
#include "core/schema.h"
#include "platform/db/database.h"
#include "support/temp_dir.h"
#include "support/doubles.h"

namespace orvx::core {
namespace {

namespace pdb = platform::db;

// Joins the parameter texts with "|", so an empty list gives an empty string.
std::string textOf(const pdb::Params& params) {
    std::string out;
    for (const auto& p : params) out += (out.empty() ? "" : "|") + p.text();
    return out;
}

TEST(MakeCondition, SqlTextAndBoundValues) {
    FakeClock clock(fromLocal(2024, 3, 1, 8, 0, 0));
    struct Case {
        const char* column;
        const char* value;
        const char* ope;
        int type;
        const char* sql;
        const char* params;
    } cases[] = {
        {"SUBJECT", "don't", "=", 0, "\"SUBJECT\" = ? COLLATE NOCASE", "don't"},
        {"SUBJECT", "shop", "*", 0, "\"SUBJECT\" LIKE ? ESCAPE '\\'", "%shop%"},
        {"SUBJECT", "50%_off\\", "^", 0, "\"SUBJECT\" NOT LIKE ? ESCAPE '\\'", "%50\\%\\_off\\\\%"},
        {"FROM_NAME", "a", "!", 1, "\"FROM_NAME\" <> ? COLLATE NOCASE", "a"},
        {"QTY", "5", "]", 2, "\"QTY\" >= ?", "5"},
        {"QTY", "1.5", "[", 2, "\"QTY\" <= ?", "1.5"},
        {"DAY", "2024/3/5", "=", 3, "datetime(\"DAY\") = datetime(?)", "2024-03-05 00:00:00"},
        {"FLAG", "True", "=", 4, "(CASE WHEN \"FLAG\" <> 0 THEN -1 ELSE 0 END) = ?", "-1"},
        {"SUBJECT", "#OVL_TODAY#", "=", 1, "\"SUBJECT\" = ? COLLATE NOCASE", "2024/03/01"},
        {"SUBJECT", "#OVL_YESTERDAY#", "=", 0, "\"SUBJECT\" = ? COLLATE NOCASE", "2024/02/29"},
        {"DAY", "#OVL_TOMORROW#", "]", 3, "datetime(\"DAY\") >= datetime(?)",
         "2024-03-02 00:00:00"},
        {"QTY", "#OVL_TODAY#", "=", 2, "\"QTY\" = ?", "45352"},
        {"X", "#OVL_TODAY#", "=", 7, "\"X\" = ?", "#OVL_TODAY#"},
        {"a\"b", "x", "=", 1, "\"a\"\"b\" = ? COLLATE NOCASE", "x"},
    };
    for (const auto& c : cases) {
        Condition got = F_MakeCondition(c.column, c.value, c.ope, {}, c.type, clock);
        EXPECT_EQ(got.sql, c.sql) << c.value;
        EXPECT_EQ(textOf(got.params), c.params) << c.value;
    }
}

TEST(MakeCondition, JoinsAndSkips) {
    FakeClock clock;
    // An empty operator returns the earlier condition unchanged, here the empty one.
    Condition c = F_MakeCondition("FROM_NAME", "x", "", {}, 0, clock);
    EXPECT_TRUE(c.empty()) << "an empty operator adds nothing";
    c = F_MakeCondition("FROM_NAME", "shop", "*", c, 0, clock);
    // The ? operator with an empty value adds nothing either, so only two parts are joined.
    c = F_MakeCondition("TO_NAME", "", "?", c, 0, clock);
    c = F_MakeCondition("SUBJECT", "注文", "=", c, 0, clock);
    EXPECT_EQ(c.sql, "\"FROM_NAME\" LIKE ? ESCAPE '\\' AND \"SUBJECT\" = ? COLLATE NOCASE");
    EXPECT_EQ(textOf(c.params), "%shop%|注文");

    Condition none;
    for (const char* col : {"FROM_NAME", "TO_NAME", "SUBJECT"})
        none = F_MakeCondition(col, "v", "", none, 0, clock);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(none.params.empty());
}

// The day number depends only on the date: one second after midnight and one second before the
// next midnight give the same tomorrow, 45658, for both type 2 and type 4.
TEST(MakeCondition, DayNumberStaysTheSameAllDay) {
    FakeClock morning(fromLocal(2024, 12, 31, 0, 0, 1));
    FakeClock evening(fromLocal(2024, 12, 31, 23, 59, 59));
    for (int type : {2, 4}) {
        auto a = F_MakeCondition("N", "#OVL_TOMORROW#", "=", {}, type, morning);
        auto b = F_MakeCondition("N", "#OVL_TOMORROW#", "=", {}, type, evening);
        EXPECT_EQ(textOf(a.params), textOf(b.params));
        EXPECT_EQ(textOf(a.params), "45658");  // 2025-01-01
    }
}

// The conditions run against a real SQLite file: the mails a sorting format
// selects, and a merge source of every condition type.
class ConditionOnFile : public ::testing::Test {
  protected:
    // The four mails cover mixed-case senders, a quote, LIKE wildcard characters, brackets and
    // Japanese subjects. The SRC rows give one column of each merge-source type.
    void SetUp() override {
        db = pdb::Database::create(dir.file("orvx.db"));
        core::createSchema(db);
        const char* mails[][4] = {
            {"2024-02-28 10:00:00", "Shop <order@shop.example>", "ご注文 [12345]", "1"},
            {"2024-02-29 09:00:00", "shop <ORDER@shop.example>", "don't reply", "2"},
            {"2024-03-01 12:30:00", "other@example.jp", "50% off_sale", "3"},
            {"2024-03-01 23:59:59", "other@example.jp", "ご注文 [67890]", "4"},
        };
        for (const auto& m : mails)
            db.execute(
                "INSERT INTO MAILDATA (RECV_DATE, FROM_NAME, TO_NAME, SUBJECT, MESS_ID, "
                "JRNL_FLG) VALUES (?, ?, 'me@example.jp', ?, ?, 0)",
                {pdb::Value(m[0]), pdb::Value(m[1]), pdb::Value(m[2]), pdb::Value(m[3])});

        db.createTable("SRC", {{"ID", "LONG", false, std::nullopt, false},
                               {"NAME", "TEXT(50)", false, std::nullopt, false},
                               {"QTY", "LONG", false, std::nullopt, false},
                               {"DAY", "DATETIME", false, std::nullopt, false},
                               {"FLAG", "YESNO", false, std::nullopt, false}});
        const char* rows[][5] = {
            {"1", "Apple", "5", "2024-02-29 00:00:00", "-1"},
            {"2", "apple pie", "12", "2024-03-01 00:00:00", "0"},
            {"3", "Banana", "45351", "2024-03-01 18:00:00", "-1"},
        };
        for (const auto& r : rows)
            db.execute("INSERT INTO SRC VALUES (?, ?, ?, ?, ?)",
                       {pdb::Value(std::int64_t(std::stoll(r[0]))), pdb::Value(r[1]),
                        pdb::Value(std::int64_t(std::stoll(r[2]))), pdb::Value(r[3]),
                        pdb::Value(std::int64_t(std::stoll(r[4])))});
    }

    // The condition is appended with AND only when it is not empty, and its parameters are bound
    // to the query.
    std::set<std::string> select(const std::string& sql, const std::string& key,
                                 const Condition& c) {
        std::set<std::string> out;
        auto rs = db.openRecordset(sql + (c.empty() ? "" : " AND " + c.sql), c.params);
        for (; !rs.eof(); rs.moveNext()) out.insert(rs.text(key));
        return out;
    }
    std::set<std::string> mailsWhere(const char* column, const char* value, const char* ope) {
        Condition c = F_MakeCondition(column, value, ope, {}, 0, clock);
        return select("SELECT * FROM MAILDATA WHERE JRNL_FLG = 0", "MESS_ID", c);
    }
    std::set<std::string> srcWhere(const char* column, const char* value, const char* ope,
                                   int type) {
        Condition c = F_MakeCondition(column, value, ope, {}, type, clock);
        return select("SELECT * FROM SRC WHERE 1 = 1", "ID", c);
    }

    test::TempDir dir;
    pdb::Database db;
    // At 15:00 on 2024-03-01, today is 2024-03-01 and yesterday is 2024-02-29.
    FakeClock clock{fromLocal(2024, 3, 1, 15, 0, 0)};
};

using Ids = std::set<std::string>;

TEST_F(ConditionOnFile, SortingFormatConditionsSelectMails) {
    EXPECT_EQ(mailsWhere("SUBJECT", "don't reply", "="), (Ids{"2"})) << "a quote matches itself";
    EXPECT_EQ(mailsWhere("SUBJECT", "[12345]", "*"), (Ids{"1"})) << "a [ matches itself";
    EXPECT_EQ(mailsWhere("SUBJECT", "%", "*"), (Ids{"3"})) << "% is no wildcard";
    EXPECT_EQ(mailsWhere("SUBJECT", "o_f", "*"), (Ids{})) << "_ is no wildcard";
    EXPECT_EQ(mailsWhere("SUBJECT", "ご注文", "^"), (Ids{"2", "3"}));
    EXPECT_EQ(mailsWhere("FROM_NAME", "shop <order@shop.example>", "="), (Ids{"1", "2"}))
        << "text compares without case";
    EXPECT_EQ(mailsWhere("FROM_NAME", "other@example.jp", "!"), (Ids{"1", "2"}));
    // The ordering compares text: "50% off_sale" starts with a digit and sorts below "d", while
    // the Japanese subjects sort above it.
    EXPECT_EQ(mailsWhere("SUBJECT", "d", "]"), (Ids{"2", "1", "4"}));
    EXPECT_EQ(mailsWhere("SUBJECT", "6", "["), (Ids{"3"}));
    // The injection text is bound as a value, so it matches no subject.
    EXPECT_EQ(mailsWhere("SUBJECT", "x' OR '1'='1", "="), (Ids{})) << "values never become SQL";

    Condition none;
    EXPECT_EQ(select("SELECT * FROM MAILDATA WHERE JRNL_FLG = 0", "MESS_ID", none),
              (Ids{"1", "2", "3", "4"}));
}

TEST_F(ConditionOnFile, MergeSourceConditionsOfEveryType) {
    EXPECT_EQ(srcWhere("NAME", "APPLE", "=", 1), (Ids{"1"}));
    EXPECT_EQ(srcWhere("NAME", "apple", "*", 1), (Ids{"1", "2"}));
    EXPECT_EQ(srcWhere("QTY", "12", "]", 2), (Ids{"2", "3"}));
    EXPECT_EQ(srcWhere("QTY", "12", "!", 2), (Ids{"1", "3"}));
    EXPECT_EQ(srcWhere("QTY", "5 OR 1=1", "=", 2), (Ids{}));
    // 45351 in QTY equals yesterday's day number, so only Banana matches.
    EXPECT_EQ(srcWhere("QTY", "#OVL_YESTERDAY#", "=", 2), (Ids{"3"}));  // 2024-02-29 is 45351
    // An equal date matches only the midnight row, because row 3's time of 18:00 makes it differ.
    EXPECT_EQ(srcWhere("DAY", "2024/03/01", "=", 3), (Ids{"2"}));
    EXPECT_EQ(srcWhere("DAY", "#OVL_TODAY#", "]", 3), (Ids{"2", "3"}));
    EXPECT_EQ(srcWhere("DAY", "#OVL_YESTERDAY#", "[", 3), (Ids{"1"}))
        << "yesterday across the end of February";
    // Any nonzero FLAG counts as -1, so True matches both stored -1 rows.
    EXPECT_EQ(srcWhere("FLAG", "True", "=", 4), (Ids{"1", "3"}));
    EXPECT_EQ(srcWhere("FLAG", "0", "=", 4), (Ids{"2"}));
}

}  // namespace
}  // namespace orvx::core
