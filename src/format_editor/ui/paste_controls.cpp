/*
 * Lays out the shared paste window on a given dialog: a header label, a text box that does not
 * wrap and takes the spare height, and a right-aligned row with a run button and a close button.
 * It returns the pointers so that the caller connects the buttons and can insert more widgets into
 * the layout. Every widget is parented to the dialog.
 */
#include "format_editor/ui/paste_controls.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvx::format_editor::ui {

PasteControls buildPasteControls(QDialog* dialog, const QString& header, const QString& execCaption,
                                 const char* execName, const QString& closeCaption,
                                 const char* closeName) {
    PasteControls c;
    c.layout = new QVBoxLayout(dialog);
    c.lblHeader = new QLabel(header, dialog);
    c.lblHeader->setObjectName(QStringLiteral("lblHeader"));
    c.layout->addWidget(c.lblHeader);
    c.txtBody = new QPlainTextEdit(dialog);
    c.txtBody->setObjectName(QStringLiteral("txtBody"));
    c.txtBody->setLineWrapMode(QPlainTextEdit::NoWrap);
    c.layout->addWidget(c.txtBody, 1);
    // The row layout has no parent until addLayout below takes it into the dialog's layout.
    auto* buttons = new QHBoxLayout;
    // The stretch comes first, so both buttons sit at the right.
    buttons->addStretch();
    c.exec = new QPushButton(execCaption, dialog);
    c.exec->setObjectName(QLatin1String(execName));
    c.close = new QPushButton(closeCaption, dialog);
    c.close->setObjectName(QLatin1String(closeName));
    buttons->addWidget(c.exec);
    buttons->addWidget(c.close);
    c.layout->addLayout(buttons);
    return c;
}

}  // namespace orvx::format_editor::ui
