#include <QAction>
#include <QMdiArea>
#include <QStyle>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include "core/settings.h"
#include "core/ui/control_helpers.h"
#include "template_editor_fixture.h"

namespace orvx::template_editor::ui {
namespace {

TEST_F(TemplateEditorFixture, OpensAllThreePagesOnTheDefaultsWithoutTemplates) {
    frmPatern* w = open();
    ASSERT_TRUE(w);
    EXPECT_TRUE(editorOpen());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("差込ﾃﾝﾌﾟﾚｰﾄ作成(ﾊﾟﾀｰﾝ設定)"));
    EXPECT_EQ(text()->windowTitle(), QStringLiteral("差込ﾃﾝﾌﾟﾚｰﾄ作成(件名・本文設定)"));
    EXPECT_EQ(option()->windowTitle(), QStringLiteral("差込ﾃﾝﾌﾟﾚｰﾄ作成(ｵﾌﾟｼｮﾝ設定)"));
    EXPECT_EQ(w->cboTemplate_id->count(), 0);
    EXPECT_TRUE(w->cboTemplate_id->currentText().isEmpty());
    EXPECT_TRUE(w->optOutput[1]->isChecked());
    EXPECT_TRUE(w->fraMdb->isVisible());
    EXPECT_FALSE(w->fraCsv->isVisible());
    EXPECT_EQ(entries(w->cboExtr_type[0]),
              (std::vector<std::string>{"文字型", "数字型", "日付型", "Yes/No型"}));
    EXPECT_TRUE(w->chkEnabled->isChecked());
    // Sending accounts only, sorted; "_main" chosen with its sender.
    EXPECT_EQ(entries(option()->cboAccount_), (std::vector<std::string>{"_main", "Sub"}));
    EXPECT_EQ(option()->cboAccount_->currentText(), QStringLiteral("_main"));
    EXPECT_EQ(option()->lblFrom->text(), QStringLiteral("\"山田商店\" <shop@example.jp>"));
    EXPECT_EQ(w->bytChangeData(), 0);
    EXPECT_TRUE(main->picScrollBar->isVisible());
    EXPECT_TRUE(main->toolButton(QStringLiteral("Save"))->isEnabled());
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(TemplateEditorFixture, OpensTheTemplateShownLastAndSwitchesPages) {
    addTemplate(csvTemplate("一", csvPath));
    addTemplate(csvTemplate("二", csvPath));
    core::S_SaveSetting(core::SettingKind::PrevTemplate, "二");
    frmPatern* w = open();
    EXPECT_EQ(w->cboTemplate_id->currentText(), QStringLiteral("二"));
    EXPECT_EQ(w->bytChangeData(), 0);

    // The bar goes from page 0 straight to page 2 and back.
    main->vsbScroll->setValue(2);
    EXPECT_EQ(main->activeForm(), option());
    EXPECT_TRUE(main->picScrollBar->isVisible());
    main->vsbScroll->setValue(0);
    EXPECT_EQ(main->activeForm(), w);
    main->vsbScroll->setValue(1);
    EXPECT_EQ(main->activeForm(), text());
    EXPECT_TRUE(main->toolButton(QStringLiteral("Save"))->isEnabled());

    // Closing with no edits asks nothing and closes all three pages.
    option()->cmdClose_Click();
    QApplication::processEvents();
    EXPECT_TRUE(editorClosed());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(main->picScrollBar->isVisible());

    // A name that lists no template: the first of the list.
    core::S_SaveSetting(core::SettingKind::PrevTemplate, "gone");
    EXPECT_EQ(open()->cboTemplate_id->currentText(), QStringLiteral("一"));
}

// The receive window opened from the side menu, maximized or at a place of
// its own; then 差込ﾃﾝﾌﾟﾚｰﾄ作成 and two clicks low on the page bar. Each page
// takes the place, the size and the window state of the page before it:
// maximized, it fills the work area in front of every other window and the
// main title names it; otherwise it stands where the page before stood, in
// its own frame with its title bar.
TEST_F(TemplateEditorFixture, APageTakesThePlaceSizeAndStateOfThePageBefore) {
    main->registerForm(FormId::GetMail, [] {
        auto* w = new QWidget;
        w->setWindowTitle(QStringLiteral("ﾒｰﾙ受信・仕訳"));
        return w;
    });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    auto frameOf = [](QWidget* w) {
        return w ? qobject_cast<QMdiSubWindow*>(w->parentWidget()) : nullptr;
    };
    for (const bool maximized : {true, false}) {
        SCOPED_TRACE(maximized ? "after a maximized window" : "after a window in its place");
        QTest::mouseClick(main->lblMenu(2), Qt::LeftButton);
        QMdiSubWindow* mail = frameOf(main->form(FormId::GetMail));
        ASSERT_TRUE(mail);
        if (maximized) {
            mail->showMaximized();
        } else {
            mail->showNormal();
            mail->setGeometry(30, 20, 640, 480);
        }
        QTest::mouseClick(main->lblMenu(3), Qt::LeftButton);
        ASSERT_TRUE(editorOpen());
        QMdiSubWindow* before = main->mdiArea->activeSubWindow();
        ASSERT_EQ(before, frameOf(pattern()));
        EXPECT_EQ(before->isMaximized(), maximized);
        const QRect place = before->geometry();
        if (maximized) {
            EXPECT_EQ(place, main->mdiArea->viewport()->rect());
        }

        struct Page {
            QWidget* widget;
            int value;
        } pages[] = {{text(), 1}, {option(), 2}};
        for (const Page& page : pages) {
            SCOPED_TRACE(page.widget->windowTitle().toStdString());
            QScrollBar* bar = main->vsbScroll;
            ASSERT_TRUE(bar->isVisible());
            // Low on the bar: below its handle, above its arrow.
            QTest::mouseClick(bar, Qt::LeftButton, {},
                              QPoint(bar->width() / 2, bar->height() - bar->width() - 4));
            ASSERT_EQ(bar->value(), page.value);
            QMdiSubWindow* sub = frameOf(page.widget);
            ASSERT_TRUE(sub);
            ASSERT_EQ(main->mdiArea->activeSubWindow(), sub);
            EXPECT_EQ(sub->isMaximized(), maximized);
            EXPECT_EQ(sub->geometry(), place);
            EXPECT_EQ(main->mdiArea->subWindowList(QMdiArea::StackingOrder).back(), sub)
                << "the page stands in front";
            EXPECT_EQ(main->windowTitle().contains(QLatin1Char('[') + page.widget->windowTitle() +
                                                    QLatin1Char(']')),
                      maximized);
            if (!maximized) {
                // The title bar stands above the page's controls.
                EXPECT_GT(page.widget->geometry().top(),
                          sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub) / 2);
            }
            for (QMdiSubWindow* other : main->mdiArea->subWindowList()) {
                if (other == sub || !other->isVisible()) continue;
                EXPECT_FALSE(other->isMaximized()) << other->windowTitle().toStdString();
                if (maximized) {
                    EXPECT_TRUE(sub->geometry().contains(other->geometry()))
                        << other->windowTitle().toStdString() << " shows beside the page";
                }
            }
        }
        option()->cmdClose_Click();
        QApplication::processEvents();
        ASSERT_TRUE(editorClosed());
        main->S_FormUnload(FormId::GetMail);
        QApplication::processEvents();
    }
}

TEST_F(TemplateEditorFixture, CsvTemplateLoadsItsItemsAndSkipsAColumnBeyondTheList) {
    core::SendTmplRow row = csvTemplate("案内", csvPath);
    row.TO_ITEM = "9";  // beyond the five columns
    row.EXTR_ITEM2 = "x";
    row.EXTR_TYPE2 = 4;  // a type a CSV source does not offer
    row.CC_ADDRESS = "cc@example.jp";
    addTemplate(row);
    frmPatern* w = open();
    EXPECT_TRUE(w->optOutput[2]->isChecked());
    EXPECT_TRUE(w->fraCsv->isVisible());
    EXPECT_EQ(w->txtSend_data_csv->text().toStdString(), csvPath);
    EXPECT_TRUE(w->chkCsv_tout->isChecked());
    EXPECT_EQ(entries(w->cboTo_item),
              (std::vector<std::string>{"氏名", "mail", "金額", "地域", "送信済"}));
    EXPECT_EQ(entries(w->cboExtr_type[0]), (std::vector<std::string>{"文字型", "数字型"}));
    // What does not fit the source loads as nothing selected; the rest loads.
    EXPECT_EQ(w->cboTo_item->currentIndex(), -1);
    EXPECT_EQ(w->cboExtr_item[1]->currentIndex(), -1);
    EXPECT_EQ(w->cboExtr_type[1]->currentIndex(), -1);
    EXPECT_EQ(w->cboExtr_item[0]->currentText(), QStringLiteral("地域"));
    EXPECT_EQ(w->cboExtr_ope[0]->currentText(), QStringLiteral("同じ"));
    EXPECT_EQ(w->txtExtr_data[0]->text(), QStringLiteral("東京"));
    EXPECT_EQ(w->cboExtr_type[0]->currentText(), QStringLiteral("文字型"));
    EXPECT_FALSE(w->cboSent_fld->isEnabled());
    EXPECT_EQ(text()->txtSubject->text(), QStringLiteral("ご案内"));
    EXPECT_EQ(text()->txtBody->toPlainText(), QStringLiteral("<@氏名@>様\nこんにちは"));
    EXPECT_EQ(option()->txtCc_address->text(), QStringLiteral("cc@example.jp"));
    EXPECT_EQ(w->bytChangeData(), 0);
    EXPECT_TRUE(ui.messages.empty());

    // The merge-field menu lists the columns and inserts the field.
    QMenu* menu = main->mnuSasikomiSub;
    ASSERT_EQ(menu->actions().size(), 5);
    main->vsbScroll->setValue(1);
    main->activateWindow();
    text()->txtBody->setFocus();
    QTest::qWait(0);
    text()->txtBody->moveCursor(QTextCursor::End);
    menu->actions()[3]->trigger();
    EXPECT_EQ(text()->txtBody->toPlainText(), QStringLiteral("<@氏名@>様\nこんにちは<@地域@>"));
    EXPECT_EQ(w->bytChangeData(), 1);

    // A CSV item is typed as a column number within the list.
    w->cboTo_item->setEditText(QStringLiteral("2"));
    EXPECT_TRUE(w->cboTo_item_Validate());
    EXPECT_EQ(w->cboTo_item->currentIndex(), 1);
    for (const char* wrong : {"0", "6", "c"}) {
        ui.messages.clear();
        w->cboTo_item->setEditText(QString::fromLatin1(wrong));
        EXPECT_FALSE(w->cboTo_item_Validate()) << wrong;
        EXPECT_EQ(texts(), std::vector<std::string>{"あて先メールアドレスの項目名が誤ってます。"});
    }
}

TEST_F(TemplateEditorFixture, SheetItemsTakeLettersOrNumbersWithinTheColumns) {
    frmPatern* w = open();
    w->optOutput[3]->click();
    w->cmdGetFilePath_Click();  // cancelled: nothing changes
    EXPECT_TRUE(w->txtSend_data_excel->text().isEmpty());
    files.answers = {{bookPath}};
    w->cmdGetFilePath_Click();
    EXPECT_EQ(files.requests.back().title, "Excelﾌｧｲﾙ名");
    EXPECT_EQ(w->txtSend_data_excel->text().toStdString(), bookPath);
    EXPECT_EQ(w->cboSheet_name->currentText(), QStringLiteral("名簿"));
    // The sheet read ticks 自動 and shows its used rows.
    EXPECT_TRUE(w->chkExcel_auto->isChecked());
    EXPECT_FALSE(w->txtStart_row->isEnabled());
    EXPECT_EQ(w->txtStart_row->text(), QStringLiteral("1"));
    EXPECT_EQ(w->txtEnd_row->text(), QStringLiteral("120"));
    EXPECT_EQ(entries(w->cboTo_item), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    EXPECT_TRUE(w->cboSent_fld->isEnabled());
    EXPECT_EQ(w->bytChangeData(), 1);

    struct Case {
        const char* typed;
        bool ok;
        const char* shown;
    } cases[] = {{"c", true, "C"},    {"5", true, "5"},      {"F", false, "F"},
                 {"-2", false, "-2"}, {"2.5", false, "2.5"}, {"c1", false, "c1"}};
    for (const Case& c : cases) {
        ui.messages.clear();
        w->cboExtr_item[0]->setEditText(QString::fromUtf8(c.typed));
        EXPECT_EQ(w->cboExtr_item_Validate(0), c.ok) << c.typed;
        EXPECT_EQ(w->cboExtr_item[0]->currentText(), QString::fromUtf8(c.shown)) << c.typed;
        EXPECT_EQ(texts().empty(), c.ok) << c.typed;
    }

    // The header box names the items by the first row; chosen entries and
    // typed columns stay.
    w->cboTo_item->setCurrentIndex(1);
    w->chkExcel_tout->setChecked(true);
    EXPECT_EQ(entries(w->cboTo_item),
              (std::vector<std::string>{"氏名", "mail", "金額", "地域", "送信済"}));
    EXPECT_EQ(w->cboTo_item->currentText(), QStringLiteral("mail"));
    w->cboExtr_item[0]->setEditText(QStringLiteral("c"));
    EXPECT_TRUE(w->cboExtr_item_Validate(0));
    w->chkExcel_tout->setChecked(false);
    EXPECT_EQ(w->cboTo_item->currentText(), QStringLiteral("B"));
    EXPECT_EQ(w->cboExtr_item[0]->currentText(), QStringLiteral("C"));
    EXPECT_EQ(w->cboExtr_item[0]->currentIndex(), -1);

    // Unticking 自動 frees the row boxes with their values.
    w->chkExcel_auto->setChecked(false);
    EXPECT_TRUE(w->txtEnd_row->isEnabled());
    EXPECT_EQ(w->txtEnd_row->text(), QStringLiteral("120"));
}

TEST_F(TemplateEditorFixture, SentMarkNeedsATableWithAKeyAcrossActivations) {
    frmPatern* w = open();
    files.answers = {{sourceDb}};
    w->cmdGetFilePath_Click();
    EXPECT_EQ(entries(w->cboSend_table), (std::vector<std::string>{"顧客", "ログ", "会員一覧"}));
    EXPECT_EQ(w->cboSend_table->currentText(), QStringLiteral("顧客"));
    EXPECT_EQ(entries(w->cboTo_item),
              (std::vector<std::string>{"ID", "氏名", "MAIL", "金額", "会員", "送信済"}));
    EXPECT_TRUE(w->cboSent_fld->isEnabled());

    // A condition item suggests the type of its field.
    w->cboExtr_item[0]->setCurrentIndex(4);
    w->cboExtr_item_Click(0);
    EXPECT_EQ(w->cboExtr_type[0]->currentText(), QStringLiteral("Yes/No型"));
    EXPECT_EQ(w->cboExtr_ope[0]->currentText(), QStringLiteral("同じ"));
    w->txtExtr_data[0]->setText(QStringLiteral("はい"));
    EXPECT_FALSE(w->txtExtr_data_Validate(0));
    // A field typed in another case is taken; any other text is not.
    w->cboTo_item->setEditText(QStringLiteral("mail"));
    EXPECT_TRUE(w->cboTo_item_Validate());
    EXPECT_EQ(w->cboTo_item->currentText(), QStringLiteral("MAIL"));
    w->cboTo_item->setEditText(QStringLiteral("address"));
    EXPECT_FALSE(w->cboTo_item_Validate());

    for (const char* table : {"ログ", "会員一覧"}) {
        core::ui::S_ComboSelectText(w->cboSend_table, QString::fromUtf8(table));
        EXPECT_FALSE(w->cboSent_fld->isEnabled()) << table;
        EXPECT_FALSE(w->cboSent_type->isEnabled()) << table;
        EXPECT_FALSE(w->txtSent_value->isEnabled()) << table;
        // Leaving the page and coming back keeps them off.
        main->vsbScroll->setValue(1);
        main->vsbScroll->setValue(0);
        ASSERT_EQ(main->activeForm(), w);
        EXPECT_FALSE(w->cboSent_fld->isEnabled()) << table;
    }
    EXPECT_EQ(w->tableKind(), 1);
    core::ui::S_ComboSelectText(w->cboSend_table, QStringLiteral("顧客"));
    EXPECT_TRUE(w->cboSent_fld->isEnabled());
    EXPECT_EQ(w->tableKind(), 2);
}

TEST_F(TemplateEditorFixture, PickedPathsAreUsedAsTheyAre) {
    // A dot in a folder and a long extension: nothing is cut.
    const std::string folder = home.dir().file("v1.2 data");
    std::filesystem::create_directories(folder);
    const std::string csv = folder + "/list.csvdata";
    std::filesystem::copy_file(csvPath, csv);
    frmPatern* w = open();
    w->optOutput[2]->click();
    files.answers = {{csv}};
    w->cmdGetFilePath_Click();
    EXPECT_EQ(w->txtSend_data_csv->text().toStdString(), csv);
    EXPECT_EQ(w->cboTo_item->count(), 5);

    // The next picker starts in the file's folder with its name.
    w->cmdGetFilePath_Click();
    EXPECT_EQ(files.requests.back().initDir, folder);
    EXPECT_EQ(files.requests.back().fileName, "list.csvdata");
    EXPECT_EQ(files.requests.back().title, "CSVﾌｧｲﾙ名");
}

TEST_F(TemplateEditorFixture, SourceSwitchAndPathBoxes) {
    frmPatern* w = open();
    files.answers = {{sourceDb}};
    w->cmdGetFilePath_Click();
    w->cboExtr_type[1]->setCurrentIndex(2);
    ASSERT_GT(w->cboTo_item->count(), 0);

    // To CSV: the other kinds are emptied, the lists too; a date type is
    // not offered there.
    w->optOutput[2]->click();
    EXPECT_TRUE(w->txtSend_data_mdb->text().isEmpty());
    EXPECT_EQ(w->cboTo_item->count(), 0);
    EXPECT_EQ(w->cboExtr_type[1]->currentIndex(), -1);
    EXPECT_FALSE(w->cboSent_fld->isEnabled());

    // A typed CSV path is read on leaving its box; a missing file is named.
    w->txtSend_data_csv->setText(QString::fromStdString(home.dir().file("none.csv")));
    EXPECT_FALSE(w->txtSend_data_csv_Validate());
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_NE(texts()[0].find("が見つかりません。"), std::string::npos);
    EXPECT_NE(texts()[0].find("再度参照する場合は、入力欄を空白にして下さい。"), std::string::npos);
    w->txtSend_data_csv->setText(QStringLiteral("  ") + QString::fromStdString(csvPath));
    EXPECT_TRUE(w->txtSend_data_csv_Validate());
    EXPECT_EQ(w->txtSend_data_csv->text().toStdString(), csvPath);
    EXPECT_EQ(w->cboTo_item->count(), 5);
    // An emptied box leaves without reading.
    w->txtSend_data_csv->clear();
    EXPECT_TRUE(w->txtSend_data_csv_Validate());

    // A workbook path that names no file.
    ui.messages.clear();
    w->optOutput[3]->click();
    w->txtSend_data_excel->setText(QStringLiteral("/nowhere/book.xlsx"));
    EXPECT_FALSE(w->txtSend_data_excel_Validate());
    EXPECT_EQ(texts(), std::vector<std::string>{"/nowhere/book.xlsx が見つかりません。"});
    w->txtSend_data_excel->setText(QString::fromStdString(bookPath));
    EXPECT_TRUE(w->txtSend_data_excel_Validate());
    EXPECT_EQ(w->cboSheet_name->currentText(), QStringLiteral("名簿"));
}

TEST_F(TemplateEditorFixture, ChoosingAnotherTemplateAsksAboutUnsavedEdits) {
    addTemplate(csvTemplate("一", csvPath));
    addTemplate(csvTemplate("二", csvPath));
    frmPatern* w = open();
    ASSERT_EQ(w->cboTemplate_id->currentText(), QStringLiteral("一"));
    text()->txtSubject->setText(QStringLiteral("編集"));
    EXPECT_EQ(w->bytChangeData(), 1);

    ui.answers = {kCancel};
    core::ui::S_ComboSelectText(w->cboTemplate_id, QStringLiteral("二"));
    EXPECT_EQ(texts(), std::vector<std::string>{"未更新のデータを更新しますか？"});
    EXPECT_EQ(w->cboTemplate_id->currentText(), QStringLiteral("一"));
    EXPECT_EQ(text()->txtSubject->text(), QStringLiteral("編集"));
    EXPECT_EQ(w->bytChangeData(), 1);

    ui.answers = {kYes};
    core::ui::S_ComboSelectText(w->cboTemplate_id, QStringLiteral("二"));
    EXPECT_EQ(stored("一", "SUBJECT"), "編集");
    EXPECT_EQ(w->cboTemplate_id->currentText(), QStringLiteral("二"));
    EXPECT_EQ(text()->txtSubject->text(), QStringLiteral("ご案内"));
    EXPECT_EQ(w->bytChangeData(), 0);

    text()->txtSubject->setText(QStringLiteral("捨てる"));
    ui.answers = {kNo};
    core::ui::S_ComboSelectText(w->cboTemplate_id, QStringLiteral("一"));
    EXPECT_EQ(stored("二", "SUBJECT"), "ご案内");
    EXPECT_EQ(text()->txtSubject->text(), QStringLiteral("編集"));

    // Typing an existing ID in another case chooses it without a question.
    ui.messages.clear();
    w->cboTemplate_id->setEditText(QStringLiteral("二"));
    EXPECT_TRUE(w->cboTemplate_id_Validate());
    EXPECT_EQ(w->cboTemplate_id->currentIndex(), 1);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(TemplateEditorFixture, NewTemplateByNameOrByTypingAnId) {
    addTemplate(csvTemplate("案内", csvPath));
    frmPatern* w = open();
    text()->txtSubject->setText(QStringLiteral("編集中"));

    // An existing name shows that template (after the question about the
    // pending edits) and asks for another name.
    std::deque<std::optional<std::string>> answers = {std::string("案内"), std::nullopt};
    std::vector<std::string> defaults;
    w->inputBox = [&](const std::string& def) {
        defaults.push_back(def);
        auto a = answers.front();
        answers.pop_front();
        return a;
    };
    ui.answers = {kNo};
    w->cmdNew_Click();
    EXPECT_EQ(texts(), (std::vector<std::string>{"未更新のデータを更新しますか？",
                                                 "既に登録されています。"}));
    EXPECT_EQ(ui.messages[1].title, "新規");
    EXPECT_EQ(defaults, (std::vector<std::string>{"", "案内"}));
    EXPECT_EQ(text()->txtSubject->text(), QStringLiteral("ご案内"));

    // A new name with edits pending: Cancel keeps the template shown.
    text()->txtSubject->setText(QStringLiteral("保留"));
    answers = {std::string(25, 'n')};
    ui.messages.clear();
    ui.answers = {kCancel};
    w->cmdNew_Click();
    EXPECT_EQ(texts(), std::vector<std::string>{"未更新のデータを更新しますか？"});
    EXPECT_EQ(text()->txtSubject->text(), QStringLiteral("保留"));
    EXPECT_EQ(w->cboTemplate_id->currentText(), QStringLiteral("案内"));
    EXPECT_EQ(w->bytChangeData(), 1);

    // No: a new template of 25 bytes cut to 20 on empty pages.
    answers = {std::string(25, 'n')};
    ui.answers = {kNo};
    w->cmdNew_Click();
    EXPECT_EQ(w->cboTemplate_id->currentText().toStdString(), std::string(20, 'n'));
    EXPECT_TRUE(text()->txtSubject->text().isEmpty());
    EXPECT_TRUE(w->optOutput[1]->isChecked());
    EXPECT_EQ(option()->cboAccount_->currentText(), QStringLiteral("_main"));
    EXPECT_EQ(w->bytChangeData(), 1);

    // A typed new ID: No empties the box, Yes keeps the pages for it.
    ui.messages.clear();
    w->cboTemplate_id->setEditText(QStringLiteral("別名"));
    ui.answers = {kNo};
    EXPECT_FALSE(w->cboTemplate_id_Validate());
    EXPECT_EQ(texts(), std::vector<std::string>{"別名 が見つかりません。新規作成しますか？"});
    EXPECT_TRUE(w->cboTemplate_id->currentText().isEmpty());
    w->cboTemplate_id->setEditText(QStringLiteral("別名"));
    ui.answers = {kYes};
    EXPECT_TRUE(w->cboTemplate_id_Validate());
    EXPECT_EQ(w->cboTemplate_id->currentText(), QStringLiteral("別名"));
    EXPECT_EQ(w->bytChangeData(), 1);
}

TEST_F(TemplateEditorFixture, RequiredCheckOfThePatternPage) {
    frmPatern* w = open();
    main->activateWindow();
    w->cboTemplate_id->setEditText(QStringLiteral("案内"));
    w->txtSend_data_mdb->setText(QString::fromStdString(sourceDb));
    EXPECT_FALSE(w->S_HissuCheck());
    EXPECT_EQ(w->bytNo_enter, 1);
    EXPECT_EQ(texts(), std::vector<std::string>{"ﾃｰﾌﾞﾙ名を選択してください。"});
    QTest::qWait(0);
    EXPECT_TRUE(w->cboSend_table->hasFocus());
}

}  // namespace
}  // namespace orvx::template_editor::ui

namespace orvx::template_editor::ui {
namespace {

TEST_F(TemplateEditorFixture, BodyKeysAndRightClickAsOperatorsUseThem) {
    addTemplate(csvTemplate("案内", csvPath));
    frmPatern* w = open();
    main->vsbScroll->setValue(1);
    main->activateWindow();
    QPlainTextEdit* body = text()->txtBody;
    body->setFocus();
    QTest::qWait(0);
    ASSERT_EQ(QApplication::focusWidget(), body);
    const QString before = body->toPlainText();

    // Tab moves on and back without touching the text; Ctrl+Tab types a TAB.
    QTest::keyClick(body, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), text()->txtAttach_file);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), body);
    EXPECT_EQ(body->toPlainText(), before);
    EXPECT_EQ(w->bytChangeData(), 0);
    body->moveCursor(QTextCursor::Start);
    QTest::keyClick(body, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(body->toPlainText(), QStringLiteral("\t") + before);
    EXPECT_EQ(QApplication::focusWidget(), body);

    // A real right click on the box shows the merge-field menu.
    QWidget* shown = nullptr;
    QTimer::singleShot(0, [&shown] {
        shown = QApplication::activePopupWidget();
        if (shown) shown->close();
    });
    QWindow* window = body->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint at = body->viewport()->mapTo(body->window(), QPoint(10, 10));
    QTest::mouseClick(window, Qt::RightButton, {}, at);
    EXPECT_EQ(shown, main->mnuSasikomiSub);
}

}  // namespace
}  // namespace orvx::template_editor::ui
