/*
 * Tests frmLogin, the account window, against a real database from createDatabaseFile and a main
 * frmOrvex that creates the window on demand through registerForm and S_FormShow.
 * ScriptedInteraction answers the questions and records each message. chooseEntry, inputBox and
 * chooseWaveFile are replaced, so the dial-up entry, the name prompts and the file choice open no
 * dialog. Tests follow bytChangeData, the edited flag, through loading, typing, saving and
 * closing, and read columns back to check what cmdUpdate_Click, F_Update_batch and cmdDelete_Click
 * stored. They also cover the main window state the account window changes: bytCheck and the
 * tmrMail_check timer, bytMailCheck refusing saves, and the template editor's account list.
 */
#include "core/ui/frm_login.h"

#include <gtest/gtest.h>

#include <QMdiSubWindow>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "core/password_crypt.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/ui/frm_orvex.h"
#include "qt_app.h"
#include "support/settings_home.h"
#include "support/doubles.h"

namespace orvx::core::ui {
namespace {

using platform::db::Database;
using platform::db::Recordset;

// The template editor's pages as far as the account window touches them.
struct FakePatern : QWidget, TemplatePatternPage {
    // Lets a test see whether anything marked the template as edited.
    std::uint8_t changed = 0;
    std::uint8_t bytChangeData() const override { return changed; }
    void setBytChangeData(std::uint8_t v) override { changed = v; }
};
struct FakeOption : QWidget, TemplateOptionPage {
    QComboBox* list = new QComboBox(this);
    FakePatern* patern = nullptr;
    FakeOption() {
        // Selecting an account marks the template edited, as the editor does.
        connect(list, &QComboBox::activated, this, [this] {
            if (patern) patern->changed = 1;
        });
    }
    QComboBox* cboAccount() override { return list; }
};

struct LoginFixture : ::testing::Test {
    bool appReady = (test::qtApp(), true);
    test::SettingsHome home;
    // The same handle is given to frmLogin and used by column() to read back what it stored.
    Database db;
    ScriptedInteraction ui;
    std::unique_ptr<frmOrvex> main;
    std::vector<std::string> entryAsks;
    // An empty answer stands for a cancelled entry choice; entryAsks records the value each ask
    // was given.
    std::optional<std::string> entryAnswer;

