#include "base/text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvx::core {
namespace {

TEST(ByteStrings, LengthCountsCodePage932Bytes) {
    struct Case {
        const char* text;
        std::int64_t bytes;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"あいうえお", 10},
        {"ｱｲｳ", 3},          // half-width katakana are single bytes
        {"ﾊﾟﾝ", 3},          // so is the half-width semi-voiced mark
        {"A①㈱", 5},         // NEC extensions are double-byte
        {"😀", 2},           // outside code page 932: counted as one double-byte character
        {"〜－", 4},
    };
    for (const auto& c : cases) EXPECT_EQ(F_LenB(c.text), c.bytes) << c.text;
}

TEST(ByteStrings, LongTextLengthDoesNotOverflow) {
    std::string big;
    for (int i = 0; i < 20000; ++i) big += "あ";
    EXPECT_EQ(F_LenB(big), 40000);
}

TEST(ByteStrings, CutsNeverSplitACharacter) {
    struct Case {
        const char* text;
        std::int64_t n;
        const char* left;
        const char* right;
    } cases[] = {
        {"abcdef", 3, "abc", "def"},
        {"あいう", 3, "あ", "う"},      // the half of a double-byte character is left out
        {"あいう", 4, "あい", "いう"},
        {"aあｱb", 2, "a", "ｱb"},
        {"aあｱb", 4, "aあｱ", "あｱb"},
        {"abc", 0, "", ""},
        {"abc", -1, "", ""},
        {"abc", 10, "abc", "abc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(F_LeftB(c.text, c.n), c.left) << c.text << " " << c.n;
        EXPECT_EQ(F_RightB(c.text, c.n), c.right) << c.text << " " << c.n;
    }
}

TEST(NumericOnly, KeepsDigitsDotsAndALeadingMinus) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"1,280円", "1280"},   {"￥1,000", "1000"},  {"12.50", "12.50"},
        {"", "0"},             {"   ", "0"},         {"　", "0"},
        {"円", "0"},           {"-500(円)", "-500"}, {"03-1234", "031234"},
        {"送料 -1,000", "-1000"}, {"１２３", "0"},    // full-width digits are not taken
        // A minus sign counts only where it leads the number: at the start
        // or after a blank, directly before the first digit; never for zero.
        {"型番AB-1234", "1234"}, {"-0(円)", "0"},     {"-0.00", "0.00"},
        {"　-5", "-5"},          {"x-5", "5"},        {"- 5", "5"},
        // A yen sign may stand on either side of that minus.
        {"-￥300", "-300"},      {"￥-300", "-300"},  {"-¥300", "-300"},
        {"¥-300円", "-300"},     {"-\\300", "-300"}, {"\\-300", "-300"},
        {"送料 ￥-1,000円", "-1000"}, {"-￥0", "0"},
        {"AB-￥300", "300"},     {"￥300-", "300"},   {"- ￥300", "300"},
        {"-￥ 300", "300"},      {"--￥300", "300"},  {"￥￥-300", "300"},
        // A triangle before the number is a minus too, where "-" would be
        // one; after the number or around it nothing is.
        {"▲300", "-300"},        {"△1,200", "-1200"}, {"▲￥300", "-300"},
        {"￥△300円", "-300"},    {"値引 ▲500", "-500"}, {"　△5", "-5"},
        {"▲0", "0"},             {"300▲", "300"},     {"▲ 300", "300"},
        {"型番A▲300", "300"},    {"▲▲300", "300"},    {"300-", "300"},
        {"(300)", "300"},        {"▽300", "300"},     {"▼300", "300"},
    };
    for (const auto& c : cases) EXPECT_EQ(F_NumericOnly(c.in), c.out) << c.in;
}

TEST(Digits, IsDigit) {
    EXPECT_TRUE(F_IsDigit("7"));
    EXPECT_TRUE(F_IsDigit(""));
    EXPECT_FALSE(F_IsDigit("a"));
    EXPECT_FALSE(F_IsDigit("７"));
}

