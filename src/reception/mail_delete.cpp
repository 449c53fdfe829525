/*
 * Deletes MAILDATA rows and then the attachment files they listed. Each function gathers stored
 * file names from ATTACH inside the transaction, before the rows go. It hands those names to
 * removeStoredFiles only after the block holding the commit has closed.
 */
#include "reception/mail_delete.h"

#include <ctime>

#include "core/settings.h"
#include "base/text.h"
#include "reception/attach_files.h"

namespace orvx::reception {

namespace db = platform::db;

namespace {

// Without a callback there is nothing to wait for. Otherwise events are pumped until the check
// reports that it has ended.
void waitForCheck(Interaction& ui, const CheckRunning& checkRunning) {
    if (!checkRunning) return;
    while (checkRunning()) ui.pump();
}

void collectFiles(const std::string& attach, std::vector<std::string>& files) {
    for (const AttachEntry& e : splitAttachList(attach))
        if (!e.storedFile.empty()) files.push_back(e.storedFile);
}

}  // namespace

int deleteSelectedMails(db::Database& database, const std::vector<MailKey>& keys,
                        const std::string& attachFolder, Interaction& ui,
                        const CheckRunning& checkRunning) {
    waitForCheck(ui, checkRunning);
    std::vector<std::string> files;
    int deleted = 0;
    {
        db::Transaction tx(database);
        for (const MailKey& k : keys) {
            const db::Params p{db::Value(k.fromName), db::Value(k.messId), db::Value(k.recvDate)};
            db::Recordset rs = database.openRecordset(
                "SELECT [ATTACH] FROM [MAILDATA] WHERE [FROM_NAME] = ?1 AND [MESS_ID] = ?2 AND "
                "[RECV_DATE] = ?3",
                p);
            // ATTACH is read before the DELETE, because the row holding it is gone afterwards.
            if (!rs.eof()) collectFiles(rs.text("ATTACH"), files);
            rs.close();
            // The count adds the rows each key removed, so a key that is no longer stored adds 0.
            deleted += static_cast<int>(database.execute(
                "DELETE FROM [MAILDATA] WHERE [FROM_NAME] = ?1 AND [MESS_ID] = ?2 AND "
                "[RECV_DATE] = ?3",
                p));
        }
        tx.commit();
    }
    removeStoredFiles(files, attachFolder);
    return deleted;
}

int S_DeleteAllMail(db::Database& database, Interaction& ui, const CheckRunning& checkRunning) {
    // Read afresh at the moment of the deletion: the attachment folder in
    // force now (the options dialog may have changed it since the start).
    const std::string folder = core::F_GetSetting(core::SettingKind::AttachPath, "");
    waitForCheck(ui, checkRunning);
    std::vector<std::string> files;
    int deleted = 0;
    {
        db::Transaction tx(database);
        db::Recordset rs = database.openRecordset(
            "SELECT [ATTACH] FROM [MAILDATA] WHERE [ATTACH] IS NOT NULL AND [ATTACH] <> ''");
        for (; !rs.eof(); rs.moveNext()) collectFiles(rs.text("ATTACH"), files);
        rs.close();
        deleted = static_cast<int>(database.execute("DELETE FROM [MAILDATA]"));
        tx.commit();
    }
    // Removal is skipped when AttachPath is empty. Its errors are swallowed, so the count of
    // deleted rows is still returned.
    try {
        if (!folder.empty()) removeStoredFiles(files, folder);
    } catch (...) {
        // The mails are gone; a file that cannot be removed is passed over.
    }
    return deleted;
}

std::int64_t autoDeleteCutoff(Clock::time_point now, long days) {
    if (days < 0) days = 0;
    std::tm t = localTime(now);
    // mktime moves a day below 1 into the month before: 3 March 2026 with 5 days gives 26
    // February, so 20260226.
    t.tm_mday -= static_cast<int>(days);
    t.tm_hour = 12;  // away from any change of summer time
    t.tm_min = t.tm_sec = 0;
    t.tm_isdst = -1;
    std::mktime(&t);
    return static_cast<std::int64_t>(t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday;
}

int S_AutoDeleteMail(db::Database& database, std::uint8_t atExit, Clock& clock) {
    // Read afresh at every call (each exit, each run of the rule): the rule
    // in force now, as the options dialog last stored it.
    std::string value = core::F_GetSetting(core::SettingKind::AutoDelete, "0");
    if (value == "0") return 0;
    // At exit only a value starting with "A" runs. "A30" deletes both at exit and at other calls,
    // while "30" deletes only when atExit is 0.
    if (atExit != 0 && (value.empty() || value[0] != 'A')) return 0;
    if (!value.empty() && value[0] == 'A') value.erase(0, 1);
    const double v = orvx::val(value);
    // The number of days is capped at 3650000, so the cast to int in autoDeleteCutoff stays in
    // range.
    const long days = v > 3650000 ? 3650000 : static_cast<long>(v);
    const std::int64_t cutoff = autoDeleteCutoff(clock.now(), days);
    std::vector<std::string> files;
    int deleted = 0;
    try {
        db::Transaction tx(database);
        const db::Params p{db::Value(cutoff)};
        db::Recordset rs = database.openRecordset(
            "SELECT [ATTACH] FROM [MAILDATA] WHERE [DL_DATE] IS NOT NULL AND [DL_DATE] < ?1", p);
        for (; !rs.eof(); rs.moveNext()) collectFiles(rs.text("ATTACH"), files);
        rs.close();
        deleted = static_cast<int>(database.execute(
            "DELETE FROM [MAILDATA] WHERE [DL_DATE] IS NOT NULL AND [DL_DATE] < ?1", p));
        tx.commit();
    } catch (...) {
        // A failure before the commit returns -1, and no files are touched.
        return -1;
    }
    try {
        removeStoredFiles(files, attachmentFolder());
    } catch (...) {
    }
    return deleted;
}

}  // namespace orvx::reception
