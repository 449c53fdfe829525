#pragma once
// The layout of a printed mail, without any drawing: a header block (To,
// From, Date, Subject, Attached), the body wrapped at 90 bytes of code page
// 932 without splitting a double-byte character, and on every page a rule
// and the page number at the foot. The printer glue draws what this builds.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvx::reception {

// Error numbers of printing (orvx::Error).
enum : int {
    kErrPrintStart = 35001,  // the printer (or PDF file) cannot be started
    kErrPrintPage = 35002,   // the printer refused a further page
};

// What is printed of one mail.
struct PrintRecord {
    std::string To;
    std::string From;
    std::string Subject;
    std::string Body;
    std::string Attached;
    std::string Date;
};

// The measures of the page in the printer's units.
struct PageMetrics {
    std::int32_t pageWidth = 0;   // printable width
    std::int32_t pageHeight = 0;  // printable height
    double leftOffset = 0;        // printable area from the paper's left edge
    double topOffset = 0;         // printable area from the paper's top edge
    std::int32_t lineHeight = 0;  // height of "A" in the print font
    std::int32_t indent = 0;      // left margin of the text past the left offset
    std::int32_t blanks20 = 0;    // width of 20 blanks in the print font
};

// One thing drawn on a page: a text whose top-left corner is (x, y), or a
// rule from (x, y) to (x2, y).
struct PrintItem {
    enum class Kind { Text, Rule };
    Kind kind = Kind::Text;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t x2 = 0;
    std::string text;
    bool operator==(const PrintItem&) const = default;
};

struct PrintedPage {
    std::vector<PrintItem> items;
    bool operator==(const PrintedPage&) const = default;
};

// The kind of the byte at 1-based position `pos` of the text's code page
// 932 form: 0 single byte, 1 half-width katakana as the first byte, 2 first
// byte of a double-byte character, 3 its second byte, 4 other. An empty
// text or a position past the end gives 0.
std::int16_t F_Check_MultiByteChar(std::string_view text, std::int32_t pos);

// Pieces of a line longer than 90 bytes: 90 bytes each, 89 where the 90th
// byte would begin a double-byte character; the last piece is the rest.
std::vector<std::string> S_SplitLine(std::string_view line);

// The body's lines (split at line ends), without empty lines at its end.
std::vector<std::string> bodyLines(std::string_view body);

// The display names of an attachment list joined by "; " ("" for none).
std::string attachedText(std::string_view attach);

// Whole lines of the page height, less 5 (the foot and its margin).
std::int32_t linesPerPage(const PageMetrics& m);

// The page number as printed: right-aligned in 10 characters.
std::string pageNumberText(std::int32_t number);

// The whole printout of one mail, page by page.
std::vector<PrintedPage> S_PrintBody(const PrintRecord& record, const PageMetrics& metrics);

// The installed printer whose upper-cased name ends with the upper-cased
// `name` (the first one), "" when none does.
std::string F_FindPrinter(const std::vector<std::string>& installed, std::string_view name);

}  // namespace orvx::reception
