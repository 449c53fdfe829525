/*
 * Turns form data, URL-encoded text and mail address fields into UTF-8 and splits addresses into
 * their parts. Form data has its soft breaks and escapes undone. It is then read as ISO-2022-JP
 * stretches when it holds ESC bytes, or otherwise handed to F_DecodeUrl. F_DecodeUrl gathers
 * percent escapes, ASCII and re-encoded characters into one run of code page 932 bytes and decodes
 * that run. The address helpers handle the "Name <addr>" and "addr (Name)" forms.
 * F_ConvertJapanese detects the code once and converts.
 */
#include "platform/jcode/mime_text.h"

#include "base/text.h"
#include "platform/jcode/jcode.h"
#include "base/utf8.h"

namespace orvx::jcode {
namespace {

// Replaces every `from` by `to` in one pass from left to right; the search
// goes on after the inserted text, so it is never replaced twice. Returns
// the number of replacements.
int replaceOnce(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    int count = 0;
    std::size_t pos = 0;
    for (std::size_t hit = text.find(from); hit != std::string::npos; hit = text.find(from, pos)) {
        out.append(text, pos, hit - pos);
        out += to;
        pos = hit + from.size();
        ++count;
    }
    out.append(text, pos, std::string::npos);
    text.swap(out);
    return count;
}

// Reads the 7-bit stretches of a text as ISO-2022-JP; characters outside
// ASCII (already decoded text) stay as they are.
std::string jisStretchesToUtf8(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80) ++end;
        out += jcode::jisToUtf8(text.substr(start, end - start));
        start = end;
        while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80) ++end;
        out += jcode::sanitizeUtf8(text.substr(start, end - start));
        start = end;
    }
    return out;
}

int hexDigit(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    return -1;
}

}  // namespace

std::string F_DecodeFormData(std::string_view text) {
    std::string s(text);
    // Soft line breaks go first, so an escape split across two lines ("=1=\r\nB") is whole again
    // before "=1B" is looked for.
    replaceOnce(s, "=\r\n", "");
    replaceOnce(s, "=3D", "=");
    // When an ESC byte is present, percent escapes are not decoded and only the 7-bit stretches go
    // through jisToUtf8.
    const bool hasEscapes = replaceOnce(s, "=1B", "\x1B") > 0;
    // Fields separated by "&" come out one per line.
    replaceOnce(s, "&", "\r\n");
    replaceOnce(s, "+", " ");
    if (hasEscapes) return jisStretchesToUtf8(s);
    return F_DecodeUrl(s);
}

std::string F_DecodeUrl(std::string_view text) {
    std::string out;
    std::string bytes;  // pending code page 932 bytes
    auto flush = [&] {
        if (!bytes.empty()) out += jcode::cp932ToUtf8(bytes);
        bytes.clear();
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t at = pos;
        const char32_t cp = orvx::nextCodePoint(text, pos);
        // The two characters after '%' form the escape: "%41" gives 4 * 16 + 1 = 65, the byte 'A'.
        // With fewer than two characters left, the '%' stays literal and the next character is
        // read on its own.
        if (cp == '%') {
            std::size_t p1 = pos;
            if (p1 < text.size()) {
                const char32_t c1 = orvx::nextCodePoint(text, p1);
                std::size_t p2 = p1;
                if (p2 < text.size()) {
                    const char32_t c2 = orvx::nextCodePoint(text, p2);
                    int value = 0;
                    if (hexDigit(c1) >= 0) {
                        value = hexDigit(c1);
                        if (hexDigit(c2) >= 0) value = value * 16 + hexDigit(c2);
                    }
                    bytes += static_cast<char>(value);
                    pos = p2;
                    continue;
                }
            }
            bytes += '%';
            continue;
        }
        // ASCII joins the pending bytes, so an escaped lead byte followed by a literal trail byte
        // such as '@' (0x40) decodes as one pair.
        if (cp < 0x80) {
            bytes += static_cast<char>(cp);
            continue;
        }
        // A character that is already decoded is re-encoded to code page 932 and joins the run, so
        // mixed escaped and literal text decodes in one pass.
        const std::string_view original = text.substr(at, pos - at);
        const std::string sjis = jcode::utf8ToCp932(original);
        if (sjis != "?" && cp != orvx::kInvalid) {
            bytes += sjis;
        } else {
            // Not representable in code page 932: keep the character itself.
            flush();
            out += cp == orvx::kInvalid ? std::string("\xEF\xBF\xBD") : std::string(original);
        }
    }
    flush();
    return out;
}

