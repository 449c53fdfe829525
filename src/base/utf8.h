#pragma once
// Minimal UTF-8 walking shared by the text helpers and the code converters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvx {

// Replacement for a byte sequence that is not valid UTF-8.
inline constexpr char32_t kInvalid = 0xFFFD;

// Decodes the code point at `pos` and advances `pos` past it. An invalid or
// truncated sequence yields kInvalid and advances one byte.
char32_t nextCodePoint(std::string_view s, std::size_t& pos);

// Appends the UTF-8 form of `cp`.
void appendUtf8(std::string& out, char32_t cp);

// True when `s` is entirely well-formed UTF-8.
bool isValidUtf8(std::string_view s);

// Number of code points.
std::size_t codePointCount(std::string_view s);

}  // namespace orvx
