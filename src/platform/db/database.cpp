// Connection, statements, transactions, attached files, compaction and copy.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "base/text.h"
#include "platform/db/internal.h"

namespace orvx::platform::db {

namespace fs = std::filesystem;

namespace {

// Every connection of this process that is open, so a file about to be
// replaced can be checked against the files the program has open.
std::mutex liveLock;
std::vector<Database::Conn*>& liveConnections() {
    // Never destroyed, so a connection that closes during the process's end
    // still finds the list. No program keeps a connection in static storage:
    // the client's database belongs to its main window, which hands it to
    // every work window, and the program's main function closes it.
    static auto* live = new std::vector<Database::Conn*>;
    return *live;
}

// The list is changed only under liveLock, and isFileOpen reads it under the same lock, so a
// connection opening or closing on another thread is seen whole or not at all.
void addLive(Database::Conn* c) {
    std::lock_guard lock(liveLock);
    liveConnections().push_back(c);
}

void removeLive(Database::Conn* c) {
    std::lock_guard lock(liveLock);
    auto& live = liveConnections();
    std::erase(live, c);
}

// True when both paths name the same existing file (same device and inode),
// whatever links or ".." the path texts go through.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa{}, sb{};
    // A path that cannot be stat'ed, such as a missing file, never matches.
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

// The connection leaves the live list first. Its idle cached statements are finalized before
// sqlite3_close_v2, so the close is not held back by them.
Database::Conn::~Conn() {
    removeLive(this);
    if (db) {
        dropStatements();
        sqlite3_close_v2(db);
    }
}

bool isFileOpen(const std::string& path) {
    std::lock_guard lock(liveLock);
    for (Database::Conn* c : liveConnections()) {
        if (!c->db) continue;
        // The main file and every attached one.
        for (int i = 0;; ++i) {
            const char* schema = sqlite3_db_name(c->db, i);
            if (!schema) break;
            const char* file = sqlite3_db_filename(c->db, schema);
            if (file && *file && sameFile(file, path)) return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- errors

Error errorFor(int rc, int extended, const std::string& message) {
    // With extended result codes the low byte is the primary code. For example,
    // SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xff gives SQLITE_CONSTRAINT, 19.
    int primary = rc & 0xff;
    auto after = [&](std::string_view prefix) -> std::string {
        return message.size() > prefix.size() ? message.substr(prefix.size()) : "";
    };
    switch (primary) {
        case SQLITE_CONSTRAINT:
            if (extended == SQLITE_CONSTRAINT_PRIMARYKEY || extended == SQLITE_CONSTRAINT_UNIQUE)
                return Error(
                    kErrDuplicateKey,
                    "インデックス、主キー、またはリレーションシップで値が重複しているので、"
                    "テーブルを変更できませんでした。");
            // "orvx-3163" is the text that the limit triggers built by installLimitChecks raise,
            // so an over-long text becomes the value-too-long error.
            if (extended == SQLITE_CONSTRAINT_TRIGGER &&
                message.find("orvx-3163") != std::string::npos)
                return Error(
                    kErrValueTooLong,
                    "フィールドが小さすぎるため、追加しようとしたデータを格納できません。");
            if (extended == SQLITE_CONSTRAINT_NOTNULL)
                return Error(kErrNullKey, "インデックスまたは主キーには Null 値を使用できません。");
            return Error(kErrGeneric, "制約違反です。(" + message + ")");
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return Error(kErrTableLocked,
                         "テーブルは、別のユーザーまたはプロセスによってロックされています。");
        case SQLITE_NOTADB:
            return Error(kErrNotDatabase, "データベースの形式を認識できません。");
        case SQLITE_CANTOPEN:
            return Error(kErrInvalidPath, "データベースファイルを開けません。");
        case SQLITE_READONLY:
            return Error(kErrReadOnly, "データベースは読み取り専用です。");
        case SQLITE_TOOBIG:
            return Error(kErrValueTooLong,
                         "フィールドが小さすぎるため、追加しようとしたデータを格納できません。");
        case SQLITE_MISMATCH:
            return Error(kErrTypeConversion, "データ型変換エラーです。");
        case SQLITE_ERROR:
            // The table name after the prefix goes into the message; after() gives an empty text
            // when the message is no longer than the prefix.
            if (message.rfind("no such table: ", 0) == 0)
                return tableNotFound(after("no such table: "));
            if (message.rfind("no such column: ", 0) == 0)
                return Error(kErrTooFewParameters,
                             "パラメータが少なすぎます。(" + after("no such column: ") + ")");
            break;
        default:
            break;
    }
    return Error(kErrGeneric, "データベースエラー: " + message);
}

Error tableNotFound(const std::string& name) {
    return Error(kErrTableNotFound,
                 "入力テーブルまたはクエリ '" + name + "' が見つかりませんでした。");
}

// Resolves a name without case but accepts only tables. findTableOrQuery may return a view, and
// hasTable then fails for it.
std::string existingTable(Database& db, const std::string& table, const std::string& schema) {
    auto found = db.findTableOrQuery(table, schema);
    if (!found || !db.hasTable(*found, schema)) throw tableNotFound(table);
    return *found;
}

void raiseSqlite(sqlite3* db, int rc) {
    // Without a handle, rc serves both as the extended code and as the source of the message text.
    int ext = db ? sqlite3_extended_errcode(db) : rc;
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw errorFor(rc, ext, msg);
}

std::string schemaIdent(const std::string& schema) {
    if (schema.empty()) return "\"main\"";
    return quoteIdent(schema);
}

// ---------------------------------------------------------------- statements

namespace {
// At most 64 idle prepared statements are kept per connection. A statement finished while the
// cache is full is finalized.
constexpr std::size_t kMaxCachedStatements = 64;
}  // namespace

void Database::Conn::dropStatements() {
    std::lock_guard<std::mutex> guard(statementLock);
    for (auto& [sql, st] : idleStatements) sqlite3_finalize(st);
    idleStatements.clear();
}

// An idle statement with the same SQL text is reused and removed from the cache, so two Stmt never
// share one handle. Only Stmts made this way go back to the cache when they are destroyed.
Stmt::Stmt(Database::Conn& conn, std::string_view sql) : conn_(&conn), db_(conn.db), sql_(sql) {
    {
        std::lock_guard<std::mutex> guard(conn.statementLock);
        auto hit = conn.idleStatements.find(sql_);
        if (hit != conn.idleStatements.end()) {
            st_ = hit->second;
            conn.idleStatements.erase(hit);
            return;
        }
    }
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &st_, nullptr);
    if (rc != SQLITE_OK) raiseSqlite(db_, rc);
}

// With no conn_ set, the destructor always finalizes these statements.
Stmt::Stmt(sqlite3* db, std::string_view sql) : db_(db), sql_(sql) {
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st_, nullptr);
    if (rc != SQLITE_OK) raiseSqlite(db, rc);
}

Stmt::~Stmt() {
    if (!st_) return;
    // The statement goes back to the cache only while the connection still holds the same handle;
    // after close() conn_->db is null. The reset and clearing make the next user start before the
    // first row with all parameters Null.
    if (conn_ && conn_->db == db_) {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
        std::lock_guard<std::mutex> guard(conn_->statementLock);
        if (conn_->idleStatements.size() < kMaxCachedStatements) {
            conn_->idleStatements.emplace(std::move(sql_), st_);
            return;
        }
    }
    sqlite3_finalize(st_);
}

void Stmt::bind(int index, const Value& v) {
    int rc = SQLITE_OK;
    switch (v.kind()) {
        case Value::Kind::Null:
            rc = sqlite3_bind_null(st_, index);
            break;
        case Value::Kind::Integer:
            rc = sqlite3_bind_int64(st_, index, v.rawInteger());
            break;
        case Value::Kind::Real:
            rc = sqlite3_bind_double(st_, index, v.rawReal());
            break;
        case Value::Kind::Text:
            // SQLITE_TRANSIENT makes the engine copy the bytes, so the Value may be gone before
            // the statement steps.
            rc = sqlite3_bind_text(st_, index, v.rawText().data(),
                                   static_cast<int>(v.rawText().size()), SQLITE_TRANSIENT);
            break;
        case Value::Kind::Blob:
            rc = sqlite3_bind_blob(st_, index, v.rawText().data(),
                                   static_cast<int>(v.rawText().size()), SQLITE_TRANSIENT);
            break;
    }
    if (rc != SQLITE_OK) raiseSqlite(db_, rc);
}

void Stmt::bind(const Params& params) {
    int n = sqlite3_bind_parameter_count(st_);
    // Too few values raise kErrTooFewParameters, while extra values are ignored. Three values for
    // a statement with two placeholders bind the first two.
    if (static_cast<int>(params.size()) < n)
        throw Error(kErrTooFewParameters,
                    "パラメータが少なすぎます。" + std::to_string(n) + " を指定してください。");
    for (int i = 0; i < n; ++i) bind(i + 1, params[static_cast<std::size_t>(i)]);
}

bool Stmt::step() {
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Any code other than ROW or DONE throws through raiseSqlite, which never returns.
    raiseSqlite(db_, rc);
}

Value Stmt::column(int i) const {
    // The kind follows each stored value, not the declared column type; Null and unknown types
    // give an empty Value. A zero-length blob may come back as a null pointer, which is handled
    // here.
    switch (sqlite3_column_type(st_, i)) {
        case SQLITE_INTEGER:
            return Value(static_cast<std::int64_t>(sqlite3_column_int64(st_, i)));
        case SQLITE_FLOAT:
            return Value(sqlite3_column_double(st_, i));
        case SQLITE_TEXT: {
            auto p = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
            return Value(std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, i))));
        }
        case SQLITE_BLOB: {
            auto p = static_cast<const char*>(sqlite3_column_blob(st_, i));
            return Value::blob(
                std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st_, i))));
        }
        default:
            return Value();
    }
}

