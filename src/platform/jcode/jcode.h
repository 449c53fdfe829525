#pragma once
// Japanese code conversion for mail and data files.
//
// Inside the program every text is UTF-8. This layer turns the byte strings
// that arrive in mail and files into UTF-8 and back:
//   - code page 932 (Shift-JIS with the NEC and IBM extensions, as Japanese
//     Windows writes it),
//   - ISO-2022-JP, decoded and encoded by our own code through code page 932
//     so that ①, ㈱, Ⅰ, the wave dash and the minus sign survive,
//   - EUC-JP (through iconv),
//   - any other charset iconv knows, by name.
// It also detects the code of a byte string, decodes and encodes RFC 2047
// header words, encodes and decodes Base64 and offers the width narrowing and
// the case-, width- and kana-insensitive comparison the sorting rules use.
//
// No function here throws on bad input: undecodable bytes become U+FFFD,
// characters a target code cannot hold become '?'.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvx::jcode {

// Codes of byte strings. The values are the classic code numbers, so rules
// written against them read the same.
enum class Code : int {
    Unknown = 0,
    SJIS = 1,          // code page 932
    JIS = 2,           // ISO-2022-JP (escape sequences)
    EUC = 4,           // EUC-JP
    Unicode = 8,       // our UTF-8 strings, as a conversion target
    UTF8 = 16,         // UTF-8 bytes
    Ascii = 64,        // only 7-bit bytes without escape sequences
    KanaMode = 32768,  // 7-bit text with SO/SI half-width katakana shifts
};

// ---------------------------------------------------------------------------
// Detection

// The code of a byte string: ISO-2022-JP when it holds a JIS escape sequence,
// KanaMode when it shifts with SO/SI, Ascii when it is 7-bit otherwise, UTF8
// when it is well-formed UTF-8 (so UTF-8 Japanese is never taken for
// Shift-JIS), otherwise SJIS or EUC by validity and likelihood; Unknown when
// neither fits.
Code detect(std::string_view bytes);

// True when `bytes` is taken to be in `code` (detect(bytes) == code, with
// JIS also accepting KanaMode text).
bool checkType(std::string_view bytes, Code code);

// ---------------------------------------------------------------------------
// Conversion to UTF-8

// Converts bytes in `code` to UTF-8. Code::Ascii and Code::Unicode pass the
// bytes through (invalid UTF-8 replaced); Code::Unknown detects first.
std::string toUtf8(std::string_view bytes, Code code);

// Converts bytes in the named charset (as a MIME charset parameter names it,
// case-insensitive) to UTF-8. "iso-2022-jp" (and its -1/-2/-3 variants),
// "shift_jis", "cp932", "windows-31j", "euc-jp", "utf-8" and "us-ascii" are
// handled by our own converters; any other name goes through iconv. An empty
// or unknown name, 8-bit bytes under "us-ascii" and 8-bit bytes without
// escape sequences under "iso-2022-jp" are detected instead.
std::string toUtf8(std::string_view bytes, std::string_view charset);

// Detects the code and converts to UTF-8 (Ascii text comes back unchanged).
std::string autoToUtf8(std::string_view bytes);

std::string cp932ToUtf8(std::string_view bytes);
std::string jisToUtf8(std::string_view bytes);
std::string eucToUtf8(std::string_view bytes);
// Well-formed UTF-8 passes; each invalid byte becomes U+FFFD.
std::string sanitizeUtf8(std::string_view bytes);

// ---------------------------------------------------------------------------
// Conversion from UTF-8

// Code page 932 bytes; a character the code page cannot hold becomes '?'.
// The JIS-standard forms of the wave dash, minus, double vertical line, dash
// and the cent, pound and not signs map to their Windows code points.
std::string utf8ToCp932(std::string_view utf8);

// The text as it reads after a trip through code page 932 (utf8ToCp932,
// then cp932ToUtf8): "〜" comes back as "～", "𠮷" as "?". Text that code
// page 932 holds comes back unchanged.
std::string throughCp932(std::string_view utf8);

// True when `bytes` is code page 932 text as a Japanese Windows program
// writes it: 7-bit text, or well-formed Shift-JIS that is neither UTF-8 with
// non-ASCII characters nor more likely EUC-JP (see detect()).
bool isCp932Text(std::string_view bytes);

