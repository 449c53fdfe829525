// The schema of the data store, its creation and its upgrade.
#include "core/schema.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>

#include "base/text.h"
#include "core/password_crypt.h"

namespace orvx::core {

using platform::db::Database;
using platform::db::FieldDef;
using platform::db::Recordset;
using platform::db::Transaction;
using platform::db::Value;

// clang-format off
const std::array<TableSpec, 5> kSchema = {{
    {"ACCOUNT", {
        {"ACCOUNT_ID", "TEXT(50)", true, ""},
        {"ENABLED", "BYTE", false, ""},
        {"MODE", "BYTE", false, ""},
        {"MAIL_ID", "TEXT(255)", true, ""},
        {"SENDMAIL_ID", "TEXT(255)", false, ""},
        {"SIMEI", "TEXT(20)", false, ""},
        {"POP3_SERVER", "TEXT(50)", false, ""},
        {"SMTP_SERVER", "TEXT(50)", false, ""},
        {"LOGIN_NAME", "TEXT(64)", false, ""},
        // Holds the encrypted form of a password of up to 32 bytes.
        {"PASSWD", "TEXT(255)", false, ""},
        {"RAS_OR_LAN", "BYTE", false, ""},
        {"RAS_ENTRY", "TEXT(255)", false, ""},
        {"MAIL_CHECK", "BYTE", false, ""},
        {"BEEP", "BYTE", false, ""},
        {"EXPIRE", "BYTE", false, ""},
        {"EXPIRE_DAY", "BYTE", false, ""},
        {"POP_BEFORE_SMTP", "BYTE", false, ""},
        {"RAS_CAUTION", "BYTE", false, ""},
        {"RAS_HANGUP", "BYTE", false, ""},
        {"RAS_AUTO", "BYTE", false, ""},
        {"STARTUP", "BYTE", false, ""},
        {"UIDL_CHECK", "BYTE", false, ""},
        {"SMTP_AUTH", "BYTE", false, "0"},
    }, {"ACCOUNT_ID"}},
    {"MAILDATA", {
        {"RECV_DATE", "DATETIME", false, ""},
        {"FROM_NAME", "TEXT(255)", true, ""},
        {"TO_NAME", "TEXT(255)", false, ""},
        {"SUBJECT", "TEXT(255)", false, ""},
        {"BODY", "MEMO", false, ""},
        {"MESS_ID", "TEXT(255)", true, ""},
        {"MAIL_ID", "TEXT(255)", true, ""},
        {"JRNL_FLG", "BYTE", false, ""},
        {"ATTACH", "MEMO", false, ""},
        {"DL_DATE", "LONG", false, ""},
    }, {"RECV_DATE", "FROM_NAME", "MESS_ID"}},
    {"SIWAKE", {
        {"FMT_NAME", "TEXT(20)", true, ""},
        {"ENABLED", "BYTE", false, ""},
        {"DB_OR_CSV", "BYTE", false, ""},
        {"DB_PATH", "TEXT(255)", false, ""},
        {"TBL_NAME", "TEXT(64)", false, ""},
        {"OVERWRITE", "BYTE", false, ""},
        {"CSV_PATH", "TEXT(255)", false, ""},
        {"CSV_TOUT", "BYTE", false, ""},
        {"CSV_APPEND", "BYTE", false, ""},
        {"SPLIT_CHAR", "TEXT(10)", false, ""},
        {"KART_ITEM", "MEMO", false, ""},
        {"COND_FROM", "TEXT(50)", false, ""},
        {"COND_TO", "TEXT(50)", false, ""},
        {"COND_SUBJECT", "TEXT(50)", false, ""},
        {"OPE_FROM", "TEXT(10)", false, ""},
        {"OPE_TO", "TEXT(10)", false, ""},
        {"OPE_SUBJECT", "TEXT(10)", false, ""},
        {"ACCOUNT_ID", "TEXT(50)", true, ""},
    }, {"FMT_NAME"}},
    {"FIELD", {
        {"ITEM_NAME", "TEXT(255)", false, ""},
        {"DB_ITEM_NAME", "TEXT(64)", false, ""},
        {"ITEM_TYPE", "BYTE", false, ""},
        {"FMT_NAME", "TEXT(20)", true, ""},
        {"MULTILINE", "BYTE", false, ""},
        {"SECTION", "TEXT(255)", false, ""},
        {"ORD", "LONG", false, ""},
    }, {}},
    {"SENDTMPL", {
        {"TEMPLATE_ID", "TEXT(20)", true, ""},
        {"ENABLED", "BYTE", false, ""},
        {"NOTSENT", "BYTE", false, ""},
        {"ACCOUNT_ID", "TEXT(50)", true, ""},
        {"DB_OR_CSV", "BYTE", false, ""},
        {"SEND_DATA", "TEXT(255)", false, ""},
        {"SEND_TABLE", "TEXT(64)", false, ""},
        {"CSV_TOUT", "BYTE", false, ""},
        {"EXCEL_AUTO", "BYTE", false, ""},
        {"START_ROW", "LONG", false, ""},
        {"END_ROW", "LONG", false, ""},
        {"TO_ITEM", "TEXT(64)", false, ""},
        {"TO_DISTINCT", "BYTE", false, ""},
        {"EXTR_ITEM", "TEXT(64)", false, ""},
        {"EXTR_ITEM2", "TEXT(64)", false, ""},
        {"EXTR_ITEM3", "TEXT(64)", false, ""},
        {"EXTR_OPE", "TEXT(10)", false, ""},
        {"EXTR_OPE2", "TEXT(10)", false, ""},
        {"EXTR_OPE3", "TEXT(10)", false, ""},
        {"EXTR_DATA", "TEXT(50)", false, ""},
        {"EXTR_DATA2", "TEXT(50)", false, ""},
        {"EXTR_DATA3", "TEXT(50)", false, ""},
        {"EXTR_TYPE", "BYTE", false, ""},
        {"EXTR_TYPE2", "BYTE", false, ""},
        {"EXTR_TYPE3", "BYTE", false, ""},
        {"SENT_FLD", "TEXT(64)", false, ""},
        {"SENT_TYPE", "BYTE", false, ""},
        {"SENT_VALUE", "TEXT(255)", false, ""},
        {"SUBJECT", "TEXT(255)", false, ""},
        {"BODY", "MEMO", false, ""},
        {"ATTACH_FILE", "MEMO", false, ""},
        {"CC_ADDRESS", "TEXT(255)", false, ""},
        {"BCC_ADDRESS", "TEXT(255)", false, ""},
        {"HTML_MAIL", "BYTE", false, "0"},
        {"REPLY_ADDRESS", "TEXT(255)", false, ""},
        {"BCC_OPTION", "BYTE", false, ""},
    }, {"TEMPLATE_ID"}},
}};

// One row per staging copy, keyed by STAGED. The table is not in kSchema, so findTableSpec and
// textByteLimit never find it; createSchema and createPendingOutputTable make it, and every column
// has an empty default and noCase false, so the ALTER TABLE path there loses nothing when it adds
// one.
const TableSpec kPendingOutputSpec = {"MSysPendingOutput", {
    {"STAGED", "MEMO", false, ""},
    {"TARGET", "MEMO", false, ""},
    {"KIND", "BYTE", false, ""},
    {"DELETE_TARGET", "BYTE", false, ""},
    {"ORIGIN", "MEMO", false, ""},
    {"NEW_PART", "MEMO", false, ""},
    {"FOLDER", "MEMO", false, ""},
    {"TITLE_ROW", "MEMO", false, ""},
    {"LOST", "BYTE", false, ""},
}, {"STAGED"}};

// Holds at most one meaningful row, the data store's identity; TEXT(16) fits the sixteen hex
// digits newStoreId makes. ensureStoreId inserts only into an empty table, and outputStoreId reads
// the first row by rowid.
const TableSpec kOutputStoreSpec = {"MSysOutputStore", {
    {"STORE_ID", "TEXT(16)", false, ""},
}, {}};
// clang-format on

const TableSpec* findTableSpec(std::string_view name) {
    // Exact, case-sensitive match over the five kSchema tables only; the two MSys tables and any
    // unknown name give nullptr.
    for (auto& t : kSchema)
        if (t.name == name) return &t;
    return nullptr;
}

// Example: ("ACCOUNT", "LOGIN_NAME") finds "TEXT(64)", substr(5) leaves "64)", and atoi stops at
// the parenthesis, giving 64. An unknown table or column, or a BYTE, LONG, MEMO or DATETIME
// column, gives 0.
int textByteLimit(std::string_view table, std::string_view column) {
    const TableSpec* t = findTableSpec(table);
    const int i = t ? columnPosition(*t, column) : -1;
    if (i < 0) return 0;
    const std::string_view type = t->columns[static_cast<std::size_t>(i)].type;
    if (!type.starts_with("TEXT(")) return 0;
    return std::atoi(std::string(type.substr(5)).c_str());
}

// The index in declared order, which is also the position addMissing asks the store to put a new
// column at; -1 when the name is absent.
int columnPosition(const TableSpec& table, std::string_view column) {
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        if (table.columns[i].name == column) return static_cast<int>(i);
    return -1;
}

namespace {

// An empty defaultValue sets no default, so of the schema's columns only SMTP_AUTH and HTML_MAIL,
// declared with "0", get one.
FieldDef fieldDef(const ColumnSpec& c) {
    FieldDef f;
    f.name = std::string(c.name);
    f.declaredType = std::string(c.type);
    f.noCase = c.noCase;
    if (!c.defaultValue.empty()) f.defaultValue = std::string(c.defaultValue);
    return f;
}

// Precondition: the table is in kSchema and holds the column, as it is for each literal
// S_Set_NewField passes through addMissing and widen; it does not check either.
const ColumnSpec& columnSpec(std::string_view table, std::string_view column) {
    const TableSpec* t = findTableSpec(table);
    return t->columns[static_cast<std::size_t>(columnPosition(*t, column))];
}

// Runs one upgrade step; its failure leaves the step's table as it was
// (every change is transactional) and never stops the next step.
template <class F>
void step(F&& f) {
    // Only std::exception is caught; any other thrown type still leaves S_Set_NewField and skips
    // the steps after it.
    try {
        f();
    } catch (const std::exception&) {
    }
}

// The store's own column list is matched case-insensitively; `out` receives the stored info, whose
// name spelling widen passes back to changeFieldType.
bool hasField(Database& db, const std::string& table, const std::string& field,
              platform::db::FieldInfo* out = nullptr) {
    for (auto& f : db.fields(table))
        if (equalsNoCase(f.name, field)) {
            if (out) *out = f;
            return true;
        }
    return false;
}

// Returns at once when the column exists in any letter case, so running the upgrade again does
// nothing.
void addMissing(Database& db, std::string_view table, std::string_view column) {
    if (hasField(db, std::string(table), std::string(column))) return;
    const TableSpec* t = findTableSpec(table);
    db.addField(std::string(table), fieldDef(columnSpec(table, column)),
                columnPosition(*t, column));
}

// Gives a column at least the declared type of the schema when it is
// narrower (a text limit below the schema's, a number type that holds less).
void widen(Database& db, std::string_view table, std::string_view column) {
    // Example: LOGIN_NAME wants TEXT(64); a stored TEXT(50) has size 50 < 64 and is changed, while
    // TEXT(100) is left. A LONG column is widened only from BYTE or INTEGER; other wanted types,
    // and a stored type of another family, never count as narrower.
    platform::db::FieldInfo have;
    if (!hasField(db, std::string(table), std::string(column), &have)) return;
    const ColumnSpec& want = columnSpec(table, column);
    auto w = platform::db::typeFromDeclared(want.type);
    bool narrower = false;
    if (w.type == platform::db::kTypeText)
        narrower = have.type == platform::db::kTypeText && have.size < w.size;
    else if (w.type == platform::db::kTypeLong)
        narrower = have.type == platform::db::kTypeByte || have.type == platform::db::kTypeInteger;
    if (narrower) db.changeFieldType(std::string(table), have.name, std::string(want.type));
}

}  // namespace

// Encrypts every password still stored in the clear, in one transaction.
void encryptStoredPasswords(Database& db) {
    // Two passes: the first only looks for a clear-text password, so a store with none opens no
    // transaction; the second rewinds with moveFirst and edits inside one.
    Recordset rs = db.openRecordset(
        "SELECT [ACCOUNT_ID], [PASSWD] FROM [ACCOUNT] WHERE [PASSWD] IS NOT NULL AND [PASSWD] <> "
        "''");
    bool any = false;
    for (; !rs.eof(); rs.moveNext())
        if (!isEncryptedPassword(rs.text("PASSWD"))) any = true;
    if (!any) return;
    Transaction tx(db);
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        std::string p = rs.text("PASSWD");
        // Skipping values already encrypted keeps a repeated upgrade from encrypting a password
        // twice.
        if (isEncryptedPassword(p)) continue;
        rs.edit();
        rs.set("PASSWD", encryptPassword(p));
        rs.update();
    }
    tx.commit();
}

