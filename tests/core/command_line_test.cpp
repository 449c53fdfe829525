/*
 * Tests S_CheckCommandLine, which turns command-line text and the previous run's switches into new
 * ClientSwitches, and commandTextOf, which joins argv after the program name. The word table runs
 * its cases in order through a shared previous value. The reset test then shows that every switch
 * except -onm goes back to its default.
 */
#include "core/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace orvx::core {
namespace {

// A flat copy of the checked ClientSwitches fields, so each field can be compared and reported
// separately.
struct Switches {
    int tracePop3, traceSmtp, utf8, onm;
    std::int32_t sessCnt;
    std::int16_t excel;
};

// Each parse starts from the switches of the one before, as a run's would.
ClientSwitches previous;

// Storing the result in previous makes each case depend on the ones before it, as successive runs
// would.
Switches parse(const std::string& text) {
    const ClientSwitches s = S_CheckCommandLine(text, previous);
    previous = s;
    return {s.gbytTracePop3, s.gbytTraceSmtp,   s.gbytUtf8,
            s.gbytOnm,       s.glngPop3SessCnt, s.gintExcelVersion};
}

// Defaults are 1 for utf8 and 2000 for excel. A -psc count must be the very next word; it is read
// from leading digits, rounded half to even, and clamped to 0 through 2147483647. An -excel value
// that is not accepted, such as 2001, leaves 2000.
TEST(CheckCommandLine, WordTable) {
    struct Case {
        const char* text;
        Switches want;
    } cases[] = {
        {"", {0, 0, 1, 0, 0, 2000}},
        {"-psc 3 -excel 2002 -rl", {1, 0, 1, 0, 3, 2002}},
        {"-excel 2001", {0, 0, 1, 0, 0, 2000}},
        {"-excel 97", {0, 0, 1, 0, 0, 97}},
        {"-excel 2003 -excel 2000", {0, 0, 1, 0, 0, 2000}},
        {"-psc -rl", {1, 0, 1, 0, 0, 2000}},
        {"-psc -rl 5", {1, 0, 1, 0, 0, 2000}},  // 5 is not directly after -psc
        {"-RL -SL -NOUTF8", {0, 0, 1, 0, 0, 2000}},
        {"-sl -noutf8", {0, 1, 0, 0, 0, 2000}},
        {"-psc  3", {0, 0, 1, 0, 0, 2000}},  // a doubled blank gives an empty word
        {"-psc 12abc", {0, 0, 1, 0, 12, 2000}},
        {"-psc 2.5", {0, 0, 1, 0, 2, 2000}},  // rounded half to even
        {"-psc 3.5", {0, 0, 1, 0, 4, 2000}},
        {"-psc abc", {0, 0, 1, 0, 0, 2000}},
        {"-psc -excel 2002", {0, 0, 1, 0, 0, 2002}},
        {"-psc 4 -psc 9", {0, 0, 1, 0, 9, 2000}},
        {"-psc -7", {0, 0, 1, 0, 0, 2000}},  // kept inside the count range
        {"-psc 99999999999", {0, 0, 1, 0, 2147483647, 2000}},
        {"-psc 1e999", {0, 0, 1, 0, 2147483647, 2000}},
        {"-rl -multisend", {1, 0, 1, 0, 0, 2000}},
    };
    for (const auto& c : cases) {
        const Switches got = parse(c.text);
        EXPECT_EQ(got.tracePop3, c.want.tracePop3) << c.text;
        EXPECT_EQ(got.traceSmtp, c.want.traceSmtp) << c.text;
        EXPECT_EQ(got.utf8, c.want.utf8) << c.text;
        EXPECT_EQ(got.onm, c.want.onm) << c.text;
        EXPECT_EQ(got.sessCnt, c.want.sessCnt) << c.text;
        EXPECT_EQ(got.excel, c.want.excel) << c.text;
    }
}

TEST(CheckCommandLine, ResetsAllButOnm) {
    parse("-rl -sl -noutf8 -onm -psc 5 -excel 97");
    const Switches after = parse("");
    EXPECT_EQ(after.tracePop3, 0);
    EXPECT_EQ(after.traceSmtp, 0);
    EXPECT_EQ(after.utf8, 1);
    EXPECT_EQ(after.sessCnt, 0);
    EXPECT_EQ(after.excel, 2000);
    EXPECT_EQ(after.onm, 1);  // -onm stays for the whole run
    // previous is cleared so that no later test inherits the -onm set here.
    previous = {};
}

TEST(CommandLineText, ArgumentsJoinedBySingleBlanks) {
    const char* argv[] = {"/usr/bin/Orvx40", "-psc", "3", "two words", "-MultiSend"};
    // argv[0] is dropped, and "two words" keeps its inner blank, so the joined text no longer
    // shows where that argument ended.
    const std::string text = commandTextOf(5, argv);
    EXPECT_EQ(text, "-psc 3 two words -MultiSend");
    EXPECT_EQ(parse(text).sessCnt, 3);
    EXPECT_EQ(commandTextOf(1, argv), "");
}

}  // namespace
}  // namespace orvx::core
