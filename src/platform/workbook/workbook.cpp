/*
 * Carries out the Workbook calls on top of the two kinds of Book. It tells an .xlsx package from
 * an .xls file by their first bytes, checks every request (an open book, a sheet index, a cell
 * address, write access, a sheet name) before handing it to the Book, and raises numbered Errors
 * with Japanese messages. Write calls act on the sheet chosen by setCurrentSheet. The helpers for
 * save temporaries name a temporary file beside the book and later find and remove leftovers of
 * that name.
 */
#include "platform/workbook/workbook.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "platform/workbook/book.h"

namespace orvx::platform::workbook {

// Puts the path in double quotes inside messages.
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

void raiseTooLarge(const std::string& path) {
    raise(kErrTooLarge, "ファイル " + inQuotes(path) +
                            " は展開すると大きすぎるため読めません。壊れている可能性があります。");
}

// Builds a mkstemp-style template next to the book. For example, "data/a.xlsx" gives
// "data/.a.xlsx.XXXXXX" and "a.xlsx" gives "./.a.xlsx.XXXXXX".
std::string saveTemporaryTemplate(const std::string& bookPath) {
    const std::filesystem::path target(bookPath);
    const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
    return (dir / ("." + target.filename().string() + ".XXXXXX")).string();
}

// The reverse of saveTemporaryTemplate. ".a.xlsx.Ab12Cd" yields "a.xlsx", because the name has a
// leading dot, a dot seven characters from the end, and six letters or digits after it. Nine
// characters is the shortest name that can leave a book name of at least one character.
bool isSaveTemporaryName(std::string_view name, std::string& bookName) {
    constexpr std::size_t kSuffix = 7;  // "." and the six characters
    if (name.size() < kSuffix + 2 || name.front() != '.' || name[name.size() - kSuffix] != '.')
        return false;
    for (const char c : name.substr(name.size() - kSuffix + 1))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    bookName = std::string(name.substr(1, name.size() - kSuffix - 1));
    return true;
}

void removeSaveLeftovers(const std::string& book) {
    const std::string folder = F_GetFolderName(book);
    const std::string name = F_GetFileName(book);
    std::error_code ec;
    std::vector<std::filesystem::path> leftovers;
    // Matches are gathered first and removed after the directory walk, so the walk never sees its
    // own removals. Errors of the walk and the removal end up in ec and are not raised.
    for (const auto& e : std::filesystem::directory_iterator(folder.empty() ? "." : folder, ec)) {
        std::string of;
        if (isSaveTemporaryName(e.path().filename().string(), of) && of == name &&
            e.is_regular_file(ec))
            leftovers.push_back(e.path());
    }
    for (const auto& p : leftovers) std::filesystem::remove(p, ec);
}

namespace {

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

// Raises unless Excel accepts `name` for a sheet beside sheets named
// `others`: 1 to 31 characters, none of : \ / ? * [ ], not beginning or
// ending with an apostrophe, and unlike every other sheet's.
void checkSheetName(const std::string& name, const std::vector<std::string>& others) {
    std::size_t chars = 0;
    // Counts UTF-8 characters by skipping continuation bytes. "売上" is six bytes, two characters.
    for (unsigned char c : name) chars += (c & 0xC0) != 0x80;
    const bool badChar = name.find_first_of(":\\/?*[]") != std::string::npos;
    bool clash = false;
    // The comparison ignores case, so "Data" clashes with "data".
    for (const std::string& other : others) clash = clash || orvx::equalsNoCase(other, name);
    if (name.empty() || chars > 31 || badChar || name.front() == '\'' || name.back() == '\'' ||
        clash)
        raise(kErrSheetName, "シート名 " + inQuotes(name) + " は使えません。");
}

bool hasXlsExtension(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    // Only a final ".xls" matches: ".xlsx" ends in "xlsx", and a bare ".xls" name is too short.
    return name.size() > 4 && orvx::equalsNoCase(name.substr(name.size() - 4), ".xls");
}

}  // namespace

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
    // A second open is refused, so the book that is open stays untouched.
    if (book_) raise(kErrAlreadyOpen, "別のブックが開かれています: " + inQuotes(book_->path));
    switch (fileKind(path)) {
        case Kind::Zip:
            book_ = openXlsx(path, false);
            break;
        case Kind::Ole:
            book_ = openXls(path);
            break;
        case Kind::Other:
            // Raises, so book_ is set after the switch. If opening throws, book_ stays empty.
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
            // The .xls file is not read at all. The raise never returns, so the next case is not
            // reached.
            raiseXlsReadOnly(path);  // refused without reading it
        case Kind::Other:
            // A file that is not a book but is named .xls gets the .xls message instead of "not a
            // workbook".
            if (hasXlsExtension(path)) raiseXlsReadOnly(path);
            raiseNotWorkbook(path);
    }
    book_->path = path;
    book_->writable = true;
}

