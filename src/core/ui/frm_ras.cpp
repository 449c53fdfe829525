/*
 * Builds the dial-up connector's Qt windows and passes their decisions to a RasConnector, which
 * does the connecting. frmRas owns a connector backed by its own DialUpHost and clock, and
 * forwards the entry list's choice, Connect and Cancel to it. frmRas_active answers the switch
 * question through pHangUp and pCancel, read after exec returns. RasService is the host that mail
 * sessions use: it reads the main window's flags, shows frmRas_active, runs POP3 through the
 * attached pop3Session and runs SMTP through the send window.
 */
#include "core/ui/frm_ras.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/startup.h"
#include "core/ui/frm_orvex.h"

namespace orvx::core::ui {

namespace {
// QString::fromStdString reads the bytes as UTF-8.
QString q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

// --- entry choice -----------------------------------------------------------------

frmRas::frmRas(platform::dialup::DialUpBackend& backend, Interaction& ui,
               const std::uint8_t& mailCheck, QWidget* parent)
    : QDialog(parent), ras_(backend, host_, ui, clock_), mailCheck_(mailCheck) {
    // ras_ is built in the initializer list from host_ and clock_; they are declared before it in
    // the class, so they already exist when it is constructed.
    setObjectName(QStringLiteral("frmRas"));
    setWindowTitle(QString::fromStdString(std::string(kRasTitle)));
    setModal(true);
    auto* top = new QVBoxLayout(this);
    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* grid = new QGridLayout(frame);
    cboRas_entry = new QComboBox(frame);
    cboRas_entry->setObjectName(QStringLiteral("cboRas_entry"));
    cboRas_entry->setMinimumWidth(200);
    txtRas_user = new QLineEdit(frame);
    txtRas_user->setObjectName(QStringLiteral("txtRas_user"));
    // The user and password boxes only show what is stored for the selected entry.
    txtRas_user->setReadOnly(true);
    txtRas_pass = new QLineEdit(frame);
    txtRas_pass->setObjectName(QStringLiteral("txtRas_pass"));
    txtRas_pass->setEchoMode(QLineEdit::Password);
    txtRas_pass->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*"
    txtRas_pass->setReadOnly(true);
    grid->addWidget(new QLabel(QStringLiteral("エントリ名"), frame), 0, 0);
    grid->addWidget(cboRas_entry, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("ﾛｸﾞｲﾝ名"), frame), 1, 0);
    grid->addWidget(txtRas_user, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("ﾊﾟｽﾜｰﾄﾞ"), frame), 2, 0);
    grid->addWidget(txtRas_pass, 2, 1);
    top->addWidget(frame);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdConnect = new QPushButton(QStringLiteral("接続"), this);
    cmdConnect->setObjectName(QStringLiteral("cmdConnect"));
    cmdCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    buttons->addWidget(cmdConnect);
    buttons->addWidget(cmdCancel);
    top->addLayout(buttons);

    // activated fires only on a choice made by the user, not on setCurrentIndex, so the connector
    // learns the new index before the boxes are filled.
    connect(cboRas_entry, &QComboBox::activated, this, [this](int index) {
        ras_.select(index);
        cboRas_entry_Click();
    });
    // The shown index is passed again, so a preselected entry the user never touched still counts.
    // The dialog is accepted only once the connector is no longer loaded; while it stays loaded,
    // the dialog stays open.
    connect(cmdConnect, &QPushButton::clicked, this, [this] {
        ras_.select(cboRas_entry->currentIndex());
        ras_.cmdConnect_Click();
        if (!ras_.loaded()) accept();
    });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        ras_.cmdCancel_Click();
        // The connector hears the cancel before the dialog closes, so a later closeEvent finds it
        // unloaded and does not cancel a second time.
        reject();
    });
}

frmRas::~frmRas() = default;

void frmRas::loadWindow() {
    // mailCheck_ is a reference, so this reads the flag's value at load time. The wait cursor
    // shows only when the flag is 0.
    const bool pointer = mailCheck_ == 0;
    if (pointer) QApplication::setOverrideCursor(Qt::WaitCursor);
    ras_.load();
    cboRas_entry->clear();
    for (const std::string& e : ras_.entryList()) cboRas_entry->addItem(q(e));
    cboRas_entry->setCurrentIndex(ras_.selectedIndex());
    // Mode 0 labels the button 設定; every other mode labels it 接続.
    cmdConnect->setText(ras_.Mode == 0 ? QStringLiteral("設定") : QStringLiteral("接続"));
    // With no selection (index -1), the user and password boxes are left as they are.
    if (ras_.selectedIndex() >= 0) cboRas_entry_Click();
    if (pointer) QApplication::restoreOverrideCursor();
}

