#pragma once
// The attachment-list box as the template editor's text page and the mail
// editor of the merge-send window hold it: leaving it normalises the list
// and refuses more than ten files; a click selects the entry under the caret.
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "base/interaction.h"

class QEvent;
class QLineEdit;
class QObject;

namespace orvx::sending::ui {

// The leave check: the box's text normalised (blanks trimmed, "/" paths,
// closed by ";"); false after the count message under `title` when it holds
// more than ten entries.
bool attachListLeave(QLineEdit* box, Interaction& ui, const std::string& title);

// S_SelectAttachName on the box: selects the entry under `caret` with its
// ";" (or only moves the caret to the entry's start when no ";" follows).
void selectAttachEntry(QLineEdit* box, int caret);

// Follows the box's mouse and focus events (fed from its owner's event
// filter): a click chooses the entry under it, also when the click gave the
// box the focus and its whole text is selected for entering it; the entry
// chosen when the box lost the focus is remembered, because a click on the
// picker button takes the focus and the box drops its selection then.
class AttachListTracker {
  public:
    // `select` is called from the event loop with the caret of a click or a
    // drag (where it began on the left).
    void handle(QLineEdit* box, QEvent* event, QObject* context, std::function<void(int)> select);
    // Before the picker's files are inserted: puts back the entry chosen when
    // the box lost the focus, while the box's text is unchanged since.
    void restoreChoice(QLineEdit* box) const;

  private:
    struct Mark {
        QString text;
        int start = 0;
        int length = 0;
    };
    std::optional<Mark> mark_;
    int pressCaret_ = -1;  // where the mouse button went down
};

}  // namespace orvx::sending::ui