namespace {

void createTableOf(Database& db, const TableSpec& t) {
    std::vector<FieldDef> fields;
    for (auto& c : t.columns) fields.push_back(fieldDef(c));
    std::vector<std::string> key(t.primaryKey.begin(), t.primaryKey.end());
    db.createTable(std::string(t.name), fields, key);
}

}  // namespace

namespace {

// Matches the name case-insensitively, as hasField does for columns.
bool hasTable(Database& db, const TableSpec& spec) {
    // The catalogue's lists leave the table out; the engine's own list does not.
    Recordset rs = db.openRecordset(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
        {Value(spec.name)});
    return !rs.eof();
}

// Sixteen random hexadecimal digits.
std::string newStoreId() {
    std::random_device random;
    std::string id;
    while (id.size() < 16) id += "0123456789abcdef"[random() & 15];
    return id;
}

// The data store's identity, made once: one statement, so that two
// programs upgrading at once keep the first.
void ensureStoreId(Database& db) {
    if (!hasTable(db, kOutputStoreSpec)) createTableOf(db, kOutputStoreSpec);
    // INSERT … SELECT … WHERE NOT EXISTS is a single statement, so when a row is already there the
    // freshly made id is dropped and the first identity stays.
    db.execute("INSERT INTO " + platform::db::quoteIdent(std::string(kOutputStoreSpec.name)) +
                   " ([STORE_ID]) SELECT ?1 WHERE NOT EXISTS (SELECT 1 FROM " +
                   platform::db::quoteIdent(std::string(kOutputStoreSpec.name)) + ")",
               {Value(newStoreId())});
}

}  // namespace

