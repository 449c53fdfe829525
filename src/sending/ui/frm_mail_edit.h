#pragma once
// The prepared mail editor: one mail of the send list with its sender,
// recipients, reply address, subject, body and attachment files. OK checks
// the fields and writes the mail anew (with its line of the attachment list
// file); Cancel changes nothing.
#include <QDialog>
#include <cstdint>
#include <string>

#include "base/clock.h"
#include "base/interaction.h"
#include "core/file_dialog.h"
#include "sending/mail_edit.h"
#include "sending/prepared_mail.h"
#include "sending/ui/attach_list_box.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace orvx::sending::ui {

class frmMailEdit : public QDialog {
    Q_OBJECT
  public:
    static constexpr const char* kCaption = "メール修正";

    // `ids` and `xMailer` are the send window's; `files` the main window's
    // file dialog (none: the attachment button does nothing).
    frmMailEdit(Interaction& ui, Clock& clock, MessageIdMaker& ids, const std::string& xMailer,
                core::FileDialog* files, QWidget* parent = nullptr);

    // Set before the editor is shown.
    std::string pstrMailFile;    // the prepared mail file
    std::string pstrAttachFile;  // the attachment list file of the send folder
    std::uint8_t pbytHtml_mail = 0;

    // Loads the mail into the fields. False (after a message) when the mail
    // cannot be read: the editor is then not shown.
    bool loadMail();

    // The buttons.
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdAttach_Click();
    // The attachment list's leave check: normalised, at most ten files.
    bool txtAttach_Validate();
    // Selects the list entry under the caret.
    void S_SelectAttachName();

    // The fields as they stand.
    MailEdit fields() const;
    // True once OK has saved the mail with fields other than those loaded.
    bool changed() const { return changed_; }

    QLineEdit* txtFrom = nullptr;
    QLineEdit* txtTo = nullptr;
    QLineEdit* txtCc = nullptr;
    QLineEdit* txtBcc = nullptr;
    QLineEdit* txtReplyTo = nullptr;
    QLineEdit* txtSubject = nullptr;
    QPlainTextEdit* txtBody = nullptr;
    QLineEdit* txtAttach = nullptr;
    QLabel* lblAttachFile = nullptr;
    QPushButton* cmdAttach = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    QSize sizeHint() const override { return QSize(620, 560); }

  protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildControls();
    void trimField(QLineEdit* edit);
    QLineEdit* fieldOf(MailEditField field) const;

    Interaction& ui_;
    Clock& clock_;
    MessageIdMaker& ids_;
    std::string xMailer_;
    core::FileDialog* files_;
    AttachListTracker attachTracker_;
    MailEdit loaded_;  // the fields as the mail was loaded
    bool changed_ = false;
};

}  // namespace orvx::sending::ui