    LoginFixture() {
        createDatabaseFile(home.dir().file("orvx.db"));
        db = Database::open(home.dir().file("orvx.db"));
        main = std::make_unique<frmOrvex>();
        // The factory runs when S_FormShow first needs the window; its entry chooser is swapped
        // for the scripted one.
        main->registerForm(FormId::Login, [this] {
            auto* w = new frmLogin(*main, db, ui);
            w->chooseEntry = [this](const std::string& e) {
                entryAsks.push_back(e);
                return entryAnswer;
            };
            return w;
        });
        // Shown at a usable size so the child window gets room and focus tests can activate it.
        main->resize(900, 900);
        main->show();
    }
    ~LoginFixture() override {
        // The main window and its forms are destroyed before the database they were given is
        // closed.
        main.reset();
        db.close();
    }
    frmLogin* open() {
        main->S_FormShow(FormId::Login);
        // Null if the registered form is not a frmLogin, which the first test's ASSERT_TRUE
        // catches.
        return dynamic_cast<frmLogin*>(main->form(FormId::Login));
    }
    void addAccount(const std::string& name, int mailCheck = 0, int expireDay = 0,
                    const std::string& extra = {}) {
        // A non-zero mailCheck turns the check on with that many minutes; a non-zero expireDay
        // picks expire choice 2 with that day count.
        AccountForm f;
        f.accountId = name;
        f.mailId = f.sendMailId = name + "@example.jp";
        f.pop3Server = f.smtpServer = "mail.example.jp";
        f.loginName = name;
        f.passwd = "pw";
        f.rasOrLan = 1;
        f.mailCheck = mailCheck != 0;
        f.minutes = mailCheck ? std::to_string(mailCheck) : "";
        f.expire = expireDay ? 2 : 0;
        f.expireDay = expireDay ? std::to_string(expireDay) : "";
        f.simei = extra;
        saveAccount(db, f);
    }
    std::string column(const std::string& account, const std::string& name) {
        Recordset rs = db.openRecordset("SELECT * FROM ACCOUNT WHERE ACCOUNT_ID = ?", {account});
        return rs.eof() ? "<none>" : rs.text(name);
    }
    static void fill(frmLogin* w, const std::string& name) {
        // Index -1 first, so the typed name stands alone and is not tied to a listed item.
        w->cboAccount->setCurrentIndex(-1);
        w->cboAccount->setEditText(QString::fromStdString(name));
        fillFields(w);
    }
    // Every required field of the shown account, leaving its name alone.
    static void fillFields(frmLogin* w) {
        w->txtMail_id->setText(QStringLiteral("a@example.jp"));
        w->txtSendMail_id->setText(QStringLiteral("a@example.jp"));
        w->txtPop3_server->setText(QStringLiteral("pop.example.jp"));
        w->txtSmtp_server->setText(QStringLiteral("smtp.example.jp"));
        w->txtLogin_name->setText(QStringLiteral("a"));
        w->txtPasswd->setText(QStringLiteral("secret"));
        // Index 1 is LAN; the connection test uses 0 for dial-up.
        w->cboRas_or_lan->setCurrentIndex(1);
    }
};

TEST_F(LoginFixture, OpensWithoutAccountsOnTheDefaults) {
    // Removes the rows createDatabaseFile stored, so the window opens with an empty list.
    db.execute("DELETE FROM ACCOUNT");
    frmLogin* w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->cboAccount->count(), 0);
    EXPECT_TRUE(w->cboAccount->currentText().isEmpty());
    EXPECT_TRUE(w->optMode[0]->isChecked());
    EXPECT_TRUE(w->optStartUp[0]->isChecked());
    EXPECT_TRUE(w->optExpire[0]->isChecked());
    EXPECT_TRUE(w->txtMail_id->text().isEmpty());
    EXPECT_EQ(w->bytChangeData, 0);
    EXPECT_EQ(bytFormOpen[static_cast<int>(FormId::Login)], 1);
}

TEST_F(LoginFixture, LoadsTheFirstAccountAndKeepsThePasswordHidden) {
    db.execute("DELETE FROM ACCOUNT");
    addAccount("Shop", 15, 0, "山田");
    frmLogin* w = open();
    EXPECT_EQ(w->cboAccount->currentText(), QStringLiteral("Shop"));
    EXPECT_EQ(w->txtSimei->text(), QStringLiteral("山田"));
    EXPECT_TRUE(w->chkOption[0]->isChecked());
    EXPECT_EQ(w->txtMinutes->text(), QStringLiteral("15"));
    // The stored password is not shown; the next test shows the placeholder that stands for it.
    EXPECT_TRUE(w->txtPasswd->text().isEmpty());
    EXPECT_EQ(w->cboRas_or_lan->currentIndex(), 1);
    EXPECT_EQ(w->bytChangeData, 0);

    // Saving without a new password keeps the stored one.
    const std::string stored = column("Shop", "PASSWD");
    w->txtSimei->setText(QStringLiteral("佐藤"));
    // Any field edit sets the edited flag, and a save clears it.
    EXPECT_EQ(w->bytChangeData, 1);
    w->cmdUpdate_Click();
    EXPECT_EQ(w->bytChangeData, 0);
    EXPECT_EQ(column("Shop", "SIMEI"), "佐藤");
    // An empty password box keeps the stored encrypted value as it was.
    EXPECT_EQ(column("Shop", "PASSWD"), stored);
    EXPECT_EQ(decryptPassword(stored), "pw");
}

// A data store restored on another computer holds passwords this computer's
// key does not open: the box shows none, and a password typed again is
// stored so that it opens.
TEST_F(LoginFixture, APasswordThatDoesNotOpenHereShowsAnEmptyBox) {
    db.execute("DELETE FROM ACCOUNT");
    addAccount("Shop");
    frmLogin* w = open();
    EXPECT_EQ(w->txtPasswd->placeholderText(), QStringLiteral("********"));

    // Without the key file the stored password no longer decrypts, and cboAccount_Click reloads
    // the account.
    ASSERT_TRUE(std::filesystem::remove(passwordKeyPath()));
    w->cboAccount_Click();
    EXPECT_EQ(w->cboAccount->currentText(), QStringLiteral("Shop"));
    EXPECT_TRUE(w->txtPasswd->text().isEmpty());
    EXPECT_TRUE(w->txtPasswd->placeholderText().isEmpty());
    EXPECT_TRUE(w->txtPasswd->isEnabled());
    w->txtPasswd->setText(QStringLiteral("again"));
    w->cmdUpdate_Click();
    EXPECT_EQ(decryptPassword(column("Shop", "PASSWD")), "again");
}

TEST_F(LoginFixture, PasswordBoxShowsAsterisks) {
    frmLogin* w = open();
    w->txtPasswd->setText(QStringLiteral("pw1"));
    // Each character shows as one '*', so "pw1" shows three.
    EXPECT_EQ(w->txtPasswd->displayText(), QStringLiteral("***"));
}

TEST_F(LoginFixture, TabFollowsTheFieldsRowByRow) {
    frmLogin* w = open();
    const std::vector<QWidget*> rows = {w->txtMail_id,     w->txtSendMail_id, w->txtPop3_server,
                                        w->txtSmtp_server, w->txtSimei,       w->txtLogin_name,
                                        w->txtPasswd,      w->cboRas_or_lan};
    std::vector<QWidget*> chain;
    QWidget* at = w->cmdClose;
    // The guard caps the walk, so a chain that lacks a field cannot loop forever.
    for (int guard = 0; chain.size() < rows.size() && guard < 200; ++guard) {
        at = at->nextInFocusChain();
        if (std::find(rows.begin(), rows.end(), at) != rows.end()) chain.push_back(at);
    }
    EXPECT_EQ(chain, rows);
    // The fields follow the buttons of the mode row, and the options follow them.
    EXPECT_EQ(w->cmdClose->nextInFocusChain(), w->txtMail_id);
    // chkOption[5] comes right after the last field.
    EXPECT_EQ(w->cboRas_or_lan->nextInFocusChain(), w->chkOption[5]);
}

TEST_F(LoginFixture, TypedNamesInTheAccountBox) {
    addAccount("_main");
    addAccount("Shop");
    frmLogin* w = open();
    // Another case of a listed name loads that account.
    w->cboAccount->setCurrentIndex(-1);
    w->cboAccount->setEditText(QStringLiteral("SHOP"));
    // Returns true when the box ends up holding a usable name.
    EXPECT_TRUE(w->cboAccount_LostFocus());
    EXPECT_EQ(w->cboAccount->currentText(), QStringLiteral("Shop"));
    EXPECT_EQ(w->txtLogin_name->text(), QStringLiteral("Shop"));
    EXPECT_TRUE(ui.messages.empty());

    // A new name: No empties the box, Yes keeps it as a new account.
    w->cboAccount->setCurrentIndex(-1);
    w->cboAccount->setEditText(QStringLiteral("New"));
    // Answers are used in order by the next questions asked.
    ui.answers = {kNo};
    EXPECT_FALSE(w->cboAccount_LostFocus());
    EXPECT_EQ(ui.texts().back(), "New がありません。新規作成しますか？");
    EXPECT_TRUE(w->cboAccount->currentText().isEmpty());
    w->cboAccount->setEditText(QStringLiteral("New"));
    ui.answers = {kYes};
    EXPECT_TRUE(w->cboAccount_LostFocus());
    // Yes keeps the name and marks the window edited, with nothing saved yet.
    EXPECT_EQ(w->bytChangeData, 1);
    EXPECT_EQ(w->cboAccount->currentText(), QStringLiteral("New"));
}

TEST_F(LoginFixture, TypedNameIsNotCompletedToAListedOne) {
    addAccount("_main");
    addAccount("Shop");
    frmLogin* w = open();
    main->activateWindow();
    w->cboAccount->setFocus();
    // Processes events so the focus change takes effect before typing.
    QTest::qWait(0);
    w->cboAccount->lineEdit()->selectAll();
    // "Sh" must stay as typed, not be completed to "Shop", so the new-name question follows.
    QTest::keyClicks(w->cboAccount->lineEdit(), "Sh");
    EXPECT_EQ(w->cboAccount->currentText(), QStringLiteral("Sh"));
    ui.answers = {kNo};
    EXPECT_FALSE(w->cboAccount_LostFocus());
    EXPECT_EQ(ui.texts().back(), "Sh がありません。新規作成しますか？");
}

TEST_F(LoginFixture, AccountNameTypedIntoTheBoxStopsAtItsByteLimit) {
    frmLogin* w = open();
    main->activateWindow();
    w->cboAccount->setFocus();
    QTest::qWait(0);
    w->cboAccount->clearEditText();
    // The keys reach the combo box, which hands them to its edit field.
    QTest::keyClicks(w->cboAccount, QString(60, QLatin1Char('a')));
    EXPECT_EQ(w->cboAccount->currentText(), QString(50, QLatin1Char('a')));
}

TEST_F(LoginFixture, NewAccountNeedsAServerOnMainAndCutsLongNames) {
    frmLogin* w = open();
    // Before addAccount fills '_main', cmdNew_Click refuses and shows '_main' instead.
    w->inputBox = [](const std::string&) { return std::optional<std::string>("x"); };
    w->cmdNew_Click();
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"_mainを先に設定して下さい。"});
    EXPECT_EQ(w->cboAccount->currentText(), QStringLiteral("_main"));

    addAccount("_main");
    // "_MAIN" clashes with '_main' regardless of case and gives the duplicate message; the next
    // answer is then taken: 30 letters plus ten two-byte characters is 50 bytes.
    std::vector<std::string> answers{"_MAIN", std::string(30, 'x') + "あいうえおかきくけこ", ""};
    std::size_t next = 0;
    w->inputBox = [&](const std::string&) { return std::optional<std::string>(answers[next++]); };
    ui.messages.clear();
    w->cmdNew_Click();
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"既に登録されています。"});
    EXPECT_EQ(ui.messages[0].title, "新規");
    EXPECT_EQ(w->cboAccount->currentText().toStdString(),
              std::string(30, 'x') + "あいうえおかきくけこ");  // 50 bytes stays whole
    EXPECT_EQ(w->bytChangeData, 1);
    EXPECT_TRUE(w->txtMail_id->text().isEmpty());

    // 40 + 14 = 54 bytes, cut to 50: forty letters and five characters.
    answers = {std::string(40, 'y') + "あいうえおかき"};  // 54 bytes
    next = 0;
    w->cmdNew_Click();
    EXPECT_EQ(w->cboAccount->currentText().toStdString(), std::string(40, 'y') + "あいうえお");
}

