/*
 * Tests the client startup routine Main. Main reads a database path from the settings home's ini
 * file and opens that database. It then does one of three things: it stops with a message, it
 * opens the account window, or it shows the main window and receives mail for the accounts marked
 * to receive at start. The fixture builds a fresh database through makeDatabase and addAccount.
 * start() calls Main with a ScriptedInteraction that records every message, and it registers fake
 * account and receive windows so a test can see which forms opened. The outcome out-parameter
 * names the path Main took. A last test checks that the installed Qt translations show standard
 * buttons and file dialog labels in Japanese.
 */
#include "core/ui/client_startup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "core/command_line.h"
#include "core/schema.h"
#include "core/startup.h"
#include "qt_app.h"
#include "support/doubles.h"
#include "support/settings_home.h"

namespace orvx::core::ui {
namespace {

// Stands in for the account window under FormId::Login; it has no fields, so a test only sees
// whether it was opened and made active.
struct FakeLogin : QWidget, AccountWindow {
    FakeLogin() { setWindowTitle(QStringLiteral("接続設定")); }
};

struct FakeReceive : QWidget, ReceiveWindow {
    // Static so it outlives each receive window and collects one entry per S_GetMail call across
    // all of them; start() clears it.
    static inline std::vector<std::string> received;
    void S_GetMail(const AccountRow& a) override {
        // Records both the row's id and the window's pstrAccountId, so the expected "dial=dial"
        // shows that the two agree at the time of the call.
        received.push_back(a.ACCOUNT_ID + "=" + pstrAccountId);
        // The normal-start test expects main->bytBeep to be 1 after this call.
        bytBeep = 1;
    }
};

struct StartupFixture : ::testing::Test {
    // Members initialise in declaration order, so this comma expression creates the Qt application
    // before any widget member is built; its value is just true.
    bool appReady = (test::qtApp(), true);
    test::SettingsHome home;
    ScriptedInteraction ui;
    // Filled by Main through the pointer that start() passes, naming the path startup took.
    StartupOutcome outcome{};

    std::string dbPath() const { return home.dir().file("orvx.db"); }
    void makeDatabase(const std::string& mainMail, const std::string& mainSend) {
        createDatabaseFile(dbPath());
        // Without this ini entry Main has no database path and ends with NoDatabase, as the first
        // test shows.
        home.writeIni("[Orvex4]\nDBPath=" + dbPath() + "\n");
        platform::db::Database db = platform::db::Database::open(dbPath());
        // Empty strings for both addresses leave '_main' unconfigured, which the first-run test
        // relies on.
        db.execute(
            "UPDATE [ACCOUNT] SET [MAIL_ID] = ?, [SENDMAIL_ID] = ? "
            "WHERE [ACCOUNT_ID] = '_main'",
            {mainMail, mainSend});
        db.close();
    }
    // rasOrLan 1 is dial-up and 2 is LAN; startup 1 asks for a receive at start, as the "quiet"
    // account with 0 is never received.
    void addAccount(const std::string& id, int rasOrLan, int startup) {
        platform::db::Database db = platform::db::Database::open(dbPath());
        db.execute(
            "INSERT INTO [ACCOUNT] ([ACCOUNT_ID], [ENABLED], [MODE], [MAIL_ID], "
            "[RAS_OR_LAN], [RAS_ENTRY], [STARTUP], [BEEP]) VALUES (?, 1, 1, ?, ?, 'isp', ?, 1)",
            {id, id + "@example.jp", rasOrLan, startup});
        db.close();
    }
    std::unique_ptr<frmOrvex> start(std::string_view commandText = "") {
        // Cleared here because the static list would otherwise carry entries from an earlier test
        // or loop pass.
        FakeReceive::received.clear();
        // The callback registers the fake windows on the new main window; the splash test shows
        // that such a callback runs while the splash window is still visible.
        return Main(
            ui, commandText,
            [](frmOrvex& m) {
                m.registerForm(FormId::Login, [] { return new FakeLogin; });
                m.registerForm(FormId::GetMail, [] { return new FakeReceive; });
            },
            &outcome);
    }
};

// No ini was written, so the message names the ini file that lacks the path.
TEST_F(StartupFixture, EmptyDbPathEndsWithItsMessage) {
    EXPECT_EQ(start(), nullptr);
    EXPECT_EQ(outcome, StartupOutcome::NoDatabase);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "データベースが見つかりません。: " + home.iniFile());
    EXPECT_EQ(ui.messages[0].title, "Orvelle4");
}

// The path is configured but the file was never created; Main must report it and leave no file
// behind.
TEST_F(StartupFixture, MissingDatabaseIsNotCreated) {
    home.writeIni("[Orvex4]\nDBPath=" + dbPath() + "\n");
    EXPECT_EQ(start(), nullptr);
    EXPECT_EQ(outcome, StartupOutcome::NoDatabase);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "データベースが開けません");
    EXPECT_FALSE(std::filesystem::exists(dbPath()));
}

