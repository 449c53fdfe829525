// The merge-send window offscreen, over a real database file: choosing a
// template builds the send list and the preview, the mail editor rewrites one
// mail, the send commands send to the aiosmtpd fixture on 127.0.0.1 and
// rebuild the list from the source, and the exit check stops the exit on a
// template with unsent records.
#include "sending/ui/frm_send_mail.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <span>

#include "core/password_crypt.h"
#include "core/settings.h"
#include "core/ui/client_maintenance.h"
#include "core/ui/control_helpers.h"
#include "core/ui/frm_orvex.h"
#include "core/ui/frm_ras.h"
#include "core/ui/qt_app.h"
#include "core/ui/qt_interaction.h"
#include "platform/jcode/jcode.h"
#include "platform/mail/mail_message.h"
#include "sending/fixture.h"
#include "sending/send_folder.h"
#include "sending/ui/frm_mail_edit.h"
#include "sending/ui/send_list_model.h"
#include "sending/ui/send_windows.h"
#include "support/mail_servers.h"
#include "support/openpyxl_peer.h"

namespace orvx::sending::ui {
namespace {

namespace fs = std::filesystem;
namespace db = platform::db;
using core::ui::FormId;

// The scripted operator, who can also act while a send lets events run.
struct PumpingUi : ScriptedInteraction {
    std::function<void()> onPump;
    void pump() override {
        ScriptedInteraction::pump();
        if (onPump) {
            auto f = std::move(onPump);  // once
            f();
        }
    }
};

// A phone book whose one entry connects as soon as it is dialled.
struct LineBook : platform::dialup::DialUpBackend {
    bool up = false, dialled = false;
    std::vector<std::string> hungUp;
    void reload() override {}
    std::vector<std::string> entries() const override { return {"isp"}; }
    bool isActive(const std::string&) override { return up; }
    std::string userName(const std::string&) override { return {}; }
    std::string password(const std::string&) override { return {}; }
    int connect(const std::string&) override {
        dialled = true;
        return platform::dialup::kDialStarted;
    }
    std::optional<platform::dialup::DialEvent> poll() override {
        if (!dialled) return std::nullopt;
        dialled = false;
        up = true;
        return platform::dialup::DialEvent{platform::dialup::DialEvent::Kind::Connected, {}};
    }
    void hangUp(const std::string& entry) override {
        up = false;
        hungUp.push_back(entry);
    }
};

class SendWindow : public test::SendingTest {
  protected:
    SendWindow() {
        box = dir.file("sendbox");
        core::S_SaveSetting(core::SettingKind::SendBox, box);
        addAccount("_main", "127.0.0.1", "shop@example.jp", "ショップ");
        gDB.execute(
            "UPDATE [ACCOUNT] SET [SMTP_AUTH] = 1, [LOGIN_NAME] = 'shop', [PASSWD] = ?1 "
            "WHERE [ACCOUNT_ID] = '_main'",
            {core::encryptPassword("secret")});
        main.registerForm(FormId::SendMail,
                          [this] { return new frmSendMail(main, gDB, pui, clock); });
        main.resize(1000, 800);
        main.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&main));
    }

    void startSmtp() {
        smtp.addUser("shop", "secret");
        smtp.start();
        programFile("smtp_port.txt", "_main##" + std::to_string(smtp.port()) + "\r\n");
    }

    // A table source of three orders not yet marked sent; a template over
    // it whose sent mark SENT = '済' takes a sent order out of the list.
    std::string tableTemplate(const std::string& id = "お礼") {
        const std::string path = test::writeSourceDb(dir, "orders.db",
                                                     {{"1", "山田", "taro@example.jp", "1200"},
                                                      {"2", "佐藤", "jiro@example.jp", "800"},
                                                      {"3", "鈴木", "hana@example.jp", "3000"}});
        db::Database source = db::Database::open(path);
        source.execute("UPDATE ORDERS SET SENT = ''");
        source.close();
        auto t = sourceTemplate(id, kSourceTable, path, "ORDERS", "MAIL");
        t.SUBJECT = "<@NAME@>様 ご注文ありがとうございます";
        t.BODY = "<@NAME@>様\r\nご注文金額 <@AMOUNT@>円";
        t.CC_ADDRESS = "copy@example.jp";
        unsentUntilMarked(t, "SENT");
        addTemplate(t);
        return path;
    }

    // A table source of `count` orders not yet marked sent, to o1@example.jp
    // and on, and the template 注文 over it: the subject names the
    // customer, the mark 済 takes a sent order out of the list.
    std::string ordersTemplate(int count) {
        test::Table rows;
        for (int i = 1; i <= count; ++i)
            rows.push_back({std::to_string(i), "顧客" + std::to_string(i),
                            "o" + std::to_string(i) + "@example.jp", "1000"});
        const std::string path = test::writeSourceDb(dir, "orders.db", rows);
        db::Database::open(path).execute("UPDATE ORDERS SET SENT = ''");
        auto t = sourceTemplate("注文", kSourceTable, path, "ORDERS", "MAIL");
        t.SUBJECT = "<@NAME@>様 ご注文ありがとうございます";
        t.BODY = "<@NAME@>様";
        unsentUntilMarked(t, "SENT");
        addTemplate(t);
        return path;
    }
    // How often each recipient has received a mail, by address, from the
    // `from`th mail received on.
    std::map<std::string, int> mailsPerAddress(std::size_t from = 0) {
        std::map<std::string, int> out;
        const std::vector<std::string> to = sentTo();
        for (std::size_t i = from; i < to.size(); ++i) ++out[to[i]];
        return out;
    }

    // The template takes the records whose `column` is empty and marks each
    // one it sends there with 済.
    static void unsentUntilMarked(core::SendTmplRow& t, const std::string& column) {
        t.EXTR_ITEM = column;
        t.EXTR_OPE = "=";
        t.EXTR_DATA = "";
        t.EXTR_TYPE = 1;
        t.SENT_FLD = column;
        t.SENT_TYPE = 1;
        t.SENT_VALUE = "済";
    }

    // A workbook list.xlsx of two customers not yet marked sent, and a
    // template "名簿" over it whose sent mark 済 goes into its third column.
    void bookTemplate() {
        const std::string book = test::writeXlsx(
            dir, "list.xlsx", "名簿",
            {{"mail", "name", "sent"}, {"a@example.jp", "青木", ""}, {"b@example.jp", "別府", ""}});
        auto t = sourceTemplate("名簿", kSourceSheet, book, "名簿", "1");
        t.SUBJECT = "<@2@>様";
        t.SENT_FLD = "3";
        t.SENT_TYPE = 1;
        t.SENT_VALUE = "済";
        addTemplate(t);
    }

