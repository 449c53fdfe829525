#pragma once
// Data access over SQLite in the manner the rest of the program expects of
// its database engine: a database file opened shared for read and write
// (never created by opening it), record sets over queries with current-row
// editing, statements with bound parameters, transactions that may span
// attached output databases, a catalogue of tables, views and fields with the
// classic type codes, and the classic error numbers.
//
// Declared column types carry the classic type: TEXT(n), MEMO (written
// LONGTEXT), BYTE, INTEGER, LONG, COUNTER (auto-numbered long), CURRENCY,
// SINGLE, DOUBLE, DATETIME (ISO text "YYYY-MM-DD HH:MM:SS"), YESNO (-1/0).
// Text sizes are code page 932 bytes and are enforced by this layer (error
// 3163) both when a record set sets a value and for every statement.
//
// Typical use:
//   Database db = Database::open(path);               // 3024 when missing
//   Recordset rs = db.openRecordset("SELECT * FROM [MAILDATA] WHERE [JRNL_FLG] = ?1", {0});
//   for (; !rs.eof(); rs.moveNext()) { rs.edit(); rs.set("JRNL_FLG", 1); rs.update(); }
//   db.execute("DELETE FROM [MAILDATA] WHERE [DL_DATE] < ?1", {20240101});
// One transaction over the data store and output files: attach first, then
// begin; tables of the attached file are named alias.[TABLE] in SQL:
//   std::string out = db.attach(outputPath);          // before beginTrans()
//   db.beginTrans(); ... db.openRecordset("SELECT * FROM " + out + "." + quoteIdent(t)) ...
//   db.commitTrans();  // or db.rollback(); then db.detach(out)
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/error.h"

struct sqlite3;

namespace orvx::platform::db {

// Classic error numbers raised by the layer (as orvx::Error).
enum ErrorNumber : int {
    kErrGeneric = 3000,            // any other engine failure (description says what)
    kErrFileNotFound = 3024,       // the database file does not exist
    kErrReadOnly = 3027,           // the database or file is read-only
    kErrNoTransaction = 3034,      // commit or rollback without a transaction
    kErrDuplicateKey = 3022,       // duplicate value in a primary key or unique index
    kErrInvalidPath = 3044,        // a path that cannot be opened
    kErrNullKey = 3058,            // Null in a key field
    kErrTooFewParameters = 3061,   // a name in a query that is not a column
    kErrTableNotFound = 3078,      // input table or query not found
    kErrValueTooLong = 3163,       // value too long or too large for the field
    kErrRecordDeleted = 3167,      // the current record was deleted
    kErrNoCurrentRecord = 3021,    // no current record (end of the set)
    kErrUpdateWithoutEdit = 3020,  // update without AddNew or Edit
    kErrTableLocked = 3261,        // table or file locked by another user
    kErrNoSuchField = 3265,        // item (field) not found in this collection
    kErrNotDatabase = 3343,        // the file is not a database
    kErrTypeConversion = 3421,     // value cannot be converted to the field's type
};

// True for the numbers this layer raises (the data store's range).
inline bool isDbErrorNumber(int number) { return number >= 3000 && number <= 3999; }

// One value of a field or parameter.
class Value {
  public:
    enum class Kind { Null, Integer, Real, Text, Blob };

    Value() = default;
    Value(std::nullptr_t) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                            !std::is_same_v<T, char>,
                                        int> = 0>
    Value(T v) : kind_(Kind::Integer), i_(static_cast<std::int64_t>(v)) {}
    Value(double v) : kind_(Kind::Real), d_(v) {}
    Value(bool v) = delete;  // write yes/no flags as -1 or 0 explicitly
    Value(std::string v) : kind_(Kind::Text), s_(std::move(v)) {}
    Value(std::string_view v) : kind_(Kind::Text), s_(v) {}
    Value(const char* v) : kind_(Kind::Text), s_(v) {}
    static Value blob(std::string bytes) {
        Value v(std::move(bytes));
        v.kind_ = Kind::Blob;
        return v;
    }

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }
    bool isNumber() const { return kind_ == Kind::Integer || kind_ == Kind::Real; }
    // The value as text: Null gives "", numbers are written as Basic writes
    // them ("3", "1.5", "1E+15").
    std::string text() const;
    // The value as a number: text is read as Basic's Val reads it, Null is 0.
    double number() const;
    // number() rounded to a whole number, halves to the even neighbour.
    std::int64_t integer() const;
    // Raw access.
    std::int64_t rawInteger() const { return i_; }
    double rawReal() const { return d_; }
    const std::string& rawText() const { return s_; }

    bool operator==(const Value& o) const;

  private:
    Kind kind_ = Kind::Null;
    std::int64_t i_ = 0;
    double d_ = 0;
    std::string s_;
};

using Params = std::vector<Value>;

// Classic field type codes.
enum FieldType : int {
    kTypeYesNo = 1,
    kTypeByte = 2,
    kTypeInteger = 3,
    kTypeLong = 4,
    kTypeCurrency = 5,
    kTypeSingle = 6,
    kTypeDouble = 7,
    kTypeDate = 8,
    kTypeBinary = 9,
    kTypeText = 10,
    kTypeLongBinary = 11,
    kTypeMemo = 12,
    kTypeBigInt = 16,
    kTypeDecimal = 20,
};

