// Backup and restore of the data store file.
#include "core/backup.h"

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "core/db_helpers.h"
#include "base/paths.h"
#include "core/settings.h"
#include "core/startup.h"
#include "base/text.h"

namespace orvx::core {

namespace fs = std::filesystem;
using platform::db::Database;

namespace {

const char kCrLf[] = "\r\n";
const char kBackupTitle[] = "データ退避";
const char kRestoreTitle[] = "データ復元";

// The common preparation of both dialogs: the folder and name of the last
// backup or restore file, or the desktop and the default name.
FileDialogRequest prepareDialog(const std::string& title, const std::string& filter) {
    FileDialogRequest r;
    r.title = title;
    r.defaultExt = "dat";
    r.filter = filter;
    r.filterIndex = 1;
    r.hideReadOnly = true;
    const std::string saved = F_GetSetting(SettingKind::SavePathB, "");
    if (!saved.empty()) {
        r.initDir = F_GetFolderName(saved);
        r.fileName = F_GetFileName(saved);
        if (r.fileName.empty()) r.fileName = saved;
    } else {
        r.initDir = F_GetDesktopPath();
        r.fileName = kBackupFileName;
    }
    return r;
}

// The extension of the file name of a path ("" when it has none).
std::string extensionOf(const std::string& path) {
    std::string name = F_GetFileName(path);
    if (name.empty()) name = path;
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// True when both paths name the same file (also through links).
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

std::string dataStorePath(const Database& gDB) {
    std::string p = toSlashes(F_GetSetting(SettingKind::DBPath, ""));
    if (p.empty() && gDB.isOpen()) p = gDB.name();
    return p;
}

// "<file>を閉じてください。" with Retry and Cancel; true for Retry.
bool askClose(const std::string& file, const std::string& title, Interaction& ui) {
    return ui.ask(file + "を閉じてください。", title, Buttons::RetryCancel, kRetry,
                  Icon::Information) == kRetry;
}

// Another program (the runner keeps the data store open for its whole run)
// would go on writing to the replaced file, and what it stores would be lost:
// asks with Retry and Cancel while one has the file open; false on Cancel.
bool storeLetGo(const std::string& dbPath, Interaction& ui) {
    while (openInAnotherProcess(dbPath)) {
        if (ui.ask(std::string("データベースを他のプログラム（Orvx4C など）が使用中です。") + kCrLf +
                       "そのプログラムが終了してから復元してください。",
                   kRestoreTitle, Buttons::RetryCancel, kRetry, Icon::Exclamation) != kRetry)
            return false;
    }
    return true;
}

// PRAGMA integrity_check of a database file opened read-only gives "ok".
bool integrityOk(const std::string& path) {
    platform::db::OpenOptions ro;
    ro.readOnly = true;
    Database db = Database::open(path, ro);
    sqlite3_stmt* st = nullptr;
    bool ok = false;
    if (sqlite3_prepare_v2(db.handle(), "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK) {
        if (sqlite3_step(st) == SQLITE_ROW) {
            const auto* t = sqlite3_column_text(st, 0);
            ok = t && std::string(reinterpret_cast<const char*>(t)) == "ok";
        }
    }
    sqlite3_finalize(st);
    db.close();
    return ok;
}

// Waits (the store's own time-out) until no other program writes to the data
// store; false when one still does.
bool storeIsFree(Database& gDB) {
    if (!gDB.isOpen()) return true;
    if (sqlite3_exec(gDB.handle(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    sqlite3_exec(gDB.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    return true;
}

std::string besideName(const std::string& path, const char* what) {
    return path + "." + what + std::to_string(::getpid());
}

void removeQuietly(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

struct StatusClear {
    Interaction& ui;
    ~StatusClear() { ui.status(""); }
};

}  // namespace

const std::vector<std::string>& restoreTableNames() {
    static const std::vector<std::string> names = {"FIELD", "ACCOUNT", "MAILDATA", "SENDTMPL",
                                                   "SIWAKE"};
    return names;
}

bool F_CheckTables(const std::string& path, const std::vector<std::string>& names) {
    platform::db::OpenOptions ro;
    ro.readOnly = true;
    Database db = Database::open(path, ro);
    const std::vector<std::string> tables = db.tableNames();
    bool all = true;
    for (const auto& name : names) {
        bool found = false;
        for (const auto& t : tables)
            if (t == name) found = true;
        if (!found) {
            all = false;
            break;
        }
    }
    db.close();
    return all;
}

void mnuBackUpSub_Click(int index, ClientHost& host, Database& gDB, FileDialog& dialog,
                        Interaction& ui) {
    if (host.mailCheckRunning()) {
        ui.notify(std::string("新着メールをチェック中です。") + kCrLf +
                      "チェックが終了してから更新してください。",
                  "仕訳設定", Icon::None);
        return;
    }
    // A copy must not be taken or put in place while a save, a receive, a
    // send or a deletion is writing.
    if (host.jobRunning()) {
        ui.notify(std::string("処理中です。") + kCrLf + "処理が終了してから実行してください。",
                  "仕訳設定", Icon::None);
        return;
    }
    struct Flag {
        ClientHost& host;
        explicit Flag(ClientHost& h) : host(h) { host.setBackupRunning(true); }
        ~Flag() { host.setBackupRunning(false); }
    } flag(host);
    if (index == 0)
        S_BackUp(gDB, dialog, ui);
    else if (index == 1)
        S_Restore(host, gDB, dialog, ui);
}

void S_BackUp(Database& gDB, FileDialog& dialog, Interaction& ui) {
    FileDialogRequest request = prepareDialog("データの退避", "DATファイル (*.dat) |*.dat|");
    // The overwrite question is the program's own, for a chosen name as for
    // one that got ".dat" added, so the file dialog does not ask its own.
    request.overwritePrompt = false;
    std::string target;
    for (;;) {
        try {
            target = dialog.showSave(request);
        } catch (...) {
            return;  // the dialog failed: nothing to do
        }
        if (target.empty()) return;
        S_SaveSetting(SettingKind::SavePathB, target);
        if (extensionOf(target) != "dat") target += ".dat";
        if (F_FileExists(target) &&
            ui.ask(target + "は既に存在しています。" + kCrLf + "上書きしますか？", "データの退避",
                   Buttons::OKCancel, kOK, Icon::Exclamation) != kOK) {
            request.initDir = F_GetFolderName(target);
            request.fileName = F_GetFileName(target);
            continue;
        }
        break;
    }

    const std::string dbPath = dataStorePath(gDB);
    if (!dbPath.empty() && sameFile(toSlashes(target), dbPath)) {
        ui.notify("データベースファイルそのものには退避できません。", kBackupTitle,
                  Icon::Exclamation);
        return;
    }

    StatusClear clear{ui};
    ui.status("退避中．．．");
    for (;;) {
        try {
            if (gDB.isOpen()) {
                gDB.backupTo(toSlashes(target));
            } else {
                platform::db::OpenOptions ro;
                ro.readOnly = true;
                Database::open(dbPath, ro).backupTo(toSlashes(target));
            }
            return;
        } catch (const orvx::Error& e) {
            if (e.number() == platform::db::kErrTableLocked) {
                if (askClose(dbPath, kBackupTitle, ui)) continue;
                return;
            }
            ui.notify(e.description(), kBackupTitle, Icon::Exclamation);
            return;
        } catch (const std::exception& e) {
            ui.notify(e.what(), kBackupTitle, Icon::Exclamation);
            return;
        }
    }
}

void S_Restore(ClientHost& host, Database& gDB, FileDialog& dialog, Interaction& ui) {
    FileDialogRequest request =
        prepareDialog("データの復元", "DATファイル (*.dat) |*.dat|全てのﾌｧｲﾙ (*.*) |*.*");
    request.fileMustExist = true;
    std::string source;
    try {
        source = dialog.showOpen(request);
    } catch (...) {
        return;
    }
    if (source.empty()) return;
    if (ui.ask("データを復元しますか？", kRestoreTitle, Buttons::YesNo, kYes, Icon::Question) !=
        kYes)
        return;
    S_SaveSetting(SettingKind::SavePathB, source);
    source = toSlashes(source);

    const std::string dbPath = dataStorePath(gDB);
    if (dbPath.empty()) {
        ui.notify("データベースが見つかりません。", kRestoreTitle, Icon::Exclamation);
        return;
    }
    // Opens the data store again; the main window's new-mail sound flag
    // follows the accounts of the store opened.
    const auto reopen = [&] {
        std::uint8_t beep = host.beep();
        const bool opened = S_ReopenDatabase(gDB, dbPath, ui, beep);
        host.setBeep(beep);
        return opened;
    };
    if (sameFile(source, dbPath)) {
        ui.notify("データベースファイルそのものからは復元できません。", kRestoreTitle,
                  Icon::Exclamation);
        return;
    }
    if (!storeLetGo(dbPath, ui)) return;

    StatusClear clear{ui};
    // The file is copied beside the data store first and the copy is what is
    // checked and put in place, so the data store is touched only by a
    // complete, checked file.
    ui.status("ファイルチェック中．．．");
    const std::string staging = besideName(dbPath, "restore");
    bool fits = false;
    for (;;) {
        try {
            platform::db::OpenOptions ro;
            ro.readOnly = true;
            Database::open(source, ro).backupTo(staging);
            fits = F_CheckTables(staging, restoreTableNames()) && integrityOk(staging);
            break;
        } catch (const orvx::Error& e) {
            removeQuietly(staging);
            if (e.number() == platform::db::kErrTableLocked && askClose(source, kRestoreTitle, ui))
                continue;
            if (e.number() != platform::db::kErrTableLocked)
                ui.notify(e.description(), kRestoreTitle, Icon::Exclamation);
            return;
        }
    }
    if (!fits) {
        removeQuietly(staging);
        ui.notify("ファイルが異なります。", kRestoreTitle, Icon::Exclamation);
        return;
    }

    // The work windows show data of the old file: their edits are settled and
    // they close before the file changes.
    if (S_PendingEdits(host) == kCancel) {
        removeQuietly(staging);
        return;
    }
    host.S_AllFormUnload();

    ui.status("データ復元中．．．");
    // Checked again right before the file changes: a run may have started
    // while the operator settled the edits.
    for (;;) {
        if (!storeLetGo(dbPath, ui)) {
            removeQuietly(staging);
            return;
        }
        if (storeIsFree(gDB)) break;
        if (!askClose(dbPath, kRestoreTitle, ui)) {
            removeQuietly(staging);
            return;
        }
    }
    gDB.close();

    // Keep the old file under a second name until the restored one is open.
    const std::string keep = besideName(dbPath, "old");
    std::error_code ec;
    removeQuietly(keep);
    fs::create_hard_link(dbPath, keep, ec);
    if (ec) {
        ec.clear();
        fs::copy_file(dbPath, keep, ec);
    }
    if (!ec) fs::rename(staging, dbPath, ec);
    if (ec) {
        const std::string why = ec.message();
        removeQuietly(staging);
        removeQuietly(keep);
        reopen();
        ui.notify(dbPath + ": " + why, kRestoreTitle, Icon::Exclamation);
        return;
    }

    if (reopen()) {
        removeQuietly(keep);
        host.S_SetMailCheck();
        return;
    }
    // The restored file could not be opened: the old one goes back.
    fs::rename(keep, dbPath, ec);
    if (!ec) reopen();
}

}  // namespace orvx::core