    // The orders of the book `file` on its sheet 名簿 (order number,
    // address, name), none marked sent, and the template `id` over them: the
    // subject names the customer and the order, the mark 済 goes into the
    // fourth column.
    std::string orderBook(const std::string& id, const std::string& file,
                          const test::Table& orders) {
        test::Table rows{{"order", "mail", "name", "sent"}};
        rows.insert(rows.end(), orders.begin(), orders.end());
        const std::string book = test::writeXlsx(dir, file, "名簿", rows);
        auto t = sourceTemplate(id, kSourceSheet, book, "名簿", "2");
        t.SUBJECT = "<@3@>様 ご注文<@1@>";
        unsentUntilMarked(t, "4");
        addTemplate(t);
        return book;
    }
    // The operator's save of a book in an office program: openpyxl runs
    // `edit` on its sheet 名簿 (`ws`).
    void editBook(const std::string& book, const std::string& edit) {
        orvx::test::runPython(dir,
                              "import sys, openpyxl\n"
                              "wb = openpyxl.load_workbook(sys.argv[1])\n"
                              "ws = wb['名簿']\n" +
                                  edit +
                                  "\n"
                                  "wb.save(sys.argv[1])\n",
                              {book});
    }
    // An office program opens the book `file` of the test folder (its lock
    // file beside it), and closes it.
    void officeOpens(const std::string& file) { dir.write(".~lock." + file + "#", "office"); }
    void officeCloses(const std::string& file) { fs::remove(dir.file(".~lock." + file + "#")); }
    // The order number and the mark of each row of a book made by
    // orderBook, a line each.
    std::string orderMarks(const std::string& book) {
        return orvx::test::runPython(dir,
                                     "import sys, openpyxl\n"
                                     "ws = openpyxl.load_workbook(sys.argv[1])['名簿']\n"
                                     "for r in ws.iter_rows(min_row=2, values_only=True):\n"
                                     "    print(r[0], r[3])\n",
                                     {book});
    }
    // The book `id`.xlsx of four orders and its template `id`.
    std::string fourOrders(const std::string& id) {
        return orderBook(id, id + ".xlsx",
                         {{"ORD2001", "a@example.jp", "青木"},
                          {"ORD2002", "b@example.jp", "別府"},
                          {"ORD2003", "c@example.jp", "千葉"},
                          {"ORD2004", "d@example.jp", "土井"}});
    }
    // The template `id` of fourOrders chosen, its first three orders go by
    // 選択送信 while an office program holds the book open, so their marks
    // wait, and the list then shows the fourth order. The book stays open.
    void sendThreeWhileTheBookIsOpen(frmSendMail& w, const std::string& id) {
        choose(w, QString::fromStdString(id));
        ASSERT_EQ(w.model().rowCount(), 4);
        w.model().setChecked(4, false);
        officeOpens(id + ".xlsx");
        pui.answers = {kYes, kYes};  // the rows checked, and the book open elsewhere
        QTest::mouseClick(w.cmdSelect, Qt::LeftButton);
        EXPECT_EQ(lastMessage(), "3件のメールを送信しました。")
            << ::testing::PrintToString(pui.texts());
        EXPECT_EQ(column(w, 2), std::vector<std::string>{"d@example.jp"});
    }
    // Each case (its `what` and its template `id`) over a book of its own
    // (fourOrders, made before the window opens), in turn: its first three
    // orders sent while the book is open, then `then` with the window, the
    // case and the book.
    template <class Case, class Then>
    void afterThreeSentWhileTheBookIsOpen(std::span<const Case> cases, Then then) {
        std::vector<std::string> books;
        for (const Case& c : cases) books.push_back(fourOrders(c.id));
        frmSendMail& w = open();
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].what);
            ASSERT_NO_FATAL_FAILURE(sendThreeWhileTheBookIsOpen(w, cases[i].id));
            then(w, cases[i], books[i]);
        }
    }
    // The operator opens the mail editor on `row` of the list, changes its
    // fields with `edit` and saves them with OK.
    void editMail(frmSendMail& w, int row, const std::function<void(frmMailEdit&)>& edit) {
        bool shown = false;
        QTimer::singleShot(0, [&] {
            auto* editor = qobject_cast<frmMailEdit*>(QApplication::activeModalWidget());
            ASSERT_NE(editor, nullptr);
            shown = true;
            edit(*editor);
            editor->cmdOK_Click();
        });
        w.sprSendMail_DblClick(1, row);
        EXPECT_TRUE(shown);
    }
    // The subjects of the mails received from the `from`th on.
    std::vector<std::string> subjectsFrom(std::size_t from) {
        std::vector<std::string> out;
        const auto got = smtp.received();
        for (std::size_t i = from; i < got.size(); ++i)
            out.push_back(platform::mail::MailMessage::parse(got[i].data).subject());
        return out;
    }

    frmSendMail& open() {
        main.S_FormShow(FormId::SendMail);
        return *window();
    }
    frmSendMail* window() { return dynamic_cast<frmSendMail*>(main.form(FormId::SendMail)); }
    void choose(frmSendMail& w, const QString& id) {
        core::ui::S_ComboSelectText(w.cboTemplate_id(), id);
    }
    std::vector<std::string> column(frmSendMail& w, int col) {
        std::vector<std::string> out;
        for (int r = 1; r <= w.model().rowCount(); ++r)
            out.push_back((col == 2 ? w.model().to(r) : w.model().subject(r)).toStdString());
        return out;
    }
    std::string text(const QLineEdit* e) { return e->text().toStdString(); }
    std::vector<std::string> sentTo() {
        std::vector<std::string> out;
        for (const auto& m : smtp.received()) out.push_back(m.rcptTo.front());
        return out;
    }
    std::string lastMessage() const {
        return pui.messages.empty() ? std::string() : pui.messages.back().text;
    }

    // The log folder, and the message log in it that holds a message too
    // long for the screen whole.
    std::string messageLog() {
        const std::string logFolder = dir.file("log");
        fs::create_directory(logFolder);
        core::S_SaveSetting(core::SettingKind::LogPath, logFolder);
        return logFolder + "/messages.log";
    }
    // A message box as it came up on the screen.
    struct Shown {
        QString text;
        QMessageBox::Icon icon;
        QRect frame, button, screen;
    };
    // From here on the window opened next speaks through message boxes on
    // the screen: each is read into `shown` as it comes up and answered
    // はい, or OK, until the reader stops.
    void readBoxes() {
        boxes = std::make_unique<core::ui::QtInteraction>();
        main.registerForm(FormId::SendMail,
                          [this] { return new frmSendMail(main, gDB, *boxes, clock); });
        reader.setInterval(10);
        QObject::connect(&reader, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            QAbstractButton* button = box->button(QMessageBox::Yes);
            if (!button) button = box->button(QMessageBox::Ok);
            ASSERT_NE(button, nullptr);
            shown.push_back({box->text().remove(QChar(0x200B)), box->icon(), box->frameGeometry(),
                             QRect(button->mapToGlobal(QPoint(0, 0)), button->size()),
                             box->screen()->availableGeometry()});
            button->click();
        });
        reader.start();
    }

    bool appReady = (orvx::test::qtApp(), true);
    std::string box;
    PumpingUi pui;
    orvx::test::SmtpServer smtp;
    core::ui::frmOrvex main;
    std::unique_ptr<core::ui::QtInteraction> boxes;
    QTimer reader;
    std::vector<Shown> shown;
};

TEST_F(SendWindow, ChoosingATemplateListsItsMailsAndShowsThePreview) {
    const std::string csv =
        test::writeCsvLines(dir, "list.csv",
                            {"mail,name,area", "a@example.jp,青木,東京", "b@example.jp,別府,大阪",
                             "c@example.jp,千葉,東京"});
    auto t = sourceTemplate("案内", kSourceCsv, csv, "", "1");
    t.SUBJECT = "<@2@>様へのご案内";
    t.BODY = "<@2@>様\r\n新商品です。";
    t.CC_ADDRESS = "copy@example.jp";
    t.REPLY_ADDRESS = "reply@example.jp";
    t.EXTR_ITEM = "3";
    t.EXTR_OPE = "=";
    t.EXTR_DATA = "東京";
    t.EXTR_TYPE = 1;
    addTemplate(t);
    auto off = sourceTemplate("停止中", kSourceCsv, csv, "", "1");
    off.ENABLED = 0;
    addTemplate(off);

    frmSendMail& w = open();
    ASSERT_EQ(w.cboTemplate_id()->count(), 1);
    EXPECT_EQ(w.cboTemplate_id()->currentIndex(), -1);
    EXPECT_EQ(w.lblCount->text(), QStringLiteral("送信対象      0件"));

    choose(w, QStringLiteral("案内"));
    EXPECT_EQ(w.lblCount->text(), QStringLiteral("送信対象      2件"));
    EXPECT_EQ(column(w, 2), (std::vector<std::string>{"a@example.jp", "c@example.jp"}));
    EXPECT_EQ(column(w, 3), (std::vector<std::string>{"青木様へのご案内", "千葉様へのご案内"}));
    EXPECT_TRUE(w.model().checked(1));
    EXPECT_EQ(w.activeCell(), std::make_pair(1, 1));
    EXPECT_EQ(text(w.txtMail_data[5]), "ショップ <shop@example.jp>");
    EXPECT_EQ(text(w.txtMail_data[1]), "a@example.jp");
    EXPECT_EQ(text(w.txtMail_data[6]), "copy@example.jp");
    EXPECT_EQ(text(w.txtMail_data[8]), "reply@example.jp");
    EXPECT_EQ(text(w.txtMail_data[2]), "青木様へのご案内");
    EXPECT_EQ(w.txtBody->toPlainText(), QStringLiteral("青木様\n新商品です。"));
    EXPECT_EQ(text(w.txtMail_data[4]), "");

    // The arrow keys move through the list; Up on the first row stays.
    QTest::keyClick(w.sprSendMail, Qt::Key_Up);
    EXPECT_EQ(w.activeCell().second, 1);
    QTest::keyClick(w.sprSendMail, Qt::Key_Down);
    EXPECT_EQ(w.activeCell().second, 2);
    EXPECT_EQ(text(w.txtMail_data[1]), "c@example.jp");
    QTest::keyClick(w.sprSendMail, Qt::Key_Down);
    EXPECT_EQ(w.activeCell().second, 2);

    // Closing removes the prepared mails.
    EXPECT_TRUE(fs::exists(box + "/sr_2.ovb"));
    w.cmdClose_Click();
    QApplication::processEvents();
    EXPECT_EQ(window(), nullptr);
    EXPECT_FALSE(fs::exists(box + "/sr_1.ovb"));
    EXPECT_EQ(core::ui::bytFormOpen[static_cast<int>(FormId::SendMail)], 0);
}