bool hasPendingOutputTable(Database& db) { return hasTable(db, kPendingOutputSpec); }

void createPendingOutputTable(Database& db) {
    const std::string name(kPendingOutputSpec.name);
    // The transaction is opened only when one of the two tables is missing, so the pending table
    // and the identity appear together or not at all.
    if (!hasPendingOutputTable(db) || !hasTable(db, kOutputStoreSpec)) {
        Transaction tx(db);
        if (!hasPendingOutputTable(db)) createTableOf(db, kPendingOutputSpec);
        ensureStoreId(db);
        tx.commit();
    }
    // A table made by an older version lacks the columns added since (the
    // catalogue leaves the table out, so the engine's own list is read).
    std::vector<std::string> have;
    for (Recordset rs = db.openRecordset("PRAGMA table_info(" + platform::db::quoteIdent(name) + ")");
         !rs.eof(); rs.moveNext())
        have.push_back(rs.text("name"));
    for (const auto& c : kPendingOutputSpec.columns) {
        bool found = false;
        for (const auto& h : have) found = found || equalsNoCase(h, c.name);
        if (!found)
            db.execute("ALTER TABLE " + platform::db::quoteIdent(name) + " ADD COLUMN " +
                       platform::db::quoteIdent(std::string(c.name)) + " " + std::string(c.type));
    }
}

