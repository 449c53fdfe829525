#pragma once
// Reading the format's FIELD rows the way the data store's queries would:
// text keys compare as the data store compares them, numbers are read from the
// column's text (leading number, empty or Null = 0) and rounded into the
// integer size the item needs, refusing values that do not fit.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sorting/engine.h"

namespace orvx::sorting::detail {

// Equality of a FIELD key column (SECTION, ITEM_NAME) with a text in the data
// store's comparison of that column; a Null column equals nothing.
bool columnIs(const std::optional<std::string>& column, std::string_view b, bool noCase);

double numberOf(const std::optional<std::string>& column);
std::uint8_t toByte(double value);
std::int16_t toShort(double value);
std::int32_t toLong(double value);

}  // namespace orvx::sorting::detail
