/*
 * Drives the main window's Save toolbar action and its page scroll bar for editor pages.
 * showEditorControls turns both on and sets the bar's range and position with the bar's signals
 * blocked, and hideEditorControls turns both off. followActivation chooses between the two each
 * time the MDI area's active window changes. All three return at once when `main` is not the
 * window gMainForm points to.
 */
#include "core/ui/editor_text.h"

#include <QAction>
#include <QScrollBar>
#include <QSignalBlocker>

#include "core/ui/frm_orvex.h"

namespace orvx::core::ui::editor {

void showEditorControls(frmOrvex& main, int page, int lastPage) {
    if (gMainForm != &main) return;
    if (QAction* save = main.toolButton(QStringLiteral("Save"))) save->setEnabled(true);
    if (main.picScrollBar) {
        main.picScrollBar->setEnabled(true);
        main.picScrollBar->show();
    }
    if (main.vsbScroll) {
        // The page itself is active: the bar's page switch would do nothing.
        const QSignalBlocker block(main.vsbScroll);
        main.vsbScroll->setMaximum(lastPage);
        main.vsbScroll->setValue(page);
    }
}

void hideEditorControls(frmOrvex& main) {
    if (gMainForm != &main) return;
    if (QAction* save = main.toolButton(QStringLiteral("Save"))) save->setEnabled(false);
    if (main.picScrollBar) {
        main.picScrollBar->hide();
        main.picScrollBar->setEnabled(false);
    }
}

bool followActivation(frmOrvex& main, QWidget* pageWidget, int page, int lastPage,
                      QMdiSubWindow* sub, bool& active,
                      std::initializer_list<std::uint8_t*> switchFlags) {
    // A null `sub` (no active window) counts as leaving the page.
    const bool on = sub && sub->widget() == pageWidget;
    if (on) {
        showEditorControls(main, page, lastPage);
    } else if (active) {
        bool switching = false;
        // Every flag is read before the loop below clears them, so the hide decision sees them as
        // the page's own switch command left them.
        for (std::uint8_t* flag : switchFlags) switching = switching || *flag != 0;
        if (!switching && !managesEditorControls(sub)) hideEditorControls(main);
        for (std::uint8_t* flag : switchFlags) *flag = 0;
    }
    active = on;
    return on;
}

}  // namespace orvx::core::ui::editor
