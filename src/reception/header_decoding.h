#pragma once
// Header decoding of received mail: mail dates, single fields out of raw
// header text, and the fall-back parser that reads a whole fetched message
// when the parsed message yields no date.
#include <chrono>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace orvx::reception {

// Reads a mail date ("Tue, 3 Feb 2026 9:05:07 +0900": weekday optional, day,
// English month name short or long, year as written, time) into
// "YYYY/MM/DD HH:NN:SS". The time zone is dropped. Sets `failed` and gives ""
// when the text cannot be read as a date.
std::string F_ParseMailDate(std::string_view value, bool& failed);

// The date after the last ";" of a Received field value, read with
// F_ParseMailDate; "" when there is no ";" or the date cannot be read.
std::string F_DateFromReceived(std::string_view receivedValue);

// The value of one field of raw header text. `name` carries its colon and
// blank ("Subject: "); it matches, ignoring case, only at the start of a line,
// so "To: " is not found inside "Reply-To: ". Folded continuation lines of the
// field found are joined into `header` in place (the line break and the one
// blank or tab after it are removed). The value runs to the end of its line,
// outer blanks removed; "" when the field is absent.
std::string F_GetHeaderField(std::string& header, std::string_view name);

// True when a date text "YYYY/MM/DD HH:NN:SS" (two- or four-digit year) names
// a real moment.
bool isValidDateText(std::string_view dateText);
// The stored form "YYYY-MM-DD HH:MM:SS" of a valid date text; two-digit
// years 00-29 are 20xx, 30-99 19xx. "" when the text is not valid.
std::string dateTextToIso(std::string_view dateText);
// Whole calendar days from the date of `dateText` to the local date of `now`
// (negative when the date lies ahead). Only for valid date texts.
long daysSince(std::string_view dateText, Clock::time_point now);
// A clock reading as "YYYYMMDD" read as a number.
long dateNumber(Clock::time_point t);

// Header texts read from a whole message by the fall-back parser.
struct RawHeader {
    std::string date;  // "YYYY/MM/DD HH:NN:SS"
    std::string from;
    std::string to;
    std::string subject;
    std::string messageId;  // empty when the mail has none
    std::string body;       // raw text after the header
};

// Reads the header fields of one whole message (CR LF line ends, no status
// line) the way the fall-back road needs them: Date (the current time when it
// cannot be read), From ("Unknown"), To (";Unknown"), Subject ("No
// Subject") and Message-Id (left empty: the session generates a stable one).
// Only the header block is searched. A message without a blank line is all
// header with an empty body. Returns false when the text holds no header at
// all.
bool parseRawHeader(std::string text, Clock::time_point now, RawHeader& out);

}  // namespace orvx::reception
