#pragma once
// The attachment-list box as the template editor's text page and the mail
// editor of the merge-send window hold it: leaving it normalises the list
// and refuses more than ten files; a click selects the entry under the caret.
#include <string>

#include "base/interaction.h"

class QLineEdit;

namespace orvx::template_editor::ui {

// The leave check: the box's text normalised (blanks trimmed, "/" paths,
// closed by ";"); false after the count message under `title` when it holds
// more than ten entries.
bool attachListLeave(QLineEdit* box, Interaction& ui, const std::string& title);

// S_SelectAttachName on the box: selects the entry under `caret` with its
// ";" (or only moves the caret to the entry's start when no ";" follows).
void selectAttachEntry(QLineEdit* box, int caret);

}  // namespace orvx::template_editor::ui
