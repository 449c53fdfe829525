// The runner's option reader and its help text.
#include "AutoExec/options.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace orvx::autoexec {
namespace {

using Names = std::vector<std::string>;

// One command line and the option values expected from it. Receive is 1 for /r, 2 for /rfa and 3
// for /rf; send is 1 for /sta and 2 for /st. Of the flags, help is set by /? or /help, rl by /rl,
// sl by /sl, and ms and onm by /ms and /onm.
struct Case {
    const char* line;
    int receive;
    Names formats;
    int send;
    Names templates;
    int ms, help, rl, sl, onm;
};

TEST(RunnerOptions, CommandLinesGiveTheirOptionValues) {
    const Case cases[] = {
        {"/r", 1, {}, 0, {}, 0, 0, 0, 0, 0},
        {"/rfa /r", 1, {}, 0, {}, 0, 0, 0, 0, 0},  // the later receive option wins
        {"/r /rfa", 2, {}, 0, {}, 0, 0, 0, 0, 0},
        {"/rf A,B /rf C", 3, {"C"}, 0, {}, 0, 0, 0, 0, 0},  // a second "/rf" replaces the list
        {"/rf 注文, 楽天 /ms", 3, {"注文", " 楽天"}, 0, {}, 1, 0, 0, 0, 0},
        {"/rf \"A B\",\"C\",\"", 3, {"A B", "C", "\""}, 0, {}, 0, 0, 0, 0, 0},
        {"/rf \"O'Neil\"x\"", 3, {"O'Neil\"x"}, 0, {}, 0, 0, 0, 0, 0},
        {"/rf", 3, {}, 0, {}, 0, 0, 0, 0, 0},  // no name: no format
        {"/rf A /rfa", 2, {"A"}, 0, {}, 0, 0, 0, 0, 0},
        {"/R /MS /Rfa", 0, {}, 0, {}, 0, 0, 0, 0, 0},  // case matters
        {"/sta /r", 1, {}, 1, {}, 0, 0, 0, 0, 0},
        {"/st T1,T2 /sta", 0, {}, 1, {"T1", "T2"}, 0, 0, 0, 0, 0},
        {"/sta /st T3", 0, {}, 2, {"T3"}, 0, 0, 0, 0, 0},
        {"/r /? /rfa", 2, {}, 0, {}, 0, 1, 0, 0, 0},
        {"/help", 0, {}, 0, {}, 0, 1, 0, 0, 0},
        {"/rl /sl /onm /ms", 0, {}, 0, {}, 1, 0, 1, 1, 1},
        {"-multisend /rfa", 2, {}, 0, {}, 0, 0, 0, 0, 0},  // "/-multisend" is ignored
        {"/rfa -multisend", 2, {}, 0, {}, 0, 0, 0, 0, 0},  // an ignored argument
        {"/r\t/ms", 0, {}, 0, {}, 1, 0, 0, 0, 0},  // a tab is no separator: "/r\t" is unknown
        {"/rf A -multisend", 3, {"A -multisend"}, 0, {}, 0, 0, 0, 0, 0},
    };
    // SCOPED_TRACE puts the command line into each failure message, so a broken case is named by
    // its line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const RunnerOptions o = S_CheckCommandLine(c.line);
        EXPECT_EQ(o.glngReceiveMode, c.receive);
        EXPECT_EQ(o.gstrFormats, c.formats);
        EXPECT_EQ(o.glngSendMode, c.send);
        EXPECT_EQ(o.gstrTemplates, c.templates);
        EXPECT_EQ(o.gbytMessage, c.ms);
        EXPECT_EQ(o.gbytHelp, c.help);
        EXPECT_EQ(o.gbytTracePop3, c.rl);
        EXPECT_EQ(o.gbytTraceSmtp, c.sl);
        EXPECT_EQ(o.gbytOnm, c.onm);
        // Every case leaves the UTF-8 flag at 1 and counts as having options, even a line of
        // unknown ones only, such as "/R /MS /Rfa".
        EXPECT_EQ(o.gbytUtf8, 1);
        EXPECT_FALSE(o.noOptions);
    }
}

// Lines with nothing after any slash hold no option at all, and both modes stay 0.
TEST(RunnerOptions, EmptyOrSlashOnlyCommandLineHasNoOption) {
    for (const char* line : {"", "/", " / /  ", "   "}) {
        SCOPED_TRACE(line);
        const RunnerOptions o = S_CheckCommandLine(line);
        EXPECT_TRUE(o.noOptions);
        EXPECT_EQ(o.glngReceiveMode, 0);
        EXPECT_EQ(o.glngSendMode, 0);
    }
}

TEST(RunnerOptions, SplitKeepsOptionsAndArgumentsTogether) {
    std::vector<std::string> options, arguments;
    // The split trims the blanks around each argument but keeps those inside it, giving "/rf" with
    // "A, B" and then "/ms" with "x". The trailing "/" yields no option.
    S_SplitCommandLine(" /rf  A, B  /ms x /", options, arguments);
    EXPECT_EQ(options, (Names{"/rf", "/ms"}));
    EXPECT_EQ(arguments, (Names{"A, B", "x"}));
}

// Each option part is padded with spaces to 36 bytes, where a half-width katakana is one byte and
// 名 two. For "/rf ﾌｫｰﾏｯﾄ名[,ﾌｫｰﾏｯﾄ名,....]" that is 4 + 6 + 2 + 2 + 6 + 2 + 6 = 28 bytes, plus 8
// spaces.
TEST(RunnerHelp, EightLinesWithTheOptionPartFilledTo36Bytes) {
    const std::string text = helpText();
    std::vector<std::string> lines;
    // Cuts the text at each '\n', and pos moves past that newline for the next line.
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t end = text.find('\n', pos);
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "/rl" + std::string(33, ' ') + "ﾒｰﾙ受信時の詳細なﾛｸﾞを残す");
    EXPECT_EQ(lines[3], "/r" + std::string(34, ' ') + "ﾒｰﾙ受信");
    EXPECT_EQ(lines[5],
              "/rf ﾌｫｰﾏｯﾄ名[,ﾌｫｰﾏｯﾄ名,....]" + std::string(8, ' ') + "ﾒｰﾙ受信＆ﾌｫｰﾏｯﾄ指定仕訳");
    EXPECT_EQ(lines[7],
              "/st ﾃﾝﾌﾟﾚｰﾄ名[,ﾃﾝﾌﾟﾚｰﾄ名,...]" + std::string(7, ' ') + "差込ﾃﾝﾌﾟﾚｰﾄ指定ﾒｰﾙ送信");
    // No help line shows "/?", though the reader takes it as asking for help.
    for (const auto& line : lines) EXPECT_EQ(line.find("/?"), std::string::npos);
}

}  // namespace
}  // namespace orvx::autoexec
