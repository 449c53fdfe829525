#pragma once
// The unsorted mails a sorting run works through, oldest first (mails of the
// same date in the order they were stored), read from one open query a
// batch at a time, so the memory a run holds does not grow with the number
// of mails waiting. The query keeps the list it found when opened: marking
// mails sorted meanwhile changes neither which mails come nor their order.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/cursor.h"
#include "platform/db/database.h"

namespace orvx::sorting {

class UnsortedMails {
  public:
    static constexpr std::size_t kBatch = 256;

    // Opens the mails of MAILDATA that meet `where` (an SQL condition over
    // its columns, with its parameters), positioned on the first one.
    void open(platform::db::Database& db, const std::string& where,
              const platform::db::Params& params);
    bool isOpen() const { return open_; }
    void close();

    bool eof() const { return !batch_.isOpen() || batch_.eof(); }
    void moveNext();
    // How many mails were found when the list was opened.
    std::int64_t recordCount() const { return count_; }

    // The current mail, as a record set positioned on it (every MAILDATA
    // column by name).
    const platform::db::Recordset& current() const { return batch_; }
    // The current mail's row number in MAILDATA.
    platform::db::Value rowNumber() const;

  private:
    void readBatch();

    bool open_ = false;
    platform::db::Cursor order_;     // the mails, in the run's order
    platform::db::Recordset batch_;  // the current batch of them
    std::int64_t count_ = 0;
};

}  // namespace orvx::sorting
