#include "core/message_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "base/paths.h"
#include "base/text.h"
#include "core/settings.h"
#include "platform/files/replace_file.h"
#include "platform/jcode/jcode.h"

namespace orvx::core {

std::string messageLogPath() {
    const std::string folder = trimBlanks(F_GetSetting(SettingKind::LogPath, ""));
    return joinFolder(folder.empty() ? programFolder() : folder, "messages.log");
}

bool keepInMessageLog(const std::string& path, const std::string& text, const std::string& title,
                      Clock& clock) {
    const std::tm tm = localTime(clock.now());
    char date[80];
    std::snprintf(date, sizeof date, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    // Every line ends with CR LF, whatever the message used.
    std::string lines = std::string(date) + " " + title + "\n" + text + "\n\n";
    std::string crlf;
    crlf.reserve(lines.size() + 64);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == '\r') continue;
        if (lines[i] == '\n') crlf += '\r';
        crlf += lines[i];
    }
    const std::string bytes = jcode::utf8ToCp932(crlf);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = platform::files::writeAll(fd, bytes);
    return ::close(fd) == 0 && written;
}

}  // namespace orvx::core
