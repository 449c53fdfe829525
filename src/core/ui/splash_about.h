#pragma once
// The splash window shown while the client starts, and the about window.
#include <QDialog>
#include <QWidget>

namespace orvx::core::ui {

// "Version " + major.minor.revision of the program.
QString versionText();

class frmSplash : public QWidget {
    Q_OBJECT
  public:
    explicit frmSplash(QWidget* parent = nullptr);
};

class frmAbout : public QDialog {
    Q_OBJECT
  public:
    explicit frmAbout(QWidget* parent = nullptr);
};

}  // namespace orvx::core::ui
