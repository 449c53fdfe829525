#include "platform/mail/mime_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "base/text.h"
#include "platform/jcode/jcode.h"

namespace orvx::platform::mail::mime {

namespace {

bool isLwsp(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isCtrl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

// A character of a media type or subtype token.
bool isTypeChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7F && !std::strchr("()<>@,;:\\\"/[]?=", c);
}

// Skips blanks, line breaks and (nested) comments.
void skipCfws(std::string_view s, std::size_t& p) {
    while (p < s.size()) {
        if (isLwsp(s[p])) {
            ++p;
        } else if (s[p] == '(') {
            int depth = 0;
            while (p < s.size()) {
                if (s[p] == '\\' && p + 1 < s.size()) {
                    p += 2;
                    continue;
                }
                if (s[p] == '(') ++depth;
                if (s[p] == ')' && --depth == 0) {
                    ++p;
                    break;
                }
                ++p;
            }
        } else {
            break;
        }
    }
}

// "type/subtype" at the start of a Content-Type value; false when there is
// none (an empty type before the slash counts, an empty subtype does not).
bool parseMediaType(std::string_view value, std::string& type, std::string& subtype) {
    std::size_t p = 0;
    skipCfws(value, p);
    const std::size_t typeStart = p;
    while (p < value.size() && isTypeChar(value[p])) ++p;
    const std::size_t typeEnd = p;
    skipCfws(value, p);
    if (p >= value.size() || value[p] != '/') return false;
    ++p;
    skipCfws(value, p);
    const std::size_t subStart = p;
    while (p < value.size() && isTypeChar(value[p])) ++p;
    if (p == subStart) return false;
    type = orvx::asciiLower(value.substr(typeStart, typeEnd - typeStart));
    subtype = orvx::asciiLower(value.substr(subStart, p - subStart));
    return true;
}

// Header lines as they stand in the message: name and value, the value from
// after the colon to the end of its last continuation line.
using RawHeaders = std::vector<std::pair<std::string_view, std::string_view>>;

std::string_view lastHeader(const RawHeaders& headers, std::string_view name) {
    for (auto it = headers.rbegin(); it != headers.rend(); ++it) {
        if (orvx::equalsNoCase(it->first, name)) return it->second;
    }
    return {};
}

bool hasHeader(const RawHeaders& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return orvx::equalsNoCase(h.first, name); });
}

enum class Found { kEos, kBoundary, kEnd };

// What the header lines of a part say about its type.
struct PartType {
    std::string mediaType;
    bool multipart = false;
    bool message = false;
    Encoding encoding = Encoding::kDefault;
};

// A header value with its line breaks taken out, when it holds a CR that
// ends no line (the type a part is read as comes from the value as it
// stands, the media type it reports from the value without them).
std::string_view withoutLoneCr(std::string_view value, std::string& buffer) {
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\r' && (i + 1 == value.size() || value[i + 1] != '\n')) {
            buffer = unfold(value);
            return buffer;
        }
    }
    return value;
}

PartType partType(const RawHeaders& headers, bool inDigest) {
    PartType out;
    std::string buffer;
    out.encoding =
        encodingOf(withoutLoneCr(lastHeader(headers, "Content-Transfer-Encoding"), buffer));
    std::string type = inDigest ? "message" : "text";
    std::string subtype = inDigest ? "rfc822" : "plain";
    out.mediaType = type + "/" + subtype;
    if (hasHeader(headers, "Content-Type")) {
        const std::string_view raw = lastHeader(headers, "Content-Type");
        std::string t, s;
        const std::string_view reported = withoutLoneCr(raw, buffer);
        out.mediaType = parseMediaType(reported, t, s) ? t + "/" + s : "application/octet-stream";
        if (parseMediaType(raw, t, s)) {
            type = std::move(t);
            subtype = std::move(s);
        }
    }
    out.multipart = type == "multipart";
    // A transfer-encoded enclosed message is read as an ordinary part.
    out.message = type == "message" &&
                  (subtype == "rfc822" || subtype == "news" || subtype == "global") &&
                  out.encoding != Encoding::kBase64 && out.encoding != Encoding::kQuotedPrintable &&
                  out.encoding != Encoding::kUuencode;
    return out;
}

