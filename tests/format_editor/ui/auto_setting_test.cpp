/*
 * Qt tests for the automatic setup that fills the item grid from a sample mail or pasted text, for
 * the mail picker and paste box it uses, and for the validation window. SetupFixture opens the
 * editor with a format name and a full-width colon separator. It replaces pickSample with a lambda
 * that records each offered mail list and returns choice, then takes the items form from the
 * fixture. Tests set choice and ui.answers before calling a click handler, then read the grid, the
 * cells and the last message shown.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include "editor_fixture.h"
#include "format_editor/ui/frm_auto_setting.h"
#include "format_editor/ui/frm_validation.h"

namespace orvx::format_editor::ui {
namespace {

struct SetupFixture : EditorFixture {
    frmSiwake* w = nullptr;
    frmField* f = nullptr;
    // One entry per time the picker was opened, holding the mails it was given.
    std::vector<std::vector<PickerMail>> offered;
    // What the stubbed picker returns. Leaving it empty acts as a cancel.
    std::optional<frmSiwake::SampleChoice> choice;

    void openOnLiteral() {
        w = open();
        w->cboFmt_name->setEditText(QStringLiteral("受注"));
        w->txtSplit_char->setText(QStringLiteral("："));
        w->pickSample = [this](const std::vector<PickerMail>& mails) {
            offered.push_back(mails);
            return choice;
        };
        main->vsbScroll->setValue(1);
        f = items();
    }
    // Takes 1-based row and column numbers, like the grid, and converts them to the table widget's
    // 0-based indexes.
    QString cell(int row, int col) { return f->sprField->item(row - 1, col - 1)->text(); }
    // Reads item names up to lastDataRow, so blank rows inside the data are included as empty
    // strings.
    std::vector<std::string> column1() {
        std::vector<std::string> out;
        const ItemGrid g = f->grid();
        for (int r = 1; r <= g.lastDataRow(); ++r) out.push_back(g.row(r).itemName);
        return out;
    }
};

// 310 items plus 5 reserved rows would need 315 rows, but only 300 exist. Items 1 to 295 fill rows
// 1 to 295, the reserved rows take 296 to 300, and the remaining 15 items are left out.
TEST_F(SetupFixture, MoreItemsThanRowsKeepsTheReservedRowsAndSaysHowManyDidNotFit) {
    std::string body;
    for (int i = 1; i <= 310; ++i) body += "項目" + std::to_string(i) + "：x\r\n";
    choice = frmSiwake::SampleChoice{true, body, {}};
    openOnLiteral();
    f->cmdExecute_Click();
    const std::vector<std::string> names = column1();
    ASSERT_EQ(names.size(), static_cast<std::size_t>(kGridRows));
    // Index 294 is row 295, the last item row before the reserved rows.
    EXPECT_EQ(names[kGridRows - 6], "項目295");
    EXPECT_EQ(std::vector<std::string>(names.end() - 5, names.end()),
              (std::vector<std::string>{"#SENT_DATE", "#FROM_ADDRESS", "#TO_ADDRESS", "#SUBJECT",
                                        "#BODY"}));
    EXPECT_EQ(texts().back(), "終了しました。\r\n行数が足りないため、15 行の項目は設定されていません。");
}

TEST_F(SetupFixture, FromAStoredMail) {
    addMail("ご注文", "注文番号：123\r\n金額：1200\r\n", "2026-01-05 10:00:00", "<old>");
    addMail("ご注文", "番号：9\r\n", "2026-01-06 10:00:00", "<new>");
    openOnLiteral();
    w->txtCond[2]->setText(QStringLiteral("注文"));
    w->cboOperator[2]->setCurrentIndex(2);  // 含む
    // Clears the change flag so the test can see that only a completed setup sets it.
    w->setBytChangeData(0);

    // Cancel in the picker changes nothing.
    f->cmdExecute_Click();
    ASSERT_EQ(offered.size(), 1u);
    ASSERT_EQ(offered[0].size(), 2u);
    // The newer mail is offered first.
    EXPECT_EQ(offered[0][0].messId, "<new>");
    EXPECT_TRUE(column1().empty());
    EXPECT_EQ(w->bytChangeData(), 0);

    choice = frmSiwake::SampleChoice{false, "", offered[0][1]};
    f->cmdExecute_Click();
    // The older mail's two items come first, followed by the five reserved rows.
    EXPECT_EQ(column1(),
              (std::vector<std::string>{"注文番号", "金額", "#SENT_DATE", "#FROM_ADDRESS",
                                        "#TO_ADDRESS", "#SUBJECT", "#BODY"}));
    EXPECT_EQ(cell(1, 3), QStringLiteral("文字"));
    EXPECT_EQ(texts().back(), "終了しました。");
    EXPECT_EQ(ui.messages.back().title, "自動設定");
    EXPECT_EQ(w->bytChangeData(), 1);
    EXPECT_EQ(f->bytSprDisplay, 1);

    // With output names entered the operator is asked first; No keeps them.
    f->sprField->item(0, 1)->setText(QStringLiteral("受注番号"));
    ui.answers = {kNo};
    f->cmdExecute_Click();
    EXPECT_EQ(texts().back(), "設定されている内容が初期化されますがよろしいですか？");
    EXPECT_EQ(cell(1, 2), QStringLiteral("受注番号"));

    // A mail deleted after the list was read: the grid stays.
    db.execute("DELETE FROM MAILDATA WHERE MESS_ID = '<old>'");
    // Yes lets the setup go ahead past the question. The chosen mail no longer matches, so it
    // stops, keeps the grid and sets bytSprDisplay to 0.
    ui.answers = {kYes};
    f->cmdExecute_Click();
    EXPECT_EQ(texts().back(), "条件に一致する対象ﾒｰﾙがありません。");
    EXPECT_EQ(cell(1, 2), QStringLiteral("受注番号"));
    EXPECT_EQ(f->bytSprDisplay, 0);
}

TEST_F(SetupFixture, FromPastedTextAndItsRefusals) {
    openOnLiteral();
    choice = frmSiwake::SampleChoice{true, "a：1\r\nb：2", {}};
    f->cmdExecute_Click();
    // Two items plus five reserved rows.
    EXPECT_EQ(column1().size(), 7u);
    EXPECT_EQ(cell(2, 1), QStringLiteral("b"));

    // No separator in the sample: an empty grid without reserved rows.
    ui.answers = {kYes};
    choice = frmSiwake::SampleChoice{true, "a=1", {}};
    f->cmdExecute_Click();
    EXPECT_EQ(texts().back(), "対象ﾒｰﾙに区切り文字が見つかりません。");
    EXPECT_TRUE(column1().empty());

    // The free layout is not set up automatically.
    w->optSplitFree->click();
    // The free layout is refused before the picker is opened, so nothing is offered.
    offered.clear();
    f->cmdExecute_Click();
    EXPECT_EQ(texts().back(), "区切り文字：自由指定 は [自動設定] は行えません。");
    EXPECT_TRUE(offered.empty());
}

TEST_F(SetupFixture, PickerAndPasteBox) {
    PickerMail a;
    a.sentDate = "2026/01/06 10:00:00";
    a.from = "店";
    a.subject = "ご注文";
    a.messId = "<a>";
    PickerMail b = a;
    b.messId = "<b>";
    frmAutoSetting picker({a, b}, ui);
    picker.show();
    // pbytCancel stays 1 until a mail or a text has been accepted.
    EXPECT_EQ(picker.pbytCancel, 1);
    EXPECT_EQ(picker.sprMail->currentRow(), 0);
    EXPECT_TRUE(picker.sprMail->isColumnHidden(4));
    EXPECT_EQ(picker.sprMail->item(0, 1)->text(), QStringLiteral("店"));

    // A cancelled paste box leaves the picker open.
    picker.pasteBox = [] { return std::optional<std::string>(); };
    // An empty optional from pasteBox counts as a cancel.
    picker.cmdText_Click();
    EXPECT_TRUE(picker.isVisible());
    EXPECT_EQ(picker.pbytCancel, 1);

    // cmdExec_Click returns the mail on the current row, here row index 1, so chosen is "<b>".
    picker.sprMail->setCurrentCell(1, 0);
    picker.cmdExec_Click();
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(picker.pbytCancel, 0);
    ASSERT_TRUE(picker.chosen);
    EXPECT_EQ(picker.chosen->messId, "<b>");

    // A picker with no mails can still take pasted text. That sets pbytTextSetting and clears
    // pbytCancel.
    frmAutoSetting texts({}, ui);
    texts.show();
    texts.pasteBox = [] { return std::optional<std::string>("x：1"); };
    texts.cmdText_Click();
    EXPECT_EQ(texts.pbytTextSetting, 1);
    EXPECT_EQ(texts.pbytCancel, 0);
    EXPECT_EQ(texts.pstrText, "x：1");

    frmAutoSettingSub box(ui);
    box.show();
    // An empty box is refused with a message and stays open.
    box.cmdExec_Click();
    EXPECT_EQ(ui.texts().back(), "ﾃｷｽﾄを貼付、または入力して下さい。");
    EXPECT_TRUE(box.isVisible());
    box.txtBody->setPlainText(QStringLiteral("a：1\nb：2"));
    box.cmdExec_Click();
    // Line breaks typed as "\n" are kept as "\r\n".
    EXPECT_EQ(box.text, "a：1\r\nb：2");
    EXPECT_FALSE(box.isVisible());
}

TEST_F(SetupFixture, ValidationWindowChecksTheUnsavedFormat) {
    openOnLiteral();
    f->sprField->item(0, 0)->setText(QStringLiteral("注文番号"));
    f->sprField->item(0, 1)->setText(QStringLiteral("受注番号"));
    f->sprField->item(0, 2)->setText(QStringLiteral("文字"));
    f->sprField->item(1, 0)->setText(QStringLiteral("金額"));
    f->sprField->item(1, 1)->setText(QStringLiteral("金額"));
    f->sprField->item(1, 2)->setText(QStringLiteral("数字"));

    frmValidation* shown = nullptr;
    // showModal is replaced so the dialog runs in place while the assertions inside it are made.
    f->showModal = [&](QDialog& d) {
        shown = qobject_cast<frmValidation*>(&d);
        ASSERT_TRUE(shown);
        d.show();
        shown->cmdValidation_Click();
        EXPECT_EQ(ui.texts().back(), "本文を貼付、または入力して下さい。");
        EXPECT_TRUE(shown->txtBody->isVisible());
        // Full-width digits and commas and the trailing 円 are expected to reduce to the plain
        // number 1200.
        shown->txtBody->setPlainText(QStringLiteral("注文番号：123\n金額：１，２００円"));
        shown->cmdValidation_Click();
        EXPECT_EQ(ui.texts().back(), "終了しました。\r\nOKボタンを押すと結果を表示します。");
        EXPECT_TRUE(shown->sprValidation->isVisible());
        EXPECT_FALSE(shown->txtBody->isVisible());
        EXPECT_FALSE(shown->cmdValidation->isVisible());
        ASSERT_EQ(shown->sprValidation->rowCount(), 2);
        EXPECT_EQ(shown->sprValidation->item(0, 0)->text(), QStringLiteral("受注番号"));
        EXPECT_EQ(shown->sprValidation->item(1, 1)->text(), QStringLiteral("1200"));
    };
    w->setBytChangeData(0);
    f->cmdValidation_Click();
    EXPECT_TRUE(shown);
    // Nothing was stored or marked.
    EXPECT_EQ(stored("受注", "FMT_NAME"), "<none>");
    // Checking did not store the format or set the change flag.
    EXPECT_EQ(w->bytChangeData(), 0);
}

}  // namespace
}  // namespace orvx::format_editor::ui
