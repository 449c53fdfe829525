/*
 * Records the interaction for tests: notify and ask append to messages, with ask answering from
 * the front of the answers queue or else with the default button, and pump counts calls so
 * cancellation can be raised after a set number.
 */
#include "support/doubles.h"

namespace orvx {


void ScriptedInteraction::notify(const std::string& text, const std::string& title, Icon icon) {
    messages.push_back({text, title, icon, false, 0});
}

int ScriptedInteraction::ask(const std::string& text, const std::string& title, Buttons,
                             int defaultButton, Icon icon) {
    int answer = defaultButton;
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    messages.push_back({text, title, icon, true, answer});
    return answer;
}

void ScriptedInteraction::status(const std::string& text) { statuses.push_back(text); }

void ScriptedInteraction::meter(std::int64_t value, std::int64_t max) {
    meterValue = value;
    meterMax = max;
}

void ScriptedInteraction::pump() {
    ++pumps;
    // With cancelAfterPumps at 2, the second pump sets cancel; a negative value never does.
    if (cancelAfterPumps >= 0 && pumps >= cancelAfterPumps) cancel = true;
}

std::vector<std::string> ScriptedInteraction::texts() const {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(m.text);
    return out;
}

}  // namespace orvx
