#pragma once
// What the three pages of the merge template editor share: the editors'
// helpers (core/ui/editor_text.h, also the main window's Save button and
// page bar while a page is active) and filling lists.
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ui/editor_text.h"
#include "core/ui/work_windows.h"

class QComboBox;

namespace orvx::template_editor::ui {

using core::ui::editor::FlagHold;
using core::ui::editor::followActivation;
using core::ui::editor::fromCrLf;
using core::ui::editor::hideEditorControls;
using core::ui::editor::managesEditorControls;
using core::ui::editor::q;
using core::ui::editor::s;
using core::ui::editor::toCrLf;

// The template editor's pages are numbered 0 to 2 on the page bar.
inline constexpr int kLastTemplatePage = 2;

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
