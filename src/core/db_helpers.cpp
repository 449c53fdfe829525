// Shared data-store procedures.
#include "core/db_helpers.h"

#include <exception>

#include "base/paths.h"
#include "base/text.h"
#include "core/pending_outputs.h"
#include "core/schema.h"
#include "core/settings.h"

namespace orvx::core {

using platform::db::Database;
using platform::db::Recordset;

namespace {

const char* kCrLf = "\r\n";

// The table named in a query: the text between FROM and WHERE (the
// character before WHERE left out), or everything after FROM, trimmed.
std::string tableNameOf(std::string_view sql) {
    // Example: "SELECT * FROM [T] WHERE x=1" takes the text after FROM less the blank before WHERE
    // and trims it to "[T]", brackets kept. With no WHERE, everything after FROM is taken, joins
    // included.
    auto f = platform::db::findSqlKeyword(sql, "FROM");
    if (f == std::string_view::npos) return "";
    std::size_t start = f + 4;
    auto w = platform::db::findSqlKeyword(sql, "WHERE", start);
    // The w > start test keeps w - start - 1 from wrapping below zero when WHERE stands directly
    // after FROM.
    std::string_view name = w == std::string_view::npos
                                ? sql.substr(start)
                                : sql.substr(start, w > start ? w - start - 1 : 0);
    return trimBlanks(name);
}

}  // namespace

bool F_OpenAccess(Database& gDB, const std::string& dbPath, Interaction& ui,
                  std::size_t* lostOutputs) {
    if (dbPath.empty()) {
        // Where the setting DBPath was looked for (the per-user store is in
        // force only while it names a database).
        ui.notify("データベースが見つかりません。: " + iniFilePath(), "Orvelle4",
                  Icon::Exclamation);
        return false;
    }
    try {
        // The file is opened into a local first, so gDB is assigned only when the open succeeds; a
        // throwing open leaves gDB holding its previous connection.
        Database db = Database::open(toSlashes(dbPath));
        gDB = db;
    } catch (const orvx::Error& e) {
        ui.notify(e.description(), "データベースが開けません", Icon::Exclamation);
        return false;
    }
    // Errors from the schema upgrade and from completePendingOutputs are not caught here. They
    // reach the caller with gDB already holding the new connection.
    S_Set_NewField(gDB);
    // Output files of a sorting command killed after its commit reach
    // their targets now; staging copies of commands that never committed go.
    const std::size_t lost = completePendingOutputs(gDB, &ui).size();
    if (lostOutputs) *lostOutputs = lost;
    return true;
}

bool F_OpenAccess(Database& gDB, Interaction& ui, std::size_t* lostOutputs) {
    return F_OpenAccess(gDB, F_GetSetting(SettingKind::DBPath, ""), ui, lostOutputs);
}

std::uint8_t S_GetBeep(Database& db) {
    Recordset rs = db.openRecordset(
        "SELECT MAX([BEEP]) AS MAX_BEEP FROM [ACCOUNT] WHERE [MODE] = 0 OR [MODE] = 1");
    if (rs.eof()) return 0;
    double v = val(rs.text("MAX_BEEP"));
    // A BEEP outside 0..255, such as -1 or 300, gives 0 instead of a wrapped byte. A fraction is
    // cut, so 2.7 gives 2.
    if (v < 0 || v > 255) return 0;
    return static_cast<std::uint8_t>(v);
}

bool F_OpenRecordset(Database& db, Recordset& rs, const std::string& sql, const std::string& title,
                     Interaction& ui, const platform::db::Params& params) {
    // Only a locked table with Retry goes round again. Every other path returns, so the loop ends
    // once the operator cancels.
    for (;;) {
        try {
            rs = db.openRecordset(sql, params);
            return true;
        } catch (const orvx::Error& e) {
            switch (e.number()) {
                case platform::db::kErrTableNotFound:
                    ui.notify("テーブル(" + tableNameOf(sql) + ")が見つかりませんでした。", title,
                              Icon::Critical);
                    return false;
                case platform::db::kErrTableLocked:
                    // The original could only confirm and try again forever;
                    // the operator may now give up.
                    if (ui.ask(db.name() + "のテーブルを閉じてください。", title,
                               Buttons::RetryCancel, kRetry, Icon::Information) == kRetry)
                        continue;
                    return false;
                case platform::db::kErrTooFewParameters: {
                    // Example: for "SELECT * FROM T WHERE A = ?", w + 6 skips "WHERE " and the
                    // message shows "A = ?". The size test covers a WHERE that ends the text.
                    auto w = platform::db::findSqlKeyword(sql, "WHERE");
                    std::string text =
                        w == std::string::npos
                            ? sql + " の整合性が合っていません。"
                            : "抽出条件の " +
                                  (w + 6 <= sql.size() ? sql.substr(w + 6) : std::string()) +
                                  " の整合性が合っていません。";
                    ui.notify(text + kCrLf + "確認して下さい。", title, Icon::Information);
                    return false;
                }
                default:
                    ui.notify(e.description(), title, Icon::Critical);
                    return false;
            }
        }
    }
}

bool S_SetTableList(const std::string& path, std::vector<std::string>& list,
                    const std::string& title, bool tablesOnly, Interaction& ui) {
    try {
        Database db = Database::open(path);
        std::vector<std::string> names = db.tableNames();
        if (!tablesOnly)
            for (auto& q : db.queryNames()) names.push_back(q);
        db.close();
        // Names are moved into list only after both tables and queries were read, so a failure
        // part way leaves list as it was.
        list = std::move(names);
        return true;
    } catch (const orvx::Error& e) {
        ui.notify(e.description() + kCrLf + "再度参照する場合は、入力欄を空白にして下さい。", title,
                  Icon::Information);
        return false;
    }
}

void S_GetFieldNames(Database& db, const std::string& name, std::vector<std::string>& names) {
    try {
        // Any exception is swallowed. A match replaces names whole rather than appending to it.
        auto found = db.findTableOrQuery(name);
        if (!found) return;
        names = db.fieldNames(*found);
    } catch (const std::exception&) {
    }
}

std::int32_t F_GetFieldType(Database& db, const std::string& name, const std::string& field) {
    try {
        auto found = db.findTableOrQuery(name);
        if (!found) return 0;
        // The first field whose name matches without case gives its type; a table or query without
        // that field falls through to 0.
        for (auto& f : db.fields(*found))
            if (equalsNoCase(f.name, field)) return f.type;
    } catch (const std::exception&) {
    }
    return 0;
}

std::string F_SqlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Example: O'Neil becomes O''Neil; the enclosing quotes are left to the caller.
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out;
}

