#pragma once
// The merge-send window: the template list, the send list of the prepared
// mails with the preview of the current one, and the commands that send all
// prepared mails or only the checked ones, over the LAN or through the
// dial-up connector.
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/interaction.h"
#include "core/file_dialog.h"
#include "core/ui/work_windows.h"
#include "platform/db/database.h"
#include "sending/merge_build.h"
#include "sending/prepared_mail.h"
#include "sending/send_policy.h"
#include "sending/smtp_session.h"
#include "sending/template_record.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace orvx::core::ui {
class frmOrvex;
}

namespace orvx::sending::ui {

class SendListModel;

class frmSendMail : public QWidget, public core::ui::SendMailWindow {
    Q_OBJECT
  public:
    static constexpr const char* kCaption = "差込送信";

    frmSendMail(core::ui::frmOrvex& main, platform::db::Database& db, Interaction& ui, Clock& clock,
                QWidget* parent = nullptr);
    ~frmSendMail() override;

    // --- what the main window and the other windows call ----------------
    int F_Update_batch(int answer) override;
    void S_SetTemplate() override;
    void sprSendMail_DblClick(std::int32_t col, std::int32_t row) override;
    std::pair<std::int32_t, std::int32_t> activeCell() const override;
    std::uint8_t bytSmtpActive() const override { return bytSmtpActive_; }
    QComboBox* cboTemplate_id() override { return cboTemplate_; }
    void S_SMTP(std::string& smtpServer, std::string& loginName, std::string& password,
                std::uint8_t dialUp, std::string& pop3Server) override;

    // The chosen template: the send folder emptied and its mails built anew.
    void cboTemplate_id_Click();
    // Shows the prepared mail of a row (from 1) in the preview and writes its
    // To and subject into the row.
    void sprSendMail_Click(std::int32_t col, std::int32_t row);
    // The buttons.
    void cmdSend_Click();    // 全送信
    void cmdSelect_Click();  // 選択送信
    void cmdAll_Click();     // 全選択
    void cmdNoAll_Click();   // 全解除
    void cmdClose_Click();   // 閉じる

    // 1: a template chosen loads without the message for a missing source.
    std::uint8_t bytNo_check = 0;
    // The X-Mailer header (setting XMailer, read when the window opened).
    std::string XMailer;
    // The last send: only the checked rows, the account, the counts.
    std::uint8_t bytSelectSend = 0;
    std::string strAccountId;
    std::int64_t lngSendCount = 0;
    std::int64_t lngErrCount = 0;

    const TemplateRecord& templateRecord() const { return record_; }
    SendListModel& model() { return *model_; }
    // The prepared mail file of a send-list row.
    std::string mailFile(std::int32_t row) const;

    // A dial-up account's send: dials through the connector, whose connected
    // event runs S_SMTP. Without one, a dial-up account sends nothing.
    std::function<void(const TemplateRecord&)> dialUpSend;
    // The main window's file dialog, lent to the mail editor.
    core::FileDialog* fileDialog = nullptr;

    // Controls.
    QLabel* lblTemplate_id = nullptr;
    QLabel* lblCount = nullptr;
    QTableView* sprSendMail = nullptr;
    // Preview boxes 1 to 8 (index 0 unused); box 3, the body, is txtBody.
    std::array<QLineEdit*, 9> txtMail_data{};
    QPlainTextEdit* txtBody = nullptr;
    QPushButton* cmdSend = nullptr;
    QPushButton* cmdSelect = nullptr;
    QPushButton* cmdAll = nullptr;
    QPushButton* cmdNoAll = nullptr;
    QPushButton* cmdClose = nullptr;

    QSize sizeHint() const override { return QSize(760, 620); }

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildControls();
    void fillTemplateList();
    void clearPreview();
    void setPreview(int index, const std::string& text);
    // Builds the list of the chosen template anew (the send folder emptied);
    // `afterSend`: right after a send (BuildContext). Right after a send
    // whose marks wait in the journal, a message the list's last build told
    // is not told again.
    BuildResult buildList(bool quietMissingSource, bool afterSend = false);
    // Places the marks that wait in the journal of the template's source
    // (unless an office program holds the book open), telling the person of
    // those held and ended: BookChanged when one went into its row or ended,
    // Failed (told) when the journal could not be written.
    enum class MarksPlaced { None, BookChanged, Failed };
    MarksPlaced placeWaitingMarks();
    void sendCommand(bool selectSend);
    void sendTemplate();
    bool F_HasUncheckedRow() const;
    // A mail of the list as the operator knows it: its address and subject
    // as its row shows them (beyond the list, as the mail held them).
    std::string mailName(const UnsendableMail& mail) const;
    void activated(bool on);
    void gridKey(int key);
    bool busy() const { return bytSmtpActive_ != 0 || building_; }
    // A message the person has had: its text and title.
    struct Told {
        std::string text, title;
        friend bool operator==(const Told&, const Told&) = default;
    };
    // Messages pass through it once, and not at all where the person has
    // had them already.
    class MessagesOnce;
    // Questions go through the running send command, which puts each once.
    class OneAnswerPerQuestion;
    Interaction& dialog();

    core::ui::frmOrvex& main_;
    platform::db::Database& db_;
    Interaction& ui_;
    Clock& clock_;
    SendPolicy policy_ = SendPolicy::client();
    TemplateRecord record_;
    MessageIdMaker ids_;
    SendRequest request_;
    std::string sendBox_;
    SendListModel* model_ = nullptr;
    QComboBox* cboTemplate_ = nullptr;
    std::uint8_t bytSmtpActive_ = 0;
    bool building_ = false;
    bool hangUp_ = false;
    // The last session sent nothing because of its source.
    bool sourceRefused_ = false;
    // The sent marks of the last send wait in the source's journal: the
    // source could not take them then (the book open in an office program,
    // say).
    bool marksWait_ = false;
    // The prepared mails of the list shown: "sr_1.ovb" to "sr_<n>.ovb".
    std::int64_t builtMails_ = 0;
    // What the last send left unsent, and why, for its closing message.
    SendTotals totals_;
    // The messages told by the build of the list shown.
    std::vector<Told> listMessages_;
    OneAnswerPerQuestion* command_ = nullptr;
    bool active_ = false;
};

}  // namespace orvx::sending::ui