TEST_F(SendWindow, ToolbarSendOpensOnTheFirstTemplateWithMailsToSend) {
    const std::string csv =
        test::writeCsvLines(dir, "list.csv", {"mail,area", "a@example.jp,東京"});
    auto none = sourceTemplate("大阪", kSourceCsv, csv, "", "1");
    none.EXTR_ITEM = "2";
    none.EXTR_OPE = "=";
    none.EXTR_DATA = "大阪";
    none.EXTR_TYPE = 1;
    addTemplate(none);
    auto missing = sourceTemplate("消えた", kSourceCsv, dir.file("gone.csv"), "", "1");
    addTemplate(missing);
    addTemplate(sourceTemplate("東京", kSourceCsv, csv, "", "1"));

    main.tbToolBar_Send();
    frmSendMail* w = window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(main.activeForm(), w);
    EXPECT_EQ(w->cboTemplate_id()->currentText(), QStringLiteral("東京"));
    EXPECT_EQ(w->model().rowCount(), 1);
    // The missing source of the template passed over is not reported.
    EXPECT_TRUE(pui.messages.empty()) << ::testing::PrintToString(pui.texts());

    gDB.execute("DELETE FROM [SENDTMPL] WHERE [TEMPLATE_ID] = '東京'");
    w->cmdClose_Click();
    QApplication::processEvents();
    main.tbToolBar_Send();
    w = window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->cboTemplate_id()->currentIndex(), -1);
    EXPECT_EQ(w->model().rowCount(), 0);
}

TEST_F(SendWindow, EditingAMailRebuildsItWithANewMessageId) {
    tableTemplate();
    frmSendMail& w = open();
    choose(w, QStringLiteral("お礼"));
    ASSERT_EQ(w.model().rowCount(), 3);
    const std::string before =
        platform::mail::MailMessage::load(w.mailFile(2)).header("Message-ID");
    const std::string file = dir.write("請求書.pdf", "%PDF");

    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* editor = qobject_cast<frmMailEdit*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        shown = true;
        EXPECT_EQ(editor->txtTo->text(), QStringLiteral("jiro@example.jp"));
        EXPECT_EQ(editor->txtCc->text(), QStringLiteral("copy@example.jp"));
        EXPECT_EQ(editor->txtSubject->text(), QStringLiteral("佐藤様 ご注文ありがとうございます"));
        EXPECT_EQ(editor->txtAttach->text(), QString());
        editor->txtTo->setText(QStringLiteral("佐藤 次郎 <jiro2@example.jp>"));
        editor->txtSubject->setText(QStringLiteral("佐藤様 お届け先の変更"));
        editor->txtAttach->setText(QString::fromStdString(file));
        editor->cmdOK_Click();
    });
    w.sprSendMail_DblClick(1, 2);
    ASSERT_TRUE(shown);

    EXPECT_EQ(w.activeCell().second, 2);
    EXPECT_EQ(w.model().to(2), QStringLiteral("佐藤 次郎 <jiro2@example.jp>"));
    EXPECT_EQ(w.model().subject(2), QStringLiteral("佐藤様 お届け先の変更"));
    EXPECT_EQ(text(w.txtMail_data[2]), "佐藤様 お届け先の変更");
    EXPECT_EQ(text(w.txtMail_data[4]), "請求書.pdf; ");
    const std::string after = platform::mail::MailMessage::load(w.mailFile(2)).header("Message-ID");
    EXPECT_NE(after, before);
    EXPECT_FALSE(after.empty());

    // Cancel changes nothing.
    const std::string bytes = orvx::test::readFile(w.mailFile(2));
    QTimer::singleShot(0, [&] {
        auto* editor = qobject_cast<frmMailEdit*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        editor->txtSubject->setText(QStringLiteral("取り消す"));
        // Tab moves past the body without typing into it.
        const QString body = editor->txtBody->toPlainText();
        editor->txtBody->setFocus();
        QTest::keyClick(editor->txtBody, Qt::Key_Tab);
        EXPECT_EQ(editor->txtBody->toPlainText(), body);
        EXPECT_EQ(editor->focusWidget(), editor->txtAttach);
        editor->cmdCancel_Click();
    });
    w.sprSendMail_DblClick(1, 2);
    EXPECT_EQ(orvx::test::readFile(w.mailFile(2)), bytes);
    EXPECT_EQ(w.model().subject(2), QStringLiteral("佐藤様 お届け先の変更"));

    // The popup's "編集..." opens the editor on the current row; a refused
    // save keeps the editor open with its message.
    QTimer::singleShot(0, [&] {
        auto* editor = qobject_cast<frmMailEdit*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        editor->txtSubject->clear();
        editor->cmdOK_Click();
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(lastMessage(), "件名を入力して下さい。");
        editor->cmdCancel_Click();
    });
    main.mnuMailEditSub->actions().front()->trigger();
    EXPECT_EQ(orvx::test::readFile(w.mailFile(2)), bytes);
}

TEST_F(SendWindow, SendCheckedThenSendAllMarksTheSourceAndRebuildsTheList) {
    startSmtp();
    tableTemplate();
    frmSendMail& w = open();
    choose(w, QStringLiteral("お礼"));
    ASSERT_EQ(w.model().rowCount(), 3);

    // 全送信 with an unchecked row asks first, No being the default.
    w.model().setChecked(3, false);
    pui.answers = {kNo};
    w.cmdSend_Click();
    ASSERT_FALSE(pui.messages.empty());
    EXPECT_EQ(lastMessage(), "送信対象にないデータがありますが、全送信しますか？");
    EXPECT_TRUE(smtp.received().empty());

    // 選択送信 sends the rows checked when it starts: clearing every check
    // while the send runs changes nothing of it, and the window stays.
    pui.answers = {kYes};
    bool pumped = false;
    pui.onPump = [&] {
        pumped = true;
        w.cmdNoAll_Click();
        main.S_FormUnload(FormId::SendMail);
        w.S_SetTemplate();
        EXPECT_EQ(w.bytSmtpActive(), 1);
    };
    w.cmdSelect_Click();
    EXPECT_TRUE(pumped);
    EXPECT_EQ(window(), &w);
    EXPECT_EQ(sentTo(), (std::vector<std::string>{"taro@example.jp", "jiro@example.jp"}));
    EXPECT_EQ(smtp.received()[0].rcptTo,
              (std::vector<std::string>{"taro@example.jp", "copy@example.jp"}));
    EXPECT_EQ(w.bytSmtpActive(), 0);
    EXPECT_EQ(lastMessage(), "2件のメールを送信しました。");
    // The list is rebuilt from the source: what is left to send.
    EXPECT_EQ(column(w, 2), std::vector<std::string>{"hana@example.jp"});
    EXPECT_EQ(w.lblCount->text(), QStringLiteral("送信対象      1件"));

    // 全送信 with every row checked asks nothing.
    pui.messages.clear();
    w.cmdSend_Click();
    ASSERT_EQ(pui.messages.size(), 1u) << ::testing::PrintToString(pui.texts());
    EXPECT_EQ(lastMessage(), "1件のメールを送信しました。");
    EXPECT_EQ(smtp.received().size(), 3u);
    EXPECT_EQ(w.model().rowCount(), 0);
    EXPECT_EQ(w.lblCount->text(), QStringLiteral("送信対象      0件"));
}

