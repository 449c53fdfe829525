#pragma once
// One POP3 session for one account: log in, work out where to start from the
// seen-mail list, fetch every further message, decode its header, store each
// mail not yet in the database as one MAILDATA row, delete server copies by
// the account's rule, split long sessions into several logins, write the
// receive log, log out.
//
// The session talks to the server, the mail parser and the mail store through
// the small interfaces below, so that the same engine serves the client, the
// runner and the tests.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/interaction.h"
#include "core/rows.h"
#include "platform/mail/mail_message.h"
#include "reception/body_decoding.h"
#include "reception/receive_policy.h"

namespace orvx::reception {

// Connection states as the session polls them.
enum : int { kPopClosed = 0, kPopConnecting = 1, kPopConnected = 2, kPopClosing = 3 };

// What the session needs of a POP3 client. Every failure is an orvx::Error
// with the classic number (10051..10061, 11001, 11004, 11102, ...).
class PopConnection {
  public:
    virtual ~PopConnection() = default;
    virtual void setTimeout(int ms) = 0;
    virtual void login(const std::string& server, const std::string& user,
                       const std::string& password, int port) = 0;
    // Message count reported at the last login.
    virtual long count() = 0;
    // The reply: the status line, and for an accepted multi-line command CR LF
    // and the lines of the answer, each ended by CR LF.
    virtual std::string command(const std::string& text, bool multiline) = 0;
    virtual int state() = 0;
    // Ends the login; true when the server accepted its end, which makes
    // the deletions of the login final.
    virtual bool logout() = 0;

    // True when the server takes several commands before their replies
    // (PIPELINING in its CAPA answer).
    virtual bool pipelining() { return false; }
    // A command whose reply receive() reads later, in the order sent: sent
    // at once with pipelining, else when its reply is asked for.
    void send(std::string text, bool multiline);
    std::string receive();
    // After a failure: forgets the replies not read; when some of them were
    // already asked for, the connection is dropped (they would arrive as the
    // replies of later commands).
    void abandon();

  protected:
    // With pipelining: writes one command; reads the next reply.
    virtual void write(const std::string& /*text*/) {}
    virtual std::string read(bool /*multiline*/) { return ""; }
    // Closes the connection without a word.
    virtual void drop() {}

  private:
    struct Queued {
        std::string text;
        bool multiline = false;
        bool written = false;
    };
    std::deque<Queued> queue_;
};

// A parsed message as the session reads it. Texts are UTF-8.
struct ParsedMail {
    std::string rawHeader;        // header block, CR LF line ends
    std::string date;             // Date value
    std::string messageId;        // Message-ID value
    std::string received;         // topmost Received value
    std::string from;             // decoded sender
    std::string subject;          // decoded subject
    std::vector<std::string> to;  // decoded recipients
    MessageBody body;
    std::vector<std::string> storedFiles;  // attachment files given to the sink
    std::vector<std::string> problems;     // parts that could not be read (not stored)
};

// Parses the bytes of a fetched message (CR LF line ends); attachments go to
// `attachments` when it is not null. Throws orvx::Error 11102 when the
// bytes cannot be read as a message.
using MailParser =
    std::function<ParsedMail(std::string_view bytes, platform::mail::AttachmentSink* attachments)>;

// What tells one received mail from another beside its key (date, sender,
// message id), kept with every mail stored: a sender may reuse a message id.
struct MailIdentity {
    // Of the mail's content: its date as it gives it, its sender, subject
    // and text as stored, its attachments' names and bytes; what servers and
    // filters add to the header on the way leaves it as it is. (Mails stored
    // by earlier versions were kept with a digest of their bytes.)
    std::string digest;
    std::string uidKey;  // of the server, the login and the server's unique id; "" unknown
};

// The key of a stored mail, its date as a date text, and the unique-id key
// it is kept with ("" unknown).
struct StoredMailKey {
    std::string date;  // "YYYY/MM/DD HH:NN:SS"
    std::string from;
    std::string messId;
    std::string uidKey;
};

// Where received mail is kept.
class MailStore {
  public:
    virtual ~MailStore() = default;
    // True when a row with this date text, sender and message id exists.
    virtual bool exists(const std::string& recvDate, const std::string& fromName,
                        const std::string& messId) = 0;
    virtual void add(const core::MailDataRow& row, const MailIdentity& identity) = 0;
    // The identity kept with a stored mail; none for a mail stored before
    // identities were kept.
    virtual std::optional<MailIdentity> identityOf(const std::string& /*recvDate*/,
                                                   const std::string& /*fromName*/,
                                                   const std::string& /*messId*/) {
        return std::nullopt;
    }
    // The stored mails kept with this unique-id key, or with this digest.
    virtual std::vector<StoredMailKey> findByUid(const std::string& /*uidKey*/) { return {}; }
    virtual std::vector<StoredMailKey> findByDigest(const std::string& /*digest*/) { return {}; }
    // Those of the unique-id keys that some stored mail is kept with.
    virtual std::set<std::string> uidsKept(const std::vector<std::string>& uidKeys) {
        std::set<std::string> out;
        for (const std::string& k : uidKeys)
            if (!findByUid(k).empty()) out.insert(k);
        return out;
    }
    // For a stored mail with the row's key: true when it has the row's body
    // and the same attachments (names and bytes); one that has no identity
    // then keeps `identity` from now on.
    virtual bool sameAsStored(const core::MailDataRow& /*row*/, const MailIdentity& /*identity*/) {
        return false;
    }
    // Where the attachments of mail being stored go: files given to it are
    // kept only for rows that become durable. Null: none are kept.
    virtual platform::mail::AttachmentSink* attachments() { return nullptr; }
    // Makes every row added so far durable. The session calls it before each
    // logout, so no server copy is deleted before its row is safe.
    virtual void flush() {}
    // True while rows added are not yet durable (a failed flush drops them).
    virtual bool pending() const { return false; }
    // Called after each commit that made rows durable (also one made inside
    // add() when a batch is full).
    std::function<void()> committed;
};

// Settings read at the start of every session.
struct ReceiveSettings {
    bool getLog = false;        // GetLog above 0
    std::string logPath;        // LogPath: folder of pop3.csv and the work files
    bool noAttach = false;      // NoAttach
    int timeoutMs = 0;          // Timeout
    std::string attachPath;     // AttachPath
    std::string uidlPath;       // UidlPath
    long pop3SessCnt = 0;       // Pop3SessCnt: mails per login, 0 = no split
    std::string programFolder;  // folder of pop3_port.txt, default work folder