void frmRas::cboRas_entry_Click() {
    if (cboRas_entry->currentIndex() < 0) return;
    txtRas_user->setText(q(ras_.selectedUserName()));
    txtRas_pass->setText(q(ras_.selectedPassword()));
}

void frmRas::closeEvent(QCloseEvent* event) {
    // Closing the window by its frame is a cancel.
    if (ras_.loaded()) ras_.cmdCancel_Click();
    QDialog::closeEvent(event);
}

// --- switch prompt ------------------------------------------------------------------

frmRas_active::frmRas_active(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmRas_active"));
    setWindowTitle(QString::fromStdString(std::string(kRasTitle)));
    setModal(true);
    auto* top = new QVBoxLayout(this);
    lblCaution =
        new QLabel(QStringLiteral("現在使用中のｴﾝﾄﾘと異なっています。変更しますか？"), this);
    top->addWidget(lblCaution);
    auto* group = new QButtonGroup(this);
    optMode[0] = new QRadioButton(QStringLiteral("接続切り替え"), this);
    optMode[1] = new QRadioButton(QStringLiteral("今のｴﾝﾄﾘで接続"), this);
    for (int i = 0; i < 2; ++i) {
        optMode[i]->setObjectName(QStringLiteral("optMode_%1").arg(i));
        group->addButton(optMode[i], i);
        top->addWidget(optMode[i]);
    }
    // With nobody choosing, the prompt defaults to switching the entry.
    optMode[0]->setChecked(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    top->addLayout(buttons);
    Timer = new QTimer(this);
    // Ticks once a second. countdown_ supplies the title text and decides when time is up.
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, [this] { Timer_Timer(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    pHangUp = 1;
    pCancel = 0;
    Timer->start();
}

void frmRas_active::Timer_Timer() {
    setWindowTitle(QString::fromStdString(countdown_.tick()));
    // When the countdown runs out, the prompt acts like OK with whichever option is checked at
    // that moment.
    if (countdown_.expired()) cmdOK_Click();
}

void frmRas_active::cmdOK_Click() {
    Timer->stop();
    pHangUp = optMode[0]->isChecked() ? 1 : 0;
    accept();
}

void frmRas_active::cmdCancel_Click() {
    Timer->stop();
    pCancel = 1;
    reject();
}

void frmRas_active::closeEvent(QCloseEvent* event) {
    // A close after OK keeps its answer. Any other close counts as a cancel and stops the timer,
    // so the countdown cannot fire OK after the window has gone.
    if (result() != QDialog::Accepted) {
        Timer->stop();
        pCancel = 1;
    }
    QDialog::closeEvent(event);
}

// --- the connector of the mail sessions -----------------------------------------------

RasService::RasService(frmOrvex& main, Interaction& ui,
                       std::unique_ptr<platform::dialup::DialUpBackend> backend)
    : main_(main), backend_(std::move(backend)), ras_(*backend_, *this, ui, clock_) {}

RasService::~RasService() = default;

// Only the value 1 counts as a running check; any other nonzero value does not.
bool RasService::mailCheckRunning() { return main_.bytMailCheck == 1; }

bool RasService::startupReceiveRunning() { return main_.bytStartupGetMail != 0; }

SwitchChoice RasService::askSwitch() {
    // The prompt is parented to the receive window when it is loaded, and to the main window
    // otherwise.
    QWidget* owner = main_.form(FormId::GetMail);
    frmRas_active prompt(owner ? owner : &main_);
    prompt.exec();
    // A cancel wins over the radio choice. Otherwise pHangUp 1 maps to Switch and 0 maps to Keep.
    if (prompt.pCancel) return SwitchChoice::Cancel;
    return prompt.pHangUp ? SwitchChoice::Switch : SwitchChoice::Keep;
}

void RasService::runPop3(const RasConnector& c) {
    // With no session attached, the line is used for nothing.
    if (pop3Session) pop3Session(c);
}

void RasService::runSmtp(const RasConnector& c) {
    std::string smtp = c.Smtp_server, login = c.Login_name, passwd = c.Passwd, pop3 = c.Pop3_server;
    main_.sendMail().S_SMTP(smtp, login, passwd, 1, pop3);
}

}  // namespace orvx::core::ui
