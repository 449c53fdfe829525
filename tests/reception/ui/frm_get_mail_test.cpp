// The receive-and-sort window offscreen, over a real database file, with a
// real Dovecot POP3 server on 127.0.0.1 where mail is received.
#include "reception/ui/frm_get_mail.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/password_crypt.h"
#include "core/schema.h"
#include "core/ui/frm_orvex.h"
#include "core/ui/frm_ras.h"
#include "core/ui/qt_app.h"
#include "platform/jcode/jcode.h"
#include "reception/ui/dial_up_receive.h"
#include "reception/ui/mail_check_driver.h"
#include "reception/ui/mail_list_model.h"
#include "support/doubles.h"
#include "support/mail_servers.h"
#include "support/settings_home.h"
#include "support/temp_dir.h"

namespace orvx::reception::ui {
namespace {

namespace db = platform::db;
using core::ui::FormId;

// Builds a plain-text order message whose Subject is "order n", whose Message-ID is derived from n
// and whose body line is "ORDER: A-n", with the given Date header. Tests read the subject and the
// body back from the window.
std::string order(int n, const std::string& date) {
    const std::string id = std::to_string(n);
    return "From: Shop <shop@example.jp>\r\nTo: orders@example.jp\r\nSubject: order " + id +
           "\r\nDate: " + date + "\r\nMessage-ID: <o" + id +
           "@example.jp>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n"
           "\r\nORDER: A-" +
           id + "\r\n";
}

// Each test gets the Qt application, an isolated settings home and a fresh database with every
// account deleted. The ini points UidlPath and AttachPath into the temporary folder. The GetMail
// form is registered with this fixture's database, scripted interaction and fake clock, so
// S_FormShow builds it on demand.
struct GetMailWindow : ::testing::Test {
    // Members are initialised in declaration order, so this comma expression starts the Qt
    // application before frmOrvex and the widgets are constructed.
    bool appReady = (test::qtApp(), true);
    test::SettingsHome home;
    test::TempDir dir;
    db::Database database;
    ScriptedInteraction ui;
    FakeClock clock;
    core::ui::frmOrvex main;

    GetMailWindow() {
        core::createDatabaseFile(dir.file("orvx.db"));
        database = db::Database::open(dir.file("orvx.db"));
        database.execute("DELETE FROM ACCOUNT");
        std::filesystem::create_directories(dir.file("uidl"));
        home.writeIni("[Orvex4]\r\nUidlPath=" + dir.file("uidl") +
                      "/\r\nAttachPath=" + dir.file("att") + "\r\n");
        main.registerForm(FormId::GetMail,
                          [this] { return new frmGetMail(main, database, ui, clock); });
        main.show();
        main.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
    }

    // Gives null while the form is not loaded, since dynamic_cast of a null pointer is null.
    frmGetMail* window() { return dynamic_cast<frmGetMail*>(main.form(FormId::GetMail)); }
    frmGetMail& open() {
        main.S_FormShow(FormId::GetMail);
        return *window();
    }

    void addMail(const std::string& date, const std::string& from, const std::string& id,
                 const std::string& subject, int flag = 0, const std::string& attach = "",
                 const std::string& body = "本文") {
        database.execute(
            "INSERT INTO MAILDATA (RECV_DATE, FROM_NAME, TO_NAME, SUBJECT, BODY, MESS_ID, MAIL_ID, "
            "JRNL_FLG, ATTACH) VALUES (?1, ?2, 'orders@example.jp', ?3, ?4, ?5, "
            "'orders@example.jp', ?6, ?7)",
            {db::Value(date), db::Value(from), db::Value(subject), db::Value(body), db::Value(id),
             db::Value(flag), attach.empty() ? db::Value() : db::Value(attach)});
    }

    // A receiving LAN account on the given POP3 port.
    void addAccount(const std::string& id, int port, int mailCheck = 0) {
        // Stores the password encrypted. RAS_OR_LAN 2 makes the account LAN, and UIDL_CHECK is 1.
        database.execute(
            "INSERT INTO ACCOUNT (ACCOUNT_ID, ENABLED, MODE, MAIL_ID, POP3_SERVER, LOGIN_NAME, "
            "PASSWD, RAS_OR_LAN, MAIL_CHECK, EXPIRE, EXPIRE_DAY, UIDL_CHECK, RAS_HANGUP) "
            "VALUES (?1, 1, 0, 'orders@example.jp', '127.0.0.1', 'shop', ?2, 2, ?3, 0, 0, 1, 0)",
            {db::Value(id), db::Value(core::encryptPassword("secret")), db::Value(mailCheck)});
        // The account row has no port column, so each account's port is appended as "id##port" to
        // pop3_port.txt in the program folder.
        std::ofstream(home.programFolder() + "/pop3_port.txt", std::ios::app)
            << id << "##" << port << "\r\n";
    }

