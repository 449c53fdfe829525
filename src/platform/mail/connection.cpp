/*
 * Carries one POP3 or SMTP session over a non-blocking TCP socket, in clear text or inside TLS
 * started at connect time or later by startTls. open resolves the host and connects; sendLine,
 * sendLines and sendRaw write, and readLine hands out lines from buffer_, which fillBuffer and
 * receiveSome refill. Every blocking step goes through wait, which bounds the time, pumps the
 * interface and watches aborted_. Any failure goes through failWith, which closes the socket and
 * TLS state before throwing, so after an exception the connection is closed. In TLS mode, tlsCall
 * drives each library call and turns its retry requests into waits.
 */
#include "platform/mail/connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/interaction.h"
#include "platform/mail/mail_error.h"
#include "platform/mail/trace.h"

namespace orvx::platform::mail {

namespace {

// Both the gap between interface pumps and the longest single poll, so an abort is seen within
// about this time.
constexpr int kPumpIntervalMs = 50;

// Frees the getaddrinfo list when open returns or throws, including from a wait that times out.
struct AddrInfoDeleter {
    void operator()(addrinfo* ai) const { ::freeaddrinfo(ai); }
};

// The TLS library reaches the socket through this small BIO of our own rather
// than its socket BIO: it writes with MSG_NOSIGNAL, so a server that drops the
// line raises an error instead of SIGPIPE, as the clear-text path does.
int bioWrite(BIO* bio, const char* data, int size) {
    BIO_clear_retry_flags(bio);
    const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
    const ssize_t n = ::send(fd, data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int>(n);
    // A would-block error sets the retry flag, so SSL_get_error reports WANT_WRITE and tlsCall
    // waits for the socket instead of failing.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) BIO_set_retry_write(bio);
    return -1;
}

// Same shape as bioWrite. A 0 from recv passes through as end of stream, which the library reads
// as the server closing the line.
int bioRead(BIO* bio, char* out, int size) {
    BIO_clear_retry_flags(bio);
    const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
    const ssize_t n = ::recv(fd, out, static_cast<std::size_t>(size), 0);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) BIO_set_retry_read(bio);
    return -1;
}

// Only a flush is answered as done; every other control request gets 0, meaning not supported.
long bioCtrl(BIO*, int cmd, long, void*) { return cmd == BIO_CTRL_FLUSH ? 1 : 0; }

// Built once and shared by every connection; if BIO_meth_new fails it stays null for the life of
// the process.
const BIO_METHOD* socketBioMethod() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "orvx socket");
        if (m) {
            BIO_meth_set_write(m, bioWrite);
            BIO_meth_set_read(m, bioRead);
            BIO_meth_set_ctrl(m, bioCtrl);
        }
        return m;
    }();
    return method;
}

// The reason a certificate was refused, as the operator reads it.
std::string certificateReason(long code) {
    // Several codes about missing or self-signed issuers share one message. Any code not listed
    // gets the library's own wording appended.
    switch (code) {
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return "証明書が別のサーバー名に発行されています";
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return "証明書の有効期限が切れています";
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return "証明書の有効期間がまだ始まっていません";
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            return "証明書の発行元が信頼されていません";
        case X509_V_ERR_CERT_REVOKED:
            return "証明書が失効しています";
        default:
            return std::string("証明書を検証できません: ") + X509_verify_cert_error_string(code);
    }
}

// Has its own error number, so callers can tell a refused certificate from other TLS failures
// (tlsFailedError).
Error tlsCertificateError(const std::string& server, const std::string& reason) {
    return Error(kErrTlsCertificate, "メールサーバー「" + server +
                                         "」の証明書を確認できないため、接続を中止しました（" +
                                         reason + "）。");
}

// The TLS library's reason for the last failure, or `fallback`.
std::string libraryReason(const char* fallback) {
    // Peeks without removing; because tlsCall clears the queue before each call, the reason
    // belongs to the latest call.
    const unsigned long e = ERR_peek_last_error();
    const char* reason = e ? ERR_reason_error_string(e) : nullptr;
    return reason ? reason : fallback;
}

}  // namespace

// Only port 995 (and 465 for SMTP) starts TLS at once; any other port, such as 110, gets
// TlsMode::Upgrade.
TlsMode pop3TlsMode(int port) { return port == 995 ? TlsMode::Implicit : TlsMode::Upgrade; }
TlsMode smtpTlsMode(int port) { return port == 465 ? TlsMode::Implicit : TlsMode::Upgrade; }

