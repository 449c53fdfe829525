// The set-up step of a new installation.
#include "core/setup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "base/paths.h"
#include "core/schema.h"
#include "core/settings.h"

namespace orvx::core {

namespace fs = std::filesystem;

namespace {

// Creates a folder and any missing parents with mode 0700; an existing
// folder keeps its mode. Returns true when it was created.
bool makeFolder(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p.empty()) return false;
    std::error_code ec;
    if (fs::is_directory(p, ec)) return false;
    std::string parent = fs::path(p).parent_path().string();
    if (!parent.empty() && parent != p) makeFolder(parent);
    if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST)
        throw Error(kErrSetupFolder, "フォルダ " + p + " を作成できません。");
    ::chmod(p.c_str(), 0700);
    return true;
}

}  // namespace

SetupDefaults setupDefaults(const std::string& programFolder) {
    return {programFolder + "/Orvelle4.db", programFolder + "/attach", programFolder + "/log/",
            programFolder + "/sendbox", programFolder + "/uidl"};
}

SetupReport runSetup() {
    SetupReport r;
    r.programFolder = programFolder();
    r.iniPath = iniFilePath();
    if (makeFolder(r.programFolder)) r.lines.push_back("作成: " + r.programFolder);

    // quenta.ini is created empty with mode 0600 first; the settings store
    // keeps the mode of the file it rewrites.
    int fd = ::open(r.iniPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        r.lines.push_back("作成: " + r.iniPath);
    } else if (errno != EEXIST) {
        throw Error(kErrSetupIni, r.iniPath + " を作成できません。");
    }

    SetupDefaults d = setupDefaults(r.programFolder);
    const std::pair<const char*, std::string> keys[] = {{"DBPath", d.dbPath},
                                                        {"AttachPath", d.attachPath},
                                                        {"LogPath", d.logPath},
                                                        {"SendBox", d.sendBox},
                                                        {"UidlPath", d.uidlPath}};
    for (auto& [key, value] : keys) {
        if (!F_GetIniString(kSettingsSection, key, "").empty()) continue;
        if (!S_WriteIniString(kSettingsSection, key, value))
            throw Error(kErrSetupIni, r.iniPath + " に書き込めません。");
        r.lines.push_back(std::string(key) + "=" + value);
    }
    // The work folders the settings name (as they stand now) must exist.
    for (auto key : {"AttachPath", "LogPath", "SendBox", "UidlPath"}) {
        std::string folder = toSlashes(F_GetIniString(kSettingsSection, key, ""));
        if (!folder.empty() && makeFolder(folder)) r.lines.push_back("作成: " + folder);
    }

    // The database the programs will open (the per-user store may name
    // another one than quenta.ini).
    r.dbPath = toSlashes(F_GetSetting(SettingKind::DBPath, ""));
    if (r.dbPath.empty()) throw Error(kErrSetupNoDbPath, "DBPath が設定されていません。");
    std::error_code ec;
    if (fs::exists(r.dbPath, ec)) {
        r.lines.push_back("既存のデータベースをそのまま使います: " + r.dbPath);
        return r;
    }
    std::string folder = fs::path(r.dbPath).parent_path().string();
    if (!folder.empty() && makeFolder(folder)) r.lines.push_back("作成: " + folder);
    try {
        createDatabaseFile(r.dbPath);
    } catch (const std::exception& e) {
        throw Error(kErrSetupDatabase,
                    "データベース " + r.dbPath + " を作成できません。" + e.what());
    }
    r.databaseCreated = true;
    r.lines.push_back("データベースを作成しました: " + r.dbPath);
    return r;
}

}  // namespace orvx::core