TEST_F(LoginFixture, SaveChecksRefusalsAndTheRunningCheck) {
    frmLogin* w = open();
    fill(w, "Shop");
    // An empty login name is refused, bytNo_enter is set and no row is stored.
    w->txtLogin_name->clear();
    w->cmdUpdate_Click();
    EXPECT_EQ(ui.texts().back(), "ﾒｰﾙﾛｸﾞｲﾝ名を入力して下さい。");
    EXPECT_EQ(w->bytNo_enter, 1);
    EXPECT_EQ(column("Shop", "ACCOUNT_ID"), "<none>");

    w->txtLogin_name->setText(QStringLiteral("a"));
    // A running check refuses the save and keeps the edits pending.
    main->bytMailCheck = 1;
    w->cmdUpdate_Click();
    EXPECT_EQ(ui.texts().back(),
              "新着メールをチェック中です。\nチェックが終了してから更新してください。");
    EXPECT_EQ(column("Shop", "ACCOUNT_ID"), "<none>");
    EXPECT_EQ(w->bytChangeData, 1);
    main->bytMailCheck = 0;

    w->chkOption[0]->setChecked(true);
    w->txtMinutes->setText(QStringLiteral("10"));
    w->cmdUpdate_Click();
    EXPECT_EQ(column("Shop", "MAIL_CHECK"), "10");
    EXPECT_EQ(w->bytChangeData, 0);
    EXPECT_EQ(w->bytUpdate(), 0);
    // The minutes go to main->bytCheck and start the check timer.
    EXPECT_EQ(main->bytCheck, 10);
    EXPECT_TRUE(main->tmrMail_check->isActive());
    EXPECT_EQ(w->cboAccount->currentText(), QStringLiteral("Shop"));

    // Turning the only check off stops the timer.
    w->chkOption[0]->setChecked(false);
    w->cmdUpdate_Click();
    EXPECT_EQ(main->bytCheck, 0);
    EXPECT_FALSE(main->tmrMail_check->isActive());
}