Error tlsFailedError(const std::string& server, const std::string& reason) {
    return Error(kErrTlsFailed, "メールサーバー「" + server +
                                    "」と暗号化通信を開始できないため、接続を中止しました（" +
                                    reason + "）。");
}

// The BIO handed to ssl in startTls is owned by ssl and goes with SSL_free; ssl is freed before
// the context it came from.
struct Connection::Tls {
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    // The session may still say goodbye inside TLS: no transfer failed.
    bool clean = false;
    // errno right after the last TLS call.
    int lastErrno = 0;

    ~Tls() {
        if (ssl) SSL_free(ssl);
        if (ctx) SSL_CTX_free(ctx);
    }
};

Connection::Connection() = default;
Connection::~Connection() { close(); }

// Sends the closing notice only while the session is still clean, and resets the read buffer so a
// later open starts empty.
void Connection::close() {
    if (tls_) {
        // One try at the closing notice; the server need not answer it.
        if (tls_->clean && fd_ >= 0) SSL_shutdown(tls_->ssl);
        tls_.reset();
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.clear();
    bufferPos_ = 0;
    scanned_ = 0;
}

// A failed QUIT has already closed the connection through failWith; the error is swallowed so
// close always runs.
void Connection::quitAndClose() {
    if (isOpen()) {
        try {
            sendLine("QUIT");
        } catch (...) {
        }
    }
    close();
}

// The explicit length 3 puts NUL in the searched set; a plain literal would end at it and leave
// NUL unchecked.
void checkNoLineBreak(std::string_view text) {
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        throw Error(kErrProtocol, "改行を含むコマンドは送信できません。");
}

void Connection::fail(int number) { failWith(Error(number, describeError(number))); }

// Marks the TLS session unclean so close skips SSL_shutdown on a broken line. The abort flag is
// cleared before the error is thrown.
void Connection::failWith(const Error& error) {
    if (tls_) tls_->clean = false;
    close();
    aborted_ = false;
    throw error;
}

void Connection::failTls(const Error& error, const std::string& traceReason) {
    if (trace_) trace_->note("TLS failed: " + traceReason);
    failWith(error);
}

// Before each try it clears the error queue and errno, so lastErrno and libraryReason describe
// this call alone. WANT_READ and WANT_WRITE become a wait, which may throw on time-out or abort,
// and then a retry. Any positive return counts as success.
int Connection::tlsCall(const std::function<int()>& call) {
    for (;;) {
        ERR_clear_error();
        errno = 0;
        const int r = call();
        tls_->lastErrno = errno;
        if (r > 0) return SSL_ERROR_NONE;
        const int code = SSL_get_error(tls_->ssl, r);
        if (code == SSL_ERROR_WANT_READ)
            wait(POLLIN);
        else if (code == SSL_ERROR_WANT_WRITE)
            wait(POLLOUT);
        else
            return code;
    }
}

// failWith throws, so the fallback to kErrConnAborted is reached only when errno is zero or the
// code is not SSL_ERROR_SYSCALL.
void Connection::failTlsTransfer(int code) {
    // A socket error keeps its classic number; the server closing the line,
    // in order or not, and a broken record end the connection alike.
    if (code == SSL_ERROR_SYSCALL && tls_->lastErrno != 0) failWith(socketError(tls_->lastErrno));
    fail(kErrConnAborted);
}

// Does nothing when TLS is already running.
void Connection::startTls() {
    if (fd_ < 0 || aborted_) fail(kErrNotConnected);
    if (tls_) return;
    // Bytes that came after the server's go-ahead were sent in clear and could
    // be taken for answers from inside TLS: such a server is not trusted.
    if (bufferPos_ < buffer_.size()) {
        failTls(tlsFailedError(host_, "暗号化の開始前に余分なデータを受信しました"),
                "data after the go-ahead");
    }
    tls_ = std::make_unique<Tls>();
    Tls& t = *tls_;
    t.ctx = SSL_CTX_new(TLS_client_method());
    // The handle is created only if TLS 1.2 or later can be required and the system's trusted
    // certificates load.
    const bool ready = t.ctx && SSL_CTX_set_min_proto_version(t.ctx, TLS1_2_VERSION) == 1 &&
                       SSL_CTX_set_default_verify_paths(t.ctx) == 1 &&
                       (t.ssl = SSL_new(t.ctx)) != nullptr;
    if (!ready) failTls(tlsFailedError(host_, libraryReason("初期化に失敗しました")), "set-up");
    // No callback is set, so a failed verification aborts the handshake; the verify result is
    // checked afterwards to name the reason.
    SSL_set_verify(t.ssl, SSL_VERIFY_PEER, nullptr);
    // With partial writes, SSL_write_ex may report fewer bytes than asked, and sendRaw advances by
    // `written`.
    SSL_set_mode(t.ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);

    // The certificate must name the server as the operator wrote it: an
    // address is matched against the certificate's addresses, a name against
    // its names (and sent as the server name indication).
    X509_VERIFY_PARAM* param = SSL_get0_param(t.ssl);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // Sized for IPv6, so one buffer serves both inet_pton tries; only the return value is used.
    unsigned char addr[sizeof(in6_addr)];
    const bool isAddress = ::inet_pton(AF_INET, host_.c_str(), addr) == 1 ||
                           ::inet_pton(AF_INET6, host_.c_str(), addr) == 1;
    // An IP literal is checked against the certificate's addresses and sends no server name; a
    // host name is checked and sent as SNI.
    const bool named = isAddress ? X509_VERIFY_PARAM_set1_ip_asc(param, host_.c_str()) == 1
                                 : SSL_set1_host(t.ssl, host_.c_str()) == 1 &&
                                       SSL_set_tlsext_host_name(t.ssl, host_.c_str()) == 1;
    if (!named) failTls(tlsFailedError(host_, "サーバー名を確認に使えません"), "server name");

    // One BIO serves both directions; the socket number is kept as its data pointer and read back
    // by bioRead and bioWrite.
    BIO* bio = BIO_new(socketBioMethod());
    if (!bio) failTls(tlsFailedError(host_, libraryReason("初期化に失敗しました")), "set-up");
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(fd_)));
    BIO_set_init(bio, 1);
    SSL_set_bio(t.ssl, bio, bio);

    const int code = tlsCall([&] { return SSL_connect(t.ssl); });
    if (code != SSL_ERROR_NONE) {
        // Checked first so a refused certificate reports why, rather than the handshake's generic
        // error.
        const long verify = SSL_get_verify_result(t.ssl);
        if (verify != X509_V_OK) {
            failTls(tlsCertificateError(host_, certificateReason(verify)),
                    X509_verify_cert_error_string(verify));
        }
        // A syscall error with an empty error queue means the server closed the line during the
        // handshake.
        if (code == SSL_ERROR_SYSCALL && ERR_peek_last_error() == 0) {
            failTls(tlsFailedError(host_, "サーバーが接続を切断しました"), "connection closed");
        }
        const std::string reason = libraryReason("不明なエラー");
        failTls(tlsFailedError(host_, reason), reason);
    }
    // Only a finished handshake makes the session clean, so close sends a closing notice only
    // after it.
    t.clean = true;
    if (trace_) {
        trace_->note(std::string("TLS started: ") + SSL_get_version(t.ssl) + " " +
                     SSL_get_cipher_name(t.ssl) + ", certificate of " + host_ + " verified");
    }
}

