#pragma once
// SIGTERM, SIGINT and SIGHUP (a service stop, `timeout`, Ctrl+C, a closed
// terminal) while the runner sends: instead of ending the process in the
// middle of a mail, the signal asks the send job to stop. The mail in hand
// is finished, its sent mark and the marks of the session are written, the
// session logs out, and the job reports what it did and fails the run. Only
// while a StopSignals object lives; before and after, the signals keep their
// usual effect.
#include <csignal>

namespace orvx::autoexec {

class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal that asked for the stop, 0 while none did.
    static int received();

  private:
    struct sigaction old_[3];
};

}  // namespace orvx::autoexec