// The value of parameter `name` of a Content-Type value, read as the
// parameters of a content type are read: after the media type, each
// "; name = value" (a quoted string or a word) up to the first parameter
// that cannot be read; the first of several with the same name counts.
// Values are decoded as parameterValue decodes them.
std::string contentTypeParameter(std::string_view value, std::string_view name) {
    std::size_t p = value.find(';');
    std::string wellFormed;
    while (p != std::string_view::npos && p < value.size() && value[p] == ';') {
        ++p;
        skipCfws(value, p);
        if (p >= value.size()) break;
        if (value[p] == ';') continue;
        const std::size_t keyStart = p;
        while (p < value.size() && isTypeChar(value[p])) ++p;
        const std::string_view key = value.substr(keyStart, p - keyStart);
        skipCfws(value, p);
        if (key.empty() || p >= value.size() || value[p] != '=') break;
        ++p;
        skipCfws(value, p);
        std::string text;
        std::size_t close = std::string_view::npos;
        if (p < value.size() && value[p] == '"') {
            for (std::size_t q = p + 1; q < value.size(); ++q) {
                if (value[q] == '\\') {
                    ++q;
                } else if (value[q] == '"') {
                    close = q;
                    break;
                }
            }
        }
        if (close != std::string_view::npos) {
            // A quoted string; anything after it up to the next ';' is passed over.
            for (++p; p < close; ++p) {
                if (value[p] == '\\' && p + 1 < close) ++p;
                if (value[p] != '\r' && value[p] != '\n') text += value[p];
            }
            p = close + 1;
        } else {
            // A word (or an unclosed quote): everything up to the next ';'.
            for (; p < value.size() && value[p] != ';'; ++p) {
                if (value[p] != '\r' && value[p] != '\n') text += value[p];
            }
            while (!text.empty() && isLwsp(text.back())) text.pop_back();
        }
        wellFormed += "; ";
        wellFormed.append(key);
        wellFormed += "=\"";
        for (const char c : text) {
            if (c == '"' || c == '\\') wellFormed += '\\';
            wellFormed += c;
        }
        wellFormed += '"';
        p = value.find(';', p);
    }
    return parameterValue(wellFormed, name);
}

class Reader {
  public:
    explicit Reader(std::string_view bytes) : s_(bytes) {}

    Structure read() {
        Structure out;
        pos_ = headerStart(s_);
        Headers h = readHeaders(true);
        if (h.invalid) {
            out.readable = false;
            return out;
        }
        const PartType type = partType(h.list, false);
        leaves_ = &out.leaves;
        try {
            if (type.multipart) {
                out.multipart = true;
                readMultipart(h, type);
            } else {
                readLeaf(std::move(h), type);
            }
        } catch (const TooDeep&) {
            out = Structure{};
            out.readable = false;
        }
        return out;
    }

  private:
    // Thrown when parts nest deeper than kMaxNesting.
    struct TooDeep {};

    // One level of nesting (a multipart or an enclosed message) for as long
    // as it is read.
    class Level {
      public:
        explicit Level(int& depth) : depth_(depth) {
            if (depth_ >= kMaxNesting) throw TooDeep{};
            ++depth_;
        }
        ~Level() { --depth_; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;

      private:
        int& depth_;
    };

    struct Headers {
        RawHeaders list;
        // The first line was no header line (checked for the message only).
        bool invalid = false;
        // The header ended at a boundary line rather than an empty line.
        bool atBoundary = false;
        // The bytes end inside the header, on a line that is no header line.
        bool cutOff = false;
        Found found = Found::kEos;
    };

    // The end of the line starting at `p` (its '\n', or the end of the bytes).
    std::size_t lineEnd(std::size_t p) const {
        const void* nl = std::memchr(s_.data() + p, '\n', s_.size() - p);
        return nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - s_.data()) : s_.size();
    }

