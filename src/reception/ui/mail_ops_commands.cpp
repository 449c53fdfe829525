/*
 * Runs the frmGetMail window's delete, print and attachment commands against the database.
 * cmdRowDelete_Click collects the selected mail keys, asks frmMailDelete which kind of deletion to
 * run, and then dispatches to deleteSelected, deleteAll or deleteByAge. The first two run through
 * runDeletion, which sets the window's bytUpdate flag while the work runs and reports any thrown
 * error. Dialogs, opening files and printing are reached only through the public function members
 * that the constructor fills in, so they can be swapped. The attachment and print commands act on
 * the mail the window currently shows, as given by shownMail.
 */
#include "reception/ui/mail_ops_commands.h"

#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTableView>
#include <algorithm>
#include <exception>

#include "base/paths.h"
#include "core/ui/control_helpers.h"
#include "core/ui/frm_orvex.h"
#include "core/ui/qt_file_dialog.h"
#include "core/ui/shell.h"
#include "reception/attach_files.h"
#include "reception/mail_delete.h"
#include "reception/ui/frm_mail_delete.h"
#include "reception/ui/frm_save_file.h"
#include "reception/ui/frm_warning.h"
#include "reception/ui/mail_list_model.h"
#include "reception/ui/mail_print.h"

namespace orvx::reception::ui {

using core::ui::WaitCursor;

namespace {

constexpr const char* kTitle = "ﾒｰﾙ受信・仕訳";

// The result is 1-based, like the row that showRow and sprMail_Click receive later; with no
// current cell it falls back to 1.
int currentRow(frmGetMail& w) {
    const QModelIndex current = w.sprMail->currentIndex();
    return current.isValid() ? current.row() + 1 : 1;
}

void clearDetails(frmGetMail& w) {
    // The detail boxes are indexed 1 to 7; slot 0 is never touched, and null boxes are skipped.
    for (int i = 1; i <= 7; ++i)
        if (w.txtMail_data[i]) w.txtMail_data[i]->clear();
    if (w.txtBody) w.txtBody->clear();
}

}  // namespace

MailOpsCommands::MailOpsCommands(core::ui::frmOrvex& main, platform::db::Database& db,
                                 Interaction& ui, Clock& clock)
    : main_(main), db_(db), ui_(ui), clock_(clock) {
    // The default hooks forward directly to the real dialog, shell and printing functions.
    execDialog = [](QDialog& d) { d.exec(); };
    fileDialog = std::make_shared<core::ui::QtFileDialog>(&main);
    shellOpen = [](const std::string& path) { return core::ui::F_ShellOpen(path); };
    printerExists = [] { return F_PrinterExists(); };
    showPrinter = [](QWidget* owner, QPrinter& printer) { return F_ShowPrinter(owner, printer); };
    printOut = [](QPrinter& printer, const PrintRecord& r) { S_PrintOut(printer, r); };
}

// --- deleting ---------------------------------------------------------------

void MailOpsCommands::cmdRowDelete_Click(frmGetMail& w) {
    // A deletion or POP3 session is already running in this window, so the command returns without
    // a message.
    if (w.bytUpdate != 0 || w.bytPop3Active != 0) return;
    // A running new-mail check on the main window blocks deletion, and the operator is told why.
    if (main_.bytMailCheck != 0) {
        ui_.notify("新着メールをチェック中です。\r\nチェックが終了してから削除してください。",
                   kTitle, Icon::None);
        return;
    }
    w.sprMail->setFocus();
    if (w.model().rowCount() == 0) return;
    // The mails to delete are taken now, before the question is shown.
    const std::vector<MailKey> keys = w.S_GetMultiSelItem();
    if (keys.empty()) return;
    QString prefix = QStringLiteral("選択行");
    // A single mail is named by its 1-based position, so the mail at model row 4 gives 5 followed
    // by 行目; several mails keep the generic prefix.
    if (keys.size() == 1)
        prefix = QString::number(w.model().rowOf(keys[0]) + 1) + QStringLiteral("行目");

    const int row = currentRow(w);
    // w.bytDel_mode holds 9 while the dialog is open; afterwards it takes the dialog's own value.
    w.bytDel_mode = 9;
    {
        frmMailDelete dialog(prefix, ui_, &main_);
        execDialog(dialog);
        w.bytDel_mode = dialog.bytDel_mode;
    }
    w.update();
    // Mode 0 deletes the keys taken before the dialog, 1 deletes every mail, and 2 deletes by age;
    // any other value only returns focus to the list.
    switch (w.bytDel_mode) {
        case 0:
            deleteSelected(w, keys, row);
            break;
        case 1:
            deleteAll(w);
            break;
        case 2:
            deleteByAge(w, row);
            break;
        default:
            w.sprMail->setFocus();
            break;
    }
}

void MailOpsCommands::showRow(frmGetMail& w, int row) {
    // The row is 1-based and is clamped to the last row, so row 7 in a list left with 5 rows
    // selects row 5.
    const int rows = w.model().rowCount();
    if (rows == 0) return;
    w.sprMail->clearSelection();
    w.sprMail_Click(1, std::min(row, rows));
    w.sprMail->setFocus();
}

bool MailOpsCommands::runDeletion(frmGetMail& w, const std::function<void()>& deletion) {
    // The wait cursor is scoped to this call; on failure it is released first, so the error notice
    // appears with the normal cursor.
    WaitCursor wait;
    // While bytUpdate is 1, cmdRowDelete_Click ignores further delete commands.
    w.bytUpdate = 1;
    try {
        deletion();
    } catch (const std::exception& e) {
        // Only std::exception is caught. The busy flag is cleared before the notice, so the window
        // is usable again once the notice is dismissed.
        w.bytUpdate = 0;
        wait.release();
        ui_.notify(e.what(), kTitle, Icon::Critical);
        return false;
    }
    w.bytUpdate = 0;
    return true;
}

void MailOpsCommands::deleteSelected(frmGetMail& w, const std::vector<MailKey>& keys, int row) {
    const bool done = runDeletion(w, [&] {
        // The callback tells deleteSelectedMails, each time it is called, whether the main window
        // is checking new mail.
        deleteSelectedMails(db_, keys, attachmentFolder(), ui_,
                            [this] { return main_.bytMailCheck != 0; });
    });
    // After a failure the list stays as it was; no rows are removed from the model.
    if (!done) return;
    WaitCursor wait;
    // The remaining rows keep their order.
    w.sprMail->setUpdatesEnabled(false);
    // The rows are filtered in memory instead of being reloaded; n rows and k deleted keys cost up
    // to n times k comparisons.
    std::vector<MailListRow> rest;
    for (int i = 0; i < w.model().rowCount(); ++i) {
        const MailListRow& r = w.model().row(i);
        if (std::find(keys.begin(), keys.end(), r.key) == keys.end()) rest.push_back(r);
    }
    w.model().setRows(std::move(rest));
    w.sprMail->setUpdatesEnabled(true);
    clearDetails(w);
    // An emptied list is refilled through S_Display_Mail; otherwise the earlier row number is
    // selected again.
    if (w.model().rowCount() == 0)
        w.S_Display_Mail();
    else
        showRow(w, row);
}

void MailOpsCommands::deleteAll(frmGetMail& w) {
    const bool done = runDeletion(w, [&] {
        S_DeleteAllMail(db_, ui_, [this] { return main_.bytMailCheck != 0; });
    });
    if (!done) return;
    WaitCursor wait;
    // The model is emptied first, so no deleted row is shown while S_Display_Mail reloads.
    w.model().clear();
    clearDetails(w);
    w.S_Display_Mail();
}

void MailOpsCommands::deleteByAge(frmGetMail& w, int row) {
    WaitCursor wait;
    // Deletion by age bypasses runDeletion: bytUpdate is not set, and an exception from
    // S_AutoDeleteMail leaves this method without a notice here.
    S_AutoDeleteMail(db_, 0, clock_);
    w.S_Display_Mail();
    clearDetails(w);
    ui_.pump();
    showRow(w, row);
}

// --- attachments ------------------------------------------------------------

void MailOpsCommands::S_SaveAttach(frmGetMail& w, const std::string& displayName) {
    // pMode 0 saves the attachment through a file dialog; any other value opens it instead.
    std::uint8_t mode = 0;
    {
        frmWarning choice(&main_);
        choice.lblFileName->setText(choice.lblFileName->text() +
                                    QString::fromStdString(displayName));
        execDialog(choice);
        // A nonzero pCancel means the operator cancelled, so nothing is read.
        if (choice.pCancel != 0) return;
        mode = choice.pMode;
    }
    std::optional<std::string> attach;
    try {
        // A failed read, or a mail without attachment data, ends the command without a message.
        attach = readMailAttach(db_, w.shownMail());
    } catch (const std::exception&) {
        return;
    }
    if (!attach) return;
    const std::string stored = storedFileFor(*attach, displayName);
    const std::string folder = attachmentFolder();

    if (mode == 0) {
        std::string target;
        try {
            core::FileDialogRequest request;
            request.title = "添付ﾌｧｲﾙの保存";
            request.filter = "全て (*.*) |*.*";
            request.filterIndex = 1;
            request.initDir = QDir::currentPath().toStdString();
            request.fileName = saveNameFor({stored, displayName});
            request.overwritePrompt = true;
            request.hideReadOnly = true;
            target = fileDialog->showSave(request);
            w.update();
        } catch (const std::exception&) {
            return;  // the dialog failed: nothing was chosen
        }
        // An empty target means the save dialog was closed without a choice.
        if (target.empty()) return;
        // A copy that fails says why, so that the operator does not take the
        // attachment for saved.
        try {
            copyAttachment(stored, target, folder);
        } catch (const std::exception& e) {
            ui_.notify(e.what(), "添付ﾌｧｲﾙの保存", Icon::Exclamation);
        }
        return;
    }
    // Open: only a stored file of the attachment folder, through the
    // desktop (which refuses programs and launchers).
    const std::string real = realFileInside(stored, folder);
    // When realFileInside gives no file, shellOpen is not called and error 2 is reported instead;
    // any result below 33 counts as a failure, and F_ShellErrorText words the message.
    const std::int32_t result = real.empty() ? 2 : shellOpen(real);
    if (result < 33) ui_.notify(orvx::F_ShellErrorText(result), "添付ﾌｧｲﾙ", Icon::Exclamation);
}

void MailOpsCommands::S_SaveAll_Attach(frmGetMail& w) {
    std::string attach;
    try {
        // A failed read leaves attach empty, and the dialog still opens.
        attach = readMailAttach(db_, w.shownMail()).value_or("");
    } catch (const std::exception&) {
    }
    frmSaveFile dialog(attach, attachmentFolder(), ui_, &main_);
    execDialog(dialog);
}

// --- printing ---------------------------------------------------------------

void MailOpsCommands::S_PrintMail(frmGetMail& w) {
    try {
        // The outer try reports any std::exception from reading the mail or setting up the printer
        // as critical.
        if (!printerExists()) {
            ui_.notify("プリンタが設定されていません。", kTitle, Icon::Information);
            return;
        }
        if (w.model().rowCount() == 0) return;
        PrintRecord record;
        // The header fields are taken from detail boxes 1 to 4, not from the database, so the
        // printout shows what the window shows.
        record.To = w.txtMail_data[3]->text().toStdString();
        record.From = w.txtMail_data[2]->text().toStdString();
        record.Subject = w.txtMail_data[4]->text().toStdString();
        record.Date = w.txtMail_data[1]->text().toStdString();
        const MailKey key = w.shownMail();
        const std::optional<std::string> body = readMailBody(db_, key);
        const std::optional<std::string> attach = readMailAttach(db_, key);
        // The body and the attachment text must both exist; if either is missing, the notice says
        // there is no current record.
        if (!body || !attach) {
            ui_.notify("カレント レコードがありません。", kTitle, Icon::Critical);
            return;
        }
        record.Body = *body;
        record.Attached = attachedText(*attach);

        // High resolution makes S_PrintOut measure in the printer's own dots.
        QPrinter printer(QPrinter::HighResolution);
        // A cancelled print dialog ends the command without a message.
        if (!showPrinter(&w, printer)) return;
        try {
            printOut(printer, record);
        } catch (const std::exception& e) {
            ui_.notify(e.what(), "印刷", Icon::Information);
        }
    } catch (const std::exception& e) {
        ui_.notify(e.what(), kTitle, Icon::Critical);
    }
}

}  // namespace orvx::reception::ui
