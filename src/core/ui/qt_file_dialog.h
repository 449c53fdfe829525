#pragma once
// The file dialog of the main window for the engine's commands.
#include <QStringList>

#include "core/file_dialog.h"

class QWidget;

namespace orvx::core::ui {

class QtFileDialog : public FileDialog {
  public:
    explicit QtFileDialog(QWidget* parent) : parent_(parent) {}
    std::string showSave(const FileDialogRequest& request) override;
    std::string showOpen(const FileDialogRequest& request) override;
    std::vector<std::string> showOpenMany(const FileDialogRequest& request) override;

  private:
    std::vector<std::string> show(const FileDialogRequest& request, bool save, bool many);
    QWidget* parent_;
};

// The name filters of a filter text "description |pattern|description |pattern".
QStringList qtNameFilters(const std::string& filter);

}  // namespace orvx::core::ui
