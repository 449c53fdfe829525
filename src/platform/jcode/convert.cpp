// Code detection and conversion by code or charset name.
#include <errno.h>
#include <iconv.h>

#include <cstring>
#include <vector>

#include "platform/jcode/cp932_table.h"
#include "platform/jcode/jcode.h"
#include "base/utf8.h"

namespace orvx::jcode {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::string lowerAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// Converters kept open for the life of the thread, one per pair of names:
// opening one costs more than converting a typical header or body. Names come
// from mail, so only a few pairs are kept (the oldest is closed when a new
// one needs room); a name iconv does not know is remembered as such.
class ConverterCache {
  public:
    ConverterCache() = default;
    ConverterCache(const ConverterCache&) = delete;
    ConverterCache& operator=(const ConverterCache&) = delete;
    ~ConverterCache() {
        for (const Entry& e : entries_) close(e.cd);
    }

    // The converter for the pair, reset to its initial shift state, or
    // (iconv_t)-1 when iconv does not know a name.
    iconv_t get(const char* to, const char* from) {
        for (const Entry& e : entries_) {
            if (e.to == to && e.from == from) {
                if (e.cd != kNone) iconv(e.cd, nullptr, nullptr, nullptr, nullptr);
                return e.cd;
            }
        }
        if (entries_.size() >= kMaxEntries) {
            close(entries_.front().cd);
            entries_.erase(entries_.begin());
        }
        entries_.push_back({to, from, iconv_open(to, from)});
        return entries_.back().cd;
    }