// ---------------------------------------------------------------- open / close

namespace {

// "file:" URI of a path, so that ATTACH and open can refuse to create files.
std::string fileUri(const std::string& path, const char* mode) {
    // The path is made absolute when possible, and '%', '?', '#' and control bytes are
    // percent-encoded. For example, /a/b#1.db becomes file:/a/b%231.db?mode=rw.
    std::string abs = path;
    std::error_code ec;
    auto a = fs::absolute(path, ec);
    if (!ec) abs = a.string();
    std::string out = "file:";
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : abs) {
        if (c == '%' || c == '?' || c == '#' || c < 0x20 || c == 0x7f) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    out += "?mode=";
    out += mode;
    return out;
}

std::shared_ptr<Database::Conn> openConn(const std::string& path, int flags, const char* mode,
                                         int busyMs) {
    auto conn = std::make_shared<Database::Conn>();
    conn->path = path;
    // The Conn is registered before the open. If the open throws, the shared_ptr's release runs
    // the destructor, which removes it from the list and closes any half-opened handle.
    addLive(conn.get());
    std::string uri = fileUri(path, mode);
    int rc = sqlite3_open_v2(uri.c_str(), &conn->db, flags | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        int ext = conn->db ? sqlite3_extended_errcode(conn->db) : rc;
        std::string msg = conn->db ? sqlite3_errmsg(conn->db) : sqlite3_errstr(rc);
        Error e = errorFor(rc, ext, msg);
        if (e.number() == kErrInvalidPath)
            e = Error(kErrInvalidPath, "'" + path + "' を開けません。" + msg);
        throw e;
    }
    // Extended codes are switched on so that errorFor can tell UNIQUE, NOT NULL and trigger
    // failures apart.
    sqlite3_extended_result_codes(conn->db, 1);
    sqlite3_busy_timeout(conn->db, busyMs);
    // orvx_lenb must exist on every connection, because the limit triggers call it.
    registerFunctions(conn->db);
    return conn;
}

void execSimple(sqlite3* db, const char* sql) {
    char* err = nullptr;
    // sqlite3_exec runs every statement in the text, which rollback's "ROLLBACK TO x; RELEASE x"
    // needs.
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (err) sqlite3_free(err);
    if (rc != SQLITE_OK) raiseSqlite(db, rc);
}

}  // namespace

