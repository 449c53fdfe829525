#include "template_editor/ui/editor_pages.h"

#include <QAction>
#include <QComboBox>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QSignalBlocker>

#include "core/ui/frm_orvex.h"

namespace orvx::template_editor::ui {

using core::ui::frmOrvex;

void showEditorControls(frmOrvex& main, int page) {
    if (core::ui::gMainForm != &main) return;
    if (QAction* save = main.toolButton(QStringLiteral("Save"))) save->setEnabled(true);
    if (main.picScrollBar) {
        main.picScrollBar->setEnabled(true);
        main.picScrollBar->show();
    }
    if (main.vsbScroll) {
        // The page itself is active: the bar's page switch would do nothing.
        const QSignalBlocker block(main.vsbScroll);
        main.vsbScroll->setMaximum(2);
        main.vsbScroll->setValue(page);
    }
}

void hideEditorControls(frmOrvex& main) {
    if (core::ui::gMainForm != &main) return;
    if (QAction* save = main.toolButton(QStringLiteral("Save"))) save->setEnabled(false);
    if (main.picScrollBar) {
        main.picScrollBar->hide();
        main.picScrollBar->setEnabled(false);
    }
}

bool followActivation(frmOrvex& main, QWidget* page, int number, QMdiSubWindow* sub, bool& active,
                      std::initializer_list<std::uint8_t*> switchFlags) {
    const bool on = sub && sub->widget() == page;
    if (on) {
        showEditorControls(main, number);
    } else if (active) {
        bool switching = false;
        for (std::uint8_t* flag : switchFlags) switching = switching || *flag != 0;
        if (!switching && !managesEditorControls(sub)) hideEditorControls(main);
        for (std::uint8_t* flag : switchFlags) *flag = 0;
    }
    active = on;
    return on;
}

void switchPage(frmOrvex& main, QWidget* from, core::ui::FormId to) {
    QWidget* next = main.loadForm(to);
    auto* fromSub = from ? qobject_cast<QMdiSubWindow*>(from->parentWidget()) : nullptr;
    auto* toSub = next ? qobject_cast<QMdiSubWindow*>(next->parentWidget()) : nullptr;
    if (fromSub && toSub && fromSub != toSub) toSub->setGeometry(fromSub->geometry());
    main.S_FormShow(to);
}

void setList(QComboBox* combo, const std::vector<std::string>& items) {
    const QSignalBlocker block(combo);
    combo->clear();
    for (const std::string& item : items) combo->addItem(q(item));
    combo->setCurrentIndex(-1);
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
    if (combo->isEditable() && combo->itemText(index) != combo->currentText()) return -1;
    return index;
}

void setIndexQuietly(QComboBox* combo, int index) {
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(index);
    if (index < 0 && combo->isEditable()) combo->setEditText(QString());
}

}  // namespace orvx::template_editor::ui
