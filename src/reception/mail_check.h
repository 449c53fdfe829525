#pragma once
// The automatic new-mail check's timing: the interval that the accounts ask
// for, the minutes counted on the program's clock, and the rule of a counted
// minute.
#include <cstdint>

#include "base/clock.h"
#include "platform/db/database.h"

namespace orvx::reception {

// The check interval of the enabled accounts that check.
struct MailCheckInterval {
    bool on = false;            // the minute timer runs
    std::uint8_t bytCheck = 0;  // minutes between two checks
};

// A number read into a byte: its whole part; below 0 or above 255 raises
// orvx::Error 3421 "オーバーフローしました。".
std::uint8_t byteOrOverflow(double n);

// The average MAIL_CHECK of the enabled accounts that check, rounded half to
// even; off when no such account exists. An average above 255 raises an
// orvx::Error (overflow), which the caller reports and takes as off.
MailCheckInterval readMailCheckInterval(platform::db::Database& db);

// One minute of the timer. Returns true when the check is due now. A busy
// minute is not counted; a minute in which a check (or the start-up
// receive) runs sets the count back to 0.
bool countMinute(std::uint8_t& bytCount, std::uint8_t bytCheck, bool busy, bool checkRunning);

// Whole minutes on a clock, counted from start(). The host's timer asks
// after each of its ticks how many minutes became due since it last asked,
// so a late or early tick neither loses nor doubles a minute.
class MinuteClock {
  public:
    explicit MinuteClock(Clock& clock) : clock_(clock) {}
    // Starts (or restarts) the running minute now.
    void start();
    void stop() { running_ = false; }
    bool running() const { return running_; }
    // Minutes that ended since the last call (0 while stopped).
    int dueMinutes();

  private:
    Clock& clock_;
    bool running_ = false;
    Clock::time_point next_{};
};

}  // namespace orvx::reception
