#pragma once
// INI files with the behaviour of Windows private-profile files, shared by the
// client and the runner.
//
// - Section and key names compare without case; the first matching section
//   and, inside it, the first matching key win.
// - A file is read as UTF-8 when its bytes (after a UTF-8 byte order mark,
//   which is kept) are valid UTF-8 (as the editors of this system write it),
//   otherwise as code page 932 (as the classic program wrote it), and written
//   back in the encoding it was read in; a new file is UTF-8. Inside the
//   program every text is UTF-8. A code page 932 file given a text that the
//   code page cannot hold is rewritten as UTF-8, every value kept.
// - Nothing is cached: every call reads (or rewrites) the file. Writers take
//   an exclusive advisory lock on "<file>.lock" beside the file (readers a
//   shared one when that lock file exists); a write builds the new content
//   in a temporary file beside it and renames it over the old one, so a
//   reader never sees a half-written file and a crash never leaves one.
// - New and rewritten files end their lines with CR LF; lines that a write
//   does not touch keep their bytes.
#include <optional>
#include <string>
#include <string_view>

namespace orvx::platform::settings {

// How a stored value is read back.
enum class ValueForm {
    // As the private-profile functions read it: blanks around the value are
    // dropped, and one pair of enclosing double or single quotes is removed.
    Profile,
    // Exactly the text after the first "=" of the line (the store that stands
    // for the per-user registry, whose values come back as they were saved).
    Exact,
};

// The value of `key` in `section` of the file, or nothing when the file, the
// section or the key is missing (or the key is empty). A key line without a
// value ("Key=" or "Key") reads as "".
std::optional<std::string> readValue(const std::string& path, std::string_view section,
                                     std::string_view key, ValueForm form = ValueForm::Profile);

// The private-profile read: the value of the key, or `defaultValue` when the
// key is absent, with the default's trailing blanks removed; the result is cut
// to `bufferBytes` - 1 code page 932 bytes without splitting a character, as
// the buffer of the profile function would cut it.
std::string getProfileString(const std::string& path, std::string_view section,
                             std::string_view key, std::string_view defaultValue,
                             std::size_t bufferBytes = 1024);

// Writes the line key=value into the section: the first matching key line is
// replaced (keeping its name as written in the file), a missing key is added
// at the end of the section, a missing section at the end of the file, a
// missing file (and missing folders, created 0700) is created. Line breaks in
// the key or the value are removed, so a value can never add lines of its
// own. False when the file could not be written; the old file is then left
// as it was.
bool writeValue(const std::string& path, std::string_view section, std::string_view key,
                std::string_view value);

// Code page 932 bytes of a UTF-8 text; characters that the code page cannot
// hold (and invalid UTF-8) become "?".
std::string toCp932(std::string_view utf8);
// UTF-8 text of code page 932 bytes; a byte sequence that is not code page
// 932 becomes "?".
std::string fromCp932(std::string_view bytes);

}  // namespace orvx::platform::settings
