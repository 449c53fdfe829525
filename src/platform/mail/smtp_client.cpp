/*
 * Sends mail over one SMTP session on a Connection. login reads the greeting, records the EHLO
 * extensions in capabilities_ and, in upgrade mode, moves to TLS when STARTTLS is offered, then
 * greets again. command() sends one line; once a reply starts "354", it treats the next text
 * passed to it as the message, framed by smtpDataBlock. readReply reads each reply whole, joining
 * continuation lines.
 */
#include "platform/mail/smtp_client.h"

#include <algorithm>

#include <unistd.h>

#include "base/text.h"

namespace orvx::platform::mail {

namespace {

int replyClass(const std::string& reply) {
    // Returns the reply's first digit, or 0 when there is none: "250 OK" gives 2 and "554 ..."
    // gives 5.
    return !reply.empty() && reply[0] >= '0' && reply[0] <= '9' ? reply[0] - '0' : 0;
}

std::string machineName() {
    char buf[256] = {};
    // One byte is held back from the zeroed buffer, so a zero always ends the name; a failure or
    // an empty name falls back to "localhost".
    if (::gethostname(buf, sizeof(buf) - 1) != 0 || buf[0] == '\0') return "localhost";
    return buf;
}

}  // namespace

std::string Capabilities::entry(const std::string& keyword) const {
    for (const auto& line : lines_) {
        // The keyword ends at the first blank or "=", so "SIZE 1000" gives "SIZE". The whole line
        // is returned, or "" when no line matches.
        const std::size_t end = line.find_first_of(" =");
        const std::string word = line.substr(0, end);
        if (orvx::equalsNoCase(word, keyword)) return line;
    }
    return "";
}

std::string smtpDataBlock(const std::string& text) {
    std::string_view body = text;
    // The caller's own end-of-data dot.
    if (body == ".")
        body = {};
    else if (body.size() >= 3 && body.substr(body.size() - 3) == "\r\n.")
        body.remove_suffix(1);
    else if (body.size() >= 2 && body.substr(body.size() - 2) == "\n.")
        body.remove_suffix(1);

    std::string out;
    out.reserve(body.size() + body.size() / 50 + 8);
    bool lineStart = true;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
            lineStart = true;
            continue;
        }
        // Dot-stuffing: a line starting with "." gets a second one, so "a\n.b" becomes
        // "a\r\n..b\r\n.\r\n".
        if (lineStart && c == '.') out += '.';
        out += c;
        lineStart = false;
    }
    // An unended last line gets its CR LF before the end marker; empty text gives only ".\r\n".
    if (!lineStart) out += "\r\n";
    out += ".\r\n";
    return out;
}

SmtpClient::SmtpClient(Interaction* ui) {
    conn_.setInteraction(ui);
    conn_.setTrace(&trace_);
}

SmtpClient::~SmtpClient() { conn_.close(); }

void SmtpClient::trace(const std::string& path, bool traceSent, bool traceReceived,
                       const std::string& sentPrompt, const std::string& receivedPrompt) {
    trace_.open(path, traceSent, traceReceived, sentPrompt, receivedPrompt);
}

int SmtpClient::state() const { return conn_.isOpen() && !conn_.aborted() ? state_ : kStateClosed; }

std::string SmtpClient::readReply(std::vector<std::string>* lines) {
    std::string joined;
    for (;;) {
        std::string line = conn_.readLine();
        // A "-" as the fourth character marks a continuation, as in "250-SIZE". Lines are joined
        // with blanks and, when asked for, also kept one by one.
        const bool more = line.size() >= 4 && line[3] == '-';
        if (!joined.empty()) joined += ' ';
        joined += line;
        if (lines) lines->push_back(line);
        if (!more) break;
    }
    return joined;
}