TEST_F(LoginFixture, BatchSaveAnswers) {
    frmLogin* w = open();
    // With nothing changed, the argument comes back unchanged and nothing is asked.
    EXPECT_EQ(w->F_Update_batch(0), 0);
    EXPECT_EQ(w->F_Update_batch(7), 7);
    EXPECT_TRUE(ui.messages.empty());

    fill(w, "_main");
    EXPECT_EQ(w->F_Update_batch(7), 7);  // neither asks nor saves
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(column("_main", "LOGIN_NAME"), "");

    // A refused check brings the window up and answers Cancel.
    w->txtPasswd->clear();
    // Argument 0 makes it ask; Yes leads to the check, which refuses the empty password.
    ui.answers = {kYes};
    EXPECT_EQ(w->F_Update_batch(0), kCancel);
    EXPECT_EQ(ui.messages[0].title, "未更新データ");
    EXPECT_EQ(ui.texts().back(), "ﾒｰﾙﾊﾟｽﾜｰﾄﾞを入力して下さい。");
    // bytBatch is back at 0 after the refusal.
    EXPECT_EQ(main->bytBatch, 0);

    // A failed save answers Cancel too, and loses nothing.
    w->txtPasswd->setText(QStringLiteral("pw"));
    w->txtSimei->setText(QString(30, QLatin1Char('x')));  // beyond the column
    // kYes skips the question and saves at once; 30 characters do not fit the SIMEI column, so the
    // save fails.
    EXPECT_EQ(w->F_Update_batch(kYes), kCancel);
    EXPECT_EQ(ui.messages.back().icon, Icon::Critical);
    EXPECT_EQ(w->bytChangeData, 1);

    w->txtSimei->clear();
    EXPECT_EQ(w->F_Update_batch(kYes), kYes);
    EXPECT_EQ(column("_main", "LOGIN_NAME"), "a");
    EXPECT_EQ(w->bytChangeData, 0);
}

