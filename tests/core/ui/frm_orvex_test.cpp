#include "core/ui/frm_orvex.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "core/ui/control_helpers.h"
#include "qt_app.h"

namespace orvx::core::ui {
namespace {

// Work windows that record what the main window asks of them.
struct FakeReceive : QWidget, ReceiveWindow {
    int runs = 0;
    bool storesMail = false;
    FakeReceive() { setWindowTitle(QStringLiteral("受信・仕訳")); }
    void cmdGetSiwake_Click() override {
        ++runs;
        EXPECT_EQ(bytToolBar, 1);
        bytBeep = storesMail ? 1 : 0;
    }
};

struct FakeLogin : QWidget, AccountWindow {
    int saves = 0;
    std::uint8_t updating = 0;
    bool changed = false;
    QLineEdit* mail;
    QLineEdit* passwd;
    FakeLogin() {
        setWindowTitle(QStringLiteral("接続設定"));
        auto* layout = new QVBoxLayout(this);
        mail = new QLineEdit(this);
        passwd = new QLineEdit(this);
        passwd->setEchoMode(QLineEdit::Password);
        layout->addWidget(mail);
        layout->addWidget(passwd);
        setLeaveCheck(mail, [this] { return mail->text().contains(QLatin1Char('@')); });
    }
    void cmdUpdate_Click() override { ++saves; }
    std::uint8_t bytUpdate() const override { return updating; }
    bool setChangeData() override { return changed = true; }
};

struct FakeItemPage : QWidget, FormatItemPage {
    int ups = 0;
    void cmdUp_Click() override { ++ups; }
};

struct MainFixture : ::testing::Test {
    bool appReady = (test::qtApp(), true);
    frmOrvex main;
    int receiveLoads = 0;
    int loginLoads = 0;

