#pragma once
// The shop order mails kept as fixtures in tests/sorting/fixtures (Rakuten,
// UniKart, Yahoo): their subject and their body with CR LF line breaks.
#include <string>

namespace orvx::test {

struct FixtureMail {
    std::string subject, body;
};

// `name` is the file name inside tests/sorting/fixtures.
FixtureMail fixtureMail(const std::string& name);

}  // namespace orvx::test
