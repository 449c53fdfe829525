#pragma once
// Two helpers of the POP3 receive: F_NormalizeNewLine takes the status line
// off a multi-line server reply and gives it CR LF line ends;
// F_GetTempFileName creates a new, empty work file in a folder.
#include <string>
#include <string_view>

namespace orvx::reception {

// Removes the status line of a multi-line server reply and makes CR LF the
// line end. When the line after the status line is empty it goes too. A reply
// that uses bare LF (or bare CR) line ends gets CR LF first, so its status
// line is found as well; lines after a CR LF status line that hold no CR LF
// get CR LF line ends too.
void F_NormalizeNewLine(std::string& text);

// Creates a new, empty work file folder + "gettmpl_" + n with the smallest n
// from 0 upwards that is not taken (mode 0600, never an existing file) and
// returns its path. Throws orvx::Error (platform::mail::kErrLocalFile) when no
// file can be created.
std::string F_GetTempFileName(std::string_view folder);

// Text as it goes into the database: without NUL, the other C0 control
// characters and DEL (SQL and the tools that read the table stop at a NUL),
// except TAB, and CR and LF when the text has lines (a body).
std::string storedText(std::string_view text, bool lines);

}  // namespace orvx::reception
