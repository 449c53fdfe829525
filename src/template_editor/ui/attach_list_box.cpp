/*
 * Applies the shared attachment-list rules to a line edit. On leaving, the box shows the
 * normalised list and a refused list gets a message.
 */
#include "template_editor/ui/attach_list_box.h"

#include <QLineEdit>

#include "core/ui/editor_text.h"
#include "template_editor/template_checks.h"

namespace orvx::template_editor::ui {

using core::ui::editor::q;
using core::ui::editor::s;

bool attachListLeave(QLineEdit* box, Interaction& ui, const std::string& title) {
    const AttachList list = normaliseAttachList(s(box->text()));
    // The text is replaced even when the list is then refused, and only when normalising changed
    // it.
    if (q(list.text) != box->text()) box->setText(q(list.text));
    if (list.ok) return true;
    ui.notify(list.message, title, Icon::Information);
    return false;
}

void selectAttachEntry(QLineEdit* box, int caret) {
    const std::optional<TextRange> r = S_SelectAttachName(box->text().toStdU16String(), caret);
    if (!r) return;
    if (r->length > 0)
        box->setSelection(r->start, r->length);
    else
        box->setCursorPosition(r->start);
}

}  // namespace orvx::template_editor::ui
