#pragma once
// The check of the format being edited on one pasted mail body (仕訳設定検証):
// the body goes in, the output columns and their values come out. The check
// itself is format_editor/validation.h; nothing is stored.
#include <QDialog>

#include "base/interaction.h"
#include "format_editor/format_model.h"
#include "format_editor/item_grid.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace orvx::format_editor::ui {

class frmValidation : public QDialog {
    Q_OBJECT
  public:
    // The page's values and the item grid as they stand when the window
    // opens; the window is modal, so they cannot change meanwhile.
    frmValidation(const ConditionValues& page, const ItemGrid& grid, Interaction& ui,
                  QWidget* parent = nullptr);

    QLabel* lblHeader = nullptr;
    QPlainTextEdit* txtBody = nullptr;
    QPushButton* cmdValidation = nullptr;
    QPushButton* cmdClose = nullptr;
    QTableWidget* sprValidation = nullptr;
    void cmdValidation_Click();

  private:
    ConditionValues page_;
    ItemGrid grid_;
    Interaction& ui_;
};

}  // namespace orvx::format_editor::ui
