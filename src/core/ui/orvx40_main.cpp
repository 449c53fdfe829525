// Orvx40: the interactive mail client.
#include <QApplication>
#include <memory>

#include "core/command_line.h"
#include "core/startup.h"
#include "core/dialup_connector.h"
#include "core/ui/client_startup.h"
#include "core/ui/frm_login.h"
#include "core/ui/frm_ras.h"
#include "core/ui/qt_interaction.h"
#include "core/ui/work_window_registry.h"

int main(int argc, char** argv) {
    // The command text is kept before Qt takes its own arguments out of argv.
    orvx::core::setCommandLine(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvx40"));

    // A second client of the same user ends at once, without a message.
    orvx::core::SingleInstanceLock lock(orvx::core::ui::singleInstanceLockPath());
    if (!lock.acquired()) return 0;

    orvx::core::ui::QtInteraction ui;
    std::unique_ptr<orvx::core::ui::RasService> ras;
    auto attach = [&](orvx::core::ui::frmOrvex& m) {
        orvx::core::ui::attachWorkWindows(m);
        m.registerForm(orvx::core::ui::FormId::Login, [&m, &ui] {
            return new orvx::core::ui::frmLogin(m, orvx::core::gDB, ui);
        });
        ras = std::make_unique<orvx::core::ui::RasService>(
            m, ui, orvx::core::dialUpBackendFromSettings());
        m.rasConnector = ras.get();
    };
    auto main = orvx::core::ui::Main(ui, attach);
    if (!main) return 1;  // the data store could not be opened (message shown)
    const int rc = app.exec();
    if (main) main->rasConnector = nullptr;
    main.reset();
    ras.reset();
    orvx::core::gDB.close();
    return rc;
}
