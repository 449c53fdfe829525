/*
 * Tests the control helpers in core/ui/control_helpers. S_SetByteLimits turns a line edit's
 * character limit, or a byte-limit property on an editable combo box or plain text box, into a
 * limit on the byte count that F_LenB reports. Other tests cover the combo box, selection, grid
 * and leave-check helpers. typeText and LimitedEdit drive a real shown and focused window, because
 * the limits act on typed keys, pastes and input-method commits but leave text set by the program
 * as it is. In the cases, ASCII and half-width kana count one byte each and the kana and symbols
 * shown count two, and a character is never split at the limit.
 */
#include "core/ui/control_helpers.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "base/text.h"
#include "qt_app.h"

namespace orvx::core::ui {
namespace {

// Types text one character at a time, as a keyboard or an input method
// would deliver it (QTest's key helpers know only ASCII).
void typeText(QWidget* w, const QString& text) {
    // A surrogate pair is sent as one two-unit string and i skips its second half, so every key
    // event carries a whole character.
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString ch = text.mid(i, text[i].isHighSurrogate() ? 2 : 1);
        if (ch.size() == 2) ++i;
        // Key_unknown with the character as event text makes the widget insert that text without
        // needing a key code.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, ch);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, ch);
        QApplication::sendEvent(w, &release);
    }
}

// A window with one line edit limited to `limit` bytes, shown and focused.
struct LimitedEdit {
    // Creates the Qt application before the window member, since members initialise in declaration
    // order.
    bool appReady = (test::qtApp(), true);
    QWidget window;
    QLineEdit* edit;
    explicit LimitedEdit(int limit) {
        edit = new QLineEdit(&window);
        // Set before S_SetByteLimits, which takes this maximum as the byte limit and then lifts
        // the character limit to 32767.
        edit->setMaxLength(limit);
        // A layout constructed with the window as parent installs itself, so window.layout()
        // returns it.
        new QVBoxLayout(&window);
        window.layout()->addWidget(edit);
        S_SetByteLimits(&window);
        window.show();
        window.activateWindow();
        edit->setFocus();
        // Typed keys only reach the edit once the window is active and the edit has focus.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // The byte count that the tests hold against the limit.
    std::int64_t bytes() const { return F_LenB(edit->text().toStdString()); }
};

TEST(ByteLimits, TypingStopsAtTheByteLimit) {
    struct Case {
        const char* typed;
        const char* expected;
    };
    // For example, 26 letters keep 20; fifteen kana at 2 bytes keep ten, which is 20 bytes; 22
    // half-width kana keep 20; 19 letters plus あ would need 21 bytes, so あ is dropped whole.
    const Case cases[] = {
        {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrst"},      // 20 half-width
        {"あいうえおかきくけこさしすせそ", "あいうえおかきくけこ"},  // 10 double-byte
        {"ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆ", "ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄ"},          // half-width kana count 1
        {"abcdefghijklmnopqrsあ", "abcdefghijklmnopqrs"},  // a double-byte char never split
        {"①㈱ａｂｃ", "①㈱ａｂｃ"},
    };
    for (const Case& c : cases) {
        LimitedEdit f(20);
        EXPECT_EQ(f.edit->maxLength(), 32767) << "the character limit is lifted";
        typeText(f.edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(f.edit->text().toStdString(), c.expected) << c.typed;
        EXPECT_LE(f.bytes(), 20);
    }
}

TEST(ByteLimits, PasteIsCutToWhatStillFits) {
    LimitedEdit f(10);
    typeText(f.edit, QStringLiteral("ab"));
    // Puts the cursor between "a" and "b" so the paste lands in the middle.
    f.edit->setCursorPosition(1);
    // Seven two-byte characters, 14 bytes, against the 8 bytes still free.
    QApplication::clipboard()->setText(QStringLiteral("日本語テキスト"));
    QTest::keyClick(f.edit, Qt::Key_V, Qt::ControlModifier);
    // 8 bytes were free: four double-byte characters go in, at the cursor.
    EXPECT_EQ(f.edit->text(), QStringLiteral("a日本語テb"));
    // The cursor ends after the pasted text: 1 plus the four inserted characters.
    EXPECT_EQ(f.edit->cursorPosition(), 5);

    // Pasting over a selection frees the selected bytes first.
    f.edit->setSelection(1, 4);
    QApplication::clipboard()->setText(QStringLiteral("xyzｱｲｳ12345"));
    QTest::keyClick(f.edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.edit->text(), QStringLiteral("axyzｱｲｳ12b"));
    EXPECT_EQ(f.bytes(), 10);
}

TEST(ByteLimits, InputMethodCommitIsCutLikeAPaste) {
    LimitedEdit f(6);
    // A commit string with no preedit, as an input method sends when a conversion is confirmed.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("東京都港区"));
    QApplication::sendEvent(f.edit, &commit);
    // Six bytes hold three two-byte characters.
    EXPECT_EQ(f.edit->text(), QStringLiteral("東京都"));
}

TEST(ByteLimits, TextSetByTheProgramIsKept) {
    LimitedEdit f(4);
    // Twelve bytes against a 4-byte limit, yet the program's own setText is not cut.
    f.edit->setText(QStringLiteral("長いテキスト"));
    EXPECT_EQ(f.edit->text(), QStringLiteral("長いテキスト"));
    // Deleting from an over-long text is allowed; typing more is not.
    QTest::keyClick(f.edit, Qt::Key_Backspace);
    EXPECT_EQ(f.edit->text(), QStringLiteral("長いテキス"));
    // Still 10 bytes, over the limit, so even a one-byte character is refused.
    typeText(f.edit, QStringLiteral("x"));
    EXPECT_EQ(f.edit->text(), QStringLiteral("長いテキス"));
}

TEST(ByteLimits, ComboTagAndMultiLineBoxes) {
    test::qtApp();
    QWidget window;
    auto* limited = new QComboBox(&window);
    limited->setEditable(true);
    // A numeric string property is read as the limit; the empty and non-numeric tags below get no
    // validator.
    limited->setProperty(kByteLimitProperty, QStringLiteral("6"));
    auto* emptyTag = new QComboBox(&window);
    emptyTag->setEditable(true);
    emptyTag->setProperty(kByteLimitProperty, QString());
    auto* wordTag = new QComboBox(&window);
    wordTag->setEditable(true);
    wordTag->setProperty(kByteLimitProperty, QStringLiteral("abc"));
    auto* memo = new QPlainTextEdit(&window);
    // An int property works as well; here the limit goes to a multi-line box.
    memo->setProperty(kByteLimitProperty, 6);
    S_SetByteLimits(&window);
    EXPECT_NE(limited->lineEdit()->validator(), nullptr);
    EXPECT_EQ(emptyTag->lineEdit()->validator(), nullptr);
    EXPECT_EQ(wordTag->lineEdit()->validator(), nullptr);

    memo->setPlainText(QStringLiteral("12345678"));  // set by the program: kept
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("12345678"));
    memo->clear();
    typeText(memo, QStringLiteral("abあいうえ"));
    // "ab" plus two kana is 2 + 4 = 6 bytes, the limit.
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("abあい"));
}

TEST(ByteLimits, TypingAndPastingIntoAComboBoxStopAtItsLimit) {
    test::qtApp();
    QWidget window;
    auto* combo = new QComboBox(&window);
    combo->setEditable(true);
    combo->setProperty(kByteLimitProperty, 6);
    new QVBoxLayout(&window);
    window.layout()->addWidget(combo);
    S_SetByteLimits(&window);
    window.show();
    window.activateWindow();
    combo->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // The keys go to the combo box, which hands them to its edit field.
    typeText(combo, QStringLiteral("abcdefgh"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("abcdef"));
    combo->clearEditText();
    typeText(combo, QStringLiteral("接続アカウント"));
    // Three two-byte characters fill the 6 bytes.
    EXPECT_EQ(combo->currentText(), QStringLiteral("接続ア"));

    combo->clearEditText();
    QApplication::clipboard()->setText(QStringLiteral("ｼｮｯﾌﾟ名前"));
    QTest::keyClick(combo, Qt::Key_V, Qt::ControlModifier);
    // Five half-width kana take 5 bytes, and 名 would need 2 more than the 1 left.
    EXPECT_EQ(combo->currentText(), QStringLiteral("ｼｮｯﾌﾟ"));

    combo->clearEditText();
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("東京都港区"));
    QApplication::sendEvent(combo, &commit);
    EXPECT_EQ(combo->currentText(), QStringLiteral("東京都"));
}

TEST(ComboHelpers, SelectTextIgnoresCaseAndRunsTheHandler) {
    test::qtApp();
    QComboBox combo;
    combo.setEditable(true);
    combo.addItems({QStringLiteral("_main"), QStringLiteral("Shop"), QStringLiteral("shop2")});
    QSignalSpy chosen(&combo, &QComboBox::activated);

    // The match ignores case, selects the stored item and emits activated once with its index.
    S_ComboSelectText(&combo, QStringLiteral("SHOP"));
    EXPECT_EQ(combo.currentIndex(), 1);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 1);