    // A line "--boundary" (or "--boundary--") of an enclosing multipart,
    // followed by nothing but blanks. The innermost multipart is asked first.
    bool checkBoundary(std::size_t p, std::size_t end, Found& found) const {
        std::size_t len = end - p;
        if (len > 0 && s_[p + len - 1] == '\r') --len;
        if (len < 2 || s_[p] != '-' || s_[p + 1] != '-' || bounds_.empty()) return false;
        const std::string_view line = s_.substr(p + 2, len - 2);
        for (auto it = bounds_.rbegin(); it != bounds_.rend(); ++it) {
            if (matches(line, *it, true)) {
                found = Found::kEnd;
                return true;
            }
            if (matches(line, *it, false)) {
                found = Found::kBoundary;
                return true;
            }
        }
        return false;
    }

    static bool matches(std::string_view line, std::string_view boundary, bool final) {
        if (line.size() < boundary.size() || line.compare(0, boundary.size(), boundary) != 0)
            return false;
        std::size_t k = boundary.size();
        if (final) {
            if (line.size() < k + 2 || line[k] != '-' || line[k + 1] != '-') return false;
            k += 2;
        }
        for (; k < line.size(); ++k) {
            if (!isLwsp(line[k])) return false;
        }
        return true;
    }

    // Whether the line at pos_ is the innermost multipart's own boundary.
    bool atOwnBoundary(bool final) const {
        if (bounds_.empty() || pos_ >= s_.size()) return false;
        std::size_t len = lineEnd(pos_) - pos_;
        if (len > 0 && s_[pos_ + len - 1] == '\r') --len;
        if (len < 2 || s_[pos_] != '-' || s_[pos_ + 1] != '-') return false;
        return matches(s_.substr(pos_ + 2, len - 2), bounds_.back(), final);
    }

    // Moves past the line at pos_; false when it has no line end.
    bool skipLine() {
        const std::size_t end = lineEnd(pos_);
        if (end >= s_.size()) {
            pos_ = s_.size();
            return false;
        }
        pos_ = end + 1;
        return true;
    }

    // Reads the header lines at pos_, up to and past the empty line that
    // ends them, or up to a boundary line. Lines that are no header line are
    // passed over.
    Headers readHeaders(bool message) {
        Headers out;
        bool open = false;  // the last line read was a header line
        while (pos_ < s_.size()) {
            const std::size_t end = lineEnd(pos_);
            const std::size_t next = end < s_.size() ? end + 1 : end;
            std::string_view line = s_.substr(pos_, end - pos_);
            if (line.empty() || line == "\r") {
                pos_ = next;
                return out;
            }
            if ((line[0] == ' ' || line[0] == '\t') && (open || !message || !out.list.empty())) {
                if (open) extend(out, end);
                pos_ = next;
                continue;
            }
            open = false;
            if (checkBoundary(pos_, end, out.found)) {
                out.atBoundary = true;
                return out;
            }
            // A field name: no control characters, blanks only before the
            // colon. An empty name is taken, except on a header's first line.
            const std::size_t colon = line.find(':');
            bool valid = colon != std::string_view::npos && (colon > 0 || !out.list.empty());
            std::size_t nameEnd = 0;
            if (valid) {
                nameEnd = colon;
                while (nameEnd > 0 && (line[nameEnd - 1] == ' ' || line[nameEnd - 1] == '\t'))
                    --nameEnd;
                for (std::size_t k = 0; k < colon && valid; ++k) {
                    const char c = line[k];
                    if (isCtrl(c) ? c != '\t' || k < nameEnd : c == ' ' && k < nameEnd)
                        valid = false;
                }
            }
            if (!valid) {
                if (message && out.list.empty()) {
                    out.invalid = true;
                    return out;
                }
                // A last line without a line end that could still become a
                // field name: the bytes end inside the header.
                if (end == s_.size() && colon == std::string_view::npos) {
                    bool blanks = false, broken = false;
                    for (const char c : line) {
                        if (c == ' ' || c == '\t')
                            blanks = true;
                        else if (blanks || isCtrl(c))
                            broken = true;
                    }
                    out.cutOff = !broken;
                }
                pos_ = next;
                continue;
            }
            out.list.emplace_back(line.substr(0, nameEnd),
                                  s_.substr(pos_ + colon + 1, end - pos_ - colon - 1));
            open = true;
            pos_ = next;
        }
        return out;
    }