// The deadline is set once per call, so one wait lasts at most effectiveTimeout. With 30000 ms
// that is up to 600 polls of 50 ms. poll returns on error or hang-up too, leaving the next send or
// receive to report it.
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

// Tries each resolved address in order and keeps the first that connects. A refused or failed
// address moves on and its error is kept; if all fail, the last one is thrown. A time-out or abort
// inside wait throws at once and ends the whole attempt.
void Connection::open(const std::string& host, int port) {
    close();
    aborted_ = false;
    bytesRead_ = 0;
    host_ = host;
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
            // Commands are short lines, so they go out without delay; a failure here is ignored.
            int one = 1;
            ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            return;
        }
        last = socketError(err);
        // Releases the failed socket before the next address.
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

// Joins all lines into one buffer so they leave in a single sendRaw; each line is traced without
// its CR LF.
void Connection::sendLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        if (trace_) trace_->sent(line);
        out += line;
        out += "\r\n";
    }
    sendRaw(out);
}

// In clear text, a send returning 0 is treated as EPIPE. Would-block waits for room and EINTR
// retries.
void Connection::sendRaw(std::string_view bytes) {
    if (fd_ < 0 || aborted_) fail(kErrNotConnected);
    std::size_t done = 0;
    if (tls_) {
        while (done < bytes.size()) {
            std::size_t written = 0;
            const int code = tlsCall([&] {
                return SSL_write_ex(tls_->ssl, bytes.data() + done, bytes.size() - done, &written);
            });
            if (code != SSL_ERROR_NONE) failTlsTransfer(code);
            done += written;
        }
        return;
    }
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

// A line over kMaxReplyLine has already been skipped by the time the protocol error is raised.
std::string Connection::readLine() {
    std::string line;
    if (readLine(line, kMaxReplyLine) == std::string::npos)
        failWith(Error(kErrProtocol, "サーバーの応答行が長すぎます。"));
    return line;
}

// Appends the line without CR LF to `out` and returns the offset where it starts there. It returns
// npos after skipping a line longer than `limit`, not counting CR LF: with limit 512, 512 bytes
// plus CR LF pass and 513 do not. Consumed bytes are erased only past 64 KiB, so positions stay
// valid between calls.
std::size_t Connection::readLine(std::string& out, std::size_t limit) {
    if (fd_ < 0 || aborted_) fail(kErrNotConnected);
    const std::size_t nl = findLineEnd(limit);
    std::size_t end = nl;
    if (nl != std::string::npos && end > bufferPos_ && buffer_[end - 1] == '\r') --end;
    if (nl == std::string::npos || end - bufferPos_ > limit) {
        if (trace_) trace_->note("line longer than " + std::to_string(limit) + " bytes passed over");
        if (nl == std::string::npos)
            skipLine();
        else
            bufferPos_ = nl + 1;
        return std::string::npos;
    }
    const std::size_t at = out.size();
    out.append(buffer_, bufferPos_, end - bufferPos_);
    bufferPos_ = nl + 1;
    if (bufferPos_ > 65536) {
        buffer_.erase(0, bufferPos_);
        bufferPos_ = 0;
        scanned_ = 0;
    }
    if (trace_) trace_->received(std::string_view(out).substr(at));
    return at;
}

// scanned_ marks how far the buffer has already been searched, so each refill scans only new
// bytes. The limit + 1 leaves room for a CR that may still end the line: with limit 512, 513
// pending bytes still wait for more, while 514 give up.
std::size_t Connection::findLineEnd(std::size_t limit) {
    for (;;) {
        const std::size_t from = std::max(scanned_, bufferPos_);
        if (const void* nl = std::memchr(buffer_.data() + from, '\n', buffer_.size() - from))
            return static_cast<std::size_t>(static_cast<const char*>(nl) - buffer_.data());
        scanned_ = buffer_.size();
        // The line's bytes so far, less a CR that may still end it.
        if (buffer_.size() - bufferPos_ > limit + 1) return std::string::npos;
        fillBuffer();
    }
}

// Drops everything buffered up to the next LF, reading more as needed, so an endless line never
// grows the buffer.
void Connection::skipLine() {
    for (;;) {
        const std::size_t from = std::max(scanned_, bufferPos_);
        if (const void* nl = std::memchr(buffer_.data() + from, '\n', buffer_.size() - from)) {
            bufferPos_ = static_cast<std::size_t>(static_cast<const char*>(nl) - buffer_.data()) + 1;
            return;
        }
        // Nothing of the line is kept.
        buffer_.clear();
        bufferPos_ = 0;
        scanned_ = 0;
        fillBuffer();
    }
}

// The progress callback gets the total bytes read since open; an abort raised during the callback
// stops reading right away.
void Connection::fillBuffer() {
    char chunk[16384];
    const std::size_t n = receiveSome(chunk, sizeof(chunk));
    buffer_.append(chunk, n);
    bytesRead_ += n;
    if (progress_) {
        progress_(bytesRead_);
        if (aborted_) fail(kErrNotConnected);
    }
}

// Without TLS, a 0 from recv means the server closed the line and becomes kErrConnAborted.
std::size_t Connection::receiveSome(char* out, std::size_t size) {
    if (tls_) {
        // The library may hold decrypted bytes already: ask it first and wait
        // only when it needs the socket.
        std::size_t got = 0;
        const int code = tlsCall([&] { return SSL_read_ex(tls_->ssl, out, size, &got); });
        if (code != SSL_ERROR_NONE) failTlsTransfer(code);
        return got;
    }
    for (;;) {
        wait(POLLIN);
        const ssize_t n = ::recv(fd_, out, size, 0);
        if (n > 0) return static_cast<std::size_t>(n);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n == 0) fail(kErrConnAborted);
        failWith(socketError(errno));
    }
}

}  // namespace orvx::platform::mail
