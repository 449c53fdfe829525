/*
 * Reads merge templates joined with their sending account. selectTemplateRecords runs one fixed
 * join query with the caller's extra condition appended and turns each row into a TemplateRecord
 * through readRecord. S_ReadTemplateRecord takes the first row for one template id. When asked, it
 * also expands a SEND_DATA beginning with "%" into a path and writes that path back to every
 * template that stored the same text.
 */
#include "sending/template_record.h"

#include "base/paths.h"
#include "core/settings.h"

namespace orvx::sending {

namespace db = platform::db;

namespace {

// The account's ENABLED is renamed ACC_ENABLED so that it does not collide with the template's own
// ENABLED from [SENDTMPL].*. The WHERE clause comes last, so a caller's condition must begin with
// " AND".
constexpr std::string_view kJoin =
    "SELECT [SENDTMPL].*, [ACCOUNT].[SENDMAIL_ID], [ACCOUNT].[SIMEI], "
    "[ACCOUNT].[POP3_SERVER], [ACCOUNT].[SMTP_SERVER], [ACCOUNT].[LOGIN_NAME], "
    "[ACCOUNT].[PASSWD], [ACCOUNT].[POP_BEFORE_SMTP], [ACCOUNT].[RAS_OR_LAN], "
    "[ACCOUNT].[RAS_ENTRY], [ACCOUNT].[RAS_CAUTION], [ACCOUNT].[RAS_HANGUP], "
    "[ACCOUNT].[ENABLED] AS ACC_ENABLED, [ACCOUNT].[SMTP_AUTH] FROM [SENDTMPL], [ACCOUNT] "
    "WHERE [SENDTMPL].[ACCOUNT_ID] = [ACCOUNT].[ACCOUNT_ID]";

void readRecord(const db::Recordset& rs, TemplateRecord& r) {
    // Clearing first means that any field this row does not set starts empty or 0.
    S_ClearTemplateRecord(r);
    core::readRow<core::SendTmplRow>(rs, r);
    // The account's columns of the join (ENABLED there is the template's; the
    // account's comes as ACC_ENABLED).
    const core::AccountRow account = core::readRow<core::AccountRow>(rs);
    r.ACC_ENABLED = static_cast<std::int64_t>(rs.field("ACC_ENABLED").number());
    r.SENDMAIL_ID = account.SENDMAIL_ID;
    r.SIMEI = account.SIMEI;
    r.POP3_SERVER = account.POP3_SERVER;
    r.SMTP_SERVER = account.SMTP_SERVER;
    r.LOGIN_NAME = account.LOGIN_NAME;
    r.PASSWD = account.PASSWD;
    r.POP_BEFORE_SMTP = account.POP_BEFORE_SMTP;
    r.RAS_OR_LAN = account.RAS_OR_LAN;
    r.RAS_ENTRY = account.RAS_ENTRY;
    r.RAS_CAUTION = account.RAS_CAUTION;
    r.RAS_HANGUP = account.RAS_HANGUP;
    r.SMTP_AUTH = account.SMTP_AUTH;
}

}  // namespace

// Assigning a value-initialised record also resets the inherited SendTmplRow columns.
void S_ClearTemplateRecord(TemplateRecord& record) { record = TemplateRecord{}; }

std::string sourceLead(const TemplateRecord& t) {
    return "テンプレート(" + t.TEMPLATE_ID + ")、データ(" + t.SEND_DATA + ")\r\n";
}

// The caller's text is only appended to the query; its values reach the database through `params`,
// bound as ?1, ?2 and so on.
std::vector<TemplateRecord> selectTemplateRecords(db::Database& database, std::string_view where,
                                                  const db::Params& params) {
    std::string sql(kJoin);
    sql += where;
    std::vector<TemplateRecord> out;
    for (auto rs = database.openRecordset(sql, params); !rs.eof(); rs.moveNext()) {
        // Each row is added empty and then filled in place by readRecord.
        out.emplace_back();
        readRecord(rs, out.back());
    }
    return out;
}

bool S_ReadTemplateRecord(db::Database& database, const std::string& templateId,
                          TemplateRecord& record, bool expandSendData) {
    // If several rows match, only the first one is used.
    auto rows = selectTemplateRecords(database, " AND [SENDTMPL].[TEMPLATE_ID] = ?1", {templateId});
    if (rows.empty()) {
        S_ClearTemplateRecord(record);
        return false;
    }
    record = std::move(rows.front());
    // Example: a stored "%..." is replaced by the result of expandStoredPath. If that result is
    // empty, SEND_DATA stays empty, nothing is written back, and the function still returns true.
    if (expandSendData && !record.SEND_DATA.empty() && record.SEND_DATA.front() == '%') {
        // The stored text is kept because SEND_DATA is overwritten next, and the UPDATE needs the
        // old value to find the rows.
        const std::string stored = record.SEND_DATA;
        record.SEND_DATA = core::expandStoredPath(stored);
        if (!record.SEND_DATA.empty()) {
            // Every template that stored the same text reads an ordinary path
            // from now on. A failed write-back only means the next load
            // expands again.
            try {
                // This updates every SENDTMPL row holding the same stored text, not only this
                // template.
                database.execute("UPDATE [SENDTMPL] SET [SEND_DATA] = ?1 WHERE [SEND_DATA] = ?2",
                                 {record.SEND_DATA, stored});
            } catch (const std::exception&) {
            }
        }
    }
    return true;
}

}  // namespace orvx::sending