    // Takes a continuation line ending at `end` into the last header value.
    void extend(Headers& h, std::size_t end) {
        std::string_view& value = h.list.back().second;
        value = s_.substr(static_cast<std::size_t>(value.data() - s_.data()),
                          end - static_cast<std::size_t>(value.data() - s_.data()));
    }

    // Where content that began at `start` ends before the boundary line at
    // `line`: the line end before a boundary belongs to the boundary (CR LF
    // when the boundary line itself ends so, else LF).
    std::size_t endBefore(std::size_t line, std::size_t start) const {
        const std::size_t end = lineEnd(line);
        const std::size_t crlf = end > line && s_[end - 1] == '\r' ? 2 : 1;
        return line >= start + crlf ? line - crlf : start;
    }

    // Scans content from pos_ up to the next boundary line of an enclosing
    // multipart (pos_ is left on it) or the end. The line end before the
    // boundary belongs to the boundary.
    Found scanContent(std::string_view* content) {
        const std::size_t start = pos_;
        std::size_t p = pos_;
        while (p < s_.size()) {
            const std::size_t end = lineEnd(p);
            Found found;
            if (s_[p] == '-' && checkBoundary(p, end, found)) {
                if (content) *content = s_.substr(start, endBefore(p, start) - start);
                pos_ = p;
                return found;
            }
            p = end < s_.size() ? end + 1 : end;
        }
        if (content) *content = s_.substr(start);
        pos_ = s_.size();
        return Found::kEos;
    }

    Found readMultipart(const Headers& h, const PartType& type) {
        if (h.atBoundary) return h.found;
        std::string buffer;
        const std::string boundary = contentTypeParameter(
            withoutLoneCr(lastHeader(h.list, "Content-Type"), buffer), "boundary");
        if (boundary.empty()) return scanContent(nullptr);
        const Level level(depth_);
        const bool digest = type.mediaType == "multipart/digest";
        bounds_.push_back(boundary);
        Found found = scanContent(nullptr);  // the preamble
        if (found == Found::kBoundary && atOwnBoundary(false)) {
            do {
                if (!skipLine() || pos_ == s_.size()) {
                    found = Found::kEos;
                    break;
                }
                Headers child = readHeaders(false);
                if (child.atBoundary && child.list.empty()) {
                    found = child.found;
                    continue;
                }
                // A part cut off inside its header has no content: it is
                // left out.
                if (child.cutOff) {
                    found = Found::kEos;
                    break;
                }
                const PartType childType = partType(child.list, digest);
                found = childType.multipart ? readMultipart(child, childType)
                                            : readLeaf(std::move(child), childType);
            } while (found == Found::kBoundary && atOwnBoundary(false));
        }
        if (found == Found::kEnd && atOwnBoundary(true)) {
            skipLine();
            bounds_.pop_back();
            return scanContent(nullptr);  // the epilogue
        }
        bounds_.pop_back();
        return found;
    }

    Found readLeaf(Headers h, const PartType& type) {
        Leaf leaf;
        Found found = h.found;
        if (type.message) {
            found = h.atBoundary ? h.found : readEnclosedMessage(leaf.content);
        } else if (!h.atBoundary) {
            found = scanContent(&leaf.content);
        }
        if (leaves_) {
            leaf.mediaType = type.mediaType;
            leaf.message = type.message;
            leaf.encoding = type.encoding;
            std::string buffer;
            const std::string_view ct = withoutLoneCr(lastHeader(h.list, "Content-Type"), buffer);
            std::string t, st;
            if (parseMediaType(ct, t, st)) leaf.charset = contentTypeParameter(ct, "charset");
            std::string cdBuffer;
            std::string_view cd =
                withoutLoneCr(lastHeader(h.list, "Content-Disposition"), cdBuffer);
            cd = cd.substr(0, cd.find(';'));
            leaf.dispositionAttachment = orvx::equalsNoCase(trimSpace(cd), "attachment");
            leaf.rawHeaders.reserve(h.list.size());
            for (const auto& [name, value] : h.list)
                leaf.rawHeaders.emplace_back(name, unfold(value));
            leaves_->push_back(std::move(leaf));
        }
        return found;
    }

