// The unsorted mails of a run, read in batches.
#include "sorting/unsorted_mails.h"

namespace orvx::sorting {

namespace db = platform::db;

namespace {
// The batch query's extra field holding the row number of each mail.
constexpr const char* kRowField = "ORVX_MAIL_ROW";
// Date first, then the order of storing.
constexpr const char* kOrder = " ORDER BY [RECV_DATE], _rowid_";
}  // namespace

void UnsortedMails::open(db::Database& database, const std::string& where,
                         const db::Params& params) {
    close();
    const std::string from = " FROM [MAILDATA] WHERE " + where;
    count_ = database.openRecordset("SELECT COUNT(*) AS N" + from, params).field("N").integer();
    open_ = true;
    if (count_ == 0) return;
    // The data store walks its date index and sorts only mails of equal date
    // by their row number, so the rows come as they are read.
    order_ = db::Cursor(database, std::string("SELECT *, _rowid_ AS ") + kRowField + from + kOrder,
                        params);
    readBatch();
}

void UnsortedMails::close() {
    batch_.close();
    order_.close();
    open_ = false;
    count_ = 0;
}

void UnsortedMails::moveNext() {
    batch_.moveNext();
    if (batch_.eof()) readBatch();
}

db::Value UnsortedMails::rowNumber() const { return batch_.field(kRowField); }

void UnsortedMails::readBatch() {
    batch_.close();
    if (order_.isOpen()) batch_ = order_.take(kBatch);
}

}  // namespace orvx::sorting
