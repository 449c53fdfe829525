/*
 * Builds a modal options dialog of number boxes and check boxes, fills it from loadOptionValues
 * when it opens, and writes it back with saveOptionValues on OK. Cancel rejects without saving.
 * The number boxes share one event filter on the dialog: keys that numberBoxTakes refuses are
 * dropped, and leaving a box runs leave, which puts an accepted value back into it. Each log row
 * adds a show button and a reset button, and both pass the row's index (0 for the receive log, 1
 * for the send log) to S_DispLog or S_DeleteLog.
 */
#include "core/ui/frm_option.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/ui/control_helpers.h"
#include "core/ui/shell.h"

namespace orvx::core::ui {

namespace {

// Converts between std::string and QString, UTF-8 both ways.
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }

// The label is parented to the given widget, which owns it. The label's own font is copied so that
// only the bold flag changes.
QLabel* heading(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// A key that the number boxes take: digits, Backspace, and the keys that
// move the focus or answer the dialog.
bool numberBoxTakes(const QKeyEvent* k) {
    // These keys pass whatever text they carry, so Delete and Tab work in a digits-only box.
    switch (k->key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Delete:
            return true;
        default:
            break;
    }
    const QString text = k->text();
    // Keys with no text, such as the arrows, Home or a bare modifier, are let through.
    if (text.isEmpty()) return true;  // cursor movement and the like
    // Only one ASCII digit passes. A full-width digit lies above '9' and is dropped, as is any
    // letter.
    return text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9');
}

}  // namespace

// shellOpen starts as F_ShellOpen and is handed to S_DispLog when a log is shown.
frmOption::frmOption(QWidget* parent, Interaction& ui)
    : QDialog(parent), shellOpen(&F_ShellOpen), ui_(ui) {
    setObjectName(QStringLiteral("frmOption"));
    setWindowTitle(QStringLiteral("ｵﾌﾟｼｮﾝ"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    int row = 0;
    // Captures row by reference. Each call puts the label in column 1, the box in column 2 and the
    // unit across columns 3–4, then moves to the next row.
    auto boxRow = [&](const QString& label, QLineEdit* box, const QString& unit) {
        grid->addWidget(new QLabel(label, this), row, 1);
        grid->addWidget(box, row, 2);
        grid->addWidget(new QLabel(unit, this), row, 3, 1, 2);
        ++row;
    };
    // The index is stored in cmdDisp and cmdDelete and captured by the click lambdas, so both
    // buttons of a row act on the same log.
    auto logRow = [&](QCheckBox* check, int index) {
        grid->addWidget(check, row, 1, 1, 2);
        cmdDisp[index] = new QPushButton(QStringLiteral("表示"), this);
        cmdDisp[index]->setObjectName(QStringLiteral("cmdDisp_%1").arg(index));
        cmdDelete[index] = new QPushButton(QStringLiteral("初期化"), this);
        cmdDelete[index]->setObjectName(QStringLiteral("cmdDelete_%1").arg(index));
        // Without auto-default, Enter does not press these buttons and still reaches the default
        // OK.
        for (QPushButton* b : {cmdDisp[index], cmdDelete[index]}) b->setAutoDefault(false);
        grid->addWidget(cmdDisp[index], row, 3);
        grid->addWidget(cmdDelete[index], row, 4);
        connect(cmdDisp[index], &QPushButton::clicked, this,
                [this, index] { cmdDisp_Click(index); });
        connect(cmdDelete[index], &QPushButton::clicked, this,
                [this, index] { cmdDelete_Click(index); });
        ++row;
    };
    auto check = [this](const char* name, const QString& caption) {
        auto* c = new QCheckBox(caption, this);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };

    // Headings span all five columns from column 0. Column 0 is otherwise empty and kept 12 px
    // wide as an indent under them.
    grid->addWidget(heading(QStringLiteral("<送受信>"), this), row++, 0, 1, 5);
    // The second argument is the byte limit stored on the box for S_SetByteLimits.
    txtTimeout = numberBox("txtTimeout", 3);
    boxRow(QStringLiteral("タイムアウト"), txtTimeout, QStringLiteral("秒(1 ～ 999)"));

    grid->addWidget(heading(QStringLiteral("<受信>"), this), row++, 0, 1, 5);
    chkNotAttach = check("chkNotAttach", QStringLiteral("メール受信時、添付ファイルを保存しない"));
    grid->addWidget(chkNotAttach, row++, 1, 1, 4);
    chkGetLog = check("chkGetLog", QStringLiteral("受信(POP3)ログを記録する"));
    logRow(chkGetLog, 0);
    txtPop3SessCnt = numberBox("txtPop3SessCnt", 4);
    boxRow(QStringLiteral("１ｾｯｼｮﾝ受信最大件数"), txtPop3SessCnt, QStringLiteral("件(0：無制限)"));

    grid->addWidget(heading(QStringLiteral("<送信>"), this), row++, 0, 1, 5);
    txtPreview = numberBox("txtPreview", 4);
    boxRow(QStringLiteral("差込送信プレビュー件数"), txtPreview, QStringLiteral("件(0：無制限)"));
    chkSendLog = check("chkSendLog", QStringLiteral("送信(SMTP)ログを記録する"));
    logRow(chkSendLog, 1);
    txtWaitMailCount = numberBox("txtWaitMailCount", 4);
    boxRow(QStringLiteral("１ｾｯｼｮﾝ送信最大件数"), txtWaitMailCount,
           QStringLiteral("件(0：無制限)"));
    txtWaitTime = numberBox("txtWaitTime", 3);
    boxRow(QStringLiteral("ｾｯｼｮﾝ間の待ち時間"), txtWaitTime, QStringLiteral("秒(0 ～ 999)"));
    grid->setColumnMinimumWidth(0, 12);
    // The empty column 5 takes all extra width, so the other columns keep their size.
    grid->setColumnStretch(5, 1);

    cmdSet = new QPushButton(QStringLiteral("OK"), this);
    cmdSet->setObjectName(QStringLiteral("cmdSet"));
    cmdSet->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    connect(cmdSet, &QPushButton::clicked, this, &frmOption::cmdSet_Click);
    // Cancel skips saveOptionValues, so the stored values stay as they were.
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdSet);
    buttons->addWidget(cmdCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    // Runs after every number box exists with its limit property set, and before the stored values
    // are loaded.
    S_SetByteLimits(this);

    // Opening: the stored values.
    const OptionValues v = loadOptionValues();
    txtTimeout->setText(q(v.timeout));
    chkNotAttach->setChecked(v.noAttach);
    chkGetLog->setChecked(v.getLog);
    chkSendLog->setChecked(v.sendLog);
    txtPreview->setText(q(v.sendPreview));
    txtWaitMailCount->setText(q(v.waitMailCount));
    txtWaitTime->setText(q(v.waitTime));
    txtPop3SessCnt->setText(q(v.pop3SessCnt));
}

QLineEdit* frmOption::numberBox(const char* name, int limit) {
    auto* box = new QLineEdit(this);
    box->setObjectName(QString::fromLatin1(name));
    box->setProperty(kByteLimitProperty, limit);
    box->setAlignment(Qt::AlignRight);
    // Digits only: no input method.
    box->setAttribute(Qt::WA_InputMethodEnabled, false);
    box->setInputMethodHints(Qt::ImhDigitsOnly);
    // The width fits about eight digits plus 16 px of frame.
    box->setMaximumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("0")) * 8 + 16);
    selectAllOnFocus(box);
    // Installed on the dialog, so eventFilter below sees this box's key and focus events.
    box->installEventFilter(this);
    return box;
}

bool frmOption::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box) {
        // Returning true swallows the key before the box sees it.
        if (event->type() == QEvent::KeyPress && !numberBoxTakes(static_cast<QKeyEvent*>(event)))
            return true;  // dropped
        if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // Another window or a popup taking the focus does not leave the box.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) leave(box);
        }
    }
    // Every event, including a FocusOut already handled by leave, still goes on to the base
    // filter.
    return QDialog::eventFilter(watched, event);
}