TEST_F(LoginFixture, BatchSaveAsksBeforeCreatingATypedAccount) {
    addAccount("_main");
    frmLogin* w = open();
    fill(w, "Typed");
    ui.answers = {kNo};  // the new-account question
    EXPECT_EQ(w->F_Update_batch(kYes), kCancel);
    EXPECT_EQ(ui.texts().front(), "Typed がありません。新規作成しますか？");
    EXPECT_EQ(column("Typed", "ACCOUNT_ID"), "<none>");
}

TEST_F(LoginFixture, CloseButtonAsksEvenWhileACheckRuns) {
    frmLogin* w = open();
    fill(w, "_main");
    main->bytMailCheck = 1;
    // Yes asks for a save, but the running check refuses it, so the window stays open.
    ui.answers = {kYes};
    w->cmdClose_Click();  // the save is refused while the check runs: the window stays
    EXPECT_EQ(ui.texts().front(), "未更新のデータを更新しますか？");
    EXPECT_EQ(main->form(FormId::Login), w);
    ui.answers = {kCancel};
    w->cmdClose_Click();
    EXPECT_EQ(main->form(FormId::Login), w);
    main->bytMailCheck = 0;
    ui.answers = {kNo};
    w->cmdClose_Click();
    // The close finishes on the event loop, so events are processed before checking.
    QTest::qWait(0);
    EXPECT_EQ(main->form(FormId::Login), nullptr);
    EXPECT_EQ(column("_main", "LOGIN_NAME"), "");
}

