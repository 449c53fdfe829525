/*
 * These window tests cover the condition page, opened through the fixture. They check the defaults
 * when there are no formats, reopening the format named in the settings, switching pages,
 * reporting an output database that can no longer be read, and the unsaved-edit question when
 * another format is chosen. They also cover the New command, the output kinds and separator
 * options, Tab in the template box, where the item page opens, the file dialogs, validation of the
 * database path and table name, and the required-field check. Tests seed rows with the fixture
 * helpers, drive widgets or handlers directly, and then check widgets, queued messages, the change
 * flag and stored rows.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QMdiArea>
#include <QPushButton>
#include <QScrollBar>
#include <filesystem>

#include "core/settings.h"
#include "core/ui/control_helpers.h"
#include "editor_fixture.h"

namespace orvx::format_editor::ui {
namespace {

TEST_F(EditorFixture, OpensOnTheDefaultsWithoutFormats) {
    frmSiwake* w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("仕訳設定(条件)"));
    EXPECT_EQ(w->cboFmt_name->count(), 0);
    // With no format, output option 1 is checked and its database frame is shown.
    EXPECT_TRUE(w->optOutput[1]->isChecked());
    EXPECT_TRUE(w->fraMdb->isVisible());
    EXPECT_FALSE(w->fraCsv->isVisible());
    EXPECT_EQ(w->txtSplit_char->text(), QStringLiteral("="));
    EXPECT_TRUE(w->chkCrlf->isChecked());
    EXPECT_FALSE(w->chkCrlf->isEnabled());
    EXPECT_FALSE(w->cboExtrordinary->isEnabled());
    // Loading the defaults does not count as a change.
    EXPECT_EQ(w->bytChangeData(), 0);
    // The item page is loaded with it, out of sight; the page bar is up.
    ASSERT_TRUE(items());
    EXPECT_FALSE(items()->isVisible());
    EXPECT_TRUE(main->picScrollBar->isVisible());
    EXPECT_TRUE(main->toolButton(QStringLiteral("Save"))->isEnabled());
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(EditorFixture, OpensTheFormatShownLastAndSwitchesPages) {
    addFormat(csvFormat("beta", "/shop/b.csv"));
    addFormat(csvFormat("Alpha", "/shop/a.csv"));
    addField("beta", "番号", "受注番号", 1, 2);
    addField("beta", "金額", "金額", 2, 1);
    // The saved name is "BETA" while the format is "beta". The check below shows the match ignores
    // case.
    core::S_SaveSetting(core::SettingKind::PrevSiwake, "BETA");
    frmSiwake* w = open();
    EXPECT_EQ(w->cboFmt_name->currentText(), QStringLiteral("beta"));
    EXPECT_EQ(w->txtCsv_path->text(), QStringLiteral("/shop/b.csv"));
    EXPECT_TRUE(w->fraCsv->isVisible());
    EXPECT_EQ(w->bytChangeData(), 0);
    // The grid is ordered by ORD, so 金額 (ORD 1) is first although it was added second. Its type 2
    // shows as "数字".
    EXPECT_EQ(items()->sprField->item(0, 0)->text(), QStringLiteral("金額"));
    EXPECT_EQ(items()->sprField->item(0, 2)->text(), QStringLiteral("数字"));
    EXPECT_EQ(items()->sprField->item(1, 1)->text(), QStringLiteral("受注番号"));

    // The page bar moves to the item page and back.
    main->vsbScroll->setValue(1);
    EXPECT_EQ(main->activeForm(), items());
    EXPECT_TRUE(main->picScrollBar->isVisible());
    main->vsbScroll->setValue(0);
    EXPECT_EQ(main->activeForm(), w);

    // A name that lists no format: the first of the sorted list.
    main->S_FormUnload(FormId::Field);
    QApplication::processEvents();
    EXPECT_FALSE(page());
    // A saved name that lists no format falls back to the first of the sorted names, "Alpha".
    core::S_SaveSetting(core::SettingKind::PrevSiwake, "gone");
    EXPECT_EQ(open()->cboFmt_name->currentText(), QStringLiteral("Alpha"));
}

TEST_F(EditorFixture, APageSwitchReportsADatabaseThatCannotBeRead) {
    const std::string path = home.dir().file("out.db");
    {
        // The block closes this handle before the format is loaded and the file removed.
        Database d = Database::create(path);
        d.execute("CREATE TABLE T (A MEMO)");
    }
    core::SiwakeRow r;
    r.FMT_NAME = "t";
    r.ENABLED = 1;
    r.DB_OR_CSV = 1;
    r.DB_PATH = path;
    r.TBL_NAME = "T";
    r.SPLIT_CHAR = "=";
    addFormat(r);
    frmSiwake* w = open();
    ASSERT_EQ(w->cboTbl_name->currentText(), QStringLiteral("T"));
    // The file is removed after the page loaded the table name. Only the page switch reads the
    // database again and fails.
    std::filesystem::remove(path);

    // The failure is shown and the item page still opens.
    main->vsbScroll->setValue(1);
    // Exactly one critical message appears, titled as the condition page. The switch to the item
    // page still completes.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "仕訳設定(条件)");
    EXPECT_EQ(ui.messages[0].icon, Icon::Critical);
    EXPECT_EQ(main->activeForm(), items());
    EXPECT_EQ(main->vsbScroll->value(), 1);
}

TEST_F(EditorFixture, ChoosingAnotherFormatAsksAboutUnsavedEdits) {
    addFormat(csvFormat("a", "/shop/a.csv"));
    addFormat(csvFormat("b", "/shop/b.csv"));
    frmSiwake* w = open();
    w->txtCsv_path->setText(QStringLiteral("/shop/edited.csv"));
    EXPECT_EQ(w->bytChangeData(), 1);

    // Cancel: the edited format stays.
    ui.answers = {kCancel};
    core::ui::S_ComboSelectText(w->cboFmt_name, QStringLiteral("b"));
    EXPECT_EQ(texts(), std::vector<std::string>{"未更新のデータを更新しますか？"});
    EXPECT_EQ(w->cboFmt_name->currentText(), QStringLiteral("a"));
    EXPECT_EQ(w->txtCsv_path->text(), QStringLiteral("/shop/edited.csv"));
    EXPECT_EQ(w->bytChangeData(), 1);

    // Yes saves first, then shows the chosen format.
    ui.answers = {kYes};
    core::ui::S_ComboSelectText(w->cboFmt_name, QStringLiteral("b"));
    EXPECT_EQ(stored("a", "CSV_PATH"), "/shop/edited.csv");
    EXPECT_EQ(w->cboFmt_name->currentText(), QStringLiteral("b"));
    EXPECT_EQ(w->txtCsv_path->text(), QStringLiteral("/shop/b.csv"));
    EXPECT_EQ(w->bytChangeData(), 0);

    // No drops the edits.
    w->txtCsv_path->setText(QStringLiteral("/shop/dropped.csv"));
    // No drops the edit. Reloading "a" shows the path saved by the Yes above, and "b" is left
    // unchanged.
    ui.answers = {kNo};
    core::ui::S_ComboSelectText(w->cboFmt_name, QStringLiteral("a"));
    EXPECT_EQ(w->txtCsv_path->text(), QStringLiteral("/shop/edited.csv"));
    EXPECT_EQ(stored("b", "CSV_PATH"), "/shop/b.csv");
}

TEST_F(EditorFixture, NewFormat) {
    addFormat(csvFormat("受注", "/shop/a.csv"));
    frmSiwake* w = open();

    // No mail yet: the operator is offered to receive first.
    ui.answers = {kYes};
    w->cmdNew_Click();
    EXPECT_EQ(texts(),
              std::vector<std::string>{"メール受信を先にすると、項目設定が簡単になります。\r\n"
                                       "メール受信を先にしますか？"});
    EXPECT_TRUE(nameDefaults.empty());

    // An existing name loads that format and asks again with the name; the
    // pending edits, dropped at the first question, are not asked about again.
    addMail("注文", "a：1");
    w->txtCsv_path->setText(QStringLiteral("/shop/edited.csv"));
    ui.messages.clear();
    // No answers the unsaved-edit question. The name "受注" already exists, so the page loads it,
    // reports it, and opens the box again with "受注" as the default. The nullopt answer ends the
    // loop.
    ui.answers = {kNo};
    names = {std::string("受注"), std::nullopt};
    w->cmdNew_Click();
    EXPECT_EQ(texts(), (std::vector<std::string>{"未更新のデータを更新しますか？",
                                                 "既に登録されています。"}));
    EXPECT_EQ(stored("受注", "CSV_PATH"), "/shop/a.csv");
    EXPECT_EQ(nameDefaults, (std::vector<std::string>{"", "受注"}));
    EXPECT_EQ(w->txtCsv_path->text(), QStringLiteral("/shop/a.csv"));

    // A new name of 25 bytes is cut to 20; both pages start empty.
    items()->sprField->item(0, 0)->setText(QStringLiteral("残り"));
    ui.messages.clear();
    // No answers the question about the typed item, so the grid is cleared.
    ui.answers = {kNo};  // the typed item is not kept
    names = {std::string("ABCDEFGHIJ新しい形式です")};
    w->cmdNew_Click();
    // The cut name is shown but not listed, so currentIndex is -1 until the format is saved. The
    // page goes back to the defaults and the flag is 1.
    EXPECT_EQ(w->cboFmt_name->currentText(), QStringLiteral("ABCDEFGHIJ新しい形式"));
    EXPECT_EQ(w->cboFmt_name->currentIndex(), -1);
    EXPECT_TRUE(w->optOutput[1]->isChecked());
    EXPECT_EQ(w->txtSplit_char->text(), QStringLiteral("="));
    EXPECT_EQ(w->txtCsv_path->text(), QString());
    EXPECT_EQ(items()->sprField->item(0, 0)->text(), QString());
    EXPECT_EQ(w->bytChangeData(), 1);
}

TEST_F(EditorFixture, OutputKindAndSeparatorOptions) {
    frmSiwake* w = open();
    // The special separator takes the list's first entry, enables the line-break box, and disables
    // and empties the literal box. The stored index becomes 1.
    w->optSplitSpecial->click();
    EXPECT_EQ(w->cboExtrordinary->currentText(), QStringLiteral("--- 項目名 ---"));
    EXPECT_TRUE(w->chkCrlf->isEnabled());
    EXPECT_FALSE(w->txtSplit_char->isEnabled());
    EXPECT_EQ(w->txtSplit_char->text(), QString());
    EXPECT_EQ(w->mintSplit_index(), 1);
    w->cboExtrordinary->setCurrentIndex(7);  // "タブ"
    // setCurrentIndex does not emit activated, so the signal is emitted by hand to run the
    // handler. List position 7 stores 9, while position 0 stored 1.
    Q_EMIT w->cboExtrordinary->activated(7);
    EXPECT_EQ(w->mintSplit_index(), 9);

    // Switching to CSV ticks both CSV boxes and returns to the literal separator "=".
    w->optOutput[2]->click();
    EXPECT_TRUE(w->fraCsv->isVisible());
    EXPECT_FALSE(w->fraMdb->isVisible());
    EXPECT_TRUE(w->chkCsv_tout->isChecked());
    EXPECT_TRUE(w->chkCsv_append->isChecked());
    EXPECT_TRUE(w->optSplitLiteral->isChecked());
    EXPECT_EQ(w->txtSplit_char->text(), QStringLiteral("="));
    EXPECT_EQ(w->bytChangeData(), 1);

    // The free layout opens the section column of the grid.
    QTableWidgetItem* section = items()->sprField->item(0, 4);
    EXPECT_FALSE(section->flags() & Qt::ItemIsEditable);
    w->optSplitFree->click();
    EXPECT_TRUE(section->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(w->txtSplit_char->isEnabled());
    w->optSplitLiteral->click();
    EXPECT_FALSE(section->flags() & Qt::ItemIsEditable);

    // Conditions get an operator with their text and lose it without.
    w->txtCond[2]->setText(QStringLiteral("注文"));
    EXPECT_EQ(w->cboOperator[2]->currentText(), QStringLiteral("同じ"));
    w->txtCond[2]->clear();
    EXPECT_EQ(w->cboOperator[2]->currentIndex(), -1);
}

TEST_F(EditorFixture, TabMovesPastTheCartLineTemplate) {
    frmSiwake* w = open();
    w->txtKart_item->setPlainText(QStringLiteral("<@商品@>"));
    w->setBytChangeData(0);
    w->txtKart_item->setFocus();
    // Tab moves focus on instead of inserting a tab, so the text and the change flag stay as they
    // were.
    QTest::keyClick(w->txtKart_item, Qt::Key_Tab);
    EXPECT_EQ(w->txtKart_item->toPlainText(), QStringLiteral("<@商品@>"));
    EXPECT_NE(w->focusWidget(), w->txtKart_item);
    EXPECT_EQ(w->bytChangeData(), 0);
}

TEST_F(EditorFixture, ItemPageOpensInsideTheWorkAreaShowingItsColumns) {
    frmSiwake* w = open();
    // The condition page stands low and to the right, as a cascade leaves it.
    const QRect area = main->mdiArea->viewport()->rect();
    // The page is placed near the work area's bottom-right corner. The item page must still open
    // fully inside the area.
    w->parentWidget()->move(area.width() - 200, area.height() - 150);
    main->vsbScroll->setValue(1);
    QTest::qWait(0);
    ASSERT_EQ(main->activeForm(), items());
    QWidget* frame = items()->parentWidget();
    EXPECT_TRUE(area.contains(frame->geometry())) << frame->geometry().x() << ","
                                                   << frame->geometry().y() << " "
                                                   << frame->width() << "x" << frame->height();
    QTableWidget* grid = items()->sprField;
    EXPECT_LE(grid->horizontalHeader()->length(), grid->viewport()->width());
    // The grid shows all columns without scrolling and is at least 15 default rows tall.
    EXPECT_GE(grid->viewport()->height(), 15 * grid->verticalHeader()->defaultSectionSize());
}

TEST_F(EditorFixture, FileDialogsKeepTheWholePathAndCancelChangesNothing) {
    frmSiwake* w = open();
    w->optOutput[3]->click();
    w->setBytChangeData(0);

    // An empty answer cancels. The path and the flag stay, and the single request carries the
    // Excel filter and title and does not require the file to exist.
    files.answers = {""};
    w->cmdNewFile_Click();
    EXPECT_EQ(w->bytChangeData(), 0);
    EXPECT_EQ(w->txtExcel_path->text(), QString());
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].filter, "Excelﾌｧｲﾙ (*.xlsx) |*.xlsx");
    EXPECT_EQ(files.requests[0].title, "Excelﾌｧｲﾙ名");
    EXPECT_FALSE(files.requests[0].fileMustExist);

    // Dots in the folder and file names are kept. The whole chosen path goes into the box.
    const std::string dotted = home.dir().file("shop.data/受注.2026.xlsx");
    files.answers = {dotted};
    w->cmdNewFile_Click();
    EXPECT_EQ(w->txtExcel_path->text(), QString::fromStdString(dotted));
    EXPECT_EQ(w->bytChangeData(), 1);

    // The table kind: cancelling "作成" neither ticks "新規作成" nor marks a
    // change; "参照" lists tables and views of the chosen database.
    w->optOutput[1]->click();
    w->setBytChangeData(0);
    files.answers = {""};
    w->cmdNewFile_Click();
    EXPECT_FALSE(w->chkCreateMdb->isChecked());
    EXPECT_EQ(w->bytChangeData(), 0);
    const std::string out = home.dir().file("out.v1.db");
    {
        Database o = Database::create(out);
        o.execute("CREATE TABLE Orders (ID LONG)");
        o.execute("CREATE VIEW Totals AS SELECT ID FROM Orders");
    }
    // The create box is ticked before browsing. Choosing an existing database unticks it and lists
    // both the table and the view, 2 names.
    w->chkCreateMdb->setChecked(true);
    files.answers = {out};
    w->cmdGetFilePath_Click();
    EXPECT_TRUE(files.requests.back().fileMustExist);
    EXPECT_EQ(w->txtDb_path->text(), QString::fromStdString(out));
    EXPECT_EQ(w->cboTbl_name->count(), 2);
    EXPECT_EQ(w->cboTbl_name->currentText(), QStringLiteral("Orders"));
    EXPECT_FALSE(w->chkCreateMdb->isChecked());
    EXPECT_EQ(w->bytChangeData(), 1);
}

TEST_F(EditorFixture, LeavingTheDatabasePathListsItsTables) {
    frmSiwake* w = open();
    const std::string out = home.dir().file("out.db");
    {
        Database o = Database::create(out);
        o.execute("CREATE TABLE Orders (ID LONG)");
        o.execute("CREATE VIEW Totals AS SELECT ID FROM Orders");
    }
    const std::string notDb = home.dir().write("plain.txt", "not a database");

    // The leading spaces are part of the typed text. The file is not a database, so the check
    // fails with a message on how to browse again.
    w->txtDb_path->setText(QString::fromStdString("  " + notDb));
    EXPECT_FALSE(w->txtDb_path_Validate());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("再度参照する場合は、入力欄を空白にして下さい。"),
              std::string::npos);
    // A second attempt reads again.
    EXPECT_FALSE(w->txtDb_path_Validate());
    EXPECT_EQ(ui.messages.size(), 2u);

    w->txtDb_path->setText(QString::fromStdString(out));
    EXPECT_TRUE(w->txtDb_path_Validate());
    // Validating the path lists only the table. Browsing for the same file listed the view as
    // well.
    EXPECT_EQ(w->cboTbl_name->count(), 1);  // tables only
    EXPECT_EQ(w->cboTbl_name->currentText(), QStringLiteral("Orders"));

    // A typed table must be listed, unless it is to be created.
    w->cboTbl_name->setCurrentIndex(-1);
    // The typed name matches the listed table ignoring case, and the box takes the listed spelling
    // "Orders".
    w->cboTbl_name->setEditText(QStringLiteral("orders"));
    EXPECT_TRUE(w->cboTbl_name_Validate());
    EXPECT_EQ(w->cboTbl_name->currentText(), QStringLiteral("Orders"));
    w->cboTbl_name->setEditText(QStringLiteral("Missing"));
    EXPECT_FALSE(w->cboTbl_name_Validate());
    EXPECT_EQ(ui.messages.back().text, "テーブル名が見つかりません。");
    // With create ticked, an unlisted table name is accepted.
    w->chkCreateMdb->setChecked(true);
    EXPECT_TRUE(w->cboTbl_name_Validate());

    // With "新規作成" an existing file is pointed out once.
    ui.messages.clear();
    // The box is cleared and set again so the path counts as changed. With create ticked, the
    // existing file is reported once over two checks.
    w->txtDb_path->clear();
    w->txtDb_path->setText(QString::fromStdString(out));
    EXPECT_TRUE(w->txtDb_path_Validate());
    EXPECT_TRUE(w->txtDb_path_Validate());
    EXPECT_EQ(texts(), std::vector<std::string>{"既に[" + out + "]が存在しています。"});
}

TEST_F(EditorFixture, RequiredCheckPutsTheOperatorInTheMissingControl) {
    frmSiwake* w = open();
    // The window is activated so that focus can move into the missing control.
    main->activateWindow();
    w->cboFmt_name->setEditText(QStringLiteral("受注"));
    w->optOutput[3]->click();
    w->txtExcel_path->setText(QStringLiteral("/shop/受注.xlsx"));
    // The missing sheet name fails the check, sets bytNo_enter to 1, and, after queued events run,
    // puts focus in the sheet box. Filling it passes the check and clears the value.
    EXPECT_FALSE(w->S_HissuCheck());
    EXPECT_EQ(w->bytNo_enter(), 1);
    EXPECT_EQ(texts(), std::vector<std::string>{"ｼｰﾄ名を選択または入力して下さい。"});
    QTest::qWait(0);
    EXPECT_TRUE(w->cboSheet_name->hasFocus());
    w->cboSheet_name->setEditText(QStringLiteral("Sheet1"));
    EXPECT_TRUE(w->S_HissuCheck());
    EXPECT_EQ(w->bytNo_enter(), 0);
}

}  // namespace
}  // namespace orvx::format_editor::ui
