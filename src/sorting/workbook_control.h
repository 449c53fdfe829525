/*
 * Adapts the program's workbook layer to the file writer's SpreadsheetControl interface. Each
 * method forwards to the one Workbook it holds, and lastUsedRow reads the last row of the used
 * range. A save that fails on close still closes the book before the failure reaches the caller.
 */
#pragma once
// The spreadsheet control of a sorting command over the program's workbook
// layer: new books are .xlsx, existing .xlsx books are changed in place.
#include "platform/workbook/workbook.h"
#include "sorting/file_writer.h"

namespace orvx::sorting {

class WorkbookControl : public SpreadsheetControl {
  public:
    void create(const std::string& path, int version) override { book_.create(path, version); }
    void openForUpdate(const std::string& path) override { book_.openForUpdate(path); }
    int sheetIndex(const std::string& name) override { return book_.sheetIndex(name); }
    void setCurrentSheet(int index) override { book_.setCurrentSheet(index); }
    void setCurrentSheetName(const std::string& name) override { book_.setCurrentSheetName(name); }
    std::int32_t lastUsedRow() override { return book_.usedRange().lastRow; }
    void setCellText(std::int32_t column, std::int32_t row, const std::string& text) override {
        book_.setCellText(column, row, text);
    }
    void setCellNumber(std::int32_t column, std::int32_t row, double value) override {
        book_.setCellNumber(column, row, value);
    }
    // If saving throws, the book is closed without saving and the same exception is rethrown, so
    // the writer sees the failure.
    void close(bool save) override {
        if (!save) {
            book_.close(false);
            return;
        }
        try {
            book_.close(true);
        } catch (...) {
            book_.close(false);
            throw;
        }
    }

  private:
    platform::workbook::Workbook book_;
};

}  // namespace orvx::sorting
