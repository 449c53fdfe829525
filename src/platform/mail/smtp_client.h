#pragma once
// SMTP client: connect with greeting and EHLO (HELO when EHLO is refused),
// the server's extension list, raw commands, message data, log-out.
#include <optional>
#include <string>
#include <vector>

#include "platform/mail/connection.h"
#include "platform/mail/mail_error.h"
#include "platform/mail/pop3_client.h"
#include "platform/mail/trace.h"

namespace orvx {
class Interaction;
}

namespace orvx::platform::mail {

// The extension lines a server announced in its EHLO reply, one entry per
// line ("AUTH PLAIN LOGIN", "SIZE 33554432", "8BITMIME").
class Capabilities {
  public:
    long count() const { return static_cast<long>(lines_.size()); }
    // The whole line of the extension `keyword` (case ignored; "AUTH=LOGIN"
    // counts for "AUTH"), or "" when the server did not announce it.
    std::string entry(const std::string& keyword) const;
    // Entry by position from 0.
    const std::string& item(long index) const { return lines_.at(static_cast<std::size_t>(index)); }
    void clear() { lines_.clear(); }
    void add(std::string line) { lines_.push_back(std::move(line)); }

  private:
    std::vector<std::string> lines_;
};

// The least wait for the reply to the end of a mail's data: servers may
// filter or queue the mail first, and take up to ten minutes to answer.
inline constexpr int kDataEndReplyMs = 10 * 60 * 1000;

class SmtpClient {
  public:
    explicit SmtpClient(Interaction* ui = nullptr);
    ~SmtpClient();
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;

    // Time-out of every wait in milliseconds; 0 means 60 s.
    void setTimeout(int ms) {
        timeoutSetting_ = ms;
        conn_.setTimeout(ms);
    }
    int timeout() const { return timeoutSetting_; }
    void trace(const std::string& path, bool traceSent, bool traceReceived,
               const std::string& sentPrompt, const std::string& receivedPrompt);
    // Host name given in EHLO/HELO; the machine's name when not set.
    void setHelloName(std::string name) { helloName_ = std::move(name); }

    // How the session comes to TLS; unset, the port decides (smtpTlsMode).
    // Set for a server that speaks TLS from the start on a port of its own.
    void setTlsMode(std::optional<TlsMode> mode) { tlsMode_ = mode; }

    // Connects, reads the greeting, says EHLO (HELO after a 5xx) and refills
    // the extension list. A refused greeting or HELO raises kErrLoginRefused
    // with the server's reply.
    // The session runs inside TLS from the start in the implicit mode; else,
    // when the EHLO reply lists STARTTLS, the client upgrades, says EHLO again
    // and keeps the extensions announced inside TLS. A refused STARTTLS
    // (kErrTlsFailed) or certificate (kErrTlsCertificate) ends the login.
    void login(const std::string& server, int port = 25);
    Capabilities& capabilities() { return capabilities_; }
    int state() const;

    // Sends one command and returns the whole reply as one line (the lines of
    // a multi-line reply joined by a blank). After a 354 reply the next text
    // is the message data: its line ends become CR LF, lines starting with
    // "." are doubled, and the end-of-data line is sent after it (a final "."
    // line of the text is taken as that end). Raises on a closed connection.
    // The reply to the end of the data is waited for at least
    // kDataEndReplyMs, whatever the time-out; when the connection is lost or
    // that wait runs out once the whole data went out, the error is
    // kErrDataEndUnanswered (the server may have taken the mail).
    void command(const std::string& text, std::string& reply);
    std::string command(const std::string& text) {
        std::string reply;
        command(text, reply);
        return reply;
    }

    // QUIT and close.
    void logout();
    void abort() { conn_.abort(); }

  private:
    std::string readReply(std::vector<std::string>* lines = nullptr);
    // EHLO (HELO after a 5xx) with the extension list refilled.
    void hello(const std::string& name);
    void sendData(const std::string& text);

    Connection conn_;
    ProtocolTrace trace_;
    Capabilities capabilities_;
    std::string helloName_;
    std::optional<TlsMode> tlsMode_;
    int timeoutSetting_ = 0;
    int state_ = kStateClosed;
    bool expectData_ = false;
};

// The message text as it goes after DATA: CR LF line ends, dot-stuffed, ended
// by "." on a line of its own. A final "." line of `text` is taken as that end.
std::string smtpDataBlock(const std::string& text);

}  // namespace orvx::platform::mail
