#pragma once
// The data store's five tables: every column in its stored order with its
// declared type (code page 932 byte limits for text), and the upgrade that
// brings an older database file up to this schema.
//
// Column order is part of the settings exchange file: SIWAKE and SENDTMPL
// begin with their key, FIELD has ITEM_NAME 1st, FMT_NAME 4th and SECTION
// 6th; SMTP_AUTH stands at ordinal position 22 of ACCOUNT and HTML_MAIL at
// ordinal position 33 of SENDTMPL (ordinal positions count from 0, as the
// catalogue reports them).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/database.h"

namespace orvx::core {

struct ColumnSpec {
    std::string_view name;
    std::string_view type;          // declared type: "TEXT(50)", "BYTE", "LONG", "MEMO", ...
    bool noCase = false;            // key and lookup text: compared without case
    std::string_view defaultValue;  // "" = none
};

struct TableSpec {
    std::string_view name;
    std::vector<ColumnSpec> columns;
    std::vector<std::string_view> primaryKey;  // empty: none
};

// The schema, in the order ACCOUNT, MAILDATA, SIWAKE, FIELD, SENDTMPL.
extern const std::array<TableSpec, 5> kSchema;

// The table of that name (exact), or nullptr.
const TableSpec* findTableSpec(std::string_view name);
// 0-based position of a column in its table, -1 when absent.
int columnPosition(const TableSpec& table, std::string_view column);
// The code page 932 byte size of a TEXT(n) column of the schema; 0 for any
// other column (memo, numbers) and for a column the schema does not hold.
int textByteLimit(std::string_view table, std::string_view column);

// The bookkeeping table of sorting outputs waiting for their targets (see
// core/pending_outputs.h). It is none of the five tables above: its "MSys"
// name keeps it out of the catalogue's table lists, so table pickers, the
// restore check and the settings exchange never meet it.
extern const TableSpec kPendingOutputSpec;
// The data store's identity (one row: sixteen hexadecimal digits, made
// with the bookkeeping table), which names the work copies its sorting
// commands make, so that another installation writing into the same folder
// tells them from its own.
extern const TableSpec kOutputStoreSpec;

// True when the database holds the bookkeeping table.
bool hasPendingOutputTable(platform::db::Database& db);
// Creates the bookkeeping table and the identity when the database lacks
// them (own transaction), and adds the columns an older version's table
// lacks.
void createPendingOutputTable(platform::db::Database& db);
// The data store's identity; "" when it has none yet (or it cannot be read).
std::string outputStoreId(platform::db::Database& db);

// Bits of the database's user version (kept in the file, changed inside
// transactions).
inline constexpr std::int64_t kExcelItemNoFixed = 1;

// Creates the five tables and the bookkeeping table in an empty database and marks the one-time
// corrections as not needed (a new database holds no old data).
void createSchema(platform::db::Database& db);

// Creates a new database file (mode 0600) with the schema and the "_main"
// account row. An existing file raises an error and is never touched.
void createDatabaseFile(const std::string& path);

// The upgrade run after every open: adds SMTP_AUTH and HTML_MAIL (byte,
// default 0) at their positions, widens LOGIN_NAME to 64 bytes and PASSWD
// to hold the encrypted form, widens number columns that need more than a
// byte, encrypts passwords still stored in the clear and creates the
// bookkeeping table when it is missing. Each step is its own transaction; a
// step that fails leaves its table as it was and the next step runs. A
// current database is left untouched.
void S_Set_NewField(platform::db::Database& db);

// Encrypts every password still stored in the clear, in one transaction
// (the key file is created on first use); raises and changes nothing when
// one cannot be encrypted. Both programs run it when they open the data
// store, so a password never stays in the clear on an installation that
// only runs the runner.
void encryptStoredPasswords(platform::db::Database& db);

// The one-time correction of old merge templates: spreadsheet column
// numbers above 27 in TO_ITEM and EXTR_ITEM..EXTR_ITEM3 of templates with an
// Excel source move down by one. It runs in one transaction together with
// its done-marker in the database, so it never runs twice on the same data.
// Returns true when the correction is done (now or before); false when it
// failed (nothing changed, it runs again next time).
bool S_FixExcelItemNo(platform::db::Database& db);

}  // namespace orvx::core