    static std::string_view trimSpace(std::string_view s) {
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
            s.remove_prefix(1);
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
        return s;
    }

    // An enclosed message: its own header and parts are read (and not kept)
    // to find where it ends.
    Found readEnclosedMessage(std::string_view& content) {
        const std::size_t start = pos_;
        Found found;
        if (pos_ < s_.size() && checkBoundary(pos_, lineEnd(pos_), found)) {
            content = {};
            return found;
        }
        const Level level(depth_);
        std::vector<Leaf>* kept = leaves_;
        leaves_ = nullptr;
        Headers h = readHeaders(false);
        const PartType type = partType(h.list, false);
        found = type.multipart ? readMultipart(h, type) : readLeaf(std::move(h), type);
        leaves_ = kept;
        const std::size_t stop = found != Found::kEos ? endBefore(pos_, start) : s_.size();
        content = s_.substr(start, stop - start);
        return found;
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    std::vector<std::string> bounds_;
    std::vector<Leaf>* leaves_ = nullptr;
    int depth_ = 0;  // multiparts and enclosed messages being read
};

// The value of one base64 character, -1 outside the alphabet.
constexpr auto kBase64Rank = [] {
    std::array<signed char, 256> t{};
    t.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return t;
}();

}  // namespace

Encoding encodingOf(std::string_view value) {
    std::size_t p = 0;
    while (p < value.size() && isLwsp(value[p])) ++p;
    std::size_t e = p;
    while (e < value.size() && !isLwsp(value[e])) ++e;
    const std::string_view token = value.substr(p, e - p);
    struct Name {
        const char* name;
        Encoding encoding;
    };
    static const Name names[] = {
        {"7bit", Encoding::k7Bit},
        {"8bit", Encoding::k8Bit},
        {"7-bit", Encoding::k7Bit},
        {"8-bit", Encoding::k8Bit},
        {"binary", Encoding::kBinary},
        {"base64", Encoding::kBase64},
        {"quoted-printable", Encoding::kQuotedPrintable},
        {"uuencode", Encoding::kUuencode},
        {"x-uuencode", Encoding::kUuencode},
        {"x-uue", Encoding::kUuencode},
    };
    for (const auto& n : names) {
        if (orvx::equalsNoCase(token, n.name)) return n.encoding;
    }
    return Encoding::kDefault;
}

std::size_t archiveLineLength(std::string_view bytes) {
    if (bytes.rfind("From ", 0) != 0) return 0;
    const std::size_t nl = bytes.find('\n');
    return nl == std::string_view::npos ? bytes.size() : nl + 1;
}

namespace {

// True for a line (without its line end) of the form "name: value": a name
// without blanks or control characters, blanks or TABs only between it and
// the colon.
bool isFieldLine(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    std::size_t nameEnd = colon;
    while (nameEnd > 0 && (line[nameEnd - 1] == ' ' || line[nameEnd - 1] == '\t')) --nameEnd;
    if (nameEnd == 0) return false;
    for (std::size_t k = 0; k < nameEnd; ++k)
        if (isCtrl(line[k]) || line[k] == ' ') return false;
    return true;
}

}  // namespace

std::size_t headerStart(std::string_view bytes) {
    const std::size_t archive = archiveLineLength(bytes);
    for (std::size_t p = archive; p < bytes.size();) {
        std::size_t end = bytes.find('\n', p);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(p, end - p);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (isFieldLine(line)) return p;
        p = end + 1;
    }
    return archive;
}

bool bareCrLineEnds(std::string_view bytes) {
    const std::size_t end = bytes.find_first_of("\r\n");
    return end != std::string_view::npos && bytes[end] == '\r' &&
           (end + 1 == bytes.size() || bytes[end + 1] != '\n');
}

Structure readStructure(std::string_view bytes) { return Reader(bytes).read(); }

