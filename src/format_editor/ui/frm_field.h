#pragma once
// The item page of the sorting format editor (仕訳設定(項目)): the grid of
// 300 items with its row commands, the name copy, and the commands that act
// on the whole format (save, delete, close). The grid's rules live in
// format_editor/item_grid.h, saving and deleting in format_store.h.
#include <QDialog>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/interaction.h"
#include "core/ui/work_windows.h"
#include "format_editor/item_grid.h"
#include "platform/db/database.h"

class QLabel;
class QMdiSubWindow;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace orvx::core::ui {
class frmOrvex;
}

namespace orvx::format_editor::ui {

class frmSiwake;

// The four-way question of the name copy ("上書きしますか？").
class frmConfirm : public QDialog {
    Q_OBJECT
  public:
    explicit frmConfirm(QWidget* parent = nullptr);
    // The answer: in, the one to preselect; out, the one chosen (0 replace,
    // 1 keep, 2 replace from now on, 3 keep from now on).
    int pintMode = 0;
    QLabel* lblDisplay = nullptr;
    std::array<QRadioButton*, 4> optMode{};
    QPushButton* cmdExec = nullptr;
    void cmdExec_Click();

  protected:
    void showEvent(QShowEvent* event) override;
};

class frmField : public QWidget, public core::ui::FormatItemPage {
    Q_OBJECT
  public:
    frmField(core::ui::frmOrvex& main, platform::db::Database& db, Interaction& ui,
             QWidget* parent = nullptr);
    ~frmField() override;

    // --- FormatItemPage -------------------------------------------------
    void cmdUpdate_Click() override { save(); }
    std::uint8_t bytNo_enter() const override { return bytNo_enter_; }
    std::uint8_t bytUpdate() const override { return bytUpdate_; }
    void cmdUp_Click() override;
    void S_InsertRow() override;
    void cmdRowDelete_Click() override;
    bool setChangeData() override;

    // 1 while the grid shows the items of a loaded format or of a setup.
    std::uint8_t bytSprDisplay = 0;

    // The save of both pages; true when the format was stored.
    bool save();
    void cmdDelete_Click();
    void cmdClose_Click();
    void cmdAllDelete_Click();
    void cmdRowChange_Click(int index);  // 0 up, 1 down
    void cmdCopy_Click();
    // The automatic item setup and the check on a pasted mail.
    void cmdExecute_Click();
    void cmdValidation_Click();
    // Deletes the rows of the selected block after a question (the Delete key).
    void deleteSelectedRows();
    // True when some row has an output name.
    bool F_CheckEnterSpread() const;

    // The grid's contents.
    ItemGrid grid() const;
    void showGrid(const ItemGrid& grid);
    void showRows(const std::vector<GridRow>& rows);
    // Empties every cell and the output-name list.
    void S_ClearSpr();
    // The field names of a table offered in column 2 (none when a new
    // database is to be created or the table cannot be read).
    void S_SetFieldName(const std::string& path, const std::string& table);
    void setFieldNames(const std::vector<std::string>& names);
    const std::vector<std::string>& fieldNames() const { return fieldNames_; }
    // Column 5 (the section) editable only in the free layout.
    void setSectionEditable(bool editable);
    // The common repeat count as the page last computed it.
    int mintRepeatCount() const { return mintRepeatCount_; }
    // Makes a cell the active one and gives the grid the focus.
    void setActiveCell(int row, int col);
    // The question about unsaved edits before closing: false when the
    // editor must stay (Cancel, a refused or failed save, a save running).
    bool settlePendingEdits();
    // The pages close without asking (their edits are settled).
    void allowClose() { closing_ = true; }
    // Places the page's frame where `besideFrame` (the condition page's
    // frame) stands, at a size that shows the grid's columns and a screenful
    // of rows, within the visible work area. Done the first time the page
    // is shown; after that the operator's placement stays.
    void placeInWorkArea(const QWidget* besideFrame);
    // The size that shows every column of the grid and a screenful of rows.
    QSize sizeHint() const override;

    // The four-way question of the name copy, replaceable in tests.
    std::function<int(const std::string& question, int preselect)> confirm;
    // Shows a modal window over the main window, replaceable in tests.
    std::function<void(QDialog& dialog)> showModal;

    // Controls.
    QTableWidget* sprField = nullptr;
    QPushButton* cmdUpdate = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdClose = nullptr;
    QPushButton* cmdRowDelete = nullptr;
    QPushButton* cmdAllDelete = nullptr;
    std::array<QPushButton*, 2> cmdRowChange{};
    QPushButton* cmdCopy = nullptr;
    QPushButton* cmdExecute = nullptr;
    QPushButton* cmdValidation = nullptr;

    // The condition page (nullptr when it is not loaded).
    frmSiwake* siwake() const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build();
    void wire();
    // Sizes the grid's columns to the room the page gives them: their own
    // widths when they fit, else narrower by the same share.
    void fitColumns();
    void markChanged();
    void activated(QMdiSubWindow* sub);
    void cellLeft(int row, int col, int nextRow, int nextCol);
    void commitCellEditor();
    void cellChanged(int row, int col);
    void setRow(int r, const GridRow& row);
    GridRow rowAt(int r) const;
    void setEnabledInputs(bool on);
    void unloadBoth();

    core::ui::frmOrvex& main_;
    platform::db::Database& db_;
    Interaction& ui_;
    std::uint8_t bytNo_enter_ = 0;
    std::uint8_t bytUpdate_ = 0;
    std::uint8_t bytPageSwitch = 0;
    std::uint8_t bytCopying = 0;
    bool filling_ = false;  // cells are being set by code
    bool movingBack_ = false;
    int mintRepeatCount_ = 0;
    bool sectionEditable_ = false;
    std::vector<std::string> fieldNames_;
    bool active_ = false;
    bool closing_ = false;
    bool placed_ = false;
};

}  // namespace orvx::format_editor::ui
