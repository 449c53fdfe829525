/*
 * Turns ACCOUNT rows into receive values and drives the loop over accounts. receiveAccountOf
 * converts one row, loadReceiveAccounts converts each row of a query, and pop3AccountOf narrows an
 * account to the session's values. receiveAccounts calls S_GetMail for each account, which picks
 * the dial-up or LAN path through the host and folds the new-mail and hang-up flags into the run
 * result. receiveClientAccount runs one LAN account's session with the client policy.
 */
#include "reception/receive_run.h"

#include "base/text.h"
#include "reception/mail_check.h"
#include "reception/receive_adapters.h"

namespace orvx::reception {

namespace db = platform::db;

ReceiveAccount receiveAccountOf(const core::AccountRow& row, bool needAddress) {
    ReceiveAccount a;
    a.accountId = row.ACCOUNT_ID;
    a.uidlCheck = byteOrOverflow(static_cast<double>(row.UIDL_CHECK));
    a.mailId = row.MAIL_ID;
    // Taken from the raw column before the address check, so it is set even for an account
    // returned early.
    a.rasOrLanIsDialUp = row.RAS_OR_LAN == 1;
    // The early return leaves server, login, password and connection values empty, with rasOrLan
    // at its default of 2.
    if (needAddress && a.mailId.empty()) return a;
    a.server = row.POP3_SERVER;
    a.login = row.LOGIN_NAME;
    a.passwd = row.PASSWD;
    // Null (read as 0) is a LAN account.
    a.rasOrLan = row.RAS_OR_LAN == 0 ? 2 : static_cast<int>(row.RAS_OR_LAN);
    a.rasEntry = row.RAS_ENTRY;
    a.rasCaution = byteOrOverflow(static_cast<double>(row.RAS_CAUTION));
    a.expire = byteOrOverflow(static_cast<double>(row.EXPIRE));
    a.expireDay = byteOrOverflow(static_cast<double>(row.EXPIRE_DAY));
    a.rasHangUp = byteOrOverflow(static_cast<double>(row.RAS_HANGUP));
    a.rasAuto = byteOrOverflow(static_cast<double>(row.RAS_AUTO));
    return a;
}

std::vector<ReceiveAccount> loadReceiveAccounts(db::Database& database, std::string_view sql) {
    std::vector<ReceiveAccount> out;
    // The default needAddress (true) applies, as the client reads accounts.
    for (const core::AccountRow& row : core::readRows<core::AccountRow>(database, std::string(sql)))
        out.push_back(receiveAccountOf(row));
    return out;
}

Pop3Account pop3AccountOf(const ReceiveAccount& account) {
    Pop3Account p;
    p.accountId = account.accountId;
    p.mailId = account.mailId;
    p.expire = account.expire;
    p.expireDay = account.expireDay;
    p.server = account.server;
    p.login = account.login;
    p.password = account.passwd;
    p.rasOrLan = account.rasOrLan;
    p.checkUidl = account.uidlCheck != 0;
    return p;
}

AccountReceive S_GetMail(const ReceiveAccount& account, ReceiveHost& host, ReceiveRunResult& run) {
    AccountReceive r =
        account.rasOrLan == 1 ? host.receiveDialUp(account) : host.receiveLan(account);
    if (r.newMail) run.newMail = true;
    // The run's flags are only ever set, never cleared, so one account asking is enough.
    if (account.rasHangUp == 1) run.hangUp = true;
    return r;
}

ReceiveRunResult receiveAccounts(const std::vector<ReceiveAccount>& accounts, ReceiveHost& host,
                                 const ReceiveLoopOptions& options) {
    ReceiveRunResult run;
    bool skipDialUp = false;
    // The guard clears the account id on every way out, including an exception or the break on
    // cancel.
    struct ClearId {
        ReceiveHost& h;
        ~ClearId() { h.setAccountId(""); }
    } clear{host};
    for (const ReceiveAccount& a : accounts) {
        host.setAccountId(a.accountId);
        // A passed-over account is not counted in `visited`.
        if (a.rasOrLanIsDialUp && skipDialUp) {
            host.setAccountId("");
            continue;
        }
        const AccountReceive r = S_GetMail(a, host, run);
        ++run.visited;
        // The flag changes only after a dial-up account that was not passed over, so once a dial
        // fails, every later dial-up account is skipped while LAN accounts still run.
        if (a.rasOrLanIsDialUp && options.skipDialUpAfterFailedDial) skipDialUp = r.dialError != 0;
        // Cancelling is checked only after the account in hand has finished; the break skips pump,
        // and the guard clears the id.
        if (host.cancelRequested()) {
            run.cancelled = true;
            break;
        }
        host.pump();
        host.setAccountId("");
    }
    return run;
}

SessionOutcome receiveClientAccount(db::Database& database, const ReceiveAccount& account,
                                    const ReceiveSettings& settings, Interaction& ui, Clock& clock,
                                    bool trace) {
    return receiveAccount(database, pop3AccountOf(account), ReceivePolicy::client(), settings, ui,
                          clock, trace);
}

}  // namespace orvx::reception
