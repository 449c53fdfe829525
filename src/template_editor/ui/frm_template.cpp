/*
 * Builds and runs the text page of the merge template editor: subject, body, attachment list and
 * HTML flag, laid out in one grid. Every edit is forwarded to the attached pattern page, whose
 * change flag the option page reads when it saves or closes; before attachPattern, edits go
 * unrecorded. currentValues and showValues move a TextValues between the controls and the store,
 * and shownBody_ keeps the last stored body so that lines left untouched keep their line ends. A
 * close through the frame asks the option page to settle pending edits and then closes all three
 * pages.
 */
#include "template_editor/ui/frm_template.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "base/text.h"
#include "core/ui/control_helpers.h"
#include "core/ui/frm_orvex.h"
#include "template_editor/template_checks.h"
#include "template_editor/template_sources.h"
#include "sending/ui/attach_list_box.h"
#include "template_editor/ui/editor_pages.h"
#include "template_editor/ui/frm_patern.h"
#include "template_editor/ui/frm_template_option.h"

namespace orvx::template_editor::ui {

using core::ui::FormId;

frmTemplate::frmTemplate(core::ui::frmOrvex& main, Interaction& ui, core::FileDialog& fileDialog,
                         QWidget* parent)
    : QWidget(parent), main_(main), ui_(ui), fileDialog_(fileDialog) {
    setObjectName(QStringLiteral("frmTemplate"));
    setWindowTitle(q(kTemplateCaption));
    // Mouse tracking makes mouseMoveEvent fire with no button held, so the label colour reset
    // there runs on plain hovering.
    setMouseTracking(true);
    build();
    // Runs after build() so the 255-byte limit property already set on txtSubject is in place.
    core::ui::S_SetByteLimits(this);
    core::ui::S_TabMovesFocus(this);
    mbytPageUp = mbytPageDown = 0;
    // Every subwindow activation in the MDI area reaches activated(), not only this page's; with
    // no mdiArea, activation is not followed at all.
    if (main_.mdiArea)
        connect(main_.mdiArea, &QMdiArea::subWindowActivated, this,
                [this](QMdiSubWindow* sub) { activated(sub); });
}

frmTemplate::~frmTemplate() {
    // Runs only while main_ is still the registered main form and this page was active.
    if (core::ui::gMainForm == &main_ && active_) hideEditorControls(main_);
}

void frmTemplate::build() {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    lblSubject = new QLabel(QStringLiteral("件名"), this);
    txtSubject = new QLineEdit(this);
    txtSubject->setObjectName(QStringLiteral("txtSubject"));
    txtSubject->setProperty(core::ui::kByteLimitProperty, 255);
    core::ui::selectAllOnFocus(txtSubject);
    chkHtml_mail = new QCheckBox(QStringLiteral("HTMLメール"), this);
    chkHtml_mail->setObjectName(QStringLiteral("chkHtml_mail"));
    lblBody = new QLabel(QStringLiteral("本文"), this);
    txtBody = new QPlainTextEdit(this);
    txtBody->setObjectName(QStringLiteral("txtBody"));
    txtBody->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtBody->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtBody->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lblAttachFile = new QLabel(QStringLiteral("添付ﾌｧｲﾙ名"), this);
    txtAttach_file = new QLineEdit(this);
    txtAttach_file->setObjectName(QStringLiteral("txtAttach_file"));
    core::ui::selectAllOnFocus(txtAttach_file);
    cmdAttach = new QPushButton(QStringLiteral("参照"), this);
    cmdAttach->setObjectName(QStringLiteral("cmdAttach"));

    grid->addWidget(lblSubject, 0, 0);
    grid->addWidget(txtSubject, 0, 1);
    grid->addWidget(chkHtml_mail, 0, 2, 1, 2);
    grid->addWidget(lblBody, 1, 0, Qt::AlignTop);
    grid->addWidget(txtBody, 1, 1, 1, 3);
    grid->addWidget(lblAttachFile, 2, 0);
    grid->addWidget(txtAttach_file, 2, 1, 1, 2);
    grid->addWidget(cmdAttach, 2, 3);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);