    MainFixture() {
        main.registerForm(FormId::GetMail, [this] {
            ++receiveLoads;
            return new FakeReceive;
        });
        main.registerForm(FormId::Login, [this] {
            ++loginLoads;
            return new FakeLogin;
        });
        main.registerForm(FormId::Field, [] { return new FakeItemPage; });
        main.resize(800, 600);
        main.show();
        main.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
    }
    FakeReceive* receive() { return dynamic_cast<FakeReceive*>(main.form(FormId::GetMail)); }
    FakeLogin* login() { return dynamic_cast<FakeLogin*>(main.form(FormId::Login)); }
    bool open(FormId id) const { return bytFormOpen[static_cast<int>(id)] == 1; }
};

TEST_F(MainFixture, FormShowLoadsOnceBringsForwardAndUnloadCloses) {
    EXPECT_EQ(gMainForm, &main);
    EXPECT_EQ(main.activeForm(), nullptr);

    main.lblMenu_Click(2);
    ASSERT_TRUE(open(FormId::GetMail));
    EXPECT_EQ(main.activeForm(), main.form(FormId::GetMail));

    main.S_FormShow(FormId::Login);
    EXPECT_EQ(main.activeForm(), main.form(FormId::Login));
    main.S_FormShow(FormId::Login);  // already active: nothing happens

    main.lblMenu_Click(2);  // another window active: the receive window comes forward
    EXPECT_EQ(main.activeForm(), main.form(FormId::GetMail));
    EXPECT_EQ(receiveLoads, 1);
    EXPECT_EQ(loginLoads, 1);

    main.S_FormUnload(FormId::Login);
    EXPECT_FALSE(open(FormId::Login));
    EXPECT_EQ(main.form(FormId::Login), nullptr);
    EXPECT_TRUE(open(FormId::GetMail));

    // Closed by the operator: the flag clears as well.
    main.mdiArea->activeSubWindow()->close();
    EXPECT_FALSE(open(FormId::GetMail));

    // A window that is not built yet cannot open.
    main.S_FormShow(FormId::SendMail);
    EXPECT_FALSE(open(FormId::SendMail));
    EXPECT_EQ(main.activeForm(), nullptr);
}

TEST_F(MainFixture, SideMenuHighlightAndHint) {
    auto blue = [&](int i) {
        return main.lblMenu(i)->palette().color(QPalette::WindowText) == QColor(0, 0, 255);
    };
    main.S_LabelForeColorEdit(QStringLiteral("差込テンプレートを作成します"), 3);
    EXPECT_TRUE(blue(3));
    EXPECT_EQ(main.lblStatus->text(), QStringLiteral("差込テンプレートを作成します"));
    EXPECT_EQ(main.bytLabelForeColor, 1);

    // The mouse over another label moves the highlight; over the panel it goes.
    QLabel* exit = main.lblMenu(99);
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), exit->mapToGlobal(QPointF(2, 2)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(exit, &move);
    EXPECT_TRUE(blue(99));
    EXPECT_FALSE(blue(3));
    EXPECT_EQ(main.lblStatus->text(), QStringLiteral("終了します"));
    QMouseEvent panel(QEvent::MouseMove, QPointF(1, 1), main.Picture1->mapToGlobal(QPointF(1, 1)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(main.Picture1, &panel);
    EXPECT_FALSE(blue(99));
    EXPECT_EQ(main.lblStatus->text(), QString());
    EXPECT_EQ(main.bytLabelForeColor, 0);

    // While a check runs the status line keeps the job's progress, and the
    // exit is not highlighted.
    main.bytMailCheck = 1;
    main.lblStatus->setText(QStringLiteral("受信中"));
    main.S_LabelForeColorEdit(QStringLiteral("差込テンプレートを作成します"), 3);
    EXPECT_TRUE(blue(3));
    EXPECT_EQ(main.lblStatus->text(), QStringLiteral("受信中"));
    main.S_LabelForeColorEdit(QStringLiteral("終了します"), 99);
    EXPECT_FALSE(blue(99));
    EXPECT_FALSE(blue(3));
    main.S_LabelForeColorEdit(QString(), 0);
    EXPECT_EQ(main.lblStatus->text(), QStringLiteral("受信中"));
    main.bytMailCheck = 0;
    main.lblStatus->clear();

    // A click, or leaving the label, ends its hint.
    QLabel* receive = main.lblMenu(2);
    QApplication::sendEvent(receive, &move);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), receive->mapToGlobal(QPointF(2, 2)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2),
                        receive->mapToGlobal(QPointF(2, 2)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    main.S_LabelForeColorEdit(QStringLiteral("メールを受信します"), 2);
    QApplication::sendEvent(receive, &press);
    QApplication::sendEvent(receive, &release);
    EXPECT_TRUE(open(FormId::GetMail));
    EXPECT_EQ(main.lblStatus->text(), QString());
    EXPECT_FALSE(blue(2));
    EXPECT_EQ(main.bytLabelForeColor, 0);
    main.S_LabelForeColorEdit(QStringLiteral("終了します"), 99);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(exit, &leave);
    EXPECT_EQ(main.lblStatus->text(), QString());
    EXPECT_EQ(main.bytLabelForeColor, 0);
}

TEST_F(MainFixture, NoPageScrollBarWithoutAnEditorPage) {
    EXPECT_FALSE(main.picScrollBar->isVisible());
    EXPECT_FALSE(main.picScrollBar->isEnabled());
    main.S_FormShow(FormId::GetMail);
    EXPECT_FALSE(main.picScrollBar->isVisible());
}

TEST_F(MainFixture, GetLeavesTheReceiveWindowClosedWithoutNewMail) {
    main.tbToolBar_Get();
    EXPECT_EQ(receiveLoads, 1);
    EXPECT_FALSE(open(FormId::GetMail));

    main.registerForm(FormId::GetMail, [this] {
        ++receiveLoads;
        auto* w = new FakeReceive;
        w->storesMail = true;
        return w;
    });
    main.toolButton(QStringLiteral("Get"))->trigger();
    ASSERT_TRUE(open(FormId::GetMail));
    EXPECT_EQ(receive()->runs, 1);
    EXPECT_EQ(receive()->bytToolBar, 0);

    // Already open: it stays open whatever the run found.
    receive()->storesMail = false;
    main.tbToolBar_Get();
    EXPECT_TRUE(open(FormId::GetMail));
}

TEST_F(MainFixture, ToolbarSaveIsOffUntilAWindowThatSavesTurnsItOn) {
    EXPECT_FALSE(main.toolButton(QStringLiteral("Save"))->isEnabled());
    for (const char* key : {"Cut", "Copy", "Paste", "Get", "Send"})
        EXPECT_TRUE(main.toolButton(QString::fromLatin1(key))->isEnabled()) << key;
    // The receive window saves nothing: Save stays off while it is in front.
    main.lblMenu_Click(2);
    EXPECT_FALSE(main.toolButton(QStringLiteral("Save"))->isEnabled());
}

TEST_F(MainFixture, ToolbarAndStatusBarAreShownAndHiddenOnlyThroughTheViewMenu) {
    // No right-click menu of the window's own can hide the toolbar behind
    // the back of the View menu's check mark.
    std::unique_ptr<QMenu> popup(main.createPopupMenu());
    EXPECT_EQ(popup, nullptr);
}

TEST_F(MainFixture, WindowMenuListsTheWindowsThatCanBeBroughtUp) {
    main.S_FormShow(FormId::Login);
    main.S_FormShow(FormId::GetMail);
    auto* menu = main.menuBar()->findChild<QMenu*>(QStringLiteral("mnuWindow"));
    ASSERT_NE(menu, nullptr);
    auto captions = [&] {
        Q_EMIT menu->aboutToShow();
        QStringList out;
        for (QAction* a : menu->actions()) out << a->text();
        return out;
    };
    EXPECT_EQ(captions(), (QStringList{QStringLiteral("接続設定"), QStringLiteral("受信・仕訳")}));
    // A window kept out of sight while a job uses it is not offered.
    main.form(FormId::GetMail)->parentWidget()->hide();
    EXPECT_EQ(captions(), QStringList{QStringLiteral("接続設定")});
}

TEST_F(MainFixture, SaveCommitsTheFocusedControlFirst) {
    main.S_FormShow(FormId::Login);
    FakeLogin* w = login();
    ASSERT_NE(w, nullptr);
    // The account window turns the button on when it becomes active.
    main.toolButton(QStringLiteral("Save"))->setEnabled(true);
    w->mail->setFocus();
    w->mail->setText(QStringLiteral("no-at-sign"));
    main.toolButton(QStringLiteral("Save"))->trigger();
    EXPECT_EQ(w->saves, 0);
    w->mail->setText(QStringLiteral("shop@example.jp"));
    main.S_ToolBarSave();
    EXPECT_EQ(w->saves, 1);
}

TEST_F(MainFixture, EditMenuOnTheActiveControl) {
    main.S_FormShow(FormId::Login);
    FakeLogin* w = login();
    QApplication::clipboard()->setText(QStringLiteral("before"));
    w->passwd->setText(QStringLiteral("secret"));
    w->passwd->setFocus();
    w->passwd->selectAll();
    main.mnuEditCopy_Click();
    main.mnuEditCut_Click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_EQ(w->passwd->text(), QStringLiteral("secret"));

    w->mail->setText(QStringLiteral("shop@example.jp"));
    w->mail->setFocus();
    w->mail->setSelection(0, 4);
    main.mnuEditCut_Click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("shop"));
    EXPECT_EQ(w->mail->text(), QStringLiteral("@example.jp"));
    w->mail->setCursorPosition(0);
    main.mnuEditPaste_Click();
    EXPECT_EQ(w->mail->text(), QStringLiteral("shop@example.jp"));
    w->mail->setSelection(4, 11);
    main.mnuEditDelete_Click();
    EXPECT_TRUE(w->changed);
    EXPECT_EQ(w->mail->text(), QStringLiteral("shop"));

    main.S_Enabled(w, false);
    EXPECT_FALSE(w->mail->isEnabled());
    EXPECT_FALSE(w->passwd->isEnabled());
    EXPECT_TRUE(w->isEnabled());
    main.S_Enabled(w, true);
    EXPECT_TRUE(w->mail->isEnabled());
}

TEST_F(MainFixture, EnablingTheMainWindowLeavesTheWorkWindowsControlsAlone) {
    main.S_FormShow(FormId::Login);
    FakeLogin* w = login();
    ASSERT_NE(w, nullptr);
    w->passwd->setEnabled(false);  // switched off by the window's own rules
    main.S_Enabled(&main, false);
    EXPECT_TRUE(w->mail->isEnabled());
    main.S_Enabled(&main, true);
    EXPECT_FALSE(w->passwd->isEnabled());
}

TEST_F(MainFixture, BusyTestAndCloseRefusal) {
    bool busy = true;
    main.F_Busy(busy);
    EXPECT_FALSE(busy);

    main.S_FormShow(FormId::Login);
    login()->updating = 1;
    main.F_Busy(busy);
    EXPECT_TRUE(busy);
    EXPECT_FALSE(main.close());  // a save runs: the window stays
    login()->updating = 0;

    main.setBackupRunning(true);
    main.F_Busy(busy);
    EXPECT_TRUE(busy);
    main.setBackupRunning(false);

    main.bytMailCheck = 1;
    int exits = 0;
    main.exitRoad = [&](bool) {
        ++exits;
        return false;
    };
    main.mnuFileExit_Click();
    EXPECT_EQ(exits, 0);
    main.bytMailCheck = 0;
    main.mnuFileExit_Click();
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(main.isVisible());
}

TEST_F(MainFixture, PageSwitchRunsTheActivePagesCommand) {
    main.S_FormShow(FormId::Field);
    auto* page = dynamic_cast<FakeItemPage*>(main.form(FormId::Field));
    ASSERT_NE(page, nullptr);
    main.vsbScroll->setValue(1);  // the condition page is not open: nothing
    main.vsbScroll->setValue(0);
    EXPECT_EQ(page->ups, 1);
    main.S_FormShow(FormId::Login);  // item page no longer active
    main.vsbScroll->setValue(1);
    main.vsbScroll->setValue(0);
    EXPECT_EQ(page->ups, 1);
}

// ﾍﾙﾌﾟ → ﾊﾞｰｼﾞｮﾝ情報: the about window names the system the program runs
// on, and is wide enough for its title bar to show the caption whole (the
// caption in a bold title font, with room for the frame's icon and three
// buttons of the title bar's height).
TEST_F(MainFixture, AboutWindowSaysForLinuxAndShowsItsCaptionWhole) {
    QAction* item = nullptr;
    for (QAction* a : main.menuBar()->findChildren<QAction*>())
        if (a->text() == QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&A)...")) item = a;
    ASSERT_NE(item, nullptr);
    QStringList labels;
    QString caption;
    int width = 0, needed = 0;
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        for (QLabel* l : about->findChildren<QLabel*>()) labels << l->text();
        caption = about->windowTitle();
        QFont title = about->font();
        title.setBold(true);
        width = about->width();
        needed = QFontMetrics(title).horizontalAdvance(caption) +
                 4 * about->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, about);
        QPushButton* ok = about->findChild<QPushButton*>();
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    item->trigger();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "OK closes it";
    EXPECT_EQ(caption, QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報 Orvelle4"));
    EXPECT_TRUE(labels.contains(QStringLiteral("For Linux"))) << labels.join(u'|').toStdString();
    EXPECT_FALSE(labels.contains(QStringLiteral("For Windows")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Version 4.0.0")));
    EXPECT_GE(width, needed);
}

// A work window closed just before the main window goes is deleted only with
// it; it must not report back to the main window then (the sanitizer build
// stops at such a call).
TEST(MainWindowTeardown, ClosedWorkWindowsStaySilentWhenTheMainWindowGoes) {
    test::qtApp();
    auto main = std::make_unique<frmOrvex>();
    main->registerForm(FormId::Login, [] { return new FakeLogin; });
    main->show();
    main->S_FormShow(FormId::Login);
    ASSERT_NE(main->mdiArea->activeSubWindow(), nullptr);
    main->mdiArea->activeSubWindow()->close();  // its deletion is still pending
    main->S_FormShow(FormId::Login);            // and a second one is open
    EXPECT_EQ(bytFormOpen[static_cast<int>(FormId::Login)], 1);
    main.reset();
    EXPECT_EQ(bytFormOpen[static_cast<int>(FormId::Login)], 0);
    EXPECT_EQ(gMainForm, nullptr);
}

}  // namespace
}  // namespace orvx::core::ui
