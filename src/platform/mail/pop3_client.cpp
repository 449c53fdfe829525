#include "platform/mail/pop3_client.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "platform/mail/local_file.h"
#include "platform/mail/mail_message.h"

namespace orvx::platform::mail {

namespace {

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

int Pop3Client::state() const { return conn_.isOpen() && !conn_.aborted() ? state_ : kStateClosed; }

void Pop3Client::login(const std::string& server, const std::string& user,
                       const std::string& password, int port) {
    checkNoLineBreak(user);
    checkNoLineBreak(password);
    conn_.close();
    count_ = 0;
    state_ = kStateConnecting;
    try {
        conn_.open(server, port);
        const TlsMode mode = tlsMode_.value_or(pop3TlsMode(port));
        if (mode == TlsMode::Implicit) conn_.startTls();
        const std::string greeting = conn_.readLine();
        if (!isOk(greeting)) throw Error(kErrLoginRefused, greeting);
        std::string reply;
        if (mode == TlsMode::Upgrade && isOk(reply = command("STLS", false))) conn_.startTls();
        reply = command("USER " + user, false);
        if (!isOk(reply)) throw Error(kErrLoginRefused, reply);
        reply = command("PASS " + password, false);
        if (!isOk(reply)) throw Error(kErrLoginRefused, reply);
        reply = command("STAT", false);
        if (!isOk(reply)) throw Error(kErrProtocol, reply);
        char* end = nullptr;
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
    checkNoLineBreak(text);
    if (!conn_.isOpen()) throw Error(kErrNotConnected, describeError(kErrNotConnected));
    conn_.sendLine(text);
    reply = conn_.readLine();
    if (multiline && isOk(reply)) readMultiline(reply, nullptr);
}

void Pop3Client::readMultiline(std::string& reply, std::string* bytesOnly) {
    reply += "\r\n";
    for (;;) {
        std::string line = conn_.readLine();
        if (line == ".") break;
        std::string_view body = line;
        if (!body.empty() && body[0] == '.') body.remove_prefix(1);
        std::string& out = bytesOnly ? *bytesOnly : reply;
        out.append(body);
        out += "\r\n";
    }
}

std::string Pop3Client::retrieveBytes(long number) {
    const std::string text = "RETR " + std::to_string(number);
    if (!conn_.isOpen()) throw Error(kErrNotConnected, describeError(kErrNotConnected));
    conn_.sendLine(text);
    std::string status = conn_.readLine();
    if (!isOk(status)) throw Error(kErrProtocol, status);
    std::string bytes;
    readMultiline(status, &bytes);
    return bytes;
}

void Pop3Client::retrieveToFile(long number, const std::string& path) {
    const std::string bytes = retrieveBytes(number);
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw Error(kErrLocalFile, path + ": " + std::strerror(errno));
    writeOpenedFile(fd, path, bytes);
}

MailMessage Pop3Client::retrieveMessage(long number) {
    return MailMessage::parse(retrieveBytes(number), attachmentDirectory_);
}

void Pop3Client::logout() {
    if (conn_.isOpen()) {
        state_ = kStateClosing;
        try {
            std::string reply;
            conn_.sendLine("QUIT");
            reply = conn_.readLine();
        } catch (const Error&) {
            // The server may drop the line without answering QUIT.
        }
    }
    conn_.close();
    state_ = kStateClosed;
}

void Pop3Client::abort() { conn_.abort(); }

}  // namespace orvx::platform::mail
