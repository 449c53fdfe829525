/*
 * Takes the single-instance lock, runs the start-up receive over the dial-up accounts, and reads
 * the "_main" account that decides between that receive and the account window. The lock is a
 * non-blocking flock on a descriptor kept open for the object's life, so it is released only on
 * destruction. S_StartupGetMail raises the main window's check and start-up flags before anything
 * else. It lowers them on the early return for no accounts, at the normal end and in its
 * std::exception handler.
 */
#include "core/startup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

namespace orvx::core {

SingleInstanceLock::SingleInstanceLock(const std::string& path) {
    auto fail = [&](int err) {
        failure_ = "ロックファイル " + path + " を使えません。(" + std::strerror(err) + ")";
    };
    // O_CREAT lets the first run create the file with owner-only access; O_CLOEXEC keeps the
    // descriptor, and so the lock, from passing into child programs.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        fail(errno);
        return;
    }
    int rc;
    // The call is retried while a signal interrupts it; LOCK_NB makes a lock held by another
    // process fail at once with EWOULDBLOCK instead of waiting.
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // errno is saved first because the close below may overwrite it.
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            heldElsewhere_ = true;
        else
            fail(err);
        return;
    }
    // Only a successful lock stores the descriptor, which is what acquired() tests.
    fd_ = fd;
}

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

void S_StartupGetMail(const std::vector<AccountRow>& accounts, StartupReceiveHost& host,
                      Interaction& ui) {
    // While bytMailCheck is 1 the exit road refuses to close, because mailCheckRunning reads that
    // flag.
    host.setMailCheck(1);
    host.setStartupReceive(1);
    try {
        if (accounts.empty()) {
            host.setStartupReceive(0);
            host.setMailCheck(0);
            return;
        }
        host.openReceiveWindow();
        // Records whether a connection exists that may need hanging up: an entry already active
        // for an ask-first account, or one the connector dialled itself (pError 0).
        bool dialled = false;
        for (const AccountRow& account : accounts) {
            host.setAccountId(account.ACCOUNT_ID);
            bool receive = true;
            // STARTUP 2 asks first unless its entry is already connected, in which case it
            // receives without asking; any other STARTUP value receives at once.
            if (account.STARTUP == 2) {
                if (host.F_Entry_Active(account.RAS_ENTRY)) {
                    dialled = true;
                } else {
                    receive =
                        ui.ask("エントリ名：" + account.RAS_ENTRY +
                                   " でダイヤルアップ接続をしますか？",
                               "ダイヤルアップ接続", Buttons::YesNo, kYes, Icon::Question) == kYes;
                }
            }
            if (receive) {
                host.S_GetMail(account);
                if (host.dialUpError() == 0) dialled = true;
            }
            // The id is cleared after each account, so none is left set between accounts or after
            // the run.
            host.setAccountId("");
        }
        // Hangs up only when the receive window asked for it and some connection was found or
        // dialled during the run.
        if (host.hangUpRequested() && dialled) host.S_HangUp();
        host.setStartupReceive(0);
        host.clearPop3Active();
        host.setMailCheck(0);
        if (host.newMailStored()) {
            host.showNewMail();
            host.S_Beep();
        }
    } catch (const std::exception& e) {
        host.setStartupReceive(0);
        host.setMailCheck(0);
        ui.notify(e.what(), "Orvelle4", Icon::Critical);
    }
}

std::vector<AccountRow> loadStartupAccounts(platform::db::Database& db) {
    return readRows<AccountRow>(db, kStartupAccountsSql);
}

bool readMainAccount(platform::db::Database& db, std::string& mailId, std::string& sendMailId) {
    platform::db::Recordset rs = db.openRecordset(
        "SELECT [MAIL_ID],[SENDMAIL_ID] FROM [ACCOUNT] WHERE [ACCOUNT_ID] = ?", {"_main"});
    if (rs.eof()) return false;
    mailId = rs.text("MAIL_ID");
    sendMailId = rs.text("SENDMAIL_ID");
    return true;
}

// For example, a "_main" row with an empty receive address but a send address set needs no account
// window.
bool needsAccountWindow(bool mainExists, const std::string& mailId, const std::string& sendMailId) {
    return !mainExists || (mailId.empty() && sendMailId.empty());
}

}  // namespace orvx::core
