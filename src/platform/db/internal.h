#pragma once
// Shared internals of the data access layer (not for use outside db/).
#include <sqlite3.h>

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/db/database.h"

namespace orvx::platform::db {

struct Database::Conn {
    sqlite3* db = nullptr;
    std::string path;
    int depth = 0;  // transaction nesting
    int attachCounter = 0;
    // Prepared statements not in use, by SQL text, handed out again for the
    // same text: a sorting run or a receive repeats a few statements for every
    // mail, and preparing them anew each time costs more than running them.
    std::mutex statementLock;
    std::unordered_multimap<std::string, sqlite3_stmt*> idleStatements;
    // Finalizes the idle statements; called before the connection closes.
    void dropStatements();
    ~Conn();
};

// A prepared statement that finalizes itself, or goes back to its
// connection's idle statements when it was made through the connection.
class Stmt {
  public:
    Stmt(Database::Conn& conn, std::string_view sql);
    Stmt(sqlite3* db, std::string_view sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    sqlite3_stmt* get() const { return st_; }
    void bind(const Params& params);
    void bind(int index, const Value& v);
    // Steps once; true when a row is ready; raises on errors.
    bool step();
    Value column(int i) const;

  private:
    Database::Conn* conn_ = nullptr;
    sqlite3* db_;
    std::string sql_;
    sqlite3_stmt* st_ = nullptr;
};

// Raises the classic error for an SQLite result code on a connection.
[[noreturn]] void raiseSqlite(sqlite3* db, int rc);
// The classic error for an SQLite message and code, without raising.
Error errorFor(int rc, int extended, const std::string& message);

// The error for a table or query that is not there (3078).
Error tableNotFound(const std::string& name);
// The stored name of an existing table (not a query) matched without regard
// to case; raises tableNotFound otherwise.
std::string existingTable(Database& db, const std::string& table, const std::string& schema);

// Validates a schema name ("main", "temp" or an attached alias).
std::string schemaIdent(const std::string& schema);

// Installs (again) the connection's checks of the code page 932 byte limits
// of a table's text fields, so statements cannot store a longer text either
// (error 3163). The checks live in the connection, not in the file.
void installLimitChecks(sqlite3* db, const std::string& schema, const std::string& table);
// Registers the layer's SQL functions on a new connection.
void registerFunctions(sqlite3* db);

// Reads the declared column info of a table through the engine.
std::vector<FieldInfo> readFields(sqlite3* db, const std::string& schema, const std::string& table);

}  // namespace orvx::platform::db
