#pragma once
// The database-table writer of the sorting run: one record of the output
// table per mail, its columns named by the format's item definitions, and
// the capture of the primary-key values that a duplicate-key overwrite
// looks the existing record up by.
#include <string>
#include <vector>

#include "platform/db/database.h"
#include "sorting/engine.h"
#include "sorting/sort_policy.h"

namespace orvx::sorting {

// Cuts the body into items and stores them in the pending record of `out`
// (a new record, or an existing one being overwritten). Does not save the
// record. Reports through bytSiwakeErr and bytSkip; fills the captured values
// of strKeys.
void S_SiwakeMdb(SortingEngine& engine, const core::MailDataRow& mail, platform::db::Recordset& out,
                 const std::string& body, const RunDialog& dialog);

// Reads the primary key of `table` in the database attached as `schema`
// into `keys` (field name, type code, empty value). True when the table has
// one; any failure gives false and an empty list, without a message.
bool F_GetPrimaryKey(platform::db::Database& db, const std::string& schema,
                     const std::string& table, std::vector<KeyField>& keys);

}  // namespace orvx::sorting
