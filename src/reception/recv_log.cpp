/*
 * Builds and appends the lines of the receive log pop3.csv. recvLogLine joins six fields into one
 * comma-separated line, quoting the fields that need it. RecvLog holds a single stdio stream:
 * S_OpenRecvLog must succeed before S_WriteRecvLog writes anything, and each write is flushed at
 * once.
 */
#include "reception/recv_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/paths.h"
#include "base/text.h"
#include "reception/codepage.h"
#include "reception/header_decoding.h"
#include "reception/pop3_text.h"

namespace orvx::reception {

namespace {

// Returns the field as it is unless it holds a comma or a double quote; only then does it go
// through quoteDoubled.
std::string quoted(std::string_view field) {
    if (field.find(',') == std::string_view::npos && field.find('"') == std::string_view::npos)
        return std::string(field);
    return orvx::quoteDoubled(field);
}

}  // namespace

std::string recvLogLine(std::string_view account, std::string_view writtenAt,
                        std::string_view sentDate, std::string_view from, std::string_view subject,
                        std::string_view status) {
    // Status is quoted first and its CR LF pairs are turned into TABs afterwards, so a multi-line
    // status stays on one log line. For example, a,b CR LF c becomes "a,b TAB c" inside quotes.
    const std::string q = quoted(status);
    std::string st;
    for (std::size_t k = 0; k < q.size(); ++k) {
        // A lone CR or a lone LF is copied unchanged; only the two-byte pair is replaced, and k
        // skips its LF.
        if (q[k] == '\r' && k + 1 < q.size() && q[k + 1] == '\n') {
            st += '\t';
            ++k;
        } else {
            st += q[k];
        }
    }
    std::string line = quoted(account);
    line += ',';
    line += writtenAt;
    line += ',';
    line += sentDate;
    line += ',';
    line += quoted(from);
    line += ',';
    line += quoted(subject);
    line += ',';
    line += st;
    return line;
}

bool RecvLog::S_OpenRecvLog(std::string_view logFolder) {
    S_CloseRecvLog();
    if (logFolder.empty()) return false;
    const std::string path = joinFolder(logFolder, "pop3.csv");
    bool created = false;
    // O_EXCL makes this open succeed only when the file did not exist before, which tells a new
    // file from an old one. Otherwise the second open appends to the existing file.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        created = true;
    else
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return false;
    // If fdopen fails, the descriptor is still owned here and must be closed.
    file_ = ::fdopen(fd, "ab");
    if (file_ == nullptr) {
        ::close(fd);
        return false;
    }
    // A new file, or one left empty (its writer killed before its first
    // line reached it), begins with the header line, on disk at once.
    struct stat st {};
    if (created || (::fstat(fd, &st) == 0 && st.st_size == 0)) {
        std::fputs("Account,Date,SentDate,From,Subject,Status\r\n", file_);
        std::fflush(file_);
    }
    return true;
}

void RecvLog::S_WriteRecvLog(std::string_view account, Clock::time_point now,
                             std::string_view sentDate, std::string_view from,
                             std::string_view subject, std::string_view status) {
    if (file_ == nullptr) return;
    // The line is converted to code page 932 before the CR LF is added.
    const std::string bytes =
        toCp932(recvLogLine(account, formatDateText(now), sentDate, from, subject, status)) +
        "\r\n";
    std::fwrite(bytes.data(), 1, bytes.size(), file_);
    std::fflush(file_);
}

void RecvLog::S_CloseRecvLog() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

}  // namespace orvx::reception
