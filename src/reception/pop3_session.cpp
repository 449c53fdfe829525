#include "reception/pop3_session.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <sstream>
#include <utility>

#include "base/error.h"
#include "base/text.h"
#include "base/utf8.h"
#include "core/digest.h"
#include "core/password_crypt.h"
#include "platform/mail/mail_error.h"
#include "reception/attach_files.h"
#include "reception/header_decoding.h"
#include "reception/pop3_text.h"
#include "reception/recv_log.h"
#include "reception/uidl.h"

namespace orvx::reception {

namespace {

using platform::mail::kErrNotConnected;
using platform::mail::kErrTimedOut;
constexpr int kErrUnreadable = platform::mail::kErrMessageUnreadable;

bool startsOk(std::string_view reply) { return reply.rfind("+OK", 0) == 0; }

// The first n characters (code points) of a text.
std::string leftChars(std::string_view text, std::size_t n) {
    std::size_t pos = 0;
    for (std::size_t k = 0; k < n && pos < text.size(); ++k) orvx::nextCodePoint(text, pos);
    return std::string(text.substr(0, pos));
}

// A Message-ID is cut to 255 characters, and to the 255 bytes its column
// holds, so an odd id can never make the row fail.
std::string cutId(std::string_view id) {
    return orvx::F_LeftB(leftChars(storedText(id, false), 255), 255);
}

bool containsNoCase(std::string_view text, std::string_view what) {
    return orvx::asciiLower(text).find(orvx::asciiLower(what)) != std::string::npos;
}

std::uint64_t fnv1a(std::string_view data, std::uint64_t h = 1469598103934665603ULL) {
    for (unsigned char c : data) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

std::string hex64(std::uint64_t v) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// Attachments on their way to the mail store, the bytes of each digested
// as they pass: part of what tells a mail from another.
class DigestingSink : public platform::mail::AttachmentSink {
  public:
    void setTarget(platform::mail::AttachmentSink* target) { target_ = target; }
    // Forgets the digests of the mail before.
    void clear() { digests_.clear(); }
    // The digest of the k-th attachment stored since clear(), "" when none.
    std::string digestOf(std::size_t k) const { return k < digests_.size() ? digests_[k] : ""; }

    std::string store(const std::string& name, const std::string& bytes) override {
        std::string path = target_->store(name, bytes);
        digests_.push_back(core::contentDigest(bytes));
        return path;
    }
    void unstore(const std::string& path) override { target_->unstore(path); }

  private:
    platform::mail::AttachmentSink* target_ = nullptr;
    std::vector<std::string> digests_;
};

// Room kept for "#" and 16 digits of the digest.
constexpr std::size_t kDerivedSuffix = 17;

// True when `id` is an id derivedMessageId made from `base`.
bool isDerivedId(std::string_view id, std::string_view base) {
    const std::string stem = orvx::F_LeftB(base, 255 - kDerivedSuffix);
    return id.size() == stem.size() + kDerivedSuffix && id[stem.size()] == '#' &&
           orvx::equalsNoCase(id.substr(0, stem.size()), stem);
}

}  // namespace

void PopConnection::send(std::string text, bool multiline) {
    const bool now = pipelining();
    if (now) write(text);
    queue_.push_back({std::move(text), multiline, now});
}

std::string PopConnection::receive() {
    Queued q = std::move(queue_.front());
    queue_.pop_front();
    if (!q.written) return command(q.text, q.multiline);
    // A reply that fails half-read leaves the stream out of step too; one
    // read to its end but unreadable (a line too long to keep) does not.
    queue_.push_front({"", false, true});
    std::string reply;
    try {
        reply = read(q.multiline);
    } catch (const orvx::Error& e) {
        if (e.number() == kErrUnreadable) queue_.pop_front();
        throw;
    }
    queue_.pop_front();
    return reply;
}

void PopConnection::abandon() {
    bool written = false;
    for (const Queued& q : queue_) written = written || q.written;
    queue_.clear();
    if (written) drop();
}

std::string derivedMessageId(std::string_view messId, std::string_view digest) {
    return orvx::F_LeftB(messId, 255 - kDerivedSuffix) + "#" +
           std::string(digest.substr(0, kDerivedSuffix - 1));
}

std::string generatedMessageId(std::string_view server, std::string_view login,
                               std::string_view uid, std::string_view rawHeader) {
    if (!uid.empty()) {
        std::uint64_t h = fnv1a(server);
        h = fnv1a(std::string_view("\0", 1), h);
        h = fnv1a(login, h);
        h = fnv1a(std::string_view("\0", 1), h);
        h = fnv1a(uid, h);
        return "<" + hex64(h) + ".uid@localhost>";
    }
    return "<" + hex64(fnv1a(rawHeader)) + ".hdr@localhost>";
}

Pop3Session::Pop3Session(PopConnection& pop, MailStore& store, MailParser parser,
                         HeaderDecoders decoders, Interaction& ui, Clock& clock,
                         ReceivePolicy policy, ReceiveSettings settings)
    : pop_(pop),
      store_(store),
      parser_(std::move(parser)),
      decoders_(std::move(decoders)),
      ui_(ui),
      clock_(clock),
      policy_(std::move(policy)),
      settings_(std::move(settings)) {}

// The state of one call of S_POP3.
struct Pop3Session::Run {
    Pop3Session& s;
    const Pop3Account& a;
    SessionOutcome out;
    RecvLog log;
    // Where attachments go (none with NoAttach), and the same with the
    // bytes of each attachment of the mail in hand digested on the way.
    platform::mail::AttachmentSink* attachments = nullptr;
    DigestingSink digesting;
    // The mail whose row is being added: a commit during that add makes
    // every mail up to it durable.
    long inHand = 0;
    std::string password;  // the account's password, read for the login
    int port = 110;
    int retries = 0;
    long count = 0;
    long start = 1;
    long lastHandled = 0;
    // The first mail whose row is not yet durable (0: none), and the first
    // mail whose row was lost with a failed commit (0: none). Nothing from a
    // lost mail on is deleted on the server or counted as seen.
    long firstPending = 0;
    long lostFrom = 0;
    // The first mail left on the server because it could not be fetched or
    // read (0: none). The seen-mail list never goes past it, so the next
    // session tries it again.
    long firstLeft = 0;
    // Receive-log lines held while rows are not yet durable: a stored
    // mail's line is written once its row is committed, and dropped when the
    // commit fails; the other lines keep their place behind it.
    struct LogLine {
        std::string date, from, subject, status;
        bool stored = false;
    };
    std::vector<LogLine> heldLog;
    bool loopFinished = false;
    std::vector<std::string> uids;
    // Message numbers change when deletions are committed at a logout: the
    // numbers of the first login are mapped to the server's current ones.
    std::vector<long> deletedCommitted;
    std::vector<long> deletedThisLogin;
    // Mails due for deletion whose deletion the server has not yet made
    // final (DELE not yet sent or refused, or no accepted logout since). The
    // seen-mail list never counts one of them as seen: whatever ends this
    // session, a later one visits it again and deletes it.
    std::set<long> unconfirmed;
    std::map<std::string, long> currentByUid;
    bool useUidMap = false;
    // The unique-id keys of the messages of the first login (made when
    // first needed).
    std::set<std::string> serverKeys;