std::string decodeBase64(std::string_view text) {
    // Decoded straight into a buffer that has room for the result at once.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    char* o = out.data();
    std::uint32_t saved = 0;
    int n = 0;
    for (const char c : text) {
        const int v = kBase64Rank[static_cast<unsigned char>(c)];
        if (v >= 0) {
            saved = saved << 6 | static_cast<std::uint32_t>(v);
            if (++n == 4) {
                *o++ = static_cast<char>(saved >> 16 & 0xFF);
                *o++ = static_cast<char>(saved >> 8 & 0xFF);
                *o++ = static_cast<char>(saved & 0xFF);
                n = 0;
            }
        } else if (c == '=') {
            // Padding ends the data: the bytes of the last group so far.
            if (n == 2) *o++ = static_cast<char>(saved >> 4 & 0xFF);
            if (n == 3) {
                *o++ = static_cast<char>(saved >> 10 & 0xFF);
                *o++ = static_cast<char>(saved >> 2 & 0xFF);
            }
            break;
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::string decodeQuotedPrintable(std::string_view text) {
    // Never longer than the text: decoded into a buffer of that size.
    std::string out(text.size(), '\0');
    char* o = out.data();
    const auto hex = orvx::hexDigitValue;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '=') {
            *o++ = c;
            continue;
        }
        if (i + 1 >= text.size()) break;  // "=" cut off at the end
        const char a = text[i + 1];
        if (a == '\n') {  // soft line break
            ++i;
            continue;
        }
        if (i + 2 >= text.size()) break;
        const char b = text[i + 2];
        i += 2;
        if (hex(a) >= 0 && hex(b) >= 0) {
            *o++ = static_cast<char>(hex(a) * 16 + hex(b));
        } else if (a != '\r' || b != '\n') {  // CR LF: a soft line break
            *o++ = '=';
            *o++ = a;
            *o++ = b;
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::string decodeContent(std::string_view content, Encoding encoding) {
    switch (encoding) {
        case Encoding::kBase64:
            return decodeBase64(content);
        case Encoding::kQuotedPrintable:
            return decodeQuotedPrintable(content);
        case Encoding::kUuencode: {
            std::string out;
            if (!uudecode(content, out)) out.clear();
            return out;
        }
        default:
            return std::string(content);
    }
}

bool uudecode(std::string_view text, std::string& out) {
    std::vector<std::string_view> lines;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        pos = end + 1;
    }
    std::size_t k = 0;
    while (k < lines.size() && lines[k].rfind("begin ", 0) != 0) ++k;
    if (k == lines.size()) return false;
    ++k;
    // The folded rest of the begin line: a blank, then more of the name.
    while (k < lines.size() && !lines[k].empty() && (lines[k][0] == ' ' || lines[k][0] == '\t') &&
           lines[k].find_first_not_of(" \t") != std::string_view::npos)
        ++k;
    out.clear();
    for (; k < lines.size(); ++k) {
        const std::string_view line = lines[k];
        if (line.empty()) continue;
        if (line == "end") break;
        const auto value = [](char c) { return (static_cast<unsigned char>(c) - 0x20) & 0x3F; };
        for (char c : line)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x60)
                return false;
        const int count = value(line[0]);
        if (count == 0) break;
        std::size_t p = 1;
        const auto next = [&] { return p < line.size() ? value(line[p++]) : 0; };
        for (int done = 0; done < count;) {
            const int a = next(), b = next(), c = next(), d = next();
            const unsigned char bytes[3] = {static_cast<unsigned char>(a << 2 | b >> 4),
                                            static_cast<unsigned char>((b << 4 | c >> 2) & 0xFF),
                                            static_cast<unsigned char>((c << 6 | d) & 0xFF)};
            for (int i = 0; i < 3 && done < count; ++i, ++done) out += static_cast<char>(bytes[i]);
        }
    }
    return true;
}

std::string enclosedMessageBytes(std::string_view content) {
    std::string out;
    out.reserve(content.size());
    std::size_t start = 0;
    for (std::size_t cr = content.find("\r\n"); cr != std::string_view::npos;
         cr = content.find("\r\n", start)) {
        out.append(content.substr(start, cr - start));
        start = cr + 1;  // the LF
    }
    out.append(content.substr(start));
    return out;
}

std::string headerBytesToUtf8(std::string_view bytes) {
    for (unsigned char c : bytes) {
        if (c >= 0x80) return jcode::autoToUtf8(bytes);
    }
    return std::string(bytes);
}

std::string unfold(std::string_view raw) {
    if (raw.find_first_of("\r\n") == std::string_view::npos) return orvx::trimBlanks(raw);
    std::string out;
    out.reserve(raw.size());
    for (char c : raw) {
        if (c != '\r' && c != '\n') out += c;
    }
    return orvx::trimBlanks(out);
}

std::string toCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 40);
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') continue;
        out.append(text.substr(start, i - start));
        out += "\r\n";
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    out.append(text.substr(start));
    return out;
}

