/*
 * Checks that ReceiveSettings::read takes each receive value from the [Orvex4] section of the
 * settings file, and falls back to defaults when none are written.
 */
#include <gtest/gtest.h>

#include "reception/receive_adapters.h"
#include "support/settings_home.h"

namespace orvx::reception {
namespace {

// With nothing written, the flags and numbers are off or 0 and the paths are empty, except
// attachPath, which defaults to the program folder.
TEST(ReceiveSettings, ReadFromTheSettingsStoreWithTheirDefaults) {
    test::SettingsHome home;
    ReceiveSettings s = ReceiveSettings::read();
    EXPECT_FALSE(s.getLog);
    EXPECT_EQ(s.logPath, "");
    EXPECT_FALSE(s.noAttach);
    EXPECT_EQ(s.timeoutMs, 0);
    EXPECT_EQ(s.attachPath, home.programFolder());
    EXPECT_EQ(s.uidlPath, "");
    EXPECT_EQ(s.pop3SessCnt, 0);

    // Pop3SessCnt is written as a decimal and is read by rounding half to even, so 2.5 becomes 2.
    // The paths come back exactly as written, trailing slash or not.
    home.writeIni(
        "[Orvex4]\r\nGetLog=1\r\nLogPath=/var/log/orvx/\r\nNoAttach=1\r\nTimeout=30000\r\n"
        "AttachPath=/data/att\r\nUidlPath=/data/uidl/\r\nPop3SessCnt=2.5\r\n");
    s = ReceiveSettings::read();
    EXPECT_TRUE(s.getLog);
    EXPECT_EQ(s.logPath, "/var/log/orvx/");
    EXPECT_TRUE(s.noAttach);
    EXPECT_EQ(s.timeoutMs, 30000);
    EXPECT_EQ(s.attachPath, "/data/att");
    EXPECT_EQ(s.uidlPath, "/data/uidl/");
    EXPECT_EQ(s.pop3SessCnt, 2);  // halves to even
}

}  // namespace
}  // namespace orvx::reception
