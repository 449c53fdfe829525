// The sorting job: the shared sorting command with the runner's policy and
// its own spreadsheet object for the length of the job.
#include <exception>

#include "AutoExec/jobs.h"
#include "sorting/siwake_command.h"
#include "sorting/sort_policy.h"
#include "sorting/workbook_control.h"

namespace orvx::autoexec {

namespace {

// Passes everything on and remembers whether an error was reported.
class WatchedInteraction : public Interaction {
  public:
    explicit WatchedInteraction(Interaction& inner) : inner_(inner) {}
    void notify(const std::string& text, const std::string& title, Icon icon) override {
        if (icon == Icon::Critical) error = true;
        inner_.notify(text, title, icon);
    }
    int ask(const std::string& text, const std::string& title, Buttons buttons, int defaultButton,
            Icon icon) override {
        return inner_.ask(text, title, buttons, defaultButton, icon);
    }
    void status(const std::string& text) override { inner_.status(text); }
    void meter(std::int64_t value, std::int64_t max) override { inner_.meter(value, max); }
    void pump() override { inner_.pump(); }
    bool cancelRequested() override { return inner_.cancelRequested(); }
    void setCancelRequested(bool on) override { inner_.setCancelRequested(on); }

    bool error = false;

  private:
    Interaction& inner_;
};

}  // namespace

bool S_SiwakeAll(JobContext& job) {
    const RunnerOptions& o = job.options;
    WatchedInteraction ui(job.ui);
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
        const sorting::SortCommandResult result =
            sorting::runSortingCommand(job.gDB, ui, policy, job.clock, options);
        if (result.began && !result.committed) return false;
    } catch (const std::exception& e) {
        ui.notify(e.what(), "Orvelle4", Icon::Critical);
    }
    return !ui.error;
}

}  // namespace orvx::autoexec
