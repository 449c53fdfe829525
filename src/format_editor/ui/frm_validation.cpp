/*
 * Builds the check window from the shared paste layout, adds a hidden two-column result table, and
 * on 検証 runs validateFormat on the pasted body against the page values and item grid copied when
 * the window was made. An empty body only brings a notice and puts the operator back in the box.
 * After a run the table is filled and shown in place of the label, the box and the 検証 button, so
 * each window shows a single result. 閉じる accepts the dialog.
 */
#include "format_editor/ui/frm_validation.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "format_editor/ui/editor_text.h"
#include "format_editor/ui/paste_controls.h"
#include "format_editor/validation.h"

namespace orvx::format_editor::ui {

namespace {
const char kCaption[] = "仕訳設定検証";
}  // namespace

frmValidation::frmValidation(const ConditionValues& page, const ItemGrid& grid, Interaction& ui,
                             QWidget* parent)
    : QDialog(parent), page_(page), grid_(grid), ui_(ui) {
    setObjectName(QStringLiteral("frmValidation"));
    setWindowTitle(QString::fromUtf8(kCaption));
    resize(620, 480);
    const PasteControls c = buildPasteControls(
        this,
        QStringLiteral("設定後、仕訳したいメールの本文を貼り付けて検証ボタンを押して下さい。"),
        QStringLiteral("検証"), "cmdValidation", QStringLiteral("閉じる"), "cmdClose");
    lblHeader = c.lblHeader;
    txtBody = c.txtBody;
    cmdValidation = c.exec;
    cmdClose = c.close;
    // The result takes the box's place once the check has run.
    sprValidation = new QTableWidget(0, 2, this);
    sprValidation->setObjectName(QStringLiteral("sprValidation"));
    sprValidation->setHorizontalHeaderLabels(
        {QStringLiteral("データ出力項目名"), QStringLiteral("出力内容")});
    sprValidation->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sprValidation->setColumnWidth(0, 180);
    sprValidation->horizontalHeader()->setStretchLastSection(true);
    sprValidation->hide();
    // Position 2 puts the table after the label and the box and before the button row; stretch 1
    // gives it the spare height once it is shown.
    c.layout->insertWidget(2, sprValidation, 1);
    connect(cmdValidation, &QPushButton::clicked, this, [this] { cmdValidation_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
}

void frmValidation::cmdValidation_Click() {
    // The test is on the raw text, so a body of only spaces or line breaks still goes on to the
    // check.
    if (txtBody->toPlainText().isEmpty()) {
        ui_.notify("本文を貼付、または入力して下さい。", kCaption, Icon::Information);
        txtBody->setFocus();
        return;
    }
    // The body passes through toCrLf before the check.
    const ValidationResult result = validateFormat(page_, grid_, toCrLf(txtBody->toPlainText()));
    // Rows are cleared first, and each result line is appended at the end, so the rows keep the
    // order of result.lines.
    sprValidation->setRowCount(0);
    for (const ValidationLine& line : result.lines) {
        const int r = sprValidation->rowCount();
        sprValidation->insertRow(r);
        sprValidation->setItem(r, 0, new QTableWidgetItem(q(line.name)));
        sprValidation->setItem(r, 1, new QTableWidgetItem(q(line.value)));
    }
    // The notice comes before the table appears; for NoSeparator the table is empty, because
    // validateFormat returns before listing any line.
    switch (result.outcome) {
        case ValidationOutcome::NoSeparator:
            ui_.notify("区切り文字が見つかりません。", kCaption, Icon::Information);
            break;
        case ValidationOutcome::Failed:
            ui_.notify("仕訳できません。", kCaption, Icon::Information);
            break;
        case ValidationOutcome::Listed:
            ui_.notify("終了しました。\r\nOKボタンを押すと結果を表示します。", kCaption,
                       Icon::Information);
            break;
    }
    // The result view: the check is not repeated in this window.
    sprValidation->show();
    sprValidation->raise();
    txtBody->hide();
    lblHeader->hide();
    cmdValidation->hide();
}

}  // namespace orvx::format_editor::ui