TEST_F(LoginFixture, FrameCloseBoxAsksLikeTheCloseButton) {
    frmLogin* w = open();  // shows the stored "_main"
    fillFields(w);
    ASSERT_EQ(w->bytChangeData, 1);
    // The form sits in an MDI frame, whose close box must ask the same question.
    QMdiSubWindow* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    ASSERT_NE(frame, nullptr);
    ui.answers = {kCancel};
    frame->close();
    QTest::qWait(0);
    EXPECT_EQ(ui.texts().back(), "未更新のデータを更新しますか？");
    EXPECT_EQ(main->form(FormId::Login), w);  // Cancel keeps the window and its edits
    EXPECT_EQ(w->txtLogin_name->text(), QStringLiteral("a"));
    ui.answers = {kYes};
    frame->close();
    QTest::qWait(0);
    EXPECT_EQ(main->form(FormId::Login), nullptr);
    EXPECT_EQ(column("_main", "LOGIN_NAME"), "a");
}

TEST_F(LoginFixture, ExitAnswerNoIsNotAskedAgainWhenTheWindowCloses) {
    frmLogin* w = open();
    fill(w, "_main");
    ui.answers = {kNo};
    EXPECT_EQ(w->F_Update_batch(0), kNo);
    const std::size_t asked = ui.messages.size();
    main->unloadingAll = true;  // as when the exit closes every window
    main->S_FormUnload(FormId::Login);
    main->unloadingAll = false;
    QTest::qWait(0);
    // No message was added: the earlier No is not asked again.
    EXPECT_EQ(ui.messages.size(), asked);
    EXPECT_EQ(main->form(FormId::Login), nullptr);
    EXPECT_EQ(column("_main", "LOGIN_NAME"), "");
}

TEST_F(LoginFixture, AnswerNoKeepsTheEditsPendingForALaterClose) {
    frmLogin* w = open();
    fill(w, "_main");
    ui.answers = {kNo};
    EXPECT_EQ(w->F_Update_batch(0), kNo);  // e.g. a receive asked first
    // No leaves the flag set, so a later close asks again.
    EXPECT_EQ(w->bytChangeData, 1);
    ui.answers = {kCancel};
    w->cmdClose_Click();
    EXPECT_EQ(ui.texts().back(), "未更新のデータを更新しますか？");
    EXPECT_EQ(main->form(FormId::Login), w);
}

