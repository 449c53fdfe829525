/*
 * Pulls tokens one at a time from an XML part of a workbook. XmlReader reads a ByteSource into a
 * single growing buffer, and each next() call returns one token: text, start tag, end tag, or
 * other (comments, processing instructions, document types); CDATA is reported as text. The token
 * views raw_, name_, local_ and attrs_ point into that buffer, so any later call that may fill,
 * compact or grow it can leave them stale. A stack of open element names makes each end tag match
 * its start tag. Truncated or mismatched input and UTF-16 byte order marks go through malformed();
 * the free functions decode and escape references and strip a name prefix.
 */
#include "platform/workbook/xml_pull.h"

#include <cstring>

#include "base/utf8.h"
#include "platform/workbook/book.h"

namespace orvx::platform::workbook {

namespace {

// Each read asks the source for this many bytes, and next() moves unread bytes to the front once
// this many have been consumed.
constexpr std::size_t kChunk = 64 * 1024;
// No token of a real part comes near this (a cell holds 32,767 characters).
constexpr std::size_t kMaxToken = std::size_t(64) << 20;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The code point of "#123" or "#x7B"; 0 when it is none.
char32_t characterReference(std::string_view ref) {
    // Only a lowercase 'x' marks hex, so "#X7B" gives 0. For "#x7B", i starts at 2 and code = 7*16
    // + 11 = 123.
    if (ref.size() < 2 || ref[0] != '#') return 0;
    const bool hex = ref[1] == 'x';
    std::size_t i = hex ? 2 : 1;
    if (i >= ref.size()) return 0;
    std::uint32_t code = 0;
    for (; i < ref.size(); ++i) {
        const char c = ref[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return 0;
        code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
        // The check runs after every digit, so the value before each multiply is at most 0x10FFFF
        // and the result fits in 32 bits.
        if (code > 0x10FFFF) return 0;
    }
    // Zero and UTF-16 surrogate code points are refused like malformed references.
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return code;
}

}  // namespace

// Returns the text after the first colon, or the whole name if it has none: "x:c" gives "c", and
// "a:b:c" gives "b:c".
std::string_view localPart(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i)
        if (name[i] == ':') return name.substr(i + 1);
    return name;
}

// Carriage returns and CRLF pairs become '\n' in text, or one space in attributes, where tab and
// '\n' also become spaces. Returns false if any '&' does not start a known reference.
bool appendDecoded(std::string& out, std::string_view raw, bool attribute) {
    bool ok = true;
    std::size_t i = 0;
    while (i < raw.size()) {
        std::size_t j = i;
        if (attribute) {
            while (j < raw.size() && raw[j] != '&' && raw[j] != '\r' && raw[j] != '\t' &&
                   raw[j] != '\n')
                ++j;
        } else {
            while (j < raw.size() && raw[j] != '&' && raw[j] != '\r') ++j;
        }
        out.append(raw.data() + i, j - i);
        i = j;
        if (i == raw.size()) break;
        const char c = raw[i];
        if (c == '\r') {
            out += attribute ? ' ' : '\n';
            ++i;
            if (i < raw.size() && raw[i] == '\n') ++i;
            continue;
        }
        // Only a tab or '\n' in attribute mode reaches here.
        if (c != '&') {
            out += ' ';
            ++i;
            continue;
        }
        const std::size_t semi = raw.find(';', i);
        // A name may be at most 9 characters. A ';' that is missing or further away yields an
        // empty name, which matches nothing and takes the lenient branch.
        const std::string_view name = semi == std::string_view::npos || semi - i > 10
                                          ? std::string_view()
                                          : raw.substr(i + 1, semi - i - 1);
        if (name == "lt") {
            out += '<';
        } else if (name == "gt") {
            out += '>';
        } else if (name == "amp") {
            out += '&';
        } else if (name == "quot") {
            out += '"';
        } else if (name == "apos") {
            out += '\'';
        } else if (const char32_t code = characterReference(name)) {
            orvx::appendUtf8(out, code);
        } else {
            // Kept as written, as lenient readers do.
            ok = false;
            // Only the '&' is consumed; the rest of the would-be reference is copied as plain text
            // on the next pass.
            out += '&';
            ++i;
            continue;
        }
        i = semi + 1;
    }
    return ok;
}

// Undoes appendDecoded. A carriage return is written as a reference so that line-end normalization
// keeps it. In attributes, '"', '\n' and tab are escaped too, because reading them back plainly
// would turn the last two into spaces. Apostrophes are left as they are, so values belong inside
// double quotes.
void appendEscaped(std::string& out, std::string_view text, bool attribute) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i;
        while (j < text.size()) {
            const char c = text[j];
            if (c == '&' || c == '<' || c == '>' || c == '\r' ||
                (attribute && (c == '"' || c == '\n' || c == '\t')))
                break;
            ++j;
        }
        out.append(text.data() + i, j - i);
        if (j == text.size()) break;
        switch (text[j]) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\r':
                out += "&#13;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\n':
                out += "&#10;";
                break;
            // Tab is the only character left that stops the scan.
            default:
                out += "&#9;";
                break;
        }
        i = j + 1;
    }
}