void frmOption::leave(QLineEdit* box) {
    const std::string text = s(box->text());
    if (box == txtTimeout) {
        // When leadingNumber gives 0, the timeout shows the stored value again. An entry of "0" is
        // undone this way.
        if (leadingNumber(text) == 0) box->setText(q(storedTimeoutShown()));
    } else if (box == txtPreview) {
        // Only a negative preview count is replaced, so 0 stays and still means no limit.
        if (leadingNumber(text) < 0) box->setText(q(storedPreview()));
    } else {
        // The two count boxes and the wait time are always rewritten through countShown.
        box->setText(q(countShown(text)));
    }
}

// Stores the texts as they stand; no range check is done here. accept closes the dialog only after
// saveOptionValues returns.
void frmOption::cmdSet_Click() {
    OptionValues v;
    v.timeout = s(txtTimeout->text());
    v.noAttach = chkNotAttach->isChecked();
    v.getLog = chkGetLog->isChecked();
    v.sendLog = chkSendLog->isChecked();
    v.sendPreview = s(txtPreview->text());
    v.waitMailCount = s(txtWaitMailCount->text());
    v.waitTime = s(txtWaitTime->text());
    v.pop3SessCnt = s(txtPop3SessCnt->text());
    saveOptionValues(v);
    accept();
}

void frmOption::cmdDisp_Click(int index) { S_DispLog(index, shellOpen, ui_); }

void frmOption::cmdDelete_Click(int index) { S_DeleteLog(index); }

}  // namespace orvx::core::ui
