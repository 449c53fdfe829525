#pragma once
// Time as the engine sees it: the current moment and waiting. Tests use a
// fake clock that never really sleeps.
#include <chrono>
#include <ctime>
#include <string>

namespace orvx {

class Clock {
public:
    using time_point = std::chrono::system_clock::time_point;
    virtual ~Clock() = default;
    virtual time_point now() = 0;
    virtual void sleep(std::chrono::milliseconds ms) = 0;
};

class SystemClock : public Clock {
public:
    time_point now() override { return std::chrono::system_clock::now(); }
    void sleep(std::chrono::milliseconds ms) override;
};

// Broken-down local time of a clock reading.
std::tm localTime(Clock::time_point t);
// A clock reading as "YYYY/MM/DD HH:NN:SS" (local time), as the logs and the
// stored dates write it.
std::string formatDateText(Clock::time_point t);
// The moment of a local date and time (month 1..12).
Clock::time_point fromLocal(int year, int month, int day, int hour = 0, int minute = 0,
                            int second = 0);

}  // namespace orvx
