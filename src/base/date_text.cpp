#include "base/date_text.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "base/clock.h"
#include "base/text.h"
#include "base/utf8.h"

namespace orvx {

namespace {

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leapYear(y) ? 29 : d[m - 1];
}

// The eras a Japanese calendar date may be written in: kanji name, letter,
// the Gregorian year of its first year.
struct Era {
    std::string_view kanji;
    char letter;
    int firstYear;
};
constexpr Era kEras[] = {{"明治", 'M', 1868},
                         {"大正", 'T', 1912},
                         {"昭和", 'S', 1926},
                         {"平成", 'H', 1989},
                         {"令和", 'R', 2019}};

class Cursor {
  public:
    explicit Cursor(std::string_view s) : s_(s) {}

    bool atEnd() const { return i_ >= s_.size(); }
    char peek(std::size_t ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : 0; }
    void skip(std::size_t n = 1) { i_ += n; }

    bool take(std::string_view word) {
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }
    bool takeNoCase(std::string_view word) {
        if (s_.size() - i_ < word.size() || !equalsNoCase(s_.substr(i_, word.size()), word))
            return false;
        i_ += word.size();
        return true;
    }
    bool takeBlanks() {
        const std::size_t from = i_;
        while (i_ < s_.size() && s_[i_] == ' ') ++i_;
        return i_ > from;
    }
    // 1 to `maxDigits` digits; `count` receives how many were read.
    bool number(int maxDigits, int& out, int* count = nullptr) {
        int n = 0, v = 0;
        while (i_ < s_.size() && n < maxDigits && s_[i_] >= '0' && s_[i_] <= '9') {
            v = v * 10 + (s_[i_] - '0');
            ++i_;
            ++n;
        }
        out = v;
        if (count) *count = n;
        return n > 0;
    }

