#pragma once
// One row type per table of the data store, with its column map: every
// column in the stored order, named as the schema names it, bound to the
// member of the same name. Every reader and writer of a table goes through
// these types, so a column is spelled once and the positions used by the
// settings exchange file follow the schema (rows_test checks each map
// against kSchema).
//
// Text, memo and date columns are std::string (Null reads as ""; dates are
// the stored ISO text "YYYY-MM-DD HH:MM:SS"); byte and long columns are
// std::int64_t (Null reads as 0, as the classic Val("" & x) did).
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/db/database.h"

namespace orvx::core {

template <class Row>
struct Column {
    std::string_view name;
    std::variant<std::string Row::*, std::int64_t Row::*> member;
    bool numeric() const { return member.index() == 1; }
};

struct AccountRow {
    std::string ACCOUNT_ID;
    std::int64_t ENABLED = 0;
    std::int64_t MODE = 0;
    std::string MAIL_ID;
    std::string SENDMAIL_ID;
    std::string SIMEI;
    std::string POP3_SERVER;
    std::string SMTP_SERVER;
    std::string LOGIN_NAME;
    std::string PASSWD;  // the stored (encrypted) form
    std::int64_t RAS_OR_LAN = 0;
    std::string RAS_ENTRY;
    std::int64_t MAIL_CHECK = 0;
    std::int64_t BEEP = 0;
    std::int64_t EXPIRE = 0;
    std::int64_t EXPIRE_DAY = 0;
    std::int64_t POP_BEFORE_SMTP = 0;
    std::int64_t RAS_CAUTION = 0;
    std::int64_t RAS_HANGUP = 0;
    std::int64_t RAS_AUTO = 0;
    std::int64_t STARTUP = 0;
    std::int64_t UIDL_CHECK = 0;
    std::int64_t SMTP_AUTH = 0;

    static constexpr std::string_view kTable = "ACCOUNT";
    static const std::array<Column<AccountRow>, 23> kColumns;
};

struct MailDataRow {
    std::string RECV_DATE;  // read: the stored ISO text; written: any date text the store takes
    std::string FROM_NAME;
    std::string TO_NAME;
    std::string SUBJECT;
    std::string BODY;
    std::string MESS_ID;
    std::string MAIL_ID;
    std::int64_t JRNL_FLG = 0;  // 0 not sorted, 1 sorted
    std::string ATTACH;
    std::int64_t DL_DATE = 0;  // yyyymmdd

    static constexpr std::string_view kTable = "MAILDATA";
    static const std::array<Column<MailDataRow>, 10> kColumns;
};

struct SiwakeRow {
    std::string FMT_NAME;
    std::int64_t ENABLED = 0;
    std::int64_t DB_OR_CSV = 0;  // 1 table, 2 CSV file, 3 workbook
    std::string DB_PATH;
    std::string TBL_NAME;
    std::int64_t OVERWRITE = 0;
    std::string CSV_PATH;
    std::int64_t CSV_TOUT = 0;
    std::int64_t CSV_APPEND = 0;
    std::string SPLIT_CHAR;
    std::string KART_ITEM;
    std::string COND_FROM;
    std::string COND_TO;
    std::string COND_SUBJECT;
    std::string OPE_FROM;
    std::string OPE_TO;
    std::string OPE_SUBJECT;
    std::string ACCOUNT_ID;

    static constexpr std::string_view kTable = "SIWAKE";
    static const std::array<Column<SiwakeRow>, 18> kColumns;
};

struct FieldRow {
    std::string ITEM_NAME;
    std::string DB_ITEM_NAME;
    std::int64_t ITEM_TYPE = 0;
    std::string FMT_NAME;
    std::int64_t MULTILINE = 0;
    std::string SECTION;
    std::int64_t ORD = 0;

