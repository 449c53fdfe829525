#pragma once
// Stored conditions of sorting formats and merge templates turned into SQL
// for the data store, and the operator codes turned into the labels the
// editors show.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/clock.h"

namespace orvx::sorting {

// A value bound to one "?" of a condition.
using SqlValue = std::variant<std::string, std::int64_t, double>;

// Conditions joined by " AND ", with one bound value per "?" in text order.
// Values never enter the SQL text; column names are quoted as identifiers.
struct Condition {
    std::string sql;
    std::vector<SqlValue> params;

    bool empty() const { return sql.empty(); }
};

// Joins one more condition on `column` to `soFar`. ope is the stored operator
// code ("=", "!", "*", "^", "]", "["; anything else adds nothing). itemType:
// 0 and 1 text, 2 number, 3 date, 4 yes/no. The date keywords "#OVL_TODAY#",
// "#OVL_YESTERDAY#" and "#OVL_TOMORROW#" take the date from `clock`.
Condition F_MakeCondition(std::string_view column, std::string_view value, std::string_view ope,
                          Condition soFar, std::uint8_t itemType, Clock& clock);

// direction non-zero: label ("同じ", ...) to code; 0: code to label. No match
// gives the empty text.
std::string F_OperatorText(std::uint8_t direction, std::string_view text);

// Quotes a column name as an SQL identifier ("" doubled).
std::string quoteIdentifier(std::string_view name);

}  // namespace orvx::sorting
