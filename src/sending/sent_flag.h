#pragma once
// The sent mark: after the server accepted a mail, its source record gets
// the template's mark (SENT_FLD, SENT_TYPE, SENT_VALUE), found through the
// mail's line in "srdef.ovd". A table source is updated through the data
// store layer (values bound, table and field names checked against the
// source's catalogue); a spreadsheet source gets the cell of its row, and
// with TO_DISTINCT the rows skipped as duplicates of its address
// ("xlsaddr"). CSV sources get no mark.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "platform/db/database.h"
#include "platform/workbook/workbook.h"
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
    // `book` is open for update with the template's sheet current.
    SheetSentMarker(platform::workbook::Workbook& book, const TemplateRecord& t, Clock& clock)
        : book_(book), t_(t), clock_(clock) {}
    void S_SetSentFlag(const std::string& defPath, const std::string& mailName) override;

  private:
    void write(std::int32_t column, std::int32_t row);
    platform::workbook::Workbook& book_;
    const TemplateRecord& t_;
    Clock& clock_;
    SentDefinitions definitions_;
};

// The source of a template opened for its sent marks for the length of a
// session: the database of a table source, or the workbook of a spreadsheet
// source opened for update with its sheet current. close() writes the
// workbook (a session that never reaches it leaves the file as it was).
// Opening failures raise the layer's error.
class SentMarkSource {
  public:
    SentMarkSource(const TemplateRecord& t, Clock& clock);
    ~SentMarkSource();
    SentMarkSource(const SentMarkSource&) = delete;
    SentMarkSource& operator=(const SentMarkSource&) = delete;

    // nullptr for a source that gets no mark.
    SentMarker* marker() { return marker_.get(); }
    void close();

  private:
    platform::db::Database db_;
    platform::workbook::Workbook book_;
    std::unique_ptr<SentMarker> marker_;
};

}  // namespace orvx::sending
