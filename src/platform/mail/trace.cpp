/*
 * Writes a session's protocol lines to an append-only trace file, hiding credentials as they go.
 * maskSentLine decides what a sent line looks like in the file and keeps a count of credential
 * lines still expected after an AUTH command. ProtocolTrace keeps that count across calls: sent()
 * masks with it, and received() clears it when the server answers with anything other than a 334
 * continuation. Lines are written as prompt, line, CR LF, and a write failure is silently dropped.
 */
#include "platform/mail/trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/mail/mail_error.h"

namespace orvx::platform::mail {

namespace {

constexpr std::string_view kMask = "****";

// True when `line` starts with the word `word` (case ignored), followed by
// the end of the line or a blank.
bool startsWithWord(std::string_view line, std::string_view word) {
    // Only the line's letters are upper-cased, so `word` must be given in upper case; "PASSWORD x"
    // does not match "PASS" because the character after the word is not a blank.
    if (line.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = line[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != word[i]) return false;
    }
    return line.size() == word.size() || line[word.size()] == ' ';
}

// "PASS " and "PASS   " have no argument, so they are written as they stand rather than masked.
bool hasArgument(std::string_view line, std::size_t wordLength) {
    return line.size() > wordLength + 1 &&
           line.find_first_not_of(' ', wordLength) != std::string_view::npos;
}

}  // namespace

std::string maskSentLine(std::string_view line, int& pendingSecretLines) {
    // A pending count masks the whole line, whatever it holds, since AUTH responses are bare
    // base64 lines.
    if (pendingSecretLines > 0) {
        --pendingSecretLines;
        // "*" cancels an AUTH exchange; it carries no secret.
        if (line == "*") {
            pendingSecretLines = 0;
            return std::string(line);
        }
        return std::string(kMask);
    }
    if (startsWithWord(line, "PASS")) {
        return hasArgument(line, 4) ? "PASS " + std::string(kMask) : std::string(line);
    }
    if (startsWithWord(line, "AUTH")) {
        // For example, "AUTH LOGIN dXNlcg==" gives mechStart 5, mech "LOGIN" and initial true, so
        // it becomes "AUTH LOGIN ****" with one line (the password) still to mask.
        const std::size_t mechStart = line.find_first_not_of(' ', 4);
        if (mechStart == std::string_view::npos) return std::string(line);
        std::string_view rest = line.substr(mechStart);
        const std::size_t mechEnd = rest.find(' ');
        std::string_view mech = rest.substr(0, mechEnd);
        const bool initial = mechEnd != std::string_view::npos &&
                             rest.find_first_not_of(' ', mechEnd) != std::string_view::npos;
        std::string head = std::string(line.substr(0, mechStart)) + std::string(mech);
        if (startsWithWord(mech, "LOGIN")) {
            // Without an initial response the user name and the password follow on two lines of
            // their own.
            pendingSecretLines = initial ? 1 : 2;
            return initial ? head + " " + std::string(kMask) : std::string(line);
        }
        // PLAIN and every other mechanism: the response carries the secret.
        if (initial) return head + " " + std::string(kMask);
        // Without an initial response the credentials follow on the next line.
        pendingSecretLines = 1;
        return std::string(line);
    }
    return std::string(line);
}

ProtocolTrace::~ProtocolTrace() { close(); }

void ProtocolTrace::open(const std::string& path, bool traceSent, bool traceReceived,
                         std::string sentPrompt, std::string receivedPrompt) {
    close();
    // O_NOFOLLOW refuses a symbolic link at `path`; O_APPEND keeps what earlier sessions wrote.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        throw Error(kErrLocalFile, path + ": " + std::strerror(errno));
    }
    struct stat st {};
    // Refuses a FIFO or device, and narrows the mode of a file that already existed with wider
    // permissions.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fchmod(fd, 0600) != 0) {
        ::close(fd);
        throw Error(kErrLocalFile, path + ": " + std::strerror(errno));
    }
    fd_ = fd;
    sent_ = traceSent;
    received_ = traceReceived;
    sentPrompt_ = std::move(sentPrompt);
    receivedPrompt_ = std::move(receivedPrompt);
    // A count left over from an earlier session must not mask the first lines of this one.
    pendingSecretLines_ = 0;
}

void ProtocolTrace::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void ProtocolTrace::sent(std::string_view line) {
    // Masking runs even when sent lines are not written, so the count of
    // pending secret lines stays right.
    std::string masked = maskSentLine(line, pendingSecretLines_);
    if (fd_ >= 0 && sent_) write(sentPrompt_, masked);
}

void ProtocolTrace::received(std::string_view line) {
    // Only a continuation ("334") asks for a further credential line.
    if (pendingSecretLines_ > 0 && line.substr(0, 3) != "334") pendingSecretLines_ = 0;
    if (fd_ >= 0 && received_) write(receivedPrompt_, line);
}

void ProtocolTrace::note(std::string_view line) {
    if (fd_ >= 0 && (sent_ || received_)) write("", line);
}

void ProtocolTrace::write(const std::string& prompt, std::string_view line) {
    std::string out;
    out.reserve(prompt.size() + line.size() + 2);
    out += prompt;
    out += line;
    out += "\r\n";
    std::size_t done = 0;
    // Loops because write() may take only part of the buffer.
    while (done < out.size()) {
        const ssize_t n = ::write(fd_, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a failing trace never stops the session
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace orvx::platform::mail
