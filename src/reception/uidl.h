#pragma once
// Seen-mail lists (one file of unique ids per login and server) and the
// per-account POP3 port file.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvx::reception {

// The seen-mail list file: uidlPath + login + "@" + server + ".uidl", with
// "\" turned into "￥" and "/" into "／" in the login and the server, so
// neither can leave the folder. "" when uidlPath is empty.
std::string F_UidlFileName(std::string_view uidlPath, std::string_view server,
                           std::string_view login);

// Fetches the server's UIDL reply: the reply text, or "" when the command
// failed and the caller chose to go on. It may throw to end the session.
using UidlFetch = std::function<std::string()>;

// Fills `list` with the bare unique ids of the server (entry k for message
// k + 1) and returns the first message number to fetch: with `checkUidl` the
// number after the newest server message whose id is in the saved file (1 when
// none is, or the file is missing or empty); without it 0, which the caller
// does not use. With an empty uidlPath nothing is sent, the list is left as it
// is and the result is 1. A refused or empty reply gives the list { "" } and
// 1. The folder is created (one level, mode 0700) when missing.
std::int32_t F_CheckUidl(std::string_view uidlPath, std::string_view server, std::string_view login,
                         bool checkUidl, const UidlFetch& fetch, std::vector<std::string>& list);

// The bare unique ids of a UIDL reply, entry k for message k + 1 (lines
// "number id"; numbers out of order are put in their place). Empty when the
// reply is refused.
std::vector<std::string> uidListOf(std::string reply);

// Writes the seen-mail list file, replacing its content without ever leaving
// it half-written: with `wholeList` every entry, joined by CR LF plus a final
// CR LF; otherwise entries 0 to lastIndex, each followed by CR LF (nothing is
// written when lastIndex is below 0). Does nothing when uidlPath is empty.
// Throws orvx::Error (platform::mail::kErrLocalFile) when the file cannot be
// written.
void S_SaveUidl(std::string_view uidlPath, std::string_view server, std::string_view login,
                const std::vector<std::string>& list, bool wholeList, int lastIndex = -1);

// The POP3 port of an account from programFolder/pop3_port.txt; 110 when none.
std::int32_t F_GetPortNo(std::string_view programFolder, std::string_view accountId);

}  // namespace orvx::reception
