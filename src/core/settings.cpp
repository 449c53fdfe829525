/*
 * Implements the settings store: a kind number becomes a key name through a fixed table, and each
 * read or write first checks the per-user store's DBPath to pick the per-user store or quenta.ini.
 * Writes under the per-user store also update an existing quenta.ini. Stored paths that start with
 * a percent-delimited setting name are expanded through the same lookup and then turned into their
 * long form.
 */
#include "core/settings.h"

#include <optional>

#include "base/folders.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/settings/profile_file.h"

namespace orvx::core {

namespace ps = orvx::platform::settings;

namespace {

// Indexed by kind number, so its order must match SettingKind; the empty entries at 0 and 7 make
// those kinds fall back to the caller's key.
constexpr std::string_view kKindKeys[] = {
    "",           "SavePathB",    "DBPath",   "AutoDelete",  "Timeout",  "WaveFile", "AttachPath",
    "",           "SendLog",      "GetLog",   "LogPath",     "NoAttach", "SendBox",  "SendPreview",
    "PrevSiwake", "PrevTemplate", "UidlPath", "Pop3SessCnt",
};

// Settings that name a folder; stored values may or may not end with a
// separator (the classic program stored them ending with "\\").
bool isFolderSetting(std::string_view key) {
    // Key names are compared without case, so "attachpath" between percent signs also counts as a
    // folder.
    for (const std::int32_t kind : {SettingKind::AttachPath, SettingKind::LogPath,
                                    SettingKind::SendBox, SettingKind::UidlPath})
        if (orvx::equalsNoCase(key, kKindKeys[kind])) return true;
    return false;
}

std::optional<std::string> registryValue(std::string_view key) {
    return ps::readValue(registryFilePath(), kSettingsSection, key, ps::ValueForm::Exact);
}

}  // namespace

std::string programFolder() { return runFolders().program; }

std::string iniFilePath() { return programFolder() + "/quenta.ini"; }

std::string registryFilePath() { return runFolders().settings + "/Orvex4.ini"; }

std::string settingKeyName(std::int32_t kind, std::string_view key) {
    // For example, kind 6 gives "AttachPath" whatever key is passed, while kind 7 or 18 returns
    // the key as given.
    if (kind >= 1 && kind <= 17 && kind != 7) return std::string(kKindKeys[kind]);
    return std::string(key);
}

std::uint8_t F_UseRegistry() {
    // Reads DBPath straight from the per-user store rather than through F_GetSetting, which calls
    // this function to choose its store.
    const std::optional<std::string> dbPath = registryValue("DBPath");
    return dbPath && !dbPath->empty() ? 1 : 0;
}

std::string F_GetSetting(std::int32_t kind, std::string_view defaultValue, std::string_view key) {
    const std::string name = settingKeyName(kind, key);
    if (name.empty()) return {};
    if (F_UseRegistry() == 1) {
        std::optional<std::string> value = registryValue(name);
        return value ? std::move(*value) : std::string(defaultValue);
    }
    return F_GetIniString(kSettingsSection, name, defaultValue);
}

bool S_SaveSetting(std::int32_t kind, std::string_view value, std::string_view key) {
    const std::string name = settingKeyName(kind, key);
    if (name.empty()) return true;
    if (F_UseRegistry() == 1) {
        // The result is true only when every write attempted succeeds; the per-user store is
        // always written first.
        bool ok = ps::writeValue(registryFilePath(), kSettingsSection, name, value);
        // Keep an existing quenta.ini in step with what the program writes.
        if (F_FileExists(iniFilePath()) == 1)
            ok = S_WriteIniString(kSettingsSection, name, value) && ok;
        return ok;
    }
    return S_WriteIniString(kSettingsSection, name, value);
}

std::string F_GetIniString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) {
    return ps::getProfileString(iniFilePath(), section, key, defaultValue, 1024);
}

bool S_WriteIniString(std::string_view section, std::string_view key, std::string_view value) {
    return ps::writeValue(iniFilePath(), section, key, value);
}

std::string F_ExpandSettingPath(std::string_view path) {
    const std::size_t first = path.find('%');
    if (first == std::string_view::npos) return std::string(path);
    const std::size_t second = path.find('%', first + 1);
    if (second == std::string_view::npos) return std::string(path);
    // "%%" gives an empty name, which F_GetSetting turns into "" at once, so the pair vanishes; an
    // unknown name comes back as itself because it is also the default.
    const std::string_view name = path.substr(first + 1, second - first - 1);
    const std::string value = F_GetSetting(SettingKind::Named, name, name);
    std::string out(path.substr(0, first));
    if (isFolderSetting(name))
        out += joinFolder(value, path.substr(second + 1));
    else
        out += value + std::string(path.substr(second + 1));
    return out;
}

std::string expandStoredPath(std::string_view stored) {
    if (!stored.starts_with('%')) return std::string(stored);
    const std::string expanded = F_ExpandSettingPath(stored);
    // An empty result means no long form was found, so the expanded text is kept.
    std::string longForm = F_SfnToLfn(expanded);
    return longForm.empty() ? expanded : longForm;
}

}  // namespace orvx::core