    // The settings store now (read once per receive run, see
    // receive_adapters.cpp).
    static ReceiveSettings read();
};

// The account being received.
struct Pop3Account {
    std::string accountId;  // ACCOUNT_ID
    std::string mailId;     // MAIL_ID, stored in every new row
    int expire = 0;         // 0 keep, 1 delete each fetched mail, 2 delete after expireDay days
    int expireDay = 0;
    std::string server;
    std::string login;
    std::string password;    // as stored: see Pop3Session::revealPassword
    int rasOrLan = 2;        // 1 dial-up
    bool checkUidl = false;  // UIDL_CHECK
};

// How a session ended.
enum class SessionEnd {
    Finished,   // every message handled
    Cancelled,  // Esc between two mails
    Aborted,    // a transfer aborted by Esc: ended quietly
    LoginFailed,
    Failed,  // the mail phase ended on an error
};

struct SessionOutcome {
    SessionEnd end = SessionEnd::Finished;
    int stored = 0;       // new rows
    int duplicates = 0;   // mails found already stored
    int skipped = 0;      // mails that failed (left on the server)
    int deleted = 0;      // DELE commands sent
    int errorNumber = 0;  // of LoginFailed and Failed
    bool newMail() const { return stored > 0; }
};

// Text conversion steps the session borrows from the Japanese text helpers.
struct HeaderDecoders {
    // Detects the Japanese code of a text and converts it.
    std::function<std::string(std::string_view)> convertJapanese;
    // Decodes the encoded words of a header value.
    std::function<std::string(std::string_view)> mimeHeaderDecode;
    // Cuts a "(by way of" tail.
    std::function<std::string(std::string_view)> stripByWayOf;
};

class Pop3Session {
  public:
    Pop3Session(PopConnection& pop, MailStore& store, MailParser parser, HeaderDecoders decoders,
                Interaction& ui, Clock& clock, ReceivePolicy policy, ReceiveSettings settings);

    // Receives one account. Every failure is handled here (message, log
    // line, seen-mail list) and reported in the outcome.
    SessionOutcome S_POP3(const Pop3Account& account);

    // Reads the header block of a message (TOP gives one) without parsing
    // the whole message; unset, the parser reads it.
    std::function<ParsedMail(std::string_view bytes)> headerReader;

    // Hang-up hook for dial-up accounts whose login failed (client only).
    std::function<void()> hangUp;
    // Turns the account's stored password into the one to log in with (the
    // stored form is encrypted); unset, the password is used as it is. A
    // password that cannot be read fails this account's login.
    std::function<std::string(const std::string& stored)> revealPassword;

  private:
    struct Run;
    PopConnection& pop_;
    MailStore& store_;
    MailParser parser_;
    HeaderDecoders decoders_;
    Interaction& ui_;
    Clock& clock_;
    ReceivePolicy policy_;
    ReceiveSettings settings_;
};

// The message id under which a mail is stored that shares the key of a
// different stored mail: its own id (cut to leave room) followed by "#" and
// the start of its digest, at most 255 bytes.
std::string derivedMessageId(std::string_view messId, std::string_view digest);

// A Message-ID for a mail without one: derived from the server, the login and
// the message's unique id, or from the raw header when there is no id, so it
// is the same in every session and differs between mails.
std::string generatedMessageId(std::string_view server, std::string_view login,
                               std::string_view uid, std::string_view rawHeader);

}  // namespace orvx::reception
