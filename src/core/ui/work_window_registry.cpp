#include "core/ui/work_window_registry.h"

#include <memory>

#include "core/dialup_connector.h"
#include "core/startup.h"
#include "core/ui/client_maintenance.h"
#include "core/ui/frm_login.h"
#include "core/ui/frm_orvex.h"
#include "core/ui/frm_ras.h"
#include "core/ui/qt_interaction.h"

namespace orvx::core::ui {

void attachWorkWindows(frmOrvex& main) {
    // The work windows' messages; lives as long as the main window.
    auto* ui = new QtInteraction(&main);
    main.registerForm(FormId::Login, [&main, ui] { return new frmLogin(main, gDB, *ui); });

    // The dial-up connector of the receive and send runs.
    static std::unique_ptr<RasService> ras;
    ras = std::make_unique<RasService>(main, *ui, dialUpBackendFromSettings());
    main.rasConnector = ras.get();

    // The exit road, backup and restore, and the options dialog.
    attachMaintenance(main);
}

}  // namespace orvx::core::ui
