// Base64, quoted-printable bytes and RFC 2047 header words.
#include <algorithm>
#include <array>
#include <vector>

#include "base/text.h"
#include "base/utf8.h"
#include "platform/jcode/jcode.h"

namespace orvx::jcode {
namespace {

using orvx::hexDigitValue;

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool isAsciiOnly(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\x1B' || c == '\x0E') return false;
    return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Text outside encoded words: plain ASCII stays, anything else is detected.
std::string plainText(std::string_view s) {
    return isAsciiOnly(s) ? std::string(s) : autoToUtf8(s);
}

struct EncodedWord {
    std::size_t end = 0;  // one past "?="
    std::string charset;
    std::string bytes;
};

// Parses "=?charset?X?text?=" at `at`; false when the text there is not a
// well-formed encoded word.
bool parseWord(std::string_view h, std::size_t at, EncodedWord& w) {
    if (h.substr(at, 2) != "=?") return false;
    const std::size_t q1 = h.find('?', at + 2);
    if (q1 == std::string_view::npos || q1 == at + 2 || q1 + 2 >= h.size() || h[q1 + 2] != '?')
        return false;
    const std::string_view charset = h.substr(at + 2, q1 - at - 2);
    for (const char c : charset)
        if (isBlank(c) || c == '=' || static_cast<unsigned char>(c) >= 0x80) return false;
    const char enc = h[q1 + 1];
    const std::size_t textStart = q1 + 3;
    const std::size_t close = h.find("?=", textStart);
    if (close == std::string_view::npos) return false;
    const std::string_view text = h.substr(textStart, close - textStart);
    if (text.find_first_of("\r\n") != std::string_view::npos) return false;
    if (enc == 'B' || enc == 'b')
        w.bytes = base64Decode(text);
    else if (enc == 'Q' || enc == 'q')
        w.bytes = quotedPrintableDecode(text, true);
    else
        return false;
    w.charset = std::string(charset);
    w.end = close + 2;
    return true;
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string base64Decode(std::string_view text) {
    static const auto table = [] {
        std::array<signed char, 256> t{};
        t.fill(-1);
        for (int i = 0; i < 64; ++i)
            t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
        return t;
    }();
    std::string out;
    out.reserve(text.size() / 4 * 3);
    unsigned acc = 0;
    int bits = 0;
    for (const char c : text) {
        if (c == '=') {
            // Padding ends a block; some mailers pad every line, so decoding
            // goes on with a fresh block after it.
            acc = 0;
            bits = 0;
            continue;
        }
        const int v = table[static_cast<unsigned char>(c)];
        if (v < 0) continue;
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

std::string quotedPrintableDecode(std::string_view text, bool underscoreIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '=' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 &&
            hexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigitValue(text[i + 1]) << 4 | hexDigitValue(text[i + 2]));
            i += 2;
        } else if (c == '=' && text.substr(i + 1, 2) == "\r\n") {
            i += 2;  // soft line break
        } else if (c == '=' && text.substr(i + 1, 1) == "\n") {
            i += 1;
        } else if (c == '_' && underscoreIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::string mimeHeaderDecode(std::string_view h) {
    std::string out;
    out.reserve(h.size());
    std::size_t plainStart = 0;
    // Bytes of the pending run of adjacent encoded words in one charset.
    std::string pendingCharset, pendingBytes;
    bool pending = false;
    auto flush = [&] {
        if (pending) out += toUtf8(pendingBytes, pendingCharset);
        pending = false;
        pendingBytes.clear();
    };
    std::size_t i = 0;
    while (i < h.size()) {
        const std::size_t at = h.find("=?", i);
        if (at == std::string_view::npos) break;
        EncodedWord w;
        if (!parseWord(h, at, w)) {
            i = at + 1;
            continue;
        }
        const std::string_view between = h.substr(plainStart, at - plainStart);
        bool onlyBlanks = true;
        for (const char c : between)
            if (!isBlank(c)) onlyBlanks = false;
        if (pending && onlyBlanks) {
            // Adjacent words: the whitespace between them is dropped.
            if (w.charset.size() != pendingCharset.size() ||
                !std::equal(w.charset.begin(), w.charset.end(), pendingCharset.begin(),
                            [](char a, char b) { return (a | 0x20) == (b | 0x20); })) {
                flush();
                pending = true;
                pendingCharset = w.charset;
            }
            pendingBytes += w.bytes;
        } else {
            flush();
            out += plainText(between);
            pending = true;
            pendingCharset = w.charset;
            pendingBytes = w.bytes;
        }
        plainStart = i = w.end;
    }
    flush();
    out += plainText(h.substr(plainStart));
    return out;
}

namespace {

struct Token {
    enum Kind { Blank, Word, Quoted, Angle } kind;
    std::string_view text;
    bool needsEncoding = false;
};

// An ASCII word longer than this goes as encoded words too, so that no
// header line has to be longer than a mail line may be (998 bytes).
constexpr std::size_t kMaxPlainWord = 900;

// Words, blanks and, in address headers, quoted names and <addresses>.
std::vector<Token> tokenize(std::string_view s, HeaderText kind_) {
    const bool addresses = kind_ == HeaderText::Addresses;
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        Token::Kind kind;
        if (s[i] == ' ' || s[i] == '\t') {
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
            kind = Token::Blank;
        } else if (!addresses) {
            while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
            kind = Token::Word;
        } else if (s[i] == '<' && s.find('>', i) != std::string_view::npos) {
            i = s.find('>', i) + 1;
            kind = Token::Angle;
        } else if (s[i] == '"' && s.find('"', i + 1) != std::string_view::npos) {
            ++i;
            while (i < s.size() && s[i] != '"') i += (s[i] == '\\' && i + 1 < s.size()) ? 2 : 1;
            i = i < s.size() ? i + 1 : i;
            kind = Token::Quoted;
        } else {
            while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '<') ++i;
            if (i < s.size() && s[i] == '<' && s.find('>', i) == std::string_view::npos) {
                // A lone "<" is part of the word.
                while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
            }
            kind = Token::Word;
        }
        Token t{kind, s.substr(start, i - start)};
        // Only an address stays plain in angle brackets; other text in them
        // ("ご注文<確認>") is text like any word.
        if (kind == Token::Angle &&
            (!isAsciiOnly(t.text) || t.text.find('@') == std::string_view::npos))
            t.kind = kind = Token::Word;
        // An address may not be encoded, so only free text encodes a long
        // ASCII word.
        t.needsEncoding = kind != Token::Blank && kind != Token::Angle &&
                          (!isAsciiOnly(t.text) || (!addresses && t.text.size() > kMaxPlainWord));
        tokens.push_back(t);
    }
    return tokens;
}

// The text a quoted display name stands for (quotes and backslashes off).
void appendUnquoted(std::string& out, std::string_view quoted) {
    const std::string_view inner = quoted.substr(1, quoted.size() >= 2 ? quoted.size() - 2 : 0);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\\' && i + 1 < inner.size()) ++i;
        out += inner[i];
    }
}

// Splits a UTF-8 run into ISO-2022-JP B words of at most 75 characters.
void encodeRun(std::string& out, std::string_view run, std::string_view fold) {
    constexpr std::size_t kMaxJisBytes = 42;  // 56 Base64 characters + 18 of frame
    std::size_t chunkStart = 0, pos = 0;
    bool first = true;
    auto emit = [&](std::string_view chunk) {
        if (!first) out += fold;
        first = false;
        out += "=?ISO-2022-JP?B?";
        out += base64Encode(utf8ToJis(chunk));
        out += "?=";
    };
    while (pos < run.size()) {
        std::size_t next = pos;
        const char32_t cp = nextCodePoint(run, next);
        if (cp >= 0xFF61 && cp <= 0xFF9D && next < run.size()) {
            // Keep a half-width kana together with its voiced mark.
            std::size_t look = next;
            const char32_t mark = nextCodePoint(run, look);
            if (mark == 0xFF9E || mark == 0xFF9F) next = look;
        }
        if (pos > chunkStart &&
            utf8ToJis(run.substr(chunkStart, next - chunkStart)).size() > kMaxJisBytes) {
            emit(run.substr(chunkStart, pos - chunkStart));
            chunkStart = pos;
        }
        pos = next;
    }
    if (pos > chunkStart) emit(run.substr(chunkStart, pos - chunkStart));
}

// True when no run of non-blank characters is longer than kMaxPlainWord.
bool wordsFit(std::string_view s) {
    std::size_t run = 0;
    for (const char c : s) {
        run = c == ' ' || c == '\t' ? 0 : run + 1;
        if (run > kMaxPlainWord) return false;
    }
    return true;
}

}  // namespace

std::string mimeHeaderEncode(std::string_view utf8, std::string_view fold, HeaderText kind) {
    std::string text;
    text.reserve(utf8.size());
    for (const char c : utf8)
        if (c != '\r' && c != '\n') text += c;
    if (isAsciiOnly(text) && (kind == HeaderText::Addresses || wordsFit(text))) return text;

    const std::vector<Token> tokens = tokenize(text, kind);
    std::string out;
    bool afterWord = false;  // the output ends in an encoded word
    for (std::size_t i = 0; i < tokens.size();) {
        const Token& t = tokens[i];
        if (!t.needsEncoding) {
            // An address glued to an encoded word gets a blank before it.
            if (t.kind == Token::Angle && afterWord) out += ' ';
            out += t.text;
            afterWord = false;
            ++i;
            continue;
        }
        // Likewise an encoded word glued to an address.
        if (i > 0 && tokens[i - 1].kind == Token::Angle) out += ' ';
        // The run: this token and every following one that needs encoding
        // with only blanks between them (the blanks go inside the words).
        std::size_t last = i;
        // Plain text glued to the run (a closing quote, "様") joins it.
        for (std::size_t j = i + 1; j < tokens.size(); ++j) {
            if (tokens[j].needsEncoding || (j == last + 1 && tokens[j].kind != Token::Blank &&
                                            tokens[j].kind != Token::Angle)) {
                last = j;
            } else if (tokens[j].kind != Token::Blank) {
                break;
            }
        }
        std::string run;
        for (std::size_t j = i; j <= last; ++j) {
            if (tokens[j].kind == Token::Quoted)
                appendUnquoted(run, tokens[j].text);
            else
                run += tokens[j].text;
        }
        encodeRun(out, run, fold);
        afterWord = true;
        i = last + 1;
        // Encoded words must stand apart from the text that follows.
        if (i < tokens.size() && tokens[i].kind != Token::Blank && tokens[i].kind != Token::Angle)
            out += ' ';
    }
    return out;
}

}  // namespace orvx::jcode
