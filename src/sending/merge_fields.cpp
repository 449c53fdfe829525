/*
 * Merges one record into a template text: conditional blocks of the form "<?IF name ope
 * value?>body<?ENDIF?>" are settled first, then each "<@name|...@>" is replaced by the field's
 * text. The pieces after the name form a format chain. With DATE as the second piece, the later
 * pieces shift or format a date. With CHAR, they pad or shape text. Otherwise every piece from the
 * second on is a number format. Any FormatError raised inside a chain is caught in F_FormatValue,
 * and the field's raw text is used instead.
 */
#include "sending/merge_fields.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include "base/date_text.h"
#include "base/text.h"
#include "base/utf8.h"

namespace orvx::sending {

namespace {

// ---- conditional blocks --------------------------------------------------------

bool onlyBlanks(std::string_view s) {
    // An empty view counts as blank; only space and tab qualify.
    for (char c : s)
        if (c != ' ' && c != '\t') return false;
    return true;
}

// The position of the CR LF that starts the line of a tag at `tag` when only
// blanks and tabs stand between them (an indented tag); npos otherwise.
std::size_t indentedLineBreak(const std::string& t, std::size_t tag) {
    // A tag nearer than two bytes to the start has no room for a CR LF before it.
    if (tag < 2) return std::string::npos;
    const std::size_t r = t.rfind("\r\n", tag - 2);
    // No earlier line break (tag on the first line) or a tag starting its line directly both give
    // npos, so only an indented tag returns a position.
    if (r == std::string::npos || r + 2 == tag) return std::string::npos;
    if (!onlyBlanks(std::string_view(t).substr(r + 2, tag - r - 2))) return std::string::npos;
    return r;
}

// Byte-wise comparison, so "10" < "9" holds; an operator not listed here never holds.
bool testHolds(std::string_view ope, std::string_view field, std::string_view value) {
    const int c = field.compare(value);
    if (ope == "==") return c == 0;
    if (ope == "!=") return c != 0;
    if (ope == ">") return c > 0;
    if (ope == ">=") return c >= 0;
    if (ope == "<") return c < 0;
    if (ope == "<=") return c <= 0;
    return false;
}

// ---- numbers ---------------------------------------------------------------------

// The text as a number when it is one as a whole: blanks around it, a sign,
// digits with thousands commas, a decimal point, an exponent.
std::optional<double> readNumber(std::string_view text) {
    // Full-width ASCII is folded first, so full-width digits read too; commas are dropped after
    // the first digit without checking their spacing, so "1,234.5" and "12,34" become 1234.5 and
    // 1234.
    const std::string t = trimBlanks(foldFullWidthAscii(text));
    std::string plain;
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) plain += t[i++];
    bool digits = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9') {
            plain += c;
            digits = true;
        } else if (c == ',' && digits) {
            continue;
        } else {
            break;
        }
    }
    // A fraction alone counts, so ".5" reads as 0.5.
    if (i < t.size() && t[i] == '.') {
        plain += t[i++];
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
            plain += t[i];
            digits = true;
        }
    }
    // A lone sign or point, or text starting with a letter, has no digits and is not a number.
    if (!digits) return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        std::string exp = "e";
        std::size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) exp += t[j++];
        const std::size_t start = j;
        for (; j < t.size() && t[j] >= '0' && t[j] <= '9'; ++j) exp += t[j];
        // An exponent needs at least one digit: "1e" and "1e+" fail.
        if (j == start) return std::nullopt;
        plain += exp;
        i = j;
    }
    // Any text left over, such as a unit after the number, makes the whole text not a number.
    if (i != t.size()) return std::nullopt;
    const double d = std::strtod(plain.c_str(), nullptr);
    // Overflowing input like "1e999" gives infinity and is refused.
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

// Thrown anywhere in a format chain; F_FormatValue catches it and keeps the raw value.
struct FormatError {};

// The sections of a format separated by ";" outside quotes.
std::vector<std::string> sections(std::string_view fmt) {
    // Starts with one empty section, so an empty format yields one empty section; a backslash and
    // its next byte are copied together so formatNumberSection still sees the escape.
    std::vector<std::string> out(1);
    bool quoted = false;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        const char c = fmt[i];
        if (c == '"') quoted = !quoted;
        if (c == '\\' && i + 1 < fmt.size()) {
            out.back() += c;
            out.back() += fmt[++i];
            continue;
        }
        if (c == ';' && !quoted) {
            out.emplace_back();
            continue;
        }
        out.back() += c;
    }
    // An unclosed quote spoils the whole format.
    if (quoted) throw FormatError{};
    return out;
}

