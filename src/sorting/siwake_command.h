#pragma once
// The sorting command: every format to run (the enabled ones, or those the
// runner names) in one data-store transaction, one sorting run per format;
// either everything is committed and the count per format reported, or
// everything is rolled back: output records, sorted marks, path write-backs,
// and the CSV lines and workbook rows, which wait in staging copies until
// the commit.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/interaction.h"
#include "platform/db/database.h"
#include "sorting/engine.h"
#include "sorting/file_writer.h"
#include "sorting/layouts.h"
#include "sorting/rakuten.h"
#include "sorting/sort_policy.h"

namespace orvx::sorting {

struct SortCommandOptions {
    // The spreadsheet control lent to the runs (workbook output).
    SpreadsheetControl* excel = nullptr;
    // Version asked for new workbooks.
    std::int16_t excelVersion = 0;
    // "-multisend" on the program's command line, as its entry read it
    // (ClientSwitches::multiSend, RunnerOptions::multiSend).
    bool multiSend = false;
    // The cart matcher and shop layouts the engine calls.
    LayoutHooks hooks = layoutHooks();
    // The Rakuten layout's own record writer.
    std::function<void(SortingEngine&, const core::MailDataRow&, platform::db::Recordset&,
                       const std::string&, const RunDialog&)>
        rakutenRecords = S_RakutenRecords;
};

struct SortCommandResult {
    bool began = false;  // formats were found and the transaction began
    bool committed = false;
    std::int64_t total = 0;  // mails sorted by all formats
    // One line per format: name, two blanks, count "#,##0", "件", then
    // "(出力待ち)" while orders wait for the format's file, CR LF.
    std::string resultText;
    // The name of the format that failed (rolled back), if any.
    std::string failedFormat;
    // The command did not do all it was to do: it was rolled back, ended
    // with an error of its own, left an output file it could not update now
    // (named in `unpublished`: open in an office program when it was to be
    // written, or a failure; its staging copy waits beside it, recorded),
    // or met an earlier command's output that still cannot reach its file.
    bool failed = false;
    std::vector<std::string> unpublished;
    // Output files an office program had open (its lock file beside them)
    // and that were not to be written: their formats did not run, and their
    // mails stay unsorted. The command counts as failed.
    std::vector<std::string> lockedOutputs;
};

// Runs the sorting command on the open main database.
SortCommandResult runSortingCommand(platform::db::Database& db, Interaction& ui,
                                    const SortPolicy& policy, Clock& clock,
                                    const SortCommandOptions& options = {});

// A count with thousands commas ("#,##0").
std::string groupedCount(std::int64_t n);

}  // namespace orvx::sorting
