#pragma once
// POP3 client: log-in, raw commands, whole-message retrieval, log-out. Runs on
// the caller's thread; every wait lets the person's events run.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/mail/connection.h"
#include "platform/mail/mail_error.h"
#include "platform/mail/trace.h"

namespace orvx {
class Interaction;
}

namespace orvx::platform::mail {

class MailMessage;

// Connection states as callers poll them.
enum SessionState : int {
    kStateClosed = 0,
    kStateConnecting = 1,
    kStateConnected = 2,
    kStateClosing = 3
};

// Progress of a running transfer: `code` kProgressTransfer with the bytes
// read so far. A callback may call abort().
inline constexpr int kProgressTransfer = 4;
using ProgressCallback = std::function<void(int code, std::int64_t value, const std::string& text)>;

class Pop3Client {
  public:
    explicit Pop3Client(Interaction* ui = nullptr);
    ~Pop3Client();
    Pop3Client(const Pop3Client&) = delete;
    Pop3Client& operator=(const Pop3Client&) = delete;

    // Time-out of every wait in milliseconds; 0 means 60 s.
    void setTimeout(int ms) {
        timeoutSetting_ = ms;
        conn_.setTimeout(ms);
    }
    int timeout() const { return timeoutSetting_; }
    // Folder for attachments of messages parsed by retrieveMessage ("" = none kept).
    void setAttachmentDirectory(std::string dir) { attachmentDirectory_ = std::move(dir); }
    const std::string& attachmentDirectory() const { return attachmentDirectory_; }
    void setProgress(ProgressCallback cb) { progress_ = std::move(cb); }
    // Protocol trace into `path` (mode 0600); passwords are masked.
    void trace(const std::string& path, bool traceSent, bool traceReceived,
               const std::string& sentPrompt, const std::string& receivedPrompt);

    // How the session comes to TLS; unset, the port decides (pop3TlsMode).
    // Set for a server that speaks TLS from the start on a port of its own.
    void setTlsMode(std::optional<TlsMode> mode) { tlsMode_ = mode; }

    // Connects, reads the greeting, sends USER and PASS, then STAT. A refused
    // USER or PASS raises kErrLoginRefused with the server's reply.
    // The session runs inside TLS from the start in the implicit mode; else
    // STLS follows the greeting, and the session goes on inside TLS when the
    // server agrees, in clear when it refuses. A certificate that fails
    // verification ends the login before the user name is sent
    // (kErrTlsCertificate; kErrTlsFailed when TLS cannot start).
    void login(const std::string& server, const std::string& user, const std::string& password,
               int port = 110);
    // Number of messages reported by STAT at log-in.
    long count() const { return count_; }
    int state() const;

    // Sends one command. The reply is the status line; for a multi-line
    // command answered "+OK" it is followed by CR LF and each dot-unstuffed
    // line with CR LF, without the final ".". A "-ERR" reply is returned, not
    // raised. Raises orvx::Error on network failures and time-outs.
    void command(const std::string& text, std::string& reply, bool multiline);
    // The two halves of command(), for a server that takes several commands
    // before their replies (pipelining): replies come in the order sent.
    // Commands are sent together when the next reply is read.
    void sendCommand(const std::string& text);
    std::string readReply(bool multiline);
    // The server's CAPA lines ("PIPELINING", "UIDL", ...); none when it
    // refuses the command.
    std::vector<std::string> capabilities();
    // True when the server lists PIPELINING; asked once per login.
    bool pipelining();
    std::string command(const std::string& text, bool multiline) {
        std::string reply;
        command(text, reply, multiline);
        return reply;
    }

    // RETR of message `number` with the message bytes (CR LF line ends)
    // written to `path` (created or replaced, mode 0600). A "-ERR" reply
    // raises kErrProtocol with the reply.
    void retrieveToFile(long number, const std::string& path);
    // RETR of message `number`, parsed; attachments go to attachmentDirectory().
    MailMessage retrieveMessage(long number);

    // QUIT and close. Closing a connection that is already gone is not an
    // error. True when the server accepted QUIT: only then are the messages
    // deleted in the session gone from the server.
    bool logout();
    // Makes the running command fail with 10057 and drops the connection.
    void abort();

  private:
    std::string retrieveBytes(long number);
    void readMultiline(std::string& reply, std::string* bytesOnly);

    Connection conn_;
    ProtocolTrace trace_;
    ProgressCallback progress_;
    std::string attachmentDirectory_;
    std::optional<TlsMode> tlsMode_;
    int timeoutSetting_ = 0;
    long count_ = 0;
    int state_ = kStateClosed;
    std::optional<bool> pipelining_;   // of the current login
    std::vector<std::string> unsent_;  // commands waiting for the next read
};

}  // namespace orvx::platform::mail
