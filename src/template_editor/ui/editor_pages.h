#pragma once
// What the three pages of the merge template editor share: text between Qt
// and the engine, holding the "filled by code" flag, the main window's Save
// button and page bar while a page is active, and moving to another page.
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ui/work_windows.h"

class QComboBox;
class QMdiSubWindow;
class QWidget;

namespace orvx::core::ui {
class frmOrvex;
}

namespace orvx::template_editor::ui {

inline QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string s(const QString& t) { return t.toStdString(); }

// A multi-line box holds LF line breaks; the stored texts hold CR LF.
std::string toCrLf(const QString& text);
QString fromCrLf(const std::string& text);

// Holds a flag at 1 and restores its former value.
class FlagHold {
  public:
    explicit FlagHold(std::uint8_t& flag) : flag_(flag), old_(flag) { flag_ = 1; }
    ~FlagHold() { flag_ = old_; }
    FlagHold(const FlagHold&) = delete;
    FlagHold& operator=(const FlagHold&) = delete;

  private:
    std::uint8_t& flag_;
    std::uint8_t old_;
};

// An editor page became active: Save on, the page bar shown with the page's
// number (without running the bar's page switch).
void showEditorControls(core::ui::frmOrvex& main, int page);
// An editor page was left for a window that does not manage them (or the
// page closes): Save off, the page bar hidden.
void hideEditorControls(core::ui::frmOrvex& main);
// True when the work window of `sub` sets Save and the page bar itself when
// it becomes active, so a page that is left for it leaves them alone.
bool managesEditorControls(QMdiSubWindow* sub);
// Shows the page `to` where the page `from` stands, then brings it up.
void switchPage(core::ui::frmOrvex& main, QWidget* from, core::ui::FormId to);

// Fills a list without running its handlers and leaves nothing selected and
// an empty text.
void setList(QComboBox* combo, const std::vector<std::string>& items);
// The entries of a list.
std::vector<std::string> listOf(const QComboBox* combo);
// The selected entry only while the box shows its text (a typed text is no
// choice of the list); -1 otherwise.
int chosenIndex(const QComboBox* combo);
// Selects an entry (or none) without running the list's handlers.
void setIndexQuietly(QComboBox* combo, int index);

}  // namespace orvx::template_editor::ui