Database Database::open(const std::string& path, const OpenOptions& options) {
    std::error_code ec;
    // Checking beforehand turns a missing file into kErrFileNotFound instead of the engine's open
    // error.
    if (path.empty() || !fs::exists(path, ec))
        throw Error(kErrFileNotFound, "ファイル '" + path + "' が見つかりません。");
    if (fs::is_directory(path, ec))
        throw Error(kErrInvalidPath, "'" + path + "' はデータベースファイルではありません。");
    int flags = options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    auto conn = openConn(path, flags, options.readOnly ? "ro" : "rw", options.busyTimeoutMs);
    // Reading the schema makes a file that is not a database fail here, at
    // the open, rather than at the first query.
    execSimple(conn->db, "SELECT count(*) FROM sqlite_master");
    // Rollback journal keeps commits atomic across attached files. A file
    // another program holds open in WAL mode cannot be switched now; it is
    // used as it is.
    if (!options.readOnly) {
        bool wal = false;
        {
            Stmt st(conn->db, "PRAGMA journal_mode");
            wal = st.step() && orvx::equalsNoCase(st.column(0).text(), "wal");
        }
        // A failed switch out of WAL is ignored, and the file is used in the mode it has.
        if (wal) {
            try {
                execSimple(conn->db, "PRAGMA journal_mode=DELETE");
            } catch (const Error&) {
            }
        }
    }
    Database db(conn);
    // The limit triggers are TEMP triggers that live only on this connection, so each read-write
    // open installs them for every main table.
    if (!options.readOnly)
        for (auto& t : db.tableNames()) installLimitChecks(conn->db, "main", t);
    return db;
}

