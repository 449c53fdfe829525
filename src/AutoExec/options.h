#pragma once
// The runner's command line: the option values every job reads, the reader
// that fills them and the help text of the options.
//
// The command line is the program's arguments joined by single blanks. It is
// cut at every "/" into options; an option is compared exactly (case
// matters) and unknown options are ignored. A later receive option replaces
// an earlier receive mode (and "/rf" an earlier name list), a later send
// option an earlier send mode.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvx::autoexec {

// glngReceiveMode values.
enum : std::int32_t {
    kReceiveNone = 0,
    kReceiveOnly = 1,       // "/r"
    kReceiveSortAll = 2,    // "/rfa": sort with every enabled format
    kReceiveSortNamed = 3,  // "/rf": sort with the named formats
};
// glngSendMode values.
enum : std::int32_t {
    kSendNone = 0,
    kSendAll = 1,    // "/sta": every enabled merge template
    kSendNamed = 2,  // "/st": the named templates
};

struct RunnerOptions {
    std::uint8_t gbytTracePop3 = 0;  // "/rl": POP3 protocol trace
    std::uint8_t gbytTraceSmtp = 0;  // "/sl": SMTP protocol trace
    std::uint8_t gbytMessage = 0;    // "/ms": messages and questions reach a person
    std::uint8_t gbytHelp = 0;       // "/?", "/help"
    std::uint8_t gbytUtf8 = 1;       // UTF-8 bodies are decoded; no option changes it
    std::uint8_t gbytOnm = 0;        // "/onm": the other body-fetch road
    std::int32_t glngReceiveMode = kReceiveNone;
    std::vector<std::string> gstrFormats;  // "/rf" names (FMT_NAME)
    std::int32_t glngSendMode = kSendNone;
    std::vector<std::string> gstrTemplates;  // "/st" names (TEMPLATE_ID)
    // "-multisend" anywhere in the command line (no option of the runner,
    // read by the client's rule, core::hasMultiSendSwitch): the sorting jobs
    // cut a Rakuten mail with several delivery sections into one record each.
    bool multiSend = false;
    // The command line held no option at all (empty, or only slashes and
    // blanks): the help is shown.
    bool noOptions = true;
};

// Cuts a command line into options and their arguments (two lists of the
// same length): the text is split at every "/", each piece trimmed of blanks
// and skipped when empty, then given its "/" back; the option is the text up
// to the first blank, the argument the rest, both trimmed of blanks.
void S_SplitCommandLine(std::string_view commandLine, std::vector<std::string>& options,
                        std::vector<std::string>& arguments);

// The names of a "/rf" or "/st" argument: split at every ","; a name both
// beginning and ending with a double quote loses the two quotes; nothing else
// is trimmed, so a blank after a comma stays part of the next name.
std::vector<std::string> splitNames(std::string_view argument);

// Resets the option values and reads them from the command line.
RunnerOptions S_CheckCommandLine(std::string_view commandLine);

// The option help: one line per option, the option part filled with blanks
// to 36 bytes of code page 932, then its description; lines end with "\n".
std::string helpText();

}  // namespace orvx::autoexec
