#include "sending/smtp_session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "base/fault_point.h"
#include "base/paths.h"
#include "base/text.h"
#include "core/password_crypt.h"
#include "core/settings.h"
#include "platform/jcode/jcode.h"
#include "platform/jcode/mime_text.h"
#include "platform/mail/mail_error.h"
#include "sending/addresses.h"
#include "sending/prepared_mail.h"
#include "sending/send_errors.h"
#include "sending/send_folder.h"
#include "sending/send_log.h"
#include "sending/sent_flag.h"

namespace orvx::sending {

namespace mail = platform::mail;

// ---- the links on the program's mail clients ----------------------------------------

void SmtpClientLink::setTimeout(int ms) { client_.setTimeout(ms); }
void SmtpClientLink::trace(const std::string& path) {
    client_.trace(path, true, true, "Send: ", "Recv: ");
}
void SmtpClientLink::login(const std::string& server, int port) { client_.login(server, port); }
long SmtpClientLink::capabilityCount() { return client_.capabilities().count(); }
std::string SmtpClientLink::capability(const std::string& keyword) {
    return client_.capabilities().entry(keyword);
}
void SmtpClientLink::clearCapabilities() { client_.capabilities().clear(); }
std::string SmtpClientLink::command(const std::string& text) { return client_.command(text); }
int SmtpClientLink::state() { return client_.state(); }
void SmtpClientLink::logout() { client_.logout(); }
void SmtpClientLink::drop() {
    client_.abort();
    client_.logout();
}

void Pop3ClientLink::setTimeout(int ms) { client_.setTimeout(ms); }
void Pop3ClientLink::trace(const std::string& path) {
    client_.trace(path, true, true, "Sent: ", "Recv: ");
}
void Pop3ClientLink::login(const std::string& server, const std::string& user,
                           const std::string& password, int port) {
    client_.login(server, user, password, port);
}
int Pop3ClientLink::state() { return client_.state(); }
void Pop3ClientLink::logout() { client_.logout(); }

SessionSettings SessionSettings::read(bool traceSmtp, bool tracePop3) {
    using namespace core;
    SessionSettings s;
    auto whole = [](const std::string& text) {
        return static_cast<std::int64_t>(std::round(val(text)));
    };
    s.waitMailCount = whole(F_GetSetting(SettingKind::Named, "0", kKeyWaitMailCount));
    s.waitTime = whole(F_GetSetting(SettingKind::Named, "0", kKeyWaitTime));
    s.sendLog = whole(F_GetSetting(SettingKind::SendLog, "0")) != 0;
    s.logPath = F_GetSetting(SettingKind::LogPath, "");
    s.timeoutMs = static_cast<int>(
        std::clamp<std::int64_t>(whole(F_GetSetting(SettingKind::Timeout, "0")), 0, 2147483647));
    s.sendBox = F_GetSetting(SettingKind::SendBox, "");
    s.programFolder = core::programFolder();
    s.traceSmtp = traceSmtp;
    s.tracePop3 = tracePop3;
    return s;
}

// ---- reading a prepared mail ------------------------------------------------------------

namespace {

// The send log's status of a mail the server may have taken.
const std::string kPossiblyDeliveredStatus =
    "メールの終わりまで送った後にサーバーの応答がなく、届いている可能性があります。";

struct OutgoingMail {
    std::string rawFrom;                  // the From header as stored
    std::string from;                     // its bare address
    std::string rawFirstTo;               // the first To entry as stored
    std::string to;                       // its bare address
    std::string subject;                  // decoded
    std::vector<std::string> recipients;  // every To, Cc and Bcc address, once each
    std::vector<std::string_view> fields;  // the field of each ("To", "Cc", "Bcc")
    std::string text;                     // what goes after DATA, without its Bcc field
};

// The first value of each wanted header field, unfolded.
std::string headerField(const std::string& header, std::string_view name) {
    for (std::size_t line = 0; line < header.size();) {
        std::size_t end = header.find("\r\n", line);
        if (end == std::string::npos) end = header.size();
        if (header.size() - line > name.size() && header[line + name.size()] == ':' &&
            equalsNoCase(std::string_view(header).substr(line, name.size()), name)) {
            std::string value = header.substr(line + name.size() + 1, end - line - name.size() - 1);
            for (std::size_t next = end + 2;
                 next < header.size() && (header[next] == ' ' || header[next] == '\t');) {
                std::size_t more = header.find("\r\n", next);
                if (more == std::string::npos) more = header.size();
                value += header.substr(next, more - next);
                next = more + 2;
            }
            return trimBlanks(value);
        }
        line = end + 2;
    }
    return std::string();
}

std::string bareOf(std::string_view entry) {
    return trimBlanks(jcode::F_GetMailAddress(jcode::mimeHeaderDecode(entry)));
}

OutgoingMail readMail(const std::string& path) {
    std::string bytes;
    if (!readFileBytes(path, bytes))
        throw Error(kErrMailUnreadable, "メールファイルを読めません。");
    if (bytes.empty()) throw Error(kErrMailUnreadable, "メールファイルが空です。");
    const std::size_t blank = bytes.find("\r\n\r\n");
    const std::string header =
        bytes.substr(0, blank == std::string::npos ? bytes.size() : blank + 2);
    OutgoingMail m;
    m.rawFrom = headerField(header, "From");
    m.from = bareOf(m.rawFrom);
    std::set<std::string> seen;
    for (std::string_view field : {"To", "Cc", "Bcc"}) {
        // Entries are split before decoding: a decoded name may hold a comma.
        const std::vector<std::string> entries = splitAddressList(headerField(header, field));
        for (const std::string& e : entries) {
            const std::string bare = bareOf(e);
            if (field == "To" && m.rawFirstTo.empty() && m.to.empty()) {
                m.rawFirstTo = e;
                m.to = bare;
            }
            if (!bare.empty() && seen.insert(asciiLower(bare)).second) {
                m.recipients.push_back(bare);
                m.fields.push_back(field);
            }
        }
    }
    m.subject = jcode::mimeHeaderDecode(headerField(header, "Subject"));
    m.text = std::move(bytes);
    S_RemoveBccLine(m.text);
    if (!m.text.ends_with("\r\n")) m.text += "\r\n";
    return m;
}

}  // namespace

// ---- the session ---------------------------------------------------------------------

SmtpSession::SmtpSession(SmtpLink& smtp, PopLinkFactory pop, Interaction& ui, Clock& clock,
                         const SendPolicy& policy, const SessionSettings& settings)
    : smtp_(smtp),
      pop_(std::move(pop)),
      ui_(ui),
      clock_(clock),
      policy_(policy),
      settings_(settings) {}

struct SmtpSession::Run {
    // Ends the session from deep inside it.
    struct Ended {
        SessionEnd end;
    };
    enum class Result { Accepted, Refused, Failed };

