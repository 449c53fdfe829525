// The sorting job: the shared sorting command with the runner's policy and
// its own spreadsheet object for the length of the job.
#include <exception>

#include "AutoExec/jobs.h"
#include "sorting/siwake_command.h"
#include "sorting/sort_policy.h"
#include "sorting/workbook_control.h"

namespace orvx::autoexec {

bool S_SiwakeAll(JobContext& job) {
    const RunnerOptions& o = job.options;
    Interaction& ui = job.ui;
    // Without a person to ask, each question takes the fixed answer the
    // sorting run names, and the messages are written out all the same.
    sorting::SortPolicy policy = sorting::SortPolicy::runner(
        o.gstrFormats, o.glngReceiveMode == kReceiveSortNamed, job.questions);
    // The summary of a run is written only under "/ms", so an unattended
    // run that went well writes nothing; failures are written always.
    policy.showSummary = o.gbytMessage != 0;
    policy.unshownMessage = [&ui](const std::string& text, const std::string& title, Icon icon) {
        ui.notify(text, title, icon);
    };
    try {
        sorting::WorkbookControl excel;  // the job's own spreadsheet object
        sorting::SortCommandOptions options;
        options.excel = &excel;
        options.excelVersion = 0;  // new output books are .xlsx
        options.multiSend = o.multiSend;
        // The job failed when the command says so (rolled back, ended by an
        // error, an output file left waiting, or an earlier output that
        // still cannot reach its file); notices of a command that went
        // through do not make it fail.
        return !sorting::runSortingCommand(job.gDB, ui, policy, job.clock, options).failed;
    } catch (const std::exception& e) {
        ui.notify(e.what(), "Orvelle4", Icon::Critical);
        return false;
    }
}

}  // namespace orvx::autoexec
