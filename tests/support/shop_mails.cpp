/*
 * Loads a stored mail from the source tree and splits it at the first blank line. It takes the
 * value of the Subject header and returns the body with every line break rewritten as CR LF.
 */
#include "support/shop_mails.h"

#include <fstream>
#include <sstream>

namespace orvx::test {

FixtureMail fixtureMail(const std::string& name) {
    std::ifstream in(std::string(ORVX_SOURCE_DIR) + "/tests/sorting/fixtures/" + name,
                     std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text;
    // CRs are dropped first, so files saved with either line ending give the same result and the
    // split only needs to look for LF LF.
    for (char c : ss.str())
        if (c != '\r') text += c;
    FixtureMail m;
    const std::size_t split = text.find("\n\n");
    std::istringstream head(text.substr(0, split));
    for (std::string line; std::getline(head, line);)
        if (line.starts_with("Subject: ")) m.subject = line.substr(9);
    for (char c : text.substr(split + 2)) {
        if (c == '\n') m.body += '\r';
        m.body += c;
    }
    return m;
}

}  // namespace orvx::test
