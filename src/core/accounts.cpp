/*
 * Moves one connection account between the ACCOUNT table and the window's AccountForm, checks the
 * required boxes, and deletes accounts after the window's refusals and question. loadAccount fills
 * a form from a row and saveAccount writes it back, translating the same encodings in reverse
 * (list position versus stored RAS_OR_LAN, an interval of 0 meaning checking is off). The
 * remaining functions are single queries that summarise all accounts, plus a reader of the
 * hand-kept port files. Messages and questions go only through the Interaction passed in.
 */
#include "core/accounts.h"

#include <cmath>
#include <fstream>

#include "base/paths.h"
#include "base/text.h"
#include "base/utf8.h"
#include "core/db_helpers.h"
#include "core/password_crypt.h"
#include "core/rows.h"
#include "platform/jcode/jcode.h"

namespace orvx::core {

using platform::db::Database;
using platform::db::Recordset;
using platform::db::Value;

namespace {

// Only half-width and full-width spaces count as blank; a box holding just a tab is filled.
bool blank(std::string_view text) { return trimBlanks(text).empty(); }

HissuResult refuse(const char* message, AccountField focus) {
    return HissuResult{false, message, focus};
}

constexpr const char* kNeedMailId = "受信ﾒｰﾙｱﾄﾞﾚｽを入力して下さい。";
constexpr const char* kNeedSendMailId = "送信ﾒｰﾙｱﾄﾞﾚｽを入力して下さい。";
constexpr const char* kNeedPop3 = "POP3(受信)ﾒｰﾙｻｰﾊﾞｰを入力して下さい。";
constexpr const char* kNeedSmtp = "SMTP(送信)ﾒｰﾙｻｰﾊﾞｰを入力して下さい。";

// The number a count query gives (text of the value, number at its start).
double firstNumber(Database& db, const char* sql, const char* column) {
    Recordset rs = db.openRecordset(sql);
    double n = 0;
    if (!rs.eof()) n = val(rs.text(column));
    rs.close();
    return n;
}

}  // namespace

HissuResult F_HissuCheck(const AccountForm& f) {
    if (blank(f.accountId))
        return refuse("接続ｱｶｳﾝﾄ名を入力または選択して下さい。", AccountField::Account);
    // Mode 0 needs both sides, 1 only the receiving boxes, 2 only the sending ones; any other
    // value, such as -1, requires neither side's address or server.
    const bool receive = f.mode == 0 || f.mode == 1;
    const bool send = f.mode == 0 || f.mode == 2;
    if (receive && blank(f.mailId)) return refuse(kNeedMailId, AccountField::MailId);
    if (send && blank(f.sendMailId)) return refuse(kNeedSendMailId, AccountField::SendMailId);
    if (receive && blank(f.pop3Server)) return refuse(kNeedPop3, AccountField::Pop3Server);
    if (send && blank(f.smtpServer)) return refuse(kNeedSmtp, AccountField::SmtpServer);
    // POP before SMTP needs the POP3 server even in send-only mode, where the receive check above
    // was skipped.
    if (f.popBeforeSmtp && blank(f.pop3Server)) return refuse(kNeedPop3, AccountField::Pop3Server);
    if (blank(f.loginName)) return refuse("ﾒｰﾙﾛｸﾞｲﾝ名を入力して下さい。", AccountField::LoginName);
    // A kept stored password counts as filled even though the box text is empty.
    if (!f.keptPasswd && blank(f.passwd))
        return refuse("ﾒｰﾙﾊﾟｽﾜｰﾄﾞを入力して下さい。", AccountField::Passwd);
    if (f.rasOrLan < 0) return refuse("接続方法を選択してください。", AccountField::RasOrLan);
    // Tested with empty(), not blank(), so an entry of spaces passes.
    if (f.rasOrLan == 0 && f.rasEntry.empty())
        return refuse("ダイヤルアップ接続のエントリを設定してください。", AccountField::RasOrLan);
    // val of a non-number gives 0, so "abc", "0" and an empty box are all refused; " 5" gives 5
    // and passes.
    if (f.mailCheck && val(f.minutes) == 0)
        return refuse("新着メールをチェックする間隔を入力してください。", AccountField::Minutes);
    if (f.expire == 2 && val(f.expireDay) == 0)
        return refuse("何日後に削除するかを入力してください。", AccountField::ExpireDay);
    return {};
}

std::optional<AccountForm> loadAccount(Database& db, const std::string& name) {
    const auto rows =
        readRows<AccountRow>(db, "SELECT * FROM [ACCOUNT] WHERE [ACCOUNT_ID] = ?", {name});
    if (rows.empty()) return std::nullopt;
    const AccountRow& r = rows.front();
    // Numbers go back to text because the form holds what the boxes show.
    auto text = [](std::int64_t n) { return std::to_string(n); };
    AccountForm f;
    f.accountId = r.ACCOUNT_ID;
    f.enabled = r.ENABLED != 0;
    f.mode = static_cast<int>(r.MODE);
    f.mailId = r.MAIL_ID;
    f.sendMailId = r.SENDMAIL_ID;
    f.simei = r.SIMEI;
    f.pop3Server = r.POP3_SERVER;
    f.smtpServer = r.SMTP_SERVER;
    f.loginName = r.LOGIN_NAME;
    // An empty stored password leaves keptPasswd unset, so the required check asks for a typed
    // one.
    if (!r.PASSWD.empty()) f.keptPasswd = r.PASSWD;
    // Stored 1 (dial-up) and 2 (LAN) become list positions 0 and 1; a stored 0 becomes -1, no
    // selection.
    f.rasOrLan = static_cast<int>(r.RAS_OR_LAN) - 1;
    f.rasEntry = r.RAS_ENTRY;
    f.mailCheck = r.MAIL_CHECK != 0;
    // MAIL_CHECK is both the on/off flag and the interval: 0 means off with an empty box, 15 means
    // on with "15".
    f.minutes = f.mailCheck ? text(r.MAIL_CHECK) : std::string();
    f.beep = r.BEEP != 0;
    f.expire = static_cast<int>(r.EXPIRE);
    f.expireDay = r.EXPIRE_DAY != 0 ? text(r.EXPIRE_DAY) : std::string();
    f.popBeforeSmtp = r.POP_BEFORE_SMTP != 0;
    f.rasCaution = r.RAS_CAUTION != 0;
    f.rasHangUp = r.RAS_HANGUP != 0;
    f.rasAuto = r.RAS_AUTO != 0;
    f.startUp = static_cast<int>(r.STARTUP);
    f.smtpAuth = r.SMTP_AUTH != 0;
    f.uidl = r.UIDL_CHECK != 0;
    return f;
}

void saveAccount(Database& db, const AccountForm& f) {
    // Encrypt before the transaction: a missing key must change nothing.
    const std::string passwd = f.keptPasswd ? *f.keptPasswd : encryptPassword(f.passwd);
    auto flag = [](bool on) -> std::int64_t { return on ? 1 : 0; };
    // A typed number is rounded as the data store rounds it into a byte; one
    // beyond any range stays out of range, so the store refuses it.
    auto whole = [](std::string_view typed) -> std::int64_t {
        // Halves round to even: "2.5" gives 2, "3.5" gives 4; "-1" gives -1, "300" gives 256, and
        // an empty box gives 0.
        const double n = roundHalfEven(val(typed));
        return n < 0 ? -1 : n > 255 ? 256 : static_cast<std::int64_t>(n);
    };
    // The row write and both spreading updates all run under tx, and commit is the last step.
    platform::db::Transaction tx(db);
    Recordset rs =
        db.openRecordset("SELECT * FROM [ACCOUNT] WHERE [ACCOUNT_ID] = ?", {f.accountId});
    AccountRow r;
    // An existing row is read first so that the option groups left at -1 below keep the stored
    // MODE, EXPIRE and STARTUP.
    if (rs.eof()) {
        r.ACCOUNT_ID = f.accountId;
        rs.addNew();
    } else {
        readRow(rs, r);
        rs.edit();
    }
    // An option group without a selection (-1) keeps the stored value.
    r.ENABLED = flag(f.enabled);
    if (f.mode >= 0) r.MODE = f.mode;
    r.MAIL_ID = f.mailId;
    r.SENDMAIL_ID = f.sendMailId;
    r.SIMEI = f.simei;
    r.POP3_SERVER = f.pop3Server;
    r.SMTP_SERVER = f.smtpServer;
    r.LOGIN_NAME = f.loginName;
    r.PASSWD = passwd;
    // The inverse of the load: position 0 stores 1, 1 stores 2, and -1 stores 0.
    r.RAS_OR_LAN = f.rasOrLan + 1;
    // A LAN account stores no dial-up entry.
    r.RAS_ENTRY = f.rasOrLan == 0 ? f.rasEntry : std::string();
    // An empty box stores 0, which the load reads back as checking off.
    r.MAIL_CHECK = whole(f.minutes);
    r.BEEP = flag(f.beep);
    if (f.expire >= 0) r.EXPIRE = f.expire;
    r.EXPIRE_DAY = whole(f.expireDay);
    r.POP_BEFORE_SMTP = flag(f.popBeforeSmtp);
    r.SMTP_AUTH = flag(f.smtpAuth);
    r.RAS_CAUTION = flag(f.rasCaution);
    r.RAS_HANGUP = flag(f.rasHangUp);
    r.RAS_AUTO = flag(f.rasAuto);
    if (f.startUp >= 0) r.STARTUP = f.startUp;
    r.UIDL_CHECK = flag(f.uidl);
    writeRow(rs, r);
    rs.update();
    rs.close();
    // The values every account shares, in the same transaction, so a failure
    // leaves no account half-changed.
    if (!f.minutes.empty())
        db.execute(
            "UPDATE [ACCOUNT] SET [MAIL_CHECK] = ? WHERE [MAIL_CHECK] <> 0 AND [ACCOUNT_ID] <> ?",
            {r.MAIL_CHECK, f.accountId});
    // Only a dial-up save spreads the dial-up options, and only to rows stored as dial-up
    // (RAS_OR_LAN 1).
    if (f.rasOrLan == 0) {
        db.execute("UPDATE [ACCOUNT] SET [RAS_CAUTION] = ? WHERE [RAS_OR_LAN] = 1",
                   {r.RAS_CAUTION});
        db.execute("UPDATE [ACCOUNT] SET [RAS_HANGUP] = ? WHERE [RAS_OR_LAN] = 1", {r.RAS_HANGUP});
    }
    tx.commit();
}

bool isMainAccountName(std::string_view name) {
    // kMainAccount is already lower case, so " _MAIN " matches.
    return asciiLower(trimBlanks(name)) == kMainAccount;
}

bool F_MainCheck(Database& db, Interaction& ui) {
    Recordset rs =
        db.openRecordset("SELECT [POP3_SERVER],[SMTP_SERVER] FROM [ACCOUNT] WHERE [ACCOUNT_ID] = ?",
                         {std::string(kMainAccount)});
    // Either server is enough; a missing row or both servers empty fails.
    const bool ok =
        !rs.eof() && (!rs.text("POP3_SERVER").empty() || !rs.text("SMTP_SERVER").empty());
    rs.close();
    if (!ok)
        ui.notify(std::string(kMainAccount) + "を先に設定して下さい。", std::string(kAccountTitle),
                  Icon::Information);
    return ok;
}

bool F_AccountUnused(Database& db, const std::string& name) {
    {
        Recordset rs =
            db.openRecordset("SELECT [FMT_NAME] FROM [SIWAKE] WHERE [ACCOUNT_ID] = ?", {name});
        if (!rs.eof()) return false;
    }
    Recordset rs =
        db.openRecordset("SELECT [TEMPLATE_ID] FROM [SENDTMPL] WHERE [ACCOUNT_ID] = ?", {name});
    return rs.eof();
}

DeleteOutcome deleteAccount(Database& db, const std::string& name,
                            const std::vector<std::string>& listed, Interaction& ui) {
    const std::string title(kAccountTitle);
    // A blank name ends at once, before any question.
    if (blank(name)) return DeleteOutcome::Nothing;
    if (isMainAccountName(name)) {
        ui.notify(std::string(kMainAccount) + " は削除できません。", title, Icon::Exclamation);
        return DeleteOutcome::RefusedMain;
    }
    if (ui.ask(name + "を削除しますか？", title, Buttons::YesNo, kYes, Icon::Question) != kYes)
        return DeleteOutcome::Declined;
    // The listed spelling, not the typed one, is used from here on: typing "myacct" checks and
    // deletes the row listed as "MyAcct".
    const std::string* match = nullptr;
    for (const std::string& l : listed)
        if (equalsNoCase(l, name)) {
            match = &l;
            break;
        }
    if (!match) {
        ui.notify(name + "が登録されていません。", title, Icon::Critical);
        return DeleteOutcome::NotListed;
    }
    if (!F_AccountUnused(db, *match)) {
        ui.notify(*match + " は使用されています。", title, Icon::Information);
        return DeleteOutcome::InUse;
    }
    db.execute("DELETE FROM [ACCOUNT] WHERE [ACCOUNT_ID] = ?", {*match});
    return DeleteOutcome::Deleted;
}

std::uint8_t F_Ras_HangUp(Database& db) {
    // Any count above zero gives 1; no row gives 0 through firstNumber.
    return firstNumber(db, "SELECT COUNT(*) AS CNT FROM [ACCOUNT] WHERE [RAS_HANGUP] <> 0", "CNT") >
                   0
               ? 1
               : 0;
}

std::uint8_t F_Ras_Caution(Database& db) {
    return firstNumber(db, "SELECT COUNT(*) AS CNT FROM [ACCOUNT] WHERE [RAS_CAUTION] <> 0",
                       "CNT") > 0
               ? 1
               : 0;
}

std::uint8_t F_GetMaxMailCheck(Database& db) {
    const double m = firstNumber(
        db, "SELECT MAX([MAIL_CHECK]) AS MAX FROM [ACCOUNT] WHERE [MAIL_CHECK] <> 0", "MAX");
    // A maximum outside 1..255 gives 0, as does no checking account.
    return m > 0 && m <= 255 ? static_cast<std::uint8_t>(m) : 0;
}

std::string averageExpireDay(Database& db) {
    Recordset rs = db.openRecordset(
        "SELECT AVG([EXPIRE_DAY]) as AVG_DAY FROM [ACCOUNT] WHERE [EXPIRE_DAY] <> 0");
    // The database's text of the average is returned unchanged; an average that reads as 0 gives
    // an empty text.
    if (rs.eof() || val(rs.text("AVG_DAY")) == 0) return {};
    return rs.text("AVG_DAY");
}

std::uint8_t mailCheckInterval(Database& db) {
    Recordset rs = db.openRecordset(
        "SELECT AVG([MAIL_CHECK]) AS AVG FROM [ACCOUNT] WHERE [MAIL_CHECK] <> 0 AND [ENABLED] = 1");
    if (rs.eof()) return 0;
    // Halves go to the even neighbour: an average of 12.5 gives 12, 13.5 gives 14.
    const double avg = roundHalfEven(rs.field("AVG").number());
    return avg > 0 && avg <= 255 ? static_cast<std::uint8_t>(avg) : 0;
}

std::int32_t F_GetPortFromFile(std::string_view programFolder, std::string_view fileName,
                               std::string_view accountId, std::int32_t defaultPort) {
    const std::string path = joinFolder(programFolder, fileName);
    std::ifstream in(path, std::ios::binary);
    if (!in) return defaultPort;
    std::string raw;
    while (std::getline(in, raw)) {
        // Lines ending in CR LF lose the CR before matching.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        // The file is kept by hand: a line is read as code page 932 and, when
        // it is well-formed UTF-8 (as a Linux editor saves it), also as UTF-8,
        // so a Japanese account name matches whichever way it was saved.
        std::vector<std::string> readings{jcode::cp932ToUtf8(raw)};
        // A line that reads identically both ways, such as pure ASCII, is matched only once.
        if (orvx::isValidUtf8(raw) && raw != readings.front()) readings.push_back(raw);
        for (const std::string& line : readings) {
            // The last "##" splits, so "a##b##25" is account "a##b" with port 25.
            const auto sep = line.rfind("##");
            if (sep == std::string::npos) continue;
            if (!orvx::equalsNoCase(line.substr(0, sep), accountId)) continue;
            std::string_view rest = std::string_view(line).substr(sep + 2);
            while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
            double port = 0;
            // Digits are taken until the first non-digit: "110 pop" gives 110, "abc" gives 0.
            for (char c : rest) {
                if (c < '0' || c > '9') break;
                port = port * 10 + (c - '0');
            }
            port = std::round(port);
            // The first matching line decides: a port of 0 or one beyond a 32-bit int gives the
            // default without trying later lines.
            if (port < 1 || port > 2147483647.0) return defaultPort;
            return static_cast<std::int32_t>(port);
        }
    }
    return defaultPort;
}

}  // namespace orvx::core
