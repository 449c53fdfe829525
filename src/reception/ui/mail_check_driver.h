#pragma once
// The automatic new-mail check of the main window: sets the minute timer
// from the accounts and, on each counted minute, receives for the accounts
// that check, exactly as the receive command does.
#include <QObject>

#include "base/clock.h"
#include "base/interaction.h"
#include "platform/db/database.h"
#include "reception/mail_check.h"

namespace orvx::core::ui {
class frmOrvex;
}

namespace orvx::reception::ui {

class MailCheckDriver : public QObject {
    Q_OBJECT
  public:
    // Attaches itself to the main window's timer hook (mailCheckTick) and
    // sets the interval from the accounts.
    MailCheckDriver(core::ui::frmOrvex& main, platform::db::Database& db, Interaction& ui,
                    Clock& clock);

    // Sets bytCheck and the timer from the accounts (after the main window
    // loads and after a restore of the data store).
    void S_SetMailCheck();
    // Restarts the running minute (the account save does this when it sets
    // a new common interval).
    void restartMinute();
    // Counts the minutes that ended on the clock since the last call and
    // runs a tick for each.
    void poll();
    // A timeout of the main window's minute timer: at least one minute has
    // passed since the timer was (re)started, whoever started it (the
    // account save restarts it when the common interval changes); a late
    // timeout counts every minute that passed. The next minute runs from
    // here.
    void timerFired();
    // One minute of the timer.
    void tmrMail_check_Timer();
    // True while the minute timer runs.
    bool running() const { return minutes_.running(); }

  private:
    void runCheck();

    core::ui::frmOrvex& main_;
    platform::db::Database& db_;
    Interaction& ui_;
    MinuteClock minutes_;
};

}  // namespace orvx::reception::ui
