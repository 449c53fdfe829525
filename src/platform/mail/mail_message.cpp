#include "platform/mail/mail_message.h"

#include "platform/mail/mail_error.h"

namespace orvx::platform::mail {

MailMessage MailMessage::parse(std::string_view, const std::string&) {
    throw MailError(kErrMessageUnreadable, describeError(kErrMessageUnreadable));
}
MailMessage MailMessage::load(const std::string&, const std::string&) {
    throw MailError(kErrMessageUnreadable, describeError(kErrMessageUnreadable));
}
std::string headerValue(const HeaderList& headers, std::string_view name) {
    (void)headers;
    (void)name;
    return "";
}
long MailMessage::attachmentCount() const { return 0; }
std::vector<std::string> MailMessage::storedFiles() const { return {}; }
std::string safeAttachmentName(std::string_view) { return ""; }

}  // namespace orvx::platform::mail