void Workbook::create(const std::string& storedPath, int version, int sheets) {
    const std::string path = orvx::toSlashes(storedPath);
    if (book_) raise(kErrAlreadyOpen, "別のブックが開かれています: " + inQuotes(book_->path));
    if (hasXlsExtension(path)) raiseXlsReadOnly(path);
    // Fewer than one sheet is raised to one.
    book_ = createXlsx(path, std::max(sheets, 1));
    book_->path = path;
    book_->writable = true;
    book_->version = version;
}

// Every name is checked before the file is created, against the names before it only, since the
// defaults of the new sheets are all replaced. An empty list makes a book with one default sheet.
void Workbook::create(const std::string& path, int version,
                      const std::vector<std::string>& sheetNames) {
    // Named from the start: a name another new sheet bears by default
    // ("Sheet2" for the first of two) is no clash.
    for (std::size_t i = 0; i < sheetNames.size(); ++i)
        checkSheetName(sheetNames[i], {sheetNames.begin(), sheetNames.begin() + i});
    create(path, version, static_cast<int>(sheetNames.size()));
    for (std::size_t i = 0; i < sheetNames.size(); ++i)
        book_->renameSheet(static_cast<int>(i), sheetNames[i]);
}

void Workbook::close(bool save) {
    if (!book_) return;
    // A failing save throws before the reset, so the book stays open.
    if (save && book_->writable) book_->save(book_->path);
    book_.reset();
}

// Returns false, with the book still open, when the callback stops the save. Any other error is
// rethrown after mayReplace is cleared. A read-only book closes at once with true.
bool Workbook::closeIfUnchanged(const std::function<bool()>& unchanged) {
    if (!book_) return true;
    if (book_->writable) {
        book_->mayReplace = unchanged;
        try {
            book_->save(book_->path);
        } catch (const Error& e) {
            book_->mayReplace = nullptr;
            if (e.number() == kErrChangedMeanwhile) return false;
            throw;
        }
    }
    book_.reset();
    return true;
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

// An exact match is searched first, then one ignoring case, so "Data" finds "Data" even beside
// "data".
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
    std::vector<std::string> others;
    // The current sheet is left out, so renaming a sheet to its own name in another case is
    // allowed.
    for (int i = 0; i < b.sheetCount(); ++i)
        if (i != b.current) others.push_back(b.sheetName(i));
    checkSheetName(name, others);
    b.renameSheet(b.current, name);
}

UsedRange Workbook::usedRange() const {
    Book& b = book();
    return b.usedRange(b.current);
}

namespace {
void checkCell(std::int32_t column, std::int32_t row) {
    // Columns and rows are zero-based and must stay below kMaxColumns and kMaxRows.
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

bool Workbook::cellIsNumber(std::int32_t column, std::int32_t row) const {
    Book& b = book();
    checkCell(column, row);
    return b.cellIsNumber(b.current, column, row);
}

bool Workbook::cellIsFormula(std::int32_t column, std::int32_t row) const {
    Book& b = book();
    checkCell(column, row);
    return b.cellIsFormula(b.current, column, row);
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
    // NaN and infinities are refused before they reach the book.
    if (!std::isfinite(value)) raise(kErrBadValue, "セルに書けない数値です。");
    b.setCellNumber(b.current, column, row, value);
}

}  // namespace orvx::platform::workbook
