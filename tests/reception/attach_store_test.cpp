/*
 * Tests AttachmentStore, which writes each received attachment into a pending folder and later
 * moves it into the attachment folder (publish) or deletes it (discard). store returns the final
 * path at once, choosing a free name by putting "(n)" before the last extension, with n one past
 * the highest number already in use. open must come before storing; its callback gives the paths
 * that committed mails list, and open uses it to move in or remove files an earlier session left
 * pending, unless another session still holds the folder.
 */
#include "reception/attach_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/error.h"
#include "support/temp_dir.h"

namespace orvx::reception {
namespace {

namespace fs = std::filesystem;

// Skips the .lock file so only attachment files are compared.
std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file() && e.path().filename() != ".lock")
            out.insert(e.path().filename().string());
    return out;
}

TEST(AttachmentStore, FilesAppearOnlyWhenPublishedUnderTheNextFreeNumber) {
    test::TempDir dir;
    const std::string folder = dir.file("att");
    fs::create_directory(folder);
    // a.txt, a(1).txt and a(7).txt make 7 the highest number for a.txt, so the next is 8;
    // "(2).txt" has a different base and does not count.
    for (const char* name : {"a.txt", "a(1).txt", "a(7).txt", "b.tar.gz", "(2).txt"})
        dir.write(std::string("att/") + name, "old");
    // A trailing slash on the folder gives no doubled slash in the returned paths.
    AttachmentStore store(folder + "/");
    store.open({});

    const std::string a = store.store("a.txt", "new a");
    // Path parts are dropped, and the number goes before the last extension only: b.tar.gz exists,
    // so b.tar(1).gz.
    const std::string b = store.store("../../b.tar.gz", "new b");
    // An empty name becomes "attachment".
    const std::string c = store.store("", "no name");
    EXPECT_EQ(a, folder + "/a(8).txt");  // after the highest number in use
    EXPECT_EQ(b, folder + "/b.tar(1).gz");
    EXPECT_EQ(c, folder + "/attachment");
    // Pending until their mail is committed.
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(namesIn(store.pendingFolder()),
              (std::set<std::string>{"a(8).txt", "b.tar(1).gz", "attachment"}));
    store.publish({a, b});
    store.discard({c});
    EXPECT_EQ(test::readFile(a), "new a");
    struct stat st {};
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    // Published files are readable and writable by the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(namesIn(store.pendingFolder()).empty());
    EXPECT_FALSE(fs::exists(c));
    // a(8).txt now exists, so numbering goes on to 9.
    EXPECT_EQ(store.store("a.txt", "x"), folder + "/a(9).txt");
}

TEST(AttachmentStore, TenThousandFilesOfOneNameAreNoLimit) {
    test::TempDir dir;
    dir.write("a.png", "");
    // With a(1) to a(10000) present the next is 10001, so the number has no cap.
    for (int k = 1; k <= 10000; ++k) dir.write("a(" + std::to_string(k) + ").png", "");
    AttachmentStore store(dir.str());
    store.open({});
    EXPECT_EQ(store.store("a.png", "x"), dir.str() + "/a(10001).png");
}

TEST(AttachmentStore, FilesOfAKilledSessionAreMovedInWhenListedElseRemoved) {
    test::TempDir dir;
    const std::string folder = dir.file("att");
    {
        // The store goes out of scope without publish or discard, leaving both files pending.
        AttachmentStore killed(folder);
        killed.open({});
        killed.store("kept.txt", "kept");
        killed.store("lost.txt", "lost");
    }  // never published: as a process killed after its commit leaves them
    AttachmentStore next(folder);
    int asked = 0;
    // The callback is called once; kept.txt is listed and moved in, lost.txt is not and is
    // removed, and other.txt is listed but was never pending, so nothing happens for it.
    next.open([&] {
        ++asked;
        return std::set<std::string>{folder + "/kept.txt", folder + "/other.txt"};
    });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"kept.txt"});
    EXPECT_EQ(test::readFile(folder + "/kept.txt"), "kept");
    EXPECT_TRUE(namesIn(next.pendingFolder()).empty());

    // While a session holds the folder, another one leaves its files alone.
    next.store("busy.txt", "b");
    // Opening while next still holds the folder leaves next's pending file alone, and the
    // numbering counts pending names too, so busy.txt becomes busy(1).txt.
    AttachmentStore other(folder);
    other.open([] { return std::set<std::string>{}; });
    EXPECT_EQ(namesIn(next.pendingFolder()), std::set<std::string>{"busy.txt"});
    // ... and never takes a name that is pending there.
    EXPECT_EQ(other.store("busy.txt", "c"), folder + "/busy(1).txt");
}

// A pending file whose name still holds ";" (made before stored names were
// kept free of it) is moved in under the name its mail lists.
TEST(AttachmentStore, AFileListedWithAFullWidthSemicolonIsMovedInUnderThatName) {
    test::TempDir dir;
    const std::string folder = dir.file("att");
    fs::create_directories(folder + "/.pending");
    // The mail lists the name with a full-width semicolon where the pending file has ";"; that
    // file is moved in under the listed name, while other;x.pdf is unlisted and removed.
    dir.write("att/.pending/mitsumori;2026.pdf", "pdf");
    dir.write("att/.pending/other;x.pdf", "not listed");
    AttachmentStore store(folder);
    store.open([&] { return std::set<std::string>{folder + "/mitsumori；2026.pdf"}; });
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"mitsumori；2026.pdf"});
    EXPECT_EQ(test::readFile(folder + "/mitsumori；2026.pdf"), "pdf");
    EXPECT_TRUE(namesIn(store.pendingFolder()).empty());
}

TEST(AttachmentStore, AFileThatCannotBeMovedInIsAnErrorAndStaysPending) {
    test::TempDir dir;
    const std::string folder = dir.file("att");
    AttachmentStore store(folder);
    store.open({});
    const std::string a = store.store("a.pdf", "a");
    // A directory at the final path makes publish throw; after unstore the file is still in the
    // pending folder.
    fs::create_directory(a);  // the place it should take is taken
    EXPECT_THROW(store.publish({a}), orvx::Error);
    store.unstore(a);  // its mail is committed: the file is kept
    EXPECT_EQ(namesIn(store.pendingFolder()), std::set<std::string>{"a.pdf"});
}

TEST(AttachmentStore, AFolderWhosePathHoldsASemicolonIsRefused) {
    test::TempDir dir;
    // A ";" in the folder path would break the ";"-separated ATTACH list, so open and store both
    // throw and the folder is never created.
    AttachmentStore store(dir.file("a;b"));
    EXPECT_THROW(store.open({}), orvx::Error);
    EXPECT_THROW(store.store("x.txt", "x"), orvx::Error);
    EXPECT_FALSE(fs::exists(dir.file("a;b")));
}

}  // namespace
}  // namespace orvx::reception
