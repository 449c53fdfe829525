#pragma once
// The sent mark: after the server accepted a mail, its source record gets
// the template's mark (SENT_FLD, SENT_TYPE, SENT_VALUE), found through the
// mail's line in "srdef.ovd". A table source is updated through the data
// store layer (values bound, table and field names checked against the
// source's catalogue); a spreadsheet source gets the cell of its row, and
// with TO_DISTINCT the rows skipped as duplicates of its address
// ("xlsaddr"), through the journal of its marks (mark_journal.h). CSV
// sources get no mark.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/interaction.h"
#include "base/paths.h"
#include "platform/db/database.h"
#include "sending/mark_journal.h"
#include "sending/send_policy.h"
#include "sending/smtp_session.h"
#include "sending/template_record.h"

namespace orvx::sending {

// SENT_TYPE 3: "yes", "true", "on" give 1, "no", "false", "off" and the empty
// text 0 (letters case ignored); std::nullopt for any other text.
std::optional<int> yesNoValue(const std::string& text);

// The mark of a date type: the three date keywords (exact case) as
// "YYYY/MM/DD" of today, yesterday or tomorrow; any other text as it stands.
std::string sentDate(const std::string& value, Clock& clock);

// The fields of a mail's "srdef.ovd" lines after its file name (unescaped):
// one line per source row the mail stands for (a table source with
// TO_DISTINCT has a line for every row of the address); none when the file
// holds no line for it. Only where each line lies is kept in memory; a line
// is read when it is asked for (the file does not change while the session
// holds the send folder).
class SentDefinitions {
  public:
    SentDefinitions() = default;
    ~SentDefinitions();
    SentDefinitions(const SentDefinitions&) = delete;
    SentDefinitions& operator=(const SentDefinitions&) = delete;

    std::vector<std::vector<std::string>> linesOf(const std::string& defPath,
                                                  const std::string& mailName);
    // The first mail's line of the file, std::nullopt when it holds none.
    std::optional<std::vector<std::string>> anyLine(const std::string& defPath);
    // The first `width` headers of a sheet's header row ("titles"), shared
    // by the marks of the session; none without a header row that wide.
    std::shared_ptr<const std::vector<std::string>> titles(const std::string& defPath,
                                                           std::size_t width);
    // The rows of an address the build recorded ("rows"), shared by the
    // marks of its mails; none for an address that was on one row.
    std::shared_ptr<const RowsThen> rowsOf(const std::string& defPath, const std::string& address);
    // The numbered identifying columns the build recorded ("numbers"),
    // shared by the marks of the session; none when it recorded none.
    // `flagged`: the line is of this version's build (readNumberedColumns).
    std::shared_ptr<const NumberedColumns> numbered(const std::string& defPath, bool flagged);

  private:
    struct Span {
        std::uint64_t at = 0;
        std::uint32_t size = 0;
    };
    void load(const std::string& defPath);
    // The line at `span` (valid UTF-8), and its fields after its name.
    std::string lineAt(const Span& span) const;
    std::vector<std::string> fieldsAt(const Span& span) const;
    std::string loadedPath_;
    int fd_ = -1;
    std::vector<std::pair<std::int64_t, Span>> mails_;  // by mail number, then as they stand
    std::map<std::string, Span> named_;  // "titles", "numbers", "rows" TAB the address's digest
    std::map<std::size_t, std::shared_ptr<const std::vector<std::string>>> titles_;  // by width
    std::map<std::string, std::shared_ptr<const RowsThen>> rows_;
    std::optional<std::shared_ptr<const NumberedColumns>> numbered_;
};

// The mark of the template for a table row (std::nullopt for a SENT_TYPE
// that writes nothing).
std::optional<platform::db::Value> tableMarkValue(const TemplateRecord& t, Clock& clock);

class TableSentMarker : public SentMarker {
  public:
    // A mark the table cannot take goes into the journal at `journalPath`.
    TableSentMarker(platform::db::Database& source, const TemplateRecord& t, Clock& clock,
                    std::string journalPath)
        : source_(source), t_(t), clock_(clock), journalPath_(std::move(journalPath)) {}
    void S_SetSentFlag(const std::string& defPath, const std::string& mailName) override;

