#pragma once
// The parts of the client's start-up that need no window: the single-instance
// lock and the start-up receive for dial-up accounts.
#include <cstdint>
#include <string>
#include <vector>

#include "base/interaction.h"
#include "core/rows.h"
#include "platform/db/database.h"

namespace orvx::core {

// Holds an exclusive lock on a file for the life of the object, so that a
// second client started by the same user finds the first and ends.
class SingleInstanceLock {
  public:
    explicit SingleInstanceLock(const std::string& path);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
    // False when another process holds the lock or the lock file could not
    // be opened or locked.
    bool acquired() const { return fd_ >= 0; }
    // True when the lock is not ours because another process holds it.
    bool heldElsewhere() const { return heldElsewhere_; }
    // Why the lock file could not be taken, naming the file; "" when it was
    // taken or another process holds it.
    const std::string& failure() const { return failure_; }

  private:
    int fd_ = -1;
    bool heldElsewhere_ = false;
    std::string failure_;
};

// The query of the accounts that receive at start: enabled dial-up accounts
// that receive, with STARTUP 1 (receive) or 2 (ask first).
inline constexpr char kStartupAccountsSql[] =
    "SELECT [ACCOUNT_ID], [MAIL_ID], [POP3_SERVER], [LOGIN_NAME], [PASSWD], [RAS_OR_LAN], "
    "[RAS_ENTRY], [MAIL_CHECK], [BEEP], [EXPIRE], [EXPIRE_DAY], [RAS_CAUTION], [RAS_HANGUP], "
    "[RAS_AUTO], [STARTUP] FROM [ACCOUNT] WHERE [MODE] <> 2 AND [ENABLED] = 1 AND "
    "[RAS_OR_LAN] = 1 AND [STARTUP] IN (1, 2)";

// What the start-up receive needs of the main window, the receive window and
// the dial-up connector.
class StartupReceiveHost {
  public:
    virtual ~StartupReceiveHost() = default;
    virtual void setMailCheck(std::uint8_t on) = 0;  // the main window's bytMailCheck
    // 1 while the start-up receive runs (the main window's bytStartupGetMail,
    // read by the dial-up connector).
    virtual void setStartupReceive(std::uint8_t on) = 0;
    virtual void openReceiveWindow() = 0;            // when it is not open
    virtual void setAccountId(const std::string& id) = 0;
    virtual void S_GetMail(const AccountRow& account) = 0;
    // Whether the phone-book entry is connected now (the connector is
    // unloaded afterwards).
    virtual bool F_Entry_Active(const std::string& entry) = 0;
    // The connector's pError: 0 when it dialled a connection of its own.
    virtual int dialUpError() = 0;
    virtual bool hangUpRequested() = 0;  // the receive window's bytHangUp
    virtual void S_HangUp() = 0;
    virtual void clearPop3Active() = 0;
    virtual bool newMailStored() = 0;  // the receive window's bytBeep
    virtual void showNewMail() = 0;    // refresh the list, select the first row
    virtual void S_Beep() = 0;
};

// The accounts of kStartupAccountsSql, in the engine's order.
std::vector<AccountRow> loadStartupAccounts(platform::db::Database& db);

// Reads the addresses of the account "_main"; false when there is no such
// account.
bool readMainAccount(platform::db::Database& db, std::string& mailId, std::string& sendMailId);

// Receives for the given accounts as the start-up asks; errors that the
// callees leave are shown (title "Orvelle4") and end the run.
void S_StartupGetMail(const std::vector<AccountRow>& accounts, StartupReceiveHost& host,
                      Interaction& ui);

// True when the account window must open instead of the start-up receive:
// no "_main" account, or one with neither a receive nor a send address.
bool needsAccountWindow(bool mainExists, const std::string& mailId, const std::string& sendMailId);

}  // namespace orvx::core
