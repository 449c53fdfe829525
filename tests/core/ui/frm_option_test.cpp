/*
 * Tests for the options dialog, covering what it shows on opening, how each box cleans up typed
 * input when the focus leaves it, what OK and Escape store in the settings, and what its log
 * buttons do. Each test opens a fresh dialog over a settings home that the fixture provides, and
 * some tests first write an ini file there. The test then drives the dialog with real key and
 * mouse events and reads the stored values back through F_GetSetting.
 */
#include "core/ui/frm_option.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "core/settings.h"
#include "qt_app.h"
#include "support/settings_home.h"
#include "support/doubles.h"

namespace orvx::core::ui {
namespace {

struct OptionFixture : ::testing::Test {
    // Members are built in declaration order, so the comma expression creates the Qt application
    // before the settings home and the scripted interaction exist.
    bool appReady = (test::qtApp(), true);
    test::SettingsHome home;
    ScriptedInteraction ui;

    std::unique_ptr<frmOption> open() {
        auto dlg = std::make_unique<frmOption>(nullptr, ui);
        dlg->show();
        dlg->activateWindow();
        // The key clicks below need an active window that can take the focus. EXPECT is used here
        // because ASSERT cannot appear in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        return dlg;
    }
    // Types into a box and moves the focus on to the next control.
    static void typeAndLeave(QLineEdit* box, const QString& keys, bool clearFirst = true) {
        box->setFocus();
        if (clearFirst) box->clear();
        QTest::keyClicks(box, keys);
        // Tab moves the focus away from the box, which starts the box's leave handling. Most of
        // the checks below depend on that step.
        QTest::keyClick(box, Qt::Key_Tab);
    }
};

TEST_F(OptionFixture, DefaultsShownAndStoredOnOk) {
    auto dlg = open();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("ｵﾌﾟｼｮﾝ"));
    EXPECT_EQ(dlg->txtTimeout->text(), "0");
    EXPECT_FALSE(dlg->chkNotAttach->isChecked());
    EXPECT_FALSE(dlg->chkGetLog->isChecked());
    EXPECT_FALSE(dlg->chkSendLog->isChecked());
    EXPECT_EQ(dlg->txtPreview->text(), "100");
    EXPECT_EQ(dlg->txtWaitMailCount->text(), "0");
    EXPECT_EQ(dlg->txtWaitTime->text(), "0");
    EXPECT_EQ(dlg->txtPop3SessCnt->text(), "0");

    dlg->cmdSet->click();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // The "-" fallback shows up only when a key is missing, so every value here must have been
    // written when OK was pressed.
    EXPECT_EQ(F_GetSetting(SettingKind::Timeout, "-"), "0");
    EXPECT_EQ(F_GetSetting(SettingKind::NoAttach, "-"), "0");
    EXPECT_EQ(F_GetSetting(SettingKind::GetLog, "-"), "0");
    EXPECT_EQ(F_GetSetting(SettingKind::SendLog, "-"), "0");
    EXPECT_EQ(F_GetSetting(SettingKind::SendPreview, "-"), "100");
    EXPECT_EQ(F_GetSetting(SettingKind::Named, "-", kKeyWaitMailCount), "0");
    EXPECT_EQ(F_GetSetting(SettingKind::Named, "-", kKeyWaitTime), "0");
    EXPECT_EQ(F_GetSetting(SettingKind::Pop3SessCnt, "-"), "0");
}

TEST_F(OptionFixture, TypingAndLeavingTheBoxes) {
    home.writeIni("[Orvex4]\r\nTimeout=1500\r\n");
    auto dlg = open();
    // The time-out is stored in milliseconds and shown in seconds: 1500 / 1000 gives 1.5.
    EXPECT_EQ(dlg->txtTimeout->text(), "1.5");

    // Only digits get in, up to the box's length.
    typeAndLeave(dlg->txtWaitMailCount, "0a0-7.x");
    EXPECT_EQ(dlg->txtWaitMailCount->text(), "7");  // "007" left as 7
    // The box holds four characters, so only 1234 of 123456 get in.
    typeAndLeave(dlg->txtPop3SessCnt, "123456");
    EXPECT_EQ(dlg->txtPop3SessCnt->text(), "1234");
    typeAndLeave(dlg->txtWaitTime, "");
    EXPECT_EQ(dlg->txtWaitTime->text(), "0");

    // A time-out of 0 or nothing brings the stored one back.
    typeAndLeave(dlg->txtTimeout, "0");
    EXPECT_EQ(dlg->txtTimeout->text(), "1.5");
    typeAndLeave(dlg->txtTimeout, "");
    EXPECT_EQ(dlg->txtTimeout->text(), "1.5");

    // The preview count is stored as typed, even empty.
    typeAndLeave(dlg->txtPreview, "");
    EXPECT_EQ(dlg->txtPreview->text(), "");
    dlg->chkGetLog->setChecked(true);
    dlg->cmdSet->click();
    // The displayed 1.5 goes back to storage as 1500.
    EXPECT_EQ(F_GetSetting(SettingKind::Timeout, "-"), "1500");
    EXPECT_EQ(F_GetSetting(SettingKind::SendPreview, "-"), "");
    EXPECT_EQ(F_GetSetting(SettingKind::GetLog, "-"), "1");
    EXPECT_EQ(F_GetSetting(SettingKind::Named, "-", kKeyWaitMailCount), "7");
    EXPECT_EQ(F_GetSetting(SettingKind::Pop3SessCnt, "-"), "1234");
}

TEST_F(OptionFixture, CancelKeepsEveryStoredValue) {
    home.writeIni("[Orvex4]\r\nTimeout=30000\r\nSendPreview=50\r\n");
    auto dlg = open();
    typeAndLeave(dlg->txtTimeout, "9");
    typeAndLeave(dlg->txtPreview, "9");
    dlg->chkNotAttach->setChecked(true);
    // Escape rejects the dialog, and none of the edits above reach the settings.
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_EQ(F_GetSetting(SettingKind::Timeout, "-"), "30000");
    EXPECT_EQ(F_GetSetting(SettingKind::SendPreview, "-"), "50");
    // NoAttach was never stored, so the fallback comes back.
    EXPECT_EQ(F_GetSetting(SettingKind::NoAttach, "-"), "-");
}

TEST_F(OptionFixture, LogButtons) {
    const std::string folder = home.dir().file("");
    home.writeIni("[Orvex4]\r\nLogPath=" + folder + "\r\n");
    const std::string log = home.dir().write("smtp.csv", "a\r\n");
    auto dlg = open();
    std::vector<std::string> opened;
    // This replaces the shell call with a recorder, so no viewer starts during the test.
    dlg->shellOpen = [&](const std::string& p) {
        opened.push_back(p);
        return 42;
    };
    dlg->cmdDisp[1]->click();
    EXPECT_EQ(opened.size(), 1u);
    // This deletes the log file, so the next display has nothing to open. It reports through the
    // scripted interaction instead of calling the shell again.
    dlg->cmdDelete[1]->click();
    EXPECT_FALSE(std::filesystem::exists(log));
    dlg->cmdDisp[1]->click();
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"ログファイルが作成されていません。"});
    EXPECT_TRUE(dlg->isVisible());  // the log buttons keep the dialog open
}

}  // namespace
}  // namespace orvx::core::ui
