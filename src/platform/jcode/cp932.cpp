// Code page 932 and ISO-2022-JP converters.
//
// The double-byte table is read once from the system's CP932 converter; the
// reverse tables follow the order Windows uses when a character has several
// codes (JIS standard rows first, then NEC row 13, then the IBM extensions,
// the NEC-selected IBM extensions last). ISO-2022-JP goes through the same
// table: a JIS row/column pair is turned into its Shift-JIS code and looked up,
// so every character of NEC row 13 and of the NEC-selected IBM rows decodes as
// Windows shows it.
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/jcode/cp932_table.h"
#include "platform/jcode/jcode.h"
#include "base/utf8.h"

namespace orvx::jcode {
namespace detail {
namespace {

char32_t decodePairWithIconv(iconv_t cd, unsigned char lead, unsigned char trail) {
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    unsigned char out[8] = {};
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    std::size_t il = 2, ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0 || ol != 4)
        return 0;
    return static_cast<char32_t>(out[0]) | static_cast<char32_t>(out[1]) << 8 |
           static_cast<char32_t>(out[2]) << 16 | static_cast<char32_t>(out[3]) << 24;
}

void fillReverse(Cp932Tables& t, std::uint16_t* table, const int (*ranges)[2], int count) {
    for (int r = 0; r < count; ++r)
        for (int lead = ranges[r][0]; lead <= ranges[r][1]; ++lead)
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                const auto code = static_cast<std::uint16_t>(lead << 8 | trail);
                const char32_t u = t.dbcs[code];
                if (u != 0 && u < 0x10000 && table[u] == 0) table[u] = code;
            }
}

std::unique_ptr<Cp932Tables> buildTables() {
    auto t = std::make_unique<Cp932Tables>();
    std::memset(t.get(), 0, sizeof(Cp932Tables));
    iconv_t cd = iconv_open("UCS-4LE", "CP932");
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!isSjisLead(static_cast<unsigned char>(lead))) continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F) continue;
                t->dbcs[lead << 8 | trail] = decodePairWithIconv(
                    cd, static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
            }
        }
        iconv_close(cd);
    }
    for (int b = 0; b < 0x80; ++b)
        t->fromUnicode[b] = t->toJisRow[b] = static_cast<std::uint16_t>(b);
    for (int b = 0xA1; b <= 0xDF; ++b)
        t->fromUnicode[0xFF61 + (b - 0xA1)] = static_cast<std::uint16_t>(b);

    static const int windowsOrder[][2] = {{0x81, 0x84}, {0x88, 0x9F}, {0xE0, 0xEA}, {0xF0, 0xF9},
                                          {0x87, 0x87}, {0xFA, 0xFC}, {0xED, 0xEE}};
    fillReverse(*t, t->fromUnicode, windowsOrder, 7);
    static const int jisOrder[][2] = {
        {0x81, 0x84}, {0x88, 0x9F}, {0xE0, 0xEA}, {0x87, 0x87}, {0xED, 0xEE}};
    fillReverse(*t, t->toJisRow, jisOrder, 5);

    // JIS-standard forms that other systems send for characters code page 932
    // maps elsewhere: they go to the Windows code point.
    static const std::pair<char32_t, std::uint16_t> variants[] = {
        {0x301C, 0x8160},  // WAVE DASH -> ～
        {0x2016, 0x8161},  // DOUBLE VERTICAL LINE -> ∥
        {0x2212, 0x817C},  // MINUS SIGN -> －
        {0x2014, 0x815C},  // EM DASH -> ―
        {0x00A2, 0x8191},  // CENT SIGN -> ￠
        {0x00A3, 0x8192},  // POUND SIGN -> ￡
        {0x00AC, 0x81CA},  // NOT SIGN -> ￢
    };
    for (const auto& [u, code] : variants) {
        if (t->fromUnicode[u] == 0) t->fromUnicode[u] = code;
        if (t->toJisRow[u] == 0) t->toJisRow[u] = code;
    }
    // The yen sign has no code of its own; Japanese fonts show the backslash
    // byte as a yen sign.
    if (t->fromUnicode[0xA5] == 0) t->fromUnicode[0xA5] = 0x5C;
    // ISO-2022-JP mail has no backslash byte to stand in: the yen sign and
    // the overline go as their full-width forms ￥ and ￣.
    if (t->toJisRow[0xA5] == 0) t->toJisRow[0xA5] = 0x818F;
    if (t->toJisRow[0x203E] == 0) t->toJisRow[0x203E] = 0x8150;
    return t;
}

}  // namespace

const Cp932Tables& cp932Tables() {
    static std::once_flag once;
    static std::unique_ptr<Cp932Tables> tables;
    std::call_once(once, [] { tables = buildTables(); });
    return *tables;
}

}  // namespace detail

using detail::cp932Tables;
using detail::isSjisLead;
using detail::isSjisTrail;

