/*
 * Finds, for the exit check, the first enabled NOTSENT template whose source still holds a record
 * that passes its conditions, and asks the operator whether to leave. A table source is judged by
 * running the template's source query and seeing whether it returns a row. Other sources are read
 * row by row until one is not excluded. Errors end the check with 0, so a failure here cannot keep
 * the operator in.
 */
#include "sending/unsent_check.h"

#include <vector>

#include "base/paths.h"
#include "core/db_helpers.h"
#include "core/settings.h"
#include "sending/data_source.h"
#include "sending/send_errors.h"
#include "sending/template_record.h"

namespace orvx::sending {

namespace db = platform::db;

namespace {

// What one template's source holds.
enum class Unsent { None, Found, End };

// End means the check must stop: either the query could not be built (the error is shown) or the
// recordset could not be opened.
Unsent tableHasRecords(const TemplateRecord& t, Interaction& ui, Clock& clock) {
    db::Database source = db::Database::open(t.SEND_DATA);
    db::Params params;
    std::string sql;
    try {
        sql = sourceQuery(source, t, params, clock);
    } catch (const Error& e) {
        ui.notify(e.description(), std::string(kNotSentTitle), Icon::Critical);
        return Unsent::End;
    }
    db::Recordset rs;
    if (!core::F_OpenRecordset(source, rs, sql, std::string(kNotSentTitle), ui, params))
        return Unsent::End;
    return rs.eof() ? Unsent::None : Unsent::Found;
}

bool rowsHaveRecords(const TemplateRecord& t) {
    // A missing file counts as having nothing to send, so the template is passed over.
    if (!F_FileExists(t.SEND_DATA)) return false;
    RowSource rows(t);
    RowValues values;
    std::int64_t row = 0;
    while (rows.next(values, row))
        if (!F_RowExcluded(t, values, rows.titles())) return true;
    return false;
}

}  // namespace

std::uint8_t F_CheckNotSent(db::Database& gDB, Interaction& ui, Clock& clock,
                            std::string& templateId) {
    try {
        std::vector<std::string> ids;
        // All the ids are read first, and this recordset closes before any template is read.
        for (auto rs = gDB.openRecordset(
                 "SELECT [TEMPLATE_ID] FROM [SENDTMPL] WHERE [ENABLED] = 1 AND [NOTSENT] = 1");
             !rs.eof(); rs.moveNext())
            ids.push_back(rs.text("TEMPLATE_ID"));

        for (const std::string& id : ids) {
            std::vector<TemplateRecord> found =
                selectTemplateRecords(gDB, " AND [SENDTMPL].[TEMPLATE_ID] = ?1", {id});
            // A template without its account row cannot be read: the check ends.
            if (found.empty()) return 0;
            TemplateRecord& t = found.front();
            // Only the local copy is expanded; nothing is written back.
            t.SEND_DATA = core::expandStoredPath(t.SEND_DATA);

            const bool table = t.DB_OR_CSV == kSourceTable;
            if (table) {
                const Unsent u = tableHasRecords(t, ui, clock);
                if (u == Unsent::End) return 0;
                if (u == Unsent::None) continue;
            } else if (!rowsHaveRecords(t)) {
                continue;
            }
            // templateId is written before the question, so it names the asked template whatever
            // the answer.
            templateId = id;
            const int answer =
                ui.ask("未送信のテンプレート(" + id + ")があります。\r\n終了しますか？",
                       std::string(kNotSentTitle), Buttons::YesNo, kYes, Icon::None);
            if (answer == kNo) return 1;
            if (table) return 0;
        }
    } catch (const std::exception&) {
        // Nothing of the check may keep the operator from leaving.
    }
    return 0;
}

}  // namespace orvx::sending