    SmtpSession& s;
    const TemplateRecord& t;
    SentMarker* marker;
    SendDialog dialog;
    SendDialog sourceDialog;  // messages about the source name it and the template
    SendLog log;
    SendOutcome out;
    std::string password;
    bool passwordRead = false;
    int timeoutRetries = 0;
    bool loggedIn = false;
    std::string currentTo, currentSubject;
    std::vector<std::string> markReasons;  // the failed sent marks: address and reason
    std::size_t reached = 0;               // target mails begun

    Run(SmtpSession& session, const TemplateRecord& tmpl, SentMarker* m)
        : s(session),
          t(tmpl),
          marker(m),
          dialog(session.ui_, session.policy_),
          sourceDialog(session.ui_, session.policy_, sourceLead(tmpl)) {}

    const std::string& folder() const { return s.settings_.programFolder; }
    std::string programFile(std::string_view name) const {
        return joinFolder(folder(), name);
    }

    void status(const std::string& text) {
        if (s.policy_.showProgress) s.ui_.status(text);
    }

    // Waits until the clock has passed `n` second boundaries. With
    // `stoppable` a stop asked for ends the wait early (true then).
    bool waitSeconds(std::int64_t n, bool pump, bool stoppable = false) {
        using namespace std::chrono;
        const auto start = floor<seconds>(s.clock_.now());
        while (floor<seconds>(s.clock_.now()) - start < seconds(n)) {
            if (pump) s.ui_.pump();
            if (stoppable && s.ui_.cancelRequested()) return true;
            s.clock_.sleep(milliseconds(100));
        }
        return false;
    }