  private:
    std::string_view s_;
    std::size_t i_ = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The numeric offset from UTC that may end an ISO 8601 time: +HH:MM, +HHMM
// or +HH (or with "-"), in minutes east of UTC.
bool takeNumericZone(Cursor& c, int& offsetMinutes) {
    const char sign = c.peek();
    if (sign != '+' && sign != '-') return false;
    Cursor probe = c;
    probe.skip();
    int hours = 0, minutes = 0, digits = 0;
    if (!probe.number(2, hours, &digits) || digits != 2 || hours > 14) return false;
    if (probe.take(":") || isDigit(probe.peek())) {
        if (!probe.number(2, minutes, &digits) || digits != 2 || minutes > 59) return false;
    }
    c = probe;
    offsetMinutes = (sign == '-' ? -1 : 1) * (hours * 60 + minutes);
    return true;
}

// The end of a delivery time slot after its start, "-12:00", "-12",
// "～12:00" or "〜12:00" (the full-width tilde is folded to "~" before): the
// hour (24 at most, as in 18:00-24:00) and its minutes, ending the text.
bool takeSlotEnd(Cursor& c) {
    Cursor probe = c;
    int hour = 0, minute = 0, digits = 0;
    if (!(probe.take("-") || probe.take("~") || probe.take("\u301C")) || !probe.number(2, hour))
        return false;
    if (probe.take(":") && (!probe.number(2, minute, &digits) || digits != 2)) return false;
    if (!probe.atEnd() || hour > 24 || minute > 59 || (hour == 24 && minute > 0)) return false;
    c = probe;
    return true;
}

// What may follow the minutes or seconds of a time: an offset from UTC, or
// the end of a delivery time slot, with nothing after it. "Z" and a "+"
// offset may end any time, after blanks or none: a slot never ends with a
// "+". A "-" offset is read only where it cannot be the end of a slot: after
// the time of an ISO 8601 date-time that has the "T" separator (`isoT`) or
// seconds. Otherwise "10:00-12:00", "08:00-12", "10:00～12:00" and
// "10:00〜12:00" are delivery slots, as Japanese order mails write them, read
// at their start.
void takeZoneOrSlot(Cursor& c, bool isoT, bool seconds, std::optional<int>& zone) {
    Cursor probe = c;
    probe.takeBlanks();
    if (probe.take("Z")) {
        c = probe;
        zone = 0;
        return;
    }
    if (isoT || seconds || probe.peek() == '+') {
        int offset = 0;
        if (takeNumericZone(probe, offset) && probe.atEnd()) {
            c = probe;
            zone = offset;
        }
        return;
    }
    takeSlotEnd(c);
}

// The time of day: H:M or H:M:S (seconds may carry a fraction, which is
// dropped, and the time an ISO 8601 offset, given in `zone`, or a slot's
// end), or H時, H時M分, H時M分S秒; with 午前/午後 before it or AM/PM after
// it. `isoT`: the time follows its date after a "T".
bool readClock(Cursor& c, DateTimeParts& d, std::optional<int>& zone, bool isoT) {
    int meridiem = 0;  // 1 morning, 2 afternoon
    if (c.take("午前"))
        meridiem = 1;
    else if (c.take("午後"))
        meridiem = 2;
    if (meridiem) c.takeBlanks();
    if (!c.number(2, d.hour)) return false;
    d.minute = d.second = 0;
    zone.reset();
    if (c.take("時")) {
        if (c.number(2, d.minute)) {
            if (!c.take("分")) return false;
            if (c.number(2, d.second) && !c.take("秒")) return false;
        }
    } else {
        if (!c.take(":") || !c.number(2, d.minute)) return false;
        const bool seconds = c.take(":");
        if (seconds) {
            if (!c.number(2, d.second)) return false;
            int fraction = 0;
            if (c.take(".") && !c.number(9, fraction)) return false;
        }
        if (!meridiem) takeZoneOrSlot(c, isoT, seconds, zone);
    }
    if (!meridiem && !zone) {
        c.takeBlanks();
        if (c.takeNoCase("AM"))
            meridiem = 1;
        else if (c.takeNoCase("PM"))
            meridiem = 2;
    }
    if (meridiem) {
        if (d.hour > 12) return false;
        d.hour = d.hour % 12 + (meridiem == 2 ? 12 : 0);
    }
    return d.hour < 24 && d.minute < 60 && d.second < 60;
}

// A weekday in brackets after a date: "(金)", "(金曜)", "(金曜日)" (full-width
// brackets are folded before). The day of the week is not checked against
// the date: the date as written decides.
bool takeWeekday(Cursor& c) {
    Cursor probe = c;
    probe.takeBlanks();
    if (!probe.take("(")) return false;
    bool day = false;
    for (std::string_view w : {"日", "月", "火", "水", "木", "金", "土"})
        if (probe.take(w)) {
            day = true;
            break;
        }
    if (!day) return false;
    if (probe.take("曜")) probe.take("日");
    if (!probe.take(")")) return false;
    c = probe;
    return true;
}

// The first year of an era written at the cursor, taken; 0 when none.
int takeEra(Cursor& c) {
    for (const Era& e : kEras) {
        if (c.take(e.kanji)) return e.firstYear;
        const char l = c.peek();
        if (l != e.letter && l != e.letter + ('a' - 'A')) continue;
        // A letter counts as an era only before a year number or 元.
        Cursor probe = c;
        probe.skip();
        if (isDigit(probe.peek()) || probe.take("元")) {
            c.skip();
            return e.firstYear;
        }
    }
    return 0;
}

// Month and day after "年": M月D日 (the 日 may be left out at the end).
bool kanjiMonthDay(Cursor& c, DateTimeParts& d, bool& endsWithMark) {
    if (!c.number(2, d.month) || !c.take("月") || !c.number(2, d.day)) return false;
    endsWithMark = c.take("日");
    return true;
}

bool isSeparator(char c) { return c == '/' || c == '-' || c == '.'; }

// A date and time written with its offset from UTC, as the machine's local
// time (the time zone TZ names): "2026-12-15T15:30:00Z" is 2026-12-16
// 00:30:00 in Japan. A time of day alone stays on 1899-12-30 and moves by the
// difference between its offset and the one the machine's clock has now.
std::optional<DateTimeParts> toLocalTime(DateTimeParts d, int offsetMinutes, bool timeAlone) {
    const std::int64_t seconds = d.hour * 3600 + d.minute * 60 + d.second;
    if (timeAlone) {
        const long local = localTime(std::chrono::system_clock::now()).tm_gmtoff;
        const std::int64_t s = ((seconds - offsetMinutes * 60 + local) % 86400 + 86400) % 86400;
        d.hour = static_cast<int>(s / 3600);
        d.minute = static_cast<int>(s / 60 % 60);
        d.second = static_cast<int>(s % 60);
        return d;
    }
    const auto utc = static_cast<std::time_t>(
        daysFromCivil(d.year, d.month, d.day) * 86400 + seconds - offsetMinutes * 60);
    std::tm tm{};
    if (!localtime_r(&utc, &tm)) return std::nullopt;
    const DateTimeParts out{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                            tm.tm_hour,        tm.tm_min,     tm.tm_sec};
    if (out.year < 100 || out.year > 9999) return std::nullopt;
    return out;
}

bool readDate(Cursor& c, DateTimeParts& d, int thisYear, bool& endsWithMark) {
    endsWithMark = false;
    if (const int eraStart = takeEra(c)) {
        int n = 0;
        if (c.take("元"))
            n = 1;
        else if (!c.number(2, n) || n < 1)
            return false;
        d.year = eraStart + n - 1;
        if (c.take("年")) return kanjiMonthDay(c, d, endsWithMark);
        const char sep = c.peek();
        if (!isSeparator(sep)) return false;
        c.skip();
        if (!c.number(2, d.month) || !c.take(std::string_view(&sep, 1))) return false;
        return c.number(2, d.day);
    }
    int first = 0, firstDigits = 0;
    if (!c.number(4, first, &firstDigits)) return false;
    if (c.take("年")) {
        if (first < 100) return false;
        d.year = first;
        return kanjiMonthDay(c, d, endsWithMark);
    }
    if (c.take("月")) {
        if (firstDigits > 2) return false;
        d.year = thisYear;
        d.month = first;
        if (!c.number(2, d.day)) return false;
        endsWithMark = c.take("日");
        return true;
    }
    const char sep = c.peek();
    if (!isSeparator(sep)) return false;
    c.skip();
    int second = 0;
    if (!c.number(2, second)) return false;
    if (c.take(std::string_view(&sep, 1))) {
        if (first < 100 || !c.number(2, d.day)) return false;
        d.year = first;
        d.month = second;
        return true;
    }
    // Month and day alone: "1/5" is the fifth of January of this year.
    if (sep != '/' || firstDigits > 2) return false;
    d.year = thisYear;
    d.month = first;
    d.day = second;
    return true;
}

}  // namespace

std::string foldFullWidthAscii(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t cp = nextCodePoint(text, i);
        if (cp >= 0xFF01 && cp <= 0xFF5E)
            out += static_cast<char>(cp - 0xFF01 + 0x21);
        else if (cp == 0x3000)
            out += ' ';
        else
            out.append(text.substr(start, i - start));
    }
    return out;
}

