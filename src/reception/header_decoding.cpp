/*
 * Turns mail header text into the program's date text "YYYY/MM/DD HH:NN:SS" and from there into
 * stored or counted forms. F_ParseMailDate cuts a mail date into its parts and rebuilds them in
 * that layout. splitDateText is the one checker behind isValidDateText, dateTextToIso and
 * daysSince, and it refuses any impossible result. F_GetHeaderField finds a field at a line start
 * and unfolds it inside the caller's string, which parseRawHeader reuses for each field it reads.
 */
#include "reception/header_decoding.h"

#include <cstdio>
#include <ctime>

#include "base/date_text.h"
#include "base/text.h"

namespace orvx::reception {

namespace {

// Outer half-width blanks removed, as the mail fields are trimmed.
std::string_view trimSpaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A number part formatted with at least two digits. A text that is not a
// plain number is kept as it is, so the date check then refuses it.
std::string twoDigits(std::string_view part) {
    std::string_view t = trimSpaces(part);
    if (!allDigits(t)) return std::string(part);
    while (t.size() > 2 && t.front() == '0') t.remove_prefix(1);
    return t.size() < 2 ? "0" + std::string(t) : std::string(t);
}

// Matches an English month name against its short and long form, ignoring ASCII case ("Sep" or
// "september" gives "09"). Any other name gives nullptr.
const char* monthNumber(std::string_view name) {
    static const struct {
        const char* shortName;
        const char* longName;
        const char* number;
    } months[] = {{"jan", "january", "01"}, {"feb", "february", "02"}, {"mar", "march", "03"},
                  {"apr", "april", "04"},   {"may", "may", "05"},      {"jun", "june", "06"},
                  {"jul", "july", "07"},    {"aug", "august", "08"},   {"sep", "september", "09"},
                  {"oct", "october", "10"}, {"nov", "november", "11"}, {"dec", "december", "12"}};
    const std::string lower = orvx::asciiLower(name);
    for (const auto& m : months)
        if (lower == m.shortName || lower == m.longName) return m.number;
    return nullptr;
}

struct DateParts {
    int year, month, day, hour, minute, second;
};

bool toNumber(std::string_view s, int& out) {
    if (!allDigits(s) || s.size() > 4) return false;
    out = 0;
    for (char c : s) out = out * 10 + (c - '0');
    return true;
}

bool splitDateText(std::string_view t, DateParts& p) {
    // "Y/MM/DD HH:NN:SS" with a year of two or four digits.
    const auto slash1 = t.find('/');
    if (slash1 == std::string_view::npos) return false;
    const std::string_view year = t.substr(0, slash1);
    if (year.size() != 2 && year.size() != 4) return false;
    if (!toNumber(year, p.year)) return false;
    // A two-digit year is placed in a century: "26" gives 2026, and "30" gives 1930.
    if (year.size() == 2) p.year += p.year < 30 ? 2000 : 1900;
    t.remove_prefix(slash1 + 1);
    // What follows the first slash must be exactly "MM/DD HH:NN:SS": 14 characters, with the
    // separators at fixed places, so single-digit parts are refused.
    if (t.size() != 14 || t[2] != '/' || t[5] != ' ' || t[8] != ':' || t[11] != ':') return false;
    if (!toNumber(t.substr(0, 2), p.month) || !toNumber(t.substr(3, 2), p.day) ||
        !toNumber(t.substr(6, 2), p.hour) || !toNumber(t.substr(9, 2), p.minute) ||
        !toNumber(t.substr(12, 2), p.second))
        return false;
    if (p.year < 100 || p.month < 1 || p.month > 12 || p.day < 1) return false;
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int days = lengths[p.month - 1];
    // The Gregorian leap rule applies: 2000/02/29 passes and 1900/02/29 does not.
    const bool leap = (p.year % 4 == 0 && p.year % 100 != 0) || p.year % 400 == 0;
    if (p.month == 2 && leap) days = 29;
    return p.day <= days && p.hour < 24 && p.minute < 60 && p.second < 60;
}

}  // namespace

std::string F_ParseMailDate(std::string_view value, bool& failed) {
    failed = false;
    auto fail = [&failed]() {
        failed = true;
        return std::string();
    };
    if (value.empty()) return fail();
    std::string_view t = value;
    const auto comma = t.find(',');
    // The weekday, when present, ends at the first comma and is dropped.
    t = trimSpaces(comma == std::string_view::npos ? t : t.substr(comma + 1));

    const auto b1 = t.find(' ');
    // Day, month name and year must each be non-empty and followed by a blank, so a text with
    // nothing after the year fails.
    if (b1 == std::string_view::npos || b1 == 0) return fail();
    const auto b2 = t.find(' ', b1 + 1);
    if (b2 == std::string_view::npos || b2 == b1 + 1) return fail();
    const auto b3 = t.find(' ', b2 + 1);
    if (b3 == std::string_view::npos || b3 == b2 + 1) return fail();
    const std::string_view day = t.substr(0, b1);
    const std::string_view monthName = t.substr(b1 + 1, b2 - b1 - 1);
    const std::string_view year = t.substr(b2 + 1, b3 - b2 - 1);

    const auto c1 = t.find(':', b3 + 1);
    if (c1 == std::string_view::npos || c1 == b3 + 1) return fail();
    const std::string_view hour = t.substr(b3 + 1, c1 - b3 - 1);
    std::string minute;
    std::string second;
    const auto c2 = t.find(':', c1 + 1);
    // With seconds, the minute lies between the two colons and the seconds come from the two
    // characters after the second colon. Without seconds, the minute is the two characters after
    // the colon.
    if (c2 != std::string_view::npos) {
        if (c2 == c1 + 1) return fail();
        minute = t.substr(c1 + 1, c2 - c1 - 1);
        const double sec = orvx::val(t.substr(c2 + 1, 2));
        if (sec < 0 || sec >= 100) return fail();
        second = twoDigits(std::to_string(static_cast<int>(sec)));
    } else {
        minute = t.substr(c1 + 1, 2);
        second = "00";
    }

    const char* month = monthNumber(monthName);
    if (month == nullptr) return fail();
    // For example, "Tue, 3 Feb 2026 9:05:07 +0900" gives "2026/02/03 09:05:07". The year is passed
    // on as written, and the zone is never read.
    std::string out = std::string(year) + "/" + month + "/" + twoDigits(day) + " " +
                      twoDigits(hour) + ":" + twoDigits(minute) + ":" + second;
    if (!isValidDateText(out)) return fail();
    return out;
}

std::string F_DateFromReceived(std::string_view receivedValue) {
    const auto semi = receivedValue.rfind(';');
    if (semi == std::string_view::npos) return "";
    // A folded Received field carries the date on a continuation line.
    std::string rest;
    // Line ends and tabs become blanks, because F_ParseMailDate splits the text after the last ";"
    // on blanks only.
    for (char c : receivedValue.substr(semi + 1))
        rest += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
    bool failed = false;
    std::string date = F_ParseMailDate(rest, failed);
    return failed ? std::string() : date;
}

std::string F_GetHeaderField(std::string& header, std::string_view name) {
    if (name.empty()) return "";
    const std::string_view text = header;
    std::size_t found = std::string::npos;
    // Only line starts are tested: after a miss the scan jumps past the next CR LF. When there is
    // no further CR LF, the search ends.
    for (std::size_t pos = 0; pos < text.size();) {
        if (pos + name.size() <= text.size() &&
            orvx::equalsNoCase(text.substr(pos, name.size()), name)) {
            found = pos;
            break;
        }
        const auto eol = text.find("\r\n", pos);
        if (eol == std::string::npos) break;
        pos = eol + 2;
    }
    if (found == std::string::npos) return "";
    // The value with its folds taken out, gathered in one pass (a field may
    // be folded into any number of lines) and written back in one step.
    const std::size_t start = found + name.size();
    std::string value;
    std::size_t pos = start;
    std::size_t eol = header.find("\r\n", pos);
    // A line end followed by a blank or tab is a fold. The line's text is kept, and the CR LF plus
    // that one blank or tab are skipped, so "Subject: ab\r\n cd\r\n" gives "abcd". A CR LF that
    // ends the text is never a fold.
    while (eol != std::string::npos && eol + 2 < header.size() &&
           (header[eol + 2] == ' ' || header[eol + 2] == '\t')) {
        value.append(header, pos, eol - pos);
        pos = eol + 3;
        eol = header.find("\r\n", pos);
    }
    const std::size_t end = eol == std::string::npos ? header.size() : eol;
    value.append(header, pos, end - pos);
    header.replace(start, end - start, value);
    return std::string(trimSpaces(value));
}

bool isValidDateText(std::string_view dateText) {
    DateParts p{};
    return splitDateText(dateText, p);
}

std::string dateTextToIso(std::string_view dateText) {
    DateParts p{};
    if (!splitDateText(dateText, p)) return "";
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                  p.minute, p.second);
    return buf;
}

