/*
 * Writes files so that a reader sees either the whole old content or the whole new one.
 * replaceFile() makes a temporary beside the target with mkostemps and lets fillNewFile() run the
 * writer, set the mode from fileMode(), sync and close it. It then renames the temporary over the
 * target; writeNewFile() fills a file that must not exist yet in place. Failures come back as an
 * errno in Replaced, and every path that leaves a partial file removes it, thrown exceptions
 * included, which are rethrown.
 */
#include "platform/files/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orvx::platform::files {

mode_t fileMode(const std::string& path, Owner owner) {
    // An operator's existing file keeps all its permission bits, setuid, setgid and sticky
    // included. A new one gets 0666 less the umask, read by setting it to 0 and back: umask 022
    // gives 0644.
    if (owner == Owner::Program) return 0600;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;  // no progress: never loop on it
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool copyAll(int from, int to) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(from, buf, sizeof buf);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (!writeAll(to, std::string_view(buf, static_cast<std::size_t>(n)))) return false;
    }
}

namespace {

// Fills the new file `path` open at `fd`, gives it `mode`, syncs and closes
// it: 0, else the errno of the step that failed. A thrown failure removes
// the file before it goes on.
int fillNewFile(int fd, const std::string& path, mode_t mode, const FileWriter& write) {
    bool ok = false;
    try {
        ok = write(fd) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    } catch (...) {
        ::close(fd);
        ::unlink(path.c_str());
        throw;
    }
    // An errno of 0 after a failure becomes EIO so that it never reads as success. A close failure
    // counts only when every earlier step succeeded, so the first error is the one kept.
    int error = ok ? 0 : (errno != 0 ? errno : EIO);
    if (::close(fd) != 0 && ok) error = errno;
    return error;
}

}  // namespace

Replaced replaceFile(const std::string& path, Owner owner, const FileWriter& write,
                     const std::string& tempTemplate, const std::function<void()>& beforeRename) {
    std::string temp = tempTemplate.empty() ? path + ".XXXXXX" : tempTemplate;
    const std::size_t x = temp.rfind("XXXXXX");
    // The count of characters after the last XXXXXX, which mkostemps leaves as they are:
    // "a.XXXXXX.tmp" gives 4.
    const int kept = x == std::string::npos ? 0 : static_cast<int>(temp.size() - x - 6);
    const int fd = ::mkostemps(temp.data(), kept, O_CLOEXEC);
    if (fd < 0) return {errno, false};
    // The mode comes from the target path, so a replaced operator file keeps the mode it had.
    int error = fillNewFile(fd, temp, fileMode(path, owner), write);
    if (error == 0 && beforeRename) {
        try {
            beforeRename();
        } catch (...) {
            ::unlink(temp.c_str());
            throw;
        }
    }
    if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
    // Covers both a failed fill and a failed rename: the temporary goes, and path keeps its old
    // content.
    if (error != 0) ::unlink(temp.c_str());
    return {error, true};
}

Replaced writeNewFile(const std::string& path, mode_t mode, const FileWriter& write) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return {errno, false};
    const int error = fillNewFile(fd, path, mode, write);
    if (error != 0) ::unlink(path.c_str());
    return {error, true};
}

Replaced replaceFile(const std::string& path, Owner owner, std::string_view bytes,
                     const std::string& tempTemplate) {
    return replaceFile(
        path, owner, [bytes](int fd) { return writeAll(fd, bytes); }, tempTemplate);
}

bool syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    errno = err;
    return ok;
}

}  // namespace orvx::platform::files
