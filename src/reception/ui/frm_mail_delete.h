#pragma once
// The choice of what stored mail to delete: the selected mails, all mails,
// or the mails received more than a number of days ago (optionally kept as
// a rule for every exit, the setting AutoDelete).
#include <QDialog>
#include <cstdint>

#include "base/interaction.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace orvx::reception::ui {

class frmMailDelete : public QDialog {
    Q_OBJECT
  public:
    static constexpr const char* kCaption = "受信ﾒｰﾙ削除";

    // `prefix`: "3行目" for one selected row, "選択行" for several.
    frmMailDelete(const QString& prefix, Interaction& ui, QWidget* parent = nullptr);

    // The answer: 0 selected mails, 1 all, 2 by age, 9 cancelled.
    std::uint8_t bytDel_mode = 9;

    void cmdOk_Click();
    void cmdCancel_Click();

    QRadioButton* optDel_mode[3] = {nullptr, nullptr, nullptr};
    QGroupBox* fraAuto_delete = nullptr;
    QLineEdit* txtInterval = nullptr;
    QLabel* Label1 = nullptr;
    QCheckBox* chkAuto_delete = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void txtInterval_LostFocus();
    Interaction& ui_;
};

}  // namespace orvx::reception::ui
