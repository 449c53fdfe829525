/*
 * Tests reading dates and header fields from raw mail text. F_ParseMailDate turns a Date value
 * into "yyyy/mm/dd hh:mm:ss" text or sets a failure flag, F_DateFromReceived applies it to the
 * part of a Received value after its last semicolon, and helpers convert that text to ISO form,
 * day counts and date numbers. F_GetHeaderField finds a field at a line start and unfolds it in
 * the header it is given, and parseRawHeader fills a RawHeader with defaults for missing fields
 * and splits off the body.
 */
#include "reception/header_decoding.h"

#include <gtest/gtest.h>

namespace orvx::reception {
namespace {

TEST(MailDate, ReadsTheCommonForms) {
    struct Case {
        const char* value;
        const char* expected;  // "" = fails
    } cases[] = {
        {"Tue, 3 Feb 2026 9:05:07 +0900", "2026/02/03 09:05:07"},
        {"3 FEB 2026 09:05 GMT", "2026/02/03 09:05:00"},
        {"Tue,  3 Feb 2026 09:05:07 +0900", "2026/02/03 09:05:07"},  // blanks after the comma
        {"Wed, 31 December 2025 23:59:59 -0800", "2025/12/31 23:59:59"},
        {"Mon, 01 Jan 26 00:00:00 +0900", "26/01/01 00:00:00"},  // year kept as written
        {"Sun, 29 Feb 2032 12:00:00 +0900", "2032/02/29 12:00:00"},
        {"3  Feb 2026 09:05:07", ""},             // two blanks leave the month empty
        {"2026-02-03 09:05:07", ""},              // no month name
        {"Tue, 3 Foo 2026 09:05:07 +0900", ""},   // unknown month
        {"Tue, 30 Feb 2026 09:05:07 +0900", ""},  // no such day
        {"Tue, 3 Feb 2026 25:05:07 +0900", ""},   // no such hour
        {"Tue, 3 Feb 2026", ""},                  // no time
        {"", ""},
    };
    // The failure flag is set exactly when the result is empty.
    for (const auto& c : cases) {
        bool failed = false;
        EXPECT_EQ(F_ParseMailDate(c.value, failed), c.expected) << c.value;
        EXPECT_EQ(failed, std::string(c.expected).empty()) << c.value;
    }
}

TEST(MailDate, FromReceivedTakesTheDateAfterTheLastSemicolon) {
    // Only the text after the last semicolon is parsed; a fold before the date is allowed.
    EXPECT_EQ(F_DateFromReceived("from a by b; id x; Tue, 3 Feb 2026 09:05:07 +0900"),
              "2026/02/03 09:05:07");
    EXPECT_EQ(F_DateFromReceived("from a by b;\r\n\t3 Feb 2026 09:05:07 +0900"),
              "2026/02/03 09:05:07");
    EXPECT_EQ(F_DateFromReceived("from a by b"), "");
    EXPECT_EQ(F_DateFromReceived("from a; not a date"), "");
}

TEST(MailDate, DateTextHelpers) {
    EXPECT_EQ(dateTextToIso("2026/02/03 09:05:07"), "2026-02-03 09:05:07");
    // Two-digit years gain a century: 26 becomes 2026 and 99 becomes 1999.
    EXPECT_EQ(dateTextToIso("26/02/03 09:05:07"), "2026-02-03 09:05:07");
    EXPECT_EQ(dateTextToIso("99/02/03 09:05:07"), "1999-02-03 09:05:07");
    // An impossible day gives the empty string.
    EXPECT_EQ(dateTextToIso("2026/02/30 09:05:07"), "");
    const auto now = fromLocal(2026, 3, 1, 0, 30);
    // now is 00:30 on the 1st; 23:59:59 on the 22nd is just over six days back in hours, but seven
    // calendar days.
    EXPECT_EQ(daysSince("2026/02/22 23:59:59", now), 7);  // day boundaries, not hours
    EXPECT_EQ(daysSince("2026/03/01 23:00:00", now), 0);
    EXPECT_EQ(formatDateText(fromLocal(2026, 2, 3, 9, 5, 7)), "2026/02/03 09:05:07");
    // The date as yyyymmdd.
    EXPECT_EQ(dateNumber(now), 20260301);
}

TEST(HeaderField, MatchesNamesAtLineStartsOnly) {
    std::string header = "Reply-To: reply@example.jp\r\nTo: to@example.jp\r\nsubject: Hello\r\n";
    // "To: " does not match inside "Reply-To:", and "Subject: " matches "subject:", so names are
    // matched case-insensitively.
    EXPECT_EQ(F_GetHeaderField(header, "To: "), "to@example.jp");
    EXPECT_EQ(F_GetHeaderField(header, "Subject: "), "Hello");
    EXPECT_EQ(F_GetHeaderField(header, "Cc: "), "");
    std::string first = "To:  a@example.jp  ";  // no line end, outer blanks go
    // Without a line end the value runs to the end of the text.
    EXPECT_EQ(F_GetHeaderField(first, "To: "), "a@example.jp");
}

TEST(HeaderField, JoinsFoldedLinesWithoutABlank) {
    std::string header =
        "Subject: =?ISO-2022-JP?B?GyRCJUYbKEI=?=\r\n =?ISO-2022-JP?B?GyRCJTkbKEI=?=\r\n"
        "\tend\r\nFrom: x\r\n";
    // Continuation lines are joined with their leading blank or tab removed, and the header
    // argument itself is rewritten unfolded.
    EXPECT_EQ(F_GetHeaderField(header, "Subject: "),
              "=?ISO-2022-JP?B?GyRCJUYbKEI=?==?ISO-2022-JP?B?GyRCJTkbKEI=?=end");
    EXPECT_EQ(header,
              "Subject: =?ISO-2022-JP?B?GyRCJUYbKEI=?==?ISO-2022-JP?B?GyRCJTkbKEI=?=end\r\n"
              "From: x\r\n");
}

TEST(HeaderField, AFieldFoldedIntoManyLinesIsJoinedWhole) {
    std::string header = "Subject: a";
    // 100000 continuation lines, each adding one b.
    for (int k = 0; k < 100000; ++k) header += "\r\n\tb";
    header += "\r\nFrom: x\r\n";
    const std::string joined = "a" + std::string(100000, 'b');
    EXPECT_EQ(F_GetHeaderField(header, "Subject: "), joined);
    EXPECT_EQ(header, "Subject: " + joined + "\r\nFrom: x\r\n");
}

TEST(RawHeader, FillsDefaultsAndSearchesTheHeaderOnly) {
    const auto now = fromLocal(2026, 2, 3, 10, 0, 0);
    RawHeader h;
    ASSERT_TRUE(parseRawHeader("From: a@example.jp\r\n\r\nTo: body@example.jp\r\n", now, h));
    EXPECT_EQ(h.from, "a@example.jp");
    // A missing To gives ";Unknown" and a missing Subject "No Subject"; the To line after the
    // blank line is body and is not read.
    EXPECT_EQ(h.to, ";Unknown");
    EXPECT_EQ(h.subject, "No Subject");
    EXPECT_EQ(h.date, "2026/02/03 10:00:00");  // no Date: the current time
    EXPECT_EQ(h.messageId, "");
    EXPECT_EQ(h.body, "To: body@example.jp\r\n");

    ASSERT_TRUE(parseRawHeader(
        "Date: Tue, 3 Feb 2026 09:05:07 +0900\r\nReply-To: r@x\r\nTo: t@x\r\nMessage-ID: <m@x>\r\n"
        "Subject: hi\r\n\r\nline 1\r\nline 2",
        now, h));
    EXPECT_EQ(h.date, "2026/02/03 09:05:07");
    // To is taken from its own field even when Reply-To comes first.
    EXPECT_EQ(h.to, "t@x");
    EXPECT_EQ(h.messageId, "<m@x>");
    EXPECT_EQ(h.body, "line 1\r\nline 2");  // a body without a blank line is kept

    ASSERT_TRUE(parseRawHeader("From: only@x\r\nSubject: s\r\n", now, h));  // no body at all
    EXPECT_EQ(h.subject, "s");
    EXPECT_EQ(h.body, "");
    // Empty input makes parseRawHeader return false.
    EXPECT_FALSE(parseRawHeader("", now, h));
}

}  // namespace
}  // namespace orvx::reception
