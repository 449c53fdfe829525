#pragma once
// The MIME structure of a received message, read straight from its bytes:
// the leaf parts in depth-first order, each with its header lines, its media
// type and a view of its content as it stands in the message (nothing is
// copied until a part is decoded). Also the transfer decoders and the header
// text helpers the message reader builds on.
#include <string>
#include <string_view>
#include <vector>

#include "platform/mail/mail_message.h"

namespace orvx::platform::mail::mime {

enum class Encoding { kDefault, k7Bit, k8Bit, kBinary, kBase64, kQuotedPrintable, kUuencode };

// The encoding a Content-Transfer-Encoding value names (kDefault when none
// we know).
Encoding encodingOf(std::string_view value);

struct Leaf {
    // Header lines of the part: name and value unfolded, still in bytes.
    HeaderList rawHeaders;
    // Lower-case "type/subtype".
    std::string mediaType;
    // An enclosed message (message/rfc822 and the like, not transfer-encoded).
    bool message = false;
    Encoding encoding = Encoding::kDefault;
    // The "charset" parameter of the content type, "" when none.
    std::string charset;
    // True when the Content-Disposition says "attachment".
    bool dispositionAttachment = false;
    // The content as it stands in the message; for an enclosed message, its
    // whole text (header and body).
    std::string_view content;
};

// How deep parts may nest (multiparts and enclosed messages together). A
// message nested deeper is no mail anyone sends: it is not read (reported
// unreadable) rather than followed down at the cost of the stack.
inline constexpr int kMaxNesting = 256;

// The length of an archive's "From sender date" line at the start of a
// message (with its line end), 0 when there is none: the message's header
// starts after it.
std::size_t archiveLineLength(std::string_view bytes);

// Where the header of a message starts: at its first header field line,
// past an archive's "From " line and whatever else stands before it (an
// escaped ">From " line, blank lines, a stray line). Without any field
// line, right after the archive line. The header reader and the structure
// reader both start here.
std::size_t headerStart(std::string_view bytes);

// True when the first line of the bytes ends with a CR alone: a message
// whose lines end so is read with every bare CR as a line end.
bool bareCrLineEnds(std::string_view bytes);

struct Structure {
    // The message's own header lines decide its type; a message without a
    // header line is not a message, nor is one whose parts nest deeper than
    // kMaxNesting.
    bool readable = true;
    bool multipart = false;
    std::vector<Leaf> leaves;
};

// Reads the structure of `bytes`. The views of the leaves point into `bytes`.
Structure readStructure(std::string_view bytes);

// Transfer decoding. Base64 skips every character outside its alphabet and
// ends at the first padding character; quoted-printable keeps an escape that
// is no hex pair as it stands and drops an "=" cut off at the end.
std::string decodeBase64(std::string_view text);
std::string decodeQuotedPrintable(std::string_view text);
// The content of a part decoded by its transfer encoding (uuencode is
// decoded by uudecode, and gives "" when that fails).
std::string decodeContent(std::string_view content, Encoding encoding);

// Decodes the uuencoded block of a part: a "begin" line (which a mailer may
// have folded onto following lines that start with a blank), data lines up
// to a line of no data or "end". False when there is no "begin" line or a
// data line holds characters outside the code.
bool uudecode(std::string_view text, std::string& out);

// An enclosed message as it is handed on: its line ends made LF.
std::string enclosedMessageBytes(std::string_view content);

// Header bytes to UTF-8: 7-bit text (encoded words, raw ISO-2022-JP escapes)
// stays as it is; 8-bit text is converted by detection.
std::string headerBytesToUtf8(std::string_view bytes);
// Removes the line breaks of a folded header value and the blanks around it.
std::string unfold(std::string_view raw);
// Every line end becomes CR LF.
std::string toCrLf(std::string_view text);
// The value of parameter `name` of a structured header value, decoded to
// UTF-8 (extended values in their charset, quoted or plain values with their
// encoded words or 8-bit text). "" when the parameter is missing.
std::string parameterValue(std::string_view header, std::string_view name);

}  // namespace orvx::platform::mail::mime
