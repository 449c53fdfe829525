/*
 * Gives the work windows byte-limited text entry, Tab handling in multi-line boxes,
 * select-on-focus, combo selection helpers and leave checks. Limits count bytes with F_LenB and
 * cut with F_LeftB, and apply only to text the operator types, pastes or drops. UserInputWatch
 * sets a short-lived property on the control, and ByteLimitValidator and the multi-line hook test
 * it before cutting. Leave checks live in one application-wide registry that watches focus changes
 * and sends the focus back when a check fails. S_CommitEdit runs the same check on demand.
 */
#include "core/ui/control_helpers.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <memory>

#include "base/text.h"

namespace orvx::core::ui {

namespace {

// Bytes are counted on the text converted with toStdString, which gives UTF-8.
std::int64_t lenB(const QString& s) { return F_LenB(s.toStdString()); }

QString leftB(const QString& s, std::int64_t n) {
    // A room of zero or less keeps nothing, so an insertion into an already full text is dropped
    // entirely.
    if (n <= 0) return {};
    return QString::fromStdString(F_LeftB(s.toStdString(), n));
}

// The designed limit of a control; 0 for none.
int designedLimit(const QWidget* w) {
    const QVariant v = w->property(kByteLimitProperty);
    if (!v.isValid()) return 0;
    // The property text is parsed with val; below 1 or above 1e9 counts as no limit, which also
    // keeps the int cast in range.
    const double n = val(v.toString().toStdString());
    if (n < 1 || n > 1e9) return 0;
    return static_cast<int>(n);
}

void limitLineEdit(QLineEdit* edit, int limit) {
    // Only a validator of this class is deleted, so calling S_SetByteLimits again swaps the limit
    // instead of leaving an old validator behind.
    if (auto* old = qobject_cast<const ByteLimitValidator*>(edit->validator())) delete old;
    edit->setValidator(new ByteLimitValidator(limit, edit));
}

// Marks `target` while the operator changes it: keys, the input method,
// drops, the context menu's paste and the middle button.
class UserInputWatch : public QObject {
  public:
    UserInputWatch(QWidget* target, QObject* parent) : QObject(parent), target_(target) {}
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::InputMethod:
            case QEvent::Drop:
            case QEvent::ContextMenu:
            case QEvent::MouseButtonRelease: {
                // The mark lasts one turn of the event loop: the zero-delay timer clears it after
                // the event is handled, so text set later by the program is not taken for input.
                // The QPointer skips the clearing when the target is gone by then.
                QPointer<QWidget> target = target_;
                target->setProperty(kUserInputProperty, true);
                QTimer::singleShot(0, target, [target] {
                    if (target) target->setProperty(kUserInputProperty, QVariant());
                });
                break;
            }
            default:
                break;
        }
        // Always false, so the watched widget still gets every event.
        return false;
    }

  private:
    QWidget* target_;
};

void watchUserInput(QWidget* watched, QWidget* target) {
    // The filter is parented to the watched widget and goes away with it.
    watched->installEventFilter(new UserInputWatch(target, watched));
}

// Cuts what was just added to a multi-line box so that the whole text fits.
template <class Edit>
void limitMultiLine(Edit* edit, int limit) {
    QTextDocument* doc = edit->document();
    // A document already hooked only gets its new limit, so repeated calls add no second
    // connection or watch.
    if (doc->property("orvxByteLimitHooked").toBool()) {
        doc->setProperty("orvxByteLimit", limit);
        return;
    }
    doc->setProperty("orvxByteLimitHooked", true);
    doc->setProperty("orvxByteLimit", limit);
    watchUserInput(edit, edit);
    // The viewport is watched as well because mouse presses, drops and the context menu of a
    // multi-line box arrive there.
    watchUserInput(edit->viewport(), edit);
    // busy keeps the handler from reacting to its own insertText below.
    auto busy = std::make_shared<bool>(false);
    QObject::connect(doc, &QTextDocument::contentsChange, edit,
                     [edit, doc, busy](int position, int /*removed*/, int added) {
                         // Deletions and changes made by the program pass untouched.
                         if (*busy || added <= 0) return;
                         if (!edit->property(kUserInputProperty).toBool()) return;
                         const int lim = doc->property("orvxByteLimit").toInt();
                         const QString all = edit->toPlainText();
                         const std::int64_t total = lenB(all);
                         if (total <= lim) return;
                         QTextCursor cursor(doc);
                         cursor.setPosition(position);
                         cursor.setPosition(position + added, QTextCursor::KeepAnchor);
                         // selectedText marks line breaks with the paragraph separator; they
                         // become newlines so the byte count matches toPlainText's.
                         const QString inserted = cursor.selectedText().replace(
                             QChar::ParagraphSeparator, QLatin1Char('\n'));
                         // Room is what the limit leaves beside the text as it was before the
                         // insertion. For example, a limit of 10 and a total of 14 with 6 inserted
                         // bytes leaves 10-(14-6) = 2 bytes to keep.
                         const std::int64_t room = lim - (total - lenB(inserted));
                         *busy = true;
                         // Replaces the selected insertion with its cut head.
                         cursor.insertText(leftB(inserted, room));
                         *busy = false;
                         // Puts the caret after the kept text.
                         edit->setTextCursor(cursor);
                     });
}

}  // namespace

