/*
 * Handles the Qt printer side of printing one mail. F_ShowPrinter runs the print dialog and may
 * rename the chosen printer to a matching installed name. S_PrintOut then fixes the page setup,
 * measures the font and paper into a PageMetrics, lets S_PrintBody lay the record out as pages of
 * items, and draws those items. A failure to start printing or to begin a further page is thrown
 * as orvx::Error.
 */
#include "reception/ui/mail_print.h"

#include <QFontMetrics>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <cmath>
#include <string>
#include <vector>

#include "base/error.h"

namespace orvx::reception::ui {

bool F_PrinterExists() { return !QPrinterInfo::availablePrinterNames().isEmpty(); }

bool F_ShowPrinter(QWidget* owner, QPrinter& printer) {
    QPrintDialog dialog(&printer, owner);
    // No print-to-file box, no page range; collated copies.
    dialog.setOptions(QAbstractPrintDialog::PrintCollateCopies);
    if (dialog.exec() != QDialog::Accepted) return false;
    // A printer known under a longer (network) name than the one chosen.
    const QStringList installed = QPrinterInfo::availablePrinterNames();
    const QString chosen = printer.printerName();
    // F_FindPrinter is asked only when the chosen name is not installed (compared
    // case-insensitively); an empty answer keeps the chosen name.
    if (!chosen.isEmpty() && !installed.contains(chosen, Qt::CaseInsensitive)) {
        std::vector<std::string> names;
        for (const QString& n : installed) names.push_back(n.toStdString());
        const std::string found = F_FindPrinter(names, chosen.toStdString());
        if (!found.empty()) printer.setPrinterName(QString::fromStdString(found));
    }
    return true;
}

void S_PrintOut(QPrinter& printer, const PrintRecord& record) {
    // These settings replace whatever the operator picked in the dialog, including the number of
    // copies.
    printer.setCopyCount(1);
    printer.setColorMode(QPrinter::GrayScale);
    printer.setFullPage(false);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter));

    QPainter painter;
    if (!painter.begin(&printer)) throw Error(kErrPrintStart, "印刷を開始できませんでした。");
    QFont font(kPrintFontFamily);
    font.setPointSize(10);
    font.setBold(false);
    font.setItalic(false);
    painter.setFont(font);
    const QFontMetrics fm(font, &printer);

    // All measures are in device pixels at the printer's resolution, and the offsets are the
    // margins from the paper edge to the printable area: 5 mm at 1200 dpi is about 236 pixels.
    const int dpi = printer.resolution();
    const QRect paint = printer.pageLayout().paintRectPixels(dpi);
    const QRect full = printer.pageLayout().fullRectPixels(dpi);
    PageMetrics m;
    m.pageWidth = paint.width();
    m.pageHeight = paint.height();
    m.leftOffset = paint.left() - full.left();
    m.topOffset = paint.top() - full.top();
    m.lineHeight = fm.height();
    // 500 twips (1440 per inch) converted to pixels: at 600 dpi, lround(208.33) gives 208.
    m.indent = static_cast<std::int32_t>(std::lround(500.0 * dpi / 1440.0));
    // The width of twenty spaces, measured with the printer's metrics rather than the screen's.
    m.blanks20 = fm.horizontalAdvance(QString(20, QLatin1Char(' ')));

    const std::vector<PrintedPage> pages = S_PrintBody(record, m);
    bool first = true;
    for (const PrintedPage& page : pages) {
        // A new page is started only between pages; on failure the painter is ended before the
        // throw, so the job is not left open.
        if (!first && !printer.newPage()) {
            painter.end();
            throw Error(kErrPrintPage, "印刷を続けられませんでした。");
        }
        first = false;
        for (const PrintItem& item : page.items) {
            if (item.kind == PrintItem::Kind::Rule)
                painter.drawLine(item.x, item.y, item.x2, item.y);
            else
                painter.drawText(item.x, item.y + fm.ascent(), QString::fromStdString(item.text));
        }
    }
    painter.end();
}

}  // namespace orvx::reception::ui