Database Database::create(const std::string& path) {
    std::error_code ec;
    if (fs::exists(path, ec))
        throw Error(kErrGeneric, "ファイル '" + path + "' は既に存在します。");
    // Create the file ourselves with mode 0600 (O_EXCL: never replace one).
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw Error(kErrInvalidPath, "'" + path + "' を作成できません。");
    ::close(fd);
    try {
        auto conn = openConn(path, SQLITE_OPEN_READWRITE, "rw", 10000);
        execSimple(conn->db, "PRAGMA journal_mode=DELETE");
        return Database(conn);
    } catch (...) {
        fs::remove(path, ec);
        throw;
    }
}

bool Database::isOpen() const { return conn_ && conn_->db; }

void Database::close() {
    if (!conn_) return;
    if (conn_->db) {
        // An open transaction is rolled back before the close. depth is reset even when the handle
        // is already gone.
        if (conn_->depth > 0) sqlite3_exec(conn_->db, "ROLLBACK", nullptr, nullptr, nullptr);
        conn_->dropStatements();
        sqlite3_close_v2(conn_->db);
        conn_->db = nullptr;
    }
    conn_->depth = 0;
}

const std::string& Database::name() const {
    static const std::string empty;
    // Once closed, the name is empty even though conn_->path still holds the path.
    return conn_ && conn_->db ? conn_->path : empty;
}

Database::Conn& Database::conn() const {
    if (!conn_ || !conn_->db) throw Error(kErrGeneric, "データベースが開かれていません。");
    return *conn_;
}

sqlite3* Database::handle() const { return conn().db; }

std::int64_t Database::execute(std::string_view sql, const Params& params) {
    // Returned rows are stepped through and discarded. The count comes from sqlite3_changes64, the
    // rows changed by the most recent INSERT, UPDATE or DELETE on this connection.
    auto& c = conn();
    Stmt st(c, sql);
    st.bind(params);
    while (st.step()) {
    }
    return sqlite3_changes64(c.db);
}

// ---------------------------------------------------------------- transactions

void Database::beginTrans() {
    auto& c = conn();
    // Nesting uses savepoints named from the depth. Three begins run BEGIN IMMEDIATE, SAVEPOINT
    // orvx_t1 and SAVEPOINT orvx_t2, and the first commit then releases orvx_t2, since depth - 1
    // is 2.
    if (c.depth == 0) {
        // Take the write lock at once, so two writers wait on the busy
        // time-out instead of failing later half-way through their work.
        execSimple(c.db, "BEGIN IMMEDIATE");
    } else {
        execSimple(c.db, ("SAVEPOINT orvx_t" + std::to_string(c.depth)).c_str());
    }
    ++c.depth;
}

