#pragma once
// The end of the session and the care of the data store file, attached to the
// main window: its close request and the exit command (the exit road), the
// File menu's backup and restore, and the Settings menu's options dialog.
#include <QObject>
#include <functional>
#include <memory>

#include "core/backup.h"
#include "core/shutdown.h"
#include "core/ui/qt_file_dialog.h"

namespace orvx::core::ui {

class frmOrvex;

// The main window and its work windows as the exit road, the backup and the
// restore see them.
class MainWindowHost : public ClientHost {
  public:
    explicit MainWindowHost(frmOrvex& main) : main_(main) {}
    bool jobRunning() override;
    bool mailCheckRunning() override;
    bool hasPendingEdits(PendingEditor editor) override;
    int F_Update_batch(PendingEditor editor, int answer) override;
    bool F_CheckNotSent(std::string& templateId) override;
    void showNotSent(const std::string& templateId) override;
    void S_AllFormUnload() override;
    void setBackupRunning(bool on) override;
    void S_SetMailCheck() override;
    std::uint8_t beep() override;
    void setBeep(std::uint8_t beep) override;

    // The automatic check's timer set-up, run again after a restore (set by
    // the automatic check; empty: nothing).
    std::function<void()> setMailCheck;

  private:
    frmOrvex& main_;
};

class ClientMaintenance : public QObject {
    Q_OBJECT
  public:
    // `ui` must outlive the object; without one the object keeps its own.
    ClientMaintenance(frmOrvex& main, Interaction* ui = nullptr);
    ~ClientMaintenance() override;

    MainWindowHost host;
    QtFileDialog fileDialog;
    Interaction& ui() { return *ui_; }
    ExitRoad& exitRoad() { return road_; }

  private:
    std::unique_ptr<Interaction> ownUi_;
    Interaction* ui_;
    ExitRoad road_;
};

// Attaches the exit road, the backup menu and the options dialog to the main
// window; the returned object is owned by the main window.
ClientMaintenance* attachMaintenance(frmOrvex& main, Interaction* ui = nullptr);

}  // namespace orvx::core::ui
