#pragma once
// Helpers around spreadsheet files shared by the windows and the jobs:
// the sheet list of a workbook, opening a book with a message on failure,
// and the used range of the current sheet. Column letters: column_names.h.
#include <cstdint>
#include <string>
#include <vector>

#include "base/interaction.h"
#include "platform/workbook/workbook.h"

namespace orvx::core {

// The sheet names of the workbook at `path`, in workbook order. Empty when the
// file cannot be read or holds no sheet; nothing is shown in that case. The
// caller fills its sheet list only when the result is not empty.
std::vector<std::string> S_SetSheetList(const std::string& path);

// Opens the workbook on `book`: read-only when `forRead` is 1, else for update.
// Returns 1 when opened. On failure shows the error's description (information
// icon, title "MS Excel") and returns 0. The caller closes the book.
std::uint8_t F_OpenBook(const std::string& path, platform::workbook::Workbook& book,
                        std::uint8_t forRead, Interaction& ui);

// The last used column and row (0-based, negative for an empty sheet) of the
// current sheet of `book`. On any error both stay as they were.
void S_GetMaxData(const platform::workbook::Workbook& book, std::int32_t& lastColumn,
                  std::int32_t& lastRow);

}  // namespace orvx::core
