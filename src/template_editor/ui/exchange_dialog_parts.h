#pragma once
// What the export and import dialogs share: the path box (select all on
// entering, blanks trimmed on leaving) and the normal pointer over the
// messages and questions a command shows while the hourglass is up.
#include "base/interaction.h"

class QLineEdit;

namespace orvx::template_editor::ui {

// Passes everything on to `inner`; a message, question or input box shows
// over the normal pointer, and the hourglass comes back afterwards.
class ArrowForMessages : public ForwardingInteraction {
  public:
    explicit ArrowForMessages(Interaction& inner) : ForwardingInteraction(inner) {}
    void notify(const std::string& text, const std::string& title, Icon icon) override;
    int ask(const std::string& text, const std::string& title, Buttons buttons, int defaultButton,
            Icon icon = Icon::Question) override;

    // Holds the normal pointer for its lifetime.
    struct Scope {
        Scope();
        ~Scope();
    };
};

// The path box: its whole text is selected when it is entered, and leading
// and trailing blanks are trimmed when it is left.
void setUpPathBox(QLineEdit* box);

}  // namespace orvx::template_editor::ui
