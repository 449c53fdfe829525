#pragma once
// The stored attachment files of received mail: reading the attachment list
// of a mail, copying a stored file out to a place the operator chose, and
// removing stored files. Every file operation here touches only a regular
// file whose real path lies inside the attachment folder or an earlier one,
// so a list that names a file elsewhere (or a link leading out of the
// folder) is passed over.
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/database.h"
#include "reception/mail_list.h"

namespace orvx::reception {

// One attachment of a mail: the stored file and the name the mail gave it.
struct AttachEntry {
    std::string storedFile;
    std::string displayName;
};

// The pairs of an attachment list ("stored;name;stored;name..."), in order.
// An empty list gives none; an odd last element is a stored file without a
// display name.
std::vector<AttachEntry> splitAttachList(std::string_view attach);

// The stored file of the first attachment whose display name equals `name`
// exactly; "" when none does.
std::string storedFileFor(std::string_view attach, std::string_view name);

// The attachment folder: the setting AttachPath, by default the program
// folder (where the receive stores attachments without that setting).
std::string attachmentFolder();

// The real path of `path` when it is a stored attachment: a regular file
// (after following links) whose real path lies inside the real path of
// `folder`, or directly in another attachment folder (one that holds the
// receive's pending folder), where an earlier AttachPath stored it; ""
// otherwise (also for an empty folder).
std::string realFileInside(const std::string& path, const std::string& folder);

// The file name for saving an attachment: the display name reduced to a
// safe base name; when nothing usable is left, the stored file's own name.
std::string saveNameFor(const AttachEntry& entry);

// Copies a stored attachment to `target` (overwriting it). The copy is
// written beside the target and renamed over it only when complete, with
// mode 0600 (never an execute bit). Throws orvx::Error
// (platform::mail::kErrLocalFile) with a message when the stored file is not
// a regular file inside `folder` or the copy fails.
void copyAttachment(const std::string& storedFile, const std::string& target,
                    const std::string& folder);

// Whether any of the entries already exists in `targetFolder` under its
// save name.
bool F_FileExistCheck(const std::string& targetFolder, const std::vector<AttachEntry>& entries);

// Copies every entry into `targetFolder` under its save name, in order,
// overwriting. Stops at the first failure by throwing; files copied before
// stay copied.
void saveAttachments(const std::string& targetFolder, const std::vector<AttachEntry>& entries,
                     const std::string& folder);

// The stored files of a mail ("" elements left out); empty when the mail is
// not stored or has no attachments.
std::vector<std::string> storedFilesOf(platform::db::Database& db, const MailKey& key);

// Removes stored files; a file that is gone, not a regular file, or outside
// `folder` is passed over. Never reports anything. Returns the number of
// files removed.
int removeStoredFiles(const std::vector<std::string>& files, const std::string& folder);

// Removes the stored files of one mail (read from its ATTACH); errors are
// passed over. Returns the number of files removed.
int S_KillAttachFiles(platform::db::Database& db, const MailKey& key, const std::string& folder);

}  // namespace orvx::reception
