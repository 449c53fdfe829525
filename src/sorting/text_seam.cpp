// Interim forms of the text services, until the Japanese text layer offers
// them; each is replaced by a call into that layer.
#include "sorting/text_seam.h"

#include "core/text.h"
#include "platform/jcode/utf8.h"

namespace orvx::sorting::seam {

// Each code point from U+FF01 to U+FF5E moves down by 0xFEE0 to its ASCII form, so full-width '１'
// (U+FF11) becomes '1' (U+0031), and U+3000 becomes a plain space; every other code point is
// written back unchanged.
std::string narrow(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = jcode::nextCodePoint(text, pos);
        if (cp >= 0xFF01 && cp <= 0xFF5E)
            cp -= 0xFEE0;
        else if (cp == 0x3000)
            cp = U' ';
        jcode::appendUtf8(out, cp);
    }
    return out;
}

std::string displayName(std::string_view a) {
    std::size_t lt = a.find('<');
    // The angle form applies only when the field ends with '>'; otherwise the parenthesis form is
    // tried.
    if (lt != std::string_view::npos && !a.empty() && a.back() == '>') {
        if (lt > 0) {
            std::string name = core::trimBlanks(a.substr(0, lt));
            // Quotes are stripped only from a name longer than two bytes.
            if (name.size() > 2 && ((name.front() == '"' && name.back() == '"') ||
                                    (name.front() == '\'' && name.back() == '\'')))
                name = name.substr(1, name.size() - 2);
            return name;
        }
        // The field starts with '<': a bracketed address such as "<a@b>" loses its brackets, but
        // "<>" is returned whole.
        if (jcode::codePointCount(a) > 2) return std::string(a.substr(1, a.size() - 2));
        return std::string(a);
    }
    std::size_t lp = a.find('(');
    // "a@b (山田)" gives the text between the first '(' and the final ')': "山田".
    if (lp != std::string_view::npos && !a.empty() && a.back() == ')')
        return std::string(a.substr(lp + 1, a.size() - 1 - (lp + 1)));
    return std::string(a);
}

std::string mailAddress(std::string_view a) {
    std::size_t lt = a.find('<');
    if (lt != std::string_view::npos) {
        // An unclosed '<' gives the whole field back.
        std::size_t gt = a.find('>', lt + 1);
        if (gt == std::string_view::npos) return std::string(a);
        return std::string(a.substr(lt + 1, gt - lt - 1));
    }
    std::size_t lp = a.find('(');
    // "a@b (山田)" gives "a@b", with blanks trimmed.
    if (lp != std::string_view::npos) return core::trimBlanks(a.substr(0, lp));
    return std::string(a);
}

}  // namespace orvx::sorting::seam
