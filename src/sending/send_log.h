#pragma once
// The logs of an SMTP session and the small lookups its login needs: the
// send log "smtp.csv" (LogPath), the refused-address list "erraddr.txt"
// (program folder), the reply test, the per-account ports ("smtp_port.txt",
// "pop3_port.txt" in the program folder) and the computer name.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace orvx::sending {

// The SMTP port of an account from "smtp_port.txt" (lines "account##port",
// the last "##" separating the two, the account compared without case, the
// first matching line counts); 25 when there is none or it is below 1.
std::int32_t F_GetPortNo(std::string_view programFolder, std::string_view accountId);
// The POP3 port of POP before SMTP from "pop3_port.txt" likewise; 110.
std::int32_t F_GetPOP3PortNo(std::string_view programFolder, std::string_view accountId);

// The computer name, and 1 when it holds no double-byte character.
std::string F_GetComputerName();
std::uint8_t F_CheckComputerName();

// The send log "smtp.csv": lines "Template,From,To,Subject,Date,Status" in
// code page 932 with CR LF. A new file starts with that header line. A field
// holding a comma, a double quote, CR or LF is written between double
// quotes, inner quotes doubled and line breaks turned into blanks, so every
// line stays one CSV record. A failed write closes the log for the rest of
// the session.
class SendLog {
  public:
    SendLog() = default;
    ~SendLog() { S_CloseSendLog(); }
    SendLog(const SendLog&) = delete;
    SendLog& operator=(const SendLog&) = delete;

    // F_OpenSendLog: opens LogPath's "smtp.csv"; false (no log) when LogPath
    // is empty or the file cannot be opened.
    bool F_OpenSendLog(const std::string& logPath, const std::string& templateId, Clock& clock);
    void S_WriteSendLog(const std::string& from, const std::string& to, const std::string& subject,
                        const std::string& status);
    void S_CloseSendLog();
    bool isOpen() const { return file_ != nullptr; }

  private:
    std::FILE* file_ = nullptr;
    std::string templateId_;
    Clock* clock_ = nullptr;
};

// One CSV field of the send log.
std::string logField(std::string_view value);

// "erraddr.txt" in the program folder: one address per refused reply.
void S_WriteErrAddr(const std::string& programFolder, const std::string& address);
void S_DeleteErrAddr(const std::string& programFolder);

// The reply test: true when the reply's first non-blank character is 4 or 5;
// the log line (status = the reply) and the "erraddr.txt" line are written
// then.
bool F_CheckReply(SendLog& log, const std::string& programFolder, const std::string& from,
                  const std::string& to, const std::string& subject, const std::string& reply);

}  // namespace orvx::sending
