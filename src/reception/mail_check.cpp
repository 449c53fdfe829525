/*
 * Derives the automatic check interval from the accounts and counts timer minutes toward it.
 * MinuteClock turns host ticks into whole minutes, and each minute goes through countMinute
 * against bytCheck.
 */
#include "reception/mail_check.h"

#include <chrono>

#include "base/text.h"

namespace orvx::reception {

namespace db = platform::db;

MailCheckInterval readMailCheckInterval(db::Database& database) {
    MailCheckInterval r;
    db::Recordset rs = database.openRecordset(
        "SELECT AVG([MAIL_CHECK]) AS AVG FROM [ACCOUNT] WHERE [MAIL_CHECK] <> 0 AND [ENABLED] = 1");
    if (rs.eof()) return r;
    const db::Value avg = rs.field("AVG");
    if (avg.isNull()) return r;
    // Rounding is half to even, so an average of 2.5 gives 2 and 3.5 gives 4. An average that
    // rounds to 0 leaves the check off.
    const double n = orvx::roundHalfEven(avg.number());
    if (n == 0) return r;
    r.bytCheck = byteOrOverflow(n);
    r.on = true;
    return r;
}

std::uint8_t byteOrOverflow(double n) {
    if (!(n >= 0 && n < 256)) throw orvx::Error(db::kErrTypeConversion, "オーバーフローしました。");
    return static_cast<std::uint8_t>(n);
}

bool countMinute(std::uint8_t& bytCount, std::uint8_t bytCheck, bool busy, bool checkRunning) {
    if (busy) return false;
    if (checkRunning) {
        bytCount = 0;
        return false;
    }
    // The count stops at 255, so it never wraps back to 0.
    if (bytCount < 255) ++bytCount;
    return bytCount >= bytCheck;
}

void MinuteClock::start() {
    running_ = true;
    next_ = clock_.now() + std::chrono::minutes(1);
}

int MinuteClock::dueMinutes() {
    if (!running_) return 0;
    const Clock::time_point now = clock_.now();
    int due = 0;
    // Whole minutes are caught up: a tick 150 seconds after start() returns 2 and moves the next
    // minute to 3.
    while (now >= next_) {
        next_ += std::chrono::minutes(1);
        ++due;
    }
    return due;
}

}  // namespace orvx::reception
