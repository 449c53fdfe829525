/*
 * Checks how SortingEngine::splitBody turns a mail body into name/value items for each separator
 * code. In same-line mode each line splits at its first separator, and in block mode marker lines
 * name an item and the lines after them form its value. Layout hooks either extend these parsers
 * or replace them. Every engine is set up through engineFor, which stores the code and calls
 * prepareRun before beforeMail starts a mail, as a real run does. A failure shows either as
 * bytSiwakeErr set to 1 or as a thrown orvx::Error, depending on the path.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "item_pairs.h"
#include "sorting/engine.h"

namespace orvx::sorting {
namespace {

// An engine set up as a run sets it up for a stored separator code.
SortingEngine engineFor(const std::string& code) {
    SortingEngine e;
    // prepareRun decodes the stored code into the separator text a run uses; the "\t" argument
    // becomes the line-break replacement kept in strCrlfReplace.
    e.fmt.strSplit_char = code;
    e.prepareRun("\t");
    return e;
}

// One table row: name labels failure output, code is the stored separator code, expected lists the
// items in body order, and err is the bytSiwakeErr value expected after the body.
struct BodyCase {
    const char* name;
    const char* code;
    const char* body;
    Items expected;
    int err;
};

void runCases(const std::vector<BodyCase>& cases) {
    for (const auto& c : cases) {
        // A fresh engine per row keeps flags from one case out of the next.
        SortingEngine e = engineFor(c.code);
        e.beforeMail(false);
        ItemList items;
        std::vector<FreeField> fields;
        e.splitBody(c.body, items, fields);
        EXPECT_EQ(itemsOf(items), c.expected) << c.name;
        EXPECT_EQ(e.bytSiwakeErr, c.err) << c.name;
    }
}

// In same-line mode values are trimmed of half- and full-width blanks at both ends, as "金額： 1,280円
// " gives "1,280円". A continuation line is appended with its line breaks and leading blank kept.
// With 3C the prefix is never compared: "お届け日時 [指定なし]" loses its first character as if it were "["
// and ends its name before the last "]".
TEST(SameLineParser, BodiesGiveItemLists) {
    runCases({
        {"full-width colon with a continuation keeping its blank",
         "：",
         "氏名：山田 太郎\r\n　様方\r\n",
         {{"氏名", "山田 太郎\r\n　様方\r\n"}},
         0},
        {"greeting lines before the first item are dropped",
         "：",
         "いつもありがとうございます。\r\n\r\n受注番号：123\r\n金額： 1,280円 ",
         {{"受注番号", "123"}, {"金額", "1,280円"}},
         0},
        {"only the first separator splits",
         "：",
         "住所：東京都：港区",
         {{"住所", "東京都：港区"}},
         0},
        {"the same name twice gives two items in body order",
         ":",
         "a:1\r\nb:2\r\na:3",
         {{"a", "1"}, {"b", "2"}, {"a", "3"}},
         0},
        {"code 9 separates at a tab",
         "9",
         "品名\tりんご\r\n数量\t3",
         {{"品名", "りんご"}, {"数量", "3"}},
         0},
        {"a literal 12C is a separator, not the free layout",
         "12C",
         "a12Cb",
         {{"a", "b"}},
         0},
        {"marker pair of code 3C",
         "3C",
         "[受注番号] 123-45\r\n[氏名]　山田　",
         {{"受注番号", "123-45"}, {"氏名", "山田"}},
         0},
        {"the prefix is not checked: any line holding the suffix is an item",
         "3C",
         "お届け日時 [指定なし]",
         {{"届け日時 [指定なし", ""}},
         0},
        {"marker line whose suffix starts inside the prefix length",
         "3C",
         "[a] 1\r\n]x",
         {{"a", "1"}},
         1},
        {"a body without any separator", "：", "こんにちは\r\n元気です", {}, 1},
        {"an empty body", "：", "", {}, 1},
        {"no separator (code 999) gives one empty item", "999", "氏名：山田", {{"", ""}}, 0},
    });
}

// In block mode, text before the first marker line is dropped and each value line is trimmed and
// ended by one CRLF, so "3" becomes "3\r\n". A trailing CRLF leaves an empty last line that adds
// one more, as "東京都\r\n" gives "東京都\r\n\r\n".
TEST(BlockParser, BodiesGiveItemLists) {
    runCases({
        {"code 1 with value lines and a trailing empty line",
         "1",
         "ご注文ありがとうございます\r\n--- 氏名 ---\r\n  山田\r\n--- 住所 ---\r\n東京都\r\n",
         {{"氏名", "山田\r\n"}, {"住所", "東京都\r\n\r\n"}},
         0},
        {"multi-line values keep one line break per line",
         "2",
         "<備考>\r\n一行目\r\n　二行目\r\n<数量>\r\n3",
         {{"備考", "一行目\r\n二行目\r\n"}, {"数量", "3\r\n"}},
         0},
        {"names are not trimmed", "7", "【 氏名 】\r\n山田", {{" 氏名 ", "山田\r\n"}}, 0},
        {"no marker line", "1", "氏名：山田\r\n", {}, 1},
    });
}

// Here the last marker line lacks " ---". Rather than setting bytSiwakeErr, splitBody throws
// orvx::Error for its caller to handle.
TEST(BlockParser, AMarkerLineWithoutItsEndReachesTheWriter) {
    SortingEngine e = engineFor("1");
    ItemList items;
    std::vector<FreeField> fields;
    EXPECT_THROW(e.splitBody("--- 氏名 ---\r\n山田\r\n--- お届け先\r\n", items, fields),
                 orvx::Error);
}

TEST(MarkerLookup, TableRowsAndLineBreaks) {
    struct Case {
        const char* sep;
        int sameLine;
        const char* prefix;
        const char* suffix;
    } cases[] = {
        {"1", 0, "--- ", " ---\r\n"},
        {"--- 項目名 ---", 1, "--- ", " ---"},
        {"2C", 0, "<", ">\r\n"},
        {"[項目名]", 1, "[", "]"},
        {"(項目名)", 0, "(", ")\r\n"},
        {"5", 1, "[[ ", " ]]"},
        {"6", 0, "------ ", " ------\r\n"},
        {"【項目名】", 1, "【", "】"},
        {"ユニカート", 1, "[", "]"},
        {"10C", 0, "[", "]"},
    };
    // The suffix follows bytSameLine, not the code's C: 2C with 0 still ends in CRLF, so a block
    // marker must fill its line. 10C maps to a bracket pair with no CRLF even with 0.
    for (const auto& c : cases) {
        SortingEngine e;
        e.fmt.strSplit_char = c.sep;
        e.bytSameLine = c.sameLine;
        // The "?" starting values show that both outputs are overwritten for each recognised code.
        std::string prefix = "?", suffix = "?";
        e.S_GetMarkers(prefix, suffix);
        EXPECT_EQ(prefix, c.prefix) << c.sep;
        EXPECT_EQ(suffix, c.suffix) << c.sep;
    }
    // A separator that is neither a code nor a label in the table leaves both arguments as passed.
    SortingEngine e;
    e.fmt.strSplit_char = "：";
    std::string prefix = "p", suffix = "s";
    e.S_GetMarkers(prefix, suffix);
    EXPECT_EQ(prefix, "p") << "other separators leave the pair as passed";
    EXPECT_EQ(suffix, "s");
}

// Only CRLF counts as a break, so "a\nb" stays whole, and empty input stays empty.
TEST(FirstLine, CutsBeforeTheFirstLineBreak) {
    const char* cases[][2] = {
        {"山田\r\n東京", "山田"}, {"\r\nx", ""}, {"一行", "一行"}, {"", ""}, {"a\nb", "a\nb"}};
    for (const auto& c : cases) {
        std::string v = c[0];
        S_FirstLine(v);
        EXPECT_EQ(v, c[1]);
    }
}

// A cart matcher standing in for the template rules: takes lines that begin
// with "商品" and collapses the blank runs of every line it is offered.
bool fakeMatcher(SortingEngine& e, std::string& line, ItemList& items, std::vector<std::string>&,
                 std::size_t&) {
    // Runs of ASCII spaces collapse to one, while full-width blanks stay; the line is written back
    // so the caller keeps working on the collapsed text.
    std::string collapsed;
    for (char c : line)
        if (!(c == ' ' && !collapsed.empty() && collapsed.back() == ' ')) collapsed += c;
    line = collapsed;
    // The flag is read and cleared on every offered line, so only the first line seen while it is
    // 1 gets the name 最初の商品.
    const bool first = e.bytKartFirst == 1;
    e.bytKartFirst = 0;
    if (!line.starts_with("商品")) return false;
    items.add(first ? "最初の商品" : "商品", line.substr(std::string("商品").size()));
    return true;
}

TEST(CartLines, SameLineCutsTheLineAsTheMatcherLeftIt) {
    SortingEngine e = engineFor("：");
    e.bytKartMode = 1;
    e.hooks.kartMatchLine = fakeMatcher;
    ItemList items;
    std::vector<FreeField> fields;
    e.splitBody("商品A\r\n品番：　A-1  B\r\n商品B\r\n  続き  行", items, fields);
    // The item line is cut after its blanks were collapsed; a line after a
    // cart line continues the last item, whichever rule added it.
    EXPECT_EQ(itemsOf(items),
              (Items{{"最初の商品", "A"}, {"品番", "A-1 B"}, {"商品", "B\r\n 続き 行"}}));
    EXPECT_EQ(e.bytSiwakeErr, 0);
}

// With cart mode on, block value lines keep their leading and inner blanks, unlike the trimmed
// values in BlockParser. A cart line closes the open value and stands as its own item.
TEST(CartLines, BlockValuesKeepTheirBlanks) {
    SortingEngine e = engineFor("1");
    e.bytKartMode = 1;
    e.hooks.kartMatchLine = fakeMatcher;
    ItemList items;
    std::vector<FreeField> fields;
    e.splitBody("--- 備考 ---\r\n  a   b\r\n商品X\r\n--- 氏名 ---\r\n山田", items, fields);
    EXPECT_EQ(itemsOf(items),
              (Items{{"備考", "  a   b\r\n"}, {"商品", "X"}, {"氏名", "山田\r\n"}}));
}

// On the same-line path a matcher error is caught: bytSiwakeErr becomes 1 and items added before
// the bad line stay. The block path lets the same error escape.
TEST(CartLines, AMatcherErrorFailsTheSameLineBodyOnly) {
    SortingEngine e = engineFor("：");
    e.bytKartMode = 1;
    e.hooks.kartMatchLine = [](SortingEngine&, std::string& line, ItemList&,
                               std::vector<std::string>&, std::size_t&) -> bool {
        if (line == "壊れた行") throw orvx::Error(kErrCartLine, "値が見つかりません。");
        return false;
    };
    ItemList items;
    std::vector<FreeField> fields;
    e.splitBody("a：1\r\n壊れた行\r\nb：2", items, fields);
    EXPECT_EQ(e.bytSiwakeErr, 1);
    EXPECT_EQ(itemsOf(items), (Items{{"a", "1"}})) << "the lists keep what they held";

    SortingEngine blocks = engineFor("1");
    blocks.bytKartMode = 1;
    blocks.hooks.kartMatchLine = e.hooks.kartMatchLine;
    ItemList items2;
    EXPECT_THROW(blocks.splitBody("--- a ---\r\n壊れた行", items2, fields), orvx::Error);
}

TEST(LayoutHooks, PostProcessingRunsAfterABodyWithItems) {
    // Rakuten: same-line with the bracket pair and the post-processing.
    SortingEngine r = engineFor("10");
    // startLayouts calls rakutenInit for code 10, and rakutenItems then appends after the parsed
    // items, but only when the body gave any.
    r.hooks.rakutenInit = [](SortingEngine& e) { e.bytRakuten = 1; };
    int rakutenCalls = 0;
    r.hooks.rakutenItems = [&](SortingEngine&, ItemList& items) {
        ++rakutenCalls;
        items.add("追加", "x");
    };
    r.startLayouts();
    ItemList items;
    std::vector<FreeField> fields;
    r.splitBody("[受注番号] 1\r\n[合計]  100", items, fields);
    EXPECT_EQ(itemsOf(items), (Items{{"受注番号", "1"}, {"合計", "100"}, {"追加", "x"}}));
    EXPECT_EQ(rakutenCalls, 1);
    ItemList none;
    r.splitBody("本文だけ", none, fields);
    EXPECT_EQ(rakutenCalls, 1) << "not after a body without items";

    // UniKart: block mode; the goods header is no marker; whole-line names.
    SortingEngine u = engineFor("11");
    u.hooks.unikartInit = [](SortingEngine& e) { e.bytUniKart = 1; };
    // The goods header matched here is taken as a value line of the open block, not as a marker.
    // "[合計] 1,000円" has text after its bracket, so the whole line becomes a name with an empty
    // value.
    u.hooks.isUnikartHeader = [](SortingEngine& e, const std::string& s) {
        return e.bytUniKart == 1 && s == "[品番],[品名],[単価],[数量],[小計]\r\n";
    };
    int unikartCalls = 0;
    u.hooks.unikartItems = [&](SortingEngine&, ItemList&) { ++unikartCalls; };
    ItemList uitems;
    u.splitBody("[お名前]\r\n山田\r\n[品番],[品名],[単価],[数量],[小計]\r\n[合計] 1,000円", uitems,
                fields);
    EXPECT_EQ(itemsOf(uitems), (Items{{"お名前", "山田\r\n[品番],[品名],[単価],[数量],[小計]\r\n"},
                                      {"[合計] 1,000円", ""}}));
    EXPECT_EQ(unikartCalls, 1);
    // The flag unikartInit set does not outlive the body.
    EXPECT_EQ(u.bytUniKart, 0);

    // Yahoo and the free layout replace the parsers altogether.
    SortingEngine y = engineFor("13");
    // For code 13 yahooParse receives the whole body and its items are the only result.
    y.hooks.yahooParse = [](SortingEngine&, const std::string& body, ItemList& items) {
        items.add("本文", body);
    };
    ItemList yitems;
    y.splitBody("x：1", yitems, fields);
    EXPECT_EQ(itemsOf(yitems), (Items{{"本文", "x：1"}}));

    SortingEngine f = engineFor("12");
    // For code 12 freeLayout fills the field list and the item list stays empty.
    f.hooks.freeLayout = [](SortingEngine&, const std::string&, std::vector<FreeField>& fl) {
        fl.push_back(FreeField{"氏名", "NAME", 1, 0, 1, "#NOTHING#", "山田", 1});
    };
    ItemList fitems;
    std::vector<FreeField> ffields;
    f.splitBody("氏名 山田", fitems, ffields);
    EXPECT_TRUE(fitems.empty());
    ASSERT_EQ(ffields.size(), 1u);
    EXPECT_EQ(ffields[0].Value, "山田");
}

}  // namespace
}  // namespace orvx::sorting
