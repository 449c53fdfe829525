/*
 * Column numbers become letter names in bijective base 26, and letter names become numbers, with
 * "A" as 1.
 */
#include "core/column_names.h"

namespace orvx::core {

std::string F_ColumnName(std::int32_t number) {
    std::string out;
    // Example: 28 gives n=27 and 'B', then n=0 and 'A', so "AB"; a number below 1 gives empty
    // text.
    for (std::int64_t n = static_cast<std::int64_t>(number) - 1; n >= 0; n = n / 26 - 1)
        out.insert(out.begin(), static_cast<char>('A' + n % 26));
    return out;
}

std::int32_t F_ColumnNo(std::string_view letters) {
    std::int64_t sum = 0, weight = 1;
    for (std::size_t i = letters.size(); i-- > 0;) {
        sum += (static_cast<unsigned char>(letters[i]) - 64) * weight;
        weight *= 26;
    }
    return static_cast<std::int32_t>(sum);
}

}  // namespace orvx::core