// 全送信 on a source the operator is warned about, declined: the question
// comes once for the click, nothing is sent, no sent count shows, and the
// list stays as it was. The warnings: a book an office program holds open
// (its lock file beside it), and a view, which cannot take the sent mark.
TEST_F(SendWindow, ADeclinedSendAsksOnceAndShowsNoSentCount) {
    startSmtp();
    bookTemplate();
    const std::string table = tableTemplate();
    auto view = sourceTemplate("ビュー", kSourceTable, table, "BIG_ORDERS", "MAIL");
    view.SENT_FLD = "SENT";
    view.SENT_TYPE = 1;
    view.SENT_VALUE = "済";
    addTemplate(view);
    frmSendMail& w = open();
    struct Case {
        const char* id;
        const char* question;  // how the question ends
        int rows;
    } cases[] = {
        {"名簿", "\r\nこのまま続けますか？", 2},
        {"ビュー", "\r\n送信済みの印を書き込まずに送信しますか？", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        fs::remove(dir.file(".~lock.list.xlsx#"));
        choose(w, QString::fromUtf8(c.id));
        ASSERT_EQ(w.model().rowCount(), c.rows);
        dir.write(".~lock.list.xlsx#", "office");
        pui.messages.clear();
        pui.answers = {kNo};
        QTest::mouseClick(w.cmdSend, Qt::LeftButton);
        const std::vector<std::string> texts = pui.texts();
        ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
        EXPECT_TRUE(pui.messages[0].question);
        EXPECT_TRUE(texts[0].ends_with(c.question)) << texts[0];
        EXPECT_TRUE(smtp.received().empty());
        EXPECT_EQ(w.model().rowCount(), c.rows);
        EXPECT_EQ(w.bytSmtpActive(), 0);
        EXPECT_TRUE(w.cmdSend->isEnabled());
    }
}

// The book an office program holds open, after 全送信 was declined:
// choosing the template again from the list builds its list again and asks
// again. 全送信 then asks once and, answered はい, sends and shows the count
// with no second question.
TEST_F(SendWindow, ABookOpenElsewhereIsAskedAboutOncePerAction) {
    startSmtp();
    bookTemplate();
    frmSendMail& w = open();
    QComboBox* box = w.cboTemplate_id();
    // The operator opens the template list and clicks the template.
    auto chooseFromTheList = [&] {
        box->showPopup();
        QAbstractItemView* list = box->view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
        const QRect item = list->visualRect(list->model()->index(0, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
        QApplication::processEvents();
    };
    auto questions = [&] {
        int n = 0;
        for (const auto& m : pui.messages)
            if (m.question && m.text.ends_with("\r\nこのまま続けますか？")) ++n;
        return n;
    };
    chooseFromTheList();
    ASSERT_EQ(w.model().rowCount(), 2);
    ASSERT_TRUE(pui.messages.empty());

    dir.write(".~lock.list.xlsx#", "office");
    pui.answers = {kNo};
    QTest::mouseClick(w.cmdSend, Qt::LeftButton);
    EXPECT_EQ(questions(), 1);
    EXPECT_TRUE(smtp.received().empty());

    // The same template chosen again: its list is built again, after the
    // question.
    pui.messages.clear();
    pui.answers = {kYes};
    w.model().setChecked(1, false);  // the list built anew checks every row
    chooseFromTheList();
    EXPECT_EQ(questions(), 1) << ::testing::PrintToString(pui.texts());
    ASSERT_EQ(w.model().rowCount(), 2);
    EXPECT_TRUE(w.model().checked(1));

    pui.messages.clear();
    pui.answers = {kYes};
    QTest::mouseClick(w.cmdSend, Qt::LeftButton);
    EXPECT_EQ(questions(), 1) << ::testing::PrintToString(pui.texts());
    EXPECT_EQ(lastMessage(), "2件のメールを送信しました。");
    // The book is still open elsewhere: its marks wait in the journal, told
    // once (by the send, not again by the list built after it), naming the
    // template and the book.
    ASSERT_EQ(pui.messages.size(), 3u) << ::testing::PrintToString(pui.texts());
    EXPECT_TRUE(pui.messages[1].text.starts_with("テンプレート(名簿)、データ(" +
                                                 dir.file("list.xlsx") + ")\r\n"))
        << pui.messages[1].text;
    EXPECT_NE(pui.messages[1].text.find(
                  "他のプログラムで開かれているため、送信済みの印を書き込んでいません。"),
              std::string::npos)
        << pui.messages[1].text;
    EXPECT_EQ(sentTo(), (std::vector<std::string>{"a@example.jp", "b@example.jp"}));
}

// Marks that wait in the source's journal (the book held open by an office
// program through the send, or a mark held between copies of the row
// mailed) are placed by the next 全送信, which mails in the same click every
// row the book then leaves unsent: an order added meanwhile, or the copy of
// a row whose hold the operator ended by typing the mark in. Every row ends
// with its mark.
TEST_F(SendWindow, SendAllAfterWaitingMarksMailsWhatTheBookLeavesUnsent) {
    startSmtp();
    // The orders of list.xlsx not yet marked sent, the mark 済 going into
    // the third column.
    const std::string book = dir.file("list.xlsx");
    const std::string lock = dir.file(".~lock.list.xlsx#");
    auto t = sourceTemplate("注文", kSourceSheet, book, "名簿", "1");
    t.SUBJECT = "<@2@>様";
    unsentUntilMarked(t, "3");
    addTemplate(t);
    auto bookRows = [&] {
        return orvx::test::runPython(dir,
                                     "import sys, openpyxl\n"
                                     "ws = openpyxl.load_workbook(sys.argv[1])['名簿']\n"
                                     "for r in ws.iter_rows(min_row=2, values_only=True):\n"
                                     "    print(r[0], r[2])\n",
                                     {book});
    };
    struct Case {
        const char* what;
        std::function<void()> duringFirstSend;  // set up before the first 全送信
        std::deque<int> answers;                // of the first 全送信
        std::vector<std::string> warning;       // parts of its one warning
        std::function<void()> thenOperator;     // before the second 全送信
        std::vector<std::string> secondMails;   // whom the second 全送信 mails
        std::string rowsAtEnd;                  // address and mark of each row
    };
    const Case cases[] = {
        {"the book held open through the send",
         [&] { dir.write(".~lock.list.xlsx#", "office"); },
         {kYes},
         {"ブック(" + book +
              ")は他のプログラムで開かれているため、送信済みの印を書き込んでいません。",
          "\r\n2件の印は "},
         [&] {
             fs::remove(lock);
             editBook(book, "ws.append(['c@example.jp', '千葉'])");
         },
         {"c@example.jp"},
         "a@example.jp 済\nb@example.jp 済\nc@example.jp 済\n"},
        {"a mark held between copies of the row mailed",
         [&] { editBook(book, "ws.append(['a@example.jp', '青木'])"); },
         {},
         {"ブック(" + book + ")の1件の送信済みの印は、書き込む行が決まらないため"},
         [&] { editBook(book, "ws['C2'] = '済'"); },
         {"a@example.jp"},
         "a@example.jp 済\nb@example.jp 済\na@example.jp 済\n"},
    };
    frmSendMail& w = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeXlsx(
            dir, "list.xlsx", "名簿",
            {{"mail", "name", "sent"}, {"a@example.jp", "青木", ""}, {"b@example.jp", "別府", ""}});
        choose(w, QStringLiteral("注文"));
        ASSERT_EQ(w.model().rowCount(), 2);
        c.duringFirstSend();
        pui.messages.clear();
        pui.answers = c.answers;
        const std::size_t before = smtp.received().size();
        QTest::mouseClick(w.cmdSend, Qt::LeftButton);
        ASSERT_EQ(smtp.received().size(), before + 2) << ::testing::PrintToString(pui.texts());
        EXPECT_EQ(lastMessage(), "2件のメールを送信しました。");
        // The marks wait: a warning, told once, saying how many.
        std::vector<ScriptedInteraction::Message> warnings;
        for (const auto& m : pui.messages)
            if (m.text.find(c.warning.front()) != std::string::npos) warnings.push_back(m);
        ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(pui.texts());
        EXPECT_EQ(warnings[0].icon, Icon::Exclamation);
        for (const std::string& part : c.warning)
            EXPECT_NE(warnings[0].text.find(part), std::string::npos) << warnings[0].text;

        c.thenOperator();
        pui.messages.clear();
        QTest::mouseClick(w.cmdSend, Qt::LeftButton);
        std::vector<std::string> second;
        for (std::size_t i = before + 2; i < smtp.received().size(); ++i)
            second.push_back(smtp.received()[i].rcptTo.front());
        EXPECT_EQ(second, c.secondMails) << ::testing::PrintToString(pui.texts());
        EXPECT_EQ(lastMessage(), "1件のメールを送信しました。");
        EXPECT_EQ(w.model().rowCount(), 0);
        EXPECT_EQ(bookRows(), c.rowsAtEnd);
    }
}

// A book an office program opens while a send runs, after saving a new
// order into it: the marks wait in the journal, told once by the send, and
// the list built after the send asks nothing and says nothing more before
// the count. It shows what the book has left to send: the new order, and
// not the orders whose marks wait.
TEST_F(SendWindow, TheListAfterASendWhoseMarksWaitForTheBookAsksNothing) {
    startSmtp();
    const std::string book = orderBook("注文", "orders.xlsx",
                                       {{"ORD2001", "a@example.jp", "青木"},
                                        {"ORD2002", "b@example.jp", "別府"},
                                        {"ORD2003", "c@example.jp", "千葉"}});
    frmSendMail& w = open();
    choose(w, QStringLiteral("注文"));
    ASSERT_EQ(w.model().rowCount(), 3);
    pui.messages.clear();
    pui.onPump = [&] {
        editBook(book, "ws.append(['ORD2004', 'd@example.jp', '土井'])");
        officeOpens("orders.xlsx");
    };
    QTest::mouseClick(w.cmdSend, Qt::LeftButton);
    EXPECT_EQ(sentTo(), (std::vector<std::string>{"a@example.jp", "b@example.jp", "c@example.jp"}));
    EXPECT_EQ(column(w, 2), std::vector<std::string>{"d@example.jp"});
    EXPECT_EQ(w.lblCount->text(), QStringLiteral("送信対象      1件"));
    const std::vector<std::string> texts = pui.texts();
    ASSERT_EQ(texts.size(), 2u) << ::testing::PrintToString(texts);
    EXPECT_NE(texts[0].find("他のプログラムで開かれているため、送信済みの印を書き込んでいません。"),
              std::string::npos)
        << texts[0];
    EXPECT_EQ(pui.messages[0].icon, Icon::Exclamation);
    EXPECT_EQ(texts[1], "3件のメールを送信しました。");
}

// A template whose attachment file is missing: building its list says so.
// Each click tells it once at most. A send whose marks wait for the book
// (an office program opens it during the send, or holds it open through a
// 選択送信) leaves the list the operator was told of, less what went: the
// list built after it says nothing more. A 全送信 that places the waiting
// marks builds the list again before it sends and tells it then, once.
TEST_F(SendWindow, ANoteOfTheListIsToldOncePerClick) {
    startSmtp();
    const std::string book =
        orderBook("注文", "orders.xlsx",
                  {{"ORD2001", "a@example.jp", "青木"}, {"ORD2002", "b@example.jp", "別府"}});
    const std::string attachment = dir.file("請求書.pdf");
    gDB.execute("UPDATE [SENDTMPL] SET [ATTACH_FILE] = ?1", {attachment});
    const std::string note = "添付ファイル(" + attachment + ")が見つかりません。";
    frmSendMail& w = open();
    struct Click {
        const char* what;
        std::function<void()> click;
        std::size_t notes;                // times the note is told in the click
        std::vector<std::string> listed;  // the list after it
    };
    const Click clicks[] = {
        {"the template chosen",
         [&] { choose(w, QStringLiteral("注文")); },
         1,
         {"a@example.jp", "b@example.jp"}},
        {"全送信, the book opened during the send after a new order was saved",
         [&] {
             pui.onPump = [&] {
                 editBook(book, "ws.append(['ORD2003', 'c@example.jp', '千葉'])");
                 officeOpens("orders.xlsx");
             };
             QTest::mouseClick(w.cmdSend, Qt::LeftButton);
         },
         0,
         {"c@example.jp"}},
        {"全送信 placing the waiting marks, the book closed",
         [&] {
             officeCloses("orders.xlsx");
             QTest::mouseClick(w.cmdSend, Qt::LeftButton);
         },
         1,
         {}},
        {"the template chosen again after two new orders",
         [&] {
             editBook(book,
                      "ws.append(['ORD2004', 'd@example.jp', '土井'])\n"
                      "ws.append(['ORD2005', 'e@example.jp', '江藤'])");
             choose(w, QStringLiteral("注文"));
         },
         1,
         {"d@example.jp", "e@example.jp"}},
        {"選択送信 of the first, the book held open",
         [&] {
             w.model().setChecked(2, false);
             officeOpens("orders.xlsx");
             pui.answers = {kYes, kYes};
             QTest::mouseClick(w.cmdSelect, Qt::LeftButton);
         },
         0,
         {"e@example.jp"}},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.what);
        pui.messages.clear();
        c.click();
        EXPECT_EQ(column(w, 2), c.listed);
        std::size_t notes = 0;
        for (const auto& m : pui.messages)
            if (m.text == note) ++notes;
        EXPECT_EQ(notes, c.notes) << ::testing::PrintToString(pui.texts());
    }
    EXPECT_EQ(sentTo(), (std::vector<std::string>{"a@example.jp", "b@example.jp", "c@example.jp",
                                                  "d@example.jp"}));
}

// 全送信 after a send whose marks waited for the book to close (an office
// program had it open), the book since saved with a new order and closed.
// Where a mark stays held (a copy of a row mailed pasted into the book), the
// list stays as the operator left it: the new order's mail goes with the
// subject the operator gave it, and the hold is told once. Where every mark
// goes into its row, the book has changed since the list was built: the
// list is built again first and the new order is mailed in the same click.
TEST_F(SendWindow, SendAllSendsTheListAsEditedWhileAMarkStaysHeld) {
    startSmtp();
    struct Case {
        const char* what;
        const char* id;                     // the template, over a book of its own
        std::string bookEdit;               // the operator's save after the first send
        bool chooseAgain;                   // the template chosen again before 全送信
        std::vector<std::string> listed;    // the list then
        const char* edited;                 // the subject given to its first mail, if any
        std::vector<std::string> subjects;  // of the mails of 全送信
        std::size_t holds;                  // hold warnings in its click
    };
    const std::string newOrder = "ws.append(['ORD2004', 'd@example.jp', '土井'])";
    const Case cases[] = {
        {"a copy of a row mailed pasted: its mark stays held",
         "写し",
         "ws.append([c.value for c in ws[3]])\n" + newOrder,
         true,
         {"d@example.jp"},
         "EDITED-SUBJECT",
         {"EDITED-SUBJECT"},
         1},
        {"every mark goes into its row",
         "閉じた",
         newOrder,
         false,
         {},
         nullptr,
         {"土井様 ご注文ORD2004"},
         0},
    };
    std::vector<std::string> books;
    for (const Case& c : cases)
        books.push_back(orderBook(c.id, std::string(c.id) + ".xlsx",
                                  {{"ORD2001", "a@example.jp", "青木"},
                                   {"ORD2002", "b@example.jp", "別府"},
                                   {"ORD2003", "c@example.jp", "千葉"}}));
    frmSendMail& w = open();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string& book = books[i];
        choose(w, QString::fromUtf8(c.id));
        ASSERT_EQ(w.model().rowCount(), 3);
        const std::string file = std::string(c.id) + ".xlsx";
        officeOpens(file);
        pui.answers = {kYes};
        QTest::mouseClick(w.cmdSend, Qt::LeftButton);
        ASSERT_EQ(lastMessage(), "3件のメールを送信しました。")
            << ::testing::PrintToString(pui.texts());

        editBook(book, c.bookEdit);
        officeCloses(file);
        if (c.chooseAgain) choose(w, QString::fromUtf8(c.id));
        EXPECT_EQ(column(w, 2), c.listed);
        if (c.edited) {
            editMail(w, 1,
                     [&](frmMailEdit& e) { e.txtSubject->setText(QString::fromUtf8(c.edited)); });
            EXPECT_EQ(w.model().subject(1), QString::fromUtf8(c.edited));
        }

        pui.messages.clear();
        const std::size_t before = smtp.received().size();
        QTest::mouseClick(w.cmdSend, Qt::LeftButton);
        EXPECT_EQ(subjectsFrom(before), c.subjects) << ::testing::PrintToString(pui.texts());
        std::size_t holds = 0;
        for (const auto& m : pui.messages)
            if (m.text.find("書き込む行が決まらないため") != std::string::npos) ++holds;
        EXPECT_EQ(holds, c.holds) << ::testing::PrintToString(pui.texts());
        EXPECT_EQ(lastMessage(), "1件のメールを送信しました。");
        EXPECT_EQ(w.model().rowCount(), 0);
    }
}

