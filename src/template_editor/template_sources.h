#pragma once
// What the pattern page reads of a template's data source: the fields of a
// table or view of a database file (with whether it can take a sent mark),
// the condition type a field suggests, the titles and used rows of a sheet,
// the item list a sheet gives, and the merge-field menu built from an item
// list.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/interaction.h"
#include "platform/db/database.h"

namespace orvx::template_editor {

// F_GetTableKind: 2 when `name` is a table of the database, 1 when it is a
// view (a query), 0 when neither; names compared without case.
int F_GetTableKind(platform::db::Database& db, const std::string& name);
// F_HasPrimaryKey: true when the table has a primary key; false for a view,
// a missing table and on any error.
bool F_HasPrimaryKey(platform::db::Database& db, const std::string& name);

// A table or view chosen as the source.
struct TableSource {
    std::vector<std::string> fields;  // the item list, in stored order
    int tableKind = 0;                // F_GetTableKind
    // A sent mark needs a table with a primary key: a view or a table
    // without one cannot be marked.
    bool sentMarkAllowed = false;
};
// Opens the database file and reads the table or view. Errors of the data
// store reach the caller.
TableSource readTableSource(const std::string& path, const std::string& table);

// The condition type (list position: 0 text, 1 number, 2 date, 3 yes/no) of
// a classic field type code: 1 yes/no, 2 to 7, 20 and 21 number, 8 date,
// any other text.
int conditionTypeOfField(std::int32_t fieldType);
// The condition type a field of a table or view of the database file
// suggests (text when the file, table or field cannot be read).
int conditionTypeOfField(const std::string& path, const std::string& table,
                         const std::string& field);

// The item names of a CSV file: the fields of its first line, as the merge
// build reads its columns (so item n is column n + 1 of the data lines).
// A missing or unreadable file raises orvx::Error (32001, 32002).
std::vector<std::string> csvItems(const std::string& path);

// A sheet chosen as the source: the texts of its first row, one per used
// column, and its last used row (1-based, 0 for an empty sheet), as the
// merge build reads them.
struct SheetSource {
    std::vector<std::string> titles;
    std::int64_t lastRow = 0;
    bool empty() const { return titles.empty(); }
};
// Reads the sheet of the workbook. A book that cannot be opened has shown
// its message (title "MS Excel") and gives nothing; a sheet the book does
// not have reaches the caller.
std::optional<SheetSource> readSheetSource(const std::string& path, const std::string& sheet,
                                           Interaction& ui);
// The item list of a sheet: the titles with `tout`, else the column letters
// of the same columns ("A", "B", ...).
std::vector<std::string> sheetItems(const std::vector<std::string>& titles, bool tout);

// The merge-field menu's caption when no item list has been read.
inline constexpr char kMergeMenuPlaceholder[] = "ﾌｨｰﾙﾄﾞ名";
// The placeholder a merge-field menu entry inserts: "<@" name "@>".
std::string mergeFieldText(const std::string& name);

}  // namespace orvx::template_editor
