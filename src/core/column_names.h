#pragma once
// Spreadsheet column letters and numbers ("A" is 1, "AA" is 27).
#include <cstdint>
#include <string>
#include <string_view>

namespace orvx::core {

std::string F_ColumnName(std::int32_t number);
std::int32_t F_ColumnNo(std::string_view letters);

}  // namespace orvx::core
