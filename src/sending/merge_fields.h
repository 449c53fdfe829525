#pragma once
// Merge fields and conditional blocks of a template's subject and body:
//   "<@" name ["|" function ...] "@>"     the record's value, formatted
//   "<?IF " name " " operator " " value "?>" ... "<?ENDIF?>"
// A name is a field of a table source or a column (number, spreadsheet
// letters or title) of a CSV or spreadsheet source.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sending/data_source.h"

namespace orvx::sending {

// Most merge fields replaced in one text, and its longest length: a value
// that holds a merge field for itself (directly or through other fields)
// would otherwise expand without end. Fields left when a bound is reached
// stay as written.
inline constexpr int kMaxReplacements = 10000;
inline constexpr std::size_t kMaxMergedLength = 4 * 1024 * 1024;

// Resolves the conditional blocks, then replaces every merge field by the
// record's value. A field or block that cannot be looked up stays as written.
// `thisYear` is the year of a date value written without one ("1/5").
// False when a bound above was reached: the text is then not what the
// template means, and the caller refuses it.
bool F_ReplacePlaceholders(std::string& text, const MergeRecord& record, int thisYear);

// Resolves every conditional block: the block's body stays when the test
// holds, the whole block goes otherwise, with the line break rules for
// tags on lines of their own.
void F_ApplyIfBlocks(std::string& text, const MergeRecord& record);

// Applies the functions of a merge field (pieces[0] is the name):
//   number formats ("#,##0", "0.00", "0%", "#,##0円", ...) by default,
//   "DATE" then day shifts (a number) and date formats ("yyyy/mm/dd", ...),
//     on a value that reads as a date (readDateText: "2024/1/5",
//     "2024年1月5日", "令和6年1月5日", "R6.1.5", "1/5" of `thisYear`, with a
//     time or without),
//   "CHAR" then "RPAD(n)" / "LPAD(n)" (code page 932 bytes) and text
//   formats ("@@@@", ">", "<").
// Numbers may be written with full-width digits. A failing chain (also a
// day shift that leaves the calendar) gives the value unchanged.
std::string F_FormatValue(std::string_view value, const std::vector<std::string>& pieces,
                          int thisYear);

}  // namespace orvx::sending