    // One mail of a batch.
    struct Mail {
        long n = 0;           // number at the first login
        bool failed = false;  // never deleted from the server
        std::string date, from, to, subject, messId;
        bool ownId = true;     // the mail has a Message-ID of its own
        bool headerRead = false;
        bool rawRoad = false;  // no date of its own: the header read as text
        std::string rawHeader;
        std::string uidKey;
        bool headerByRetr = false;  // TOP refused: the header comes with the message
        enum class Stage { Header, Body, Done } stage = Stage::Header;
        bool topSent = false, retrSent = false;
        bool finished = false;      // handled (counted as seen)
        bool keepOnServer = false;  // Esc came with it in hand
    };
    // Commands in flight at a time when the server takes them so.
    static constexpr long kWindow = 32;
    bool cancelled = false;
    long shownProgress = 0;

    Run(Pop3Session& session, const Pop3Account& account) : s(session), a(account) {}

    std::string prefix() const { return "ｱｶｳﾝﾄ：" + a.accountId + "  " + a.server; }

    void status(const std::string& text) {
        if (s.policy_.showProgress) s.ui_.status(text);
    }

    void notify(const std::string& text, const std::string& title, Icon icon) {
        if (s.policy_.showMessages) s.ui_.notify(text, title, icon);
    }

    void writeLog(std::string_view date, std::string_view from, std::string_view subject,
                  std::string_view st, bool stored = false) {
        if (stored ? s.store_.pending() : !heldLog.empty()) {
            heldLog.push_back({std::string(date), std::string(from), std::string(subject),
                               std::string(st), stored});
            return;
        }
        log.S_WriteRecvLog(a.accountId, s.clock_.now(), date, from, subject, st);
    }

    // Writes the held log lines: those of stored mails only when their rows
    // were committed.
    void releaseLog(bool committed) {
        std::vector<LogLine> lines = std::move(heldLog);
        heldLog.clear();
        for (const LogLine& l : lines)
            if (committed || !l.stored)
                log.S_WriteRecvLog(a.accountId, s.clock_.now(), l.date, l.from, l.subject,
                                   l.status);
    }

    // Waits about two seconds, letting events run.
    void waitSeconds(int seconds) {
        const auto until = s.clock_.now() + std::chrono::seconds(seconds);
        while (s.clock_.now() < until) {
            s.ui_.pump();
            s.clock_.sleep(std::chrono::milliseconds(100));
        }
    }

