#pragma once
// The runner's way of talking to a person. Nothing ever waits for a click
// unless a person is there to answer: every message is written to the error
// stream with its title; a question is asked on the terminal only when
// questions are allowed ("/ms") and the input is a terminal, otherwise it
// takes the fixed answer (the one that gives up or changes nothing: No,
// Cancel, Abort, or OK when that is the only button). Questions whose fixed
// answer a job names itself are answered by that job and never reach here.
#include <cstdint>
#include <iosfwd>

#include "base/interaction.h"

namespace orvx::autoexec {

class HeadlessInteraction : public Interaction {
  public:
    // `ask` true: questions are put to the person on `in` (prompt on `err`).
    HeadlessInteraction(bool ask, std::istream& in, std::ostream& err);

    void notify(const std::string& text, const std::string& title, Icon icon) override;
    int ask(const std::string& text, const std::string& title, Buttons buttons, int defaultButton,
            Icon icon = Icon::Question) override;
    void status(const std::string&) override {}
    void meter(std::int64_t, std::int64_t) override {}
    void pump() override {}
    // Nobody presses Esc here: a stop signal while the send job runs
    // (stop_signals.h) is the runner's cancel.
    bool cancelRequested() override;
    void setCancelRequested(bool) override {}

    // True while questions are put to the person.
    bool asks() const { return ask_; }

  private:
    bool ask_;
    std::istream& in_;
    std::ostream& err_;
};

// The answer a question takes when nobody is asked.
int fixedAnswer(Buttons buttons);

}  // namespace orvx::autoexec
