#pragma once
// The program-wide session settings the options dialog edits, as the dialog
// shows them, and the rules of its boxes. The dialog is only the controls over
// these functions.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/interaction.h"

namespace orvx::core {

// The values as the dialog's controls hold them.
struct OptionValues {
    std::string timeout;        // seconds, written as a general number ("1.5")
    bool noAttach = false;      // NoAttach
    bool getLog = false;        // GetLog
    std::string pop3SessCnt;    // Pop3SessCnt
    std::string sendPreview;    // SendPreview
    bool sendLog = false;       // SendLog
    std::string waitMailCount;  // WaitMailCount
    std::string waitTime;       // WaitTime
};

// Reads every setting with the default its readers pass.
OptionValues loadOptionValues();
// Writes every setting: Timeout in milliseconds, the boxes ticked as "1" or
// "0", SendPreview as typed, the three counts as their numbers.
void saveOptionValues(const OptionValues& values);

// The number at the start of a text (0 when there is none).
double leadingNumber(std::string_view text);
// A number written as a general number: "1.5", "0", "12".
std::string generalNumber(double value);
// The stored Timeout (milliseconds) as the dialog shows it, in seconds.
std::string timeoutShown(std::string_view storedMs);
// The stored Timeout as the dialog shows it.
std::string storedTimeoutShown();
// The stored SendPreview.
std::string storedPreview();
// What a count box shows after it is left: its number as decimal text.
std::string countShown(std::string_view text);

// The session logs, by the index of their buttons.
inline constexpr const char* kLogFileNames[2] = {"pop3.csv", "smtp.csv"};
// The full path of log `index` in the folder LogPath; "" when LogPath is empty.
std::string logFilePath(int index);
// Opens a file with the program the desktop associates with it; a result
// below 33 is a failure code for F_ShellErrorText.
using ShellOpenFn = std::function<std::int32_t(const std::string& path)>;
// "表示": opens log `index`, or says that it has not been written yet. Nothing
// happens while LogPath is empty.
void S_DispLog(int index, const ShellOpenFn& open, Interaction& ui);
// "初期化": deletes log `index` when it exists, without a question.
void S_DeleteLog(int index);

}  // namespace orvx::core
