#pragma once
// One TCP connection of a mail client, read and written line by line. Every
// wait goes through poll() with the client's time-out and lets the
// person's pending events run about every 50 ms.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/mail/mail_error.h"

namespace orvx {
class Interaction;
}

namespace orvx::platform::mail {

class ProtocolTrace;

// Raises a protocol error for a command, name or password that holds a line
// break or NUL: it would let outside text add commands of its own to the
// session.
void checkNoLineBreak(std::string_view text);

// A time-out setting of 0 (or less) means this default.
inline constexpr int kDefaultTimeoutMs = 60000;

class Connection {
  public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void setTimeout(int ms) { timeoutMs_ = ms; }
    int effectiveTimeout() const { return timeoutMs_ > 0 ? timeoutMs_ : kDefaultTimeoutMs; }
    void setInteraction(Interaction* ui) { ui_ = ui; }
    void setTrace(ProtocolTrace* trace) { trace_ = trace; }
    // Called with the number of bytes read while a reply comes in.
    void setReadProgress(std::function<void(std::size_t)> cb) { progress_ = std::move(cb); }

    // Opens the connection; throws orvx::Error (host not found, refused,
    // unreachable, time-out, abort).
    void open(const std::string& host, int port);
    bool isOpen() const { return fd_ >= 0; }
    void close();
    // Says goodbye (QUIT) when the server still listens, ignoring any failure,
    // then closes: the way out of a login that went wrong.
    void quitAndClose();

    // Sends one line followed by CR LF (traced).
    void sendLine(std::string_view line);
    // Sends bytes as they are, untraced (the caller traces what it sends).
    void sendRaw(std::string_view bytes);
    // Reads one line without its line end (traced). A closed connection
    // raises 10053.
    std::string readLine();

    // Makes the running wait (or the next read or write) fail with 10057 and
    // closes the connection. Safe to call from the pump or the progress
    // callback.
    void abort() { aborted_ = true; }
    bool aborted() const { return aborted_; }

    ProtocolTrace* trace() const { return trace_; }

  private:
    // Waits until `events` are ready on the socket or raises.
    void wait(short events);
    [[noreturn]] void fail(int number);
    [[noreturn]] void failWith(const Error& error);

    int fd_ = -1;
    int timeoutMs_ = 0;
    bool aborted_ = false;
    Interaction* ui_ = nullptr;
    ProtocolTrace* trace_ = nullptr;
    std::function<void(std::size_t)> progress_;
    std::string buffer_;
    std::size_t bufferPos_ = 0;
    std::size_t bytesRead_ = 0;
    std::chrono::steady_clock::time_point lastPump_{};
};

}  // namespace orvx::platform::mail
