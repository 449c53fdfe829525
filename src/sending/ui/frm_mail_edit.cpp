/*
 * A modal editor for one prepared mail file. The caller sets pstrMailFile and pstrAttachFile.
 * loadMail fills the fields from those files and keeps a snapshot in loaded_. cmdOK_Click trims
 * and checks the fields, rebuilds the mail through S_RebuildMail, and accepts, setting changed_
 * when the fields differ from the snapshot. The attachment box is checked both on leave and on OK,
 * and its mouse and focus events reach AttachListTracker through eventFilter. Every way of closing
 * passes through done, which clears both paths.
 */
#include "sending/ui/frm_mail_edit.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/paths.h"
#include "base/text.h"
#include "core/ui/control_helpers.h"
#include "core/ui/editor_text.h"
#include "sending/send_errors.h"
#include "sending/ui/attach_list_box.h"
#include "template_editor/template_checks.h"

namespace orvx::sending::ui {

using core::ui::editor::q;
using core::ui::editor::s;

frmMailEdit::frmMailEdit(Interaction& ui, Clock& clock, MessageIdMaker& ids,
                         const std::string& xMailer, core::FileDialog* files, QWidget* parent)
    : QDialog(parent), ui_(ui), clock_(clock), ids_(ids), xMailer_(xMailer), files_(files) {
    setObjectName(QStringLiteral("frmMailEdit"));
    setWindowTitle(QString::fromUtf8(kCaption));
    setModal(true);
    buildControls();
}

void frmMailEdit::buildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    int line = 0;
    // Each header line gets a 255-byte limit, select-all on focus, a label in column 0, and a box
    // spanning columns 1 and 2. Only the subject allows the input method.
    auto field = [&](QLineEdit*& e, const char* name, const char* label, bool inputMethod) {
        e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setProperty(core::ui::kByteLimitProperty, 255);
        e->setAttribute(Qt::WA_InputMethodEnabled, inputMethod);
        core::ui::selectAllOnFocus(e);
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), line, 0);
        grid->addWidget(e, line, 1, 1, 2);
        ++line;
    };
    field(txtFrom, "txtFrom", "送信者：", false);
    field(txtTo, "txtTo", "あて先：", false);
    field(txtCc, "txtCc", "Cc：", false);
    field(txtBcc, "txtBcc", "Bcc：", false);
    field(txtReplyTo, "txtReplyTo", "返信先：", false);
    field(txtSubject, "txtSubject", "件名：", true);

    txtBody = new QPlainTextEdit(this);
    txtBody->setObjectName(QStringLiteral("txtBody"));
    txtBody->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtBody->setFont(QFont(QStringLiteral("IPAMincho")));
    grid->addWidget(new QLabel(QStringLiteral("本文："), this), line, 0, Qt::AlignTop);
    grid->addWidget(txtBody, line, 1, 1, 2);
    grid->setRowStretch(line, 1);
    ++line;

    lblAttachFile = new QLabel(QStringLiteral("添付ﾌｧｲﾙ："), this);
    lblAttachFile->setObjectName(QStringLiteral("lblAttachFile"));
    txtAttach = new QLineEdit(this);
    txtAttach->setObjectName(QStringLiteral("txtAttach"));
    txtAttach->setAttribute(Qt::WA_InputMethodEnabled, false);
    cmdAttach = new QPushButton(QStringLiteral("参照"), this);
    cmdAttach->setObjectName(QStringLiteral("cmdAttach"));
    // Choosing files does not leave the field through its check.
    cmdAttach->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(lblAttachFile, line, 0);
    grid->addWidget(txtAttach, line, 1);
    grid->addWidget(cmdAttach, line, 2);
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Without focus, pressing Cancel does not first take the focus from a field and run that
    // field's leave check.
    cmdCancel->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);

    core::ui::S_SetByteLimits(this);

    core::ui::S_TabMovesFocus(this);
    // The address fields only trim themselves on leave and never refuse. Only the attachment box
    // can refuse and keep the focus.
    for (QLineEdit* e : {txtFrom, txtTo, txtCc, txtBcc, txtReplyTo})
        core::ui::setLeaveCheck(e, [this, e] {
            trimField(e);
            return true;
        });
    core::ui::setLeaveCheck(txtAttach, [this] { return txtAttach_Validate(); });
    // The filter passes the box's mouse and focus events to attachTracker_.
    txtAttach->installEventFilter(this);

    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdAttach, &QPushButton::clicked, this, [this] { cmdAttach_Click(); });
}