// The waiting marks written at a click of 全送信 (the book closed after a
// 選択送信 that an office program held it open through) change the book, so
// the list is built again before the send; the operator had edited the
// mail of the order left to send. The click mails nothing and says once
// that the edit is gone with the list built anew, which shows the order as
// the template makes it. The next 全送信 mails it once, and every order
// ends marked. Also where a copy of a row mailed was pasted into the book
// (its mark is held until the operator deletes the copy).
TEST_F(SendWindow, SendAllThatBuildsTheListAgainSendsNothingWhereAMailWasEdited) {
    startSmtp();
    const std::string rebuilt =
        "送信済みの印を書き込んだため、送信するメールを作り直しました。"
        "編集したメール(1件)の変更は失われました。内容を確かめてから、もう一度送信してください。";
    struct Case {
        const char* what;
        const char* id;            // the template, over a book of its own
        const char* bookEdit;      // saved with the book closed, if any
        std::size_t holds;         // hold warnings in the click that mails nothing
        const char* thenOperator;  // the operator's save before the next 全送信, if any
    };
    const Case cases[] = {
        {"the book closed", "閉じた", nullptr, 0, nullptr},
        {"a copy of a row mailed pasted, deleted before the next send", "写し",
         "ws.append([c.value for c in ws[3]])", 1, "ws.delete_rows(6)"},
    };
    afterThreeSentWhileTheBookIsOpen<Case>(
        cases, [&](frmSendMail& w, const Case& c, const std::string& book) {
            editMail(w, 1, [](frmMailEdit& e) {
                e.txtSubject->setText(QStringLiteral("EDITED-SUBJECT"));
                e.txtBody->setPlainText(QStringLiteral("EDITED-BODY"));
            });
            ASSERT_EQ(w.model().subject(1), QStringLiteral("EDITED-SUBJECT"));
            officeCloses(std::string(c.id) + ".xlsx");
            if (c.bookEdit) editBook(book, c.bookEdit);

            pui.messages.clear();
            const std::size_t before = smtp.received().size();
            QTest::mouseClick(w.cmdSend, Qt::LeftButton);
            EXPECT_EQ(subjectsFrom(before), std::vector<std::string>{})
                << ::testing::PrintToString(pui.texts());
            std::size_t told = 0, holds = 0;
            for (const auto& m : pui.messages) {
                if (m.text == rebuilt) ++told;
                if (m.text.find("書き込む行が決まらないため") != std::string::npos) ++holds;
            }
            EXPECT_EQ(told, 1u) << ::testing::PrintToString(pui.texts());
            EXPECT_EQ(holds, c.holds) << ::testing::PrintToString(pui.texts());
            ASSERT_FALSE(pui.messages.empty());
            EXPECT_EQ(pui.messages.back().text, rebuilt);
            EXPECT_EQ(pui.messages.back().icon, Icon::Exclamation);
            // The list built anew: the order as the template makes it.
            EXPECT_EQ(column(w, 2), std::vector<std::string>{"d@example.jp"});
            EXPECT_EQ(column(w, 3), std::vector<std::string>{"土井様 ご注文ORD2004"});
            EXPECT_EQ(w.txtBody->toPlainText(), QStringLiteral("本文"));

            if (c.thenOperator) editBook(book, c.thenOperator);
            pui.messages.clear();
            QTest::mouseClick(w.cmdSend, Qt::LeftButton);
            EXPECT_EQ(subjectsFrom(before), std::vector<std::string>{"土井様 ご注文ORD2004"})
                << ::testing::PrintToString(pui.texts());
            EXPECT_EQ(lastMessage(), "1件のメールを送信しました。");
            EXPECT_EQ(w.model().rowCount(), 0);
            EXPECT_EQ(orderMarks(book), "ORD2001 済\nORD2002 済\nORD2003 済\nORD2004 済\n");
        });
}