namespace {

// JIS row/column bytes (0x21..0x7E each) to the Shift-JIS code.
inline std::uint16_t jisToSjis(unsigned j1, unsigned j2) {
    const unsigned s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
    unsigned s2;
    if (j1 & 1)
        s2 = j2 + (j2 >= 0x60 ? 0x20 : 0x1F);
    else
        s2 = j2 + 0x7E;
    return static_cast<std::uint16_t>(s1 << 8 | s2);
}

// Shift-JIS code to JIS row/column bytes.
inline void sjisToJis(std::uint16_t code, unsigned char& j1, unsigned char& j2) {
    unsigned s1 = code >> 8, s2 = code & 0xFF;
    s1 -= (s1 <= 0x9F) ? 0x70 : 0xB0;
    s1 <<= 1;
    if (s2 < 0x9F) {
        s1 -= 1;
        s2 -= (s2 >= 0x80) ? 0x20 : 0x1F;
    } else {
        s2 -= 0x7E;
    }
    j1 = static_cast<unsigned char>(s1);
    j2 = static_cast<unsigned char>(s2);
}

// Full-width katakana for the half-width forms U+FF61..U+FF9F.
constexpr char16_t kWideKana[] = {
    u'。', u'「', u'」', u'、', u'・', u'ヲ', u'ァ', u'ィ', u'ゥ', u'ェ', u'ォ', u'ャ', u'ュ',
    u'ョ', u'ッ', u'ー', u'ア', u'イ', u'ウ', u'エ', u'オ', u'カ', u'キ', u'ク', u'ケ', u'コ',
    u'サ', u'シ', u'ス', u'セ', u'ソ', u'タ', u'チ', u'ツ', u'テ', u'ト', u'ナ', u'ニ', u'ヌ',
    u'ネ', u'ノ', u'ハ', u'ヒ', u'フ', u'ヘ', u'ホ', u'マ', u'ミ', u'ム', u'メ', u'モ', u'ヤ',
    u'ユ', u'ヨ', u'ラ', u'リ', u'ル', u'レ', u'ロ', u'ワ', u'ン', u'゛', u'゜'};

}  // namespace

namespace detail {
char32_t widenHalfKana(char32_t cp, char32_t next, bool& joined) {
    joined = false;
    char32_t wide = kWideKana[cp - 0xFF61];
    if (next == 0xFF9E) {
        if ((wide >= u'カ' && wide <= u'チ' && (wide - u'カ') % 2 == 0) || wide == u'ツ' ||
            wide == u'テ' || wide == u'ト' ||
            (wide >= u'ハ' && wide <= u'ホ' && (wide - u'ハ') % 3 == 0)) {
            joined = true;
            return wide + 1;
        }
        if (wide == u'ウ') {
            joined = true;
            return u'ヴ';
        }
    } else if (next == 0xFF9F && wide >= u'ハ' && wide <= u'ホ' && (wide - u'ハ') % 3 == 0) {
        joined = true;
        return wide + 2;
    }
    return wide;
}

char32_t widenHalfKanaAt(std::string_view s, std::size_t& pos, char32_t cp) {
    std::size_t look = pos;
    const char32_t next = pos < s.size() ? nextCodePoint(s, look) : 0;
    bool joined = false;
    cp = widenHalfKana(cp, next, joined);
    if (joined) pos = look;
    return cp;
}
}  // namespace detail

std::string cp932ToUtf8(std::string_view bytes) {
    const auto& t = cp932Tables();
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
        } else if (b >= 0xA1 && b <= 0xDF) {
            appendUtf8(out, 0xFF61 + (b - 0xA1));
            ++i;
        } else if (isSjisLead(b) && i + 1 < n &&
                   isSjisTrail(static_cast<unsigned char>(bytes[i + 1]))) {
            const char32_t u = t.dbcs[b << 8 | static_cast<unsigned char>(bytes[i + 1])];
            appendUtf8(out, u ? u : kInvalid);
            i += 2;
        } else {
            appendUtf8(out, kInvalid);
            ++i;
        }
    }
    return out;
}

std::string utf8ToCp932(std::string_view utf8) {
    const auto& t = cp932Tables();
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[pos]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++pos;
            continue;
        }
        const char32_t cp = nextCodePoint(utf8, pos);
        const std::uint16_t code = cp < 0x10000 ? t.fromUnicode[cp] : 0;
        if (code == 0) {
            out += '?';
        } else if (code < 0x100) {
            out += static_cast<char>(code);
        } else {
            out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
        }
    }
    return out;
}

// Supplementary plane of JIS X 0212 (ESC $ ( D): decoded through the
// system's EUC-JP converter, which holds it as three-byte codes.
static void appendJisX0212(std::string& out, unsigned char j1, unsigned char j2) {
    const char euc[3] = {static_cast<char>(0x8F), static_cast<char>(j1 | 0x80),
                         static_cast<char>(j2 | 0x80)};
    const std::string u = eucToUtf8(std::string_view(euc, 3));
    out += u.empty() ? std::string("\xEF\xBF\xBD") : u;
}