bool frmMailEdit::loadMail() {
    PreparedMailView v;
    try {
        // If the file cannot be read, the error text is shown and false is returned, with the
        // fields left as they were.
        v = readPreparedMail(pstrMailFile);
    } catch (const std::exception& e) {
        ui_.notify(errorInfo(e).description, kCaption, Icon::Exclamation);
        return false;
    }
    txtFrom->setText(q(v.from));
    txtTo->setText(q(v.to));
    txtCc->setText(q(v.cc));
    txtBcc->setText(q(v.bcc));
    txtReplyTo->setText(q(v.replyTo));
    txtSubject->setText(q(v.subject));
    txtBody->setPlainText(q(v.body));
    // The attachment line is read from pstrAttachFile, with the mail file passed alongside.
    txtAttach->setText(q(F_ReadAttachLine(pstrAttachFile, pstrMailFile)));
    // This snapshot is compared with the fields at OK to decide changed_.
    loaded_ = fields();
    changed_ = false;
    txtBody->setFocus();
    return true;
}

MailEdit frmMailEdit::fields() const {
    MailEdit e;
    e.from = s(txtFrom->text());
    e.to = s(txtTo->text());
    e.cc = s(txtCc->text());
    e.bcc = s(txtBcc->text());
    e.replyTo = s(txtReplyTo->text());
    e.subject = s(txtSubject->text());
    e.body = core::ui::editor::toCrLf(txtBody->toPlainText());
    e.attach = s(txtAttach->text());
    return e;
}

void frmMailEdit::trimField(QLineEdit* edit) {
    const QString trimmed = q(trimBlanks(s(edit->text())));
    if (trimmed != edit->text()) edit->setText(trimmed);
}

QLineEdit* frmMailEdit::fieldOf(MailEditField field) const {
    switch (field) {
        case MailEditField::From:
            return txtFrom;
        case MailEditField::To:
            return txtTo;
        case MailEditField::Subject:
            return txtSubject;
        case MailEditField::Attach:
            return txtAttach;
    }
    // This is reached only for a value outside the listed enumerators.
    return txtFrom;
}

bool frmMailEdit::txtAttach_Validate() { return attachListLeave(txtAttach, ui_, kCaption); }

void frmMailEdit::S_SelectAttachName() {
    selectAttachEntry(txtAttach, txtAttach->cursorPosition());
}

void frmMailEdit::cmdAttach_Click() {
    // Without a file dialog, the button does nothing.
    if (!files_) return;
    try {
        core::FileDialogRequest r;
        r.title = s(lblAttachFile->text());
        r.filter = "全て (*.*) |*.*";
        r.filterIndex = 1;
        r.hideReadOnly = true;
        r.fileMustExist = true;
        r.initDir = s(QDir::currentPath());
        const std::vector<std::string> chosen = files_->showOpenMany(r);
        repaint();
        if (chosen.empty()) return;
        // QLineEdit::insert replaces the selected text, so restoring the entry chosen at focus
        // loss makes the new files replace it. With no selection, they go in at the caret.
        attachTracker_.restoreChoice(txtAttach);
        txtAttach->insert(q(template_editor::attachInsertText(chosen)));
    } catch (const std::exception&) {
        // The list stays as it was.
    }
}

void frmMailEdit::cmdOK_Click() {
    // The field checks run first, as leaving a field runs them.
    for (QLineEdit* e : {txtFrom, txtTo, txtCc, txtBcc, txtReplyTo}) trimField(e);
    // A refused list sends the focus back to the attachment box, and nothing is written.
    if (!txtAttach_Validate()) {
        txtAttach->setFocus();
        return;
    }
    const MailEdit edit = fields();
    std::vector<std::string> attachments;
    // checkMailEdit fills `attachments` when it accepts. A refusal names the field that gets the
    // focus.
    if (const auto refusal = checkMailEdit(edit, attachments)) {
        ui_.notify(refusal->message, kCaption, Icon::Information);
        fieldOf(refusal->field)->setFocus();
        return;
    }
    try {
        // The HTML flag is true only when pbytHtml_mail equals 1.
        S_RebuildMail(pstrMailFile, pstrAttachFile, edit, attachments, pbytHtml_mail == 1, xMailer_,
                      ids_, clock_);
    } catch (const std::exception& e) {
        // Nothing was written; the edits stay in the editor.
        ui_.notify(errorInfo(e).description, kCaption, Icon::Exclamation);
        return;
    }
    // The file is rebuilt even when nothing differs, but changed_ then stays false.
    changed_ = !(edit == loaded_);
    accept();
}

void frmMailEdit::cmdCancel_Click() { reject(); }

// accept, reject and a window close all end here, so the next use must set both paths again.
void frmMailEdit::done(int result) {
    pstrMailFile.clear();
    pstrAttachFile.clear();
    QDialog::done(result);
}

bool frmMailEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtAttach)
        attachTracker_.handle(txtAttach, event, this,
                              [this](int caret) { selectAttachEntry(txtAttach, caret); });
    // The filter only watches. Every event goes on to the box unchanged.
    return QDialog::eventFilter(watched, event);
}

}  // namespace orvx::sending::ui
