#include "AutoExec/runner.h"

#include <exception>
#include <istream>
#include <ostream>

#include "AutoExec/headless_interaction.h"
#include "AutoExec/instance_lock.h"
#include "AutoExec/jobs.h"
#include "AutoExec/options.h"
#include "base/paths.h"
#include "core/pending_outputs.h"
#include "core/schema.h"
#include "core/settings.h"

namespace orvx::autoexec {

namespace db = platform::db;

bool F_OpenAccess(db::Database& gDB, Interaction& ui) {
    try {
        const std::string path = core::F_GetSetting(core::SettingKind::DBPath, "");
        if (path.empty()) {
            ui.notify("データベースが見つかりません。", "Orvelle4", Icon::Exclamation);
            return false;
        }
        gDB = db::Database::open(orvx::toSlashes(path));
        // Passwords still stored in the clear are encrypted, as the client
        // does at its start; one that cannot be encrypted now (no key file
        // can be made) stays as it is and still logs in.
        try {
            core::encryptStoredPasswords(gDB);
        } catch (const std::exception&) {
        }
        // Output files of a sorting command killed after its commit reach
        // their targets now; staging copies of commands that never committed
        // go.
        try {
            core::createPendingOutputTable(gDB);
        } catch (const std::exception&) {
        }
        core::completePendingOutputs(gDB);
        return true;
    } catch (const std::exception& e) {
        if (gDB.isOpen()) gDB.close();
        ui.notify(e.what(), "データベースが開けません", Icon::Exclamation);
        return false;
    }
}

int Main(const Folders& folders, const std::string& commandLine, RunnerStreams streams,
         Clock& clock, int popPort) {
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
    if (!F_OpenAccess(gDB, ui)) return kExitNoDatabase;

    JobContext job{gDB, options, ui, clock, ui.asks(), popPort};
    bool ok = true;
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