// The same click where no mail of the list was edited (none opened in the
// editor, or one saved there as it was): the list is built again and sent
// in that one click.
TEST_F(SendWindow, SendAllThatBuildsTheListAgainSendsItWhereNoMailWasEdited) {
    startSmtp();
    struct Case {
        const char* what;
        const char* id;
        bool savedAsItWas;  // the mail opened in the editor and saved unchanged
    };
    const Case cases[] = {
        {"no mail opened in the editor", "手つかず", false},
        {"a mail saved in the editor as it was", "そのまま", true},
    };
    afterThreeSentWhileTheBookIsOpen<Case>(
        cases, [&](frmSendMail& w, const Case& c, const std::string& book) {
            if (c.savedAsItWas) editMail(w, 1, [](frmMailEdit&) {});
            officeCloses(std::string(c.id) + ".xlsx");

            pui.messages.clear();
            const std::size_t before = smtp.received().size();
            QTest::mouseClick(w.cmdSend, Qt::LeftButton);
            EXPECT_EQ(subjectsFrom(before), std::vector<std::string>{"土井様 ご注文ORD2004"})
                << ::testing::PrintToString(pui.texts());
            EXPECT_EQ(pui.texts(), std::vector<std::string>{"1件のメールを送信しました。"});
            EXPECT_EQ(w.model().rowCount(), 0);
            EXPECT_EQ(orderMarks(book), "ORD2001 済\nORD2002 済\nORD2003 済\nORD2004 済\n");
        });
}

