// The exit road of the client and the compaction of the data store file.
#include "core/shutdown.h"

#include "base/paths.h"
#include "core/settings.h"

namespace orvx::core {

using platform::db::Database;

int S_PendingEdits(ClientHost& host) {
    int answer = 0;
    for (PendingEditor e :
         {PendingEditor::SortingFormat, PendingEditor::MergeTemplate, PendingEditor::Account}) {
        if (!host.hasPendingEdits(e)) continue;
        answer = host.F_Update_batch(e, answer);
        if (answer == kCancel) return kCancel;
    }
    return answer;
}

bool mnuFileExit_Click(ClientHost& host) {
    if (host.jobRunning() || host.mailCheckRunning()) return false;
    return S_PendingEdits(host) != kCancel;
}

bool ExitRoad::MDIForm_QueryUnload(bool byProgram) {
    if (finished_) return true;
    if (host_.jobRunning() || host_.mailCheckRunning()) return false;
    if (!byProgram && S_PendingEdits(host_) == kCancel) return false;

    std::string templateId;
    if (host_.F_CheckNotSent(templateId)) {
        host_.showNotSent(templateId);
        return false;
    }

    finished_ = true;
    host_.S_AllFormUnload();
    if (autoDeleteMail && gDB_.isOpen()) {
        try {
            autoDeleteMail(gDB_, 1);
        } catch (...) {
            // The age rule reports nothing; the exit goes on.
        }
    }
    gDB_.close();
    S_CompactDatabase(toSlashes(F_GetSetting(SettingKind::DBPath, "")), ui_);
    return true;
}

bool S_CompactDatabase(const std::string& path, Interaction& ui) {
    if (path.empty()) return false;
    try {
        platform::db::OpenOptions options;
        // Another program (the runner) working on the file: leave it.
        options.busyTimeoutMs = 500;
        Database db = Database::open(path, options);
        db.compact();
        db.close();
        return true;
    } catch (const orvx::Error& e) {
        if (e.number() == platform::db::kErrTableLocked) return false;
        ui.notify("MDBの最適化に失敗しました。", "Orvelle4", Icon::Critical);
        return false;
    }
}

}  // namespace orvx::core
