// Field values and declared type codes.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/clock.h"
#include "base/date_text.h"
#include "base/text.h"
#include "platform/db/database.h"

namespace orvx::platform::db {

namespace {

// A double written as Basic writes it: up to 15 significant digits, the
// exponent form from 1E+15 up and below 1E-04 ("1E+15", "1E-05").
std::string basicNumber(double d) {
    // Special values get fixed spellings before formatting, and zero returns "0" early, so a
    // negative zero also prints as "0" rather than "-0".
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    if (d == 0) return "0";
    char buf[64];
    // %.15G keeps 15 significant digits and switches to exponent form when the exponent is below
    // -4 or at least 15. For example, 1e15 prints as "1.00000000000000E+15" before trimming, and
    // 0.00001 prints with an E-05 exponent.
    std::snprintf(buf, sizeof buf, "%.15G", d);
    std::string s = buf;
    auto e = s.find('E');
    if (e != std::string::npos) {
        // %G writes at least two exponent digits, as Basic does; keep as is.
        std::string mant = s.substr(0, e);
        std::string exp = s.substr(e);
        // Zeros are stripped only when the mantissa has a decimal point, so an integer mantissa
        // keeps its digits. Trimming "1.50000000000000E+20" yields "1.5E+20", and a bare trailing
        // point is dropped as well.
        if (mant.find('.') != std::string::npos) {
            while (!mant.empty() && mant.back() == '0') mant.pop_back();
            if (!mant.empty() && mant.back() == '.') mant.pop_back();
        }
        return mant + exp;
    }
    return s;
}

}  // namespace

std::string Value::text() const {
    switch (kind_) {
        case Kind::Null:
            return "";
        case Kind::Integer:
            return std::to_string(i_);
        case Kind::Real:
            return basicNumber(d_);
        case Kind::Text:
        case Kind::Blob:
            return s_;
    }
    // Reached only if kind_ holds a value outside the listed cases.
    return "";
}

double Value::number() const {
    switch (kind_) {
        case Kind::Null:
            return 0;
        case Kind::Integer:
            return static_cast<double>(i_);
        case Kind::Real:
            return d_;
        case Kind::Text:
        case Kind::Blob:
            // Text and Blob are parsed through orvx::val, so a field's stored string decides its
            // numeric value.
            return orvx::val(s_);
    }
    return 0;
}

std::int64_t Value::integer() const {
    if (kind_ == Kind::Integer) return i_;
    // Non-integer kinds, including parsed text, go through number() and are rounded with
    // orvx::roundHalfEven before narrowing.
    return static_cast<std::int64_t>(orvx::roundHalfEven(number()));
}

bool Value::operator==(const Value& o) const {
    // Null equals only Null, never 0 or "".
    if (isNull() || o.isNull()) return isNull() && o.isNull();
    // Numbers compare by value whatever their kind, so Integer 2 equals Real 2.0.
    if (isNumber() && o.isNumber()) return number() == o.number();
    // A number never equals a non-number, even when the text reads the same, as with "2" against
    // 2.
    if (isNumber() != o.isNumber()) return false;
    // Text and Blob compare by their bytes alone, so a Text and a Blob holding the same bytes are
    // equal.
    return s_ == o.s_;
}

// Ten codes count as numeric; any other code, including an unknown one, does not.
bool isNumericType(int type) {
    switch (type) {
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 16:
        case 19:
        case 20:
        case 21:
            return true;
        default:
            return false;
    }
}

// The size is read from the first '(' with strtol, which stops at the first non-digit.
// "VARCHAR(50)" gives Text of size 50, "DECIMAL(10,2)" reads 10 but the decimal branch ignores it,
// and no '(' leaves -1.
TypeInfo typeFromDeclared(std::string_view declared) {
    std::string d = orvx::asciiUpper(orvx::trimBlanks(declared));
    std::string base = d;
    std::int32_t size = -1;
    auto p = d.find('(');
    if (p != std::string::npos) {
        base = orvx::trimBlanks(d.substr(0, p));
        size = static_cast<std::int32_t>(std::strtol(d.c_str() + p + 1, nullptr, 10));
    }
    TypeInfo t;
    if (base == "TEXT" || base == "VARCHAR" || base == "CHAR" || base == "NVARCHAR" ||
        base == "NCHAR" || base == "CHARACTER" || base == "VARYING CHARACTER") {
        // Without a size the engine sets no limit (files made by other
        // programs): such a field is reported and treated as memo.
        if (size > 0)
            t = {kTypeText, size, 0};
        else
            t = {kTypeMemo, 0, 0};
    } else if (base == "MEMO" || base == "CLOB" || base == "LONGTEXT" || base == "LONGCHAR") {
        t = {kTypeMemo, 0, 0};
    } else if (base == "BYTE" || base == "TINYINT") {
        t = {kTypeByte, 1, 0};
    } else if (base == "INTEGER" || base == "SMALLINT" || base == "SHORT") {
        t = {kTypeInteger, 2, 0};
    } else if (base == "LONG" || base == "INT" || base == "MEDIUMINT") {
        t = {kTypeLong, 4, 0};
    } else if (base == "COUNTER" || base == "AUTOINCREMENT") {
        t = {kTypeLong, 4, kAttrAutoIncrement};
    } else if (base == "BIGINT" || base == "INT8") {
        t = {kTypeBigInt, 8, 0};
    } else if (base == "CURRENCY" || base == "MONEY") {
        t = {kTypeCurrency, 8, 0};
    } else if (base == "SINGLE" || base == "FLOAT4") {
        t = {kTypeSingle, 4, 0};
    } else if (base == "DOUBLE" || base == "REAL" || base == "FLOAT" ||
               base == "DOUBLE PRECISION") {
        t = {kTypeDouble, 8, 0};
    } else if (base == "DATETIME" || base == "DATE" || base == "TIME" || base == "TIMESTAMP") {
        t = {kTypeDate, 8, 0};
    } else if (base == "YESNO" || base == "BOOLEAN" || base == "BOOL" || base == "BIT") {
        t = {kTypeYesNo, 1, 0};
    } else if (base == "DECIMAL" || base == "NUMERIC") {
        t = {kTypeDecimal, 16, 0};
    } else if (base == "BLOB" || base == "LONGBINARY" || base == "OLEOBJECT") {
        t = {kTypeLongBinary, 0, 0};
    } else if (base.empty()) {
        t = {kTypeMemo, 0, 0};
    } else if (base.find("INT") != std::string::npos) {
        t = {kTypeLong, 4, 0};
    } else if (base.find("CHAR") != std::string::npos || base.find("TEXT") != std::string::npos) {
        t = size > 0 ? TypeInfo{kTypeText, size, 0} : TypeInfo{kTypeMemo, 0, 0};
    } else if (base.find("REAL") != std::string::npos || base.find("FLOA") != std::string::npos ||
               base.find("DOUB") != std::string::npos) {
        t = {kTypeDouble, 8, 0};
    } else {
        t = {kTypeMemo, 0, 0};
    }
    return t;
}

std::string quoteIdent(std::string_view name) { return orvx::quoteDoubled(name); }

namespace {

std::string format(int y, int m, int d, int h, int mi, int se) {
    return orvx::isoDateText({y, m, d, h, mi, se});
}

// Bytes at or above 0x80 count as word characters, so a keyword touching a UTF-8 letter is not a
// separate word.
bool wordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}
}  // namespace

