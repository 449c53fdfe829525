/*
 * Joins argv into the command text and reads the client's switches from it. S_CheckCommandLine
 * splits the text at each single blank, so two blanks in a row yield an empty word, and compares
 * every word exactly. A value word takes its meaning from the word just before it. Only the
 * multisend switch is searched for in the whole text, by hasMultiSendSwitch.
 */
#include "core/command_line.h"

#include <cmath>
#include <vector>

#include "base/text.h"
#include "platform/jcode/jcode.h"

namespace orvx::core {

namespace {

// The session size from a word: its leading number rounded half to even,
// kept inside the range of a non-negative 32-bit count.
std::int32_t sessionCount(std::string_view word) {
    // Example: "2.5" rounds to 2. NaN and values of 0 or less give 0, and anything from 2147483647
    // up is capped before the cast.
    const double v = roundHalfEven(val(word));
    if (std::isnan(v) || v <= 0) return 0;
    if (v >= 2147483647.0) return 2147483647;
    return static_cast<std::int32_t>(v);
}

}  // namespace

std::string commandTextOf(int argc, const char* const* argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        // A null argument adds nothing, but the blank before it is still written.
        if (argv[i]) text += argv[i];
    }
    return text;
}

bool hasMultiSendSwitch(std::string_view commandText) {
    return jcode::findAsText(commandText, "-multisend").found();
}

ClientSwitches S_CheckCommandLine(std::string_view text, const ClientSwitches& previous) {
    ClientSwitches s;
    // Only "-onm" carries over from previous; every other switch starts at its default.
    s.gbytOnm = previous.gbytOnm;
    s.multiSend = hasMultiSendSwitch(text);

    std::vector<std::string_view> words;
    std::size_t start = 0;
    for (;;) {
        const std::size_t blank = text.find(' ', start);
        words.push_back(
            text.substr(start, blank == std::string_view::npos ? text.npos : blank - start));
        if (blank == std::string_view::npos) break;
        start = blank + 1;
    }

    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view w = words[i];
        if (w == "-rl") {
            s.gbytTracePop3 = 1;
        } else if (w == "-sl") {
            s.gbytTraceSmtp = 1;
        } else if (w == "-noutf8") {
            s.gbytUtf8 = 0;
        } else if (w == "-onm") {
            s.gbytOnm = 1;
        } else if (i > 0) {
            const std::string_view before = words[i - 1];
            if (before == "-psc") {
                s.glngPop3SessCnt = sessionCount(w);
            } else if (before == "-excel") {
                if (w == "97")
                    s.gintExcelVersion = 97;
                else if (w == "2000")
                    s.gintExcelVersion = 2000;
                else if (w == "2002")
                    s.gintExcelVersion = 2002;
                else if (w == "2003")
                    s.gintExcelVersion = 2003;
            }
        }
    }
    return s;
}

}  // namespace orvx::core