// Field attribute bit of an auto-numbered field.
inline constexpr int kAttrAutoIncrement = 16;

// Type code, size (bytes; text: its limit, memo 0) and attributes of a
// declared column type.
struct TypeInfo {
    int type = kTypeText;
    std::int32_t size = 255;
    int attributes = 0;
};
TypeInfo typeFromDeclared(std::string_view declared);
// True for the numeric type codes (2, 3, 4, 5, 6, 7, 16, 19, 20, 21).
bool isNumericType(int type);

// A column of a table as the catalogue reports it, and as createTable takes it.
struct FieldInfo {
    std::string name;
    std::string declaredType;  // e.g. "TEXT(50)", "LONG"
    int type = kTypeText;
    std::int32_t size = 255;
    int attributes = 0;
    int ordinal = 0;           // 0-based stored position
    bool noCase = false;       // text compares without case (key and lookup columns)
    bool required = false;     // NOT NULL
    std::string defaultValue;  // as a value text ("0", "abc"); empty: none
    bool hasDefault = false;
    int primaryKeyOrder = 0;  // 1.. for the fields of the primary key, else 0
};

// The definition of a new column.
struct FieldDef {
    std::string name;
    std::string declaredType;  // "TEXT(50)", "MEMO", "BYTE", "LONG", "COUNTER", ...
    bool noCase = false;
    std::optional<std::string> defaultValue;  // literal value text
    bool required = false;
};

struct IndexInfo {
    std::string name;  // "PrimaryKey" for the primary key
    std::vector<std::string> fields;
    bool primary = false;
    bool unique = false;
};

struct OpenOptions {
    // How long a statement waits for another connection's lock before 3261.
    int busyTimeoutMs = 10000;
    bool readOnly = false;
};

class Recordset;

// True when `path` is the same file (compared by device and inode, so links
// and ".." do not hide it) as a database this process has open: the main
// file of any open connection or a file attached to one.
bool isFileOpen(const std::string& path);

// An open database connection. Copies share the connection; close() closes it
// for all copies.
class Database {
  public:
    Database() = default;

    // Opens an existing file shared for read and write. A missing file raises
    // 3024, a file that is no database 3343; the file is never created.
    static Database open(const std::string& path, const OpenOptions& options = {});
    // Creates a new, empty database file (mode 0600); an existing file raises
    // an error and is left alone.
    static Database create(const std::string& path);

    bool isOpen() const;
    void close();
    // The file path the database was opened with ("" when closed).
    const std::string& name() const;

    // Runs one statement with bound parameters; returns the changed rows.
    std::int64_t execute(std::string_view sql, const Params& params = {});
    // Opens a record set over a query. Sets over one table (every column from
    // that table, no grouping) can be edited; others are read-only.
    Recordset openRecordset(std::string_view sql, const Params& params = {});
    // Opens a table for keyed lookup (seek on its primary key) and appending.
    Recordset openTable(const std::string& table, const std::string& schema = "main");

    // Transactions on this connection (nested calls use save points).
    void beginTrans();
    void commitTrans();
    void rollback();
    bool inTransaction() const;

    // Attaches another existing database file under an alias (generated when
    // empty) and returns the alias. Must happen outside a transaction, so one
    // transaction can then span both files. A missing file raises 3024.
    std::string attach(const std::string& path, std::string alias = "");
    void detach(const std::string& alias);

    // Catalogue (schema: "main" or an attached alias).
    // Table names in creation order, without "sqlite_" and "MSys" names.
    std::vector<std::string> tableNames(const std::string& schema = "main");
    // View names (the database's queries) in creation order.
    std::vector<std::string> queryNames(const std::string& schema = "main");
    // True when a table (not a view) of that name exists, case ignored.
    bool hasTable(const std::string& table, const std::string& schema = "main");
    // The stored name of a table or view whose name matches without case;
    // std::nullopt when none does.
    std::optional<std::string> findTableOrQuery(const std::string& name,
                                                const std::string& schema = "main");
    // Fields of a table or view in stored order; raises 3078 when missing.
    std::vector<FieldInfo> fields(const std::string& table, const std::string& schema = "main");
    std::vector<std::string> fieldNames(const std::string& table,
                                        const std::string& schema = "main");
    // The primary key ("PrimaryKey") of a table, std::nullopt when it has none.
    std::optional<IndexInfo> primaryKey(const std::string& table,
                                        const std::string& schema = "main");

    // Creates a table with fields in the given order and a primary key over
    // the named fields (none when empty). Key fields become NOT NULL.
    void createTable(const std::string& table, const std::vector<FieldDef>& fields,
                     const std::vector<std::string>& primaryKey = {},
                     const std::string& schema = "main");
    // Adds a field at a 0-based position (at the end when beyond it). The
    // table is rebuilt in one transaction; no value is lost.
    void addField(const std::string& table, const FieldDef& field, int position,
                  const std::string& schema = "main");
    // Changes the declared type of a field (for example to a wider text),
    // keeping every value; a transactional rebuild of the table.
    void changeFieldType(const std::string& table, const std::string& field,
                         const std::string& declaredType, const std::string& schema = "main");

