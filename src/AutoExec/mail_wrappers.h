#pragma once
// The runner's POP3 and SMTP objects: thin wrappers that each own one client
// of the mail layer and forward a fixed set of members to it, with the
// argument order the runner's jobs use. They keep no state of their own and
// handle no failure: an orvx::Error (with its socket-layer number) reaches the
// caller as it came.
#include <cstdint>
#include <string>

#include "platform/mail/mail_message.h"
#include "platform/mail/pop3_client.h"
#include "platform/mail/smtp_client.h"

namespace orvx {
class Interaction;
}

namespace orvx::autoexec {

class cPopMail {
  public:
    explicit cPopMail(Interaction* ui = nullptr);

    // The preview setting; the whole message is always retrieved, so the
    // value is only kept.
    void Preview(std::int32_t value) { preview_ = value; }
    // Time-out of every wait in milliseconds (0: the layer's default).
    void Timeout(std::int32_t ms) { pop_.setTimeout(ms); }
    // Folder into which attachments of parsed messages are stored.
    void AttachmentDirectory(const std::string& folder) { pop_.setAttachmentDirectory(folder); }
    std::string AttachmentDirectory() const { return pop_.attachmentDirectory(); }
    // Number of messages on the server after the login.
    std::int32_t Count() const { return static_cast<std::int32_t>(pop_.count()); }
    // Connection state; 0 = closed, 2 = connected.
    std::int32_t State() const { return pop_.state(); }

    void Login(const std::string& server, const std::string& userName, const std::string& password,
               std::int32_t remotePort);
    // Protocol trace into the file `result` (passwords masked).
    void Trace(std::string& result, bool send, bool receive, const std::string& sendPrompt,
               const std::string& receivePrompt);
    // A raw command; `reply` receives the server's reply (for an accepted
    // multi-line command followed by CR LF and the lines of the answer).
    void Command(const std::string& command, std::string& reply, bool multiline);
    // Whether the server takes several commands before their replies, and
    // the two halves of Command for such a server.
    bool Pipelining() { return pop_.pipelining(); }
    void SendCommand(const std::string& command) { pop_.sendCommand(command); }
    void ReadReply(std::string& reply, bool multiline) { reply = pop_.readReply(multiline); }
    // Retrieves message `msgSet` (its number as text) into the file `msg`.
    // `part` 0 is the whole message, the only form the runner uses.
    void MailGet(std::int32_t part, std::string& msgSet, std::string msg);
    // Retrieves message `msgSet` as a parsed message object; attachments go
    // to AttachmentDirectory().
    void MailGetMsg(std::int32_t part, std::string& msgSet, platform::mail::MailMessage& msg);
    // True when the server accepted the end of the session (its deletions
    // are then done).
    bool Logout();
    // Makes the running command fail and drops the connection.
    void Abort() { pop_.abort(); }

  private:
    platform::mail::Pop3Client pop_;
    std::int32_t preview_ = 0;
};

class cSmtpMail {
  public:
    explicit cSmtpMail(Interaction* ui = nullptr);

    // The server's extension list, filled by every Login; empty before.
    platform::mail::Capabilities Capabilities;

    void Timeout(std::int32_t ms) { smtp_.setTimeout(ms); }
    std::int32_t State() const { return smtp_.state(); }
    // Connects (greeting and EHLO) and takes the server's extension list.
    // The runner always passes `useUser` 0 and authenticates afterwards
    // through Command; the user name and password are then not used.
    void Login(const std::string& server, const std::string& userName, const std::string& password,
               std::uint8_t useUser, std::int32_t remotePort);
    void Trace(std::string& result, bool send, bool receive, const std::string& sendPrompt,
               const std::string& receivePrompt);
    // A raw command; `reply` receives the server's whole reply.
    void Command(const std::string& command, std::string& reply);
    void Logout();
    // Makes the running command fail and drops the connection.
    void Abort() { smtp_.abort(); }

  private:
    platform::mail::SmtpClient smtp_;
};

}  // namespace orvx::autoexec
