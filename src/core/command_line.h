#pragma once
// The client's command line and the option switches read from it at start.
//
// The command text is the program's arguments joined by single blanks (the
// form in which the program once received its command line). Each program
// reads its switches from it once, at its start, and passes them down.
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
    // "-multisend" (see hasMultiSendSwitch): the sorting runs of this client
    // cut a Rakuten mail with several delivery sections into one record each.
    bool multiSend = false;
};

// The command text of a program's arguments: argv[1..argc-1] joined by single
// blanks. Call it before any toolkit removes its own arguments from argv.
std::string commandTextOf(int argc, const char* const* argv);

// True when "-multisend" stands anywhere in the command text, compared as
// text (any case, inside a longer word too). Both programs read the sorting
// switch by this rule, whatever their own option syntax.
bool hasMultiSendSwitch(std::string_view commandText);

// The switches of a command text: those of `previous` reset (trace flags 0,
// UTF-8 1, session size 0, workbook version 2000; "-onm" is kept), then the
// text is split at every single blank and each word compared exactly:
//   "-rl", "-sl", "-noutf8", "-onm"  set their switch;
//   any other word directly after "-psc" sets the session size to its leading
//     number, rounded, kept inside 0..2147483647;
//   "97", "2000", "2002", "2003" directly after "-excel" set the version;
// "-multisend" is looked for by hasMultiSendSwitch.
ClientSwitches S_CheckCommandLine(std::string_view commandText,
                                  const ClientSwitches& previous = {});

}  // namespace orvx::core
