#pragma once
// One QApplication for the widget tests of this program (gtest_main has no
// place to create it).
#include <QApplication>

namespace orvx::test {

inline QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "orvx_ui_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

}  // namespace orvx::test