    // Compacts the open database in place.
    void compact();
    // Writes a consistent copy of the open main database to `target` (mode
    // 0600), through a temporary file renamed over the target on success.
    void backupTo(const std::string& target);

    // A small integer kept in the database file itself, changed within
    // transactions (used for one-time data corrections).
    std::int64_t userVersion();
    void setUserVersion(std::int64_t value);

    // The raw connection, for this layer's own helpers.
    sqlite3* handle() const;

    struct Conn;

  private:
    explicit Database(std::shared_ptr<Conn> conn) : conn_(std::move(conn)) {}
    Conn& conn() const;
    void rebuildTable(const std::string& table, const std::string& schema,
                      const std::vector<FieldInfo>& newFields);
    std::shared_ptr<Conn> conn_;
    friend class Recordset;
};

// A set of rows over a query with a current row.
class Recordset {
  public:
    Recordset();
    Recordset(Recordset&&) noexcept;
    Recordset& operator=(Recordset&&) noexcept;
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;
    ~Recordset();

    bool isOpen() const;
    void close();

    bool eof() const;
    bool bof() const;
    void moveNext();
    void movePrevious();
    void moveFirst();
    void moveLast();
    // The number of rows (all are read when the set opens).
    std::int64_t recordCount() const;
    // 0-based position of the current row, -1 when none.
    std::int64_t absolutePosition() const;

    int fieldCount() const;
    std::string fieldName(int index) const;
    bool hasField(std::string_view name) const;
    // The value of a field of the current row, by name without case (3265
    // when there is no such field, 3021 when there is no current row).
    Value field(std::string_view name) const;
    Value field(int index) const;
    Value operator[](std::string_view name) const { return field(name); }
    // Shortcuts: Null read as "", numbers Basic-style.
    std::string text(std::string_view name) const { return field(name).text(); }
    double number(std::string_view name) const { return field(name).number(); }
    // Type info of a field of the set (from the table's declared type).
    TypeInfo fieldType(std::string_view name) const;
    TypeInfo fieldType(int index) const;

    bool updatable() const;
    // Starts a new row; fields read Null (or their default) until set.
    void addNew();
    // Starts editing the current row.
    void edit();
    // Sets a field of the pending row. Checks the declared type: text longer
    // than its code page 932 size raises 3163, a number out of its type's
    // range 3163, a text that is not a number in a numeric field 3421.
    void set(std::string_view name, const Value& value);
    // The same by 0-based field position.
    void set(int index, const Value& value);
    // Writes the pending row (3022 duplicate key, 3058 Null key, ...). On an
    // error the row stays pending, so the caller may cancel or retry.
    void update();
    void cancelUpdate();
    // Deletes the current row; move to another row before reading again.
    void deleteCurrent();
    // 0 none, 1 adding, 2 editing.
    int editMode() const;

    // Positions on the first row (from the start) whose fields equal the given
    // values (text without case, numbers by value). Returns false and leaves
    // no current row when none does.
    bool findFirst(const std::vector<std::pair<std::string, Value>>& equal);

    // Table sets only: positions on the row whose primary key equals the
    // given values (compared as the key columns compare: text without case).
    bool seek(const Params& keyValues);
    bool noMatch() const;

    struct Impl;

  private:
    explicit Recordset(std::unique_ptr<Impl> impl);
    friend class Cursor;
    std::unique_ptr<Impl> impl_;
    friend class Database;
};

// Rolls back unless committed; for engine code that must not leave a
// transaction open on an exception.
class Transaction {
  public:
    explicit Transaction(Database& db) : db_(db) { db_.beginTrans(); }
    ~Transaction() {
        if (!done_) {
            try {
                db_.rollback();
            } catch (...) {
            }
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        db_.commitTrans();
        done_ = true;
    }
    void rollback() {
        done_ = true;
        db_.rollback();
    }

  private:
    Database& db_;
    bool done_ = false;
};

// Quotes an identifier for SQL: surrounded by " with inner " doubled.
std::string quoteIdent(std::string_view name);

// The stored form "YYYY-MM-DD HH:MM:SS" of a date text as a Japanese
// system reads it (readDateText: "2024/1/5", "2024-01-05 10:31",
// "2024年3月5日 午後3:00", "令和6年1月5日", "R6.1.5", full-width digits, a
// time alone on 1899-12-30); a month and day without year are of
// `thisYear`, else of the current local year. std::nullopt when the text
// is no valid date.
std::optional<std::string> storedDate(std::string_view text, int thisYear);
std::optional<std::string> storedDate(std::string_view text);
// The stored form of a classic date serial (days since 1899-12-30).
std::string storedDate(double serial);

// Byte offset of a keyword in SQL text, matched without case as a whole word
// outside [..], '..' and ".." and at or after `from`; npos when absent.
std::size_t findSqlKeyword(std::string_view sql, std::string_view word, std::size_t from = 0);

}  // namespace orvx::platform::db