ByteLimitValidator::ByteLimitValidator(int limit, QLineEdit* edit)
    : QValidator(edit), limit_(limit), last_(edit->text()) {
    // last_ follows every change, program-made ones too, so validate always compares with the text
    // before the current edit.
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { last_ = t; });
    watchUserInput(edit, edit);
}

QValidator::State ByteLimitValidator::validate(QString& input, int& pos) const {
    if (lenB(input) <= limit_) return Acceptable;
    // Text set by the program is not cut: only what the operator types or
    // pastes is limited.
    auto* edit = qobject_cast<QLineEdit*>(parent());
    if (!edit) return Acceptable;
    // An edit field inside a combo box also counts as changed by the operator when the combo
    // carries the mark, because the combo's own watch marks the combo.
    const auto* combo = qobject_cast<const QComboBox*>(edit->parentWidget());
    if (!edit->property(kUserInputProperty).toBool() &&
        !(combo && combo->property(kUserInputProperty).toBool()))
        return Acceptable;
    // Find what the change inserted: the part of the new text between the
    // prefix and the suffix it shares with the old text.
    const QString& old = last_;
    qsizetype prefix = 0;
    const qsizetype maxCommon = std::min(old.size(), input.size());
    while (prefix < maxCommon && old[prefix] == input[prefix]) ++prefix;
    // A prefix ending on a high surrogate is shortened by one, so the surrogate pair is treated as
    // inserted rather than split.
    if (prefix > 0 && input[prefix - 1].isHighSurrogate()) --prefix;
    qsizetype suffix = 0;
    // Bounding the suffix by maxCommon - prefix keeps it from overlapping the prefix. For example,
    // old "abc" and new "abXYc" give prefix 2, suffix 1, so the insertion is "XY".
    while (suffix < maxCommon - prefix &&
           old[old.size() - 1 - suffix] == input[input.size() - 1 - suffix])
        ++suffix;
    if (suffix > 0 && input[input.size() - suffix].isLowSurrogate()) --suffix;
    const QString inserted = input.mid(prefix, input.size() - prefix - suffix);
    if (inserted.isEmpty()) return Acceptable;  // a deletion from an over-long text
    const QString head = input.left(prefix);
    const QString tail = input.right(suffix);
    // The insertion keeps what the limit leaves after head and tail. With limit 4, head "ab" and
    // tail "c", and one byte per character, one byte of "XY" stays, giving "abXc".
    const QString kept = leftB(inserted, limit_ - lenB(head) - lenB(tail));
    input = head + kept + tail;
    // The caret goes right after the kept text.
    pos = static_cast<int>(head.size() + kept.size());
    // The cut text is always accepted, so the edit never refuses a keystroke outright.
    return Acceptable;
}

void S_SetByteLimits(QWidget* window) {
    if (!window) return;
    for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
        // The edit field of a combo or spin box belongs to that control.
        if (qobject_cast<QComboBox*>(edit->parentWidget()) ||
            qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))
            continue;
        int limit = designedLimit(edit);
        // Without a designed limit, a maxLength below 32767 is taken as the byte limit.
        if (limit == 0 && edit->maxLength() < 32767) limit = edit->maxLength();
        if (limit == 0) continue;
        // The character limit is raised to 32767 so that only the byte validator cuts.
        edit->setMaxLength(32767);
        limitLineEdit(edit, limit);
    }
    for (QComboBox* combo : window->findChildren<QComboBox*>()) {
        const int limit = designedLimit(combo);
        // Only editable combos with a designed limit and an edit field are limited.
        if (limit == 0 || !combo->isEditable() || !combo->lineEdit()) continue;
        limitLineEdit(combo->lineEdit(), limit);
        // Keys and input-method text reach the combo box, which hands them to
        // its edit field directly: its own watch does not see them.
        if (!combo->property("orvxInputWatched").toBool()) {
            // The property stops a second watch from being installed when the window is scanned
            // again.
            combo->setProperty("orvxInputWatched", true);
            watchUserInput(combo, combo);
        }
    }
    for (QPlainTextEdit* edit : window->findChildren<QPlainTextEdit*>())
        if (const int limit = designedLimit(edit)) limitMultiLine(edit, limit);
    for (QTextEdit* edit : window->findChildren<QTextEdit*>())
        if (const int limit = designedLimit(edit)) limitMultiLine(edit, limit);
}

