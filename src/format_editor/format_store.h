#pragma once
// Loading, saving and deleting a sorting format: its SIWAKE row and its
// FIELD rows. A save and a delete are one transaction each; a failure rolls
// everything back and is reported, so the editor keeps the edits.
#include <optional>
#include <string>
#include <vector>

#include "base/interaction.h"
#include "format_editor/format_model.h"
#include "format_editor/item_grid.h"
#include "platform/db/database.h"

namespace orvx::format_editor {

// The names of all formats, sorted as the format list shows them (letter
// case ignored).
std::vector<std::string> formatNames(platform::db::Database& db);

// True when the mail table holds any mail.
bool hasReceivedMail(platform::db::Database& db);

struct LoadedFormat {
    ConditionValues values;
    // The FIELD rows in ORD order.
    std::vector<GridRow> rows;
};

// S_LoadFormat: the format of that name (letter case ignored) as the two
// pages show it; std::nullopt when there is none. A stored output path that
// begins with "%" is expanded and written back into the row at once. The
// table list of a database output is read (its failure and a stored table
// that the database lacks are reported through `ui` under the condition
// page's caption). Throws when the row cannot be read or its output kind is
// not 1 to 3.
std::optional<LoadedFormat> S_LoadFormat(platform::db::Database& db, const std::string& name,
                                         Interaction& ui);

enum class SaveOutcome { Saved, Refused, Failed };
struct SaveResult {
    SaveOutcome outcome = SaveOutcome::Failed;
    bool isNew = false;  // the format had no row before
};

// Stores the format: its SIWAKE row from the page and one FIELD row per item
// of the grid, replacing the old ones, in one transaction. Repeat rows of a
// CSV or workbook output that do not stand together are refused; any error
// rolls back and is shown (critical icon, "仕訳設定"). After the commit a new
// output database is created when the page asks for one (asking before an
// existing file is replaced).
SaveResult saveFormat(platform::db::Database& db, const ConditionValues& page, const ItemGrid& grid,
                      Interaction& ui);

enum class DeleteOutcome { Deleted, NotFound, Failed };

// Deletes the format's SIWAKE row and all its FIELD rows in one transaction.
DeleteOutcome deleteFormat(platform::db::Database& db, const std::string& name, Interaction& ui);

}  // namespace orvx::format_editor
