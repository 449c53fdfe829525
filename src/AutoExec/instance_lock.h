#pragma once
// One runner at a time: a lock file held (flock) for the length of a run.
// The file lies in the program folder, so there is one lock per
// installation whatever else the environment of a run holds (a cron run and a
// login-shell run of one installation see the same lock). The lock goes with
// the process, so a crashed run never blocks the next one.
#include <string>

namespace orvx::autoexec {

// "<program folder>/Orvx4C.lock".
std::string instanceLockPath();

class InstanceLock {
  public:
    // Tries to take the lock at `path` without waiting.
    explicit InstanceLock(const std::string& path = instanceLockPath());
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when another run holds the lock. A lock file that cannot be
    // made at all (for example a program folder not set up yet) does not
    // stop the run: no other run could hold it either.
    bool acquired() const { return acquired_; }

  private:
    int fd_ = -1;
    bool acquired_ = false;
};

}  // namespace orvx::autoexec
