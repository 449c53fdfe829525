/*
 * Binds the exit road, backup and options to the real main window. MainWindowHost answers
 * ClientHost from frmOrvex's flags, its open-window table and its work windows. ClientMaintenance
 * owns that host, a file dialog, an ExitRoad over the main window's data store, and its own Qt
 * interaction when none is passed in. The constructor stores lambdas on the main window
 * (pendingEdits, exitRoad, backUpSub, showOptions) that call back into this object. The object is
 * parented to the main window, so it lives as long as those hooks can be called.
 */
#include "core/ui/client_maintenance.h"

#include <QComboBox>

#include "core/startup.h"
#include "core/ui/control_helpers.h"
#include "core/ui/frm_option.h"
#include "core/ui/frm_orvex.h"
#include "core/ui/qt_interaction.h"

namespace orvx::core::ui {

namespace {
// bytFormOpen is indexed by the FormId's integer value, and 1 marks an open window.
bool isOpen(FormId id) { return bytFormOpen[static_cast<int>(id)] == 1; }
}  // namespace

bool MainWindowHost::jobRunning() {
    bool busy = false;
    // F_Busy reports through its out parameter, which starts false so no answer means not busy.
    main_.F_Busy(busy);
    return busy;
}

bool MainWindowHost::mailCheckRunning() { return main_.bytMailCheck == 1; }

bool MainWindowHost::hasPendingEdits(PendingEditor editor) {
    switch (editor) {
        case PendingEditor::SortingFormat:
            // Edits count only when the editor window is open and its change flag is 1; the
            // account window counts merely by being open.
            return isOpen(FormId::Siwake) && main_.siwake().bytChangeData() == 1;
        case PendingEditor::MergeTemplate:
            return isOpen(FormId::Patern) && main_.patern().bytChangeData() == 1;
        case PendingEditor::Account:
            return isOpen(FormId::Login);
    }
    return false;
}

int MainWindowHost::F_Update_batch(PendingEditor editor, int answer) {
    // The window that settles an editor's edits is loaded for it when it is
    // not open, so that the edits are never dropped unasked.
    switch (editor) {
        case PendingEditor::SortingFormat:
            main_.loadForm(FormId::GetMail);
            return main_.getMail().F_Update_batch(answer);
        case PendingEditor::MergeTemplate:
            // The template editor settles its own edits (the send window's
            // F_Update_batch answers through it), so nothing else is loaded.
            return main_.templateOption().F_Update_batch(answer);
        case PendingEditor::Account:
            return main_.login().F_Update_batch(answer);
    }
    return answer;
}

bool MainWindowHost::F_CheckNotSent(std::string& templateId) {
    // With no unsent-check object set there is nothing to check, and the exit goes on.
    if (!main_.unsentCheck) return false;
    bool stop = false;
    main_.unsentCheck->F_CheckNotSent(stop);
    // The template id is copied out only when the operator chose to stay.
    if (stop) templateId = main_.unsentCheck->pstrNotSent_templateid;
    return stop;
}

void MainWindowHost::showNotSent(const std::string& templateId) {
    main_.S_FormShow(FormId::SendMail);
    // When the send window has no template combo it is still shown, just with nothing selected;
    // the match is case-insensitive.
    if (QComboBox* combo = main_.sendMail().cboTemplate_id())
        S_ComboSelectText(combo, QString::fromStdString(templateId));
}

void MainWindowHost::S_AllFormUnload() {
    // The pending edits were settled before this; no window asks again.
    main_.unloadingAll = true;
    struct Reset {
        frmOrvex& m;
        ~Reset() { m.unloadingAll = false; }
    } reset{main_};
    static constexpr FormId kOrder[] = {FormId::Field,    FormId::GetMail,       FormId::Login,
                                        FormId::Patern,   FormId::SendMail,      FormId::Siwake,
                                        FormId::Template, FormId::TemplateOption};
    // The active work window is skipped in the loop and unloaded last. For example, with Login and
    // SendMail open and SendMail active, Login is unloaded first, then SendMail.
    QWidget* active = main_.activeForm();
    FormId activeId{};
    bool hasActive = false;
    for (FormId id : kOrder) {
        if (!isOpen(id)) continue;
        if (active && main_.form(id) == active) {
            activeId = id;
            hasActive = true;
            continue;
        }
        // An error in one window's unload is swallowed, so the remaining windows are still
        // unloaded.
        try {
            main_.S_FormUnload(id);
        } catch (...) {
        }
    }
    if (hasActive) {
        try {
            main_.S_FormUnload(activeId);
        } catch (...) {
        }
    }
}

void MainWindowHost::setBackupRunning(bool on) { main_.setBackupRunning(on); }

std::uint8_t MainWindowHost::beep() { return main_.bytBeep; }

void MainWindowHost::setBeep(std::uint8_t beep) { main_.bytBeep = beep; }

void MainWindowHost::S_SetMailCheck() {
    if (setMailCheck) setMailCheck();
}

ClientMaintenance::ClientMaintenance(frmOrvex& main, Interaction* ui)
    : QObject(&main),
      host(main),
      fileDialog(&main),
      ownUi_(ui ? nullptr : std::make_unique<QtInteraction>()),
      ui_(ui ? ui : ownUi_.get()),
      road_(host, main.db, *ui_) {
    setObjectName(QStringLiteral("clientMaintenance"));
    // The hook reports true unless the operator cancelled one of the pending-edit questions.
    main.pendingEdits = [this] { return S_PendingEdits(host) != kCancel; };
    main.exitRoad = [this](bool byProgram) { return road_.MDIForm_QueryUnload(byProgram); };
    main.backUpSub = [this, &main](int index) {
        mnuBackUpSub_Click(index, host, main.db, fileDialog, *ui_);
    };
    main.showOptions = [this, &main] {
        frmOption dialog(&main, *ui_);
        dialog.exec();
    };
}

ClientMaintenance::~ClientMaintenance() = default;

ClientMaintenance* attachMaintenance(frmOrvex& main, Interaction* ui) {
    return new ClientMaintenance(main, ui);
}

}  // namespace orvx::core::ui
