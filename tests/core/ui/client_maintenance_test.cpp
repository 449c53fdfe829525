/*
 * Drives the real `frmOrvex` main window with maintenance attached to a scripted interaction. It
 * uses a test account window that counts saves and a send window with a template combo. The
 * checks: closing and the exit command ask once about unsaved edits; Yes saves and closes every
 * form and the database; Cancel keeps all of them open; an unsent template opens the send window
 * on that template; a running job or backup blocks the exit without a message.
 */
#include "core/ui/client_maintenance.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QMdiArea>
#include <QTest>
#include <QVBoxLayout>

#include "core/schema.h"
#include "core/startup.h"
#include "core/ui/frm_orvex.h"
#include "qt_app.h"
#include "support/settings_home.h"
#include "support/doubles.h"

namespace orvx::core::ui {
namespace {

// An account window whose pending edits are settled through the scripted
// questions.
struct EditingLogin : QWidget, AccountWindow {
    Interaction& ui;
    int* saves;
    EditingLogin(Interaction& i, int* s) : ui(i), saves(s) {
        setWindowTitle(QStringLiteral("接続設定"));
    }
    // An answer of 0 means no earlier answer exists, so the user is asked. Yes counts one save,
    // and the answer is returned for reuse by the next window.
    int F_Update_batch(int answer) override {
        if (answer == 0)
            answer = ui.ask("未更新のデータを更新しますか？", "未更新データ", Buttons::YesNoCancel,
                            kYes);
        if (answer == kYes) ++*saves;
        return answer;
    }
};

struct SendWindow : QWidget, SendMailWindow {
    QComboBox* combo;
    SendWindow() {
        setWindowTitle(QStringLiteral("差込送信"));
        combo = new QComboBox(this);
        combo->addItems({QStringLiteral("T1"), QStringLiteral("お礼")});
        // Nothing is selected at first, so a selected "お礼" can only have come from the exit path.
        combo->setCurrentIndex(-1);
        (new QVBoxLayout(this))->addWidget(combo);
    }
    QComboBox* cboTemplate_id() override { return combo; }
};

struct StopsForUnsent : UnsentCheck {
    // Always reports an unsent template, named "お礼", to stop the exit.
    void F_CheckNotSent(bool& stop) override {
        stop = true;
        pstrNotSent_templateid = "お礼";
    }
};

struct ExitFixture : ::testing::Test {
    // The comma expression creates the Qt application before `main` is constructed, since members
    // initialise in order.
    bool appReady = (test::qtApp(), true);
    test::SettingsHome home;
    ScriptedInteraction ui;
    int saves = 0;
    frmOrvex main;

    ExitFixture() {
        const std::string db = home.dir().file("orvx.db");
        createDatabaseFile(db);
        home.writeIni("[Orvex4]\r\nDBPath=" + db + "\r\n");
        main.db = platform::db::Database::open(db);
        main.registerForm(FormId::Login, [this] { return new EditingLogin(ui, &saves); });
        main.registerForm(FormId::SendMail, [] { return new SendWindow; });
        // Routes maintenance questions to `ui`, so the tests script the answers and count the
        // messages.
        attachMaintenance(main, &ui);
        main.resize(800, 600);
        main.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&main));
    }
    ~ExitFixture() override { main.db.close(); }
    bool anyOpen() const {
        // `bytFormOpen` holds an open flag per form, and any non-zero entry means a window is
        // still open.
        for (auto f : bytFormOpen)
            if (f) return true;
        return false;
    }
};

TEST_F(ExitFixture, CancelKeepsTheClientAndTheDatabaseOpen) {
    main.S_FormShow(FormId::Login);
    main.S_FormShow(FormId::SendMail);
    ui.answers = {kCancel};
    // `close` returns false when the close was refused, here by the Cancel answer.
    EXPECT_FALSE(main.close());
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(main.db.isOpen());
    EXPECT_EQ(bytFormOpen[static_cast<int>(FormId::Login)], 1);
    EXPECT_EQ(saves, 0);

    // The exit command asks the same way.
    ui.answers = {kCancel};
    main.mnuFileExit_Click();
    EXPECT_TRUE(main.isVisible());
    // The second message comes from the exit command, which asks the same question as the close.
    EXPECT_EQ(ui.messages.size(), 2u);
}

TEST_F(ExitFixture, YesSavesThenEverythingCloses) {
    main.S_FormShow(FormId::SendMail);
    main.S_FormShow(FormId::Login);
    ui.answers = {kYes};
    main.mnuFileExit_Click();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(ui.messages.size(), 1u);  // asked once, not again by the close
    EXPECT_FALSE(main.isVisible());
    EXPECT_FALSE(anyOpen());
    EXPECT_FALSE(main.db.isOpen());
}

TEST_F(ExitFixture, UnsentTemplateOpensTheSendWindowOnIt) {
    StopsForUnsent check;
    main.unsentCheck = &check;
    EXPECT_FALSE(main.close());
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(main.db.isOpen());
    auto* send = dynamic_cast<SendWindow*>(main.form(FormId::SendMail));
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(main.activeForm(), send);
    EXPECT_EQ(send->combo->currentText(), QStringLiteral("お礼"));
    // `check` is destroyed at the end of the test before `main`, so the pointer is cleared first.
    main.unsentCheck = nullptr;
}

TEST_F(ExitFixture, RunningJobBlocksTheExitSilently) {
    main.bytMailCheck = 1;
    EXPECT_FALSE(main.close());
    main.bytMailCheck = 0;
    // A backup in progress blocks the exit command just as the mail check blocked `close`.
    main.setBackupRunning(true);
    main.mnuFileExit_Click();
    EXPECT_TRUE(main.isVisible());
    main.setBackupRunning(false);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(main.db.isOpen());
}

}  // namespace
}  // namespace orvx::core::ui
