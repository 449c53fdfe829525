#pragma once
// Output files of one sorting command (CSV files and workbooks) are written
// to staging copies beside their targets and put in place only after the
// database commit, so that a command that is rolled back leaves no lines or
// rows behind. Several formats of one command that write the same file share
// one staging copy, however each spells the file's folder. The copies are recorded in the command's transaction and
// synced before its commit, so a command killed after the commit still gets
// its files in place when the data store is next opened
// (core/pending_outputs.h).
#include <functional>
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
    kErrNotOutputFile = 31117,     // starting afresh a file that is not of the output's kind
    kErrStagingSync = 31119,       // a staging copy cannot be written to disk before the commit
};

using core::isReplaceableOutput;
using core::OutputKind;

// One output file by whatever spelling names it ("/x/./out.csv", a linked
// folder): its folder as the file system resolves it, and its own name (the
// target of its staging copy and of its record); as given when the folder
// cannot be resolved.
std::string sameOutputFile(const std::string& target);

class StagingArea {
  public:
    // `db`: the main database, whose records of outputs still pending from
    // an earlier command are completed before their target is copied;
    // `tell` gets the target (as staged) and the text of each of those that
    // cannot be put in place now (it waits, recorded, for a later opening or
    // command).
    explicit StagingArea(
        platform::db::Database* db = nullptr,
        std::function<void(const std::string& target, const std::string& text)> tell = {})
        : db_(db), tell_(std::move(tell)) {}
    ~StagingArea();  // an unpublished area is discarded
    StagingArea(const StagingArea&) = delete;
    StagingArea& operator=(const StagingArea&) = delete;

    // The staging copy of a target, made on first use: a copy of the
    // existing target (after an output still pending for it from an earlier
    // command has reached it), or no file yet when the target does not
    // exist. A target that exists but is not a regular file raises
    // kErrNotAFile. Returns the path to read and write in place of the
    // target.
    const std::string& stage(const std::string& target, OutputKind kind);
    // True while the target (as the command sees it) exists.
    bool exists(const std::string& target) const;
    // True once a format of this command has written into the target: a
    // later format adds to it and never starts it afresh.
    bool written(const std::string& target) const;
    // Raises kErrNotOutputFile (and nothing changes) when the target is not
    // a file of the expected kind, which must then not be started afresh.
    void checkReplaceable(const std::string& target) const;
    // Records that a format wrote into the staging copy, and where the
    // command's own lines or rows begin in it (kept from the first format
    // that wrote there, per sheet of a workbook).
    void markWritten(const std::string& target, const core::NewPart& part);

    // The outputs to put in place after the commit: every copy a format of
    // the command wrote into.
    std::vector<core::PendingOutput> publications() const;
    // Before the commit: writes every copy to be put in place to disk and
    // records the publications in the caller's transaction on `db`. Raises
    // kErrStagingSync when a copy cannot be synced.
    void prepareCommit(platform::db::Database& db);

    // An output the publication did not put in place: its target, and what
    // the person is told of it (core::notPlacedText).
    struct Unpublished {
        std::string target;
        std::string text;
    };
    // Puts every written staging copy in place (a target changed since it
    // was copied gets the command's lines added instead; a target an office
    // program has open right then gets nothing), then forgets the records of
    // those done when a data store is given. Returns those not put in place:
    // their staging copies are left beside them and recorded, so the next
    // opening or command tries again.
    std::vector<Unpublished> publish(platform::db::Database* db = nullptr);
    // Drops every staging copy; the targets stay as they were.
    void discard();

  private:
    struct Entry {
        std::string staging;
        OutputKind kind = OutputKind::Csv;
        bool exists = false;   // the file as the command sees it
        bool written = false;  // a format wrote into the copy
        core::TargetState origin;  // the target when it was copied
        core::TargetState folder;  // its folder then
        std::vector<core::NewPart> parts;
        // The entry of `target` as the output that waits for it.
        core::PendingOutput pending(const std::string& target) const {
            return {staging, target, kind, origin, parts, folder};
        }
    };
    Entry& entry(const std::string& target);
    const Entry& entry(const std::string& target) const;
    platform::db::Database* db_ = nullptr;
    std::function<void(const std::string&, const std::string&)> tell_;
    std::map<std::string, Entry> entries_;
    // The folders holding staging copies, used until publish or discard.
    std::map<std::string, std::unique_ptr<core::OutputFolderUse>> folders_;
};

}  // namespace orvx::sorting