TEST_F(StartupFixture, FirstRunOpensTheAccountWindow) {
    // "_main" without addresses, and the same without any "_main" row; other
    // accounts that would receive at start are not received.
    for (bool dropMain : {false, true}) {
        // Removed first so each pass starts from a new database file.
        std::filesystem::remove(dbPath());
        makeDatabase("", "");
        addAccount("dial", 1, 1);
        if (dropMain) {
            platform::db::Database db = platform::db::Database::open(dbPath());
            db.execute("DELETE FROM [ACCOUNT] WHERE [ACCOUNT_ID] = '_main'");
            db.close();
        }
        auto main = start();
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(outcome, StartupOutcome::AccountWindow);
        // bytFormOpen is a table indexed by FormId that holds 1 for each open form.
        EXPECT_EQ(bytFormOpen[static_cast<int>(FormId::Login)], 1);
        EXPECT_EQ(main->activeForm(), main->form(FormId::Login));
        EXPECT_TRUE(FakeReceive::received.empty());
        EXPECT_TRUE(ui.messages.empty());
        // Releases the database before the next pass removes and recreates its file.
        main->db.close();
    }
}

TEST_F(StartupFixture, NormalStartReceivesForDialUpAccountsOnly) {
    makeDatabase("", "shop@example.jp");
    addAccount("dial", 1, 1);
    addAccount("lan", 2, 1);
    addAccount("quiet", 1, 0);
    // Per the checks below, "-psc 3" sets glngPop3SessCnt to 3, "-excel 2002" sets
    // gintExcelVersion, and "-rl" sets gbytTracePop3 to 1.
    auto main = start("-psc 3 -excel 2002 -rl");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(outcome, StartupOutcome::StartupReceive);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Orvelle4"));
    EXPECT_EQ(FakeReceive::received, (std::vector<std::string>{"dial=dial"}));
    EXPECT_EQ(bytFormOpen[static_cast<int>(FormId::GetMail)], 1);
    EXPECT_EQ(bytFormOpen[static_cast<int>(FormId::Login)], 0);
    EXPECT_EQ(main->bytMailCheck, 0);
    EXPECT_EQ(main->bytStartupGetMail, 0);
    EXPECT_EQ(main->bytBeep, 1);
    EXPECT_EQ(main->switches.gbytTracePop3, 1);
    EXPECT_EQ(main->switches.glngPop3SessCnt, 3);
    EXPECT_EQ(main->switches.gintExcelVersion, 2002);
    EXPECT_TRUE(ui.messages.empty());
}

// '_main' has a receive address, so first-run is not taken; no account asks for a startup receive,
// so GetMail never opens.
TEST_F(StartupFixture, NoStartupAccountsLeavesTheReceiveWindowClosed) {
    makeDatabase("in@example.jp", "");
    auto main = start();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(outcome, StartupOutcome::StartupReceive);
    EXPECT_EQ(bytFormOpen[static_cast<int>(FormId::GetMail)], 0);
    EXPECT_EQ(main->activeForm(), nullptr);
}

// The splash window, on screen while the client starts, names the system
// the program runs on.
TEST_F(StartupFixture, SplashWindowSaysForLinux) {
    makeDatabase("in@example.jp", "");
    QStringList splash;
    // Here the callback registers nothing and instead collects the label texts of the visible
    // splash window.
    auto main = Main(
        ui, "",
        [&splash](frmOrvex&) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->objectName() == QStringLiteral("frmSplash"))
                    for (QLabel* l : w->findChildren<QLabel*>()) splash << l->text();
        },
        &outcome);
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(splash.contains(QStringLiteral("業務用メールソフト")))
        << splash.join(u'|').toStdString();
    EXPECT_TRUE(splash.contains(QStringLiteral("For Linux")));
    EXPECT_FALSE(splash.contains(QStringLiteral("For Windows")));
}

TEST(QtTranslations, StandardButtonsAndDialogsSpeakJapanese) {
    test::qtApp();
    // Null when no translation files are found; the assert message names the package that provides
    // them.
    QTranslator* translator = installQtTranslations(*QCoreApplication::instance());
    ASSERT_NE(translator, nullptr) << "qt6-translations-l10n (scripts/install-deps.sh)";
    QMessageBox box(QMessageBox::Question, QStringLiteral("退避"), QStringLiteral("上書きしますか？"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    const auto text = [&](QMessageBox::StandardButton b) {
        // The '&' mnemonic markers are stripped, so "はい(Y)" is compared as plain text.
        return box.button(b)->text().remove(QLatin1Char('&')).toStdString();
    };
    EXPECT_EQ(text(QMessageBox::Yes), "はい(Y)");
    EXPECT_EQ(text(QMessageBox::No), "いいえ(N)");
    EXPECT_EQ(text(QMessageBox::Cancel), "キャンセル");
    QFileDialog dialog;
    // A non-native dialog builds Qt's own child widgets, whose translated labels can then be
    // found.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    std::vector<std::string> labels;
    for (QLabel* l : dialog.findChildren<QLabel*>()) labels.push_back(l->text().toStdString());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "ファイルの種類:"), labels.end())
        << ::testing::PrintToString(labels);
    // Removed and deleted so tests that run later in the process are not translated.
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

}  // namespace
}  // namespace orvx::core::ui
