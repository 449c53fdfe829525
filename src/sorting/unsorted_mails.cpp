// The unsorted mails of a run, read in batches.
#include "sorting/unsorted_mails.h"

namespace orvx::sorting {

namespace db = platform::db;

namespace {
// The batch query's extra field holding the row number of each mail.
constexpr const char* kRowField = "ORVX_MAIL_ROW";
// Date first, then the order of storing: the same total order for the list
// and for every batch read from it.
constexpr const char* kOrder = " ORDER BY [RECV_DATE], _rowid_";
}  // namespace

void UnsortedMails::open(db::Database& database, const std::string& where,
                         const db::Params& params) {
    close();
    const std::string from = " FROM [MAILDATA] WHERE " + where;
    count_ = database.openRecordset("SELECT COUNT(*) AS N" + from, params).field("N").integer();
    db_ = &database;
    if (count_ == 0) return;
    order_ = db::Cursor(database, "SELECT _rowid_" + from + kOrder, params);
    readBatch();
}

void UnsortedMails::close() {
    batch_.close();
    order_.close();
    db_ = nullptr;
    count_ = 0;
}

void UnsortedMails::moveNext() {
    batch_.moveNext();
    if (batch_.eof()) readBatch();
}

db::Value UnsortedMails::rowNumber() const { return batch_.field(kRowField); }

void UnsortedMails::readBatch() {
    batch_.close();
    // A batch whose mails have all gone meanwhile is passed over.
    while (order_.isOpen() && eof()) {
        db::Params rows;
        std::string list;
        while (rows.size() < kBatch && order_.next()) {
            rows.push_back(order_.column(0));
            list += (list.empty() ? "?" : ", ?") + std::to_string(rows.size());
        }
        if (rows.empty()) return;
        batch_ = db_->openRecordset(std::string("SELECT *, _rowid_ AS ") + kRowField +
                                        " FROM [MAILDATA] WHERE _rowid_ IN (" + list + ")" + kOrder,
                                    rows);
    }
}

}  // namespace orvx::sorting