TEST(QuoteClosed, CountsUpToTwoQuotes) {
    EXPECT_TRUE(F_QuoteClosed("abc", 1, 3));
    EXPECT_FALSE(F_QuoteClosed("a\"bc", 1, 4));
    EXPECT_TRUE(F_QuoteClosed("\"a\"", 1, 3));
    EXPECT_TRUE(F_QuoteClosed("\"a\"\"", 1, 4));  // stops counting at two
    // Positions count characters, not bytes: from 2 to 4 is あ, a quote and x.
    EXPECT_FALSE(F_QuoteClosed("\"あ\"x", 2, 4));
}

TEST(FindInArray, FirstExactMatch) {
    std::vector<std::string> items{"a", "B", "a"};
    EXPECT_EQ(F_FindInArray(items, "a"), 0);
    EXPECT_EQ(F_FindInArray(items, "b"), -1);
    struct Rec {
        std::string name;
        int n;
    };
    std::vector<Rec> recs{{"x", 1}, {"y", 2}, {"y", 3}};
    EXPECT_EQ(F_FindInList(recs, "y", &Rec::name), 1);
    EXPECT_EQ(F_FindInList(recs, "Y", &Rec::name), -1);
}

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> f;
    S_SplitCsvLine(line, f);
    return std::vector<std::string>(f.begin() + 1, f.end());
}

TEST(SplitCsvLine, Dialect) {
    using V = std::vector<std::string>;
    struct Case {
        const char* line;
        V fields;
    } cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"a,,c", {"a", "", "c"}},
        {"a,b,", {"a", "b", ""}},
        {"", {""}},
        {"abc", {"abc"}},
        {"x,\"y,z\"", {"x", "y,z"}},
        {"a\"b,c", {"a\"b", "c"}},                     // a single quote never joins fields
        {"\"a\",\"b,c", {"a", "\"b,c"}},               // unclosed quote takes the rest
        {"\"a\"\"b\",c", {"a\"b", "c"}},               // doubled quotes read as one
        {"\"a\"\"b,c\",d", {"a\"b,c", "d"}},           // a comma after a doubled quote
        {"\"\"\"x\"\",y\"\"\",z", {"\"x\",y\"", "z"}},  // quotes at both ends of the value
        {"\"\",x", {"", "x"}},
        {"\"注文番号\",\"金額\"", {"注文番号", "金額"}},
        {"\"\"\"\"", {"\""}},
    };
    for (const auto& c : cases) EXPECT_EQ(split(c.line), c.fields) << c.line;

    std::vector<std::string> f{"old", "stuff"};
    S_SplitCsvLine("p,q", f);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0], "");
}

TEST(Trim, HalfAndFullWidthSpacesOnly) {
    EXPECT_EQ(trimBlanks("  a b　 "), "a b");
    EXPECT_EQ(trimBlanks("　　"), "");
    EXPECT_EQ(trimBlanks("\ta\n"), "\ta\n");
}

TEST(Val, ReadsTheLeadingNumber) {
    struct Case {
        const char* in;
        double v;
    } cases[] = {
        {"", 0},      {"abc", 0},      {"12abc", 12},  {" 1 2 3", 123}, {"-3.5x", -3.5},
        {"1e3", 1000}, {"2D2", 200},   {"&H1F", 31},   {"&O17", 15},    {"1,000", 1},
        {".5", 0.5},  {"+7", 7},       {"1e", 1},
        // Prefixed numbers wrap at 64 bits instead of overflowing.
        {"&H7FFFFFFFFFFFFFFF", 9223372036854775807.0},
        {"&H8000000000000000", -9223372036854775808.0},
        {"&HFFFFFFFFFFFFFFFF", -1},
        {"&H10000000000000001", 1},
        {"&O1777777777777777777777", -1},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(val(c.in), c.v) << c.in;
}

TEST(Round, HalfToEven) {
    EXPECT_EQ(roundHalfEven(2.5), 2);
    EXPECT_EQ(roundHalfEven(3.5), 4);
    EXPECT_EQ(roundHalfEven(-2.5), -2);
    EXPECT_EQ(roundHalfEven(2.4), 2);
    EXPECT_DOUBLE_EQ(roundHalfEven(1.25, 1), 1.2);
    EXPECT_DOUBLE_EQ(roundHalfEven(1.35, 1), 1.4);
}

}  // namespace
}  // namespace orvx::core
