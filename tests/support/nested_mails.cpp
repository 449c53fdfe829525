/*
 * Builds deeply nested test mails by repeating one opening per level and then appending a single
 * small body; no closing boundary lines are written.
 */
#include "support/nested_mails.h"

namespace orvx::test {

namespace {

std::string multipartOpening(int k) {
    // Boundaries b0, b1 and so on differ per level, so each delimiter belongs to one multipart.
    const std::string b = "b" + std::to_string(k);
    return "Content-Type: multipart/mixed; boundary=" + b + "\r\n\r\n--" + b + "\r\n";
}

}  // namespace

std::string nestedEnclosedMessages(int levels) {
    std::string m;
    for (int k = 0; k < levels; ++k) m += "Content-Type: message/rfc822\r\n\r\n";
    return m + "Subject: inner\r\n\r\nbody\r\n";
}

std::string nestedMultiparts(int levels) {
    std::string m;
    for (int k = 0; k < levels; ++k) m += multipartOpening(k);
    return m + "\r\nbody\r\n";
}

std::string nestedMultipartsOfMessages(int levels) {
    std::string m;
    for (int k = 0; k < levels; ++k)
        m += multipartOpening(k) + "Content-Type: message/rfc822\r\n\r\n";
    return m + "Subject: inner\r\n\r\nbody\r\n";
}

}  // namespace orvx::test
