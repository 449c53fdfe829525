// The session settings of the options dialog.
#include "core/options.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/paths.h"
#include "core/settings.h"
#include "base/text.h"

namespace orvx::core {

namespace {

// A stored value counts as ticked only when its leading number rounds to 1. For example, "1",
// "1.2" and "0.6" tick, while "1.5", "2" and "" do not.
bool ticked(std::string_view stored) { return std::llround(leadingNumber(stored)) == 1; }

}  // namespace

double leadingNumber(std::string_view text) { return val(text); }

// Non-finite values become "0". Whole numbers below 1e15 print without a fraction (12.0 gives
// "12"); anything else prints with 15 significant digits (1.5 gives "1.5").
std::string generalNumber(double value) {
    if (!std::isfinite(value)) return "0";
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
        return buf;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    return buf;
}

std::string timeoutShown(std::string_view storedMs) {
    // The stored milliseconds are rounded to a whole number first; for example, "1500" gives 1.5
    // and shows as "1.5".
    const double ms = std::nearbyint(leadingNumber(storedMs));
    return generalNumber(ms / 1000.0);
}

std::string storedTimeoutShown() { return timeoutShown(F_GetSetting(SettingKind::Timeout, "0")); }

std::string storedPreview() { return F_GetSetting(SettingKind::SendPreview, kDefaultSendPreview); }

std::string countShown(std::string_view text) { return generalNumber(leadingNumber(text)); }

OptionValues loadOptionValues() {
    OptionValues v;
    v.timeout = storedTimeoutShown();
    v.noAttach = ticked(F_GetSetting(SettingKind::NoAttach, "0"));
    v.getLog = ticked(F_GetSetting(SettingKind::GetLog, "0"));
    v.sendLog = ticked(F_GetSetting(SettingKind::SendLog, "0"));
    v.sendPreview = storedPreview();
    // The three counts are shown exactly as stored, while saving normalises them through
    // countShown.
    v.waitMailCount = F_GetSetting(SettingKind::Named, "0", kKeyWaitMailCount);
    v.waitTime = F_GetSetting(SettingKind::Named, "0", kKeyWaitTime);
    v.pop3SessCnt = F_GetSetting(SettingKind::Pop3SessCnt, "0");
    return v;
}

void saveOptionValues(const OptionValues& v) {
    // This is the inverse of timeoutShown: "1.5" seconds becomes 1500 and is stored as "1500", and
    // "0.0004" rounds to 0.
    const double ms = std::nearbyint(leadingNumber(v.timeout) * 1000.0);
    S_SaveSetting(SettingKind::Timeout, generalNumber(ms));
    S_SaveSetting(SettingKind::NoAttach, v.noAttach ? "1" : "0");
    S_SaveSetting(SettingKind::SendLog, v.sendLog ? "1" : "0");
    S_SaveSetting(SettingKind::GetLog, v.getLog ? "1" : "0");
    S_SaveSetting(SettingKind::SendPreview, v.sendPreview);
    // Only the leading number is kept, so a count typed as "12abc" is saved as "12".
    S_SaveSetting(SettingKind::Named, countShown(v.waitMailCount), kKeyWaitMailCount);
    S_SaveSetting(SettingKind::Named, countShown(v.waitTime), kKeyWaitTime);
    S_SaveSetting(SettingKind::Pop3SessCnt, countShown(v.pop3SessCnt));
}

std::string logFilePath(int index) {
    // Only indexes 0 and 1 exist, matching kLogFileNames.
    if (index < 0 || index > 1) return "";
    const std::string folder = F_GetSetting(SettingKind::LogPath, "");
    if (folder.empty()) return "";
    return toSlashes(joinFolder(folder, kLogFileNames[index]));
}

void S_DispLog(int index, const ShellOpenFn& open, Interaction& ui) {
    const std::string path = logFilePath(index);
    if (path.empty()) return;
    if (F_FileExists(path)) {
        // Without an open function, 31 stands in as the result; it is below 33, so the failure
        // text is shown.
        const std::int32_t result = open ? open(path) : 31;
        if (result < 33) ui.notify(F_ShellErrorText(result), "ｵﾌﾟｼｮﾝ", Icon::Exclamation);
        return;
    }
    ui.notify("ログファイルが作成されていません。", "ｵﾌﾟｼｮﾝ", Icon::Information);
}

void S_DeleteLog(int index) {
    const std::string path = logFilePath(index);
    if (path.empty() || !F_FileExists(path)) return;
    std::error_code ec;
    // The error_code overload is used so that a failed removal is silently ignored instead of
    // throwing.
    std::filesystem::remove(path, ec);
}

}  // namespace orvx::core
