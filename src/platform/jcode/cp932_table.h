#pragma once
// Code page 932 mapping tables shared by the converters (internal).
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvx::jcode::detail {

struct Cp932Tables {
    // Unicode of each double-byte code, indexed by (lead << 8 | trail);
    // 0 where the pair is not assigned.
    char32_t dbcs[0x10000];
    // Code page 932 code of each BMP character as Windows writes it: a byte
    // value below 0x100, a double-byte code, or 0 when there is none.
    std::uint16_t fromUnicode[0x10000];
    // Like fromUnicode, restricted to codes that have a JIS row (lead byte up
    // to 0xEF): the IBM extensions use their NEC-selected equivalents.
    std::uint16_t toJisRow[0x10000];
};

// Built once from the system's code page 932 converter on first use.
const Cp932Tables& cp932Tables();

// Full width of a half-width katakana (U+FF61..U+FF9F), joined with the
// following voiced or semi-voiced mark `next` when the pair has a combined
// form; `joined` tells whether the mark was used.
char32_t widenHalfKana(char32_t cp, char32_t next, bool& joined);
// The half-width katakana `cp` just read before `pos` in `s`, widened with
// the mark that follows it (then taken too: `pos` moves past it).
char32_t widenHalfKanaAt(std::string_view s, std::size_t& pos, char32_t cp);

inline bool isSjisLead(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
inline bool isSjisTrail(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

}  // namespace orvx::jcode::detail
