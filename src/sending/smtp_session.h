#pragma once
// One SMTP session over the prepared mails of the send folder: POP before
// SMTP, login, SMTP AUTH (PLAIN before LOGIN), one envelope per mail (MAIL
// FROM, RCPT TO for every To, Cc and Bcc address, DATA, the text), the
// session split by WaitMailCount / WaitTime, the logs, and the sent mark of
// every accepted mail. The client's send commands and the runner's send job
// run this one session; their differences are fields of SendPolicy.
//
// Every mail begins with RSET. A refused reply gives up that mail (RSET).
// A time-out or an error never sends a single step into a half-finished
// transaction: the session logs in again and starts the mail again from
// RSET and MAIL FROM. A failure after
// the message data went out counts the mail as not sent and never sends it
// again.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/interaction.h"
#include "platform/mail/pop3_client.h"
#include "platform/mail/smtp_client.h"
#include "sending/send_policy.h"
#include "sending/template_record.h"

namespace orvx::sending {

// The SMTP client as the session sees it. Failures raise orvx::Error with
// the classic socket numbers (10060 a time-out, ...).
class SmtpLink {
  public:
    virtual ~SmtpLink() = default;
    virtual void setTimeout(int ms) = 0;
    // Protocol trace into `path` (credentials masked).
    virtual void trace(const std::string& path) = 0;
    // Connects, greeting and EHLO; the extension list is refilled.
    virtual void login(const std::string& server, int port) = 0;
    virtual long capabilityCount() = 0;
    // The whole extension line of a keyword ("AUTH PLAIN LOGIN"), "" when absent.
    virtual std::string capability(const std::string& keyword) = 0;
    virtual void clearCapabilities() = 0;
    // One command and the server's reply; after a 354 reply the text is the
    // message data ending with a "." line.
    virtual std::string command(const std::string& text) = 0;
    // 0 closed, 2 connected.
    virtual int state() = 0;
    // QUIT and close.
    virtual void logout() = 0;
    // Closes at once without waiting for the server (after a time-out).
    virtual void drop() = 0;
};

// The POP3 client of POP before SMTP. Failures raise orvx::Error.
class PopLink {
  public:
    virtual ~PopLink() = default;
    virtual void setTimeout(int ms) = 0;
    virtual void trace(const std::string& path) = 0;
    virtual void login(const std::string& server, const std::string& user,
                       const std::string& password, int port) = 0;
    virtual int state() = 0;
    virtual void logout() = 0;
};

// The links on the program's own mail clients.
class SmtpClientLink : public SmtpLink {
  public:
    explicit SmtpClientLink(platform::mail::SmtpClient& client) : client_(client) {}
    void setTimeout(int ms) override;
    void trace(const std::string& path) override;
    void login(const std::string& server, int port) override;
    long capabilityCount() override;
    std::string capability(const std::string& keyword) override;
    void clearCapabilities() override;
    std::string command(const std::string& text) override;
    int state() override;
    void logout() override;
    void drop() override;

  private:
    platform::mail::SmtpClient& client_;
};

class Pop3ClientLink : public PopLink {
  public:
    explicit Pop3ClientLink(Interaction* ui = nullptr) : client_(ui) {}
    void setTimeout(int ms) override;
    void trace(const std::string& path) override;
    void login(const std::string& server, const std::string& user, const std::string& password,
               int port) override;
    int state() override;
    void logout() override;

