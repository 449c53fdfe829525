#include "base/text.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "base/utf8.h"

namespace orvx {

using orvx::nextCodePoint;

int cp932Width(char32_t cp) {
    if (cp < 0x80) return 1;
    if (cp >= 0xFF61 && cp <= 0xFF9F) return 1;  // half-width katakana
    return 2;
}

bool F_IsDigit(std::string_view text) {
    return std::string_view("0123456789").find(text) != std::string_view::npos;
}

std::string F_LeftB(std::string_view text, std::int64_t n) {
    std::int64_t used = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        const int w = cp932Width(nextCodePoint(text, next));
        if (used + w > n) break;
        used += w;
        pos = next;
    }
    return std::string(text.substr(0, pos));
}

std::string F_RightB(std::string_view text, std::int64_t n) {
    // Walk forward once, remembering where each character starts.
    std::vector<std::size_t> starts;
    std::vector<int> widths;
    std::size_t pos = 0;
    while (pos < text.size()) {
        starts.push_back(pos);
        widths.push_back(cp932Width(nextCodePoint(text, pos)));
    }
    std::int64_t used = 0;
    std::size_t cut = text.size();
    for (std::size_t i = starts.size(); i-- > 0;) {
        if (used + widths[i] > n) break;
        used += widths[i];
        cut = starts[i];
    }
    return std::string(text.substr(cut));
}

std::int64_t F_LenB(std::string_view text) {
    std::int64_t n = 0;
    std::size_t pos = 0;
    while (pos < text.size()) n += cp932Width(nextCodePoint(text, pos));
    return n;
}

std::string quoteDoubled(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

namespace {

// Takes one yen sign off the end of `text`: a backslash (the yen sign of
// code page 932, and what a narrowed "￥" becomes), "¥" or "￥".
bool dropYenSign(std::string_view& text) {
    for (std::string_view yen : {"\\", "\u00A5", "\uFFE5"}) {
        if (text.ends_with(yen)) {
            text.remove_suffix(yen.size());
            return true;
        }
    }
    return false;
}

// "-", and the triangles that Japanese accounts and shop mails write before
// a discount. Full-width and wide minus signs are narrowed to "-" before.
constexpr std::string_view kMinusSigns[] = {"-", "\u25B2", "\u25B3"};

// Takes a minus sign off the end of `text`.
bool dropMinusSign(std::string_view& text) {
    for (std::string_view minus : kMinusSigns) {
        if (text.ends_with(minus)) {
            text.remove_suffix(minus.size());
            return true;
        }
    }
    return false;
}

// Whether the text before a number's first digit ends in a minus that is
// the number's sign: directly before the digit or before a yen sign that
// stands before it ("-300", "-￥300", "￥-300", "▲300"), and itself at the
// start of the text or after a blank ("AB-1234" is no -1234).
bool leadingMinus(std::string_view before) {
    const bool yenAfterMinus = dropYenSign(before);
    if (!dropMinusSign(before)) return false;
    if (!yenAfterMinus) dropYenSign(before);
    return before.empty() || before.ends_with(' ') || before.ends_with("\u3000");
}

}  // namespace

std::size_t minusSignAt(std::string_view text) {
    for (std::string_view minus : kMinusSigns)
        if (text.starts_with(minus)) return minus.size();
    return 0;
}

std::string F_NumericOnly(std::string_view text) {
    if (trimBlanks(text).empty()) return "0";
    std::string out;
    bool negative = false;
    bool seenDigit = false;
    bool nonZero = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            if (!seenDigit) negative = leadingMinus(text.substr(0, i));
            seenDigit = true;
            nonZero = nonZero || c != '0';
            out += c;
        } else if (c == '.') {
            out += c;
        }
    }
    if (out.empty()) return "0";
    return negative && nonZero ? "-" + out : out;
}

bool F_QuoteClosed(std::string_view text, std::int64_t start, std::int64_t end) {
    int quotes = 0;
    std::int64_t index = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        ++index;
        const char32_t cp = nextCodePoint(text, pos);
        if (index < start) continue;
        if (index > end) break;
        if (cp == U'"' && ++quotes == 2) break;
    }
    return quotes != 1;
}

int F_FindInArray(const std::vector<std::string>& items, std::string_view text) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i] == text) return static_cast<int>(i);
    return -1;
}

