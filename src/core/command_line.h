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

// The client's switches, read from its command text once at its start and
// handed to the windows that use them (through the main window).
struct ClientSwitches {
    // "-rl": protocol trace of POP3 sessions (and of the POP-before-SMTP login).
    std::uint8_t gbytTracePop3 = 0;
    // "-sl": protocol trace of SMTP sessions.
    std::uint8_t gbytTraceSmtp = 0;
    // "-noutf8" sets 0. Read by nothing: it chose between two ways of
    // fetching a UTF-8 body, and the program has one (the message as received).
    std::uint8_t gbytUtf8 = 1;
    // "-onm". Read by nothing, for the same reason as gbytUtf8.
    std::uint8_t gbytOnm = 0;
    // "-psc n". Read by nothing: every receive takes the mails per session
    // from the setting Pop3SessCnt.
    std::int32_t glngPop3SessCnt = 0;
    // "-excel v": file version of new workbooks written by sorting runs
    // (97, 2000, 2002 or 2003).
    std::int16_t gintExcelVersion = 2000;
};

// Keeps the command text: argv[1..argc-1] joined by single blanks. Call it
// before any toolkit removes its own arguments from argv.
void setCommandLine(int argc, const char* const* argv);
// Keeps a command text as given.
void setCommandLineText(std::string_view text);
// The kept command text ("" when none was set).
const std::string& commandLineText();

// The switches of a command text: those of `previous` reset (trace flags 0,
// UTF-8 1, session size 0, workbook version 2000; "-onm" is kept), then the
// text is split at every single blank and each word compared exactly:
//   "-rl", "-sl", "-noutf8", "-onm"  set their switch;
//   any other word directly after "-psc" sets the session size to its leading
//     number, rounded, kept inside 0..2147483647;
//   "97", "2000", "2002", "2003" directly after "-excel" set the version.
ClientSwitches S_CheckCommandLine(std::string_view commandText,
                                  const ClientSwitches& previous = {});

}  // namespace orvx::core
