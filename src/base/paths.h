#pragma once
// File and path helpers. Stored paths may use "\" or "/" as separator.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvx {

// Text after the last "\" (or, when there is none, the last "/"); "" when the
// path has neither.
std::string F_GetFileName(std::string_view path);
// Text before that separator; "" when the path has neither.
std::string F_GetFolderName(std::string_view path);
// 1 when the path names an existing file (not a folder), else 0.
std::uint8_t F_FileExists(std::string_view path);
// The desktop folder of the run (Folders::desktop), or "".
std::string F_GetDesktopPath();
// The message for a failed open of a file with its application.
std::string F_ShellErrorText(std::int32_t code);
// The normalised form of an absolute path all of whose components exist;
// "" for a relative path, a missing component or a wildcard.
std::string F_SfnToLfn(std::string_view path);

// True when a process other than this one has the file at `path` open (the
// same file, also under another name), as far as this user may see other
// processes' open files.
bool openInAnotherProcess(const std::string& path);

// The lock file an office program keeps beside a file it has open: ".~lock."
// NAME "#" (LibreOffice), "~$" NAME, or "~$" and NAME without its first two
// characters (Microsoft Office), NAME being the file's name and characters
// counted as UTF-8 code points, so a name that begins with Japanese text is
// cut where Office cuts it. The path of the first one found, std::nullopt
// when there is none. Both the send (its source book) and the sorting (its
// output files) refuse a file that has one: the office program's later save
// of its own copy would undo what they write.
std::optional<std::string> officeLockFile(const std::string& file);

// A path with every "\" turned into "/".
std::string toSlashes(std::string_view path);

// The file or folder a path names as the file system resolves it (links,
// "." and ".." followed): an absolute path, or "" when it does not exist.
std::string realPath(const std::string& path);
// The resolved path of `path` when it names a regular file inside `folder`
// (links followed on both sides) or, when `alsoAllowed` is given, a regular
// file whose resolved path it accepts; "" otherwise (also for an empty path
// or folder).
std::string realFileInFolder(const std::string& path, const std::string& folder,
                             bool (*alsoAllowed)(const std::string& real) = nullptr);

// A name inside a folder setting, joined with exactly one "/" whether or not
// the stored folder ends with a separator ("\" or "/") and whether or not the
// name begins with one: "/x/attach" and "/x/attach/" give the same path. An
// empty folder gives the name alone; an empty name gives the folder as it is.
std::string joinFolder(std::string_view folder, std::string_view name);

}  // namespace orvx
