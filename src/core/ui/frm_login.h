#pragma once
// The account settings window: one account of ACCOUNT at a time, chosen by
// name in an editable list; new, delete, save, the dial-up entry choice and
// the new-mail sound file.
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/accounts.h"
#include "base/interaction.h"
#include "core/ui/work_windows.h"
#include "platform/db/database.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace orvx::core::ui {

class frmOrvex;

class frmLogin : public QWidget, public AccountWindow {
    Q_OBJECT
  public:
    frmLogin(frmOrvex& main, platform::db::Database& db, Interaction& ui,
             QWidget* parent = nullptr);
    ~frmLogin() override;

    // Public flags.
    std::uint8_t bytChangeData = 0;  // the shown account has unsaved edits
    std::uint8_t bytNo_enter = 0;    // the last required-field check refused
    std::uint8_t bytNo_check = 0;    // controls are being filled by code

    // AccountWindow.
    int F_Update_batch(int answer) override;
    void cmdUpdate_Click() override;
    std::uint8_t bytUpdate() const override { return bytUpdate_; }
    bool setChangeData() override {
        bytChangeData = 1;
        return true;
    }

    // The save; false when it was refused or failed.
    bool save();
    // 1 when any account hangs up after its runs.
    std::uint8_t F_Ras_HangUp();

    // Dialogs, replaceable (tests): the input box of a new name, the file
    // dialog of the sound file (start folder, file name) and the dial-up
    // entry choice (the entry to preselect). std::nullopt: cancelled.
    std::function<std::optional<std::string>(const std::string& defaultText)> inputBox;
    std::function<std::optional<std::string>(const std::string& folder, const std::string& file)>
        chooseWaveFile;
    std::function<std::optional<std::string>(const std::string& entry)> chooseEntry;

    // Controls.
    QComboBox* cboAccount = nullptr;
    QPushButton* cmdNew = nullptr;
    QPushButton* cmdDelete = nullptr;
    QCheckBox* chkEnabled = nullptr;
    std::array<QRadioButton*, 3> optMode{};
    QLineEdit* txtMail_id = nullptr;
    QLineEdit* txtSendMail_id = nullptr;
    QLineEdit* txtSimei = nullptr;
    QLineEdit* txtPop3_server = nullptr;
    QLineEdit* txtSmtp_server = nullptr;
    QLineEdit* txtLogin_name = nullptr;
    QLineEdit* txtPasswd = nullptr;
    QComboBox* cboRas_or_lan = nullptr;
    std::array<QCheckBox*, 6> chkOption{};
    std::array<QRadioButton*, 3> optStartUp{};
    QLineEdit* txtMinutes = nullptr;
    QPushButton* cmdWaveFile = nullptr;
    QCheckBox* chkSmtp_auth = nullptr;
    std::array<QRadioButton*, 3> optExpire{};
    QLineEdit* txtExpire_day = nullptr;
    QCheckBox* chkUidl = nullptr;
    QPushButton* cmdUpdate = nullptr;
    QPushButton* cmdClose = nullptr;

    // Commands of the buttons and lists (also run by tests).
    void cmdNew_Click();
    void cmdDelete_Click();
    void cmdClose_Click();
    void cmdWaveFile_Click();
    void cboRas_or_lan_Click();
    // Choosing an account in the list.
    void cboAccount_Click();
    // The leave check of the account box; false when the name was refused.
    bool cboAccount_LostFocus();

    // The values of the controls as an account.
    AccountForm currentForm() const;
    const std::string& rasEntry() const { return mstrRasEntry; }
    const std::string& waveFile() const { return mstrWaveFile; }

  protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Asks about unsaved edits and saves on Yes; false when the window must
    // stay (Cancel, a refused save, or a save still running).
    bool settlePendingEdits();
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build();
    void wire();
    void S_DisplayAccount(const std::string& name);
    void S_ClearAccount();
    void S_RasEnabled(bool flag);
    void S_ReloadAccountLists();
    void reapplyEnabling();
    void chkEnabled_Click();
    void chkOption_Click(int index);
    void optExpire_Click(int index);
    void markChanged();
    void setMailCheckInterval();
    void focusField(AccountField field);
    void activated(bool on);
    void fillAccountList(const std::string& select);

    frmOrvex& main_;
    platform::db::Database& db_;
    Interaction& ui_;
    std::uint8_t bytUpdate_ = 0;
    std::string mstrRasEntry;
    std::string mstrAccount;
    std::string mstrWaveFile;
    std::optional<std::string> storedPasswd_;  // the shown account's stored password
    bool active_ = false;
};

}  // namespace orvx::core::ui
