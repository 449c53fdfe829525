#pragma once
// Deleting stored mail: chosen mails, every mail, and mails older than the
// days of the setting AutoDelete. Each deletion is one transaction; the
// stored attachment files of the deleted mails are removed only after the
// commit, so a deletion that fails loses no file. A running automatic check
// is waited for before the transaction begins.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/interaction.h"
#include "platform/db/database.h"
#include "reception/mail_list.h"

namespace orvx::reception {

// While this returns true, a deletion lets pending events run before it
// begins (an automatic check is storing mail).
using CheckRunning = std::function<bool()>;

// Deletes the mails of `keys` (captured before any question was shown) and,
// after the commit, their stored attachment files inside `attachFolder`.
// Returns the number of mails deleted. On an error nothing is deleted and
// the error is raised (orvx::Error).
int deleteSelectedMails(platform::db::Database& db, const std::vector<MailKey>& keys,
                        const std::string& attachFolder, Interaction& ui,
                        const CheckRunning& checkRunning);

// Deletes every stored mail; after the commit, when the setting AttachPath
// is not empty, the attachment files recorded for those mails that lie in
// that folder (no other file of the folder). Raises the data store's error.
// Returns the number of mails deleted.
int S_DeleteAllMail(platform::db::Database& db, Interaction& ui, const CheckRunning& checkRunning);

// The age rule: with AutoDelete "n" or "An" deletes the mails whose DL_DATE
// lies more than n days before today, and afterwards their stored files.
// With `atExit` set only the "A" form counts; "0" never deletes. Failures
// are rolled back whole and never reported. Returns the number of mails
// deleted (-1 after a failure).
int S_AutoDeleteMail(platform::db::Database& db, std::uint8_t atExit, Clock& clock);

// The first day that is kept by an age rule of `days` days, as yyyymmdd:
// today minus the days (a negative number counts as 0).
std::int64_t autoDeleteCutoff(Clock::time_point now, long days);

}  // namespace orvx::reception
