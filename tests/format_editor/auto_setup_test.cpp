/*
 * Checks how S_FieldDisplay turns a sample mail body into grid rows for each separator setting,
 * cart template and shop layout, and how pickerMails and pickedBody list stored mails and fetch
 * one body. The helpers build a default page from a stored SPLIT_CHAR text and flatten a result to
 * its item names. Each expectation then reads as a list of names that ends in the kReservedWords
 * rows. The picker test fills a fresh MAILDATA table and reads it back under a FakeClock.
 */
#include "format_editor/auto_setup.h"

#include <gtest/gtest.h>

#include "core/schema.h"
#include "support/doubles.h"
#include "support/shop_mails.h"
#include "support/temp_dir.h"

namespace orvx::format_editor {
namespace {

std::string fixtureBody(const std::string& name) { return test::fixtureMail(name).body; }

// Starts from newFormatDefaults and fixes the format name, so only the separator (decoded from its
// stored text) and the optional cart template vary between calls.
ConditionValues pageWith(const std::string& stored, const std::string& kart = {}) {
    ConditionValues v = newFormatDefaults();
    v.fmtName = "受注";
    v.split = decodeSplitChar(stored);
    v.kartItem = kart;
    return v;
}

std::vector<std::string> names(const SetupResult& r) {
    std::vector<std::string> out;
    for (const GridRow& g : r.rows) out.push_back(g.itemName);
    return out;
}

// A successful setup ends with one row per reserved word, in kReservedWords order, after the items
// and placeholder rows. The shop test expects 13 trailing rows for eight names and 5 for none,
// which holds only with five reserved words.
std::vector<std::string> withReserved(std::vector<std::string> v) {
    for (std::string_view w : kReservedWords) v.emplace_back(w);
    return v;
}

TEST(AutoSetup, EachSeparatorMode) {
    struct Case {
        const char* what;
        std::string stored;
        std::string body;
        std::vector<std::string> rows;  // before the reserved rows
    };
    // A line without the separator, such as 備考 in the first case, gives no row, while a line that
    // starts with the separator keeps a row with an empty name. The none mode still counts as
    // found but yields only the reserved rows.
    const Case cases[] = {
        {"literal", "：", "注文番号：123\r\n金額：1200\r\n備考\r\n", {"注文番号", "金額"}},
        {"literal, empty name keeps its row", "=", "a=1\r\n=2\r\nb=3", {"a", "", "b"}},
        {"tab", "9", "注文番号\t123\r\n金額\t1200", {"注文番号", "金額"}},
        {"decode", "99", "order=1&name=%E5%B1%B1", {"order", "name"}},
        {"marker lines",
         "2",
         "<注文番号>\r\n123\r\n<住所>\r\n東京都\r\n千代田区\r\n",
         {"注文番号", "住所"}},
        {"marker on the value's line",
         "2C",
         "<注文番号>123\r\n<住所>東京都\r\n",
         {"注文番号", "住所"}},
        {"none", "999", "注文番号：123", {}},
    };
    for (const Case& c : cases) {
        const SetupResult r = S_FieldDisplay(pageWith(c.stored), c.body);
        EXPECT_TRUE(r.found) << c.what;
        EXPECT_EQ(names(r), withReserved(c.rows)) << c.what;
        // Reserved rows carry no data and are skipped here; every parsed item comes out as type 0,
        // single-line and without an output name.
        for (const GridRow& g : r.rows) {
            if (!g.hasData()) continue;
            EXPECT_EQ(g.type, 0) << c.what;
            EXPECT_FALSE(g.multiLine) << c.what;
            EXPECT_EQ(g.outputName, "") << c.what;
        }
    }
    // No separator in the sample: nothing, not even the reserved rows.
    const SetupResult none = S_FieldDisplay(pageWith("："), "注文番号=123\r\n金額=1200");
    EXPECT_FALSE(none.found);
    EXPECT_TRUE(none.rows.empty());
}

TEST(AutoSetup, PlaceholderRowsFollowTheItems) {
    // Two template lines with three placeholders, one line without any; the
    // sample's goods line is recognised and gives no item of its own.
    const std::string kart = "<@商品@> x <@数量@>\r\n-----\r\n##備考:<@備考@>\r\n";
    // The line お茶 x 2 fits the template's first line, so it is taken as the goods line rather than
    // an item. The placeholders 商品, 数量 and 備考 follow 番号 and 合計 in template order, and the -----
    // line adds nothing.
    const SetupResult r = S_FieldDisplay(pageWith("：", kart), "番号：1\r\nお茶 x 2\r\n合計：5");
    EXPECT_EQ(names(r), withReserved({"番号", "合計", "商品", "数量", "備考"}));
    // Without a goods line in the sample, the placeholder rows are still added.
    const SetupResult noGoods = S_FieldDisplay(pageWith("：", kart), "番号：1");
    EXPECT_EQ(names(noGoods), withReserved({"番号", "商品", "数量", "備考"}));
}

TEST(AutoSetup, ShopLayouts) {
    // Rakuten: the layout's own names and its default cart template.
    std::string rakuten = fixtureBody("rakuten_order.eml");
    const SetupResult r = S_FieldDisplay(pageWith("10"), rakuten);
    ASSERT_TRUE(r.found);
    const std::vector<std::string> n = names(r);
    EXPECT_EQ(n.front(), "受注番号");
    for (const char* expected : {"郵便番号", "住所", "送付先郵便番号", "送付先住所",
                                 "送付先電話番号", "送付先名前", "代引料", "のし", "ポイント利用"})
        EXPECT_EQ(std::count(n.begin(), n.end(), expected), 1) << expected;
    // The last 13 names are the eight cart names followed by the reserved rows.
    const std::vector<std::string> tail(n.end() - 13, n.end());
    EXPECT_EQ(tail, withReserved({"商品名", "商品ID", "カラー", "単価", "注文数量", "商品小計",
                                  "消費税区分", "送料区分"}));

    // UniKart without a second address block: the delivery names once each.
    std::string unikart = fixtureBody("unikart_order.eml");
    // Cuts the body from the second address block to its end, so only the first block's delivery
    // names remain.
    unikart.erase(unikart.find("[お届け先]"));
    const SetupResult u = S_FieldDisplay(pageWith("11"), unikart);
    ASSERT_TRUE(u.found);
    const std::vector<std::string> un = names(u);
    for (const char* expected :
         {"送付先お名前", "送付先郵便番号", "送付先ご住所", "送付先電話番号"})
        EXPECT_EQ(std::count(un.begin(), un.end(), expected), 1) << expected;
    EXPECT_EQ(std::count(un.begin(), un.end(), "品番"), 1);  // the template's placeholder

    // Yahoo: no placeholder rows, whatever the template holds.
    const SetupResult y =
        S_FieldDisplay(pageWith("13", "<@x@> <@y@>"), fixtureBody("yahoo_order.eml"));
    ASSERT_TRUE(y.found);
    const std::vector<std::string> yn = names(y);
    EXPECT_EQ(yn.front(), "ご注文日");
    EXPECT_EQ(std::count(yn.begin(), yn.end(), "x"), 0);
    // Even with a template holding x and y, this layout ends in the reserved rows alone.
    EXPECT_EQ(std::vector<std::string>(yn.end() - 5, yn.end()), withReserved({}));
}

TEST(AutoSetup, PickerListsMatchingMailsNewestFirst) {
    test::TempDir dir;
    core::createDatabaseFile(dir.file("orvx.db"));
    platform::db::Database db = platform::db::Database::open(dir.file("orvx.db"));
    // Every mail has the same sender text, and its body is 'body of ' followed by its message id;
    // the last argument fills JRNL_FLG.
    auto add = [&](const char* date, const char* subject, const char* id, int sorted) {
        db.execute(
            "INSERT INTO MAILDATA (RECV_DATE, FROM_NAME, TO_NAME, SUBJECT, BODY, MESS_ID, MAIL_ID, "
            "JRNL_FLG, DL_DATE) VALUES (?1, '楽天 <a@example.jp>', 'b@example.jp', ?2, 'body of ' "
            "|| "
            "?3, ?3, 'b@example.jp', ?4, 20260101)",
            {date, subject, id, sorted});
    };
    add("2026-01-05 10:00:00", "注文確認", "<1>", 0);
    add("2026-01-07 09:00:00", "お問い合わせ", "<2>", 1);
    add("2026-01-06 08:00:00", "ご注文", "<3>", 1);
    FakeClock clock;
    ConditionValues v = newFormatDefaults();
    // With no conditions, all three mails are listed, whatever their JRNL_FLG, newest RECV_DATE
    // first. The date comes back with slashes, and from keeps only the name before the address.
    std::vector<PickerMail> all = pickerMails(db, v, clock);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].sentDate, "2026/01/07 09:00:00");
    EXPECT_EQ(all[0].from, "楽天");
    EXPECT_EQ(all[0].fromName, "楽天 <a@example.jp>");

    // Index 2 is the subject condition (S_Update stores it as COND_SUBJECT). With *, the two
    // subjects holding 注文 remain: <3> from the 6th comes before <1> from the 5th.
    v.cond[2] = "注文";
    v.ope[2] = "*";
    std::vector<PickerMail> orders = pickerMails(db, v, clock);
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0].messId, "<3>");
    EXPECT_EQ(orders[1].messId, "<1>");
    // pickedBody reads the body again from the database for the picked mail, so once that row is
    // deleted it yields nullopt.
    EXPECT_EQ(pickedBody(db, orders[0]), "body of <3>");
    db.execute("DELETE FROM MAILDATA WHERE MESS_ID = '<3>'");
    EXPECT_EQ(pickedBody(db, orders[0]), std::nullopt);
}

}  // namespace
}  // namespace orvx::format_editor
