#include "core/ui/qt_file_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <filesystem>

#include "qt_app.h"
#include "support/temp_dir.h"

namespace orvx::core::ui {
namespace {

// Accepts the file dialog as soon as it is shown, with the name it was
// given.
void acceptWhenShown() {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            static_cast<QDialog*>(d)->accept();
        }
    });
    timer->start(10);
}

TEST(QtFileDialog, SaveAddsTheDefaultExtensionToABareName) {
    test::qtApp();
    test::TempDir dir;
    FileDialogRequest request;
    request.title = "データの退避";
    request.defaultExt = "dat";
    request.filter = "DATファイル (*.dat) |*.dat|";
    request.initDir = dir.path().string();
    request.fileName = "monday";
    QtFileDialog dialog(nullptr);

    acceptWhenShown();
    const std::string chosen = dialog.showSave(request);
    EXPECT_EQ(std::filesystem::path(chosen).filename().string(), "monday.dat") << chosen;

    // A name with an extension of its own keeps it.
    request.fileName = "monday.txt";
    acceptWhenShown();
    EXPECT_EQ(std::filesystem::path(dialog.showSave(request)).filename().string(), "monday.txt");
}

}  // namespace
}  // namespace orvx::core::ui
