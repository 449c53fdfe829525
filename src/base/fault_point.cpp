#include "base/fault_point.h"

#include <csignal>
#include <cstdlib>
#include <string>

namespace orvx {

void faultPoint(std::string_view point) {
    static const std::string active = [] {
        const char* p = std::getenv("ORVX_FAULT_POINT");
        return std::string(p ? p : "");
    }();
    if (!active.empty() && active == point) std::raise(SIGKILL);
}

}  // namespace orvx