// 40 orders mailed while an office program has the book open; the block is
// then pasted again below them and the book closed, so every mark is held
// between a row and its copy. 全送信 tells so in a message box that fits the
// screen: the first rows, how many more and the log that lists them all
// (every row is there), with the way out and the OK button in view.
TEST_F(SendWindow, AHoldNamingManyRowsFitsTheScreen) {
    startSmtp();
    const std::string log = messageLog();
    test::Table orders;
    for (int i = 1; i <= 40; ++i)
        orders.push_back({"ORD" + std::to_string(3000 + i), "c" + std::to_string(i) + "@example.jp",
                          "顧客" + std::to_string(i)});
    const std::string book = orderBook("注文", "orders.xlsx", orders);

    readBoxes();
    frmSendMail& w = open();
    choose(w, QStringLiteral("注文"));
    ASSERT_EQ(w.model().rowCount(), 40);
    officeOpens("orders.xlsx");
    QTest::mouseClick(w.cmdSend, Qt::LeftButton);
    ASSERT_EQ(smtp.received().size(), 40u);
    editBook(book,
             "for r in list(ws.iter_rows(min_row=2, max_row=41, values_only=True)):\n"
             "    ws.append(r)");
    officeCloses("orders.xlsx");
    shown.clear();
    QTest::mouseClick(w.cmdSend, Qt::LeftButton);
    reader.stop();
    EXPECT_EQ(smtp.received().size(), 40u);

    std::vector<Shown> holds;
    for (const Shown& s : shown)
        if (s.text.contains(QStringLiteral("40件の送信済みの印は、書き込む行が決まらないため")))
            holds.push_back(s);
    ASSERT_EQ(holds.size(), 1u);
    const Shown& hold = holds[0];
    EXPECT_TRUE(hold.screen.contains(hold.frame))
        << hold.frame.height() << " > " << hold.screen.height();
    EXPECT_TRUE(hold.screen.contains(hold.button));
    EXPECT_TRUE(hold.text.contains(QStringLiteral("c1@example.jp(送信時の2行目)")));
    EXPECT_TRUE(hold.text.contains(
        QStringLiteral("送信した行に印(済)を入力するか、その行の写しを削除してください。")))
        << hold.text.toStdString();
    EXPECT_TRUE(
        hold.text.contains(QString::fromStdString("件。すべてをログ(" + log + ")に記録しました。")))
        << hold.text.toStdString();
    // The log has the message whole: every row.
    const std::string logged = jcode::cp932ToUtf8(orvx::test::readFile(log));
    for (int i = 1; i <= 40; ++i)
        EXPECT_NE(logged.find("c" + std::to_string(i) + "@example.jp(送信時の" +
                              std::to_string(i + 1) + "行目)"),
                  std::string::npos)
            << i;
    EXPECT_NE(logged.find("送信した行に印(済)を入力するか"), std::string::npos);
}

TEST_F(SendWindow, DialUpAccountSendsOverTheLineAndHangsUp) {
    startSmtp();
    tableTemplate();
    gDB.execute("UPDATE [ACCOUNT] SET [RAS_OR_LAN] = 1, [RAS_ENTRY] = 'isp', [RAS_HANGUP] = 1");
    auto book = std::make_unique<LineBook>();
    LineBook& line = *book;
    core::ui::RasService ras(main, pui, std::move(book));
    main.rasConnector = &ras;
    frmSendMail& w = open();
    w.dialUpSend = [&ras](const TemplateRecord& t) { sendThroughConnector(ras, t); };
    choose(w, QStringLiteral("お礼"));
    w.cmdSend_Click();
    EXPECT_EQ(lastMessage(), "3件のメールを送信しました。")
        << ::testing::PrintToString(pui.texts());
    EXPECT_EQ(smtp.received().size(), 3u);
    EXPECT_EQ(line.hungUp, std::vector<std::string>{"isp"});
    main.rasConnector = nullptr;
}

// Closing the window during a send stops it as Esc does: the mail in hand
// is finished and marked, the rest stay to send, and the window stays.
TEST_F(SendWindow, ClosingTheWindowDuringASendStopsItAfterTheMailInHand) {
    startSmtp();
    tableTemplate();
    frmSendMail& w = open();
    choose(w, QStringLiteral("お礼"));
    ASSERT_EQ(w.model().rowCount(), 3);
    bool closed = false;
    pui.onPump = [&] {
        if (closed) return;
        closed = true;
        EXPECT_FALSE(w.close());
    };
    w.cmdSend_Click();
    EXPECT_TRUE(closed);
    EXPECT_EQ(smtp.received().size(), 1u);
    EXPECT_EQ(lastMessage(),
              "送信を中止しました。\r\n1件のメールを送信しました。\r\n"
              "2件のメールを送信できませんでした。\r\n"
              "そのうち2件は、中止したため、送信していません。次の「全送信」で送信します。");
    EXPECT_EQ(window(), &w);
    EXPECT_EQ(w.model().rowCount(), 2);
}

// An Esc left over from an earlier send does not stop this one; sent marks
// that cannot be written are reported once (by the session), then the counts.
TEST_F(SendWindow, SendIgnoresAnEarlierEscAndReportsFailedMarksOnce) {
    startSmtp();
    const std::string path = tableTemplate();
    frmSendMail& w = open();
    choose(w, QStringLiteral("お礼"));
    ASSERT_EQ(w.model().rowCount(), 3);
    // Every record gets another key after the build: no mark finds its row.
    db::Database::open(path).execute("UPDATE ORDERS SET ID = ID + 10");
    pui.cancel = true;
    pui.messages.clear();
    w.cmdSend_Click();
    EXPECT_EQ(smtp.received().size(), 3u);
    const std::vector<std::string> texts = pui.texts();
    ASSERT_EQ(texts.size(), 2u) << ::testing::PrintToString(texts);
    EXPECT_EQ(
        texts[0].rfind("3件のメールは送信しましたが、送信済みの印を書き込めませんでした。", 0), 0u);
    EXPECT_EQ(texts[1], "3件のメールを送信しました。");
    // Without their marks the orders are still to send.
    EXPECT_EQ(w.model().rowCount(), 3);
}

// The count at the end of a send is a warning wherever a mail did not go or
// may have gone without its mark: a recipient the server refused, a prepared
// mail that cannot be read, a send stopped after its first mail. Where every
// mail went, it is information.
TEST_F(SendWindow, TheSendsCountWarnsWhereAMailWasNotSent) {
    smtp.refuseRecipient("refused@example.jp");
    startSmtp();
    const std::string path = tableTemplate();
    struct Case {
        const char* what;
        const char* sourceEdit;                  // SQL on the orders before the list is built
        std::function<void(frmSendMail&)> then;  // after it is built
        Icon icon;
        std::string text;  // how the count begins
    };
    const Case cases[] = {
        {"every mail sent", nullptr, nullptr, Icon::Information, "3件のメールを送信しました。"},
        {"a recipient refused",
         "INSERT INTO ORDERS (ID, NAME, MAIL, AMOUNT, SENT) "
         "VALUES (4, '森', 'refused@example.jp', 500, '')",
         nullptr, Icon::Exclamation,
         "3件のメールを送信しました。\r\n1件のメールを送信できませんでした。\r\n"
         "そのうち1件は、サーバーに受け取りを断られました。"},
        {"a prepared mail that cannot be read", nullptr,
         [](frmSendMail& w) { std::ofstream(w.mailFile(2), std::ios::trunc); }, Icon::Exclamation,
         "2件のメールを送信しました。\r\n1件のメールを送信できませんでした。\r\n"
         "そのうち1件は、作成したメールが空か、送信フォルダにないため、送信していません。"},
        {"the send stopped after its first mail", nullptr,
         [&](frmSendMail&) { pui.onPump = [&] { pui.cancel = true; }; }, Icon::Exclamation,
         "送信を中止しました。\r\n1件のメールを送信しました。\r\n"
         "2件のメールを送信できませんでした。"},
    };
    frmSendMail& w = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            db::Database source = db::Database::open(path);
            source.execute("DELETE FROM ORDERS WHERE ID > 3");
            source.execute("UPDATE ORDERS SET SENT = ''");
            if (c.sourceEdit) source.execute(c.sourceEdit);
        }
        choose(w, QStringLiteral("お礼"));
        if (c.then) c.then(w);
        pui.messages.clear();
        QTest::mouseClick(w.cmdSend, Qt::LeftButton);
        ASSERT_FALSE(pui.messages.empty());
        const auto& count = pui.messages.back();
        EXPECT_TRUE(count.text.starts_with(c.text)) << count.text;
        EXPECT_EQ(count.icon, c.icon) << count.text;
    }
}

