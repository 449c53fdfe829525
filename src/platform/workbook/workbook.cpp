#include "platform/workbook/workbook.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "base/paths.h"
#include "base/text.h"
#include "platform/workbook/book.h"

namespace orvx::platform::workbook {

std::string inQuotes(const std::string& path) { return "\"" + path + "\""; }

void raise(int number, const std::string& message) { throw Error(number, message); }

void raiseNotWorkbook(const std::string& path) {
    raise(kErrNotWorkbook,
          "ファイル " + inQuotes(path) + " はExcelのブックではないか、壊れています。");
}

void raiseXlsReadOnly(const std::string& path) {
    raise(kErrXlsReadOnly, "ファイル " + inQuotes(path) +
                               " は .xls 形式のため書き込めません。"
                               "書き込めるのは .xlsx 形式のブックだけです。");
}

char* formatNumber(double value, char* out) {
    if (value == 0) {  // also -0
        *out++ = '0';
    } else {
        // The shortest digits that give the value back, written out in full
        // (1000000, 0.25) except for magnitudes a sheet shows with an exponent.
        const double magnitude = std::fabs(value);
        const auto format = magnitude >= 1e15 || magnitude < 1e-9 ? std::chars_format::general
                                                                  : std::chars_format::fixed;
        out = std::to_chars(out, out + kNumberTextSize - 1, value, format).ptr;
    }
    *out = '\0';
    return out;
}

std::string numberText(double value) {
    char buf[kNumberTextSize];
    return std::string(buf, formatNumber(value, buf));
}

bool isNumberText(std::string_view t) {
    std::size_t i = t.size() > 0 && t[0] == '-' ? 1 : 0;
    const std::size_t intStart = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    const std::size_t intLen = i - intStart;
    if (intLen == 0 || intLen > 15 || (intLen > 1 && t[intStart] == '0')) return false;
    const bool intZero = t[intStart] == '0';
    std::size_t significant = intZero ? 0 : intLen;
    if (i == t.size()) return !(intZero && intStart == 1);  // not "-0"
    if (t[i] != '.' || t.back() == '0') return false;
    std::size_t leadingZeros = 0;
    for (++i; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        if (significant == 0 && t[i] == '0')
            ++leadingZeros;
        else
            ++significant;
    }
    return significant > 0 && significant <= 15 && leadingZeros < 8;
}

namespace {

// Days since 1970-01-01 to a civil date.
void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

enum class Kind { Zip, Ole, Other };

// The kind of an existing book file by its first bytes; a missing or
// unreadable file raises its error.
Kind fileKind(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        raise(kErrFileNotFound, "ファイル " + inQuotes(path) + " が見つかりません。");
    std::ifstream in(path, std::ios::binary);
    if (!in) raise(kErrCannotOpen, "ファイル " + inQuotes(path) + " を開けません。");
    unsigned char sig[8] = {};
    in.read(reinterpret_cast<char*>(sig), sizeof sig);
    if (in.gcount() >= 4 && sig[0] == 'P' && sig[1] == 'K' && sig[2] == 3 && sig[3] == 4)
        return Kind::Zip;
    static const unsigned char ole[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (in.gcount() == 8 && std::equal(sig, sig + 8, ole)) return Kind::Ole;
    return Kind::Other;
}

// Raises unless the sheet number names a sheet of the book.
void checkSheetIndex(const Book& b, int index) {
    if (index < 0 || index >= b.sheetCount())
        raise(kErrSheetIndex, "シート番号 " + std::to_string(index) + " はブックにありません。");
}

void checkWritable(const Book& b) {
    if (!b.writable) raise(kErrReadOnly, inQuotes(b.path) + " は読み取り専用で開かれています。");
}

bool hasXlsExtension(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    return name.size() > 4 && orvx::equalsNoCase(name.substr(name.size() - 4), ".xls");
}

}  // namespace

std::string serialDateText(double serial, bool date1904) {
    // Outside 1900 (or 1904) to 9999 a sheet shows no date; the number stays.
    if (!(serial >= 0 && serial < 2958466)) return numberText(serial);
    // Whole seconds, rounded, so that 0.99999999 of a day becomes the next day.
    const double totalSeconds = std::round(serial * 86400.0);
    std::int64_t days = static_cast<std::int64_t>(std::floor(totalSeconds / 86400.0));
    const std::int64_t secs = static_cast<std::int64_t>(totalSeconds) - days * 86400;
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", static_cast<int>(secs / 3600),
                  static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
    if (days == 0 && !date1904) return time;
    int y, m, d;
    if (date1904) {
        civilFromDays(days - 24107, y, m, d);  // 1904-01-01 is day 0
    } else if (days == 60) {
        y = 1900, m = 2, d = 29;  // the day Excel counts in 1900 although it never was
    } else {
        // Serial 1 is 1900-01-01; from 61 on the fictitious 29 February is skipped.
        civilFromDays(days - (days < 60 ? 25568 : 25569), y, m, d);
    }
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", y, m, d);
    std::string out = buf;
    if (secs != 0) out += std::string(" ") + time;
    return out;
}

Workbook::Workbook() = default;
Workbook::~Workbook() = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;

Book& Workbook::book() const {
    if (!book_) raise(kErrNotOpen, "ブックが開かれていません。");
    return *book_;
}

void Workbook::openReadOnly(const std::string& storedPath) {
    const std::string path = orvx::toSlashes(storedPath);
    if (book_) raise(kErrAlreadyOpen, "別のブックが開かれています: " + inQuotes(book_->path));
    switch (fileKind(path)) {
        case Kind::Zip:
            book_ = openXlsx(path, false);
            break;
        case Kind::Ole:
            book_ = openXls(path);
            break;
        case Kind::Other:
            raiseNotWorkbook(path);
    }
    book_->path = path;
}

void Workbook::openForUpdate(const std::string& storedPath) {
    const std::string path = orvx::toSlashes(storedPath);
    if (book_) raise(kErrAlreadyOpen, "別のブックが開かれています: " + inQuotes(book_->path));
    switch (fileKind(path)) {
        case Kind::Zip:
            book_ = openXlsx(path, true);
            break;
        case Kind::Ole:
            openXls(path);  // a file FreeXL cannot read either gets that error
            raiseXlsReadOnly(path);
        case Kind::Other:
            if (hasXlsExtension(path)) raiseXlsReadOnly(path);
            raiseNotWorkbook(path);
    }
    book_->path = path;
    book_->writable = true;
}

void Workbook::create(const std::string& storedPath, int version) {
    const std::string path = orvx::toSlashes(storedPath);
    if (book_) raise(kErrAlreadyOpen, "別のブックが開かれています: " + inQuotes(book_->path));
    if (hasXlsExtension(path)) raiseXlsReadOnly(path);
    book_ = createXlsx(path);
    book_->path = path;
    book_->writable = true;
    book_->version = version;
}

void Workbook::close(bool save) {
    if (!book_) return;
    if (save && book_->writable) book_->save(book_->path);
    book_.reset();
}

bool Workbook::isOpen() const { return book_ != nullptr; }
bool Workbook::isWritable() const { return book_ && book_->writable; }
std::string Workbook::path() const { return book_ ? book_->path : std::string(); }
int Workbook::version() const { return book_ ? book_->version : 0; }

int Workbook::sheetCount() const { return book().sheetCount(); }

std::string Workbook::sheetName(int index) const {
    Book& b = book();
    checkSheetIndex(b, index);
    return b.sheetName(index);
}

int Workbook::sheetIndex(const std::string& name) const {
    Book& b = book();
    const int n = b.sheetCount();
    for (int i = 0; i < n; ++i)
        if (b.sheetName(i) == name) return i;
    for (int i = 0; i < n; ++i)
        if (orvx::equalsNoCase(b.sheetName(i), name)) return i;
    raise(kErrNoSuchSheet,
          "シート " + inQuotes(name) + " が " + inQuotes(b.path) + " にありません。");
}

void Workbook::setCurrentSheet(int index) {
    Book& b = book();
    checkSheetIndex(b, index);
    b.current = index;
}

int Workbook::currentSheet() const { return book().current; }

void Workbook::setCurrentSheetName(const std::string& name) {
    Book& b = book();
    checkWritable(b);
    // Names Excel accepts: 1 to 31 characters, none of : \ / ? * [ ], not
    // beginning or ending with an apostrophe, and unlike every other sheet's.
    std::size_t chars = 0;
    for (unsigned char c : name) chars += (c & 0xC0) != 0x80;
    const bool badChar = name.find_first_of(":\\/?*[]") != std::string::npos;
    bool clash = false;
    for (int i = 0; i < b.sheetCount(); ++i)
        if (i != b.current && orvx::equalsNoCase(b.sheetName(i), name)) clash = true;
    if (name.empty() || chars > 31 || badChar || name.front() == '\'' || name.back() == '\'' ||
        clash)
        raise(kErrSheetName, "シート名 " + inQuotes(name) + " は使えません。");
    b.renameSheet(b.current, name);
}

UsedRange Workbook::usedRange() const {
    Book& b = book();
    return b.usedRange(b.current);
}

namespace {
void checkCell(std::int32_t column, std::int32_t row) {
    if (column < 0 || column >= kMaxColumns || row < 0 || row >= kMaxRows)
        raise(kErrCellAddress, "セル (列 " + std::to_string(column) + ", 行 " +
                                   std::to_string(row) + ") はシートの範囲外です。");
}
}  // namespace

std::string Workbook::cellText(std::int32_t column, std::int32_t row) const {
    Book& b = book();
    checkCell(column, row);
    return b.cellText(b.current, column, row);
}

void Workbook::setCellText(std::int32_t column, std::int32_t row, const std::string& text) {
    Book& b = book();
    checkWritable(b);
    checkCell(column, row);
    b.setCellText(b.current, column, row, text);
}

void Workbook::setCellNumber(std::int32_t column, std::int32_t row, double value) {
    Book& b = book();
    checkWritable(b);
    checkCell(column, row);
    if (!std::isfinite(value)) raise(kErrBadValue, "セルに書けない数値です。");
    b.setCellNumber(b.current, column, row, value);
}

}  // namespace orvx::platform::workbook
