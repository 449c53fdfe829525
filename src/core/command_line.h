#pragma once
// The client's command line and the option switches read from it at start.
//
// The command text is the program's arguments joined by single blanks (the
// form in which the program once received its command line); it stays
// available for the whole run, for example for the sorting engine's test for
// "-multisend".
#include <cstdint>
#include <string>
#include <string_view>

namespace orvx::core {

// "-rl": protocol trace of POP3 sessions (and of the POP-before-SMTP login).
extern std::uint8_t gbytTracePop3;
// "-sl": protocol trace of SMTP sessions.
extern std::uint8_t gbytTraceSmtp;
// UTF-8 body decoding allowed; "-noutf8" sets 0.
extern std::uint8_t gbytUtf8;
// "-onm": the other body-fetch road. Never reset by S_CheckCommandLine.
extern std::uint8_t gbytOnm;
// "-psc n": mails per POP3 session before the session is split; 0 no split.
extern std::int32_t glngPop3SessCnt;
// "-excel v": file version of new workbooks written by sorting runs
// (97, 2000, 2002 or 2003).
extern std::int16_t gintExcelVersion;

// Keeps the command text: argv[1..argc-1] joined by single blanks. Call it
// before any toolkit removes its own arguments from argv.
void setCommandLine(int argc, const char* const* argv);
// Keeps a command text as given.
void setCommandLineText(std::string_view text);
// The kept command text ("" when none was set).
const std::string& commandLineText();

// Resets the switches (trace flags 0, UTF-8 1, session size 0, workbook
// version 2000; "-onm" is left alone), then reads the kept command text: it
// is split at every single blank and each word compared exactly:
//   "-rl", "-sl", "-noutf8", "-onm"  set their switch;
//   any other word directly after "-psc" sets the session size to its leading
//     number, rounded, kept inside 0..2147483647;
//   "97", "2000", "2002", "2003" directly after "-excel" set the version.
void S_CheckCommandLine();

}  // namespace orvx::core
