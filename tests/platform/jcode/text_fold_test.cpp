/*
 * Tests the width and kana folding helpers. narrow turns full-width forms into half-width ones.
 * The AsText functions compare and search while ignoring case, width and the hiragana/katakana
 * difference. findAsText reports matches as byte offsets and lengths into the unfolded input.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/jcode/jcode.h"

using namespace orvx::jcode;

namespace {

// Voiced kana split into a base and a separate sound mark (ガ gives ｶﾞ), the yen sign becomes a
// backslash, and characters with no half-width form stay.
TEST(JcodeNarrow, FullWidthFormsBecomeHalfWidth) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"ＡＢＣ１２３", "ABC123"},
        {"１，２８０円", "1,280円"},
        {"￥１，０００－", "\\1,000-"},
        {"−1,000円", "-1,000円"},  // the minus sign, as code page 932 holds it
        {"　全角　空白", " 全角 空白"},
        {"カタカナ", "ｶﾀｶﾅ"},
        {"ガギグ パピプ ヴ", "ｶﾞｷﾞｸﾞ ﾊﾟﾋﾟﾌﾟ ｳﾞ"},
        {"「ショップ」。、・ー", "｢ｼｮｯﾌﾟ｣｡､･ｰ"},
        {"ひらがな漢字ヶ①", "ひらがな漢字ヶ①"},  // no half-width forms
        {"abc ｱｲｳ", "abc ｱｲｳ"},
    };
    for (const auto& c : cases) EXPECT_EQ(narrow(c.in), c.out) << c.in;
}

// Folding never drops the voiced mark, so ハ and バ stay different.
TEST(JcodeAsText, IgnoresCaseWidthAndKana) {
    struct {
        const char* a;
        const char* b;
    } equal[] = {
        {"abc", "ABC"},
        {"ＡＢＣ", "abc"},
        {"ｶﾞｯﾂ", "ガッツ"},
        {"がっつ", "ガッツ"},
        {"ｼｮｯﾌﾟ", "しょっぷ"},
        {"１２３", "123"},
        {"お届け先：", "お届け先:"},
        {"　", " "},
        {"", ""},
    };
    for (const auto& c : equal) EXPECT_TRUE(equalsAsText(c.a, c.b)) << c.a << " / " << c.b;
    EXPECT_FALSE(equalsAsText("abc", "abd"));
    EXPECT_FALSE(equalsAsText("日本", "日本語"));
    EXPECT_FALSE(equalsAsText("ハ", "バ"));
    EXPECT_LT(compareAsText("abc", "ABD"), 0);
    EXPECT_GT(compareAsText("abcd", "ABC"), 0);
}

TEST(JcodeAsText, SearchGivesOffsetsInTheOriginalText) {
    const std::string hay = "ご注文番号：ＡＢＣ-001 ｶﾞｯﾂ商品";
    TextMatch m = findAsText(hay, "abc");
    ASSERT_TRUE(m.found());
    EXPECT_EQ(hay.substr(m.offset, m.length), "ＡＢＣ");
    m = findAsText(hay, "がっつ");
    ASSERT_TRUE(m.found());
    EXPECT_EQ(hay.substr(m.offset, m.length), "ｶﾞｯﾂ");
    m = findAsText(hay, "番号:");
    ASSERT_TRUE(m.found());
    EXPECT_EQ(hay.substr(m.offset, m.length), "番号：");
    EXPECT_FALSE(findAsText(hay, "xyz").found());
    // Searching again after a match finds the next one.
    const std::string twice = "aＡa";
    // Offsets count UTF-8 bytes. Ａ takes three, so in the five-byte "aＡa" the match from 1 has
    // length 3 and the next 'a' sits at 4. Starting at 5 finds nothing, and an empty needle
    // matches at the start position.
    m = findAsText(twice, "a", 1);
    EXPECT_EQ(m.offset, 1u);
    EXPECT_EQ(m.length, 3u);
    EXPECT_EQ(findAsText(twice, "a", 4).offset, 4u);
    EXPECT_FALSE(findAsText(twice, "a", 5).found());
    EXPECT_EQ(findAsText(twice, "", 2).offset, 2u);
}

}  // namespace