namespace {

// Percent-decoding of an extended parameter value.
std::string percentDecode(std::string_view s) {
    const auto hex = orvx::hexDigitValue;
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

std::string parameterValue(std::string_view header, std::string_view name) {
    struct Piece {
        int index;
        bool extended;
        std::string value;
    };
    std::vector<Piece> pieces;
    std::string plain;
    bool havePlain = false;
    std::size_t i = header.find(';');
    while (i != std::string_view::npos && i < header.size()) {
        ++i;
        while (i < header.size() && (header[i] == ' ' || header[i] == '\t')) ++i;
        const std::size_t eq = header.find('=', i);
        if (eq == std::string_view::npos) break;
        std::string key = orvx::trimBlanks(std::string(header.substr(i, eq - i)));
        std::size_t v = eq + 1;
        while (v < header.size() && (header[v] == ' ' || header[v] == '\t')) ++v;
        std::string value;
        std::size_t next;
        if (v < header.size() && header[v] == '"') {
            std::size_t k = v + 1;
            while (k < header.size() && header[k] != '"') {
                if (header[k] == '\\' && k + 1 < header.size()) ++k;
                value += header[k];
                ++k;
            }
            next = header.find(';', k);
        } else {
            next = header.find(';', v);
            value = orvx::trimBlanks(std::string(header.substr(
                v, next == std::string_view::npos ? std::string_view::npos : next - v)));
        }
        // key forms: name, name*, name*N, name*N*
        const std::string lowerKey = orvx::asciiLower(key);
        const std::string lowerName = orvx::asciiLower(name);
        if (lowerKey == lowerName) {
            if (!havePlain) plain = value;
            havePlain = true;
        } else if (lowerKey.size() > lowerName.size() &&
                   lowerKey.compare(0, lowerName.size(), lowerName) == 0 &&
                   lowerKey[lowerName.size()] == '*') {
            std::string rest = lowerKey.substr(lowerName.size() + 1);
            bool extended = false;
            if (!rest.empty() && rest.back() == '*') {
                extended = true;
                rest.pop_back();
            }
            if (rest.empty()) {
                pieces.push_back({0, true, value});
            } else if (rest.find_first_not_of("0123456789") == std::string::npos &&
                       rest.size() < 5) {
                pieces.push_back({std::stoi(rest), extended, value});
            }
        }
        i = next;
    }
    if (!pieces.empty()) {
        std::sort(pieces.begin(), pieces.end(),
                  [](const Piece& a, const Piece& b) { return a.index < b.index; });
        std::string charset, bytes;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            std::string value = pieces[k].value;
            if (pieces[k].extended) {
                if (k == 0) {
                    const std::size_t q1 = value.find('\'');
                    const std::size_t q2 = q1 == std::string::npos ? q1 : value.find('\'', q1 + 1);
                    if (q2 != std::string::npos) {
                        charset = value.substr(0, q1);
                        value = value.substr(q2 + 1);
                    }
                }
                bytes += percentDecode(value);
            } else {
                bytes += value;
            }
        }
        return jcode::toUtf8(bytes, charset);
    }
    if (havePlain) return jcode::mimeHeaderDecode(plain);
    return "";
}

}  // namespace orvx::platform::mail::mime
