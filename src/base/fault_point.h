#pragma once
// Marked points where a test has the process killed, to see what a crash
// there leaves and what the next start makes of it: the test names one point
// in the environment variable ORVX_FAULT_POINT, and the process raises
// SIGKILL when it gets there. Without the variable nothing happens.
#include <string_view>

namespace orvx {

void faultPoint(std::string_view point);

}  // namespace orvx
