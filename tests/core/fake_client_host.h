#pragma once
// A main window stand-in for the exit, backup and restore tests: editors with
// or without unsaved edits whose settling windows ask through a scripted
// interaction, an unsent check with a fixed result, and a record of what was
// asked of it.
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "core/file_dialog.h"
#include "base/interaction.h"
#include "core/shutdown.h"

namespace orvx::test {

class FakeClientHost : public core::ClientHost {
  public:
    explicit FakeClientHost(Interaction& ui) : ui_(ui) {}

    bool busy = false;
    bool mailCheck = false;
    std::map<core::PendingEditor, bool> pending;  // editor -> has edits
    std::map<core::PendingEditor, int> saved;     // editor -> saves
    std::vector<int> answersGiven;                // the answer each window was handed
    std::string unsentTemplate;                   // non-empty: the check stops the exit
    std::vector<std::string> shownNotSent;
    int unsentChecks = 0;
    int unloads = 0;
    int mailCheckResets = 0;
    std::vector<bool> backupFlags;

    bool jobRunning() override { return busy; }
    bool mailCheckRunning() override { return mailCheck; }
    bool hasPendingEdits(core::PendingEditor e) override { return pending[e]; }
    int F_Update_batch(core::PendingEditor e, int answer) override {
        answersGiven.push_back(answer);
        if (answer == 0)
            answer = ui_.ask("未更新のデータを更新しますか？", "未更新データ", Buttons::YesNoCancel,
                             kYes);
        if (answer == kYes) ++saved[e];
        return answer;
    }
    bool F_CheckNotSent(std::string& templateId) override {
        ++unsentChecks;
        templateId = unsentTemplate;
        return !unsentTemplate.empty();
    }
    void showNotSent(const std::string& templateId) override { shownNotSent.push_back(templateId); }
    void S_AllFormUnload() override { ++unloads; }
    void setBackupRunning(bool on) override { backupFlags.push_back(on); }
    void S_SetMailCheck() override { ++mailCheckResets; }

  private:
    Interaction& ui_;
};

// A file dialog that hands out prepared paths and records each request.
class FakeFileDialog : public core::FileDialog {
  public:
    std::deque<std::string> paths;  // answers, taken in order; "" once used up
    std::vector<core::FileDialogRequest> requests;
    std::string showSave(const core::FileDialogRequest& r) override { return next(r); }
    std::string showOpen(const core::FileDialogRequest& r) override { return next(r); }

  private:
    std::string next(const core::FileDialogRequest& r) {
        requests.push_back(r);
        if (paths.empty()) return "";
        std::string p = paths.front();
        paths.pop_front();
        return p;
    }
};

}  // namespace orvx::test