  private:
    platform::mail::Pop3Client client_;
};

// A new POP3 client for each POP before SMTP login.
using PopLinkFactory = std::function<std::unique_ptr<PopLink>()>;
// Pop3ClientLink on the program's POP3 client.
PopLinkFactory pop3ClientLinks(Interaction& ui);

// Writes the sent mark of a mail into its source record (sent_flag.h).
class SentMarker {
  public:
    virtual ~SentMarker() = default;
    // S_SetSentFlag: the mark of the mail file `mailName` (its line in
    // "srdef.ovd"). Raises orvx::Error when the mark cannot be written.
    virtual void S_SetSentFlag(const std::string& defPath, const std::string& mailName) = 0;
};

// The settings and switches a session reads once at its start.
struct SessionSettings {
    std::int64_t waitMailCount = 0;  // WaitMailCount: accepted mails per login, 0 no split
    std::int64_t waitTime = 0;       // WaitTime: seconds of the pause
    bool sendLog = false;            // SendLog not 0: write smtp.csv
    std::string logPath;             // LogPath
    int timeoutMs = 0;               // Timeout
    std::string sendBox;             // SendBox
    std::string programFolder;       // smtp_port.txt, pop3_port.txt, erraddr.txt, traces
    bool traceSmtp = false;          // "-sl" / "/sl": smtp.log
    bool tracePop3 = false;          // "-rl" / "/rl": pop3.log

    // The settings store now, with the program's trace switches.
    static SessionSettings read(bool traceSmtp, bool tracePop3);
};

// What the caller asks for.
struct SendRequest {
    // Only the mails whose send-list row is checked (the client's "選択送信"):
    // mail n takes part when n <= checkedRows.size() and checkedRows[n - 1].
    bool selectSend = false;
    std::vector<bool> checkedRows;
    // The prepared mails the list was built with, "sr_1.ovb" to
    // "sr_<built>.ovb": one of them that takes part but whose file is no
    // longer in the send folder is counted as not sent (MailUnsent::Missing).
    // 0: only the files the folder holds take part.
    std::int64_t built = 0;
};

// Why a prepared mail could not go at all.
enum class MailUnsent {
    Missing,     // its file is no longer in the send folder
    Empty,       // its file is empty
    Unreadable,  // its file cannot be read
    NoAddress,   // it has no To address
};
struct UnsendableMail {
    std::int64_t number = 0;  // "sr_" number ".ovb"
    MailUnsent why = MailUnsent::Unreadable;
    std::string to, subject;  // as the mail holds them, where it could be read
};

// How a session ended.
enum class SessionEnd {
    Finished,
    Cancelled,            // Esc after a mail
    FolderBusy,           // another build or send held the send folder
    PopBeforeSmtpFailed,  // the POP3 login before the first SMTP login failed
    LoginFailed,
    AuthRefused,
    SourceUnavailable,  // the source could not be opened for the sent marks, cannot take
                        // them, or is open in another program: nothing was sent
    MarkFailed,         // the source could not take a mark: the send stopped after that mail
};

struct SendOutcome {
    SessionEnd end = SessionEnd::Finished;
    std::int64_t targets = 0;       // mails that took part
    std::int64_t sent = 0;          // accepted by the server
    std::int64_t notSent = 0;       // targets - sent: refused, failed, without To, not reached
    // Accepted mails whose sent mark is in no journal and no source (logged,
    // and named to the person): they go out again at the next send.
    std::int64_t markFailures = 0;
    // The source could not take the session's marks now: they wait in the
    // source's journal for the next build or send (the person was told).
    bool marksKept = false;
    // Marks of the session written nowhere because the row mailed cannot be
    // told; held in the journal (mark_journal.h).
    std::int64_t marksHeld = 0;
    int errorNumber = 0;            // of LoginFailed
    // To addresses of mails whose data went out but whose end the server
    // never answered (the connection lost, or no reply in time): counted as
    // not sent and left unmarked, though the server may have taken them.
    std::vector<std::string> possiblyDelivered;
    // Prepared mails that could not go at all (a file that cannot be read,
    // an empty one, one without a To address): "テンプレート(ID)の sr_N.ovb: "
    // and the reason. Counted as not sent and logged with the same reason.
    std::vector<std::string> unsendable;
    // Mails the server refused (a recipient, the sender, the data): the To
    // address, ": " and the server's reply. Counted as not sent.
    std::vector<std::string> refused;
    // The prepared mails that could not go at all, by mail number and why:
    // those of `unsendable`, and the mails of the build whose file is gone
    // (SendRequest::built).
    std::vector<UnsendableMail> unsendableMails;
    // Mails the session never came to: it was stopped (Esc) or ended early
    // before them. Counted as not sent.
    std::int64_t notReached = 0;
};

// The totals of a send, shown by the client's send commands and the
// runner: the sent count + "件のメールを送信しました。", and when some were
// not sent, CR LF, that count + "件のメールを送信できませんでした。"; then the
// mails the server refused, each with its address and the server's reply;
// then the prepared mails that could not go at all, with their reasons; then
// the addresses whose mail may have arrived all the same. Each list is cut
// as `cut` says.
std::string sendResultText(std::int64_t sent, std::int64_t notSent,
                           const std::vector<std::string>& possiblyDelivered = {},
                           const std::vector<std::string>& unsendable = {},
                           const std::vector<std::string>& refused = {}, const RowCut& cut = {});

// The end of a send as the merge-send window tells it. Every mail that did
// not go is counted, and named as the operator knows it from the list.
struct SendTotals {
    std::int64_t sent = 0;
    std::int64_t notSent = 0;
    // The operator stopped the send (Esc) with `left` mails still to go.
    std::int64_t left = 0;
    std::vector<std::string> refused;  // the To address, ": " and the server's reply
    // Mails whose prepared file was gone, empty or unreadable (the list
    // built again makes them anew): the mail's name, ": " and why
    // (unsentReasonText).
    std::vector<std::string> notBuilt;
    std::vector<std::string> withoutAddress;  // the mails' names
    std::vector<std::string> possiblyDelivered;
};
// Why a mail could not go, in the operator's words.
std::string unsentReasonText(MailUnsent why);
// "送信を中止しました。" first where the operator stopped the send; the sent
// count + "件のメールを送信しました。" and, when some were not sent, CR LF,
// that count + "件のメールを送信できませんでした。"; then each reason with how
// many it held back and what to do, followed by the mails it names, each
// list cut as `cut` says.
std::string sendTotalsText(const SendTotals& totals, const RowCut& cut = {});

class SmtpSession {
  public:
    SmtpSession(SmtpLink& smtp, PopLinkFactory pop, Interaction& ui, Clock& clock,
                const SendPolicy& policy, const SessionSettings& settings);

