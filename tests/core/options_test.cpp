/*
 * Checks the option values: loading them from the settings file with their defaults, saving them
 * back in their stored form, the display rules of the timeout and count boxes, the log file paths,
 * and the buttons that show or delete a log. Each test gets its own SettingsHome, so the settings
 * file it reads and writes belongs to it alone.
 */
#include "core/options.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/paths.h"
#include "core/settings.h"
#include "support/settings_home.h"
#include "support/doubles.h"

using namespace orvx;
using namespace orvx::core;

namespace {

TEST(OptionValues, DefaultsLoadAndSaveExactly) {
    orvx::test::SettingsHome home;
    // Nothing is stored yet, so every value shown comes from the defaults.
    OptionValues v = loadOptionValues();
    EXPECT_EQ(v.timeout, "0");
    EXPECT_FALSE(v.noAttach);
    EXPECT_FALSE(v.getLog);
    EXPECT_FALSE(v.sendLog);
    EXPECT_EQ(v.sendPreview, "100");
    EXPECT_EQ(v.waitMailCount, "0");
    EXPECT_EQ(v.waitTime, "0");
    EXPECT_EQ(v.pop3SessCnt, "0");

    saveOptionValues(v);
    struct Stored {
        std::int32_t kind;
        std::string_view key;
        const char* value;
    } stored[] = {
        {SettingKind::Timeout, {}, "0"},         {SettingKind::NoAttach, {}, "0"},
        {SettingKind::SendLog, {}, "0"},         {SettingKind::GetLog, {}, "0"},
        {SettingKind::SendPreview, {}, "100"},   {SettingKind::Named, kKeyWaitMailCount, "0"},
        {SettingKind::Named, kKeyWaitTime, "0"}, {SettingKind::Pop3SessCnt, {}, "0"},
    };
    // The fallback "absent" is never returned, which proves that saving wrote every one of the
    // eight settings, even those left at their defaults.
    for (const auto& s : stored)
        EXPECT_EQ(F_GetSetting(s.kind, "absent", s.key), s.value) << settingKeyName(s.kind, s.key);
}

TEST(OptionValues, StoredValuesRoundTrip) {
    orvx::test::SettingsHome home;
    home.writeIni(
        "[Orvex4]\r\nTimeout=1500\r\nNoAttach=1\r\nGetLog=1\r\nSendLog=0\r\nSendPreview=\r\n"
        "WaitMailCount=007\r\nWaitTime=abc\r\nPop3SessCnt=25\r\n");
    OptionValues v = loadOptionValues();
    // Timeout is stored in milliseconds and shown in seconds: 1500 becomes "1.5".
    EXPECT_EQ(v.timeout, "1.5");
    EXPECT_TRUE(v.noAttach);
    EXPECT_TRUE(v.getLog);
    EXPECT_FALSE(v.sendLog);
    EXPECT_EQ(v.sendPreview, "");
    EXPECT_EQ(v.waitMailCount, "007");  // shown as stored until the box is left

    saveOptionValues(v);
    // Saving turns the shown seconds back into milliseconds (1500). WaitMailCount "007" is stored
    // as 7, and the non-numeric WaitTime is stored as 0.
    EXPECT_EQ(F_GetSetting(SettingKind::Timeout, ""), "1500");
    EXPECT_EQ(F_GetSetting(SettingKind::NoAttach, ""), "1");
    EXPECT_EQ(F_GetSetting(SettingKind::SendPreview, "x"), "");  // stored as typed
    EXPECT_EQ(F_GetSetting(SettingKind::Named, "", kKeyWaitMailCount), "7");
    EXPECT_EQ(F_GetSetting(SettingKind::Named, "", kKeyWaitTime), "0");
    EXPECT_EQ(F_GetSetting(SettingKind::Pop3SessCnt, ""), "25");
}

TEST(OptionValues, BoxRules) {
    struct Case {
        const char* text;
        const char* timeout;  // stored ms shown in seconds
        const char* count;    // a count box after it is left
    } cases[] = {
        {"", "0", "0"},           {"0", "0", "0"},
        {"007", "0.007", "7"},    {"1500", "1.5", "1500"},
        {"60000", "60", "60000"}, {"12abc", "0.012", "12"},
        {"abc", "0", "0"},        {"999000", "999", "999000"},
    };
    // The leading digits are taken and the rest is ignored: "12abc" gives 12, shown as 12 in a
    // count box and as 12/1000 = "0.012" in the timeout box. Text with no leading digit gives 0,
    // and trailing zeros are trimmed ("60000" gives "60").
    for (const auto& c : cases) {
        EXPECT_EQ(timeoutShown(c.text), c.timeout) << c.text;
        EXPECT_EQ(countShown(c.text), c.count) << c.text;
    }
}

TEST(OptionValues, LogPaths) {
    orvx::test::SettingsHome home;
    EXPECT_EQ(logFilePath(0), "");
    // The folder is joined with one separator, with or without a final one.
    for (const char* stored : {"/var/tmp/logs\\", "/var/tmp/logs/", "/var/tmp/logs"}) {
        home.writeIni(std::string("[Orvex4]\r\nLogPath=") + stored + "\r\n");
        EXPECT_EQ(logFilePath(0), "/var/tmp/logs/pop3.csv") << stored;
        EXPECT_EQ(logFilePath(1), "/var/tmp/logs/smtp.csv") << stored;
    }
}

}  // namespace

namespace {

TEST(OptionLogs, ShowAndDelete) {
    orvx::test::SettingsHome home;
    orvx::ScriptedInteraction ui;
    std::vector<std::string> opened;
    std::int32_t result = 42;
    ShellOpenFn open = [&](const std::string& p) {
        opened.push_back(p);
        return result;
    };
    // Without LogPath both buttons do nothing.
    S_DispLog(0, open, ui);
    S_DeleteLog(0);
    EXPECT_TRUE(ui.messages.empty());

    const std::string folder = home.dir().file("logs/");
    home.writeIni("[Orvex4]\r\nLogPath=" + folder + "\r\n");
    std::filesystem::create_directories(folder);
    // The folder exists but smtp.csv does not, so an Information message is shown and the opener
    // is not called.
    S_DispLog(1, open, ui);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "ログファイルが作成されていません。");
    EXPECT_EQ(ui.messages[0].icon, orvx::Icon::Information);

    const std::string log = home.dir().write("logs/pop3.csv", "x\r\n");
    // Result 42 counts as success and shows no message. Result 2 shows the text F_ShellErrorText
    // gives for it, under the options title.
    S_DispLog(0, open, ui);
    EXPECT_EQ(opened, std::vector<std::string>{log});
    EXPECT_EQ(ui.messages.size(), 1u);
    result = 2;
    S_DispLog(0, open, ui);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[1].text, F_ShellErrorText(2));
    EXPECT_EQ(ui.messages[1].title, "ｵﾌﾟｼｮﾝ");

    const std::string other = home.dir().write("logs/smtp.csv", "y\r\n");
    // Deleting kind 0 removes only pop3.csv. A second press on the file that is now gone shows no
    // message.
    S_DeleteLog(0);
    EXPECT_FALSE(std::filesystem::exists(log));
    EXPECT_TRUE(std::filesystem::exists(other));
    S_DeleteLog(0);  // a second press does nothing
    EXPECT_EQ(ui.messages.size(), 2u);
}

}  // namespace
