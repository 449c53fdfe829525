/*
 * Tests the reception helpers that read the ATTACH text ("stored;display;stored;display…") and act
 * on the files it lists. The AttachFolder fixture makes three sibling folders, attach, outside and
 * target, in one temporary directory, so each test can put files on both sides of the attachment
 * folder's edge. realFileInside decides which stored paths count: a regular file inside the
 * folder, or inside an earlier folder that holds a .pending folder. Copying, saving, removing and
 * the database-driven kill are each shown refusing the same kinds of path: files outside,
 * symlinks, directories and missing files.
 */
#include "reception/attach_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/schema.h"
#include "platform/mail/mail_error.h"
#include "support/error_of.h"
#include "support/temp_dir.h"

namespace orvx::reception {
namespace {

namespace fs = std::filesystem;
using test::readFile;

TEST(AttachList, PairsAndLookupByDisplayName) {
    // Three pairs, with the second and third sharing the display name b.pdf; the lookups below
    // show the first match wins, so b.pdf gives /a/f2 and not /a/f3.
    const std::string list = "/a/f1;a.pdf;/a/f2;b.pdf;/a/f3;b.pdf";
    const auto pairs = splitAttachList(list);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[1].storedFile, "/a/f2");
    EXPECT_EQ(pairs[1].displayName, "b.pdf");
    EXPECT_TRUE(splitAttachList("").empty());
    // A stored path with nothing after it still makes a pair, with an empty display name.
    EXPECT_EQ(splitAttachList("/a/f1").at(0).displayName, "");

    struct Case {
        const char* name;
        const char* stored;
    } cases[] = {{"a.pdf", "/a/f1"}, {"b.pdf", "/a/f2"}, {"c.pdf", ""}, {"A.PDF", ""}, {"", ""}};
    // Lookup is exact and case-sensitive: A.PDF, an unknown name and the empty name all give the
    // empty string.
    for (const auto& c : cases) EXPECT_EQ(storedFileFor(list, c.name), c.stored) << c.name;
}

struct AttachFolder : ::testing::Test {
    test::TempDir dir;
    std::string folder = dir.file("attach");
    std::string outside = dir.file("outside");
    std::string target = dir.file("target");
    AttachFolder() {
        fs::create_directories(folder);
        fs::create_directories(outside);
        fs::create_directories(target);
    }
    std::string stored(const std::string& name, const std::string& bytes) {
        return dir.write("attach/" + name, bytes);
    }
};

TEST_F(AttachFolder, OnlyRegularFilesInsideTheFolderCount) {
    const std::string inside = stored("f1", "x");
    const std::string secret = dir.write("outside/secret", "s");
    // The link sits inside the folder but points to a file in outside.
    fs::create_symlink(secret, folder + "/link");
    fs::create_directories(folder + "/sub");
    EXPECT_FALSE(realFileInside(inside, folder).empty());
    // Each refused case returns the empty string: a file outside, a symlink in the folder, a path
    // that climbs out with "..", a directory, a missing file, and an empty folder argument.
    EXPECT_EQ(realFileInside(secret, folder), "");
    EXPECT_EQ(realFileInside(folder + "/link", folder), "");
    EXPECT_EQ(realFileInside(folder + "/../outside/secret", folder), "");
    EXPECT_EQ(realFileInside(folder + "/sub", folder), "");
    EXPECT_EQ(realFileInside(folder + "/missing", folder), "");
    EXPECT_EQ(realFileInside(inside, ""), "");
}

// AttachPath changed after mails were stored: their files stay where the
// receive put them (a folder holding its pending folder) and are still
// opened, saved and deleted; other files outside the current folder are not.
TEST_F(AttachFolder, FilesOfAnEarlierAttachmentFolderStillCount) {
    // earlier counts as an old attachment folder because it holds .pending; earlier/sub holds one
    // too but is itself a directory, so it is still refused below.
    fs::create_directories(dir.file("earlier/.pending"));
    const std::string old = dir.write("earlier/f1", "old");
    const std::string secret = dir.write("outside/secret", "s");
    fs::create_symlink(secret, dir.file("earlier/link"));
    fs::create_directories(dir.file("earlier/sub/.pending"));
    // An accepted path comes back unchanged.
    EXPECT_EQ(realFileInside(old, folder), old);
    for (const std::string& refused : {secret, dir.file("earlier/link"), dir.file("earlier/sub"),
                                       dir.file("earlier/.pending")})
        EXPECT_EQ(realFileInside(refused, folder), "") << refused;

    copyAttachment(old, target + "/out.bin", folder);
    EXPECT_EQ(readFile(target + "/out.bin"), "old");
    // Of the three paths only old is deleted, so the count is 1; the symlink in earlier and the
    // file it points to both survive.
    EXPECT_EQ(removeStoredFiles({old, secret, dir.file("earlier/link")}, folder), 1);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(secret));
}

