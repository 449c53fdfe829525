// Orvx40: the interactive mail client.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Orvelle4"));
    window.resize(767, 573);
    window.show();
    return app.exec();
}