// Gives "" when the table is missing, it has no row, or reading throws; ORDER BY _rowid_ picks the
// earliest row if there are several.
std::string outputStoreId(Database& db) {
    try {
        if (!hasTable(db, kOutputStoreSpec)) return {};
        Recordset rs = db.openRecordset(
            "SELECT [STORE_ID] FROM " +
            platform::db::quoteIdent(std::string(kOutputStoreSpec.name)) + " ORDER BY _rowid_");
        return rs.eof() ? std::string() : rs.text("STORE_ID");
    } catch (const std::exception&) {
        return {};
    }
}

// Every table, the identity and the kExcelItemNoFixed bit are set in one transaction, so a new
// store never runs the item-number correction of S_FixExcelItemNo.
void createSchema(Database& db) {
    Transaction tx(db);
    for (auto& t : kSchema) createTableOf(db, t);
    createTableOf(db, kPendingOutputSpec);
    ensureStoreId(db);
    db.setUserVersion(db.userVersion() | kExcelItemNoFixed);
    tx.commit();
}

// On any failure the half-made file is closed before it is removed, and the exception is rethrown;
// on success the store holds one enabled account "_main" with MODE 0.
void createDatabaseFile(const std::string& path) {
    Database db = Database::create(path);
    try {
        createSchema(db);
        db.execute("INSERT INTO [ACCOUNT] ([ACCOUNT_ID], [ENABLED], [MODE]) VALUES (?1, 1, 0)",
                   {"_main"});
        db.close();
    } catch (...) {
        db.close();
        std::remove(path.c_str());
        throw;
    }
}

