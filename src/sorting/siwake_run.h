#pragma once
// One sorting run: the unsorted mails that match a format's conditions,
// oldest first, each cut into items and written as one record of the output
// table, one line of the CSV file or one row of the workbook sheet, then
// marked sorted. The caller holds the transaction; output databases are
// attached to the main database before it begins, and output files go to
// the command's staging area.
#include <functional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/interaction.h"
#include "platform/db/database.h"
#include "sorting/engine.h"
#include "sorting/file_writer.h"
#include "sorting/sort_policy.h"
#include "sorting/staging.h"

namespace orvx::sorting {

struct RunContext {
    platform::db::Database& db;  // the main database
    Interaction& ui;
    const SortPolicy& policy;
    Clock& clock;
    StagingArea& staging;
    // The spreadsheet control lent for workbook output (none: workbook
    // output fails with a message).
    SpreadsheetControl* excel = nullptr;
    // The schema name under which the output database at a path is attached
    // to the main database; "" when it is not attached.
    std::function<std::string(const std::string& path)> outputSchema;
    // The Rakuten layout's own record writer (it starts and saves its own
    // records); without it the ordinary table writer serves.
    std::function<void(SortingEngine&, const core::MailDataRow&, platform::db::Recordset&,
                       const std::string&, const RunDialog&)>
        rakutenRecords;
    // What a line break inside a CSV value becomes (setting CrlfReplaceChar,
    // read by the command before its first run).
    std::string crlfReplace = "\t";
};

// Runs the format held in engine.fmt. Reports through engine.bytSiwakeErr
// (1: failed or stopped; the caller rolls back) and engine.lngSiwakeCount.
void S_SiwakeRun(SortingEngine& engine, RunContext& ctx);

// Reads the format's FIELD rows into engine.fieldRows.
void loadFieldRows(SortingEngine& engine, platform::db::Database& db);

// The first lines of a body for messages: its first 25 characters when it
// has fewer than two line breaks, else the text before its second (exactly
// two) or third line break. A body without CR LF has its LFs read as CR LF.
std::string F_BodyHead(std::string_view body);

// The mail as the run's messages show it, between two lines of hyphens;
// withBody adds the head of the body.
std::string mailBlock(const core::MailDataRow& mail, bool withBody);

// The message of a value that a column refuses: "フィールド名：", the column,
// two blanks and the error's description, then "値：" and the value, then
// the mail block, so the operator can find and mend that one mail.
std::string storeFailureText(const std::string& column, const std::string& description,
                             const std::string& value, const core::MailDataRow& mail);

// What stands before an error's description in the run's detailed messages:
// the number and a blank; nothing for an error that carries no number (0).
std::string errorNumberPrefix(int number);

}  // namespace orvx::sorting
