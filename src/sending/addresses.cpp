/*
 * Splits and checks comma-separated mail address lists. splitAddressList cuts the text at commas
 * outside quotes and angle brackets. isAddressList runs isBareAddress on each entry, testing the
 * part inside the last angle brackets or, without brackets, the address that
 * jcode::F_GetMailAddress extracts. bareAddresses returns those extracted addresses.
 */
#include "sending/addresses.h"

#include "base/text.h"
#include "platform/jcode/mime_text.h"

namespace orvx::sending {

namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool isBareAddress(std::string_view a) {
    const std::size_t at = a.rfind('@');
    // Requires at least one character on each side of the last @: "a@b" passes, "@b" and "a@"
    // fail, and "a@b@c" also passes.
    if (at == std::string_view::npos || at == 0 || at + 1 == a.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(a[i]);
        if (isControl(c) || c == ' ' || c == '<' || c == '>' || c == ',') return false;
        // The ideographic space is a blank too.
        if (a.substr(i, 3) == "\xE3\x80\x80") return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> splitAddressList(std::string_view list) {
    std::vector<std::string> out;
    std::string current;
    bool quoted = false, angle = false;
    auto flush = [&] {
        std::string entry = trimBlanks(current);
        if (!entry.empty()) out.push_back(std::move(entry));
        current.clear();
    };
    for (char c : list) {
        // Quotes toggle only outside angle brackets, and an unclosed quote keeps every later comma
        // from splitting; "\"A, B\" <a@x>, c@y" gives two entries.
        if (c == '"' && !angle) quoted = !quoted;
        if (c == '<' && !quoted) angle = true;
        if (c == '>' && !quoted) angle = false;
        // The comma itself is dropped; entries that are empty after trimming, as from ",,", are
        // left out.
        if (c == ',' && !quoted && !angle) {
            flush();
            continue;
        }
        current += c;
    }
    flush();
    return out;
}

bool isAddressList(std::string_view list) {
    // Any control character anywhere, such as a tab or a line break, rejects the whole list.
    for (char c : list)
        if (isControl(static_cast<unsigned char>(c))) return false;
    const std::vector<std::string> entries = splitAddressList(list);
    // A list that is empty, or holds only blanks, is not valid.
    if (entries.empty()) return false;
    for (const std::string& e : entries) {
        const std::size_t open = e.rfind('<');
        if (open != std::string::npos) {
            // "name <address>": the address closes the entry.
            if (e.back() != '>' || e.find('>') != e.size() - 1) return false;
            // The address is the text between the last '<' and the final '>'.
            if (!isBareAddress(std::string_view(e).substr(open + 1, e.size() - open - 2)))
                return false;
            continue;
        }
        if (!isBareAddress(jcode::F_GetMailAddress(e))) return false;
    }
    return true;
}

std::vector<std::string> bareAddresses(std::string_view list) {
    std::vector<std::string> out;
    for (const std::string& e : splitAddressList(list)) {
        std::string a = trimBlanks(jcode::F_GetMailAddress(e));
        // Entries whose extracted address is blank are dropped.
        if (!a.empty()) out.push_back(std::move(a));
    }
    return out;
}

}  // namespace orvx::sending
