#pragma once
// The two kinds of open book behind Workbook (internal to the layer).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/workbook/workbook.h"

namespace orvx::platform::workbook {

class Book {
  public:
    virtual ~Book() = default;
    virtual int sheetCount() const = 0;
    virtual std::string sheetName(int index) const = 0;
    virtual void renameSheet(int index, const std::string& name) = 0;
    virtual UsedRange usedRange(int sheet) = 0;
    virtual std::string cellText(int sheet, std::int32_t column, std::int32_t row) = 0;
    // True when the cell holds a number (not a date); a book read only for
    // its texts (.xls) says false.
    virtual bool cellIsNumber(int, std::int32_t, std::int32_t) { return false; }
    virtual bool cellIsFormula(int, std::int32_t, std::int32_t) { return false; }
    virtual void setCellText(int sheet, std::int32_t column, std::int32_t row,
                             const std::string& text) = 0;
    virtual void setCellNumber(int sheet, std::int32_t column, std::int32_t row, double value) = 0;
    // Writes the book to `path` (temporary file, then rename). When
    // `mayReplace` is set and says no right before the rename, the new file
    // is removed and kErrChangedMeanwhile raised.
    virtual void save(const std::string& path) = 0;
    std::function<bool()> mayReplace;

    std::string path;
    bool writable = false;
    int version = 0;
    int current = 0;
};

std::unique_ptr<Book> openXlsx(const std::string& path, bool forUpdate);
std::unique_ptr<Book> createXlsx(const std::string& path, int sheets);
std::unique_ptr<Book> openXls(const std::string& path);

// Messages shared by the two kinds.
std::string inQuotes(const std::string& path);
[[noreturn]] void raise(int number, const std::string& message);
[[noreturn]] void raiseNotWorkbook(const std::string& path);
[[noreturn]] void raiseXlsReadOnly(const std::string& path);
[[noreturn]] void raiseTooLarge(const std::string& path);

// What one part of an .xlsx package, and all parts read from one book
// together, may expand to: far above any real book, well below what would
// exhaust the memory or the disk.
inline constexpr std::uint64_t kMaxPartBytes = std::uint64_t(1) << 30;
inline constexpr std::uint64_t kMaxBookBytes = std::uint64_t(4) << 30;

// Number and date texts shared by the two kinds.
inline constexpr int kNumberTextSize = 32;
// Writes the number as a cell shows it in full ("1280", "-0.5", "1000000",
// "1e+20") into `out` (kNumberTextSize characters), ended by '\0'; returns the end.
char* formatNumber(double value, char* out);
std::string numberText(double value);
// True when `text` is a number exactly as formatNumber writes it, so that it
// needs no conversion to be shown.
bool isNumberText(std::string_view text);
// Serial day number (1900 or 1904 system) as "YYYY/MM/DD" or
// "YYYY/MM/DD HH:MM:SS" (or "HH:MM:SS" for a time of day alone).
std::string serialDateText(double serial, bool date1904);

}  // namespace orvx::platform::workbook
