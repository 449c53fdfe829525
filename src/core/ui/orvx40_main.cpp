// Orvx40: the interactive mail client.
#include <QApplication>

#include "core/ui/frm_orvex.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    orvx::core::ui::frmOrvex window;
    window.resize(767, 573);
    window.show();
    return app.exec();
}
