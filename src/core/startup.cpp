#include "core/startup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <exception>

namespace orvx::core {

platform::db::Database gDB;
std::uint8_t gbytBeep = 0;
std::uint8_t gbytStartupGetMail = 0;

SingleInstanceLock::SingleInstanceLock(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

void S_StartupGetMail(const std::vector<StartupAccount>& accounts, StartupReceiveHost& host,
                      Interaction& ui) {
    host.setMailCheck(1);
    gbytStartupGetMail = 1;
    try {
        if (accounts.empty()) {
            gbytStartupGetMail = 0;
            host.setMailCheck(0);
            return;
        }
        host.openReceiveWindow();
        bool dialled = false;
        for (const StartupAccount& account : accounts) {
            host.setAccountId(account.accountId);
            bool receive = true;
            if (account.startup == 2) {
                if (host.F_Entry_Active(account.rasEntry)) {
                    dialled = true;
                } else {
                    receive =
                        ui.ask(
                            "エントリ名：" + account.rasEntry + " でダイヤルアップ接続をしますか？",
                            "ダイヤルアップ接続", Buttons::YesNo, kYes, Icon::Question) == kYes;
                }
            }
            if (receive) {
                host.S_GetMail(account);
                if (host.dialUpError() == 0) dialled = true;
            }
            host.setAccountId("");
        }
        if (host.hangUpRequested() && dialled) host.S_HangUp();
        gbytStartupGetMail = 0;
        host.clearPop3Active();
        host.setMailCheck(0);
        if (host.newMailStored()) {
            host.showNewMail();
            host.S_Beep();
        }
    } catch (const std::exception& e) {
        gbytStartupGetMail = 0;
        host.setMailCheck(0);
        ui.notify(e.what(), "Orvelle4", Icon::Critical);
    }
}

std::vector<StartupAccount> loadStartupAccounts(platform::db::Database& db) {
    std::vector<StartupAccount> accounts;
    platform::db::Recordset rs = db.openRecordset(kStartupAccountsSql);
    auto number = [&rs](const char* name) { return static_cast<int>(rs.field(name).integer()); };
    for (; !rs.eof(); rs.moveNext()) {
        StartupAccount a;
        a.accountId = rs.text("ACCOUNT_ID");
        a.mailId = rs.text("MAIL_ID");
        a.pop3Server = rs.text("POP3_SERVER");
        a.loginName = rs.text("LOGIN_NAME");
        a.passwd = rs.text("PASSWD");
        a.rasOrLan = number("RAS_OR_LAN");
        a.rasEntry = rs.text("RAS_ENTRY");
        a.mailCheck = number("MAIL_CHECK");
        a.beep = number("BEEP");
        a.expire = number("EXPIRE");
        a.expireDay = number("EXPIRE_DAY");
        a.rasCaution = number("RAS_CAUTION");
        a.rasHangUp = number("RAS_HANGUP");
        a.rasAuto = number("RAS_AUTO");
        a.startup = number("STARTUP");
        accounts.push_back(std::move(a));
    }
    return accounts;
}

bool readMainAccount(platform::db::Database& db, std::string& mailId, std::string& sendMailId) {
    platform::db::Recordset rs = db.openRecordset(
        "SELECT [MAIL_ID],[SENDMAIL_ID] FROM [ACCOUNT] WHERE [ACCOUNT_ID] = ?", {"_main"});
    if (rs.eof()) return false;
    mailId = rs.text("MAIL_ID");
    sendMailId = rs.text("SENDMAIL_ID");
    return true;
}

bool needsAccountWindow(bool mainExists, const std::string& mailId, const std::string& sendMailId) {
    return !mainExists || (mailId.empty() && sendMailId.empty());
}

}  // namespace orvx::core
