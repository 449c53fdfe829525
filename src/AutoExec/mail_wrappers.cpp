/*
 * Adapts the runner's POP3 and SMTP calls to the mail layer's clients. Message numbers arrive as
 * text and are checked here before any retrieval. The SMTP login copies the server's extension
 * list into Capabilities right after connecting. Every other member forwards its arguments
 * unchanged, and errors from the clients pass through as thrown.
 */
#include "AutoExec/mail_wrappers.h"

#include "base/text.h"
#include "platform/mail/mail_error.h"

namespace orvx::autoexec {

namespace mail = platform::mail;

namespace {

// The message number of a message set given as text.
long messageNumber(const std::string& msgSet) {
    // The text is read as a number and truncated toward zero: "12" gives 12 and "2.7" gives 2,
    // while "0" or "3000000000" throws a protocol error quoting the text.
    const double n = orvx::val(msgSet);
    if (n < 1 || n > 2147483647.0)
        throw orvx::Error(mail::kErrProtocol, "メッセージ番号が正しくありません。(" + msgSet + ")");
    return static_cast<long>(n);
}

}  // namespace

cPopMail::cPopMail(Interaction* ui) : pop_(ui) {}

void cPopMail::Login(const std::string& server, const std::string& userName,
                     const std::string& password, std::int32_t remotePort) {
    pop_.login(server, userName, password, remotePort);
}

void cPopMail::Trace(std::string& result, bool send, bool receive, const std::string& sendPrompt,
                     const std::string& receivePrompt) {
    pop_.trace(result, send, receive, sendPrompt, receivePrompt);
}

void cPopMail::Command(const std::string& command, std::string& reply, bool multiline) {
    pop_.command(command, reply, multiline);
}

// The part number is ignored; the whole message is always written to the file named by msg.
void cPopMail::MailGet(std::int32_t, std::string& msgSet, std::string msg) {
    pop_.retrieveToFile(messageNumber(msgSet), msg);
}

void cPopMail::MailGetMsg(std::int32_t, std::string& msgSet, mail::MailMessage& msg) {
    msg = pop_.retrieveMessage(messageNumber(msgSet));
}

bool cPopMail::Logout() { return pop_.logout(); }

cSmtpMail::cSmtpMail(Interaction* ui) : smtp_(ui) {}

// The user name, password and useUser are ignored; only the server and port reach the client.
void cSmtpMail::Login(const std::string& server, const std::string&, const std::string&,
                      std::uint8_t, std::int32_t remotePort) {
    smtp_.login(server, remotePort);
    // Assigned only after login returns, so a login that throws leaves the previous list in place.
    Capabilities = smtp_.capabilities();
}

void cSmtpMail::Trace(std::string& result, bool send, bool receive, const std::string& sendPrompt,
                      const std::string& receivePrompt) {
    smtp_.trace(result, send, receive, sendPrompt, receivePrompt);
}

void cSmtpMail::Command(const std::string& command, std::string& reply) {
    smtp_.command(command, reply);
}

void cSmtpMail::Logout() { smtp_.logout(); }

}  // namespace orvx::autoexec