namespace {
// Marks a multi-line box whose Tab moves on and whose Ctrl+Tab types a TAB.
constexpr char kCtrlTabTypesTab[] = "orvxCtrlTabTypesTab";

// Ctrl+Tab types a TAB character into the focused marked box. It watches the
// application, placed before the work area's own watch (which takes Ctrl+Tab
// to switch work windows) each time a marked box gets the focus.
class CtrlTabTypesTab : public QObject {
  public:
    // One watch for the application, made again if the application was.
    static CtrlTabTypesTab& instance() {
        static QPointer<CtrlTabTypesTab> filter;
        // The QPointer is null once the filter is destroyed, so the next call creates a new one on
        // the current application.
        if (!filter) filter = new CtrlTabTypesTab(qApp);
        return *filter;
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type == QEvent::FocusIn && watched->property(kCtrlTabTypesTab).toBool()) {
            // Installing again moves this filter ahead of filters installed since, because Qt runs
            // the most recently installed application filters first.
            qApp->installEventFilter(this);  // to the front of the application's watches
            return false;
        }
        if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
        // Only the focused marked box is handled, since the filter sees events for every object in
        // the application.
        if (watched != QApplication::focusWidget() || !watched->property(kCtrlTabTypesTab).toBool())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Tab || key->modifiers() != Qt::ControlModifier) return false;
        if (type == QEvent::ShortcutOverride) {
            // Accepting ShortcutOverride makes the key arrive as a KeyPress instead of setting off
            // a shortcut.
            key->accept();  // no shortcut takes the key from the box
            return true;
        }
        if (auto* p = qobject_cast<QPlainTextEdit*>(watched)) {
            if (!p->isReadOnly()) p->insertPlainText(QStringLiteral("\t"));
        } else if (auto* t = qobject_cast<QTextEdit*>(watched)) {
            if (!t->isReadOnly()) t->insertPlainText(QStringLiteral("\t"));
        }
        // The key is consumed even in a read-only box, so Ctrl+Tab never reaches the work area
        // there.
        return true;
    }

  private:
    using QObject::QObject;
};

template <typename Edit>
void tabMovesFocus(Edit* edit) {
    edit->setTabChangesFocus(true);
    edit->setProperty(kCtrlTabTypesTab, true);
    // The filter on the box sees its FocusIn, which then moves the application filter to the
    // front.
    edit->installEventFilter(&CtrlTabTypesTab::instance());
}
}  // namespace

void S_TabMovesFocus(QWidget* window) {
    for (QPlainTextEdit* edit : window->findChildren<QPlainTextEdit*>()) tabMovesFocus(edit);
    for (QTextEdit* edit : window->findChildren<QTextEdit*>()) tabMovesFocus(edit);
}

void S_TextSelectAll(QLineEdit* edit) {
    // An empty field gets no selection.
    if (edit && !edit->text().isEmpty()) edit->selectAll();
}

namespace {
class SelectAllOnFocus : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            QPointer<QLineEdit> edit = qobject_cast<QLineEdit*>(watched);
            // After the click that gave the focus has placed the cursor.
            QTimer::singleShot(0, edit, [edit] { S_TextSelectAll(edit); });
        }
        return false;
    }
};
}  // namespace

void selectAllOnFocus(QLineEdit* edit) {
    if (!edit) return;
    edit->installEventFilter(new SelectAllOnFocus(edit));
}

void S_ComboSelectText(QComboBox* combo, const QString& text) {
    if (!combo) return;
    int found = -1;
    if (!text.isEmpty()) {
        // Both sides are lowered, so the match ignores case; an empty text matches nothing.
        const QString wanted = text.toLower();
        for (int i = 0; i < combo->count(); ++i) {
            if (combo->itemText(i).toLower() == wanted) {
                found = i;
                break;
            }
        }
    }
    // No match sets index -1 and clears the selection; activated is emitted only on a match, as if
    // the operator had picked the item.
    combo->setCurrentIndex(found);
    if (found >= 0) Q_EMIT combo->activated(found);
}

bool F_ComboMatch(QComboBox* combo) {
    if (!combo) return false;
    // Returns whether the typed text matched an item; on no match the selection is cleared.
    S_ComboSelectText(combo, combo->currentText());
    return combo->currentIndex() >= 0;
}

