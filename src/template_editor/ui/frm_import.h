#pragma once
// The import dialog "仕訳設定・差込ﾃﾝﾌﾟﾚｰﾄ取込": reads a settings exchange
// file into the data store in one transaction.
#include <QDialog>

#include "base/interaction.h"
#include "core/file_dialog.h"
#include "core/shutdown.h"
#include "platform/db/database.h"
#include "template_editor/settings_import.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvx::template_editor::ui {

class frmImport : public QDialog {
    Q_OBJECT
  public:
    // `host` tells whether the automatic check or another job runs and
    // carries the busy flag while the import runs.
    frmImport(QWidget* parent, platform::db::Database& db, core::FileDialog& fileDialog,
              core::ClientHost& host, Interaction& ui);

    QLabel* Label1 = nullptr;
    QLineEdit* txtPath = nullptr;
    QPushButton* cmdGetFilePath = nullptr;
    QPushButton* cmdExec = nullptr;
    QPushButton* cmdCancel = nullptr;

    // The input box of a new name (replaceable in tests).
    InputBoxFn inputBox;

    void cmdGetFilePath_Click();
    void cmdExec_Click();

  private:
    platform::db::Database& db_;
    core::FileDialog& fileDialog_;
    core::ClientHost& host_;
    Interaction& ui_;
};

}  // namespace orvx::template_editor::ui
