#include <gtest/gtest.h>

#include <string>

#include "platform/jcode/jcode.h"
#include "base/utf8.h"

using namespace orvx;
using namespace orvx::jcode;

namespace {

struct CodeCase {
    const char* name;
    std::string utf8;
    std::string cp932;
    std::string jis;
    std::string euc;
};

// One text in every code, as real mail carries it. The ISO-2022-JP forms
// are what Japanese Windows mailers write (NEC row 13 for ① and ㈱).
const CodeCase kCases[] = {
    {"ascii", "Order 123", "Order 123", "Order 123", "Order 123"},
    {"kanji", "日本", "\x93\xFA\x96\x7B", "\x1B$BF|K\\\x1B(B", "\xC6\xFC\xCB\xDC"},
    {"circled one", "①", "\x87\x40", "\x1B$B-!\x1B(B", "\xAD\xA1"},
    {"parenthesised kabu", "㈱", "\x87\x8A", "\x1B$B-j\x1B(B", "\xAD\xEA"},
    {"roman numeral", "Ⅰ", "\x87\x54", "\x1B$B-5\x1B(B", "\xAD\xB5"},
    {"wave dash", "～", "\x81\x60", "\x1B$B!A\x1B(B", "\xA1\xC1"},
    {"minus", "－", "\x81\x7C", "\x1B$B!]\x1B(B", "\xA1\xDD"},
    {"mixed line", "注文: ①～②", "\x92\x8D\x95\xB6: \x87\x40\x81\x60\x87\x41",
     "\x1B$BCmJ8\x1B(B: \x1B$B-!!A-\"\x1B(B", "\xC3\xED\xCA\xB8: \xAD\xA1\xA1\xC1\xAD\xA2"},
};

TEST(JcodeConvert, EveryCodeDecodesToTheSameText) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cp932ToUtf8(c.cp932), c.utf8);
        EXPECT_EQ(jisToUtf8(c.jis), c.utf8);
        EXPECT_EQ(eucToUtf8(c.euc), c.utf8);
        EXPECT_EQ(toUtf8(c.jis, "ISO-2022-JP"), c.utf8);
        EXPECT_EQ(toUtf8(c.cp932, "Shift_JIS"), c.utf8);
        EXPECT_EQ(toUtf8(c.euc, "euc-jp"), c.utf8);
        EXPECT_EQ(toUtf8(c.utf8, "utf-8"), c.utf8);
    }
}

TEST(JcodeConvert, EncodesToCp932AndIso2022jp) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8ToCp932(c.utf8), c.cp932);
        EXPECT_EQ(utf8ToJis(c.utf8), c.jis);
        EXPECT_EQ(fromUtf8(c.utf8, "iso-2022-jp"), c.jis);
        EXPECT_EQ(fromUtf8(c.utf8, "CP932"), c.cp932);
    }
}

TEST(JcodeConvert, HalfWidthKana) {
    // Code page 932 keeps them single-byte; ISO-2022-JP input may carry them
    // as ESC ( I, as SO/SI shifts or as raw 8-bit bytes.
    EXPECT_EQ(cp932ToUtf8("\xC3\xDE\xBD"), "ﾃﾞｽ");
    EXPECT_EQ(utf8ToCp932("ﾃﾞｽ"), "\xC3\xDE\xBD");
    EXPECT_EQ(jisToUtf8("\x1B(IC^=\x1B(B"), "ﾃﾞｽ");
    EXPECT_EQ(jisToUtf8("a\x0E"
                        "C^=\x0F"
                        "b"),
              "aﾃﾞｽb");
    EXPECT_EQ(jisToUtf8("\xC3\xDE\xBD"), "ﾃﾞｽ");
    EXPECT_EQ(eucToUtf8("\x8E\xC3\x8E\xDE\x8E\xBD"), "ﾃﾞｽ");
    // Mail encoding folds them to full width, joining the voiced marks.
    EXPECT_EQ(jisToUtf8(utf8ToJis("ﾃﾞｽｸ ﾊﾟﾝ ｳﾞ ｶﾞｯﾂ")), "デスク パン ヴ ガッツ");
}

