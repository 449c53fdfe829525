#include <QPushButton>
#include <QScrollBar>
#include <QStyle>

#include "core/ui/client_maintenance.h"
#include "core/ui/control_helpers.h"
#include "template_editor/template_store.h"
#include "template_editor_fixture.h"

namespace orvx::template_editor::ui {
namespace {

// Fills every page of a sheet template through its controls.
void fillSheetTemplate(frmPatern* w, frmTemplate* t, frmTemplate_option* o,
                       ScriptedFileDialog& files, const std::string& book) {
    w->cboTemplate_id->setEditText(QStringLiteral("名簿案内"));
    w->optOutput[3]->click();
    files.answers = {{book}};
    w->cmdGetFilePath_Click();
    w->chkExcel_tout->setChecked(true);
    w->cboTo_item->setCurrentIndex(1);
    w->cboExtr_item[0]->setEditText(QStringLiteral("d"));
    w->cboExtr_item_Validate(0);
    w->cboExtr_ope[0]->setCurrentIndex(2);
    w->txtExtr_data[0]->setText(QStringLiteral("東"));
    w->cboExtr_type[0]->setCurrentIndex(0);
    w->cboExtr_item[1]->setCurrentIndex(2);
    w->cboExtr_ope[1]->setCurrentIndex(4);
    w->cboExtr_type[1]->setCurrentIndex(1);
    w->txtExtr_data[1]->setText(QStringLiteral("100"));
    w->chkTo_distinct->setChecked(true);
    w->cboSent_fld->setCurrentIndex(4);
    w->cboSent_type->setCurrentIndex(2);  // 日付型
    w->txtSent_value->setText(QStringLiteral("#OVL_TODAY#"));
    t->txtSubject->setText(QStringLiteral("<@氏名@>様へのご案内"));
    t->txtBody->setPlainText(QStringLiteral("本文1行目\n2行目"));
    t->txtAttach_file->setText(QStringLiteral("/data/a.pdf;"));
    t->chkHtml_mail->setChecked(true);
    core::ui::S_ComboSelectText(o->cboAccount_, QStringLiteral("Sub"));
    o->txtCc_address->setText(QStringLiteral("cc@example.jp"));
    o->txtBcc_address->setText(QStringLiteral("<@mail@>"));
    o->txtReply->setText(QStringLiteral("\"返信\" <r@example.jp>"));
    o->chkNotSent->setChecked(true);
}

TEST_F(TemplateEditorFixture, SaveReloadsEqualAndAddsTheNewTemplateToTheList) {
    frmPatern* w = open();
    fillSheetTemplate(w, text(), option(), files, bookPath);
    EXPECT_EQ(option()->lblFrom->text(), QStringLiteral("'The \"Sub\"' <sub@example.jp>"));
    ASSERT_EQ(w->bytChangeData(), 1);
    const TemplateValues before = w->allValues();

    option()->cmdUpdate->click();
    EXPECT_TRUE(ui.messages.empty()) << texts()[0];
    EXPECT_EQ(w->bytChangeData(), 0);
    EXPECT_EQ(entries(w->cboTemplate_id), std::vector<std::string>{"名簿案内"});
    EXPECT_EQ(w->cboTemplate_id->currentIndex(), 0);
    EXPECT_EQ(stored("名簿案内", "EXTR_ITEM"), "4");
    EXPECT_EQ(stored("名簿案内", "SENT_TYPE"), "4");
    EXPECT_EQ(stored("名簿案内", "BODY"), "本文1行目\r\n2行目");

    // The saved row reloaded into fresh pages shows the same values; the
    // typed column "d" comes back as the list's fourth entry.
    option()->cmdClose_Click();
    QApplication::processEvents();
    ASSERT_TRUE(editorClosed());
    frmPatern* again = open();
    TemplateValues after = again->allValues();
    EXPECT_EQ(again->cboExtr_item[0]->currentText(), QStringLiteral("地域"));
    TemplateValues expected = before;
    expected.pattern.extrItem[0] = {3, "地域"};
    EXPECT_EQ(after, expected);
    EXPECT_EQ(again->bytChangeData(), 0);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(TemplateEditorFixture, SavingOverwritesTheRowOfTheIdAndUnloadsTheSendWindow) {
    addTemplate(csvTemplate("案内", csvPath));
    db.execute("UPDATE SENDTMPL SET BCC_OPTION = 1");
    main->registerForm(FormId::SendMail, [] { return new QWidget; });
    frmPatern* w = open();
    main->loadForm(FormId::SendMail);
    main->S_FormShow(FormId::Patern);
    text()->txtSubject->setText(QStringLiteral("変更"));
    main->S_ToolBarSave();
    EXPECT_EQ(stored("案内", "SUBJECT"), "変更");
    EXPECT_EQ(stored("案内", "BCC_OPTION"), "1");
    EXPECT_EQ(stored("案内", "TO_ITEM"), "2");
    EXPECT_EQ(w->bytChangeData(), 0);
    QApplication::processEvents();
    EXPECT_EQ(core::ui::bytFormOpen[static_cast<int>(FormId::SendMail)], 0);
}

TEST_F(TemplateEditorFixture, ASaveKeepsTheSentMarkOfATableWithoutAKeyAndTheBodysLineEnds) {
    for (const char* table : {"ログ", "会員一覧"}) {  // no primary key; a view
        core::SendTmplRow row;
        row.TEMPLATE_ID = table;
        row.ENABLED = 1;
        row.DB_OR_CSV = 1;
        row.SEND_DATA = sourceDb;
        row.SEND_TABLE = table;
        row.TO_ITEM = "MAIL";
        row.SENT_FLD = "MAIL";
        row.SENT_TYPE = 1;
        row.SENT_VALUE = "済";
        row.SUBJECT = "件名";
        row.BODY = "一\n二\r三\r\n四";  // lone LF and CR from an imported file
        row.ACCOUNT_ID = "_main";
        addTemplate(row);
    }
    struct Case {
        const char* table;
        QString body;           // the box's text at the save
        const char* storedBody;  // what the save writes
    };
    const Case cases[] = {
        {"ログ", QStringLiteral("一\n二\n三\n四"), "一\n二\r三\r\n四"},
        {"会員一覧", QStringLiteral("一\n2\n三\n四"), "一\n2\r\n三\r\n四"},
    };
    frmPatern* w = open();
    for (const Case& c : cases) {
        core::ui::S_ComboSelectText(w->cboTemplate_id, QString::fromUtf8(c.table));
        EXPECT_FALSE(w->cboSent_fld->isEnabled()) << c.table;
        text()->txtSubject->setText(QStringLiteral("変更"));
        if (text()->txtBody->toPlainText() != c.body) text()->txtBody->setPlainText(c.body);
        main->S_ToolBarSave();
        EXPECT_TRUE(ui.messages.empty()) << ::testing::PrintToString(texts());
        EXPECT_EQ(stored(c.table, "SUBJECT"), "変更");
        EXPECT_EQ(stored(c.table, "SENT_FLD"), "MAIL") << c.table;
        EXPECT_EQ(stored(c.table, "SENT_TYPE"), "1") << c.table;
        EXPECT_EQ(stored(c.table, "SENT_VALUE"), "済") << c.table;
        EXPECT_EQ(stored(c.table, "BODY"), c.storedBody) << c.table;
    }
}

// A body with lone LF and CR line ends, edited by keys at its first and last
// line and saved, then edited again and saved again in the same load: each
// save gives CR LF to the lines typed in since the body was last stored and
// keeps every other line's end.
TEST_F(TemplateEditorFixture, SavesKeepTheLineEndsOfEveryLineNotEditedSinceTheLastSave) {
    core::SendTmplRow row = csvTemplate("案内", csvPath);
    row.BODY = "一\n二\r三\n四\r五";
    addTemplate(row);
    open();
    frmTemplate* t = textPageWithFocusIn(&frmTemplate::txtBody);
    ASSERT_NE(t, nullptr);
    auto type = [&](std::initializer_list<Qt::Key> moves, const char* keys) {
        QTest::keyClick(t->txtBody, Qt::Key_Home, Qt::ControlModifier);
        for (Qt::Key k : moves) QTest::keyClick(t->txtBody, k);
        QTest::keyClick(t->txtBody, Qt::Key_End);
        if (std::string_view(keys) == "\b")
            QTest::keyClick(t->txtBody, Qt::Key_Backspace);
        else
            QTest::keyClicks(t->txtBody, QString::fromLatin1(keys));
    };
    auto save = [&] {
        main->toolButton(QStringLiteral("Save"))->trigger();
        EXPECT_TRUE(ui.messages.empty()) << texts().front();
        return stored("案内", "BODY");
    };

    type({}, "x");
    type({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}, "y");
    EXPECT_EQ(save(), "一x\r\n二\r三\n四\r五y");
    type({Qt::Key_Down, Qt::Key_Down}, "z");
    EXPECT_EQ(save(), "一x\r\n二\r三z\r\n四\r五y");
    // The line typed over is an edited line, also when its text is back to
    // what the load showed.
    type({Qt::Key_Down, Qt::Key_Down}, "\b");
    EXPECT_EQ(save(), "一x\r\n二\r三\r\n四\r五y");
    // A save without edits keeps the body as stored.
    EXPECT_EQ(save(), "一x\r\n二\r三\r\n四\r五y");
}

TEST_F(TemplateEditorFixture, ARefusedSaveBringsThePageUpAndWritesNothing) {
    addTemplate(csvTemplate("案内", csvPath));
    frmPatern* w = open();
    main->activateWindow();
    text()->txtSubject->setText(QStringLiteral("  "));
    main->vsbScroll->setValue(2);
    option()->cmdUpdate->click();
    EXPECT_EQ(texts(), std::vector<std::string>{"件名を入力してください。"});
    EXPECT_EQ(text()->bytNo_enter, 1);
    EXPECT_EQ(main->activeForm(), text());
    EXPECT_EQ(stored("案内", "SUBJECT"), "ご案内");

    // Closing with Yes stops at the same check and stays open.
    ui.messages.clear();
    ui.answers = {kYes};
    option()->cmdClose_Click();
    QApplication::processEvents();
    EXPECT_TRUE(editorOpen());
    EXPECT_EQ(w->bytChangeData(), 1);

    // A number condition with an empty value, and no sending account.
    text()->txtSubject->setText(QStringLiteral("件名"));
    w->cboExtr_type[0]->setCurrentIndex(1);
    ui.messages.clear();
    option()->save();
    EXPECT_EQ(texts(),
              std::vector<std::string>{"数字型のフィールドには、数字を指定してください。"});
    EXPECT_EQ(main->activeForm(), w);
    w->txtExtr_data[0]->setText(QStringLiteral("3"));
    db.execute("UPDATE SENDTMPL SET ACCOUNT_ID = 'ReceiveOnly'");
    ui.answers = {kNo};  // drop the edits and load the row again
    core::ui::S_ComboSelectText(w->cboTemplate_id, QStringLiteral("案内"));
    EXPECT_EQ(option()->cboAccount_->currentIndex(), -1);
    EXPECT_TRUE(option()->lblFrom->text().isEmpty());
    ui.messages.clear();
    option()->save();
    EXPECT_EQ(texts(), std::vector<std::string>{"接続ｱｶｳﾝﾄ名を選択して下さい。"});
    EXPECT_EQ(option()->bytNo_enter, 1);
}

TEST_F(TemplateEditorFixture, ASaveThatFailsKeepsTheEditorOpenWithItsEdits) {
    addTemplate(csvTemplate("案内", csvPath));
    frmPatern* w = open();
    // Longer than the column holds (the box limits typing, not code).
    text()->txtSubject->setText(QString(300, QLatin1Char('x')));
    ui.answers = {kYes};
    option()->cmdClose_Click();
    QApplication::processEvents();
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[1].title, "差込テンプレート作成");
    EXPECT_EQ(ui.messages[1].icon, Icon::Critical);
    EXPECT_TRUE(editorOpen());
    EXPECT_EQ(w->bytChangeData(), 1);
    EXPECT_EQ(text()->txtSubject->text().size(), 300);
    EXPECT_EQ(stored("案内", "SUBJECT"), "ご案内");
    EXPECT_EQ(option()->bytUpdate(), 0);

    // The exit's pending-edit check cancels the exit likewise.
    core::ui::MainWindowHost host(*main);
    ui.messages.clear();
    ui.answers = {kYes};
    EXPECT_EQ(host.F_Update_batch(core::PendingEditor::MergeTemplate, 0), kCancel);
    EXPECT_EQ(texts().front(), "未更新のデータを更新しますか？");
    EXPECT_EQ(ui.messages.front().title, "未更新データ");
    EXPECT_EQ(main->bytBatch, 0);
}

TEST_F(TemplateEditorFixture, PendingEditsAtExitAndOnClose) {
    addTemplate(csvTemplate("案内", csvPath));
    frmPatern* w = open();
    core::ui::MainWindowHost host(*main);
    EXPECT_FALSE(host.hasPendingEdits(core::PendingEditor::MergeTemplate));
    EXPECT_EQ(host.F_Update_batch(core::PendingEditor::MergeTemplate, 0), 0);

    option()->txtReply->setText(QStringLiteral("r@example.jp"));
    EXPECT_TRUE(host.hasPendingEdits(core::PendingEditor::MergeTemplate));
    // An answer given for another window stands: No neither asks nor saves.
    EXPECT_EQ(host.F_Update_batch(core::PendingEditor::MergeTemplate, kNo), kNo);
    EXPECT_TRUE(ui.messages.empty());
    ui.answers = {kYes};
    EXPECT_EQ(host.F_Update_batch(core::PendingEditor::MergeTemplate, 0), kYes);
    EXPECT_EQ(stored("案内", "REPLY_ADDRESS"), "r@example.jp");
    EXPECT_EQ(w->bytChangeData(), 0);

    // Close: Cancel stays, No drops the edits and closes.
    option()->txtReply->setText(QStringLiteral("x@example.jp"));
    ui.messages.clear();
    ui.answers = {kCancel};
    option()->cmdClose_Click();
    QApplication::processEvents();
    EXPECT_TRUE(editorOpen());
    EXPECT_EQ(texts(), std::vector<std::string>{"未更新のデータを更新しますか？"});
    EXPECT_EQ(ui.messages[0].title, "差込テンプレート作成");
    ui.answers = {kNo};
    option()->cmdClose_Click();
    QApplication::processEvents();
    EXPECT_TRUE(editorClosed());
    EXPECT_EQ(stored("案内", "REPLY_ADDRESS"), "r@example.jp");
    EXPECT_EQ(open()->txtSend_data_csv->text().toStdString(), csvPath);
    EXPECT_EQ(option()->txtReply->text(), QStringLiteral("r@example.jp"));

    // The frame's close box of any page closes the whole editor the same way.
    text()->txtSubject->setText(QStringLiteral("変更"));
    ui.answers = {kCancel};
    text()->parentWidget()->close();
    QApplication::processEvents();
    EXPECT_TRUE(editorOpen());
    ui.answers = {kYes};
    text()->parentWidget()->close();
    QApplication::processEvents();
    EXPECT_TRUE(editorClosed());
    EXPECT_EQ(stored("案内", "SUBJECT"), "変更");
}

TEST_F(TemplateEditorFixture, DeleteAsksWithNoAsDefault) {
    addTemplate(csvTemplate("一", csvPath));
    addTemplate(csvTemplate("二", csvPath));
    frmPatern* w = open();
    ui.answers = {kNo};
    option()->cmdDelete->click();
    ASSERT_EQ(texts(), std::vector<std::string>{"一 を削除しますか？"});
    EXPECT_EQ(stored("一", "TEMPLATE_ID"), "一");

    ui.messages.clear();
    option()->cmdDelete->click();  // the default button: No
    EXPECT_EQ(stored("一", "TEMPLATE_ID"), "一");

    ui.answers = {kYes};
    option()->cmdDelete->click();
    EXPECT_EQ(stored("一", "TEMPLATE_ID"), "<none>");
    EXPECT_EQ(stored("二", "TEMPLATE_ID"), "二");
    EXPECT_EQ(entries(w->cboTemplate_id), std::vector<std::string>{"二"});
    EXPECT_TRUE(w->cboTemplate_id->currentText().isEmpty());
    EXPECT_TRUE(w->txtSend_data_mdb->text().isEmpty());
    EXPECT_TRUE(w->optOutput[1]->isChecked());
    EXPECT_TRUE(text()->txtSubject->text().isEmpty());
    EXPECT_EQ(w->bytChangeData(), 0);

    // An ID that is not in the list is not deleted.
    ui.messages.clear();
    w->cboTemplate_id->setEditText(QStringLiteral("無い"));
    option()->cmdDelete_Click();
    EXPECT_EQ(texts(),
              std::vector<std::string>{"削除するテンプレートIDを入力または選択してください。"});
    EXPECT_EQ(main->activeForm(), w);
}

TEST_F(TemplateEditorFixture, TextAndOptionPageBoxes) {
    addTemplate(csvTemplate("案内", csvPath));
    frmPatern* w = open();
    frmTemplate* t = text();

    // The attachment list is closed by ";", written with "/" and holds at
    // most ten entries.
    t->txtAttach_file->setText(QStringLiteral(" C:\\data\\a.txt "));
    EXPECT_TRUE(t->txtAttach_file_Validate());
    EXPECT_EQ(t->txtAttach_file->text(), QStringLiteral("C:/data/a.txt;"));
    t->txtAttach_file->setText(QStringLiteral("1;2;3;4;5;6;7;8;9;10;11"));
    EXPECT_FALSE(t->txtAttach_file_Validate());
    EXPECT_EQ(texts(), std::vector<std::string>{"最大添付ﾌｧｲﾙ数は10です。"});

    // The caret inside the second entry selects it; the picker replaces it
    // with the chosen files.
    t->txtAttach_file->setText(QStringLiteral("/a/x.pdf;/a/yy.pdf;/b/z.pdf;"));
    t->txtAttach_file->setCursorPosition(12);
    t->S_SelectAttachName();
    EXPECT_EQ(t->txtAttach_file->selectedText(), QStringLiteral("/a/yy.pdf;"));
    files.answers = {{"/c/1.pdf", "/c/2.pdf"}};
    t->cmdAttach_Click();
    EXPECT_EQ(files.requests.back().initDir, "/a");
    EXPECT_EQ(files.requests.back().fileName, "x.pdf");
    EXPECT_EQ(files.requests.back().title, "添付ﾌｧｲﾙ名");
    EXPECT_EQ(t->txtAttach_file->text(), QStringLiteral("/a/x.pdf;/c/1.pdf;/c/2.pdf;/b/z.pdf;"));

    // The HTML box is an edit like any other; loading marks nothing.
    ui.messages.clear();
    ui.answers = {kNo};
    core::ui::S_ComboSelectText(w->cboTemplate_id, QStringLiteral("案内"));
    EXPECT_EQ(w->bytChangeData(), 0);
    t->chkHtml_mail->setChecked(true);
    EXPECT_EQ(w->bytChangeData(), 1);

    // Address boxes refuse only unbalanced angle brackets.
    frmTemplate_option* o = option();
    main->S_FormShow(FormId::TemplateOption);
    main->activateWindow();
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"", true},     {"\"山田\" <a@example.jp>", true}, {"<@担当@>", true},
                 {"担当", true}, {"a@example.jp>", false},          {"山田 <a@example.jp", false}};
    for (const Case& c : cases) {
        ui.messages.clear();
        o->txtCc_address->setText(QString::fromUtf8(c.text));
        o->txtCc_address->setFocus();
        QTest::qWait(0);
        std::uint8_t ok = 0;
        core::ui::S_CommitEdit(ok);
        EXPECT_EQ(ok == 1, c.ok) << c.text;
        EXPECT_EQ(texts().empty(), c.ok) << c.text;
    }
}

