/*
 * These window tests cover the item page. FieldFixture makes a new CSV format through the
 * condition page's New command, moves the page bar to the item page, and edits its grid with
 * 1-based row and column numbers. The tests check that the toolbar save takes edits still open in
 * a cell or a box and refuses invalid repeat names. They also cover the popup's row commands at
 * the grid's last row, the repeat-count question, closing with unsaved edits, deleting the shown
 * format, copying item names into output names, and the grid's layout at the startup size. One
 * test hands a saved format to the sorting command and compares the CSV file it writes.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <filesystem>

#include "core/ui/client_startup.h"
#include "core/ui/control_helpers.h"
#include "editor_fixture.h"
#include "platform/jcode/jcode.h"
#include "sorting/siwake_command.h"

namespace orvx::format_editor::ui {
namespace {

struct FieldFixture : EditorFixture {
    // Both stay null until newCsvFormat, or until the test sets them itself.
    frmSiwake* w = nullptr;
    frmField* f = nullptr;

    // A new CSV format named `name` on the condition page, the item page in
    // front.
    void newCsvFormat(const std::string& name, const std::string& csv) {
        w = open();
        // A mail must exist first, or New offers to receive mail instead of asking for a name.
        addMail("注文", "x：1");
        names = {name};
        w->cmdNew_Click();
        // Option 2 selects the CSV output, whose frame holds the path box used next.
        w->optOutput[2]->click();
        w->txtCsv_path->setText(QString::fromStdString(csv));
        w->txtSplit_char->setText(QStringLiteral("："));
        // Page-bar value 1 brings the item page in front.
        main->vsbScroll->setValue(1);
        f = items();
        // A fatal assertion in a helper returns only from the helper. The calling test keeps
        // running with whatever state was reached.
        ASSERT_EQ(main->activeForm(), f);
    }
    void setCell(int row, int col, const QString& text) {
        // Rows and columns are 1-based, as in the page's messages, and are turned into the
        // widget's 0-based indexes. The cell item must already exist.
        f->sprField->item(row - 1, col - 1)->setText(text);
    }
    QString cell(int row, int col) { return f->sprField->item(row - 1, col - 1)->text(); }
    void typeRow(int row, const char* item, const char* out, const char* type) {
        setCell(row, kColItem, QString::fromUtf8(item));
        setCell(row, kColOutput, QString::fromUtf8(out));
        setCell(row, kColType, QString::fromUtf8(type));
    }
    // The row popup's actions are picked by position: 0 inserts a row and 1 deletes one, as the
    // tests' comments mark.
    QAction* popup(int i) { return main->mnuFieldSub->actions().at(i); }
};

TEST_F(FieldFixture, ToolbarSaveStoresTheFormatThatThenSortsAMail) {
    const std::string csv = home.dir().file("受注.csv");
    newCsvFormat("受注", csv);
    typeRow(1, "注文番号", "受注番号", "文字");
    typeRow(2, "金額", "金額", "数字");
    typeRow(3, "#BODY", "", "文字");
    // Typing into the grid sets the change flag to 1, and Save stays enabled.
    EXPECT_EQ(w->bytChangeData(), 1);
    EXPECT_TRUE(main->toolButton(QStringLiteral("Save"))->isEnabled());
    main->toolButton(QStringLiteral("Save"))->trigger();
    // On failure the first message text is printed.
    EXPECT_TRUE(ui.messages.empty()) << ui.texts().front();
    EXPECT_EQ(w->bytChangeData(), 0);
    // After the save, the new name is the combo's only entry and is selected.
    EXPECT_EQ(w->cboFmt_name->count(), 1);
    EXPECT_EQ(w->cboFmt_name->currentIndex(), 0);
    EXPECT_EQ(stored("受注", "CSV_PATH"), csv);
    const auto rows = storedItems("受注");
    ASSERT_EQ(rows.size(), 3u);
    // The second row was typed as "数字" and is stored as item type 2.
    EXPECT_EQ(rows[1].ITEM_TYPE, 2);
    EXPECT_EQ(rows[2].ITEM_NAME, "#BODY");

    // The sorting command runs the stored format.
    db.execute("DELETE FROM MAILDATA");
    addMail("ご注文", "注文番号：123\r\n金額：１，２００円\r\n");
    FakeClock clock;
    const sorting::SortCommandResult result =
        sorting::runSortingCommand(db, ui, sorting::SortPolicy::client(), clock);
    EXPECT_TRUE(result.committed);
    EXPECT_EQ(result.total, 1);
    // The header comes from the output names. The "#BODY" row has no output name and gives no
    // column. The text value is quoted, while the number item turns "１，２００円" into an unquoted
    // 1200. The whole file is in CP932.
    EXPECT_EQ(test::readFile(csv), jcode::utf8ToCp932("\"受注番号\",\"金額\"\r\n\"123\",1200\r\n"));
}

TEST_F(FieldFixture, ToolbarSaveTakesWhatIsTypedInTheCellOrBoxBeingEdited) {
    newCsvFormat("f", "/shop/f.csv");
    QAction* save = main->toolButton(QStringLiteral("Save"));
    // The first key opens the cell's editor. processEvents lets focus reach that editor, and the
    // remaining keys go into it. The save must then take text that was never committed to the
    // cell.
    auto typeIntoCell = [&](int row, int col, const char* keys) {
        f->sprField->setFocus();
        f->sprField->setCurrentCell(row - 1, col - 1);
        const QString text = QString::fromUtf8(keys);
        QTest::keyClicks(f->sprField, text.left(1));  // opens the cell's editor
        QApplication::processEvents();
        QTest::keyClicks(QApplication::focusWidget(), text.mid(1));
        ASSERT_NE(QApplication::focusWidget(), f->sprField);  // the cell's editor
    };
    typeRow(1, "A", "", "文字");
    typeIntoCell(1, kColOutput, "out");
    save->trigger();
    EXPECT_TRUE(ui.messages.empty()) << ui.texts().front();
    ASSERT_EQ(storedItems("f").size(), 1u);
    EXPECT_EQ(storedItems("f")[0].DB_ITEM_NAME, "out");
    EXPECT_EQ(cell(1, kColOutput), QStringLiteral("out"));
    EXPECT_EQ(w->bytChangeData(), 0);

    // A repeat name without its count is refused by the save's check.
    typeIntoCell(1, kColOutput, "b*");
    save->trigger();
    EXPECT_EQ(texts(), std::vector<std::string>{"'*'の後に、出力する最大数を入力して下さい。"});
    EXPECT_EQ(storedItems("f")[0].DB_ITEM_NAME, "out");
    EXPECT_EQ(w->bytChangeData(), 1);
    // This restores a valid value so that the next save passes the check.
    setCell(1, kColOutput, QStringLiteral("out"));

    // A condition box is trimmed as when it is left.
    ui.messages.clear();
    // Back on the condition page, the spaces typed into the box are trimmed both in the database
    // and in the box.
    main->vsbScroll->setValue(0);
    ASSERT_EQ(main->activeForm(), w);
    w->txtCond[1]->setFocus();
    QTest::keyClicks(w->txtCond[1], QStringLiteral("  abc  "));
    save->trigger();
    EXPECT_TRUE(ui.messages.empty()) << ui.texts().front();
    EXPECT_EQ(stored("f", "COND_TO"), "abc");
    EXPECT_EQ(w->txtCond[1]->text(), QStringLiteral("abc"));
}

// A new output database in a folder that is not there: the save says which
// file could not be made and why, and nothing is left behind.
TEST_F(FieldFixture, ANewOutputDatabaseInAMissingFolderNamesTheFileAndTheReason) {
    namespace fs = std::filesystem;
    newCsvFormat("受注", "/shop/f.csv");
    typeRow(1, "注文番号", "受注番号", "文字");
    main->vsbScroll->setValue(0);
    const std::string folder = home.dir().file("out");
    const std::string target = folder + "/orders.db";
    w->optOutput[1]->click();
    w->txtDb_path->setText(QString::fromStdString(target));
    w->chkCreateMdb->setChecked(true);
    w->cboTbl_name->setEditText(QStringLiteral("Orders"));
    main->toolButton(QStringLiteral("Save"))->trigger();
    EXPECT_EQ(stored("受注", "DB_PATH"), target);
    EXPECT_EQ(texts(), std::vector<std::string>{"'" + target + "' を作成できません。フォルダ '" +
                                                folder + "' がありません。"});
    EXPECT_FALSE(fs::exists(folder));
}

// At the main window's first size the item page shows every column of its
// grid, the last (セクション) included; given room, the columns take their
// full widths again.
TEST_F(FieldFixture, TheItemPageShowsEveryColumnAtTheMainWindowsFirstSize) {
    // processEvents lets the startup size take effect before the item page is laid out.
    main->resize(core::ui::startupWindowSize(*main));
    QApplication::processEvents();
    newCsvFormat("受注", "/shop/f.csv");
    QApplication::processEvents();
    QTableWidget* grid = f->sprField;
    const int last = kGridCols - 1;
    // All columns are in sight when column 0 starts at the left edge and the last column ends
    // within the viewport.
    auto allInSight = [&] {
        return grid->columnViewportPosition(0) == 0 &&
               grid->columnViewportPosition(last) + grid->columnWidth(last) <=
                   grid->viewport()->width();
    };
    EXPECT_TRUE(grid->horizontalHeaderItem(last)->text().startsWith(QStringLiteral("セクション")));
    EXPECT_TRUE(allInSight()) << grid->horizontalHeader()->length() << " > "
                              << grid->viewport()->width();
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());

    main->resize(1366, 768);
    // Enlarging the main window and then the page's frame to its size hint gives the grid room,
    // and the columns return to widths 200 and 180.
    auto* frame = qobject_cast<QMdiSubWindow*>(f->parentWidget());
    ASSERT_NE(frame, nullptr);
    frame->resize(frame->sizeHint());
    QApplication::processEvents();
    EXPECT_TRUE(allInSight());
    EXPECT_EQ(grid->columnWidth(0), 200);
    EXPECT_EQ(grid->columnWidth(last), 180);
}

TEST_F(FieldFixture, PopupRowCommandsAndTheLastRow) {
    newCsvFormat("f", "/shop/f.csv");
    typeRow(1, "A", "", "文字");
    typeRow(2, "B", "", "文字");
    // This is row 2 in 1-based terms. The insert leaves row 2 empty and pushes B to row 3, giving
    // A, empty, B.
    f->sprField->setCurrentCell(1, 0);
    popup(0)->trigger();  // 行挿入
    EXPECT_EQ(cell(2, 1), QString());
    EXPECT_EQ(cell(3, 1), QStringLiteral("B"));

    ui.answers = {kYes};
    // Deleting row 1 after a Yes leaves the empty row first and B second.
    f->sprField->setCurrentCell(0, 0);
    popup(1)->trigger();  // 行削除
    EXPECT_EQ(ui.texts().back(), "1行目を削除しますか？");
    EXPECT_EQ(cell(1, 1), QString());
    EXPECT_EQ(cell(2, 1), QStringLiteral("B"));

    // Row 300 holds data: nothing is pushed out of the grid.
    setCell(kGridRows, kColItem, QStringLiteral("last"));
    f->sprField->setCurrentCell(1, 0);
    popup(0)->trigger();
    EXPECT_EQ(ui.texts().back(), "300行目にデータがあるため、行を挿入できません。");
    EXPECT_EQ(cell(2, 1), QStringLiteral("B"));
    EXPECT_EQ(cell(kGridRows, 1), QStringLiteral("last"));

    // Up on row 1 moves nothing but marks the format changed.
    w->setBytChangeData(0);
    f->sprField->setCurrentCell(0, 0);
    f->cmdRowChange_Click(0);
    EXPECT_EQ(w->bytChangeData(), 1);
    // Up on row 2 swaps B with the empty row 1, and the current row follows B to 0.
    f->sprField->setCurrentCell(1, 0);
    f->cmdRowChange_Click(0);
    EXPECT_EQ(cell(1, 1), QStringLiteral("B"));
    EXPECT_EQ(f->sprField->currentRow(), 0);

    // The Delete key on a block deletes its rows after a question.
    typeRow(2, "C", "", "文字");
    typeRow(3, "D", "", "文字");
    f->sprField->setRangeSelected(QTableWidgetSelectionRange(0, 0, 1, 4), true);
    ui.answers = {kYes};
    QTest::keyClick(f->sprField, Qt::Key_Delete);
    EXPECT_EQ(ui.texts().back(), "削除しますか？");
    EXPECT_EQ(cell(1, 1), QStringLiteral("D"));
}

TEST_F(FieldFixture, LeavingARepeatCellAsksAboutTheOtherCounts) {
    newCsvFormat("f", "/shop/f.csv");
    typeRow(1, "A", "A*3", "文字");
    typeRow(2, "B", "B*5", "文字");
    // Starts on row 2's output cell (B*5). Moving to row 3 leaves it with a count that differs
    // from A's 3.
    f->sprField->setCurrentCell(1, 1);
    // No keeps the other rows. B's count becomes 3, and the cursor stays in row 2, column 2.
    ui.answers = {kNo};
    f->sprField->setCurrentCell(2, 1);
    // qWait(0) runs the check that the cell change queued.
    QTest::qWait(0);
    EXPECT_EQ(ui.texts().back(), "出力する最大数が他と異なっています。\r\n他を変更しますか？");
    EXPECT_EQ(cell(2, 2), QStringLiteral("B*3"));
    EXPECT_EQ(f->sprField->currentRow(), 1);
    EXPECT_EQ(f->sprField->currentColumn(), 1);

    setCell(2, kColOutput, QStringLiteral("B*5"));
    // Yes changes the other rows to B's count, so A*3 becomes A*5, and the move to row 3 goes
    // ahead.
    ui.answers = {kYes};
    f->sprField->setCurrentCell(2, 1);
    QTest::qWait(0);
    EXPECT_EQ(cell(1, 2), QStringLiteral("A*5"));
    EXPECT_EQ(f->sprField->currentRow(), 2);
}

TEST_F(FieldFixture, CloseAsksAndNeverDropsEditsAfterAFailedSave) {
    newCsvFormat("f", "/shop/f.csv");
    typeRow(1, "A", "A*2", "文字");
    typeRow(2, "D", "D", "文字");
    typeRow(3, "C", "C*2", "文字");  // repeat rows apart: the save is refused

    // Yes tries to save before closing. The refusal keeps both pages open, keeps the flag at 1,
    // and stores no format.
    ui.answers = {kYes};
    f->cmdClose_Click();
    EXPECT_EQ(ui.texts(),
              (std::vector<std::string>{"未更新のデータを更新しますか？",
                                        "*で出力する項目は、固めて登録してください。"}));
    EXPECT_TRUE(items());
    EXPECT_TRUE(page());
    EXPECT_EQ(w->bytChangeData(), 1);
    EXPECT_EQ(stored("f", "FMT_NAME"), "<none>");

    // Cancel keeps the page open without saving.
    ui.answers = {kCancel};
    f->cmdClose_Click();
    EXPECT_TRUE(items());

    // The frame's close box asks the same question.
    ui.answers = {kCancel};
    f->parentWidget()->close();
    QApplication::processEvents();
    EXPECT_TRUE(items());
    EXPECT_EQ(ui.texts().back(), "未更新のデータを更新しますか？");

    ui.answers = {kNo};
    // No on closing the condition page drops the edits and closes both pages. Still nothing is
    // stored.
    w->parentWidget()->close();
    QApplication::processEvents();
    EXPECT_FALSE(page());
    EXPECT_FALSE(items());
    EXPECT_EQ(stored("f", "FMT_NAME"), "<none>");
}

TEST_F(FieldFixture, DeleteTheShownFormat) {
    // The format is seeded before open(), so the page loads it and the item page shows its row.
    addFormat(csvFormat("a", "/shop/a.csv"));
    addField("a", "x", "x", 1, 1);
    w = open();
    f = items();
    // No leaves the format and its items in place.
    ui.answers = {kNo};
    f->cmdDelete_Click();
    EXPECT_EQ(stored("a", "FMT_NAME"), "a");
    ui.answers = {kYes};
    // Yes removes the SIWAKE row and its FIELD rows, empties the name list and the grid, and
    // clears the change flag.
    f->cmdDelete_Click();
    EXPECT_EQ(ui.texts().back(), "a を削除しますか？");
    EXPECT_EQ(stored("a", "FMT_NAME"), "<none>");
    EXPECT_TRUE(storedItems("a").empty());
    EXPECT_EQ(w->cboFmt_name->count(), 0);
    EXPECT_EQ(w->cboFmt_name->currentText(), QString());
    EXPECT_EQ(cell(1, 1), QString());
    EXPECT_EQ(w->bytChangeData(), 0);

    // With no format shown, Delete asks for a format name instead of a confirmation.
    f->cmdDelete_Click();
    EXPECT_EQ(ui.texts().back(), "削除するフォーマットを入力または選択してください。");
}

TEST_F(FieldFixture, NameCopyAsksForFilledOutputNames) {
    newCsvFormat("f", "/shop/f.csv");
    typeRow(1, "注文番号", "", "文字");
    typeRow(2, "氏名", "name", "文字");
    typeRow(3, "#BODY", "", "文字");
    std::vector<std::string> questions;
    // The four-way question is replaced. It is asked once, for row 2, whose output name is already
    // filled, and it is offered the preset 1. The answer 3 leaves "name" in place. The empty row 1
    // takes its item name without a question, and the "#BODY" row stays empty.
    f->confirm = [&](const std::string& question, int pre) {
        questions.push_back(question);
        EXPECT_EQ(pre, 1);
        return 3;
    };
    ui.answers = {kYes};
    f->cmdCopy_Click();
    EXPECT_EQ(questions, std::vector<std::string>{
                             "既に「name」が入力されています。\r\n「氏名」に置き換えますか？"});
    EXPECT_EQ(cell(1, 2), QStringLiteral("注文番号"));
    EXPECT_EQ(cell(2, 2), QStringLiteral("name"));
    EXPECT_EQ(cell(3, 2), QString());

    // The four-way question itself.
    frmConfirm dialog;
    dialog.pintMode = 2;
    dialog.show();
    EXPECT_TRUE(dialog.optMode[2]->isChecked());
    dialog.optMode[3]->setChecked(true);
    dialog.cmdExec->click();
    EXPECT_EQ(dialog.pintMode, 3);
}

}  // namespace
}  // namespace orvx::format_editor::ui
