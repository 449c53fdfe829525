#pragma once
// What the main window asks of its work windows. Each work window is a QWidget
// that also implements the interface of its role; the main window finds the
// interface on the loaded window and, while the window is not open (or not
// built yet), uses a default object that answers "nothing pending, nothing
// running" and does nothing. So the main window works before every work
// window exists, and a window only overrides what it really does.
#include <cstdint>
#include <string>
#include <utility>

#include "core/startup.h"

class QComboBox;

namespace orvx::core::ui {

// The work windows, numbered as the open flags `bytFormOpen` number them.
enum class FormId : int {
    Siwake = 0,          // frmSiwake: sorting format editor, condition page
    Field = 1,           // frmField: sorting format editor, item page
    GetMail = 2,         // frmGetMail: receive and sort
    Patern = 3,          // frmPatern: merge template editor, pattern page
    Template = 4,        // frmTemplate: merge template editor, text page
    SendMail = 5,        // frmSendMail: merge send
    Login = 6,           // frmLogin: account settings
    TemplateOption = 7,  // frmTemplate_option: merge template editor, option page
};
inline constexpr int kFormCount = 8;

// Answers of the pending-edit question, as a message box gives them.
inline constexpr int kNotAsked = 0;

// Common to every work window.
class WorkWindow {
  public:
    virtual ~WorkWindow() = default;
    // Marks the window as holding unsaved edits (the Edit menu's Delete does
    // this). Returns false when the window keeps no such mark.
    virtual bool setChangeData() { return false; }
};

// frmSiwake: condition page of the sorting format editor.
class FormatConditionPage : public virtual WorkWindow {
  public:
    // 1 while the format being edited has unsaved changes on either page.
    virtual std::uint8_t bytChangeData() const { return 0; }
    // 1 when the last required-field check of this page refused a save.
    virtual std::uint8_t bytNo_enter() const { return 0; }
    // Switches to the item page.
    virtual void cmdDown_Click() {}
};

// frmField: item page of the sorting format editor.
class FormatItemPage : public virtual WorkWindow {
  public:
    // Saves the whole format (checks both pages, one transaction). A refused
    // save shows only in the two bytNo_enter flags.
    virtual void cmdUpdate_Click() {}
    // 1 when the last check of the item grid before saving failed.
    virtual std::uint8_t bytNo_enter() const { return 0; }
    // 1 while a save or a deletion of the format runs.
    virtual std::uint8_t bytUpdate() const { return 0; }
    // Switches back to the condition page.
    virtual void cmdUp_Click() {}
    // Inserts an empty row at the active grid row and marks the format changed.
    virtual void S_InsertRow() {}
    // Deletes the active grid row after a Yes/No question.
    virtual void cmdRowDelete_Click() {}
};

// frmPatern: pattern page of the merge template editor.
class TemplatePatternPage : public virtual WorkWindow {
  public:
    // 1 while the template (any of its three pages) has unsaved changes.
    virtual std::uint8_t bytChangeData() const { return 0; }
    virtual void setBytChangeData(std::uint8_t) {}
    // 1 while the editor fills its controls by code.
    virtual std::uint8_t bytNo_check() const { return 0; }
    // Switches to the text page.
    virtual void cmdDown_Click() {}
};

// frmTemplate: text page of the merge template editor.
class TemplateTextPage : public virtual WorkWindow {
  public:
    // Switches to the pattern page.
    virtual void cmdUp_Click() {}
    // Switches to the option page.
    virtual void cmdDown_Click() {}
};

// frmTemplate_option: option page of the merge template editor.
class TemplateOptionPage : public virtual WorkWindow {
  public:
    // Checks the three pages and saves the whole template in one transaction.
    virtual void cmdUpdate_Click() {}
    // 1 while a save or a deletion of the template runs.
    virtual std::uint8_t bytUpdate() const { return 0; }
    // Settles pending edits of the template editor: with unsaved edits and
    // answer 0, asks "未更新のデータを更新しますか？" (Yes, No, Cancel) and on
    // Yes saves the template. Returns the answer (2 also when the save was
    // refused or failed). Nothing pending: the answer comes back unchanged.
    // The send window's F_Update_batch answers through this one.
    virtual int F_Update_batch(int answer) { return answer; }
    // The sending-account list; selecting an entry (also by code) runs the
    // editor's own account selection. The account window refills it.
    virtual QComboBox* cboAccount() { return nullptr; }
};

// frmSendMail: the merge-send window.
class SendMailWindow : public virtual WorkWindow {
  public:
    // Settles pending edits of the template editor: with unsaved edits and
    // answer 0, asks "未更新のデータを更新しますか？" (Yes, No, Cancel) and on
    // Yes saves the template. Returns the answer (2 also when the save was
    // refused). Nothing pending: the answer comes back unchanged.
    virtual int F_Update_batch(int answer) { return answer; }
    // Selects the templates of its list one after another until one yields a
    // non-empty send list.
    virtual void S_SetTemplate() {}
    // Opens the mail editor on the prepared mail of that row of the send list.
    virtual void sprSendMail_DblClick(std::int32_t /*col*/, std::int32_t /*row*/) {}
    // The send list's active column and row.
    virtual std::pair<std::int32_t, std::int32_t> activeCell() const { return {0, 0}; }
    // 1 while an SMTP send runs.
    virtual std::uint8_t bytSmtpActive() const { return 0; }
    // The template list; selecting an item builds that template's send list.
    virtual QComboBox* cboTemplate_id() { return nullptr; }
    // One SMTP session over the checked prepared mails (POP before SMTP when
    // the account asks for it); reports its own failures.
    virtual void S_SMTP(std::string& /*smtpServer*/, std::string& /*loginName*/,
                        std::string& /*password*/, std::uint8_t /*dialUp*/,
                        std::string& /*pop3Server*/) {}
};

// The exit-time check over templates whose data sources still hold unsent
// records.
class UnsentCheck {
  public:
    virtual ~UnsentCheck() = default;
    // Sets `stop` true when the operator chose to stay for an unsent template;
    // its name is then in pstrNotSent_templateid.
    virtual void F_CheckNotSent(bool& stop) { stop = false; }
    std::string pstrNotSent_templateid;
};

// frmGetMail: the receive-and-sort window.
class ReceiveWindow : public virtual WorkWindow {
  public:
    // Settles pending edits of the sorting format editor (as the send window's).
    virtual int F_Update_batch(int answer) { return answer; }
    // Receive and sort.
    virtual void cmdGetSiwake_Click() {}
    // One account's receive (dialling through the connector when the account
    // uses dial-up).
    virtual void S_GetMail(const AccountRow& /*account*/) {}
    // The viewer's attachment field, and saving all attachments of the shown
    // mail.
    virtual std::string attachmentText() const { return {}; }
    virtual void S_SaveAll_Attach() {}
    // The mail-list popup's commands (index of the popup item).
    virtual void mnuSiwakeSub_Click(int /*index*/) {}
    // The mail list: refresh, and a click on a cell.
    virtual void S_Display_Mail() {}
    virtual void sprMail_Click(std::int32_t /*col*/, std::int32_t /*row*/) {}

    // Run hand-over flags (set and read by the callers of a receive).
    std::uint8_t bytPop3Active = 0;
    std::uint8_t bytUpdate = 0;
    std::uint8_t bytToolBar = 0;
    std::uint8_t bytBeep = 0;
    std::uint8_t bytHangUp = 0;
    std::string pstrAccountId;
};

// frmRas: the dial-up connector, as the start-up receive uses it.
class DialUpConnector {
  public:
    virtual ~DialUpConnector() = default;
    // Whether the phone-book entry is connected now.
    virtual bool F_Entry_Active(const std::string& /*entry*/) { return false; }
    // 0 only when the connector dialled a connection of its own.
    virtual int pError() const { return 1; }
    virtual void S_HangUp() {}
    // Closes the connector window after a question.
    virtual void unload() {}
};

// frmLogin: the account settings window.
class AccountWindow : public virtual WorkWindow {
  public:
    virtual int F_Update_batch(int answer) { return answer; }
    virtual void cmdUpdate_Click() {}
    virtual std::uint8_t bytUpdate() const { return 0; }
};

}  // namespace orvx::core::ui