    connect(txtSubject, &QLineEdit::textChanged, this, [this] { markChanged(); });
    connect(txtBody, &QPlainTextEdit::textChanged, this, [this] { markChanged(); });
    connect(txtAttach_file, &QLineEdit::textChanged, this, [this] { markChanged(); });
    // The HTML flag is an edit of the template like any other.
    connect(chkHtml_mail, &QCheckBox::toggled, this, [this] { markChanged(); });
    connect(cmdAttach, &QPushButton::clicked, this, [this] { cmdAttach_Click(); });
    core::ui::setLeaveCheck(txtAttach_file, [this] { return txtAttach_file_Validate(); });
    // Also run by the toolbar's Save, which takes no focus.
    core::ui::setLeaveCheck(txtSubject, [this] {
        trimSubject();
        return true;
    });
    // All four filters route to eventFilter: the subject's trims on focus loss, and the attachment
    // box's tracks the caret.
    txtSubject->installEventFilter(this);
    txtBody->installEventFilter(this);
    // A right click reaches the box's viewport, the Menu key the box itself.
    txtBody->viewport()->installEventFilter(this);
    txtAttach_file->installEventFilter(this);
}

void frmTemplate::markChanged() {
    // patern_ is a QPointer, so once the pattern page is destroyed, edits are no longer recorded.
    if (patern_) patern_->markChanged();
}

bool frmTemplate::setChangeData() {
    // Sets the pattern page's change flag directly and reports success even when no pattern page
    // is attached.
    if (patern_) patern_->setBytChangeData(1);
    return true;
}

void frmTemplate::trimSubject() {
    const QString trimmed = q(trimBlanks(s(txtSubject->text())));
    // Writes back only a real change, because setText emits textChanged, which would otherwise
    // mark the template edited for nothing.
    if (trimmed != txtSubject->text()) txtSubject->setText(trimmed);
}

bool frmTemplate::eventFilter(QObject* watched, QEvent* event) {
    // The focus-out event still goes on to the base filter, so the box loses focus normally.
    if (watched == txtSubject && event->type() == QEvent::FocusOut) {
        trimSubject();
    } else if ((watched == txtBody || watched == txtBody->viewport()) &&
               event->type() == QEvent::ContextMenu) {
        // The merge-field menu instead of the box's own menu.
        txtBody->setFocus();
        if (main_.mnuSasikomiSub)
            main_.mnuSasikomiSub->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
        // Consuming the event keeps the box's standard menu from opening as well; if main_ has no
        // merge-field menu, no menu opens.
        return true;
    } else if (watched == txtAttach_file) {
        // Every event for the attachment box is passed to the tracker, along with a callback that
        // selects the entry at a caret position; the event itself is not consumed.
        attachTracker_.handle(txtAttach_file, event, this,
                              [this](int caret) { S_SelectAttachName(caret); });
    }
    return QWidget::eventFilter(watched, event);
}

void frmTemplate::mouseMoveEvent(QMouseEvent* event) {
    // While main_.bytLabelForeColor is 1, hovering this page calls S_LabelForeColorEdit with an
    // empty text and 0.
    if (main_.bytLabelForeColor == 1) main_.S_LabelForeColorEdit(QString(), 0);
    QWidget::mouseMoveEvent(event);
}

// --- page switching -------------------------------------------------------------

void frmTemplate::cmdUp_Click() {
    // Set before the switch; activated() hands this flag and mbytPageDown to followActivation.
    mbytPageUp = 1;
    main_.S_FormShowInPlaceOf(FormId::Patern, this);
}

void frmTemplate::cmdDown_Click() {
    mbytPageDown = 1;
    main_.S_FormShowInPlaceOf(FormId::TemplateOption, this);
}

void frmTemplate::activated(QMdiSubWindow* sub) {
    // Passes page 1 of kLastTemplatePage, the activated subwindow, this page's active_ flag and
    // the addresses of both page-move flags.
    followActivation(main_, this, 1, kLastTemplatePage, sub, active_, {&mbytPageUp, &mbytPageDown});
}

