#pragma once
// A forward-only reader over the rows of a query: one row at a time, nothing
// kept but the current row, for queries whose rows must not all be held in
// memory at once. The query stays open until the cursor is closed; the
// connection may run other statements (also changes to the same tables)
// meanwhile. A cursor must not outlive its Database.
#include <memory>
#include <string_view>

#include "platform/db/database.h"

namespace orvx::platform::db {

class Stmt;

class Cursor {
  public:
    Cursor();
    // Prepares and binds the query; the first row is read by the first next().
    Cursor(Database& db, std::string_view sql, const Params& params = {});
    ~Cursor();
    Cursor(Cursor&&) noexcept;
    Cursor& operator=(Cursor&&) noexcept;

    bool isOpen() const { return stmt_ != nullptr; }
    void close();
    // Moves to the next row; false after the last one (the cursor then
    // closes). Raises the classic error of a failing step.
    bool next();
    // A column of the current row by 0-based position.
    Value column(int index) const;

  private:
    std::unique_ptr<Stmt> stmt_;
};

}  // namespace orvx::platform::db
