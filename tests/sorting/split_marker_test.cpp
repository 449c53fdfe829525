/*
 * Checks how SortingEngine decodes a stored separator code, how its per-run and per-mail resets
 * behave, and core's operator text table. F_GetSplitMarker maps a code to the label or separator
 * text a run uses and sets the marker, same-line, free-layout and Yahoo flags without touching the
 * stored code. prepareRun stores that decoded value back; beforeMail and startLayouts then act on
 * the decoded form for each mail and each run.
 */
#include <gtest/gtest.h>

#include "core/condition.h"
#include "sorting/engine.h"

namespace orvx::sorting {
namespace {

TEST(SplitMarker, CodesGiveLabelsAndFlags) {
    struct Case {
        const char* code;
        const char* result;
        int marker, sameLine, freeLayout, yahoo;
    } cases[] = {
        {"1", "--- 項目名 ---", 1, 0, 0, 0},
        {"1C", "--- 項目名 ---", 1, 1, 0, 0},
        {"2", "<項目名>", 1, 0, 0, 0},
        {"3C", "[項目名]", 1, 1, 0, 0},
        {"4", "(項目名)", 1, 0, 0, 0},
        {"5", "[[ 項目名 ]]", 1, 0, 0, 0},
        {"6C", "------ 項目名 ------", 1, 1, 0, 0},
        {"7", "【項目名】", 1, 0, 0, 0},
        {"9", "\t", 0, 0, 0, 0},
        {"99", "Decode", 0, 0, 0, 0},
        {"999", "", 0, 0, 0, 0},
        {"10", "楽天注文", 1, 1, 0, 0},
        {"10C", "楽天注文", 1, 1, 0, 0},
        {"11", "ユニカート", 1, 0, 0, 0},
        {"11C", "ユニカート", 1, 0, 0, 0},  // the trailing C does not keep same-line
        {"12", "12", 0, 0, 1, 0},
        {"12C", "12C", 0, 1, 0, 0},  // not the free layout: a literal separator
        {"9C", "9C", 0, 1, 0, 0},
        {"99C", "99C", 0, 1, 0, 0},
        {"999C", "999C", 0, 1, 0, 0},
        {"13", "Yahoo注文", 0, 1, 0, 1},
        {"13C", "Yahoo注文", 0, 1, 0, 1},
        {"：", "：", 0, 0, 0, 0},
        {"", "", 0, 0, 0, 0},
    };
    // A trailing C turns on same-line for marker codes 1 to 7 but not for 11. Codes 10 and 13 are
    // same-line with or without it, and 9C, 99C, 999C and 12C become literal separators.
    for (const auto& c : cases) {
        SortingEngine e;
        e.bytMarkerStyle = 1;  // stale flags of an earlier format are replaced
        e.bytYahoo = 1;
        e.fmt.strSplit_char = c.code;
        EXPECT_EQ(e.F_GetSplitMarker(), c.result) << c.code;
        EXPECT_EQ(e.fmt.strSplit_char, c.code) << "the code itself is left alone";
        EXPECT_EQ(e.bytMarkerStyle, c.marker) << c.code;
        EXPECT_EQ(e.bytSameLine, c.sameLine) << c.code;
        EXPECT_EQ(e.bytFreeLayout, c.freeLayout) << c.code;
        EXPECT_EQ(e.bytYahoo, c.yahoo) << c.code;
    }
}

TEST(OperatorText, TranslatesBothWays) {
    const char* pairs[][2] = {{"=", "同じ"},     {"!", "でない"}, {"*", "含む"},
                              {"^", "含まない"}, {"]", "以上"},   {"[", "以下"}};
    // With 0 a symbol code maps to its label, and with 1 a label maps back to its code. Anything
    // outside the six pairs, including empty text or the other direction's form, gives empty text.
    for (const auto& p : pairs) {
        EXPECT_EQ(core::F_OperatorText(0, p[0]), p[1]);
        EXPECT_EQ(core::F_OperatorText(1, p[1]), p[0]);
        EXPECT_EQ(core::F_OperatorText(0, p[1]), "") << "a label is no code";
    }
    EXPECT_EQ(core::F_OperatorText(0, ""), "");
    EXPECT_EQ(core::F_OperatorText(1, ""), "");
    EXPECT_EQ(core::F_OperatorText(1, "おなじ"), "");
}

TEST(RunResets, PrepareDecodesTheSeparatorAndClearsRunState) {
    SortingEngine e;
    e.fmt.strSplit_char = "99";
    e.fmt.strKart_item = "<@a@>,<@b@>";
    e.bytFreeLayout = 1;
    e.bytSameLine = 1;
    e.lngSiwakeCount = 7;
    e.intRepeatMax = 3;
    e.bytSiwakeErr = 1;
    bool parsed = false;
    e.hooks.parseKartItem = [&](SortingEngine& en) {
        parsed = en.strKartTemplate == "<@a@>,<@b@>";
        return true;
    };
    // Given a cart template, prepareRun copies it into strKartTemplate before calling
    // parseKartItem, then sets cart mode. It also decodes 99 to Decode, clears the counters and
    // the error flag, asks for a header and stores the line-break replacement.
    EXPECT_TRUE(e.prepareRun("|"));
    EXPECT_TRUE(parsed);
    EXPECT_EQ(e.fmt.strSplit_char, "Decode");
    EXPECT_EQ(e.bytKartMode, 1);
    EXPECT_EQ(e.bytFreeLayout, 0);
    EXPECT_EQ(e.bytSameLine, 0);
    EXPECT_EQ(e.bytNeedHeader, 1);
    EXPECT_EQ(e.lngSiwakeCount, 0);
    EXPECT_EQ(e.intRepeatMax, 0);
    EXPECT_EQ(e.bytSiwakeErr, 0);
    EXPECT_EQ(e.strCrlfReplace, "|");

    e.fmt.outputTarget = OutputTarget::Workbook;
    e.lngXlsRow = 4;
    e.udtRepeat.push_back({"商品名", 2, 1, 0});
    e.bytSkip = 1;
    // For workbook output beforeMail(true) sets the separator to "=" with length 1, clears
    // bytSkip, leaves no last repeat (-1) and moves the row on by one, 4 to 5.
    e.beforeMail(true);
    EXPECT_EQ(e.fmt.strSplit_char, "=");
    EXPECT_EQ(e.intSepLen, 1);
    EXPECT_EQ(e.bytSkip, 0);
    EXPECT_EQ(e.lngRepeatLast(), -1);
    EXPECT_EQ(e.lngXlsRow, 5);
}

TEST(RunResets, StartLayoutsRunsTheLayoutStartOfItsCode) {
    for (const char* code : {"10", "楽天注文"}) {
        SortingEngine e;
        e.bytRakuten = 1;
        int rakuten = 0, unikart = 0;
        e.hooks.rakutenInit = [&](SortingEngine& en) {
            ++rakuten;
            en.bytRakuten = 1;
        };
        e.hooks.unikartInit = [&](SortingEngine&) { ++unikart; };
        e.fmt.strSplit_char = code;
        // Decoding first, as prepareRun does, lets startLayouts see the same value for the code 10
        // and for its label.
        e.fmt.strSplit_char = e.F_GetSplitMarker();
        e.startLayouts();
        EXPECT_EQ(rakuten, 1) << code;
        EXPECT_EQ(unikart, 0);
        EXPECT_EQ(e.bytSameLine, 1);
    }
    SortingEngine e;
    e.bytRakuten = 1;
    e.fmt.strSplit_char = "3";
    e.fmt.strSplit_char = e.F_GetSplitMarker();
    // For any other code startLayouts calls no Rakuten hook and clears a bytRakuten left from
    // before.
    e.startLayouts();
    EXPECT_EQ(e.bytRakuten, 0) << "the Rakuten flag of an earlier run is cleared";
}

}  // namespace
}  // namespace orvx::sorting
