#pragma once
// Attaches the merge-send window and the exit check of unsent merge records
// to the main window.
#include "base/clock.h"
#include "base/interaction.h"
#include "core/file_dialog.h"
#include "platform/db/database.h"

namespace orvx::core::ui {
class frmOrvex;
class RasService;
}  // namespace orvx::core::ui

namespace orvx::sending {
struct TemplateRecord;
}

namespace orvx::sending::ui {

// Registers frmSendMail (sending dial-up accounts through the main window's
// dial-up connector) and sets the main window's unsent check.
void attachSendWindows(core::ui::frmOrvex& main, platform::db::Database& gDB, Interaction& ui,
                       Clock& clock, core::FileDialog& files);

// One send over the dial-up line: the connector dials the account's entry
// and, once connected, runs the send window's S_SMTP.
void sendThroughConnector(core::ui::RasService& ras, const TemplateRecord& t);

}  // namespace orvx::sending::ui
