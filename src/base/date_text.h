#pragma once
// Date and time text as a Japanese system reads it. One reader serves the
// data store (text written to a date field) and the merge fields' date
// functions, so both take the same texts for dates.
//
// Read forms (digits and separators may be full width):
//   2024/1/5  2024-01-05  2024.1.5          year, month, day
//   2024年1月5日  1月5日                      with the kanji marks
//   令和6年1月5日  令和元年5月1日  R6.1.5  H31/4/30  s64-1-7
//                                            eras Meiji to Reiwa, by kanji or
//                                            letter (M T S H R), 元 = year 1
//   1/5                                      month and day of `thisYear`
// each optionally followed by a weekday in brackets, "(金)" or "（金曜日）",
// which is not checked against the date, and by a time: a blank (none
// needed after 日 or the weekday) or "T", then H:M or H:M:S, or H時, H時M分,
// H時M分S秒, with 午前/午後 before it or AM/PM after it. An ISO 8601 time
// may end in a fraction of a second, which is dropped, and an offset from
// UTC, ending the text: "Z" and "+09:00", "+0900", "+09" after any time
// (blanks before it or none); "-05:00", "-0500", "-05" only after the time
// of a date-time written with "T" or with seconds. Such a time names one
// moment and is read as the machine's local time (the time zone TZ names, as
// the process read it), so "2024-01-05T10:31:00Z" is 19:31 in Japan; a time
// without an offset is kept as written. A delivery time slot "10:00-12:00",
// "08:00-12", "10:00～12:00" or "10:00〜12:00" (no "T", no seconds, nothing
// after it) is read at its start.
// A time alone (H:M[:S], 午後3時) is a time on 1899-12-30, as the classic
// date serial keeps it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvx {

struct DateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
};

// The date a text names, or std::nullopt when it names none (anything
// else after the date, an impossible day such as 2023/2/29, a year below
// 100 written without an era).
std::optional<DateTimeParts> readDateText(std::string_view text, int thisYear);

// "YYYY-MM-DD HH:MM:SS".
std::string isoDateText(const DateTimeParts& d);

// Days from 1970-01-01 to a date of the Gregorian calendar (negative before).
std::int64_t daysFromCivil(int year, int month, int day);

// Full-width ASCII characters (U+FF01 to U+FF5E) as their ASCII forms and
// the ideographic space as a blank; everything else stays.
std::string foldFullWidthAscii(std::string_view text);

}  // namespace orvx