long daysSince(std::string_view dateText, Clock::time_point now) {
    DateParts p{};
    if (!splitDateText(dateText, p)) return 0;
    const std::tm tm = localTime(now);
    // Both dates become day counts, so the time of day plays no part: 2026/02/01 23:59:59 against
    // a local date of 2026/02/03 gives 2.
    return orvx::daysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) -
           orvx::daysFromCivil(p.year, p.month, p.day);
}

long dateNumber(Clock::time_point t) {
    const std::tm tm = localTime(t);
    return (tm.tm_year + 1900L) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

bool parseRawHeader(std::string text, Clock::time_point now, RawHeader& out) {
    out = RawHeader{};
    if (text.empty()) return false;
    std::string header;
    const auto blank = text.find("\r\n\r\n");
    if (blank == std::string::npos) {
        header = text;
    } else {
        // The header keeps the CR LF of its last line, so the field search finds where the last
        // field ends. The body starts after the blank line.
        header = text.substr(0, blank + 2);
        out.body = text.substr(blank + 4);
    }
    bool failed = false;
    out.date = F_ParseMailDate(F_GetHeaderField(header, "Date: "), failed);
    // An unreadable or missing Date falls back to `now`, formatted by formatDateText.
    if (failed) out.date = formatDateText(now);
    auto field = [&header](std::string_view name, const char* fallback) {
        std::string v = F_GetHeaderField(header, name);
        return v.empty() ? std::string(fallback) : v;
    };
    out.from = field("From: ", "Unknown");
    out.to = field("To: ", ";Unknown");
    out.subject = field("Subject: ", "No Subject");
    out.messageId = F_GetHeaderField(header, "Message-Id: ");
    return true;
}

}  // namespace orvx::reception