  private:
    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
    static constexpr std::size_t kMaxEntries = 16;
    struct Entry {
        std::string to, from;
        iconv_t cd;
    };
    static void close(iconv_t cd) {
        if (cd != kNone) iconv_close(cd);
    }
    std::vector<Entry> entries_;
};

thread_local ConverterCache converters;

// Runs iconv over the whole input. Bytes the source charset does not accept
// are replaced by `bad` (one per byte, or per character when converting from
// UTF-8) and the conversion goes on. False when iconv does not know a name.
bool iconvConvert(std::string_view in, const char* to, const char* from, std::string_view bad,
                  bool fromUtf8, std::string& out) {
    iconv_t cd = converters.get(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.clear();
    out.reserve(in.size() * 2);
    char buf[4096];
    char* ip = const_cast<char*>(in.data());
    std::size_t il = in.size();
    while (true) {
        char* op = buf;
        std::size_t ol = sizeof buf;
        const std::size_t r =
            il ? iconv(cd, &ip, &il, &op, &ol) : iconv(cd, nullptr, nullptr, &op, &ol);
        const int err = errno;
        out.append(buf, static_cast<std::size_t>(op - buf));
        if (r != static_cast<std::size_t>(-1)) {
            if (il == 0) {
                // Flush the shift state once more and finish.
                op = buf;
                ol = sizeof buf;
                iconv(cd, nullptr, nullptr, &op, &ol);
                out.append(buf, static_cast<std::size_t>(op - buf));
                break;
            }
            continue;
        }
        if (err == E2BIG) continue;
        // EILSEQ or EINVAL: replace and skip the offending input.
        std::size_t skip = 1;
        if (fromUtf8) {
            std::size_t pos = static_cast<std::size_t>(ip - in.data());
            const std::size_t at = pos;
            nextCodePoint(in, pos);
            skip = pos - at;
        }
        out += bad;
        if (skip > il) skip = il;
        ip += skip;
        il -= skip;
        if (il == 0) break;
    }
    return true;
}

// iconv into UTF-8, with what it returns checked: some of its decoders pass
// bytes through that are not UTF-8 (its own UTF-8 reader takes lead bytes
// above F4), so every invalid byte becomes U+FFFD here.
bool iconvToUtf8(std::string_view in, const char* from, std::string& out) {
    if (!iconvConvert(in, "UTF-8", from, kReplacement, false, out)) return false;
    if (!isValidUtf8(out)) out = sanitizeUtf8(out);
    return true;
}

bool hasJisEscape(std::string_view b) {
    for (std::size_t i = b.find('\x1B'); i != std::string_view::npos; i = b.find('\x1B', i + 1)) {
        const std::string_view r = b.substr(i + 1, 3);
        if (r.substr(0, 2) == "$B" || r.substr(0, 2) == "$@" || r.substr(0, 2) == "(B" ||
            r.substr(0, 2) == "(J" || r.substr(0, 2) == "(I" || r == "$(D" || r == "$(Q" ||
            r == "$(O" || r.substr(0, 2) == "&@")
            return true;
    }
    return false;
}

// True when the bytes read as Shift-JIS (code page 932) without error.
bool validSjis(std::string_view b) {
    for (std::size_t i = 0; i < b.size();) {
        const auto c = static_cast<unsigned char>(b[i]);
        if (c < 0x80) {
            ++i;
        } else if (c >= 0xA1 && c <= 0xDF) {
            ++i;
        } else if (detail::isSjisLead(c) && i + 1 < b.size() &&
                   detail::isSjisTrail(static_cast<unsigned char>(b[i + 1]))) {
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

bool validEuc(std::string_view b) {
    auto hi = [](unsigned char c) { return c >= 0xA1 && c <= 0xFE; };
    for (std::size_t i = 0; i < b.size();) {
        const auto c = static_cast<unsigned char>(b[i]);
        if (c < 0x80) {
            ++i;
        } else if (c == 0x8E && i + 1 < b.size() && static_cast<unsigned char>(b[i + 1]) >= 0xA1 &&
                   static_cast<unsigned char>(b[i + 1]) <= 0xDF) {
            i += 2;
        } else if (c == 0x8F && i + 2 < b.size() && hi(static_cast<unsigned char>(b[i + 1])) &&
                   hi(static_cast<unsigned char>(b[i + 2]))) {
            i += 3;
        } else if (hi(c) && i + 1 < b.size() && hi(static_cast<unsigned char>(b[i + 1]))) {
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

enum class Named { Jis, Sjis, Euc, Utf8, Ascii, Other, Detect };

// The charset name as a MIME parameter gives it, in lower case, without an
// RFC 2231 language suffix ("iso-2022-jp*ja") and stray quotes or blanks.
std::string normalName(std::string_view charset) {
    std::string c = lowerAscii(charset);
    if (auto star = c.find('*'); star != std::string::npos) c.resize(star);
    while (!c.empty() && (c.front() == '"' || c.front() == ' ')) c.erase(c.begin());
    while (!c.empty() && (c.back() == '"' || c.back() == ' ')) c.pop_back();
    return c;
}

// True for a name made only of the characters charset names use (letters,
// digits, "-", "_", ".", ":"), starting with a letter or digit. iconv drops
// other characters from a name before looking it up ("UTF[8" would be taken
// for UTF-8) and reads suffixes such as "//IGNORE" as options, so nothing
// else reaches it.
bool plainCharsetName(std::string_view c) {
    if (c.empty() || c.size() > 64) return false;
    auto alnum = [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    };
    if (!alnum(c.front())) return false;
    for (const char ch : c)
        if (!alnum(ch) && ch != '-' && ch != '_' && ch != '.' && ch != ':') return false;
    return true;
}

Named classify(const std::string& c) {
    if (c.empty()) return Named::Detect;
    if (c == "iso-2022-jp" || c == "iso-2022-jp-1" || c == "iso-2022-jp-2" ||
        c == "iso-2022-jp-3" || c == "iso-2022-jp-ms" || c == "csiso2022jp" || c == "jis" ||
        c == "iso2022jp")
        return Named::Jis;
    if (c == "shift_jis" || c == "shift-jis" || c == "sjis" || c == "x-sjis" || c == "cp932" ||
        c == "ms932" || c == "windows-31j" || c == "ms_kanji" || c == "csshiftjis" ||
        c == "x-ms-cp932" || c == "cswindows31j" || c == "shift_jisx0213" || c == "sjis-win" ||
        c == "ibm-943")
        return Named::Sjis;
    if (c == "euc-jp" || c == "x-euc-jp" || c == "eucjp" || c == "euc-jp-ms" ||
        c == "cseucpkdfmtjapanese" || c == "ujis")
        return Named::Euc;
    if (c == "utf-8" || c == "utf8") return Named::Utf8;
    if (c == "us-ascii" || c == "ascii" || c == "iso-646-us" || c == "ansi_x3.4-1968")
        return Named::Ascii;
    // A name iconv would read loosely is not a charset we know: detect.
    return plainCharsetName(c) ? Named::Other : Named::Detect;
}

// True when more characters of the bytes read as UTF-8 beyond ASCII than
// there are bytes that do not: UTF-8 text with a few damaged bytes.
bool mostlyUtf8(std::string_view bytes) {
    std::size_t good = 0, bad = 0;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t at = pos;
        const char32_t cp = nextCodePoint(bytes, pos);
        if (cp == kInvalid && pos == at + 1)
            ++bad;
        else if (pos - at > 1)
            ++good;
    }
    return good > bad;
}

// A single-byte Latin (or other one-byte-per-character) charset name.
bool singleByteName(const std::string& c) {
    for (const char* prefix : {"iso-8859-", "iso8859-", "iso_8859-", "latin", "windows-125",
                               "cp125", "cp819", "l1"})
        if (c.rfind(prefix, 0) == 0) return true;
    return false;
}

}  // namespace

Code detect(std::string_view bytes);

namespace {

// The Japanese code of bytes a label calls something else, when they read
// as Japanese text: UTF-8 with characters beyond ASCII, ISO-2022-JP
// escapes, or Shift-JIS / EUC-JP holding at least two characters whose
// bytes are all 8-bit (text in a Latin charset seldom puts two 8-bit bytes
// side by side). Code::Unknown otherwise.
Code japaneseCodeOf(std::string_view bytes) {
    const Code found = detect(bytes);
    if (found == Code::UTF8 || found == Code::JIS || found == Code::KanaMode) return found;
    if (found != Code::SJIS && found != Code::EUC) return Code::Unknown;
    int pairs = 0;
    for (std::size_t i = 0; i + 1 < bytes.size() && pairs < 2; ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80 &&
            static_cast<unsigned char>(bytes[i + 1]) >= 0x80) {
            ++pairs;
            ++i;
        }
    }
    return pairs >= 2 ? found : Code::Unknown;
}

}  // namespace

Code detect(std::string_view bytes) {
    if (bytes.find('\x1B') != std::string_view::npos && hasJisEscape(bytes)) return Code::JIS;
    bool high = false, shift = false;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            high = true;
            break;
        }
        if (c == 0x0E) shift = true;
    }
    if (!high) return shift ? Code::KanaMode : Code::Ascii;
    if (isValidUtf8(bytes)) return Code::UTF8;
    const bool sjis = validSjis(bytes);
    const bool euc = validEuc(bytes);
    if (sjis && !euc) return Code::SJIS;
    if (euc && !sjis) return Code::EUC;
    if (!sjis && !euc) return Code::Unknown;
    // Both readings are possible. A byte in 0x80..0x9F other than the EUC
    // shift bytes cannot stand in EUC text; a byte from 0xE0 up cannot be a
    // Shift-JIS trail after a kana, and EUC text full of them is common.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x80 && c <= 0x9F && c != 0x8E && c != 0x8F) return Code::SJIS;
    }
    for (const char ch : bytes)
        if (static_cast<unsigned char>(ch) >= 0xE0) return Code::EUC;
    // Every high byte lies in 0xA1..0xDF: half-width katakana in Shift-JIS,
    // or EUC pairs. EUC text is mostly kana (leads 0xA4, 0xA5) and
    // punctuation (0xA1); half-width katakana text rarely shows those.
    std::size_t pairs = 0, kanaLeads = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        ++pairs;
        if (c == 0xA1 || c == 0xA4 || c == 0xA5) ++kanaLeads;
        i += c == 0x8F ? 3 : 2;
    }
    return kanaLeads * 2 >= pairs ? Code::EUC : Code::SJIS;
}

bool checkType(std::string_view bytes, Code code) {
    const Code found = detect(bytes);
    return found == code || (code == Code::JIS && found == Code::KanaMode);
}

std::string sanitizeUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    for (std::size_t pos = 0; pos < bytes.size();) appendUtf8(out, nextCodePoint(bytes, pos));
    return out;
}

