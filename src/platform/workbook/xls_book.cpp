// .xls books (the binary format of older Excel versions), read through FreeXL.
// They cannot be written: the Workbook refuses before a book of this kind is
// opened for update or created.
#include <freexl.h>

#include <string>
#include <vector>

#include "platform/workbook/book.h"

namespace orvx::platform::workbook {
namespace {

// "YYYY-MM-DD" and "YYYY-MM-DD HH:MM:SS" as the program shows dates.
std::string slashDate(const char* text) {
    std::string out = text ? text : "";
    if (out.size() >= 10 && out[4] == '-' && out[7] == '-') out[4] = out[7] = '/';
    return out;
}

class XlsBook : public Book {
  public:
    XlsBook(const std::string& path, const void* handle) : path_(path), handle_(handle) {
        unsigned int count = 0;
        if (freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
            raiseNotWorkbook(path_);
        for (unsigned short i = 0; i < count; ++i) {
            const char* name = nullptr;
            if (freexl_get_worksheet_name(handle_, i, &name) != FREEXL_OK) raiseNotWorkbook(path_);
            names_.push_back(name ? name : "");
        }
        if (names_.empty()) raiseNotWorkbook(path_);
        ranges_.resize(names_.size());
        known_.resize(names_.size(), false);
    }
    ~XlsBook() override { freexl_close(handle_); }

    int sheetCount() const override { return static_cast<int>(names_.size()); }
    std::string sheetName(int index) const override { return names_.at(index); }
    void renameSheet(int, const std::string&) override { raiseXlsReadOnly(path_); }

    UsedRange usedRange(int sheet) override {
        if (known_.at(sheet)) return ranges_[sheet];
        select(sheet);
        UsedRange r;
        for (std::int64_t row = static_cast<std::int64_t>(rows_) - 1; row >= 0; --row) {
            for (std::int32_t col = static_cast<std::int32_t>(cols_) - 1; col > r.lastColumn;
                 --col) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(handle_, static_cast<unsigned>(row),
                                          static_cast<unsigned short>(col), &v) == FREEXL_OK &&
                    v.type != FREEXL_CELL_NULL) {
                    r.lastColumn = col;
                    if (r.lastRow < 0) r.lastRow = static_cast<std::int32_t>(row);
                    break;
                }
            }
        }
        if (r.lastRow < 0) r = UsedRange{};
        ranges_[sheet] = r;
        known_[sheet] = true;
        return r;
    }

    std::string cellText(int sheet, std::int32_t column, std::int32_t row) override {
        select(sheet);
        if (static_cast<unsigned>(row) >= rows_ || static_cast<unsigned>(column) >= cols_)
            return {};
        FreeXL_CellValue v;
        if (freexl_get_cell_value(handle_, static_cast<unsigned>(row),
                                  static_cast<unsigned short>(column), &v) != FREEXL_OK)
            return {};
        switch (v.type) {
            case FREEXL_CELL_INT:
                return std::to_string(v.value.int_value);
            case FREEXL_CELL_DOUBLE:
                return numberText(v.value.double_value);
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_TIME:
                return v.value.text_value ? v.value.text_value : "";
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
                return slashDate(v.value.text_value);
            default:
                return {};
        }
    }

    void setCellText(int, std::int32_t, std::int32_t, const std::string&) override {
        raiseXlsReadOnly(path_);
    }
    void setCellNumber(int, std::int32_t, std::int32_t, double) override {
        raiseXlsReadOnly(path_);
    }
    void save(const std::string&) override { raiseXlsReadOnly(path_); }

  private:
    void select(int sheet) {
        if (sheet == selected_) return;
        if (freexl_select_active_worksheet(handle_, static_cast<unsigned short>(sheet)) !=
                FREEXL_OK ||
            freexl_worksheet_dimensions(handle_, &rows_, &cols_) != FREEXL_OK)
            raiseNotWorkbook(path_);
        selected_ = sheet;
    }

    std::string path_;
    const void* handle_;
    std::vector<std::string> names_;
    std::vector<UsedRange> ranges_;
    std::vector<bool> known_;
    int selected_ = -1;
    unsigned int rows_ = 0;
    unsigned short cols_ = 0;
};

}  // namespace

std::unique_ptr<Book> openXls(const std::string& path) {
    const void* handle = nullptr;
    const int rc = freexl_open(path.c_str(), &handle);
    if (rc != FREEXL_OK) {
        if (handle) freexl_close(handle);
        if (rc == FREEXL_FILE_NOT_FOUND)
            raise(kErrCannotOpen, "ファイル " + inQuotes(path) + " を開けません。");
        raiseNotWorkbook(path);
    }
    unsigned int password = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK &&
        password == FREEXL_BIFF_OBFUSCATED) {
        freexl_close(handle);
        raise(kErrCannotOpen,
              "ファイル " + inQuotes(path) + " はパスワードで保護されているため読めません。");
    }
    try {
        return std::make_unique<XlsBook>(path, handle);
    } catch (...) {
        // The constructor failed before the book took the handle.
        freexl_close(handle);
        throw;
    }
}

}  // namespace orvx::platform::workbook
