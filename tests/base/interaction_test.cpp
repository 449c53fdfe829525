/*
 * Checks two test doubles. ScriptedInteraction answers questions from its queue, then with each
 * question's default, and records the text of every question and notice. It reports a cancel only
 * once it has been pumped cancelAfterPumps times. FakeClock's sleep only moves its own time
 * forward.
 */
#include "base/interaction.h"

#include <gtest/gtest.h>

#include "base/clock.h"
#include "support/doubles.h"

namespace orvx {
namespace {

TEST(ScriptedInteraction, AnswersFromQueueThenDefault) {
    ScriptedInteraction ui;
    ui.answers = {kNo};
    EXPECT_EQ(ui.ask("q1", "t", Buttons::YesNo, kYes), kNo);
    EXPECT_EQ(ui.ask("q2", "t", Buttons::YesNo, kYes), kYes);
    ui.notify("done", "t", Icon::Information);
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"q1", "q2", "done"}));
    ui.cancelAfterPumps = 2;
    ui.pump();
    EXPECT_FALSE(ui.cancelRequested());
    ui.pump();
    EXPECT_TRUE(ui.cancelRequested());
}

TEST(FakeClock, SleepMovesTimeOnly) {
    // Two minutes after 23:59 on 31 January is 00:01 on 1 February; tm_mon counts months from 0.
    FakeClock clock(fromLocal(2026, 1, 31, 23, 59, 0));
    clock.sleep(std::chrono::minutes(2));
    const std::tm t = localTime(clock.now());
    EXPECT_EQ(t.tm_mon, 1);  // February
    EXPECT_EQ(t.tm_mday, 1);
    EXPECT_EQ(t.tm_min, 1);
}

}  // namespace
}  // namespace orvx
