#pragma once
// The connection accounts of the table ACCOUNT as the account window keeps
// them: the values of one shown account, the required-field checks, the save
// (one transaction, with the values that all accounts share spread to the
// others), the delete with its refusals, and the small lookups the window
// makes. Nothing here shows a window; messages go through Interaction.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/interaction.h"
#include "platform/db/database.h"

namespace orvx::core {

// Error numbers of stored account values (orvx::Error).
enum : int {
    // A stored MODE, EXPIRE or STARTUP value the account window has no
    // choice for.
    kErrAccountOption = 30021,
};

// Title of the account window's messages.
inline constexpr std::string_view kAccountTitle = "接続設定";
// The default account.
inline constexpr std::string_view kMainAccount = "_main";

// The values of one account as the window's controls hold them. Option
// groups are -1 when no option is selected; texts are the boxes' texts.
struct AccountForm {
    std::string accountId;  // as typed, not trimmed
    bool enabled = true;
    int mode = 0;  // 0 receive and send, 1 receive only, 2 send only
    std::string mailId, sendMailId, simei, pop3Server, smtpServer, loginName;
    // The password typed in the box. When `keptPasswd` is set the box still
    // shows the stored password unchanged: the save then keeps the stored
    // (encrypted) value and the box counts as filled.
    std::string passwd;
    std::optional<std::string> keptPasswd;
    int rasOrLan = -1;  // list position: 0 dial-up, 1 LAN
    std::string rasEntry;
    bool mailCheck = false;  // "新着ﾒｰﾙをﾁｪｯｸする"
    std::string minutes;     // txtMinutes
    bool beep = false;
    int expire = 0;  // 0 keep, 1 delete after receiving, 2 after n days
    std::string expireDay;
    bool popBeforeSmtp = false, smtpAuth = false;
    bool rasCaution = false, rasHangUp = false, rasAuto = false;
    int startUp = 0;  // 0 no dialling at start, 1 dial, 2 ask first
    bool uidl = false;
};

// The control a refusing check names.
enum class AccountField {
    None,
    Account,
    MailId,
    SendMailId,
    Pop3Server,
    SmtpServer,
    LoginName,
    Passwd,
    RasOrLan,
    Minutes,
    ExpireDay,
};

struct HissuResult {
    bool ok = true;
    std::string message;  // shown with the information icon under kAccountTitle
    AccountField focus = AccountField::None;
};

// The required-field checks of a save, in their fixed order; the first
// refusal is returned.
HissuResult F_HissuCheck(const AccountForm& form);

// The account row of a name (compared without case), std::nullopt when there
// is none. The form's `keptPasswd` holds the stored password value and
// `passwd` stays empty: stored passwords are decrypted only to log in.
std::optional<AccountForm> loadAccount(platform::db::Database& db, const std::string& name);

// Saves the form into ACCOUNT in one transaction: the row named by
// `accountId` is updated, or added with the name as typed; then the shared
// values are spread: a filled minutes box gives every other checking account
// the same interval, and a dial-up account's "warn before switching" and
// "hang up when done" go to every dial-up account. The password is stored
// encrypted. On any error nothing is changed and the error is raised
// (orvx::Error).
void saveAccount(platform::db::Database& db, const AccountForm& form);

// True when the name, trimmed of blanks and lower-cased, is "_main".
bool isMainAccountName(std::string_view name);

// "_main" exists and has a POP3 or an SMTP server. Otherwise shows
// "_mainを先に設定して下さい。" and returns false.
bool F_MainCheck(platform::db::Database& db, Interaction& ui);

// No sorting format and no merge template names the account.
bool F_AccountUnused(platform::db::Database& db, const std::string& name);

enum class DeleteOutcome { Nothing, RefusedMain, Declined, NotListed, InUse, Deleted };

// The delete command: refuses "_main" (any case, blanks around), asks
// "<name>を削除しますか？", refuses a name not among `listed` (compared
// without case) and an account that a format or template names, and
// otherwise deletes the row. Messages go to `ui` under kAccountTitle.
DeleteOutcome deleteAccount(platform::db::Database& db, const std::string& name,
                            const std::vector<std::string>& listed, Interaction& ui);

// 1 when any account hangs up after its runs (RAS_HANGUP), else 0.
std::uint8_t F_Ras_HangUp(platform::db::Database& db);
// 1 when any account warns before switching lines (RAS_CAUTION), else 0.
std::uint8_t F_Ras_Caution(platform::db::Database& db);
// The largest MAIL_CHECK of the checking accounts; 0 when none checks.
std::uint8_t F_GetMaxMailCheck(platform::db::Database& db);
// The average of the non-zero EXPIRE_DAY values as the database gives it
// ("7.5"); empty text when there is none.
std::string averageExpireDay(platform::db::Database& db);
// Minutes between automatic checks: the average interval of the enabled
// checking accounts, halves to the even neighbour; 0 when none checks (or
// the average is beyond a byte).
std::uint8_t mailCheckInterval(platform::db::Database& db);

// The port of an account from programFolder/fileName ("smtp_port.txt",
// "pop3_port.txt"): lines "account##port", the last "##" separating the two,
// the account compared without case, the first matching line counting.
// `defaultPort` when the file, the line or a usable number is missing.
std::int32_t F_GetPortFromFile(std::string_view programFolder, std::string_view fileName,
                               std::string_view accountId, std::int32_t defaultPort);

}  // namespace orvx::core
