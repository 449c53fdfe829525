#pragma once
// The pattern page of the merge template editor (差込ﾃﾝﾌﾟﾚｰﾄ作成(ﾊﾟﾀｰﾝ設定)):
// the template to edit, the enabled flag, the data source (a table or view
// of a database file, a CSV file, a sheet of a workbook), the recipient item,
// three conditions and the sent mark. It opens the text and options pages
// with itself and holds the editor's unsaved-edit and loading flags. The
// rules live in template_editor/template_values.h and template_checks.h.
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/interaction.h"
#include "core/file_dialog.h"
#include "core/rows.h"
#include "core/ui/work_windows.h"
#include "platform/db/database.h"
#include "template_editor/template_checks.h"
#include "template_editor/template_values.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMdiSubWindow;
class QPushButton;
class QRadioButton;
class QWidget;

namespace orvx::core::ui {
class frmOrvex;
}

namespace orvx::template_editor::ui {

class frmTemplate;
class frmTemplate_option;

class frmPatern : public QWidget, public core::ui::TemplatePatternPage {
    Q_OBJECT
  public:
    frmPatern(core::ui::frmOrvex& main, platform::db::Database& db, Interaction& ui,
              core::FileDialog& fileDialog, QWidget* parent = nullptr);
    ~frmPatern() override;

    // --- TemplatePatternPage -------------------------------------------------
    std::uint8_t bytChangeData() const override { return bytChangeData_; }
    void setBytChangeData(std::uint8_t v) override { bytChangeData_ = v; }
    std::uint8_t bytNo_check() const override { return bytNo_check_; }
    void cmdDown_Click() override;
    bool setChangeData() override {
        bytChangeData_ = 1;
        return true;
    }

    // 1 when the last required check of this page refused a save.
    std::uint8_t bytNo_enter = 0;

    // Marks the template changed unless the pages are being filled by code.
    void markChanged();
    // Holds the loading flag while code fills the other pages.
    std::uint8_t& noCheckFlag() { return bytNo_check_; }

    // The defaults of a new template on all three pages; the template ID
    // box stays as it is.
    void S_ClearField();
    // Puts a stored row into the three pages.
    void S_LoadTemplate(core::SendTmplRow row);
    // The required check; false (bytNo_enter 1) when refused, the operator
    // then being in the control concerned.
    bool S_HissuCheck();
    // Asks about unsaved edits before they would be replaced: Yes saves, No
    // drops them, Cancel keeps them. False when the edits stay pending
    // (Cancel, or a save that was refused or failed).
    bool settleEdits();
    // After a save: a new template joins the list and is loaded again.
    void templateSaved(bool isNew, const std::string& templateId);
    // After a delete: the template leaves the list, the pages are emptied.
    void templateDeleted();
    // The page closes without asking (its edits are settled).
    void allowClose() { closing_ = true; }

    // The pages' values.
    PatternValues currentValues() const;
    TemplateValues allValues() const;
    frmTemplate* textPage() const { return text_; }
    frmTemplate_option* optionPage() const { return option_; }

    // The input box of cmdNew (tests replace it); nullopt: cancelled.
    std::function<std::optional<std::string>(const std::string& defaultText)> inputBox;

