#pragma once
// Stored conditions of sorting formats and merge templates turned into SQL
// for the data store, and the operator codes turned into the labels the
// editors show.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "platform/db/database.h"

namespace orvx::core {

// Conditions joined by " AND ", with one bound value per "?" in text order.
// Values never enter the SQL text; column names are quoted as identifiers.
struct Condition {
    std::string sql;
    platform::db::Params params;

    bool empty() const { return sql.empty(); }
};

// Joins one more condition on `column` to `soFar`. ope is the stored operator
// code ("=", "!", "*", "^", "]", "["; anything else adds nothing). itemType:
// 0 and 1 text, 2 number, 3 date, 4 yes/no. The date keywords "#OVL_TODAY#",
// "#OVL_YESTERDAY#" and "#OVL_TOMORROW#" take the date from `clock`.
Condition F_MakeCondition(std::string_view column, std::string_view value, std::string_view ope,
                          Condition soFar, std::uint8_t itemType, Clock& clock);

// The date a keyword stands for ("#OVL_TODAY#", "#OVL_YESTERDAY#",
// "#OVL_TOMORROW#", exact case) by `clock`'s local date; std::nullopt for
// any other value.
std::optional<std::chrono::year_month_day> keywordDate(std::string_view value, Clock& clock);

// direction non-zero: label ("同じ", ...) to code; 0: code to label. No match
// gives the empty text.
std::string F_OperatorText(std::uint8_t direction, std::string_view text);

}  // namespace orvx::core
