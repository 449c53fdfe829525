/*
 * Receives one dial-up account by loading its values into the client's dial-up connector,
 * connecting, and running the POP3 session from the connector's connected handling.
 */
#include "reception/ui/dial_up_receive.h"

#include "core/ui/frm_ras.h"

namespace orvx::reception::ui {

AccountReceive receiveThroughConnector(
    core::ui::RasService& ras, const ReceiveAccount& account,
    const std::function<AccountReceive(const ReceiveAccount&)>& session) {
    core::RasConnector& c = ras.connector();
    // The connector is switched to POP3 receive mode before it connects.
    c.Mode = 1;
    c.Pop3_or_smtp = 1;
    c.MAIL_ID = account.mailId;
    c.Pop3_server = account.server;
    c.Login_name = account.login;
    c.Passwd = account.passwd;  // as stored; only the session decrypts it
    c.Ras_entry = account.rasEntry;
    c.Ras_caution = account.rasCaution;
    c.Expire = account.expire;
    c.Expire_Day = account.expireDay;
    c.Ras_auto = account.rasAuto;

    AccountReceive result;
    // The callback captures locals by reference, so it is valid only until this function returns.
    // The Reset guard below clears it on every way out.
    ras.pop3Session = [&](const core::RasConnector&) {
        const AccountReceive r = session(account);
        if (r.newMail) result.newMail = true;
    };
    struct Reset {
        core::ui::RasService& ras;
        ~Reset() { ras.pop3Session = nullptr; }
    } reset{ras};
    c.cmdConnect_Click();
    c.waitWhileActive();
    c.unload();
    // The connector's pError is passed back as dialError.
    result.dialError = c.pError;
    return result;
}

}  // namespace orvx::reception::ui
