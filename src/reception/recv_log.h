#pragma once
// The receive log "pop3.csv": one line per stored mail, skipped mail and
// failed login, in code page 932 with CR LF line ends.
#include <cstdio>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace orvx::reception {

// One line of the log without its line end: account, the moment of writing
// ("YYYY/MM/DD HH:NN:SS"), sent date, from, subject, status. Account, From,
// Subject and Status are enclosed in double quotes, inner quotes doubled, when
// they hold a comma or a quote; then every CR LF inside Status becomes a TAB.
std::string recvLogLine(std::string_view account, std::string_view writtenAt,
                        std::string_view sentDate, std::string_view from, std::string_view subject,
                        std::string_view status);

class RecvLog {
  public:
    RecvLog() = default;
    ~RecvLog() { S_CloseRecvLog(); }
    RecvLog(const RecvLog&) = delete;
    RecvLog& operator=(const RecvLog&) = delete;

    // Opens logFolder + "pop3.csv" for appending; a new file (mode 0600), and
    // an empty one, gets the header line
    // "Account,Date,SentDate,From,Subject,Status", written through at once. Nothing is
    // opened when logFolder is empty; a failure leaves the log closed. Returns
    // whether the log is open.
    bool S_OpenRecvLog(std::string_view logFolder);
    // Appends one line when the log is open; write errors are ignored.
    void S_WriteRecvLog(std::string_view account, Clock::time_point now, std::string_view sentDate,
                        std::string_view from, std::string_view subject, std::string_view status);
    // Closes the log; errors are ignored.
    void S_CloseRecvLog();
    bool isOpen() const { return file_ != nullptr; }

  private:
    std::FILE* file_ = nullptr;
};

}  // namespace orvx::reception
