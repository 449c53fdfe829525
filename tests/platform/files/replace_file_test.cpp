// Replacing a file whole: the mode each owner gives it, the content that
// lands, and what is left after each kind of failure.
#include "platform/files/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace orvx::platform::files {
namespace {

namespace fs = std::filesystem;
using test::readFile;

// The names in a folder, so a test sees any temporary left behind.
std::vector<std::string> names(const test::TempDir& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path())) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

class Umask {
  public:
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }

  private:
    mode_t old_;
};

TEST(ReplaceFile, TheOwnerDecidesTheMode) {
    const Umask mask(027);
    struct Case {
        Owner owner;
        int before;  // -1: no file yet
        mode_t want;
    } cases[] = {
        {Owner::Operator, -1, 0640},    // new: 0666 less the umask
        {Owner::Operator, 0604, 0604},  // the operator's choice stays
        {Owner::Operator, 0666, 0666},
        {Owner::Program, -1, 0600},
        {Owner::Program, 0644, 0600},  // the program's own files are private
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const std::string path = dir.file("out.csv");
        if (c.before >= 0) {
            dir.write("out.csv", "old");
            ::chmod(path.c_str(), static_cast<mode_t>(c.before));
        }
        EXPECT_EQ(fileMode(path, c.owner), c.want) << c.before;
        ASSERT_TRUE(replaceFile(path, c.owner, "new")) << c.before;
        EXPECT_EQ(readFile(path), "new");
        EXPECT_EQ(modeOf(path), c.want) << c.before;
        EXPECT_EQ(names(dir), std::vector<std::string>{"out.csv"});
    }
}

TEST(ReplaceFile, TheWriterFillsATemporaryNamedByTheTemplate) {
    test::TempDir dir;
    const std::string path = dir.write("book.xlsx", "old");
    std::vector<std::string> during;
    const Replaced r = replaceFile(
        path, Owner::Operator,
        [&](int fd) {
            during = names(dir);
            return writeAll(fd, std::string(100000, 'x'));
        },
        dir.file(".book.xlsx.XXXXXX"));
    ASSERT_TRUE(r);
    ASSERT_EQ(during.size(), 2u);
    EXPECT_EQ(during[0].substr(0, 11), ".book.xlsx.");
    EXPECT_EQ(readFile(path), std::string(100000, 'x'));
    EXPECT_EQ(names(dir), std::vector<std::string>{"book.xlsx"});

    // The six letters may stand inside the name: what follows them stays.
    const std::string csv = dir.write("orders.csv", "old");
    ASSERT_TRUE(replaceFile(
        csv, Owner::Operator,
        [&](int fd) {
            during = names(dir);
            return writeAll(fd, "new");
        },
        dir.file(".~XXXXXX~orders.csv")));
    ASSERT_EQ(during.size(), 3u);
    EXPECT_EQ(during[0].substr(0, 2), ".~");
    EXPECT_EQ(during[0].substr(8), "~orders.csv");
    EXPECT_EQ(readFile(csv), "new");
    EXPECT_EQ(names(dir), (std::vector<std::string>{"book.xlsx", "orders.csv"}));
}

// A new file is written whole under its own name, with the mode given; a
// name already taken is refused and left as it is, and a writer that fails
// or throws leaves no file.
TEST(WriteNewFile, WritesOnlyANewNameAndLeavesNothingOnFailure) {
    test::TempDir dir;
    const std::string path = dir.file("new.csv");
    ASSERT_TRUE(writeNewFile(path, 0640, [](int fd) { return writeAll(fd, "N\r\n"); }));
    EXPECT_EQ(readFile(path), "N\r\n");
    EXPECT_EQ(modeOf(path), 0640u);

    const Replaced taken = writeNewFile(path, 0600, [](int fd) { return writeAll(fd, "X"); });
    EXPECT_EQ(taken.error, EEXIST);
    EXPECT_FALSE(taken.created);
    EXPECT_EQ(readFile(path), "N\r\n");

    const Replaced failed = writeNewFile(dir.file("failed.csv"), 0600, [](int) {
        errno = ENOSPC;
        return false;
    });
    EXPECT_EQ(failed.error, ENOSPC);
    EXPECT_THROW(writeNewFile(dir.file("thrown.csv"), 0600,
                              [](int) -> bool { throw std::runtime_error("writer"); }),
                 std::runtime_error);
    EXPECT_EQ(names(dir), std::vector<std::string>{"new.csv"});
}

TEST(SyncFolder, SaysWhetherTheFolderWasSynced) {
    test::TempDir dir;
    EXPECT_TRUE(syncFolder(dir.str()));
    errno = 0;
    EXPECT_FALSE(syncFolder(dir.file("none")));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(syncFolder(dir.write("file", "x")));
    EXPECT_EQ(errno, ENOTDIR);
}

TEST(ReplaceFile, AFailureLeavesTheOldFileAndNoTemporary) {
    test::TempDir dir;
    const std::string path = dir.write("list.uidl", "old");
    const Replaced failed = replaceFile(path, Owner::Program, [](int) {
        errno = ENOSPC;
        return false;
    });
    EXPECT_EQ(failed.error, ENOSPC);
    EXPECT_TRUE(failed.created);
    EXPECT_THROW(replaceFile(path, Owner::Program,
                             [](int fd) -> bool {
                                 writeAll(fd, "half");
                                 throw std::runtime_error("stopped");
                             }),
                 std::runtime_error);
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(names(dir), std::vector<std::string>{"list.uidl"});

    // A folder in the target's place: the rename fails, the temporary goes.
    fs::create_directory(dir.file("folder"));
    const Replaced overFolder = replaceFile(dir.file("folder"), Owner::Operator, "x");
    EXPECT_EQ(overFolder.error, EISDIR);
    EXPECT_EQ(names(dir), (std::vector<std::string>{"folder", "list.uidl"}));

    // No folder for the temporary: nothing was created.
    const Replaced nowhere = replaceFile(dir.file("none/x.ov4"), Owner::Operator, "x");
    EXPECT_EQ(nowhere.error, ENOENT);
    EXPECT_FALSE(nowhere.created);
}

}  // namespace
}  // namespace orvx::platform::files
