// The new output database.
#include "format_editor/output_database.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include <unistd.h>

#include "base/error.h"
#include "base/text.h"

namespace orvx::format_editor {

namespace db = platform::db;

namespace {

// The count after the first "*": the number its text begins with (blanks
// skipped, no digits read as 0), as a whole number.
double countAfterStar(std::string_view name, std::size_t star) {
    // For example, "a*3.9" gives 3.
    return std::trunc(orvx::val(name.substr(star + 1)));
}

std::string declaredType(const clsMdbField& f) {
    // The auto-increment flag decides before the field type, so "ID" becomes COUNTER whatever
    // FieldType holds.
    if (f.Attributes & db::kAttrAutoIncrement) return "COUNTER";
    switch (f.FieldType) {
        case db::kTypeLong:
            return "LONG";
        case db::kTypeText:
            // A text size of 0 or less falls back to 255.
            return "TEXT(" + std::to_string(f.Size > 0 ? f.Size : 255) + ")";
        default:
            return "MEMO";
    }
}

// Why no file can be made in `folder`, from a system error number.
std::string folderReason(int err, const std::filesystem::path& folder) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            return "フォルダ '" + folder.string() + "' がありません。";
        case EACCES:
        case EPERM:
        case EROFS:
            return "フォルダ '" + folder.string() + "' に書き込む権限がありません。";
        default:
            // Any other error gives only the system's error text in parentheses.
            return "(" + std::string(std::strerror(err)) + ")";
    }
}

// Why no file can be made in `folder` now: it is not there or cannot be
// written to. Empty when it can.
std::string folderProblem(const std::filesystem::path& folder) {
    std::error_code ec;
    // The error_code form does not throw, so a folder that cannot be examined is reported like a
    // missing one.
    if (!std::filesystem::is_directory(folder, ec)) return folderReason(ENOENT, folder);
    // Making a file in a folder needs both write and search permission on it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return folderReason(errno, folder);
    return {};
}

// The message of a new database that could not be made: the operator's
// file, then the reason.
Error cannotCreate(const std::string& path, const std::string& reason) {
    return Error(db::kErrInvalidPath, "'" + path + "' を作成できません。" + reason);
}

std::filesystem::path folderOf(const std::filesystem::path& target) {
    // A bare file name such as "out.mdb" is made in the current folder.
    return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

}  // namespace

std::vector<clsMdbField> planOutputColumns(const std::vector<GridRow>& rows) {
    std::vector<clsMdbField> fields;
    auto add = [&](std::string name, bool number) {
        // The check also covers "ID", so an output name "id" throws as a duplicate.
        for (const auto& f : fields)
            if (orvx::equalsNoCase(f.Name, name))
                throw Error(kErrDuplicateName, "出力項目名「" + name + "」が重複しています。");
        clsMdbField f;
        f.Name = std::move(name);
        f.AllowZeroLength = true;
        f.Required = false;
        f.FieldType = number ? db::kTypeLong : db::kTypeMemo;
        // The position is the column's index, where "ID" is 0.
        f.OrdinalPosition = static_cast<std::int16_t>(fields.size());
        fields.push_back(std::move(f));
    };

    clsMdbField id;
    id.Name = "ID";
    id.AllowZeroLength = true;
    id.FieldType = db::kTypeLong;
    id.Required = false;
    id.Attributes = db::kAttrAutoIncrement;
    id.OrdinalPosition = 0;
    fields.push_back(id);

    for (const GridRow& row : rows) {
        const std::string& name = row.outputName;
        if (name.empty()) continue;
        const bool number = row.type == 1;
        const std::size_t star = name.find('*');
        // A name with no "*", or with "*" as its first character, becomes one column as typed.
        if (star == std::string::npos || star == 0) {
            add(name, number);
            continue;
        }
        const double n = countAfterStar(name, star);
        if (n == 0)
            throw Error(kErrZeroRepeat, "新規作成時には「*」の後ろに作成する数を入力して下さい。");
        if (n < 0 || n > 32767)
            throw Error(kErrRepeatRange,
                        "出力項目名「" + name + "」の作成する数が正しくありません。");
        const std::string base = name.substr(0, star);
        // "tel*3" adds tel1, tel2 and tel3, each LONG when the row's type is 1 and MEMO otherwise.
        for (int k = 1; k <= static_cast<int>(n); ++k) add(base + std::to_string(k), number);
    }
    // Only "ID" left means no output name, and the empty result tells the caller to create
    // nothing.
    if (fields.size() == 1) fields.clear();
    return fields;
}

