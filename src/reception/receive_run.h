#pragma once
// The account loop of a receive run: the receive command and the automatic
// new-mail check read the receiving accounts and receive them one after the
// other, a LAN account directly through the POP3 session, a dial-up account
// through the dial-up connector, whose connected event runs the same session.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/interaction.h"
#include "core/rows.h"
#include "platform/db/database.h"
#include "reception/pop3_session.h"

namespace orvx::reception {

// Accounts of the receive command: enabled, receiving (mode 0 or 1).
inline constexpr char kReceiveAccountsSql[] =
    "SELECT [ACCOUNT_ID], [MAIL_ID], [POP3_SERVER], [LOGIN_NAME], [PASSWD], [RAS_OR_LAN], "
    "[RAS_ENTRY], [MAIL_CHECK], [BEEP], [EXPIRE], [EXPIRE_DAY], [UIDL_CHECK], "
    "[RAS_CAUTION], [RAS_HANGUP], [RAS_AUTO] FROM [ACCOUNT] WHERE [ENABLED] = 1 AND [MODE] IN (0, "
    "1)";

// Accounts of the automatic check: as above, and with a check interval.
inline constexpr char kMailCheckAccountsSql[] =
    "SELECT [ACCOUNT_ID], [ENABLED], [MAIL_ID], [POP3_SERVER], [LOGIN_NAME], [PASSWD], "
    "[RAS_OR_LAN],[UIDL_CHECK], [RAS_ENTRY], [MAIL_CHECK], [BEEP], [EXPIRE], [EXPIRE_DAY], "
    "[RAS_CAUTION], [RAS_HANGUP], [RAS_AUTO] FROM [ACCOUNT] "
    "WHERE [ENABLED] = 1 AND [MODE] IN (0, 1) AND [MAIL_CHECK] <> 0";

// The values of one account as a receive reads them. When the address is
// empty none of the other connection values is read: the account is then a
// LAN account with empty server, login and password.
struct ReceiveAccount {
    std::string accountId;
    std::string mailId;
    std::string server;
    std::string login;
    std::string passwd;  // as stored (encrypted)
    int rasOrLan = 2;    // 1 dial-up, 2 LAN (also for Null)
    // The connection column itself, for the pass-over rule of dial-up
    // accounts (a Null connection is never passed over).
    bool rasOrLanIsDialUp = false;
    std::string rasEntry;
    std::uint8_t rasCaution = 0;
    std::uint8_t expire = 0;
    std::uint8_t expireDay = 0;
    std::uint8_t rasHangUp = 0;
    std::uint8_t rasAuto = 0;
    std::uint8_t uidlCheck = 0;
};

// The values a receive reads of an account row. With `needAddress` (the
// client) an account without an address is read as a LAN account with empty
// server, login, password and connection values; the runner receives such an
// account as it stands. A byte column outside 0..255 raises the overflow
// error (3421).
ReceiveAccount receiveAccountOf(const core::AccountRow& row, bool needAddress = true);

// The accounts of a query (kReceiveAccountsSql or kMailCheckAccountsSql) in
// the order the data store returns them, as the client reads them.
std::vector<ReceiveAccount> loadReceiveAccounts(platform::db::Database& db, std::string_view sql);

// The session's values of an account.
Pop3Account pop3AccountOf(const ReceiveAccount& account);

// What one account's receive gave.
struct AccountReceive {
    bool newMail = false;  // the session stored at least one new mail
    // The dial-up connector's pError: 0 only when it dialled a line of its
    // own. LAN accounts leave it 0.
    int dialError = 0;
};

// What a run needs around the sessions.
class ReceiveHost {
  public:
    virtual ~ReceiveHost() = default;
    // S_POP3 for a LAN account (or one without an address).
    virtual AccountReceive receiveLan(const ReceiveAccount& account) = 0;
    // Dials through the connector and receives in its connected event.
    virtual AccountReceive receiveDialUp(const ReceiveAccount& account) = 0;
    // The receive window's pstrAccountId.
    virtual void setAccountId(const std::string& id) = 0;
    // The receive window's pbytCancel (Esc).
    virtual bool cancelRequested() = 0;
    // Let pending window events run.
    virtual void pump() = 0;
};

// How the loop differs between the receive command and the automatic check.
struct ReceiveLoopOptions {
    // After a dial-up account that got no line of its own, later dial-up
    // accounts of the run are passed over (receive command).
    bool skipDialUpAfterFailedDial = true;
};

struct ReceiveRunResult {
    bool newMail = false;    // bytBeep
    bool hangUp = false;     // bytHangUp
    bool cancelled = false;  // the run stopped on Esc
    int visited = 0;         // accounts received
};

// One account (S_GetMail): a dial-up account through the connector, any
// other directly; RAS_HANGUP 1 asks for the hang-up after the run.
AccountReceive S_GetMail(const ReceiveAccount& account, ReceiveHost& host, ReceiveRunResult& run);

// The loop over the accounts. Esc (the host's cancel flag) ends the run
// after the account in hand. Errors other than those of a session (which
// are handled inside it) leave the loop as exceptions; the account id is
// cleared on every way out.
ReceiveRunResult receiveAccounts(const std::vector<ReceiveAccount>& accounts, ReceiveHost& host,
                                 const ReceiveLoopOptions& options);

// The POP3 session of one LAN account on the program's database, as the
// client runs it: the password is decrypted only for the login, and one that
// cannot be decrypted fails this account's login alone. `settings` are read
// by the caller once for the whole run.
SessionOutcome receiveClientAccount(platform::db::Database& db, const ReceiveAccount& account,
                                    const ReceiveSettings& settings, Interaction& ui, Clock& clock,
                                    bool trace);

}  // namespace orvx::reception