XmlReader::XmlReader(ByteSource& source, const std::string& path) : source_(source), path_(path) {}

// Every parse failure is reported through here and names the part's path.
void XmlReader::malformed() const { raiseNotWorkbook(path_); }

// Appends one read of up to kChunk bytes and returns false once the source is exhausted; eof_
// keeps it false after that. Growing the buffer moves it and invalidates every pointer into it.
// Starting from an empty buffer, capacity becomes 64K, then max(128K, 64K + 64K) = 128K.
bool XmlReader::fill() {
    if (eof_) return false;
    // An unfinished token reaching more than kMaxToken bytes past pos_ rejects the part instead of
    // letting the buffer grow without bound.
    if (size_ - pos_ > kMaxToken) malformed();
    if (capacity_ - size_ < kChunk) {
        // Room for one more chunk; the buffer only grows for a long token.
        const std::size_t capacity = std::max(2 * capacity_, size_ + kChunk);
        std::unique_ptr<char[]> grown(new char[capacity]);
        if (size_ > 0) std::memcpy(grown.get(), buf_.get(), size_);
        buf_ = std::move(grown);
        capacity_ = capacity;
    }
    const std::size_t n = source_.read(buf_.get() + size_, kChunk);
    size_ += n;
    if (n == 0) eof_ = true;
    return n > 0;
}

// Sets at to the index of the needle's first byte, reading more input as needed, and returns false
// at end of input. After a miss, the search resumes size - needle + 1 bytes in, so a needle split
// across two reads is still found without rescanning everything.
bool XmlReader::findFrom(std::size_t from, std::string_view needle, std::size_t& at) {
    for (;;) {
        const std::size_t found = data().find(needle, from);
        if (found != std::string_view::npos) {
            at = found;
            return true;
        }
        if (size_ >= needle.size()) from = std::max(from, size_ - needle.size() + 1);
        if (!fill()) return false;
    }
}

// Returns the index of c, or size_ when the input ends first; callers test for that.
std::size_t XmlReader::findChar(std::size_t from, char c) {
    // Most tokens are short: a plain look at the next bytes first.
    const char* p = buf_.get();
    for (const std::size_t near = std::min(size_, from + 24); from < near; ++from)
        if (p[from] == c) return from;
    for (;;) {
        if (from < size_) {
            const void* at = std::memchr(buf_.get() + from, c, size_ - from);
            if (at) return static_cast<std::size_t>(static_cast<const char*>(at) - buf_.get());
            from = size_;
        }
        if (!fill()) return size_;
    }
}

