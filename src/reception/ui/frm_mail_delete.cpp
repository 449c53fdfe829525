/*
 * Builds the dialog that chooses which stored mail to delete, and turns OK or Cancel into
 * bytDel_mode. The AutoDelete setting holds "0" (the defaults stay), a day count, or "A" followed
 * by a day count when the rule is to run on every exit. The constructor reads that setting into
 * the days box and the per-exit box, and cmdOk_Click writes it back only when the by-age choice is
 * taken. The days box is normalised each time it loses focus and again just before OK uses it.
 */
#include "reception/ui/frm_mail_delete.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <cmath>

#include "core/settings.h"
#include "base/text.h"
#include "core/ui/control_helpers.h"

namespace orvx::reception::ui {

frmMailDelete::frmMailDelete(const QString& prefix, Interaction& ui, QWidget* parent)
    : QDialog(parent), ui_(ui) {
    setObjectName(QStringLiteral("frmMailDelete"));
    setWindowTitle(QString::fromUtf8(kCaption));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    optDel_mode[0] = new QRadioButton(prefix + QStringLiteral("削除"), this);
    optDel_mode[1] = new QRadioButton(QStringLiteral("全件削除"), this);
    optDel_mode[2] = new QRadioButton(QStringLiteral("指定日数以降(受信日)"), this);
    for (QRadioButton* o : optDel_mode) layout->addWidget(o);

    fraAuto_delete = new QGroupBox(this);
    auto* frame = new QVBoxLayout(fraAuto_delete);
    auto* days = new QHBoxLayout;
    txtInterval = new QLineEdit(QStringLiteral("14"), fraAuto_delete);
    txtInterval->setObjectName(QStringLiteral("txtInterval"));
    // Only digits can be typed (Backspace still works).
    txtInterval->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), txtInterval));
    Label1 = new QLabel(QStringLiteral("日以前"), fraAuto_delete);
    days->addWidget(txtInterval);
    days->addWidget(Label1);
    days->addStretch();
    frame->addLayout(days);
    chkAuto_delete = new QCheckBox(QStringLiteral("終了時に毎回実行する。"), fraAuto_delete);
    frame->addWidget(chkAuto_delete);
    layout->addWidget(fraAuto_delete);

    auto* buttons = new QHBoxLayout;
    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);

    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    // Every toggle re-evaluates the group, so the days box and the per-exit box are enabled just
    // while the by-age option is checked.
    for (QRadioButton* o : optDel_mode)
        connect(o, &QRadioButton::toggled, this,
                [this] { fraAuto_delete->setEnabled(optDel_mode[2]->isChecked()); });
    core::ui::selectAllOnFocus(txtInterval);
    txtInterval->installEventFilter(this);

    // Load.
    optDel_mode[0]->setChecked(true);
    // Starts on the selected-mails choice, with the by-age group off.
    fraAuto_delete->setEnabled(false);
    const std::string value = core::F_GetSetting(core::SettingKind::AutoDelete, "0");
    if (value != "0") {
        // A leading 'A' marks the per-exit rule: "A30" ticks the box and shows 30, while "30"
        // leaves it unticked and shows 30. An empty setting falls to the else branch and empties
        // the days box.
        if (!value.empty() && value[0] == 'A') {
            chkAuto_delete->setChecked(true);
            txtInterval->setText(QString::fromStdString(value.substr(1)));
        } else {
            chkAuto_delete->setChecked(false);
            txtInterval->setText(QString::fromStdString(value));
        }
    }
}

bool frmMailDelete::eventFilter(QObject* watched, QEvent* event) {
    // The event is still passed on after normalising, so the box handles focus-out as usual.
    if (watched == txtInterval && event->type() == QEvent::FocusOut) txtInterval_LostFocus();
    return QDialog::eventFilter(watched, event);
}

void frmMailDelete::txtInterval_LostFocus() {
    // Rewrites the box as the whole number val reads from it, with any fraction dropped by floor.
    const double v = std::floor(orvx::val(txtInterval->text().toStdString()));
    // A count too large for a whole-number text is written with an exponent
    // ("1e+20"), so it keeps its size instead of wrapping to a negative count.
    txtInterval->setText(std::fabs(v) < 1e15 ? QString::number(static_cast<long long>(v))
                                             : QString::number(v, 'g', 15));
}

void frmMailDelete::cmdOk_Click() {
    if (optDel_mode[2]->isChecked()) {
        // Normalises first, so the zero check and the saved value see the same text even when
        // focus never left the box.
        txtInterval_LostFocus();
        // A zero count is refused: the dialog stays open with focus on the box, and bytDel_mode
        // keeps its value.
        if (txtInterval->text() == QStringLiteral("0")) {
            ui_.notify("指定日数を入力して下さい。", kCaption, Icon::Information);
            txtInterval->setFocus();
            return;
        }
        const std::string days = txtInterval->text().toStdString();
        // With the per-exit box ticked, 14 days is saved as "A14", otherwise as "14".
        core::S_SaveSetting(core::SettingKind::AutoDelete,
                            chkAuto_delete->isChecked() ? "A" + days : days);
    }
    // Maps the checked option to the answer 0, 1 or 2; the answer is 9 only when no option is
    // checked.
    bytDel_mode = optDel_mode[0]->isChecked()   ? 0
                  : optDel_mode[1]->isChecked() ? 1
                  : optDel_mode[2]->isChecked() ? 2
                                                : 9;
    accept();
}

void frmMailDelete::cmdCancel_Click() {
    // Cancel reports 9 whatever option is checked.
    bytDel_mode = 9;
    reject();
}

}  // namespace orvx::reception::ui
