#pragma once
// The small choice window before an attachment is used: save it or open it.
#include <QDialog>
#include <cstdint>

class QLabel;
class QPushButton;
class QRadioButton;

namespace orvx::reception::ui {

class frmWarning : public QDialog {
    Q_OBJECT
  public:
    explicit frmWarning(QWidget* parent = nullptr);

    // 1 while the window was not confirmed with OK.
    std::uint8_t pCancel = 1;
    // 0 save, 1 open.
    std::uint8_t pMode = 0;

    void cmdOK_Click();
    void cmdCancel_Click();

    QLabel* lblFileName = nullptr;
    QRadioButton* optMode[2] = {nullptr, nullptr};
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
};

}  // namespace orvx::reception::ui
