// Orvx40: the interactive mail client.
#include <QApplication>
#include <string>

#include "base/folders.h"
#include "base/memory.h"
#include "core/command_line.h"
#include "core/startup.h"
#include "core/ui/client_startup.h"
#include "core/ui/qt_interaction.h"
#include "core/ui/work_window_registry.h"

int main(int argc, char** argv) {
    orvx::keepFreedMemoryAtHand();
    // Every folder of the run is worked out here, once, by one rule.
    const orvx::Folders environment = orvx::Folders::ofThisProcess();
    const orvx::RunFolders folders(environment);
    // The command text is taken before Qt takes its own arguments out of argv.
    const std::string commandText = orvx::core::commandTextOf(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvx40"));
    orvx::core::ui::installQtTranslations(app);

    // A relative HOME or ORVX_HOME ends the client with its message.
    orvx::core::ui::QtInteraction ui;
    if (!environment.refusal.empty()) {
        ui.notify(environment.refusal, "Orvelle4", orvx::Icon::Critical);
        return 1;
    }
    // A second client of the same user ends at once, without a message; a
    // lock file that cannot be taken at all is said, with its place.
    orvx::core::SingleInstanceLock lock(orvx::core::ui::singleInstanceLockPath());
    if (!lock.acquired()) {
        if (lock.heldElsewhere()) return 0;
        ui.notify(lock.failure(), "Orvelle4", orvx::Icon::Critical);
        return 1;
    }

    auto main = orvx::core::ui::Main(ui, commandText, orvx::core::ui::attachWorkWindows);
    if (!main) return 1;  // the data store could not be opened (message shown)
    const int rc = app.exec();
    // The data store closes after the windows went, as the exit road left it.
    orvx::platform::db::Database db = main->db;
    main.reset();
    db.close();
    return rc;
}
