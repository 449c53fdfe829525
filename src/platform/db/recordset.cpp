// Record sets: the rows of a query with a current row, editing of sets over
// one table, keyed lookup on a table's primary key.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "base/text.h"
#include "platform/db/cursor.h"
#include "platform/db/internal.h"
#include "platform/jcode/jcode.h"

namespace orvx::platform::db {

// Holds a snapshot of the query's rows, read in full when the set opens. Editing writes through to
// the table by rowid and then rereads only that row, so other rows keep the values they had when
// read.
struct Recordset::Impl {
    std::shared_ptr<Database::Conn> conn;
    std::vector<std::string> names;    // field names as the set shows them
    std::vector<std::string> origins;  // column of the table behind each field
    // One entry per field: the declared type of its column, or memo with no size limit when the
    // column has none, such as an expression.
    std::vector<TypeInfo> types;
    std::vector<FieldInfo> tableFields;  // of the table behind an editable set
    // Used with schema to qualify every statement the set writes itself.
    std::string table;
    std::string schema = "main";
    bool updatable = false;
    // Set only by openTable; rows then hold at most the row found by the last seek, and rows added
    // are not put into rows.
    bool tableMode = false;
    struct Row {
        // Stays 0 in sets read without a rowid; such sets are never updatable.
        std::int64_t rowid = 0;
        std::vector<Value> vals;
        // Set by deleteCurrent or by a reread that no longer finds the row; every move skips such
        // rows.
        bool deleted = false;
    };
    std::vector<Row> rows;
    std::int64_t pos = 0;  // -1 before the first row, rows.size() after the last
    int mode = 0;          // 0 none, 1 adding, 2 editing
    // One slot per field while adding or editing; an empty slot means the field was not set. Sized
    // by addNew and edit, and cleared by update and cancelUpdate.
    std::vector<std::optional<Value>> pending;
    // Result of the last findFirst or seek.
    bool noMatch = false;

    // Field positions by name without regard to case (the first field of a
    // name wins), made at the first lookup: writers set every field of every
    // record by name.
    mutable std::unordered_map<std::string, int> byName;
    // For each field, the position of its table column in tableFields (-1:
    // none), made when first needed.
    mutable std::vector<int> columnOf;
    // The last INSERT statement and which fields it sets: records of a run
    // set the same fields again and again.
    std::vector<bool> insertGiven;
    // Reused while the next record sets the same fields; any other set of fields builds a new
    // statement.
    std::string insertSql;