void S_ComboSelectItemData(QComboBox* combo, std::int16_t value) {
    if (!combo) return;
    int found = -1;
    for (int i = 0; i < combo->count(); ++i) {
        bool ok = false;
        // Items whose data does not convert to an integer are skipped.
        const int data = combo->itemData(i).toInt(&ok);
        if (ok && data == value) {
            found = i;
            break;
        }
    }
    combo->setCurrentIndex(found);
    if (found >= 0) Q_EMIT combo->activated(found);
}

void S_ClearSpread(QTableWidget* grid) {
    if (!grid) return;
    grid->clearContents();
    // Cells are cleared before the rows are dropped, so no old content is kept for later rows.
    grid->setRowCount(0);
}

// --- leave checks ---------------------------------------------------------

namespace {

QWidget* workWindowOf(QWidget* w) {
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (qobject_cast<QMdiSubWindow*>(p)) return p;
        // Stops at the first MDI sub-window or, failing that, the top-level window.
        if (p->isWindow()) return p;
    }
    return nullptr;
}

class LeaveChecks : public QObject {
  public:
    static LeaveChecks& instance() {
        static LeaveChecks* self = [] {
            auto* s = new LeaveChecks(qApp);
            connect(qApp, &QApplication::focusChanged, s, &LeaveChecks::onFocusChanged);
            return s;
        }();
        return *self;
    }

    void add(QWidget* control, std::function<bool()> check) {
        // The destroyed connection is made only once per control and removes its entry; a repeated
        // add just replaces the check.
        if (!checks_.contains(control))
            connect(control, &QObject::destroyed, this,
                    [this, control] { checks_.remove(control); });
        checks_.insert(control, std::move(check));
    }

    // The control with a check that `w` belongs to (itself or an ancestor
    // inside the same work window).
    QWidget* checkedControl(QWidget* w) const {
        QWidget* form = workWindowOf(w);
        for (QWidget* p = w; p; p = p->parentWidget()) {
            if (checks_.contains(p)) return p;
            // The search stops at the control's work window, so a check on an outer window never
            // applies.
            if (p == form) break;
        }
        return nullptr;
    }

    bool run(QWidget* control) {
        auto it = checks_.find(control);
        // A control with no entry or an empty function passes.
        if (it == checks_.end() || !it.value()) return true;
        // The check is copied, so it may replace its own entry through add while it runs.
        const std::function<bool()> check = it.value();
        // running_ makes onFocusChanged ignore focus moves the check causes, such as a message box
        // taking the focus.
        running_ = true;
        bool ok = true;
        try {
            ok = check();
        } catch (...) {
            // A check that throws counts as passed, so the focus is never held by an error.
            ok = true;
        }
        running_ = false;
        return ok;
    }

  private:
    using QObject::QObject;

    void onFocusChanged(QWidget* old, QWidget* now) {
        if (running_ || !old || !now) return;
        // The focus arriving back on the refused control is the refocus itself and is not checked
        // again.
        if (refocusing_ && now == refocusing_) {
            refocusing_ = nullptr;
            return;
        }
        QWidget* control = checkedControl(old);
        if (!control) return;
        // Moves inside the checked control are not leaving it.
        if (now == control || control->isAncestorOf(now)) return;
        // A move to another work window passes without a check.
        if (workWindowOf(now) != workWindowOf(control)) return;  // another window
        if (run(control)) return;
        refocusing_ = control;
        QPointer<QWidget> back = control;
        // The focus is sent back on the next loop turn, after Qt finishes the current change; the
        // QPointer skips a control destroyed meanwhile.
        QTimer::singleShot(0, this, [back] {
            if (back) back->setFocus(Qt::OtherFocusReason);
        });
    }

    QHash<QWidget*, std::function<bool()>> checks_;
    bool running_ = false;
    QPointer<QWidget> refocusing_;
};

}  // namespace

void setLeaveCheck(QWidget* control, std::function<bool()> check) {
    if (control) LeaveChecks::instance().add(control, std::move(check));
}

void S_CommitEdit(std::uint8_t& ok) {
    // ok stays 1 when nothing has the focus or the focused control has no check.
    ok = 1;
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return;
    LeaveChecks& checks = LeaveChecks::instance();
    QWidget* control = checks.checkedControl(focus);
    if (!control) return;
    ok = checks.run(control) ? 1 : 0;
    QPointer<QWidget> back = focus;
    // The focus is set back on the focused widget, and processEvents lets the resulting focus
    // events run before the caller goes on.
    if (back) back->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
}

WaitCursor::WaitCursor(bool on) : on_(on) {
    if (on_) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void WaitCursor::release() {
    // Clearing on_ makes a second release, or the destructor, restore nothing more.
    if (on_) QApplication::restoreOverrideCursor();
    on_ = false;
}

}  // namespace orvx::core::ui
