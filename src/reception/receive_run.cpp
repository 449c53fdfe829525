#include "reception/receive_run.h"

#include "base/text.h"
#include "reception/receive_adapters.h"

namespace orvx::reception {

namespace db = platform::db;

std::uint8_t leadingByte(const db::Value& v) {
    if (v.isNull()) return 0;
    const double n = orvx::val(v.text());
    if (n < 0 || n > 255) throw orvx::Error(db::kErrTypeConversion, "オーバーフローしました。");
    return static_cast<std::uint8_t>(n);
}

std::vector<ReceiveAccount> loadReceiveAccounts(db::Database& database, std::string_view sql) {
    std::vector<ReceiveAccount> out;
    db::Recordset rs = database.openRecordset(sql);
    for (; !rs.eof(); rs.moveNext()) {
        ReceiveAccount a;
        a.accountId = rs.text("ACCOUNT_ID");
        a.uidlCheck = leadingByte(rs.field("UIDL_CHECK"));
        a.mailId = rs.text("MAIL_ID");
        const db::Value ras = rs.field("RAS_OR_LAN");
        a.rasOrLanIsDialUp = !ras.isNull() && ras.integer() == 1;
        if (!a.mailId.empty()) {
            a.server = rs.text("POP3_SERVER");
            a.login = rs.text("LOGIN_NAME");
            a.passwd = rs.text("PASSWD");
            a.rasOrLan = ras.isNull() ? 2 : static_cast<int>(ras.integer());
            a.rasEntry = rs.text("RAS_ENTRY");
            a.rasCaution = leadingByte(rs.field("RAS_CAUTION"));
            a.expire = leadingByte(rs.field("EXPIRE"));
            a.expireDay = leadingByte(rs.field("EXPIRE_DAY"));
            a.rasHangUp = leadingByte(rs.field("RAS_HANGUP"));
            a.rasAuto = leadingByte(rs.field("RAS_AUTO"));
        }
        out.push_back(std::move(a));
    }
    return out;
}

AccountReceive S_GetMail(const ReceiveAccount& account, ReceiveHost& host, ReceiveRunResult& run) {
    AccountReceive r =
        account.rasOrLan == 1 ? host.receiveDialUp(account) : host.receiveLan(account);
    if (r.newMail) run.newMail = true;
    if (account.rasHangUp == 1) run.hangUp = true;
    return r;
}

ReceiveRunResult receiveAccounts(const std::vector<ReceiveAccount>& accounts, ReceiveHost& host,
                                 const ReceiveLoopOptions& options) {
    ReceiveRunResult run;
    bool skipDialUp = false;
    struct ClearId {
        ReceiveHost& h;
        ~ClearId() { h.setAccountId(""); }
    } clear{host};
    for (const ReceiveAccount& a : accounts) {
        host.setAccountId(a.accountId);
        if (a.rasOrLanIsDialUp && skipDialUp) {
            host.setAccountId("");
            continue;
        }
        const AccountReceive r = S_GetMail(a, host, run);
        ++run.visited;
        if (a.rasOrLanIsDialUp && options.skipDialUpAfterFailedDial) skipDialUp = r.dialError != 0;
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
                                    Interaction& ui, Clock& clock, bool trace) {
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
    return receiveAccount(database, p, ReceivePolicy::client(), readReceiveSettings(), ui, clock,
                          trace);
}

}  // namespace orvx::reception
