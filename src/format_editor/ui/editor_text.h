#pragma once
// The editors' shared helpers (core/ui/editor_text.h) under the names the
// format editor's windows use.
#include "core/ui/editor_text.h"

namespace orvx::format_editor::ui {

using core::ui::editor::FlagHold;
using core::ui::editor::followActivation;
using core::ui::editor::fromCrLf;
using core::ui::editor::hideEditorControls;
using core::ui::editor::managesEditorControls;
using core::ui::editor::q;
using core::ui::editor::s;
using core::ui::editor::toCrLf;

// The format editor's two pages are numbered 0 (conditions) and 1 (items) on
// the page bar.
inline constexpr int kLastFormatPage = 1;

}  // namespace orvx::format_editor::ui
