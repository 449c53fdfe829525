#include <gtest/gtest.h>

#include <string>

#include "platform/jcode/jcode.h"

using namespace orvx::jcode;

namespace {

TEST(JcodeBase64, EncodesAndDecodesBytes) {
    struct {
        std::string bytes, text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foobar", "Zm9vYmFy"},
        {std::string("user\0user\0pass", 14), "dXNlcgB1c2VyAHBhc3M="},
        {std::string("\xFF\xFE\x00\x80", 4), "//4AgA=="},
        {"\x93\xFA\x96\x7B", "k/qWew=="},  // non-ASCII credentials: every byte encoded
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64Encode(c.bytes), c.text);
        EXPECT_EQ(base64Decode(c.text), c.bytes);
    }
    // Line breaks and stray characters inside the text are skipped.
    EXPECT_EQ(base64Decode("Zm9v\r\nYmFy\n"), "foobar");
    EXPECT_EQ(base64Decode("Zm9v YmF*y"), "foobar");
    EXPECT_EQ(base64Decode("Zm8=\r\nYmFy"), "fobar");  // every line padded
}

TEST(JcodeMimeDecode, EncodedWords) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain text", "plain text"},
        {"=?ISO-2022-JP?B?GyRCRnxLXBsoQg==?=", "日本"},
        {"=?iso-2022-jp?b?GyRCRnxLXBsoQg==?=", "日本"},
        {"Re: =?ISO-2022-JP?B?GyRCRnxLXBsoQg==?= order", "Re: 日本 order"},
        // Adjacent words: the whitespace between them (also a fold) is dropped.
        {"=?ISO-2022-JP?B?GyRCRnwbKEI=?=\r\n =?ISO-2022-JP?B?GyRCS1wbKEI=?=", "日本"},
        {"=?ISO-2022-JP?B?GyRCRnwbKEI=?==?ISO-2022-JP?B?GyRCS1wbKEI=?=", "日本"},
        // A character split between two words.
        {"=?UTF-8?B?5pel?= =?UTF-8?B?5pys?=", "日本"},
        {"=?UTF-8?B?5pc=?= =?UTF-8?B?pQ==?=", "日"},
        {"=?UTF-8?Q?=E6=97=A5_=E6=9C=AC?=", "日 本"},
        {"=?shift_jis?B?k/qWew==?=", "日本"},
        {"=?EUC-JP?Q?=C6=FC=CB=DC?=", "日本"},
        {"=?iso-8859-1?q?caf=E9?=", "café"},
        {"=?UTF-8*ja?B?5pel?=", "日"},
        {"=?ISO-2022-JP?B?GyRCLSEtahsoQg==?=", "①㈱"},
        // Malformed words stay as they stand.
        {"=?ISO-2022-JP?X?abc?=", "=?ISO-2022-JP?X?abc?="},
        {"=?ISO-2022-JP?B?GyRC", "=?ISO-2022-JP?B?GyRC"},
        {"a =? b", "a =? b"},
        // Raw codes outside encoded words are converted too.
        {"\x1B$BF|K\\\x1B(B =?UTF-8?B?5pel?=", "日本 日"},
        {"\x93\xFA\x96\x7B", "日本"},
    };
    for (const auto& c : cases) EXPECT_EQ(mimeHeaderDecode(c.in), c.out) << c.in;
}

TEST(JcodeMimeEncode, AsciiStaysAndJapaneseBecomesIso2022jpWords) {
    EXPECT_EQ(mimeHeaderEncode("Order confirmation"), "Order confirmation");
    EXPECT_EQ(mimeHeaderEncode("日本"), "=?ISO-2022-JP?B?GyRCRnxLXBsoQg==?=");
    EXPECT_EQ(mimeHeaderEncode("Re: 日本 order"), "Re: =?ISO-2022-JP?B?GyRCRnxLXBsoQg==?= order");
}

