#pragma once
// The import of a settings exchange file: its sorting formats (with their
// items) and merge templates are added to the data store in one
// transaction, and for each one that exists already the operator chooses to
// overwrite it, register it under another name or skip it. The transaction
// is committed only when the whole file has been read; any error, a file
// that is not an exchange file and a file that was cut short leave the data
// store as it was.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/interaction.h"
#include "core/file_dialog.h"
#include "core/shutdown.h"
#include "platform/db/database.h"

namespace orvx::template_editor {

inline constexpr char kImportCaption[] = "仕訳設定・差込ﾃﾝﾌﾟﾚｰﾄ取込";

// The input box that asks for a new name: the typed text, std::nullopt when
// the operator cancelled.
using InputBoxFn =
    std::function<std::optional<std::string>(const std::string& prompt, const std::string& title)>;

// 1 when the file's first line is a valid header: exactly three fields, the
// first "Orvelle4" (case matters). Throws orvx::Error when the file cannot
// be read or is empty.
std::uint8_t F_CheckHeader(const std::string& path);

// Imports the file into the data store inside the caller's transaction: 1
// when the file was read to its end, 0 after a refused header or an error,
// both shown under the import caption (the caller then rolls back).
std::uint8_t F_ImportFile(platform::db::Database& db, const std::string& path, Interaction& ui,
                          const InputBoxFn& inputBox);

// The import command: refused while the automatic check or another job
// runs; a missing file is reported; otherwise the import runs in one
// transaction with the main window's busy flag set, so the automatic check
// waits for it. True when the import was committed and the dialog closes.
bool S_ImportCommand(platform::db::Database& db, const std::string& path, core::ClientHost& host,
                     Interaction& ui, const InputBoxFn& inputBox);

// The import's open dialog ("取込"): the chosen path, "" when nothing was
// chosen or the dialog failed.
std::string S_ChooseImportPath(core::FileDialog& dialog, const std::string& currentPath);

}  // namespace orvx::template_editor
