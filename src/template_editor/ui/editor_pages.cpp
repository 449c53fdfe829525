/*
 * Combo-box helpers for the editor pages. The ones that fill or select block the box's signals, so
 * page handlers do not run on changes made in code.
 */
#include "template_editor/ui/editor_pages.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace orvx::template_editor::ui {

void setList(QComboBox* combo, const std::vector<std::string>& items) {
    const QSignalBlocker block(combo);
    combo->clear();
    for (const std::string& item : items) combo->addItem(q(item));
    combo->setCurrentIndex(-1);
    // An editable box also has its edit text emptied, so no earlier text stays visible.
    if (combo->isEditable()) combo->setEditText(QString());
}

std::vector<std::string> listOf(const QComboBox* combo) {
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i) items.push_back(s(combo->itemText(i)));
    return items;
}

int chosenIndex(const QComboBox* combo) {
    const int index = combo->currentIndex();
    if (index < 0) return -1;
    // If the edit text differs from the selected entry's text, the value was typed, so -1 is
    // returned.
    if (combo->isEditable() && combo->itemText(index) != combo->currentText()) return -1;
    return index;
}

void setIndexQuietly(QComboBox* combo, int index) {
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(index);
    if (index < 0 && combo->isEditable()) combo->setEditText(QString());
}

}  // namespace orvx::template_editor::ui