std::optional<std::string> storedDate(std::string_view text, int thisYear) {
    const auto d = orvx::readDateText(text, thisYear);
    if (!d) return std::nullopt;
    return orvx::isoDateText(*d);
}

std::optional<std::string> storedDate(std::string_view text) {
    // A date written without its year is of the year the computer is in,
    // as the database engine read it.
    return storedDate(text, orvx::localTime(std::chrono::system_clock::now()).tm_year + 1900);
}

// The integer part counts days from 1899-12-30, and the fraction is the time of day. For example,
// 25569.5 gives days 25569 and secs 43200, which is 1970-01-01 12:00:00. Because floor is used,
// -0.25 gives 1899-12-29 18:00:00.
std::string storedDate(double serial) {
    double whole = std::floor(serial);
    long long secs = std::llround((serial - whole) * 86400.0);
    long long days = static_cast<long long>(whole);
    // Rounding can yield a full day, as with a fraction of 0.999999999; that rolls over to
    // 00:00:00 of the next day.
    if (secs >= 86400) {
        secs -= 86400;
        ++days;
    }
    // Days from 1970-01-01 of 1899-12-30 is -25569; civil date from days.
    long long z = days - 25569 + 719468;
    // Subtracting 146096 first makes the division round down for negative z, and each era spans
    // 400 years.
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long y = yoe + era * 400;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    long long d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March, so January and February belong to the following civil year.
    long long m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
    return format(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d),
                  static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                  static_cast<int>(secs % 60));
}

// Quoted spans ('...', "...", `...`) and [...] are skipped. The scan starts at 0 even when from is
// larger, so the quote state is known at from. A doubled quote closes and reopens its span, which
// keeps it inside the text.
std::size_t findSqlKeyword(std::string_view sql, std::string_view word, std::size_t from) {
    if (word.empty()) return std::string_view::npos;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const char first = lower(word[0]);
    char close = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        char c = sql[i];
        if (close) {
            if (c == close) close = 0;
            continue;
        }
        if (c == '[') {
            close = ']';
            continue;
        }
        if (c == '\'' || c == '"' || c == '`') {
            close = c;
            continue;
        }
        // The cheap first-letter check is ASCII case-insensitive and comes before the full
        // comparison.
        if (lower(c) != first || i < from || i + word.size() > sql.size()) continue;
        if (!orvx::equalsNoCase(sql.substr(i, word.size()), word)) continue;
        // Both neighbours must be non-word characters, so "FROM" is not found inside "FROMAGE" or
        // "X_FROM".
        if (i > 0 && wordChar(sql[i - 1])) continue;
        if (i + word.size() < sql.size() && wordChar(sql[i + word.size()])) continue;
        return i;
    }
    return std::string_view::npos;
}

}  // namespace orvx::platform::db
