/*
 * Reads, saves and deletes SENDTMPL rows by template ID through parameterised SQL on the given
 * Database. readTemplateRow and saveTemplate share one SELECT by ID. saveTemplate runs the page
 * values through applyValues and writes the columns back through the recordset inside a
 * transaction. loadedSendData rewrites a stored "%" path both in the row and in the table once it
 * expands.
 */
#include "template_editor/template_store.h"

#include "base/paths.h"
#include "core/settings.h"

namespace orvx::template_editor {

using core::SendTmplRow;
using platform::db::Database;
using platform::db::Recordset;

namespace {
constexpr char kSelectRow[] = "SELECT * FROM [SENDTMPL] WHERE [TEMPLATE_ID] = ?";
}  // namespace

std::optional<SendTmplRow> readTemplateRow(Database& db, const std::string& templateId) {
    Recordset rs = db.openRecordset(kSelectRow, {templateId});
    if (rs.eof()) return std::nullopt;
    return core::readRow<SendTmplRow>(rs);
}

std::string loadedSendData(Database& db, SendTmplRow& row) {
    const std::string& stored = row.SEND_DATA;
    // An empty value, or one that does not begin with "%", needs no expansion and leaves the table
    // untouched.
    if (stored.empty() || stored.front() != '%') return stored;
    const std::string shown = core::expandStoredPath(stored);
    // An empty expansion returns before the UPDATE, so the "%" form stays stored for the next
    // load.
    if (shown.empty()) return shown;
    db.execute("UPDATE [SENDTMPL] SET [SEND_DATA] = ? WHERE [TEMPLATE_ID] = ?",
               {shown, row.TEMPLATE_ID});
    row.SEND_DATA = shown;
    return shown;
}

bool saveTemplate(Database& db, const TemplateValues& values) {
    platform::db::Transaction trans(db);
    Recordset rs = db.openRecordset(kSelectRow, {values.pattern.templateId});
    const bool isNew = rs.eof();
    SendTmplRow row;
    if (isNew) {
        rs.addNew();
        row.TEMPLATE_ID = values.pattern.templateId;
    } else {
        row = core::readRow<SendTmplRow>(rs);
        rs.edit();
    }
    applyValues(values, row);
    for (const auto& c : SendTmplRow::kColumns) {
        // BCC_OPTION is never written, and an existing row's ID keeps its stored spelling because
        // only a new row sets it.
        if (c.name == "BCC_OPTION" || (c.name == "TEMPLATE_ID" && !isNew)) continue;
        rs.set(c.name, core::columnValue(row, c));
    }
    rs.update();
    rs.close();
    // The commit comes only after the recordset has been updated and closed.
    trans.commit();
    return isNew;
}

void deleteTemplate(Database& db, const std::string& templateId) {
    db.execute("DELETE FROM [SENDTMPL] WHERE [TEMPLATE_ID] = ?", {templateId});
}

}  // namespace orvx::template_editor
