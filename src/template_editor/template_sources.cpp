#include "template_editor/template_sources.h"

#include "base/text.h"
#include "core/column_names.h"
#include "core/db_helpers.h"
#include "core/spreadsheet.h"
#include "platform/workbook/workbook.h"

namespace orvx::template_editor {

using platform::db::Database;

int F_GetTableKind(Database& db, const std::string& name) {
    const std::string wanted = asciiLower(name);
    for (const std::string& t : db.tableNames())
        if (asciiLower(t) == wanted) return 2;
    for (const std::string& q : db.queryNames())
        if (asciiLower(q) == wanted) return 1;
    return 0;
}

bool F_HasPrimaryKey(Database& db, const std::string& name) {
    try {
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
        type = 0;
    }
    return conditionTypeOfField(type);
}

std::optional<SheetSource> readSheetSource(const std::string& path, const std::string& sheet,
                                           Interaction& ui) {
    platform::workbook::Workbook book;
    if (!core::F_OpenBook(path, book, 1, ui)) return std::nullopt;
    SheetSource s;
    book.setCurrentSheet(book.sheetIndex(sheet));
    core::S_GetMaxData(book, s.lastColumn, s.lastRow);
    for (std::int32_t c = 0; c <= s.lastColumn; ++c) s.titles.push_back(book.cellText(c, 0));
    book.close(false);
    return s;
}

std::vector<std::string> sheetItems(const std::vector<std::string>& titles, bool tout) {
    if (tout) return titles;
    std::vector<std::string> letters;
    for (std::size_t i = 0; i < titles.size(); ++i)
        letters.push_back(core::F_ColumnName(static_cast<std::int32_t>(i + 1)));
    return letters;
}

std::string mergeFieldText(const std::string& name) { return "<@" + name + "@>"; }

}  // namespace orvx::template_editor
