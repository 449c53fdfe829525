/*
 * Tests reading and writing INI-style profile files. readValue looks a key up in a section and
 * gives nullopt when it is absent. getProfileString adds a default and a byte limit on top of that
 * lookup. writeValue creates or rewrites the file. Each test builds its files in a TempDir and
 * checks whole file contents with readFile, so line ends, spacing and encoding are part of what is
 * compared.
 */
#include "platform/settings/profile_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/utf8.h"
#include "support/temp_dir.h"

namespace orvx::platform::settings {
namespace {

using test::readFile;
using test::TempDir;

// The fixture mixes CRLF and LF line ends and has a key before any section. It also repeats a
// section in other case, with padding around names and values and with quoted, half-quoted and
// '='-holding values.
TEST(ProfileRead, PrivateProfileLookupRules) {
    TempDir dir;
    const std::string f = dir.write("p.ini",
                                    "; comment=1\r\n"
                                    "Top=outside\r\n"
                                    "[Orvex4]\r\n"
                                    "  DBPath  =  /data/quenta.db  \r\n"
                                    "dbpath=/second\r\n"
                                    "Empty=\r\n"
                                    "Bare\r\n"
                                    "Quoted=\"  padded \"\r\n"
                                    "Single='x'\r\n"
                                    "OneQuote=\"x\r\n"
                                    "Eq=a=b\r\n"
                                    "[other]\r\n"
                                    "Later=1\n"
                                    "[ORVEX4]\n"
                                    "Later=2\n");
    // want is nullopt when the key must count as absent, and "" when it is present with an empty
    // value; EXPECT_EQ on optionals tells the two apart.
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> want;
    } cases[] = {
        {"Orvex4", "DBPath", "/data/quenta.db"},
        {"orvex4", "DBPATH", "/data/quenta.db"},  // names compare without case, first match wins
        {"Orvex4", "Empty", ""},                  // present but empty: not absent
        {"Orvex4", "Bare", ""},
        {"Orvex4", "Quoted", "  padded "},
        {"Orvex4", "Single", "x"},
        {"Orvex4", "OneQuote", "\"x"},
        {"Orvex4", "Eq", "a=b"},
        {"Orvex4", "Later", std::nullopt},  // only the first [Orvex4] counts
        {"other", "Later", "1"},
        {"Orvex4", "; comment", std::nullopt},
        {"Orvex4", "Top", std::nullopt},
        {"Orvex4", "Missing", std::nullopt},
        {"Nowhere", "DBPath", std::nullopt},
        {"Orvex4", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(readValue(f, c.section, c.key), c.want) << c.key;
    // A file that does not exist reads as absent rather than raising an error.
    EXPECT_EQ(readValue(dir.file("missing.ini"), "Orvex4", "DBPath"), std::nullopt);
}

// The default form strips blanks and a matching pair of quotes, as the Quoted and Single cases
// above show; Exact returns the text after '=' untouched.
TEST(ProfileRead, ExactFormKeepsBlanksAndQuotes) {
    TempDir dir;
    const std::string f = dir.write("r.ini", "[Orvex4]\r\nA= x \r\nB=\"q\"\r\n");
    EXPECT_EQ(readValue(f, "Orvex4", "A", ValueForm::Exact), " x ");
    EXPECT_EQ(readValue(f, "Orvex4", "B", ValueForm::Exact), "\"q\"");
}

// The 1500-byte value comes back as 1023 bytes, so the default size leaves room for one byte
// besides the text.
TEST(ProfileRead, DefaultAndBufferCut) {
    TempDir dir;
    const std::string longValue(1500, 'a');
    const std::string f =
        dir.write("p.ini", "[S]\r\nLong=" + longValue +
                               "\r\nJa=" + toCp932(std::string(600, 'x') + "あいうえお") + "\r\n");
    EXPECT_EQ(getProfileString(f, "S", "Long", ""), std::string(1023, 'a'));
    // Only trailing spaces are trimmed from the default: "dflt  " becomes "dflt", while a lone tab
    // comes back unchanged.
    EXPECT_EQ(getProfileString(f, "S", "Missing", "dflt  "), "dflt");  // trailing blanks go
    EXPECT_EQ(getProfileString(f, "S", "Missing", "\t"), "\t");
    EXPECT_EQ(getProfileString(f, "S", "Missing", ""), "");
    // A cut never splits a double-byte character.
    const std::string ja = getProfileString(f, "S", "Ja", "", 1024);
    EXPECT_EQ(ja, std::string(600, 'x') + "あいうえお");
    // A size of 606 leaves 605 bytes. The 600 x's plus あ and い take 604 code page 932 bytes, and う
    // would need 606, so the cut stops before it.
    EXPECT_EQ(getProfileString(f, "S", "Ja", "", 606), std::string(600, 'x') + "あい");
}

// A lookup that split lines on single bytes would see the trail byte of ゾ as a section end, but
// the whole name must still match.
TEST(ProfileRead, DoubleByteNamesAndValuesWithAsciiTrailBytes) {
    TempDir dir;
    // "ゾ" is 0x83 0x5D in code page 932: its second byte is "]"; "表" ends in "\".
    const std::string f = dir.write("p.ini", toCp932("[ゾーン]\r\n表示=ゾ]表\r\n"));
    // The section and key are given in UTF-8 and matched against code page 932 text in the file.
    EXPECT_EQ(readValue(f, "ゾーン", "表示"), "ゾ]表");
}

// The first write creates the missing folders with mode 0700 and writes CRLF lines. The third
// write names the section in other case, so the key joins the existing [Orvex4] rather than
// opening a second one.
TEST(ProfileWrite, CreatesFileFoldersAndSection) {
    TempDir dir;
    const std::string f = dir.file("a/b/quenta.ini");
    ASSERT_TRUE(writeValue(f, "Orvex4", "DBPath", "/x/y.db"));
    EXPECT_EQ(readFile(f), "[Orvex4]\r\nDBPath=/x/y.db\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_TRUE(writeValue(f, "Other", "K", "v"));
    ASSERT_TRUE(writeValue(f, "orvex4", "LogPath", "/logs/"));
    EXPECT_EQ(readFile(f), "[Orvex4]\r\nDBPath=/x/y.db\r\nLogPath=/logs/\r\n[Other]\r\nK=v\r\n");
}

// Of two keys differing only in case, only the first is replaced: it keeps its own spelling and
// loses the blanks around '='. The new key goes after the section's last key and before the blank
// line. LF ends become CRLF, and the last line, which had no line end, gains one.
TEST(ProfileWrite, ReplacesFirstMatchAndKeepsOtherLines) {
    TempDir dir;
    const std::string other =
        toCp932("; 設定\n[Orvex4]\nwavefile = old\nWaveFile=dup\n\n[Next]\nA=1");
    const std::string f = dir.write("q.ini", other);
    ASSERT_TRUE(writeValue(f, "ORVEX4", "WAVEFILE", "new"));
    ASSERT_TRUE(writeValue(f, "Orvex4", "Added", "2"));
    EXPECT_EQ(readFile(f),
              toCp932("; 設定\r\n[Orvex4]\r\nwavefile=new\r\nWaveFile=dup\r\nAdded=2\r\n"
                      "\r\n[Next]\r\nA=1\r\n"));
    EXPECT_EQ(readValue(f, "Orvex4", "WaveFile"), "new");
}

// CR and LF are removed from the value, so the text cannot start a DBPath line or a [x] section;
// an empty key is refused with false.
TEST(ProfileWrite, LineBreaksCannotAddLines) {
    TempDir dir;
    const std::string f = dir.file("q.ini");
    ASSERT_TRUE(writeValue(f, "Orvex4", "PrevSiwake", "fmt\r\nDBPath=/evil.db\n[x]"));
    EXPECT_EQ(readValue(f, "Orvex4", "DBPath"), std::nullopt);
    EXPECT_EQ(readValue(f, "Orvex4", "PrevSiwake"), "fmtDBPath=/evil.db[x]");
    EXPECT_FALSE(writeValue(f, "Orvex4", "", "v"));
}

TEST(ProfileWrite, FailureLeavesFileAsItWas) {
    // Root passes permission checks, so the folder below could not make the write fail.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    TempDir dir;
    const std::string f = dir.write("ro/q.ini", "[Orvex4]\r\nA=1\r\n");
    ::chmod(dir.file("ro").c_str(), 0500);
    // The folder is read-only, so the write returns false and the file keeps its old content.
    EXPECT_FALSE(writeValue(f, "Orvex4", "A", "2"));
    ::chmod(dir.file("ro").c_str(), 0700);
    EXPECT_EQ(readFile(f), "[Orvex4]\r\nA=1\r\n");
}

// Writing through a symbolic link changes the target file and leaves the link a link.
TEST(ProfileWrite, SymbolicLinkStaysInPlace) {
    TempDir dir;
    const std::string target = dir.write("real.ini", "[Orvex4]\r\n");
    const std::string link = dir.file("link.ini");
    std::filesystem::create_symlink(target, link);
    ASSERT_TRUE(writeValue(link, "Orvex4", "A", "1"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(target), "[Orvex4]\r\nA=1\r\n");
}

// Four processes each write 40 keys to one file, and all 160 must read back, so no write may lose
// another's change.
TEST(ProfileWrite, ConcurrentWritersLoseNothing) {
    TempDir dir;
    const std::string f = dir.file("shared.ini");
    constexpr int kWriters = 4;
    constexpr int kKeys = 40;
    pid_t pids[kWriters];
    for (int w = 0; w < kWriters; ++w) {
        pids[w] = ::fork();
        ASSERT_GE(pids[w], 0);
        if (pids[w] == 0) {
            bool ok = true;
            // The call is placed before && ok so that a failed write does not short-circuit the
            // later writes.
            for (int k = 0; k < kKeys; ++k)
                ok = writeValue(f, "Orvex4", "W" + std::to_string(w) + "K" + std::to_string(k),
                                std::to_string(k)) &&
                     ok;
            ::_exit(ok ? 0 : 1);
        }
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int w = 0; w < kWriters; ++w)
        for (int k = 0; k < kKeys; ++k)
            EXPECT_EQ(readValue(f, "Orvex4", "W" + std::to_string(w) + "K" + std::to_string(k)),
                      std::to_string(k));
    // Besides the file, only its .lock companion may remain in the folder.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_TRUE(e.path().filename() == "shared.ini" || e.path().filename() == "shared.ini.lock")
            << e.path();  // no temporary file left behind
}

// A file that has no code page 932 text stays UTF-8. A code page 932 file stays in code page 932
// while the value fits it. A value it cannot hold (〜 folded, an emoji, 𠮷, the minus sign) makes
// the whole file UTF-8, with its existing lines converted.
TEST(ProfileEncoding, Utf8FileStaysUtf8AndCp932FileStaysCp932WhileItHoldsTheValue) {
    TempDir dir;
    // Characters code page 932 folds together (〜 and ～) or cannot hold.
    const std::string value = "/home/店舗/〜データ/～着信😀.wav";
    // What code page 932 holds: ～, ① and half-width kana.
    const std::string held = "/home/店舗/～着信①ｱ.wav";
    struct Case {
        const char* name;
        std::string before;  // "" : no file yet
        std::string value;
        std::string after;
        std::optional<std::string> dbPath;
    } cases[] = {
        {"a new file is UTF-8", "", value, "[Orvex4]\r\nWaveFile=" + value + "\r\n", std::nullopt},
        {"a file an editor wrote in UTF-8", "[Orvex4]\nDBPath=/home/店舗/〜/q.db\n", value,
         "[Orvex4]\r\nDBPath=/home/店舗/〜/q.db\r\nWaveFile=" + value + "\r\n",
         "/home/店舗/〜/q.db"},
        {"a UTF-8 file with a byte order mark keeps it", "\xEF\xBB\xBF[Orvex4]\r\nA=1\r\n", value,
         "\xEF\xBB\xBF[Orvex4]\r\nA=1\r\nWaveFile=" + value + "\r\n", std::nullopt},
        {"a code page 932 file given what it holds", toCp932("[Orvex4]\r\nDBPath=/店舗/q.db\r\n"),
         held, toCp932("[Orvex4]\r\nDBPath=/店舗/q.db\r\nWaveFile=" + held + "\r\n"), "/店舗/q.db"},
        // A value it cannot hold turns the whole file into UTF-8.
        {"a code page 932 file given what it cannot hold",
         toCp932("[Orvex4]\r\nDBPath=/店舗/q.db\r\n; 注文①\r\n"), value,
         "[Orvex4]\r\nDBPath=/店舗/q.db\r\n; 注文①\r\nWaveFile=" + value + "\r\n", "/店舗/q.db"},
        {"a 𠮷 in a code page 932 file", toCp932("[Orvex4]\r\nSIMEI=髙橋\r\n"), "𠮷田",
         "[Orvex4]\r\nSIMEI=髙橋\r\nWaveFile=𠮷田\r\n", std::nullopt},
        {"a minus sign in a code page 932 file", toCp932("[Orvex4]\r\nA=1\r\n"), "−1",
         "[Orvex4]\r\nA=1\r\nWaveFile=−1\r\n", std::nullopt},
        // A byte order mark before code page 932 bytes: read as code page 932.
        {"code page 932 after a byte order mark",
         "\xEF\xBB\xBF" + toCp932("[Orvex4]\r\nDBPath=/店舗/q.db\r\n"), held,
         "\xEF\xBB\xBF" + toCp932("[Orvex4]\r\nDBPath=/店舗/q.db\r\nWaveFile=" + held + "\r\n"),
         "/店舗/q.db"},
    };
    for (const auto& c : cases) {
        const std::string f = dir.file(std::string(c.name) + ".ini");
        if (!c.before.empty()) dir.write(std::string(c.name) + ".ini", c.before);
        // DBPath is read before and after the write to show that the old text decodes the same
        // across a change of encoding.
        if (c.dbPath) {
            EXPECT_EQ(readValue(f, "Orvex4", "DBPath"), c.dbPath) << c.name;
        }
        ASSERT_TRUE(writeValue(f, "Orvex4", "WaveFile", c.value)) << c.name;
        EXPECT_EQ(readFile(f), c.after) << c.name;
        EXPECT_EQ(readValue(f, "Orvex4", "WaveFile"), c.value) << c.name;
        if (c.dbPath) {
            EXPECT_EQ(readValue(f, "Orvex4", "DBPath"), c.dbPath) << c.name;
        }
    }
}

// The file the settings fuzz target found: a byte order mark, then bytes that
// are no UTF-8. Every value read from it is valid text.
TEST(ProfileEncoding, ByteOrderMarkBeforeBytesThatAreNoUtf8) {
    // The copy keeps the shared test data file from being changed by the write below.
    TempDir dir;
    const std::string f = dir.file("settings.ini");
    std::filesystem::copy_file(
        std::string(ORVX_TESTDATA_DIR) + "/crashes/settings-bom-invalid-utf8.ini", f);
    // Both forms must give a value, and it must be valid UTF-8 even though the bytes after the
    // mark are not.
    for (const auto form : {ValueForm::Profile, ValueForm::Exact}) {
        const auto v = readValue(f, "Orvx", "Key", form);
        ASSERT_TRUE(v.has_value());
        EXPECT_TRUE(orvx::isValidUtf8(*v)) << *v;
    }
    EXPECT_TRUE(orvx::isValidUtf8(getProfileString(f, "Orvx", "Key", "", 64)));
    ASSERT_TRUE(writeValue(f, "Orvx", "Fuzz", "値=1 ①"));
    EXPECT_EQ(readValue(f, "Orvx", "Fuzz", ValueForm::Exact), "値=1 ①");
    EXPECT_TRUE(orvx::isValidUtf8(*readValue(f, "Orvx", "Key", ValueForm::Exact)));
}

// A character code page 932 cannot hold becomes '?' on the way out; an incomplete trailing byte
// becomes '?' on the way back.
TEST(Cp932, ConversionBothWays) {
    EXPECT_EQ(toCp932("①㈱ｱ髙~"), "\x87\x40\x87\x8a\xb1\xfb\xfc~");
    EXPECT_EQ(toCp932("a😀b"), "a?b");
    EXPECT_EQ(fromCp932("\x87\x40\x87\x8a\xb1\xfb\xfc"), "①㈱ｱ髙");
    EXPECT_EQ(fromCp932("a\x81"), "a?");
}

}  // namespace
}  // namespace orvx::platform::settings
