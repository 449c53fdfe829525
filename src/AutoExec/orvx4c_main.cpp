// Orvx4C: the unattended runner for scheduled receive, sort and send jobs.
#include <unistd.h>

#include <iostream>

#include "AutoExec/runner.h"
#include "base/clock.h"
#include "base/memory.h"
#include "core/command_line.h"

int main(int argc, char** argv) {
    orvx::keepFreedMemoryAtHand();
    orvx::SystemClock clock;
    // Every folder of the run is worked out here, once, by one rule.
    return orvx::autoexec::Main(orvx::Folders::ofThisProcess(),
                                orvx::core::commandTextOf(argc, argv),
                                {std::cin, std::cout, std::cerr, ::isatty(0) == 1}, clock);
}
