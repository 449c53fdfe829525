// Width narrowing and the "as text" comparison and search.
#include <vector>

#include "platform/jcode/cp932_table.h"
#include "platform/jcode/jcode.h"
#include "base/utf8.h"

namespace orvx::jcode {
namespace {

// Half-width form of a full-width katakana or its punctuation: the base
// half-width character and an optional voiced (U+FF9E) or semi-voiced
// (U+FF9F) mark; base 0 when there is none.
struct HalfForm {
    char32_t base = 0;
    char32_t mark = 0;
};

const std::vector<HalfForm>& halfKanaTable() {
    // Indexed by code point - 0x3000 over U+3000..U+30FF.
    static const std::vector<HalfForm> table = [] {
        std::vector<HalfForm> t(0x100);
        for (char32_t half = 0xFF61; half <= 0xFF9F; ++half) {
            bool joined = false;
            const char32_t wide = detail::widenHalfKana(half, 0, joined);
            t[wide - 0x3000] = {half, 0};
            const char32_t voiced = detail::widenHalfKana(half, 0xFF9E, joined);
            if (joined) t[voiced - 0x3000] = {half, 0xFF9E};
            const char32_t semi = detail::widenHalfKana(half, 0xFF9F, joined);
            if (joined) t[semi - 0x3000] = {half, 0xFF9F};
        }
        return t;
    }();
    return table;
}

// Full-width signs whose half-width form lies outside U+FF01..U+FF5E.
char32_t narrowSign(char32_t cp) {
    switch (cp) {
        case 0x3000:
            return U' ';
        case 0xFFE5:
            return U'\\';  // ￥
        case 0x2019:
            return U'\'';  // ’
        case 0x201D:
            return U'"';  // ”
        case 0x2212:
            return U'-';  // − (one character with － in code page 932)
        default:
            return 0;
    }
}

// One unit of a text folded for comparison "as text": case, width and kana
// differences removed. Reads one character (a half-width kana together with
// its voiced mark) at `pos` and advances past it.
char32_t foldNext(std::string_view s, std::size_t& pos) {
    char32_t cp = nextCodePoint(s, pos);
    if (cp < 0x80) {
        if (cp >= 'A' && cp <= 'Z') cp += 0x20;
        return cp;
    }
    if (cp >= 0xFF01 && cp <= 0xFF5E) {
        cp -= 0xFEE0;
        if (cp >= 'A' && cp <= 'Z') cp += 0x20;
        return cp;
    }
    if (const char32_t sign = narrowSign(cp)) return sign;
    if (cp >= 0xFF61 && cp <= 0xFF9F) cp = detail::widenHalfKanaAt(s, pos, cp);
    if (cp >= 0x3041 && cp <= 0x3096) return cp + 0x60;  // hiragana -> katakana
    if (cp == 0x309D || cp == 0x309E) return cp + 0x60;  // ゝゞ -> ヽヾ
    if ((cp >= 0x0391 && cp <= 0x03A9) || (cp >= 0x0410 && cp <= 0x042F)) return cp + 0x20;
    if (cp == 0x0401) return 0x0451;
    return cp;
}

}  // namespace

std::string narrow(std::string_view utf8) {
    const auto& kana = halfKanaTable();
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[pos]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++pos;
            continue;
        }
        const std::size_t at = pos;
        const char32_t cp = nextCodePoint(utf8, pos);
        if (cp >= 0xFF01 && cp <= 0xFF5E) {
            out += static_cast<char>(cp - 0xFEE0);
        } else if (const char32_t sign = narrowSign(cp)) {
            out += static_cast<char>(sign);
        } else if (cp >= 0x3000 && cp <= 0x30FF && kana[cp - 0x3000].base != 0) {
            appendUtf8(out, kana[cp - 0x3000].base);
            if (kana[cp - 0x3000].mark) appendUtf8(out, kana[cp - 0x3000].mark);
        } else if (cp == kInvalid) {
            out.append(utf8.substr(at, pos - at));
        } else {
            appendUtf8(out, cp);
        }
    }
    return out;
}

int compareAsText(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = foldNext(a, i);
        const char32_t y = foldNext(b, j);
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

bool equalsAsText(std::string_view a, std::string_view b) { return compareAsText(a, b) == 0; }

TextMatch findAsText(std::string_view haystack, std::string_view needle, std::size_t from) {
    TextMatch none;
    if (from > haystack.size()) return none;
    if (needle.empty()) return {from, 0};
    std::vector<char32_t> pattern;
    for (std::size_t pos = 0; pos < needle.size();) pattern.push_back(foldNext(needle, pos));
    // Try every character start of the haystack; a match is folded unit by
    // unit from there, so its end is a character boundary of the original.
    for (std::size_t start = from; start < haystack.size();) {
        std::size_t pos = start;
        const char32_t first = foldNext(haystack, pos);
        const std::size_t nextStart = pos;
        if (first == pattern[0]) {
            std::size_t m = 1;
            while (m < pattern.size() && pos < haystack.size() &&
                   foldNext(haystack, pos) == pattern[m])
                ++m;
            if (m == pattern.size()) return {start, pos - start};
        }
        start = nextStart;
    }
    return none;
}

}  // namespace orvx::jcode
