/*
 * Tests the per-login record of server mails already seen, and the POP port lookup. F_UidlFileName
 * builds the record's path from a folder, a server and a login. F_CheckUidl reads that file, gets
 * the server's listing through a UidlFetch callback, fills a list with bare ids and returns the
 * first message number still to fetch. S_SaveUidl writes such a list back. F_GetPortNo reads
 * per-account ports from pop3_port.txt and falls back to 110.
 */
#include "reception/uidl.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/mail/mail_error.h"
#include "support/error_of.h"
#include "support/temp_dir.h"

namespace orvx::reception {
namespace {

// A fake fetch that returns a fixed listing. The reply is captured by copy, so the callback
// outlives the argument.
UidlFetch replyOf(std::string reply) {
    return [reply] { return reply; };
}

// A listing of eight mails in "number id" form, numbered 1 to 8 with ids u1 to u8.
const char* kEightMails = "+OK\r\n1 u1\r\n2 u2\r\n3 u3\r\n4 u4\r\n5 u5\r\n6 u6\r\n7 u7\r\n8 u8\r\n";

TEST(SeenList, FileNameKeepsLoginAndServerInsideTheFolder) {
    // The slash in the login becomes a full-width slash and the backslash in the server becomes a
    // full-width yen sign, so neither adds a folder level. A missing trailing slash is added, ".."
    // stays part of a plain name, and an empty folder gives an empty path.
    EXPECT_EQ(F_UidlFileName("/data/uidl/", "pop\\x", "a/b"), "/data/uidl/a／b@pop￥x.uidl");
    EXPECT_EQ(F_UidlFileName("/data/uidl", "pop", ".."), "/data/uidl/..@pop.uidl");
    EXPECT_EQ(F_UidlFileName("", "pop", "a"), "");
}

// The result is one past the number of the newest listed mail whose id is in the saved file. With
// u1, u3 and u5 saved, the newest seen is 5, so the result is 6. With u8 saved, the result is 9.
// When nothing matches, when the listing is missing or failed, or when the lines have no numbers
// (the number stays 0), the result is 1.
TEST(SeenList, StartsAfterTheNewestServerMailAlreadySeen) {
    test::TempDir dir;
    const std::string folder = dir.str() + "/";
    struct Case {
        const char* saved;  // nullptr: no file
        const char* reply;
        std::int32_t first;
    } cases[] = {
        {"u1\r\nu3\r\nu5\r\n", kEightMails, 6},
        {"u8\r\n", kEightMails, 9},            // everything seen
        {"x1\r\nx2\r\n", kEightMails, 1},      // server dropped the old mail
        {nullptr, kEightMails, 1},             // no file yet
        {"", kEightMails, 1},                  // empty file
        {"u5\r\n", "+OK\r\nu4\r\nu5\r\n", 1},  // lines without numbers keep 0
        {"u3\r\n", "-ERR not supported\r\n", 1},
        {"u3\r\n", "+OK\r\n", 1},
    };
    for (const auto& c : cases) {
        const std::string file = F_UidlFileName(folder, "pop", "me");
        std::filesystem::remove(file);
        if (c.saved) dir.write("me@pop.uidl", c.saved);
        std::vector<std::string> list;
        EXPECT_EQ(F_CheckUidl(folder, "pop", "me", true, replyOf(c.reply), list), c.first)
            << c.reply << " / " << (c.saved ? c.saved : "(none)");
    }
}

// With the fourth argument false, this call returns 0. The list is replaced, not appended to: it
// holds the ids without their numbers and ends with one empty entry, and a failed command leaves
// only that empty entry.
TEST(SeenList, ListHoldsBareIdsAndAFailedCommandGivesOneEmptyEntry) {
    test::TempDir dir;
    std::vector<std::string> list;
    EXPECT_EQ(
        F_CheckUidl(dir.str() + "/", "pop", "me", false, replyOf("+OK\r\n1 u1\r\n2 u2\r\n"), list),
        0);
    EXPECT_EQ(list, (std::vector<std::string>{"u1", "u2", ""}));
    EXPECT_EQ(F_CheckUidl(dir.str() + "/", "pop", "me", true, replyOf("-ERR"), list), 1);
    EXPECT_EQ(list, (std::vector<std::string>{""}));
}

// An empty folder setting means the fetch is never called, the list is left as it was, and the
// result is 1.
TEST(SeenList, EmptyFolderSettingSwitchesEverythingOff) {
    bool asked = false;
    std::vector<std::string> list{"keep"};
    EXPECT_EQ(F_CheckUidl(
                  "", "pop", "me", true,
                  [&] {
                      asked = true;
                      return std::string("+OK\r\n");
                  },
                  list),
              1);
    EXPECT_FALSE(asked);
    EXPECT_EQ(list, (std::vector<std::string>{"keep"}));
    S_SaveUidl("", "pop", "me", list, true);  // writes nothing, raises nothing
}

// Only the last folder level is created when it is missing. With two missing levels, the call
// raises kErrLocalFile.
TEST(SeenList, CreatesOneMissingFolderLevelOnly) {
    test::TempDir dir;
    std::vector<std::string> list;
    EXPECT_EQ(F_CheckUidl(dir.str() + "/uidl/", "pop", "me", true, replyOf("+OK\r\n1 a\r\n"), list),
              1);
    EXPECT_TRUE(std::filesystem::is_directory(dir.str() + "/uidl"));
    EXPECT_EQ(test::errorOf([&] {
                  F_CheckUidl(dir.str() + "/no/such/", "pop", "me", true, replyOf("+OK\r\n"), list);
              }),
              platform::mail::kErrLocalFile);
}

TEST(SeenList, SaveWritesTheWholeListOrItsHandledPart) {
    test::TempDir dir;
    const std::string folder = dir.str() + "/";
    const std::string file = dir.file("me@pop.uidl");
    const std::vector<std::string> list{"u1", "u2", "u3", ""};
    dir.write("me@pop.uidl", "old\r\n");
    std::filesystem::permissions(file, std::filesystem::perms(0644));
    // Passing true writes every entry followed by CR LF, the empty last one included, so the
    // result ends in two CR LF pairs.
    S_SaveUidl(folder, "pop", "me", list, true);
    EXPECT_EQ(test::readFile(file), "u1\r\nu2\r\nu3\r\n\r\n");
    // Replaced whole, readable by the owner only, with no work file left.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0600));
    // Exactly one entry in the folder proves that no temporary file was left beside the record.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);
    // Passing false with 1 writes entries 0 to 1 only: u1 and u2.
    S_SaveUidl(folder, "pop", "me", list, false, 1);
    EXPECT_EQ(test::readFile(file), "u1\r\nu2\r\n");
    S_SaveUidl(folder, "pop", "me", list, false, -1);  // nothing handled: the file stays
    EXPECT_EQ(test::readFile(file), "u1\r\nu2\r\n");
    std::vector<std::string> back;
    // With u2 as the newest saved id among mails 1 to 3, reading back gives 3.
    EXPECT_EQ(
        F_CheckUidl(folder, "pop", "me", true, replyOf("+OK\r\n1 u1\r\n2 u2\r\n3 u3\r\n"), back),
        3);
    // Saving into a folder that does not exist raises kErrLocalFile instead of creating it.
    EXPECT_EQ(test::errorOf([&] { S_SaveUidl(dir.str() + "/missing/", "pop", "me", list, true); }),
              platform::mail::kErrLocalFile);
}

// Each line of the file is "account##port". The name matches without regard to case, so "MAIN"
// finds "Main". A port of 0, a port that is not a number, an unknown account and a line without
// "##" all give 110. "x##y##2110" matches the account "x##y", so the port follows the last
// separator.
TEST(PortFile, PortOfTheAccountOr110) {
    test::TempDir dir;
    EXPECT_EQ(F_GetPortNo(dir.str(), "main"), 110);  // no file
    dir.write("pop3_port.txt",
              "no separator line\r\nMain##995\r\nsub##0\r\nbad##abc\r\nx##y##2110\r\n"
              "\x83\x81\x83\x43\x83\x93##1995\r\n");  // "メイン" in code page 932
    struct Case {
        const char* account;
        std::int32_t port;
    } cases[] = {{"main", 995},  {"MAIN", 995},    {"sub", 110},  {"bad", 110},
                 {"x##y", 2110}, {"メイン", 1995}, {"other", 110}};
    for (const auto& c : cases) EXPECT_EQ(F_GetPortNo(dir.str(), c.account), c.port) << c.account;
}

// A UTF-8 file with LF line ends is read as well as a CP932 one with CR LF line ends.
TEST(PortFile, JapaneseAccountNameSavedAsUtf8) {
    // The file is kept by hand; a Linux editor saves it as UTF-8.
    test::TempDir dir;
    dir.write("pop3_port.txt", "main##995\nサブ店##2110\n本店##0\n");
    EXPECT_EQ(F_GetPortNo(dir.str(), "サブ店"), 2110);
    EXPECT_EQ(F_GetPortNo(dir.str(), "本店"), 110);
    EXPECT_EQ(F_GetPortNo(dir.str(), "main"), 995);
}

}  // namespace
}  // namespace orvx::reception