    // Waits for a connection state (at most a minute).
    void waitState(int wanted) {
        for (int k = 0; k < 600 && s.pop_.state() != wanted; ++k) {
            s.ui_.pump();
            s.clock_.sleep(std::chrono::milliseconds(100));
        }
    }

    void login() { s.pop_.login(a.server, a.login, password, port); }

    // Runs one step against the server; a time-out is retried up to three
    // times in a session, logging in again when the connection went away.
    template <class F>
    auto guarded(F&& step) -> decltype(step()) {
        for (;;) {
            try {
                return step();
            } catch (const orvx::Error& e) {
                if (e.number() != kErrTimedOut || retries >= 3) throw;
                ++retries;
                waitSeconds(2);
                const int st = s.pop_.state();
                if (st == kPopClosed) {
                    relogin();
                } else if (st == kPopConnecting) {
                    waitState(kPopConnected);
                } else if (st == kPopClosing) {
                    waitState(kPopClosed);
                    relogin();
                }
            }
        }
    }

    std::string command(const std::string& text, bool multiline) {
        return guarded([&] { return s.pop_.command(text, multiline); });
    }

    // A login after a lost connection: deletions of that login were never
    // committed, so the numbering is that of the last committed state.
    void relogin() {
        deletedThisLogin.clear();
        login();
        refreshNumbers();
    }

    std::string uidOf(long n) const {
        if (n >= 1 && static_cast<std::size_t>(n) <= uids.size()) return uids[n - 1];
        return "";
    }

    // Reads the server's list again after a login that followed deletions.
    void refreshNumbers() {
        currentByUid.clear();
        useUidMap = false;
        if (deletedCommitted.empty() || uids.empty() || uids.front().empty()) return;
        std::string reply;
        try {
            reply = s.pop_.command("UIDL", true);
        } catch (const orvx::Error& e) {
            if (e.number() == kErrTimedOut || s.policy_.uidlErrorEndsSession) throw;
            reply.clear();
        }
        if (!startsOk(reply)) return;
        F_NormalizeNewLine(reply);
        std::istringstream in(reply);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const auto blank = line.find(' ');
            if (blank == std::string::npos || blank == 0) continue;
            currentByUid[line.substr(blank + 1)] = std::atol(line.substr(0, blank).c_str());
        }
        useUidMap = !currentByUid.empty();
    }

    // The server's current number of message n of the first login; 0 when
    // the message is no longer there.
    long serverNumber(long n) const {
        if (useUidMap) {
            const auto it = currentByUid.find(uidOf(n));
            return it == currentByUid.end() ? 0 : it->second;
        }
        long shift = 0;
        for (long d : deletedCommitted)
            if (d < n) ++shift;
        return n - shift;
    }

    void logout() {
        std::exception_ptr failed;
        try {
            s.store_.flush();
            if (!lostFrom) firstPending = 0;
        } catch (...) {
            failed = std::current_exception();
            if (firstPending) lostFrom = firstPending;
            releaseLog(false);
        }
        if (lostFrom) {
            // Rows were lost: the deletions of this login are taken back
            // before the logout would make them final.
            try {
                s.pop_.command("RSET", false);
            } catch (...) {
            }
            deletedThisLogin.clear();
        }
        if (s.pop_.logout())
            for (long n : deletedThisLogin) unconfirmed.erase(n);
        deletedCommitted.insert(deletedCommitted.end(), deletedThisLogin.begin(),
                                deletedThisLogin.end());
        deletedThisLogin.clear();
        if (failed) std::rethrow_exception(failed);
    }

    // The message of a fetched reply: the status line removed, ending with a
    // line end whatever the reply's last line. It is read straight from
    // memory and never passes through a work file on disk.
    static std::string messageBytes(std::string reply) {
        F_NormalizeNewLine(reply);
        if (reply.size() < 2 || reply.compare(reply.size() - 2, 2, "\r\n") != 0) reply += "\r\n";
        return reply;
    }

    // The record key of message n's unique id; "" when the id is unknown.
    std::string uidKeyOf(long n) const {
        const std::string uid = uidOf(n);
        if (uid.empty()) return "";
        return core::contentDigest(a.server + '\0' + a.login + '\0' + uid);
    }

    // True when one of the stored mails found for mail m is m itself: the
    // same sender and message id (or the id derived from it), and the same
    // date unless m has none of its own. An undated mail takes the date it
    // was stored with. A mail without a message id of its own was given one
    // made from where it was fetched, which changes with the server's name
    // or its unique ids: it is known by the rest.
    bool foundStored(const std::vector<StoredMailKey>& found, Mail& m) const {
        for (const StoredMailKey& k : found) {
            if (!orvx::equalsNoCase(k.from, m.from)) continue;
            if (!m.rawRoad && k.date != m.date) continue;
            if (m.ownId && !orvx::equalsNoCase(k.messId, m.messId) &&
                !isDerivedId(k.messId, m.messId))
                continue;
            if (m.rawRoad) m.date = k.date;
            return true;
        }
        return false;
    }

