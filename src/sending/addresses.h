#pragma once
// Address lists of the To, Cc, Bcc and Reply-To headers of prepared mails:
// entries separated by ",", each a bare address, "name <address>" or
// "address (name)".
#include <string>
#include <string_view>
#include <vector>

namespace orvx::sending {

// The entries of a list, split at commas outside double quotes and angle
// brackets, without their outer blanks; empty entries are left out.
std::vector<std::string> splitAddressList(std::string_view list);

// True when the text is an address list: no control character anywhere
// (CR, LF and TAB included), at least one entry, and every entry names one
// address with a local part, "@" and a domain, holding no blank, angle
// bracket, comma or control character.
bool isAddressList(std::string_view list);

// The bare addresses of a list (F_GetMailAddress of each entry).
std::vector<std::string> bareAddresses(std::string_view list);

}  // namespace orvx::sending
