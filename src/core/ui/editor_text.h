#pragma once
// Small helpers the editors' windows share (the sorting format editor and the
// merge template editor): text between Qt and the engine, the CR LF line
// breaks of multi-line boxes, holding the "filled by code" flag, and the
// main window's Save button and page bar while an editor page is active.
#include <QMdiSubWindow>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/ui/work_windows.h"

namespace orvx::core::ui {
class frmOrvex;
}

namespace orvx::core::ui::editor {

inline QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string s(const QString& t) { return t.toStdString(); }

// A multi-line box holds LF line breaks; the engine's texts hold CR LF.
inline std::string toCrLf(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return t.toStdString();
}
inline QString fromCrLf(const std::string& text) {
    QString t = QString::fromStdString(text);
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

// True when the work window of `sub` sets the toolbar's Save and the page bar
// itself when it becomes active: a page that is left for it leaves them alone.
inline bool managesEditorControls(QMdiSubWindow* sub) {
    QWidget* w = sub ? sub->widget() : nullptr;
    return w && (dynamic_cast<FormatConditionPage*>(w) || dynamic_cast<FormatItemPage*>(w) ||
                 dynamic_cast<TemplatePatternPage*>(w) || dynamic_cast<TemplateTextPage*>(w) ||
                 dynamic_cast<TemplateOptionPage*>(w) || dynamic_cast<AccountWindow*>(w));
}

// An editor page became active: Save on, the page bar shown with the page's
// number `page` of 0 to `lastPage` (without running the bar's page switch).
void showEditorControls(frmOrvex& main, int page, int lastPage);
// An editor page was left for a window that does not manage them (or the
// page closes): Save off, the page bar hidden.
void hideEditorControls(frmOrvex& main);
// A change of the active work window as an editor page sees it: Save and
// the page bar come up when the page becomes active (page `page` of 0 to
// `lastPage`), and go when it is left for a window that does not set them
// itself, unless the page's own switch command left it (one of
// `switchFlags` set). The switch flags are cleared when the page is left.
// Returns whether the page is active now; `active` follows.
bool followActivation(frmOrvex& main, QWidget* pageWidget, int page, int lastPage,
                      QMdiSubWindow* sub, bool& active,
                      std::initializer_list<std::uint8_t*> switchFlags);

// Holds a flag at 1 and restores its former value.
class FlagHold {
  public:
    explicit FlagHold(std::uint8_t& flag) : flag_(flag), old_(flag) { flag_ = 1; }
    ~FlagHold() { flag_ = old_; }
    FlagHold(const FlagHold&) = delete;
    FlagHold& operator=(const FlagHold&) = delete;

  private:
    std::uint8_t& flag_;
    std::uint8_t old_;
};

}  // namespace orvx::core::ui::editor
