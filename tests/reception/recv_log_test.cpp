/*
 * Tests the receive log. recvLogLine builds one CSV row of account, receive date, sent date,
 * sender, subject and status. RecvLog opens pop3.csv in a given folder and appends rows to it.
 * Fields that hold a comma or a quote are quoted with the quotes doubled, and a CRLF inside the
 * status becomes a tab. Opening a file writes the header line once, with mode 0600, and the rows
 * are stored in code page 932.
 */
#include "reception/recv_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace orvx::reception {
namespace {

TEST(ReceiveLog, LineQuotesFieldsWithCommasOrQuotes) {
    struct Case {
        const char* from;
        const char* subject;
        const char* status;
        const char* line;
    } cases[] = {
        {"a@x", "Hello", "", "acc,2026/02/03 10:00:00,2026/02/03 09:05:07,a@x,Hello,"},
        {"Yamada, Taro <t@x>", "say \"hi\"", "",
         "acc,2026/02/03 10:00:00,2026/02/03 09:05:07,\"Yamada, Taro <t@x>\",\"say \"\"hi\"\"\","},
        {"", "", "3  -ERR no such\r\nmessage",
         "acc,2026/02/03 10:00:00,2026/02/03 09:05:07,,,3  -ERR no such\tmessage"},
        {"", "", "3  a, b", "acc,2026/02/03 10:00:00,2026/02/03 09:05:07,,,\"3  a, b\""},
    };
    // Each case gives the same account and dates, so only the from, subject and status fields vary
    // the expected row.
    for (const auto& c : cases)
        EXPECT_EQ(recvLogLine("acc", "2026/02/03 10:00:00", "2026/02/03 09:05:07", c.from,
                              c.subject, c.status),
                  c.line);
}

// Two logs open the same folder, once without and once with a trailing slash, and both append to
// one file with a single header. The expected bytes are the code page 932 form of the non-ASCII
// account and subject text.
TEST(ReceiveLog, FileGetsAHeaderOnceAndCodePage932Lines) {
    test::TempDir dir;
    const auto t = fromLocal(2026, 2, 3, 10, 0, 0);
    {
        RecvLog log;
        ASSERT_TRUE(log.S_OpenRecvLog(dir.str()));
        log.S_WriteRecvLog("受信", t, "", "", "", "unable to login");
    }
    {
        RecvLog log;
        ASSERT_TRUE(log.S_OpenRecvLog(dir.str() + "/"));
        log.S_WriteRecvLog("a", t, "2026/02/03 09:05:07", "f", "①", "");
    }
    EXPECT_EQ(test::readFile(dir.file("pop3.csv")),
              "Account,Date,SentDate,From,Subject,Status\r\n"
              "\x8e\xf3\x90\x4d,2026/02/03 10:00:00,,,,unable to login\r\n"
              "a,2026/02/03 10:00:00,2026/02/03 09:05:07,f,\x87\x40,\r\n");
    // The log file must be readable and writable by its owner alone.
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("pop3.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // An empty folder or a missing one makes opening fail, and a write through the unopened log
    // must not fail the test.
    RecvLog none;
    EXPECT_FALSE(none.S_OpenRecvLog(""));  // no folder: no log
    none.S_WriteRecvLog("a", t, "", "", "", "x");
    EXPECT_FALSE(none.S_OpenRecvLog(dir.file("missing")));
}

// The header line is on disk as soon as the log is open, so a run killed
// before its first line leaves no file without it; a file left empty gets
// it on the next open.
TEST(ReceiveLog, HeaderLineIsWrittenThroughWhenTheFileIsOpened) {
    const std::string header = "Account,Date,SentDate,From,Subject,Status\r\n";
    for (const bool existing : {false, true}) {
        test::TempDir dir;
        // In the second pass an empty pop3.csv already exists, and the open must still give it the
        // header.
        if (existing) dir.write("pop3.csv", "");
        RecvLog log;
        ASSERT_TRUE(log.S_OpenRecvLog(dir.str()));
        EXPECT_EQ(test::readFile(dir.file("pop3.csv")), header) << existing;
    }
}

}  // namespace
}  // namespace orvx::reception