    // Reads one column's text for each row in the order shown.
    std::vector<std::string> column(frmGetMail& w, int col) {
        std::vector<std::string> out;
        for (int r = 0; r < w.model().rowCount(); ++r)
            out.push_back(w.model().text(r, col).toStdString());
        return out;
    }
    // Orders by RECV_DATE, oldest first, so the result does not depend on how the list is sorted.
    std::vector<int> flags() {
        std::vector<int> out;
        db::Recordset rs =
            database.openRecordset("SELECT JRNL_FLG FROM MAILDATA ORDER BY RECV_DATE");
        for (; !rs.eof(); rs.moveNext()) out.push_back(static_cast<int>(rs.number("JRNL_FLG")));
        return out;
    }
    // Replaces the selection with whole rows at the given model rows, which are 0-based.
    void selectRows(frmGetMail& w, std::initializer_list<int> rows) {
        w.sprMail->clearSelection();
        for (int r : rows)
            w.sprMail->selectionModel()->select(
                w.model().index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

// Two mails share a date, so the initial newest-first order must fall back to the sender's display
// name.
TEST_F(GetMailWindow, ListShowsNewestFirstAndHeaderClicksResort) {
    addMail("2026-03-01 09:00:00", "Old <old@example.jp>", "<1@x>", "b");
    addMail("2026-03-02 09:00:00", "Alpha <a@example.jp>", "<2@x>", "a", 2, "f1;a.pdf");
    addMail("2026-03-02 09:00:00", "Beta <b@example.jp>", "<3@x>", "z", 1);
    frmGetMail& w = open();
    ASSERT_EQ(w.model().rowCount(), 3);
    // Same date: by sender display name, descending.
    EXPECT_EQ(column(w, 2), (std::vector<std::string>{"Beta", "Alpha", "Old"}));
    // Column 6 shows each flag as text (1, 2 and 0 here), and column 5 marks the one mail with an
    // attachment.
    EXPECT_EQ(column(w, 6), (std::vector<std::string>{"済み", "異常", "未"}));
    EXPECT_EQ(column(w, 5), (std::vector<std::string>{"", "有", ""}));
    EXPECT_EQ(w.txtMail_data[1]->text(), QStringLiteral("2026/03/02 09:00:00"));
    EXPECT_EQ(w.txtMail_data[2]->text(), QStringLiteral("Beta"));
    EXPECT_EQ(w.txtBody->toPlainText(), QStringLiteral("本文"));

    // sprMail_Click takes (column, row), and row 0 is the header. Right after a fill, the first
    // click on column 1 sorts oldest first, and a second click reverses it.
    w.sprMail_Click(1, 0);
    EXPECT_EQ(column(w, 2), (std::vector<std::string>{"Old", "Alpha", "Beta"}))
        << "header of column 1 right after a fill: oldest first";
    w.sprMail_Click(1, 0);
    EXPECT_EQ(column(w, 2).front(), "Beta");
    // A click on the column 4 header sorts by subject; here the expected order is descending.
    w.sprMail_Click(4, 0);
    EXPECT_EQ(column(w, 4), (std::vector<std::string>{"z", "b", "a"}));

    // A row's details come from its key, also after the order changed.
    w.sprMail_Click(2, 3);
    EXPECT_EQ(w.txtMail_data[2]->text(), QStringLiteral("Alpha"));
    EXPECT_EQ(w.txtMail_data[7]->text(), QStringLiteral("有"));
    EXPECT_EQ(w.txtMail_data[6]->text(), QStringLiteral("異常"));

    // The corner selects every row and leaves the details alone.
    w.sprMail_Click(0, 0);
    EXPECT_EQ(w.S_GetMultiSelItem().size(), 3u);
    EXPECT_EQ(w.txtMail_data[2]->text(), QStringLiteral("Alpha"));

    // An emptied store empties the list and the details.
    database.execute("DELETE FROM MAILDATA");
    w.S_Display_Mail();
    EXPECT_EQ(w.model().rowCount(), 0);
    EXPECT_TRUE(w.txtMail_data[2]->text().isEmpty());
    EXPECT_TRUE(w.S_GetMultiSelItem().empty());
}

// A header click that re-sorts keeps the mail shown in sight.
TEST_F(GetMailWindow, HeaderClickKeepsTheShownMailInSight) {
    // The seconds field is i % 60 padded to two digits by adding 100 and dropping the first digit,
    // so 65 gives "05". The sixty mails fall in one minute with distinct times, and i = 59 is the
    // newest.
    for (int i = 10; i < 70; ++i)
        addMail("2026-03-01 09:00:" + std::to_string(i % 60 + 100).substr(1),
                "s" + std::to_string(i) + "@example.jp", "<" + std::to_string(i) + "@x>",
                "m" + std::to_string(i));
    frmGetMail& w = open();
    ASSERT_EQ(w.model().rowCount(), 60);
    // Subject of the newest mail, shown after the fill.
    const QString shown = w.txtMail_data[4]->text();
    w.sprMail_Click(1, 0);  // the newest row goes to the end of the list
    const QModelIndex current = w.sprMail->currentIndex();
    // The current index follows the shown mail to the last row.
    EXPECT_EQ(current.row(), 59);
    EXPECT_EQ(w.txtMail_data[4]->text(), shown);
    // The view scrolls so the current row lies within the viewport.
    EXPECT_TRUE(w.sprMail->viewport()->rect().intersects(w.sprMail->visualRect(current)));
}

// Columns 0 to 5 are resized by hand, and a refresh keeps those widths. Model columns from 6 on
// are hidden in the view, though column 6 still carries the flag text.
TEST_F(GetMailWindow, ColumnsAreSizedByTheOperatorAndTheLastTakesTheSpareWidth) {
    addMail("2026-03-01 09:00:00", "Old <old@example.jp>", "<1@x>", "件名");
    frmGetMail& w = open();
    main.resize(1600, 900);
    main.mdiArea->activeSubWindow()->showMaximized();
    QApplication::processEvents();
    QHeaderView* header = w.sprMail->horizontalHeader();
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(header->sectionResizeMode(c), QHeaderView::Interactive) << c;
    header->resizeSection(3, 420);  // the operator widens 件名
    w.S_Display_Mail();             // a refresh keeps the widths
    EXPECT_EQ(header->sectionSize(3), 420);
    // The last shown column (仕訳) reaches the right edge.
    EXPECT_EQ(header->sectionViewportPosition(5) + header->sectionSize(5),
              w.sprMail->viewport()->width());
    for (int c = 6; c < w.model().columnCount(); ++c) EXPECT_TRUE(header->isSectionHidden(c));
}

TEST_F(GetMailWindow, FileMenuPrintAndAttachmentsOnlyWhileTheWindowIsActive) {
    addMail("2026-03-02 09:00:00", "a@example.jp", "<2@x>", "with", 0, "s1;a.pdf");
    addMail("2026-03-01 09:00:00", "a@example.jp", "<1@x>", "without");
    // A bare widget as the Login form gives another MDI window to bring in front.
    main.registerForm(FormId::Login, [] { return new QWidget; });
    // Finds a File menu action by its caption and returns whether it is enabled; a missing caption
    // fails the test.
    auto item = [&](const QString& caption) {
        for (QAction* a : main.findChildren<QAction*>())
            if (a->text() == caption) return a->isEnabled();
        ADD_FAILURE() << caption.toStdString();
        return false;
    };
    auto state = [&] {
        return std::make_pair(item(QStringLiteral("印刷(&P)...")),
                              item(QStringLiteral("添付ﾌｧｲﾙの保存(&S)...")));
    };
    EXPECT_EQ(state(), std::make_pair(false, false)) << "no receive window yet";

    frmGetMail& w = open();
    EXPECT_EQ(state(), std::make_pair(true, true)) << "the mail shown has an attachment";
    main.S_FormShow(FormId::Login);
    EXPECT_EQ(state(), std::make_pair(false, false)) << "another window is in front";
    // Clicking a row in the window behind does not re-enable the items.
    w.sprMail_Click(1, 1);
    EXPECT_EQ(state(), std::make_pair(false, false));
    main.S_FormShow(FormId::GetMail);
    EXPECT_EQ(state(), std::make_pair(true, true));
    // Row 2 is the older mail, which has no attachment, so only printing stays enabled.
    w.sprMail_Click(1, 2);
    EXPECT_EQ(state(), std::make_pair(true, false)) << "a mail without attachments";

    main.S_FormUnload(FormId::GetMail);
    EXPECT_EQ(state(), std::make_pair(false, false));
}

TEST_F(GetMailWindow, ErrorMessagesShowWithTheNormalPointer) {
    // Records, at each message, whether an override (wait) cursor is set; both entries must be
    // false.
    struct PointerWatch : ScriptedInteraction {
        std::vector<bool> waiting;
        void notify(const std::string& text, const std::string& title, Icon icon) override {
            waiting.push_back(QApplication::overrideCursor() != nullptr);
            ScriptedInteraction::notify(text, title, icon);
        }
    } watch;
    main.registerForm(FormId::GetMail,
                      [&] { return new frmGetMail(main, database, watch, clock); });
    addMail("2026-03-01 09:00:00", "a@example.jp", "<1@x>", "a");
    frmGetMail& w = open();

    // A receive that fails outside a session (an account value out of range).
    database.execute(
        "INSERT INTO ACCOUNT (ACCOUNT_ID, ENABLED, MODE, MAIL_ID, UIDL_CHECK) "
        "VALUES ('bad', 1, 0, 'orders@example.jp', '300')");
    EXPECT_TRUE(w.cmdGet_Click());
    // A marking that the data store refuses.
    database.execute(
        "CREATE TRIGGER refuse BEFORE UPDATE ON MAILDATA BEGIN SELECT RAISE(ABORT, 'no'); END");
    selectRows(w, {0});
    w.mnuSiwakeSub_Click(1);

    ASSERT_EQ(watch.messages.size(), 2u);
    EXPECT_EQ(watch.messages[0].icon, Icon::Critical);
    EXPECT_EQ(watch.messages[1].icon, Icon::Information);
    EXPECT_EQ(watch.waiting, (std::vector<bool>{false, false}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(flags(), std::vector<int>{0});
}

// The oldest mail's sender and Message-ID hold single quotes, so its key must reach the update
// intact.
TEST_F(GetMailWindow, MarkingSortedAndUnsortedBySelectedKeys) {
    addMail("2026-03-01 09:00:00", "O'Brien <ob@example.jp>", "<q'1@x>", "a");
    addMail("2026-03-02 09:00:00", "shop@example.jp", "<2@x>", "b");
    addMail("2026-03-03 09:00:00", "shop@example.jp", "<3@x>", "c");
    frmGetMail& w = open();
    ASSERT_EQ(main.activeForm(), &w);
    w.sprMail_Click(1, 3);  // the oldest, whose key holds quotes
    selectRows(w, {0, 2});
    // In the list, row 0 is the mail of the 3rd, row 1 that of the 2nd and row 2 the oldest.
    // Marking rows 0 and 2 gives flags, oldest first, of 1, 0, 1, and the shown oldest mail's
    // detail updates.
    main.mnuSiwakeSub->actions().at(1)->trigger();  // "仕訳済みにする"
    EXPECT_EQ(flags(), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(column(w, 6), (std::vector<std::string>{"済み", "未", "済み"}));
    EXPECT_EQ(w.txtMail_data[6]->text(), QStringLiteral("済み"));

    selectRows(w, {0, 1, 2});
    // Action 0 unmarks: every selected row goes back to 0.
    w.mnuSiwakeSub_Click(0);
    EXPECT_EQ(flags(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(column(w, 6), (std::vector<std::string>{"未", "未", "未"}));

    // While an automatic check runs the commands do nothing.
    main.bytMailCheck = 1;
    w.mnuSiwakeSub_Click(1);
    main.bytMailCheck = 0;
    EXPECT_EQ(flags(), (std::vector<int>{0, 0, 0}));
}

TEST_F(GetMailWindow, PopupAttachmentItemsFollowTheMailRightClicked) {
    // The attachment names are the second field of each pair in ATTACH, so this value gives a.pdf,
    // b.xls and c.txt.
    addMail("2026-03-03 09:00:00", "a@example.jp", "<3@x>", "three", 0,
            "s1;a.pdf;s2;b.xls;s3;c.txt");
    addMail("2026-03-02 09:00:00", "a@example.jp", "<2@x>", "one", 0, "s1;only.pdf");
    addMail("2026-03-01 09:00:00", "a@example.jp", "<1@x>", "none");
    struct Recorder : MailListCommands {
        std::vector<std::string> calls;
        void S_SaveAttach(frmGetMail&, const std::string& n) override { calls.push_back(n); }
        void S_SaveAll_Attach(frmGetMail&) override { calls.push_back("all"); }
        void S_PrintMail(frmGetMail&) override { calls.push_back("print"); }
    };
    auto recorder = std::make_shared<Recorder>();
    frmGetMail& w = open();
    // Saving and printing go to the recorder instead of the disk or a printer.
    w.commands = recorder;
    // The number of the popup's fixed items before any right-click.
    const int fixed = main.mnuSiwakeSub->actions().size();

    // Each right-click replaces the previously added items: a separator, one item per attachment,
    // a separator and save-all.
    w.sprMail_RightClick(1, 1, {}, false);
    EXPECT_EQ(w.popupAddedItems(),
              (std::vector<std::string>{"-", "a.pdf", "b.xls", "c.txt", "-", "添付ﾌｧｲﾙの保存..."}));
    w.sprMail_RightClick(1, 2, {}, false);
    EXPECT_EQ(w.popupAddedItems(),
              (std::vector<std::string>{"-", "only.pdf", "-", "添付ﾌｧｲﾙの保存..."}));
    EXPECT_EQ(main.mnuSiwakeSub->actions().size(), fixed + 4);
    // After the fixed items, fixed + 1 is only.pdf and fixed + 3 is save-all; fixed item 4 prints,
    // as the expected record shows.
    main.mnuSiwakeSub->actions().at(fixed + 1)->trigger();
    main.mnuSiwakeSub->actions().at(fixed + 3)->trigger();
    main.mnuSiwakeSub->actions().at(4)->trigger();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"only.pdf", "all", "print"}));

    // Row 3 has no attachments, so the added items go and the popup is back to its fixed size.
    w.sprMail_RightClick(1, 3, {}, false);
    EXPECT_TRUE(w.popupAddedItems().empty());
    EXPECT_EQ(main.mnuSiwakeSub->actions().size(), fixed);

    // The main window may go while the popup holds a mail's items.
    w.sprMail_RightClick(1, 1, {}, false);
    // The three-attachment mail adds six items.
    EXPECT_EQ(main.mnuSiwakeSub->actions().size(), fixed + 6);
}

// Two orders wait on a local POP3 server for the LAN account "shop".
TEST_F(GetMailWindow, ReceiveCommandFetchesFromDovecotAndListsTheMail) {
    test::DovecotServer pop;
    pop.addUser("shop", "secret");
    pop.addMessage("shop", order(1, "Mon, 05 Jan 2026 10:00:00 +0900"));
    pop.addMessage("shop", order(2, "Tue, 06 Jan 2026 10:00:00 +0900"));
    pop.start();
    addAccount("shop", pop.port());

    frmGetMail& w = open();
    EXPECT_EQ(w.model().rowCount(), 0);
    // A nonzero count shows that the receive resets it.
    main.bytCount = 3;
    w.cmdGet->click();
    // Any message shown here fails the test with its title and text.
    for (const auto& m : ui.messages) ADD_FAILURE() << m.title << ": " << m.text;

    ASSERT_EQ(w.model().rowCount(), 2);
    EXPECT_EQ(column(w, 4), (std::vector<std::string>{"order 2", "order 1"}));
    EXPECT_EQ(w.txtMail_data[4]->text(), QStringLiteral("order 2"));
    EXPECT_TRUE(w.txtBody->toPlainText().contains(QStringLiteral("ORDER: A-2")));
    EXPECT_EQ(w.bytBeep, 1);
    // After the run, no POP3 session is active and the account id is cleared.
    EXPECT_EQ(w.bytPop3Active, 0);
    EXPECT_EQ(w.pstrAccountId, "");
    EXPECT_EQ(main.bytCount, 0) << "a receive restarts the check's minute count";

    // Nothing new: the run says so through bytBeep.
    w.cmdGet_Click();
    EXPECT_EQ(w.bytBeep, 0);
    EXPECT_EQ(w.model().rowCount(), 2);
}

// Format C1 is enabled and writes CSV (DB_OR_CSV 2) to orders.csv with a header. Its one field,
// ORDER_NO, is read from body lines split at the full-width colon.
TEST_F(GetMailWindow, SortCommandWritesItsRecordsAndShowsTheCounts) {
    const std::string csv = dir.file("orders.csv");
    database.execute(
        "INSERT INTO SIWAKE (FMT_NAME, ENABLED, DB_OR_CSV, OVERWRITE, CSV_PATH, CSV_TOUT, "
        "CSV_APPEND, SPLIT_CHAR) VALUES ('C1', 1, 2, 0, ?1, 1, 1, '：')",
        {db::Value(csv)});
    database.execute(
        "INSERT INTO FIELD (ITEM_NAME, DB_ITEM_NAME, ITEM_TYPE, FMT_NAME, MULTILINE, SECTION, ORD) "
        "VALUES ('注文番号', 'ORDER_NO', 1, 'C1', 0, '#NOTHING#', 1)");
    addMail("2026-01-05 10:00:00", "shop@example.jp", "<1@x>", "注文", 0, "", "注文番号：A-1\r\n");
    addMail("2026-01-06 10:00:00", "shop@example.jp", "<2@x>", "注文", 0, "", "注文番号：A-2\r\n");
    frmGetMail& w = open();
    EXPECT_EQ(column(w, 6), (std::vector<std::string>{"未", "未"}));

    w.cmdSiwake->click();
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().text, "C1  2件\r\n\r\nを仕訳しました。");
    EXPECT_EQ(ui.messages.back().title, "ﾒｰﾙ仕訳");
    EXPECT_EQ(flags(), (std::vector<int>{1, 1}));
    EXPECT_EQ(column(w, 6), (std::vector<std::string>{"済み", "済み"})) << "the list is refreshed";
    // The update flag is back to 0 once the sort ends.
    EXPECT_EQ(w.bytUpdate, 0);
    std::ifstream in(csv, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // The file is code page 932, so it is converted to UTF-8 before comparing the quoted header
    // and values.
    EXPECT_EQ(jcode::cp932ToUtf8(bytes.str()), "\"ORDER_NO\"\r\n\"A-1\"\r\n\"A-2\"\r\n");
}

TEST_F(GetMailWindow, BusyRefusalsLeaveTheRunningJobAlone) {
    addMail("2026-03-01 09:00:00", "a@example.jp", "<1@x>", "a");
    frmGetMail& w = open();

    // A receive that is running: a second one does nothing and keeps its Esc.
    w.bytPop3Active = 1;
    ui.cancel = true;
    EXPECT_FALSE(w.cmdGet_Click());
    EXPECT_TRUE(ui.cancel);
    EXPECT_TRUE(ui.messages.empty());
    // Nor can the window be closed meanwhile, by its button or its frame.
    w.cmdClose_Click();
    // Closing through the MDI frame is refused as well: the form stays loaded and its open flag
    // stays 1.
    main.form(FormId::GetMail)->parentWidget()->close();
    EXPECT_EQ(main.form(FormId::GetMail), &w);
    EXPECT_EQ(core::ui::bytFormOpen[static_cast<int>(FormId::GetMail)], 1);
    w.bytPop3Active = 0;
    ui.cancel = false;

    // An automatic check that runs: receive and sort refuse with a message.
    main.bytMailCheck = 1;
    EXPECT_FALSE(w.cmdGet_Click());
    w.cmdSiwake_Click();
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].text,
              "新着メールをチェック中です。\r\nチェックが終了してから受信してください。");
    EXPECT_EQ(ui.messages[1].text,
              "新着メールをチェック中です。\r\nチェックが終了してから仕訳してください。");
    EXPECT_EQ(ui.messages[0].title, "ﾒｰﾙ受信・仕訳");
    // Closing only hides the window, which the check still uses.
    main.form(FormId::GetMail)->parentWidget()->close();
    ASSERT_EQ(main.form(FormId::GetMail), &w);
    EXPECT_FALSE(w.parentWidget()->isVisible());
    main.bytMailCheck = 0;
    main.S_FormShow(FormId::GetMail);
    EXPECT_TRUE(w.parentWidget()->isVisible()) << "a hidden window can be brought up again";

    // Unloading removes the form and clears its open flag.
    main.S_FormUnload(FormId::GetMail);
    EXPECT_EQ(main.form(FormId::GetMail), nullptr);
    EXPECT_EQ(core::ui::bytFormOpen[static_cast<int>(FormId::GetMail)], 0);
}

// MailCheckDriver reads the interval of 2 minutes from the account and starts. The first minute
// counts 1 and the second runs the check; with no mail on the server, the window the check opened
// is unloaded and bytMailCheck returns to 0.
TEST_F(GetMailWindow, AutomaticCheckReceivesOnTheClockAndShowsTheWindowOnlyForNewMail) {
    test::DovecotServer pop;
    pop.addUser("shop", "secret");
    pop.start();
    addAccount("shop", pop.port(), 2);
    MailCheckDriver check(main, database, ui, clock);
    EXPECT_EQ(main.bytCheck, 2);
    ASSERT_TRUE(check.running());

    // Nothing on the server: the window opened for the check closes again.
    clock.advance(std::chrono::minutes(1));
    check.poll();
    EXPECT_EQ(main.bytCount, 1);
    clock.advance(std::chrono::minutes(1));
    check.poll();
    EXPECT_EQ(main.bytCount, 0);
    EXPECT_EQ(main.form(FormId::GetMail), nullptr);
    EXPECT_EQ(main.bytMailCheck, 0);

    // A busy minute is not counted.
    pop.addMessage("shop", order(7, "Wed, 07 Jan 2026 10:00:00 +0900"));
    // This minute counts 1, the minute during the backup is not counted, and the next one reaches
    // 2 and receives the order.
    clock.advance(std::chrono::minutes(1));
    check.poll();
    main.setBackupRunning(true);
    clock.advance(std::chrono::minutes(1));
    check.poll();
    main.setBackupRunning(false);
    EXPECT_EQ(main.form(FormId::GetMail), nullptr);
    clock.advance(std::chrono::minutes(1));
    check.poll();
    frmGetMail* w = window();
    ASSERT_NE(w, nullptr) << "new mail brings the window up";
    EXPECT_TRUE(w->parentWidget()->isVisible());
    EXPECT_EQ(w->model().rowCount(), 1);
    EXPECT_EQ(w->bytBeep, 1);
    for (const auto& m : ui.messages) ADD_FAILURE() << m.title << ": " << m.text;

    // A check while the window is open leaves it open, also without mail.
    clock.advance(std::chrono::minutes(2));
    check.poll();
    EXPECT_EQ(window(), w);
    EXPECT_EQ(w->bytBeep, 0);
}

TEST_F(GetMailWindow, MinuteTimerStartedByTheAccountSaveCounts) {
    // Port 110 is given, but with MAIL_CHECK 0 no account sets an interval.
    addAccount("shop", 110);  // no check interval: the timer is off
    MailCheckDriver check(main, database, ui, clock);
    EXPECT_FALSE(check.running());
    EXPECT_EQ(main.bytCheck, 0);
    // The account save sets a common interval and starts the main window's
    // timer itself; each of its timeouts is a minute.
    main.bytCheck = 2;
    main.tmrMail_check->start(60000);
    // mailCheckTick counts minutes by the clock, not by timeouts: 61 s gives one minute, and 59 s
    // more makes 120 s, which is the second minute and runs the check even though that timeout
    // came early.
    clock.advance(std::chrono::seconds(61));
    main.mailCheckTick();
    EXPECT_EQ(main.bytCount, 1);
    clock.advance(std::chrono::seconds(59));  // a timeout a little early
    main.mailCheckTick();
    EXPECT_EQ(main.bytCount, 0) << "the second minute ran the check";
    EXPECT_TRUE(ui.messages.empty());
}

// Unsaved condition edits are signalled by a nonzero bytChangeData, and a nonzero bytNo_enter
// makes the checks refuse the save.
struct FakeConditionPage : QWidget, core::ui::FormatConditionPage {
    std::uint8_t changed = 1;
    std::uint8_t noEnter = 0;
    std::uint8_t bytChangeData() const override { return changed; }
    std::uint8_t bytNo_enter() const override { return noEnter; }
};
// Counts saves; a save that succeeds clears the condition page's changed flag.
struct FakeItemPage : QWidget, core::ui::FormatItemPage {
    int saves = 0;
    FakeConditionPage* page = nullptr;
    bool fails = false;  // the save reports an error and keeps the edits
    void cmdUpdate_Click() override {
        ++saves;
        if (!fails && page) page->changed = 0;
    }
};

TEST_F(GetMailWindow, PendingFormatEditsAreSettledBeforeAReceive) {
    auto* page = new FakeConditionPage;
    auto* items = new FakeItemPage;
    items->page = page;
    main.registerForm(FormId::Siwake, [page] { return page; });
    main.registerForm(FormId::Field, [items] { return items; });
    main.loadForm(FormId::Siwake);
    main.loadForm(FormId::Field);
    frmGetMail& w = open();
    int sessions = 0;
    // Sessions are counted here instead of going to a server.
    w.lanReceive = [&](const ReceiveAccount&) {
        ++sessions;
        return AccountReceive{};
    };
    addAccount("shop", 110);

    // An answer given for another window is passed on: no question, no save.
    EXPECT_EQ(w.F_Update_batch(kNo), kNo);
    EXPECT_TRUE(ui.messages.empty());

    // Cancel stops the receive before any save or session.
    ui.answers = {kCancel};
    EXPECT_FALSE(w.cmdGet_Click());
    EXPECT_EQ(sessions, 0);
    EXPECT_EQ(items->saves, 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "未更新のデータを更新しますか？");
    EXPECT_EQ(ui.messages[0].title, "未更新データ");

    // Yes saves the pending edits and then receives.
    ui.answers = {kYes};
    EXPECT_TRUE(w.cmdGet_Click());
    EXPECT_EQ(items->saves, 1);
    EXPECT_EQ(sessions, 1);

    // A save refused by the checks stops the command.
    page->changed = 1;
    page->noEnter = 1;
    ui.answers = {kYes};
    EXPECT_FALSE(w.cmdGet_Click());
    EXPECT_EQ(sessions, 1);
    EXPECT_EQ(main.bytBatch, 0);

    // So does a save that failed: the edits are still pending.
    page->changed = 1;
    page->noEnter = 0;
    items->fails = true;
    ui.answers = {kYes};
    EXPECT_FALSE(w.cmdGet_Click());
    EXPECT_EQ(sessions, 1);
    EXPECT_EQ(page->changed, 1);
}

TEST_F(GetMailWindow, ReceiveAndSortSortsUnlessTheReceiveWasStopped) {
    database.execute(
        "INSERT INTO SIWAKE (FMT_NAME, ENABLED, DB_OR_CSV, OVERWRITE, CSV_PATH, CSV_TOUT, "
        "CSV_APPEND, SPLIT_CHAR) VALUES ('C1', 1, 2, 0, ?1, 1, 1, '：')",
        {db::Value(dir.file("orders.csv"))});
    database.execute(
        "INSERT INTO FIELD (ITEM_NAME, DB_ITEM_NAME, ITEM_TYPE, FMT_NAME, MULTILINE, SECTION, ORD) "
        "VALUES ('注文番号', 'ORDER_NO', 1, 'C1', 0, '#NOTHING#', 1)");
    addMail("2026-01-05 10:00:00", "shop@example.jp", "<1@x>", "注文", 0, "", "注文番号：A-1\r\n");
    // Two LAN accounts; their port is never used because lanReceive is replaced.
    addAccount("a", 110);
    addAccount("b", 110);
    frmGetMail& w = open();
    std::vector<std::string> visited;
    // Esc is raised during the first account, so the second is skipped and the sort never runs.
    w.lanReceive = [&](const ReceiveAccount& a) {
        visited.push_back(a.accountId);
        ui.cancel = true;  // Esc during the first account
        return AccountReceive{};
    };
    w.cmdGetSiwake_Click();
    EXPECT_EQ(visited.size(), 1u);
    EXPECT_TRUE(ui.messages.empty()) << "no sorting after Esc";
    EXPECT_EQ(flags(), std::vector<int>{0});

    // Both accounts are received (three visits in total), and then the one stored mail is sorted.
    w.lanReceive = [&](const ReceiveAccount& a) {
        visited.push_back(a.accountId);
        return AccountReceive{};
    };
    w.cmdGetSiwake_Click();
    EXPECT_EQ(visited.size(), 3u);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "C1  1件\r\n\r\nを仕訳しました。");
    EXPECT_EQ(flags(), std::vector<int>{1});
}

TEST_F(GetMailWindow, ReceiveAndSortListsNewMailThatNoSortingRunListed) {
    // No sorting format at all: the sorting step refreshes nothing, yet the
    // mail just received must be in the list.
    test::DovecotServer pop;
    pop.addUser("shop", "secret");
    pop.addMessage("shop", order(1, "Mon, 05 Jan 2026 10:00:00 +0900"));
    pop.start();
    addAccount("shop", pop.port());
    frmGetMail& w = open();
    EXPECT_EQ(w.model().rowCount(), 0);
    w.cmdGetSiwake->click();
    for (const auto& m : ui.messages) ADD_FAILURE() << m.title << ": " << m.text;
    ASSERT_EQ(w.model().rowCount(), 1);
    EXPECT_EQ(w.txtMail_data[4]->text(), QStringLiteral("order 1"));

    // Esc after an account stored mail: no sorting, but the new mail shows.
    w.lanReceive = [&](const ReceiveAccount&) {
        // The replaced session stores a mail itself and reports new mail before raising Esc.
        addMail("2026-01-06 10:00:00", "shop@example.jp", "<2@x>", "order 2");
        ui.cancel = true;
        AccountReceive r;
        r.newMail = true;
        return r;
    };
    w.cmdGetSiwake_Click();
    ASSERT_EQ(w.model().rowCount(), 2);
    EXPECT_EQ(w.txtMail_data[4]->text(), QStringLiteral("order 2"));
}

// Down and Up move the shown mail, and Down on the last row stays there. Delete in the list calls
// cmdRowDelete_Click, but in the body box it does nothing. Escape sets pbytCancel.
TEST_F(GetMailWindow, KeysMoveTheShownMailCancelAndDelete) {
    addMail("2026-03-03 09:00:00", "c@example.jp", "<3@x>", "three");
    addMail("2026-03-02 09:00:00", "b@example.jp", "<2@x>", "two");
    struct Recorder : MailListCommands {
        int deletes = 0;
        void cmdRowDelete_Click(frmGetMail&) override { ++deletes; }
    };
    auto recorder = std::make_shared<Recorder>();
    frmGetMail& w = open();
    w.commands = recorder;
    w.sprMail->setFocus();
    QTest::keyClick(w.sprMail, Qt::Key_Down);
    EXPECT_EQ(w.txtMail_data[4]->text(), QStringLiteral("two"));
    QTest::keyClick(w.sprMail, Qt::Key_Down);  // the last row stays
    EXPECT_EQ(w.txtMail_data[4]->text(), QStringLiteral("two"));
    QTest::keyClick(w.sprMail, Qt::Key_Up);
    EXPECT_EQ(w.txtMail_data[4]->text(), QStringLiteral("three"));
    EXPECT_EQ(w.S_GetMultiSelItem().size(), 1u);

    QTest::keyClick(w.txtBody, Qt::Key_Delete);
    EXPECT_EQ(recorder->deletes, 0) << "Delete in a detail box does nothing";
    QTest::keyClick(w.sprMail, Qt::Key_Delete);
    EXPECT_EQ(recorder->deletes, 1);

    EXPECT_EQ(w.pbytCancel(), 0);
    QTest::keyClick(w.sprMail, Qt::Key_Escape);
    EXPECT_EQ(w.pbytCancel(), 1);
}

// A phone book with one entry whose dial connects at once.
struct QuickBook : platform::dialup::DialUpBackend {
    bool dialled = false;
    void reload() override {}
    std::vector<std::string> entries() const override { return {"isp"}; }
    bool isActive(const std::string&) override { return false; }
    std::string userName(const std::string&) override { return {}; }
    std::string password(const std::string&) override { return {}; }
    int connect(const std::string&) override {
        dialled = true;
        return platform::dialup::kDialStarted;
    }
    std::optional<platform::dialup::DialEvent> poll() override {
        if (!dialled) return std::nullopt;
        dialled = false;
        return platform::dialup::DialEvent{platform::dialup::DialEvent::Kind::Connected, {}};
    }
    void hangUp(const std::string&) override {}
};

TEST_F(GetMailWindow, DialUpAccountsReceiveOverTheConnectorsLine) {
    // Dial-up receives go through this RasService, which uses QuickBook as its phone book.
    core::ui::RasService ras(main, ui, std::make_unique<QuickBook>());
    main.rasConnector = &ras;
    auto addDialUp = [&](const std::string& id, const std::string& entry) {
        database.execute(
            "INSERT INTO ACCOUNT (ACCOUNT_ID, ENABLED, MODE, MAIL_ID, POP3_SERVER, LOGIN_NAME, "
            "PASSWD, RAS_OR_LAN, RAS_ENTRY, MAIL_CHECK, UIDL_CHECK, RAS_HANGUP) VALUES (?1, 1, 0, "
            "'orders@example.jp', 'pop.example.jp', 'shop', 'pw', 1, ?2, 0, 0, 0)",
            {db::Value(id), db::Value(entry)});
    };
    // d1 names an entry that is not in the book, so it gets no line.
    addDialUp("d1", "missing");
    addDialUp("d2", "isp");
    addAccount("lan", 110);
    frmGetMail& w = open();
    std::vector<std::string> sessions;
    w.lanReceive = [&](const ReceiveAccount& a) {
        sessions.push_back(a.accountId);
        // Only d2 reports new mail.
        return AccountReceive{a.accountId == "d2", 0};
    };
    w.dialUpReceive = [&](const ReceiveAccount& a) {
        return receiveThroughConnector(ras, a,
                                       [&](const ReceiveAccount& x) { return w.lanSession(x); });
    };

    // The first dial-up account gets no line: the later one is passed over.
    w.cmdGet_Click();
    EXPECT_EQ(sessions, std::vector<std::string>{"lan"});
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages[0].text, "エントリ名が見つかりません。");

    // With a known entry, both dial-up accounts are received through the connector and into
    // lanSession, and d2's new mail sets bytBeep.
    database.execute("UPDATE ACCOUNT SET RAS_ENTRY = 'isp' WHERE ACCOUNT_ID = 'd1'");
    sessions.clear();
    w.cmdGet_Click();
    EXPECT_EQ(sessions, (std::vector<std::string>{"d1", "d2", "lan"}));
    EXPECT_EQ(w.bytBeep, 1) << "mail that came over the line counts";
    // ras is a local destroyed at the end of the test body, while main outlives it as a fixture
    // member, so the pointer is cleared first.
    main.rasConnector = nullptr;
}

}  // namespace
}  // namespace orvx::reception::ui