    // Controls.
    QComboBox* cboTemplate_id = nullptr;
    QPushButton* cmdNew = nullptr;
    QCheckBox* chkEnabled = nullptr;
    std::array<QRadioButton*, 4> optOutput{};  // 1 table, 2 CSV, 3 sheet
    QPushButton* cmdGetFilePath = nullptr;
    QWidget* fraMdb = nullptr;
    QWidget* fraCsv = nullptr;
    QWidget* fraExcel = nullptr;
    QLabel* lblDb_path = nullptr;
    QLabel* lblTbl_name = nullptr;
    QLabel* lblCsv_path = nullptr;
    QLabel* lblExcel_path = nullptr;
    QLabel* lblSheet_name = nullptr;
    QLineEdit* txtSend_data_mdb = nullptr;
    QComboBox* cboSend_table = nullptr;
    QLineEdit* txtSend_data_csv = nullptr;
    QCheckBox* chkCsv_tout = nullptr;
    QLineEdit* txtSend_data_excel = nullptr;
    QComboBox* cboSheet_name = nullptr;
    QCheckBox* chkExcel_tout = nullptr;
    QCheckBox* chkExcel_auto = nullptr;
    QLineEdit* txtStart_row = nullptr;
    QLineEdit* txtEnd_row = nullptr;
    QComboBox* cboTo_item = nullptr;
    QCheckBox* chkTo_distinct = nullptr;
    std::array<QComboBox*, 3> cboExtr_item{};
    std::array<QComboBox*, 3> cboExtr_ope{};
    std::array<QLineEdit*, 3> txtExtr_data{};
    std::array<QComboBox*, 3> cboExtr_type{};
    QComboBox* cboSent_fld = nullptr;
    QComboBox* cboSent_type = nullptr;
    QLineEdit* txtSent_value = nullptr;

    // Commands and handlers (also run by tests).
    void cboTemplate_id_Click();
    bool cboTemplate_id_Validate();
    void cmdNew_Click();
    void optOutput_Click(int index);
    void cmdGetFilePath_Click();
    void cboSend_table_Click();
    void cboSheet_name_Click();
    bool txtSend_data_mdb_Validate();
    bool txtSend_data_csv_Validate();
    bool txtSend_data_excel_Validate();
    bool cboTo_item_Validate() { return validateItem(cboTo_item, kToItemMessage); }
    bool cboExtr_item_Validate(int index) {
        return validateItem(cboExtr_item[index], kExtrItemMessage);
    }
    bool cboSent_fld_Validate() { return validateItem(cboSent_fld, kSentItemMessage); }
    bool txtExtr_data_Validate(int index);
    bool txtSent_value_Validate();
    void chkExcel_tout_Click();
    void chkExcel_auto_Click();
    void cboExtr_item_Click(int index);
    void cboExtr_type_Click(int index);
    void cboSent_fld_Click();
    void cboSent_type_Click();
    // The selected source kind (kNoSource when none).
    int outputKind() const;
    // 1 while the chosen source is a view (2 table or sheet, 0 neither).
    int tableKind() const { return mintTableKind; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build();
    void wire();
    void open();
    void activated(QMdiSubWindow* sub);
    void selectKind(int kind);
    void showFrame(int kind);
    void setSentMarkEnabled(bool on);
    void emptyItemLists(bool resetSentMark);
    void fillItemLists(const std::vector<std::string>& items, bool sentField);
    void S_SetSasikomiMenu(const std::vector<std::string>& items);
    bool S_SetCsvFieldList(const std::string& path);
    bool readTableList(const std::string& path);
    bool readSheetList(const std::string& path);
    void pathChanged(int kind);
    bool validateItem(QComboBox* combo, std::string_view message);
    bool validateValue(QLineEdit* box, const QString& typeLabel);
    void restoreTemplateBox();
    void focusField(PatternField field, int index);
    void loadItems(int kind, const core::SendTmplRow& row);
    QLineEdit* pathBox(int kind) const;

    core::ui::frmOrvex& main_;
    platform::db::Database& db_;
    Interaction& ui_;
    core::FileDialog& fileDialog_;
    QPointer<frmTemplate> text_;
    QPointer<frmTemplate_option> option_;

    std::uint8_t bytChangeData_ = 0;
    std::uint8_t bytNo_check_ = 0;
    std::uint8_t mbytPageMove = 0;
    std::uint8_t mbytMdbEdit = 0;
    std::uint8_t mbytCsvEdit = 0;
    std::uint8_t mbytExcelEdit = 0;
    std::uint8_t mbytSheetLoad = 0;
    int mintTableKind = 2;
    // Whether the chosen table can take a sent mark (a view or a table
    // without a primary key cannot); holds across activations.
    bool sentMarkAllowed_ = true;
    std::string mstrTemplate_id;
    std::vector<std::string> mstrSheetTitle;
    bool sheetRead_ = false;
    bool active_ = false;
    bool closing_ = false;
};

}  // namespace orvx::template_editor::ui