void SmtpClient::hello(const std::string& name) {
    // Cleared first, so the second greeting after STARTTLS replaces what was announced in clear,
    // and a HELO fallback leaves no entries.
    capabilities_.clear();
    std::vector<std::string> lines;
    conn_.sendLine("EHLO " + name);
    std::string reply = readReply(&lines);
    if (replyClass(reply) == 2) {
        // The first line greets; every further line names one extension.
        for (std::size_t i = 1; i < lines.size(); ++i) {
            // Drops the code and its separator, so "250-SIZE 1000" gives "SIZE 1000".
            capabilities_.add(lines[i].size() > 4 ? lines[i].substr(4) : std::string());
        }
    } else if (replyClass(reply) == 5) {
        conn_.sendLine("HELO " + name);
        reply = readReply();
        if (replyClass(reply) != 2) throw Error(kErrLoginRefused, reply);
    } else {
        throw Error(kErrLoginRefused, reply);
    }
}

void SmtpClient::login(const std::string& server, int port) {
    conn_.close();
    capabilities_.clear();
    expectData_ = false;
    state_ = kStateConnecting;
    try {
        conn_.open(server, port);
        const TlsMode mode = tlsMode_.value_or(smtpTlsMode(port));
        if (mode == TlsMode::Implicit) conn_.startTls();
        const std::string greeting = readReply();
        if (replyClass(greeting) != 2) throw Error(kErrLoginRefused, greeting);
        const std::string name = helloName_.empty() ? machineName() : helloName_;
        hello(name);
        // Without a STARTTLS entry, the session goes on in clear even in upgrade mode.
        if (mode == TlsMode::Upgrade && !capabilities_.entry("STARTTLS").empty()) {
            // A server that offers TLS and then refuses it is not spoken to in
            // clear: the offer may have been the only honest part.
            conn_.sendLine("STARTTLS");
            const std::string reply = readReply();
            if (replyClass(reply) != 2) throw tlsFailedError(server, reply);
            conn_.startTls();
            // What the server announced in clear no longer counts.
            hello(name);
        }
        state_ = kStateConnected;
    } catch (...) {
        conn_.quitAndClose();
        state_ = kStateClosed;
        throw;
    }
}

void SmtpClient::command(const std::string& text, std::string& reply) {
    reply.clear();
    if (!conn_.isOpen()) throw Error(kErrNotConnected, describeError(kErrNotConnected));
    // After a 354 reply, the text is the message itself, framed and sent raw; it may hold line
    // breaks, which ordinary commands may not.
    if (expectData_) {
        expectData_ = false;
        const std::string block = smtpDataBlock(text);
        // Trace the data line by line as it goes out.
        if (ProtocolTrace* t = conn_.trace()) {
            std::size_t pos = 0;
            while (pos < block.size()) {
                const std::size_t end = block.find("\r\n", pos);
                // The block always ends in CR LF, so each segment, the final "." included, is
                // found whole.
                t->sent(std::string_view(block).substr(pos, end - pos));
                pos = end + 2;
            }
        }
        conn_.sendRaw(block);
        // The server answers the end of the data once it has taken the mail.
        conn_.setTimeout(std::max(conn_.effectiveTimeout(), kDataEndReplyMs));
        try {
            reply = readReply();
        } catch (const Error& e) {
            conn_.setTimeout(timeoutSetting_);
            // A failed wait is raised as kErrDataEndUnanswered, keeping the description of the
            // original error.
            throw Error(kErrDataEndUnanswered, e.description());
        }
        conn_.setTimeout(timeoutSetting_);
        expectData_ = false;
        return;
    }
    checkNoLineBreak(text);
    conn_.sendLine(text);
    reply = readReply();
    expectData_ = reply.compare(0, 3, "354") == 0;
}

void SmtpClient::logout() {
    if (conn_.isOpen()) {
        state_ = kStateClosing;
        try {
            conn_.sendLine("QUIT");
            // The QUIT reply is read but not judged, and errors are swallowed; the connection is
            // closed either way.
            readReply();
        } catch (const Error&) {
        }
    }
    conn_.close();
    expectData_ = false;
    state_ = kStateClosed;
}

}  // namespace orvx::platform::mail
