/*
 * Runs a scripted TCP peer on the loopback interface for client tests. The builder methods only
 * append steps to steps_. start() binds a listening socket on a kernel-chosen port and hands run()
 * to a worker thread, which accepts connections one at a time and plays the steps in order, moving
 * to a new connection at each Next step. The worker and the test thread share received_ and error_
 * under mutex_, plus the atomic stop_ and done_ flags. steps_ is read without the mutex, so every
 * step is added before start().
 */
#include "support/scripted_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace orvx::test {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Port 0 lets the kernel pick any free port, and getsockname reads back which one it chose into
// port. SO_REUSEADDR allows binding while earlier connections on that port are still winding down.
int listenLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    socklen_t len = sizeof(addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

// tolower is given each byte cast to unsigned char, so bytes above 0x7F (UTF-8 text, for example)
// are never passed as negative values, which tolower does not accept.
bool startsWithNoCase(const std::string& s, const std::string& prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(s[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

}  // namespace

// Takes a kernel-chosen port by binding and listening, then closes the socket at once, so nothing
// is left listening on it.
int freeLoopbackPort() {
    int port = 0;
    const int fd = listenLoopback(port);
    ::close(fd);
    return port;
}

ScriptedServer::ScriptedServer() = default;

// Setting stop_ makes each wait loop in run() and readLine() return within one 20 ms poll or 5 ms
// sleep, so the join does not sit out a long pause or the 30-second read deadline. The listening
// socket is closed only after the join because run() polls it until then.
ScriptedServer::~ScriptedServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) ::close(listenFd_);
}

ScriptedServer& ScriptedServer::send(std::string bytes) {
    steps_.push_back({Step::Send, std::move(bytes)});
    return *this;
}
ScriptedServer& ScriptedServer::expect(std::string prefix) {
    steps_.push_back({Step::Expect, std::move(prefix)});
    return *this;
}
ScriptedServer& ScriptedServer::expectData() {
    steps_.push_back({Step::ExpectData, ""});
    return *this;
}
ScriptedServer& ScriptedServer::pause(int ms) {
    steps_.push_back({Step::Pause, "", ms});
    return *this;
}
ScriptedServer& ScriptedServer::waitForClose(int ms) {
    steps_.push_back({Step::WaitClose, "", ms});
    return *this;
}
ScriptedServer& ScriptedServer::close() {
    steps_.push_back({Step::Close, ""});
    return *this;
}
ScriptedServer& ScriptedServer::nextConnection() {
    steps_.push_back({Step::Next, ""});
    return *this;
}

// port_ is set before the thread starts, so port() is valid as soon as start() returns.
void ScriptedServer::start() {
    listenFd_ = listenLoopback(port_);
    thread_ = std::thread([this] { run(); });
}

// Only polls done_ every 5 ms and does not stop the worker; after a time-out the thread keeps
// running until the destructor sets stop_.
bool ScriptedServer::finish(int ms) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(ms);
    while (!done_ && SteadyClock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done_;
}

std::vector<std::string> ScriptedServer::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::string ScriptedServer::error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

// Only the first error is kept, so a later consequence, such as the connection ending after a
// mismatch, does not hide the cause.
void ScriptedServer::setError(const std::string& e) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (error_.empty()) error_ = e;
}

