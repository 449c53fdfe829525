#pragma once
// The export of sorting formats or merge templates to a settings exchange
// file, as the export dialog runs it: all of them or one chosen by name,
// written through a temporary file that replaces the target only when it is
// complete.
#include <cstdint>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/interaction.h"
#include "core/file_dialog.h"
#include "platform/db/database.h"
#include "template_editor/exchange_file.h"

namespace orvx::template_editor {

inline constexpr char kExportCaption[] = "仕訳設定・差込ﾃﾝﾌﾟﾚｰﾄ出力";

enum class ExportMode : std::uint8_t { Formats = 0, Templates = 1 };

struct ExportRequest {
    ExportMode mode = ExportMode::Formats;
    bool all = true;   // "全て"; false: only `name` ("指定")
    std::string name;  // the chosen format or template ("" when none is chosen)
    std::string path;  // the file to write
};

// Every FMT_NAME of SIWAKE (Null as ""). An error shows its description
// under the export caption; the names read so far are returned.
std::vector<std::string> S_SetFormatList(platform::db::Database& db, Interaction& ui);

// The lines of an export: the header, the "TDEF" lines, then for formats an
// "FH" line per format followed by its "FD" lines by ORD, for templates a
// "TD" line per template; all of them ordered by name, or the one named.
// Errors reach the caller.
std::vector<std::string> exportLines(platform::db::Database& db, const ExportRequest& request,
                                     const ProgramVersion& version, Clock::time_point now);

// The names of the entries (formats with their items, templates) whose
// lines code page 932 cannot carry exactly, in the order of the lines.
std::vector<std::string> entriesChangedByCodePage(const std::vector<std::string>& lines);

// Write the formats (templates) of the request to its file: 1 on success,
// 0 after an error, which has been shown under the export caption; a file
// that was there before is then left as it was.
std::uint8_t F_ExportFormats(platform::db::Database& db, const ExportRequest& request, Clock& clock,
                             Interaction& ui, const ProgramVersion& version = programVersion());
std::uint8_t F_ExportTemplates(platform::db::Database& db, const ExportRequest& request,
                               Clock& clock, Interaction& ui,
                               const ProgramVersion& version = programVersion());

// The export command: when the file exists, asks whether to overwrite it
// (No ends the command), then exports by the request's mode. True when the
// export succeeded and the dialog closes.
bool S_ExportCommand(platform::db::Database& db, const ExportRequest& request, Clock& clock,
                     Interaction& ui, const ProgramVersion& version = programVersion());

// The file dialog's request of both exchange dialogs: the folder and name
// of the current path (or the current folder and no name), the exchange
// filter and extension, the given title.
core::FileDialogRequest exchangeDialogRequest(const std::string& currentPath,
                                              const std::string& title);

// The export's save dialog ("出力先"): the chosen path with ".ov4" made its
// extension (F_WithExchangeExtension); "" when nothing was chosen or the
// dialog failed.
std::string S_ChooseExportPath(core::FileDialog& dialog, const std::string& currentPath);

}  // namespace orvx::template_editor
