// Forward-only query cursors.
#include "platform/db/cursor.h"

#include "platform/db/internal.h"

namespace orvx::platform::db {

Cursor::Cursor() = default;
Cursor::~Cursor() = default;
Cursor::Cursor(Cursor&&) noexcept = default;
Cursor& Cursor::operator=(Cursor&&) noexcept = default;

// A statement that returns no columns, such as an UPDATE, is refused before its parameters are
// bound. No row is read until the first next().
Cursor::Cursor(Database& db, std::string_view sql, const Params& params) {
    if (!db.isOpen()) throw Error(kErrGeneric, "データベースが開かれていません。");
    auto st = std::make_unique<Stmt>(db.handle(), sql);
    if (sqlite3_column_count(st->get()) == 0)
        throw Error(kErrGeneric, "行を返すクエリではありません。");
    st->bind(params);
    stmt_ = std::move(st);
}

void Cursor::close() { stmt_.reset(); }

// After the last row the statement is released, so isOpen turns false and every later next()
// returns false without stepping.
bool Cursor::next() {
    if (!stmt_) return false;
    if (stmt_->step()) return true;
    stmt_.reset();
    return false;
}

Value Cursor::column(int index) const {
    if (!stmt_ || index < 0 || index >= sqlite3_column_count(stmt_->get()))
        throw Error(kErrNoSuchField, "このコレクションには項目がありません。");
    return stmt_->column(index);
}

}  // namespace orvx::platform::db
