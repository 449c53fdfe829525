/*
 * Drives the main window's periodic mail check. It reads the interval from the data store and
 * keeps a MinuteClock and the main window's minute timer in step. Both the timer hook and poll end
 * in tmrMail_check_Timer, and each minute that countMinute lets through runs one receive over the
 * check accounts in the receive window. That window is loaded hidden when it is not already open.
 * It is unloaded again afterwards unless new mail made it show.
 */
#include "reception/ui/mail_check_driver.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QTimer>
#include <algorithm>

#include "core/ui/frm_orvex.h"
#include "core/ui/shell.h"
#include "reception/receive_run.h"
#include "reception/ui/frm_get_mail.h"

namespace orvx::reception::ui {

using core::ui::FormId;

MailCheckDriver::MailCheckDriver(core::ui::frmOrvex& main, platform::db::Database& db,
                                 Interaction& ui, Clock& clock)
    : QObject(&main), main_(main), db_(db), ui_(ui), minutes_(clock) {
    setObjectName(QStringLiteral("mailCheckDriver"));
    // PreciseTimer asks Qt for millisecond accuracy on the 60-second timeout.
    if (main_.tmrMail_check) main_.tmrMail_check->setTimerType(Qt::PreciseTimer);
    main_.mailCheckTick = [this] { timerFired(); };
    S_SetMailCheck();
}

void MailCheckDriver::S_SetMailCheck() {
    MailCheckInterval interval;
    try {
        interval = readMailCheckInterval(db_);
    } catch (const std::exception& e) {
        interval = MailCheckInterval{};
        main_.bytCheck = 0;
        minutes_.stop();
        if (main_.tmrMail_check) main_.tmrMail_check->stop();
        ui_.notify(e.what(), main_.windowTitle().toStdString(), Icon::Critical);
        return;
    }
    main_.bytCheck = interval.bytCheck;
    if (interval.on) {
        restartMinute();
    } else {
        minutes_.stop();
        if (main_.tmrMail_check) main_.tmrMail_check->stop();
    }
}

void MailCheckDriver::restartMinute() {
    minutes_.start();
    if (main_.tmrMail_check) main_.tmrMail_check->start(60 * 1000);
}

void MailCheckDriver::poll() {
    // Runs one tick per ended minute; for example, three minutes since the last call run three
    // ticks.
    for (int due = minutes_.dueMinutes(); due > 0; --due) tmrMail_check_Timer();
}

void MailCheckDriver::timerFired() {
    if (!minutes_.running()) minutes_.start();
    // A timeout that finds the clock stopped still counts as one minute, and a late timeout
    // spanning 3 minutes runs 3 ticks.
    const int due = std::max(1, minutes_.dueMinutes());
    // Restarting here makes the next minute count from this timeout.
    minutes_.start();
    for (int i = 0; i < due; ++i) tmrMail_check_Timer();
}

void MailCheckDriver::tmrMail_check_Timer() {
    bool busy = false;
    // F_Busy fills busy, which countMinute weighs together with the flag for a check already
    // running.
    main_.F_Busy(busy);
    if (!countMinute(main_.bytCount, main_.bytCheck, busy, main_.bytMailCheck != 0)) return;
    runCheck();
}

void MailCheckDriver::runCheck() {
    const bool wasOpen = main_.form(FormId::GetMail) != nullptr;
    auto window = [this]() { return dynamic_cast<frmGetMail*>(main_.form(FormId::GetMail)); };
    if (!wasOpen) {
        // Opened before any of its variables is set; it stays out of sight
        // unless mail comes.
        main_.loadFormHidden(FormId::GetMail);
    }
    frmGetMail* rw = window();
    if (!rw) return;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // Resets the minute count and raises the running-check flag, which ticks arriving during the
    // run pass to countMinute.
    main_.bytCount = 0;
    main_.bytMailCheck = 1;
    main_.S_Meter_Reset(true);
    try {
        const std::vector<ReceiveAccount> accounts =
            loadReceiveAccounts(db_, kMailCheckAccountsSql);
        rw->setPbytCancel(0);
        rw->bytHangUp = 0;
        rw->bytBeep = 0;
        // Esc ends the check after the account in hand; the later accounts
        // are not visited.
        ReceiveLoopOptions options;
        options.skipDialUpAfterFailedDial = false;
        rw->receiveRun(accounts, options);
        // Hangs up when the run reported a line to hang up.
        if (rw->bytHangUp != 0) main_.ras().S_HangUp();
        rw->S_Display_Mail();
        // Refreshes the list and clicks row 1, column 1, so the details show the first mail.
        rw->sprMail_Click(1, 1);
        if (rw->bytBeep != 0) {
            core::ui::S_Beep(main_.bytBeep);
            // A window kept out of sight (opened for the check, or hidden by
            // its close box meanwhile) comes back before it is brought up.
            if (auto* sub = qobject_cast<QMdiSubWindow*>(rw->parentWidget()))
                if (!sub->isVisible()) sub->show();
            main_.S_FormShow(FormId::GetMail);
        }
        main_.bytMailCheck = 0;
        main_.S_Meter_Reset(false);
        // Without new mail, a window opened just for this check is unloaded again, while a window
        // that was already open stays.
        if (rw->bytBeep == 0 && !wasOpen) main_.S_FormUnload(FormId::GetMail);
    } catch (const std::exception& e) {
        // On an error the account id is cleared, the check flag drops, and the meter resets before
        // a window opened for the check is unloaded.
        rw->pstrAccountId.clear();
        main_.bytMailCheck = 0;
        ui_.notify(e.what(), main_.windowTitle().toStdString(), Icon::Critical);
        main_.S_Meter_Reset(false);
        if (!wasOpen) main_.S_FormUnload(FormId::GetMail);
    }
    // The busy cursor is restored on both the normal path and the error path.
    QApplication::restoreOverrideCursor();
}

}  // namespace orvx::reception::ui