std::optional<DateTimeParts> readDateText(std::string_view text, int thisYear) {
    const std::string t = trimBlanks(foldFullWidthAscii(text));
    DateTimeParts d;
    std::optional<int> zone;
    {
        Cursor time(t);
        if (readClock(time, d, zone, false) && time.atEnd())
            return zone ? toLocalTime(d, *zone, true) : d;
        d = DateTimeParts{};
    }
    Cursor c(t);
    bool endsWithMark = false;
    if (!readDate(c, d, thisYear, endsWithMark)) return std::nullopt;
    if (d.year < 100 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1 ||
        d.day > daysInMonth(d.year, d.month))
        return std::nullopt;
    if (c.atEnd()) return d;
    // After a weekday in brackets the time may follow directly too.
    if (takeWeekday(c)) {
        endsWithMark = true;
        if (c.atEnd()) return d;
    }
    bool gap = false, isoT = false;
    while (c.peek() == ' ' || c.peek() == 'T') {
        isoT = isoT || c.peek() == 'T';
        c.skip();
        gap = true;
    }
    // After 日 the time may follow directly ("1月5日午後3:00").
    if (!gap && !endsWithMark) return std::nullopt;
    if (!readClock(c, d, zone, isoT) || !c.atEnd()) return std::nullopt;
    return zone ? toLocalTime(d, *zone, false) : d;
}

std::int64_t daysFromCivil(int year, int month, int day) {
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::string isoDateText(const DateTimeParts& d) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour,
                  d.minute, d.second);
    return buf;
}

}  // namespace orvx
