/*
 * Drives the export and import dialogs and the two File menu commands through real Qt widgets,
 * against a store seeded with three formats and three templates. The fixture's members are built
 * in declaration order, so the Qt application exists before any database or dialog. The scripted
 * interaction, file dialog and host answer the dialogs' questions and record what they were asked.
 * Each test shows its dialog, clicks or types, then checks the written file, the database rows and
 * the recorded messages.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "core/fake_client_host.h"
#include "core/ui/frm_orvex.h"
#include "core/ui/qt_app.h"
#include "support/doubles.h"
#include "template_editor/exchange_file.h"
#include "template_editor/exchange_fixture.h"
#include "template_editor/ui/exchange_commands.h"
#include "template_editor/ui/frm_export.h"
#include "template_editor/ui/frm_import.h"

namespace orvx::template_editor::ui {
namespace {

using core::SendTmplRow;
using core::SiwakeRow;
using test::readFile;

// Texts of a combo's entries in list order, for comparing whole lists at once.
QStringList items(QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
    return out;
}

struct ExchangeDialogs : ::testing::Test {
    // The comma expression makes sure the shared QApplication exists before the members below
    // create a database or widgets.
    bool appReady = (test::qtApp(), true);
    test::TempDir dir;
    platform::db::Database db = test::newStore(dir, "orvx.db");
    ScriptedInteraction ui;
    test::FakeClientHost host{ui};
    test::FakeFileDialog fileDialog;
    FakeClock clock{test::fixtureMoment()};

    void SetUp() override {
        // Names and IDs go in out of order and mixed in case, so the dialogs' lists show whether
        // they are sorted without regard to case.
        for (const char* name : {"b形式", "A形式", "c形式"}) {
            SiwakeRow f;
            f.FMT_NAME = name;
            test::addRow(db, f);
        }
        for (const char* id : {"夏", "Spring", "autumn"}) {
            SendTmplRow t;
            t.TEMPLATE_ID = id;
            t.SUBJECT = std::string(id) + "の件名";
            test::addRow(db, t);
        }
    }
    template <class Dialog>
    void show(Dialog& d) {
        // Waiting until the window is active lets focus checks such as hasFocus hold after clicks.
        d.show();
        d.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
    }
};

TEST_F(ExchangeDialogs, ExportOpensOnAllFormatsAndSwitchesItsFrames) {
    frmExport d(nullptr, db, fileDialog, ui, clock);
    show(d);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("仕訳設定・差込ﾃﾝﾌﾟﾚｰﾄ出力"));
    EXPECT_TRUE(d.optMode[0]->isChecked());
    EXPECT_TRUE(d.optFmt[0]->isChecked());
    EXPECT_TRUE(d.optTmpl[0]->isChecked());
    EXPECT_TRUE(d.fraMode[0]->isEnabled());
    EXPECT_FALSE(d.fraMode[1]->isEnabled());
    EXPECT_FALSE(d.cboFmt_name->isEnabled());
    // Both lists come back sorted without regard to case, and the format combo starts with nothing
    // chosen.
    EXPECT_EQ(items(d.cboFmt_name), (QStringList{"A形式", "b形式", "c形式"}));
    EXPECT_EQ(items(d.cboTemplate_id), (QStringList{"autumn", "Spring", "夏"}));
    EXPECT_EQ(d.cboFmt_name->currentIndex(), -1);
    EXPECT_TRUE(d.txtPath->text().endsWith(QStringLiteral("/expdata.ov4")));

    // "指定" enables the list and chooses its first name.
    QTest::mouseClick(d.optFmt[1], Qt::LeftButton);
    EXPECT_TRUE(d.cboFmt_name->isEnabled());
    EXPECT_EQ(d.cboFmt_name->currentText(), QStringLiteral("A形式"));
    QTest::mouseClick(d.optFmt[0], Qt::LeftButton);
    EXPECT_FALSE(d.cboFmt_name->isEnabled());

    QTest::mouseClick(d.optMode[1], Qt::LeftButton);
    EXPECT_FALSE(d.fraMode[0]->isEnabled());
    EXPECT_TRUE(d.fraMode[1]->isEnabled());
}

TEST_F(ExchangeDialogs, ExportOfOneChosenTemplateToABrowsedFile) {
    frmExport d(nullptr, db, fileDialog, ui, clock);
    show(d);
    fileDialog.paths = {dir.file("list.txt")};
    // The picked name gets .ov4 appended, and focus returns to the path box.
    QTest::mouseClick(d.cmdGetFilePath, Qt::LeftButton);
    EXPECT_EQ(d.txtPath->text().toStdString(), dir.file("list.txt.ov4"));
    EXPECT_TRUE(d.txtPath->hasFocus());

    QTest::mouseClick(d.optMode[1], Qt::LeftButton);
    QTest::mouseClick(d.optTmpl[1], Qt::LeftButton);
    // Index 1 of the sorted list is Spring, so the file's third line must be that template's TD
    // record.
    d.cboTemplate_id->setCurrentIndex(1);
    QTest::mouseClick(d.cmdExec, Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const ExchangeLines file = splitExchangeLines(readFile(dir.file("list.txt.ov4")));
    ASSERT_EQ(file.lines.size(), 3u);
    EXPECT_EQ(file.lines[2].rfind("TD,Spring,", 0), 0u);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ExchangeDialogs, ExportKeepsTheDialogOpenWhenTheFileIsKept) {
    frmExport d(nullptr, db, fileDialog, ui, clock);
    show(d);
    const std::string kept = dir.write("kept.ov4", "keep me");
    d.txtPath->setText(QString::fromStdString(kept));
    // Answering No about the existing file stops the export: the dialog stays open and the file
    // keeps its text.
    ui.answers = {kNo};
    QTest::mouseClick(d.cmdExec, Qt::LeftButton);
    EXPECT_TRUE(d.isVisible());
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(readFile(kept), "keep me");
}

TEST_F(ExchangeDialogs, ImportOfAFileAndItsPathBox) {
    frmImport d(nullptr, db, fileDialog, host, ui);
    show(d);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("仕訳設定・差込ﾃﾝﾌﾟﾚｰﾄ取込"));
    EXPECT_TRUE(d.txtPath->text().endsWith(QStringLiteral("/expdata.ov4")));

    // Blanks around the path go when the box is left.
    d.txtPath->setFocus();
    d.txtPath->setText(QStringLiteral("  ") + QString::fromStdString(dir.file("none.ov4")) +
                       QStringLiteral("　 "));
    // Leaving the box with Tab trims both ASCII and full-width blanks.
    QTest::keyClick(d.txtPath, Qt::Key_Tab);
    EXPECT_EQ(d.txtPath->text().toStdString(), dir.file("none.ov4"));
    // A missing file is named in a message, and the dialog stays open for another path.
    QTest::mouseClick(d.cmdExec, Qt::LeftButton);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(ui.texts(), std::vector<std::string>{dir.file("none.ov4") + " が見つかりません。"});

    fileDialog.paths = {test::exchangeFixture("templates.ov4")};
    QTest::mouseClick(d.cmdGetFilePath, Qt::LeftButton);
    EXPECT_EQ(fileDialog.requests.back().title, "取込");
    QTest::mouseClick(d.cmdExec, Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(core::selectRows<SendTmplRow>(db).size(), 5u);
    // The host must have recorded the backup flags true then false by the end of the import.
    EXPECT_EQ(host.backupFlags, (std::vector<bool>{true, false}));
}

// いいえ (別名で登録) and a typed name that reads as a stored one once it has
// gone through code page 932, as every exported name does: the name is
// refused and asked for again.
TEST_F(ExchangeDialogs, ANewNameThatCodePage932FoldsIntoAStoredOneIsRefused) {
    for (const char* name : {"楽天注文", "楽天～注文", "ａ－ｂ"}) {
        SiwakeRow f;
        f.FMT_NAME = name;
        test::addRow(db, f);
    }
    struct Case {
        const char* typed;
        const char* stored;  // the stored name it folds into
    } cases[] = {
        {"楽天〜注文", "楽天～注文"},  // wave dash and full-width tilde
        {"ａ−ｂ", "ａ－ｂ"},          // minus sign and full-width hyphen-minus
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Rows and fields left by the previous case's import are removed so each case starts from
        // the same store.
        db.execute("DELETE FROM SIWAKE WHERE FMT_NAME IN ('Yahoo''s', '楽天注文２')");
        db.execute("DELETE FROM FIELD");
        ui.messages.clear();
        frmImport d(nullptr, db, fileDialog, host, ui);
        std::vector<std::string> names = {c.typed, "楽天注文２"};
        // Hands out the typed name, then the second name, then nothing, so the test can tell that
        // a name was asked for twice.
        d.inputBox = [&names](const std::string&, const std::string&) {
            std::optional<std::string> next;
            if (!names.empty()) {
                next = names.front();
                names.erase(names.begin());
            }
            return next;
        };
        show(d);
        d.txtPath->setText(QString::fromStdString(test::exchangeFixture("formats.ov4")));
        ui.answers = {kNo};  // 「楽天注文」: いいえ：別名で登録
        QTest::mouseClick(d.cmdExec, Qt::LeftButton);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        const std::vector<std::string> texts = ui.texts();
        // Exactly two messages are expected, the last refusing the typed name. The typed name is
        // not stored, the second name is, and the stored name it folds into stays single.
        EXPECT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts.back(), std::string(c.typed) + " は既に登録されています。");
        EXPECT_TRUE(names.empty()) << "another name is asked for";
        EXPECT_TRUE(core::selectRows<SiwakeRow>(db, "WHERE FMT_NAME = ?1", {c.typed}).empty());
        EXPECT_EQ(core::selectRows<SiwakeRow>(db, "WHERE FMT_NAME = ?1", {"楽天注文２"}).size(), 1u);
        EXPECT_EQ(core::selectRows<SiwakeRow>(db, "WHERE FMT_NAME = ?1", {c.stored}).size(), 1u);
    }
}

TEST_F(ExchangeDialogs, FileMenuCommandsShowTheDialogs) {
    core::ui::frmOrvex main;
    attachSettingsExchange(main, db, fileDialog, host, ui, clock);
    for (const QString& command :
         {QStringLiteral("ｴｸｽﾎﾟｰﾄ(&E)..."), QStringLiteral("ｲﾝﾎﾟｰﾄ(&I)...")}) {
        QAction* action = nullptr;
        for (QAction* a : main.menuBar()->findChildren<QAction*>())
            if (a->text() == command) action = a;
        ASSERT_NE(action, nullptr) << command.toStdString();
        QString shown;
        // The zero timer fires inside the modal dialog's event loop, records which dialog is shown
        // and rejects it, so trigger() returns.
        QTimer::singleShot(0, [&shown] {
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                shown = modal->objectName();
                modal->reject();
            }
        });
        action->trigger();
        // The command starting with ｴ must open the export dialog; the other must open the import
        // dialog.
        EXPECT_EQ(shown, command.startsWith(QStringLiteral("ｴ")) ? QStringLiteral("frmExport")
                                                                 : QStringLiteral("frmImport"));
    }
}

}  // namespace
}  // namespace orvx::template_editor::ui
