#pragma once
// Helpers the windows use on their controls: code page 932 byte limits, select
// all on entering a text box, choosing combo box items by text or item data,
// emptying a grid, and the shared leave check of input controls.
#include <QValidator>
#include <cstdint>
#include <functional>

class QComboBox;
class QLineEdit;
class QTableWidget;
class QWidget;

namespace orvx::core::ui {

// The byte limit a control is designed with: the dynamic property "byteLimit"
// (a number, or a text read as a number, like a control's tag); a line edit
// without it uses its maxLength when that was lowered from Qt's default.
inline constexpr char kByteLimitProperty[] = "byteLimit";
// Set on a line edit (or the combo box that holds it) while the operator's
// input (or the Edit menu's paste) changes it; only such changes are cut to
// the byte limit.
inline constexpr char kUserInputProperty[] = "orvxUserInput";

// Limits a line edit to n code page 932 bytes (ASCII and half-width katakana
// 1, other characters 2). Typing that would pass the limit is refused;
// pasted or inserted text is cut to what still fits, never inside a character.
class ByteLimitValidator : public QValidator {
    Q_OBJECT
  public:
    ByteLimitValidator(int limit, QLineEdit* edit);
    State validate(QString& input, int& pos) const override;
    int limit() const { return limit_; }

  private:
    int limit_;
    QString last_;  // the edit's text before the change being validated
};

// Makes every designed limit of the window's text and combo boxes a byte
// limit (see kByteLimitProperty). Multi-line text boxes are cut after each
// change in the same way. Controls without a limit (0, empty or not a number)
// are left alone.
void S_SetByteLimits(QWidget* window);

// Tab and Shift+Tab move the focus out of every multi-line text box of the
// window, as they do from any other box, so the operator can tab past a body
// without changing it; Ctrl+Tab types a TAB character where the text needs one.
void S_TabMovesFocus(QWidget* window);

// Selects the whole text of a non-empty text box.
void S_TextSelectAll(QLineEdit* edit);
// Runs S_TextSelectAll each time the text box gets the focus (also by mouse).
void selectAllOnFocus(QLineEdit* edit);

// Selects the first item whose text equals `text` ignoring case (nothing when
// the text is empty or no item matches). A selected item runs the combo box's
// handler as a user's choice would (signal activated).
void S_ComboSelectText(QComboBox* combo, const QString& text);
// S_ComboSelectText with the combo box's own text; true when an item is now
// selected (a typed text then takes the stored spelling of the item).
bool F_ComboMatch(QComboBox* combo);
// Selects the first item whose item data (Qt::UserRole) equals `value`;
// nothing when none does.
void S_ComboSelectItemData(QComboBox* combo, std::int16_t value);

// Empties a grid: every cell and every row.
void S_ClearSpread(QTableWidget* grid);

// The leave check of an input control: when the focus moves from `control`
// to another control of the same work window and `check` returns false, the
// focus goes back to `control`. A check that shows a message does so itself.
void setLeaveCheck(QWidget* control, std::function<bool()> check);
// Runs the leave check of the focused control directly, as a save does before
// it starts: ok = 1 when the control accepts its value (or has no check),
// 0 when it refused.
void S_CommitEdit(std::uint8_t& ok);

// The hourglass pointer for the length of a command. release() brings the
// normal pointer back early, so an error message is shown with it.
class WaitCursor {
public:
    explicit WaitCursor(bool on = true);
    ~WaitCursor() { release(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    void release();

private:
    bool on_;
};

}  // namespace orvx::core::ui
