/*
 * Puts the runner's messages and questions on text streams. notify writes the title and text to
 * the error stream. ask either answers at once with fixedAnswer and echoes the chosen label, or,
 * while questions are allowed, prompts with each choice's key and label and reads one line per
 * try. terminalText turns CR LF and lone CR into LF before anything is printed. Once the input
 * ends, ask_ is cleared, so every later question takes the fixed answer without a prompt.
 */
#include "AutoExec/headless_interaction.h"

#include <istream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "AutoExec/stop_signals.h"

namespace orvx::autoexec {

// Any nonzero value from StopSignals::received counts as a cancel; setCancelRequested does
// nothing, so only a signal can raise it.
bool HeadlessInteraction::cancelRequested() { return StopSignals::received() != 0; }

namespace {

// Line ends of message texts (CR LF inside the program) as the terminal
// wants them.
std::string terminalText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR directly followed by LF is dropped so the pair becomes one LF, and a lone CR
        // becomes LF: "a\r\nb\rc" gives "a\nb\nc".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i] == '\r' ? '\n' : text[i];
    }
    return out;
}

struct Choice {
    int answer;
    char key;
    const char* label;
};

// The choices of each button set in prompt order; each key is a lower-case letter compared with
// the first typed character, and the list after the switch covers a value outside the listed
// cases.
std::vector<Choice> choicesOf(Buttons buttons) {
    switch (buttons) {
        case Buttons::OK:
            return {{kOK, 'o', "OK"}};
        case Buttons::OKCancel:
            return {{kOK, 'o', "OK"}, {kCancel, 'c', "ｷｬﾝｾﾙ"}};
        case Buttons::AbortRetryIgnore:
            return {{kAbort, 'a', "中止"}, {kRetry, 'r', "再試行"}, {kIgnore, 'i', "無視"}};
        case Buttons::YesNoCancel:
            return {{kYes, 'y', "はい"}, {kNo, 'n', "いいえ"}, {kCancel, 'c', "ｷｬﾝｾﾙ"}};
        case Buttons::YesNo:
            return {{kYes, 'y', "はい"}, {kNo, 'n', "いいえ"}};
        case Buttons::RetryCancel:
            return {{kRetry, 'r', "再試行"}, {kCancel, 'c', "ｷｬﾝｾﾙ"}};
    }
    return {{kOK, 'o', "OK"}};
}

}  // namespace

int fixedAnswer(Buttons buttons) {
    switch (buttons) {
        case Buttons::OK:
            return kOK;
        case Buttons::AbortRetryIgnore:
            return kAbort;
        case Buttons::YesNo:
            return kNo;
        case Buttons::OKCancel:
        case Buttons::YesNoCancel:
        case Buttons::RetryCancel:
            return kCancel;
    }
    // A value outside the listed cases falls through to Cancel.
    return kCancel;
}

HeadlessInteraction::HeadlessInteraction(bool ask, std::istream& in, std::ostream& err)
    : ask_(ask), in_(in), err_(err) {}

void HeadlessInteraction::notify(const std::string& text, const std::string& title, Icon) {
    err_ << title << ": " << terminalText(text) << '\n' << std::flush;
}

int HeadlessInteraction::ask(const std::string& text, const std::string& title, Buttons buttons,
                             int defaultButton, Icon) {
    // In fixed mode the label of the answer taken is printed after "  -> ", so the log shows what
    // was decided without anyone asked.
    if (!ask_) {
        const int answer = fixedAnswer(buttons);
        err_ << title << ": " << terminalText(text) << '\n';
        for (const Choice& c : choicesOf(buttons))
            if (c.answer == answer) err_ << "  -> " << c.label << '\n';
        err_ << std::flush;
        return answer;
    }
    const std::vector<Choice> choices = choicesOf(buttons);
    for (;;) {
        err_ << title << ": " << terminalText(text) << '\n' << "  (";
        for (std::size_t i = 0; i < choices.size(); ++i) {
            if (i) err_ << " / ";
            err_ << choices[i].key << ' ' << choices[i].label;
            if (choices[i].answer == defaultButton) err_ << " *";
        }
        err_ << ") " << std::flush;
        std::string line;
        if (!std::getline(in_, line)) {
            // Input closed: nobody can answer any more.
            ask_ = false;
            err_ << '\n';
            return fixedAnswer(buttons);
        }
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        while (!line.empty() && line.front() == ' ') line.erase(0, 1);
        // A blank answer takes the default button when it is one of the choices, else the first
        // choice: YesNo with default kCancel returns kYes.
        if (line.empty()) {
            for (const Choice& c : choices)
                if (c.answer == defaultButton) return defaultButton;
            return choices.front().answer;
        }
        // OR with 0x20 folds an ASCII capital to lower case, so "Y" or "yes" matches key 'y';
        // typing a whole label such as "いいえ" also matches, and any other input prompts again.
        const char k = static_cast<char>(line[0] | 0x20);
        for (const Choice& c : choices)
            if (c.key == k || line == c.label) return c.answer;
    }
}

}  // namespace orvx::autoexec
