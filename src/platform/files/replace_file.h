#pragma once
// Writing files whole: every byte of a buffer into an open file, and
// replacing a file by a complete new version of it.
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace orvx::platform::files {

// Whose a written file is, which decides its mode.
enum class Owner {
    // The operator's file (an exchange file, a CSV or workbook output, a
    // settings file): a file that exists keeps its mode, a new one gets
    // 0666 less the umask, as any program the operator runs would make it.
    Operator,
    // The program's own file, which may hold secrets or mail (the seen-mail
    // list, attachments, backups): 0600 whatever it had before.
    Program,
};

// The mode a file written at `path` gets for `owner`.
mode_t fileMode(const std::string& path, Owner owner);

// Writes every byte of `bytes` to `fd`, again after an interrupted write.
// False, with errno set, when a write fails.
bool writeAll(int fd, std::string_view bytes);

// Copies what is left to read from `from` into `to`. False, with errno set,
// when a read or a write fails.
bool copyAll(int from, int to);

// How a replacement ended: `error` is 0 on success, else the errno of the
// step that failed; `created` tells whether the temporary file was made
// (a failure before it is one of creating the file, after it of writing).
struct Replaced {
    int error = 0;
    bool created = false;
    explicit operator bool() const { return error == 0; }
};

// Fills the new version of a file through its open descriptor; false, with
// errno set, when it fails. It may also throw.
using FileWriter = std::function<bool(int fd)>;

// Replaces the file at `path` as one step: `write` fills a new temporary
// file beside it, which gets the mode of fileMode(), is synced to disk and
// renamed over `path`, so a crash or a failure leaves either the old file
// or the new one, never a part. On any failure, a thrown one too, the
// temporary is removed and `path` is untouched. The temporary is named by
// `tempTemplate` when given (a path whose last "XXXXXX" becomes six letters
// or digits, what follows it kept), else "<path>.XXXXXX". `beforeRename`,
// when given, runs once the new file is complete, synced and closed, right
// before the rename: it may throw to leave `path` as it is (the temporary
// is removed then too). The folder is not synced (syncFolder).
Replaced replaceFile(const std::string& path, Owner owner, const FileWriter& write,
                     const std::string& tempTemplate = "",
                     const std::function<void()>& beforeRename = {});
// The same with the whole new content at hand.
Replaced replaceFile(const std::string& path, Owner owner, std::string_view bytes,
                     const std::string& tempTemplate = "");

// Writes a new file at `path` whole: created (it must not exist yet) with
// `mode`, filled by `write`, synced and closed. On any failure, a thrown
// one too, the file is removed. The folder is not synced (syncFolder).
Replaced writeNewFile(const std::string& path, mode_t mode, const FileWriter& write);

// Writes a folder's entries (files created, renamed or removed in it) to
// disk, so that they survive a crash. False, with errno set, when the
// folder cannot be opened or synced.
bool syncFolder(const std::string& folder);

}  // namespace orvx::platform::files
