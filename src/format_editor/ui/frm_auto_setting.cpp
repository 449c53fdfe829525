/*
 * Two modal dialogs that collect the sample for the automatic item setup. frmAutoSetting lists the
 * given mails one row each, with four visible columns and three hidden ones. It closes with a
 * chosen mail, with pasted text or with nothing, and leaves the outcome in public fields that are
 * read after exec returns. Its text button calls the replaceable pasteBox callback, which by
 * default runs frmAutoSettingSub modally and returns that box's text member. The paste box refuses
 * empty input and stores the body with CR LF line breaks before it accepts.
 */
#include "format_editor/ui/frm_auto_setting.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "format_editor/ui/editor_text.h"
#include "format_editor/ui/paste_controls.h"

namespace orvx::format_editor::ui {

namespace {
const char kSubCaption[] = "ﾃｷｽﾄから自動的に項目設定をする";
}  // namespace

// --- the paste box ------------------------------------------------------------

frmAutoSettingSub::frmAutoSettingSub(Interaction& ui, QWidget* parent) : QDialog(parent), ui_(ui) {
    setObjectName(QStringLiteral("frmAutoSettingSub"));
    // The same caption is used for the empty-text notice in cmdExec_Click.
    setWindowTitle(QString::fromUtf8(kSubCaption));
    resize(560, 420);
    const PasteControls c = buildPasteControls(
        this, QStringLiteral("仕訳したいメールの本文を貼り付けて実行ボタンを押して下さい。"),
        QStringLiteral("実行"), "cmdExec", QStringLiteral("ｷｬﾝｾﾙ"), "cmdClose");
    lblHeader = c.lblHeader;
    txtBody = c.txtBody;
    cmdExec = c.exec;
    cmdClose = c.close;
    connect(cmdExec, &QPushButton::clicked, this, [this] { cmdExec_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
}

// With an empty body the box stays open and text keeps its earlier value, std::nullopt on a fresh
// box.
void frmAutoSettingSub::cmdExec_Click() {
    if (txtBody->toPlainText().isEmpty()) {
        ui_.notify("ﾃｷｽﾄを貼付、または入力して下さい。", kSubCaption, Icon::Information);
        txtBody->setFocus();
        return;
    }
    // This is the only place text gets a value, so closing the box with ｷｬﾝｾﾙ or the close box
    // leaves it std::nullopt.
    text = toCrLf(txtBody->toPlainText());
    accept();
}

// --- the mail picker ------------------------------------------------------------

frmAutoSetting::frmAutoSetting(const std::vector<PickerMail>& mails, Interaction& ui,
                               QWidget* parent)
    : QDialog(parent), mails_(mails) {
    setObjectName(QStringLiteral("frmAutoSetting"));
    setWindowTitle(QStringLiteral("ﾒｰﾙから自動的に項目設定をする"));
    resize(760, 420);
    // The default paste box is a fresh frmAutoSettingSub each time, so no text carries over from
    // an earlier call.
    pasteBox = [this, &ui]() -> std::optional<std::string> {
        frmAutoSettingSub box(ui, this);
        box.exec();
        return box.text;
    };

    auto* layout = new QVBoxLayout(this);
    // The row count is fixed from the mail list here; the seven columns are filled in order from
    // the cells array below.
    sprMail = new QTableWidget(static_cast<int>(mails_.size()), 7, this);
    sprMail->setObjectName(QStringLiteral("sprMail"));
    sprMail->setHorizontalHeaderLabels({QStringLiteral("送信日時"), QStringLiteral("送信者"),
                                        QStringLiteral("あて先"), QStringLiteral("件名"),
                                        QStringLiteral("Message_Id"), QStringLiteral("FROM"),
                                        QStringLiteral("TO")});
    sprMail->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sprMail->setSelectionBehavior(QAbstractItemView::SelectRows);
    sprMail->setSelectionMode(QAbstractItemView::SingleSelection);
    // Repaints are held off while every cell is filled and are switched back on once the widths
    // are set.
    sprMail->setUpdatesEnabled(false);
    for (int r = 0; r < static_cast<int>(mails_.size()); ++r) {
        const PickerMail& m = mails_[static_cast<std::size_t>(r)];
        // This order must match the header labels above: messId, fromName and toName land in
        // columns 4–6, which are hidden next.
        const std::string* cells[] = {&m.sentDate, &m.from,     &m.to,    &m.subject,
                                      &m.messId,   &m.fromName, &m.toName};
        for (int c = 0; c < 7; ++c) sprMail->setItem(r, c, new QTableWidgetItem(q(*cells[c])));
    }
    // The hidden columns stay in the table but are never shown.
    for (int c = 4; c < 7; ++c) sprMail->setColumnHidden(c, true);
    sprMail->setColumnWidth(0, 150);
    sprMail->setColumnWidth(1, 160);
    sprMail->setColumnWidth(2, 160);
    sprMail->horizontalHeader()->setStretchLastSection(false);
    // The subject column takes whatever width the fixed first three leave.
    sprMail->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    sprMail->setUpdatesEnabled(true);
    layout->addWidget(sprMail, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdExec = new QPushButton(QStringLiteral("実行"), this);
    cmdExec->setObjectName(QStringLiteral("cmdExec"));
    cmdText = new QPushButton(QStringLiteral("ﾃｷｽﾄから"), this);
    cmdText->setObjectName(QStringLiteral("cmdText"));
    cmdCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    for (QPushButton* b : {cmdExec, cmdText, cmdCancel}) buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(cmdExec, &QPushButton::clicked, this, [this] { cmdExec_Click(); });
    connect(cmdText, &QPushButton::clicked, this, [this] { cmdText_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double-click on a row acts like 実行 with the current row.
    connect(sprMail, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (row >= 0) cmdExec_Click();
    });
}

void frmAutoSetting::showEvent(QShowEvent* event) {
    // Reset on each show, so a reopened picker counts as cancelled until 実行 or the text path
    // clears it.
    pbytCancel = 1;
    // The first mail is preselected, so 実行 without a click picks row 0.
    if (sprMail->rowCount() > 0) {
        sprMail->setCurrentCell(0, 0);
        sprMail->selectRow(0);
        sprMail->setFocus();
    }
    QDialog::showEvent(event);
}

void frmAutoSetting::cmdExec_Click() {
    const int row = sprMail->currentRow();
    // With no rows or no current row, chosen stays unset and pbytCancel stays 1, yet the dialog
    // still accepts; an accepted result alone does not mean a mail was chosen.
    if (sprMail->rowCount() > 0 && row >= 0) {
        pbytCancel = 0;
        chosen = mails_[static_cast<std::size_t>(row)];
    }
    accept();
}

void frmAutoSetting::cmdText_Click() {
    const std::optional<std::string> text = pasteBox();
    // A cancelled (or closed) paste box leaves the picker open.
    if (!text) return;
    // The text path leaves chosen untouched; pbytTextSetting = 1 tells the caller to use pstrText
    // instead.
    pstrText = *text;
    pbytTextSetting = 1;
    pbytCancel = 0;
    accept();
}

}  // namespace orvx::format_editor::ui
