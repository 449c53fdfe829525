/*
 * Wraps the workbook library for three jobs: listing the sheet names of a file, opening a book
 * with a message on failure, and reading the used range of the current sheet. Each function
 * catches std::exception, so a failure becomes an empty list, a 0 result or outputs left unchanged
 * instead of reaching the window.
 */
#include "core/spreadsheet.h"

namespace orvx::core {

using platform::workbook::Workbook;

std::vector<std::string> S_SetSheetList(const std::string& path) {
    std::vector<std::string> names;
    try {
        Workbook book;
        book.openReadOnly(path);
        const int count = book.sheetCount();
        for (int i = 0; i < count; ++i) names.push_back(book.sheetName(i));
        // The book is closed here because only the names are kept; F_OpenBook, by contrast, leaves
        // its book open for the caller.
        book.close();
    } catch (const std::exception&) {
        return {};  // the list is left as it was, silently
    }
    return names;
}

std::uint8_t F_OpenBook(const std::string& path, Workbook& book, std::uint8_t forRead,
                        Interaction& ui) {
    try {
        if (forRead)
            book.openReadOnly(path);
        else
            book.openForUpdate(path);
        return 1;
    } catch (const std::exception& e) {
        // The exception text is shown as it is, so the operator sees the workbook library's own
        // description.
        ui.notify(e.what(), "MS Excel", Icon::Information);
        return 0;
    }
}

void S_GetMaxData(const Workbook& book, std::int32_t& lastColumn, std::int32_t& lastRow) {
    try {
        const auto range = book.usedRange();
        lastColumn = range.lastColumn;
        lastRow = range.lastRow;
    } catch (const std::exception&) {
        // left as they were
    }
}

}  // namespace orvx::core
