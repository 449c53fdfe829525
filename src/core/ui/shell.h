#pragma once
// Opening a file with the desktop's default application, and the new-mail
// sound.
#include <cstdint>
#include <string>

namespace orvx::core::ui {

// Opens the file through the desktop's default application (xdg-open, given
// the path as one argument; no shell). Returns a value above 32 on success,
// otherwise a code for F_ShellErrorText: 2 the file is missing, 5 the file is
// refused because it is a program (an executable file or a .desktop launcher),
// 31 no application could be started.
std::int32_t F_ShellOpen(const std::string& path);

// What S_Beep does.
enum class BeepKind { None, Wave, Simple };
// The choice S_Beep makes: nothing when the sound flag is off or there is no
// sound output; the wave file when it is set and exists; otherwise the simple
// beep.
BeepKind beepPlan(std::uint8_t beepFlag, bool hasAudioOutput, const std::string& waveFile);

// The new-mail sound after a receive that stored new mail, when `beepFlag`
// (the main window's bytBeep) is set: plays the setting "WaveFile" without
// waiting (a sound already playing is not interrupted), or the simple beep;
// errors end it silently. Returns what it did.
BeepKind S_Beep(std::uint8_t beepFlag);
// The same with the wave file given.
BeepKind S_Beep(std::uint8_t beepFlag, const std::string& waveFile);

}  // namespace orvx::core::ui