void Database::commitTrans() {
    auto& c = conn();
    if (c.depth == 0) throw Error(kErrNoTransaction, "トランザクションが開始されていません。");
    if (c.depth == 1) {
        execSimple(c.db, "COMMIT");
    } else {
        execSimple(c.db, ("RELEASE orvx_t" + std::to_string(c.depth - 1)).c_str());
    }
    --c.depth;
}

void Database::rollback() {
    auto& c = conn();
    if (c.depth == 0) throw Error(kErrNoTransaction, "トランザクションが開始されていません。");
    if (c.depth == 1) {
        --c.depth;
        // The engine may already have left the transaction on its own, in which case there is
        // nothing to roll back and ROLLBACK is skipped.
        if (!sqlite3_get_autocommit(c.db)) execSimple(c.db, "ROLLBACK");
    } else {
        std::string sp = "orvx_t" + std::to_string(c.depth - 1);
        // depth is lowered before the statement runs, so the counter still matches the savepoints
        // even when the rollback throws.
        --c.depth;
        execSimple(c.db, ("ROLLBACK TO " + sp + "; RELEASE " + sp).c_str());
    }
}

bool Database::inTransaction() const { return conn_ && conn_->db && conn_->depth > 0; }

// ---------------------------------------------------------------- attach

std::string Database::attach(const std::string& path, std::string alias) {
    auto& c = conn();
    if (c.depth > 0) throw Error(kErrGeneric, "トランザクション中はデータベースを追加できません。");
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec))
        throw Error(kErrFileNotFound, "ファイル '" + path + "' が見つかりません。");
    // Without an alias, "out1", "out2", ... are given from a per-connection counter. Aliases may
    // hold only ASCII letters, digits and underscores, and "main" and "temp" are refused.
    if (alias.empty()) alias = "out" + std::to_string(++c.attachCounter);
    for (char ch : alias) {
        bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                  (ch >= '0' && ch <= '9') || ch == '_';
        if (!ok) throw Error(kErrGeneric, "別名 '" + alias + "' は使えません。");
    }
    if (orvx::equalsNoCase(alias, "main") || orvx::equalsNoCase(alias, "temp"))
        throw Error(kErrGeneric, "別名 '" + alias + "' は使えません。");
    Stmt st(c.db, "ATTACH DATABASE ?1 AS " + quoteIdent(alias));
    // The path is bound as a URI with mode=rw, so a missing file is not created.
    st.bind(1, Value(fileUri(path, "rw")));
    st.step();
    // The attached file must be a database too.
    try {
        Stmt chk(c.db, "SELECT count(*) FROM " + quoteIdent(alias) + ".sqlite_master");
        chk.step();
        for (auto& t : tableNames(alias)) installLimitChecks(c.db, alias, t);
    } catch (...) {
        // If the check or the limit triggers fail, the file is detached again, so a failed attach
        // leaves no schema behind.
        Stmt d(c.db, "DETACH DATABASE " + quoteIdent(alias));
        try {
            d.step();
        } catch (...) {
        }
        throw;
    }
    return alias;
}

void Database::detach(const std::string& alias) {
    auto& c = conn();
    Stmt st(c.db, "DETACH DATABASE " + quoteIdent(alias));
    st.step();
}

// ---------------------------------------------------------------- limits

namespace {

// orvx_lenb(x): the code page 932 byte count of x as text; 0 for Null.
void lenbFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // Null counts as 0 bytes, so a Null value never trips a limit.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_int64(ctx, 0);
        return;
    }
    auto p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    int n = sqlite3_value_bytes(argv[0]);
    sqlite3_result_int64(ctx,
                         orvx::F_LenB(std::string_view(p ? p : "", static_cast<std::size_t>(n))));
}

}  // namespace

void registerFunctions(sqlite3* db) {
    sqlite3_create_function_v2(db, "orvx_lenb", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               lenbFunction, nullptr, nullptr, nullptr);
}

