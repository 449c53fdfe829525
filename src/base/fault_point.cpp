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

ActivePoint readActivePoint() {
    ActivePoint a;
    const char* p = std::getenv("ORVX_FAULT_POINT");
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
    static ActivePoint active = readActivePoint();
    if (!active.name.empty() && active.name == point && ++active.reached >= active.times)
        std::raise(SIGKILL);
}

}  // namespace orvx
