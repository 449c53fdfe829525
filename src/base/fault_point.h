#pragma once
// Marked points where a test has the process killed, to see what a crash
// there leaves and what the next start makes of it: the test names one point
// in the environment variable ORVX_FAULT_POINT, and the process raises
// SIGKILL when it gets there ("point@N": the Nth time it gets there). Without
// the variable nothing happens.
//
// ORVX_FAULT_STOP names a point where the process stops itself (SIGSTOP),
// so that the test can act at that moment and let it go on (SIGCONT).
//
// ORVX_FAULT_FAIL names a point where an operation fails instead, as on a
// full disk ("point@N": from the Nth time on, every time).
#include <string_view>

namespace orvx {

void faultPoint(std::string_view point);
// True when the operation at `point` is to fail (ORVX_FAULT_FAIL).
bool faultFails(std::string_view point);

}  // namespace orvx
