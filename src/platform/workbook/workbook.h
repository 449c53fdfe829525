#pragma once
// Spreadsheet files, cell by cell.
//
// A Workbook object holds at most one open book at a time, the way the
// windows and jobs of the program use it:
//
//   Workbook book;
//   book.openReadOnly(path);              // or openForUpdate(path), create(path, version)
//   book.setCurrentSheet(book.sheetIndex("注文"));
//   UsedRange r = book.usedRange();      // 0-based, -1 when the sheet is empty
//   std::string s = book.cellText(0, 0); // column, row, both from 0
//   book.setCellText(0, r.lastRow + 1, "…");   // only when opened for update or created
//   book.close();                          // writes an updated or created book
//
// `.xlsx` books are read, changed and written; every part of the package that
// was not changed (styles, other sheets, defined names, pictures, …) is copied
// unchanged. `.xls` books are read only: opening one for update or creating
// one raises an error that names the file (without reading it). They are read
// by a helper process, so that a damaged file cannot crash the program.
//
// Paths may use a backslash or "/" as separator.
//
// Every operation that cannot be done raises orvx::Error with a number and
// a message for the person (Japanese, naming the file or sheet concerned).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace orvx::platform::workbook {

// A book is saved into a new file beside it, "." + the book's name + "." +
// six letters or digits (this template), renamed over the book only once it
// is whole; a process killed during the save leaves that file behind.
std::string saveTemporaryTemplate(const std::string& bookPath);
// True for a file name of that form; `bookName` gets the name of the book
// it was written for.
bool isSaveTemporaryName(std::string_view fileName, std::string& bookName);
// Removes the files of that form beside `book` that a save of this book
// left when it was killed before its rename. Call it only while no save of
// ours into the book can be running (the caller holds the lock that guards
// its writes to the book).
void removeSaveLeftovers(const std::string& book);

// Numbers of the errors (orvx::Error) the workbook layer raises.
enum WorkbookErrorNumber : int {
    kErrFileNotFound = 31001,  // the file does not exist
    kErrCannotOpen = 31002,    // the file exists but cannot be read (rights, locked, …)
    kErrNotWorkbook = 31003,   // the file is no workbook or is damaged
    kErrXlsReadOnly = 31004,   // writing an .xls book was asked for
    kErrNoSuchSheet = 31005,   // unknown sheet name
    kErrSheetIndex = 31006,    // sheet index outside the book
    kErrCellAddress = 31007,   // column or row outside the sheet
    kErrNotOpen = 31008,       // no book is open
    kErrReadOnly = 31009,      // a write on a book opened read-only
    kErrSaveFailed = 31010,    // the book could not be written
    kErrSheetName = 31011,     // a sheet name Excel does not accept
    kErrAlreadyOpen = 31012,   // a book is already open on this object
    kErrBadValue = 31013,      // a number that is not finite
    kErrTooLarge = 31014,      // the package expands beyond what a book can be
    kErrChangedMeanwhile = 31015,  // the file changed while its new content was written
};

// Last used column and row of a sheet, counted from 0; both -1 for a sheet
// without any value.
struct UsedRange {
    std::int32_t lastColumn = -1;
    std::int32_t lastRow = -1;
    bool empty() const { return lastColumn < 0 || lastRow < 0; }
};

// Deflate level of every part the layer writes: the fastest, since books
// are written far more often than they are sent anywhere.
inline constexpr int kDeflateLevel = 1;

// Size of a sheet.
inline constexpr std::int32_t kMaxColumns = 16384;
inline constexpr std::int32_t kMaxRows = 1048576;

// One open book, behind the Workbook object (internal).
class Book;

class Workbook {
  public:
    Workbook();
    ~Workbook();  // an open book is closed without saving
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;
    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;

    // Opens a book (.xlsx or .xls, recognised by content) for reading.
    void openReadOnly(const std::string& path);
    // Opens an .xlsx book so that cells can be written; close() writes them.
    void openForUpdate(const std::string& path);
    // Starts a new .xlsx book with `sheets` sheets ("Sheet1", "Sheet2", …),
    // the first current. Nothing is written before close(). `version` is the
    // version the caller asked for; new books are always .xlsx.
    void create(const std::string& path, int version = 0, int sheets = 1);
    // Starts a new .xlsx book whose sheets bear these names, in this order,
    // the first current (none: one sheet "Sheet1"). Every name must be one
    // setCurrentSheetName() takes, no two alike ignoring ASCII case; else
    // kErrSheetName is raised and no book is opened.
    void create(const std::string& path, int version, const std::vector<std::string>& sheetNames);
    // Ends the work on the book. With `save` true a book opened for update or
    // created is written: to a temporary file beside the target, renamed over
    // it only when complete. With `save` false changes are dropped and the
    // file stays as it was. When the writing fails, orvx::Error is raised
    // and the book stays open (close(false) then drops it). Closing when no
    // book is open does nothing.
    void close(bool save = true);
    // close(true) for a file another program may save meanwhile: the new
    // file takes the book's place only while `unchanged()` holds, asked
    // right before the rename, once the new file is complete and synced.
    // False when it did not hold: nothing was replaced and the book stays
    // open (close(false) then drops it).
    bool closeIfUnchanged(const std::function<bool()>& unchanged);

    bool isOpen() const;
    bool isWritable() const;   // opened for update or created
    std::string path() const;  // of the open book, "" when none
    int version() const;       // as given to create(), else 0

    int sheetCount() const;
    std::string sheetName(int index) const;  // index from 0
    // Index of the sheet with this name (exact, else ignoring ASCII case).
    int sheetIndex(const std::string& name) const;
    void setCurrentSheet(int index);
    int currentSheet() const;
    // Renames the current sheet (of a new book: formulas and names of an
    // existing book that refer to the old name are not rewritten).
    void setCurrentSheetName(const std::string& name);

    // Used range of the current sheet (cells that hold a value).
    UsedRange usedRange() const;
    // The cell of the current sheet as text: texts as they are, numbers in
    // their shortest exact form ("1280", "0.5"), date-formatted numbers as
    // "YYYY/MM/DD" (with " HH:MM:SS" when there is a time), TRUE/FALSE, error
    // codes as written. An empty cell or one beyond the used range gives "".
    std::string cellText(std::int32_t column, std::int32_t row) const;
    // True when the cell of the current sheet holds a number (not a date),
    // whose value cellText() then shows in full. Always false for .xls.
    bool cellIsNumber(std::int32_t column, std::int32_t row) const;
    // True when the cell of the current sheet holds a formula as the file
    // was read (cellText() shows its stored result). Always false for .xls
    // and for cells written since.
    bool cellIsFormula(std::int32_t column, std::int32_t row) const;
    // Writes text into a cell of the current sheet (line breaks kept). An
    // empty text leaves the cell without a value (its format stays).
    void setCellText(std::int32_t column, std::int32_t row, const std::string& text);
    // Writes a number into a cell of the current sheet.
    void setCellNumber(std::int32_t column, std::int32_t row, double value);

  private:
    Book& book() const;
    std::unique_ptr<Book> book_;
};

}  // namespace orvx::platform::workbook
