/*
 * Gives each window test a fresh settings home and database, adjusts the '_main' sending account
 * and adds two more, builds the source files, then creates the main window, attaches the template
 * editor to it, and shows it. The editor gets the fixture's database, scripted file dialog and
 * scripted interaction. Tests open the editor through the menu, reach its three pages through the
 * form accessors, and read saved rows back with stored(). The destructor drops the window before
 * it closes the database, so the editor never outlives the connection it was given.
 */
#pragma once
// The main window with the three pages of the merge template editor over a
// fresh database with two sending accounts, and the data sources the tests
// choose from (a database file with a table, a table without a key and a
// view; a CSV file; a workbook), for the offscreen window tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <deque>
#include <memory>

#include "core/rows.h"
#include "core/schema.h"
#include "core/ui/frm_orvex.h"
#include "core/ui/qt_app.h"
#include "platform/workbook/workbook.h"
#include "support/doubles.h"
#include "support/settings_home.h"
#include "template_editor/ui/frm_patern.h"
#include "template_editor/ui/frm_template.h"
#include "template_editor/ui/frm_template_option.h"
#include "template_editor/ui/template_editor_windows.h"

namespace orvx::template_editor::ui {

using core::ui::FormId;
using platform::db::Database;
using platform::db::Recordset;

// Answers the file dialogs from a queue ("" cancels) and keeps the requests.
struct ScriptedFileDialog : core::FileDialog {
    // Each entry answers one dialog call, taken from the front; once the queue is empty every call
    // gets no files.
    std::deque<std::vector<std::string>> answers;
    std::vector<core::FileDialogRequest> requests;
    // Save dialogs use the same queue and request log as open dialogs.
    std::string showSave(const core::FileDialogRequest& r) override { return showOpen(r); }
    std::string showOpen(const core::FileDialogRequest& r) override {
        const std::vector<std::string> a = showOpenMany(r);
        // A multi-file answer to a single-file dialog yields only its first path; an empty answer
        // yields "".
        return a.empty() ? std::string() : a.front();
    }
    std::vector<std::string> showOpenMany(const core::FileDialogRequest& r) override {
        requests.push_back(r);
        if (answers.empty()) return {};
        std::vector<std::string> a = answers.front();
        answers.pop_front();
        return a;
    }
};

struct TemplateEditorFixture : ::testing::Test {
    // Members are built in declaration order, so this comma expression runs qtApp() before the
    // settings home, the database or any widget exists; it only stores true.
    bool appReady = (test::qtApp(), true);
    test::SettingsHome home;
    Database db;
    ScriptedInteraction ui;
    ScriptedFileDialog files;
    std::unique_ptr<core::ui::frmOrvex> main;
    std::string sourceDb, csvPath, bookPath;

    TemplateEditorFixture() {
        // The UPDATE changes only a '_main' row that the newly created file already holds.
        core::createDatabaseFile(home.dir().file("orvx.db"));
        db = Database::open(home.dir().file("orvx.db"));
        db.execute(
            "UPDATE ACCOUNT SET SMTP_SERVER = 'smtp.example.jp', SIMEI = '山田商店', "
            "SENDMAIL_ID = 'shop@example.jp' WHERE ACCOUNT_ID = '_main'");
        db.execute(
            "INSERT INTO ACCOUNT (ACCOUNT_ID, ENABLED, MODE, SMTP_SERVER, SIMEI, SENDMAIL_ID) "
            "VALUES ('Sub', 1, 2, 'smtp.example.jp', 'The \"Sub\"', 'sub@example.jp'), "
            "('ReceiveOnly', 1, 1, 'smtp.example.jp', '', 'r@example.jp')");
        makeSources();
        main = std::make_unique<core::ui::frmOrvex>();
        // The editor holds db, files and ui, which stay alive until the destructor has reset main.
        attachTemplateEditor(*main, db, files, ui);
        main->resize(1100, 900);
        main->show();
    }
    ~TemplateEditorFixture() override {
        main.reset();
        db.close();
    }