    // The stored mails with this content digest that may be mail m. For a
    // mail without a message id of its own, one stored from another message
    // now on the server is that message's: two copies on the server stay
    // two mails.
    std::vector<StoredMailKey> byContent(const std::string& digest, const Mail& m) {
        std::vector<StoredMailKey> found = s.store_.findByDigest(digest);
        if (m.ownId) return found;
        if (serverKeys.empty())
            for (long n = 1; n <= static_cast<long>(uids.size()); ++n)
                serverKeys.insert(uidKeyOf(n));
        std::erase_if(found, [&](const StoredMailKey& k) {
            return !k.uidKey.empty() && k.uidKey != m.uidKey && serverKeys.count(k.uidKey);
        });
        return found;
    }

    core::MailDataRow rowOf(const Mail& m, const ParsedMail& mail) const {
        core::MailDataRow row;
        row.RECV_DATE = m.date;
        row.FROM_NAME = m.from;
        row.TO_NAME = m.to;
        row.SUBJECT = m.subject;
        row.BODY = storedText(s.decoders_.convertJapanese(selectBody(mail.body)), true);
        row.MESS_ID = m.messId;
        row.MAIL_ID = a.mailId;
        std::vector<std::string> names;
        if (F_GetAttachNames(mail.body.parts, names)) {
            for (std::size_t k = 0; k < names.size(); ++k) {
                if (k > 0) row.ATTACH += ";";
                row.ATTACH += names[k];
            }
        }
        row.DL_DATE = dateNumber(s.clock_.now());
        return row;
    }

    // What tells mail m from others whatever lines the servers and filters
    // on its way add to its header: its date as the mail gives it, its
    // sender, subject and text as stored, and its attachments (the names
    // they are listed under, and their bytes).
    std::string contentIdentity(const ParsedMail& mail, const core::MailDataRow& row) const {
        std::string fields;
        const auto add = [&fields](std::string_view field) {
            fields += std::to_string(field.size());
            fields += ':';
            fields.append(field);
        };
        add(mail.date);
        add(row.FROM_NAME);
        add(row.SUBJECT);
        add(row.BODY);
        const std::vector<AttachEntry> entries = splitAttachList(row.ATTACH);
        for (std::size_t k = 0; k < entries.size(); ++k) {
            add(entries[k].displayName);
            add(digesting.digestOf(k));
        }
        return core::contentDigest(fields);
    }

    // Takes back the attachment files of a mail that is not stored.
    void removeFiles(const std::vector<std::string>& files) const {
        if (attachments)
            for (const auto& f : files) attachments->unstore(f);
    }

    std::string decodeRaw(const std::string& value) const {
        if (containsNoCase(value, "\x1b$B")) return s.decoders_.convertJapanese(value);
        return s.decoders_.mimeHeaderDecode(value);
    }

    std::string cut(const std::string& value) const {
        return orvx::F_LeftB(storedText(s.decoders_.stripByWayOf(value), false), 255);
    }

    // The status of a log line of mail m: its number, two blanks and the
    // text; a mail that failed before its header was read is named by its
    // unique id as well, so the operator can find it on the server.
    std::string failure(const Mail& m, std::string_view text) const {
        std::string st = std::to_string(m.n) + "  ";
        if (!m.headerRead && !uidOf(m.n).empty()) st += "UID " + uidOf(m.n) + "  ";
        return st + std::string(text);
    }

    // Mail m is left on the server; unless it is gone from there, it could
    // not be fetched or read, and the next session tries it again.
    void skip(Mail& m, bool gone = false) {
        m.failed = true;
        ++out.skipped;
        if (!gone && (!firstLeft || m.n < firstLeft)) firstLeft = m.n;
    }

    // The header of mail m from its TOP reply (or, when TOP was refused,
    // from the whole message): the date, the texts and the key, and whether
    // the mail is one already stored, which then needs no more fetching.
    void readHeader(Mail& m, const std::string& bytes) {
        readHeader(m, s.headerReader ? s.headerReader(bytes) : s.parser_(bytes, nullptr), bytes);
    }