    static constexpr std::string_view kTable = "FIELD";
    static const std::array<Column<FieldRow>, 7> kColumns;
};

struct SendTmplRow {
    std::string TEMPLATE_ID;
    std::int64_t ENABLED = 0;
    std::int64_t NOTSENT = 0;
    std::string ACCOUNT_ID;
    std::int64_t DB_OR_CSV = 0;  // 1 table, 2 CSV file, 3 workbook
    std::string SEND_DATA;
    std::string SEND_TABLE;
    std::int64_t CSV_TOUT = 0;
    std::int64_t EXCEL_AUTO = 0;
    std::int64_t START_ROW = 0;
    std::int64_t END_ROW = 0;
    std::string TO_ITEM;
    std::int64_t TO_DISTINCT = 0;
    std::string EXTR_ITEM;
    std::string EXTR_ITEM2;
    std::string EXTR_ITEM3;
    std::string EXTR_OPE;
    std::string EXTR_OPE2;
    std::string EXTR_OPE3;
    std::string EXTR_DATA;
    std::string EXTR_DATA2;
    std::string EXTR_DATA3;
    std::int64_t EXTR_TYPE = 0;
    std::int64_t EXTR_TYPE2 = 0;
    std::int64_t EXTR_TYPE3 = 0;
    std::string SENT_FLD;
    std::int64_t SENT_TYPE = 0;
    std::string SENT_VALUE;
    std::string SUBJECT;
    std::string BODY;
    std::string ATTACH_FILE;
    std::string CC_ADDRESS;
    std::string BCC_ADDRESS;
    std::int64_t HTML_MAIL = 0;
    std::string REPLY_ADDRESS;
    std::int64_t BCC_OPTION = 0;

    static constexpr std::string_view kTable = "SENDTMPL";
    static const std::array<Column<SendTmplRow>, 36> kColumns;
};

// The value of a column as text: text columns as stored, numbers in general
// format ("0", "3", "-1").
template <class Row>
std::string columnText(const Row& row, const Column<Row>& column) {
    if (auto p = std::get_if<std::string Row::*>(&column.member)) return row.*(*p);
    return std::to_string(row.*std::get<std::int64_t Row::*>(column.member));
}

// Sets a column from a value of the data store (Null: "" or 0; numbers
// Basic-style from text, as the classic Val did).
template <class Row>
void setColumn(Row& row, const Column<Row>& column, const platform::db::Value& value) {
    if (auto p = std::get_if<std::string Row::*>(&column.member)) {
        row.*(*p) = value.text();
    } else {
        // Whole part of the number; beyond the range of the member it stays
        // at the nearest limit (the data store's own checks then refuse it).
        const double n = value.number();
        std::int64_t whole = std::numeric_limits<std::int64_t>::max();
        if (n < -9.2e18)
            whole = std::numeric_limits<std::int64_t>::min();
        else if (n <= 9.2e18)
            whole = static_cast<std::int64_t>(n);
        row.*std::get<std::int64_t Row::*>(column.member) = whole;
    }
}

// The value of a column for writing to the data store.
template <class Row>
platform::db::Value columnValue(const Row& row, const Column<Row>& column) {
    if (auto p = std::get_if<std::string Row::*>(&column.member))
        return platform::db::Value(row.*(*p));
    return platform::db::Value(row.*std::get<std::int64_t Row::*>(column.member));
}

// Reads the current row of a record set; columns the set does not hold keep
// their value in `row`.
template <class Row>
void readRow(const platform::db::Recordset& rs, Row& row) {
    for (const auto& c : Row::kColumns)
        if (rs.hasField(c.name)) setColumn(row, c, rs.field(c.name));
}

template <class Row>
Row readRow(const platform::db::Recordset& rs) {
    Row row;
    readRow(rs, row);
    return row;
}

// Sets every column of the pending row (after addNew or edit) of a record
// set over the whole table.
template <class Row>
void writeRow(platform::db::Recordset& rs, const Row& row) {
    for (const auto& c : Row::kColumns) rs.set(c.name, columnValue(row, c));
}

// The rows of a query over the table, in the order the data store returns
// them; columns the query does not select keep their defaults.
template <class Row>
std::vector<Row> readRows(platform::db::Database& db, const std::string& sql,
                          const platform::db::Params& params = {}) {
    std::vector<Row> rows;
    for (auto rs = db.openRecordset(sql, params); !rs.eof(); rs.moveNext())
        rows.push_back(readRow<Row>(rs));
    return rows;
}

// The rows of a table that a WHERE (and ORDER BY) clause selects, with bound
// parameters; an empty clause selects every row in stored order.
template <class Row>
std::vector<Row> selectRows(platform::db::Database& db, std::string_view clause = {},
                            const platform::db::Params& params = {}) {
    std::string sql = "SELECT * FROM " + platform::db::quoteIdent(Row::kTable);
    if (!clause.empty()) {
        sql += ' ';
        sql += clause;
    }
    return readRows<Row>(db, sql, params);
}

}  // namespace orvx::core