std::vector<std::string> S_SetAccountList(Database& db, int mode) {
    // A mode other than 1 or 2 lists every account. With no ORDER BY the engine chooses the order,
    // and errors reach the caller.
    std::string sql = "SELECT [ACCOUNT_ID] FROM [ACCOUNT]";
    if (mode == 1) sql += " WHERE [MODE] IN (0, 1) AND [POP3_SERVER] <> ''";
    if (mode == 2) sql += " WHERE [MODE] IN (0, 2) AND [SMTP_SERVER] <> ''";
    std::vector<std::string> out;
    for (Recordset rs = db.openRecordset(sql); !rs.eof(); rs.moveNext())
        out.push_back(rs.text("ACCOUNT_ID"));
    return out;
}

std::vector<std::string> S_SetTemplateList(Database& db, bool enabledOnly, Interaction& ui) {
    std::vector<std::string> out;
    // Rows read before an error stay in out, so a failure part way returns a partial list after
    // its message.
    try {
        std::string sql = "SELECT [TEMPLATE_ID],[ENABLED] FROM [SENDTMPL]";
        if (enabledOnly) sql += " WHERE [ENABLED] = 1";
        for (Recordset rs = db.openRecordset(sql); !rs.eof(); rs.moveNext())
            out.push_back(rs.text("TEMPLATE_ID"));
    } catch (const orvx::Error& e) {
        ui.notify(e.description(), "差込テンプレート", Icon::Critical);
    }
    return out;
}

bool S_ReopenDatabase(Database& gDB, const std::string& dbPath, Interaction& ui,
                      std::uint8_t& beep) {
    // F_OpenAccess leaves gDB as it was on failure, so closing it here also ends the connection to
    // the replaced file.
    if (!F_OpenAccess(gDB, dbPath, ui)) {
        gDB.close();
        return false;
    }
    try {
        // A failed BEEP read is only shown: the reopen still reports success, and beep keeps its
        // earlier value.
        beep = S_GetBeep(gDB);
    } catch (const orvx::Error& e) {
        ui.notify(e.description(), "Orvelle4", Icon::Critical);
    }
    return true;
}

}  // namespace orvx::core

namespace orvx::core {

bool S_ReopenDatabase(Database& gDB, Interaction& ui, std::uint8_t& beep) {
    // DBPath is read afresh on each call, so a changed setting takes effect at the next reopen.
    return S_ReopenDatabase(gDB, F_GetSetting(SettingKind::DBPath, ""), ui, beep);
}

}  // namespace orvx::core
