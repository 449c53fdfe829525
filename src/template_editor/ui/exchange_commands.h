#pragma once
// The main window's File menu commands "ｴｸｽﾎﾟｰﾄ(&E)..." and "ｲﾝﾎﾟｰﾄ(&I)...":
// each shows its dialog modally over the main window.
#include "base/clock.h"
#include "base/interaction.h"
#include "core/file_dialog.h"
#include "core/shutdown.h"
#include "platform/db/database.h"

namespace orvx::core::ui {
class frmOrvex;
}

namespace orvx::template_editor::ui {

// Everything handed over must outlive the main window.
void attachSettingsExchange(core::ui::frmOrvex& main, platform::db::Database& db,
                            core::FileDialog& fileDialog, core::ClientHost& host, Interaction& ui,
                            Clock& clock);

}  // namespace orvx::template_editor::ui
