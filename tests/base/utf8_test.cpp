#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace orvx {
namespace {

// Invalid bytes are found wherever they stand: inside or after long runs of
// ASCII, at the end, split across the eight-byte steps of the ASCII scan.
TEST(Utf8, ValidityWhereverTheBadByteStands) {
    const std::string ascii(37, 'a');
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {ascii, true},
        {ascii + "あ" + ascii, true},
        {ascii + "\x80", false},
        {"\xFF" + ascii, false},
        {ascii.substr(0, 7) + "\xE3\x81" + ascii, false},  // a character cut short
        {ascii.substr(0, 8) + "\xE3\x81\x82", true},
        {ascii.substr(0, 15) + "\xC3", false},
        {std::string("abc\0def", 7) + "é", true},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidUtf8(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace orvx