// ISO-2022-JP bytes (ESC $ B for double-byte runs, ESC ( B back to ASCII at
// the end and before every CR or LF). Half-width katakana are folded to full
// width (with a following voiced mark joined); NEC and IBM extension
// characters use their JIS-row equivalents; the yen sign and the overline
// become ￥ and ￣; anything else that code page 932 cannot hold becomes '?'.
std::string utf8ToJis(std::string_view utf8);
// The characters of a text that utf8ToJis cannot carry (it writes '?' for
// them), each once, in the order first met.
std::vector<char32_t> jisUnencodable(std::string_view utf8);

// Converts UTF-8 to the named charset: "iso-2022-jp", "shift_jis"/"cp932"/
// "windows-31j", "utf-8"; other names go through iconv (unconvertible
// characters become '?').
std::string fromUtf8(std::string_view utf8, std::string_view charset);

// ---------------------------------------------------------------------------
// RFC 2047 header words

// Decodes the encoded words of a header value ("=?charset?B?...?=" and
// "=?charset?Q?...?=", case-insensitive, anywhere in the text). Whitespace
// between two adjacent encoded words is dropped and their bytes are joined
// before conversion, so a character split across two words survives. Text
// outside encoded words that is not plain ASCII or UTF-8 (raw ISO-2022-JP,
// Shift-JIS, EUC-JP) is converted by detection. A malformed word stays as it
// stands.
std::string mimeHeaderDecode(std::string_view header);

// What a header value holds: address lists and names (To, From, Cc, ...),
// or free text (Subject), where quotes and angle brackets are only text.
enum class HeaderText { Addresses, Text };

// Encodes a header value for a mail: ASCII text stays unchanged (but in free
// text an ASCII word longer than 900 characters is encoded too, so the
// header can be folded into lines a mail may carry); each run of non-ASCII words becomes
// "=?ISO-2022-JP?B?...?=" words of at most 75 characters, each ending in
// ASCII mode, joined by `fold` (CR LF and a blank by default). In address
// values, addresses in angle brackets are never encoded and stand apart
// from encoded words; other text in angle brackets is encoded with its
// words, and double quotes around a display name that has to be encoded
// are dropped (the encoded word protects its content). In free text every
// character is text and is kept. CR and LF in the value are removed.
std::string mimeHeaderEncode(std::string_view utf8, std::string_view fold = "\r\n ",
                             HeaderText kind = HeaderText::Addresses);

// ---------------------------------------------------------------------------
// Base64 (RFC 4648)

std::string base64Encode(std::string_view bytes);
// Decodes standard Base64; line breaks, blanks and other characters outside
// the alphabet are skipped. Padding ends a block of 4 characters; text after
// it (from mailers that pad every line) is decoded as a new block.
std::string base64Decode(std::string_view text);

// Quoted-printable byte decoding as RFC 2047 Q words use it ("_" is a blank
// when `underscoreIsSpace`); a malformed "=" escape stays as it stands.
std::string quotedPrintableDecode(std::string_view text, bool underscoreIsSpace);

// ---------------------------------------------------------------------------
// Text services

// Width narrowing: full-width ASCII letters, digits and signs, the
// ideographic space, the yen sign and the full-width katakana with their
// punctuation become their half-width forms (ガ -> ｶﾞ). Hiragana, kanji and
// characters without a half-width form stay.
std::string narrow(std::string_view utf8);

// Comparison "as text": differences of case, of half-width and full-width
// forms and of hiragana and katakana are ignored. Returns <0, 0 or >0.
int compareAsText(std::string_view a, std::string_view b);
bool equalsAsText(std::string_view a, std::string_view b);

// A match found by findAsText: byte offset and byte length in the searched
// (original) text; offset == npos when there is none.
struct TextMatch {
    static constexpr std::size_t npos = std::string_view::npos;
    std::size_t offset = npos;
    std::size_t length = 0;
    bool found() const { return offset != npos; }
};

// Searches `haystack` from byte offset `from` for `needle` "as text". The
// offset and length refer to the original haystack, so the caller can cut
// the original text (e.g. "ｶﾞ" in the haystack found by "が" has length 6).
// An empty needle matches at `from`.
TextMatch findAsText(std::string_view haystack, std::string_view needle, std::size_t from = 0);

}  // namespace orvx::jcode
