#include "core/ui/work_window_registry.h"

#include "core/ui/client_maintenance.h"
#include "core/ui/frm_orvex.h"

namespace orvx::core::ui {

void attachWorkWindows(frmOrvex& main) {
    // One line per window, for example:
    //   main.registerForm(FormId::Login, [] { return new frmLogin; });
    (void)main;
    // The exit road, backup and restore, and the options dialog.
    attachMaintenance(main);
}

}  // namespace orvx::core::ui
