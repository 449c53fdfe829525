#pragma once
// Where the unattended runner builds and sends differently from the client.
// The one merge build and the one SMTP session read these fields instead of
// keeping two copies of themselves.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "base/interaction.h"

namespace orvx::sending {

struct SendPolicy {
    // A source path that begins with a setting name between percent signs is
    // expanded and written back into every template that stored it (client),
    // or used exactly as stored (runner).
    bool expandSendData = true;
    // The build lists at most SendPreview mails (client); the runner lists
    // nothing and ignores the setting.
    bool previewLimit = true;

    // Messages and questions reach the person; otherwise messages go to
    // unshownMessage (when set) and questions take their fixed answers.
    bool showMessages = true;
    std::function<void(const std::string& text, const std::string& title, Icon icon)>
        unshownMessage;

    // The status line names the account and the mail being sent, and the
    // progress meter moves.
    bool showProgress = true;
    // Esc ends the session after the mail in hand.
    bool honourCancel = true;
    // POP before SMTP logs in on the port that "pop3_port.txt" gives the
    // account (client), or always on popPort (runner).
    bool usePopPortFile = true;
    int popPort = 110;
    // A failed login on a dial-up account asks whether to hang up.
    bool offerHangUp = true;
    // After the warning about a book open in another program, or about a
    // source that can never take the sent mark, the person may go on
    // (client); unattended the template is not sent (runner).
    bool offerToGoOn = true;

    // Title of the build's messages, of an AUTH refusal and of the
    // computer-name warning (the merge-send window's caption).
    std::string windowTitle = "差込送信";
    // Title of a failed login.
    std::string loginErrorTitle = "メール送信";
    // Title of the POP before SMTP failure (the program's title).
    std::string appTitle = "Orvelle4";

    static SendPolicy client() { return SendPolicy{}; }
    // The runner; `showMessages` is its "/ms" option.
    static SendPolicy runner(bool showMessages) {
        SendPolicy p;
        p.expandSendData = false;
        p.previewLimit = false;
        p.showMessages = showMessages;
        p.showProgress = false;
        p.honourCancel = false;
        p.usePopPortFile = false;
        p.offerHangUp = false;
        p.offerToGoOn = false;
        p.windowTitle = "Orvelle4";
        p.loginErrorTitle = "Orvelle4";
        return p;
    }
};

// The person as the build and the session meet them: messages only when the
// policy allows; otherwise they go to unshownMessage and every question
// takes its cautious answer (Cancel, else No, else OK). Status, meter, pump
// and cancel pass through. A dialog given a lead line puts it before every
// message and question (the template and source they are about).
class SendDialog : public ForwardingInteraction {
  public:
    SendDialog(Interaction& ui, const SendPolicy& policy, std::string lead = {})
        : ForwardingInteraction(ui), policy_(policy), lead_(std::move(lead)) {}

    void notify(const std::string& message, const std::string& title, Icon icon) override {
        const std::string text = lead_ + message;
        if (policy_.showMessages)
            inner_.notify(text, title, icon);
        else if (policy_.unshownMessage)
            policy_.unshownMessage(text, title, icon);
    }
    void notifyRows(const RowsMessage& message, const std::string& title, Icon icon) override {
        const RowsMessage text = [&](const RowCut& cut) { return lead_ + message(cut); };
        if (policy_.showMessages)
            inner_.notifyRows(text, title, icon);
        else if (policy_.unshownMessage)
            policy_.unshownMessage(text(RowCut{}), title, icon);
    }
    int ask(const std::string& question, const std::string& title, Buttons buttons,
            int defaultButton, Icon icon = Icon::Question) override {
        const std::string text = lead_ + question;
        if (policy_.showMessages) return inner_.ask(text, title, buttons, defaultButton, icon);
        if (policy_.unshownMessage) policy_.unshownMessage(text, title, icon);
        switch (buttons) {
            case Buttons::OK:
                return kOK;
            case Buttons::YesNo:
                return kNo;
            case Buttons::AbortRetryIgnore:
                return kAbort;
            default:
                return kCancel;
        }
    }
  private:
    const SendPolicy& policy_;
    std::string lead_;
};

}  // namespace orvx::sending
