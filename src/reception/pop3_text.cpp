/*
 * Helpers of the POP3 receive: multi-line replies lose their status line and get CR LF line ends,
 * work files are made by exclusive creation under rising numbers, and control bytes are filtered
 * out of text bound for the database.
 */
#include "reception/pop3_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/paths.h"
#include "platform/mail/mail_error.h"

namespace orvx::reception {

namespace {

std::string toCrLf(std::string_view text, char eol) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == eol)
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

// Bare LF (or, without any LF, bare CR) line ends become CR LF in a text
// that holds no CR LF at all.
void unifyLineEnds(std::string& text) {
    // Text with even one CR LF is left as it is, so mixed line ends stay mixed.
    if (text.find("\r\n") != std::string::npos) return;
    if (text.find('\n') != std::string::npos)
        text = toCrLf(text, '\n');
    else if (text.find('\r') != std::string::npos)
        text = toCrLf(text, '\r');
}

}  // namespace

void F_NormalizeNewLine(std::string& text) {
    unifyLineEnds(text);
    const auto p = text.find("\r\n");
    if (p == std::string::npos) {
        text.clear();  // only a status line
        return;
    }
    const auto q = text.find("\r\n", p + 2);
    // Example: "+OK\r\n\r\nabc\r\n" has p = 3 and q = 5 = p + 2, so seven bytes go and "abc\r\n"
    // remains.
    text.erase(0, q == p + 2 ? q + 2 : p + 2);
    // The lines after the status line may use their own line ends.
    unifyLineEnds(text);
}

std::string F_GetTempFileName(std::string_view folder) {
    const std::string prefix = joinFolder(folder, "gettmpl_");
    for (int n = 0; n <= 32767; ++n) {
        const std::string path = prefix + std::to_string(n);
        // O_EXCL fails with EEXIST on a name already taken, so an existing file is never reused
        // and the next n is tried.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST)
            throw Error(platform::mail::kErrLocalFile, "作業ファイルを作成できません: " + path +
                                                           " (" + std::strerror(errno) + ")");
    }
    throw Error(platform::mail::kErrLocalFile, "作業ファイルを作成できません: " + prefix);
}

std::string storedText(std::string_view text, bool lines) {
    const auto kept = [lines](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u >= 0x20 && u != 0x7F) || c == '\t' || (lines && (c == '\r' || c == '\n'));
    };
    // A text with nothing to drop is returned as a plain copy; bytes from 0x80 up, as in UTF-8
    // characters, are always kept.
    if (std::all_of(text.begin(), text.end(), kept)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        if (kept(c)) out += c;
    return out;
}

}  // namespace orvx::reception
