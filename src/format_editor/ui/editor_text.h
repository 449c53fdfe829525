#pragma once
// Small helpers the format editor's windows share: text between Qt and the
// engine, the CR LF line breaks of multi-line boxes, and holding the
// "filled by code" flag.
#include <QMdiSubWindow>
#include <QString>
#include <cstdint>
#include <string>

#include "core/ui/work_windows.h"

namespace orvx::format_editor::ui {

inline QString q(const std::string& s) { return QString::fromStdString(s); }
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
    return w && (dynamic_cast<core::ui::FormatConditionPage*>(w) ||
                 dynamic_cast<core::ui::FormatItemPage*>(w) ||
                 dynamic_cast<core::ui::TemplatePatternPage*>(w) ||
                 dynamic_cast<core::ui::TemplateTextPage*>(w) ||
                 dynamic_cast<core::ui::TemplateOptionPage*>(w) ||
                 dynamic_cast<core::ui::AccountWindow*>(w));
}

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

}  // namespace orvx::format_editor::ui
