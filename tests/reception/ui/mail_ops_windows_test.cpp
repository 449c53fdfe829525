/*
 * Tests the mail-delete dialog, the dialog that saves several attachments, and the commands of the
 * received-mail window, using a real database file, a settings home and a temporary folder. Each
 * fixture builds its widgets directly and passes them a ScriptedInteraction, which records every
 * message and supplies scripted answers, so no dialog waits for a person. MailWindow also replaces
 * the command object's modal run, file dialog, shell open and printer hooks with lambdas that
 * record what they were given. Tests drive widgets through click handlers or simulated mouse and
 * key events. They then check the stored setting, the remaining MAILDATA rows, the attachment
 * files and the messages shown.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "core/schema.h"
#include "core/settings.h"
#include "base/text.h"
#include "core/ui/frm_orvex.h"
#include "core/ui/qt_app.h"
#include "reception/ui/frm_get_mail.h"
#include "reception/ui/frm_mail_delete.h"
#include "reception/ui/frm_save_file.h"
#include "reception/ui/frm_warning.h"
#include "reception/ui/mail_list_model.h"
#include "reception/ui/mail_ops_commands.h"
#include "support/settings_home.h"
#include "support/temp_dir.h"
#include "support/doubles.h"

namespace orvx::reception::ui {
namespace {

namespace db = platform::db;
namespace fs = std::filesystem;

// --- the delete dialog ---------------------------------------------------

struct DeleteDialog : ::testing::Test {
    // The comma expression makes sure the Qt application exists before any later member or widget
    // is built, so this member has to stay first.
    bool appReady = (test::qtApp(), true);
    test::SettingsHome home;
    // Holds each message shown, in order, in messages, and takes replies to questions from
    // answers.
    ScriptedInteraction ui;
};

// The table shows how the stored AutoDelete value reads back. "A30" ticks the auto box with 30
// days, a plain number leaves the box unticked and shows that number, and "0" shows 14 days. In
// every case the first option opens checked, with the constructor's prefix in front of its label,
// and the auto-delete frame stays disabled.
TEST_F(DeleteDialog, LoadsTheStoredRule) {
    struct Case {
        const char* value;
        bool checked;
        const char* days;
    } cases[] = {{"A30", true, "30"}, {"14", false, "14"}, {"7", false, "7"}, {"0", false, "14"}};
    for (const auto& c : cases) {
        core::S_SaveSetting(core::SettingKind::AutoDelete, c.value);
        // Built after the save, so the dialog reads the value that was just stored.
        frmMailDelete d(QStringLiteral("3行目"), ui);
        EXPECT_EQ(d.chkAuto_delete->isChecked(), c.checked) << c.value;
        EXPECT_EQ(d.txtInterval->text().toStdString(), c.days) << c.value;
        EXPECT_TRUE(d.optDel_mode[0]->isChecked());
        EXPECT_EQ(d.optDel_mode[0]->text(), QStringLiteral("3行目削除"));
        EXPECT_FALSE(d.fraAuto_delete->isEnabled());
    }
}

// Choosing the third option enables the frame. Typed text keeps only its digits. An empty count is
// refused with a message, and the dialog stays open. A valid count with the box ticked is stored
// with an "A" prefix.
TEST_F(DeleteDialog, DaysAreDigitsOnlyAndZeroIsRefused) {
    frmMailDelete d(QStringLiteral("選択行"), ui);
    d.show();
    d.optDel_mode[2]->setChecked(true);
    EXPECT_TRUE(d.fraAuto_delete->isEnabled());
    d.txtInterval->clear();
    // Sends each character as its own key event, so "a1b2-" reaches the box as five presses and
    // only the digits 1 and 2 are kept.
    QTest::keyClicks(d.txtInterval, "a1b2-");
    EXPECT_EQ(d.txtInterval->text(), QStringLiteral("12"));

    d.txtInterval->setText(QStringLiteral(""));
    d.cmdOk_Click();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "指定日数を入力して下さい。");
    EXPECT_EQ(ui.messages[0].title, "受信ﾒｰﾙ削除");
    // 9 is what bytDel_mode holds when the dialog ends without a choice; the cancel case in
    // OtherChoicesLeaveTheRuleAlone gives the same value.
    EXPECT_EQ(d.bytDel_mode, 9);
    EXPECT_EQ(d.result(), 0);

    d.txtInterval->setText(QStringLiteral("007"));
    d.chkAuto_delete->setChecked(true);
    d.cmdOk_Click();
    EXPECT_EQ(d.bytDel_mode, 2);
    // "007" is stored as "A7": leading zeros are dropped and the A records the ticked box, the
    // same form LoadsTheStoredRule reads back as ticked.
    EXPECT_EQ(core::F_GetSetting(core::SettingKind::AutoDelete, "0"), "A7");
}

TEST_F(DeleteDialog, AVeryLargeDayCountStaysLarge) {
    // More days than any mail is old: the stored rule must keep that size,
    // never turn into a small or negative count that deletes recent mail.
    frmMailDelete d(QStringLiteral("選択行"), ui);
    d.optDel_mode[2]->setChecked(true);
    // Twenty digits, about 1e20. The checks below use 1e19, which is above the largest signed
    // 64-bit value (about 9.2e18), so a count that passed through a signed 64-bit or narrower
    // integer would fail them.
    d.txtInterval->setText(QStringLiteral("99999999999999999999"));
    d.cmdOk_Click();
    EXPECT_EQ(d.bytDel_mode, 2);
    const std::string stored = core::F_GetSetting(core::SettingKind::AutoDelete, "0");
    EXPECT_GT(orvx::val(stored), 1e19) << stored;
    // The box also keeps the full digit string after OK.
    EXPECT_GT(orvx::val(d.txtInterval->text().toStdString()), 1e19);
}

// The second option ends with bytDel_mode 1 and cancel ends with 9. Neither rewrites the stored
// rule.
TEST_F(DeleteDialog, OtherChoicesLeaveTheRuleAlone) {
    // Seeded first, so any write by either dialog would show up as a changed value.
    core::S_SaveSetting(core::SettingKind::AutoDelete, "A30");
    {
        frmMailDelete d(QStringLiteral("選択行"), ui);
        d.optDel_mode[1]->setChecked(true);
        d.cmdOk_Click();
        EXPECT_EQ(d.bytDel_mode, 1);
    }
    {
        frmMailDelete d(QStringLiteral("選択行"), ui);
        d.optDel_mode[2]->setChecked(true);
        d.cmdCancel_Click();
        EXPECT_EQ(d.bytDel_mode, 9);
    }
    EXPECT_EQ(core::F_GetSetting(core::SettingKind::AutoDelete, "0"), "A30");
}

// --- saving several attachments ------------------------------------------------

struct SaveWindow : ::testing::Test {
    bool appReady = (test::qtApp(), true);
    test::SettingsHome home;
    test::TempDir dir;
    // The folder holding stored attachment files; target is where the test saves copies.
    std::string folder = dir.file("attach");
    std::string target = dir.file("target");
    ScriptedInteraction ui;
    // Stored path and display name pairs, all joined by ';', in the form the dialog's constructor
    // parses.
    std::string list;
    SaveWindow() {
        fs::create_directories(folder);
        fs::create_directories(target);
        // dir.write returns the path it wrote, so each pair is real file;name. The second name
        // starts with "../", and the test expects it to land in the target as plain b.pdf.
        list = dir.write("attach/1", "one") + ";a.pdf;" + dir.write("attach/2", "two") +
               ";../b.pdf;" + dir.write("attach/3", "three") + ";c.txt";
    }
};

// a.pdf and b.pdf already exist in the target. One save click asks one overwrite question, not one
// per file: answering No copies nothing and keeps the dialog open, and Yes copies all three
// selected names and accepts.
TEST_F(SaveWindow, SavesEverySelectedNameAfterOneQuestion) {
    dir.write("target/a.pdf", "old");
    dir.write("target/b.pdf", "old");
    frmSaveFile w(list, folder, ui);
    // All three names are listed and all start selected.
    ASSERT_EQ(w.lstFileName->count(), 3);
    EXPECT_EQ(w.lstFileName->selectedItems().size(), 3);
    w.txtPath->setText(QString::fromStdString(target));

    // The scripted reply to the single overwrite question this click asks.
    ui.answers = {kNo};
    w.cmdSave_Click();
    EXPECT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(test::readFile(target + "/a.pdf"), "old");
    EXPECT_EQ(w.result(), 0);

    ui.answers = {kYes};
    w.cmdSave_Click();
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[1].text, "既にﾌｧｲﾙが存在します。上書きしますか？");
    EXPECT_EQ(test::readFile(target + "/a.pdf"), "one");
    EXPECT_EQ(test::readFile(target + "/b.pdf"), "two");  // the safe base name
    EXPECT_EQ(test::readFile(target + "/c.txt"), "three");
    // The parent of target, where "../b.pdf" would land if the name were used as given.
    EXPECT_FALSE(fs::exists(dir.file("b.pdf")));
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

// A folder made only of blanks counts as empty and is refused with a critical message. With no
// names selected, or with an empty list, the save still accepts and copies nothing.
TEST_F(SaveWindow, EmptyFolderIsRefusedAndNothingSelectedCopiesNothing) {
    frmSaveFile w(list, folder, ui);
    // A full-width space followed by an ASCII space: both kinds of blank are treated as empty.
    w.txtPath->setText(QStringLiteral("　 "));
    w.cmdSave_Click();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "保存先を指定して下さい。");
    EXPECT_EQ(ui.messages[0].icon, Icon::Critical);

    w.txtPath->setText(QString::fromStdString(target));
    w.lstFileName->clearSelection();
    w.cmdSave_Click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_TRUE(fs::is_empty(target));

    frmSaveFile none("", folder, ui);  // a mail without attachments
    none.txtPath->setText(QString::fromStdString(target));
    none.cmdSave_Click();
    EXPECT_EQ(none.result(), QDialog::Accepted);
}

// The start folder is HOME/Desktop when that folder exists, else HOME. The path box must be at
// least as wide as a long sample path drawn in the box's own font.
TEST_F(SaveWindow, StartsOnTheDesktopElseTheHomeFolderInABoxWideEnoughForAPath) {
    const std::string homeDir = dir.file("home");
    fs::create_directories(homeDir);
    // HOME points at a folder made here, so the start folder depends only on what this test
    // creates.
    test::ScopedEnv homeEnv("HOME", homeDir);
    {
        frmSaveFile w(list, folder, ui);
        EXPECT_EQ(w.txtPath->text().toStdString(), homeDir);  // no desktop folder
        // Shown so the layout gives the box its real width before it is measured.
        w.show();
        const QString path = QStringLiteral("/home/operator/ドキュメント/受注/添付ファイル/2026");
        EXPECT_GE(w.txtPath->width(), w.txtPath->fontMetrics().horizontalAdvance(path));
    }
    fs::create_directories(homeDir + "/Desktop");
    frmSaveFile w(list, folder, ui);
    EXPECT_EQ(w.txtPath->text().toStdString(), homeDir + "/Desktop");
}

// --- the commands on the received-mail window ------------------------------------

class FakeFileDialog : public core::FileDialog {
  public:
    std::string answer;
    core::FileDialogRequest asked;
    std::string showSave(const core::FileDialogRequest& r) override {
        asked = r;
        return answer;
    }
    std::string showOpen(const core::FileDialogRequest&) override { return ""; }
};

// Builds a database with five mails, each with two attachment files, and opens frmGetMail and a
// MailOpsCommands over it. Every hook on the commands is swapped for a recorder. Members are built
// in declaration order, so the app, settings, folder and clock exist before the main window and
// the constructor run.
struct MailWindow : ::testing::Test {
    bool appReady = (test::qtApp(), true);
    test::SettingsHome home;
    test::TempDir dir;
    std::string folder = dir.file("attach");
    db::Database database;
    ScriptedInteraction ui;
    // A fixed time, so age-based deletion measures days from the same point on every run.
    FakeClock clock{fromLocal(2026, 3, 31, 9)};
    core::ui::frmOrvex main;
    // Created in the constructor after the rows are inserted, so its first listing already holds
    // all five mails.
    std::unique_ptr<frmGetMail> w;
    std::shared_ptr<MailOpsCommands> commands;
    std::shared_ptr<FakeFileDialog> files = std::make_shared<FakeFileDialog>();
    std::vector<std::string> opened;
    std::function<void(QDialog&)> onDialog;
    int dialogs = 0;

    MailWindow() {
        fs::create_directories(folder);
        // The attachment folder is stored before the window and commands are built. Files outside
        // it are refused by S_SaveAttach, as OneAttachmentIsOpenedOrSaved shows.
        core::S_SaveSetting(core::SettingKind::AttachPath, folder);
        core::createDatabaseFile(dir.file("orvx.db"));
        database = db::Database::open(dir.file("orvx.db"));
        // Five mails, the newest first in the list: 50, 40, 30, 20, 10.
        for (int i = 1; i <= 5; ++i) add(std::to_string(i * 10), 20260301 + i);
        // The window and the command object share the same main window, database, interaction and
        // clock.
        w = std::make_unique<frmGetMail>(main, database, ui, clock);
        commands = std::make_shared<MailOpsCommands>(main, database, ui, clock);
        commands->execDialog = [this](QDialog& d) {
            ++dialogs;
            if (onDialog) onDialog(d);
        };
        commands->fileDialog = files;
        // Records each path handed to the shell and returns a fixed value without opening
        // anything.
        commands->shellOpen = [this](const std::string& p) {
            opened.push_back(p);
            return 42;
        };
        w->commands = commands;
    }
    // For id "50" this writes attach/50a and attach/50b, holding "50a" and "50b". It then inserts
    // a mail with MESS_ID "<50@x>", subject "件名50", receive time ending ":50", and ATTACH set to
    // "path50a;a.pdf;path50b;b.pdf". The receive seconds set the list order.
    void add(const std::string& id, long dl) {
        const std::string a = dir.write("attach/" + id + "a", id + "a");
        const std::string b = dir.write("attach/" + id + "b", id + "b");
        database.execute(
            "INSERT INTO MAILDATA (RECV_DATE, FROM_NAME, TO_NAME, SUBJECT, BODY, MESS_ID, MAIL_ID, "
            "JRNL_FLG, ATTACH, DL_DATE) VALUES (?1, ?2, 'shop@example.jp', ?3, 'body', ?4, 'm', 0, "
            "?5, ?6)",
            {db::Value("2026-03-01 10:00:" + id), db::Value("O'Neil <" + id + "@x>"),
             db::Value("件名" + id), db::Value("<" + id + "@x>"),
             db::Value(a + ";a.pdf;" + b + ";b.pdf"), db::Value(dl)});
    }
    // Every MESS_ID sorted as text, so checks do not depend on list order; "<10@x>" sorts first.
    std::vector<std::string> ids() {
        std::vector<std::string> out;
        db::Recordset rs = database.openRecordset("SELECT MESS_ID FROM MAILDATA ORDER BY MESS_ID");
        for (; !rs.eof(); rs.moveNext()) out.push_back(rs.text("MESS_ID"));
        return out;
    }
    // Rows here count from 1. Each sprMail_Click adds its row to the selection, so select({2, 5})
    // picks the 2nd and 5th listed mails, 40 and 10.
    void select(std::initializer_list<int> rows) {
        w->sprMail->clearSelection();
        for (int r : rows) w->sprMail_Click(1, r);
    }
    // Makes the next delete dialog pick this option and press OK: 0 deletes the selected rows, 1
    // deletes all mails, and 2 deletes by age, as the tests below use them.
    void choose(int option) {
        onDialog = [option](QDialog& d) {
            auto& del = dynamic_cast<frmMailDelete&>(d);
            del.optDel_mode[option]->setChecked(true);
            del.cmdOk_Click();
        };
    }
    // Ten mails listed, the newest first: 50, 40, 30, 20, 15, 14, 13, 12,
    // 11, 10; the first one shown.
    void listTenMails() {
        database.execute("DELETE FROM MAILDATA");
        for (int i = 1; i <= 5; ++i) add(std::to_string(i * 10), 20260301 + i);
        for (int i = 11; i <= 15; ++i) add(std::to_string(i), 20260310);
        // The list is redisplayed after the rows change, and clicking the first row makes it the
        // shown mail.
        w->S_Display_Mail();
        w->sprMail_Click(1, 1);
        ASSERT_EQ(w->model().rowCount(), 10);
    }
    // Row counts from 0. visualRect is in viewport coordinates, which is where the mouse events
    // below are sent.
    QPoint cellCentre(int row) {
        return w->sprMail->visualRect(w->model().index(row, 1)).center();
    }
    // selectedRows lists only rows whose every column is selected. Sorting makes the result
    // comparable, since selection order is not row order.
    std::vector<int> highlightedRows() {
        std::vector<int> rows;
        for (const QModelIndex& i : w->sprMail->selectionModel()->selectedRows())
            rows.push_back(i.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // 削除 → 選択行削除 removes the mails of these rows and no other.
    void deleteRemovesOnly(const std::vector<int>& rows) {
        std::vector<std::string> kept = ids();
        for (int r : rows) {
            const auto it = std::find(kept.begin(), kept.end(), w->model().row(r).key.messId);
            ASSERT_NE(it, kept.end());
            kept.erase(it);
        }
        choose(0);
        QTest::mouseClick(w->cmdRowDelete, Qt::LeftButton);
        EXPECT_EQ(ids(), kept);
    }
};

// In the list 50, 40, 30, 20, 10, rows 2 and 5 hold mails 40 and 10. Only they and their four
// files go, and one delete dialog is opened.
TEST_F(MailWindow, DeletingRowsTwoAndFiveRemovesExactlyThoseMailsAndFiles) {
    select({2, 5});
    // Clicking row 5 again makes it the active row while row 2 stays selected.
    w->sprMail_Click(1, 5);  // the active row
    choose(0);
    commands->cmdRowDelete_Click(*w);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(ids(), (std::vector<std::string>{"<20@x>", "<30@x>", "<50@x>"}));
    for (const char* gone : {"40a", "40b", "10a", "10b"})
        EXPECT_FALSE(fs::exists(folder + "/" + gone)) << gone;
    for (const char* kept : {"50a", "30b", "20a"})
        EXPECT_TRUE(fs::exists(folder + "/" + kept)) << kept;
    ASSERT_EQ(w->model().rowCount(), 3);
    // Row 5 is gone: the last row is shown.
    EXPECT_EQ(w->shownMail().messId, "<20@x>");
    EXPECT_EQ(w->bytUpdate, 0);
}

// After a drag over rows 3 to 7, a key that moves the current row (with or
// without Ctrl) leaves one mail shown, highlighted and deleted by
// 削除 → 選択行削除: the mail the current row moved to.
TEST_F(MailWindow, AKeyAfterADragSelectsTheRowItMovesToAndDeleteRemovesOnlyThatMail) {
    // Tall enough for all ten rows to fit, which the drag needs; the ASSERT below checks the
    // target cell is visible.
    w->resize(820, 900);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    // After the drag the current row is 6 (from 0), so Up reaches 5 and Down reaches 7. The Home,
    // End and Page keys reach the first or last row.
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int row;  // the row moved to, from 0
    } cases[] = {
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, 0},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, 9},
        {"PageUp", Qt::Key_PageUp, Qt::NoModifier, 0},
        {"PageDown", Qt::Key_PageDown, Qt::NoModifier, 9},
        {"Ctrl+PageUp", Qt::Key_PageUp, Qt::ControlModifier, 0},
        {"Ctrl+PageDown", Qt::Key_PageDown, Qt::ControlModifier, 9},
        {"Up", Qt::Key_Up, Qt::NoModifier, 5},
        {"Down", Qt::Key_Down, Qt::NoModifier, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        listTenMails();
        // Mouse events for the cells go to the viewport, not to the table widget itself.
        QWidget* cells = w->sprMail->viewport();
        const QPoint from = cellCentre(2);
        const QPoint to = cellCentre(6);
        ASSERT_TRUE(cells->rect().contains(to));
        QTest::mousePress(cells, Qt::LeftButton, {}, from);
        // A move halfway through, so the drag passes over the middle rows as a real drag would.
        QTest::mouseMove(cells, (from + to) / 2);
        QTest::mouseMove(cells, to);
        QTest::mouseRelease(cells, Qt::LeftButton, {}, to);
        // Rows 2 to 6 from 0 are five rows.
        ASSERT_EQ(w->S_GetMultiSelItem().size(), 5u) << "the drag selects rows 3 to 7";

        w->sprMail->setFocus();
        QTest::keyClick(w->sprMail, c.key, c.modifiers);
        ASSERT_EQ(w->sprMail->currentIndex().row(), c.row);
        EXPECT_EQ(w->shownMail().messId, w->model().row(c.row).key.messId);
        EXPECT_EQ(highlightedRows(), std::vector<int>{c.row});
        // The selection must reduce to the reached row, not keep the dragged rows.
        deleteRemovesOnly({c.row});
    }
}

// From a clicked row, a moving key with Shift held (Ctrl or not) selects
// every row from the anchor (the row clicked, or moved to without Shift) to
// the row it reaches, and 削除 → 選択行削除 removes exactly those mails. A
// key without Shift selects only the row it reaches again. Home and End
// without Ctrl move within the row, so the rows stay.
TEST_F(MailWindow, ShiftWithAMovingKeyExtendsTheSelectionFromTheAnchor) {
    w->resize(820, 900);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    // ctrlShift combines both modifiers for the Ctrl+Shift Home and End cases.
    const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier,
                                ctrlShift = Qt::ShiftModifier | Qt::ControlModifier;
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Press shiftDown{Qt::Key_Down, shift}, shiftUp{Qt::Key_Up, shift};
    // clicked and current count from 0, and selected is the sorted highlight expected. For
    // example, in "Shift+Down three times, Shift+Up once" the anchor is 2 and the current row goes
    // 3, 4, 5, then back to 4, leaving 2 to 4. In "Down, then Shift+Down" the plain Down moves the
    // anchor to 3, so Shift+Down leaves {3, 4}.
    struct Case {
        const char* what;
        int clicked;  // the row clicked first, from 0
        std::vector<Press> keys;
        int current;  // the row the keys reach
        std::vector<int> selected;
    } cases[] = {
        {"Shift+Down three times", 2, {shiftDown, shiftDown, shiftDown}, 5, {2, 3, 4, 5}},
        {"Shift+Up twice", 6, {shiftUp, shiftUp}, 4, {4, 5, 6}},
        {"Shift+Down three times, Shift+Up once", 2, {shiftDown, shiftDown, shiftDown, shiftUp},
         4, {2, 3, 4}},
        {"Ctrl+Shift+End", 2, {{Qt::Key_End, ctrlShift}}, 9, {2, 3, 4, 5, 6, 7, 8, 9}},
        {"Ctrl+Shift+Home", 6, {{Qt::Key_Home, ctrlShift}}, 0, {0, 1, 2, 3, 4, 5, 6}},
        {"Shift+PageDown", 2, {{Qt::Key_PageDown, shift}}, 9, {2, 3, 4, 5, 6, 7, 8, 9}},
        {"Shift+PageUp", 6, {{Qt::Key_PageUp, shift}}, 0, {0, 1, 2, 3, 4, 5, 6}},
        {"Shift+Down twice, then Shift+End and Shift+Home",
         2,
         {shiftDown, shiftDown, {Qt::Key_End, shift}, {Qt::Key_Home, shift}},
         4,
         {2, 3, 4}},
        {"Down, then Shift+Down from the row moved to", 2, {{Qt::Key_Down, none}, shiftDown}, 4,
         {3, 4}},
        {"Ctrl+End, then Shift+Up from the last row", 2, {{Qt::Key_End, Qt::ControlModifier},
         shiftUp}, 8, {8, 9}},
        {"Shift+Down twice, then Up alone", 2, {shiftDown, shiftDown, {Qt::Key_Up, none}}, 3,
         {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        listTenMails();
        // A real click in the viewport sets both the current row and the anchor.
        QTest::mouseClick(w->sprMail->viewport(), Qt::LeftButton, {}, cellCentre(c.clicked));
        ASSERT_EQ(highlightedRows(), std::vector<int>{c.clicked});
        w->sprMail->setFocus();
        for (const Press& p : c.keys) QTest::keyClick(w->sprMail, p.key, p.modifiers);
        ASSERT_EQ(w->sprMail->currentIndex().row(), c.current);
        EXPECT_EQ(w->shownMail().messId, w->model().row(c.current).key.messId);
        EXPECT_EQ(highlightedRows(), c.selected);
        // The delete must remove exactly the highlighted mails.
        deleteRemovesOnly(c.selected);
    }

    // Shift with a click extends as well.
    listTenMails();
    QTest::mouseClick(w->sprMail->viewport(), Qt::LeftButton, {}, cellCentre(2));
    // Shift with the click extends from the anchor at row 2 to row 5.
    QTest::mouseClick(w->sprMail->viewport(), Qt::LeftButton, Qt::ShiftModifier, cellCentre(5));
    EXPECT_EQ(highlightedRows(), (std::vector<int>{2, 3, 4, 5}));
}

// With the third row selected, the first option's label begins with that row's prefix. Cancelling
// leaves bytDel_mode at 9 on the window and keeps all five mails.
TEST_F(MailWindow, OneRowPrefixAndCancel) {
    select({3});
    onDialog = [](QDialog& d) {
        auto& del = dynamic_cast<frmMailDelete&>(d);
        EXPECT_EQ(del.optDel_mode[0]->text(), QStringLiteral("3行目削除"));
        del.cmdCancel_Click();
    };
    commands->cmdRowDelete_Click(*w);
    EXPECT_EQ(w->bytDel_mode, 9);
    EXPECT_EQ(ids().size(), 5u);
}

TEST_F(MailWindow, DeletionIsRefusedDuringACheck) {
    // While the main window flags a running check, deletion is refused before any dialog opens.
    main.bytMailCheck = 1;
    select({1});
    commands->cmdRowDelete_Click(*w);
    EXPECT_EQ(dialogs, 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              "新着メールをチェック中です。\r\nチェックが終了してから削除してください。");
    EXPECT_EQ(ids().size(), 5u);
}

// The age option uses the box's start value of 14 days. Every mail except 50 has a download day
// more than two weeks before the fixed clock, so those four go along with their files. The stored
// rule becomes "14" without an A because the auto box is unticked. Then the delete-all option
// clears every mail and its listed files, but leaves a file that no ATTACH lists.
TEST_F(MailWindow, DeleteAllAndByAge) {
    select({1});
    choose(2);  // the box holds 14 days: the mails of Mar 2 to 5 are older than Mar 17
    // Moves mail 50's download day to one day before the fixed clock, inside the 14 days, so it
    // alone survives.
    database.execute("UPDATE MAILDATA SET DL_DATE = 20260330 WHERE MESS_ID = '<50@x>'");
    commands->cmdRowDelete_Click(*w);
    EXPECT_EQ(core::F_GetSetting(core::SettingKind::AutoDelete, "0"), "14");
    EXPECT_EQ(ids(), (std::vector<std::string>{"<50@x>"}));
    EXPECT_EQ(w->model().rowCount(), 1);
    EXPECT_FALSE(fs::exists(folder + "/10a"));  // files of mails deleted by age go too
    EXPECT_TRUE(fs::exists(folder + "/50a"));

    const std::string stranger = dir.write("attach/notes.txt", "keep");
    select({1});
    choose(1);
    commands->cmdRowDelete_Click(*w);
    EXPECT_TRUE(ids().empty());
    EXPECT_EQ(w->model().rowCount(), 0);
    EXPECT_FALSE(fs::exists(folder + "/50a"));
    EXPECT_TRUE(fs::exists(stranger));
}

// In the warning dialog the second option opens the file through the shell, and OK with the
// default option saves a copy. A stored path outside the attachment folder is refused either way,
// each refusal with its own message. Cancel in the warning does neither.
TEST_F(MailWindow, OneAttachmentIsOpenedOrSaved) {
    select({1});  // mail 50
    onDialog = [](QDialog& d) {
        auto& c = dynamic_cast<frmWarning&>(d);
        c.optMode[1]->setChecked(true);
        c.cmdOK_Click();
    };
    commands->S_SaveAttach(*w, "b.pdf");
    ASSERT_EQ(opened.size(), 1u);
    // The shell receives the canonical path of the stored file, not the display name.
    EXPECT_EQ(opened[0], fs::canonical(folder + "/50b").string());

    // OK without changing the option takes the save path.
    onDialog = [](QDialog& d) { dynamic_cast<frmWarning&>(d).cmdOK_Click(); };
    files->answer = dir.file("saved.pdf");
    commands->S_SaveAttach(*w, "a.pdf");
    EXPECT_EQ(files->asked.fileName, "a.pdf");
    EXPECT_TRUE(files->asked.overwritePrompt);
    EXPECT_EQ(test::readFile(dir.file("saved.pdf")), "50a");

    // A stored path outside the attachment folder is neither opened nor copied.
    const std::string secret = dir.write("secret", "s");
    // The mail now lists one attachment, x.txt, whose stored path is outside the attachment
    // folder.
    database.execute("UPDATE MAILDATA SET ATTACH = ?1 WHERE MESS_ID = '<50@x>'",
                     {db::Value(secret + ";x.txt")});
    files->answer = dir.file("leak.txt");
    commands->S_SaveAttach(*w, "x.txt");
    EXPECT_FALSE(fs::exists(dir.file("leak.txt")));
    onDialog = [](QDialog& d) {
        auto& c = dynamic_cast<frmWarning&>(d);
        c.optMode[1]->setChecked(true);
        c.cmdOK_Click();
    };
    commands->S_SaveAttach(*w, "x.txt");
    EXPECT_EQ(opened.size(), 1u);
    // Exactly one message for each refused action, in order: the save, then the open.
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].title, "添付ﾌｧｲﾙの保存") << "the refused save says so";
    EXPECT_EQ(ui.messages[1].title, "添付ﾌｧｲﾙ");

    // Cancel in the choice does nothing.
    onDialog = [](QDialog& d) { dynamic_cast<frmWarning&>(d).cmdCancel_Click(); };
    commands->S_SaveAttach(*w, "x.txt");
    EXPECT_EQ(opened.size(), 1u);
}

// When the stored file is missing, the save writes nothing and reports it. A cancelled file
// dialog, given as an empty answer, shows nothing.
TEST_F(MailWindow, SavingAnAttachmentWhoseFileIsGoneSaysSo) {
    select({1});  // mail 50
    fs::remove(folder + "/50a");
    onDialog = [](QDialog& d) { dynamic_cast<frmWarning&>(d).cmdOK_Click(); };
    files->answer = dir.file("saved.pdf");
    commands->S_SaveAttach(*w, "a.pdf");
    EXPECT_FALSE(fs::exists(dir.file("saved.pdf")));
    ASSERT_EQ(ui.messages.size(), 1u) << "a save that wrote nothing must not pass for done";
    EXPECT_EQ(ui.messages[0].title, "添付ﾌｧｲﾙの保存");
    EXPECT_NE(ui.messages[0].text.find("添付ﾌｧｲﾙが見つかりません"), std::string::npos);

    // Cancelling the save dialog stays quiet.
    files->answer = "";
    commands->S_SaveAttach(*w, "a.pdf");
    EXPECT_EQ(ui.messages.size(), 1u);
}

TEST_F(MailWindow, SaveAllListsTheMailsAttachments) {
    // The second row is mail 40, whose two attachments should be listed in stored order.
    select({2});
    int names = 0;
    onDialog = [&](QDialog& d) {
        auto& s = dynamic_cast<frmSaveFile&>(d);
        names = s.lstFileName->count();
        EXPECT_EQ(s.lstFileName->item(1)->text(), QStringLiteral("b.pdf"));
    };
    commands->S_SaveAll_Attach(*w);
    EXPECT_EQ(names, 2);
}

// With no printer there is only a message. A cancelled print dialog prints nothing. A confirmed
// one prints once, with a record built from mail 50 and no further message.
TEST_F(MailWindow, PrintingWithoutPrinterAndToPdf) {
    select({1});
    commands->printerExists = [] { return false; };
    commands->S_PrintMail(*w);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "プリンタが設定されていません。");

    commands->printerExists = [] { return true; };
    commands->showPrinter = [](QWidget*, QPrinter&) { return false; };
    PrintRecord printed;
    int prints = 0;
    commands->printOut = [&](QPrinter&, const PrintRecord& r) {
        printed = r;
        ++prints;
    };
    commands->S_PrintMail(*w);
    EXPECT_EQ(prints, 0);  // cancelled in the print dialog

    commands->showPrinter = [](QWidget*, QPrinter&) { return true; };
    commands->S_PrintMail(*w);
    ASSERT_EQ(prints, 1);
    EXPECT_EQ(printed.Subject, "件名50");
    // The stored receive time has its dashes turned into slashes.
    EXPECT_EQ(printed.Date, "2026/03/01 10:00:50");
    EXPECT_EQ(printed.Body, "body");
    // Only display names are listed, joined by "; ", without their stored paths.
    EXPECT_EQ(printed.Attached, "a.pdf; b.pdf");
    EXPECT_EQ(ui.messages.size(), 1u);
}

// The detail boxes follow the current row however it moves, and printing and
// saving act on the mail the boxes show: one mail, never the header of one
// with the body or attachments of another.
TEST_F(MailWindow, PrintAndSaveActOnTheShownMailWhereverTheCurrentRowMoved) {
    // Each body becomes "body" plus the mail's own MESS_ID, so a body from the wrong mail shows
    // up.
    database.execute("UPDATE MAILDATA SET BODY = 'body' || MESS_ID");
    w->S_Display_Mail();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    select({1});
    w->sprMail->setFocus();
    commands->printerExists = [] { return true; };
    commands->showPrinter = [](QWidget*, QPrinter&) { return true; };
    PrintRecord printed;
    commands->printOut = [&](QPrinter&, const PrintRecord& r) { printed = r; };
    onDialog = [](QDialog& d) { dynamic_cast<frmWarning&>(d).cmdOK_Click(); };  // save
    files->answer = dir.file("saved.pdf");

    // Each move names the mail expected afterwards. PageDown from the first row reaches the last,
    // mail 10. Ctrl+Home returns to 50. Setting the current index through the selection model
    // reaches row 2, mail 30. A click with row 0 must leave mail 30 shown.
    struct Move {
        const char* what;
        std::function<void()> move;
        const char* id;
    } moves[] = {
        {"PageDown", [&] { QTest::keyClick(w->sprMail, Qt::Key_PageDown); }, "10"},
        {"Ctrl+Home", [&] { QTest::keyClick(w->sprMail, Qt::Key_Home, Qt::ControlModifier); },
         "50"},
        {"drag to the third row",
         [&] {
             // Changes the current row and selection through the selection model alone, with no
             // call to the window's click handler.
             w->sprMail->selectionModel()->setCurrentIndex(
                 w->model().index(2, 0),
                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
         },
         "30"},
        {"header click", [&] { w->sprMail_Click(4, 0); }, "30"},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        m.move();
        const std::string subject = std::string("件名") + m.id;
        const int current = w->sprMail->currentIndex().row();
        // The list cell, the subject box (txtMail_data[4]) and the body box must all describe the
        // current row's mail.
        EXPECT_EQ(w->model().text(current, 4).toStdString(), subject);
        EXPECT_EQ(w->txtMail_data[4]->text().toStdString(), subject);
        EXPECT_EQ(w->txtBody->toPlainText().toStdString(), std::string("body<") + m.id + "@x>");

        commands->S_PrintMail(*w);
        EXPECT_EQ(printed.Subject, subject);
        EXPECT_EQ(printed.Body, std::string("body<") + m.id + "@x>");
        // The saved copy's contents name the mail it came from, for example "10a" after PageDown.
        commands->S_SaveAttach(*w, "a.pdf");
        EXPECT_EQ(test::readFile(dir.file("saved.pdf")), std::string(m.id) + "a");
    }

    // A long subject or sender shows its beginning.
    const std::string longText(200, 'x');
    database.execute("UPDATE MAILDATA SET SUBJECT = ?1, FROM_NAME = ?2",
                     {db::Value("始" + longText), db::Value("始" + longText + " <a@x>")});
    w->S_Display_Mail();
    w->sprMail_Click(1, 2);
    EXPECT_EQ(w->txtMail_data[4]->cursorPosition(), 0);
    // txtMail_data[2] is the box that shows the sender.
    EXPECT_EQ(w->txtMail_data[2]->cursorPosition(), 0);
}

}  // namespace
}  // namespace orvx::reception::ui
