#pragma once
// The layout the windows share that take a pasted mail body: a line of
// instruction, the multi-line box and two buttons below it.
#include <QString>

class QDialog;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace orvx::format_editor::ui {

struct PasteControls {
    QVBoxLayout* layout = nullptr;
    QLabel* lblHeader = nullptr;
    QPlainTextEdit* txtBody = nullptr;
    QPushButton* exec = nullptr;   // the button that runs
    QPushButton* close = nullptr;  // the button that closes
};

// Builds the controls on `dialog`; the buttons' object names are given.
PasteControls buildPasteControls(QDialog* dialog, const QString& header, const QString& execCaption,
                                 const char* execName, const QString& closeCaption,
                                 const char* closeName);

}  // namespace orvx::format_editor::ui
