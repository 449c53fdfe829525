// Orvx4C: the unattended runner for scheduled receive, sort and send jobs.
#include <unistd.h>

#include <iostream>

#include "AutoExec/runner.h"
#include "base/clock.h"
#include "base/memory.h"
#include "core/command_line.h"

int main(int argc, char** argv) {
    orvx::keepFreedMemoryAtHand();
    // The sorting engine reads switches such as "-multisend" from the whole
    // command line, so it is kept for the run.
    orvx::core::setCommandLine(argc, argv);
    orvx::SystemClock clock;
    // Every folder of the run is worked out here, once, by one rule.
    return orvx::autoexec::Main(orvx::Folders::ofThisProcess(), orvx::core::commandLineText(),
                                {std::cin, std::cout, std::cerr, ::isatty(0) == 1}, clock);
}
