#include "base/fault_point.h"

#include <csignal>
#include <cstdlib>
#include <string>

namespace orvx {

namespace {

struct ActivePoint {
    std::string setting;  // the variable as last read
    std::string name;
    long times = 1;
    long reached = 0;
};

// The variable is read at every point, so a test that sets it in a forked
// child (after the parent passed points of its own) is obeyed.
ActivePoint& activePoint(ActivePoint& active, const char* variable) {
    const char* p = std::getenv(variable);
    const std::string_view setting = p ? p : "";
    if (setting != active.setting) {
        active = ActivePoint{};
        active.setting = setting;
        active.name = setting;
        if (const std::size_t at = active.name.rfind('@'); at != std::string::npos) {
            active.times = std::atol(active.name.c_str() + at + 1);
            active.name.resize(at);
        }
    }
    return active;
}

}  // namespace

void faultPoint(std::string_view point) {
    static ActivePoint kill, stop;
    ActivePoint& active = activePoint(kill, "ORVX_FAULT_POINT");
    if (!active.name.empty() && active.name == point && ++active.reached >= active.times)
        std::raise(SIGKILL);
    ActivePoint& halt = activePoint(stop, "ORVX_FAULT_STOP");
    if (!halt.name.empty() && halt.name == point && ++halt.reached == halt.times)
        std::raise(SIGSTOP);
}

bool faultFails(std::string_view point) {
    static ActivePoint fail;
    ActivePoint& active = activePoint(fail, "ORVX_FAULT_FAIL");
    return !active.name.empty() && active.name == point && ++active.reached >= active.times;
}

}  // namespace orvx
