#pragma once
// Shared data-store procedures: opening the data store, opening a query with
// uniform messages, listing the tables, queries and fields of a database
// file, quoting text for SQL, the account and template lists, and reopening
// the data store after its file was replaced. Lists are returned; windows
// fill their own combo boxes from them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/interaction.h"
#include "platform/db/database.h"

namespace orvx::core {

// The one opening of the data store for both programs, the client and the
// runner. Opens the file `dbPath` into `gDB`, upgrades its schema
// (S_Set_NewField) and completes the outputs of sorting commands
// (completePendingOutputs). An empty path shows "データベースが見つかりません。"
// followed by ": " and the settings file DBPath was looked for; a
// file that cannot be opened (also a missing one: it is never created) shows
// the engine's description under "データベースが開けません". On failure `gDB`
// keeps whatever it held before and false is returned. Every output of a
// killed command that was not put in place now is told (naming the file,
// its work copy and why: an office program has the file open, its folder is
// missing, it cannot be written, or the copy went with a renamed folder)
// and counted in `lostOutputs` when given.
bool F_OpenAccess(platform::db::Database& gDB, const std::string& dbPath, Interaction& ui,
                  std::size_t* lostOutputs = nullptr);
// The same with the path read from the setting DBPath (kind 2, default "").
bool F_OpenAccess(platform::db::Database& gDB, Interaction& ui, std::size_t* lostOutputs = nullptr);

// The largest BEEP of the receiving accounts (MODE 0 or 1); 0 when none.
std::uint8_t S_GetBeep(platform::db::Database& db);

// Opens a query into `rs`. On failure shows the message for the error under
// `title` and returns false:
//  3078 "テーブル(<name>)が見つかりませんでした。" with the name taken from the
//       SQL between FROM and WHERE;
//  3261 "<file>のテーブルを閉じてください。" asking Retry or Cancel: Retry
//       opens again, Cancel gives up;
//  3061 "抽出条件の <condition> の整合性が合っていません。" (or the whole SQL
//       when it has no WHERE) and "確認して下さい。";
//  any other: the error's description.
// FROM and WHERE are found as whole words outside brackets and quotes.
bool F_OpenRecordset(platform::db::Database& db, platform::db::Recordset& rs,
                     const std::string& sql, const std::string& title, Interaction& ui,
                     const platform::db::Params& params = {});

// The tables of a database file (names beginning with "MSys" or "sqlite_"
// left out), followed by its queries (views) unless `tablesOnly`. Returns
// false after showing the error's description and "再度参照する場合は、
// 入力欄を空白にして下さい。" under `title`; `list` is then left as it was.
bool S_SetTableList(const std::string& path, std::vector<std::string>& list,
                    const std::string& title, bool tablesOnly, Interaction& ui);

// The field names of the table (or, when no table matches, the query) whose
// name matches without case, in stored order. No match or any error leaves
// `names` untouched.
void S_GetFieldNames(platform::db::Database& db, const std::string& name,
                     std::vector<std::string>& names);

// The classic type code of a field of a table or query, matched without
// case; 0 when the table or field is not found (a table that matches but
// lacks the field gives 0 without searching the queries) or on any error.
std::int32_t F_GetFieldType(platform::db::Database& db, const std::string& name,
                            const std::string& field);

// The text with every "'" doubled, for the rare SQL text that cannot take a
// bound parameter.
std::string F_SqlEscape(std::string_view text);

// The account names: mode 0 all, 1 receiving accounts (MODE 0 or 1 with a
// POP3 server), 2 sending accounts (MODE 0 or 2 with an SMTP server), in the
// engine's order. Errors reach the caller (orvx::Error).
std::vector<std::string> S_SetAccountList(platform::db::Database& db, int mode);

// The template names (Null read as ""), enabled ones only when asked. An
// error shows its description under "差込テンプレート" and returns the names
// read so far.
std::vector<std::string> S_SetTemplateList(platform::db::Database& db, bool enabledOnly,
                                           Interaction& ui);

// Reopens the data store after its file was replaced (backup, restore):
// F_OpenAccess, then S_GetBeep into `beep`. Returns false when the reopen
// failed (its message has been shown); `gDB` is then closed, so nothing goes
// on working with a stale connection.
bool S_ReopenDatabase(platform::db::Database& gDB, const std::string& dbPath, Interaction& ui,
                      std::uint8_t& beep);
// The same with the path read from the setting DBPath.
bool S_ReopenDatabase(platform::db::Database& gDB, Interaction& ui, std::uint8_t& beep);

}  // namespace orvx::core
