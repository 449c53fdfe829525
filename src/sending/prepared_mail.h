#pragma once
// One prepared merge mail as a MIME message file of the send folder: the
// headers (RFC 2047 words in ISO-2022-JP), the text in ISO-2022-JP 7bit,
// and, for a template with attachments, a multipart/mixed message whose
// further parts carry the files in Base64. Read back by the send list's
// preview, the mail editor and the SMTP session.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "platform/mail/mail_message.h"
#include "sending/data_source.h"
#include "sending/template_record.h"

namespace orvx::sending {

// The Message-ID of prepared mails: "<" local time as YYYYMMDDhhnnss "."
// milliseconds, a repeat counter when the stamp equals the previous one
// (0 for the second id of that millisecond, 1 for the third, ...),
// ".Orvelle4@", the sender address with "@" turned into "-", ">". The
// previous stamp and the counter live as long as the maker (the merge-send
// window, or the runner's whole run).
class MessageIdMaker {
  public:
    // Also replaces the "@" characters in `address`, as callers expect.
    std::string F_MakeMessageId(std::string& address, Clock::time_point now);

  private:
    std::string lastStamp_;
    std::int64_t counter_ = 0;
};

// The From text: with a sender name `"name" <address>` (single quotes when
// the name holds a double quote), else the address as stored.
std::string fromText(std::string_view name, std::string_view address);

// The content of one prepared mail. Texts are UTF-8.
struct MailDraft {
    std::string to;
    std::string subject;
    std::string body;
    // Attachment files, in order (names come from the file names).
    std::vector<std::string> attachments;
};

// The message as it is stored. Headers: To, From, Subject, Date, X-Mailer,
// Message-ID, Reply-To/Cc/Bcc when the template sets them, MIME-Version and
// the content headers; the Bcc header stands on one line. The message is
// multipart/mixed when the template's ATTACH_FILE is not empty (even for a
// mail without attachment files). Raises orvx::Error 32008 for a To, Cc,
// Bcc or Reply-To that is no address list (an empty To is allowed: the
// session counts it as not sent), 32010 for an attachment file that cannot
// be read.
std::string composeMessage(const TemplateRecord& t, const MailDraft& mail,
                           const std::string& xMailer, const std::string& messageId,
                           Clock::time_point date);

// The attachment files of one mail from its attachment list: an element
// that is a path stands for itself; a merge field of a template whose list
// is made of merge fields stands for the file its value names beside the
// source (attachmentFromValue), read from `record`. Empty elements and
// empty values add nothing. Raises orvx::Error 32009 for a value that names
// a path.
std::vector<std::string> S_AddAttachments(const TemplateRecord& t,
                                          const std::vector<std::string>& list,
                                          const MergeRecord* record);

// Builds one message and writes it to `path` (mode 0600). Raises
// orvx::Error (32007 when the file cannot be written; the messages of
// composeMessage); a file is never left half-written.
void S_MakeMimeMessage(const std::string& path, const TemplateRecord& t, const MailDraft& mail,
                       const std::string& xMailer, MessageIdMaker& ids, Clock& clock);

// The attachment names of a loaded prepared mail in part order: the
// "filename=" of a part's Content-Disposition, or with none the "name=" of
// a Content-Type of "application/mac-binhex"; encoded words decoded, one
// pair of enclosing quotes removed, "" where the header has no name. False
// (names untouched) when the message has no attachment.
bool F_GetMailAttachNames(const platform::mail::MailMessage& message,
                          std::vector<std::string>& names);

// Removes the whole Bcc field (with its continuation lines) from the header
// section of a message text; the body is never touched.
void S_RemoveBccLine(std::string& text);

}  // namespace orvx::sending
