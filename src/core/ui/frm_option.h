#pragma once
// The options dialog "ｵﾌﾟｼｮﾝ": session time-out, POP3 and SMTP logs, storing
// of attachments, mails per POP3 session, merge preview rows, mails per SMTP
// session and the wait between SMTP sessions. Reads the settings when it
// opens and writes them all on "OK".
#include <QDialog>
#include <array>

#include "base/interaction.h"
#include "core/options.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace orvx::core::ui {

class frmOption : public QDialog {
    Q_OBJECT
  public:
    frmOption(QWidget* parent, Interaction& ui);

    QLineEdit* txtTimeout = nullptr;
    QCheckBox* chkNotAttach = nullptr;
    QCheckBox* chkGetLog = nullptr;
    QLineEdit* txtPop3SessCnt = nullptr;
    QLineEdit* txtPreview = nullptr;
    QCheckBox* chkSendLog = nullptr;
    QLineEdit* txtWaitMailCount = nullptr;
    QLineEdit* txtWaitTime = nullptr;
    std::array<QPushButton*, 2> cmdDisp{};  // 0 pop3.csv, 1 smtp.csv
    std::array<QPushButton*, 2> cmdDelete{};
    QPushButton* cmdSet = nullptr;
    QPushButton* cmdCancel = nullptr;

    // How "表示" opens a log (the desktop's application by default).
    ShellOpenFn shellOpen;

    void cmdSet_Click();
    void cmdDisp_Click(int index);
    void cmdDelete_Click(int index);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLineEdit* numberBox(const char* name, int limit);
    void leave(QLineEdit* box);
    Interaction& ui_;
};

}  // namespace orvx::core::ui
