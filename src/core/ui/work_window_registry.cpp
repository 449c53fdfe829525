#include "core/ui/work_window_registry.h"

#include "core/shutdown.h"
#include "core/startup.h"
#include "core/ui/client_maintenance.h"
#include "core/ui/frm_orvex.h"
#include "core/ui/qt_interaction.h"
#include "reception/ui/frm_get_mail.h"
#include "reception/mail_delete.h"
#include "reception/ui/mail_check_driver.h"
#include "reception/ui/mail_ops_commands.h"

namespace orvx::core::ui {

void attachWorkWindows(frmOrvex& main) {
    // The operator's side of every window's jobs (message boxes, status
    // line, Esc), and the program's clock.
    auto* ui = new QtInteraction(&main);
    static SystemClock clock;

    main.registerForm(FormId::GetMail, [&main, ui] {
        auto* w = new reception::ui::frmGetMail(main, gDB, *ui, clock);
        w->commands = std::make_shared<reception::ui::MailOpsCommands>(main, gDB, *ui, clock);
        return w;
    });
    // The age rule of stored mail at every exit.
    gAutoDeleteMail = [](platform::db::Database& db, std::uint8_t atExit) {
        reception::S_AutoDeleteMail(db, atExit, clock);
    };
    new reception::ui::MailCheckDriver(main, gDB, *ui, clock);
    // The exit road, backup and restore, and the options dialog.
    attachMaintenance(main);
}

}  // namespace orvx::core::ui