TEST(JcodeConvert, WindowsMappingsSurviveFromJisStandardForms) {
    // Other systems send the JIS-standard code points; they land on the
    // characters code page 932 holds.
    EXPECT_EQ(utf8ToCp932("\u301C\u2212\u2016\u2014"), "\x81\x60\x81\x7C\x81\x61\x81\x5C");
    EXPECT_EQ(utf8ToJis("\u301C"), "\x1B$B!A\x1B(B");
    // IBM extension kanji are written with the IBM codes in code page 932
    // and with their NEC-selected JIS rows in ISO-2022-JP.
    EXPECT_EQ(utf8ToCp932("髙"), "\xFB\xFC");
    EXPECT_EQ(cp932ToUtf8("\xEE\xE0"), "髙");
    EXPECT_EQ(jisToUtf8(utf8ToJis("髙﨑")), "髙﨑");
    EXPECT_EQ(utf8ToJis("髙").substr(0, 3), "\x1B$B");
}

TEST(JcodeConvert, CharactersOutsideTheTargetBecomeQuestionMarks) {
    EXPECT_EQ(utf8ToCp932("a😀b𠮷"), "a?b?");
    EXPECT_EQ(utf8ToJis("日😀本"), "\x1B$BF|\x1B(B?\x1B$BK\\\x1B(B");
    EXPECT_EQ(utf8ToCp932("\xFF"), "?");  // invalid UTF-8
}

TEST(JcodeConvert, BrokenInputDecodesWithReplacementsAndKeepsTheRest) {
    const std::string rep = "\uFFFD";
    EXPECT_EQ(cp932ToUtf8("a\x93"), "a" + rep);      // lead byte at the end
    EXPECT_EQ(cp932ToUtf8("\x85\x40x"), rep + "x");  // unassigned pair
    EXPECT_EQ(jisToUtf8("\x1B$BF"), rep);            // half a pair
    // A line that lacks its closing escape does not swallow the next line.
    EXPECT_EQ(jisToUtf8("\x1B$BF|\r\nabc"), "日\r\nabc");
    EXPECT_EQ(jisToUtf8("\x1B$(D0!\x1B(B"), "丂");  // supplementary kanji set
    EXPECT_EQ(sanitizeUtf8("ok\xC3"), "ok" + rep);
    EXPECT_EQ(eucToUtf8("\xC6"), rep);
}

TEST(JcodeConvert, JisVariantsOfEscapes) {
    EXPECT_EQ(jisToUtf8("\x1B$@F|K\\\x1B(J!"), "日本!");  // JIS C 6226 and JIS Roman
    EXPECT_EQ(jisToUtf8("\x1B&@\x1B$BF|\x1B(B"), "日");
    EXPECT_EQ(jisToUtf8("x\x1B?y"), "x\x1B?y");  // unknown escape kept
}

TEST(JcodeConvert, RoundTripOfEveryCp932Character) {
    // Every double-byte character code page 932 assigns comes back through
    // ISO-2022-JP, except the user-defined area, which has no JIS rows.
    int checked = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0) continue;
        if (lead >= 0xF0 && lead <= 0xF9) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const std::string sjis{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string text = cp932ToUtf8(sjis);
            if (text == "\uFFFD") continue;
            ++checked;
            const std::string jis = utf8ToJis(text);
            ASSERT_EQ(jisToUtf8(jis), text) << std::hex << lead << trail;
            ASSERT_EQ(cp932ToUtf8(utf8ToCp932(text)), text) << std::hex << lead << trail;
            ASSERT_EQ(jis.substr(0, 3), "\x1B$B");
        }
    }
    EXPECT_GT(checked, 7000);  // the table was loaded at all
    for (char32_t cp = 0xFF61; cp <= 0xFF9F; ++cp) {
        std::string s;
        appendUtf8(s, cp);
        EXPECT_EQ(cp932ToUtf8(utf8ToCp932(s)), s);
    }
}

TEST(JcodeDetect, CodesOfRealByteStrings) {
    struct {
        std::string bytes;
        Code code;
    } cases[] = {
        {"plain", Code::Ascii},
        {"\x1B$BF|K\\\x1B(B", Code::JIS},
        {"a\x0E"
         "1\x0F",
         Code::KanaMode},
        // E3 81 82 (あ in UTF-8) is also a valid Shift-JIS pair plus a kana.
        {"\xE3\x81\x82", Code::UTF8},
        {"日本語のメール①", Code::UTF8},
        {"\x93\xFA\x96\x7B\x8C\xEA", Code::SJIS},
        {"\x82\xA0\x82\xA2", Code::SJIS},
        {"\xB1\xB2\xB3", Code::SJIS},  // half-width katakana only
        {"\xC6\xFC\xCB\xDC\xB8\xEC", Code::EUC},
        {"\xA4\xA2\xA4\xA4", Code::EUC},
        {"\xA4\xA2\x8E\xB1", Code::EUC},  // あｱ
        {"\xFF\xFF", Code::Unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detect(c.bytes), c.code) << c.bytes;
        EXPECT_TRUE(checkType(c.bytes, c.code));
    }
    EXPECT_EQ(autoToUtf8("\xC6\xFC\xCB\xDC\xB8\xEC"), "日本語");
    EXPECT_EQ(autoToUtf8("\x93\xFA\x96\x7B\x8C\xEA"), "日本語");
    EXPECT_EQ(autoToUtf8("\x1B$BF|\x1B(B"), "日");
}

