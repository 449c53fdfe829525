#pragma once
// How a sorting command behaves in the program that runs it. The client runs
// the enabled formats, expands a leading setting name in output paths and
// writes the expanded path back, and asks the operator; the unattended runner
// may name formats on its command line (run even when disabled), uses output
// paths exactly as stored, and takes fixed answers unless messages are on.
// Everything else of the sorting command is shared.
#include <functional>
#include <string>
#include <vector>

#include "base/interaction.h"

namespace orvx::sorting {

struct SortPolicy {
    // Formats to run by name, enabled or not; empty with namedFormats false:
    // every enabled format.
    bool namedFormats = false;
    std::vector<std::string> formatNames;

    // Output paths: expand a leading "%name%" and write the result back into
    // the format row (client), or use them as stored (runner).
    bool expandPaths = true;

    // Messages and questions reach the person; otherwise nothing is shown and
    // every question takes the fixed answer below.
    bool showMessages = true;
    // The status line shows the format being sorted.
    bool showStatus = true;

    // Fixed answers taken when messages are off.
    int undecidableMailAnswer = kYes;  // skip a mail whose body gives no item
    int skipAfterErrorAnswer = kNo;    // "スキップしますか？" after a writer error
    int duplicateKeyAnswer = kYes;     // go on after a duplicate key

    // Messages that are not shown go here instead when set (the runner writes
    // them to its error output); questions still take their fixed answers.
    std::function<void(const std::string& text, const std::string& title, Icon icon)>
        unshownMessage;

    // After the warning about an output file that an office program has
    // open, the person may go on into it (client); unattended that file's
    // formats are not run (runner).
    bool offerToGoOn = true;

    // A Null key value (3058) is asked about like a duplicate key (client),
    // or handled like any other error (runner).
    bool nullKeyQuestion = true;
    // Error messages of the run name the error number and the mail (client),
    // or show the description alone under the title "仕訳" (runner).
    bool detailedErrors = true;
    // The notices of an overwrite that could not be done (client only).
    bool overwriteNotices = true;

    // Whether the result message of a run that went through is given
    // (the runner gives it only when messages were asked for).
    bool showSummary = true;
    // Titles of the result message and of an error of the command itself.
    std::string summaryTitle = "ﾒｰﾙ仕訳";
    std::string commandErrorTitle;  // empty: the name of the format being run

    // True while an automatic new-mail check runs; the command waits (letting
    // window events run) until it ends, before its transaction begins.
    std::function<bool()> mailCheckRunning;

    static SortPolicy client() { return SortPolicy{}; }
    // The runner: formats named on its command line (none: every enabled
    // format), messages only when asked for.
    static SortPolicy runner(std::vector<std::string> names, bool named, bool messages) {
        SortPolicy p;
        p.namedFormats = named;
        p.formatNames = std::move(names);
        p.expandPaths = false;
        p.showMessages = messages;
        p.showStatus = false;
        p.offerToGoOn = false;
        p.nullKeyQuestion = false;
        p.detailedErrors = false;
        p.overwriteNotices = false;
        p.summaryTitle = "Orvelle4";
        p.commandErrorTitle = "Orvelle4";
        return p;
    }
};

// The person as a sorting run meets them: messages only when the policy
// allows, fixed answers otherwise.
struct RunDialog {
    Interaction& ui;
    const SortPolicy& policy;

    static const char* answerLabel(int answer) {
        switch (answer) {
            case kYes:
                return "はい";
            case kNo:
                return "いいえ";
            case kRetry:
                return "再試行";
            case kCancel:
                return "ｷｬﾝｾﾙ";
            default:
                return "OK";
        }
    }

    void notify(const std::string& text, const std::string& title, Icon icon) const {
        if (policy.showMessages)
            ui.notify(text, title, icon);
        else if (policy.unshownMessage)
            policy.unshownMessage(text, title, icon);
    }
    int ask(const std::string& text, const std::string& title, int defaultButton, int fixedAnswer,
            Buttons buttons = Buttons::YesNo) const {
        if (!policy.showMessages) {
            // Unattended: the question and the answer taken go where the
            // unshown messages go, so a skipped mail is never skipped unseen.
            if (policy.unshownMessage)
                policy.unshownMessage(text + "\r\n  -> " + answerLabel(fixedAnswer), title,
                                      Icon::Question);
            return fixedAnswer;
        }
        return ui.ask(text, title, buttons, defaultButton, Icon::Question);
    }
};

}  // namespace orvx::sorting
