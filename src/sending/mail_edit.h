#pragma once
// One prepared mail as the send list's preview and the mail editor see it,
// and the editor's save: the message built anew from the edited fields and
// the mail's line of the attachment list file ("sratc.ovc") replaced.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "sending/prepared_mail.h"

namespace orvx::sending {

// The header texts (encoded words decoded), the text and the attachment
// names of a prepared mail file.
struct PreparedMailView {
    std::string from, to, cc, bcc, replyTo, subject;
    std::string body;                      // the text part of a message with parts, else its text
    std::vector<std::string> attachNames;  // in part order; empty without attachments
};

// Reads a prepared mail file. Raises orvx::Error 32011 when it is missing or
// is no message.
PreparedMailView readPreparedMail(const std::string& path);

// The attachment names of the preview: each name followed by "; ".
std::string attachNamesText(const std::vector<std::string>& names);

// F_ReadAttachLine: the attachment text of the mail file `mailPath` in the
// attachment list file: the text after the first TAB of the line that
// starts with the mail's file name and a TAB. "" when there is no such line
// or the file cannot be read.
std::string F_ReadAttachLine(const std::string& attachFile, const std::string& mailPath);

// What the mail editor holds. Each address field is a whole header value
// (one or more addresses).
struct MailEdit {
    std::string from, to, cc, bcc, replyTo, subject, body;
    std::string attach;  // the attachment list: paths, each followed by ";"

    friend bool operator==(const MailEdit&, const MailEdit&) = default;
};

// The fields of the editor that its checks name.
enum class MailEditField { From, To, Subject, Attach };

// A refused save: the message to show and the field to go back to.
struct MailEditRefusal {
    std::string message;
    MailEditField field = MailEditField::From;
};

// The checks of a save, in order: sender, recipient and subject given; an
// attachment list whose first entry is not empty and whose entries name
// existing files. `attachments` receives the list's files.
std::optional<MailEditRefusal> checkMailEdit(const MailEdit& edit,
                                             std::vector<std::string>& attachments);

// S_RebuildMail: writes the prepared mail `mailPath` anew from the edited
// fields (a new Message-ID; multipart with the files when the attachment
// list is not empty) and puts the mail's line into the attachment list file
// `attachFile`. The send folder is locked meanwhile. Nothing is half
// written: each file is replaced through a temporary file. Raises
// orvx::Error (32008 for an address field that is no address list, 32010
// for an attachment that cannot be read, 32005 while a build or send holds
// the folder, 32007 for a file that cannot be written).
void S_RebuildMail(const std::string& mailPath, const std::string& attachFile, const MailEdit& edit,
                   const std::vector<std::string>& attachments, bool htmlMail,
                   const std::string& xMailer, MessageIdMaker& ids, Clock& clock);

// The mail's line in the attachment list file: the line of the mail file
// `mailName` ("sr_3.ovb") replaced by `mailName` TAB `attachText`, or
// appended when there is none and the text is not empty; a missing file is
// created only for a text that is not empty. The file is replaced through a
// temporary file.
void replaceAttachLine(const std::string& attachFile, const std::string& mailName,
                       const std::string& attachText);

}  // namespace orvx::sending