void frmTemplate::closeEvent(QCloseEvent* event) {
    // closing_ (set through allowClose) or main_.unloadingAll means this close is part of an
    // editor-wide or application-wide unload, so nothing is asked.
    if (!closing_ && !main_.unloadingAll) {
        // The frame's close box closes the whole editor, as "閉じる" does.
        frmTemplate_option* option = patern_ ? patern_->optionPage() : nullptr;
        // Cancel, or a save that was refused or failed, keeps the page open with its edits.
        if (option && !option->settlePendingEdits()) {
            event->ignore();
            return;
        }
        // closeEditor runs on a later event-loop turn, after this close event returns, because it
        // unloads this page too; option is the context object, so the call is dropped if that page
        // is destroyed first.
        if (option) QTimer::singleShot(0, option, [option] { option->closeEditor(); });
    }
    // Runs on every accepted close, whereas the destructor also requires active_.
    if (core::ui::gMainForm == &main_) hideEditorControls(main_);
    QWidget::closeEvent(event);
}

// --- checks -------------------------------------------------------------------

bool frmTemplate::S_HissuCheck() {
    // Set before the test so that a failed check leaves 1 for the option page's F_Update_batch to
    // read.
    bytNo_enter = 1;
    if (subjectGiven(s(txtSubject->text()))) {
        bytNo_enter = 0;
        return true;
    }
    ui_.notify(std::string(kSubjectMessage), std::string(kTemplateCaption), Icon::Information);
    // Brings the template page forward so the focus can land in the subject box.
    main_.S_FormShow(FormId::Template);
    txtSubject->setFocus();
    return false;
}

bool frmTemplate::txtAttach_file_Validate() {
    return sending::ui::attachListLeave(txtAttach_file, ui_, std::string(kTemplateCaption));
}

// --- attachment list ------------------------------------------------------------

void frmTemplate::S_SelectAttachName() { S_SelectAttachName(txtAttach_file->cursorPosition()); }

void frmTemplate::S_SelectAttachName(int caret) { sending::ui::selectAttachEntry(txtAttach_file, caret); }

void frmTemplate::cmdAttach_Click() {
    try {
        const PickerStart start = attachPickerStart(s(txtAttach_file->text()));
        core::FileDialogRequest r;
        r.title = s(lblAttachFile->text());
        // There is only one filter, all files, so filterIndex 1 selects it.
        r.filter = "全て (*.*) |*.*";
        r.filterIndex = 1;
        r.hideReadOnly = true;
        r.fileMustExist = true;
        // When the current list gives no folder, the dialog starts in the process's current
        // directory.
        r.initDir = start.folder.empty() ? s(QDir::currentPath()) : start.folder;
        r.fileName = start.file;
        const std::vector<std::string> chosen = fileDialog_.showOpenMany(r);
        // Redraws and reactivates the page after the modal dialog, before any change to the list.
        repaint();
        activateWindow();
        // An empty result, such as from a cancelled dialog, leaves the list unchanged.
        if (chosen.empty()) return;
        // The entry chosen before the focus went to the button is replaced,
        // unless the list changed since (its leave check may tidy it).
        attachTracker_.restoreChoice(txtAttach_file);
        txtAttach_file->insert(q(attachInsertText(chosen)));
    } catch (const std::exception&) {
        // The list stays as it was.
    }
}

// --- merge fields ---------------------------------------------------------------

void frmTemplate::mnuSasikomiSub_Click(const QString& caption) {
    // With no focused widget in the application, the menu click inserts nothing.
    if (!QApplication::focusWidget()) return;
    try {
        // Inserted at the body's caret, replacing any selection; if mergeFieldText throws, the
        // body stays as it was.
        txtBody->insertPlainText(q(mergeFieldText(s(caption))));
    } catch (...) {
    }
}

// --- values ---------------------------------------------------------------------

TextValues frmTemplate::currentValues() const {
    TextValues v;
    v.subject = s(txtSubject->text());
    // The box's text is first converted to CRLF and then set against shownBody_, so the result
    // keeps stored line ends where lines were left alone.
    v.body = keepStoredLineEnds(shownBody_, toCrLf(txtBody->toPlainText()));
    v.attachFile = s(txtAttach_file->text());
    v.htmlMail = chkHtml_mail->isChecked();
    return v;
}

void frmTemplate::showValues(const TextValues& v) {
    txtSubject->setText(q(v.subject));
    // Recorded before the box is filled, so the next currentValues compares against exactly what
    // was loaded.
    shownBody_ = v.body;
    txtBody->setPlainText(fromCrLf(v.body));
    txtAttach_file->setText(q(v.attachFile));
    chkHtml_mail->setChecked(v.htmlMail);
}

}  // namespace orvx::template_editor::ui
