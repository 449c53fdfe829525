/*
 * Tests for the dial-up connection: the service that runs a send session once a line connects, the
 * dialog where the user picks a phone-book entry, and the countdown prompt shown while a
 * connection is active. Fake phone books stand in for the platform dial-up backend, and a fake
 * send window records the session arguments it receives. Each test builds its own widgets on the
 * shared Qt application.
 */
#include "core/ui/frm_ras.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "core/ui/frm_orvex.h"
#include "qt_app.h"
#include "support/doubles.h"

namespace orvx::core::ui {
namespace {

// This phone book lists two entries and reports every one as inactive. Each user name is "user-"
// plus the entry name. Dialling fails with kDialNoEntry, and poll never returns an event.
struct Book : platform::dialup::DialUpBackend {
    std::vector<std::string> book{"home", "isp"};
    void reload() override {}
    std::vector<std::string> entries() const override { return book; }
    bool isActive(const std::string&) override { return false; }
    std::string userName(const std::string& e) override { return "user-" + e; }
    std::string password(const std::string&) override { return {}; }
    int connect(const std::string&) override { return platform::dialup::kDialNoEntry; }
    std::optional<platform::dialup::DialEvent> poll() override { return std::nullopt; }
    void hangUp(const std::string&) override {}
};

// A phone book whose dial connects at once.
struct QuickBook : Book {
    bool dialled = false;
    int connect(const std::string&) override {
        dialled = true;
        return platform::dialup::kDialStarted;
    }
    // This returns one Connected event after each successful dial and nothing after that, so each
    // dial produces exactly one connection.
    std::optional<platform::dialup::DialEvent> poll() override {
        if (!dialled) return std::nullopt;
        dialled = false;
        return platform::dialup::DialEvent{platform::dialup::DialEvent::Kind::Connected, {}};
    }
};

// This joins each S_SMTP call's arguments with "|" so the test can compare a whole session in one
// string.
struct FakeSend : QWidget, SendMailWindow {
    std::vector<std::string> calls;
    void S_SMTP(std::string& smtp, std::string& login, std::string& passwd, std::uint8_t dialUp,
                std::string& pop3) override {
        calls.push_back(smtp + "|" + login + "|" + passwd + "|" + std::to_string(dialUp) + "|" +
                        pop3);
    }
};

TEST(RasService, ConnectedLineRunsTheSendWindowsSession) {
    test::qtApp();
    frmOrvex main;
    auto* send = new FakeSend;
    main.registerForm(FormId::SendMail, [send] { return send; });
    // The send window is loaded before dialling so that the connected line has a window to hand
    // the session to.
    main.loadForm(FormId::SendMail);
    ScriptedInteraction ui;
    auto backend = std::make_unique<QuickBook>();
    RasService service(main, ui, std::move(backend));
    main.rasConnector = &service;
    RasConnector& ras = service.connector();
    ras.Mode = 1;
    ras.Pop3_or_smtp = 0;
    ras.Smtp_server = "smtp.example.jp";
    ras.Pop3_server = "pop.example.jp";
    ras.Login_name = "shop";
    ras.Passwd = "pw";
    ras.Ras_entry = "isp";
    ras.cmdConnect_Click();
    // This blocks until the dial and the send session it starts have finished.
    ras.waitWhileActive();
    main.ras().unload();
    EXPECT_EQ(send->calls, std::vector<std::string>{"smtp.example.jp|shop|pw|1|pop.example.jp"});
    EXPECT_EQ(main.ras().pError(), 0);
    EXPECT_TRUE(ui.messages.empty());
    // The service is destroyed before main, so clearing the pointer means main is never left
    // holding a pointer to a destroyed object.
    main.rasConnector = nullptr;
}

TEST(FrmRas, EntryChoiceSetsOrCancels) {
    test::qtApp();
    Book book;
    ScriptedInteraction ui;
    std::uint8_t mailCheck = 0;
    {
        // Each block builds its own dialog, so the second one starts without the first one's
        // choice.
        frmRas dialog(book, ui, mailCheck);
        dialog.connector().Mode = 0;
        // The stored entry "ISP" still selects the listed "isp", as the check below shows, so the
        // match ignores case.
        dialog.connector().Ras_entry = "ISP";
        dialog.loadWindow();
        EXPECT_EQ(dialog.cmdConnect->text(), QStringLiteral("設定"));
        EXPECT_EQ(dialog.cboRas_entry->currentText(), QStringLiteral("isp"));
        EXPECT_EQ(dialog.txtRas_user->text(), QStringLiteral("user-isp"));
        EXPECT_TRUE(dialog.txtRas_pass->text().isEmpty());
        dialog.cboRas_entry->setCurrentIndex(0);
        dialog.cmdConnect->click();
        EXPECT_EQ(dialog.connector().pCancel, 0);
        EXPECT_EQ(dialog.connector().Ras_entry, "home");
    }
    {
        frmRas dialog(book, ui, mailCheck);
        dialog.connector().Ras_entry = "isp";
        dialog.loadWindow();
        dialog.cboRas_entry->setCurrentIndex(0);
        // Cancelling sets pCancel and leaves the stored entry as it was, even though another entry
        // is highlighted.
        dialog.cmdCancel->click();
        EXPECT_EQ(dialog.connector().pCancel, 1);
        EXPECT_EQ(dialog.connector().Ras_entry, "isp");
    }
}

TEST(FrmRas, PasswordBoxShowsAsterisks) {
    test::qtApp();
    Book book;
    ScriptedInteraction ui;
    std::uint8_t mailCheck = 0;
    frmRas dialog(book, ui, mailCheck);
    dialog.txtRas_pass->setText(QStringLiteral("pw"));
    // Two typed characters are shown as two asterisks.
    EXPECT_EQ(dialog.txtRas_pass->displayText(), QStringLiteral("**"));
}

// The prompt counts down from 30, one second per tick. After the first tick the title shows 30 − 1
// = 29, and after all 30 ticks it shows 0 and the dialog closes with the default choice.
TEST(FrmRasActive, CountdownDecidesWithTheSelectedChoice) {
    test::qtApp();
    frmRas_active prompt;
    prompt.Timer->stop();  // the ticks are driven here
    prompt.Timer_Timer();
    EXPECT_EQ(prompt.windowTitle(), QStringLiteral("ﾀﾞｲﾔﾙｱｯﾌﾟ接続(接続切り替えまであと29秒)"));
    for (int i = 1; i < 30; ++i) prompt.Timer_Timer();
    EXPECT_EQ(prompt.windowTitle(), QStringLiteral("ﾀﾞｲﾔﾙｱｯﾌﾟ接続(接続切り替えまであと0秒)"));
    EXPECT_EQ(prompt.result(), QDialog::Accepted);
    // With the default option the prompt hangs up when the countdown runs out.
    EXPECT_EQ(prompt.pHangUp, 1);
    EXPECT_EQ(prompt.pCancel, 0);

    frmRas_active keep;
    // Choosing the second option before OK keeps the line instead of hanging up.
    keep.optMode[1]->setChecked(true);
    keep.cmdOK->click();
    EXPECT_EQ(keep.pHangUp, 0);

    frmRas_active cancel;
    cancel.cmdCancel->click();
    EXPECT_EQ(cancel.pCancel, 1);
}

}  // namespace
}  // namespace orvx::core::ui