// A comma goes before each digit followed by a multiple of three digits: "1234567" becomes
// "1,234,567".
std::string groupThousands(const std::string& digits) {
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// One section of a number format applied to a value (its sign handled by
// the caller).
std::string formatNumberSection(double value, std::string_view fmt, bool minus) {
    // Literal text before the first placeholder becomes the prefix, after it the suffix; '0' in
    // the integer part sets the minimum digit count, while '#' adds none.
    std::string prefix, suffix;
    int intZeros = 0, decZeros = 0, decPlaces = 0;
    bool anyPlaceholder = false, decimalPoint = false, grouping = false, percent = false;
    int scale = 0, pendingCommas = 0;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        const char c = fmt[i];
        std::string& literal = anyPlaceholder ? suffix : prefix;
        if (c == '"') {
            const std::size_t end = fmt.find('"', i + 1);
            if (end == std::string_view::npos) throw FormatError{};
            literal += fmt.substr(i + 1, end - i - 1);
            i = end;
        } else if (c == '\\') {
            if (i + 1 < fmt.size()) literal += fmt[++i];
        } else if (c == '0' || c == '#') {
            anyPlaceholder = true;
            if (pendingCommas) grouping = true;
            pendingCommas = 0;
            if (decimalPoint) {
                ++decPlaces;
                // decZeros ends as the position of the last '0' after the point, the fewest
                // decimals kept.
                if (c == '0') decZeros = decPlaces;
            } else if (c == '0') {
                ++intZeros;
            }
        } else if (c == '.' && !decimalPoint) {
            decimalPoint = true;
            anyPlaceholder = true;
            scale += pendingCommas;
            pendingCommas = 0;
        } else if (c == ',' && anyPlaceholder && !decimalPoint) {
            ++pendingCommas;
        } else {
            // The '%' is also kept as literal text.
            if (c == '%') percent = true;
            scale += pendingCommas;
            pendingCommas = 0;
            literal += c;
        }
    }
    scale += pendingCommas;
    // A section with no placeholder shows only its literals, never the value.
    if (!anyPlaceholder) return prefix + suffix;

    // The sign is decided by the caller through `minus`.
    long double v = std::fabs(value);
    if (percent) v *= 100;
    for (int s = 0; s < scale; ++s) v /= 1000;
    const long double factor = std::pow(10.0L, decPlaces);
    const long double rounded = std::round(v * factor);
    // Capping the rounded value keeps "%.0Lf" well inside the 80-byte buffer.
    if (rounded > 1e30L) throw FormatError{};
    char buf[80];
    std::snprintf(buf, sizeof buf, "%.0Lf", rounded);
    std::string all = buf;
    // Zero-padding keeps at least one integer digit: rounded 5 with two places becomes "005",
    // split "0" and "05".
    if (static_cast<int>(all.size()) <= decPlaces)
        all.insert(0, static_cast<std::size_t>(decPlaces + 1) - all.size(), '0');
    std::string intDigits = all.substr(0, all.size() - static_cast<std::size_t>(decPlaces));
    std::string decDigits = all.substr(all.size() - static_cast<std::size_t>(decPlaces));
    // Trailing decimal zeros are trimmed down to decZeros: 1.5 with "0.0#" is rounded to 150,
    // split "1" and "50", and shown "1.5".
    while (static_cast<int>(decDigits.size()) > decZeros && !decDigits.empty() &&
           decDigits.back() == '0')
        decDigits.pop_back();
    // With no '0' in the integer part a zero integer disappears: 0.5 with "#.##" gives ".5".
    if (intDigits == "0" && intZeros == 0) intDigits.clear();
    if (static_cast<int>(intDigits.size()) < intZeros)
        intDigits.insert(0, static_cast<std::size_t>(intZeros) - intDigits.size(), '0');
    if (grouping) intDigits = groupThousands(intDigits);
    // Sign is tested after rounding, so -0.001 with "0" shows "0", not "-0".
    const bool zero = rounded == 0;
    std::string out = minus && !zero ? "-" : "";
    out += prefix + intDigits;
    // The point is written even when every decimal was trimmed: 2 with "0.#" gives "2.".
    if (decimalPoint) out += "." + decDigits;
    return out + suffix;
}

