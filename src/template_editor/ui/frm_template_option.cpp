/*
 * Builds and runs the options page of the merge template editor, and carries the editor's save,
 * delete and close buttons. The account combo drives the sender label through a query on the
 * ACCOUNT table, and three address boxes trim their text and check it when the focus leaves. save
 * runs the pattern, text and option checks in that order, writes pattern.allValues() with
 * saveTemplate and then clears the pattern page's change flag. Closing goes through
 * settlePendingEdits and then closeEditor; allowClose on each page lets the close events raised by
 * the unloads skip the question. bytUpdate_ blocks save, delete and close while one of them is
 * running.
 */
#include "template_editor/ui/frm_template_option.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "base/text.h"
#include "core/db_helpers.h"
#include "core/ui/control_helpers.h"
#include "core/ui/frm_orvex.h"
#include "template_editor/template_checks.h"
#include "template_editor/template_store.h"
#include "template_editor/ui/editor_pages.h"
#include "template_editor/ui/frm_patern.h"
#include "template_editor/ui/frm_template.h"

namespace orvx::template_editor::ui {

using core::ui::bytFormOpen;
using core::ui::FormId;
using core::ui::WaitCursor;

namespace {
const std::string kCaption(kOptionCaption);
const std::string kTitle(kEditorTitle);
// Shared by settlePendingEdits and F_Update_batch, so both ask the same question.
const std::string kPendingQuestion = "未更新のデータを更新しますか？";
}  // namespace

frmTemplate_option::frmTemplate_option(core::ui::frmOrvex& main, platform::db::Database& db,
                                       Interaction& ui, QWidget* parent)
    : QWidget(parent), main_(main), db_(db), ui_(ui) {
    setObjectName(QStringLiteral("frmTemplate_option"));
    setWindowTitle(q(kOptionCaption));
    setMouseTracking(true);
    build();
    // Runs after build() so the byte-limit properties set on the three address boxes are in place.
    core::ui::S_SetByteLimits(this);
    mbytPageUp = 0;
    if (main_.mdiArea)
        connect(main_.mdiArea, &QMdiArea::subWindowActivated, this,
                [this](QMdiSubWindow* sub) { activated(sub); });
}

frmTemplate_option::~frmTemplate_option() {
    if (core::ui::gMainForm == &main_ && active_) hideEditorControls(main_);
}

void frmTemplate_option::build() {
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(6, 6, 6, 6);
    auto* grid = new QGridLayout;
    top->addLayout(grid);
    lblAccount = new QLabel(QStringLiteral("接続ｱｶｳﾝﾄ名"), this);
    cboAccount_ = new QComboBox(this);
    cboAccount_->setObjectName(QStringLiteral("cboAccount"));
    cboAccount_->setMinimumWidth(160);
    lblFrom = new QLabel(this);
    lblFrom->setObjectName(QStringLiteral("lblFrom"));
    lblFrom->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lblFrom->setAutoFillBackground(true);
    QPalette pal = lblFrom->palette();
    pal.setColor(QPalette::Window, Qt::white);
    lblFrom->setPalette(pal);
    // Makes one address box: a 255-byte limit, select-all on focus, change marking, and a leave
    // check that trims the text and then validates it.
    auto address = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setProperty(core::ui::kByteLimitProperty, 255);
        core::ui::selectAllOnFocus(e);
        connect(e, &QLineEdit::textChanged, this, [this] { markChanged(); });
        core::ui::setLeaveCheck(e, [this, e] {
            const QString trimmed = q(trimBlanks(s(e->text())));
            if (trimmed != e->text()) e->setText(trimmed);
            // The trimmed text is what gets checked, so surrounding blanks alone never make an
            // address fail; a failure shows kAddressMessage and the leave check returns false.
            if (F_CheckMailAddress(s(trimmed))) return true;
            ui_.notify(std::string(kAddressMessage), kCaption, Icon::Information);
            return false;
        });
        return e;
    };
    txtCc_address = address("txtCc_address");
    txtBcc_address = address("txtBcc_address");
    txtReply = address("txtReply");
    chkNotSent = new QCheckBox(QStringLiteral("終了時に未送信がある場合、警告する"), this);
    chkNotSent->setObjectName(QStringLiteral("chkNotSent"));
    grid->addWidget(lblAccount, 0, 0);
    grid->addWidget(cboAccount_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("送信者"), this), 1, 0);
    grid->addWidget(lblFrom, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Cc:"), this), 2, 0);
    grid->addWidget(txtCc_address, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Bcc:"), this), 3, 0);
    grid->addWidget(txtBcc_address, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("返信先ｱﾄﾞﾚｽ"), this), 4, 0);
    grid->addWidget(txtReply, 4, 1);
    grid->addWidget(chkNotSent, 5, 1);
    grid->setColumnStretch(1, 1);
    top->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cmdUpdate = new QPushButton(QStringLiteral("登録"), this);
    cmdUpdate->setObjectName(QStringLiteral("cmdUpdate"));
    cmdDelete = new QPushButton(QStringLiteral("削除"), this);
    cmdDelete->setObjectName(QStringLiteral("cmdDelete"));
    cmdClose = new QPushButton(QStringLiteral("閉じる"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    buttons->addWidget(cmdUpdate);
    buttons->addWidget(cmdDelete);
    buttons->addWidget(cmdClose);
    top->addLayout(buttons);

    // The sender follows the chosen account, also when code chooses it.
    connect(cboAccount_, &QComboBox::currentIndexChanged, this, [this] { cboAccount_Click(); });
    connect(chkNotSent, &QCheckBox::toggled, this, [this] { markChanged(); });
    connect(cmdUpdate, &QPushButton::clicked, this, [this] { save(); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
}

void frmTemplate_option::markChanged() {
    if (patern_) patern_->markChanged();
}

bool frmTemplate_option::setChangeData() {
    if (patern_) patern_->setBytChangeData(1);
    return true;
}

void frmTemplate_option::mouseMoveEvent(QMouseEvent* event) {
    if (main_.bytLabelForeColor == 1) main_.S_LabelForeColorEdit(QString(), 0);
    QWidget::mouseMoveEvent(event);
}

// --- accounts -------------------------------------------------------------------

void frmTemplate_option::fillAccountList() {
    // Names come from core::S_SetAccountList with argument 2 and are sorted without regard to
    // case; for example, "beta", "Alpha" becomes "Alpha", "beta".
    std::vector<std::string> names = core::S_SetAccountList(db_, 2);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return QString::compare(q(a), q(b), Qt::CaseInsensitive) < 0;
    });
    setList(cboAccount_, names);
    // The sender is blank after a refill until cboAccount_Click runs for a chosen account.
    lblFrom->clear();
}

void frmTemplate_option::cboAccount_Click() {
    markChanged();
    lblFrom->clear();
    // Index -1 (nothing chosen) leaves the sender blank without a query.
    if (cboAccount_->currentIndex() < 0) return;
    try {
        platform::db::Recordset rs =
            db_.openRecordset("SELECT [SIMEI],[SENDMAIL_ID] FROM [ACCOUNT] WHERE [ACCOUNT_ID] = ?",
                              {s(cboAccount_->currentText())});
        // With no matching row the sender stays blank; a database error is shown as critical and
        // the page goes on working.
        if (!rs.eof()) lblFrom->setText(q(senderText(rs.text("SIMEI"), rs.text("SENDMAIL_ID"))));
    } catch (const std::exception& e) {
        ui_.notify(e.what(), kCaption, Icon::Critical);
    }
}

// --- values ---------------------------------------------------------------------

OptionValues frmTemplate_option::currentValues() const {
    OptionValues v;
    // accountId is empty whenever no entry is chosen, whatever text the combo shows.
    v.accountId = cboAccount_->currentIndex() >= 0 ? s(cboAccount_->currentText()) : "";
    v.cc = s(txtCc_address->text());
    v.bcc = s(txtBcc_address->text());
    v.reply = s(txtReply->text());
    v.notSent = chkNotSent->isChecked();
    return v;
}

void frmTemplate_option::showValues(const OptionValues& v) {
    txtCc_address->setText(q(v.cc));
    txtBcc_address->setText(q(v.bcc));
    txtReply->setText(q(v.reply));
    chkNotSent->setChecked(v.notSent);
    // The account is set last; a change of index runs cboAccount_Click, which refreshes the sender
    // and also marks the template changed.
    core::ui::S_ComboSelectText(cboAccount_, q(v.accountId));
}

// --- page switching -------------------------------------------------------------

void frmTemplate_option::cmdUp_Click() {
    mbytPageUp = 1;
    main_.S_FormShowInPlaceOf(FormId::Template, this);
}

void frmTemplate_option::activated(QMdiSubWindow* sub) {
    // Page 2 of kLastTemplatePage, passing only the Up flag, since this page moves only up.
    followActivation(main_, this, 2, kLastTemplatePage, sub, active_, {&mbytPageUp});
}

// --- checks, save, delete -------------------------------------------------------

bool frmTemplate_option::S_HissuCheck() {
    // Set before the test so that a failed check leaves 1 for F_Update_batch.
    bytNo_enter = 1;
    if (cboAccount_->currentIndex() >= 0) {
        bytNo_enter = 0;
        return true;
    }
    ui_.notify(std::string(kAccountMessage), kCaption, Icon::Information);
    main_.S_FormShow(FormId::TemplateOption);
    cboAccount_->setFocus();
    return false;
}

bool frmTemplate_option::save() {
    // bytUpdate_ at 1 means a save or delete is already running, so a second click does nothing;
    // with no pattern page there is nothing to save.
    if (bytUpdate_ == 1 || !patern_) return false;
    if (main_.bytMailCheck == 1) {
        ui_.notify("新着メールをチェック中です。\nチェックが終了してから更新してください。", kTitle,
                   Icon::None);
        return false;
    }
    frmPatern& pattern = *patern_;
    frmTemplate* text = pattern.textPage();
    // Each check shows its message and brings its page up with the
    // operator in the control concerned.
    if (!pattern.S_HissuCheck()) return false;
    // With no text page, only the pattern and option checks apply.
    if (text && !text->S_HissuCheck()) return false;
    if (!S_HissuCheck()) return false;
    // The wait cursor is shown only when no mail check runs; release() drops it early on failure,
    // so the error appears with a normal cursor.
    WaitCursor pointer(main_.bytMailCheck == 0);
    // In batch mode, which F_Update_batch sets, the main form's enabled state is left as the
    // caller has it.
    const bool batch = main_.bytBatch == 1;
    if (!batch) main_.S_Enabled(this, false);
    // Stays 1 until the save ends, so update, delete and close clicks are ignored while ui_.pump()
    // processes events.
    bytUpdate_ = 1;
    while (main_.bytMailCheck == 1) ui_.pump();
    // Values are gathered from all pages only after any mail check has finished.
    const TemplateValues values = pattern.allValues();
    bool isNew = false;
    try {
        // saveTemplate reports whether the row was new, and templateSaved is told this together
        // with the template id.
        isNew = saveTemplate(db_, values);
    } catch (const std::exception& e) {
        // Nothing was written; the edits stay pending in the pages.
        bytUpdate_ = 0;
        pointer.release();
        ui_.notify(e.what(), kTitle, Icon::Critical);
        if (!batch) main_.S_Enabled(this, true);
        return false;
    }
    if (!batch) main_.S_Enabled(this, true);
    // The body just written becomes the base for the next save's line-end comparison.
    if (text) text->bodyStored(values.text.body);
    try {
        pattern.templateSaved(isNew, values.pattern.templateId);
        if (bytFormOpen[static_cast<int>(FormId::SendMail)]) main_.S_FormUnload(FormId::SendMail);
    } catch (const std::exception&) {
        // The row is saved; the list is brought up to date on the next open.
    }
    // The change flag is cleared only after a successful write, so after a failed save a close
    // still asks about pending edits.
    pattern.setBytChangeData(0);
    bytUpdate_ = 0;
    return true;
}

int frmTemplate_option::F_Update_batch(int answer) {
    // With nothing pending, the caller's answer passes straight through, even kCancel.
    if (!patern_ || patern_->bytChangeData() == 0) return answer;
    if (answer == core::ui::kNotAsked)
        answer =
            ui_.ask(kPendingQuestion, "未更新データ", Buttons::YesNoCancel, kYes, Icon::Question);
    // No or Cancel is returned as given, with no save.
    if (answer != kYes) return answer;
    // Batch mode keeps save() from changing the main form's enabled state.
    main_.bytBatch = 1;
    const bool saved = save();
    main_.bytBatch = 0;
    // Any failed check turns the result into kCancel; for example, Yes with an empty subject
    // leaves the text page's bytNo_enter at 1 and save() false, so kCancel comes back.
    const bool refused = !patern_ || patern_->bytNo_enter == 1 || bytNo_enter == 1 ||
                         (patern_->textPage() && patern_->textPage()->bytNo_enter == 1);
    if (!saved || refused) answer = kCancel;
    return answer;
}

void frmTemplate_option::cmdDelete_Click() {
    if (bytUpdate_ == 1 || !patern_) return;
    if (main_.bytMailCheck == 1) {
        ui_.notify("新着メールをチェック中です。\nチェックが終了してから削除してください。", kTitle,
                   Icon::None);
        return;
    }
    frmPatern& pattern = *patern_;
    // An index below 0 means no template id is chosen; the pattern page is brought up with the
    // focus in the id box.
    if (chosenIndex(pattern.cboTemplate_id) < 0) {
        ui_.notify("削除するテンプレートIDを入力または選択してください。", kTitle,
                   Icon::Information);
        main_.S_FormShow(FormId::Patern);
        pattern.cboTemplate_id->setFocus();
        return;
    }
    const std::string id = s(pattern.cboTemplate_id->currentText());
    // The default button is No, so a delete needs an explicit Yes.
    if (ui_.ask(id + " を削除しますか？", kTitle, Buttons::YesNo, kNo, Icon::Question) != kYes)
        return;
    WaitCursor pointer(main_.bytMailCheck == 0);
    main_.S_Enabled(this, false);
    // Stays 1 for the whole delete so other button clicks are ignored while events are pumped.
    bytUpdate_ = 1;
    while (main_.bytMailCheck == 1) ui_.pump();
    try {
        deleteTemplate(db_, id);
    } catch (const std::exception& e) {
        // On a failed delete the flags and the enabled state are restored and the template stays
        // in the list.
        bytUpdate_ = 0;
        pointer.release();
        ui_.notify(e.what(), kTitle, Icon::Critical);
        main_.S_Enabled(this, true);
        return;
    }
    try {
        if (bytFormOpen[static_cast<int>(FormId::SendMail)]) main_.S_FormUnload(FormId::SendMail);
    } catch (const std::exception&) {
    }
    // The pattern page is told only after the row is gone and any open send-mail form is unloaded.
    pattern.templateDeleted();
    main_.S_Enabled(this, true);
    pattern.setBytChangeData(0);
    bytUpdate_ = 0;
}

// --- closing --------------------------------------------------------------------

bool frmTemplate_option::settlePendingEdits() {
    // A running save or delete blocks the close.
    if (bytUpdate_ == 1) return false;
    if (!patern_ || patern_->bytChangeData() == 0) return true;
    switch (ui_.ask(kPendingQuestion, kTitle, Buttons::YesNoCancel, kYes, Icon::Question)) {
        case kYes:
            // A refused or failed save keeps the editor open with its edits.
            return save();
        case kNo:
            // No drops the edits by clearing the change flag, so a later close does not ask again.
            patern_->setBytChangeData(0);
            return true;
        // Cancel, or any other answer, keeps the editor open.
        default:
            return false;
    }
}

void frmTemplate_option::closeEditor() {
    if (patern_) {
        // allowClose runs first, so the close events these unloads raise skip the pending-edit
        // question.
        patern_->allowClose();
        if (frmTemplate* text = patern_->textPage()) text->allowClose();
    }
    allowClose();
    main_.S_FormUnload(FormId::Patern);
    main_.S_FormUnload(FormId::Template);
    // This page is unloaded last, after the pattern and text pages.
    main_.S_FormUnload(FormId::TemplateOption);
}

void frmTemplate_option::cmdClose_Click() {
    if (bytUpdate_ == 1) return;
    if (settlePendingEdits()) closeEditor();
}

void frmTemplate_option::closeEvent(QCloseEvent* event) {
    // The same skip rule as on the text page: an editor-wide or application-wide unload asks
    // nothing.
    if (!closing_ && !main_.unloadingAll) {
        // The frame's close box closes the whole editor, as "閉じる" does.
        if (!settlePendingEdits()) {
            event->ignore();
            return;
        }
        // Keeps this page's own close from asking again if it is entered a second time.
        closing_ = true;
        // The other two pages are unloaded on a later event-loop turn, with main_ as context so
        // the call is dropped if the main form is gone; this page closes through the current
        // event.
        QTimer::singleShot(0, &main_, [m = &main_] {
            m->S_FormUnload(FormId::Patern);
            m->S_FormUnload(FormId::Template);
        });
        if (patern_) {
            patern_->allowClose();
            if (frmTemplate* text = patern_->textPage()) text->allowClose();
        }
    }
    QWidget::closeEvent(event);
}

}  // namespace orvx::template_editor::ui
