#include "reception/attach_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/paths.h"
#include "platform/files/replace_file.h"
#include "platform/mail/mail_error.h"

namespace orvx::reception {

namespace mail = platform::mail;
namespace fs = std::filesystem;
using platform::files::syncFolder;

namespace {

constexpr const char* kPendingName = kPendingFolderName;
constexpr char kLockName[] = ".lock";

[[noreturn]] void fail(const std::string& path, int err) {
    throw orvx::Error(mail::kErrLocalFile, path + ": " + std::strerror(err));
}

void makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0) return;
    struct stat st {};
    if (errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
    fail(path, errno);
}

// Names of the regular files of a folder (lock file left out).
std::vector<std::string> fileNames(const std::string& dir) {
    std::vector<std::string> out;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return out;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || name == kLockName || name == kPendingName) continue;
        out.push_back(name);
    }
    ::closedir(d);
    return out;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string normal(const std::string& path) {
    return fs::path(orvx::toSlashes(path)).lexically_normal().string();
}

}  // namespace

AttachmentStore::AttachmentStore(const std::string& folder) : folder_(orvx::toSlashes(folder)) {
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
    pending_ = folder_ + "/" + kPendingName;
}

AttachmentStore::~AttachmentStore() {
    if (lockFd_ >= 0) ::close(lockFd_);  // releases the lock
}

void AttachmentStore::open(const ListedFiles& listed) {
    listed_ = listed;
    // A mail's attachment list separates its elements with ";": a folder
    // whose path holds one could never be listed as it is.
    if (folder_.find(';') != std::string::npos)
        throw orvx::Error(mail::kErrLocalFile,
                          "添付ファイルのフォルダー名に「;」は使えません。: " + folder_);
    makeFolder(folder_);
    makeFolder(pending_);
    const std::string lock = pending_ + "/" + kLockName;
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) fail(lock, errno);
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = fd;
    // Every receiving session holds the lock shared; whoever gets it alone
    // knows that files in the pending folder belong to no running session.
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) recover(listed);
    while (::flock(lockFd_, LOCK_SH) != 0)
        if (errno != EINTR) fail(lock, errno);
    next_.clear();
    seedNumbers(folder_);
    seedNumbers(pending_);
}

void AttachmentStore::recover(const ListedFiles& listed) {
    const std::vector<std::string> left = fileNames(pending_);
    if (left.empty()) return;
    std::set<std::string> stored;
    if (listed)
        for (const std::string& p : listed()) stored.insert(normal(p));
    const auto wanted = [&](const std::string& path) {
        return stored.count(normal(path)) && !exists(path);
    };
    for (const std::string& name : left) {
        const std::string from = pending_ + "/" + name;
        const std::string to = folder_ + "/" + name;
        // A name made before stored names were kept free of ";" was listed
        // with "；" in its place: that file is the one its mail lists.
        std::string listedName;
        for (char c : name) listedName += c == ';' ? std::string("；") : std::string(1, c);
        const std::string listedTo = folder_ + "/" + listedName;
        if (wanted(to))
            ::rename(from.c_str(), to.c_str());
        else if (listedName != name && wanted(listedTo))
            ::rename(from.c_str(), listedTo.c_str());
        else
            ::unlink(from.c_str());
    }
    syncFolder(folder_);
    syncFolder(pending_);
}

// Reads "stem(n).ext" names back into their base name and number, so the
// next file of that base name gets a number after every one in use.
void AttachmentStore::seedNumbers(const std::string& dir) {
    for (const std::string& name : fileNames(dir)) {
        const std::size_t dot = name.rfind('.');
        const std::size_t stemEnd = dot != std::string::npos && dot > 0 ? dot : name.size();
        long number = 0;
        std::string base = name;
        if (stemEnd > 2 && name[stemEnd - 1] == ')') {
            const std::size_t open = name.rfind('(', stemEnd - 1);
            if (open != std::string::npos && open + 1 < stemEnd - 1 && stemEnd - 1 - open <= 10 &&
                name.find_first_not_of("0123456789", open + 1) == stemEnd - 1) {
                number = std::stol(name.substr(open + 1, stemEnd - 1 - open - 1));
                base = name.substr(0, open) + name.substr(stemEnd);
            }
        }
        long& next = next_[base];
        if (next <= number) next = number + 1;
    }
}

std::string AttachmentStore::store(const std::string& name, const std::string& bytes) {
    if (lockFd_ < 0) open(listed_);
    std::string base = mail::safeAttachmentName(name);
    if (base.empty()) base = "attachment";
    long& next = next_[base];
    for (;; ++next) {
        const std::string file = mail::numberedFileName(base, next);
        const std::string temp = pending_ + "/" + file;
        const int fd =
            ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            fail(temp, errno);
        }
        // Created in the pending folder first, then checked in the
        // attachment folder: a file another session moves in meanwhile is
        // seen in one of the two places.
        const std::string path = folder_ + "/" + file;
        if (exists(path)) {
            ::close(fd);
            ::unlink(temp.c_str());
            continue;
        }
        bool ok = ::fchmod(fd, 0600) == 0 && platform::files::writeAll(fd, bytes);
        const int err = errno;
        if (::close(fd) != 0) ok = false;
        if (!ok) {
            ::unlink(temp.c_str());
            fail(temp, err);
        }
        ++next;
        unsynced_ = true;
        return path;
    }
}

std::string AttachmentStore::pendingPath(const std::string& path) const {
    return pending_ + "/" + fs::path(path).filename().string();
}

std::string AttachmentStore::readablePath(const std::string& path) const {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? path : pendingPath(path);
}

void AttachmentStore::unstore(const std::string& path) {
    // A file whose mail is committed is never taken back.
    if (stranded_.count(path)) return;
    ::unlink(pendingPath(path).c_str());
}

void AttachmentStore::syncPending() {
    if (!unsynced_) return;
    // One sync of the folder's file system for all files written since the
    // last one (a sync per file costs a disk flush per attachment).
    const int fd = ::open(pending_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail(pending_, errno);
    const bool ok = ::syncfs(fd) == 0 && ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    if (!ok) fail(pending_, err);
    unsynced_ = false;
}

void AttachmentStore::publish(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    syncPending();
    std::string failed;
    int err = 0;
    for (const std::string& p : paths) {
        if (::rename(pendingPath(p).c_str(), p.c_str()) == 0) continue;
        // Left in the pending folder, where the next session moves it in.
        stranded_.insert(p);
        if (failed.empty()) {
            failed = p;
            err = errno;
        }
    }
    syncFolder(folder_);
    if (!failed.empty()) fail(failed, err);
}

void AttachmentStore::discard(const std::vector<std::string>& paths) {
    for (const std::string& p : paths) unstore(p);
}

}  // namespace orvx::reception