std::string eucToUtf8(std::string_view bytes) {
    std::string out;
    if (iconvToUtf8(bytes, "EUC-JP-MS", out)) return out;
    if (iconvToUtf8(bytes, "EUC-JP", out)) return out;
    return sanitizeUtf8(bytes);
}

std::string toUtf8(std::string_view bytes, Code code) {
    switch (code) {
        case Code::SJIS:
            return cp932ToUtf8(bytes);
        case Code::JIS:
        case Code::KanaMode:
            return jisToUtf8(bytes);
        case Code::EUC:
            return eucToUtf8(bytes);
        case Code::UTF8:
        case Code::Unicode:
        case Code::Ascii:
            return sanitizeUtf8(bytes);
        case Code::Unknown:
            return autoToUtf8(bytes);
    }
    return sanitizeUtf8(bytes);
}

std::string autoToUtf8(std::string_view bytes) {
    const Code code = detect(bytes);
    if (code == Code::Unknown) {
        // Neither reading is clean: take the code page the program's own
        // files use, keeping every valid character.
        return cp932ToUtf8(bytes);
    }
    return toUtf8(bytes, code);
}

std::string toUtf8(std::string_view bytes, std::string_view charset) {
    const std::string name = normalName(charset);
    switch (classify(name)) {
        case Named::Jis: {
            // ISO-2022-JP is 7-bit: 8-bit text without escapes under this
            // label (old mailers sent Shift-JIS so) is read in its own code.
            const Code found = detect(bytes);
            if (found == Code::SJIS || found == Code::EUC || found == Code::UTF8)
                return toUtf8(bytes, found);
            return jisToUtf8(bytes);
        }
        // A label the bytes do not fit (a mailer that labels whatever it
        // sends with one charset) gives way to the code the bytes are in.
        case Named::Sjis: {
            const Code found = detect(bytes);
            if (found == Code::UTF8 || found == Code::JIS ||
                (found == Code::EUC && !validSjis(bytes)))
                return toUtf8(bytes, found);
            return cp932ToUtf8(bytes);
        }
        case Named::Euc: {
            const Code found = detect(bytes);
            if (found == Code::UTF8 || found == Code::JIS ||
                (found == Code::SJIS && !validEuc(bytes)))
                return toUtf8(bytes, found);
            return eucToUtf8(bytes);
        }
        case Named::Utf8: {
            const Code found = detect(bytes);
            if (found == Code::JIS ||
                ((found == Code::SJIS || found == Code::EUC) && !mostlyUtf8(bytes)))
                return toUtf8(bytes, found);
            return sanitizeUtf8(bytes);
        }
        case Named::Ascii:
        case Named::Detect:
            return autoToUtf8(bytes);
        case Named::Other:
            break;
    }
    if (singleByteName(name)) {
        const Code found = japaneseCodeOf(bytes);
        if (found != Code::Unknown) return toUtf8(bytes, found);
    }
    std::string out;
    if (iconvToUtf8(bytes, name.c_str(), out)) return out;
    return autoToUtf8(bytes);
}

std::string fromUtf8(std::string_view utf8, std::string_view charset) {
    const std::string name = normalName(charset);
    const Named named = classify(name);
    switch (named) {
        case Named::Jis:
            return utf8ToJis(utf8);
        case Named::Sjis:
            return utf8ToCp932(utf8);
        case Named::Utf8:
        case Named::Detect:
            return sanitizeUtf8(utf8);
        case Named::Euc: {
            std::string out;
            if (iconvConvert(utf8, "EUC-JP-MS", "UTF-8", "?", true, out)) return out;
            break;
        }
        case Named::Ascii:
        case Named::Other: {
            std::string out;
            if (iconvConvert(utf8, named == Named::Ascii ? "US-ASCII" : name.c_str(), "UTF-8", "?",
                             true, out))
                return out;
            break;
        }
    }
    return sanitizeUtf8(utf8);
}

}  // namespace orvx::jcode