    void readHeader(Mail& m, const ParsedMail& head, const std::string& bytes) {
        bool dateFailed = false;
        m.date = F_ParseMailDate(head.date, dateFailed);
        if (dateFailed) m.failed = true;
        if (m.date.empty()) m.date = F_DateFromReceived(head.received);
        m.rawHeader = head.rawHeader;

        if (!m.date.empty()) {
            m.from = head.from;
            std::string to;
            for (const auto& item : head.to) {
                if (item.empty()) break;
                to += ";";
                to += item == std::string(1, '\0') ? "NULL" : item;
            }
            if (!to.empty()) to.erase(0, 1);
            if (s.policy_.reconvertRecipients) to = s.decoders_.convertJapanese(to);
            m.to = to;
            m.messId = cutId(head.messageId);
            // A subject in raw ISO-2022-JP is read from the header text, its
            // folded lines joined without a blank, so a fold adds no blank
            // inside Japanese text; encoded words in it are decoded too.
            std::string header = head.rawHeader;
            const std::string rawSubject = F_GetHeaderField(header, "Subject: ");
            m.subject = containsNoCase(rawSubject, "\x1b$B")
                            ? s.decoders_.mimeHeaderDecode(rawSubject)
                            : head.subject;
        } else {
            // No date from the parsed header: the header is read as text,
            // with the current time as the date.
            m.rawRoad = true;
            RawHeader raw;
            if (!parseRawHeader(bytes, s.clock_.now(), raw)) {
                writeLog("", "", "", failure(m, ""));
                notify("メールのヘッダーが異常です。スキップします。", s.policy_.skipTitle,
                       Icon::Exclamation);
                skip(m);
                m.stage = Mail::Stage::Done;
                return;
            }
            m.failed = false;
            m.date = raw.date;
            m.from = decodeRaw(raw.from);
            m.to = decodeRaw(raw.to);
            m.subject = decodeRaw(raw.subject);
            m.messId = cutId(raw.messageId);
            const auto blank = bytes.find("\r\n\r\n");
            m.rawHeader = blank == std::string::npos ? bytes : bytes.substr(0, blank + 2);
        }

        m.from = cut(m.from);
        m.to = cut(m.to);
        m.subject = cut(m.subject);
        m.headerRead = true;
        m.ownId = !m.messId.empty();
        if (!m.ownId)
            m.messId = generatedMessageId(a.server, a.login, uidOf(m.n), m.rawHeader);

        // A mail the server's unique id names as one already stored needs
        // no fetching. (A dated mail whose key is free is not stored.)
        if (!m.uidKey.empty() && !m.headerByRetr &&
            (m.rawRoad || s.store_.exists(m.date, m.from, m.messId)) &&
            foundStored(s.store_.findByUid(m.uidKey), m)) {
            ++out.duplicates;
            m.stage = Mail::Stage::Done;
            return;
        }
        m.stage = Mail::Stage::Body;
    }

    // Stores mail m from its RETR reply, unless it turns out to be stored
    // already. The message is parsed once, straight from memory.
    void storeBody(Mail& m, std::string reply) {
        if (!startsOk(reply)) {
            if (m.headerByRetr) {
                writeLog("", "", "", failure(m, reply));
                notify("メールを受信できません。スキップします。", s.policy_.skipTitle,
                       Icon::Exclamation);
            } else {
                writeLog(m.date, m.from, m.subject, std::to_string(m.n) + "  " + reply);
                notify("メールを受信できませんでした。スキップします。", s.policy_.skipTitle,
                       Icon::Exclamation);
            }
            skip(m);
            return;
        }
        const std::string bytes = messageBytes(std::move(reply));
        std::optional<ParsedMail> mail;
        const auto parse = [&] {
            digesting.clear();
            mail = s.parser_(bytes, attachments ? &digesting : nullptr);
        };
        if (m.headerByRetr) {
            // A mail no stored one names: parsed at once, its header taken
            // from the result.
            try {
                parse();
            } catch (...) {
                try {
                    readHeader(m, bytes);  // for the report of the mail
                } catch (...) {
                }
                throw;
            }
            readHeader(m, *mail, bytes);
            if (m.stage == Mail::Stage::Done) {
                removeFiles(mail->storedFiles);
                return;
            }
        }
        // Looked up now: a mail of the same batch may have taken the key
        // since this one's header was read.
        const bool keyTaken = s.store_.exists(m.date, m.from, m.messId);
        if (!mail) parse();
        core::MailDataRow row = rowOf(m, *mail);
        const MailIdentity identity{contentIdentity(*mail, row), m.uidKey};
        const auto stored = [&] {
            removeFiles(mail->storedFiles);
            ++out.duplicates;
        };
        // A mail without a date or a message id of its own is known by its
        // content, whatever its unique id (the server written another way,
        // its unique ids made anew) and whatever the servers and filters on
        // its way added to its header.
        if ((m.rawRoad || (!m.ownId && !keyTaken)) &&
            foundStored(byContent(identity.digest, m), m)) {
            stored();
            return;
        }
        if (keyTaken) {
            // The key is taken: the same mail, or another one that shares
            // its key, which is kept under a key of its own. A copy of the
            // mail delivered another way differs in the lines servers and
            // filters add: it is the same mail when its content is.
            const auto kept = s.store_.identityOf(m.date, m.from, m.messId);
            if ((kept && kept->digest == identity.digest) || s.store_.sameAsStored(row, identity)) {
                stored();
                return;
            }
            m.messId = derivedMessageId(m.messId, identity.digest);
            if (s.store_.exists(m.date, m.from, m.messId)) {
                stored();
                return;
            }
            row.MESS_ID = m.messId;
        }
        // Once its row is durable the mail may count as seen; when it is to
        // be deleted, only after the deletion is final.
        if (dueForDeletion(m)) unconfirmed.insert(m.n);
        try {
            inHand = m.n;
            s.store_.add(row, identity);
            inHand = 0;
        } catch (...) {
            inHand = 0;
            removeFiles(mail->storedFiles);
            // A commit that failed on the way took the earlier rows with it.
            if (firstPending && !s.store_.pending()) {
                lostFrom = firstPending;
                releaseLog(false);
            }
            throw;
        }
        if (!s.store_.pending())
            firstPending = 0;
        else if (!firstPending)
            firstPending = m.n;
        writeLog(m.date, m.from, m.subject, "", true);
        ++out.stored;
        // Parts that could not be read are reported with the mail stored.
        for (const std::string& problem : mail->problems) {
            writeLog(m.date, m.from, m.subject, std::to_string(m.n) + "  " + problem);
            notify(problem, s.policy_.skipTitle, Icon::Exclamation);
        }
    }

