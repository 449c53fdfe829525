#pragma once
// Start-up of the unattended runner Orvx4C: one instance at a time, the
// options, the help, the data store, then the jobs in their fixed order
// (receive, sort, send), each only when its option was given.
#include <iosfwd>
#include <string>

#include "base/clock.h"
#include "base/folders.h"
#include "base/interaction.h"
#include "platform/db/database.h"

namespace orvx::autoexec {

// Exit status of a run, for cron and systemd.
enum ExitStatus : int {
    kExitOk = 0,              // every job ran without error (or the help was shown)
    kExitJobFailed = 1,       // a job reported an error
    kExitNoDatabase = 2,      // the data store could not be found or opened (also: a relative
                              // HOME or ORVX_HOME); no job ran
    kExitAlreadyRunning = 3,  // another run holds the lock; nothing was done
};

struct RunnerStreams {
    std::istream& in;   // answers to questions ("/ms" at a terminal)
    std::ostream& out;  // the help
    std::ostream& err;  // messages
    bool inIsTerminal = false;
};

// One run for a command line (the arguments joined by single blanks) with
// the folders the program's entry worked out; everything the run calls uses
// them. `popPort` is the port of every POP3 login (110; tests use their
// server's).
int Main(const Folders& folders, const std::string& commandLine, RunnerStreams streams,
         Clock& clock, int popPort = 110);
// The same with the folders of this process's environment, worked out now.
int Main(const std::string& commandLine, RunnerStreams streams, Clock& clock, int popPort = 110);

}  // namespace orvx::autoexec