TEST(JcodeMimeEncode, AddressesAreNeverEncoded) {
    const std::string s = mimeHeaderEncode("山田 太郎 <taro@example.jp>");
    EXPECT_NE(s.find(" <taro@example.jp>"), std::string::npos);
    EXPECT_EQ(mimeHeaderDecode(s), "山田 太郎 <taro@example.jp>");
    // Glued to the name, the address still stays plain and gets a blank.
    EXPECT_EQ(mimeHeaderDecode(mimeHeaderEncode("山田<taro@example.jp>")),
              "山田 <taro@example.jp>");
    // A quoted name loses its quotes: the encoded word protects it.
    EXPECT_EQ(mimeHeaderEncode("\"山田, 太郎\" <t@example.jp>").find('"'), std::string::npos);
    EXPECT_EQ(mimeHeaderDecode(mimeHeaderEncode("\"山田, 太郎\" <t@example.jp>")),
              "山田, 太郎 <t@example.jp>");
    EXPECT_EQ(mimeHeaderEncode("\"Shop\" <s@example.jp>"), "\"Shop\" <s@example.jp>");
    // A name in single quotes holding double quotes keeps its text.
    EXPECT_EQ(mimeHeaderDecode(mimeHeaderEncode("'山田 \"太郎\"' <t@example.jp>")),
              "'山田 太郎' <t@example.jp>");
    // An address with text glued on both sides.
    EXPECT_EQ(mimeHeaderDecode(mimeHeaderEncode("山田<t@example.jp>様")), "山田 <t@example.jp> 様");
    // Several addresses in one entry.
    EXPECT_EQ(mimeHeaderDecode(mimeHeaderEncode("a@example.jp, 山田 <b@example.jp>")),
              "a@example.jp, 山田 <b@example.jp>");
}

TEST(JcodeMimeEncode, TextInAngleBracketsIsEncodedWithItsWords) {
    for (const std::string text : {"ご注文<確認>のお願い", "ご注文 <確認> のお願い",
                                   "注文<No.12>の件", "<重要>ご注文", "在庫<5個"}) {
        const std::string encoded = mimeHeaderEncode(text);
        for (const char c : encoded) EXPECT_GT(c, 0) << encoded;  // 7-bit only
        EXPECT_EQ(encoded.find(">=?"), std::string::npos) << encoded;
        EXPECT_EQ(encoded.find("?=<"), std::string::npos) << encoded;
        EXPECT_EQ(mimeHeaderDecode(encoded), text) << encoded;
    }
}

TEST(JcodeMimeEncode, LongTextIsSplitIntoShortWordsThatEachEndInAscii) {
    const std::string text =
        "【ご注文確認】ＡＢＣショップ：ご注文ありがとうございます。商品の発送は３日後 ①㈱ ﾃﾞｽｸ";
    const std::string encoded = mimeHeaderEncode(text);
    std::size_t pos = 0, words = 0;
    while ((pos = encoded.find("=?ISO-2022-JP?B?", pos)) != std::string::npos) {
        const std::size_t end = encoded.find("?=", pos + 16);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end + 2 - pos, 75u);
        const std::string jis = base64Decode(encoded.substr(pos + 16, end - pos - 16));
        EXPECT_EQ(jis.substr(jis.size() - 3), "\x1B(B");
        pos = end;
        ++words;
    }
    EXPECT_GT(words, 1u);
    EXPECT_EQ(encoded.find_first_of("\x80"), std::string::npos);
    EXPECT_EQ(
        mimeHeaderDecode(encoded),
        "【ご注文確認】ＡＢＣショップ：ご注文ありがとうございます。商品の発送は３日後 ①㈱ デスク");
}

TEST(JcodeMimeEncode, LineBreaksCannotStartANewHeader) {
    const std::string s = mimeHeaderEncode("件名\r\nBcc: victim@example.jp");
    // Only folds (a line break followed by a blank) may remain.
    for (std::size_t i = s.find('\n'); i != std::string::npos; i = s.find('\n', i + 1))
        EXPECT_EQ(s.substr(i + 1, 1), " ");
    EXPECT_EQ(mimeHeaderDecode(s), "件名Bcc: victim@example.jp");
    EXPECT_EQ(mimeHeaderEncode("a\r\nBcc: x"), "aBcc: x");
}

TEST(JcodeQuotedPrintable, Bytes) {
    EXPECT_EQ(quotedPrintableDecode("a=3Db=\r\nc=4", false), "a=bc=4");
    EXPECT_EQ(quotedPrintableDecode("a_b=5F", true), "a b_");
    EXPECT_EQ(quotedPrintableDecode("=e6=97=a5", false), "日");
}

}  // namespace
