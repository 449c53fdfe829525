#pragma once
// Text, byte-string and CSV helpers shared by every part of the program.
// Strings are UTF-8; byte counts are code page 932 bytes, the measure the
// database limits and data files use: ASCII and half-width katakana count 1,
// every other character 2.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvx {

// Code page 932 width of one code point (1 or 2).
int cp932Width(char32_t cp);

// True when `text` occurs inside "0123456789"; an empty text also gives true.
bool F_IsDigit(std::string_view text);

// The leading characters whose code page 932 bytes fit in n bytes. A cut
// never splits a character: a double-byte character that does not fit whole
// is left out.
std::string F_LeftB(std::string_view text, std::int64_t n);
// The trailing characters that fit in n bytes, likewise.
std::string F_RightB(std::string_view text, std::int64_t n);
// The code page 932 byte count.
std::int64_t F_LenB(std::string_view text);

// The length of the minus sign `text` begins with, 0 when it begins with
// none: "-", or the triangles "▲" and "△" that Japanese accounts and shop
// mails write before a discount (full-width and wide minus signs are
// narrowed to "-" before, jcode::narrow).
std::size_t minusSignAt(std::string_view text);

// The digits and dots of a text, for number columns: "1,280円" gives "1280".
// A minus sign (minusSignAt) that leads the number (directly before the
// first digit or before a yen sign there, on either side of it, and itself at
// the start of the text or after a blank) is kept ("-500(円)", "-￥500",
// "￥-500", "▲500" and "△￥500" give "-500"), so discounts stay negative; one
// inside a word is not ("AB-1234" gives "1234"), nor one after the number or
// brackets around it ("500-" and "(500)" give "500"), and zero has no sign.
// "0" when nothing is left or the text is blank.
std::string F_NumericOnly(std::string_view text);

// Counts the double quotes from `start` to `end` (1-based characters,
// inclusive), stopping at two: false when exactly one was found.
bool F_QuoteClosed(std::string_view text, std::int64_t start, std::int64_t end);

// The first index whose element equals `text` exactly; -1 when none does.
int F_FindInArray(const std::vector<std::string>& items, std::string_view text);

// The same search over records, comparing the record's first (name) field.
template <class Record, class Key>
int F_FindInList(const std::vector<Record>& items, std::string_view text, Key key) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (std::invoke(key, items[i]) == text) return static_cast<int>(i);
    return -1;
}

// Splits one CSV line of the program's dialect into fields numbered from 1
// (element 0 stays empty). Only a line holding at least two double quotes is
// quote-aware: a comma does not split while the field so far holds an odd
// number of quotes. A field that begins and ends with a quote loses them, and
// doubled quotes inside such a field read as one.
void S_SplitCsvLine(std::string_view line, std::vector<std::string>& fields);

// The text between double quotes, each double quote inside written twice
// (a CSV field, an SQL identifier).
std::string quoteDoubled(std::string_view text);

// Removes leading and trailing half-width and full-width (U+3000) spaces;
// tabs and line breaks stay.
std::string trimBlanks(std::string_view text);

// The number at the start of a text, read as Basic's Val reads it: blanks,
// tabs and line feeds are skipped, "&H" and "&O" prefixes are hexadecimal and
// octal, "E" or "D" starts an exponent; 0 when there is no number.
double val(std::string_view text);

// Rounds to `digits` decimals, halves to the even neighbour.
double roundHalfEven(double value, int digits = 0);

// ASCII-only case folding helpers.
std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);
bool equalsNoCase(std::string_view a, std::string_view b);

// The value of a hexadecimal digit of either case; -1 for any other character.
int hexDigitValue(char c);

}  // namespace orvx