TEST_F(LoginFixture, ConnectionMethod) {
    addAccount("dial");
    // Every row is set to dial-up with entry 'old' and RAS_HANGUP on.
    db.execute("UPDATE ACCOUNT SET RAS_OR_LAN = 1, RAS_ENTRY = 'old', RAS_HANGUP = 1");
    frmLogin* w = open();
    // LAN clears the dial-up options without marking those fills.
    w->cboRas_or_lan->setCurrentIndex(1);
    // Called directly because setCurrentIndex does not run the handler.
    w->cboRas_or_lan_Click();
    EXPECT_FALSE(w->chkOption[4]->isChecked());
    EXPECT_FALSE(w->chkOption[4]->isEnabled());
    EXPECT_TRUE(w->optStartUp[0]->isChecked());
    EXPECT_TRUE(w->rasEntry().empty());
    EXPECT_EQ(w->bytChangeData, 1);
    EXPECT_TRUE(ui.messages.empty());

    // Dial-up, No: no method is left.
    w->cboRas_or_lan->setCurrentIndex(0);
    ui.answers = {kNo};
    w->cboRas_or_lan_Click();
    // No leaves the box with no method chosen.
    EXPECT_EQ(w->cboRas_or_lan->currentIndex(), -1);
    EXPECT_TRUE(entryAsks.empty());

    // Yes: the entry choice, then the shared options of the other accounts.
    w->cboRas_or_lan->setCurrentIndex(0);
    ui.answers = {kYes};
    entryAnswer = "isp";
    w->cboRas_or_lan_Click();
    EXPECT_EQ(w->rasEntry(), "isp");
    EXPECT_TRUE(w->chkOption[4]->isChecked());
    EXPECT_TRUE(w->chkOption[4]->isEnabled());
    // One question from the No round and one from this round; no warning is added.
    EXPECT_EQ(ui.messages.size(), 2u);  // the question only

    // A cancelled choice keeps the entry.
    w->cboRas_or_lan->setCurrentIndex(0);
    ui.answers = {kYes};
    entryAnswer.reset();
    w->cboRas_or_lan_Click();
    // The chooser is given the current entry, and a cancel keeps it.
    EXPECT_EQ(entryAsks.back(), "isp");
    EXPECT_EQ(w->rasEntry(), "isp");
}

TEST_F(LoginFixture, MainCannotBeDisabledInAnyCase) {
    addAccount("_main");
    frmLogin* w = open();
    // Case variants and a trailing space all count as '_main'.
    for (const char* name : {"_MAIN", "_Main", "_main "}) {
        ui.messages.clear();
        w->cboAccount->setEditText(QString::fromUtf8(name));
        // Reset so the test sees that the refusal does not mark the window edited.
        w->bytChangeData = 0;
        w->chkEnabled->setChecked(false);
        EXPECT_TRUE(w->chkEnabled->isChecked()) << name;
        EXPECT_EQ(ui.texts(), std::vector<std::string>{"_main は無効にできません。"}) << name;
        EXPECT_EQ(w->bytChangeData, 0) << name;
    }
}

TEST_F(LoginFixture, OptionsFillFromTheOtherAccounts) {
    addAccount("a", 15, 5);
    addAccount("b", 0, 10);
    frmLogin* w = open();
    w->cboAccount->setCurrentIndex(w->cboAccount->findText(QStringLiteral("b")));
    w->cboAccount_Click();
    w->chkOption[0]->setChecked(true);
    // Turning the check on fills the minutes from the other account that has them, 15.
    EXPECT_EQ(w->txtMinutes->text(), QStringLiteral("15"));
    EXPECT_TRUE(w->txtMinutes->isEnabled());
    w->optExpire[0]->setChecked(true);
    EXPECT_FALSE(w->txtExpire_day->isEnabled());
    w->optExpire[2]->setChecked(true);
    // The day count comes from the other accounts' stored values: 5 and 10 give 7.5.
    EXPECT_EQ(w->txtExpire_day->text(), QStringLiteral("7.5"));
    EXPECT_TRUE(w->txtExpire_day->isEnabled());

    // Shared dial-up options warn.
    w->cboRas_or_lan->setCurrentIndex(0);
    // Enabled by hand, because dial-up was chosen without running its handler.
    w->chkOption[3]->setEnabled(true);
    w->chkOption[3]->setChecked(true);
    EXPECT_EQ(ui.texts().back(), "他のダイヤルアップ接続の設定も変更されます。");

    // A cancelled sound file choice still marks the account edited.
    w->bytChangeData = 0;
    w->chooseWaveFile = [](const std::string&, const std::string&) {
        return std::optional<std::string>();
    };
    w->cmdWaveFile_Click();
    EXPECT_EQ(w->bytChangeData, 1);
    w->chooseWaveFile = [](const std::string&, const std::string&) {
        return std::optional<std::string>("/tmp/new.wav");
    };
    w->cmdWaveFile_Click();
    EXPECT_EQ(w->waveFile(), "/tmp/new.wav");
    EXPECT_TRUE(w->chkOption[1]->isChecked());
}