TEST_F(TemplateEditorFixture, ToolbarSaveTrimsTheSubjectBeingEdited) {
    addTemplate(csvTemplate("案内", csvPath));
    open();
    frmTemplate* t = textPageWithFocusIn(&frmTemplate::txtSubject);
    ASSERT_NE(t, nullptr);
    t->txtSubject->setText(QStringLiteral("  夏のご案内  "));
    main->toolButton(QStringLiteral("Save"))->trigger();
    EXPECT_TRUE(ui.messages.empty()) << texts().front();
    EXPECT_EQ(stored("案内", "SUBJECT"), "夏のご案内");
    EXPECT_EQ(t->txtSubject->text(), QStringLiteral("夏のご案内"));
}

// A mouse click into the attachment list, as an operator makes it: the
// button goes down, events run, the button comes up.
void clickAt(QLineEdit* box, int x) {
    const QPoint at(x, box->height() / 2);
    QTest::mousePress(box, Qt::LeftButton, {}, at);
    QTest::qWait(20);
    QTest::mouseRelease(box, Qt::LeftButton, {}, at);
    QTest::qWait(20);
}

TEST_F(TemplateEditorFixture, AClickChoosesTheAttachmentEntryThePickerReplaces) {
    addTemplate(csvTemplate("案内", csvPath));
    open();
    frmTemplate* t = text();
    main->S_FormShow(FormId::Template);
    main->activateWindow();
    QLineEdit* list = t->txtAttach_file;
    list->setText(QStringLiteral("/a/x.pdf;/a/yy.pdf;/b/z.pdf;"));
    t->txtSubject->setFocus();
    QTest::qWait(20);

    // The first click into the list, in its second entry, chooses that
    // entry (not the whole list that entering the box selects); "参照" then
    // takes the focus and replaces the entry with the chosen file.
    const int margin = list->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 2;
    clickAt(list, margin + list->fontMetrics().horizontalAdvance(QStringLiteral("/a/x.pdf;/a/y")));
    ASSERT_EQ(list->selectedText().toStdString(), "/a/yy.pdf;");
    files.answers = {{"/c/1.pdf"}};
    QTest::mouseClick(t->cmdAttach, Qt::LeftButton);
    EXPECT_EQ(list->text().toStdString(), "/a/x.pdf;/c/1.pdf;/b/z.pdf;");

    // A click behind the last entry chooses none: the file is added there.
    clickAt(list, list->width() - margin);
    EXPECT_FALSE(list->hasSelectedText());
    files.answers = {{"/c/2.pdf"}};
    QTest::mouseClick(t->cmdAttach, Qt::LeftButton);
    EXPECT_EQ(list->text().toStdString(), "/a/x.pdf;/c/1.pdf;/b/z.pdf;/c/2.pdf;");
}

}  // namespace
}  // namespace orvx::template_editor::ui