// Each step runs even when an earlier one fails; PASSWD is widened before encryptStoredPasswords
// writes the encrypted form into it, and createPendingOutputTable comes last.
void S_Set_NewField(Database& db) {
    step([&] { addMissing(db, "ACCOUNT", "SMTP_AUTH"); });
    step([&] { addMissing(db, "SENDTMPL", "HTML_MAIL"); });
    step([&] { widen(db, "ACCOUNT", "LOGIN_NAME"); });
    step([&] { widen(db, "ACCOUNT", "PASSWD"); });
    step([&] { widen(db, "MAILDATA", "DL_DATE"); });
    step([&] { widen(db, "FIELD", "ORD"); });
    step([&] { widen(db, "SENDTMPL", "START_ROW"); });
    step([&] { widen(db, "SENDTMPL", "END_ROW"); });
    step([&] { encryptStoredPasswords(db); });
    step([&] { createPendingOutputTable(db); });
}

// Returns true at once when the marker bit is set; otherwise it lowers item numbers above 27 for
// workbook templates and sets the bit in the same transaction, so the correction runs at most once
// per store. Returns false when anything throws.
bool S_FixExcelItemNo(Database& db) {
    try {
        if (db.userVersion() & kExcelItemNoFixed) return true;
        Transaction tx(db);
        // Read the marker again inside the transaction: another program may
        // have done the correction since.
        if (db.userVersion() & kExcelItemNoFixed) return true;
        Recordset rs = db.openRecordset(
            "SELECT [TO_ITEM],[EXTR_ITEM],[EXTR_ITEM2],[EXTR_ITEM3] FROM [SENDTMPL] "
            "WHERE DB_OR_CSV = 3");
        for (; !rs.eof(); rs.moveNext()) {
            rs.edit();
            for (const char* col : {"TO_ITEM", "EXTR_ITEM", "EXTR_ITEM2", "EXTR_ITEM3"}) {
                // Example: "30" becomes 29, written back as text; "27", or text that val reads as
                // 0, is left as it is.
                double n = val(rs.text(col));
                if (n > 27) rs.set(col, Value(n - 1).text());
            }
            rs.update();
        }
        db.setUserVersion(db.userVersion() | kExcelItemNoFixed);
        tx.commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace orvx::core
