// Number and date texts as a cell shows them, shared by the two kinds of
// book and by the .xls reading helper.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/workbook/book.h"

namespace orvx::platform::workbook {

char* formatNumber(double value, char* out) {
    if (value == 0) {  // also -0
        *out++ = '0';
    } else {
        // The shortest digits that give the value back, written out in full
        // (1000000, 0.25) except for magnitudes a sheet shows with an exponent.
        const double magnitude = std::fabs(value);
        const auto format = magnitude >= 1e15 || magnitude < 1e-9 ? std::chars_format::general
                                                                  : std::chars_format::fixed;
        out = std::to_chars(out, out + kNumberTextSize - 1, value, format).ptr;
    }
    *out = '\0';
    return out;
}

std::string numberText(double value) {
    char buf[kNumberTextSize];
    return std::string(buf, formatNumber(value, buf));
}

bool isNumberText(std::string_view t) {
    std::size_t i = t.size() > 0 && t[0] == '-' ? 1 : 0;
    const std::size_t intStart = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    const std::size_t intLen = i - intStart;
    if (intLen == 0 || intLen > 15 || (intLen > 1 && t[intStart] == '0')) return false;
    const bool intZero = t[intStart] == '0';
    std::size_t significant = intZero ? 0 : intLen;
    if (i == t.size()) return !(intZero && intStart == 1);  // not "-0"
    if (t[i] != '.' || t.back() == '0') return false;
    std::size_t leadingZeros = 0;
    for (++i; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        if (significant == 0 && t[i] == '0')
            ++leadingZeros;
        else
            ++significant;
    }
    return significant > 0 && significant <= 15 && leadingZeros < 8;
}

namespace {

// Days since 1970-01-01 to a civil date.
void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

}  // namespace

std::string serialDateText(double serial, bool date1904) {
    // Outside 1900 (or 1904) to 9999 a sheet shows no date; the number stays.
    if (!(serial >= 0 && serial < 2958466)) return numberText(serial);
    // Whole seconds, rounded, so that 0.99999999 of a day becomes the next day.
    const double totalSeconds = std::round(serial * 86400.0);
    std::int64_t days = static_cast<std::int64_t>(std::floor(totalSeconds / 86400.0));
    const std::int64_t secs = static_cast<std::int64_t>(totalSeconds) - days * 86400;
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", static_cast<int>(secs / 3600),
                  static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
    if (days == 0 && !date1904) return time;
    int y, m, d;
    if (date1904) {
        civilFromDays(days - 24107, y, m, d);  // 1904-01-01 is day 0
    } else if (days == 60) {
        y = 1900, m = 2, d = 29;  // the day Excel counts in 1900 although it never was
    } else {
        // Serial 1 is 1900-01-01; from 61 on the fictitious 29 February is skipped.
        civilFromDays(days - (days < 60 ? 25568 : 25569), y, m, d);
    }
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", y, m, d);
    std::string out = buf;
    if (secs != 0) out += std::string(" ") + time;
    return out;
}

}  // namespace orvx::platform::workbook