TEST_F(AttachFolder, CopyWritesWholeFileWithoutExecuteBitAndOverwrites) {
    // 200000 bytes, made executable, so the mode check below shows the copy drops every execute
    // bit.
    const std::string src = stored("f1", std::string(200000, 'z'));
    ::chmod(src.c_str(), 0755);
    const std::string to = target + "/out.bin";
    // A target already holding "old" shows the copy overwrites it.
    dir.write("target/out.bin", "old");
    copyAttachment(src, to, folder);
    EXPECT_EQ(readFile(to), std::string(200000, 'z'));
    struct stat st {};
    ASSERT_EQ(::stat(to.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0u);
    // Nothing left beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 1);

    // A stored file outside the folder is refused and the target kept.
    const std::string secret = dir.write("outside/secret", "s");
    // errorOf yields the error the call throws; both a file outside and a missing file give
    // kErrLocalFile.
    EXPECT_EQ(test::errorOf([&] { copyAttachment(secret, to, folder); }),
              platform::mail::kErrLocalFile);
    EXPECT_EQ(test::errorOf([&] { copyAttachment(folder + "/missing", to, folder); }),
              platform::mail::kErrLocalFile);
    // The target still holds the earlier 200000 bytes, so a refused copy does not truncate it.
    EXPECT_EQ(readFile(to), std::string(200000, 'z'));
}

TEST_F(AttachFolder, SaveAllUsesSafeBaseNamesInsideTheTarget) {
    // Display names are cut to their base name: "../../evil.txt" becomes evil.txt and
    // "/etc/passwd" becomes passwd; ".." has no usable base, so the stored name f4 is used.
    const std::vector<AttachEntry> entries = {
        {stored("f1", "one"), "../../evil.txt"},
        {stored("f2", "two"), "/etc/passwd"},
        {stored("f3", "three"), "注文書.pdf"},
        {stored("f4", "four"), ".."},
    };
    // False while none of the entries' target names exists yet; true after the save for the entry
    // whose file was written.
    EXPECT_FALSE(F_FileExistCheck(target, entries));
    saveAttachments(target, entries, folder);
    EXPECT_EQ(readFile(target + "/evil.txt"), "one");
    EXPECT_EQ(readFile(target + "/passwd"), "two");
    EXPECT_EQ(readFile(target + "/注文書.pdf"), "three");
    EXPECT_EQ(readFile(target + "/f4"), "four");  // no usable name: the stored name
    EXPECT_FALSE(fs::exists(dir.file("evil.txt")));
    EXPECT_TRUE(F_FileExistCheck(target, {entries[2]}));

    // A failing entry stops the save; the ones before stay copied.
    fs::remove(target + "/evil.txt");
    // evil.txt was removed first, so finding it again at the end proves this call wrote entries[0]
    // before the missing middle entry threw.
    const std::vector<AttachEntry> broken = {entries[0], {folder + "/gone", "x.txt"}, entries[1]};
    EXPECT_EQ(test::errorOf([&] { saveAttachments(target, broken, folder); }),
              platform::mail::kErrLocalFile);
    EXPECT_EQ(readFile(target + "/evil.txt"), "one");
}

TEST_F(AttachFolder, RemovingPassesOverEverythingButStoredFilesInside) {
    const std::string a = stored("f1", "a");
    const std::string secret = dir.write("outside/secret", "s");
    const std::string other = dir.write("outside/other", "o");
    fs::create_symlink(other, folder + "/link");
    // Of five paths only a is removed; the symlink itself, the file it points to, the missing file
    // and the climbing path are all passed over.
    EXPECT_EQ(removeStoredFiles(
                  {a, secret, folder + "/link", folder + "/missing", folder + "/../outside/secret"},
                  folder),
              1);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(secret));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::is_symlink(folder + "/link"));
}

TEST_F(AttachFolder, KillRemovesExactlyTheMailsStoredFiles) {
    core::createDatabaseFile(dir.file("orvx.db"));
    platform::db::Database db = platform::db::Database::open(dir.file("orvx.db"));
    const std::string f1 = stored("f1", "1"), f2 = stored("f2", "2"), f3 = stored("f3", "3");
    // The doubled quote in the SQL literal stores a single quote, which the key below must match;
    // the first row lists two stored files, the second one.
    db.execute(
        "INSERT INTO MAILDATA (RECV_DATE, FROM_NAME, MESS_ID, MAIL_ID, ATTACH) VALUES "
        "('2026-03-01 10:00:00', 'O''Brien <o@x>', '<1@x>', 'm', ?1), "
        "('2026-03-02 10:00:00', 'b@x', '<2@x>', 'm', ?2)",
        {platform::db::Value(f1 + ";a.pdf;" + f2 + ";b.pdf"), platform::db::Value(f3 + ";c.pdf")});
    const MailKey key{"2026-03-01 10:00:00", "O'Brien <o@x>", "<1@x>"};
    // Only the stored paths are taken from the pairs, in list order.
    EXPECT_EQ(storedFilesOf(db, key), (std::vector<std::string>{f1, f2}));
    // Returns how many files were removed; f3, listed by the other row, stays.
    EXPECT_EQ(S_KillAttachFiles(db, key, folder), 2);
    EXPECT_FALSE(fs::exists(f1));
    EXPECT_FALSE(fs::exists(f2));
    EXPECT_TRUE(fs::exists(f3));
    // The row still lists f1 and f2, but they no longer exist, so nothing is counted.
    EXPECT_EQ(S_KillAttachFiles(db, key, folder), 0);  // already gone: passed over
}

}  // namespace
}  // namespace orvx::reception
