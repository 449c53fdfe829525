/*
 * Builds the save-or-open dialog with saving preselected. Only OK writes an answer: it sets pMode
 * from the second option and clears pCancel. Cancel, Esc and the close box all close through
 * reject and leave pCancel at 1.
 */
#include "reception/ui/frm_warning.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace orvx::reception::ui {

frmWarning::frmWarning(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmWarning"));
    setWindowTitle(QStringLiteral("添付ﾌｧｲﾙ"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    lblFileName = new QLabel(QStringLiteral("ﾌｧｲﾙ名："), this);
    lblFileName->setObjectName(QStringLiteral("lblFileName"));
    layout->addWidget(lblFileName);
    optMode[0] = new QRadioButton(QStringLiteral("保存する"), this);
    optMode[1] = new QRadioButton(QStringLiteral("開く"), this);
    optMode[0]->setChecked(true);
    auto* options = new QHBoxLayout;
    options->addWidget(optMode[0]);
    options->addWidget(optMode[1]);
    layout->addLayout(options);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdOK->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    // Esc closes through reject(): the window stays cancelled.
}

void frmWarning::cmdOK_Click() {
    // Open is 1 and save is 0; pCancel is cleared only here, so callers can tell an OK apart from
    // any other way the window closed.
    pMode = optMode[1]->isChecked() ? 1 : 0;
    pCancel = 0;
    accept();
}

void frmWarning::cmdCancel_Click() { reject(); }

}  // namespace orvx::reception::ui
