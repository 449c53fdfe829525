// The export of sorting formats and merge templates.
#include "template_editor/settings_export.h"

#include <exception>
#include <filesystem>

#include "base/paths.h"
#include "core/rows.h"
#include "platform/jcode/jcode.h"

namespace orvx::template_editor {

using core::FieldRow;
using core::SendTmplRow;
using core::SiwakeRow;
using platform::db::Database;

// Names are collected row by row. An exception from opening or reading shows its message, and the
// names read before it are returned.
std::vector<std::string> S_SetFormatList(Database& db, Interaction& ui) {
    std::vector<std::string> names;
    try {
        for (auto rs = db.openRecordset("SELECT [FMT_NAME] FROM [SIWAKE]"); !rs.eof();
             rs.moveNext())
            names.push_back(rs.text("FMT_NAME"));
    } catch (const std::exception& e) {
        ui.notify(e.what(), kExportCaption, Icon::Critical);
    }
    return names;
}

// For formats A and B this gives the header, TDEF SIWAKE, TDEF FIELD, FH A with A's FD lines, then
// FH B with B's. The TDEF lines are written even when no row matches, for example a chosen name of
// "".
std::vector<std::string> exportLines(Database& db, const ExportRequest& request,
                                     const ProgramVersion& version, Clock::time_point now) {
    std::vector<std::string> lines;
    lines.push_back(S_WriteHeader(version, now));
    if (request.mode == ExportMode::Formats) {
        const auto formats =
            request.all ? core::selectRows<SiwakeRow>(db, "ORDER BY [FMT_NAME]")
                        : core::selectRows<SiwakeRow>(db, "WHERE [FMT_NAME] = ?1", {request.name});
        lines.push_back(S_WriteTableDef<SiwakeRow>(db));
        lines.push_back(S_WriteTableDef<FieldRow>(db));
        for (const SiwakeRow& format : formats) {
            lines.push_back(dataLine("FH", format));
            // Each format's items are selected by that format's own FMT_NAME, so every FD line
            // follows its FH line.
            for (const FieldRow& item : core::selectRows<FieldRow>(
                     db, "WHERE [FMT_NAME] = ?1 ORDER BY [ORD]", {format.FMT_NAME}))
                lines.push_back(dataLine("FD", item));
        }
    } else {
        const auto templates =
            request.all
                ? core::selectRows<SendTmplRow>(db, "ORDER BY [TEMPLATE_ID]")
                : core::selectRows<SendTmplRow>(db, "WHERE [TEMPLATE_ID] = ?1", {request.name});
        lines.push_back(S_WriteTableDef<SendTmplRow>(db));
        for (const SendTmplRow& t : templates) lines.push_back(dataLine("TD", t));
    }
    return lines;
}

// An FH or TD line starts a new entry named by its decoded second field, and later FD lines count
// toward it. Other kinds, the header and TDEF, are passed over. An entry is listed once, when the
// first of its lines changes in a code page 932 round trip in any column.
std::vector<std::string> entriesChangedByCodePage(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    std::string entry;
    bool listed = false;
    for (const std::string& line : lines) {
        const std::string_view kind = std::string_view(line).substr(0, line.find(','));
        if (kind == "FH" || kind == "TD") {
            std::vector<std::string> fields = splitExchangeFields(line, 2);
            S_DecodeValues(fields);
            // A line without a comma yields one field, so the entry is named "".
            entry = fields.size() > 1 ? fields[1] : std::string();
            listed = false;
        } else if (kind != "FD") {
            continue;
        }
        if (!listed && jcode::throughCp932(line) != line) {
            names.push_back(entry);
            listed = true;
        }
    }
    return names;
}

namespace {

// The request is taken by value so the mode can be set without changing the caller's request.
std::uint8_t exportAs(ExportMode mode, Database& db, ExportRequest request, Clock& clock,
                      Interaction& ui, const ProgramVersion& version) {
    request.mode = mode;
    try {
        // The clock is read once, for the header's time.
        const std::vector<std::string> lines = exportLines(db, request, version, clock.now());
        writeExchangeFile(request.path, lines);
        // The file holds code page 932, which other installations read; the
        // operator learns which entries it could not carry exactly.
        const std::vector<std::string> changed = entriesChangedByCodePage(lines);
        if (!changed.empty()) {
            std::string text =
                "次の設定には出力ファイルで表せない文字があるため、近い文字または「?」に置き換えて"
                "出力しました。";
            for (const std::string& name : changed) text += "\r\n" + name;
            ui.notify(text, kExportCaption, Icon::Exclamation);
        }
        return 1;
    } catch (const std::exception& e) {
        ui.notify(e.what(), kExportCaption, Icon::Critical);
        return 0;
    }
}

}  // namespace

std::uint8_t F_ExportFormats(Database& db, const ExportRequest& request, Clock& clock,
                             Interaction& ui, const ProgramVersion& version) {
    return exportAs(ExportMode::Formats, db, request, clock, ui, version);
}

std::uint8_t F_ExportTemplates(Database& db, const ExportRequest& request, Clock& clock,
                               Interaction& ui, const ProgramVersion& version) {
    return exportAs(ExportMode::Templates, db, request, clock, ui, version);
}

bool S_ExportCommand(Database& db, const ExportRequest& request, Clock& clock, Interaction& ui,
                     const ProgramVersion& version) {
    // The existing file stays until the new one replaces it.
    if (F_FileExists(toSlashes(request.path)) &&
        ui.ask(request.path + " が存在しますが上書きしますか？", kExportCaption, Buttons::YesNo,
               kNo, Icon::None) != kYes)
        return false;
    // Either wrapper sets the mode again to match its own name before exporting.
    const std::uint8_t ok = request.mode == ExportMode::Formats
                                ? F_ExportFormats(db, request, clock, ui, version)
                                : F_ExportTemplates(db, request, clock, ui, version);
    return ok == 1;
}

core::FileDialogRequest exchangeDialogRequest(const std::string& currentPath,
                                              const std::string& title) {
    core::FileDialogRequest r;
    r.title = title;
    // ".ov4" without its dot, "ov4"; filterIndex 1 picks the first filter pair of kExchangeFilter.
    r.defaultExt = std::string(kExchangeExtension).substr(1);
    r.filter = kExchangeFilter;
    r.filterIndex = 1;
    r.hideReadOnly = true;
    if (!currentPath.empty()) {
        r.initDir = F_GetFolderName(currentPath);
        r.fileName = F_GetFileName(currentPath);
        // A bare name has no separator: it is the name itself.
        if (r.initDir.empty() && r.fileName.empty()) r.fileName = currentPath;
    } else {
        std::error_code ec;
        // The error_code form does not throw: if the current folder cannot be read, initDir is "".
        r.initDir = std::filesystem::current_path(ec).string();
    }
    return r;
}

std::string S_ChooseExportPath(core::FileDialog& dialog, const std::string& currentPath) {
    std::string chosen;
    try {
        chosen = dialog.showSave(exchangeDialogRequest(currentPath, "出力先"));
    } catch (const std::exception&) {
        return {};
    }
    // An empty result means nothing was chosen and is returned as it is, since the extension rule
    // would turn it into ".ov4".
    return chosen.empty() ? chosen : F_WithExchangeExtension(chosen);
}

}  // namespace orvx::template_editor