std::string formatNumber(double value, std::string_view fmt) {
    const std::vector<std::string> s = sections(fmt);
    // A non-empty second section formats negatives without the minus, letting it supply its own
    // mark: -5 with "0;(0)" gives "(5)"; the third section applies only when the unrounded value
    // is exactly zero.
    if (value < 0 && s.size() >= 2 && !s[1].empty()) return formatNumberSection(value, s[1], false);
    if (value == 0 && s.size() >= 3 && !s[2].empty())
        return formatNumberSection(value, s[2], false);
    return formatNumberSection(value, s[0], value < 0);
}

// ---- dates -------------------------------------------------------------------------

struct DateTime {
    std::chrono::sys_days day;
    int hour = 0, minute = 0, second = 0;
};

std::optional<DateTime> readDate(std::string_view text, int thisYear) {
    const auto d = readDateText(text, thisYear);
    if (!d) return std::nullopt;
    using namespace std::chrono;
    return DateTime{sys_days(year(d->year) / month(static_cast<unsigned>(d->month)) /
                             day(static_cast<unsigned>(d->day))),
                    d->hour, d->minute, d->second};
}

// A date moved by a number of days (rounded); a shift that leaves the
// years 100 to 9999 fails the chain.
void shiftDays(DateTime& dt, double days) {
    // Wider than the whole calendar range, so the cast below stays in range.
    constexpr double kMaxShift = 4000000;
    // Written as a negated test so a NaN fails as well.
    if (!(std::fabs(days) <= kMaxShift)) throw FormatError{};
    // Days are rounded to the nearest whole day: 1.5 moves two days.
    dt.day += std::chrono::days(static_cast<long>(std::round(days)));
    const int y = static_cast<int>(std::chrono::year_month_day(dt.day).year());
    // The year is checked after the shift, so a shift may pass through and still fail on where it
    // lands.
    if (y < 100 || y > 9999) throw FormatError{};
}