    void waitClosed() {
        for (int i = 0; i < 200 && s.smtp_.state() != 0; ++i) {
            s.ui_.pump();
            s.clock_.sleep(std::chrono::milliseconds(50));
        }
    }

    void dropConnection() {
        try {
            s.smtp_.drop();
        } catch (const std::exception&) {
        }
        loggedIn = false;
    }

    [[noreturn]] void loginFailed(const ErrorInfo& e) {
        if (!F_CheckComputerName())
            dialog.notify("コンピューター名(" + F_GetComputerName() +
                              ")に全角文字を含んでいる場合、送信出来ない場合があります。",
                          s.policy_.windowTitle, Icon::Exclamation);
        log.S_WriteSendLog(trimBlanks(t.SENDMAIL_ID), currentTo, currentSubject, "unable to login");
        log.S_CloseSendLog();
        dialog.notify(mail::loginErrorText(e.number, e.description), s.policy_.loginErrorTitle,
                      Icon::Exclamation);
        if (t.RAS_OR_LAN == 1 && s.policy_.offerHangUp &&
            dialog.ask("ダイヤルアップ接続を切断しますか？", "ダイヤルアップ接続", Buttons::YesNo,
                       kYes) == kYes &&
            s.hangUp)
            s.hangUp();
        status("");
        out.errorNumber = e.number;
        dropConnection();
        throw Ended{SessionEnd::LoginFailed};
    }

    // The account password, decrypted only when a login needs it.
    const std::string& accountPassword() {
        if (!passwordRead) {
            try {
                password = core::decryptPassword(t.PASSWD);
            } catch (const std::exception&) {
                loginFailed({kErrPassword, core::passwordUnreadableText(t.ACCOUNT_ID)});
            }
            passwordRead = true;
        }
        return password;
    }

