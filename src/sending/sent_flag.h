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
#include "platform/db/database.h"
#include "sending/mark_journal.h"
#include "sending/smtp_session.h"
#include "sending/template_record.h"

namespace orvx::sending {

// SENT_TYPE 3: "yes", "true", "on" give 1, "no", "false", "off" and the empty
// text 0 (letters case ignored); std::nullopt for any other text.
std::optional<int> yesNoValue(const std::string& text);

// The mark of a date type: the three date keywords (exact case) as
// "YYYY/MM/DD" of today, yesterday or tomorrow; any other text as it stands.
std::string sentDate(const std::string& value, Clock& clock);

// The fields of a mail's "srdef.ovd" line after its file name (unescaped);
// std::nullopt when the file holds no line for it.
class SentDefinitions {
  public:
    std::optional<std::vector<std::string>> fieldsOf(const std::string& defPath,
                                                     const std::string& mailName);

  private:
    std::string loadedPath_;
    std::map<std::string, std::vector<std::string>> lines_;
};

class TableSentMarker : public SentMarker {
  public:
    TableSentMarker(platform::db::Database& source, const TemplateRecord& t, Clock& clock)
        : source_(source), t_(t), clock_(clock) {}
    void S_SetSentFlag(const std::string& defPath, const std::string& mailName) override;

  private:
    platform::db::Database& source_;
    const TemplateRecord& t_;
    Clock& clock_;
    SentDefinitions definitions_;
};

class SheetSentMarker : public SentMarker {
  public:
    // The cells of each mail go into `journal`, durable before it returns.
    SheetSentMarker(MarkJournal& journal, const TemplateRecord& t, Clock& clock)
        : journal_(journal), t_(t), clock_(clock) {}
    void S_SetSentFlag(const std::string& defPath, const std::string& mailName) override;

  private:
    CellMark mark(std::int32_t column, std::int32_t row);
    MarkJournal& journal_;
    const TemplateRecord& t_;
    Clock& clock_;
    SentDefinitions definitions_;
};

// The source of a template opened for its sent marks for the length of a
// session: the database of a table source, or for a spreadsheet source the
// journal of its marks in the locked send folder, after the marks a session
// before left in it were written into the book and the book was found
// writable with its sheet. close() writes the journal's marks into the book
// (a session that never reaches it leaves them in the journal for the next
// build or send). Failures raise the layer's error.
class SentMarkSource {
  public:
    SentMarkSource(const TemplateRecord& t, Clock& clock, const SendFolder& folder);
    ~SentMarkSource();
    SentMarkSource(const SentMarkSource&) = delete;
    SentMarkSource& operator=(const SentMarkSource&) = delete;

    // nullptr for a source that gets no mark.
    SentMarker* marker() { return marker_.get(); }
    void close();

  private:
    platform::db::Database db_;
    std::unique_ptr<MarkJournal> journal_;
    std::unique_ptr<SentMarker> marker_;
};

}  // namespace orvx::sending