    // An empty text or one with no match clears the selection and emits nothing.
    S_ComboSelectText(&combo, QString());
    EXPECT_EQ(combo.currentIndex(), -1);
    S_ComboSelectText(&combo, QStringLiteral("none"));
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(chosen.count(), 1);

    // A typed text snaps to the stored spelling.
    combo.setEditText(QStringLiteral("SHOP2"));
    // A match returns true and replaces the typed text with the item's own spelling.
    EXPECT_TRUE(F_ComboMatch(&combo));
    EXPECT_EQ(combo.currentText(), QStringLiteral("shop2"));
    combo.setEditText(QStringLiteral("shop3"));
    EXPECT_FALSE(F_ComboMatch(&combo));
}

TEST(ComboHelpers, SelectItemData) {
    test::qtApp();
    QComboBox combo;
    combo.addItem(QStringLiteral("a"), 10);
    combo.addItem(QStringLiteral("b"), 20);
    combo.addItem(QStringLiteral("c"), 20);
    // A 16-bit value still matches the int item data; the first match, index 1, is chosen over
    // index 2.
    std::int16_t value = 20;
    S_ComboSelectItemData(&combo, value);
    EXPECT_EQ(combo.currentIndex(), 1);
    S_ComboSelectItemData(&combo, 30);
    EXPECT_EQ(combo.currentIndex(), -1);
}

TEST(ControlHelpers, SelectAllAndClearSpread) {
    test::qtApp();
    QLineEdit edit;
    // On an empty edit there is nothing to select, and the call does nothing.
    S_TextSelectAll(&edit);
    EXPECT_FALSE(edit.hasSelectedText());
    edit.setText(QStringLiteral("山田"));
    S_TextSelectAll(&edit);
    EXPECT_EQ(edit.selectedText(), QStringLiteral("山田"));

    QTableWidget grid(3, 2);
    grid.setItem(0, 0, new QTableWidgetItem(QStringLiteral("x")));
    // Rows are removed but the column count stays, so the grid keeps its shape.
    S_ClearSpread(&grid);
    EXPECT_EQ(grid.rowCount(), 0);
    EXPECT_EQ(grid.columnCount(), 2);
}

TEST(LeaveCheck, RefusalKeepsTheFocusAndCommitEditAsksDirectly) {
    test::qtApp();
    QWidget window;
    auto* name = new QLineEdit(&window);
    auto* other = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(name);
    layout->addWidget(other);
    int asked = 0;
    // The check runs when focus would leave the edit; returning false keeps the focus in it.
    setLeaveCheck(name, [&] {
        ++asked;
        return !name->text().isEmpty();
    });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    name->setFocus();

    other->setFocus();  // empty name: refused
    // Gives the queued focus events time to run before the result is checked.
    QTest::qWait(20);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(name->hasFocus());

    // Starts at 9 so the test sees S_CommitEdit write the flag.
    std::uint8_t ok = 9;
    // Runs the focused control's check directly and writes 0 on a refusal or 1 on a pass.
    S_CommitEdit(ok);
    EXPECT_EQ(ok, 0);
    EXPECT_TRUE(name->hasFocus());

    name->setText(QStringLiteral("ok"));
    S_CommitEdit(ok);
    EXPECT_EQ(ok, 1);
    other->setFocus();
    QTest::qWait(20);
    EXPECT_TRUE(other->hasFocus());

    // A control without a check always commits.
    S_CommitEdit(ok);
    EXPECT_EQ(ok, 1);
}

}  // namespace
}  // namespace orvx::core::ui