std::string jisToUtf8(std::string_view bytes) {
    enum Mode { Ascii, Kanji, Kana, X0212 };
    const auto& t = cp932Tables();
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    Mode mode = Ascii;
    bool shiftOut = false;  // SO ... SI half-width katakana
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 0x1B) {
            const std::string_view rest = bytes.substr(i + 1);
            auto starts = [&](std::string_view s) { return rest.substr(0, s.size()) == s; };
            if (starts("$B") || starts("$@")) {
                mode = Kanji;
                i += 3;
            } else if (starts("$(B") || starts("$(@") || starts("$(Q") || starts("$(O")) {
                mode = Kanji;
                i += 4;
            } else if (starts("$(D")) {
                mode = X0212;
                i += 4;
            } else if (starts("(B") || starts("(J") || starts("(H")) {
                mode = Ascii;
                i += 3;
            } else if (starts("(I")) {
                mode = Kana;
                i += 3;
            } else if (starts("&@")) {
                i += 3;  // announces a JIS revision; the next escape selects the set
            } else {
                out += '\x1B';
                ++i;
            }
            continue;
        }
        if (b == 0x0E) {
            shiftOut = true;
            ++i;
            continue;
        }
        if (b == 0x0F) {
            shiftOut = false;
            ++i;
            continue;
        }
        if (b >= 0x80) {
            // 8-bit half-width katakana written straight into the text.
            appendUtf8(out, (b >= 0xA1 && b <= 0xDF) ? 0xFF61 + (b - 0xA1) : kInvalid);
            ++i;
            continue;
        }
        if (b <= 0x20 || b == 0x7F) {
            // Blanks and controls stay themselves in every mode. Every line
            // of ISO-2022-JP ends in ASCII, so a line end also returns to
            // ASCII: a line that lacks its closing escape does not turn the
            // next line into kanji.
            if (b == '\r' || b == '\n') mode = Ascii, shiftOut = false;
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        if (shiftOut || mode == Kana) {
            appendUtf8(out, (b >= 0x21 && b <= 0x5F) ? 0xFF61 + (b - 0x21) : kInvalid);
            ++i;
            continue;
        }
        if (mode == Ascii) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        if (i + 1 >= n || static_cast<unsigned char>(bytes[i + 1]) < 0x21 ||
            static_cast<unsigned char>(bytes[i + 1]) > 0x7E) {
            appendUtf8(out, kInvalid);
            ++i;
            continue;
        }
        const auto b2 = static_cast<unsigned char>(bytes[i + 1]);
        if (mode == X0212) {
            appendJisX0212(out, b, b2);
        } else {
            const char32_t u = t.dbcs[jisToSjis(b, b2)];
            appendUtf8(out, u ? u : kInvalid);
        }
        i += 2;
    }
    return out;
}

namespace {

// The code point at `pos` as utf8ToJis encodes it (half-width katakana
// widened, a following voiced mark joined), and its JIS row code (below
// 0x100 for a character ISO-2022-JP cannot carry).
char32_t nextJisCharacter(std::string_view utf8, std::size_t& pos, std::uint16_t& code) {
    char32_t cp = nextCodePoint(utf8, pos);
    if (cp >= 0xFF61 && cp <= 0xFF9F) cp = detail::widenHalfKanaAt(utf8, pos, cp);
    code = cp < 0x10000 ? cp932Tables().toJisRow[cp] : 0;
    return cp;
}

}  // namespace

std::vector<char32_t> jisUnencodable(std::string_view utf8) {
    std::vector<char32_t> out;
    for (std::size_t pos = 0; pos < utf8.size();) {
        if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
            ++pos;
            continue;
        }
        std::uint16_t code = 0;
        const std::size_t start = pos;
        char32_t cp = nextJisCharacter(utf8, pos, code);
        if (code >= 0x100) continue;
        std::size_t one = start;
        cp = nextCodePoint(utf8, one);  // the character as written
        if (std::find(out.begin(), out.end(), cp) == out.end()) out.push_back(cp);
    }
    return out;
}

std::string utf8ToJis(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 8);
    bool kanji = false;
    auto toAscii = [&] {
        if (kanji) {
            out += "\x1B(B";
            kanji = false;
        }
    };
    for (std::size_t pos = 0; pos < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[pos]);
        if (b < 0x80) {
            toAscii();
            out += static_cast<char>(b);
            ++pos;
            continue;
        }
        std::uint16_t code = 0;
        nextJisCharacter(utf8, pos, code);
        if (code < 0x100) {
            // No double-byte JIS code: a character outside code page 932.
            toAscii();
            out += '?';
            continue;
        }
        if (!kanji) {
            out += "\x1B$B";
            kanji = true;
        }
        unsigned char j1, j2;
        sjisToJis(code, j1, j2);
        out += static_cast<char>(j1);
        out += static_cast<char>(j2);
    }
    toAscii();
    return out;
}

std::string throughCp932(std::string_view utf8) { return cp932ToUtf8(utf8ToCp932(utf8)); }

bool isCp932Text(std::string_view bytes) {
    const Code code = detect(bytes);
    return code == Code::Ascii || code == Code::SJIS;
}

}  // namespace orvx::jcode
