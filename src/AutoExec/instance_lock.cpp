/*
 * Keeps the run to one instance with a non-blocking exclusive flock on a file that stays open for
 * the object's lifetime; closing it in the destructor releases the lock.
 */
#include "AutoExec/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "base/folders.h"

namespace orvx::autoexec {

std::string instanceLockPath() { return runFolders().program + "/Orvx4C.lock"; }

InstanceLock::InstanceLock(const std::string& path) {
    // O_NOFOLLOW: a link planted in a shared folder cannot redirect the file.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        acquired_ = true;
        return;
    }
    int rc;
    // flock is retried only when a signal interrupted it.
    do {
        rc = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        acquired_ = true;
    } else {
        // Only EWOULDBLOCK, a lock held elsewhere, means not acquired; any other flock error lets
        // the run go on without holding the lock.
        acquired_ = errno != EWOULDBLOCK;
        ::close(fd_);
        fd_ = -1;
    }
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace orvx::autoexec
