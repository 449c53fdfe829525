/*
 * Dials pppd for the entries of a peers folder and reports how each dial goes. reload() lists the
 * folder's regular, non-hidden files as the phone book. connect() spawns pppd with "call <entry>
 * updetach" and keeps its pid and the read end of a pipe that carries its stdout and stderr.
 * poll() turns that output into Status events and, once it reaps the child, into a Connected or
 * Error event. Other pppd processes for an entry are found by scanning /proc command lines;
 * isActive() and hangUp() use this. One spawned dial at most is tracked, in child_, childEntry_,
 * outFd_ and the pending_, lastLine_ and queue_ buffers, and only poll() or the next connect()
 * reaps it.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dialup/dialup.h"

// Passed to posix_spawn so that pppd inherits this process's environment.
extern char** environ;

namespace orvx::platform::dialup {

namespace fs = std::filesystem;

namespace {

// The part after the last slash, or the whole path when it has none: "/usr/sbin/pppd" gives
// "pppd".
std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The argument list of a running process, empty when it cannot be read or
// the process is a zombie.
std::vector<std::string> processArgs(const std::string& dir) {
    std::ifstream stat(dir + "/stat");
    std::string statLine;
    if (!std::getline(stat, statLine)) return {};
    // The name in stat is in parentheses and may itself hold ')' or spaces, so the last ')' is
    // searched; the state letter follows it after one space, as 'S' in "123 (pppd) S ...".
    const auto close = statLine.rfind(')');
    if (close == std::string::npos || close + 2 >= statLine.size()) return {};
    const char state = statLine[close + 2];
    if (state == 'Z' || state == 'X') return {};
    // A process may end while it is read: its /proc file then fails the
    // read (ESRCH), which the stream buffer raises; such a process has no
    // arguments any more.
    std::string all;
    try {
        std::ifstream in(dir + "/cmdline", std::ios::binary);
        all.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return {};
    }
    std::vector<std::string> args;
    std::string cur;
    // Arguments end with NUL bytes and an empty one still counts: "a\0\0b\0" gives "a", "", "b".
    for (char c : all) {
        if (c == '\0') {
            args.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // Keeps a last argument that has no closing NUL.
    if (!cur.empty()) args.push_back(cur);
    return args;
}

// The real user id of a running process (the user who started it), or -1
// when it cannot be read. pppd is usually set-user-id root: its effective id
// and the owner of its /proc entry are root's, its real id stays the user's.
uid_t realUserOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The first number on the "Uid:" line is the real id; the effective, saved and filesystem
        // ids follow it.
        if (line.rfind("Uid:", 0) != 0) continue;
        std::istringstream ids(line.substr(4));
        long real = -1;
        if (ids >> real) return static_cast<uid_t>(real);
        // A Uid line that does not parse ends the search with -1.
        break;
    }
    return static_cast<uid_t>(-1);
}

// Messages for pppd's documented exit codes.
std::string exitMessage(int code) {
    // Code 0 and codes without a case of their own fall to the general message.
    switch (code) {
        case 2:
            return "pppd の設定に誤りがあります。";
        case 3:
            return "pppd を実行する権限がありません。";
        case 4:
            return "カーネルが PPP に対応していません。";
        case 5:
            return "接続処理が中断されました。";
        case 6:
        case 7:
            return "モデムの回線を開けません。";
        case 8:
            return "ダイヤルに失敗しました。";
        case 10:
            return "接続の確立に失敗しました。";
        case 11:
        case 19:
            return "認証に失敗しました。";
        case 15:
            return "接続先が応答しません。";
        case 16:
            return "モデムが回線を切断しました。";
        default:
            return "接続できませんでした。";
    }
}

}  // namespace

// Loads the phone book at once, so connect() and userName() know the entries before any reload.
PppdPeers::PppdPeers(PppdConfig config) : config_(std::move(config)) { reload(); }

// The pipe is closed first; waitpid then blocks until the signalled pppd has ended.
PppdPeers::~PppdPeers() {
    if (outFd_ >= 0) ::close(outFd_);
    if (child_ > 0) {
        // A dial left under way is ended, not left behind unwatched.
        ::kill(child_, SIGTERM);
        ::waitpid(child_, nullptr, 0);
    }
}

void PppdPeers::reload() {
    // Cleared first, so a folder that cannot be read leaves an empty phone book rather than the
    // old one.
    entries_.clear();
    std::error_code ec;
    for (fs::directory_iterator it(config_.peersFolder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Hidden names and anything that is not a regular file (a folder, a broken link) are left
        // out. Sorting makes the order independent of the folder's.
        if (name.empty() || name[0] == '.') continue;
        std::error_code tec;
        if (!it->is_regular_file(tec)) continue;
        entries_.push_back(name);
    }
    std::sort(entries_.begin(), entries_.end());
}

std::vector<pid_t> PppdPeers::processesOf(const std::string& entry) const {
    std::vector<pid_t> pids;
    // A process counts when an argument is the configured path, or its base name without a folder,
    // followed by "call" and the entry. For "/usr/sbin/pppd" and entry "home", "pppd call home"
    // matches and "/opt/pppd call home" does not.
    const std::string base = baseName(config_.pppdPath);
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        // The dial spawned by this object is skipped, so only other pppd processes are returned.
        if (pid == child_) continue;
        const std::vector<std::string> args = processArgs(it->path().string());
        for (std::size_t i = 0; i + 2 < args.size(); ++i) {
            // The configured program, or the same name found through PATH.
            const bool program = args[i] == config_.pppdPath ||
                                 (args[i].find('/') == std::string::npos && args[i] == base);
            if (program && args[i + 1] == "call" && args[i + 2] == entry) {
                pids.push_back(pid);
                break;
            }
        }
    }
    return pids;
}

// Scans /proc again on each call.
bool PppdPeers::isActive(const std::string& entry) { return !processesOf(entry).empty(); }

std::string PppdPeers::userName(const std::string& entry) {
    // Only a name reload() found in the folder is opened.
    if (std::find(entries_.begin(), entries_.end(), entry) == entries_.end()) return {};
    std::ifstream in(config_.peersFolder + "/" + entry);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        // The first line whose first word is "user" gives the value: the rest of the line, with
        // leading blanks skipped, trailing CR, spaces and tabs cut, and one pair of surrounding
        // quotes removed, so user "dial in" gives dial in.
        if (!(words >> key) || key != "user") continue;
        std::string rest;
        std::getline(words >> std::ws, rest);
        while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ' || rest.back() == '\t'))
            rest.pop_back();
        if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
            rest = rest.substr(1, rest.size() - 2);
        return rest;
    }
    return {};
}

int PppdPeers::connect(const std::string& entry) {
    if (child_ > 0) {
        // A dial that was hung up and no longer read (its caller gave up on
        // it) is collected here once it has ended; only a dial still running
        // refuses the next one.
        if (::waitpid(child_, nullptr, WNOHANG) != child_) return kDialBusy;
        ::close(outFd_);
        outFd_ = -1;
        child_ = -1;
    }
    // Only a name of the phone book goes to pppd.
    if (std::find(entries_.begin(), entries_.end(), entry) == entries_.end()) return kDialNoEntry;
    int fds[2];
    // O_CLOEXEC keeps the pipe ends out of pppd and later children; dup2 clears the flag on the
    // copies made at 1 and 2.
    if (::pipe2(fds, O_CLOEXEC) != 0) return kDialNoEntry;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin comes from /dev/null; stdout and stderr share the pipe, so pppd's messages reach
    // readOutput() in the order written.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    // With updetach, pppd's exit tells how the dial ended: poll() reads an exit with 0 as
    // Connected.
    std::vector<std::string> args{config_.pppdPath, "call", entry, "updetach"};
    std::vector<char*> argv;
    // The pointers point into args, which must outlive the posix_spawn call.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc =
        ::posix_spawn(&pid, config_.pppdPath.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return kDialNoEntry;
    }
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    child_ = pid;
    childEntry_ = entry;
    outFd_ = fds[0];
    // Output from an earlier dial must not reach this one's events.
    pending_.clear();
    lastLine_.clear();
    queue_.clear();
    return kDialStarted;
}

// Reads until read returns 0 or fails (EAGAIN once the pipe is empty) and retries on EINTR. It
// then splits complete lines off pending_: "a\r\nb" gives a Status "a" and leaves "b" pending.
// Empty lines are dropped, and lastLine_ keeps the newest line for an error message.
void PppdPeers::readOutput() {
    if (outFd_ < 0) return;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(outFd_, buf, sizeof buf);
        if (n > 0) {
            pending_.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    std::size_t nl;
    while ((nl = pending_.find('\n')) != std::string::npos) {
        std::string line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        lastLine_ = line;
        queue_.push_back({DialEvent::Kind::Status, line});
    }
}

std::optional<DialEvent> PppdPeers::poll() {
    // Queued events go out first; the child is checked only when the queue is empty.
    if (queue_.empty() && child_ > 0) {
        readOutput();
        if (queue_.empty()) {
            int status = 0;
            const pid_t done = ::waitpid(child_, &status, WNOHANG);
            if (done == child_) {
                // Output is read again after the reap, so lines written just before the exit come
                // ahead of the final event; a last line without a newline is sent as it is.
                readOutput();
                if (!pending_.empty()) {
                    lastLine_ = pending_;
                    queue_.push_back({DialEvent::Kind::Status, pending_});
                    pending_.clear();
                }
                ::close(outFd_);
                outFd_ = -1;
                child_ = -1;
                // An exit with 0 gives Connected. Another exit code gives its message, and death
                // by a signal gives the interrupted message; either is followed by pppd's last
                // line.
                if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                    queue_.push_back({DialEvent::Kind::Connected, {}});
                } else {
                    std::string message = WIFEXITED(status)
                                              ? exitMessage(WEXITSTATUS(status))
                                              : std::string("接続処理が中断されました。");
                    if (!lastLine_.empty()) message += "\n" + lastLine_;
                    queue_.push_back({DialEvent::Kind::Error, message});
                }
            }
        }
    }
    if (queue_.empty()) return std::nullopt;
    DialEvent e = queue_.front();
    // Events leave in the order they were queued.
    queue_.erase(queue_.begin());
    return e;
}

void PppdPeers::hangUp(const std::string& entry) {
    // The spawned dial is signalled directly, as processesOf() skips it. Other pppd processes
    // calling the entry are signalled only when their real user is this process's, so another
    // user's dial is left alone. The child is not reaped here.
    if (child_ > 0 && childEntry_ == entry) ::kill(child_, SIGTERM);
    const uid_t me = ::getuid();
    for (pid_t pid : processesOf(entry))
        if (realUserOf(pid) == me) ::kill(pid, SIGTERM);
}

std::unique_ptr<DialUpBackend> makeDialUpBackend(const PppdConfig& config) {
    std::error_code ec;
    // A peers folder that is missing, not a folder or cannot be checked gives no dial-up at all.
    if (fs::is_directory(config.peersFolder, ec)) return std::make_unique<PppdPeers>(config);
    return std::make_unique<NoDialUp>();
}

}  // namespace orvx::platform::dialup
