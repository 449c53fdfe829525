// The Rakuten, UniKart and Yahoo layouts on the fixture mails and on the
// cases their rules single out.
#include "sorting/layouts.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/command_line.h"
#include "item_pairs.h"
#include "sorting/engine.h"
#include "sorting/kart_item.h"
#include "sorting/rakuten.h"
#include "sorting/unikart.h"
#include "sorting/yahoo.h"
#include "support/shop_mails.h"

namespace orvx::sorting {
namespace {

// The body of a fixture mail, with CR LF line breaks.
std::string fixtureBody(const std::string& name) { return test::fixtureMail(name).body; }

// An engine set up for a run of the separator code, with its layouts.
SortingEngine engineFor(const std::string& code, const std::string& kartItem = "") {
    // Sets up a CSV run for the given separator code and optional template. It installs the layout
    // hooks, prepares the run, starts the layouts, and then starts a mail with prepareRun's
    // result. The engine is returned ready for splitBody.
    SortingEngine e;
    e.fmt.strFmt_name = "店";
    e.fmt.outputTarget = OutputTarget::CsvFile;
    e.fmt.strSplit_char = code;
    e.fmt.strKart_item = kartItem;
    installLayoutHooks(e);
    const bool formData = e.prepareRun("\t");
    e.startLayouts();
    e.beforeMail(formData);
    return e;
}

// Runs splitBody on one body and returns only the item list, flattened. The field records are
// discarded.
Items cut(SortingEngine& e, const std::string& body) {
    ItemList items;
    std::vector<FreeField> fields;
    e.splitBody(body, items, fields);
    return itemsOf(items);
}

// Returns the first match. "(none)" lets a test tell a missing item apart from one with an empty
// value.
std::string valueOf(const Items& items, const std::string& name) {
    for (const auto& [n, v] : items)
        if (n == name) return v;
    return "(none)";
}

// ---- UniKart ---------------------------------------------------------------

TEST(UniKart, FixtureMail) {
    // The format's own template gives way to the UniKart template.
    SortingEngine e = engineFor("11", "<@x@>:<@y@>");
    // The template passed to engineFor is replaced by the layout's own, and the layout flag is off
    // again after the body. Most values keep their trailing CR LF. The goods lines are cut into
    // five columns per product.
    const Items items = cut(e, fixtureBody("unikart_order.eml"));
    EXPECT_EQ(e.bytSiwakeErr, 0);
    EXPECT_EQ(e.bytUniKart, 0);
    EXPECT_EQ(items, (Items{
                         {"ご注文番号", "UK-0001\r\n"},
                         {"お名前", "山田 太郎\r\n"},
                         {"郵便番号", "100-0001\r\n"},
                         {"ご住所", "東京都千代田区千代田1-1\r\n"},
                         // The goods header is no item marker; it joins the item before.
                         {"電話番号", "03-1234-5678\r\n[品番],[品名],[単価],[数量],[小計]\r\n"},
                         {"品番", "A-1"},
                         {"品名", "緑茶"},
                         {"単価", "1,000"},
                         {"数量", "2"},
                         {"小計", "2,000"},
                         {"品番", "B-2"},
                         {"品名", "湯のみ"},
                         {"単価", "800"},
                         {"数量", "1"},
                         {"小計", "800"},
                         {"合計", "2,800円"},
                         {"消費税", "140円"},
                         {"送料", "500円"},
                         {"ご請求金額", "3,440円"},
                         {"[備考]午前中", ""},
                         {"お届け先", ""},
                         {"送付先お名前", "佐藤 花子\r\n"},
                         {"送付先郵便番号", "150-0001\r\n"},
                         {"送付先ご住所", "東京都渋谷区神宮前2-2\r\n"},
                         // The empty last line of the body joins the last item.
                         {"送付先電話番号", "03-9999-0000\r\n\r\n"},
                     }));
}

// The first "お名前" keeps its name, and each later one gets the delivery prefix. "電話番号" occurs only
// once here and is left alone. The header check needs bytUniKart set and a trailing CR LF on the
// line.
TEST(UniKart, ThirdAddressBlockAndHeaderOnlyWhileTheLayoutIsOn) {
    ItemList items{{"お名前", "お名前", "電話番号", "お名前"}, {"a", "b", "c", "d"}};
    S_UnikartDelivery(items);
    EXPECT_EQ(items.names,
              (std::vector<std::string>{"お名前", "送付先お名前", "電話番号", "送付先お名前"}));
    SortingEngine e;
    const std::string header = std::string(kUniKartHeader) + "\r\n";
    EXPECT_FALSE(F_IsUnikartHeader(e, header));
    e.bytUniKart = 1;
    EXPECT_TRUE(F_IsUnikartHeader(e, header));
    EXPECT_FALSE(F_IsUnikartHeader(e, std::string(kUniKartHeader)));
}

// ---- Yahoo -----------------------------------------------------------------

TEST(Yahoo, FixtureMailWithOptionsAndSameBillingAddress) {
    // Separator code 13 loads the kart template and kart mode. "同上" as the billing section makes
    // the billing items come from the delivery section and leaves the five delivery items empty. A
    // two-line option value keeps its CR LF.
    SortingEngine e = engineFor("13");
    const Items items = cut(e, fixtureBody("yahoo_order.eml"));
    EXPECT_EQ(e.strKartTemplate, kYahooKartTemplate);
    EXPECT_EQ(e.bytKartMode, 1);
    EXPECT_EQ(items,
              (Items{
                  {"ご注文日", "2026/01/07 09:05:00"},
                  {"注文番号", "shop-10001"},
                  {"メールアドレス", "taro@example.jp"},
                  {"お支払方法", "代引き"},
                  {"お届け先",
                   "山田 太郎\r\n日本\r\n100-0001 東京都千代田区千代田1-1\r\nメゾン千代田101\r\n"
                   "03-1234-5678"},
                  {"ご請求先", "同上"},
                  {"注文者名", "山田 太郎"},
                  {"国", "日本"},
                  {"郵便番号", "100-0001"},
                  {"住所", "東京都千代田区千代田1-1\r\nメゾン千代田101"},
                  {"電話番号", "03-1234-5678"},
                  {"送付先名前", ""},
                  {"送付先国", ""},
                  {"送付先郵便番号", ""},
                  {"送付先住所", ""},
                  {"送付先電話番号", ""},
                  {"商品名", "緑茶セット"},
                  {"商品コード", "tea-01"},
                  {"数量", "2"},
                  {"単価", "1,000"},
                  {"オプション1", "あり"},
                  {"オプション2", "箱\r\n緑"},
                  {"商品名", "湯のみ"},
                  {"商品コード", "cup-02"},
                  {"数量", "1"},
                  {"単価", "800"},
                  {"オプション1", ""},
                  {"オプション2", ""},
                  {"小計", "2,800円"},
                  {"送料", "500円"},
                  {"合計", "3,300円"},
              }));
}

// Each section is read line by line: name, country, a line split at its first blank into postcode
// and address, and the phone number last. With no blank on that line, the postcode is empty and
// the whole line is the address. Equal sections or "同上" empty the delivery side, and missing lines
// read as empty.
TEST(Yahoo, AddressSections) {
    struct Case {
        const char* name;
        std::string delivery, billing;
        std::vector<std::string> billingItems, deliveryItems;
    } cases[] = {
        {"different addresses; a trailing empty line is dropped",
         "佐藤 花子\r\n日本\r\n150-0001 東京都渋谷区\r\n03-9999\r\n",
         "山田 太郎\r\n日本\r\n100-0001 東京都\r\n03-1234",
         {"山田 太郎", "日本", "100-0001", "東京都", "03-1234"},
         {"佐藤 花子", "日本", "150-0001", "東京都渋谷区", "03-9999"}},
        {"equal addresses empty the delivery items",
         "山田\r\n日本\r\n100 東京\r\n03",
         "山田\r\n日本\r\n100 東京\r\n03",
         {"山田", "日本", "100", "東京", "03"},
         {"", "", "", "", ""}},
        {"同上 on a one-line billing section",
         "山田\r\n日本\r\n東京\r\n03",
         "同上",
         {"山田", "日本", "", "東京", "03"},
         {"", "", "", "", ""}},
        {"short sections read missing lines as empty",
         "佐藤",
         "山田\r\n日本",
         {"山田", "日本", "", "", ""},
         {"佐藤", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ItemList items{{"お届け先", "ご請求先"}, {c.delivery, c.billing}};
        S_YahooAddress(items);
        const Items got = itemsOf(items);
        std::vector<std::string> billing, delivery;
        // A missing name would show up as "(none)" in the vector, so each comparison also proves
        // that all five items exist.
        for (auto n : {"注文者名", "国", "郵便番号", "住所", "電話番号"})
            billing.push_back(valueOf(got, n));
        for (auto n : {"送付先名前", "送付先国", "送付先郵便番号", "送付先住所", "送付先電話番号"})
            delivery.push_back(valueOf(got, n));
        EXPECT_EQ(billing, c.billingItems);
        EXPECT_EQ(delivery, c.deliveryItems);
    }
}

// The digit groups fill year, month, day, hour, minute and second in turn, zero-padded, and
// missing groups read as zero. An empty input gives all zeros. F_AfterEqual trims the text after
// an equals sign, returns a text whose equals sign leads unchanged, and returns text without one
// as it is.
TEST(Yahoo, OrderDateAndOptionTexts) {
    const std::pair<const char*, const char*> dates[] = {
        {"2005年1月2日 9時5分", "2005/01/02 09:05:00"},
        {"2005/1/2/12 34:5:6", "2005/01/02 1234:05:06"},       // a blank does not close a group
        {"2005-01-02-03:04:05:06:07", "2005/01/02 03:04:05"},  // seventh dropped, eighth stops
        {"", "0000/00/00 00:00:00"},
    };
    for (const auto& [in, out] : dates) EXPECT_EQ(yahooOrderDate(in), out) << in;
    EXPECT_EQ(F_AfterEqual("色 = 赤"), "赤");
    EXPECT_EQ(F_AfterEqual("=赤"), "=赤");
    EXPECT_EQ(F_AfterEqual("赤"), "赤");
}

// One engine is reused across three bodies. The error flag is reset after the first body so that
// later bodies are judged on their own.
TEST(Yahoo, BodiesThatCannotBeCut) {
    SortingEngine e = engineFor("13");
    // No goods header (a cancellation notice): no item at all, and the body
    // counts as one that gave none, so the writer asks about the mail.
    EXPECT_TRUE(cut(e, "ご注文日 2026年1月7日\r\n注文番号 1").empty());
    // A body without a goods header sets bytSiwakeErr to 1 rather than throwing.
    EXPECT_EQ(e.bytSiwakeErr, 1);
    e.bytSiwakeErr = 0;
    // A goods line of fewer than four columns.
    EXPECT_THROW(cut(e, "注文番号 1\r\n商品名  数量\r\n----\r\n緑茶  2\r\n"), orvx::Error);
    // The format editor's set-up gives the goods names once, empty.
    e.bytYahooSetting = 1;
    // With bytYahooSetting set, the six goods names appear only once, with empty values, although
    // two goods lines follow. That gives 1 + 10 + 6 = 17 items.
    const Items set =
        cut(e, "注文番号 1\r\n商品名\r\n----\r\n緑茶  tea  2  100\r\n湯のみ  cup  1  80\r\n");
    EXPECT_EQ(valueOf(set, "商品名"), "");
    EXPECT_EQ(set.size(), 1u + 10u + 6u);
}

// ---- Rakuten ---------------------------------------------------------------

TEST(Rakuten, WholeMailAsOneRecord) {
    // Separator code 10 turns on bytRakuten. The orderer name keeps the blank that stood before
    // its reading. The first delivery section matches the orderer, so its items are emptied but
    // "のし" stays. A missing point line gives no item at all.
    SortingEngine e = engineFor("10");
    ASSERT_EQ(e.bytRakuten, 1);
    const Items items = cut(e, fixtureBody("rakuten_order.eml"));
    EXPECT_EQ(e.bytSiwakeErr, 0);
    EXPECT_EQ(valueOf(items, "注文者"), "山田 太郎 ");
    EXPECT_EQ(valueOf(items, "注文者サブ"), "ヤマダ タロウ");
    EXPECT_EQ(valueOf(items, "郵便番号"), "100-0001");
    EXPECT_EQ(valueOf(items, "住所"), "東京都千代田区千代田1-1");
    EXPECT_EQ(valueOf(items, "電話番号"), "03-1234-5678");
    // The first delivery section equals the orderer: emptied, のし kept.
    EXPECT_EQ(valueOf(items, "送付先名前"), "");
    EXPECT_EQ(valueOf(items, "送付先郵便番号"), "");
    EXPECT_EQ(valueOf(items, "のし"), "御祝");
    EXPECT_EQ(valueOf(items, "小計"), "4,800(円)");
    EXPECT_EQ(valueOf(items, "消費税"), "50(円)");
    EXPECT_EQ(valueOf(items, "送料"), "1,000(円)");
    EXPECT_EQ(valueOf(items, "代引料"), "630(円)");
    EXPECT_EQ(valueOf(items, "ポイント利用"), "(none)");
    EXPECT_EQ(valueOf(items, "合計"), "6,480(円)");
    // Three products through the Rakuten template; the colour line of the
    // first product is missing and gives an empty カラー.
    std::vector<std::string> names, colours;
    // Gathers every product's name and colour in body order. The first product has no colour line,
    // so its colour is empty.
    for (const auto& [n, v] : items) {
        if (n == "商品名") names.push_back(v);
        if (n == "カラー") colours.push_back(v);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"お米(新米)5kg", "緑茶", "湯のみ"}));
    EXPECT_EQ(colours, (std::vector<std::string>{"", "深緑", ""}));
}

// The first line gives the name and the parenthesised reading. The name is cut before "(" only
// when a blank precedes it. The second line is split at its first blank into postcode (with a
// leading "〒" dropped) and address. The third line gives the phone number. Each case yields 11
// items.
TEST(Rakuten, OrdererSection) {
    struct Case {
        std::string section;
        std::string name, reading, postcode, address, phone;
    } cases[] = {
        {"山田 太郎 (ヤマダ タロウ) 様\r\n〒100-0001 東京都千代田区1-1\r\n(TEL) 03-1", "山田 太郎 ",
         "ヤマダ タロウ", "100-0001", "東京都千代田区1-1", "03-1"},
        {"山田商店\r\n東京都千代田区1-1\r\n03-2", "山田商店", "", "", "東京都千代田区1-1", "03-2"},
        {"佐藤(サトウ)\r\n1 2\r\n3", "佐藤(サトウ)", "サトウ", "1", "2", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        ItemList items{{"注文者"}, {c.section}};
        S_RakutenAddress(items);
        const Items got = itemsOf(items);
        EXPECT_EQ(valueOf(got, "注文者"), c.name);
        EXPECT_EQ(valueOf(got, "注文者サブ"), c.reading);
        EXPECT_EQ(valueOf(got, "郵便番号"), c.postcode);
        EXPECT_EQ(valueOf(got, "住所"), c.address);
        EXPECT_EQ(valueOf(got, "電話番号"), c.phone);
        EXPECT_EQ(got.size(), 11u);
    }
    ItemList shortSection{{"注文者"}, {"山田\r\n東京"}};
    // A section of only two lines throws orvx::Error.
    EXPECT_THROW(S_RakutenAddress(shortSection), orvx::Error);
}

// "税別" maps to "1", while "税込" and an empty value map to "2". The mail's To address is appended as
// an item only when no "E-mail" item exists yet.
TEST(Rakuten, TaxKindAndEmail) {
    ItemList items{{"消費税区分", "消費税区分", "消費税区分"}, {"税別", "税込", ""}};
    S_RakutenTaxKind(items);
    EXPECT_EQ(items.values, (std::vector<std::string>{"1", "2", "2"}));
    core::MailDataRow mail;
    mail.TO_NAME = "店 <shop@example.jp>";
    S_AddEmailItem(items, mail);
    EXPECT_EQ(items.values.back(), "shop@example.jp");
    ItemList has{{"E-mail"}, {"a@example.jp"}};
    S_AddEmailItem(has, mail);
    EXPECT_EQ(has.size(), 1u);
}

// The fee's leading number is divided evenly, and block 0 also takes the remainder. For example,
// 1000 over 3 gives 333 with remainder 1, so 334, 333, 333. For -31, the quotient -10 and
// remainder -1 give -11 for block 0 and -10 for the other blocks. An empty fee gives 0 per block.
TEST(Rakuten, FeesDividedOverDeliveryBlocks) {
    struct Case {
        const char* fee;
        int blocks;
        std::vector<std::string> shares;
    } cases[] = {
        {"1,000(円)", 3, {"334", "333", "333"}},
        {"630(円)", 3, {"210", "210", "210"}},
        {"1000", 2, {"500", "500"}},
        {"１，０００円", 3, {"334", "333", "333"}},
        {"", 2, {"0", "0"}},
        {"-31", 3, {"-11", "-10", "-10"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> shares;
        for (int b = 0; b < c.blocks; ++b) shares.push_back(divideFee(c.fee, c.blocks, b));
        EXPECT_EQ(shares, c.shares) << c.fee;
    }
}

// A separate engine is used for each of the three bodies checked here. Each starts with
// strRakutenBlocks holding one empty entry.
TEST(Rakuten, DeliveryBlocksAndTheirBodies) {
    const std::string body = fixtureBody("rakuten_order.eml");
    SortingEngine e;
    e.strRakutenBlocks.assign(1, "");
    // Cuts the fixture into three delivery blocks, each starting at a "[送付先]" line.
    S_RakutenBlocks(e, body);
    ASSERT_EQ(e.strRakutenBlocks.size(), 3u);
    EXPECT_TRUE(e.strRakutenBlocks[1].starts_with("[送付先]   佐藤 花子"));
    EXPECT_TRUE(e.strRakutenBlocks[2].ends_with("(税込、送料別)"));
    std::vector<std::string> bodies;
    // Each rebuilt body has the shared header, exactly one "[送付先]" section, and the amounts that
    // follow the line of 40 asterisks.
    S_RakutenBodies(e, body, bodies);
    ASSERT_EQ(bodies.size(), 3u);
    for (const auto& b : bodies) {
        EXPECT_TRUE(b.starts_with("[受注番号]"));
        EXPECT_EQ(b.find("[送付先]"), b.rfind("[送付先]"));
        EXPECT_NE(b.find(std::string(40, '*') + "\r\n小計"), std::string::npos);
    }

    // One marker, or none: the whole body.
    SortingEngine one;
    one.strRakutenBlocks.assign(1, "");
    S_RakutenBlocks(one, "[注文者] a\r\n[送付先] b\r\n" + std::string(40, '*'));
    ASSERT_EQ(one.strRakutenBlocks.size(), 1u);
    // With a single block, the body passed in is the only result, and the three earlier entries of
    // bodies are cleared.
    S_RakutenBodies(one, "x", bodies);
    EXPECT_EQ(bodies, std::vector<std::string>{"x"});

    // Two blocks without the closing line of asterisks cannot be cut.
    SortingEngine two;
    two.strRakutenBlocks.assign(1, "");
    const std::string open = "[注文者] a\r\n[送付先] b\r\n[送付先] c\r\n小計 1";
    S_RakutenBlocks(two, open);
    // With two or more blocks, a body lacking the line of asterisks throws orvx::Error.
    EXPECT_THROW(S_RakutenBodies(two, open, bodies), orvx::Error);
}

TEST(Rakuten, AmountsOfOneBlockUnderMultisend) {
    // Checks that "-MultiSend" on a command line sets multiSend. The engine's flag is then set
    // directly.
    ASSERT_TRUE(core::S_CheckCommandLine("-psc 5 -MultiSend").multiSend);
    SortingEngine e = engineFor("10");
    // Under multisend, block 1 of 3 gets its share of the divided amounts: 1,000 gives 333, and
    // -30 gives -10. The subtotal, tax and total come out empty.
    e.multiSend = true;
    e.strRakutenBlocks = {"a", "b", "c"};
    e.intRakutenBlock = 1;
    ItemList items;
    std::vector<FreeField> fields;
    e.splitBody("[注文者] 山田 様\r\n東京\r\n03\r\n[備考] x\r\n" + std::string(40, '*') +
                    "\r\n小計 100(円)\r\n消費税 5(円)\r\n送料 1,000(円)\r\nポイント利用 -30\r\n"
                    "---\r\n合計 1,075(円)",
                items, fields);
    const Items got = itemsOf(items);
    EXPECT_EQ(valueOf(got, "小計"), "");
    EXPECT_EQ(valueOf(got, "消費税"), "");
    EXPECT_EQ(valueOf(got, "送料"), "333");
    EXPECT_EQ(valueOf(got, "ポイント利用"), "-10");
    EXPECT_EQ(valueOf(got, "合計"), "");
}

}  // namespace
}  // namespace orvx::sorting
