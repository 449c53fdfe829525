/*
 * Reads and updates MAILDATA rows for the received-mail list and prepares their texts for display.
 * Each look-up of one mail binds the three MailKey columns as ?1 to ?3 through keyParams, and
 * setJrnlFlag adds the flag as ?4.
 */
#include "reception/mail_list.h"

#include <algorithm>

namespace orvx::reception {

namespace db = platform::db;

namespace {

constexpr char kKeyWhere[] = " WHERE [FROM_NAME] = ?1 AND [MESS_ID] = ?2 AND [RECV_DATE] = ?3";

db::Params keyParams(const MailKey& k) {
    return {db::Value(k.fromName), db::Value(k.messId), db::Value(k.recvDate)};
}

// `column` goes into the SQL text itself; it comes only from the fixed names of readMailBody and
// readMailAttach. When no row matches, the result is nullopt.
std::optional<std::string> readColumn(db::Database& database, const char* column,
                                      const MailKey& key) {
    db::Recordset rs = database.openRecordset(
        std::string("SELECT [") + column + "] FROM [MAILDATA]" + kKeyWhere, keyParams(key));
    if (rs.eof()) return std::nullopt;
    return rs.text(column);
}

}  // namespace

std::vector<MailListRow> loadMailList(db::Database& database) {
    std::vector<MailListRow> out;
    db::Recordset rs = database.openRecordset(
        "SELECT [RECV_DATE], [FROM_NAME], [TO_NAME], [SUBJECT], [MESS_ID], [JRNL_FLG], [ATTACH] "
        "FROM [MAILDATA]");
    for (; !rs.eof(); rs.moveNext()) {
        MailListRow r;
        r.key.recvDate = rs.text("RECV_DATE");
        r.key.fromName = rs.text("FROM_NAME");
        r.key.messId = rs.text("MESS_ID");
        r.toName = rs.text("TO_NAME");
        r.subject = rs.text("SUBJECT");
        r.attach = rs.text("ATTACH");
        const db::Value flag = rs.field("JRNL_FLG");
        // A NULL sorting mark is listed as 0, shown as "未".
        r.jrnlFlg = flag.isNull() ? 0 : static_cast<int>(flag.number());
        out.push_back(std::move(r));
    }
    return out;
}

std::optional<std::string> readMailBody(db::Database& database, const MailKey& key) {
    return readColumn(database, "BODY", key);
}

std::optional<std::string> readMailAttach(db::Database& database, const MailKey& key) {
    return readColumn(database, "ATTACH", key);
}

std::vector<std::string> attachmentDisplayNames(std::string_view attach) {
    std::vector<std::string> names;
    if (attach.empty()) return names;
    std::size_t start = 0;
    int index = 0;
    while (true) {
        const std::size_t semi = attach.find(';', start);
        const std::string_view part = attach.substr(
            start, semi == std::string_view::npos ? std::string_view::npos : semi - start);
        // The parts alternate between stored file and display name, so only odd positions are
        // kept: "a.bin;Report.pdf;b.bin;Photo.jpg" gives Report.pdf and Photo.jpg.
        if (index % 2 == 1) names.emplace_back(part);
        ++index;
        if (semi == std::string_view::npos) break;
        start = semi + 1;
    }
    return names;
}

std::string displayDate(std::string_view stored) {
    std::string s(stored);
    // "YYYY-MM-DD HH:MM:SS" -> "YYYY/MM/DD HH:MM:SS"; a date without a time
    // shows midnight.
    if (s.size() >= 10 && s[4] == '-' && s[7] == '-') {
        s[4] = '/';
        s[7] = '/';
    }
    // For example, "2026-02-03" becomes "2026/02/03 00:00:00".
    if (s.size() == 10) s += " 00:00:00";
    return s;
}

std::string jrnlText(int jrnlFlg) {
    if (jrnlFlg == 0) return "未";
    if (jrnlFlg == 1) return "済み";
    // Any value other than 0 or 1 is shown as "異常".
    return "異常";
}

std::string firstCharacters(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    std::size_t chars = 0;
    while (i < text.size() && chars < count) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The character's length comes from its UTF-8 lead byte. A byte that leads no sequence
        // counts as one character of one byte.
        const std::size_t len = c < 0x80           ? 1
                                : (c >> 5) == 0x6  ? 2
                                : (c >> 4) == 0xE  ? 3
                                : (c >> 3) == 0x1E ? 4
                                                   : 1;
        // A character outside the Basic Multilingual Plane counts twice, as
        // the text boxes count characters.
        const std::size_t weight = len == 4 ? 2 : 1;
        // A character that would pass the count is left out whole: with a count of 2, "a" followed
        // by a four-byte character gives only "a".
        if (chars + weight > count) break;
        i += len;
        chars += weight;
    }
    // The min keeps the cut inside the text when the last sequence is shorter than its lead byte
    // claims.
    return std::string(text.substr(0, std::min(i, text.size())));
}

std::vector<bool> setJrnlFlag(db::Database& database, const std::vector<MailKey>& keys, int flag) {
    std::vector<bool> found;
    found.reserve(keys.size());
    db::Transaction tx(database);
    for (const MailKey& k : keys) {
        const std::int64_t n = database.execute(
            "UPDATE [MAILDATA] SET [JRNL_FLG] = ?4 WHERE [FROM_NAME] = ?1 AND [MESS_ID] = ?2 AND "
            "[RECV_DATE] = ?3",
            {db::Value(k.fromName), db::Value(k.messId), db::Value(k.recvDate), db::Value(flag)});
        // The result follows the order of `keys`, and a key that updates no row gives false.
        found.push_back(n > 0);
    }
    tx.commit();
    return found;
}

}  // namespace orvx::reception