namespace {

// A quoted field loses its enclosing quotes; the doubling inside is undone
// because the program's own writers double quotes.
std::string unquoteField(std::string_view field) {
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
        std::string out;
        const std::string_view inner = field.substr(1, field.size() - 2);
        for (std::size_t i = 0; i < inner.size(); ++i) {
            out += inner[i];
            if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
        }
        return out;
    }
    return std::string(field);
}

// An odd number of quotes in the byte range: the field is still open. A
// field written by the program's own CSV writers holds its quotes doubled,
// so its count is odd exactly while its closing quote is still to come.
bool openQuote(std::string_view s) {
    std::size_t q = 0;
    for (char c : s)
        if (c == '"') ++q;
    return q % 2 == 1;
}

}  // namespace

void S_SplitCsvLine(std::string_view line, std::vector<std::string>& fields) {
    fields.assign(1, std::string());
    std::size_t quotes = 0;
    for (char c : line)
        if (c == '"') ++quotes;
    const bool quoteAware = quotes >= 2;

    std::size_t start = 0;
    for (;;) {
        std::size_t comma = line.find(',', start);
        if (quoteAware) {
            while (comma != std::string_view::npos && openQuote(line.substr(start, comma - start)))
                comma = line.find(',', comma + 1);
        }
        if (comma == std::string_view::npos) {
            fields.push_back(unquoteField(line.substr(start)));
            return;
        }
        fields.push_back(unquoteField(line.substr(start, comma - start)));
        start = comma + 1;
    }
}

std::string trimBlanks(std::string_view text) {
    static constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
    std::size_t b = 0, e = text.size();
    for (;;) {
        if (b < e && text[b] == ' ') {
            ++b;
        } else if (e - b >= 3 && text.substr(b, 3) == kIdeographicSpace) {
            b += 3;
        } else {
            break;
        }
    }
    for (;;) {
        if (e > b && text[e - 1] == ' ') {
            --e;
        } else if (e - b >= 3 && text.substr(e - 3, 3) == kIdeographicSpace) {
            e -= 3;
        } else {
            break;
        }
    }
    return std::string(text.substr(b, e - b));
}

double val(std::string_view text) {
    std::string s;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') s += c;
    if (s.size() >= 2 && s[0] == '&') {
        const char k = static_cast<char>(std::toupper(static_cast<unsigned char>(s[1])));
        int base = k == 'H' ? 16 : k == 'O' ? 8 : 0;
        std::size_t i = base ? 2 : 1;
        if (!base) base = 8;  // "&17" is octal as well
        // The digits wrap at 64 bits and read as a two's-complement number,
        // as the classic reader took them at its integer widths
        // ("&HFFFFFFFFFFFFFFFF" is -1); unsigned arithmetic keeps that defined.
        std::uint64_t v = 0;
        bool any = false;
        for (; i < s.size(); ++i) {
            const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
            const int d = hexDigitValue(c);
            if (d < 0 || d >= base) break;
            v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
            any = true;
        }
        return any ? static_cast<double>(static_cast<std::int64_t>(v)) : 0.0;
    }
    // Sign, digits, one dot, digits, an exponent with E or D.
    std::string num;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) num += s[i++];
    bool digits = false;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        num += s[i++], digits = true;
    if (i < s.size() && s[i] == '.') {
        num += s[i++];
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            num += s[i++], digits = true;
    }
    if (!digits) return 0.0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        std::string exp = "e";
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp += s[j++];
        bool expDigits = false;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
            exp += s[j++], expDigits = true;
        if (expDigits) num += exp;
    }
    return std::strtod(num.c_str(), nullptr);
}

double roundHalfEven(double value, int digits) {
    const double scale = std::pow(10.0, digits);
    const double scaled = value * scale;
    double r = std::nearbyint(scaled);  // default rounding mode: to nearest, ties to even
    // Decimal ties that binary cannot hold exactly (2.675) are judged on the
    // printed value, as Basic's decimal rounding would.
    const double floorv = std::floor(scaled);
    const double frac = scaled - floorv;
    if (std::fabs(frac - 0.5) < 1e-9) r = std::fmod(floorv, 2.0) == 0.0 ? floorv : floorv + 1.0;
    return r / scale;
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string asciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace orvx
