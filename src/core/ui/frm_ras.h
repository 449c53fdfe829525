#pragma once
// The dial-up connector's windows: the entry choice (a small modal dialog),
// the switch prompt with its countdown, and the connector that mail sessions
// use, which shows no window of its own.
#include <QDialog>
#include <array>
#include <functional>
#include <memory>

#include "base/clock.h"
#include "core/dialup_connector.h"
#include "base/interaction.h"
#include "core/ui/work_windows.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace orvx::core::ui {

class frmOrvex;

// The entry choice: lists the phone book, shows the selected entry's stored
// user name (and password, which the system never gives: empty), and on
// "設定" takes the selected entry into the connector's Ras_entry.
class frmRas : public QDialog {
    Q_OBJECT
  public:
    frmRas(platform::dialup::DialUpBackend& backend, Interaction& ui, const std::uint8_t& mailCheck,
           QWidget* parent = nullptr);
    ~frmRas() override;

    RasConnector& connector() { return ras_; }
    // Fills the list from the phone book and preselects Ras_entry.
    void loadWindow();
    void cboRas_entry_Click();

    QComboBox* cboRas_entry = nullptr;
    QLineEdit* txtRas_user = nullptr;
    QLineEdit* txtRas_pass = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdConnect = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    DialUpHost host_;
    SystemClock clock_;
    RasConnector ras_;
    const std::uint8_t& mailCheck_;
};

// The switch prompt: another entry is connected. Decides by itself after 30
// seconds with the choice selected then.
class frmRas_active : public QDialog {
    Q_OBJECT
  public:
    explicit frmRas_active(QWidget* parent = nullptr);

    std::uint8_t pHangUp = 1;  // 1 switch to the account's entry, 0 keep the line
    std::uint8_t pCancel = 0;  // the prompt was cancelled

    void Timer_Timer();
    void cmdOK_Click();
    void cmdCancel_Click();

    QTimer* Timer = nullptr;
    std::array<QRadioButton*, 2> optMode{};
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QLabel* lblCaution = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    SwitchCountdown countdown_;
};

// The connector the client's receive and send use (Mode 1), and the
// start-up receive's entry test and hang-up. The mail sessions are those of
// the receive and the send windows.
class RasService : public DialUpConnector, public DialUpHost {
  public:
    RasService(frmOrvex& main, Interaction& ui,
               std::unique_ptr<platform::dialup::DialUpBackend> backend);
    ~RasService() override;

    RasConnector& connector() { return ras_; }

    // DialUpConnector.
    bool F_Entry_Active(const std::string& entry) override { return ras_.F_Entry_Active(entry); }
    int pError() const override { return ras_.pError; }
    void S_HangUp() override { ras_.S_HangUp(); }
    void unload() override { ras_.unload(); }

    // DialUpHost.
    bool mailCheckRunning() override;
    bool startupReceiveRunning() override;
    SwitchChoice askSwitch() override;
    void runPop3(const RasConnector& c) override;
    void runSmtp(const RasConnector& c) override;

    // The POP3 session over the line (attached by the receive window).
    std::function<void(const RasConnector&)> pop3Session;

  private:
    frmOrvex& main_;
    std::unique_ptr<platform::dialup::DialUpBackend> backend_;
    SystemClock clock_;
    RasConnector ras_;
};

}  // namespace orvx::core::ui
