#pragma once
// Body and attachment decoding of a received mail: which text part becomes
// the stored body, the uuencoded blocks kept in a body, and the stored-file /
// display-name pairs of the attachments.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvx::reception {

// One leaf part of a parsed message.
struct MailPart {
    std::string contentType;         // raw Content-Type value
    std::string contentDisposition;  // raw Content-Disposition value
    std::string text;                // decoded text of a text part
    std::string storedPath;          // file the attachment was saved to, or ""
    std::string fileName;            // decoded file name, when the mail gives one
    bool attachment = false;         // an attachment, not text of the message
    std::string mediaType;           // lower-case type/subtype ("text/plain" when not given)
};

// What the body choice needs of a parsed message.
struct MessageBody {
    bool mime = false;        // the message has a MIME-Version field
    std::string contentType;  // top-level Content-Type value
    std::string messageText;  // the message's own text (whole body of a non-MIME mail)
    std::vector<MailPart> parts;
};

// Of the parts that are not attachments: the first whose content type holds
// "text/plain" (ignoring case; a part without one is text/plain), else the
// last one holding "text/html", else "".
std::string F_PickTextPart(const std::vector<MailPart>& parts);

// 4/3 * L + 1 rounded up, computed the way the block lengths of uuencoded
// lines were always computed (single precision, halves to even, plus one when
// the first decimal is 1 to 4).
std::int32_t F_RoundUp(float value);

// Rebuilds one uuencoded block from its "begin" line: a line of the announced
// length is kept, an over-long line is split where a line break was lost, a
// short line is dropped. Stops at the first empty line.
std::string F_NormalizeUuBlock(std::string_view text);

// The text before the first uuencoded block ("begin " + three digits + blank,
// with "`" CR LF "end" CR LF after it) followed by every block rebuilt; the
// text unchanged when it holds no block.
std::string uuBody(std::string_view text);

// The body of a message: the preferred text part of a MIME message with
// parts, else its text; an empty MIME body of type application/octet-stream
// (with parameters) and every non-MIME body go through uuBody.
std::string selectBody(const MessageBody& message);

// Adds a pair (stored path, display name) for every part with a stored file:
// the display name is the text after "filename=" of the Content-Disposition
// (or after "name=" of an application/mac-binhex Content-Type), one pair of
// enclosing quotes removed and encoded words (or raw ISO-2022-JP) decoded;
// when that gives nothing, the decoded file name of the part. The display
// name loses the control characters the stored file's name loses. A ";" in
// either is turned into "；" so the pairs joined by ";" cannot shift. True
// when at least one pair was added.
bool F_GetAttachNames(const std::vector<MailPart>& parts, std::vector<std::string>& list);

}  // namespace orvx::reception
