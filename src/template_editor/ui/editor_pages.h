#pragma once
// What the three pages of the merge template editor share: the editors'
// helpers (core/ui/editor_text.h), the main window's Save button and page
// bar while a page is active, moving to another page, and filling lists.
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/ui/editor_text.h"
#include "core/ui/work_windows.h"

class QComboBox;
class QMdiSubWindow;
class QWidget;

namespace orvx::core::ui {
class frmOrvex;
}

namespace orvx::template_editor::ui {

using core::ui::editor::FlagHold;
using core::ui::editor::fromCrLf;
using core::ui::editor::managesEditorControls;
using core::ui::editor::q;
using core::ui::editor::s;
using core::ui::editor::toCrLf;

// An editor page became active: Save on, the page bar shown with the page's
// number (without running the bar's page switch).
void showEditorControls(core::ui::frmOrvex& main, int page);
// An editor page was left for a window that does not manage them (or the
// page closes): Save off, the page bar hidden.
void hideEditorControls(core::ui::frmOrvex& main);
// A change of the active work window as an editor page sees it: Save and
// the page bar come up when the page becomes active (page number `number`),
// and go when it is left for a window that does not set them itself, unless
// the page's own switch command left it (one of `switchFlags` set). The
// switch flags are cleared when the page is left. Returns whether the page
// is active now; `active` follows.
bool followActivation(core::ui::frmOrvex& main, QWidget* page, int number, QMdiSubWindow* sub,
                      bool& active, std::initializer_list<std::uint8_t*> switchFlags);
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
