#pragma once
// The settings store shared by the client and the runner.
//
// Every setting is a text value under the section "Orvex4", addressed by a
// kind number (1 to 17, each standing for a fixed key) or by kind 0 and a key
// name. The values live in one of two files:
//   - the per-user store Orvex4.ini in the run's settings folder
//     (Folders::settings: $XDG_CONFIG_HOME/Marlowan, else ~/.config/Marlowan),
//     which stands for the per-user registry area of the original platform, and
//   - "quenta.ini" in the program folder.
// The per-user store is in force while its "DBPath" is not empty; otherwise
// quenta.ini is. The choice is made again on every call, and every call reads
// or writes the file at once (no caching), because the client and the runner
// share the files.
#include <cstdint>
#include <string>
#include <string_view>

namespace orvx::core {

// Kind numbers of F_GetSetting and S_SaveSetting. Kind 0, kind 7 and every
// number outside 1..17 use the key name passed by the caller.
namespace SettingKind {
enum : std::int32_t {
    Named = 0,
    SavePathB = 1,      // last backup or restore file; default ""
    DBPath = 2,         // database file; default ""; never written by the client
    AutoDelete = 3,     // "0", "n" or "An" days; default "0"
    Timeout = 4,        // session time-out in milliseconds; default "0"
    WaveFile = 5,       // new-mail sound file; default ""
    AttachPath = 6,     // attachment folder; default programFolder() in the POP3
                        // session, "" when deleting stored mail
    SendLog = 8,        // "1" writes smtp.csv; default "0"
    GetLog = 9,         // "1" writes pop3.csv; default "0"
    LogPath = 10,       // log folder ending with a separator; default ""
    NoAttach = 11,      // "1" keeps no attachments; default "0"
    SendBox = 12,       // folder of prepared merge mails; default ""
    SendPreview = 13,   // most rows in the send list; default "100"
    PrevSiwake = 14,    // last sorting format chosen; default ""
    PrevTemplate = 15,  // last merge template chosen; default ""
    UidlPath = 16,      // folder of the seen-mail lists; default ""
    Pop3SessCnt = 17,   // mails per POP3 session, "0" no split; default "0"
};
}  // namespace SettingKind

// Named settings (kind 0) and the default each reader passes.
inline constexpr std::string_view kKeyStChecked = "st_checked";             // default "0"
inline constexpr std::string_view kKeyXMailer = "XMailer";                  // default "Orvelle4"
inline constexpr std::string_view kKeyWaitMailCount = "WaitMailCount";      // default "0"
inline constexpr std::string_view kKeyWaitTime = "WaitTime";                // default "0"
inline constexpr std::string_view kKeyCrlfReplaceChar = "CrlfReplaceChar";  // default "\t"
inline constexpr std::string_view kDefaultXMailer = "Orvelle4";
inline constexpr std::string_view kDefaultSendPreview = "100";
inline constexpr std::string_view kDefaultCrlfReplaceChar = "\t";

// The section of both files.
inline constexpr std::string_view kSettingsSection = "Orvex4";

// The run's program folder (Folders::program: the home of quenta.ini, port
// files, traces and erraddr.txt). No trailing "/"; not created here.
std::string programFolder();
// programFolder() + "/quenta.ini".
std::string iniFilePath();
// The per-user store: Orvex4.ini in the run's settings folder.
std::string registryFilePath();

// The key name a kind stands for: the fixed name of kinds 1-6 and 8-17, the
// given key for every other kind.
std::string settingKeyName(std::int32_t kind, std::string_view key);

// One setting: its stored value, or `defaultValue` when the key is absent. An
// empty key name (kind 0, 7 or outside 1..17 with key "") gives "" at once,
// without asking any store.
std::string F_GetSetting(std::int32_t kind, std::string_view defaultValue,
                         std::string_view key = {});

// Writes one setting. Under the per-user store the value also goes into an
// existing quenta.ini (never creating one). An empty key name writes nothing.
// Returns false when a file could not be written (no message is shown).
bool S_SaveSetting(std::int32_t kind, std::string_view value, std::string_view key = {});

// 1 while the per-user store's "DBPath" is not empty, else 0.
std::uint8_t F_UseRegistry();

// One value of quenta.ini, read as the private-profile functions read it (the
// default when the key is absent, values cut at 1023 code page 932 bytes).
std::string F_GetIniString(std::string_view section, std::string_view key,
                           std::string_view defaultValue);

// Writes key=value into quenta.ini, creating the file, the section and the
// program folder when missing. Returns false when the file could not be
// written.
bool S_WriteIniString(std::string_view section, std::string_view key, std::string_view value);

// Replaces the first setting name between percent signs in a path with that
// setting's value (the name itself when it has none); "%%" vanishes. A path
// without a pair of percent signs comes back unchanged; only the first pair
// is expanded. A folder setting (AttachPath, LogPath, SendBox, UidlPath) is
// joined to the text after it with exactly one separator, so
// "%AttachPath%受注.csv" names a file inside that folder whether or not the
// stored folder ends with a separator.
std::string F_ExpandSettingPath(std::string_view path);
// A stored path that begins with a setting name between percent signs, as
// every reader of it takes it: expanded, then in its long form (F_SfnToLfn)
// when that file exists, else as expanded. Any other path comes back as
// stored. So the sorting command, the stores and the checks that read such
// a path all name the same file.
std::string expandStoredPath(std::string_view stored);

}  // namespace orvx::core
