#pragma once
// Output files that a sorting command wrote as staging copies beside their
// targets and that must reach their targets once the data store has
// committed the command. The command records them in the same transaction
// that marks the mails sorted, puts them in place after the commit and then
// forgets them; a command killed between the commit and that step leaves the
// record, and whichever program opens the data store next completes it.
// Staging copies that no record names belong to commands that never
// committed: they are removed when the data store is opened, together with
// what the workbook writer left of a save into one.
//
// A command holds a shared lock on every folder it stages in until it has
// put its files in place; the completion at the open takes the lock alone
// and leaves a folder in use by a running command untouched.
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/database.h"

namespace orvx::core {

// What a target must be before the program may replace or delete it.
enum class OutputKind { Csv = 1, Workbook = 2 };

// True when `path` is a regular file (not a folder, device or link) whose
// content fits the kind: any regular file for CSV, a zip package or an OLE
// compound file for a workbook.
bool isReplaceableOutput(const std::string& path, OutputKind kind);

// One output file waiting for its target.
struct PendingOutput {
    std::string staged;  // the staging copy beside the target
    std::string target;
    OutputKind kind = OutputKind::Csv;
    // The command emptied the target and wrote nothing into it: the target is
    // deleted (only when it is a file of the kind) instead of replaced.
    bool deleteTarget = false;
};

// Folder and base name of a path ("." for a bare name).
void splitOutputPath(const std::string& path, std::string& folder, std::string& base);
// The mkstemps template of a staging copy of `target`, in the target's
// folder: ".~XXXXXX~<name of the target>", keeping the extension last.
std::string stagingCopyTemplate(const std::string& target);
// True for a file name of that form.
bool isStagingCopyName(std::string_view fileName);

// A shared lock on a folder for the life of the object (held by a command
// while its staging copies live there). A folder that cannot be opened is
// not locked; the command still works there.
class OutputFolderUse {
  public:
    explicit OutputFolderUse(const std::string& folder);
    ~OutputFolderUse();
    OutputFolderUse(const OutputFolderUse&) = delete;
    OutputFolderUse& operator=(const OutputFolderUse&) = delete;

  private:
    int fd_ = -1;
};

// Writes a staged file's data and its folder entry to disk; false when that
// fails.
bool syncOutputFile(const std::string& path);

// Records the outputs inside the caller's transaction.
void recordPendingOutputs(platform::db::Database& db, const std::vector<PendingOutput>& outputs);

// Puts one output in place: the staging copy synced and renamed over the
// target (and the folder synced), or the target deleted and the empty copy
// removed. A staging copy that is no longer there counts as put in place
// when `goneMeansDone` (completing a record: it was done before), else as a
// failure. False when the target could not be replaced; the copy then stays.
bool putOutputInPlace(const PendingOutput& output, bool goneMeansDone);

// Forgets the records of these staging copies (own transaction). A failure
// is ignored: the record is completed again, harmlessly, at the next open.
void forgetPendingOutputs(platform::db::Database& db, const std::vector<std::string>& staged);

// Run when either program opens the data store: completes the recorded
// outputs (those whose folder no running command uses) and removes the
// staging copies no record names from the folders of the records and of
// every format's output file. Never raises; what cannot be done now stays
// for the next open.
void completePendingOutputs(platform::db::Database& db);

}  // namespace orvx::core
