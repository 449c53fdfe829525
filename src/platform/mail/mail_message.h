#pragma once
// A received mail, read by the MIME structure reader (mime_reader.h):
// decoded From and Subject, the To
// list, header values by name, the raw header block, the message text and
// the leaf parts in depth-first order. Every text is UTF-8; every charset
// goes through the Japanese code conversion layer. When an attachment
// folder is given, each attachment is written there under a name this
// program generates (mode 0600, never over an existing file).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvx::platform::mail {

// Header lines in their order: name and unfolded value (undecoded encoded
// words left as they are, 8-bit text converted to UTF-8).
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The value of the first header `name` (case ignored), "" when missing.
std::string headerValue(const HeaderList& headers, std::string_view name);

struct MailPart {
    HeaderList headers;
    // Transfer-decoded text of a text part, converted to UTF-8 ("" for other parts).
    std::string text;
    // File name the mail gives the part (parameters and encoded words
    // decoded), "" when none.
    std::string fileName;
    // Path of the stored attachment file, "" when not stored.
    std::string storedFile;
    // True for a part that is an attachment rather than message text.
    bool attachment = false;

    std::string header(std::string_view name) const { return headerValue(headers, name); }
    // Lower-case media type and subtype ("text/plain").
    std::string mediaType;
};

// The header of a message read without the MIME parser: enough to tell
// which mail it is (sender, date, message id) and what it is about.
struct MailHeader {
    HeaderList headers;     // as MailMessage::headers()
    std::string rawHeader;  // as MailMessage::rawHeader()
    std::string from;       // as MailMessage::from()
    std::string subject;    // as MailMessage::subject()
    std::vector<std::string> to;
    std::string header(std::string_view name) const { return headerValue(headers, name); }
};

// Reads the header block of a message (or of a header alone, as TOP gives
// it); the same values MailMessage::parse gives for it.
MailHeader readMailHeader(std::string_view bytes);

// Where the attachments of a parsed message go.
class AttachmentSink {
  public:
    virtual ~AttachmentSink() = default;
    // Keeps the bytes of one attachment the mail names `name` (possibly
    // empty or hostile) and returns the path of the stored file. Throws
    // orvx::Error kErrLocalFile when it cannot.
    virtual std::string store(const std::string& name, const std::string& bytes) = 0;
    // Takes back a file store() gave, when the message fails after it.
    virtual void unstore(const std::string& path) = 0;
};

class MailMessage {
  public:
    MailMessage() = default;

    // Parses a message. With `attachmentDirectory` not empty every attachment
    // is stored there. Throws Error kErrMessageUnreadable when the bytes
    // are not a message, kErrLocalFile when an attachment cannot be written
    // (files already written for this message are removed again).
    static MailMessage parse(std::string_view bytes, const std::string& attachmentDirectory = "");
    // The same with every attachment given to `sink` (none kept when null).
    static MailMessage parse(std::string_view bytes, AttachmentSink* sink);
    // Reads and parses a message file.
    static MailMessage load(const std::string& path, const std::string& attachmentDirectory = "");

    // Sender and subject with encoded words and 8-bit text decoded.
    const std::string& from() const { return from_; }
    const std::string& subject() const { return subject_; }
    // The recipients of all To fields, one address per entry, decoded.
    const std::vector<std::string>& to() const { return to_; }
    // Value of the first header `name` of the message ("Date", "Message-ID",
    // "MIME-Version", "Received" gives the topmost, "Content-Type",
    // "Content-Disposition"); "" when missing.
    std::string header(std::string_view name) const { return headerValue(headers_, name); }
    const HeaderList& headers() const { return headers_; }
    // The header block as it came, with CR LF line ends, 8-bit text in UTF-8.
    const std::string& rawHeader() const { return rawHeader_; }
    // The message text: the decoded body of a single-part message; for a
    // multipart message the first text/plain leaf, else the last text/html
    // leaf, else "".
    const std::string& text() const { return text_; }
    // The leaf parts of a multipart message, depth first (empty for a
    // single-part message).
    const std::vector<MailPart>& parts() const { return parts_; }
    // Number of attachment parts.
    long attachmentCount() const;
    // The files written for this message's attachments.
    std::vector<std::string> storedFiles() const;
    // What could not be read of an otherwise readable message (an
    // attachment whose uuencoded block is broken: that part is not stored).
    const std::vector<std::string>& problems() const { return problems_; }

  private:
    friend class MessageReader;
    std::string from_;
    std::string subject_;
    std::vector<std::string> to_;
    HeaderList headers_;
    std::string rawHeader_;
    std::string text_;
    std::vector<MailPart> parts_;
    std::vector<std::string> problems_;
    bool multipart_ = false;
};

// A name from a mail without the characters no name keeps: C0 and C1
// control characters (TAB too), DEL and bytes that are no UTF-8. The name a
// stored attachment file gets and the name the attachment is listed under
// are both cleaned so, so the two read alike.
std::string withoutControlCharacters(std::string_view name);

// A file name from a mail reduced to a safe base name: no folder parts, no
// separators, no control characters, no "..", no leading dot, at most 200
// bytes; "" when nothing usable is left. A ";" (the separator of attachment
// lists) becomes the full-width "；".
std::string safeAttachmentName(std::string_view name);

// The name of the n-th file stored under a safe base name: the base name
// itself for 0, else the stem, "(n)" and the extension ("a.txt", "a(1).txt",
// "a(2).txt", ...).
std::string numberedFileName(std::string_view baseName, long n);

}  // namespace orvx::platform::mail