TEST(JcodeConvert, NamedCharsetsAndFallbacks) {
    EXPECT_EQ(toUtf8("\xE9t\xE9", "ISO-8859-1"), "été");
    EXPECT_EQ(toUtf8("\x93\xFA", "x-unknown-charset"), "日");      // detected
    EXPECT_EQ(toUtf8("\x93\xFA", "us-ascii"), "日");               // mislabelled 8-bit
    EXPECT_EQ(toUtf8("\x93\xFA\x96\x7B", "iso-2022-jp"), "日本");  // Shift-JIS under a JIS label
    EXPECT_EQ(toUtf8("\x1B$BF|\x1B(B", ""), "日");
    EXPECT_EQ(toUtf8("\x1B$BF|\x1B(B", "\"iso-2022-jp\""), "日");
    EXPECT_EQ(fromUtf8("été", "iso-8859-1"), "\xE9t\xE9");
    EXPECT_EQ(fromUtf8("日é", "us-ascii"), "??");
    EXPECT_EQ(fromUtf8("日", "euc-jp"), "\xC6\xFC");
}

// A label the bytes do not fit gives way to the code they are in; a label
// that tells the truth keeps its reading.
TEST(JcodeConvert, LabelsThatLieAreReadByTheBytes) {
    const std::string sjis = "\x92\x8D\x95\xB6\x82\xA0\x82\xE8\x82\xAA\x82\xC6\x82\xA4";
    const std::string euc = "\xC3\xED\xCA\xB8\xA4\xA2\xA4\xEA\xA4\xAC\xA4\xC8\xA4\xA6";
    const std::string utf8 = "注文ありがとう";
    const std::string jis = "\x1B$BCmJ8$\"$j$,$H$&\x1B(B";
    const struct {
        std::string bytes;
        const char* label;
        std::string want;
    } cases[] = {
        {sjis, "utf-8", utf8},
        {utf8, "shift_jis", utf8},
        {sjis, "iso-8859-1", utf8},
        {sjis, "euc-jp", utf8},
        {utf8, "euc-jp", utf8},
        {utf8, "windows-1252", utf8},
        {jis, "utf-8", utf8},
        {jis, "shift_jis", utf8},
        // Truthful labels.
        {sjis, "shift_jis", utf8},
        {euc, "euc-jp", utf8},
        {utf8, "utf-8", utf8},
        {"na\xEFve caf\xE9 \xFBt\xEBs", "iso-8859-1", "naïve café ûtës"},
        {"\xC7" "a co\xFBte \xEBtre", "iso-8859-1", "Ça coûte ëtre"},
        // UTF-8 with one damaged byte stays UTF-8.
        {utf8 + "\xE3\x81", "utf-8", utf8 + "\uFFFD\uFFFD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toUtf8(c.bytes, c.label), c.want) << c.label << " " << c.want;
}

TEST(JcodeConvert, WhatAConverterReturnsIsUtf8) {
    // "UTF[8" is no charset name (iconv would read it as UTF-8): detected.
    EXPECT_EQ(toUtf8("\x93\xFA", "UTF[8"), "日");
    EXPECT_EQ(toUtf8("\x93\xFA", "ISO-8859-1//IGNORE"), "日");
    // Names iconv knows for UTF-8 pass lead bytes above F4 through; those
    // become U+FFFD.
    for (const char* name : {"UTF[8", "ISO-IR-193", "utf-8"}) {
        const std::string out = toUtf8("a\xF5\xAC\x8A\x9D\xF8", name);
        EXPECT_TRUE(orvx::isValidUtf8(out)) << name;
        EXPECT_EQ(out.front(), 'a') << name;
    }
    EXPECT_EQ(toUtf8("\xF5\x41", "ISO-IR-193"), "\uFFFDA");
    // The same converter serves again and starts from its initial state.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(toUtf8("\xE9t\xE9", "ISO-8859-1"), "été");
    EXPECT_EQ(fromUtf8("日", "UTF[8"), "日");
}

}  // namespace