    void makeSources() {
        sourceDb = home.dir().file("顧客.db");
        Database src = Database::create(sourceDb);
        src.execute(
            "CREATE TABLE 顧客 (ID LONG PRIMARY KEY, 氏名 TEXT(50), MAIL TEXT(255), 金額 DOUBLE, "
            "会員 YESNO, 送信済 TEXT(10))");
        src.execute("CREATE TABLE ログ (日時 DATETIME, MAIL TEXT(255))");
        // The view lists only rows where 会員 is nonzero.
        src.execute("CREATE VIEW 会員一覧 AS SELECT 氏名, MAIL FROM 顧客 WHERE 会員 <> 0");
        src.close();
        // 氏名,mail,金額,地域,送信済 in code page 932.
        csvPath = home.dir().write("宛先.csv",
                                   "\x8e\x81\x96\xbc,mail,\x8b\xe0\x8a\x7a,\x92\x6e\x88\xe6,"
                                   "\x91\x97\x90\x4d\x8d\xcf\r\n"
                                   "a,a@x.jp,1,b,\r\n");
        bookPath = home.dir().file("宛先.xlsx");
        platform::workbook::Workbook book;
        book.create(bookPath);
        book.setCurrentSheetName("名簿");
        const char* titles[] = {"氏名", "mail", "金額", "地域", "送信済"};
        // setCellText takes the column first and the row second, so this loop fills row 0 across
        // five columns.
        for (int c = 0; c < 5; ++c) book.setCellText(c, 0, titles[c]);
        // Fills column 1 for rows 1 to 119, giving 119 data rows with every other cell empty.
        for (int r = 1; r < 120; ++r) book.setCellText(1, r, "m" + std::to_string(r) + "@x.jp");
        book.close();
    }

    frmPatern* open() {
        // Opens the editor through the main window's menu handler and returns its pattern page.
        main->lblMenu_Click(3);
        return pattern();
    }
    // dynamic_cast gives nullptr when the form is missing or has another type.
    frmPatern* pattern() { return dynamic_cast<frmPatern*>(main->form(FormId::Patern)); }
    frmTemplate* text() { return dynamic_cast<frmTemplate*>(main->form(FormId::Template)); }
    frmTemplate_option* option() {
        return dynamic_cast<frmTemplate_option*>(main->form(FormId::TemplateOption));
    }
    // The text page brought up by the page bar in the active main window,
    // with the focus in one of its boxes; nullptr (a failure noted) when it
    // does not come up so.
    template <class Box>
    frmTemplate* textPageWithFocusIn(Box* frmTemplate::*box) {
        main->vsbScroll->setValue(1);
        frmTemplate* t = text();
        // EXPECT notes a failure but does not stop the test, so the next line returns nullptr
        // instead of going on with the wrong page.
        EXPECT_EQ(main->activeForm(), t);
        if (!t || main->activeForm() != t) return nullptr;
        main->activateWindow();
        (t->*box)->setFocus();
        // Runs pending events so the focus change has taken effect before focusWidget() is
        // checked.
        QTest::qWait(0);
        EXPECT_EQ(QApplication::focusWidget(), t->*box);
        return QApplication::focusWidget() == t->*box ? t : nullptr;
    }
    bool editorOpen() const {
        // Each of the three flags must be exactly 1; a mix of open and closed pages makes both
        // editorOpen and editorClosed return false.
        return core::ui::bytFormOpen[static_cast<int>(FormId::Patern)] == 1 &&
               core::ui::bytFormOpen[static_cast<int>(FormId::Template)] == 1 &&
               core::ui::bytFormOpen[static_cast<int>(FormId::TemplateOption)] == 1;
    }
    bool editorClosed() const {
        return core::ui::bytFormOpen[static_cast<int>(FormId::Patern)] == 0 &&
               core::ui::bytFormOpen[static_cast<int>(FormId::Template)] == 0 &&
               core::ui::bytFormOpen[static_cast<int>(FormId::TemplateOption)] == 0;
    }

    void addTemplate(const core::SendTmplRow& row) {
        // WHERE 0 opens an empty recordset with the table's columns, used only to add the new row.
        Recordset rs = db.openRecordset("SELECT * FROM SENDTMPL WHERE 0");
        rs.addNew();
        core::writeRow(rs, row);
        rs.update();
    }
    // Tests change single fields of this row to build other cases.
    static core::SendTmplRow csvTemplate(const std::string& id, const std::string& path) {
        core::SendTmplRow r;
        r.TEMPLATE_ID = id;
        r.ENABLED = 1;
        r.DB_OR_CSV = 2;
        r.SEND_DATA = path;
        r.CSV_TOUT = 1;
        r.TO_ITEM = "2";
        r.EXTR_ITEM = "4";
        r.EXTR_OPE = "=";
        r.EXTR_DATA = "東京";
        r.EXTR_TYPE = 1;
        r.SUBJECT = "ご案内";
        r.BODY = "<@氏名@>様\r\nこんにちは";
        r.ACCOUNT_ID = "_main";
        return r;
    }
    std::string stored(const std::string& id, const std::string& column) {
        Recordset rs = db.openRecordset("SELECT * FROM SENDTMPL WHERE TEMPLATE_ID = ?1", {id});
        return rs.eof() ? "<none>" : rs.text(column);
    }
    std::vector<std::string> texts() const { return ui.texts(); }
    static std::vector<std::string> entries(const QComboBox* c) {
        std::vector<std::string> out;
        // Keeps the list order, so a comparison checks both the entries and their positions.
        for (int i = 0; i < c->count(); ++i) out.push_back(c->itemText(i).toStdString());
        return out;
    }
};

}  // namespace orvx::template_editor::ui
