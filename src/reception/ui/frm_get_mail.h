#pragma once
// The receive-and-sort window: the list of stored mail with the details of
// the mail shown, the receive and sort commands, and the list's popup
// commands.
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/interaction.h"
#include "core/ui/work_windows.h"
#include "platform/db/database.h"
#include "reception/mail_list.h"
#include "reception/receive_run.h"
#include "sorting/siwake_command.h"

class QAction;
class QMenu;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace orvx::core::ui {
class frmOrvex;
}

namespace orvx::reception::ui {

class MailListModel;
class frmGetMail;

// The list commands that live elsewhere (deletion, printing, attachments).
// Until they are attached, they do nothing.
class MailListCommands {
  public:
    virtual ~MailListCommands() = default;
    virtual void cmdRowDelete_Click(frmGetMail&) {}
    virtual void S_PrintMail(frmGetMail&) {}
    virtual void S_SaveAttach(frmGetMail&, const std::string& /*displayName*/) {}
    virtual void S_SaveAll_Attach(frmGetMail&) {}
};

class frmGetMail : public QWidget, public core::ui::ReceiveWindow {
    Q_OBJECT
  public:
    static constexpr const char* kCaption = "ﾒｰﾙ受信・仕訳";

    frmGetMail(core::ui::frmOrvex& main, platform::db::Database& db, Interaction& ui, Clock& clock,
               QWidget* parent = nullptr);
    ~frmGetMail() override;

    // --- what the main window and the other windows call ----------------
    int F_Update_batch(int answer) override;
    void cmdGetSiwake_Click() override;
    void S_GetMail(const core::AccountRow& account) override;
    std::string attachmentText() const override;
    void S_SaveAll_Attach() override;
    void mnuSiwakeSub_Click(int index) override;
    void S_Display_Mail() override;
    void sprMail_Click(std::int32_t col, std::int32_t row) override;

    // Receives from every receiving account. Returns false when the command
    // was refused (nothing ran).
    bool cmdGet_Click();
    // Sorts the unsorted mail with every enabled format; true when it
    // sorted mail and so refilled the list.
    bool cmdSiwake_Click();
    // The close button.
    void cmdClose_Click();
    // Re-sorts the list by a column (header click).
    void S_SortSpread(std::int32_t col);
    // The selected mails in list order (empty: none selected).
    std::vector<MailKey> S_GetMultiSelItem() const;
    // Builds the popup's attachment items for the mail in that row and shows
    // the main window's list popup (not shown when `exec` is false).
    void sprMail_RightClick(std::int32_t col, std::int32_t row, const QPoint& globalPos,
                            bool exec = true);
    // The account loop of a receive run over this window's sessions; sets
    // bytBeep and bytHangUp as the run goes.
    ReceiveRunResult receiveRun(const std::vector<ReceiveAccount>& accounts,
                                const ReceiveLoopOptions& options);

    // The POP3 session of one account (lanReceive when set); used directly
    // for LAN accounts and over the line for dial-up accounts.
    AccountReceive lanSession(const ReceiveAccount& account);

    // Esc stops a receive: pbytCancel is the cancel flag of the interaction.
    std::uint8_t pbytCancel() const;
    void setPbytCancel(std::uint8_t on);

    std::uint8_t mbytCheckUidl = 0;
    std::uint8_t bytDel_mode = 0;

    // The mail shown in the detail boxes (empty key: none).
    const MailKey& shownMail() const { return shown_; }
    // The rows as listed.
    MailListModel& model() { return *model_; }

    // What this window borrows from elsewhere.
    std::shared_ptr<MailListCommands> commands = std::make_shared<MailListCommands>();
    // A dial-up account's receive through the dial-up connector; without
    // one, dial-up accounts get no line (the connector's pError stays 1).
    std::function<AccountReceive(const ReceiveAccount&)> dialUpReceive;
    // A LAN account's session; by default the POP3 session on the data store.
    std::function<AccountReceive(const ReceiveAccount&)> lanReceive;
    // Options handed to every sorting command (spreadsheet control, layouts).
    std::function<sorting::SortCommandOptions()> sortOptions;

    // Controls.
    QPushButton* cmdGet = nullptr;
    QPushButton* cmdGetSiwake = nullptr;
    QPushButton* cmdSiwake = nullptr;
    QPushButton* cmdRowDelete = nullptr;
    QPushButton* cmdClose = nullptr;
    QTableView* sprMail = nullptr;
    // Detail boxes 1 to 7 (index 0 unused); box 5 is the body.
    std::array<QLineEdit*, 8> txtMail_data{};
    QPlainTextEdit* txtBody = nullptr;
    // The captions of the popup's attachment items (index 5 and up), as
    // built for the mail last right-clicked.
    std::vector<std::string> popupAddedItems() const;
    // Hides the window's frame without closing it; it stays loaded and can
    // be brought up again.
    void hideFrame();

    QSize sizeHint() const override { return QSize(820, 600); }

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    class Host;
    void buildControls();
    void clearDetails();
    void setDetail(int index, const std::string& text);
    // Shows the mail of a row (from 0) in the detail boxes.
    void showRow(int current);
    void markSelected(int flag);
    void removeAddedItems();
    void setSaveFilesEnabled();
    void setFileMenuOff();
    // The window became the active work window (on) or another one did.
    void activated(bool on);
    bool listEmpty() const;

    core::ui::frmOrvex& main_;
    platform::db::Database& db_;
    Interaction& ui_;
    Clock& clock_;
    MailListModel* model_ = nullptr;
    MailKey shown_;
    bool settingCurrent_ = false;  // sprMail_Click moves the current row itself
    std::int32_t mlngSortCol = 1;
    Qt::SortOrder sortOrder_ = Qt::DescendingOrder;
    std::uint8_t mbytGetSiwake = 0;
    std::string mstrUidlPath;
    bool traceSessions_ = false;  // POP3 protocol trace of every session
    ReceiveSettings sessionSettings_;  // read at the start of each receive
    QPointer<QMenu> menu_;  // the main window's list popup
    std::vector<QPointer<QAction>> addedItems_;
    std::vector<std::string> addedCaptions_;
    bool active_ = false;
};

}  // namespace orvx::reception::ui