std::string twoDigits(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// The short date form, with the time when it is not midnight.
std::string shortDate(const DateTime& dt) {
    using namespace std::chrono;
    // Year four digits, month and day two; the hour is unpadded and minutes and seconds padded, so
    // 9:07 gives " 9:07:00".
    const year_month_day ymd(dt.day);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d/%02u/%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    std::string out = buf;
    if (dt.hour || dt.minute || dt.second)
        out +=
            " " + std::to_string(dt.hour) + ":" + twoDigits(dt.minute) + ":" + twoDigits(dt.second);
    return out;
}

bool startsNoCase(std::string_view s, std::size_t i, std::string_view word) {
    // Case is ignored, so "YYYY", "MM" and "am/pm" match like their lower-case forms.
    return s.size() - i >= word.size() && equalsNoCase(s.substr(i, word.size()), word);
}

std::string formatDate(const DateTime& dt, std::string_view fmt) {
    using namespace std::chrono;
    static const char* kMonths[] = {"January",   "February", "March",    "April",
                                    "May",       "June",     "July",     "August",
                                    "September", "October",  "November", "December"};
    static const char* kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};
    static const char* kJaDays[] = {"日", "月", "火", "水", "木", "金", "土"};
    const year_month_day ymd(dt.day);
    const int y = static_cast<int>(ymd.year());
    const int mo = static_cast<int>(static_cast<unsigned>(ymd.month()));
    const int d = static_cast<int>(static_cast<unsigned>(ymd.day()));
    // c_encoding counts Sunday as 0, matching the order of both day-name tables.
    const int wd = static_cast<int>(weekday(dt.day).c_encoding());
    std::string out;
    // Set only by "h" and "hh", whose branches skip the reset at the end, and separators also skip
    // it, so in "h:mm" the "mm" still reads as minutes.
    bool afterHour = false;  // "m" right after an hour means minutes
    for (std::size_t i = 0; i < fmt.size();) {
        const char c = fmt[i];
        auto take = [&](std::string_view word) {
            if (!startsNoCase(fmt, i, word)) return false;
            i += word.size();
            return true;
        };
        if (c == '"') {
            const std::size_t end = fmt.find('"', i + 1);
            if (end == std::string_view::npos) throw FormatError{};
            out += fmt.substr(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (c == '\\') {
            // A backslash escapes one byte; a trailing backslash is dropped.
            if (i + 1 < fmt.size()) out += fmt[i + 1];
            i += 2;
            continue;
        }
        // Longer tokens are tried first, so "yyyy" is never read as two "yy", nor "mmmm" as "mm"
        // twice.
        if (take("yyyy")) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%04d", y);
            out += buf;
        } else if (take("yy")) {
            out += twoDigits(y % 100);
        } else if (take("mmmm")) {
            out += kMonths[mo - 1];
        } else if (take("mmm")) {
            out += std::string(kMonths[mo - 1]).substr(0, 3);
        } else if (take("mm")) {
            out += twoDigits(afterHour ? dt.minute : mo);
            afterHour = false;
        } else if (take("m")) {
            out += std::to_string(afterHour ? dt.minute : mo);
            afterHour = false;
        } else if (take("dddd")) {
            out += kDays[wd];
        } else if (take("ddd")) {
            out += std::string(kDays[wd]).substr(0, 3);
        } else if (take("dd")) {
            out += twoDigits(d);
        } else if (take("d")) {
            out += std::to_string(d);
        } else if (take("aaaa")) {
            out += std::string(kJaDays[wd]) + "曜日";
        } else if (take("aaa")) {
            out += kJaDays[wd];
        } else if (take("hh")) {
            out += twoDigits(dt.hour);
            afterHour = true;
            continue;
        } else if (take("h")) {
            out += std::to_string(dt.hour);
            afterHour = true;
            continue;
        } else if (take("nn")) {
            out += twoDigits(dt.minute);
        } else if (take("n")) {
            out += std::to_string(dt.minute);
        } else if (take("ss")) {
            out += twoDigits(dt.second);
        } else if (take("s")) {
            out += std::to_string(dt.second);
        } else if (take("AM/PM")) {
            out += dt.hour < 12 ? "AM" : "PM";
        } else {
            // Separators and other text stand for themselves; a multi-byte
            // character is copied whole.
            std::size_t next = i;
            nextCodePoint(fmt, next);
            out += fmt.substr(i, next - i);
            i = next;
            continue;
        }
        afterHour = false;
    }
    return out;
}

// ---- texts ---------------------------------------------------------------------------

std::string formatText(std::string_view text, std::string_view fmt) {
    // With both '>' and '<' the lowering runs last and wins.
    bool upper = false, lower = false, leftToRight = false;
    std::vector<std::string> slots;  // "@", "&" or literal text
    for (std::size_t i = 0; i < fmt.size();) {
        const char c = fmt[i];
        if (c == '>') {
            upper = true;
            ++i;
        } else if (c == '<') {
            lower = true;
            ++i;
        } else if (c == '!') {
            leftToRight = true;
            ++i;
        } else if (c == '@' || c == '&') {
            // Placeholders are stored bare and literals with a leading '=', so a quoted "@" stays
            // literal.
            slots.emplace_back(1, c);
            ++i;
        } else if (c == '"') {
            const std::size_t end = fmt.find('"', i + 1);
            if (end == std::string_view::npos) throw FormatError{};
            slots.push_back("=" + std::string(fmt.substr(i + 1, end - i - 1)));
            i = end + 1;
        } else {
            std::size_t next = i;
            // A backslash is skipped and the following character taken as literal; a lone trailing
            // backslash stays as itself.
            if (c == '\\' && i + 1 < fmt.size()) ++i, next = i;
            nextCodePoint(fmt, next);
            slots.push_back("=" + std::string(fmt.substr(i, next - i)));
            i = next;
        }
    }
    std::string value(text);
    if (upper) value = asciiUpper(value);
    if (lower) value = asciiLower(value);
    int placeholders = 0;
    for (const auto& s : slots)
        if (s == "@" || s == "&") ++placeholders;
    // Without placeholders the literals replace the value; a format with only case flags, such as
    // ">", returns the case-changed value.
    if (placeholders == 0) {
        std::string out;
        for (const auto& s : slots) out += s.substr(1);
        return slots.empty() ? value : out;
    }
    // The characters of the value, filled into the placeholders from the
    // right (or from the left with "!"); characters left over go to the
    // outer end.
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < value.size();) {
        std::size_t next = i;
        nextCodePoint(value, next);
        chars.push_back(value.substr(i, next - i));
        i = next;
    }
    std::vector<std::string> filled(slots.size());
    // Right fill: "(@@@)" with "12345" gives "12(345)"; "@@@" with "AB" pads to " AB", while "&&&"
    // leaves the empty slot out and gives "AB".
    if (!leftToRight) {
        std::size_t k = chars.size();
        for (std::size_t j = slots.size(); j-- > 0;) {
            if (slots[j][0] == '=') continue;
            if (k > 0)
                filled[j] = chars[--k];
            else if (slots[j] == "@")
                filled[j] = " ";
        }
        std::string rest;
        for (std::size_t j = 0; j < k; ++j) rest += chars[j];
        std::string out = rest;
        for (std::size_t j = 0; j < slots.size(); ++j)
            out += slots[j][0] == '=' ? slots[j].substr(1) : filled[j];
        return out;
    }
    // Left fill with "!": "@@@" with "AB" gives "AB ", and extra characters are appended at the
    // end.
    std::size_t k = 0;
    for (std::size_t j = 0; j < slots.size(); ++j) {
        if (slots[j][0] == '=') continue;
        if (k < chars.size())
            filled[j] = chars[k++];
        else if (slots[j] == "@")
            filled[j] = " ";
    }
    std::string out;
    for (std::size_t j = 0; j < slots.size(); ++j)
        out += slots[j][0] == '=' ? slots[j].substr(1) : filled[j];
    for (; k < chars.size(); ++k) out += chars[k];
    return out;
}