XmlReader::Token XmlReader::next() {
    if (!started_) {
        started_ = true;
        fill();
        // A UTF-8 byte order mark is skipped.
        if (data().starts_with("\xEF\xBB\xBF")) pos_ = 3;
        // Only UTF-8 is read; a UTF-16 byte order mark rejects the part.
        if (data().starts_with("\xFF\xFE") || data().starts_with("\xFE\xFF")) malformed();
    }
    // After this move, views from the previous token no longer point at their bytes.
    if (pos_ >= kChunk) {
        // What is left moves to the front, so that the next chunk fits.
        std::memmove(buf_.get(), buf_.get() + pos_, size_ - pos_);
        size_ -= pos_;
        pos_ = 0;
    }
    cdata_ = false;
    selfClosing_ = false;
    if (pos_ >= size_ && !fill()) {
        // Reaching end of input while elements are still open is malformed.
        if (openCount_ != 0) malformed();
        raw_ = {};
        depth_ = 0;
        return token_ = Token::Eof;
    }
    const std::size_t start = pos_;
    // Text runs up to the next '<' or to end of input and is left undecoded; appendText decodes
    // it.
    if (buf_[start] != '<') {
        const std::size_t at = findChar(start, '<');
        raw_ = data().substr(start, at - start);
        pos_ = at;
        depth_ = openCount_;
        return token_ = Token::Text;
    }
    // Two bytes are needed to tell the kind of markup.
    while (size_ - start < 2 && fill()) {
    }
    if (size_ - start < 2) malformed();
    const char second = buf_[start + 1];
    std::size_t end;  // index of the token's last byte
    token_ = Token::Other;
    // Blanks before the end tag's '>' are dropped, and the name must equal the innermost open
    // element. The token's depth is that element's depth, taken before the pop.
    if (second == '/') {
        end = findChar(start + 2, '>');
        if (end == size_) malformed();
        std::size_t nameEnd = end;
        while (nameEnd > start + 2 && isBlank(buf_[nameEnd - 1])) --nameEnd;
        const std::string_view name(buf_.get() + start + 2, nameEnd - start - 2);
        if (openCount_ == 0 || open_[openCount_ - 1] != name) malformed();
        depth_ = openCount_--;
        token_ = Token::End;
        raw_ = data().substr(start, end + 1 - start);
        name_ = name;
        // openPrefix_ holds where the local name starts within the name, so it is found without
        // rescanning.
        local_ = name.substr(openPrefix_[openCount_]);
        pos_ = end + 1;
        return token_;
    }
    if (second == '?' || second == '!') {
        // Nine bytes is the length of "<![CDATA[", enough to tell a comment, CDATA and a document
        // type apart.
        while (size_ - start < 9 && fill()) {
        }
        const auto startsWith = [&](const char* s) { return data().substr(start).starts_with(s); };
        if (second == '?' || startsWith("<!--")) {
            const bool pi = second == '?';
            if (!findFrom(start + (pi ? 2 : 4), pi ? "?>" : "-->", end)) malformed();
            // end moves to the last byte of the terminator.
            end += pi ? 1 : 2;
        } else if (startsWith("<![CDATA[")) {
            if (!findFrom(start + 9, "]]>", end)) malformed();
            end += 2;
            token_ = Token::Text;
            cdata_ = true;
        } else {
            // A document type: passed over with its internal subset, never used.
            std::size_t i = start + 2;
            // The bracket count skips the internal subset, so a '>' inside it does not end the
            // declaration.
            int brackets = 0;
            for (;; ++i) {
                if (i >= size_ && !fill()) malformed();
                const char c = buf_[i];
                if (c == '[') ++brackets;
                if (c == ']') --brackets;
                if (c == '>' && brackets <= 0) break;
            }
            end = i;
        }
    } else {
        // A start tag; a '>' inside a quoted value does not end it.
        std::size_t i = start + 1;
        char quote = 0;
        for (;;) {
            if (i >= size_ && !fill()) malformed();
            const char* p = buf_.get();
            for (; i < size_; ++i) {
                const char c = p[i];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '>') {
                    break;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '<') {
                    // A '<' outside quotes inside a tag is malformed.
                    malformed();
                }
            }
            if (i < size_) break;
        }
        end = i;
        // A tag whose '>' follows '/', such as <c r="A1"/>, is self-closing and is never pushed
        // onto the open stack.
        selfClosing_ = end > start + 1 && buf_[end - 1] == '/';
        const std::size_t tagEnd = selfClosing_ ? end - 1 : end;
        std::size_t nameEnd = start + 1, localStart = start + 1;
        // The local name starts after the last colon in the tag name.
        for (const char* q = buf_.get(); nameEnd < tagEnd && !isBlank(q[nameEnd]); ++nameEnd)
            if (q[nameEnd] == ':') localStart = nameEnd + 1;
        if (nameEnd == start + 1) malformed();
        const std::string_view all = data();
        name_ = all.substr(start + 1, nameEnd - start - 1);
        local_ = all.substr(localStart, nameEnd - localStart);
        attrs_ = all.substr(nameEnd, tagEnd - nameEnd);
        // A start tag counts itself in its depth, so the root element is at depth 1.
        depth_ = openCount_ + 1;
        if (!selfClosing_) {
            // open_ and openPrefix_ grow together, and their strings are reused, so repeated
            // nesting does not allocate again.
            if (open_.size() == openCount_) {
                open_.emplace_back();
                openPrefix_.emplace_back();
            }
            openPrefix_[openCount_] = localStart - start - 1;
            open_[openCount_++].assign(name_);
        }
        token_ = Token::Start;
    }
    raw_ = data().substr(start, end + 1 - start);
    pos_ = end + 1;
    // Text and other tokens take the current number of open elements as their depth.
    if (token_ != Token::Start) depth_ = openCount_;
    return token_;
}

