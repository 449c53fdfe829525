/*
 * Keeps one POP3 session over a Connection. login opens it, clears the state of any earlier login
 * and keeps the message count from STAT. command, or sendCommand followed by readReply, exchanges
 * lines; queued commands are written together when the first reply is read. readMultiline collects
 * dot-ended answers for CAPA and RETR, and logout or a failed login closes the connection.
 */
#include "platform/mail/pop3_client.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "base/text.h"
#include "platform/mail/local_file.h"
#include "platform/mail/mail_message.h"

namespace orvx::platform::mail {

namespace {

// Only the first three bytes count, so "+OK" with text after it passes, while "-ERR" or an empty
// line fails.
bool isOk(const std::string& reply) { return reply.compare(0, 3, "+OK") == 0; }

}  // namespace

Pop3Client::Pop3Client(Interaction* ui) {
    conn_.setInteraction(ui);
    conn_.setTrace(&trace_);
    conn_.setReadProgress([this](std::size_t bytes) {
        if (progress_) progress_(kProgressTransfer, static_cast<std::int64_t>(bytes), "");
    });
}

Pop3Client::~Pop3Client() { conn_.close(); }

void Pop3Client::trace(const std::string& path, bool traceSent, bool traceReceived,
                       const std::string& sentPrompt, const std::string& receivedPrompt) {
    trace_.open(path, traceSent, traceReceived, sentPrompt, receivedPrompt);
}

// After abort() or a dropped connection this reports closed, even while state_ still holds an
// earlier value.
int Pop3Client::state() const { return conn_.isOpen() && !conn_.aborted() ? state_ : kStateClosed; }

void Pop3Client::login(const std::string& server, const std::string& user,
                       const std::string& password, int port) {
    // The name and password are checked before anything is sent, so a line break in either cannot
    // put a further command on the line.
    checkNoLineBreak(user);
    checkNoLineBreak(password);
    conn_.close();
    // Per-login state is cleared before connecting, so a failed login leaves no count, capability
    // answer or queued command from a previous session.
    count_ = 0;
    pipelining_.reset();
    unsent_.clear();
    state_ = kStateConnecting;
    try {
        conn_.open(server, port);
        const TlsMode mode = tlsMode_.value_or(pop3TlsMode(port));
        if (mode == TlsMode::Implicit) conn_.startTls();
        const std::string greeting = conn_.readLine();
        if (!isOk(greeting)) throw Error(kErrLoginRefused, greeting);
        std::string reply;
        // STLS is sent only in upgrade mode; if the server refuses it, the session stays in clear
        // and USER follows anyway.
        if (mode == TlsMode::Upgrade && isOk(reply = command("STLS", false))) conn_.startTls();
        reply = command("USER " + user, false);
        if (!isOk(reply)) throw Error(kErrLoginRefused, reply);
        reply = command("PASS " + password, false);
        if (!isOk(reply)) throw Error(kErrLoginRefused, reply);
        reply = command("STAT", false);
        if (!isOk(reply)) throw Error(kErrProtocol, reply);
        char* end = nullptr;
        // Parses the number after "+OK": "+OK 5 1200" gives 5. No digits, or a negative number, is
        // a protocol error.
        const long n = std::strtol(reply.c_str() + 3, &end, 10);
        if (end == reply.c_str() + 3 || n < 0) throw Error(kErrProtocol, reply);
        count_ = n;
        state_ = kStateConnected;
    } catch (...) {
        conn_.quitAndClose();
        state_ = kStateClosed;
        throw;
    }
}

void Pop3Client::command(const std::string& text, std::string& reply, bool multiline) {
    reply.clear();
    sendCommand(text);
    reply = readReply(multiline);
}

void Pop3Client::sendCommand(const std::string& text) {
    checkNoLineBreak(text);
    if (!conn_.isOpen()) throw Error(kErrNotConnected, describeError(kErrNotConnected));
    unsent_.push_back(text);
}

std::string Pop3Client::readReply(bool multiline) {
    // Commands sent one after the other go out together when the first of
    // their replies is asked for.
    if (!unsent_.empty()) {
        std::vector<std::string> lines;
        lines.swap(unsent_);
        conn_.sendLines(lines);
    }
    std::string reply = conn_.readLine();
    // A "-ERR" answer has no data lines, so only an "+OK" status is followed by reading the
    // multi-line body.
    if (multiline && isOk(reply)) readMultiline(reply, nullptr);
    return reply;
}

bool Pop3Client::pipelining() {
    if (!pipelining_) {
        bool listed = false;
        for (const std::string& c : capabilities())
            listed = listed || orvx::equalsNoCase(c.substr(0, c.find(' ')), "PIPELINING");
        pipelining_ = listed;
    }
    return *pipelining_;
}

std::vector<std::string> Pop3Client::capabilities() {
    std::vector<std::string> out;
    const std::string reply = command("CAPA", true);
    if (!isOk(reply)) return out;
    // The reply is the status line, then each line with CR LF. For "+OK\r\nUIDL\r\n", pos starts
    // at 3 and "UIDL" is taken from 5 to 9. The loop stops when only the final CR LF is left.
    std::size_t pos = reply.find("\r\n");
    while (pos != std::string::npos && pos + 2 < reply.size()) {
        const std::size_t end = reply.find("\r\n", pos + 2);
        out.push_back(reply.substr(pos + 2, end == std::string::npos ? end : end - pos - 2));
        pos = end;
    }
    return out;
}

void Pop3Client::readMultiline(std::string& reply, std::string* bytesOnly) {
    reply += "\r\n";
    std::string* out = bytesOnly ? bytesOnly : &reply;
    // Most messages fit at once: no growing copies while the lines come in.
    out->reserve(64 * 1024);
    // After a line too long to keep, the rest of the answer is only read
    // to its end, line by line, so the session stays in step.
    std::string passedOver;
    for (;;) {
        // Read straight into the reply; a leading dot is taken out again.
        if (out == &passedOver) passedOver.clear();
        // at is where the new line starts in *out. npos means the line passed kMaxDataLine; every
        // later line then goes into passedOver, which is emptied each turn.
        const std::size_t at = conn_.readLine(*out, kMaxDataLine);
        if (at == std::string::npos) {
            out = &passedOver;
            continue;
        }
        // Dot-unstuffing: a line of one dot ends the answer and is cut off, and "..x" becomes
        // ".x".
        if (out->size() > at && (*out)[at] == '.') {
            if (out->size() == at + 1) {
                out->resize(at);
                break;
            }
            out->erase(at, 1);
        }
        *out += "\r\n";
    }
    // The answer was read to its ending dot before this error, so the connection can still take
    // the next command.
    if (out == &passedOver)
        throw Error(kErrMessageUnreadable, "メールに長すぎる行(" +
                                               std::to_string(kMaxDataLine / (1024 * 1024)) +
                                               "MB超)があるため読み取れません。");
}

std::string Pop3Client::retrieveBytes(long number) {
    const std::string text = "RETR " + std::to_string(number);
    if (!conn_.isOpen()) throw Error(kErrNotConnected, describeError(kErrNotConnected));
    conn_.sendLine(text);
    std::string status = conn_.readLine();
    // A "-ERR" reply raises kErrProtocol with the server's text; the status line is not part of
    // the returned bytes.
    if (!isOk(status)) throw Error(kErrProtocol, status);
    std::string bytes;
    readMultiline(status, &bytes);
    return bytes;
}

void Pop3Client::retrieveToFile(long number, const std::string& path) {
    // The message is read in full before the file is opened, so a failed RETR leaves any existing
    // file at path as it was.
    const std::string bytes = retrieveBytes(number);
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw Error(kErrLocalFile, path + ": " + std::strerror(errno));
    writeOpenedFile(fd, path, bytes);
}

MailMessage Pop3Client::retrieveMessage(long number) {
    return MailMessage::parse(retrieveBytes(number), attachmentDirectory_);
}

bool Pop3Client::logout() {
    // Commands still queued are dropped and never sent.
    unsent_.clear();
    bool accepted = false;
    if (conn_.isOpen()) {
        state_ = kStateClosing;
        try {
            conn_.sendLine("QUIT");
            // Only a "+OK" to QUIT counts as accepted; a failed send or read leaves the result
            // false.
            accepted = isOk(conn_.readLine());
        } catch (const Error&) {
            // The server may drop the line without answering QUIT.
        }
    }
    conn_.close();
    state_ = kStateClosed;
    return accepted;
}

void Pop3Client::abort() { conn_.abort(); }

}  // namespace orvx::platform::mail