// The width n of "RPAD(n)" as a 16-bit whole number.
int padWidth(std::string_view piece) {
    // "RPAD(12)" yields the text between the parentheses, "12".
    const std::string inner(piece.substr(5, piece.size() - 6));
    const double n = std::round(val(inner));
    // A width outside the 16-bit range throws, so the raw value is kept.
    if (n < -32768 || n > 32767) throw FormatError{};
    return static_cast<int>(n);
}

std::string formatChain(std::string_view value, const std::vector<std::string>& pieces,
                        int thisYear) {
    // The kind piece is matched in any case.
    const std::string kind = asciiUpper(pieces[1]);
    std::string current(value);
    if (kind == "DATE") {
        auto dt = readDate(current, thisYear);
        // An unreadable date leaves the value as it was, with no piece applied.
        if (!dt) return current;
        for (std::size_t i = 2; i < pieces.size(); ++i) {
            // A number piece shifts the date and makes the short form the current text; a format
            // piece formats the shifted date itself, so a later piece replaces what an earlier one
            // wrote.
            if (const auto days = readNumber(pieces[i])) {
                shiftDays(*dt, *days);
                current = shortDate(*dt);
            } else {
                current = formatDate(*dt, pieces[i]);
            }
        }
        return current;
    }
    if (kind == "CHAR") {
        for (std::size_t i = 2; i < pieces.size(); ++i) {
            const std::string& p = pieces[i];
            const bool call = !p.empty() && p.back() == ')';
            if (call && p.size() >= 6 && equalsNoCase(p.substr(0, 5), "RPAD(")) {
                const int n = padWidth(p);
                // Padding applies only when the text is shorter than the width; longer text stays
                // whole.
                if (F_LenB(current) < n) current = F_LeftB(current + std::string(n, ' '), n);
            } else if (call && p.size() >= 6 && equalsNoCase(p.substr(0, 5), "LPAD(")) {
                const int n = padWidth(p);
                if (F_LenB(current) < n) current = F_RightB(std::string(n, ' ') + current, n);
            } else {
                current = formatText(current, p);
            }
        }
        return current;
    }
    // Here the second piece is already a format; each step reads the previous output again, so
    // "1,234" chains on as 1234, while output with trailing literal text stops the chain and is
    // kept.
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const auto number = readNumber(current);
        if (!number) return current;
        current = formatNumber(*number, pieces[i]);
    }
    return current;
}

}  // namespace

std::string F_FormatValue(std::string_view value, const std::vector<std::string>& pieces,
                          int thisYear) {
    // A bare name has no format: the raw text is used.
    if (pieces.size() < 2) return std::string(value);
    try {
        return formatChain(value, pieces, thisYear);
    } catch (const FormatError&) {
        return std::string(value);
    }
}

