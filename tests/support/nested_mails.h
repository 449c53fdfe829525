#pragma once
// Mails whose parts nest as deep as asked, the way hostile senders build
// them to exhaust a reader's stack.
#include <string>

namespace orvx::test {

// `levels` enclosed messages (message/rfc822), one inside the other, around
// a small text mail.
std::string nestedEnclosedMessages(int levels);
// `levels` multiparts, one inside the other, around a text part.
std::string nestedMultiparts(int levels);
// `levels` multiparts whose part is an enclosed message (2 × levels deep).
std::string nestedMultipartsOfMessages(int levels);

}  // namespace orvx::test
