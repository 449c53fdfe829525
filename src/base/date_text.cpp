#include "base/date_text.h"

#include <cstdio>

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

// The offset from UTC that may end an ISO 8601 time: "Z", +HH:MM, +HHMM or
// +HH (or with "-"), read and left out: an order time keeps the wall-clock
// time the mail wrote.
bool takeZone(Cursor& c) {
    if (c.take("Z")) return true;
    if (c.peek() != '+' && c.peek() != '-') return false;
    Cursor probe = c;
    probe.skip();
    int hours = 0, minutes = 0, digits = 0;
    if (!probe.number(2, hours, &digits) || digits != 2 || hours > 14) return false;
    if (probe.take(":") || isDigit(probe.peek())) {
        if (!probe.number(2, minutes, &digits) || digits != 2 || minutes > 59) return false;
    }
    c = probe;
    return true;
}

// The time of day: H:M or H:M:S (seconds may carry a fraction and the time
// an ISO 8601 offset, both dropped), or H時, H時M分, H時M分S秒; with 午前/午後
// before it or AM/PM after it.
bool readClock(Cursor& c, DateTimeParts& d) {
    int meridiem = 0;  // 1 morning, 2 afternoon
    if (c.take("午前"))
        meridiem = 1;
    else if (c.take("午後"))
        meridiem = 2;
    if (meridiem) c.takeBlanks();
    if (!c.number(2, d.hour)) return false;
    d.minute = d.second = 0;
    bool zone = false;
    if (c.take("時")) {
        if (c.number(2, d.minute)) {
            if (!c.take("分")) return false;
            if (c.number(2, d.second) && !c.take("秒")) return false;
        }
    } else {
        if (!c.take(":") || !c.number(2, d.minute)) return false;
        if (c.take(":")) {
            if (!c.number(2, d.second)) return false;
            int fraction = 0;
            if (c.take(".") && !c.number(9, fraction)) return false;
        }
        if (!meridiem) {
            Cursor probe = c;
            probe.takeBlanks();
            if (takeZone(probe)) {
                c = probe;
                zone = true;
            }
        }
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
    {
        Cursor time(t);
        if (readClock(time, d) && time.atEnd()) return d;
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
    bool gap = false;
    while (c.peek() == ' ' || c.peek() == 'T') {
        c.skip();
        gap = true;
    }
    // After 日 the time may follow directly ("1月5日午後3:00").
    if (!gap && !endsWithMark) return std::nullopt;
    if (!readClock(c, d) || !c.atEnd()) return std::nullopt;
    return d;
}

std::string isoDateText(const DateTimeParts& d) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour,
                  d.minute, d.second);
    return buf;
}

}  // namespace orvx