// The name and operator end at single spaces, but the value runs to "?>" and may hold spaces; the
// first "<?ENDIF?>" after the tag closes the block, so blocks do not nest.
void F_ApplyIfBlocks(std::string& t, const MergeRecord& record) {
    static constexpr std::string_view kOpen = "<?IF ";
    static constexpr std::string_view kClose = "<?ENDIF?>";
    std::size_t from = 0;
    for (;;) {
        const std::size_t s = t.find(kOpen, from);
        // A malformed or unclosed tag ends the whole pass, leaving the rest as written.
        if (s == std::string::npos) return;
        const std::size_t a = t.find(' ', s + kOpen.size());
        if (a == std::string::npos) return;
        const std::size_t b = t.find(' ', a + 1);
        if (b == std::string::npos) return;
        const std::size_t c = t.find("?>", b + 1);
        if (c == std::string::npos) return;
        const std::string name = t.substr(s + kOpen.size(), a - s - kOpen.size());
        const std::string ope = t.substr(a + 1, b - a - 1);
        std::string value = t.substr(b + 1, c - b - 1);
        // '' stands for the empty text.
        if (value == "''") value.clear();
        const std::size_t e = t.find(kClose, c);
        if (e == std::string::npos) return;
        const std::optional<FieldValue> field = record.lookup(name);
        // Only this block is skipped: the search moves on one byte past its tag.
        if (value == "'" || !field) {
            // This block cannot be evaluated: it stays as written.
            from = s + 1;
            continue;
        }
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
            value = value.substr(1, value.size() - 2);
        // A null field compares as empty text.
        const std::string fieldText = field->null ? std::string() : field->text;
        const bool holds = testHolds(ope, fieldText, value);

        // An indented tag takes its preceding CR LF and blanks with it; a dropped block leaves one
        // line break either way: "a CRLF <?IF?> CRLF body CRLF <?ENDIF?> CRLF b" becomes "a CRLF
        // b", indented or not.
        const std::size_t indentOpen = indentedLineBreak(t, s);
        const std::size_t cut = indentOpen == std::string::npos ? s : indentOpen;
        const bool closeIndented = indentedLineBreak(t, e) != std::string::npos;
        std::size_t after = e + kClose.size();
        std::string out = t.substr(0, cut);
        if (holds) {
            out += std::string_view(t).substr(c + 2, e - c - 2);
        } else if (!closeIndented && t.compare(after, 2, "\r\n") == 0) {
            after += 2;
        }
        out += std::string_view(t).substr(after);
        // `from` is not advanced, so a kept body is searched next and its own blocks are settled.
        t = std::move(out);
    }
}

bool F_ReplacePlaceholders(std::string& t, const MergeRecord& record, int thisYear) {
    // Blocks go first, so placeholders inside a dropped body are never looked up.
    F_ApplyIfBlocks(t, record);
    std::size_t from = 0;
    int replaced = 0;
    for (;;) {
        const std::size_t s = t.find("<@", from);
        if (s == std::string::npos) return true;
        // The caps are checked only when another "<@" is found; on false the text stays partly
        // replaced.
        if (replaced >= kMaxReplacements || t.size() > kMaxMergedLength) return false;
        const std::size_t e = t.find("@>", s + 1);
        // In "<@>" the "@>" overlaps the opener and is not taken as a close.
        if (e == std::string::npos || e < s + 2) {
            from = s + 1;
            continue;
        }
        const std::string inner = t.substr(s + 2, e - s - 2);
        std::vector<std::string> pieces;
        for (std::size_t p = 0;;) {
            const std::size_t bar = inner.find('|', p);
            // A missing '|' passes npos as the length, taking the rest of the text.
            pieces.push_back(inner.substr(p, bar == std::string::npos ? bar : bar - p));
            if (bar == std::string::npos) break;
            p = bar + 1;
        }
        std::optional<FieldValue> field;
        // "<@@>" and an unknown name stay as written, and the search moves one byte on.
        if (!inner.empty()) field = record.lookup(pieces[0]);
        if (!field) {
            from = s + 1;
            continue;
        }
        const std::string replacement =
            field->null ? std::string() : F_FormatValue(field->text, pieces, thisYear);
        t.replace(s, e + 2 - s, replacement);
        // Restarting at the replacement means a field whose text holds "<@other@>" is expanded in
        // turn, bounded only by the caps above.
        from = s;
        ++replaced;
    }
}

}  // namespace orvx::sending
