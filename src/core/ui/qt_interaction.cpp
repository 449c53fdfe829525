#include "core/ui/qt_interaction.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <utility>

#include "base/clock.h"
#include "core/message_log.h"
#include "core/ui/frm_orvex.h"
#include "core/ui/splash_about.h"

namespace orvx::core::ui {

namespace {

QMessageBox::Icon toQt(Icon icon) {
    switch (icon) {
        case Icon::Information:
            return QMessageBox::Information;
        case Icon::Exclamation:
            return QMessageBox::Warning;
        case Icon::Critical:
            return QMessageBox::Critical;
        case Icon::Question:
            return QMessageBox::Question;
        case Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonMap {
    QMessageBox::StandardButton button;
    int answer;
};

std::vector<ButtonMap> buttonsOf(Buttons b) {
    switch (b) {
        case Buttons::OK:
            return {{QMessageBox::Ok, kOK}};
        case Buttons::OKCancel:
            return {{QMessageBox::Ok, kOK}, {QMessageBox::Cancel, kCancel}};
        case Buttons::AbortRetryIgnore:
            return {{QMessageBox::Abort, kAbort},
                    {QMessageBox::Retry, kRetry},
                    {QMessageBox::Ignore, kIgnore}};
        case Buttons::YesNoCancel:
            return {
                {QMessageBox::Yes, kYes}, {QMessageBox::No, kNo}, {QMessageBox::Cancel, kCancel}};
        case Buttons::YesNo:
            return {{QMessageBox::Yes, kYes}, {QMessageBox::No, kNo}};
        case Buttons::RetryCancel:
            return {{QMessageBox::Retry, kRetry}, {QMessageBox::Cancel, kCancel}};
    }
    return {{QMessageBox::Ok, kOK}};
}

// A place where a line may break, showing nothing (zero width space).
constexpr QChar kLineBreak(0x200B);
// A stretch of text without a place to break (a long path or file name)
// that is wider than this may break between any two of its characters;
// narrower ones stay whole. A message box grows to its widest stretch up
// to a limit well above this, so every stretch fits inside it.
constexpr int kWidestWhole = 400;

// The text with a place to break between the characters of every stretch
// too wide to stay whole.
QString wrappableText(const QString& text, const QFontMetrics& metrics) {
    QString out;
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    qsizetype from = 0;
    for (qsizetype to = lines.toNextBoundary(); to != -1; from = to, to = lines.toNextBoundary()) {
        const QString stretch = text.mid(from, to - from);
        if (metrics.horizontalAdvance(stretch) <= kWidestWhole) {
            out += stretch;
            continue;
        }
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, stretch);
        qsizetype c = 0;
        for (qsizetype next = characters.toNextBoundary(); next != -1;
             c = next, next = characters.toNextBoundary()) {
            if (c > 0) out += kLineBreak;
            out += stretch.mid(c, next - c);
        }
    }
    return out;
}

// The message box takes its text so that all of it can be read: a long
// file name wraps inside the box instead of running past its edge. A box
// on the screen works out its size anew.
void setWrappableText(QMessageBox& box, const QString& text) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    box.setText(wrappableText(text, QFontMetrics(label ? label->font() : box.font())));
}

// The box's text, wrappable; what is copied from it (Ctrl+C, the menu of
// the text) is the text as written, without the places to break.
void wrapWholeText(QMessageBox& box) {
    setWrappableText(box, box.text());
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    QObject::connect(clipboard, &QClipboard::changed, &box,
                     [label, clipboard](QClipboard::Mode mode) {
                         const QString copied = clipboard->text(mode);
                         if (label->hasSelectedText() && copied.contains(kLineBreak))
                             clipboard->setText(QString(copied).remove(kLineBreak), mode);
                     });
}

// Fits a box naming rows into the screen when it is about to show, which is
// when the box works out its size: a box taller than the screen's free area
// (its frame counted as the owner window's) names its first rows that fit,
// how many more, and the message log, into which the message goes whole
// first. The box then takes its place within the screen as it shows.
class RowsFit : public QObject {
  public:
    RowsFit(QMessageBox& box, const RowsMessage& text, std::string title, QWidget* owner)
        : box_(box), text_(text), title_(std::move(title)), owner_(owner) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &box_ && event->type() == QEvent::Show && !fitted_) {
            fitted_ = true;
            fit();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    void fit() {
        const std::string whole = text_(RowCut{});
        setWrappableText(box_, QString::fromStdString(whole));
        if (fits()) return;
        RowCut cut;
        cut.log = core::messageLogPath();
        SystemClock clock;
        cut.logged = core::keepInMessageLog(cut.log, whole, title_, clock);
        for (cut.shown = QtInteraction::kMostRowsShown;; --cut.shown) {
            setWrappableText(box_, QString::fromStdString(text_(cut)));
            if (fits() || cut.shown == 0) return;
        }
    }
    // The box is visible now (its show event runs), so setting its text has
    // worked out its size.
    bool fits() const {
        const QScreen* screen = box_.screen();
        if (!screen) return true;
        int frame = 0;
        if (owner_) {
            const QWidget* window = owner_->window();
            frame = window->frameGeometry().height() - window->height();
        }
        return box_.height() + frame <= screen->availableGeometry().height();
    }
    QMessageBox& box_;
    const RowsMessage& text_;
    std::string title_;
    QWidget* owner_;
    bool fitted_ = false;
};

}  // namespace

QtInteraction::QtInteraction(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

QtInteraction::~QtInteraction() {
    if (qApp) qApp->removeEventFilter(this);
}

QWidget* QtInteraction::owner() const {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (gMainForm) return gMainForm;
    // During start-up the splash window is the one on screen: a message
    // stands in front of it.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<frmSplash*>(w)) return w;
    return nullptr;
}

void QtInteraction::notify(const std::string& text, const std::string& title, Icon icon) {
    QMessageBox box(toQt(icon), QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::Ok, owner());
    wrapWholeText(box);
    box.exec();
}

void QtInteraction::notifyRows(const RowsMessage& text, const std::string& title, Icon icon) {
    QWidget* parent = owner();
    QMessageBox box(toQt(icon), QString::fromStdString(title),
                    QString::fromStdString(text(RowCut{})), QMessageBox::Ok, parent);
    wrapWholeText(box);
    RowsFit fit(box, text, title, parent);
    box.installEventFilter(&fit);
    box.exec();
}

int QtInteraction::ask(const std::string& text, const std::string& title, Buttons buttons,
                       int defaultButton, Icon icon) {
    QMessageBox box(toQt(icon), QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::NoButton, owner());
    wrapWholeText(box);
    const std::vector<ButtonMap> map = buttonsOf(buttons);
    for (const ButtonMap& m : map) {
        box.addButton(m.button);
        if (m.answer == defaultButton) box.setDefaultButton(m.button);
    }
    // Closing the box without a choice answers Cancel where there is one,
    // otherwise the last button (No), as a message box does.
    box.setEscapeButton(map.back().button);
    for (const ButtonMap& m : map)
        if (m.answer == kCancel) box.setEscapeButton(m.button);
    box.exec();
    const auto clicked = box.standardButton(box.clickedButton());
    for (const ButtonMap& m : map)
        if (m.button == clicked) return m.answer;
    return map.back().answer;
}

void QtInteraction::status(const std::string& text) {
    if (gMainForm && gMainForm->lblStatus) {
        gMainForm->lblStatus->setText(QString::fromStdString(text));
        gMainForm->lblStatus->repaint();
    }
}

void QtInteraction::meter(std::int64_t value, std::int64_t max) {
    if (!gMainForm) return;
    if (max <= 0) {
        gMainForm->S_Meter_Reset(false);
        return;
    }
    // The meter counts in 32-bit steps; scale larger totals down.
    while (max > INT32_MAX) {
        max /= 2;
        value /= 2;
    }
    if (!gMainForm->lblProgress->isVisible()) gMainForm->S_Meter_Reset(true);
    gMainForm->S_Meter_Display(static_cast<std::int32_t>(value), static_cast<std::int32_t>(max));
}

void QtInteraction::pump() { QCoreApplication::processEvents(); }

bool QtInteraction::eventFilter(QObject* watched, QEvent* event) {
    // Esc cancels the running job; Esc inside a message box or dialog only
    // closes that.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        !QApplication::activeModalWidget() && watched->isWidgetType())
        cancel_ = true;
    return QObject::eventFilter(watched, event);
}

}  // namespace orvx::core::ui
