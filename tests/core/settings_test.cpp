/*
 * Tests for the settings layer: where the program and settings files live under the environment,
 * reading and saving each setting kind, which store is used, text encoding, and path expansion.
 * The fixture's `home` owns a scratch folder. The tests write quenta.ini and the per-user
 * "registry" file directly, then check `F_GetSetting`, `S_SaveSetting`, `F_UseRegistry` and
 * `F_ExpandSettingPath` against them. The registry file wins only while it holds a non-empty
 * DBPath, and this is decided again on every call. A saved value comes back byte for byte in
 * whichever encoding the file already uses.
 */
#include "core/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/settings/profile_file.h"
#include "support/settings_home.h"

namespace orvx::core {
namespace {

using test::readFile;

using test::ScopedEnv;

class SettingsTest : public ::testing::Test {
  protected:
    // Each test gets its own settings home, and the three checks at the start of
    // FilesFollowTheEnvironment tie the path functions to its folders.
    test::SettingsHome home;

    std::string ini() const { return home.iniFile(); }
    std::string registry() const { return home.registryFile(); }
    void writeIni(const std::string& text) const { home.writeIni(text); }
    void writeRegistry(const std::string& text) const { home.writeRegistry(text); }
};

TEST_F(SettingsTest, FilesFollowTheEnvironment) {
    EXPECT_EQ(programFolder(), home.programFolder());
    EXPECT_EQ(iniFilePath(), ini());
    EXPECT_EQ(registryFilePath(), registry());
    {
        // With ORVX_HOME unset, the data folder comes from XDG_DATA_HOME, and its trailing slash
        // does not double: "/srv/data/" gives "/srv/data/orvx".
        ScopedEnv h("ORVX_HOME", std::nullopt);
        ScopedEnv d("XDG_DATA_HOME", "/srv/data/");
        EXPECT_EQ(programFolder(), "/srv/data/orvx");
    }
    // An empty ORVX_HOME counts as unset, and a relative XDG_DATA_HOME is ignored. The folders
    // then fall back to HOME/.local/share and, with XDG_CONFIG_HOME unset, to HOME/.config.
    ScopedEnv h("ORVX_HOME", "");
    ScopedEnv d("XDG_DATA_HOME", "relative/ignored");
    ScopedEnv c("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv u("HOME", "/home/shop");
    EXPECT_EQ(programFolder(), "/home/shop/.local/share/orvx");
    EXPECT_EQ(registryFilePath(), "/home/shop/.config/Marlowan/Orvex4.ini");
}

TEST_F(SettingsTest, EveryKindAndNamedKeyWithItsDefault) {
    // One row per fixed kind plus the named keys; `key` is both the expected ini key and, for kind
    // 0, the name passed in.
    struct Case {
        std::int32_t kind;
        const char* key;  // passed for kind 0
        const char* stored;
        std::string defaultValue;
    } cases[] = {
        {SettingKind::SavePathB, "SavePathB", "", ""},
        {SettingKind::DBPath, "DBPath", "", ""},
        {SettingKind::AutoDelete, "AutoDelete", "", "0"},
        {SettingKind::Timeout, "Timeout", "", "0"},
        {SettingKind::WaveFile, "WaveFile", "", ""},
        {SettingKind::AttachPath, "AttachPath", "", programFolder()},
        {SettingKind::SendLog, "SendLog", "", "0"},
        {SettingKind::GetLog, "GetLog", "", "0"},
        {SettingKind::LogPath, "LogPath", "", ""},
        {SettingKind::NoAttach, "NoAttach", "", "0"},
        {SettingKind::SendBox, "SendBox", "", ""},
        {SettingKind::SendPreview, "SendPreview", "", std::string(kDefaultSendPreview)},
        {SettingKind::PrevSiwake, "PrevSiwake", "", ""},
        {SettingKind::PrevTemplate, "PrevTemplate", "", ""},
        {SettingKind::UidlPath, "UidlPath", "", ""},
        {SettingKind::Pop3SessCnt, "Pop3SessCnt", "", "0"},
        {SettingKind::Named, "st_checked", "", "0"},
        {SettingKind::Named, "XMailer", "", std::string(kDefaultXMailer)},
        {SettingKind::Named, "WaitMailCount", "", "0"},
        {SettingKind::Named, "WaitTime", "", "0"},
        {SettingKind::Named, "CrlfReplaceChar", "", std::string(kDefaultCrlfReplaceChar)},
    };
    // Absent keys give the caller's default, from a missing file as well.
    for (const auto& c : cases) {
        // Fixed kinds get the dummy "ignored" so the test shows they take their key from the kind,
        // not from the argument.
        const std::string_view key = c.kind == 0 ? c.key : "ignored";
        EXPECT_EQ(F_GetSetting(c.kind, c.defaultValue, key), c.defaultValue) << c.key;
        EXPECT_EQ(settingKeyName(c.kind, key), c.key);
    }
    // Each kind writes and reads its own key in quenta.ini.
    int n = 0;
    for (const auto& c : cases) {
        // Distinct values "v1", "v2", … make a write that lands on the wrong key show up as a
        // mismatch.
        const std::string value = "v" + std::to_string(++n);
        ASSERT_TRUE(S_SaveSetting(c.kind, value, c.kind == 0 ? c.key : "")) << c.key;
        // `F_GetIniString` reads the raw entry in section Orvex4, proving the key name actually
        // written to the file.
        EXPECT_EQ(F_GetIniString("Orvex4", c.key, "absent"), value) << c.key;
        EXPECT_EQ(F_GetSetting(c.kind, c.defaultValue, c.kind == 0 ? c.key : ""), value);
    }
    // A key present with an empty value reads as "", not as the default.
    writeIni("[Orvex4]\r\nSendPreview=\r\n");
    // Even though the caller passes "100" as the default, an existing empty entry wins.
    EXPECT_EQ(F_GetSetting(SettingKind::SendPreview, "100"), "");
}

TEST_F(SettingsTest, EmptyKeyNameAsksNoStore) {
    writeIni("[Orvex4]\r\n=stray\r\nMyKey=7\r\n");
    // For each kind listed, including out-of-range -1 and 99, an empty key reads as "" (not the
    // default) and a save reports success without writing.
    for (std::int32_t kind : {0, 7, 18, -1, 99}) {
        EXPECT_EQ(F_GetSetting(kind, "default", ""), "") << kind;
        EXPECT_TRUE(S_SaveSetting(kind, "x", "")) << kind;
        EXPECT_EQ(F_GetSetting(kind, "default", "MyKey"), "7") << kind;
    }
    // The file is unchanged byte for byte, including the stray "=stray" line whose key is empty.
    EXPECT_EQ(readFile(ini()), "[Orvex4]\r\n=stray\r\nMyKey=7\r\n");
    ASSERT_TRUE(S_SaveSetting(7, "8", "MyKey"));
    // Key lookup ignores case: "mykey" finds the "MyKey" entry just saved through kind 7 with an
    // explicit name.
    EXPECT_EQ(F_GetSetting(0, "", "mykey"), "8");
    // Nothing is created by a write that writes nothing.
    std::filesystem::remove(ini());
    // A save with an empty key still returns true when quenta.ini is absent, but creates no file.
    EXPECT_TRUE(S_SaveSetting(0, "x", ""));
    EXPECT_FALSE(std::filesystem::exists(ini()));
}

TEST_F(SettingsTest, RegistryDbPathSwitchesTheStoreOnEveryCall) {
    writeIni("[Orvex4]\r\nDBPath=/ini/quenta.db\r\nLogPath=/ini/logs/\r\n");
    // With no registry file, F_UseRegistry is 0 and quenta.ini answers.
    EXPECT_EQ(F_UseRegistry(), 0);  // no per-user store at all
    EXPECT_EQ(F_GetSetting(SettingKind::DBPath, ""), "/ini/quenta.db");

    // A registry file whose DBPath is empty does not count, so LogPath is still read from
    // quenta.ini rather than the registry.
    writeRegistry("[Orvex4]\r\nDBPath=\r\nLogPath=/reg/logs/\r\n");
    EXPECT_EQ(F_UseRegistry(), 0);
    EXPECT_EQ(F_GetSetting(SettingKind::LogPath, ""), "/ini/logs/");

    writeRegistry("[Orvex4]\r\nDBPath=/reg/quenta.db\r\n");
    // Once the registry DBPath is non-empty, every read goes there, so LogPath falls back to the
    // caller's default.
    EXPECT_EQ(F_UseRegistry(), 1);
    EXPECT_EQ(F_GetSetting(SettingKind::DBPath, ""), "/reg/quenta.db");
    EXPECT_EQ(F_GetSetting(SettingKind::LogPath, "none"), "none");  // quenta.ini is not read

    // Saving an empty DBPath empties it in the registry, which makes the very next call use
    // quenta.ini again.
    ASSERT_TRUE(S_SaveSetting(SettingKind::DBPath, ""));
    EXPECT_EQ(F_UseRegistry(), 0);
    EXPECT_EQ(F_GetSetting(SettingKind::LogPath, ""), "/ini/logs/");
    // The save also went into the existing quenta.ini.
    EXPECT_EQ(F_GetSetting(SettingKind::DBPath, "none"), "");
}

TEST_F(SettingsTest, RegistrySaveUpdatesExistingIniButNeverCreatesOne) {
    writeRegistry("[Orvex4]\r\nDBPath=/reg/quenta.db\r\n");
    // Under the registry, a save with no quenta.ini present writes only the registry.
    ASSERT_TRUE(S_SaveSetting(SettingKind::Timeout, "30000"));
    EXPECT_FALSE(std::filesystem::exists(ini()));
    EXPECT_EQ(F_GetSetting(SettingKind::Timeout, "0"), "30000");

    writeIni("[Orvex4]\r\nTimeout=1\r\n");
    ASSERT_TRUE(S_SaveSetting(SettingKind::Timeout, "60000"));
    // When quenta.ini exists, the same save rewrites its entry in place and also updates the
    // registry file.
    EXPECT_EQ(readFile(ini()), "[Orvex4]\r\nTimeout=60000\r\n");
    EXPECT_EQ(platform::settings::readValue(registry(), "Orvex4", "Timeout"), "60000");
}

TEST_F(SettingsTest, RegistryValuesComeBackExactly) {
    writeRegistry("[Orvex4]\r\nDBPath=/reg/quenta.db\r\n");
    // Leading and trailing spaces survive the registry round trip; the "\t" default shows the
    // stored value, not the fallback, came back.
    ASSERT_TRUE(S_SaveSetting(0, " x ", "CrlfReplaceChar"));
    EXPECT_EQ(F_GetSetting(0, "\t", "CrlfReplaceChar"), " x ");
}

TEST_F(SettingsTest, ValuesComeBackExactlyInTheFilesOwnEncoding) {
    // A new quenta.ini is UTF-8: every character comes back as it was saved,
    // 〜 and ～ stay apart.
    const std::string value = "/home/店舗/ｻｳﾝﾄﾞ/〜着信①㈱髙～😀.wav";
    ASSERT_TRUE(S_SaveSetting(SettingKind::WaveFile, value));
    EXPECT_EQ(readFile(ini()), "[Orvex4]\r\nWaveFile=" + value + "\r\n");
    EXPECT_EQ(F_GetSetting(SettingKind::WaveFile, ""), value);
    ASSERT_TRUE(S_SaveSetting(SettingKind::PrevSiwake, "注文〜"));
    EXPECT_EQ(F_GetSetting(SettingKind::PrevSiwake, ""), "注文〜");

    // Writes raw bytes with LF endings, bypassing `writeIni`, to stand for a file edited by hand
    // in UTF-8.
    auto writeBytes = [&](const std::string& bytes) {
        std::ofstream(ini(), std::ios::binary | std::ios::trunc) << bytes;
    };
    // An operator's UTF-8 edit of DBPath with Japanese folder names.
    writeBytes("[Orvex4]\nDBPath=/home/店舗/〜データ/quenta.db\n");
    EXPECT_EQ(F_GetSetting(SettingKind::DBPath, ""), "/home/店舗/〜データ/quenta.db");

    // A file the classic program wrote (code page 932) stays code page 932.
    writeIni("[Orvex4]\r\nDBPath=/店舗/q.db\r\n");
    EXPECT_EQ(F_GetSetting(SettingKind::DBPath, ""), "/店舗/q.db");
    ASSERT_TRUE(S_SaveSetting(SettingKind::WaveFile, "①㈱髙"));
    EXPECT_EQ(readFile(ini()), platform::settings::toCp932(
                                   "[Orvex4]\r\nDBPath=/店舗/q.db\r\nWaveFile=①㈱髙\r\n"));
    // A value code page 932 cannot hold turns the file into UTF-8, every
    // value kept.
    ASSERT_TRUE(S_SaveSetting(SettingKind::PrevSiwake, "注文😀"));
    EXPECT_EQ(F_GetSetting(SettingKind::PrevSiwake, ""), "注文😀");
    EXPECT_EQ(readFile(ini()),
              "[Orvex4]\r\nDBPath=/店舗/q.db\r\nWaveFile=①㈱髙\r\nPrevSiwake=注文😀\r\n");
    EXPECT_EQ(F_GetSetting(SettingKind::DBPath, ""), "/店舗/q.db");
}

TEST_F(SettingsTest, ExpandSettingPath) {
    writeIni(
        "[Orvex4]\r\nLogPath=/var/orvx/logs/\r\nAttachPath=/att\r\nSendBox=C:\\box\\\r\n"
        "UidlPath=/uidl\r\nPrefix=/out/shop\r\nEmpty=\r\n");
    // Names match without case; an unknown name loses its percent signs; "%%" expands to nothing;
    // a lone "%" stays. After "%AttachPath%/" the second reference is left as written. Folder
    // settings (AttachPath, LogPath, SendBox, UidlPath) join what follows with exactly one "/",
    // replacing SendBox's trailing backslash. Prefix is inserted verbatim, and Empty expands to
    // nothing.
    struct Case {
        const char* path;
        const char* want;
    } cases[] = {
        {"%LogPath%pop3.csv", "/var/orvx/logs/pop3.csv"},
        {"%logpath%pop3.csv", "/var/orvx/logs/pop3.csv"},
        {"%NoSuchName%/x.csv", "NoSuchName/x.csv"},
        {"%%x", "x"},
        {"a%b", "a%b"},
        {"%AttachPath%/%LogPath%", "/att/%LogPath%"},
        // Folder settings name folders: one separator joins them to what
        // follows, whether or not the stored value ends with one.
        {"%AttachPath%受注.csv", "/att/受注.csv"},
        {"%AttachPath%/受注.csv", "/att/受注.csv"},
        {"%LogPath%/pop3.csv", "/var/orvx/logs/pop3.csv"},
        {"%attachpath%a.csv", "/att/a.csv"},
        {"%SendBox%a.csv", "C:\\box/a.csv"},
        {"%UidlPath%u.txt", "/uidl/u.txt"},
        {"%AttachPath%", "/att"},
        {"pre%AttachPath%post", "pre/att/post"},
        // Any other setting is put in as it stands.
        {"%Prefix%_orders.csv", "/out/shop_orders.csv"},
        {"%Empty%file", "file"},
        {"no percent", "no percent"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(F_ExpandSettingPath(c.path), c.want) << c.path;
}

}  // namespace
}  // namespace orvx::core
