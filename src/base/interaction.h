#pragma once
// The only way the engine talks to a person. The client shows message boxes
// and its status line, the runner writes to stderr or asks on a terminal, the
// tests script the answers.
#include <cstdint>
#include <string>
#include <vector>

namespace orvx {

enum class Icon { None, Information, Exclamation, Critical, Question };

enum class Buttons { OK, OKCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };

// Answer codes of a message box.
enum Answer : int { kOK = 1, kCancel = 2, kAbort = 3, kRetry = 4, kIgnore = 5, kYes = 6, kNo = 7 };

class Interaction {
public:
    virtual ~Interaction() = default;
    // A message the person has to acknowledge.
    virtual void notify(const std::string& text, const std::string& title, Icon icon) = 0;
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
