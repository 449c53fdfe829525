/*
 * Builds the export dialog: a choice between formats and templates, each with an all-or-specified
 * frame and list, plus an output path and run and cancel buttons. The constructor fills both lists
 * in sorted order and checks the first option of every group. It then calls their click handlers
 * so the enabled states match, and sets the default path. Running gathers the mode, scope, name
 * and path into an ExportRequest and passes it to S_ExportCommand under a wait cursor. The dialog
 * closes only when the command reports success.
 */
#include "template_editor/ui/frm_export.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/db_helpers.h"
#include "core/ui/control_helpers.h"
#include "template_editor/settings_export.h"
#include "template_editor/ui/exchange_dialog_parts.h"

namespace orvx::template_editor::ui {

namespace {

// Fills a drop-down list with the names, kept in sorted order as the list
// shows them (without regard to case).
void fillSorted(QComboBox* combo, const std::vector<std::string>& names) {
    QStringList items;
    for (const std::string& n : names) items << QString::fromStdString(n);
    // stable_sort keeps names that differ only in case in the order they were given.
    std::stable_sort(items.begin(), items.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(-1);
}

// A frame without a caption that holds "全て", "指定" and a list.
QFrame* scopeFrame(QWidget* parent, const char* name, std::array<QRadioButton*, 2>& options,
                   QComboBox*& list, const char* listName) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    auto* row = new QHBoxLayout(frame);
    options[0] = new QRadioButton(QStringLiteral("全て"), frame);
    options[1] = new QRadioButton(QStringLiteral("指定"), frame);
    // The group, owned by the frame, makes the two scope buttons exclusive.
    auto* group = new QButtonGroup(frame);
    for (int i = 0; i < 2; ++i) {
        // Buttons are named after the frame with _0 and _1 appended, so "指定" of the first frame is
        // "fraMode_0_1".
        options[i]->setObjectName(QStringLiteral("%1_%2").arg(QString::fromLatin1(name)).arg(i));
        group->addButton(options[i], i);
        row->addWidget(options[i]);
    }
    list = new QComboBox(frame);
    list->setObjectName(QString::fromLatin1(listName));
    list->setEditable(false);
    list->setMinimumContentsLength(20);
    row->addWidget(list, 1);
    return frame;
}

// "指定" enables the list and chooses its first item when none is chosen;
// "全て" disables it.
void scopeClicked(int index, QComboBox* list) {
    list->setEnabled(index == 1);
    // The first entry is chosen only when the list has entries and none is chosen yet; an existing
    // choice is kept.
    if (index == 1 && list->count() > 0 && list->currentIndex() < 0) list->setCurrentIndex(0);
}

}  // namespace

frmExport::frmExport(QWidget* parent, platform::db::Database& db, core::FileDialog& fileDialog,
                     Interaction& ui, Clock& clock)
    : QDialog(parent), db_(db), fileDialog_(fileDialog), ui_(ui), clock_(clock) {
    setObjectName(QStringLiteral("frmExport"));
    setWindowTitle(QString::fromUtf8(kExportCaption));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* grid = new QGridLayout;
    auto* modes = new QButtonGroup(this);
    optMode[0] = new QRadioButton(QStringLiteral("仕訳設定"), this);
    optMode[1] = new QRadioButton(QStringLiteral("差込ﾃﾝﾌﾟﾚｰﾄ"), this);
    fraMode[0] = scopeFrame(this, "fraMode_0", optFmt, cboFmt_name, "cboFmt_name");
    fraMode[1] = scopeFrame(this, "fraMode_1", optTmpl, cboTemplate_id, "cboTemplate_id");
    for (int i = 0; i < 2; ++i) {
        optMode[i]->setObjectName(QStringLiteral("optMode_%1").arg(i));
        modes->addButton(optMode[i], i);
        grid->addWidget(optMode[i], i, 0);
        grid->addWidget(fraMode[i], i, 1, 1, 2);
        // clicked is emitted only for clicks made by the user, not for setChecked, which is why
        // the constructor calls the handlers itself.
        connect(optMode[i], &QRadioButton::clicked, this, [this, i] { optMode_Click(i); });
        connect(optFmt[i], &QRadioButton::clicked, this, [this, i] { optFmt_Click(i); });
        connect(optTmpl[i], &QRadioButton::clicked, this, [this, i] { optTmpl_Click(i); });
    }
    Label1 = new QLabel(QStringLiteral("出力先"), this);
    txtPath = new QLineEdit(this);
    txtPath->setObjectName(QStringLiteral("txtPath"));
    // The box is wide enough for about forty '0' characters in the current font.
    txtPath->setMinimumWidth(txtPath->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 40);
    cmdGetFilePath = new QPushButton(QStringLiteral("参照"), this);
    cmdGetFilePath->setObjectName(QStringLiteral("cmdGetFilePath"));
    // Only the run button is the default, so Enter does not press the browse or cancel button.
    cmdGetFilePath->setAutoDefault(false);
    grid->addWidget(Label1, 2, 0);
    grid->addWidget(txtPath, 2, 1);
    grid->addWidget(cmdGetFilePath, 2, 2);
    grid->setColumnStretch(1, 1);

    cmdExec = new QPushButton(QStringLiteral("出力"), this);
    cmdExec->setObjectName(QStringLiteral("cmdExec"));
    cmdExec->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdExec);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    setUpPathBox(txtPath);
    connect(cmdGetFilePath, &QPushButton::clicked, this, &frmExport::cmdGetFilePath_Click);
    connect(cmdExec, &QPushButton::clicked, this, &frmExport::cmdExec_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Load: the lists, the first option of each group, the default file.
    fillSorted(cboFmt_name, S_SetFormatList(db_, ui_));
    fillSorted(cboTemplate_id, core::S_SetTemplateList(db_, false, ui_));
    optMode[0]->setChecked(true);
    optFmt[0]->setChecked(true);
    optTmpl[0]->setChecked(true);
    // The direct calls enable the format frame, disable the template frame, and disable both
    // lists, because "全て" is checked.
    optMode_Click(0);
    optFmt_Click(0);
    optTmpl_Click(0);
    txtPath->setText(QString::fromStdString(F_DefaultExchangePath()));
}

void frmExport::optMode_Click(int index) {
    fraMode[0]->setEnabled(index == 0);
    fraMode[1]->setEnabled(index == 1);
}

void frmExport::optFmt_Click(int index) { scopeClicked(index, cboFmt_name); }

void frmExport::optTmpl_Click(int index) { scopeClicked(index, cboTemplate_id); }

void frmExport::cmdGetFilePath_Click() {
    const std::string chosen = S_ChooseExportPath(fileDialog_, txtPath->text().toStdString());
    // An empty choice keeps the current path; focus returns to the box in either case.
    if (!chosen.empty()) txtPath->setText(QString::fromStdString(chosen));
    txtPath->setFocus();
}

void frmExport::cmdExec_Click() {
    ExportRequest request;
    request.path = txtPath->text().toStdString();
    if (optMode[1]->isChecked()) {
        request.mode = ExportMode::Templates;
        // All is taken unless "指定" is checked. The name is the shown text even when all is chosen.
        request.all = !optTmpl[1]->isChecked();
        request.name = cboTemplate_id->currentText().toStdString();
    } else {
        request.mode = ExportMode::Formats;
        request.all = !optFmt[1]->isChecked();
        request.name = cboFmt_name->currentText().toStdString();
    }
    core::ui::WaitCursor wait;
    // The wait cursor covers the whole command, and this wrapper shows each message over the
    // arrow.
    ArrowForMessages ui(ui_);
    const bool done = S_ExportCommand(db_, request, clock_, ui);
    wait.release();
    // When the command fails, the dialog stays open with its values so they can be changed and run
    // again.
    if (done) accept();
}

}  // namespace orvx::template_editor::ui
