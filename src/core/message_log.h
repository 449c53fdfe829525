#pragma once
// The client's log of the messages its boxes could not show whole: a
// message naming more rows (sent marks held or ended, mails refused) than a
// box on the screen holds names its first rows and this log, which has it
// whole. "messages.log" in the LogPath folder, or in the program folder
// where LogPath is empty; each message under a line of its date and time and
// its title, then an empty line; code page 932 with CR LF, as the other logs.
#include <string>

#include "base/clock.h"

namespace orvx::core {

// Where the log is now (LogPath read afresh).
std::string messageLogPath();

// Adds the message `text` titled `title` to the log at `path`; false when it
// cannot be written.
bool keepInMessageLog(const std::string& path, const std::string& text, const std::string& title,
                      Clock& clock);

}  // namespace orvx::core
