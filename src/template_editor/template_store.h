#pragma once
// The SENDTMPL row of the template editor: reading it for the pages, the
// stored data path expanded once on loading, saving the pages' values as one
// row in one transaction, and deleting a row. Template IDs compare without
// regard to case, as the key column does. Errors of the data store reach the
// caller.
#include <optional>
#include <string>

#include "core/rows.h"
#include "platform/db/database.h"
#include "template_editor/template_values.h"

namespace orvx::template_editor {

// The row of the template, or nothing when there is none.
std::optional<core::SendTmplRow> readTemplateRow(platform::db::Database& db,
                                                 const std::string& templateId);

// The path the pages show for a stored SEND_DATA. A path that begins with
// "%" has its setting name expanded (F_ExpandSettingPath; the long form when
// the file exists); when that gives a path, it is written into the row at
// once, so the row holds the expanded path from then on. Any other path is
// shown as stored.
std::string loadedSendData(platform::db::Database& db, core::SendTmplRow& row);

// Saves the pages under `values.pattern.templateId` in one transaction: the
// row of that ID (case ignored) is overwritten, keeping its stored ID and
// BCC_OPTION; without one a new row is added. Returns true when the row is
// new. On an error nothing is written.
bool saveTemplate(platform::db::Database& db, const TemplateValues& values);

// Deletes the template's row (case ignored); no other table is touched.
void deleteTemplate(platform::db::Database& db, const std::string& templateId);

}  // namespace orvx::template_editor