    // S_SMTP: sends the prepared mails of the send folder for the template
    // `t` (its account columns give the servers and the login). The folder
    // is locked for the whole session. Every failure is handled here
    // (message, log line, count) and reported in the outcome.
    SendOutcome S_SMTP(const TemplateRecord& t, const SendRequest& request,
                       SentMarker* marker = nullptr);

    // The whole send of a loaded template as the merge-send window and the
    // runner start it: holds the send folder, opens the template's source for
    // the sent marks (SentMarkSource: the source first gets the marks a
    // session before left in its journal), runs the session, and writes the
    // workbook's marks. Nothing is sent from a book another program has
    // open (the client may go on after the warning) or from a source that
    // cannot be opened or cannot take a mark; a source that can never take
    // one may be sent from without marks when the person says so (client).
    // Marks that cannot be written into the book now (the book gone, locked,
    // open in an office program) are kept in the journal and reported as
    // kept; marks whose row cannot be told are held there and reported, and
    // marks whose address is on no row any more end and are reported.
    SendOutcome sendTemplate(const TemplateRecord& t, const SendRequest& request);

    // Hang-up of a dial-up connection after a failed login (client only).
    std::function<void()> hangUp;

  private:
    struct Run;
    SmtpLink& smtp_;
    PopLinkFactory pop_;
    Interaction& ui_;
    Clock& clock_;
    SendPolicy policy_;
    SessionSettings settings_;
};

}  // namespace orvx::sending
