#pragma once
// Output files that a sorting command wrote as staging copies beside their
// targets and that must reach their targets once the data store has
// committed the command. The command records them in the same transaction
// that marks the mails sorted, puts them in place after the commit and then
// forgets them; a command killed between the commit and that step leaves the
// record, and whichever program opens the data store next, or the next
// sorting command, completes it.
//
// A staging copy's name carries the identity of the data store whose
// command made it (outputStoreId), so installations that write into one
// folder tell their copies apart, and its target's name, or for a name too
// long to be carried whole, its digest. A copy is removed only once its
// orders are in its target, or, when no record names it, by the
// installation that made it: its command never committed. A copy of
// another data store, and one of an earlier version whose name carries no
// identity, is left alone unless a record of this data store names it.
//
// A completion that adds a command's lines to a target that changed since
// the copy was made writes the new version of the target whole beside it,
// marks that it is about to put it in place, renames it over the target and
// only then removes the copy: a completion cut short anywhere is finished by
// the next one from what it left, and never adds the lines twice.
//
// A command holds a shared lock on every folder it stages in until it has
// put its files in place; the completion at the open and at a command's
// start takes the lock alone and leaves a folder in use by a running
// command untouched.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/interaction.h"
#include "platform/db/database.h"

namespace orvx::core {

// What a target must be before the program may replace or delete it.
enum class OutputKind { Csv = 1, Workbook = 2 };

// True when `path` is a regular file (not a folder, device or link) whose
// content fits the kind: any regular file for CSV, a zip package or an OLE
// compound file for a workbook.
bool isReplaceableOutput(const std::string& path, OutputKind kind);

// The target as it was when its staging copy was made: the copy is put in
// place by a rename only over that very file; a file that changed since
// gets the command's own lines added instead.
struct TargetState {
    bool known = false;    // false: not recorded (a record of an older version)
    bool present = false;  // the file existed
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0, mtimeNs = 0;
    bool operator==(const TargetState&) const = default;
};
TargetState targetStateOf(const std::string& path);

// Where a command's own output begins in its staging copy. CSV: the byte
// offset, and the bytes of the title row that stands there (0: none).
// Workbook: per sheet, the first row, and 1 when that row is the title row.
// `titleRow`: the cells of the title row the command's format puts at the top
// of an empty file or sheet (a column without a name as an empty text;
// none when the format writes no title row), for a target that is empty or
// gone when the part reaches it.
struct NewPart {
    std::string sheet;  // "" for CSV
    std::int64_t from = 0;
    std::int64_t title = 0;
    std::vector<std::string> titleRow;
};

// The CSV line of a title row: every named cell between double quotes
// (inner quotes doubled), an empty field for a column without a name.
std::string csvTitleLine(const std::vector<std::string>& cells);

// What goes into a CSV file before lines are added after its content
// (`tail`: the content, or at least its last byte): CR LF when its last line
// has no line end, as an operator may leave it, so that an added line never
// joins it; else nothing.
std::string_view lineEndToAdd(std::string_view tail);

// The first line of what the person is told of an output file an office
// program has open: the file and its lock file.
std::string outputOpenElsewhereText(const std::string& target, const std::string& lock);

// One output file waiting for its target.
struct PendingOutput {
    std::string staged;  // the staging copy beside the target
    std::string target;
    OutputKind kind = OutputKind::Csv;
    TargetState origin;
    std::vector<NewPart> parts;
    // The target's folder when the copy was made in it (known false: not
    // recorded): a copy missing from another folder of that name was never
    // put in place.
    TargetState folder;
};

// Folder and base name of a path ("." for a bare name).
void splitOutputPath(const std::string& path, std::string& folder, std::string& base);
// The mkstemps template of a staging copy of `target`, in the target's
// folder: ".~XXXXXX.<store>~<name of the target>" (".~XXXXXX~<name>" without
// a store identity), keeping the extension last. When that name, or for a
// workbook the name the workbook writer saves it through, would exceed the
// file system's limit of a name (NAME_MAX), the target's name is replaced by
// its digest and its extension: ".~XXXXXX#<store>~<32 hex digits>.xlsx".
// The work files a completion writes beside the copy bear its name but for
// its role, so they fit as well.
std::string stagingCopyTemplate(const std::string& target, const std::string& store = "",
                                OutputKind kind = OutputKind::Csv);
// True for a staging copy's file name, of this version or an earlier one.
bool isStagingCopyName(std::string_view fileName);
// The data store identity a work file's name carries (a staging copy, or
// what a completion writes beside it); "" for a name of an earlier version
// or one that is no work file's.
std::string storeOfWorkFile(std::string_view fileName);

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

// What became of an output that was to be put in place.
struct OutputPlacement {
    enum Kind {
        Done,           // in place (or found in place already)
        Open,           // an office program has the target open: it waits
        FolderMissing,  // the target's folder is not there (a share away): it waits
        CopyLost,       // the copy went with a folder renamed or made anew
        Failed,         // it cannot be put in place now: it waits
    };
    Kind kind = Done;
    // Open: the lock file. Failed: the reason, for the person.
    std::string detail;
    bool done() const { return kind == Done; }
};

// Puts one output in place. An office program that has the target open
// (its lock file beside it, looked for right before anything is written)
// gets nothing: the output waits. When the target is still the file the
// copy was made from (or there was none and still is none), the copy is
// synced and renamed over it (and the folder synced). When the target
// changed since, or is gone (the operator took it away), only the command's
// own lines (rows) go into the file as it now is (into a new file for a
// gone one, on every sheet the command wrote, with the title row first into
// a file or sheet that holds no line yet), and the copy is removed; a target
// that already ends with them (a completion cut short after it wrote them)
// is left as it is. A staging copy that is no longer there, in a folder
// that is, counts as put in place when `goneMeansDone` (completing a record:
// it was done before) unless the folder is another than when the copy was
// made; else as a failure. Whatever is not done leaves the copy as it was.
// Adding to a target that changed goes through a new version written beside
// it, marked before it replaces the target; a completion cut short there is
// finished from what it left (fault points "output-new-written",
// "output-marked", "output-replaced", "output-copy-removed"; a copy renamed
// over its unchanged target: "output-renamed").
OutputPlacement putOutputInPlace(const PendingOutput& output, bool goneMeansDone);

// What the person is told of an output not put in place: the target, why,
// and, unless the copy was lost, where its data waits and when it goes in.
std::string notPlacedText(const PendingOutput& output, const OutputPlacement& placed);

// Completes the recorded outputs whose target is `target` (a staging step
// about to copy that file), inside the caller's transaction. Those not put
// in place stay recorded, for a later opening or command. Returns the texts
// of those (notPlacedText), but for one waiting for an office program to
// close its file: the command has told it at its start and asked about that
// file itself.
std::vector<std::string> completePendingOutputsFor(platform::db::Database& db,
                                                   const std::string& target);

// The targets of the outputs that still wait for their files, as
// recorded; none when the records cannot be read.
std::set<std::string> waitingOutputTargets(platform::db::Database& db);

// Forgets the records of these staging copies (own transaction). A failure
// is ignored: the record is completed again, harmlessly, at the next open.
void forgetPendingOutputs(platform::db::Database& db, const std::vector<std::string>& staged);

// Run when either program opens the data store, and at the start of every
// sorting command: completes the recorded outputs (those whose folder no
// running command uses: only a lock another command holds on the folder
// means that) and removes, from the folders of the records and of every
// format's output file, the work files of this data store's commands that
// no record names (what a command that never committed left). Folders are
// told apart as the file system resolves them, however a format or a record
// spells them. Every output not put in place is told through `tell`
// (notPlacedText) and keeps its record and copy: one whose target an office
// program has open, one whose folder is missing (a share away), one whose
// folder cannot be opened or locked (no right to read it), one that cannot
// be put in place (a sheet missing, a file that cannot be added to, a write
// or rename that fails), every time until it is in place. An output whose
// copy is no longer where it was made (its folder there but renamed away or
// made anew) is told once (without `tell`, not yet) and keeps its record:
// when the copy is back beside its target, it goes in. An error of the
// completion itself is told the same way. Returns the texts told.
std::vector<std::string> completePendingOutputs(
    platform::db::Database& db, const std::function<void(const std::string&)>& tell);
// The same, told to `ui` (title "仕訳", critical icon) when given.
std::vector<std::string> completePendingOutputs(platform::db::Database& db,
                                                Interaction* ui = nullptr);

}  // namespace orvx::core
