/*
 * Tests the path helpers, each through a table of cases: splitting a path into file and folder,
 * joining a folder and a name, and finding an office lock file beside a file. They also cover
 * normalising existing absolute paths, reading the desktop folder from user-dirs.dirs, shell error
 * texts and spreadsheet column letters. Tests that touch the disk work inside a fresh TempDir, and
 * the desktop test sets HOME and unsets XDG_CONFIG_HOME for its duration.
 */
#include "base/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "core/column_names.h"
#include "support/settings_home.h"
#include "support/temp_dir.h"

namespace orvx::core {
namespace {

// A path without any separator yields neither file nor folder, and a trailing separator leaves an
// empty file name: "/tmp/" gives the folder "/tmp".
TEST(PathParts, FileAndFolderWithBothSeparators) {
    struct Case {
        const char* path;
        const char* file;
        const char* folder;
    } cases[] = {
        {"", "", ""},
        {"name.csv", "", ""},
        {"C:\\data\\out.csv", "out.csv", "C:\\data"},
        {"/home/u/out.csv", "out.csv", "/home/u"},
        {"a\\b/c.csv", "b/c.csv", "a"},  // the last "\" wins even with a "/" after it
        {"/tmp/", "", "/tmp"},
        {"\\", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(F_GetFileName(c.path), c.file) << c.path;
        EXPECT_EQ(F_GetFolderName(c.path), c.folder) << c.path;
    }
}

// Trailing separators of the folder and leading ones of the name, of either kind, are dropped and
// one '/' is put between. So "C:\orvx\log\" with "pop3.csv" gives "C:\orvx\log/pop3.csv", and the
// root "/" stays "/". An empty folder returns the name, and an empty name returns the folder as
// given.
TEST(JoinFolder, OneSeparatorWhateverTheStoredFolderEndsWith) {
    struct Case {
        const char* folder;
        const char* name;
        const char* joined;
    } cases[] = {
        {"/x/attach", "受注.csv", "/x/attach/受注.csv"},
        {"/x/attach/", "受注.csv", "/x/attach/受注.csv"},
        {"/x/attach//", "/受注.csv", "/x/attach/受注.csv"},
        {"C:\\orvx\\log\\", "pop3.csv", "C:\\orvx\\log/pop3.csv"},
        {"/x/attach", "\\sub\\a.csv", "/x/attach/sub\\a.csv"},
        {"/", "a.csv", "/a.csv"},
        {"", "pop3.csv", "pop3.csv"},
        {"/x/attach/", "", "/x/attach/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(joinFolder(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}

// Only files count: a directory and the empty path both give 0.
TEST(FileExists, FilesOnly) {
    test::TempDir dir;
    const std::string f = dir.write("a.txt", "x");
    EXPECT_EQ(F_FileExists(f), 1);
    EXPECT_EQ(F_FileExists(dir.file("missing.txt")), 0);
    EXPECT_EQ(F_FileExists(""), 0);
    EXPECT_EQ(F_FileExists(dir.str()), 0);
}

// Each lock file an office program makes for a file it opened is found
// beside that file, the short form cut by characters; lock files of other
// names are not taken for one.
TEST(OfficeLockFile, EveryFormByCharactersNotBytes) {
    // The lock forms taken are ".~lock.<name>#", and "~$" followed by either the whole name or the
    // name less its first two characters. For example, "orders.xlsx" gives "~$ders.xlsx" and
    // "a顧客名簿.xlsx" gives "~$客名簿.xlsx".
    struct Case {
        const char* file;
        const char* lock;  // "" : none of the locks below is this file's
    } cases[] = {
        {"orders.xlsx", ".~lock.orders.xlsx#"},
        {"orders.csv", ".~lock.orders.csv#"},
        {"orders.xlsx", "~$orders.xlsx"},
        {"orders.xlsx", "~$ders.xlsx"},
        {"受注リスト.xlsx", "~$リスト.xlsx"},
        {"顧客名簿一覧.xlsx", "~$名簿一覧.xlsx"},
        {"a顧客名簿.xlsx", "~$客名簿.xlsx"},
        {"お客様一覧2024.xlsx", "~$様一覧2024.xlsx"},
        {"受注リスト.xlsx", ".~lock.受注リスト.xlsx#"},
        {"受注リスト.xlsx", "~$受注リスト.xlsx"},
        // Not this file's: another name, a cut by bytes, a cut of one.
        {"orders.xlsx", ""},
        {"受注リスト.xlsx", ""},
        {"a顧客名簿.xlsx", ""},
        {"ab", ""},
    };
    // Cut by bytes: "受注リスト.xlsx" and "a顧客名簿.xlsx" less two bytes.
    const std::string others[] = {"~$other.xlsx",
                                  ".~lock.other.xlsx#",
                                  std::string("~$\x97") + "注リスト.xlsx",
                                  std::string("~$\xa1\xa7") + "客名簿.xlsx",
                                  "~$顧客名簿.xlsx",
                                  "~$b"};
    // Each case gets a fresh folder holding every decoy. A match must therefore come from the
    // case's own lock, never from another name, a cut by bytes, or a cut of one character.
    for (const auto& c : cases) {
        test::TempDir dir;
        const std::string file = dir.write(c.file, "x");
        for (const std::string& other : others) dir.write(other, "lock");
        // An empty lock marks a case where none of the decoys may be taken.
        if (*c.lock == 0) {
            EXPECT_EQ(officeLockFile(file), std::nullopt) << c.file;
            continue;
        }
        const std::string lock = dir.write(c.lock, "lock");
        EXPECT_EQ(officeLockFile(file), lock) << c.file << " / " << c.lock;
        // Found whether or not the file itself exists (an output not yet made).
        std::filesystem::remove(file);
        EXPECT_EQ(officeLockFile(file), lock) << c.file << " / " << c.lock;
    }
}
// Backslashes become '/', doubled '/' and '.' parts fold away, '..' resolves, and a trailing
// separator is dropped. The result is empty for a relative or empty path, for a wildcard, or when
// any part is missing, even a folder that '..' would step back out of.
TEST(SfnToLfn, NormalisesExistingAbsolutePaths) {
    test::TempDir dir;
    dir.write("sub/f.csv", "x");
    const std::string base = dir.str();
    EXPECT_EQ(F_SfnToLfn(base + "/sub/f.csv"), base + "/sub/f.csv");
    EXPECT_EQ(F_SfnToLfn(base + "/sub/"), base + "/sub");
    EXPECT_EQ(F_SfnToLfn(base + "\\sub\\f.csv"), base + "/sub/f.csv");
    EXPECT_EQ(F_SfnToLfn(base + "//sub/./f.csv"), base + "/sub/f.csv");
    EXPECT_EQ(F_SfnToLfn(base + "/sub/../sub/f.csv"), base + "/sub/f.csv");
    EXPECT_EQ(F_SfnToLfn(base + "/nothere/../sub/f.csv"), "");
    EXPECT_EQ(F_SfnToLfn(base + "/sub/missing.csv"), "");
    EXPECT_EQ(F_SfnToLfn(base + "/sub/*.csv"), "");
    EXPECT_EQ(F_SfnToLfn("sub/f.csv"), "");
    EXPECT_EQ(F_SfnToLfn(""), "");
}

// With XDG_CONFIG_HOME unset, user-dirs.dirs is read from HOME's .config folder, and "$HOME" in
// XDG_DESKTOP_DIR is replaced by HOME. The comment line does not stop the read.
TEST(DesktopPath, FromUserDirsOrEmpty) {
    test::TempDir home;
    std::filesystem::create_directories(home.path() / "Schreibtisch");
    home.write(".config/user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    test::ScopedEnv homeEnv("HOME", home.str());
    test::ScopedEnv configEnv("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(F_GetDesktopPath(), home.str() + "/Schreibtisch");
    std::filesystem::remove_all(home.path() / ".config");
    EXPECT_EQ(F_GetDesktopPath(), "");  // no ~/Desktop either
}

// A code without a text of its own, such as 99, falls back to the unexpected-error text.
TEST(ShellErrors, Texts) {
    EXPECT_EQ(F_ShellErrorText(2), "ファイルが見つかりません。");
    EXPECT_EQ(F_ShellErrorText(31), "ファイルとアプリケーションの関係付けがされていません。");
    EXPECT_EQ(F_ShellErrorText(99), "予期せぬエラーが発生しました。");
}

// Columns count from 1 in base 26 without a zero digit. So 27 is 1·26 + 1, "AA"; 702 is 26·26 +
// 26, "ZZ"; and 16384 is 24·676 + 6·26 + 4, "XFD". 0 gives "". The loop checks that F_ColumnNo
// undoes F_ColumnName for every column up to 16384.
TEST(ColumnNames, BothWaysOverTheWholeSheet) {
    EXPECT_EQ(F_ColumnName(1), "A");
    EXPECT_EQ(F_ColumnName(26), "Z");
    EXPECT_EQ(F_ColumnName(27), "AA");
    EXPECT_EQ(F_ColumnName(702), "ZZ");
    EXPECT_EQ(F_ColumnName(703), "AAA");
    EXPECT_EQ(F_ColumnName(16384), "XFD");
    EXPECT_EQ(F_ColumnName(0), "");
    for (int n = 1; n <= 16384; ++n) ASSERT_EQ(F_ColumnNo(F_ColumnName(n)), n) << n;
}

}  // namespace
}  // namespace orvx::core
