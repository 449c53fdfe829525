#pragma once
// The merge build: every source record that passes the template's
// conditions becomes one prepared mail in the send folder, with the side
// files the session, the sent marks and the mail editor read. The merge-send
// window and the runner run the same build; the window receives the rows of
// its send list through a sink, the runner passes none.
#include <cstdint>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/interaction.h"
#include "platform/db/database.h"
#include "sending/prepared_mail.h"
#include "sending/send_folder.h"
#include "sending/send_policy.h"
#include "sending/template_record.h"

namespace orvx::sending {

// The settings a build reads once at its start.
struct BuildSettings {
    std::string sendBox;  // SendBox (kind 12)
    std::int64_t sendPreview =
        100;  // SendPreview (kind 13): most listed rows; 0 none; below 0 no row
    std::string xMailer = "Orvelle4";  // XMailer (by name)

    // The settings store now (read once per build).
    static BuildSettings read();
};

// Where the rows of the send list go: row n shows the mail "sr_" n ".ovb".
class SendListSink {
  public:
    virtual ~SendListSink() = default;
    virtual void addRow(std::int64_t row, const std::string& to, const std::string& subject) = 0;
};

// What a build did.
struct BuildResult {
    bool found = false;       // the template was loaded
    std::int64_t total = 0;   // records that passed the conditions (duplicates included)
    std::int64_t built = 0;   // prepared mails written: "sr_1.ovb" to "sr_<built>.ovb"
    std::int64_t listed = 0;  // rows given to the sink
    // One text per mail that could not be written (mail number, To, reason).
    std::vector<std::string> failures;
    bool attachmentsDropped = false;  // a missing file made the build drop the attachments
    // Recipients whose earlier sent mark is held in the source's journal
    // (the row mailed cannot be told): no mail is built for them until the
    // mark is written (reported).
    std::vector<std::string> held;
    // Characters of subjects and bodies that mail (ISO-2022-JP) cannot carry
    // and that go as "?": each once, and the number of mails holding any.
    std::vector<char32_t> unsendable;
    std::int64_t mailsWithUnsendable = 0;
    // The build could not run (source or send folder setting missing, the
    // source query refused) or stopped on an error; reported, unless the
    // caller asked for a missing source to stay quiet.
    bool failed = false;
};

// The count label of the send list: "送信対象" + the total ("#,##0") right
// aligned in seven characters (a wider total whole) + "件".
std::string countLabel(std::int64_t total);

// The primary-key fields of a table: name and classic type code. False
// (and `keys` empty) for a view, a table without a primary key or an error.
struct KeyField {
    std::string name;
    int type = 0;
};
bool F_GetKeyFields(platform::db::Database& source, const std::string& table,
                    std::vector<KeyField>& keys);

// The environment of one build.
struct BuildContext {
    Interaction& ui;
    Clock& clock;
    const SendPolicy& policy;
    const BuildSettings& settings;
    MessageIdMaker& ids;  // lives as long as the window (the runner: the run)
    SendListSink* list = nullptr;
    // The list built again right after a send: a book an office program has
    // open is not asked about again (the send asked, or the book was opened
    // during it), and the marks that wait in its journal for the book to
    // close, which the send has told of, are not told again: their
    // customers are left out of the list.
    bool afterSend = false;
};

// S_MakeSendMail: builds every prepared mail of the loaded template into
// the locked send folder, emptied first. For a table source `records` is
// the open record set of the source query (`source` its database); CSV and
// spreadsheet sources are read here. The template's in-memory ATTACH_FILE
// is emptied when a listed file is missing. Mails that cannot be written
// are counted in the result and reported in one message at the end. Rows
// whose recipient is one of `held` (case ignored) get no mail.
BuildResult S_MakeSendMail(TemplateRecord& t, SendFolder& folder, platform::db::Database* source,
                           platform::db::Recordset* records, BuildContext& ctx,
                           const std::vector<std::string>& held = {});

// The whole build of a template as the merge-send window and the runner
// start it: loads the template (expanding its source path as the policy
// says), locks and empties the send folder, opens the source (a table
// source through its query with the template's conditions) and builds.
// The marks a session left in the source's journal are written first; a
// workbook's customers whose mark is held there are reported and skipped.
// `quietMissingSource` leaves a missing source file unreported (the
// window's send commands). Every failure is reported to the person.
BuildResult buildTemplate(platform::db::Database& gDB, const std::string& templateId,
                          TemplateRecord& t, BuildContext& ctx, bool quietMissingSource = false);

}  // namespace orvx::sending
