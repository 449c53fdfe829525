#pragma once
// The merge template as the build and the session use it: one SENDTMPL row
// joined with the columns of its sending ACCOUNT row.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/rows.h"
#include "platform/db/database.h"

namespace orvx::sending {

// Kinds of data source (DB_OR_CSV).
enum SourceKind : std::int64_t { kSourceTable = 1, kSourceCsv = 2, kSourceSheet = 3 };

// The template columns (as stored) and the account columns of the join,
// named as the columns. PASSWD is the stored (encrypted) form; only a login
// decrypts it.
struct TemplateRecord : core::SendTmplRow {
    std::int64_t ACC_ENABLED = 0;  // ACCOUNT.ENABLED
    std::string SENDMAIL_ID;
    std::string SIMEI;
    std::string POP3_SERVER;
    std::string SMTP_SERVER;
    std::string LOGIN_NAME;
    std::string PASSWD;
    std::int64_t POP_BEFORE_SMTP = 0;
    std::int64_t RAS_OR_LAN = 0;
    std::string RAS_ENTRY;
    std::int64_t RAS_CAUTION = 0;
    std::int64_t RAS_HANGUP = 0;
    std::int64_t SMTP_AUTH = 0;
};

// Every text empty and every number 0.
void S_ClearTemplateRecord(TemplateRecord& record);

// The line that puts a message about a template's data source in its place:
// "テンプレート(" TEMPLATE_ID ")、データ(" SEND_DATA ")" and CR LF, so that a
// locked or unusable source is found among several templates.
std::string sourceLead(const TemplateRecord& t);

// The join of a template with its account; `where` is appended after the
// join condition (" AND ..."), its values bound from `params`. Rows come in
// the order the data store returns them. A template whose account row is
// missing is not selected.
std::vector<TemplateRecord> selectTemplateRecords(platform::db::Database& db,
                                                  std::string_view where = {},
                                                  const platform::db::Params& params = {});

// Loads the template `templateId` into `record`. False (and the record
// emptied) when there is no such template or its account row is missing.
// With `expandSendData` a SEND_DATA that begins with "%" is expanded through
// the settings (F_ExpandSettingPath, then the long form when the file
// exists), and every template that stored the same text is rewritten with
// the result.
bool S_ReadTemplateRecord(platform::db::Database& db, const std::string& templateId,
                          TemplateRecord& record, bool expandSendData);

}  // namespace orvx::sending