    // Runs one step of a mail; a mail that cannot be read (or holds a part
    // that cannot be decoded) is reported and left on the server.
    template <class F>
    void forMail(Mail& m, F&& step) {
        try {
            step();
        } catch (const orvx::Error& e) {
            if (e.number() != kErrUnreadable) throw;
            writeLog(m.date, m.from, m.subject, failure(m, e.what()));
            notify("メールを受信できませんでした。スキップします。", s.policy_.skipTitle,
                   Icon::Exclamation);
            skip(m);
            m.stage = Mail::Stage::Done;
        }
    }

    // The status line of mail n (once for each mail).
    void showProgress(long n) {
        if (n == shownProgress) return;
        shownProgress = n;
        status(prefix() + " から受信中．．．" + "(" + std::to_string(n - start + 1) + "/" +
               std::to_string(count - start + 1) + ")" + "  " + "(ESCｷｰでｷｬﾝｾﾙ出来ます。)");
    }

    bool dueForDeletion(const Mail& m) const {
        if (m.failed || m.keepOnServer) return false;
        if (a.expire == 1) return true;
        if (a.expire == 2)
            return isValidDateText(m.date) && daysSince(m.date, s.clock_.now()) >= a.expireDay;
        return false;
    }

    // One batch of mails: their headers, then the whole messages needed,
    // then the deletions, each group sent at once when the server takes
    // several commands before their replies. A step done is not done again
    // when the batch is taken up again after a time-out.
    void stepBatch(std::vector<Mail>& ms) {
        for (Mail& m : ms) m.topSent = m.retrSent = false;
        for (Mail& m : ms)
            if (!m.finished) {
                showProgress(m.n);
                break;
            }
        // Which of the batch's unique ids stored mails carry, in one look-up.
        std::vector<std::string> uidKeys;
        for (Mail& m : ms) {
            if (m.stage != Mail::Stage::Header) continue;
            m.uidKey = uidKeyOf(m.n);
            if (!m.uidKey.empty()) uidKeys.push_back(m.uidKey);
        }
        const std::set<std::string> kept =
            uidKeys.empty() ? std::set<std::string>() : s.store_.uidsKept(uidKeys);
        for (Mail& m : ms) {
            if (m.stage != Mail::Stage::Header) continue;
            const long num = serverNumber(m.n);
            if (num <= 0) {
                skip(m, true);
                m.stage = Mail::Stage::Done;
                continue;
            }
            // A mail whose unique id no stored mail carries is new (or was
            // stored before ids were kept): it is needed whole anyway, and
            // its header is read from the whole message. The others are told
            // from their header alone.
            if (!m.uidKey.empty() && !kept.count(m.uidKey)) {
                m.headerByRetr = true;
                m.stage = Mail::Stage::Body;
                continue;
            }
            s.pop_.send("TOP " + std::to_string(num) + " 0", true);
            m.topSent = true;
        }
        for (Mail& m : ms) {
            if (!m.topSent) continue;
            m.topSent = false;
            forMail(m, [&] {
                const std::string reply = s.pop_.receive();
                if (startsOk(reply)) {
                    readHeader(m, messageBytes(reply));
                } else {
                    m.headerByRetr = true;  // the header comes with the message
                    m.stage = Mail::Stage::Body;
                }
            });
        }
        for (Mail& m : ms) {
            if (m.stage != Mail::Stage::Body) continue;
            const long num = serverNumber(m.n);
            if (num <= 0) {
                skip(m, true);
                m.stage = Mail::Stage::Done;
                continue;
            }
            s.pop_.send("RETR " + std::to_string(num), true);
            m.retrSent = true;
        }
        for (Mail& m : ms) {
            if (m.finished) continue;
            showProgress(m.n);
            if (m.retrSent) {
                m.retrSent = false;
                forMail(m, [&] { storeBody(m, s.pop_.receive()); });
            }
            m.stage = Mail::Stage::Done;
            m.finished = true;
            if (dueForDeletion(m)) unconfirmed.insert(m.n);
            lastHandled = m.n;
            if (s.policy_.showProgress) s.ui_.meter(m.n, count);
            s.ui_.pump();
            if (s.policy_.honourCancel && s.ui_.cancelRequested()) {
                // No deletion for the mail in hand; the rest stay unread.
                cancelled = true;
                m.keepOnServer = true;
                unconfirmed.erase(m.n);
                for (Mail& rest : ms)
                    if (rest.retrSent) {
                        rest.retrSent = false;
                        try {
                            s.pop_.receive();
                        } catch (const orvx::Error& e) {
                            if (e.number() != kErrUnreadable) throw;
                        }
                    }
                break;
            }
        }
        std::vector<Mail*> deleting;
        for (Mail& m : ms) {
            if (!m.finished || !dueForDeletion(m)) continue;
            if (std::find(deletedThisLogin.begin(), deletedThisLogin.end(), m.n) !=
                deletedThisLogin.end())
                continue;
            const long num = serverNumber(m.n);
            if (num <= 0) {
                unconfirmed.erase(m.n);  // no longer on the server
                continue;
            }
            s.pop_.send("DELE " + std::to_string(num), false);
            deleting.push_back(&m);
        }
        for (Mail* m : deleting) {
            const std::string reply = s.pop_.receive();
            ++out.deleted;
            if (startsOk(reply)) deletedThisLogin.push_back(m->n);
        }
    }

