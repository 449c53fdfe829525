#pragma once
// Protocol trace of a POP3 or SMTP session: every line sent and received,
// each behind its prompt, in a file only its owner can read. Passwords and
// AUTH credentials never reach the file.
#include <string>
#include <string_view>

namespace orvx::platform::mail {

// Turns credentials in the sent line into "****". `pendingSecretLines` counts
// the lines still to mask after "AUTH LOGIN" (or "AUTH PLAIN" without an
// initial response); the caller keeps it between lines.
std::string maskSentLine(std::string_view line, int& pendingSecretLines);

class ProtocolTrace {
  public:
    ProtocolTrace() = default;
    ~ProtocolTrace();
    ProtocolTrace(const ProtocolTrace&) = delete;
    ProtocolTrace& operator=(const ProtocolTrace&) = delete;

    // Starts tracing into `path` (appended to, created with mode 0600; an
    // existing file is restricted to 0600). Throws orvx::Error on failure.
    void open(const std::string& path, bool traceSent, bool traceReceived, std::string sentPrompt,
              std::string receivedPrompt);
    void close();
    bool isOpen() const { return fd_ >= 0; }

    void sent(std::string_view line);
    void received(std::string_view line);
    // A step of the connection itself (TLS started or refused), written
    // without a prompt when either direction is traced.
    void note(std::string_view line);

  private:
    void write(const std::string& prompt, std::string_view line);

    int fd_ = -1;
    bool sent_ = false;
    bool received_ = false;
    std::string sentPrompt_;
    std::string receivedPrompt_;
    int pendingSecretLines_ = 0;
};

}  // namespace orvx::platform::mail
