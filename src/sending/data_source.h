#pragma once
// The data source of a merge template and what the build, the substitution
// and the attachment step read of it: the current record, the column titles
// and column addressing of CSV and spreadsheet sources, the three-condition
// row filter and the attachment-list helpers.
//
// Sources: a table or view of a database file (kind 1, through the data
// store layer), a CSV file (kind 2, code page 932, the program's CSV
// dialect) or a sheet of a workbook (kind 3, .xlsx or .xls).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "platform/db/database.h"
#include "platform/workbook/workbook.h"
#include "sending/template_record.h"

namespace orvx::sending {

// Row values and column titles of CSV and spreadsheet sources, indexed by
// column number from 1; element 0 exists and is empty.
using RowValues = std::vector<std::string>;

// The titles of the current sheet of `book`: its first row, columns 0 to
// `lastColumn` (element 0 empty, as for any row).
RowValues sheetTitles(const platform::workbook::Workbook& book, std::int32_t lastColumn);

// The column of an item of a CSV (`sheet` false) or spreadsheet source: a
// column number ("3"); on a spreadsheet also column letters ("C", "AA":
// upper-case A-Z, at most three); otherwise the first column whose title
// equals the item exactly. 0 when it is none.
std::int32_t F_ItemColumnNo(std::string_view item, bool sheet, const RowValues& titles);

// The column (from 0) of a spreadsheet template's sent mark, SENT_FLD as a
// column number or letters: the build records the rows without it and the
// marks are written into it, so both take it from here. -1 when SENT_FLD
// names none.
std::int32_t sheetMarkColumn(const TemplateRecord& t);

// One condition of the row filter on the current row. An item that is empty
// or reads as the number 0 applies no condition. A column beyond the row
// reads as empty.
bool F_CheckCondition(const RowValues& row, const RowValues& titles, bool sheet,
                      std::string_view item, std::string_view ope, std::string_view data,
                      std::int64_t type);
// True when the row fails any of the template's three conditions.
bool F_RowExcluded(const TemplateRecord& t, const RowValues& row, const RowValues& titles);

// A value of the current record for the substitution.
struct FieldValue {
    std::string text;
    bool null = false;  // a Null field of a table source
};

// The current record of a source as the substitution and the attachment
// step read it.
class MergeRecord {
  public:
    virtual ~MergeRecord() = default;
    // The value of a field (table: the field of that name, case ignored) or
    // column (CSV, spreadsheet: F_ItemColumnNo). std::nullopt when the record
    // has no such field or the row no such column (a spreadsheet row has no
    // column 0).
    virtual std::optional<FieldValue> lookup(std::string_view name) const = 0;
    // True for CSV and spreadsheet rows (values may carry CSV quotes).
    virtual bool isRow() const = 0;
};

// The current row of a record set.
class TableRecord : public MergeRecord {
  public:
    explicit TableRecord(const platform::db::Recordset& rs) : rs_(rs) {}
    std::optional<FieldValue> lookup(std::string_view name) const override;
    bool isRow() const override { return false; }

  private:
    const platform::db::Recordset& rs_;
};

// A CSV line or spreadsheet row.
class RowRecord : public MergeRecord {
  public:
    RowRecord(const RowValues& values, const RowValues& titles, bool sheet)
        : values_(values), titles_(titles), sheet_(sheet) {}
    std::optional<FieldValue> lookup(std::string_view name) const override;
    bool isRow() const override { return true; }

  private:
    const RowValues& values_;
    const RowValues& titles_;
    bool sheet_;
};

// Which rows of a spreadsheet are records: the build's rows (EXCEL_AUTO:
// the used range below the title row, else START_ROW to END_ROW), or every
// used row below the title row (the attachment pre-pass).
enum class SheetRows { Template, UsedRange };

// The records of a CSV or spreadsheet source, one after the other. A CSV
// file is read as spreadsheet programs write it: records end at CR LF or LF
// outside quotes (a quoted field keeps its line breaks), the text is UTF-8
// when the file begins with the UTF-8 byte order mark and code page 932
// otherwise; its first record gives the titles and, with CSV_TOUT 1, is no
// record. A spreadsheet's first
// row gives the titles. Rows a template names beyond the used range are not
// read (they hold nothing). Failures raise orvx::Error (32001 missing file,
// 32002 unreadable) or the workbook layer's error (no such sheet).
class RowSource {
  public:
    RowSource(const TemplateRecord& t, SheetRows rows = SheetRows::Template);
    ~RowSource();
    RowSource(const RowSource&) = delete;
    RowSource& operator=(const RowSource&) = delete;

    bool sheet() const { return sheet_; }
    // S_GetSourceColumns: the column titles.
    const RowValues& titles() const { return titles_; }
    // The next record into `values`; `row` its 1-based line or sheet row.
    bool next(RowValues& values, std::int64_t& row);
    // Spreadsheet: true when the cell of `column` (from 0) in the 1-based
    // row `row` holds a formula; false for a CSV line.
    bool formulaAt(std::int32_t column, std::int64_t row) const;
    // Spreadsheet: the 1-based last row that next() reads (with
    // SheetRows::UsedRange the sheet's last used row; 0 for an empty sheet).
    std::int64_t lastRow() const { return lastRow_; }

  private:
    bool sheet_;
    RowValues titles_;
    // CSV
    std::string bytes_;
    std::size_t pos_ = 0;
    std::int64_t line_ = 0;
    bool utf8_ = false;  // the file began with the UTF-8 byte order mark
    // spreadsheet
    platform::workbook::Workbook book_;
    std::int32_t lastColumn_ = -1;
    std::int64_t nextRow_ = 1, lastRow_ = 0;
};

// The query of a table source: its rows that pass the template's
// conditions. The table or view name is checked against the catalogue.
std::string sourceQuery(platform::db::Database& source, const TemplateRecord& t,
                        platform::db::Params& params, Clock& clock);

// ---- attachment lists ------------------------------------------------------

// Splits an attachment list at ";". False (pieces unchanged) when the list
// is empty or its first piece is empty.
bool F_SplitAttachList(std::string_view list, std::vector<std::string>& pieces);
// False when a non-empty element names no existing file; true otherwise,
// also for a list that F_SplitAttachList refuses.
bool F_AttachFilesExist(std::string_view list);
// The name inside a merge field "<@name@>".
std::string F_PlaceholderName(std::string_view element);
// True for an element that is a merge field.
bool isPlaceholder(std::string_view element);

// The file a merge-field attachment value names. The value comes from
// source data, so it may only name a file in the folder of the source file,
// never a path: a value holding "/", "\", a NUL or another control character,
// or that is "." or "..", raises orvx::Error 32009, and so does a file there
// that is no regular file inside that folder once links are followed. CSV and spreadsheet
// values lose one pair of enclosing double quotes; trailing blanks go.
// std::nullopt for a value that is empty then.
std::optional<std::string> attachmentFromValue(const TemplateRecord& t, std::string_view value,
                                               bool rowSource);

// The attachment pre-pass of a merge-field attachment list over the whole
// source. 1 when a file is missing, with `missing` set to the first missing
// file (table and CSV sources) or to the missing file of the last row that
// had one (spreadsheet); a source that cannot be read through also gives 1,
// with the value in hand. 0 with `missing` empty when every file exists.
// Values that name a path are passed over here; the build refuses their
// mails. For a table source `records` is the source's record set, moved
// back to its first row afterwards.
std::uint8_t F_CheckAttachFiles(const TemplateRecord& t, platform::db::Recordset* records,
                                std::string& missing);

}  // namespace orvx::sending