    // Handles the mails first..last: a time-out is taken up again (at most
    // three times in a session) after logging in again when the connection
    // went away, or had to be dropped with replies still on their way.
    void runBatch(long first, long last) {
        std::vector<Mail> ms(static_cast<std::size_t>(last - first + 1));
        for (long k = first; k <= last; ++k) ms[static_cast<std::size_t>(k - first)].n = k;
        guarded([&] {
            try {
                stepBatch(ms);
            } catch (...) {
                s.pop_.abandon();
                throw;
            }
            return 0;
        });
    }

    void splitSession() {
        status("切断中．．．");
        guarded([&] {
            logout();
            return 0;
        });
        waitState(kPopClosed);
        waitSeconds(1);
        guarded([&] {
            login();
            return 0;
        });
        refreshNumbers();
    }

    // The last mail up to `through` that the seen-mail list may count as
    // seen: none from a mail whose row was lost, nor from a mail whose
    // deletion is not yet final, nor from a mail left on the server because
    // it could not be fetched or read.
    long seenThrough(long through) const {
        if (lostFrom) through = std::min(through, lostFrom - 1);
        if (!unconfirmed.empty()) through = std::min(through, *unconfirmed.begin() - 1);
        if (firstLeft) through = std::min(through, firstLeft - 1);
        return through;
    }

    // Saves the seen-mail list up to the last mail handled; never raises.
    void savePartialQuietly() {
        try {
            S_SaveUidl(s.settings_.uidlPath, a.server, a.login, uids, false,
                       static_cast<int>(seenThrough(lastHandled)) - 1);
        } catch (...) {
        }
    }