// Takes one line out of buffer and reads more from fd only while no LF is buffered. Bytes after
// the LF stay in buffer for the next call, which is why run() keeps one buffer per connection. A
// trailing CR is dropped, so "USER x\r\n" and "USER x\n" both give "USER x". Returns false on
// stop_, after 30 seconds without a whole line, or when recv reports close or error.
bool ScriptedServer::readLine(int fd, std::string& buffer, std::string& line) {
    const auto deadline = SteadyClock::now() + std::chrono::seconds(30);
    for (;;) {
        const std::size_t nl = buffer.find('\n');
        if (nl != std::string::npos) {
            line = buffer.substr(0, nl);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            buffer.erase(0, nl + 1);
            return true;
        }
        if (stop_ || SteadyClock::now() > deadline) return false;
        pollfd p{fd, POLLIN, 0};
        // The 20 ms poll lets the loop check stop_ and the deadline regularly instead of blocking
        // in recv; a poll error simply goes round again.
        if (::poll(&p, 1, 20) <= 0) continue;
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

void ScriptedServer::run() {
    std::size_t i = 0;
    // The i == 0 term makes an empty script still accept one connection before it ends.
    while (i < steps_.size() || i == 0) {
        // Accept the next connection.
        int fd = -1;
        // Waits for a client in 20 ms polls so stop_ can end the wait; a failed accept4 just goes
        // back to polling.
        while (!stop_) {
            pollfd p{listenFd_, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) break;
            }
        }
        // fd is still negative here only when stop_ ended the wait before a client came.
        if (fd < 0) break;
        std::string buffer;
        bool open = true;
        for (; i < steps_.size(); ++i) {
            const Step& s = steps_[i];
            // i is moved past the Next step here because the break skips the for loop's own ++i.
            if (s.kind == Step::Next) {
                ++i;
                break;
            }
            // Once the connection is closed or failed, the remaining steps up to the next Next are
            // skipped, not run, so a later connection in the script can still be served.
            if (!open) continue;
            switch (s.kind) {
                case Step::Send:
                    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of
                    // SIGPIPE, which would end the whole test process.
                    if (::send(fd, s.text.data(), s.text.size(), MSG_NOSIGNAL) < 0) open = false;
                    break;
                case Step::Expect: {
                    std::string line;
                    if (!readLine(fd, buffer, line)) {
                        setError("connection ended while expecting " + s.text);
                        open = false;
                        break;
                    }
                    {
                        std::lock_guard<std::mutex> lock(mutex_);
                        // The line is recorded even when it does not match, and a mismatch leaves
                        // the connection open, so the later steps still run.
                        received_.push_back(line);
                    }
                    if (!startsWithNoCase(line, s.text)) {
                        setError("expected " + s.text + " but got " + line);
                    }
                    break;
                }
                case Step::ExpectData: {
                    std::string data, line;
                    bool ended = false;
                    // Lines are joined again with CR LF whatever ending the client used, because
                    // readLine removed it.
                    while (readLine(fd, buffer, line)) {
                        if (line == ".") {
                            ended = true;
                            break;
                        }
                        data += line + "\r\n";
                    }
                    std::lock_guard<std::mutex> lock(mutex_);
                    received_.push_back(data);
                    // A block that was cut short is still recorded as far as it came. error_ is
                    // set directly because lock already holds mutex_, and setError would lock it a
                    // second time.
                    if (!ended) {
                        if (error_.empty()) error_ = "data not ended by a dot line";
                        open = false;
                    }
                    break;
                }
                case Step::Pause: {
                    const auto until = SteadyClock::now() + std::chrono::milliseconds(s.ms);
                    while (!stop_ && SteadyClock::now() < until) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                    break;
                }
                case Step::WaitClose: {
                    // Reads and throws away anything the client still sends until recv reports
                    // close or error, or ms pass; it never marks the connection closed itself.
                    const auto until = SteadyClock::now() + std::chrono::milliseconds(s.ms);
                    while (!stop_ && SteadyClock::now() < until) {
                        pollfd p{fd, POLLIN, 0};
                        if (::poll(&p, 1, 20) > 0) {
                            char c[512];
                            if (::recv(fd, c, sizeof(c), 0) <= 0) break;
                        }
                    }
                    break;
                }
                case Step::Close:
                    open = false;
                    break;
                case Step::Next:
                    break;
            }
            // shutdown instead of close keeps fd valid until the close after the loop, while the
            // client sees the end of the stream at once.
            if (!open) {
                ::shutdown(fd, SHUT_RDWR);
            }
        }
        ::close(fd);
        // Without a further Next the script is over, so no further connection is accepted.
        if (i >= steps_.size()) break;
    }
    // Also set when stop_ ended the wait for a client, so finish() reports true in that case as
    // well.
    done_ = true;
}

}  // namespace orvx::test
