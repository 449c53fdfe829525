#pragma once
// The unsorted mails a sorting run works through, oldest first (mails of the
// same date in the order they were stored). Only their row numbers are put
// in order when the run begins (the data store sorts them, spilling to its
// temporary files when they are many); the mails themselves are read a
// batch at a time, so the memory a run holds does not grow with the number
// of mails waiting. The list is fixed when opened: marking mails sorted
// meanwhile changes neither which mails come nor their order.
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
    bool isOpen() const { return db_ != nullptr; }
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

    platform::db::Database* db_ = nullptr;
    platform::db::Cursor order_;     // row numbers, in the run's order
    platform::db::Recordset batch_;  // the mails of the current batch
    std::int64_t count_ = 0;
};

}  // namespace orvx::sorting
