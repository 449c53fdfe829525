/*
 * Installs one handler for SIGTERM, SIGINT and SIGHUP that records the signal's number, and saves
 * the earlier actions so the destructor can put them back.
 */
#include "AutoExec/stop_signals.h"

namespace orvx::autoexec {

namespace {

constexpr int kSignals[3] = {SIGTERM, SIGINT, SIGHUP};
volatile std::sig_atomic_t gReceived = 0;

extern "C" void onStopSignal(int signo) { gReceived = signo; }

}  // namespace

StopSignals::StopSignals() {
    gReceived = 0;
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets interrupted system calls resume rather than fail with EINTR.
    sa.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &sa, &old_[i]);
}

StopSignals::~StopSignals() {
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &old_[i], nullptr);
}

int StopSignals::received() { return gReceived; }

}  // namespace orvx::autoexec