    // Takes the names and declared types of a statement's columns (and the
    // table columns they come from, with `origins`); returns their number.
    int describeColumns(sqlite3_stmt* st, bool withOrigins) {
        const int n = sqlite3_column_count(st);
        for (int i = 0; i < n; ++i) {
            names.push_back(sqlite3_column_name(st, i));
            // An origin exists only for a plain table column; an expression gets an empty origin
            // and so never maps to a table field.
            const char* o = withOrigins ? sqlite3_column_origin_name(st, i) : nullptr;
            origins.push_back(o ? o : "");
            const char* decl = sqlite3_column_decltype(st, i);
            // With no declared type the field is taken as memo of size 0, so convertFor stores any
            // value as text with no length check.
            types.push_back(decl ? typeFromDeclared(decl) : TypeInfo{kTypeMemo, 0, 0});
        }
        return n;
    }
    sqlite3* db() const {
        // Called before any statement runs, so a closed connection raises 3000 rather than
        // reaching the engine.
        if (!conn || !conn->db) throw Error(kErrGeneric, "データベースが開かれていません。");
        return conn->db;
    }
    int index(std::string_view name) const {
        // Built on first lookup; emplace keeps the first field of a repeated name.
        if (byName.empty())
            for (std::size_t i = 0; i < names.size(); ++i)
                byName.emplace(orvx::asciiUpper(names[i]), static_cast<int>(i));
        // One buffer per thread, reused across lookups; only a to z are upper-cased, so other
        // letters must match exactly.
        thread_local std::string key;
        key.assign(name);
        for (char& c : key)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        const auto it = byName.find(key);
        return it == byName.end() ? -1 : it->second;
    }
    const std::vector<int>& tableColumns() const {
        // Built once, when its size still differs from origins. Origins are matched to table
        // columns without case, and the first match wins.
        if (columnOf.size() != origins.size()) {
            columnOf.assign(origins.size(), -1);
            for (std::size_t i = 0; i < origins.size(); ++i)
                for (std::size_t k = 0; k < tableFields.size(); ++k)
                    if (orvx::equalsNoCase(tableFields[k].name, origins[i])) {
                        columnOf[i] = static_cast<int>(k);
                        break;
                    }
        }
        return columnOf;
    }
    int indexOrThrow(std::string_view name) const {
        int i = index(name);
        if (i < 0)
            throw Error(kErrNoSuchField,
                        "このコレクションには項目がありません。(" + std::string(name) + ")");
        return i;
    }
    std::int64_t size() const { return static_cast<std::int64_t>(rows.size()); }
    // Only checks the range; a deleted row still counts as current here.
    bool current() const { return pos >= 0 && pos < size(); }
    const Row& currentRow() const {
        // Outside the rows raises 3021; a row marked deleted raises 3167.
        if (!current()) throw Error(kErrNoCurrentRecord, "カレント レコードがありません。");
        const Row& r = rows[static_cast<std::size_t>(pos)];
        if (r.deleted) throw Error(kErrRecordDeleted, "レコードは削除されています。");
        return r;
    }
    std::string qualified() const { return schemaIdent(schema) + "." + quoteIdent(table); }
    std::string selectList() const {
        // For origins ID and NAME this gives _rowid_, "ID", "NAME"; readRow and seek rely on the
        // rowid being column 0.
        std::string s = "_rowid_";
        for (auto& o : origins) s += ", " + quoteIdent(o);
        return s;
    }
    // Row values come from columns 1 onward. A rowid that no longer matches gives a row with no
    // values, marked deleted.
    Row readRow(std::int64_t rowid) const {
        // Called only for its check of the open connection.
        db();
        Stmt st(*conn, "SELECT " + selectList() + " FROM " + qualified() + " WHERE _rowid_ = ?1");
        st.bind(1, Value(rowid));
        Row r;
        r.rowid = rowid;
        if (st.step())
            for (std::size_t i = 0; i < origins.size(); ++i)
                r.vals.push_back(st.column(static_cast<int>(i + 1)));
        else
            r.deleted = true;
        return r;
    }
    void requireUpdatable() const {
        // Read-only sets raise 3027 for addNew, edit and deleteCurrent.
        if (!updatable) throw Error(kErrReadOnly, "このレコードセットは更新できません。");
    }
};

Recordset::Recordset(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, as std::unique_ptr needs for destruction and moves.
Recordset::Recordset() = default;
Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;
Recordset::~Recordset() = default;

namespace {

std::string upperAscii(std::string_view s) { return orvx::asciiUpper(s); }

// The text after a leading SELECT keyword, or npos.
std::size_t afterSelect(std::string_view sql) {
    // Leading blanks are skipped. Then SELECT must follow, plus one blank, hence at least seven
    // characters.
    std::size_t i = 0;
    while (i < sql.size() && (sql[i] == ' ' || sql[i] == '\t' || sql[i] == '\r' || sql[i] == '\n'))
        ++i;
    if (sql.size() < i + 7) return std::string_view::npos;
    if (upperAscii(sql.substr(i, 6)) != "SELECT") return std::string_view::npos;
    char c = sql[i + 6];
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return std::string_view::npos;
    // Returns the position just after the word. For "  select *" that is 8, where " _rowid_," goes
    // in.
    return i + 6;
}

}  // namespace

// A probe statement is prepared to learn the columns and whether the set can be edited. If it can,
// a second statement with the rowid added is prepared. Every row is then read at once.
Recordset Database::openRecordset(std::string_view sql, const Params& params) {
    auto& c = conn();
    auto impl = std::make_unique<Recordset::Impl>();
    impl->conn = conn_;
    auto probe = std::make_unique<Stmt>(c, sql);
    int n = sqlite3_column_count(probe->get());
    // A statement without result columns, such as a DELETE, raises 3000.
    if (n == 0) throw Error(kErrGeneric, "行を返すクエリではありません。");
    // Editable when every field comes from the same table and the query does
    // not group or combine rows.
    const char* tbl0 = sqlite3_column_table_name(probe->get(), 0);
    const char* db0 = sqlite3_column_database_name(probe->get(), 0);
    // Editing needs the first column to come from a table, and every other column to come from
    // that same table and database.
    bool single = tbl0 && db0;
    for (int i = 0; i < n && single; ++i) {
        const char* t = sqlite3_column_table_name(probe->get(), i);
        const char* d = sqlite3_column_database_name(probe->get(), i);
        if (!t || !d || std::string(t) != tbl0 || std::string(d) != db0) single = false;
    }
    // findSqlKeyword skips text in brackets and quotes, so a column named DISTINCT_FLG inside [..]
    // does not count.
    for (const char* kw : {"GROUP", "UNION", "DISTINCT", "INTERSECT", "EXCEPT", "HAVING"})
        if (single && findSqlKeyword(sql, kw) != std::string_view::npos) single = false;
    // Names and types are taken from the probe, so fields follow the query as written, without the
    // added rowid.
    impl->describeColumns(probe->get(), true);
    std::unique_ptr<Stmt> run;
    int offset = 0;
    std::size_t at = afterSelect(sql);
    if (single && at != std::string_view::npos) {
        // For example, SELECT * FROM [T] WHERE x = ?1 becomes SELECT _rowid_, * FROM [T] WHERE x =
        // ?1.
        std::string withRowid =
            std::string(sql.substr(0, at)) + " _rowid_," + std::string(sql.substr(at));
        try {
            run = std::make_unique<Stmt>(c, withRowid);
            // Any column count other than one more than the probe's means the rewrite changed the
            // result, so it is dropped.
            if (sqlite3_column_count(run->get()) != n + 1) {
                run.reset();
            } else {
                impl->updatable = true;
                impl->table = tbl0;
                impl->schema = db0;
                impl->tableFields = readFields(c.db, impl->schema, impl->table);
                offset = 1;
            }
        } catch (const Error&) {
            // An Error while preparing the rewritten statement drops it, and the probe runs
            // instead.
            run.reset();
        }
    }
    // The probe is reused, so the query is prepared at most twice.
    if (!run) run = std::move(probe);
    run->bind(params);
    while (run->step()) {
        Recordset::Impl::Row r;
        // With the rowid added, column 0 is the rowid and each field is read one column later.
        if (offset) r.rowid = sqlite3_column_int64(run->get(), 0);
        for (int i = 0; i < n; ++i) r.vals.push_back(run->column(i + offset));
        impl->rows.push_back(std::move(r));
    }
    // On an empty set pos 0 equals the size, so eof and bof are both true.
    impl->pos = 0;
    return Recordset(std::move(impl));
}

// Rows come from the cursor's statement without rowids or origins, so the set stays read-only.
// Reading stops at maxRows or when next() returns false; with no statement the set has no fields
// and no rows.
Recordset Cursor::take(std::size_t maxRows) {
    auto impl = std::make_unique<Recordset::Impl>();
    if (stmt_) {
        const int n = impl->describeColumns(stmt_->get(), false);
        while (impl->rows.size() < maxRows && next()) {
            Recordset::Impl::Row r;
            r.vals.reserve(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) r.vals.push_back(stmt_->column(i));
            impl->rows.push_back(std::move(r));
        }
    }
    impl->pos = 0;
    return Recordset(std::move(impl));
}

// existingTable resolves the name without case or raises 3078. No rows are read, so the set sits
// at eof until seek.
Recordset Database::openTable(const std::string& table, const std::string& schema) {
    auto& c = conn();
    const std::string found = existingTable(*this, table, schema);
    auto impl = std::make_unique<Recordset::Impl>();
    impl->conn = conn_;
    impl->table = found;
    // An empty schema means main for the statements the set builds.
    impl->schema = schema.empty() ? "main" : schema;
    impl->tableFields = readFields(c.db, impl->schema, impl->table);
    for (auto& f : impl->tableFields) {
        impl->names.push_back(f.name);
        impl->origins.push_back(f.name);
        impl->types.push_back(TypeInfo{f.type, f.size, f.attributes});
    }
    impl->updatable = true;
    impl->tableMode = true;
    impl->pos = 0;
    return Recordset(std::move(impl));
}

bool Recordset::isOpen() const { return impl_ != nullptr; }
void Recordset::close() { impl_.reset(); }

namespace {
Recordset::Impl& need(const std::unique_ptr<Recordset::Impl>& p) {
    // A closed or moved-from set raises 3000 for every call that goes through need.
    if (!p) throw Error(kErrGeneric, "レコードセットが開かれていません。");
    return *p;
}
}  // namespace

bool Recordset::eof() const {
    auto& m = need(impl_);
    return m.pos >= m.size() || m.rows.empty();
}

bool Recordset::bof() const {
    auto& m = need(impl_);
    return m.pos < 0 || m.rows.empty();
}

void Recordset::moveNext() {
    auto& m = need(impl_);
    // Moving from eof raises 3021; moving from bof (-1) goes to the first row left. Leaving a row
    // drops a pending addNew or edit without writing it.
    if (m.pos >= m.size()) throw Error(kErrNoCurrentRecord, "カレント レコードがありません。");
    m.mode = 0;
    do {
        ++m.pos;
    } while (m.pos < m.size() && m.rows[static_cast<std::size_t>(m.pos)].deleted);
}

void Recordset::movePrevious() {
    auto& m = need(impl_);
    if (m.pos < 0) throw Error(kErrNoCurrentRecord, "カレント レコードがありません。");
    m.mode = 0;
    do {
        --m.pos;
    } while (m.pos >= 0 && m.rows[static_cast<std::size_t>(m.pos)].deleted);
}

void Recordset::moveFirst() {
    auto& m = need(impl_);
    m.mode = 0;
    m.pos = 0;
    while (m.pos < m.size() && m.rows[static_cast<std::size_t>(m.pos)].deleted) ++m.pos;
}

void Recordset::moveLast() {
    auto& m = need(impl_);
    m.mode = 0;
    // When every row is deleted, pos ends at the size, that is eof, not at -1.
    m.pos = m.size() - 1;
    while (m.pos >= 0 && m.rows[static_cast<std::size_t>(m.pos)].deleted) --m.pos;
    if (m.pos < 0) m.pos = m.size();
}

std::int64_t Recordset::recordCount() const {
    auto& m = need(impl_);
    std::int64_t n = 0;
    // Deleted rows are not counted. Rows added to a query set are counted; a table set counts only
    // its seek row.
    for (auto& r : m.rows)
        if (!r.deleted) ++n;
    return n;
}

std::int64_t Recordset::absolutePosition() const {
    auto& m = need(impl_);
    // The index counts deleted rows before the current one.
    return m.current() ? m.pos : -1;
}

int Recordset::fieldCount() const { return static_cast<int>(need(impl_).names.size()); }

std::string Recordset::fieldName(int index) const {
    auto& m = need(impl_);
    if (index < 0 || index >= static_cast<int>(m.names.size()))
        throw Error(kErrNoSuchField, "このコレクションには項目がありません。");
    return m.names[static_cast<std::size_t>(index)];
}

bool Recordset::hasField(std::string_view name) const { return need(impl_).index(name) >= 0; }

Value Recordset::field(int index) const {
    auto& m = need(impl_);
    if (index < 0 || index >= static_cast<int>(m.names.size()))
        throw Error(kErrNoSuchField, "このコレクションには項目がありません。");
    auto i = static_cast<std::size_t>(index);
    // While adding or editing, a value already set wins.
    if (m.mode != 0 && m.pending[i]) return *m.pending[i];
    // When adding, an unset field reads its table default, numeric defaults read through
    // orvx::val; a field with no table column or no default reads Null.
    if (m.mode == 1) {
        const int k = m.tableColumns()[i];
        if (k < 0) return Value();
        const auto& f = m.tableFields[static_cast<std::size_t>(k)];
        if (!f.hasDefault) return Value();
        if (isNumericType(f.type)) return Value(orvx::val(f.defaultValue));
        return Value(f.defaultValue);
    }
    // When editing, unset fields read the current row.
    return m.currentRow().vals[i];
}

Value Recordset::field(std::string_view name) const {
    return field(need(impl_).indexOrThrow(name));
}

TypeInfo Recordset::fieldType(int index) const {
    auto& m = need(impl_);
    if (index < 0 || index >= static_cast<int>(m.names.size()))
        throw Error(kErrNoSuchField, "このコレクションには項目がありません。");
    return m.types[static_cast<std::size_t>(index)];
}

TypeInfo Recordset::fieldType(std::string_view name) const {
    auto& m = need(impl_);
    return m.types[static_cast<std::size_t>(m.indexOrThrow(name))];
}

bool Recordset::updatable() const { return need(impl_).updatable; }

int Recordset::editMode() const { return need(impl_).mode; }

void Recordset::addNew() {
    auto& m = need(impl_);
    m.requireUpdatable();
    m.mode = 1;
    // Values set earlier and not written are discarded.
    m.pending.assign(m.names.size(), std::nullopt);
}

void Recordset::edit() {
    auto& m = need(impl_);
    m.requireUpdatable();
    // Checked before the mode changes, so with no current row the set stays as it was.
    m.currentRow();
    m.mode = 2;
    m.pending.assign(m.names.size(), std::nullopt);
}

void Recordset::cancelUpdate() {
    auto& m = need(impl_);
    m.mode = 0;
    m.pending.clear();
}

namespace {

// Message of 3163 for a value too long or too large; the next is the message of 3421.
const char* kTooLong = "フィールドが小さすぎるため、追加しようとしたデータを格納できません。";
const char* kConversion = "データ型変換エラーです。";

// A number from a text in a numeric field: blanks around it are allowed,
// anything else that is not part of the number is a conversion error. The
// text is read narrowed, as number items are, so full-width digits and a
// full-width or typographic minus ("－300", "−300") read as "-300" does; so
// does a triangle before it ("▲300", "△300"), as discounts are written.
double parseNumber(const std::string& text) {
    std::string t = orvx::trimBlanks(jcode::narrow(text));
    if (const std::size_t minus = orvx::minusSignAt(t); minus > 1) t = "-" + t.substr(minus);
    // Blank text is a conversion error, not 0.
    if (t.empty()) throw Error(kErrTypeConversion, kConversion);
    std::string plain;
    // Commas are dropped wherever they are, so 1,234 reads as 1234.
    for (char c : t)
        if (c != ',') plain += c;
    // Texts starting with &H are handed to orvx::val as a whole.
    if (plain.size() > 2 && plain[0] == '&' && (plain[1] == 'H' || plain[1] == 'h'))
        return orvx::val(plain);
    char* end = nullptr;
    errno = 0;
    double d = std::strtod(plain.c_str(), &end);
    // The whole text must be read as a number: 12abc, an overflow or NaN raises 3421.
    if (end == plain.c_str() || *end != '\0' || errno == ERANGE || std::isnan(d))
        throw Error(kErrTypeConversion, kConversion);
    return d;
}

// Converts a value to the stored form of the field's type, or raises. Null passes through for
// every type.
Value convertFor(const TypeInfo& t, const Value& v) {
    if (v.isNull()) return v;
    switch (t.type) {
        case kTypeText: {
            std::string s = v.text();
            // No character takes more bytes in code page 932 than two per
            // byte here: a short text needs no count.
            if (s.size() * 2 > static_cast<std::size_t>(std::max(t.size, 0)) &&
                orvx::F_LenB(s) > t.size)
                throw Error(kErrValueTooLong, kTooLong);
            return Value(std::move(s));
        }
        case kTypeMemo:
            return Value(v.text());
        case kTypeDate: {
            // Numbers are date serials: 0 gives 1899-12-30 00:00:00.
            if (v.isNumber()) return Value(storedDate(v.number()));
            auto d = storedDate(v.text());
            if (!d) throw Error(kErrTypeConversion, kConversion);
            return Value(*d);
        }
        case kTypeYesNo: {
            // Any nonzero number, such as 1 or 0.5, is stored as -1.
            if (v.isNumber()) return Value(std::int64_t(v.number() != 0 ? -1 : 0));
            std::string s = orvx::asciiLower(orvx::trimBlanks(v.text()));
            if (s == "true" || s == "yes" || s == "on") return Value(std::int64_t(-1));
            if (s == "false" || s == "no" || s == "off") return Value(std::int64_t(0));
            // Other text must be a number, so abc raises 3421.
            return Value(std::int64_t(parseNumber(s) != 0 ? -1 : 0));
        }
        case kTypeByte:
        case kTypeInteger:
        case kTypeLong:
        case kTypeBigInt: {
            double d = v.isNumber() ? v.number() : parseNumber(v.text());
            // The range check applies to the rounded value, so LONG 2147483648 raises 3163.
            double r = orvx::roundHalfEven(d);
            // These bounds keep the cast to a 64-bit integer within range.
            double lo = -9.2e18, hi = 9.2e18;
            if (t.type == kTypeByte) lo = 0, hi = 255;
            if (t.type == kTypeInteger) lo = -32768, hi = 32767;
            if (t.type == kTypeLong) lo = -2147483648.0, hi = 2147483647.0;
            if (r < lo || r > hi) throw Error(kErrValueTooLong, kTooLong);
            return Value(static_cast<std::int64_t>(r));
        }
        case kTypeCurrency: {
            double d = v.isNumber() ? v.number() : parseNumber(v.text());
            // Currency is rounded to four decimals, with no range check.
            return Value(orvx::roundHalfEven(d, 4));
        }
        case kTypeSingle:
        case kTypeDouble:
        case kTypeDecimal: {
            double d = v.isNumber() ? v.number() : parseNumber(v.text());
            // Only SINGLE has a range check here.
            if (t.type == kTypeSingle && std::fabs(d) > 3.402823e38)
                throw Error(kErrValueTooLong, kTooLong);
            return Value(d);
        }
        default:
            // Other types, such as binary, are stored as given.
            return v;
    }
}

bool equalForFind(const Value& a, const Value& b) {
    // Null equals only Null.
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
    // When either side is a number, both are compared as numbers, so 5 and "5.0" match, while text
    // that is no number just fails to match.
    if (a.isNumber() || b.isNumber()) {
        try {
            double x = a.isNumber() ? a.number() : parseNumber(a.text());
            double y = b.isNumber() ? b.number() : parseNumber(b.text());
            return x == y;
        } catch (const Error&) {
            return false;
        }
    }
    return orvx::equalsNoCase(a.text(), b.text());
}

}  // namespace

void Recordset::set(std::string_view name, const Value& value) {
    set(need(impl_).indexOrThrow(name), value);
}

void Recordset::set(int i, const Value& value) {
    auto& m = need(impl_);
    if (i < 0 || i >= static_cast<int>(m.names.size()))
        throw Error(kErrNoSuchField, "このコレクションには項目がありません。");
    if (m.mode == 0)
        throw Error(kErrUpdateWithoutEdit, "AddNew または Edit を実行せずに値を設定しました。");
    auto& t = m.types[static_cast<std::size_t>(i)];
    // Conversion happens first, so a value that raises leaves the field's earlier pending value in
    // place.
    m.pending[static_cast<std::size_t>(i)] = convertFor(t, value);
}

void Recordset::update() {
    auto& m = need(impl_);
    if (m.mode == 0)
        throw Error(kErrUpdateWithoutEdit, "AddNew または Edit を実行せずに更新しました。");
    sqlite3* db = m.db();
    if (m.mode == 1) {
        Params params;
        // Marks the fields set; the statement lists only these, so unset columns take their table
        // defaults.
        std::vector<bool> set(m.names.size(), false);
        for (std::size_t i = 0; i < m.names.size(); ++i) {
            if (!m.pending[i]) continue;
            set[i] = true;
            params.push_back(*m.pending[i]);
        }
        if (m.insertSql.empty() || set != m.insertGiven) {
            std::string cols, vals;
            std::vector<bool> given(m.tableFields.size(), false);
            int n = 0;
            for (std::size_t i = 0; i < m.names.size(); ++i) {
                if (!set[i]) continue;
                if (!cols.empty()) cols += ", ", vals += ", ";
                cols += quoteIdent(m.origins[i]);
                vals += "?" + std::to_string(++n);
                // Records which table columns are given, so an auto-numbered field that was set is
                // not overwritten.
                if (const int k = m.tableColumns()[i]; k >= 0)
                    given[static_cast<std::size_t>(k)] = true;
            }
            // Auto-numbered fields take the next number in the same statement.
            for (std::size_t k = 0; k < m.tableFields.size(); ++k) {
                auto& f = m.tableFields[k];
                if (given[k] || !(f.attributes & kAttrAutoIncrement)) continue;
                if (!cols.empty()) cols += ", ", vals += ", ";
                cols += quoteIdent(f.name);
                // The next number is the column's maximum plus one: 41 gives 42, an empty table
                // gives 1.
                vals += "(SELECT IFNULL(MAX(" + quoteIdent(f.name) + "), 0) + 1 FROM " +
                        m.qualified() + ")";
            }
            // A record with no field set and no auto-numbered field is inserted with DEFAULT
            // VALUES.
            m.insertSql = "INSERT INTO " + m.qualified() +
                          (cols.empty() ? std::string(" DEFAULT VALUES")
                                        : " (" + cols + ") VALUES (" + vals + ")");
            m.insertGiven = std::move(set);
        }
        // Stmt takes an idle statement of the same text from the connection, so a repeated insert
        // is not prepared again.
        Stmt st(*m.conn, m.insertSql);
        st.bind(params);
        st.step();
        // Read right after the step on the same connection, so it is this insert's rowid.
        std::int64_t rowid = sqlite3_last_insert_rowid(db);
        // The mode is cleared only after the step succeeds, so a failing insert keeps the row
        // pending.
        m.mode = 0;
        m.pending.clear();
        if (!m.tableMode) {
            bool atEnd = m.pos >= m.size();
            // The new row is appended as reread from the table, with the values the table holds.
            m.rows.push_back(m.readRow(rowid));
            // A set at eof stays at eof after the append; otherwise the position is unchanged.
            if (atEnd) m.pos = m.size();
        }
        return;
    }
    // Editing the current row.
    auto& row = const_cast<Impl::Row&>(m.currentRow());
    std::string sets;
    Params params;
    for (std::size_t i = 0; i < m.names.size(); ++i) {
        if (!m.pending[i]) continue;
        if (!sets.empty()) sets += ", ";
        params.push_back(*m.pending[i]);
        // Placeholders are numbered in order, with the rowid last: two fields give A = ?1, B = ?2
        // WHERE _rowid_ = ?3.
        sets += quoteIdent(m.origins[i]) + " = ?" + std::to_string(params.size());
    }
    // With no field set, nothing is written; the edit just ends.
    if (!sets.empty()) {
        params.push_back(Value(row.rowid));
        Stmt st(*m.conn, "UPDATE " + m.qualified() + " SET " + sets + " WHERE _rowid_ = ?" +
                             std::to_string(params.size()));
        st.bind(params);
        st.step();
        // Rereads the row, so it shows the stored values, or is marked deleted if gone.
        row = m.readRow(row.rowid);
    }
    m.mode = 0;
    m.pending.clear();
}

void Recordset::deleteCurrent() {
    auto& m = need(impl_);
    m.requireUpdatable();
    auto& row = const_cast<Impl::Row&>(m.currentRow());
    m.db();
    Stmt st(*m.conn, "DELETE FROM " + m.qualified() + " WHERE _rowid_ = ?1");
    st.bind(1, Value(row.rowid));
    st.step();
    // The row stays in rows and pos stays on it, so reading raises 3167 until a move.
    row.deleted = true;
    m.mode = 0;
}

bool Recordset::findFirst(const std::vector<std::pair<std::string, Value>>& equal) {
    auto& m = need(impl_);
    std::vector<std::pair<int, Value>> idx;
    // Names are resolved first, so an unknown field raises 3265 before the position changes.
    for (auto& [name, v] : equal) idx.emplace_back(m.indexOrThrow(name), v);
    m.mode = 0;
    // Searches only the rows already read, from the first; an empty list matches the first row not
    // deleted.
    for (std::size_t r = 0; r < m.rows.size(); ++r) {
        if (m.rows[r].deleted) continue;
        bool ok = true;
        for (auto& [i, v] : idx)
            if (!equalForFind(m.rows[r].vals[static_cast<std::size_t>(i)], v)) {
                ok = false;
                break;
            }
        if (ok) {
            m.pos = static_cast<std::int64_t>(r);
            m.noMatch = false;
            return true;
        }
    }
    m.noMatch = true;
    // With no match the set is left at eof.
    m.pos = m.size();
    return false;
}

bool Recordset::seek(const Params& keyValues) {
    auto& m = need(impl_);
    if (!m.tableMode)
        throw Error(kErrGeneric, "この操作はテーブルを開いたレコードセットでのみ使えます。");
    std::vector<std::pair<int, std::string>> pk;
    for (auto& f : m.tableFields)
        if (f.primaryKeyOrder > 0) pk.emplace_back(f.primaryKeyOrder, f.name);
    // Key fields in key order; fewer values than key fields match a leading part: key (A, B) with
    // one value gives "A" = ?1.
    std::sort(pk.begin(), pk.end());
    if (pk.empty() || keyValues.empty() || keyValues.size() > pk.size())
        throw Error(kErrGeneric, "主キーで検索できません。");
    std::string where;
    for (std::size_t i = 0; i < keyValues.size(); ++i) {
        if (i) where += " AND ";
        where += quoteIdent(pk[i].second) + " = ?" + std::to_string(i + 1);
    }
    m.db();
    Stmt st(*m.conn,
            "SELECT " + m.selectList() + " FROM " + m.qualified() + " WHERE " + where + " LIMIT 1");
    st.bind(keyValues);
    m.mode = 0;
    // The rows are replaced by the row found, if any, so with no match the set is at eof.
    m.rows.clear();
    m.pos = 0;
    if (st.step()) {
        Impl::Row r;
        r.rowid = sqlite3_column_int64(st.get(), 0);
        for (std::size_t i = 0; i < m.origins.size(); ++i)
            r.vals.push_back(st.column(static_cast<int>(i + 1)));
        m.rows.push_back(std::move(r));
        m.noMatch = false;
        return true;
    }
    m.noMatch = true;
    return false;
}

bool Recordset::noMatch() const { return need(impl_).noMatch; }

}  // namespace orvx::platform::db
