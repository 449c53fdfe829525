/*
 * Locates the message log in LogPath (trimmed) or the program folder, and appends one message to
 * it. Each entry is a date-and-title line, the text and a blank line, converted to CR LF and code
 * page 932. It is written with one append call to a file that is created owner-only (0600) when it
 * is missing.
 */
#include "core/message_log.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/paths.h"
#include "base/text.h"
#include "core/settings.h"
#include "platform/files/replace_file.h"
#include "platform/jcode/jcode.h"
#include "platform/mail/mime_reader.h"

namespace orvx::core {

std::string messageLogPath() {
    const std::string folder = trimBlanks(F_GetSetting(SettingKind::LogPath, ""));
    return joinFolder(folder.empty() ? programFolder() : folder, "messages.log");
}

bool keepInMessageLog(const std::string& path, const std::string& text, const std::string& title,
                      Clock& clock) {
    // Every line ends with CR LF, whatever the message used.
    const std::string bytes = jcode::utf8ToCp932(platform::mail::mime::toCrLf(
        formatDateText(clock.now()) + " " + title + "\n" + text + "\n\n"));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = platform::files::writeAll(fd, bytes);
    // The result of close is checked too, so a close failure reports false even after a full
    // write.
    return ::close(fd) == 0 && written;
}

}  // namespace orvx::core
