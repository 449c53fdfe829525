#include "core/ui/work_window_registry.h"

#include "core/startup.h"
#include "core/ui/client_maintenance.h"
#include "core/ui/frm_orvex.h"
#include "core/ui/qt_interaction.h"
#include "reception/ui/frm_get_mail.h"
#include "reception/ui/mail_check_driver.h"

namespace orvx::core::ui {

void attachWorkWindows(frmOrvex& main) {
    // The operator's side of every window's jobs (message boxes, status
    // line, Esc), and the program's clock.
    auto* ui = new QtInteraction(&main);
    static SystemClock clock;

    main.registerForm(FormId::GetMail, [&main, ui] {
        return new reception::ui::frmGetMail(main, gDB, *ui, clock);
    });
    new reception::ui::MailCheckDriver(main, gDB, *ui, clock);
    // The exit road, backup and restore, and the options dialog.
    attachMaintenance(main);
}

}  // namespace orvx::core::ui