    // F_PopBeforeSmtp: 1 done, 0 failed.
    bool popBeforeSmtp() {
        const std::string& pass = accountPassword();
        try {
            std::unique_ptr<PopLink> pop = s.pop_();
            if (s.settings_.tracePop3) pop->trace(programFile("pop3.log"));
            pop->setTimeout(s.settings_.timeoutMs);
            const int port = s.policy_.usePopPortFile ? F_GetPOP3PortNo(folder(), t.ACCOUNT_ID)
                                                      : s.policy_.popPort;
            pop->login(t.POP3_SERVER, t.LOGIN_NAME, pass, port);
            waitSeconds(2, false);
            pop->logout();
            for (int i = 0; i < 200 && pop->state() != 0; ++i) {
                s.ui_.pump();
                s.clock_.sleep(std::chrono::milliseconds(50));
            }
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    // F_SmtpAuth: true when AUTH succeeded or was not needed.
    bool smtpAuth() {
        if (s.smtp_.capabilityCount() == 0) return true;
        const std::string entry = asciiUpper(s.smtp_.capability("AUTH"));
        const bool plain = entry.find("PLAIN") != std::string::npos;
        const bool login = entry.find("LOGIN") != std::string::npos;
        if (!plain && !login) return true;
        const std::string user = jcode::utf8ToCp932(t.LOGIN_NAME);
        const std::string pass = jcode::utf8ToCp932(accountPassword());
        std::string reply;
        auto step = [&](const std::string& command) {
            reply = s.smtp_.command(command);
            return !F_CheckReply(log, folder(), "", "", "", reply);
        };
        const bool ok =
            plain ? step("AUTH PLAIN " + jcode::base64Encode(user + '\0' + user + '\0' + pass))
                  : step("AUTH LOGIN") && step(jcode::base64Encode(user)) &&
                        step(jcode::base64Encode(pass));
        if (ok) return true;
        try {
            s.smtp_.logout();
        } catch (const std::exception&) {
        }
        waitClosed();
        loggedIn = false;
        dialog.notify(reply, s.policy_.windowTitle, Icon::Exclamation);
        return false;
    }

    // Connects and logs in (one retry after a time-out while none was
    // retried yet), then AUTH when the account asks for it.
    void login() {
        const int port = F_GetPortNo(folder(), t.ACCOUNT_ID);
        status("ｱｶｳﾝﾄ:" + t.ACCOUNT_ID + "  " + t.SMTP_SERVER + " に接続中．．．");
        for (;;) {
            try {
                s.smtp_.setTimeout(s.settings_.timeoutMs);
                s.smtp_.login(t.SMTP_SERVER, port);
                break;
            } catch (const std::exception& ex) {
                const ErrorInfo e = errorInfo(ex);
                if (e.number == mail::kErrTimedOut && timeoutRetries == 0) {
                    timeoutRetries = 1;
                    waitSeconds(2, true);
                    continue;
                }
                loginFailed(e);
            }
        }
        loggedIn = true;
        if (t.SMTP_AUTH != 0) {
            bool ok = false;
            try {
                ok = smtpAuth();
            } catch (const std::exception& ex) {
                loginFailed(errorInfo(ex));
            }
            if (!ok) throw Ended{SessionEnd::AuthRefused};
        }
        if (s.smtp_.capabilityCount() > 0) s.smtp_.clearCapabilities();
    }

    // A new login within the session: POP before SMTP first when the account
    // asks for it (its result is not tested), then the SMTP login.
    void relogin() {
        if (t.POP_BEFORE_SMTP != 0) popBeforeSmtp();
        login();
    }

    // The session split after WaitMailCount accepted mails.
    void pause() {
        try {
            s.smtp_.logout();
        } catch (const std::exception&) {
        }
        loggedIn = false;
        waitClosed();
        // A stop asked for during the pause ends it, without a new login.
        if (waitSeconds(s.settings_.waitTime, true, s.policy_.honourCancel)) return;
        relogin();
    }

    // The server refused the mail at the address `to` with `reply`: the
    // person hears of the address and the reply with the totals. A refused
    // Cc or Bcc is named by its own address, since it is the one to correct,
    // beside the mail's To, so each mail it stopped has a line of its own.
    Result refused(const OutgoingMail& m, std::size_t recipient, const std::string& reply) {
        if (m.fields[recipient] == "To") return refused(m.recipients[recipient], reply);
        return refused(
            m.to + "(" + std::string(m.fields[recipient]) + " " + m.recipients[recipient] + ")",
            reply);
    }
    Result refused(const std::string& to, const std::string& reply) {
        std::string why = reply;
        while (!why.empty() && (why.back() == '\r' || why.back() == '\n' || why.back() == ' '))
            why.pop_back();
        for (char& ch : why)
            if (ch == '\r' || ch == '\n') ch = ' ';
        out.refused.push_back(to + ": " + why);
        try {
            s.smtp_.command("RSET");
        } catch (const std::exception&) {
            dropConnection();
        }
        return Result::Refused;
    }

    // One mail with its own envelope (MAIL FROM, RCPT TO for every address,
    // DATA, the text). A time-out or error before the data
    // went out starts the mail again on a new login (at most three time-outs
    // a session, with POP before SMTP at most ten re-logins a mail); after
    // the data went out the mail is failed and never sent again.
    Result sendMail(const OutgoingMail& m) {
        int reLogins = 0;
        bool resetRetried = false;
        for (;;) {
            if (!loggedIn) relogin();
            bool dataSent = false;
            bool reset = false;
            try {
                // Every mail starts from a reset transaction; the reply is
                // not tested (a server that has nothing to reset says so).
                s.smtp_.command("RSET");
                reset = true;
                std::string reply = s.smtp_.command("MAIL FROM: <" + m.from + ">");
                if (F_CheckReply(log, folder(), m.rawFrom, m.rawFirstTo, m.subject, reply))
                    return refused(m.to, reply);
                for (std::size_t r = 0; r < m.recipients.size(); ++r) {
                    reply = s.smtp_.command("RCPT TO: <" + m.recipients[r] + ">");
                    // The log and "erraddr.txt" name the mail by its To.
                    if (F_CheckReply(log, folder(), m.rawFrom, m.to, m.subject, reply))
                        return refused(m, r, reply);
                }
                reply = s.smtp_.command("DATA");
                if (F_CheckReply(log, folder(), m.rawFrom, m.to, m.subject, reply))
                    return refused(m.to, reply);
                if (reply.compare(0, 3, "354") != 0)
                    throw Error(mail::kErrProtocol, "DATA: " + reply);
                dataSent = true;
                reply = s.smtp_.command(m.text + ".");
                if (F_CheckReply(log, folder(), m.rawFrom, m.to, m.subject, reply))
                    return refused(m.to, reply);
                return Result::Accepted;
            } catch (const std::exception& ex) {
                const ErrorInfo e = errorInfo(ex);
                // A connection the server closed while it was idle fails the
                // first command; nothing of the mail went out, so it goes on
                // a new login.
                if (!reset && !resetRetried) {
                    resetRetried = true;
                    dropConnection();
                    continue;
                }
                if (!dataSent && e.number == mail::kErrTimedOut && timeoutRetries < 3) {
                    ++timeoutRetries;
                    waitSeconds(2, true);
                    dropConnection();
                    continue;
                }
                if (!dataSent && t.POP_BEFORE_SMTP != 0 && reLogins < 10) {
                    ++reLogins;
                    dropConnection();
                    continue;
                }
                if (e.number == mail::kErrDataEndUnanswered) {
                    // The server may have taken the mail: it stays unmarked
                    // (the next send sends it again, as servers do), but the
                    // log and the totals name it for the person to decide.
                    out.possiblyDelivered.push_back(m.to);
                    log.S_WriteSendLog(m.rawFrom, m.to, m.subject,
                                       kPossiblyDeliveredStatus + "(" + std::to_string(e.number) +
                                           " " + e.description + ")");
                } else {
                    log.S_WriteSendLog(m.rawFrom, m.to, m.subject,
                                       std::to_string(e.number) + " " + e.description);
                }
                // The connection is in an unknown state: the next mail logs in anew.
                dropConnection();
                return Result::Failed;
            }
        }
    }

    // The sent mark of an accepted mail. A mark that misses only its own row
    // is a failed mark of that mail; a source that cannot take marks (locked,
    // a write error, a full disk) ends the session after this mail, since
    // every further mail would go out without its mark. A mark kept for later
    // (in the journal, or for the book at the end of the session) is not a
    // failed one.
    void markSent(const std::string& defPath, const std::string& name, const OutgoingMail& m) {
        try {
            marker->S_SetSentFlag(defPath, name);
        } catch (const std::exception& ex) {
            const ErrorInfo e = errorInfo(ex);
            log.S_WriteSendLog(m.rawFrom, m.to, m.subject, "sent mark failed: " + e.description);
            const bool lost = e.number == kErrSentMarkRow || e.number == kErrSentMarkLost;
            if (lost) {
                ++out.markFailures;
                markReasons.push_back(m.to + ": " + e.description);
            }
            if (e.number != kErrSentMarkRow) {
                sourceDialog.notify(
                    m.to + ": " + e.description + "\r\n残りのメールは送信していません。",
                    s.policy_.windowTitle, Icon::Critical);
                throw Ended{SessionEnd::MarkFailed};
            }
        }
    }

    // A prepared mail that cannot go at all (`reason` as the log and the
    // runner say it; `m` what could be read of it).
    void unsendableMail(std::int64_t number, MailUnsent why, const std::string& reason,
                        const OutgoingMail& m) {
        out.unsendable.push_back("テンプレート(" + t.TEMPLATE_ID + ")の " + mailFileName(number) +
                                 ": " + reason);
        out.unsendableMails.push_back({number, why, m.to, m.subject});
    }

    // Why a prepared mail file could not be read.
    static MailUnsent unreadable(const std::string& path) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) return MailUnsent::Missing;
        if (std::filesystem::file_size(path, ec) == 0 && !ec) return MailUnsent::Empty;
        return MailUnsent::Unreadable;
    }

