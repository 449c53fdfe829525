#include "core/ui/work_window_registry.h"

#include <memory>

#include "core/dialup_connector.h"
#include "core/shutdown.h"
#include "core/startup.h"
#include "core/ui/client_maintenance.h"
#include "core/ui/frm_login.h"
#include "core/ui/frm_orvex.h"
#include "core/ui/frm_ras.h"
#include "core/ui/qt_interaction.h"
#include "format_editor/ui/frm_field.h"
#include "format_editor/ui/frm_siwake.h"
#include "reception/mail_delete.h"
#include "reception/ui/dial_up_receive.h"
#include "reception/ui/frm_get_mail.h"
#include "reception/ui/mail_check_driver.h"
#include "reception/ui/mail_ops_commands.h"
#include "sending/ui/send_windows.h"
#include "template_editor/ui/exchange_commands.h"
#include "template_editor/ui/template_editor_windows.h"

namespace orvx::core::ui {

void attachWorkWindows(frmOrvex& main) {
    // The work windows' messages (message boxes, status line, Esc); lives as
    // long as the main window. The program's clock.
    auto* ui = new QtInteraction(&main);
    static SystemClock clock;
    main.registerForm(FormId::Login, [&main, ui] { return new frmLogin(main, main.db, *ui); });
    // The sorting format editor's two pages.
    main.registerForm(FormId::Siwake,
                      [&main, ui] { return new format_editor::ui::frmSiwake(main, main.db, *ui); });
    main.registerForm(FormId::Field,
                      [&main, ui] { return new format_editor::ui::frmField(main, main.db, *ui); });

    // The dial-up connector of the receive and send runs.
    static std::unique_ptr<RasService> ras;
    ras = std::make_unique<RasService>(main, *ui, dialUpBackendFromSettings());
    main.rasConnector = ras.get();

    main.registerForm(FormId::GetMail, [&main, ui] {
        auto* w = new reception::ui::frmGetMail(main, main.db, *ui, clock);
        w->dialUpReceive = [w](const reception::ReceiveAccount& account) {
            return reception::ui::receiveThroughConnector(
                *ras, account,
                [w](const reception::ReceiveAccount& a) { return w->lanSession(a); });
        };
        // Deleting, printing and the attachments of stored mail.
        w->commands = std::make_shared<reception::ui::MailOpsCommands>(main, main.db, *ui, clock);
        return w;
    });
    // The automatic new-mail check on the main window's minute timer.
    auto* check = new reception::ui::MailCheckDriver(main, main.db, *ui, clock);
    // The exit road, backup and restore, and the options dialog; a restored
    // data store sets the check interval again from its accounts.
    ClientMaintenance* maintenance = attachMaintenance(main);
    // The age rule of stored mail at every exit.
    maintenance->exitRoad().autoDeleteMail = [](platform::db::Database& db, std::uint8_t atExit) {
        reception::S_AutoDeleteMail(db, atExit, clock);
    };
    maintenance->host.setMailCheck = [check] { check->S_SetMailCheck(); };
    // The merge-send window and the exit check of unsent merge records.
    sending::ui::attachSendWindows(main, main.db, *ui, clock, maintenance->fileDialog);

    // The File menu's export and import of formats and templates.
    template_editor::ui::attachSettingsExchange(main, main.db, maintenance->fileDialog,
                                                maintenance->host, *ui, clock);
    // The merge template editor's three pages.
    template_editor::ui::attachTemplateEditor(main, main.db, maintenance->fileDialog, *ui);
}

}  // namespace orvx::core::ui
