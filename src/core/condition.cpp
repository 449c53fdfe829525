#include "core/condition.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "base/text.h"

namespace orvx::core {
namespace {

struct Operator {
    std::string_view code;
    std::string_view label;
    std::string_view sqlOp;
    bool like;
};

constexpr Operator kOperators[] = {
    {"=", "同じ", "=", false},           {"!", "でない", "<>", false}, {"*", "含む", "LIKE", true},
    {"^", "含まない", "NOT LIKE", true}, {"]", "以上", ">=", false},   {"[", "以下", "<=", false},
};

const Operator* findByCode(std::string_view code) {
    for (const auto& op : kOperators)
        if (op.code == code) return &op;
    return nullptr;
}

// The LIKE pattern "contains value": % and _ (and the escape character
// itself) in the value match themselves.
std::string containsPattern(std::string_view value) {
    std::string out = "%";
    for (char c : value) {
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    out += '%';
    return out;
}

// Reads a whole text as a number; false when anything but the number stands
// in it.
bool parseNumber(std::string_view text, platform::db::Value& out) {
    std::string t = orvx::trimBlanks(text);
    if (t.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(t.c_str(), &end, 10);
    if (errno == 0 && end && *end == '\0') {
        out = static_cast<std::int64_t>(n);
        return true;
    }
    end = nullptr;
    double d = std::strtod(t.c_str(), &end);
    if (end && *end == '\0') {
        out = d;
        return true;
    }
    return false;
}

// "Y/M/D", "Y-M-D", optionally followed by " H:M" or " H:M:S", as the
// stored date form "YYYY-MM-DD HH:MM:SS". Anything else is returned as it
// stands (the data store's date function then yields no match).
std::string isoDate(std::string_view text) {
    std::string t = orvx::trimBlanks(text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char sep1 = 0, sep2 = 0;
    int consumed = 0;
    if (std::sscanf(t.c_str(), "%d%c%d%c%d%n", &y, &sep1, &mo, &sep2, &d, &consumed) == 5 &&
        sep1 == sep2 && (sep1 == '/' || sep1 == '-')) {
        std::string rest = orvx::trimBlanks(std::string_view(t).substr(consumed));
        bool ok = rest.empty();
        if (!ok) {
            int c2 = 0;
            if (std::sscanf(rest.c_str(), "%d:%d:%d%n", &h, &mi, &s, &c2) == 3 &&
                c2 == static_cast<int>(rest.size()))
                ok = true;
            else if (s = 0, std::sscanf(rest.c_str(), "%d:%d%n", &h, &mi, &c2) == 2 &&
                                c2 == static_cast<int>(rest.size()))
                ok = true;
        }
        if (ok && mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h >= 0 && h < 24 && mi >= 0 &&
            mi < 60 && s >= 0 && s < 60) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
            return buf;
        }
    }
    return t;
}

}  // namespace

std::optional<std::chrono::year_month_day> keywordDate(std::string_view value, Clock& clock) {
    int shift;
    if (value == "#OVL_TODAY#")
        shift = 0;
    else if (value == "#OVL_YESTERDAY#")
        shift = -1;
    else if (value == "#OVL_TOMORROW#")
        shift = 1;
    else
        return std::nullopt;
    std::tm tm = localTime(clock.now());
    using namespace std::chrono;
    sys_days day = sys_days(year{tm.tm_year + 1900} / month{unsigned(tm.tm_mon + 1)} /
                            std::chrono::day{unsigned(tm.tm_mday)}) +
                   days{shift};
    return year_month_day{day};
}

Condition F_MakeCondition(std::string_view column, std::string_view value, std::string_view ope,
                          Condition soFar, std::uint8_t itemType, Clock& clock) {
    const Operator* op = findByCode(ope);
    if (!op) return soFar;

    std::string val(value);
    // Date keywords: text and date types take the date as "YYYY/MM/DD",
    // number and yes/no types its day number (days since 1899-12-30).
    bool dayNumber = false;
    std::int64_t dayNo = 0;
    if (auto ymd = keywordDate(value, clock)) {
        using namespace std::chrono;
        if (itemType <= 1 || itemType == 3) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%04d/%02u/%02u", int(ymd->year()),
                          unsigned(ymd->month()), unsigned(ymd->day()));
            val = buf;
        } else if (itemType == 2 || itemType == 4) {
            dayNumber = true;
            dayNo = (sys_days(*ymd) - sys_days(year{1899} / December / 30)).count();
            val = std::to_string(dayNo);
        }
    }

    const std::string col = platform::db::quoteIdent(column);
    Condition add;
    if (op->like) {
        // Contains / does not contain: a text match on any type.
        add.sql = col + " " + std::string(op->sqlOp) + " ? ESCAPE '\\'";
        add.params.emplace_back(containsPattern(val));
    } else if (itemType <= 1) {
        // Text compares without regard to case, as the classic engine did.
        add.sql = col + " " + std::string(op->sqlOp) + " ? COLLATE NOCASE";
        add.params.emplace_back(val);
    } else if (itemType == 3) {
        // Dates are stored as ISO text; both sides are normalised.
        add.sql = "datetime(" + col + ") " + std::string(op->sqlOp) + " datetime(?)";
        add.params.emplace_back(isoDate(val));
    } else {
        platform::db::Value number;
        if (dayNumber)
            number = dayNo;
        else if (itemType == 4) {
            std::string t = orvx::asciiLower(orvx::trimBlanks(val));
            if (t == "true" || t == "yes" || t == "on")
                number = std::int64_t{-1};
            else if (t == "false" || t == "no" || t == "off")
                number = std::int64_t{0};
            else if (!parseNumber(val, number))
                number = val;
        } else if (!parseNumber(val, number)) {
            number = val;
        }
        if (itemType == 4) {
            // A yes/no column reads as -1 (yes) or 0 (no), whatever non-zero
            // value the file stores for yes.
            add.sql =
                "(CASE WHEN " + col + " <> 0 THEN -1 ELSE 0 END) " + std::string(op->sqlOp) + " ?";
        } else {
            add.sql = col + " " + std::string(op->sqlOp) + " ?";
        }
        add.params.push_back(std::move(number));
    }

    if (soFar.sql.empty()) return add;
    soFar.sql += " AND " + add.sql;
    for (auto& p : add.params) soFar.params.push_back(std::move(p));
    return soFar;
}

std::string F_OperatorText(std::uint8_t direction, std::string_view text) {
    for (const auto& op : kOperators) {
        if (direction != 0 && op.label == text) return std::string(op.code);
        if (direction == 0 && op.code == text) return std::string(op.label);
    }
    return {};
}

}  // namespace orvx::core