// For a start tag holding only text followed at once by its own end tag, appends the decoded text
// and consumes the end tag, leaving the reader on End. It returns false and leaves pos_ alone
// otherwise, though it may read more input.
bool XmlReader::textOnly(std::string& out) {
    if (token_ != Token::Start || selfClosing_) return false;
    const char* before = buf_.get();
    const std::size_t nameAt = static_cast<std::size_t>(name_.data() - before);
    const std::size_t nameSize = name_.size();
    const std::size_t lt = findChar(pos_, '<');
    // For <v>12</v>, lt points at the '<' of "</v>", and close = lt + 3 is its '>'. A blank before
    // that '>' does not match, and the caller falls back to next().
    const std::size_t close = lt + 2 + nameSize;  // where the end tag's '>' must be
    while (size_ <= close && fill()) {
    }
    const char* p = buf_.get();
    // fill() may have moved the buffer.
    if (p != before) {
        // The buffer grew: the views of the token move with it.
        const auto moved = [&](std::string_view v) {
            return v.empty() ? v : std::string_view(p + (v.data() - before), v.size());
        };
        raw_ = moved(raw_);
        name_ = moved(name_);
        local_ = moved(local_);
        attrs_ = moved(attrs_);
    }
    if (size_ <= close || p[lt + 1] != '/' || p[close] != '>' ||
        std::memcmp(p + lt + 2, p + nameAt, nameSize) != 0)
        return false;
    const std::string_view text(p + pos_, lt - pos_);
    if (text.find('&') == std::string_view::npos && text.find('\r') == std::string_view::npos)
        out.append(text);
    else
        appendDecoded(out, text);
    // Pops the element here, as next() would for the end tag.
    --openCount_;
    token_ = Token::End;
    raw_ = std::string_view(p + lt, close + 1 - lt);
    pos_ = close + 1;
    return true;
}

// Parses one name="value" pair from attrs_, starting at pos, and moves pos past the closing quote;
// returns false when only blanks remain. The value stays undecoded, and span runs from the leading
// blanks to the closing quote.
bool XmlReader::nextAttribute(std::size_t& pos, Attribute& a) const {
    const char* s = attrs_.data();
    const std::size_t size = attrs_.size();
    const std::size_t spanStart = pos;
    while (pos < size && isBlank(s[pos])) ++pos;
    if (pos >= size) return false;
    const std::size_t nameStart = pos;
    while (pos < size && s[pos] != '=' && !isBlank(s[pos])) ++pos;
    a.name = {s + nameStart, pos - nameStart};
    while (pos < size && isBlank(s[pos])) ++pos;
    // An attribute without a name or an '=' is malformed.
    if (pos >= size || s[pos] != '=' || a.name.empty()) malformed();
    ++pos;
    while (pos < size && isBlank(s[pos])) ++pos;
    if (pos >= size || (s[pos] != '"' && s[pos] != '\'')) malformed();
    const char quote = s[pos++];
    std::size_t close = pos;
    while (close < size && s[close] != quote) ++close;
    if (close >= size) malformed();
    a.value = {s + pos, close - pos};
    pos = close + 1;
    a.span = {s + spanStart, pos - spanStart};
    return true;
}

// Finds the first attribute whose full name, prefix included, equals name; the value is raw and
// undecoded.
bool XmlReader::attribute(std::string_view name, std::string_view& value) const {
    Attribute a;
    std::size_t pos = 0;
    while (nextAttribute(pos, a))
        if (a.name == name) {
            value = a.value;
            return true;
        }
    return false;
}

void XmlReader::appendText(std::string& out) const {
    if (!cdata_) {
        bool plain = true;
        // Text without '&' or a carriage return is copied as it is, with no decoding.
        for (char c : raw_) plain &= c != '&' && c != '\r';
        if (plain)
            out.append(raw_);
        else
            appendDecoded(out, raw_);
        return;
    }
    // The 12 bytes removed are the 9 of "<![CDATA[" and the 3 of "]]>"; the content only has its
    // line ends normalized.
    const std::string_view inner = raw_.substr(9, raw_.size() - 12);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\r') {
            out += '\n';
            if (i + 1 < inner.size() && inner[i + 1] == '\n') ++i;
        } else {
            out += inner[i];
        }
    }
}

}  // namespace orvx::platform::workbook
