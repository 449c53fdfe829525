#include "platform/mail/connection.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>

#include "base/interaction.h"
#include "platform/mail/mail_error.h"
#include "platform/mail/trace.h"

namespace orvx::platform::mail {

namespace {

constexpr int kPumpIntervalMs = 50;

struct AddrInfoDeleter {
    void operator()(addrinfo* ai) const { ::freeaddrinfo(ai); }
};

}  // namespace

Connection::~Connection() { close(); }

void Connection::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.clear();
    bufferPos_ = 0;
}

void Connection::quitAndClose() {
    if (isOpen()) {
        try {
            sendLine("QUIT");
        } catch (...) {
        }
    }
    close();
}

void checkNoLineBreak(std::string_view text) {
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        throw Error(kErrProtocol, "改行を含むコマンドは送信できません。");
}

void Connection::fail(int number) { failWith(Error(number, describeError(number))); }

void Connection::failWith(const Error& error) {
    close();
    aborted_ = false;
    throw error;
}

void Connection::wait(short events) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(effectiveTimeout());
    for (;;) {
        if (aborted_) fail(kErrNotConnected);
        const auto now = Clock::now();
        // Data that keeps coming must not starve the person's events either.
        if (ui_ && now - lastPump_ >= std::chrono::milliseconds(kPumpIntervalMs)) {
            lastPump_ = now;
            ui_->pump();
            if (aborted_) fail(kErrNotConnected);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) fail(kErrTimedOut);
        pollfd p{fd_, events, 0};
        const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kPumpIntervalMs)));
        if (r > 0) return;
        if (r < 0 && errno != EINTR) failWith(socketError(errno));
    }
}

void Connection::open(const std::string& host, int port) {
    close();
    aborted_ = false;
    bytesRead_ = 0;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* raw = nullptr;
    const std::string service = std::to_string(port);
    const int gai = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &raw);
    if (gai != 0) throw resolverError(gai);
    std::unique_ptr<addrinfo, AddrInfoDeleter> list(raw);

    Error last(kErrConnRefused, describeError(kErrConnRefused));
    for (addrinfo* ai = list.get(); ai; ai = ai->ai_next) {
        fd_ = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                       ai->ai_protocol);
        if (fd_ < 0) {
            last = socketError(errno);
            continue;
        }
        int err = 0;
        if (::connect(fd_, ai->ai_addr, ai->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                err = errno;
            } else {
                wait(POLLOUT);  // raises on time-out or abort
                socklen_t len = sizeof(err);
                if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
            }
        }
        if (err == 0) {
            int one = 1;
            ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            return;
        }
        last = socketError(err);
        close();
    }
    throw last;
}

void Connection::sendLine(std::string_view line) {
    if (trace_) trace_->sent(line);
    std::string out(line);
    out += "\r\n";
    sendRaw(out);
}

void Connection::sendRaw(std::string_view bytes) {
    if (fd_ < 0 || aborted_) fail(kErrNotConnected);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            wait(POLLOUT);
            continue;
        }
        failWith(socketError(n < 0 ? errno : EPIPE));
    }
}

std::string Connection::readLine() {
    if (fd_ < 0 || aborted_) fail(kErrNotConnected);
    for (;;) {
        const std::size_t nl = buffer_.find('\n', bufferPos_);
        if (nl != std::string::npos) {
            std::size_t end = nl;
            if (end > bufferPos_ && buffer_[end - 1] == '\r') --end;
            std::string line = buffer_.substr(bufferPos_, end - bufferPos_);
            bufferPos_ = nl + 1;
            if (bufferPos_ > 65536) {
                buffer_.erase(0, bufferPos_);
                bufferPos_ = 0;
            }
            if (trace_) trace_->received(line);
            return line;
        }
        wait(POLLIN);
        char chunk[16384];
        const ssize_t n = ::recv(fd_, chunk, sizeof(chunk), 0);
        if (n > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(n));
            bytesRead_ += static_cast<std::size_t>(n);
            if (progress_) {
                progress_(bytesRead_);
                if (aborted_) fail(kErrNotConnected);
            }
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n == 0) fail(kErrConnAborted);
        failWith(socketError(errno));
    }
}

}  // namespace orvx::platform::mail
