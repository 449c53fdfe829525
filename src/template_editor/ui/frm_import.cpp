/*
 * Builds a modal import dialog with a path row (label, box, browse button) and run and cancel
 * buttons, and fills the path box with F_DefaultExchangePath. Browsing goes through
 * S_ChooseImportPath and the injected FileDialog. Running hands the database, the path, the host,
 * a wrapped Interaction and an input-box callback to S_ImportCommand, under a wait cursor. The
 * dialog closes with accept only when that command reports it finished; otherwise it stays open
 * with the same path.
 */
#include "template_editor/ui/frm_import.h"

#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ui/control_helpers.h"
#include "template_editor/exchange_file.h"
#include "template_editor/ui/exchange_dialog_parts.h"

namespace orvx::template_editor::ui {

frmImport::frmImport(QWidget* parent, platform::db::Database& db, core::FileDialog& fileDialog,
                     core::ClientHost& host, Interaction& ui)
    : QDialog(parent), db_(db), fileDialog_(fileDialog), host_(host), ui_(ui) {
    setObjectName(QStringLiteral("frmImport"));
    setWindowTitle(QString::fromUtf8(kImportCaption));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    Label1 = new QLabel(QStringLiteral("取込ﾌｧｲﾙ"), this);
    txtPath = new QLineEdit(this);
    txtPath->setObjectName(QStringLiteral("txtPath"));
    // The box is at least 48 widths of the digit '0' wide, so a path of about 48 characters shows
    // without scrolling.
    txtPath->setMinimumWidth(txtPath->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 48);
    cmdGetFilePath = new QPushButton(QStringLiteral("参照"), this);
    cmdGetFilePath->setObjectName(QStringLiteral("cmdGetFilePath"));
    // With auto-default off, Enter in the path box goes to cmdExec, the dialog's default button,
    // and not to browsing.
    cmdGetFilePath->setAutoDefault(false);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(Label1);
    pathRow->addWidget(txtPath, 1);
    pathRow->addWidget(cmdGetFilePath);

    cmdExec = new QPushButton(QStringLiteral("取込"), this);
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
    layout->addLayout(pathRow);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    setUpPathBox(txtPath);
    connect(cmdGetFilePath, &QPushButton::clicked, this, &frmImport::cmdGetFilePath_Click);
    connect(cmdExec, &QPushButton::clicked, this, &frmImport::cmdExec_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Cancel gives nullopt while OK with an empty box gives an empty string, so the import can
    // tell a refusal from a blank name.
    inputBox = [this](const std::string& prompt,
                      const std::string& title) -> std::optional<std::string> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, QString::fromStdString(title),
                                                   QString::fromStdString(prompt),
                                                   QLineEdit::Normal, QString(), &ok);
        if (!ok) return std::nullopt;
        return text.toStdString();
    };

    txtPath->setText(QString::fromStdString(F_DefaultExchangePath()));
}

void frmImport::cmdGetFilePath_Click() {
    const std::string chosen = S_ChooseImportPath(fileDialog_, txtPath->text().toStdString());
    // An empty result means the file dialog was cancelled; the box then keeps its previous text.
    if (!chosen.empty()) txtPath->setText(QString::fromStdString(chosen));
    txtPath->setFocus();
}

void frmImport::cmdExec_Click() {
    core::ui::WaitCursor wait;
    // Messages from the import go through this wrapper around ui_, not through ui_ directly.
    ArrowForMessages ui(ui_);
    const InputBoxFn box = [this](const std::string& prompt, const std::string& title) {
        // Each name prompt runs inside its own ArrowForMessages scope while the wait cursor is
        // still held.
        ArrowForMessages::Scope arrow;
        // A cleared inputBox counts as a cancelled prompt.
        return inputBox ? inputBox(prompt, title) : std::nullopt;
    };
    const bool done = S_ImportCommand(db_, txtPath->text().toStdString(), host_, ui, box);
    // The wait cursor ends before accept, so it never outlives the dialog's work.
    wait.release();
    // A failed or refused import leaves the dialog open so the path can be changed and tried
    // again.
    if (done) accept();
}

}  // namespace orvx::template_editor::ui