std::string databaseInUseMessage(const std::string& path) {
    if (path.empty() || !db::isFileOpen(path)) return {};
    return "[" + path + "]はこのプログラムが使用中のデータベースのため、作成し直せません。";
}

clsCreateMdb::~clsCreateMdb() {
    if (db_.isOpen()) db_.close();
    // A creator that was not committed still holds temp_, so its unfinished file is deleted here.
    if (!temp_.empty()) std::remove(temp_.c_str());
}

void clsCreateMdb::CreateMdb(const std::string& path) {
    if (!path.empty()) path_ = path;
    if (path_.empty()) throw Error(kErrNoDatabasePath, "データベース名が指定されていません。");
    const std::filesystem::path target(path_);
    const std::filesystem::path folder = folderOf(target);
    // The database is made in a temporary file beside the target; a failure
    // names the operator's file and the reason, never the temporary one.
    if (const std::string problem = folderProblem(folder); !problem.empty())
        throw cannotCreate(path_, problem);
    std::random_device rd;
    for (int attempt = 0;; ++attempt) {
        // A hidden file beside the target keeps the final rename within one folder.
        const std::string candidate =
            (folder / ("." + target.filename().string() + ".new" + std::to_string(rd() % 1000000)))
                .string();
        // After 20 names that already exist, the last candidate is tried anyway.
        if (std::filesystem::exists(candidate) && attempt < 20) continue;
        try {
            db_ = db::Database::create(candidate);
        } catch (const Error& e) {
            // Only an invalid-path failure is explained again from the folder's state; any other
            // error passes through unchanged.
            if (e.number() != db::kErrInvalidPath) throw;
            throw cannotCreate(path_, folderProblem(folder));
        }
        temp_ = candidate;
        return;
    }
}

void clsCreateMdb::CreateTable(const std::string& table, const std::vector<clsMdbField>& fields,
                               const std::vector<std::string>& keyFields) {
    std::vector<db::FieldDef> defs;
    for (const clsMdbField& f : fields) {
        db::FieldDef d;
        d.name = f.Name;
        d.declaredType = declaredType(f);
        d.required = f.Required;
        if (!f.DefaultValue.empty()) d.defaultValue = f.DefaultValue;
        defs.push_back(std::move(d));
    }
    // The columns are created in the order of `fields`.
    db_.createTable(table, defs, keyFields);
}

void clsCreateMdb::commit() {
    // The file is closed before it is renamed.
    db_.close();
    // Renaming over a file the program has open would throw its data away.
    if (const std::string refusal = databaseInUseMessage(path_); !refusal.empty())
        throw Error(kErrDatabaseInUse, refusal);
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
        // errno is saved at once, before later calls can change it.
        const int err = errno;
        throw cannotCreate(path_, folderReason(err, folderOf(path_)));
    }
    // Clearing temp_ keeps the destructor from removing the file that is now at the target.
    temp_.clear();
}

bool S_CreateOutputMdb(const std::string& path, const std::string& table,
                       const std::vector<GridRow>& rows, Interaction& ui,
                       const std::string& title) {
    try {
        // The column plan is built first, so its errors, and the silent return for a grid without
        // output names, come before the table and path checks.
        const std::vector<clsMdbField> fields = planOutputColumns(rows);
        if (fields.empty()) return false;
        if (table.empty()) throw Error(kErrNoTableName, "テーブル名が指定されていません。");
        if (path.empty()) throw Error(kErrNoDatabasePath, "データベース名が指定されていません。");
        clsCreateMdb creator;
        creator.CreateMdb(path);
        creator.CreateTable(table, fields, {"ID"});
        creator.commit();
        return true;
    } catch (const std::exception& e) {
        // Every failure, including the creator's, ends here as a message; the creator's destructor
        // has already removed any temporary file.
        ui.notify(e.what(), title, Icon::Information);
        return false;
    }
}

}  // namespace orvx::format_editor
