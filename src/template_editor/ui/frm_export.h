#pragma once
// The export dialog "仕訳設定・差込ﾃﾝﾌﾟﾚｰﾄ出力": sorting formats or merge
// templates, all of them or one chosen by name, into a settings exchange
// file.
#include <QDialog>
#include <array>

#include "base/clock.h"
#include "base/interaction.h"
#include "core/file_dialog.h"
#include "platform/db/database.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace orvx::template_editor::ui {

class frmExport : public QDialog {
    Q_OBJECT
  public:
    frmExport(QWidget* parent, platform::db::Database& db, core::FileDialog& fileDialog,
              Interaction& ui, Clock& clock);

    std::array<QRadioButton*, 2> optMode{};  // 0 "仕訳設定", 1 "差込ﾃﾝﾌﾟﾚｰﾄ"
    std::array<QFrame*, 2> fraMode{};
    std::array<QRadioButton*, 2> optFmt{};  // 0 "全て", 1 "指定"
    QComboBox* cboFmt_name = nullptr;
    std::array<QRadioButton*, 2> optTmpl{};  // 0 "全て", 1 "指定"
    QComboBox* cboTemplate_id = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtPath = nullptr;
    QPushButton* cmdGetFilePath = nullptr;
    QPushButton* cmdExec = nullptr;
    QPushButton* cmdCancel = nullptr;

    void optMode_Click(int index);
    void optFmt_Click(int index);
    void optTmpl_Click(int index);
    void cmdGetFilePath_Click();
    void cmdExec_Click();

  private:
    platform::db::Database& db_;
    core::FileDialog& fileDialog_;
    Interaction& ui_;
    Clock& clock_;
};

}  // namespace orvx::template_editor::ui
