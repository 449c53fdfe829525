/*
 * Builds the attachment-save dialog. The mail's attachment list is split into entries, listed by
 * display name and all preselected, and the target folder starts at the desktop. On save, the
 * selected rows are mapped back by index to their entries. An overwrite is confirmed when
 * F_FileExistCheck reports a file already in the folder, and then saveAttachments writes the
 * entries using attachFolder_. The dialog closes only when saving succeeds; a thrown error is
 * shown and leaves it open.
 */
#include "reception/ui/frm_save_file.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "base/paths.h"
#include "base/text.h"
#include "core/ui/control_helpers.h"

namespace orvx::reception::ui {

using core::ui::WaitCursor;

frmSaveFile::frmSaveFile(const std::string& pstrAttachFiles, std::string attachFolder,
                         Interaction& ui, QWidget* parent)
    : QDialog(parent), attachFolder_(std::move(attachFolder)), ui_(ui) {
    setObjectName(QStringLiteral("frmSaveFile"));
    setWindowTitle(QString::fromUtf8(kCaption));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* pathRow = new QHBoxLayout;
    lblPath = new QLabel(QStringLiteral("保存先："), this);
    txtPath = new QLineEdit(this);
    txtPath->setObjectName(QStringLiteral("txtPath"));
    // Wide enough for a folder path.
    txtPath->setMinimumWidth(txtPath->fontMetrics().averageCharWidth() * 60);
    cmdReffer = new QPushButton(QStringLiteral("参照"), this);
    pathRow->addWidget(lblPath);
    pathRow->addWidget(txtPath, 1);
    pathRow->addWidget(cmdReffer);
    layout->addLayout(pathRow);
    lstFileName = new QListWidget(this);
    lstFileName->setObjectName(QStringLiteral("lstFileName"));
    lstFileName->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(lstFileName, 1);
    auto* buttons = new QHBoxLayout;
    cmdSelectAll = new QPushButton(QStringLiteral("全て選択"), this);
    cmdSave = new QPushButton(QStringLiteral("保存"), this);
    cmdCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    cmdSave->setDefault(true);
    buttons->addWidget(cmdSelectAll);
    buttons->addStretch();
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);

    connect(cmdSelectAll, &QPushButton::clicked, this, [this] { cmdSelectAll_Click(); });
    connect(cmdReffer, &QPushButton::clicked, this, [this] { cmdReffer_Click(); });
    connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    core::ui::selectAllOnFocus(txtPath);

    // The default chooser offers folders only and returns an empty string when cancelled.
    browseFolder = [](QWidget* owner, const QString& start) {
        return QFileDialog::getExistingDirectory(owner, QStringLiteral("添付ﾌｧｲﾙの保存先"), start,
                                                 QFileDialog::ShowDirsOnly);
    };

    // Load.
    txtPath->setText(startFolder());
    S_SetFileList(pstrAttachFiles);
}

void frmSaveFile::S_SetFileList(const std::string& attach) {
    // mstrFilePath and the list rows share one order, and S_GetSelectFiles relies on that to map a
    // selected row back to its entry.
    mstrFilePath = splitAttachList(attach);
    for (const AttachEntry& e : mstrFilePath)
        lstFileName->addItem(QString::fromStdString(e.displayName));
    // Every attachment starts selected.
    cmdSelectAll_Click();
}

void frmSaveFile::cmdSelectAll_Click() {
    WaitCursor wait;
    lstFileName->selectAll();
    lstFileName->update();
}

QString frmSaveFile::startFolder() {
    // The desktop folder; the home folder on a system that has none.
    const std::string desktop = orvx::F_GetDesktopPath();
    return desktop.empty() ? QDir::homePath() : QString::fromStdString(desktop);
}

void frmSaveFile::cmdReffer_Click() {
    // The browser always opens at the desktop, not at the folder already typed; a cancelled browse
    // leaves the box unchanged.
    const QString chosen = browseFolder(this, startFolder());
    if (!chosen.isEmpty()) txtPath->setText(chosen);
}

std::vector<AttachEntry> frmSaveFile::S_GetSelectFiles() const {
    std::vector<AttachEntry> out;
    for (int i = 0; i < lstFileName->count(); ++i)
        if (lstFileName->item(i)->isSelected() && static_cast<std::size_t>(i) < mstrFilePath.size())
            out.push_back(mstrFilePath[static_cast<std::size_t>(i)]);
    return out;
}

void frmSaveFile::cmdSave_Click() {
    // Blanks around the path are dropped, so a path of only blanks counts as empty and is refused.
    const std::string folder = orvx::trimBlanks(txtPath->text().toStdString());
    if (folder.empty()) {
        ui_.notify("保存先を指定して下さい。", kCaption, Icon::Critical);
        txtPath->setFocus();
        return;
    }
    std::vector<AttachEntry> selected;
    {
        WaitCursor wait;
        selected = S_GetSelectFiles();
    }
    // Asks only when the existence check finds a file; any answer but Yes returns with the dialog
    // still open.
    if (F_FileExistCheck(folder, selected) &&
        ui_.ask("既にﾌｧｲﾙが存在します。上書きしますか？", kCaption, Buttons::YesNo, kYes,
                Icon::Question) != kYes)
        return;
    // Save errors arrive as exceptions: the message is shown and the dialog stays open so another
    // folder can be chosen.
    try {
        WaitCursor wait;
        saveAttachments(folder, selected, attachFolder_);
    } catch (const std::exception& e) {
        ui_.notify(e.what(), kCaption, Icon::Exclamation);
        return;
    }
    accept();
}

void frmSaveFile::cmdCancel_Click() { reject(); }

}  // namespace orvx::reception::ui