    SessionOutcome run();
};

SessionOutcome Pop3Session::Run::run() {
    const ReceiveSettings& cfg = s.settings_;
    if (cfg.getLog) log.S_OpenRecvLog(cfg.logPath);
    attachments = cfg.noAttach ? nullptr : s.store_.attachments();
    digesting.setTarget(attachments);

    // Login phase. The meter starts empty for every account.
    if (s.policy_.showProgress) s.ui_.meter(0, 1);
    // A failed login (or a password that cannot be read) ends this
    // account's session only; the caller goes on with the next account.
    const auto loginFailed = [&](int number, const std::string& description) {
        writeLog("", "", "", "unable to login");
        log.S_CloseRecvLog();
        notify(platform::mail::loginErrorText(number, description), s.policy_.sessionTitle, Icon::Exclamation);
        if (s.policy_.dialUp && a.rasOrLan == 1) {
            const int answer = s.ui_.ask("ダイヤルアップ接続を切断しますか？", "ダイヤルアップ接続",
                                         Buttons::YesNo, kYes, Icon::Question);
            if (answer == kYes && s.hangUp) s.hangUp();
        }
        status("");
        out.end = SessionEnd::LoginFailed;
        out.errorNumber = number;
        return out;
    };
    try {
        password = s.revealPassword ? s.revealPassword(a.password) : a.password;
    } catch (const std::exception& e) {
        // The key file is missing or another computer's (a data store
        // restored there): the operator is told which account and what to do.
        const auto* numbered = dynamic_cast<const orvx::Error*>(&e);
        SessionOutcome failed = loginFailed(0, core::passwordUnreadableText(a.accountId));
        failed.errorNumber = numbered ? numbered->number() : 0;
        return failed;
    }
    retries = 0;
    for (;;) {
        try {
            port = s.policy_.usePortFile ? F_GetPortNo(cfg.programFolder, a.accountId) : 110;
            s.pop_.setTimeout(cfg.timeoutMs);
            status(prefix() + "に接続中．．．");
            login();
            count = s.pop_.count();
            status("");
            break;
        } catch (const orvx::Error& e) {
            if (e.number() == kErrTimedOut && retries == 0) {
                retries = 1;
                waitSeconds(2);
                continue;
            }
            return loginFailed(e.number(), e.what());
        }
    }
    retries = 0;

    // Mail phase.
    try {
        if (a.checkUidl) status(prefix() + " 既読メールチェック中・・・");
        const UidlFetch fetch = [this]() -> std::string {
            if (s.policy_.uidlErrorEndsSession) return command("UIDL", true);
            try {
                return s.pop_.command("UIDL", true);
            } catch (const orvx::Error&) {
                return "";
            }
        };
        const std::int32_t first =
            F_CheckUidl(cfg.uidlPath, a.server, a.login, a.checkUidl, fetch, uids);
        start = a.checkUidl ? first : 1;
        lastHandled = start - 1;
        // Every committed batch of rows moves the seen-mail list on, so a
        // session that is killed does not fetch all of it again.
        s.store_.committed = [this] {
            releaseLog(true);
            const long through = seenThrough(inHand ? inHand : lastHandled);
            if (lostFrom) return;
            try {
                S_SaveUidl(s.settings_.uidlPath, a.server, a.login, uids, false,
                           static_cast<int>(through) - 1);
            } catch (...) {
            }
        };
        // The server's unique ids tell stored mails apart also without a
        // seen-mail list.
        if (cfg.uidlPath.empty()) {
            std::string reply = guarded([&] { return s.pop_.command("UIDL", true); });
            if (startsOk(reply)) uids = uidListOf(std::move(reply));
        }
        long sinceLogin = 0;
        for (long n = start; n <= count && !cancelled;) {
            const bool piped = guarded([&] { return s.pop_.pipelining(); });
            long last = std::min(count, n + (piped ? kWindow : 1) - 1);
            if (cfg.pop3SessCnt > 0) last = std::min(last, n + (cfg.pop3SessCnt - sinceLogin) - 1);
            runBatch(n, last);
            if (cancelled) break;
            sinceLogin += last - n + 1;
            n = last + 1;
            if (cfg.pop3SessCnt != 0 && sinceLogin >= cfg.pop3SessCnt) {
                splitSession();
                sinceLogin = 0;
            }
        }
        loopFinished = !cancelled;

        status("切断中．．．");
        guarded([&] {
            logout();
            return 0;
        });
        // The log closes once the last rows are committed and their lines
        // written.
        releaseLog(!s.store_.pending());
        log.S_CloseRecvLog();
        waitState(kPopClosed);
        if (loopFinished && unconfirmed.empty() && !firstLeft)
            S_SaveUidl(cfg.uidlPath, a.server, a.login, uids, true);
        else
            S_SaveUidl(cfg.uidlPath, a.server, a.login, uids, false,
                       static_cast<int>(seenThrough(lastHandled)) - 1);
        status("");
        out.end = cancelled ? SessionEnd::Cancelled : SessionEnd::Finished;
        return out;
    } catch (const std::exception& e) {
        const int number = orvx::currentErrorNumber(platform::mail::kErrLocalFile);
        if (number == kErrNotConnected && !loopFinished && s.policy_.honourCancel &&
            s.ui_.cancelRequested()) {
            // Rows stored before the abort are kept, and so are their lines.
            try {
                s.store_.flush();
            } catch (...) {
            }
            releaseLog(!s.store_.pending());
            log.S_CloseRecvLog();
            status("");
            out.end = SessionEnd::Aborted;
            out.errorNumber = number;
            return out;
        }
        try {
            if (s.pop_.state() == kPopConnected) logout();
        } catch (...) {
        }
        // Rows still waiting (the connection was already gone) are made
        // durable before the list counts their mails as seen.
        try {
            s.store_.flush();
            if (!lostFrom) firstPending = 0;
        } catch (...) {
            if (firstPending) lostFrom = firstPending;
        }
        releaseLog(!lostFrom && !s.store_.pending());
        savePartialQuietly();
        log.S_CloseRecvLog();
        notify(std::to_string(number) + "  " + e.what(), s.policy_.sessionTitle, Icon::None);
        status("");
        out.end = SessionEnd::Failed;
        out.errorNumber = number;
        return out;
    }
}

SessionOutcome Pop3Session::S_POP3(const Pop3Account& account) {
    Run run(*this, account);
    struct Unhook {
        MailStore& store;
        ~Unhook() { store.committed = nullptr; }
    } unhook{store_};
    return run.run();
}

}  // namespace orvx::reception
