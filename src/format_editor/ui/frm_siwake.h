#pragma once
// The condition page of the sorting format editor (仕訳設定(条件)): the
// format to edit, the enabled flag, the output target, the separator, the
// cart-line template and the three conditions. Its values are those of the
// engine's ConditionValues; the rules live in format_editor/format_model.h.
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/interaction.h"
#include "core/file_dialog.h"
#include "core/ui/work_windows.h"
#include "format_editor/auto_setup.h"
#include "format_editor/format_model.h"
#include "platform/db/database.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMdiSubWindow;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace orvx::core::ui {
class frmOrvex;
}

namespace orvx::format_editor::ui {

class frmField;

class frmSiwake : public QWidget, public core::ui::FormatConditionPage {
    Q_OBJECT
  public:
    frmSiwake(core::ui::frmOrvex& main, platform::db::Database& db, Interaction& ui,
              QWidget* parent = nullptr);
    ~frmSiwake() override;

    // --- FormatConditionPage -------------------------------------------
    std::uint8_t bytChangeData() const override { return bytChangeData_; }
    std::uint8_t bytNo_enter() const override { return bytNo_enter_; }
    void cmdDown_Click() override;
    bool setChangeData() override {
        bytChangeData_ = 1;
        return true;
    }
    void setBytChangeData(std::uint8_t v) { bytChangeData_ = v; }

    // The separator mode shown (0, 1, 9, 99, 999 or 12).
    int mintSplit_index() const;

    // The values of the controls, and showing values (marks nothing changed).
    ConditionValues currentValues() const;
    void showValues(const ConditionValues& v);

    // The defaults of a new format on both pages; the name box stays.
    void S_ClearField();
    // The required-field check; false (and bytNo_enter 1) when refused, the
    // operator then being in the control concerned.
    bool S_HissuCheck();
    // The page closes without asking (its edits are settled).
    void allowClose() { closing_ = true; }
    // After a save: a new format joins the list and is selected.
    void formatSaved(bool isNew);
    // After a delete: the format leaves the list, the pages are emptied.
    void formatDeleted();

    // The automatic item setup: a sample from the mail picker (or pasted
    // text) cut with the page's settings fills the item grid. Errors reach
    // the caller.
    void S_FieldDisplay();

    // Commands (also run by tests).
    void cboFmt_name_Click();
    bool cboFmt_name_Validate();
    void cmdNew_Click();
    void optOutput_Click(int index);
    void cmdNewFile_Click();
    void cmdGetFilePath_Click();
    bool txtDb_path_Validate();
    bool txtExcel_path_Validate();
    bool cboTbl_name_Validate();

    // Dialogs, replaceable in tests: the new-name input box (std::nullopt:
    // cancelled) and the file dialog.
    std::function<std::optional<std::string>(const std::string& defaultText)> inputBox;
    core::FileDialog* fileDialog = nullptr;
    // The sample of the automatic setup: a mail of the list or pasted text
    // (std::nullopt: cancelled).
    struct SampleChoice {
        bool pasted = false;
        std::string text;
        PickerMail mail;
    };
    std::function<std::optional<SampleChoice>(const std::vector<PickerMail>& mails)> pickSample;

    // Controls.
    QComboBox* cboFmt_name = nullptr;
    QPushButton* cmdNew = nullptr;
    QCheckBox* chkEnabled = nullptr;
    QRadioButton* optSplitLiteral = nullptr;  // optSplit_char(0) "文字"
    QRadioButton* optSplitSpecial = nullptr;  // optSplit_char(1) "特殊"
    QRadioButton* optSplitFree = nullptr;     // optSplit_char(12) "自由指定"
    QLineEdit* txtSplit_char = nullptr;
    QComboBox* cboExtrordinary = nullptr;
    QCheckBox* chkCrlf = nullptr;
    QPlainTextEdit* txtKart_item = nullptr;
    std::array<QLineEdit*, 3> txtCond{};
    std::array<QComboBox*, 3> cboOperator{};
    // Output target.
    std::array<QRadioButton*, 4> optOutput{};  // 1 table, 2 CSV, 3 workbook
    QPushButton* cmdNewFile = nullptr;
    QPushButton* cmdGetFilePath = nullptr;
    QWidget* fraMdb = nullptr;
    QLineEdit* txtDb_path = nullptr;
    QComboBox* cboTbl_name = nullptr;
    QCheckBox* chkCreateMdb = nullptr;
    QCheckBox* chkOverwrite = nullptr;
    QWidget* fraCsv = nullptr;
    QLineEdit* txtCsv_path = nullptr;
    QCheckBox* chkCsv_tout = nullptr;
    QCheckBox* chkCsv_append = nullptr;
    QWidget* fraExcel = nullptr;
    QLineEdit* txtExcel_path = nullptr;
    QComboBox* cboSheet_name = nullptr;
    QCheckBox* chkExcel_tout = nullptr;
    QCheckBox* chkExcel_append = nullptr;

    // The item page (nullptr when it is not loaded).
    frmField* field() const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build();
    void wire();
    void markChanged();
    void fillFormatList();
    void loadFormat(const std::string& name);
    void activated(QMdiSubWindow* sub);
    void splitOptionClicked(int index);
    void conditionChanged(int i);
    void pathChanged(QLineEdit* path, QComboBox* list, std::uint8_t& mark);
    void listChosen(QComboBox* list);
    void focus(HissuFocus f);
    bool askBeforeLeavingFormat();
    std::string chooseFile(bool create);
    // The file chosen by 作成 (create) or 参照 goes into the output kind's path box.
    void takeChosenFile(bool create);
    int outputKind() const;
    void showFrames(int kind);
    void applySplitEnabling(int index);
    void setList(QComboBox* combo, const std::vector<std::string>& items);

    core::ui::frmOrvex& main_;
    platform::db::Database& db_;
    Interaction& ui_;
    std::uint8_t bytChangeData_ = 0;
    std::uint8_t bytNo_enter_ = 0;
    std::uint8_t bytNo_check_ = 0;
    std::uint8_t bytPageSwitch = 0;
    std::uint8_t bytDb_path_change = 0;
    std::uint8_t bytExcel_path_change = 0;
    // 1 while 新規 runs after the operator settled the pending edits, so
    // loading an existing format of the typed name does not ask again.
    std::uint8_t editsSettled_ = 0;
    std::string strPrevFmt_name;
    std::string shownFormat_;  // the name of the format on the pages
    std::string lastNewName_;
    bool active_ = false;
    bool closing_ = false;
    std::unique_ptr<core::FileDialog> ownDialog_;
    SystemClock clock_;
};

}  // namespace orvx::format_editor::ui
