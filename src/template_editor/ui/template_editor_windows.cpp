/*
 * Registers one factory per merge template editor page on the main window, keyed by its FormId.
 * Each lambda captures the main window, the database, the file dialog and the interaction by
 * reference and returns a newly allocated page on each call. The text page takes no database and
 * the options page no file dialog, while the pattern page takes all four.
 */
#include "template_editor/ui/template_editor_windows.h"

#include "core/ui/frm_orvex.h"
#include "template_editor/ui/frm_patern.h"
#include "template_editor/ui/frm_template.h"
#include "template_editor/ui/frm_template_option.h"

namespace orvx::template_editor::ui {

using core::ui::FormId;

void attachTemplateEditor(core::ui::frmOrvex& main, platform::db::Database& db,
                          core::FileDialog& fileDialog, Interaction& ui) {
    main.registerForm(FormId::Template,
                      [&main, &ui, &fileDialog] { return new frmTemplate(main, ui, fileDialog); });
    main.registerForm(FormId::TemplateOption,
                      [&main, &db, &ui] { return new frmTemplate_option(main, db, ui); });
    main.registerForm(FormId::Patern, [&main, &db, &ui, &fileDialog] {
        return new frmPatern(main, db, ui, fileDialog);
    });
}

}  // namespace orvx::template_editor::ui
