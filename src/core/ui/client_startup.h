#pragma once
// The client's start-up after the single-instance check: splash, data store,
// sound flag, command line, one-time template correction, the main window,
// then the account window (first run) or the start-up receive.
#include <functional>
#include <memory>
#include <string_view>

#include <QCoreApplication>
#include <QTranslator>

#include "base/interaction.h"
#include "core/ui/frm_orvex.h"

namespace orvx::core::ui {

enum class StartupOutcome {
    NoDatabase,      // the data store could not be opened: the program ends
    AccountWindow,   // the account window was opened for the first settings
    StartupReceive,  // the start-up receive ran (possibly over no account)
};

// Runs the start-up. `commandText` is the program's command text
// (commandTextOf); its switches are read once, into the main window.
// `attachWindows` registers the work windows and hooks on the new main window
// before it is shown. Returns the shown main window, or nullptr when the
// program must end (its message has been shown).
std::unique_ptr<frmOrvex> Main(Interaction& ui, std::string_view commandText,
                               const std::function<void(frmOrvex&)>& attachWindows,
                               StartupOutcome* outcome = nullptr);

// The main window's start size: 11500 x 8600 twips at the screen's resolution.
QSize startupWindowSize(const QWidget& window);

// Loads Qt's Japanese translations (qtbase_ja from Qt's translations folder)
// into the application, so the standard buttons and dialogs speak Japanese
// whatever the system's language. The translator belongs to the application;
// nullptr when the translations are not installed.
QTranslator* installQtTranslations(QCoreApplication& app);

// The single-instance lock file: in the program folder, which is created
// (mode 0700) when missing.
std::string singleInstanceLockPath();

}  // namespace orvx::core::ui