// The sound file dialog offers wave files under one plain filter name.
TEST_F(LoginFixture, SoundFileDialogFilter) {
    addAccount("_main");
    frmLogin* w = open();
    QStringList filters;
    QString title;
    auto* timer = new QTimer;
    // The timer waits for the modal file dialog, records it and rejects it so the blocking
    // chooseWaveFile returns.
    QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
        if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            filters = d->nameFilters();
            title = d->windowTitle();
            d->reject();
        }
    });
    timer->start(10);
    EXPECT_FALSE(w->chooseWaveFile(home.dir().str(), "a.wav").has_value());
    EXPECT_EQ(title, QStringLiteral("Waveファイル指定"));
    EXPECT_EQ(filters, QStringList{QStringLiteral("waveﾌｧｲﾙ (*.wav)")});
}

TEST_F(LoginFixture, DeleteClearsTheWindowAndStopsTheCheck) {
    addAccount("_main");
    addAccount("Shop", 5);
    frmLogin* w = open();
    // A check is running every 5 minutes; deleting Shop, the only account with a check, must stop
    // it.
    main->bytCheck = 5;
    main->tmrMail_check->start(60000);
    w->cboAccount->setCurrentIndex(w->cboAccount->findText(QStringLiteral("Shop")));
    w->cboAccount_Click();
    ui.answers = {kYes};
    w->cmdDelete_Click();
    EXPECT_EQ(column("Shop", "ACCOUNT_ID"), "<none>");
    EXPECT_EQ(w->cboAccount->findText(QStringLiteral("Shop")), -1);
    EXPECT_TRUE(w->cboAccount->currentText().isEmpty());
    EXPECT_TRUE(w->txtMail_id->text().isEmpty());
    EXPECT_EQ(w->bytChangeData, 0);
    EXPECT_EQ(main->bytCheck, 0);
    EXPECT_FALSE(main->tmrMail_check->isActive());
}

TEST_F(LoginFixture, RefillOfTheTemplateEditorsListMarksNothing) {
    addAccount("_main");
    auto* patern = new FakePatern;
    auto* option = new FakeOption;
    option->patern = patern;
    // The factories return the prebuilt fakes, so the test keeps pointers to them.
    main->registerForm(FormId::Patern, [patern] { return patern; });
    main->registerForm(FormId::TemplateOption, [option] { return option; });
    main->loadForm(FormId::Patern);
    main->loadForm(FormId::TemplateOption);
    option->list->addItem(QStringLiteral("_main"));
    option->list->setCurrentIndex(0);

    frmLogin* w = open();
    fill(w, "_main");
    w->txtSmtp_server->setText(QStringLiteral("smtp2.example.jp"));
    w->cmdUpdate_Click();
    // The save refills the template editor's list, yet the selection stays and the template is not
    // marked edited.
    EXPECT_EQ(w->bytChangeData, 0);
    EXPECT_EQ(option->list->currentText(), QStringLiteral("_main"));
    EXPECT_EQ(patern->changed, 0);
}

}  // namespace
}  // namespace orvx::core::ui