    // A mail without its sent mark anywhere goes out again at the next send,
    // so the person hears of each one even without a send log.
    void reportMarkFailures() {
        if (out.markFailures == 0) return;
        dialog.notifyRows(
            [&](const RowCut& cut) {
                return std::to_string(out.markFailures) +
                       "件のメールは送信しましたが、送信済みの印を書き込めませんでした。" +
                       listRows(markReasons, cut);
            },
            s.policy_.windowTitle, Icon::Exclamation);
    }

    // `box` is the send folder when the caller holds it already.
    SendOutcome run(const SendRequest& request, SendFolder* given) {
        std::unique_ptr<SendFolder> own;
        if (!given) {
            try {
                own = std::make_unique<SendFolder>(s.settings_.sendBox);
            } catch (const std::exception& ex) {
                dialog.notify(errorInfo(ex).description, s.policy_.windowTitle, Icon::Exclamation);
                out.end = SessionEnd::FolderBusy;
                return out;
            }
        }
        SendFolder* box = given ? given : own.get();
        // Prepared mails of a run that was killed are not this session's to
        // send, and they hold customer data: they go.
        if (box->builtByEndedProcess()) {
            try {
                box->clear();
            } catch (const std::exception& ex) {
                dialog.notify(errorInfo(ex).description, s.policy_.windowTitle, Icon::Exclamation);
            }
        }
        auto takesPart = [&](std::int64_t n) {
            return !request.selectSend ||
                   (n >= 1 && n <= static_cast<std::int64_t>(request.checkedRows.size()) &&
                    request.checkedRows[static_cast<std::size_t>(n - 1)]);
        };
        std::vector<std::string> targets;
        std::set<std::int64_t> present;
        for (const std::string& name : box->mailFiles()) {
            const std::int64_t n = mailNumber(name);
            present.insert(n);
            if (takesPart(n)) targets.push_back(name);
        }
        // A mail of the build whose file has gone since (deleted by hand)
        // takes part all the same: it is not sent, and it is counted so.
        std::int64_t gone = 0;
        for (std::int64_t n = 1; n <= request.built; ++n) {
            if (!takesPart(n) || present.contains(n)) continue;
            unsendableMail(n, MailUnsent::Missing, "メールファイルがありません。", {});
            ++gone;
        }
        out.targets = static_cast<std::int64_t>(targets.size()) + gone;
        if (targets.empty()) {
            out.notSent = out.targets;
            return out;
        }
        const std::string defPath = box->file(kSrDef);
        // A template that asks for marks gets one for every accepted mail, or
        // a failed mark; a source without keys is no reason to stay silent.
        const bool marks = marker && !t.SENT_FLD.empty() && t.SENT_TYPE > 0;

        try {
            if (s.settings_.traceSmtp) {
                try {
                    s.smtp_.trace(programFile("smtp.log"));
                } catch (const std::exception& ex) {
                    loginFailed(errorInfo(ex));
                }
            }
            if (s.settings_.sendLog)
                log.F_OpenSendLog(s.settings_.logPath, t.TEMPLATE_ID, s.clock_);
            if (s.policy_.showProgress) s.ui_.meter(0, out.targets);
            timeoutRetries = 0;
            if (t.POP_BEFORE_SMTP != 0 && !popBeforeSmtp()) {
                dialog.notify(t.POP3_SERVER + " にﾛｸﾞｲﾝできませんでした。", s.policy_.appTitle,
                              Icon::None);
                throw Ended{SessionEnd::PopBeforeSmtpFailed};
            }
            login();
            timeoutRetries = 0;

            std::int64_t batch = 1;
            for (std::size_t i = 0; i < targets.size(); ++i) {
                const std::string& name = targets[i];
                const std::int64_t index = static_cast<std::int64_t>(i) + 1;
                reached = i + 1;
                status("ｱｶｳﾝﾄ:" + t.ACCOUNT_ID + "  送信中．．．(" + std::to_string(index) + "/" +
                       std::to_string(out.targets) + ")");
                OutgoingMail m;
                // Why the mail cannot go at all; it is not sent, and the log
                // and the totals name its file.
                std::string unsendable;
                MailUnsent why = MailUnsent::NoAddress;
                try {
                    m = readMail(box->file(name));
                    if (m.to.empty()) unsendable = "宛先がありません。";
                } catch (const std::exception& ex) {
                    unsendable = errorInfo(ex).description;
                    why = unreadable(box->file(name));
                }
                currentTo = m.to;
                currentSubject = m.subject;
                Result result = Result::Failed;
                if (!unsendable.empty()) {
                    log.S_WriteSendLog(m.rawFrom, m.to, m.subject, name + ": " + unsendable);
                    unsendableMail(mailNumber(name), why, unsendable, m);
                } else {
                    // Whatever goes wrong with one mail fails that mail only.
                    try {
                        result = sendMail(m);
                    } catch (const std::exception& ex) {
                        const ErrorInfo e = errorInfo(ex);
                        log.S_WriteSendLog(m.rawFrom, m.to, m.subject,
                                           std::to_string(e.number) + " " + e.description);
                        dropConnection();
                    }
                }
                if (result == Result::Accepted) {
                    ++out.sent;
                    faultPoint("mail-accepted");
                    log.S_WriteSendLog(m.rawFrom, m.to, m.subject, "");
                    if (marks) markSent(defPath, name, m);
                    faultPoint("mail-marked");
                    try {
                        // No pause and new login for a session that is asked to stop.
                        const bool stopping = s.policy_.honourCancel && s.ui_.cancelRequested();
                        if (s.settings_.waitMailCount != 0 && !stopping) {
                            if (batch >= s.settings_.waitMailCount && i + 1 < targets.size()) {
                                pause();
                                batch = 0;
                            }
                            ++batch;
                        }
                    } catch (const std::exception&) {
                        dropConnection();
                    }
                }
                if (s.policy_.showProgress && t.TO_DISTINCT == 0) s.ui_.meter(index, out.targets);
                s.ui_.pump();
                if (s.policy_.honourCancel && s.ui_.cancelRequested()) {
                    out.end = SessionEnd::Cancelled;
                    break;
                }
            }
        } catch (const Ended& e) {
            out.end = e.end;
        }
        out.notReached = static_cast<std::int64_t>(targets.size() - reached);
        out.notSent = out.targets - out.sent;
        log.S_CloseSendLog();
        if (loggedIn) {
            try {
                s.smtp_.logout();
            } catch (const std::exception&) {
            }
            waitClosed();
            loggedIn = false;
        }
        status("");
        s.ui_.pump();
        reportMarkFailures();
        return out;
    }
};

SendOutcome SmtpSession::S_SMTP(const TemplateRecord& t, const SendRequest& request,
                                SentMarker* marker) {
    Run run(*this, t, marker);
    return run.run(request, nullptr);
}

SendOutcome SmtpSession::sendTemplate(const TemplateRecord& t, const SendRequest& request) {
    SendDialog dialog(ui_, policy_);
    // The folder is held from before the marks a killed session left are
    // written until this session's marks are.
    std::unique_ptr<SendFolder> box;
    try {
        box = std::make_unique<SendFolder>(settings_.sendBox);
    } catch (const std::exception& ex) {
        dialog.notify(errorInfo(ex).description, policy_.windowTitle, Icon::Exclamation);
        SendOutcome out;
        out.end = SessionEnd::FolderBusy;
        return out;
    }
    SendOutcome refused;
    refused.end = SessionEnd::SourceUnavailable;
    if (t.DB_OR_CSV == kSourceSheet && !bookMayBeUsed(t, dialog, policy_)) return refused;
    // A message about the source names the template and the file.
    SendDialog sourceDialog(ui_, policy_, sourceLead(t));
    std::unique_ptr<SentMarkSource> source;
    bool withoutMarks = false;
    try {
        source = std::make_unique<SentMarkSource>(t, clock_, *box);
    } catch (const std::exception& ex) {
        const ErrorInfo e = errorInfo(ex);
        if (e.number != kErrSentMarkNever) {
            sourceDialog.notify(e.description + "\r\nメールは送信していません。",
                                policy_.windowTitle, errorIcon(e));
            return refused;
        }
        // Every mail would go out again at the next send.
        if (!policy_.offerToGoOn) {
            sourceDialog.notify(e.description + "\r\nこのテンプレートのメールは送信しません。",
                                policy_.windowTitle, Icon::Critical);
            return refused;
        }
        if (sourceDialog.ask(e.description + "\r\n送信済みの印を書き込まずに送信しますか？",
                             policy_.windowTitle, Buttons::YesNo, kNo, Icon::Exclamation) != kYes)
            return refused;
        withoutMarks = true;
    }
    // Marks whose rows are gone ended when the journal a session before
    // left was written: told once, here.
    if (source && !source->opening().ended.empty())
        sourceDialog.notifyRows([&](const RowCut& cut) { return source->opening().endedText(cut); },
                                policy_.windowTitle, Icon::Information);
    Run run(*this, t, withoutMarks ? nullptr : source->marker());
    SendOutcome out = run.run(request, box.get());
    if (!source) return out;
    try {
        const AppliedJournal applied = source->close();
        out.marksHeld = static_cast<std::int64_t>(applied.held.size());
        applied.tell(sourceDialog, policy_.windowTitle);
    } catch (const std::exception& ex) {
        // The marks wait in the journal (the message says where and when
        // they are written).
        out.marksKept = true;
        const ErrorInfo e = errorInfo(ex);
        sourceDialog.notify(e.description, policy_.windowTitle, errorIcon(e));
    }
    return out;
}

namespace {

// The sent count and, when some were not sent, that count on a line of its
// own.
std::string countsText(std::int64_t sent, std::int64_t notSent) {
    std::string text = std::to_string(sent) + "件のメールを送信しました。";
    if (notSent != 0)
        text += "\r\n" + std::to_string(notSent) + "件のメールを送信できませんでした。";
    return text;
}

// How many of the mails not sent a reason held back: "そのうち" n "件は、"
// `why`, on a line of its own.
std::string reasonLine(std::size_t count, const std::string& why) {
    return "\r\nそのうち" + std::to_string(count) + "件は、" + why;
}

const std::string kRefused = "サーバーに受け取りを断られました。";
const std::string kPossiblyDelivered =
    "メールの終わりまで送った後にサーバーの応答がなかったため、"
    "届いている可能性があります(送信済みの印は書き込んでいません)。";

}  // namespace

std::string sendResultText(std::int64_t sent, std::int64_t notSent,
                           const std::vector<std::string>& possiblyDelivered,
                           const std::vector<std::string>& unsendable,
                           const std::vector<std::string>& refused, const RowCut& cut) {
    std::string text = countsText(sent, notSent);
    if (!refused.empty()) text += reasonLine(refused.size(), kRefused) + listRows(refused, cut);
    if (!unsendable.empty())
        text += reasonLine(unsendable.size(),
                           "メールファイルを読めないか宛先がないため、送信していません。") +
                listRows(unsendable, cut);
    if (!possiblyDelivered.empty())
        text += reasonLine(possiblyDelivered.size(), kPossiblyDelivered) +
                listRows(possiblyDelivered, cut);
    return text;
}

std::string unsentReasonText(MailUnsent why) {
    switch (why) {
        case MailUnsent::Missing:
            return "作成したメールが送信フォルダにありません。";
        case MailUnsent::Empty:
            return "作成したメールが空です。";
        case MailUnsent::Unreadable:
            return "作成したメールを読めません。";
        case MailUnsent::NoAddress:
            break;
    }
    return "宛先がありません。";
}

std::string sendTotalsText(const SendTotals& totals, const RowCut& cut) {
    std::string text;
    if (totals.left > 0) text = "送信を中止しました。\r\n";
    text += countsText(totals.sent, totals.notSent);
    if (totals.left > 0)
        text += reasonLine(static_cast<std::size_t>(totals.left),
                           "中止したため、送信していません。次の「全送信」で送信します。");
    if (!totals.refused.empty())
        text += reasonLine(totals.refused.size(), kRefused) + listRows(totals.refused, cut);
    if (!totals.notBuilt.empty())
        text += reasonLine(totals.notBuilt.size(),
                           "作成したメールが空か、送信フォルダにないため、送信していません。"
                           "次の「全送信」でメールを作り直して送信します。") +
                listRows(totals.notBuilt, cut);
    if (!totals.withoutAddress.empty())
        text += reasonLine(totals.withoutAddress.size(), "宛先がないため、送信していません。") +
                listRows(totals.withoutAddress, cut);
    if (!totals.possiblyDelivered.empty())
        text += reasonLine(totals.possiblyDelivered.size(), kPossiblyDelivered) +
                listRows(totals.possiblyDelivered, cut);
    return text;
}

PopLinkFactory pop3ClientLinks(Interaction& ui) {
    return [&ui] { return std::make_unique<Pop3ClientLink>(&ui); };
}

}  // namespace orvx::sending
