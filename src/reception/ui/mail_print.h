#pragma once
// Printing one mail through Qt's printer: the print dialog, the page
// measures of the chosen printer and the drawing of the pages the print
// layout builds. The Japanese text is printed in IPA Gothic, 10 points, on
// A4 portrait paper.
#include <QString>

#include "reception/print_layout.h"

class QPrinter;
class QWidget;

namespace orvx::reception::ui {

// The print font's family.
inline const QString kPrintFontFamily = QStringLiteral("IPAGothic");

// True when the system knows at least one printer.
bool F_PrinterExists();

// The print dialog over `owner` (no print-to-file box, no page range,
// collated copies). Returns true when the operator confirmed it; a chosen
// printer known only under a longer name becomes that printer.
bool F_ShowPrinter(QWidget* owner, QPrinter& printer);

// Prints the mail as one document on `printer` (a real printer or a PDF
// file): one copy, grey scale, A4 portrait. Throws orvx::Error
// kErrPrintStart when the printer cannot be started, kErrPrintPage when it
// refuses a further page.
void S_PrintOut(QPrinter& printer, const PrintRecord& record);

}  // namespace orvx::reception::ui
