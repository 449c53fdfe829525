/*
 * Each test gets a fresh database file under its own settings home and a shown main window with
 * two registered form factories. The factories build the forms only when they are opened, and they
 * wire in the scripted message answers, the file-dialog queue and the new-name queue. Helpers seed
 * SIWAKE, FIELD and MAILDATA rows straight into the database and read stored values back, so a
 * test can seed data, drive the forms and then check what was stored. Members are built in
 * declaration order, so test::qtApp() runs before any widget is made. The destructor drops the
 * window before it closes the database.
 */
#pragma once
// The main window with the two pages of the format editor over a fresh
// database, for the offscreen window tests.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <deque>
#include <memory>

#include "core/rows.h"
#include "core/schema.h"
#include "core/ui/frm_orvex.h"
#include "core/ui/qt_app.h"
#include "format_editor/ui/frm_field.h"
#include "format_editor/ui/frm_siwake.h"
#include "support/doubles.h"
#include "support/settings_home.h"

namespace orvx::format_editor::ui {

using core::ui::FormId;
using platform::db::Database;
using platform::db::Recordset;

// Answers the file dialogs from a queue ("" cancels) and keeps the requests.
struct ScriptedFileDialog : core::FileDialog {
    // Answers are taken from the front. An empty string is returned as the dialog's answer, which
    // the editor treats as a cancel.
    std::deque<std::string> answers;
    // Each request is recorded even when no answer is queued, so tests can check its filter, title
    // and fileMustExist.
    std::vector<core::FileDialogRequest> requests;
    std::string showSave(const core::FileDialogRequest& r) override { return answer(r); }
    std::string showOpen(const core::FileDialogRequest& r) override { return answer(r); }
    // Save and open share this one queue, so the answers are consumed in call order whichever
    // dialog asks. An empty queue returns an empty string, the same as a queued cancel.
    std::string answer(const core::FileDialogRequest& r) {
        requests.push_back(r);
        if (answers.empty()) return {};
        std::string a = answers.front();
        answers.pop_front();
        return a;
    }
};

struct EditorFixture : ::testing::Test {
    // This is declared first so the comma expression calls test::qtApp() before the home, the
    // database or the window is built. The stored value is always true.
    bool appReady = (test::qtApp(), true);
    test::SettingsHome home;
    Database db;
    ScriptedInteraction ui;
    ScriptedFileDialog files;
    // std::nullopt means the box was dismissed. An empty queue also answers std::nullopt.
    std::deque<std::optional<std::string>> names;  // answers of the new-name box
    // The default text of each name-box call is recorded in order, even when no answer is queued.
    std::vector<std::string> nameDefaults;
    std::unique_ptr<core::ui::frmOrvex> main;

    EditorFixture() {
        // The home directory is new for each test, so the created file starts with no formats,
        // items or mail.
        core::createDatabaseFile(home.dir().file("orvx.db"));
        db = Database::open(home.dir().file("orvx.db"));
        main = std::make_unique<core::ui::frmOrvex>();
        // The lambda runs when the form is opened, not here. It captures this, so each prompt
        // reads the queues as they stand at that moment.
        main->registerForm(FormId::Siwake, [this] {
            auto* w = new frmSiwake(*main, db, ui);
            w->fileDialog = &files;
            w->inputBox = [this](const std::string& def) -> std::optional<std::string> {
                nameDefaults.push_back(def);
                if (names.empty()) return std::nullopt;
                auto a = names.front();
                names.pop_front();
                return a;
            };
            return w;
        });
        // The item form gets no file dialog or name box. Only the condition form asks for those.
        main->registerForm(FormId::Field, [this] { return new frmField(*main, db, ui); });
        main->resize(1100, 900);
        main->show();
    }
    ~EditorFixture() override {
        // The window and the forms that hold the database are destroyed before the database is
        // closed.
        main.reset();
        db.close();
    }

    frmSiwake* open() {
        // Menu entry 1 opens the condition page, together with the item page. The result is null
        // if the page did not open.
        main->lblMenu_Click(1);
        return page();
    }
    // dynamic_cast yields nullptr when the form is not open, which is how tests check that a page
    // was unloaded.
    frmSiwake* page() { return dynamic_cast<frmSiwake*>(main->form(FormId::Siwake)); }
    frmField* items() { return dynamic_cast<frmField*>(main->form(FormId::Field)); }

    void addFormat(const core::SiwakeRow& row) {
        // WHERE 0 matches no rows. It opens an empty recordset only so that one row can be added.
        Recordset rs = db.openRecordset("SELECT * FROM SIWAKE WHERE 0");
        rs.addNew();
        core::writeRow(rs, row);
        rs.update();
    }
    void addField(const std::string& fmt, const std::string& item, const std::string& out, int type,
                  int ord) {
        core::FieldRow f;
        f.FMT_NAME = fmt;
        f.ITEM_NAME = item;
        f.DB_ITEM_NAME = out;
        f.ITEM_TYPE = type;
        f.SECTION = "#NOTHING#";
        f.ORD = ord;
        Recordset rs = db.openRecordset("SELECT * FROM FIELD WHERE 0");
        rs.addNew();
        core::writeRow(rs, f);
        rs.update();
    }
    // Builds an enabled format with DB_OR_CSV set to 2, CSV_TOUT and CSV_APPEND on, and the
    // full-width "：" separator. The page's CSV frame shows these values when the format is loaded.
    static core::SiwakeRow csvFormat(const std::string& name, const std::string& path) {
        core::SiwakeRow r;
        r.FMT_NAME = name;
        r.ENABLED = 1;
        r.DB_OR_CSV = 2;
        r.CSV_PATH = path;
        r.CSV_TOUT = 1;
        r.CSV_APPEND = 1;
        r.SPLIT_CHAR = "：";
        return r;
    }
    void addMail(const std::string& subject, const std::string& body,
                 const std::string& date = "2026-01-05 10:00:00",
                 const std::string& id = "<m1@example.jp>") {
        // The parameters bind in the order date, subject, body, id. Two mails need different ids
        // only if the table or the sorting code requires unique ids.
        db.execute(
            "INSERT INTO MAILDATA (RECV_DATE, FROM_NAME, TO_NAME, SUBJECT, BODY, MESS_ID, "
            "MAIL_ID, JRNL_FLG, DL_DATE) VALUES (?1, '店 <shop@example.jp>', "
            "'me@example.jp', ?2, ?3, ?4, 'me@example.jp', 0, 20260105)",
            {date, subject, body, id});
    }
    std::string stored(const std::string& fmt, const std::string& column) {
        Recordset rs = db.openRecordset("SELECT * FROM SIWAKE WHERE FMT_NAME = ?1", {fmt});
        return rs.eof() ? "<none>" : rs.text(column);
    }
    std::vector<core::FieldRow> storedItems(const std::string& fmt) {
        // Sorted by ORD, so index i is the item saved from the i-th filled grid row.
        return core::selectRows<core::FieldRow>(db, "WHERE FMT_NAME = ?1 ORDER BY ORD", {fmt});
    }
    std::vector<std::string> texts() const { return ui.texts(); }
};

}  // namespace orvx::format_editor::ui
