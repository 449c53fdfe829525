#include "base/fault_point.h"

#include <csignal>
#include <cstdlib>
#include <string>

namespace orvx {

namespace {

struct ActivePoint {
    std::string name;
    long times = 1;
    long reached = 0;
};

ActivePoint readActivePoint(const char* variable) {
    ActivePoint a;
    const char* p = std::getenv(variable);
    if (!p) return a;
    a.name = p;
    if (const std::size_t at = a.name.rfind('@'); at != std::string::npos) {
        a.times = std::atol(a.name.c_str() + at + 1);
        a.name.resize(at);
    }
    return a;
}

}  // namespace

void faultPoint(std::string_view point) {
    static ActivePoint active = readActivePoint("ORVX_FAULT_POINT");
    static ActivePoint stop = readActivePoint("ORVX_FAULT_STOP");
    if (!active.name.empty() && active.name == point && ++active.reached >= active.times)
        std::raise(SIGKILL);
    if (!stop.name.empty() && stop.name == point && ++stop.reached == stop.times)
        std::raise(SIGSTOP);
}

bool faultFails(std::string_view point) {
    static ActivePoint active = readActivePoint("ORVX_FAULT_FAIL");
    return !active.name.empty() && active.name == point && ++active.reached >= active.times;
}

}  // namespace orvx
