#pragma once
// Output files of one sorting command (CSV files and workbooks) are written
// to staging copies beside their targets and put in place only after the
// database commit, so that a command that is rolled back leaves no lines or
// rows behind. Several formats of one command that write the same file share
// one staging copy, however each spells the file's folder. The copies are recorded in the command's transaction and
// synced before its commit, so a command killed after the commit still gets
// its files in place when the data store is next opened
// (core/pending_outputs.h).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/pending_outputs.h"
#include "platform/db/database.h"

namespace orvx::sorting {

// Numbers of the file problems (orvx::Error) of the staging area; the
// description names the file for the person.
enum StagingErrorNumber : int {
    kErrNotStaged = 31111,         // a target the command never staged
    kErrNoOutputName = 31112,      // no output file name
    kErrNotAFile = 31113,          // the target is a folder, device or link
    kErrTargetUnreadable = 31114,  // the target cannot be examined
    kErrStagingWrite = 31115,      // no staging copy can be created beside the target
    kErrStagingCopy = 31116,       // the target cannot be copied to its staging copy
    kErrNotOutputFile = 31117,     // deleting a file that is not of the output's kind
    kErrDeleteFailed = 31118,      // the target cannot be emptied for a fresh output
    kErrStagingSync = 31119,       // a staging copy cannot be written to disk before the commit
};

using core::isReplaceableOutput;
using core::OutputKind;

class StagingArea {
  public:
    StagingArea() = default;
    ~StagingArea();  // an unpublished area is discarded
    StagingArea(const StagingArea&) = delete;
    StagingArea& operator=(const StagingArea&) = delete;

    // The staging copy of a target, made on first use: a copy of the
    // existing target, or no file yet when the target does not exist. A
    // target that exists but is not a regular file raises kErrNotAFile.
    // Returns the path to read and write in place of the target.
    const std::string& stage(const std::string& target, OutputKind kind);
    // True while the target (as the command sees it) exists.
    bool exists(const std::string& target) const;
    // Deletes the target as the command sees it. Only a regular file of the
    // expected kind may be deleted; anything else raises kErrNotOutputFile and
    // nothing changes.
    void remove(const std::string& target);
    // Records that the staging copy now holds the file (it was written).
    void markWritten(const std::string& target);

    // The outputs to put in place after the commit: every copy that holds
    // its target's file, and every target the command deleted.
    std::vector<core::PendingOutput> publications() const;
    // Before the commit: writes every copy to be put in place to disk and
    // records the publications in the caller's transaction on `db`. Raises
    // kErrStagingSync when a copy cannot be synced.
    void prepareCommit(platform::db::Database& db);

    // Puts every staging copy in place over its target (and deletes targets
    // the command deleted), then forgets the records of those done when a
    // data store is given. Returns the texts of the targets that could not
    // be replaced (their staging copies are left beside them and recorded,
    // so the next open tries again).
    std::vector<std::string> publish(platform::db::Database* db = nullptr);
    // Drops every staging copy; the targets stay as they were.
    void discard();

  private:
    struct Entry {
        std::string staging;
        OutputKind kind = OutputKind::Csv;
        bool exists = false;   // the file as the command sees it
        bool deleted = false;  // the command deleted the original
    };
    Entry& entry(const std::string& target);
    std::map<std::string, Entry> entries_;
    // The folders holding staging copies, used until publish or discard.
    std::map<std::string, std::unique_ptr<core::OutputFolderUse>> folders_;
};

}  // namespace orvx::sorting
