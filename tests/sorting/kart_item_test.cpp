#include "sorting/kart_item.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "item_pairs.h"
#include "sorting/engine.h"

namespace orvx::sorting {
namespace {

struct Offered {
    Items items;
    std::vector<bool> taken;         // per body line
    std::vector<std::string> lines;  // as the matcher left them
};

// Offers every line of a body to the matcher, as the body parsers do.
Offered offer(const std::string& tmpl, const std::string& body, bool rakuten = false) {
    SortingEngine e;
    e.strKartTemplate = tmpl;
    e.bytRakuten = rakuten ? 1 : 0;
    EXPECT_TRUE(F_ParseKartItem(e));
    Offered o;
    ItemList items;
    o.lines = splitCrLf(body);
    e.bytKartFirst = 1;
    for (std::size_t i = 0; i < o.lines.size(); ++i)
        o.taken.push_back(F_KartMatchLine(e, o.lines[i], items, o.lines, i, 0));
    o.items = itemsOf(items);
    return o;
}

TEST(KartTemplate, CompilesLinesOptionalMarksAndCollapsedBlanks) {
    SortingEngine e;
    e.strKartTemplate = kRakutenKartTemplate;
    ASSERT_TRUE(F_ParseKartItem(e));
    ASSERT_EQ(e.udtKartLines.size(), 3u);
    EXPECT_EQ(e.udtKartLines[0].leading, "");
    EXPECT_EQ(e.udtKartLines[0].tokens,
              (std::vector<std::string>{"<@商品名@>", "(", "<@商品ID@>", ")"}));
    EXPECT_EQ(e.udtKartLines[1].optional, 1);
    EXPECT_EQ(e.udtKartLines[1].leading, "カラー:");
    EXPECT_EQ(e.udtKartLines[2].leading, "価格");
    // The three blanks before the last parenthesis are one after the collapse.
    EXPECT_EQ(
        e.udtKartLines[2].tokens,
        (std::vector<std::string>{"<@単価@>", "(円) x ", "<@注文数量@>", " = ", "<@商品小計@>",
                                  "(円) (", "<@消費税区分@>", "、", "<@送料区分@>", ")"}));

    e.strKartTemplate = kYahooKartTemplate;
    ASSERT_TRUE(F_ParseKartItem(e));
    EXPECT_EQ(e.udtKartLines[0].tokens[1], " ");

    // A template without placeholders compiles to nothing; an empty one
    // leaves the compiled lines alone.
    e.strKartTemplate = "商品名\r\n価格";
    EXPECT_FALSE(F_ParseKartItem(e));
    e.strKartTemplate = kUniKartKartTemplate;
    ASSERT_TRUE(F_ParseKartItem(e));
    e.strKartTemplate = "";
    EXPECT_FALSE(F_ParseKartItem(e));
    EXPECT_EQ(e.udtKartLines.size(), 1u);
}

TEST(KartTemplate, BlankRunsCollapseToOneHalfWidthBlank) {
    std::string s =
        "a \xE3\x80\x80  b\xE3\x80\x80"
        "c  ";
    S_CollapseBlanks(s);
    EXPECT_EQ(s, "a b c ");
}

TEST(KartMatch, ValuesBetweenLiterals) {
    struct Case {
        const char* name;
        std::string tmpl, body;
        Items items;
    } cases[] = {
        {"no literal after the last placeholder takes the rest",
         "<@a@>,<@b@>",
         "x,y,z",
         {{"a", "x"}, {"b", "y,z"}}},
        {"a value at the start of a line has a character",
         "<@a@>-<@b@>",
         "-5-3",
         {{"a", "-5"}, {"b", "3"}}},
        {"adjacent placeholders", "<@a@><@b@>", "hello", {{"a", "hello"}, {"b", ""}}},
        {"blank runs and full-width blanks match one blank",
         "商品 <@名@> 数 <@数@>",
         "商品\xE3\x80\x80\xE3\x80\x80赤い    りんご 数  3",
         {{"名", "赤い りんご"}, {"数", "3"}}},
        {"case, width and kana are ignored, positions stay in the body",
         "ｶﾞﾗｽ:<@品@>/Size:<@s@>",
         "ガラス：コップ/SIZE:L",
         {{"品", "コップ"}, {"s", "L"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Offered o = offer(c.tmpl, c.body);
        EXPECT_EQ(o.taken, std::vector<bool>{true});
        EXPECT_EQ(o.items, c.items);
    }
}

TEST(KartMatch, RakutenProductLineSearchesItsLiteralsFromTheEnd) {
    const std::string body =
        "お米(新米)5kg(abc-123)\r\n"
        "価格1,000(円)  x  2 = 2,000(円)   (税込、送料別)\r\n";
    Offered o = offer(kRakutenKartTemplate, body, true);
    EXPECT_EQ(o.taken, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(o.items, (Items{{"商品名", "お米(新米)5kg"},
                              {"商品ID", "abc-123"},
                              {"カラー", ""},
                              {"単価", "1,000"},
                              {"注文数量", "2"},
                              {"商品小計", "2,000"},
                              {"消費税区分", "税込"},
                              {"送料区分", "送料別"}}));
    // The body line itself was collapsed in place.
    EXPECT_EQ(o.lines[1], "価格1,000(円) x 2 = 2,000(円) (税込、送料別)");
}

TEST(KartMatch, GoodsBlocksSkippedAndClosedLines) {
    const std::string tmpl = "商品:<@名@>\r\n##色:<@色@>\r\n##数:<@数@>";
    // A block closed by a line that fits no template line appends the names
    // of the template lines after the last one matched.
    Offered closed = offer(tmpl, "商品:A\r\n以上");
    EXPECT_EQ(closed.taken, (std::vector<bool>{true, false}));
    EXPECT_EQ(closed.items, (Items{{"名", "A"}, {"色", ""}, {"数", ""}}));
    // A block still open at the end of the body appends nothing.
    Offered open = offer(tmpl, "見出し\r\n商品:A");
    EXPECT_EQ(open.items, (Items{{"名", "A"}}));
    // A skipped optional line gets its names before those of the next line;
    // a lower template line starts the next product.
    Offered two = offer(tmpl, "商品:A\r\n数:2\r\n商品:B\r\n色:赤\r\n数:1");
    EXPECT_EQ(two.taken, (std::vector<bool>(5, true)));
    EXPECT_EQ(
        two.items,
        (Items{{"名", "A"}, {"色", ""}, {"数", "2"}, {"名", "B"}, {"色", "赤"}, {"数", "1"}}));
}

TEST(KartMatch, NeighbourTestKeepsLookAlikeLinesOut) {
    // "(TEL) ..." fits the product line of the Rakuten template, but the
    // line after it fits no later template line.
    const std::string body =
        "[注文者] 山田 太郎 (ヤマダ タロウ) 様\r\n"
        "(TEL) 03-1234-5678\r\n"
        "[支払方法] 銀行振込\r\n"
        "お茶(tea-1)\r\n"
        "価格500(円) x 1 = 500(円) (税込、送料込)\r\n"
        "[備考] なし";
    Offered o = offer(kRakutenKartTemplate, body, true);
    EXPECT_EQ(o.taken, (std::vector<bool>{false, false, false, true, true, false}));
    EXPECT_EQ(o.items.front(), (std::pair<std::string, std::string>{"商品名", "お茶"}));
    EXPECT_EQ(o.items.size(), 8u);
}

TEST(KartMatch, LiteralsOutOfTemplateOrderFailTheBody) {
    SortingEngine e;
    e.strKartTemplate = "<@a@>,<@b@>;";
    ASSERT_TRUE(F_ParseKartItem(e));
    std::vector<std::string> lines{"x;y,z"};
    ItemList items;
    e.bytKartFirst = 1;
    EXPECT_THROW(F_KartMatchLine(e, lines[0], items, lines, 0, 0), orvx::Error);
    EXPECT_EQ(e.bytKartFirst, 0);
}

}  // namespace
}  // namespace orvx::sorting
