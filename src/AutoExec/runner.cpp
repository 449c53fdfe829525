#include "AutoExec/runner.h"

#include <istream>
#include <ostream>

#include "AutoExec/headless_interaction.h"
#include "AutoExec/instance_lock.h"
#include "AutoExec/jobs.h"
#include "AutoExec/options.h"
#include "core/db_helpers.h"

namespace orvx::autoexec {

namespace db = platform::db;

int Main(const Folders& folders, const std::string& commandLine, RunnerStreams streams,
         Clock& clock, int popPort) {
    if (!folders.refusal.empty()) {
        streams.err << "Orvelle4: " << folders.refusal << '\n' << std::flush;
        return kExitNoDatabase;
    }
    const RunFolders inForce(folders);
    InstanceLock lock;
    if (!lock.acquired()) return kExitAlreadyRunning;

    const RunnerOptions options = S_CheckCommandLine(commandLine);
    if (options.gbytHelp || options.noOptions) {
        streams.out << helpText() << std::flush;
        return kExitOk;
    }

    HeadlessInteraction ui(options.gbytMessage != 0 && streams.inIsTerminal, streams.in,
                           streams.err);
    db::Database gDB;
    // The one opening of both programs: the whole upgrade of an older store,
    // the passwords still in the clear, the outputs of a killed command.
    std::size_t lostOutputs = 0;
    if (!core::F_OpenAccess(gDB, ui, &lostOutputs)) return kExitNoDatabase;

    JobContext job{gDB, options, ui, clock, ui.asks(), popPort};
    // An output of a killed run that did not reach its file now (it waits,
    // or its copy went with a renamed folder) fails the run (its message is
    // out), though the jobs asked for still run.
    bool ok = lostOutputs == 0;
    if (options.glngReceiveMode != kReceiveNone) ok = S_GetAllMail(job) && ok;
    if (options.glngReceiveMode == kReceiveSortAll || options.glngReceiveMode == kReceiveSortNamed)
        ok = S_SiwakeAll(job) && ok;
    if (options.glngSendMode != kSendNone) ok = S_SendAll(job) && ok;
    return ok ? kExitOk : kExitJobFailed;
}

int Main(const std::string& commandLine, RunnerStreams streams, Clock& clock, int popPort) {
    return Main(Folders::ofThisProcess(), commandLine, streams, clock, popPort);
}

}  // namespace orvx::autoexec
