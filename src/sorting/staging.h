#pragma once
// Output files of one sorting command (CSV files and workbooks) are written
// to staging copies beside their targets and put in place only after the
// database commit, so that a command that is rolled back leaves no lines or
// rows behind. Several formats of one command that write the same file share
// one staging copy.
#include <map>
#include <string>
#include <vector>

#include "base/error.h"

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
};

// What a target must be before the program may replace or delete it.
enum class OutputKind { Csv, Workbook };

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

    // Puts every staging copy in place over its target (and deletes targets
    // the command deleted). Returns the texts of the targets that could not
    // be replaced (their staging copies are left beside them).
    std::vector<std::string> publish();
    // Drops every staging copy; the targets stay as they were.
    void discard();

  private:
    struct Entry {
        std::string staging;
        OutputKind kind = OutputKind::Csv;
        bool exists = false;   // the file as the command sees it
        bool deleted = false;  // the command deleted the original
        int mode = 0600;
    };
    Entry& entry(const std::string& target);
    std::map<std::string, Entry> entries_;
};

// True when `path` is a regular file (not a folder, device or link) whose
// content fits the kind: any regular file for CSV, a zip package or an OLE
// compound file for a workbook.
bool isReplaceableOutput(const std::string& path, OutputKind kind);

}  // namespace orvx::sorting
