/*
 * Checks the print layout helpers with fixed inputs: how a byte at a 1-based position is
 * classified, 90-byte line wrapping that keeps each character whole, splitting a body into lines,
 * formatting attachment names and page numbers, and finding a printer by name. The last test
 * builds pages from one mail with set metrics. It checks how lines are spread over pages, where
 * each item is placed, and that the same input gives the same pages again.
 */
#include "reception/print_layout.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace orvx::reception {
namespace {

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Positions are 1-based, and a position past the end gives 0. A two-byte character gives 2 at its
// first byte and 3 at its second, and "ｱあ" gives 2 at position 2, so ｱ takes a single byte here.
TEST(PrintLayout, ByteKinds) {
    struct Case {
        const char* text;
        int pos;
        int kind;
    } cases[] = {
        {"", 1, 0},    {"abc", 4, 0},  {"abc", 2, 0},  {"ｱ", 1, 1},   {"aｱ", 2, 0},
        {"あ", 1, 2},  {"あ", 2, 3},   {"表", 2, 3},   {"a表", 2, 2}, {"a\t", 2, 4},
        {"ｱあ", 2, 2}, {"あい", 3, 2}, {"\x7f", 1, 4},
    };
    for (const auto& c : cases) EXPECT_EQ(F_Check_MultiByteChar(c.text, c.pos), c.kind) << c.text;
}

TEST(PrintLayout, WrapsAtNinetyBytesWithoutSplittingACharacter) {
    struct Case {
        std::string line;
        std::vector<std::int64_t> bytes;
    } cases[] = {
        {std::string(90, 'a'), {90}},      {std::string(91, 'a'), {90, 1}},
        {repeat("あ", 100), {90, 90, 20}}, {std::string(89, 'a') + repeat("あ", 3), {89, 6}},
        {repeat("ｱ", 181), {90, 90, 1}},
    };
    // Joining the pieces must give back the line unchanged. With 89 'a' followed by three あ, the
    // first あ would cross byte 90, so it moves whole to the next piece: 89, then 6.
    for (const auto& c : cases) {
        std::vector<std::int64_t> got;
        std::string joined;
        for (const std::string& piece : S_SplitLine(c.line)) {
            got.push_back(orvx::F_LenB(piece));
            joined += piece;
        }
        EXPECT_EQ(got, c.bytes) << c.line;
        EXPECT_EQ(joined, c.line);
    }
}

TEST(PrintLayout, BodyLinesAndAttachedNames) {
    // Both CR LF and LF split lines; inner blank lines stay, and trailing blank lines are dropped.
    EXPECT_EQ(bodyLines("a\r\n\r\nb\r\n\r\n\r\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(bodyLines("a\nb"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(bodyLines("").empty());
    // The list alternates path and name; only the names are kept, joined by "; ".
    EXPECT_EQ(attachedText("/s/1;a.pdf;/s/2;b.xls"), "a.pdf; b.xls");
    EXPECT_EQ(attachedText(""), "");
    // The page number is right-aligned in ten characters.
    EXPECT_EQ(pageNumberText(3), "         3");
    // The match ignores case and finds the name after the server prefix; no match gives an empty
    // string.
    EXPECT_EQ(F_FindPrinter({"\\\\SERVER\\OFFICE-LASER", "office"}, "Office-Laser"),
              "\\\\SERVER\\OFFICE-LASER");
    EXPECT_EQ(F_FindPrinter({"a"}, "b"), "");
}

// Keeps only text items, in order, and skips rules.
std::vector<std::string> texts(const PrintedPage& page) {
    std::vector<std::string> out;
    for (const PrintItem& i : page.items)
        if (i.kind == PrintItem::Kind::Text) out.push_back(i.text);
    return out;
}

TEST(PrintLayout, PagesHoldTheHeaderAGapAndTheRestOfTheLines) {
    PageMetrics m;
    m.pageWidth = 11000;
    m.lineHeight = 200;
    m.pageHeight = 25 * 200 + 50;  // 20 lines per page
    m.leftOffset = 100;
    m.topOffset = 120;
    m.indent = 500;
    m.blanks20 = 2000;
    ASSERT_EQ(linesPerPage(m), 20);
    PrintRecord r{"to", "from", "件名", "", "", "2026/03/01 10:00:00"};
    for (int i = 1; i <= 40; ++i) r.Body += "line" + std::to_string(i) + "\r\n";
    // Trailing blank lines add no body lines, so 40 lines remain and the third page gets 9.
    r.Body += "\r\n\r\n";
    const auto pages = S_PrintBody(r, m);
    ASSERT_EQ(pages.size(), 3u);
    // Page 1: number, five header lines, then 20 - 8 body lines.
    const auto first = texts(pages[0]);
    ASSERT_EQ(first.size(), 1u + 5 + 12);
    EXPECT_EQ(first[0], "         1");
    EXPECT_EQ(first[1], "To: to");
    EXPECT_EQ(first[5], "Attached: ");
    EXPECT_EQ(first[6], "line1");
    EXPECT_EQ(first.back(), "line12");
    const auto second = texts(pages[1]);
    ASSERT_EQ(second.size(), 1u + 19);
    EXPECT_EQ(second[0], "         2");
    EXPECT_EQ(second[1], "line13");
    EXPECT_EQ(texts(pages[2]).size(), 1u + 40 - 12 - 19);

    // Positions: the header block from the top; the body after two free
    // lines; a new page starts again at the top; the foot is under the last line.
    const PrintItem& to = pages[0].items[2];
    // The x value equals leftOffset plus indent (100 + 500), and the y value equals topOffset plus
    // one lineHeight (120 + 200).
    EXPECT_EQ(to.x, 600);
    EXPECT_EQ(to.y, 320);
    EXPECT_EQ(pages[0].items[6].y, 320 + 4 * 200);            // Attached
    EXPECT_EQ(pages[0].items[7].y, 320 + 4 * 200 + 3 * 200);  // line1
    EXPECT_EQ(pages[1].items[2].y, 320);                      // line13
    // Item 0 is the foot rule, two lines below the twenty-line area and reaching pageWidth minus
    // leftOffset. Item 1 is the page number, set blanks20 in from the right edge and one line
    // lower. The page text starts at item 2.
    EXPECT_EQ(pages[0].items[0].kind, PrintItem::Kind::Rule);
    EXPECT_EQ(pages[0].items[0].y, 22 * 200);
    EXPECT_EQ(pages[0].items[0].x2, 11000 - 100);
    EXPECT_EQ(pages[0].items[1].x, 11000 - 2000);
    EXPECT_EQ(pages[0].items[1].y, 23 * 200);

    // The same mail again gives the same printout.
    EXPECT_EQ(S_PrintBody(r, m), pages);
}

}  // namespace
}  // namespace orvx::reception
