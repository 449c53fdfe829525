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

}  // namespace

void faultPoint(std::string_view point) {
    // The variable is read at every point, so a test that sets it in a
    // forked child (after the parent passed points of its own) is obeyed.
    static ActivePoint active;
    const char* p = std::getenv("ORVX_FAULT_POINT");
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
    if (!active.name.empty() && active.name == point && ++active.reached >= active.times)
        std::raise(SIGKILL);
}

}  // namespace orvx
