/*
 * Table tests for the mail text helpers: decoding form data and URLs, pulling the display name or
 * the address out of an address line, turning Japanese codes into UTF-8 and removing a lowercase
 * "(by way of ...)" suffix. Each test walks an array of Case rows and streams the input into the
 * failure message, so a failing row names itself.
 */
#include "platform/jcode/mime_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace orvx::jcode;

namespace {

// One input and the exact string the helper must return; inputs may hold raw Shift-JIS,
// ISO-2022-JP or NUL bytes.
struct Case {
    std::string in;
    std::string out;
};

// Pairs split on '&' come back joined by CR LF, "+" becomes a blank, "=\r\n" soft breaks vanish
// and percent escapes decode as Shift-JIS ("%93%FA%96%7B" gives 日本).
TEST(MimeText, DecodeFormData) {
    const Case cases[] = {
        {"name=%93%FA%96%7B&qty=2", "name=日本\r\nqty=2"},
        {"a=3Db&c=1+2", "a=b\r\nc=1 2"},
        {"long=\r\nvalue", "longvalue"},
        // "=3D" is decoded once: an escaped "=3D" stays "=3D".
        {"x=3D3D", "x=3D"},
        // Other "=XX" codes stay.
        {"x=41", "x=41"},
        // ISO-2022-JP escapes: read as JIS, percent escapes stay undecoded.
        {"name==1B$BF|K\\=1B(B&p=%41", "name=日本\r\np=%41"},
        {"n==1B$BF|=1B(B=\r\nK", "n=日K"},
    };
    for (const auto& c : cases) EXPECT_EQ(F_DecodeFormData(c.in), c.out) << c.in;
}

// Unlike form data, "+" stays literal and a "%" without two following characters is kept. "%4G"
// still yields the byte 0x04 and "%GG" a NUL. Decoded bytes are read as code page 932 together
// with the UTF-8 text around them.
TEST(MimeText, DecodeUrl) {
    const Case cases[] = {
        {"%93%FA%96%7B", "日本"},
        {"%83A", "ア"},  // a Shift-JIS trail byte written as a plain letter
        {"a+b", "a+b"},
        {"100%", "100%"},
        {"50%2", "50%2"},
        {"%4G!", std::string("\x04!")},
        {"%GG", std::string("\0", 1)},
        {"ｱ%B2", "ｱｲ"},
        {"注文%81%40済", "注文　済"},
        {"😀%41", "😀A"},  // outside code page 932: kept, not turned into "?"
    };
    for (const auto& c : cases) EXPECT_EQ(F_DecodeUrl(c.in), c.out) << c.in;
}

// Double or single quotes are dropped only when they enclose at least one character. Blanks around
// a bare name are trimmed, but blanks inside parentheses are kept. A lone or unclosed address
// comes back whole.
TEST(MimeText, GetDisplayName) {
    const Case cases[] = {
        {"\"Yamada Taro\" <taro@example.jp>", "Yamada Taro"},
        {"'山田 太郎' <taro@example.jp>", "山田 太郎"},
        {"  山田 太郎   <taro@example.jp>", "山田 太郎"},
        {"taro@example.jp (山田 太郎)", "山田 太郎"},
        {"taro@example.jp ( 山田 )", " 山田 "},
        {"taro@example.jp ()", ""},
        {"<taro@example.jp>", "taro@example.jp"},
        {"<>", "<>"},
        {"taro@example.jp", "taro@example.jp"},
        {"山田 <taro@example.jp", "山田 <taro@example.jp"},
        {"\"\" <a@example.jp>", "\"\""},  // two characters: the quotes stay
        {" <a@example.jp>", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(F_GetDisplayName(c.in), c.out) << c.in;
}

// Text between the brackets is taken untrimmed. With a stray '>' before a second pair, the second
// address is returned.
TEST(MimeText, GetMailAddress) {
    const Case cases[] = {
        {"山田 太郎 <taro@example.jp>", "taro@example.jp"},
        {"< taro@example.jp >", " taro@example.jp "},
        {"taro@example.jp (山田 太郎)", "taro@example.jp"},
        {"山田 <taro@example.jp", "山田 <taro@example.jp"},
        {"taro@example.jp", "taro@example.jp"},
        {"a@example.jp> <b@example.jp>", "b@example.jp"},
    };
    for (const auto& c : cases) EXPECT_EQ(F_GetMailAddress(c.in), c.out) << c.in;
}

// The code is detected for each row. Trailing NUL bytes are dropped (the "Order" input is six
// bytes long), and an SO/SI-shifted "1" becomes the half-width kana ｱ.
TEST(MimeText, ConvertJapanese) {
    const Case cases[] = {
        {"", ""},
        {"Order", "Order"},
        {"\x1B$BCmJ8\x1B(B", "注文"},
        {"\x92\x8D\x95\xB6", "注文"},
        {"\xC3\xED\xCA\xB8", "注文"},
        {"注文", "注文"},  // UTF-8 Japanese is not taken for Shift-JIS
        {"a\x0E"
         "1\x0F",
         "aｱ"},
        {std::string("Order\0", 6), "Order"},
        {std::string("\x1B$BCm\x1B(B\0", 9), "注"},
    };
    for (const auto& c : cases) EXPECT_EQ(F_ConvertJapanese(c.in), c.out) << c.in;
}

// Only the lowercase suffix is removed, and leading blanks of what remains go with it. A string
// without the suffix keeps its own blanks.
TEST(MimeText, StripByWayOf) {
    const Case cases[] = {
        {"山田 太郎 (by way of relay.example.jp)", "山田 太郎"},
        {"  taro@example.jp (by way of x)", "taro@example.jp"},
        {"taro (By Way Of x)", "taro (By Way Of x)"},
        {"  taro  ", "  taro  "},
    };
    for (const auto& c : cases) EXPECT_EQ(F_StripByWayOf(c.in), c.out) << c.in;
}

}  // namespace
