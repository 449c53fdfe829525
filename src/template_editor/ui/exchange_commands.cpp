/*
 * Hooks the export and import dialogs to the main window's callbacks. Each call builds a fresh
 * modal dialog on the stack from the references captured here by the lambdas.
 */
#include "template_editor/ui/exchange_commands.h"

#include "core/ui/frm_orvex.h"
#include "template_editor/ui/frm_export.h"
#include "template_editor/ui/frm_import.h"

namespace orvx::template_editor::ui {

void attachSettingsExchange(core::ui::frmOrvex& main, platform::db::Database& db,
                            core::FileDialog& fileDialog, core::ClientHost& host, Interaction& ui,
                            Clock& clock) {
    main.showExport = [&main, &db, &fileDialog, &ui, &clock] {
        frmExport dialog(&main, db, fileDialog, ui, clock);
        dialog.exec();
    };
    main.showImport = [&main, &db, &fileDialog, &host, &ui] {
        frmImport dialog(&main, db, fileDialog, host, ui);
        dialog.exec();
    };
}

}  // namespace orvx::template_editor::ui
