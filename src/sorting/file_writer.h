#pragma once
// The CSV and workbook writer of the sorting run: one line (or sheet row) per
// mail, the columns in the output order of the format's item definitions,
// repeat columns numbered and padded, an optional title row.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "sorting/engine.h"
#include "sorting/sort_policy.h"

namespace orvx::sorting {

// The spreadsheet control a sorting command lends to its runs for workbook
// output. Columns and rows count from 0. Every failure raises an exception
// whose what() is the description shown to the person.
class SpreadsheetControl {
  public:
    virtual ~SpreadsheetControl() = default;
    // A new book with one sheet, written on close.
    virtual void create(const std::string& path, int version) = 0;
    virtual void openForUpdate(const std::string& path) = 0;
    virtual int sheetIndex(const std::string& name) = 0;
    virtual void setCurrentSheet(int index) = 0;
    virtual void setCurrentSheetName(const std::string& name) = 0;
    // The last used row of the current sheet, negative when it is empty.
    virtual std::int32_t lastUsedRow() = 0;
    virtual void setCellText(std::int32_t column, std::int32_t row, const std::string& text) = 0;
    virtual void setCellNumber(std::int32_t column, std::int32_t row, double value) = 0;
    // Ends the work on the book: save writes it, otherwise changes are dropped.
    virtual void close(bool save) = 0;
};

// Numbers of the errors (orvx::Error) of a CSV output file.
enum CsvErrorNumber : int {
    kErrCsvOpen = 31101,     // the file cannot be opened
    kErrCsvWrite = 31102,    // a line cannot be written
    kErrCsvNotOpen = 31103,  // a line written with no file open
};

// A CSV output file: code page 932, lines ended by CR LF. Lines are written
// whole; the file stays open for the length of a run.
class CsvFile {
  public:
    CsvFile() = default;
    ~CsvFile();
    CsvFile(const CsvFile&) = delete;
    CsvFile& operator=(const CsvFile&) = delete;

    // Opens `path` for appending; messages name the file `shownName` (the
    // operator's file, when `path` is the copy being written), else `path`.
    // With `startAfresh` the old content is dropped when the first line is
    // written, so a run that writes nothing leaves the file as it was.
    void open(const std::string& path, const std::string& shownName = "",
              bool startAfresh = false);
    // Replaces the whole content by one line (the title row).
    void replaceWith(std::string_view line);
    void append(std::string_view line);
    // Flushes and closes; raises when the data could not be written.
    void close();
    bool isOpen() const { return file_ != nullptr; }
    // Where the lines written since open() begin in the file (-1 when none
    // was written), and the bytes of the title row that stands there.
    std::int64_t writtenFrom() const { return from_; }
    std::int64_t titleBytes() const { return title_; }

  private:
    // The bytes written.
    std::size_t write(std::string_view line);
    void beginWriting();
    std::string path_;
    std::string name_;  // the file as messages name it
    std::FILE* file_ = nullptr;
    bool afresh_ = false;
    std::int64_t from_ = -1;
    std::int64_t title_ = 0;
};

// Where S_SiwakeFile writes: the CSV file (kind 2) or the lent spreadsheet
// control with its current sheet (kind 3).
struct FileSink {
    CsvFile* csv = nullptr;
    SpreadsheetControl* excel = nullptr;
    // When given and empty: gets the cells of the title row of the first
    // mail written while the format asks for one, whether or not the file
    // needed it (a completion into a file emptied meanwhile writes it).
    std::vector<std::string>* titleRow = nullptr;
};

// One output column of the record being written.
struct OutputColumn {
    std::string name;  // output column name
    std::string value;
    std::uint8_t type = 0;       // 1 text, 2 number, other: an empty field
    std::uint8_t multiLine = 0;  // 0: only the first line is written
    std::int32_t ord = 0;        // output position; 0 is never written
    bool hasColumn = false;
};

// The value with every line break (CR LF, or a lone LF) replaced by
// `replacement`; a lone CR stays.
std::string F_ReplaceCrlf(std::string_view value, std::string_view replacement);

// Sets bytNeedHeader: 1 unless the file exists and holds a line that is not
// empty.
void S_CheckCsvEmpty(SortingEngine& engine, const std::string& path);

// Completes the item list with the format's defined items (every FIELD row
// with an output name) that the body did not give, with empty values.
void S_GetOutputColumns(SortingEngine& engine, ItemList& items, std::vector<FreeField>& fields);

// The position table: positions[o] = index of the last item whose ORD is o,
// -1 for a position no item claims. Sized to cover every ORD and at least
// the item count plus one. highest = the largest ORD (-1 for none).
void S_OrderColumns(const std::vector<std::int32_t>& ords, std::vector<std::int32_t>& positions,
                    std::int32_t& highest);

// Numbers the repeat columns of a file record: every column name j, k with k
// up to the engine's repeat maximum N that the mail did not fill is added
// with an empty value at ORD(j, 1) + R x (k - 1), R being the number of repeat
// columns met; occurrences beyond N are switched off.
void S_ExpandRepeatColumns(SortingEngine& engine, std::vector<OutputColumn>& columns);

// The columns of one file record in output order: positions 1 to highest,
// at(pos) the column written there (nullptr for a position no item claims,
// written as an empty field).
struct FileRecord {
    std::vector<OutputColumn> columns;
    std::vector<std::int32_t> positions;
    std::int32_t highest = -1;
    const OutputColumn* at(std::int32_t pos) const {
        const std::int32_t i = positions[static_cast<std::size_t>(pos)];
        return i < 0 ? nullptr : &columns[static_cast<std::size_t>(i)];
    }
};

// The output columns of a cut body (items, or the free layout's
// fields), each mapped to its definition, repeat columns numbered, padded or
// cut to the engine's repeat maximum, in output order.
FileRecord S_FileRecord(SortingEngine& engine, ItemList& items, std::vector<FreeField>& fields);

// Writes one mail: cuts the body, completes and orders the columns, writes
// the title row when due and the data line or row. Reports through
// bytSiwakeErr and bytSkip.
void S_SiwakeFile(SortingEngine& engine, const core::MailDataRow& mail, const std::string& body,
                  FileSink& sink, const RunDialog& dialog);

// The number a number item writes: full-width forms narrowed, percent escapes
// decoded, only digits, "." and a leading minus kept ("0" when none).
std::string numberText(std::string_view value);

// The question about a mail whose body gave no item.
std::string undecidableMailText(const core::MailDataRow& mail);

// Cuts the body into items and free fields, for both record writers. False,
// with bytSiwakeErr set, when its separator could not be decided (the
// operator was then asked whether to skip the mail: bytSkip set on yes), or
// when the body gave no item (told as a separator mismatch; the mail then
// stops like any other write error).
bool splitMailBody(SortingEngine& engine, const core::MailDataRow& mail, const std::string& body,
                   ItemList& items, std::vector<FreeField>& fields, const RunDialog& dialog);

}  // namespace orvx::sorting