  private:
    platform::db::Database& source_;
    const TemplateRecord& t_;
    Clock& clock_;
    std::string journalPath_;
    SentDefinitions definitions_;
};

class SheetSentMarker : public SentMarker {
  public:
    // The cells of each mail go into `journal`, durable before it returns;
    // cells it cannot take are added to `unjournaled`. Each carries the
    // address its mail went to, found in the column `toColumn` (from 0; -1
    // when the recipient column is unknown: the cells then go by row).
    SheetSentMarker(MarkJournal& journal, std::vector<CellMark>& unjournaled,
                    const TemplateRecord& t, Clock& clock, std::int32_t toColumn)
        : journal_(journal), unjournaled_(unjournaled), t_(t), clock_(clock), toColumn_(toColumn) {}
    void S_SetSentFlag(const std::string& defPath, const std::string& mailName) override;

  private:
    CellMark mark(std::int32_t column, std::int32_t row, const std::string& address);
    // The marks of the rows an earlier build skipped as duplicates of the
    // address of `sent` (TO_DISTINCT), from its "xlsaddr": its lines in
    // "srdef.ovd" named only the row that got the mail.
    std::vector<CellMark> skippedRowMarks(const std::string& defPath, const CellMark& sent);
    // The cells of one mail into the journal, durable when this returns.
    void journalCells(const std::vector<CellMark>& cells);
    MarkJournal& journal_;
    std::vector<CellMark>& unjournaled_;
    const TemplateRecord& t_;
    Clock& clock_;
    std::int32_t toColumn_;
    SentDefinitions definitions_;
};

// The lock file an office program keeps beside a book it has open: the one
// rule of both sending and sorting (base/paths.h).
using orvx::officeLockFile;
// False when the book of a spreadsheet template is open in another program
// and is not to be used: the person is told (naming the book and the lock
// file) and, where the policy offers it, asked whether to go on anyway.
bool bookMayBeUsed(const TemplateRecord& t, Interaction& dialog, const SendPolicy& policy);

// The source of a template opened for its sent marks for the length of a
// session: the database of a table source, or for a spreadsheet source the
// journal of its marks in the locked send folder. The marks a session before
// left in the source's journal are written first. Before any mail goes the
// source is found able to take a mark: a table free of another program's
// write lock, with the field and a key, taking a trial mark (rolled back); a
// book writable with its sheet and column, the journal writable. Marks held
// in the journal (mark_journal.h) stay there. close() writes the journal's
// marks into the book (a session that never reaches it leaves them in the
// journal for the next build or send) and returns the session's marks held
// (those held before it stay held, unreported) and those that ended. Marks
// that ended when the journal was first written are in opening(), or, when
// the source then cannot be used, named in the error. Failures
// raise orvx::Error: kErrSentMarkNever for a source that can never take the
// mark, kErrBookOpen for a book an office program has open (the marks stay
// in the journal), kErrSentMark or the layer's error otherwise.
class SentMarkSource {
  public:
    SentMarkSource(const TemplateRecord& t, Clock& clock, const SendFolder& folder);
    ~SentMarkSource();
    SentMarkSource(const SentMarkSource&) = delete;
    SentMarkSource& operator=(const SentMarkSource&) = delete;

    // nullptr for a source that gets no mark.
    SentMarker* marker() { return marker_.get(); }
    // What writing the journal a session before left did (a workbook's
    // marks that ended there are for the person to hear of).
    const AppliedJournal& opening() const { return opening_; }
    AppliedJournal close();

  private:
    // A workbook source: the book checked, the session's journal begun.
    void openSheet(const TemplateRecord& t, Clock& clock, const std::string& journal);
    platform::db::Database db_;
    std::unique_ptr<MarkJournal> journal_;
    std::vector<CellMark> unjournaled_;
    AppliedJournal opening_;
    std::vector<CellMark> held_;  // held in the journal before the session
    std::unique_ptr<SentMarker> marker_;
};

}  // namespace orvx::sending
