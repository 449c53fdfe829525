/*
 * Reads what the pattern page needs from a template's data source. The database helpers open the
 * file for each call and close it again; table kind and primary key decide whether a sent mark is
 * allowed, since only a table (kind 2) with a key qualifies. CSV and sheet sources go through
 * sending::RowSource, built from a TemplateRecord that holds only the source fields, so the item
 * names match the columns the merge build reads.
 */
#include "template_editor/template_sources.h"

#include "base/text.h"
#include "core/column_names.h"
#include "core/db_helpers.h"
#include "platform/workbook/workbook.h"
#include "sending/data_source.h"
#include "sending/send_errors.h"

namespace orvx::template_editor {

using platform::db::Database;

int F_GetTableKind(Database& db, const std::string& name) {
    const std::string wanted = asciiLower(name);
    // Tables are searched before views, so a name found in both lists gives 2.
    for (const std::string& t : db.tableNames())
        if (asciiLower(t) == wanted) return 2;
    for (const std::string& q : db.queryNames())
        if (asciiLower(q) == wanted) return 1;
    return 0;
}

bool F_HasPrimaryKey(Database& db, const std::string& name) {
    try {
        // A view is not in hasTable's answer, so it gives false before any key is read.
        if (!db.hasTable(name)) return false;
        const std::optional<std::string> stored = db.findTableOrQuery(name);
        return stored && db.primaryKey(*stored).has_value();
    } catch (const std::exception&) {
        return false;
    }
}

TableSource readTableSource(const std::string& path, const std::string& table) {
    Database db = Database::open(path);
    TableSource s;
    core::S_GetFieldNames(db, table, s.fields);
    s.tableKind = F_GetTableKind(db, table);
    // Views never reach F_HasPrimaryKey, because kind 2 is required first.
    s.sentMarkAllowed = s.tableKind == 2 && F_HasPrimaryKey(db, table);
    db.close();
    return s;
}

int conditionTypeOfField(std::int32_t fieldType) {
    switch (fieldType) {
        case 1:
            return 3;
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 20:
        case 21:
            return 1;
        case 8:
            return 2;
        default:
            return 0;
    }
}

int conditionTypeOfField(const std::string& path, const std::string& table,
                         const std::string& field) {
    std::int32_t type = 0;
    try {
        Database db = Database::open(path);
        type = core::F_GetFieldType(db, table, field);
        db.close();
    } catch (const std::exception&) {
        // Any failure to open the file or read the field gives type 0, which maps to text.
        type = 0;
    }
    return conditionTypeOfField(type);
}

namespace {
// The titles of a row source without the empty element 0.
std::vector<std::string> columnTitles(const sending::RowSource& source) {
    const sending::RowValues& t = source.titles();
    // Element 0 is dropped; the empty guard keeps begin() + 1 from passing end().
    return std::vector<std::string>(t.begin() + (t.empty() ? 0 : 1), t.end());
}
}  // namespace

std::vector<std::string> csvItems(const std::string& path) {
    sending::TemplateRecord t;
    t.DB_OR_CSV = sending::kSourceCsv;
    t.SEND_DATA = path;
    return columnTitles(sending::RowSource(t));
}

std::optional<SheetSource> readSheetSource(const std::string& path, const std::string& sheet,
                                           Interaction& ui) {
    sending::TemplateRecord t;
    t.DB_OR_CSV = sending::kSourceSheet;
    t.SEND_DATA = path;
    t.SEND_TABLE = sheet;
    try {
        // UsedRange limits the titles and lastRow to the sheet's used area.
        sending::RowSource source(t, sending::SheetRows::UsedRange);
        return SheetSource{columnTitles(source), source.lastRow()};
    } catch (const std::exception& e) {
        const sending::ErrorInfo info = sending::errorInfo(e);
        // A missing sheet or bad sheet index is rethrown for the caller; other errors are shown
        // and give std::nullopt.
        if (info.number == platform::workbook::kErrNoSuchSheet ||
            info.number == platform::workbook::kErrSheetIndex)
            throw;
        ui.notify(info.description, "MS Excel", Icon::Information);
        return std::nullopt;
    }
}

std::vector<std::string> sheetItems(const std::vector<std::string>& titles, bool tout) {
    if (tout) return titles;
    std::vector<std::string> letters;
    for (std::size_t i = 0; i < titles.size(); ++i)
        letters.push_back(core::F_ColumnName(static_cast<std::int32_t>(i + 1)));
    return letters;
}

// "Name" gives "<@Name@>".
std::string mergeFieldText(const std::string& name) { return "<@" + name + "@>"; }

}  // namespace orvx::template_editor
