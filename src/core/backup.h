#pragma once
// Backup and restore of the data store file from the File menu.
//
// A backup is a consistent copy of the open data store (mode 0600), written
// beside the chosen file and renamed over it only when complete. A restore
// copies the chosen file beside the data store, checks that copy (it must
// open as a database, hold the five tables by their exact names and pass the
// integrity check), settles the open editors' pending edits, closes the work
// windows and then puts the copy in place of the data store in one rename;
// the old file is kept until the restored one has been reopened, and comes
// back when that fails. A restore is refused (Retry, Cancel) while another
// program, such as a runner, has the data store open: it would go on
// writing to the replaced file.
#include <string>
#include <vector>

#include "core/file_dialog.h"
#include "base/interaction.h"
#include "core/shutdown.h"
#include "platform/db/database.h"

namespace orvx::core {

// Default name of a backup file.
inline constexpr char kBackupFileName[] = "Vobrel.dat";

// The five tables a restore file must hold, by their exact names.
const std::vector<std::string>& restoreTableNames();

// True when the database file at `path` (opened read-only) holds a table of
// each of the names, compared exactly. Errors reach the caller (orvx::Error).
bool F_CheckTables(const std::string& path, const std::vector<std::string>& names);

// The File menu's backup (index 0) and restore (index 1). Refused with a
// message while the automatic check or another job runs; sets the main
// window's backup-or-restore flag while it works.
void mnuBackUpSub_Click(int index, ClientHost& host, platform::db::Database& gDB,
                        FileDialog& dialog, Interaction& ui);

// Backs the data store up to a file the operator chooses.
void S_BackUp(platform::db::Database& gDB, FileDialog& dialog, Interaction& ui);
// Replaces the data store with a backup file the operator chooses.
void S_Restore(ClientHost& host, platform::db::Database& gDB, FileDialog& dialog, Interaction& ui);

}  // namespace orvx::core
