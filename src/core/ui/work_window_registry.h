#pragma once
// Where the client's work windows, dialogs and main-window hooks are attached
// to the main window before it is shown.
namespace orvx::core::ui {

class frmOrvex;

// Registers every work window that is built (a factory per window) and the
// hooks of the menus, on the new main window.
void attachWorkWindows(frmOrvex& main);

}  // namespace orvx::core::ui
