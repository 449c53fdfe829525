#pragma once
// The two small windows of the automatic item setup: the list of mails to
// take the sample from (ﾒｰﾙから自動的に項目設定をする) and the box to paste a
// sample body into (ﾃｷｽﾄから自動的に項目設定をする). They only show and
// collect; the setup itself is format_editor/auto_setup.h.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/interaction.h"
#include "format_editor/auto_setup.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace orvx::format_editor::ui {

// The paste box: the text typed or pasted, CR LF line breaks.
class frmAutoSettingSub : public QDialog {
    Q_OBJECT
  public:
    explicit frmAutoSettingSub(Interaction& ui, QWidget* parent = nullptr);
    // The text taken by "実行" (std::nullopt: cancelled or closed).
    std::optional<std::string> text;

    QLabel* lblHeader = nullptr;
    QPlainTextEdit* txtBody = nullptr;
    QPushButton* cmdExec = nullptr;
    QPushButton* cmdClose = nullptr;
    void cmdExec_Click();

  private:
    Interaction& ui_;
};

// The mail picker.
class frmAutoSetting : public QDialog {
    Q_OBJECT
  public:
    frmAutoSetting(const std::vector<PickerMail>& mails, Interaction& ui,
                   QWidget* parent = nullptr);

    // Results, read after the window closed.
    std::uint8_t pbytCancel = 1;       // nothing was chosen
    std::uint8_t pbytTextSetting = 0;  // the sample is pasted text
    std::string pstrText;              // that text
    std::optional<PickerMail> chosen;  // the chosen mail

    // The paste box, replaceable in tests: the text, or std::nullopt when it
    // was cancelled.
    std::function<std::optional<std::string>()> pasteBox;

    QTableWidget* sprMail = nullptr;
    QPushButton* cmdExec = nullptr;
    QPushButton* cmdText = nullptr;
    QPushButton* cmdCancel = nullptr;
    void cmdExec_Click();
    void cmdText_Click();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    std::vector<PickerMail> mails_;
};

}  // namespace orvx::format_editor::ui
