#pragma once
// The options page of the merge template editor (差込ﾃﾝﾌﾟﾚｰﾄ作成(ｵﾌﾟｼｮﾝ設定)):
// the sending account and the sender it gives, Cc, Bcc and reply address,
// the unsent warning, and the editor's buttons: save, delete and close.
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <string>

#include "base/interaction.h"
#include "core/ui/work_windows.h"
#include "platform/db/database.h"
#include "template_editor/template_values.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMdiSubWindow;
class QPushButton;

namespace orvx::core::ui {
class frmOrvex;
}

namespace orvx::template_editor::ui {

class frmPatern;

class frmTemplate_option : public QWidget, public core::ui::TemplateOptionPage {
    Q_OBJECT
  public:
    frmTemplate_option(core::ui::frmOrvex& main, platform::db::Database& db, Interaction& ui,
                       QWidget* parent = nullptr);
    ~frmTemplate_option() override;

    // --- TemplateOptionPage --------------------------------------------------
    void cmdUpdate_Click() override { save(); }
    std::uint8_t bytUpdate() const override { return bytUpdate_; }
    int F_Update_batch(int answer) override;
    QComboBox* cboAccount() override { return cboAccount_; }
    bool setChangeData() override;

    void attachPattern(frmPatern* pattern) { patern_ = pattern; }

    std::uint8_t bytNo_enter = 0;  // the last account check failed

    // The save of the whole template; false when a check refused it or the
    // data store failed (the edits then stay pending).
    bool save();
    void cmdDelete_Click();
    void cmdClose_Click();
    void cmdUp_Click();
    // The account check; false (bytNo_enter 1) when no account is chosen.
    bool S_HissuCheck();
    // Asks about unsaved edits before the editor closes; false when it must
    // stay open.
    bool settlePendingEdits();
    // Closes the three pages (their edits are settled).
    void closeEditor();
    void allowClose() { closing_ = true; }

    // The sending accounts, sorted by name.
    void fillAccountList();
    OptionValues currentValues() const;
    void showValues(const OptionValues& values);

    QLabel* lblAccount = nullptr;
    QComboBox* cboAccount_ = nullptr;
    QLabel* lblFrom = nullptr;
    QLineEdit* txtCc_address = nullptr;
    QLineEdit* txtBcc_address = nullptr;
    QLineEdit* txtReply = nullptr;
    QCheckBox* chkNotSent = nullptr;
    QPushButton* cmdUpdate = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdClose = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    void build();
    void markChanged();
    void cboAccount_Click();
    void activated(QMdiSubWindow* sub);

    core::ui::frmOrvex& main_;
    platform::db::Database& db_;
    Interaction& ui_;
    QPointer<frmPatern> patern_;
    std::uint8_t bytUpdate_ = 0;
    std::uint8_t mbytPageUp = 0;
    bool active_ = false;
    bool closing_ = false;
};

}  // namespace orvx::template_editor::ui
