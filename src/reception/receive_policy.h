#pragma once
// Where the unattended runner receives differently from the client. The one
// receive engine reads these fields instead of keeping two copies of itself.
#include <string>

namespace orvx::reception {

struct ReceivePolicy {
    // Per-account ports from "pop3_port.txt"; otherwise always port 110.
    bool usePortFile = true;
    // An account without a receiving address (MAIL_ID) is passed over.
    bool skipEmptyMailId = true;
    // Dial-up accounts are dialled (and a failed login offers to hang up).
    bool dialUp = true;
    // Status texts and the progress meter.
    bool showProgress = true;
    // Esc ends the session after the mail in hand; a transfer aborted by Esc
    // ends the session quietly.
    bool honourCancel = true;
    // A failed UIDL command ends the session like any other error; otherwise
    // it is ignored and every message is fetched.
    bool uidlErrorEndsSession = false;
    // The joined recipient list goes through the Japanese code conversion
    // once more before it is cut.
    bool reconvertRecipients = false;
    // Messages are shown (the runner shows them only when asked to).
    bool showMessages = true;
    // Title of the per-mail skip messages.
    std::string skipTitle = "ﾒｰﾙ受信・仕訳";
    // Title of the login and session error messages.
    std::string sessionTitle = "メール受信";

    // The interactive client.
    static ReceivePolicy client() { return ReceivePolicy{}; }
    // The unattended runner; `showMessages` is its "/ms" option.
    static ReceivePolicy runner(bool showMessages) {
        ReceivePolicy p;
        p.usePortFile = false;
        p.skipEmptyMailId = false;
        p.dialUp = false;
        p.showProgress = false;
        p.honourCancel = false;
        p.uidlErrorEndsSession = true;
        p.reconvertRecipients = true;
        p.showMessages = showMessages;
        p.skipTitle = "Orvelle4";
        p.sessionTitle = "Orvelle4";
        return p;
    }
};

}  // namespace orvx::reception
