#pragma once
// The only way the engine talks to a person. The client shows message boxes
// and its status line, the runner writes to stderr or asks on a terminal, the
// tests script the answers.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace orvx {

enum class Icon { None, Information, Exclamation, Critical, Question };

enum class Buttons { OK, OKCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };

// Answer codes of a message box.
enum Answer : int { kOK = 1, kCancel = 2, kAbort = 3, kRetry = 4, kIgnore = 5, kYes = 6, kNo = 7 };

// How a message names its rows (sent marks held or ended, mails refused):
// every one of them, or the first `shown` followed by how many more there
// are and the log at `log` that lists them all (`logged`), or that could not
// be written.
struct RowCut {
    std::size_t shown = std::numeric_limits<std::size_t>::max();
    std::string log;
    bool logged = false;
};
// A message naming rows, made whole (RowCut{}) or cut.
using RowsMessage = std::function<std::string(const RowCut&)>;
// The rows of a message, each on a line of its own after a line end, cut as
// `cut` says.
std::string listRows(const std::vector<std::string>& rows, const RowCut& cut);

class Interaction {
public:
    virtual ~Interaction() = default;
    // A message the person has to acknowledge.
    virtual void notify(const std::string& text, const std::string& title, Icon icon) = 0;
    // A message naming rows, however many. Where it is read in a box on the
    // screen, a box too tall for the screen names the first rows and the log
    // that lists them all; elsewhere it is written whole.
    virtual void notifyRows(const RowsMessage& text, const std::string& title, Icon icon) {
        notify(text(RowCut{}), title, icon);
    }
    // A question; `defaultButton` is the answer that Enter gives. Returns an Answer.
    virtual int ask(const std::string& text, const std::string& title, Buttons buttons,
                    int defaultButton, Icon icon = Icon::Question) = 0;
    // The status line text.
    virtual void status(const std::string& text) = 0;
    // The progress meter; max 0 hides it.
    virtual void meter(std::int64_t value, std::int64_t max) = 0;
    // Let pending window events run during a long job.
    virtual void pump() = 0;
    // True once the person asked to cancel the running job (Esc in the client).
    virtual bool cancelRequested() = 0;
    virtual void setCancelRequested(bool on) = 0;
};

// Passes everything on to another Interaction; a filter overrides what it
// changes (how a message or a question reaches the person) and keeps the rest.
// A message naming rows reaches the filter's notify whole unless the filter
// passes it on itself.
class ForwardingInteraction : public Interaction {
public:
    explicit ForwardingInteraction(Interaction& inner) : inner_(inner) {}
    void notify(const std::string& text, const std::string& title, Icon icon) override {
        inner_.notify(text, title, icon);
    }
    int ask(const std::string& text, const std::string& title, Buttons buttons, int defaultButton,
            Icon icon = Icon::Question) override {
        return inner_.ask(text, title, buttons, defaultButton, icon);
    }
    void status(const std::string& text) override { inner_.status(text); }
    void meter(std::int64_t value, std::int64_t max) override { inner_.meter(value, max); }
    void pump() override { inner_.pump(); }
    bool cancelRequested() override { return inner_.cancelRequested(); }
    void setCancelRequested(bool on) override { inner_.setCancelRequested(on); }

protected:
    Interaction& inner_;
};

}  // namespace orvx
