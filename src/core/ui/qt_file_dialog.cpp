/*
 * Turns a FileDialogRequest into a modal QFileDialog and returns the chosen paths as std::string.
 * qtNameFilters converts the request's pipe-separated filter text into Qt name filters. show
 * applies the mode, overwrite prompt, default suffix, filters, start folder and file name before
 * running the dialog. showSave and showOpen keep only the first path, and showOpenMany keeps them
 * all.
 */
#include "core/ui/qt_file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QStringList>

namespace orvx::core::ui {

QStringList qtNameFilters(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList out;
    // The text is read in description|pattern pairs, and a trailing piece without a partner is
    // dropped. For "Text (*.txt)|*.txt|All|*.*", the first description already ends in ")" and
    // contains "*.txt", so it is kept as is; the second becomes "All (*.*)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        const QString pattern = parts[i + 1].trimmed();
        if (description.isEmpty() && pattern.isEmpty()) continue;
        // Qt reads the patterns between the last parentheses of an entry.
        if (description.endsWith(QLatin1Char(')')) && description.contains(pattern))
            out << description;
        else
            out << description + QStringLiteral(" (") + pattern + QLatin1Char(')');
    }
    return out;
}

namespace {
std::string first(const std::vector<std::string>& chosen) {
    // A cancelled dialog yields no paths, which makes the single-file calls return an empty
    // string.
    return chosen.empty() ? std::string() : chosen.front();
}
}  // namespace

std::string QtFileDialog::showSave(const FileDialogRequest& request) {
    return first(show(request, true, false));
}

std::string QtFileDialog::showOpen(const FileDialogRequest& request) {
    return first(show(request, false, false));
}

std::vector<std::string> QtFileDialog::showOpenMany(const FileDialogRequest& request) {
    return show(request, false, true);
}

std::vector<std::string> QtFileDialog::show(const FileDialogRequest& r, bool save, bool many) {
    QFileDialog dialog(parent_, QString::fromStdString(r.title));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Selecting many files requires existing files. Saving, or opening without fileMustExist,
    // accepts any name; otherwise the file must exist.
    dialog.setFileMode(many                         ? QFileDialog::ExistingFiles
                       : save || !r.fileMustExist ? QFileDialog::AnyFile
                                                  : QFileDialog::ExistingFile);
    if (save && !r.overwritePrompt) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // A name typed without an extension gets the default one.
    if (!r.defaultExt.empty()) dialog.setDefaultSuffix(QString::fromStdString(r.defaultExt));
    const QStringList filters = qtNameFilters(r.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // filterIndex counts from 1. A value of 0 or one beyond the list leaves the filter Qt
        // picks by itself.
        const int index = r.filterIndex - 1;
        if (index >= 0 && index < filters.size()) dialog.selectNameFilter(filters[index]);
    }
    // A start folder that does not exist is ignored rather than passed to Qt.
    if (!r.initDir.empty() && QDir(QString::fromStdString(r.initDir)).exists())
        dialog.setDirectory(QString::fromStdString(r.initDir));
    if (!r.fileName.empty()) dialog.selectFile(QString::fromStdString(r.fileName));
    if (dialog.exec() != QDialog::Accepted) return {};
    std::vector<std::string> chosen;
    for (const QString& path : dialog.selectedFiles()) chosen.push_back(path.toStdString());
    return chosen;
}

}  // namespace orvx::core::ui