void installLimitChecks(sqlite3* db, const std::string& schema, const std::string& table) {
    std::string cond;
    // One condition is ORed over every text field. The cheap byte-length test comes first, so
    // orvx_lenb runs only for long values. For a field of size 10, "abcd" is 4 bytes, 4 × 2 = 8 is
    // not above 10, and it is never counted.
    for (auto& f : readFields(db, schema, table)) {
        if (f.type != kTypeText) continue;
        if (!cond.empty()) cond += " OR ";
        // No character takes more than two bytes per byte of its text in
        // code page 932: only a text longer than half the limit is counted.
        const std::string column = "NEW." + quoteIdent(f.name), size = std::to_string(f.size);
        cond += "(length(CAST(" + column + " AS BLOB)) * 2 > " + size + " AND orvx_lenb(" + column +
                ") > " + size + ")";
    }
    // The triggers are named orvx_len_<schema>_<table>_INSERT or _UPDATE and are dropped before
    // being created, so installing twice replaces them. A table with no text fields only loses
    // them.
    std::string base = "orvx_len_" + schema + "_" + table;
    for (const char* when : {"INSERT", "UPDATE"}) {
        std::string name = quoteIdent(base + "_" + when);
        execSimple(db, ("DROP TRIGGER IF EXISTS temp." + name).c_str());
        if (cond.empty()) continue;
        execSimple(db, ("CREATE TEMP TRIGGER " + name + " BEFORE " + when + " ON " +
                        schemaIdent(schema) + "." + quoteIdent(table) + " WHEN " + cond +
                        " BEGIN SELECT RAISE(ABORT, 'orvx-3163'); END")
                           .c_str());
    }
}

// ---------------------------------------------------------------- maintenance

void Database::compact() {
    auto& c = conn();
    // VACUUM cannot run inside a transaction, so this is refused first; only the main file is
    // compacted.
    if (c.depth > 0) throw Error(kErrGeneric, "トランザクション中は最適化できません。");
    execSimple(c.db, "VACUUM main");
}

void Database::backupTo(const std::string& target) {
    auto& c = conn();
    // The copy goes to target.tmp<pid>, created with O_EXCL and mode 0600, is filled in one backup
    // step (-1 copies every page), synced, and renamed over the target. The temporary file is
    // removed on each failure path.
    std::string tmp = target + ".tmp" + std::to_string(::getpid());
    std::error_code ec;
    fs::remove(tmp, ec);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw Error(kErrInvalidPath, "'" + tmp + "' を作成できません。");
    ::close(fd);
    sqlite3* dst = nullptr;
    int rc = sqlite3_open_v2(tmp.c_str(), &dst, SQLITE_OPEN_READWRITE, nullptr);
    auto fail = [&](int code) {
        Error e = dst ? errorFor(code, sqlite3_extended_errcode(dst), sqlite3_errmsg(dst))
                      : errorFor(code, code, sqlite3_errstr(code));
        if (dst) sqlite3_close_v2(dst);
        fs::remove(tmp, ec);
        throw e;
    };
    if (rc != SQLITE_OK) fail(rc);
    sqlite3_backup* b = sqlite3_backup_init(dst, "main", c.db, "main");
    if (!b) fail(sqlite3_errcode(dst));
    rc = sqlite3_backup_step(b, -1);
    int finish = sqlite3_backup_finish(b);
    // A failed step is reported from its own code and generic text, since the handle's error state
    // may not describe the backup.
    if (rc != SQLITE_DONE) {
        Error e = errorFor(rc, rc, sqlite3_errstr(rc));
        sqlite3_close_v2(dst);
        fs::remove(tmp, ec);
        throw e;
    }
    if (finish != SQLITE_OK) fail(finish);
    sqlite3_close_v2(dst);
    // Make the copy durable before it replaces the target.
    int f = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
    if (f >= 0) {
        ::fsync(f);
        ::close(f);
    }
    fs::rename(tmp, target, ec);
    if (ec) {
        fs::remove(tmp, ec);
        throw Error(kErrInvalidPath, "'" + target + "' に書き込めません。");
    }
}

std::int64_t Database::userVersion() {
    Stmt st(conn().db, "PRAGMA main.user_version");
    return st.step() ? st.column(0).integer() : 0;
}

void Database::setUserVersion(std::int64_t value) {
    execSimple(conn().db, ("PRAGMA main.user_version=" + std::to_string(value)).c_str());
}

}  // namespace orvx::platform::db
