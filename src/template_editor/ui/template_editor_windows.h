#pragma once
// The merge template editor's three pages as work windows of the main
// window: the pattern page opens the text and options pages with itself.
#include "base/interaction.h"
#include "core/file_dialog.h"
#include "platform/db/database.h"

namespace orvx::core::ui {
class frmOrvex;
}

namespace orvx::template_editor::ui {

// Registers the pages on the main window. Everything handed over must
// outlive the main window.
void attachTemplateEditor(core::ui::frmOrvex& main, platform::db::Database& db,
                          core::FileDialog& fileDialog, Interaction& ui);

}  // namespace orvx::template_editor::ui