std::string F_GetDisplayName(std::string_view address) {
    const std::size_t lt = address.find('<');
    if (lt != std::string_view::npos && !address.empty() && address.back() == '>') {
        // For "Name <addr>", the text before '<' is trimmed, and a quoted name longer than two
        // code points loses its quotes: "\"Bob\" <b@x>" gives Bob.
        if (lt >= 1) {
            std::string name = orvx::trimBlanks(address.substr(0, lt));
            if (orvx::codePointCount(name) > 2 && ((name.front() == '"' && name.back() == '"') ||
                                                    (name.front() == '\'' && name.back() == '\'')))
                name = name.substr(1, name.size() - 2);
            return name;
        }
        // A bare "<addr>" loses its brackets; two code points or fewer ("<>") come back unchanged.
        if (orvx::codePointCount(address) > 2)
            return std::string(address.substr(1, address.size() - 2));
        return std::string(address);
    }
    const std::size_t lp = address.find('(');
    if (lp != std::string_view::npos && !address.empty() && address.back() == ')') {
        // For "addr (Name)", the name is the text between the first '(' and the final ')'; "a()"
        // gives an empty name.
        if (lp + 1 >= address.size() - 1) return "";
        return std::string(address.substr(lp + 1, address.size() - 1 - (lp + 1)));
    }
    return std::string(address);
}

std::string F_GetMailAddress(std::string_view address) {
    const std::size_t lt = address.find('<');
    if (lt != std::string_view::npos) {
        const std::size_t gt = address.find('>', lt + 1);
        // An unclosed '<' returns the input unchanged.
        if (gt == std::string_view::npos) return std::string(address);
        return std::string(address.substr(lt + 1, gt - lt - 1));
    }
    const std::size_t lp = address.find('(');
    // Without brackets, a parenthesized comment is dropped: "a@b (Bob)" gives "a@b".
    if (lp != std::string_view::npos) return orvx::trimBlanks(address.substr(0, lp));
    return std::string(address);
}

std::string F_ConvertJapanese(std::string_view text) {
    if (text.empty()) return "";
    std::string result;
    bool found = false;
    // The code is detected once; the codes are then tried in their order.
    const jcode::Code detected = jcode::detect(text);
    // JIS comes first and also takes KanaMode text, so SO/SI text is decoded by the ISO-2022-JP
    // converter.
    for (const jcode::Code code : {jcode::Code::JIS, jcode::Code::SJIS, jcode::Code::KanaMode,
                                   jcode::Code::EUC, jcode::Code::UTF8}) {
        if (detected == code || (code == jcode::Code::JIS && detected == jcode::Code::KanaMode)) {
            result = jcode::toUtf8(text, code);
            found = true;
            break;
        }
    }
    if (!found) {
        // Plain ASCII stays as it is; bytes that fit no code are read as code
        // page 932 with replacements, so no invalid text enters the store.
        result = detected == jcode::Code::Ascii ? std::string(text) : jcode::autoToUtf8(text);
    }
    // Only one trailing NUL character is dropped.
    if (!result.empty() && result.back() == '\0') result.pop_back();
    return result;
}

std::string F_StripByWayOf(std::string_view text) {
    // The match is case-sensitive; the text from "(by way of" on is cut and the rest is trimmed.
    const std::size_t at = text.find("(by way of");
    if (at == std::string_view::npos) return std::string(text);
    return orvx::trimBlanks(text.substr(0, at));
}

}  // namespace orvx::jcode
