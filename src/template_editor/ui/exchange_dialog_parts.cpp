/*
 * Shared parts of the export and import dialogs. ArrowForMessages wraps another Interaction and
 * holds an arrow override cursor for the duration of each message or question, over whatever
 * cursor is already set. setUpPathBox attaches a focus-out filter, owned by the box, that trims
 * the box's text.
 */
#include "template_editor/ui/exchange_dialog_parts.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>

#include "base/text.h"
#include "core/ui/control_helpers.h"

namespace orvx::template_editor::ui {

ArrowForMessages::Scope::Scope() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
// Each Scope pushes one override cursor and pops exactly one, so a wait cursor set before the
// message is current again once the message has closed.
ArrowForMessages::Scope::~Scope() { QApplication::restoreOverrideCursor(); }

void ArrowForMessages::notify(const std::string& text, const std::string& title, Icon icon) {
    Scope arrow;
    inner_.notify(text, title, icon);
}

int ArrowForMessages::ask(const std::string& text, const std::string& title, Buttons buttons,
                          int defaultButton, Icon icon) {
    Scope arrow;
    return inner_.ask(text, title, buttons, defaultButton, icon);
}

namespace {

class TrimOnLeave : public QObject {
  public:
    explicit TrimOnLeave(QLineEdit* box) : QObject(box), box_(box) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A box being destroyed loses the focus too; it is no line edit by then.
        if (watched == box_ && event->type() == QEvent::FocusOut &&
            qobject_cast<QLineEdit*>(watched)) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // Another window or a popup taking the focus does not leave the box.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                const QString trimmed =
                    QString::fromStdString(trimBlanks(box_->text().toStdString()));
                if (trimmed != box_->text()) box_->setText(trimmed);
            }
        }
        // Returning false lets the box handle the focus loss normally as well.
        return false;
    }

  private:
    QLineEdit* box_;
};

}  // namespace

void setUpPathBox(QLineEdit* box) {
    core::ui::selectAllOnFocus(box);
    // The filter's parent is the box, so it is deleted together with the box.
    box->installEventFilter(new TrimOnLeave(box));
}

}  // namespace orvx::template_editor::ui
