#pragma once
// Saving chosen attachments of one mail into one folder.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "base/interaction.h"
#include "reception/attach_files.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace orvx::reception::ui {

class frmSaveFile : public QDialog {
    Q_OBJECT
  public:
    static constexpr const char* kCaption = "添付ﾌｧｲﾙの保存";

    // `pstrAttachFiles` is the mail's attachment list; `attachFolder` the
    // folder the stored files must lie in.
    frmSaveFile(const std::string& pstrAttachFiles, std::string attachFolder, Interaction& ui,
                QWidget* parent = nullptr);

    void cmdSelectAll_Click();
    void cmdReffer_Click();
    void cmdSave_Click();
    void cmdCancel_Click();

    // The folder browser (by default the desktop's folder chooser); returns
    // "" when cancelled.
    std::function<QString(QWidget* owner, const QString& start)> browseFolder;

    QLabel* lblPath = nullptr;
    QLineEdit* txtPath = nullptr;
    QPushButton* cmdReffer = nullptr;
    QListWidget* lstFileName = nullptr;
    QPushButton* cmdSelectAll = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdCancel = nullptr;

  private:
    static QString startFolder();
    void S_SetFileList(const std::string& attach);
    std::vector<AttachEntry> S_GetSelectFiles() const;

    std::vector<AttachEntry> mstrFilePath;  // the listed attachments, in list order
    std::string attachFolder_;
    Interaction& ui_;
};

}  // namespace orvx::reception::ui
