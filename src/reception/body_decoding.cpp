/*
 * Chooses the stored body of a received mail and builds its attachment list. selectBody prefers a
 * text part of a MIME message and otherwise passes the text to uuBody. uuBody keeps the text
 * before the first uuencoded block and rebuilds each block with F_NormalizeUuBlock, whose line
 * lengths come from F_RoundUp. F_GetAttachNames appends stored-path/display-name pairs that
 * splitAttachList later reads back two elements at a time, so no element may keep a ";".
 */
#include "reception/body_decoding.h"

#include <cmath>
#include <cstdio>

#include "base/text.h"
#include "platform/jcode/jcode.h"
#include "platform/mail/mail_message.h"

namespace orvx::reception {

namespace {

bool contains(std::string_view text, std::string_view what) {
    return text.find(what) != std::string_view::npos;
}

std::string noSemicolons(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == ';')
            out += "；";
        else
            out += c;
    }
    return out;
}

}  // namespace

// A text/plain match returns at once, while each text/html match overwrites result. So the last
// html part wins only when no plain part exists.
std::string F_PickTextPart(const std::vector<MailPart>& parts) {
    std::string result;
    for (const auto& part : parts) {
        if (part.attachment) continue;
        const std::string type =
            part.contentType.empty() ? part.mediaType : orvx::asciiLower(part.contentType);
        if (contains(type, "text/html")) result = part.text;
        if (contains(type, "text/plain")) return part.text;
    }
    return result;
}

// The digit tested is the last digit of the "%.7g" text of value*10. For example, 2.3333333 prints
// as "23.33333", whose last digit is 3, so 2 becomes 3. 3.6666667 prints as "36.66667", whose last
// digit is 7, so it stays at nearbyint's 4.
std::int32_t F_RoundUp(float value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(value * 10.0f));
    const std::string text = buf;
    // The last digit of the decimal text (before any exponent).
    char last = '0';
    for (char c : text) {
        if (c == 'e' || c == 'E') break;
        if (c >= '0' && c <= '9') last = c;
    }
    auto rounded = static_cast<std::int32_t>(std::nearbyint(static_cast<double>(value)));
    if (last >= '1' && last <= '4') ++rounded;
    return rounded;
}

// Only lines ending in CR LF are read, so trailing text without one is dropped. A "begin" line
// replaces everything gathered so far.
std::string F_NormalizeUuBlock(std::string_view text) {
    std::string result;
    std::size_t pos = 0;
    for (;;) {
        const auto eol = text.find("\r\n", pos);
        if (eol == std::string_view::npos) break;
        const std::string_view line = text.substr(pos, eol - pos);
        pos = eol + 2;
        if (line.empty()) break;
        if (orvx::asciiLower(line.substr(0, 5)) == "begin") {
            result.assign(line);
            result += "\r\n";
        } else if (line.front() == '`') {
            result += "`\r\n";
        } else if (orvx::equalsNoCase(line, "end")) {
            result += "end\r\n";
        } else {
            // The first character announces the byte count. For example, 'M' is 77, minus 32 gives
            // 45, and F_RoundUp(4/3*45+1) gives 61.
            const int announced = static_cast<unsigned char>(line.front()) - ' ';
            const std::int32_t expected =
                F_RoundUp(4.0f / 3.0f * static_cast<float>(announced) + 1);
            const auto len = static_cast<std::int64_t>(line.size());
            // A first character below space gives a negative count, and that line is skipped.
            if (expected < 0) continue;
            if (len == expected) {
                result.append(line);
                result += "\r\n";
            } else if (len > expected) {
                // When a "`" sits where the line should end, the line is kept whole. Otherwise the
                // first expected characters form one line, two characters are skipped where the
                // break was lost, and the rest follows as its own line.
                if (line[static_cast<std::size_t>(expected)] == '`') {
                    result.append(line);
                    result += "\r\n";
                } else {
                    result.append(line.substr(0, static_cast<std::size_t>(expected)));
                    result += "\r\n";
                    if (static_cast<std::size_t>(expected) + 2 < line.size()) {
                        result.append(line.substr(static_cast<std::size_t>(expected) + 2));
                    }
                    result += "\r\n";
                }
            }
        }
    }
    return result;
}

std::string uuBody(std::string_view text) {
    std::string body(text);
    bool first = true;
    std::size_t from = 0;
    for (;;) {
        const auto hit = text.find("begin ", from);
        if (hit == std::string_view::npos) break;
        const std::size_t m = hit + 6;
        // The check also makes sure text[m+3] lies inside the text before it is read.
        bool counts = m + 4 <= text.size();
        for (std::size_t k = m; counts && k < m + 3; ++k)
            if (text[k] < '0' || text[k] > '9') counts = false;
        if (counts && text[m + 3] != ' ') counts = false;
        if (counts && text.find("`\r\nend\r\n", hit) == std::string_view::npos) counts = false;
        // The first "begin " that fails the pattern ends the scan, even if a valid block follows
        // it.
        if (!counts) break;
        if (first) {
            body.assign(text.substr(0, hit));
            first = false;
        }
        body += F_NormalizeUuBlock(text.substr(hit));
        from = hit + 1;
    }
    return body;
}

// An empty MIME body is sent to uuBody only when the top type is application/octet-stream with
// parameters. For example, "application/octet-stream; name=x" goes there, but the same type
// without ";" returns "".
std::string selectBody(const MessageBody& message) {
    if (message.mime) {
        std::string body =
            message.parts.empty() ? message.messageText : F_PickTextPart(message.parts);
        if (!body.empty()) return body;
        const std::string& type = message.contentType;
        const auto semi = type.find(';');
        if (!(type.size() > 1 && semi != std::string::npos && semi >= 1 &&
              orvx::equalsNoCase(type.substr(0, semi), "application/octet-stream")))
            return body;
    }
    return uuBody(message.messageText);
}

// The name is everything after the key up to the end of the value. For example, `attachment;
// filename="a.txt"` gives a.txt once the enclosing quotes are removed.
bool F_GetAttachNames(const std::vector<MailPart>& parts, std::vector<std::string>& list) {
    bool found = false;
    for (const auto& part : parts) {
        if (part.storedPath.empty()) continue;
        std::string value;
        std::string key;
        if (!part.contentDisposition.empty()) {
            value = part.contentDisposition;
            key = "filename=";
        } else if (contains(part.contentType, "application/mac-binhex")) {
            value = part.contentType;
            key = "name=";
        }
        std::string name;
        if (!key.empty()) {
            const auto at = value.find(key);
            if (at != std::string::npos) {
                name = value.substr(at + key.size());
                if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
                    name = name.substr(1, name.size() - 2);
            }
        }
        // Encoded words and raw ISO-2022-JP are decoded alike.
        if (name.find("=?") != std::string::npos || name.find('\x1b') != std::string::npos)
            name = jcode::mimeHeaderDecode(name);
        if (name.empty()) name = part.fileName;
        // The stored path is pushed before the name, because readers pair the elements in that
        // order.
        list.push_back(noSemicolons(part.storedPath));
        // Listed under the name its file was given, cleaned by the same rule.
        list.push_back(noSemicolons(platform::mail::withoutControlCharacters(name)));
        found = true;
    }
    return found;
}

}  // namespace orvx::reception
