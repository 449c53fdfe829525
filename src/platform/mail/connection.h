#pragma once
// One TCP connection of a mail client, read and written line by line, in
// clear or inside TLS. Every wait goes through poll() with the client's
// time-out and lets the person's pending events run about every 50 ms.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// The longest server reply line taken (the protocols allow 512 bytes); a
// longer one is a protocol error.
inline constexpr std::size_t kMaxReplyLine = 4096;
// The longest line of a multi-line answer (a line of a mail) kept, far
// beyond any real one.
inline constexpr std::size_t kMaxDataLine = 64 * 1024 * 1024;

// How a session comes to TLS.
enum class TlsMode {
    // Starts in clear; the client asks for TLS (POP3 STLS, SMTP STARTTLS) and
    // goes on inside it when the server agrees.
    Upgrade,
    // TLS from the first byte.
    Implicit,
};

// The mode a server port stands for: 995 (POP3) and 465 (SMTP) speak TLS
// from the start, every other port is upgraded.
TlsMode pop3TlsMode(int port);
TlsMode smtpTlsMode(int port);

// kErrTlsFailed for `server` with the reason TLS could not be started.
Error tlsFailedError(const std::string& server, const std::string& reason);

class Connection {
  public:
    Connection();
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

    // Starts TLS on the open connection. The server's certificate must chain
    // to the system's certificate store (SSL_CERT_FILE and SSL_CERT_DIR are
    // honoured) and name the host given to open(). On failure the connection
    // is closed and kErrTlsCertificate or kErrTlsFailed is raised, naming the
    // server and the reason; nothing further is sent.
    void startTls();
    bool isTls() const { return tls_ != nullptr; }
    void close();
    // Says goodbye (QUIT) when the server still listens, ignoring any failure,
    // then closes: the way out of a login that went wrong.
    void quitAndClose();

    // Sends one line followed by CR LF (traced).
    void sendLine(std::string_view line);
    // Sends several lines with one write (each traced).
    void sendLines(const std::vector<std::string>& lines);
    // Sends bytes as they are, untraced (the caller traces what it sends).
    void sendRaw(std::string_view bytes);
    // Reads one line without its line end (traced). A closed connection
    // raises 10053; a line longer than kMaxReplyLine raises a protocol error
    // and closes the connection.
    std::string readLine();
    // One line of a multi-line answer, appended to `out`; returns where it
    // starts in `out`. A line longer than `limit` is not kept: its bytes are
    // passed over up to its line end without being held, and npos is
    // returned, the connection still in step with the server.
    std::size_t readLine(std::string& out, std::size_t limit);

    // Makes the running wait (or the next read or write) fail with 10057 and
    // closes the connection. Safe to call from the pump or the progress
    // callback.
    void abort() { aborted_ = true; }
    bool aborted() const { return aborted_; }

    ProtocolTrace* trace() const { return trace_; }

  private:
    struct Tls;

    // Waits until `events` are ready on the socket or raises.
    void wait(short events);
    [[noreturn]] void fail(int number);
    [[noreturn]] void failWith(const Error& error);
    // Ends the TLS start with `error`, noted in the trace.
    [[noreturn]] void failTls(const Error& error, const std::string& traceReason);
    // Runs one call of the TLS library until it no longer waits for the
    // socket; returns 0 when it succeeded, else the library's error code.
    int tlsCall(const std::function<int()>& call);
    // Raises the error of a failed read or write inside TLS.
    [[noreturn]] void failTlsTransfer(int code);
    // Reads what the server sent next into `out`; waits for it.
    std::size_t receiveSome(char* out, std::size_t size);
    // Appends what the server sent next to the buffer.
    void fillBuffer();
    // The position of the line end of the line at bufferPos_, reading more
    // as needed; npos once the line is longer than `limit`.
    std::size_t findLineEnd(std::size_t limit);
    // Passes over the rest of a line that was too long, up to its line end.
    void skipLine();

    std::string host_;
    std::unique_ptr<Tls> tls_;
    int fd_ = -1;
    int timeoutMs_ = 0;
    bool aborted_ = false;
    Interaction* ui_ = nullptr;
    ProtocolTrace* trace_ = nullptr;
    std::function<void(std::size_t)> progress_;
    std::string buffer_;
    std::size_t bufferPos_ = 0;
    // The buffer holds no line end before this position (at or after
    // bufferPos_): every byte is searched once.
    std::size_t scanned_ = 0;
    std::size_t bytesRead_ = 0;
    std::chrono::steady_clock::time_point lastPump_{};
};

}  // namespace orvx::platform::mail
