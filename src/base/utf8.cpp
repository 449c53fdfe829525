/*
 * Decodes UTF-8 one code point at a time, encodes code points back to UTF-8, checks whole strings
 * and counts code points. nextCodePoint is the single decoder: isValidUtf8 and codePointCount walk
 * a string by calling it repeatedly with a shared position, and each malformed sequence it meets
 * yields kInvalid with the position moved one byte.
 */
#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace orvx {

char32_t nextCodePoint(std::string_view s, std::size_t& pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // The lead byte fixes the length, its payload bits and the smallest code point that length may
    // encode; a smaller result is an overlong form, so C0 80 (a two-byte zero) is refused.
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++pos;
        return kInvalid;
    }
    if (pos + len > s.size()) {
        ++pos;
        return kInvalid;
    }
    for (int i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return kInvalid;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kInvalid;
    }
    pos += len;
    return cp;
}

// The range of the code point picks the form, e.g. U+3042 takes the three-byte branch and gives E3
// 81 82.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isValidUtf8(std::string_view s) {
    std::size_t pos = 0;
    while (pos < s.size()) {
        // Runs of ASCII are passed over eight bytes at a time.
        if (static_cast<unsigned char>(s[pos]) < 0x80) {
            std::uint64_t word;
            while (pos + 8 <= s.size() &&
                   (std::memcpy(&word, s.data() + pos, 8), (word & 0x8080808080808080ULL) == 0))
                pos += 8;
            while (pos < s.size() && static_cast<unsigned char>(s[pos]) < 0x80) ++pos;
            if (pos == s.size()) break;
        }
        const std::size_t at = pos;
        const char32_t cp = nextCodePoint(s, pos);
        // kInvalid alone cannot signal failure, since a well-formed EF BF BD decodes to the same
        // U+FFFD but advances three bytes; only a one-byte advance from a non-ASCII byte is a
        // failure.
        if (cp == kInvalid && pos == at + 1 && static_cast<unsigned char>(s[at]) >= 0x80)
            return false;
    }
    return true;
}

std::size_t codePointCount(std::string_view s) {
    std::size_t pos = 0, n = 0;
    while (pos < s.size()) {
        nextCodePoint(s, pos);
        ++n;
    }
    return n;
}

}  // namespace orvx
