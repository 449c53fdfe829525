#pragma once
// The stored mail as the received-mail window lists it, the key of one
// listed mail, and the change of the sorting mark of chosen mails.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/database.h"

namespace orvx::reception {

// A stored mail is found by its receive date, its sender as stored and its
// message id (the key of MAILDATA), never by its place in a list.
struct MailKey {
    std::string recvDate;  // as stored: "YYYY-MM-DD HH:MM:SS"
    std::string fromName;
    std::string messId;
    bool operator==(const MailKey&) const = default;
};

struct MailListRow {
    MailKey key;
    std::string toName;
    std::string subject;
    std::string attach;  // ATTACH as stored ("" without attachments)
    int jrnlFlg = 0;
};

// Every row of MAILDATA in the order the data store returns them.
std::vector<MailListRow> loadMailList(platform::db::Database& db);

// The body of a stored mail (nullopt when the mail is no longer stored).
std::optional<std::string> readMailBody(platform::db::Database& db, const MailKey& key);
// The attachment list of a stored mail (nullopt when it is no longer stored).
std::optional<std::string> readMailAttach(platform::db::Database& db, const MailKey& key);

// The display names in an attachment list: the list holds, separated by
// ";", the stored file and the display name of each attachment.
std::vector<std::string> attachmentDisplayNames(std::string_view attach);

// A stored date as the list shows it: "yyyy/mm/dd hh:mm:ss".
std::string displayDate(std::string_view stored);
// The sorting mark as the list shows it: "未", "済み", or "異常".
std::string jrnlText(int jrnlFlg);

// The first `count` characters of a text (never cutting a character).
std::string firstCharacters(std::string_view text, std::size_t count);
// Characters of the body that the viewer shows.
inline constexpr std::size_t kBodyShowLimit = 76774;

// Sets JRNL_FLG of the given mails in one transaction. Returns, per key,
// whether the mail was found (a mail no longer stored is passed over). On
// any error nothing is changed and the error is raised.
std::vector<bool> setJrnlFlag(platform::db::Database& db, const std::vector<MailKey>& keys,
                              int flag);

}  // namespace orvx::reception
