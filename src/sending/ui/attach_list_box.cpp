/*
 * Helpers for the attachment-list box shared by two editors. attachListLeave normalises the text
 * by the template editor's rules and reports a refusal. selectAttachEntry selects the entry under
 * a caret. AttachListTracker turns the box's mouse and focus events into a deferred entry
 * selection, and remembers the selection at focus loss so restoreChoice can bring it back before
 * files are inserted.
 */
#include "sending/ui/attach_list_box.h"

#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>

#include "core/ui/editor_text.h"
#include "template_editor/template_checks.h"

namespace orvx::sending::ui {

// The list's rules are the template editor's, shared by both editors.
using template_editor::AttachList;
using template_editor::normaliseAttachList;
using template_editor::S_SelectAttachName;
using template_editor::TextRange;

using core::ui::editor::q;
using core::ui::editor::s;

bool attachListLeave(QLineEdit* box, Interaction& ui, const std::string& title) {
    const AttachList list = normaliseAttachList(s(box->text()));
    // The text is written back only when normalisation changed it, so an unchanged box is not
    // reset.
    if (q(list.text) != box->text()) box->setText(q(list.text));
    // Even a refused list stays normalised in the box while the message explains the refusal.
    if (list.ok) return true;
    ui.notify(list.message, title, Icon::Information);
    return false;
}

void selectAttachEntry(QLineEdit* box, int caret) {
    // UTF-16 units match QLineEdit's caret positions.
    const std::optional<TextRange> r = S_SelectAttachName(box->text().toStdU16String(), caret);
    if (!r) return;
    if (r->length > 0)
        box->setSelection(r->start, r->length);
    else
        box->setCursorPosition(r->start);
}

void AttachListTracker::handle(QLineEdit* box, QEvent* event, QObject* context,
                               std::function<void(int)> select) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            pressCaret_ =
                box->cursorPositionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            break;
        case QEvent::MouseButtonRelease: {
            const int release =
                box->cursorPositionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            // -1 means no press was seen in this box, so the release position is used for both
            // ends.
            const int press = pressCaret_ < 0 ? release : pressCaret_;
            pressCaret_ = -1;
            // Example: a drag from 12 to 4 gives caret 4 and click false. A press and release both
            // at 7 give caret 7 and click true.
            const int caret = std::min(press, release);
            const bool click = press == release;
            // This runs after the current event is handled, so the box's own release handling
            // finishes before the caret is set and the entry selected. Qt drops the call if
            // `context` is destroyed first.
            QTimer::singleShot(0, context, [box, caret, click, select = std::move(select)] {
                if (click) box->setCursorPosition(caret);
                select(caret);
            });
            break;
        }
        case QEvent::FocusOut: {
            // Taken before the box drops its selection on losing the focus.
            const int start =
                box->hasSelectedText() ? box->selectionStart() : box->cursorPosition();
            // With no selection, the length is 0 and the start is the caret.
            mark_ = Mark{box->text(), start, static_cast<int>(box->selectedText().size())};
            break;
        }
        default:
            break;
    }
}

void AttachListTracker::restoreChoice(QLineEdit* box) const {
    // The mark is restored only after a focus loss and only while the text is unchanged. Otherwise
    // start and length could point into a different entry.
    if (box->hasFocus() || !mark_ || mark_->text != box->text()) return;
    if (mark_->length > 0)
        box->setSelection(mark_->start, mark_->length);
    else
        box->setCursorPosition(mark_->start);
}

}  // namespace orvx::sending::ui