// A prepared mail whose file is gone from the send folder, or empty, is
// counted with the mails not sent and named by its address and subject, with
// why and what to do; a long list names its first mails and the message log
// that has them all. The next 全送信 sends each of them once.
TEST_F(SendWindow, PreparedMailsGoneOrEmptyAreCountedAndNamedByTheirAddresses) {
    startSmtp();
    const std::string log = messageLog();
    struct Case {
        const char* what;
        std::function<void(const std::string&)> spoil;  // on the file of a prepared mail
        const char* why;                                // as each mail's line says it
    };
    const Case cases[] = {
        {"40 files deleted", [](const std::string& file) { fs::remove(file); },
         "作成したメールが送信フォルダにありません。"},
        {"40 files emptied", [](const std::string& file) { std::ofstream(file, std::ios::trunc); },
         "作成したメールが空です。"},
    };
    const std::string orders = ordersTemplate(45);
    readBoxes();
    frmSendMail& w = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db::Database::open(orders).execute("UPDATE ORDERS SET SENT = ''");
        fs::remove(log);
        const std::size_t before = smtp.received().size();
        choose(w, QStringLiteral("注文"));
        ASSERT_EQ(w.model().rowCount(), 45);
        for (int row = 6; row <= 45; ++row) c.spoil(w.mailFile(row));
        shown.clear();
        QTest::mouseClick(w.cmdSend, Qt::LeftButton);
        ASSERT_EQ(smtp.received().size(), before + 5);
        ASSERT_FALSE(shown.empty());
        const Shown& count = shown.back();
        const std::string text = count.text.toStdString();
        EXPECT_TRUE(text.starts_with(
            "5件のメールを送信しました。\r\n40件のメールを送信できませんでした。\r\n"
            "そのうち40件は、作成したメールが空か、送信フォルダにないため、送信していません。"
            "次の「全送信」でメールを作り直して送信します。\r\n"
            "o6@example.jp(件名「顧客6様 ご注文ありがとうございます」): " +
            std::string(c.why) + "\r\n"))
            << text;
        EXPECT_EQ(count.icon, QMessageBox::Warning);
        EXPECT_TRUE(count.screen.contains(count.frame));
        EXPECT_EQ(text.find("sr_"), std::string::npos) << text;
        EXPECT_NE(text.find("件。すべてをログ(" + log + ")に記録しました。"), std::string::npos)
            << text;
        const std::string logged = jcode::cp932ToUtf8(orvx::test::readFile(log));
        for (int i = 6; i <= 45; ++i)
            EXPECT_NE(logged.find("o" + std::to_string(i) + "@example.jp(件名「顧客" +
                                  std::to_string(i) + "様 ご注文ありがとうございます」): " + c.why),
                      std::string::npos)
                << i;

        // The list was built again; the next 全送信 mails the other 40.
        EXPECT_EQ(w.model().rowCount(), 40);
        QTest::mouseClick(w.cmdSend, Qt::LeftButton);
        EXPECT_EQ(shown.back().text.toStdString(), "40件のメールを送信しました。");
        const std::map<std::string, int> mailed = mailsPerAddress(before);
        EXPECT_EQ(mailed.size(), 45u);
        for (const auto& [to, times] : mailed) EXPECT_EQ(times, 1) << to;
    }
    reader.stop();
}

// Esc during a send stops it after the mail in hand; the message says the
// send was stopped, how many went and how many are left, and that 全送信
// sends the rest, which the next one does, each mail once.
TEST_F(SendWindow, ASendStoppedByEscSaysSoAndTheNextSendAllSendsTheRest) {
    startSmtp();
    ordersTemplate(10);
    frmSendMail& w = open();
    choose(w, QStringLiteral("注文"));
    ASSERT_EQ(w.model().rowCount(), 10);
    // The operator presses Esc once the server has the sixth mail.
    std::function<void()> escAfterTheSixth = [&] {
        if (smtp.received().size() >= 6)
            QTest::keyClick(w.cmdSend, Qt::Key_Escape);
        else
            pui.onPump = escAfterTheSixth;
    };
    pui.onPump = escAfterTheSixth;
    QTest::mouseClick(w.cmdSend, Qt::LeftButton);
    ASSERT_EQ(smtp.received().size(), 6u);
    ASSERT_FALSE(pui.messages.empty());
    EXPECT_EQ(lastMessage(),
              "送信を中止しました。\r\n6件のメールを送信しました。\r\n"
              "4件のメールを送信できませんでした。\r\n"
              "そのうち4件は、中止したため、送信していません。次の「全送信」で送信します。");
    EXPECT_EQ(pui.messages.back().icon, Icon::Exclamation);
    EXPECT_EQ(w.model().rowCount(), 4);

    pui.onPump = nullptr;
    QTest::mouseClick(w.cmdSend, Qt::LeftButton);
    EXPECT_EQ(lastMessage(), "4件のメールを送信しました。");
    const std::map<std::string, int> mailed = mailsPerAddress();
    EXPECT_EQ(mailed.size(), 10u);
    for (const auto& [to, times] : mailed) EXPECT_EQ(times, 1) << to;
}

TEST_F(SendWindow, SendCommandsRefuseWithTheirMessages) {
    frmSendMail* w = &open();
    w->cmdSend_Click();
    EXPECT_EQ(lastMessage(), "有効なテンプレートIDがありません。");
    w->cmdClose_Click();
    QApplication::processEvents();

    const std::string path = tableTemplate();
    w = &open();
    w->cmdSelect_Click();
    EXPECT_EQ(lastMessage(), "テンプレートIDを選択してください。");

    choose(*w, QStringLiteral("お礼"));
    w->cmdNoAll_Click();
    w->cmdSelect_Click();
    EXPECT_EQ(lastMessage(), "送信対象を選択して下さい。");

    main.bytMailCheck = 1;
    w->cmdSend_Click();
    EXPECT_EQ(lastMessage(),
              "新着メールをチェック中です。\r\nチェックが終了してから送信してください。");
    main.bytMailCheck = 0;

    // A disabled account answered No sends nothing and reports 0.
    gDB.execute("UPDATE [ACCOUNT] SET [ENABLED] = 0");
    w->cmdAll_Click();
    pui.answers = {kNo};
    w->cmdSend_Click();
    EXPECT_EQ(pui.messages[pui.messages.size() - 2].text,
              "ｱｶｳﾝﾄ：_main が有効になっていません。\r\n送信しますか？");
    EXPECT_EQ(lastMessage(), "0件のメールを送信しました。");
    EXPECT_EQ(w->model().rowCount(), 3);

    fs::remove(path);
    w->cmdSend_Click();
    EXPECT_EQ(lastMessage(), "データベースファイルまたはCSVファイルが見つかりません。");
}

TEST_F(SendWindow, ExitStopsOnAnUnsentTemplateAndOpensTheSendWindowOnIt) {
    const std::string csv =
        test::writeCsvLines(dir, "list.csv", {"mail,name", "a@example.jp,青木"});
    auto c = sourceTemplate("案内", kSourceCsv, csv, "", "1");
    c.NOTSENT = 1;
    addTemplate(c);
    tableTemplate("お礼");
    gDB.execute("UPDATE [SENDTMPL] SET [NOTSENT] = 1 WHERE [TEMPLATE_ID] = 'お礼'");
    home.writeIni("[Orvex4]\r\nDBPath=" + dbPath + "\r\nSendBox=" + box + "\r\n");
    main.db = db::Database::open(dbPath);
    core::ui::attachMaintenance(main, &pui);
    struct NoFiles : core::FileDialog {
        std::string showSave(const core::FileDialogRequest&) override { return {}; }
        std::string showOpen(const core::FileDialogRequest&) override { return {}; }
    } files;
    attachSendWindows(main, main.db, pui, clock, files);

    // Yes to the CSV template brings the table template's question; No stays.
    pui.answers = {kYes, kNo};
    EXPECT_FALSE(main.close());
    EXPECT_TRUE(main.isVisible());
    std::vector<std::string> asked;
    for (const auto& m : pui.messages)
        if (m.question) asked.push_back(m.text);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], "未送信のテンプレート(お礼)があります。\r\n終了しますか？");
    frmSendMail* w = window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->cboTemplate_id()->currentText(), QStringLiteral("お礼"));
    EXPECT_EQ(w->model().rowCount(), 3);

    // Answered Yes, the client goes.
    pui.messages.clear();
    pui.answers = {kYes, kYes};
    EXPECT_TRUE(main.close());
    EXPECT_FALSE(main.db.isOpen());
    EXPECT_FALSE(fs::exists(box + "/sr_1.ovb"));
}

}  // namespace
}  // namespace orvx::sending::ui
