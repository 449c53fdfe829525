#pragma once
// Test doubles of the engine's seams: an Interaction that records every
// message and answers from a script, and a Clock that never really sleeps.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/interaction.h"

namespace orvx {

// Records everything and answers from a queue; when the queue is empty the
// default button is taken. For tests.
class ScriptedInteraction : public Interaction {
public:
    struct Message {
        std::string text;
        std::string title;
        Icon icon = Icon::None;
        bool question = false;
        int answer = 0;
    };

    std::vector<Message> messages;
    std::vector<std::string> statuses;
    std::deque<int> answers;
    std::int64_t meterValue = 0;
    std::int64_t meterMax = 0;
    int pumps = 0;
    bool cancel = false;
    // Raise the cancel flag after this many pumps (negative: never).
    int cancelAfterPumps = -1;

    void notify(const std::string& text, const std::string& title, Icon icon) override;
    int ask(const std::string& text, const std::string& title, Buttons buttons, int defaultButton,
            Icon icon = Icon::Question) override;
    void status(const std::string& text) override;
    void meter(std::int64_t value, std::int64_t max) override;
    void pump() override;
    bool cancelRequested() override { return cancel; }
    void setCancelRequested(bool on) override { cancel = on; }

    // The texts of all messages and questions, in order.
    std::vector<std::string> texts() const;
};

// A clock that stands still until it is moved; sleep moves it.
class FakeClock : public Clock {
public:
    explicit FakeClock(time_point start = time_point{}) : current_(start) {}
    time_point now() override { return current_; }
    void sleep(std::chrono::milliseconds ms) override { current_ += ms; }
    void set(time_point t) { current_ = t; }
    void advance(std::chrono::milliseconds ms) { current_ += ms; }

private:
    time_point current_;
};

}  // namespace orvx
