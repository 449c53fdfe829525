/*
 * Gives an SMTP session its small lookups and logs: ports come from core::F_GetPortFromFile with
 * defaults 25 and 110, and the host name from gethostname. SendLog must be opened by
 * F_OpenSendLog, which keeps the template id and a pointer to the clock. Writes on a closed log do
 * nothing, and a failed write closes it. F_CheckReply joins the pieces: a reply starting with 4 or
 * 5 writes a log line with the reply as status and appends the address to "erraddr.txt".
 */
#include "sending/send_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "base/paths.h"
#include "base/text.h"
#include "base/utf8.h"
#include "platform/jcode/jcode.h"
#include "core/accounts.h"

namespace orvx::sending {

std::int32_t F_GetPortNo(std::string_view programFolder, std::string_view accountId) {
    return core::F_GetPortFromFile(programFolder, "smtp_port.txt", accountId, 25);
}

std::int32_t F_GetPOP3PortNo(std::string_view programFolder, std::string_view accountId) {
    return core::F_GetPortFromFile(programFolder, "pop3_port.txt", accountId, 110);
}

std::string F_GetComputerName() {
    char buf[256] = {};
    // One byte is held back so the buffer still ends in a zero when a long name is cut short.
    if (::gethostname(buf, sizeof buf - 1) != 0) return std::string();
    return jcode::sanitizeUtf8(buf);
}

std::uint8_t F_CheckComputerName() {
    const std::string name = F_GetComputerName();
    return F_LenB(name) == static_cast<std::int64_t>(codePointCount(name)) ? 1 : 0;
}

std::string logField(std::string_view value) {
    // A field with none of comma, quote, CR or LF is written as it is.
    if (value.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(value);
    std::string out = "\"";
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '"') {
            out += "\"\"";
        } else if (c == '\r' || c == '\n') {
            // A CR LF pair becomes a single blank, so "a", CR, LF, "b" is written as "a b" in
            // quotes, while a lone CR or LF also gives one blank.
            if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
            out += ' ';
        } else {
            out += c;
        }
    }
    return out + "\"";
}

bool SendLog::F_OpenSendLog(const std::string& logPath, const std::string& templateId,
                            Clock& clock) {
    // Any log already open is closed first, so reopening never leaks a stream.
    S_CloseSendLog();
    if (logPath.empty()) return false;
    templateId_ = templateId;
    // Only the pointer is kept, so the clock must outlive the open log.
    clock_ = &clock;
    const std::string path = joinFolder(logPath, "smtp.csv");
    // Existence is checked before the open, because O_CREAT would make the file exist; only a new
    // file gets the header.
    const bool exists = F_FileExists(path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    file_ = ::fdopen(fd, "ab");
    if (!file_) {
        ::close(fd);
        return false;
    }
    if (!exists) {
        static constexpr std::string_view kHeader = "Template,From,To,Subject,Date,Status\r\n";
        // If the header cannot be written, the log closes and the open returns false.
        if (std::fwrite(kHeader.data(), 1, kHeader.size(), file_) != kHeader.size() ||
            std::fflush(file_) != 0)
            S_CloseSendLog();
    }
    return file_ != nullptr;
}

void SendLog::S_WriteSendLog(const std::string& from, const std::string& to,
                             const std::string& subject, const std::string& status) {
    if (!file_) return;
    // The date comes from formatDateText and is not passed through logField.
    const std::string date = formatDateText(clock_->now());
    const std::string line = logField(templateId_) + "," + logField(from) + "," + logField(to) +
                             "," + logField(subject) + "," + date + "," + logField(status);
    const std::string bytes = jcode::utf8ToCp932(line) + "\r\n";
    // Each line is flushed at once, so lines already written survive a crash; a failure closes the
    // log for the rest of the session.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
        std::fflush(file_) != 0)
        S_CloseSendLog();
}

void SendLog::S_CloseSendLog() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void S_WriteErrAddr(const std::string& programFolder, const std::string& address) {
    const std::string path = joinFolder(programFolder, "erraddr.txt");
    std::string line;
    for (char c : address)
        if (c != '\r' && c != '\n') line += c;
    const std::string bytes = jcode::utf8ToCp932(line) + "\r\n";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // A failed open or write is silently ignored; refusal logging never stops a send.
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    ::close(fd);
}

void S_DeleteErrAddr(const std::string& programFolder) {
    const std::string path = joinFolder(programFolder, "erraddr.txt");
    if (F_FileExists(path)) ::unlink(path.c_str());
}

bool F_CheckReply(SendLog& log, const std::string& programFolder, const std::string& from,
                  const std::string& to, const std::string& subject, const std::string& reply) {
    const std::string r = trimBlanks(reply);
    // An empty or blank reply reads as '0' and so is not a refusal.
    const char first = r.empty() ? '0' : r.front();
    if (first != '4' && first != '5') return false;
    // The log's status is the reply as received, not the trimmed copy.
    log.S_WriteSendLog(from, to, subject, reply);
    S_WriteErrAddr(programFolder, to);
    return true;
}

}  // namespace orvx::sending
