/*
 * Tests the mail printout. Each record is printed through S_PrintOut to a PDF with a Qt printer.
 * The text is read back with the pdftotext tool and split into pages of non-empty lines. The tests
 * check the header lines, the wrapping of long body lines, page breaks with their numbers, that a
 * second print gives the same result, and that a printer that cannot start raises a numbered
 * error. Each test calls app() before it builds a printer.
 */
#include "reception/ui/mail_print.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPrinter>
#include <cstdio>
#include <sstream>

#include "base/error.h"
#include "base/text.h"
#include "core/ui/qt_app.h"
#include "support/temp_dir.h"

namespace orvx::reception::ui {
namespace {

// Callers ignore the returned reference and only call this before they build a QPrinter.
QApplication& app() { return test::qtApp(); }

// Joins n copies of s. An n of zero or less gives an empty string.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The printout as a PDF file, read back by pdftotext: pages of lines.
std::vector<std::vector<std::string>> printToPdf(const PrintRecord& r, const test::TempDir& dir) {
    // The application is obtained first because the printer below is a Qt object.
    app();
    const std::string pdf = dir.file("mail.pdf");
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        S_PrintOut(printer, r);
    }
    // The -enc UTF-8 option makes the output UTF-8, so it compares with the test's literals, and
    // the trailing "-" sends the text to standard output.
    const std::string cmd = "pdftotext -enc UTF-8 '" + pdf + "' -";
    FILE* p = ::popen(cmd.c_str(), "r");
    EXPECT_NE(p, nullptr);
    std::string text;
    char buf[4096];
    // Reads the whole output in chunks of up to 4096 bytes until fread returns 0.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
    // A result of 0 from pclose means pdftotext exited normally with status 0.
    EXPECT_EQ(::pclose(p), 0);
    // The result starts with one page. Each form feed that pdftotext puts after a page opens a new
    // one, and empty lines are dropped, so blank lines of the printout never appear.
    std::vector<std::vector<std::string>> pages(1);
    std::string line;
    for (char c : text) {
        if (c == '\f') {
            if (!line.empty()) pages.back().push_back(line);
            line.clear();
            pages.emplace_back();
        } else if (c == '\n') {
            if (!line.empty()) pages.back().push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // Keeps a last line that has no newline. The loop after it drops empty trailing pages:
    // "A\nB\n\fC\n\f" gives {A,B}, {C}, {} and then two pages.
    if (!line.empty()) pages.back().push_back(line);
    while (!pages.empty() && pages.back().empty()) pages.pop_back();
    return pages;
}

// Page-number lines can carry spacing around the digits, so they are compared after trimBlanks.
std::string trimmed(const std::string& s) { return orvx::trimBlanks(s); }

TEST(MailPrintPdf, HeaderAndWrappedBodyLines) {
    test::TempDir dir;
    const std::string b90 = repeat("0123456789", 9);
    const std::string b91 = repeat("abcdefghij", 9) + "Z";
    // 100 wide characters. The expected lines below show them wrapped as 45, 45 and 10.
    const std::string wide = repeat("あいうえおかきくけこ", 10);
    // 89 single-byte characters followed by wide ones. The first wide character does not fit
    // beside the 89 and moves to the next line.
    const std::string mixed = std::string(89, 'x') + "注文確認";
    // The expected lines show the field order: To, From, Subject, Body, attachment list, date. The
    // body uses CR LF breaks and ends in blank lines.
    PrintRecord r{"受付 <shop@example.jp>",
                  "山田 <yamada@example.jp>",
                  "ご注文ありがとうございます",
                  b90 + "\r\n" + b91 + "\r\n" + wide + "\r\n" + mixed + "\r\n\r\nend\r\n\r\n",
                  "",
                  "2026/03/01 10:00:00"};
    const auto pages = printToPdf(r, dir);
    ASSERT_EQ(pages.size(), 1u);
    const auto& lines = pages[0];
    auto has = [&](const std::string& s) {
        return std::find(lines.begin(), lines.end(), s) != lines.end();
    };
    EXPECT_TRUE(has("To: 受付 <shop@example.jp>"));
    EXPECT_TRUE(has("From: 山田 <yamada@example.jp>"));
    EXPECT_TRUE(has("Date: 2026/03/01 10:00:00"));
    EXPECT_TRUE(has("Subject: ご注文ありがとうございます"));
    // With an empty attachment list, the label still prints on a line of its own.
    EXPECT_TRUE(has("Attached:"));
    EXPECT_TRUE(has(b90));                      // 90 bytes: one line
    EXPECT_TRUE(has(repeat("abcdefghij", 9)));  // 91 bytes: 90 and 1
    EXPECT_TRUE(has("Z"));
    EXPECT_TRUE(has(repeat("あいうえおかきくけこ", 4) + "あいうえお"));  // 45 characters
    EXPECT_TRUE(has("かきくけこ" + repeat("あいうえおかきくけこ", 4)));  // 45 characters
    EXPECT_TRUE(has("あいうえおかきくけこ"));                            // the last 10
    EXPECT_TRUE(has(std::string(89, 'x')));  // the 90th byte begins a character
    EXPECT_TRUE(has("注文確認"));
    EXPECT_TRUE(has("end"));
    EXPECT_TRUE(has("1"));  // the page number
    // The 100-character line must never print unbroken.
    EXPECT_FALSE(has(wide));
}

// The output folder "missing" does not exist, so the printer cannot start, and S_PrintOut must
// throw orvx::Error instead of returning.
TEST(MailPrintPdf, PrinterThatCannotStartIsANumberedError) {
    app();
    test::TempDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir.file("missing/mail.pdf")));
    try {
        S_PrintOut(printer, PrintRecord{"a", "b", "c", "body", "", "2026/03/01 10:00:00"});
        FAIL() << "no error";
    } catch (const orvx::Error& e) {
        EXPECT_EQ(e.number(), kErrPrintStart);
        EXPECT_STREQ(e.what(), "印刷を開始できませんでした。");
    }
}

TEST(MailPrintPdf, PageBreaksAndNumbers) {
    test::TempDir dir;
    // The fifth field is the attachment list. It must appear on the first page after "Attached: ".
    PrintRecord r{"a", "b", "c", "", "x.pdf; y.xls", "2026/03/01 10:00:00"};
    for (int i = 1; i <= 200; ++i) {
        char line[16];
        // "L%03d" gives four characters for 1 to 200, which fit the 16-byte buffer with room to
        // spare.
        std::snprintf(line, sizeof line, "L%03d", i);
        r.Body += std::string(line) + "\r\n";
    }
    const auto pages = printToPdf(r, dir);
    ASSERT_GE(pages.size(), 3u);
    std::vector<int> perPage;
    std::vector<std::string> order;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        int n = 0;
        bool numbered = false;
        for (const std::string& l : pages[p]) {
            // Only body lines are exactly four characters long and start with 'L', so header lines
            // such as "Attached: ..." are not counted.
            if (l.size() == 4 && l[0] == 'L') {
                ++n;
                order.push_back(l);
            }
            // A page counts as numbered when one of its lines, once trimmed, is its 1-based index.
            if (trimmed(l) == std::to_string(p + 1)) numbered = true;
        }
        perPage.push_back(n);
        EXPECT_TRUE(numbered) << "page " << p + 1;
    }
    // Every body line once, in order; the first page loses the header block
    // and its gap (7 lines) against the further full pages.
    ASSERT_EQ(order.size(), 200u);
    EXPECT_EQ(order.front(), "L001");
    EXPECT_EQ(order.back(), "L200");
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(perPage[1], perPage[0] + 7);
    // Every page from the second up to, but not including, the last holds as many body lines as
    // the second. The last page may be partly filled.
    for (std::size_t p = 1; p + 1 < perPage.size(); ++p) EXPECT_EQ(perPage[p], perPage[1]);
    EXPECT_NE(std::find(pages[0].begin(), pages[0].end(), "Attached: x.pdf; y.xls"),
              pages[0].end());

    // The same mail printed again breaks its pages the same way.
    test::TempDir again;
    // A second print into a fresh folder must give identical pages, breaks included.
    EXPECT_EQ(printToPdf(r, again), pages);
}

}  // namespace
}  // namespace orvx::reception::ui
