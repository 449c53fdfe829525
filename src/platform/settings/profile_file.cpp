#include "platform/settings/profile_file.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/text.h"
#include "base/utf8.h"

namespace orvx::platform::settings {

namespace {

// ---- code page 932 ----------------------------------------------------------

class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) ::iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const { return cd_; }

  private:
    iconv_t cd_;
};

// Converts `in`; at a sequence the converter refuses, "?" is written and
// `skip(in, pos)` tells how many input bytes to step over.
template <class Skip>
std::string convert(const char* to, const char* from, std::string_view in, Skip skip) {
    std::string out;
    Converter conv(to, from);
    if (!conv.ok()) {
        // Without the converter only ASCII can be carried over safely.
        for (unsigned char c : in) out += c < 0x80 ? static_cast<char>(c) : '?';
        return out;
    }
    char buffer[1024];
    std::size_t pos = 0;
    while (pos < in.size()) {
        char* src = const_cast<char*>(in.data() + pos);
        std::size_t srcLeft = in.size() - pos;
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        const std::size_t rc = ::iconv(conv.handle(), &src, &srcLeft, &dst, &dstLeft);
        const int err = errno;
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        pos = in.size() - srcLeft;
        if (rc != static_cast<std::size_t>(-1)) break;
        if (err == E2BIG) continue;
        // EILSEQ or EINVAL (a sequence cut off at the end): one "?" for it.
        out += '?';
        pos += skip(in, pos);
        ::iconv(conv.handle(), nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

// ---- the encoding of a file ------------------------------------------------

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// A settings file is UTF-8 when its bytes after an optional UTF-8 byte
// order mark are valid UTF-8 (as every editor of this system writes it; an
// empty or ASCII file too), otherwise code page 932 (as the classic program
// wrote it), mark or not. It is written back in the encoding it was read in,
// the mark included, unless a value to be written cannot be held in code
// page 932: then the whole file becomes UTF-8.
struct Encoding {
    bool utf8 = true;
    bool mark = false;

    static Encoding of(std::string_view bytes) {
        Encoding e;
        e.mark = bytes.starts_with(kUtf8Mark);
        if (e.mark) bytes.remove_prefix(kUtf8Mark.size());
        e.utf8 = orvx::isValidUtf8(bytes);
        return e;
    }
    // Whether a text comes back unchanged from the file.
    bool holds(std::string_view text) const { return utf8 || fromCp932(toCp932(text)) == text; }
    std::string decode(std::string_view raw) const {
        return utf8 ? std::string(raw) : fromCp932(raw);
    }
    std::string encode(std::string_view text) const {
        return utf8 ? std::string(text) : toCp932(text);
    }
};

// ---- lines of a profile file ------------------------------------------------

constexpr std::string_view kBlanks = " \t\r\v\f";

std::string_view trim(std::string_view s) {
    const std::size_t b = s.find_first_not_of(kBlanks);
    if (b == std::string_view::npos) return {};
    const std::size_t e = s.find_last_not_of(kBlanks);
    return s.substr(b, e - b + 1);
}

struct Line {
    enum Kind { Other, Section, Entry };
    std::string raw;  // the bytes of the line without its line break
    Kind kind = Other;
    std::string name;  // section name or key name (UTF-8, trimmed)
    std::string rest;  // for an entry: the text after the first "=" as it stands
    bool hasValue = false;
};

Line parseLine(std::string raw, const Encoding& encoding) {
    Line line;
    line.raw = std::move(raw);
    // Decoded before looking for "]" or "=": "]" can be the second byte of a
    // double-byte character.
    const std::string text = encoding.decode(line.raw);
    const std::string_view t = trim(text);
    if (t.empty() || t.front() == ';') return line;
    if (t.front() == '[') {
        line.kind = Line::Section;
        const std::size_t close = t.find(']');
        line.name =
            std::string(trim(t.substr(1, close == std::string_view::npos ? t.npos : close - 1)));
        return line;
    }
    line.kind = Line::Entry;
    const std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) {
        line.name = std::string(t);
        return line;
    }
    line.name = std::string(trim(t.substr(0, eq)));
    // The exact text after "=" comes from the untrimmed line, so trailing
    // blanks of an exactly stored value survive.
    const std::string_view whole(text);
    line.rest = std::string(whole.substr(whole.find('=') + 1));
    if (!line.rest.empty() && line.rest.back() == '\r') line.rest.pop_back();
    line.hasValue = true;
    return line;
}

// The lines of the file's bytes, decoded as `encoding` says (a byte order
// mark is not part of the first line).
std::vector<Line> parseLines(std::string_view bytes, const Encoding& encoding) {
    if (encoding.mark) bytes.remove_prefix(kUtf8Mark.size());
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t nl = bytes.find('\n', start);
        const bool last = nl == std::string_view::npos;
        if (last) nl = bytes.size();
        std::string raw(bytes.substr(start, nl - start));
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        lines.push_back(parseLine(std::move(raw), encoding));
        start = nl + 1;
    }
    return lines;
}

std::string profileValue(std::string_view rest) {
    std::string_view v = trim(rest);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

// Index of the first key line `key` in the first section `section`, or -1.
// `sectionAt` receives the index of that section line (-1 when missing).
long findKey(const std::vector<Line>& lines, std::string_view section, std::string_view key,
             long& sectionAt) {
    sectionAt = -1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        if (sectionAt < 0) {
            if (l.kind == Line::Section && orvx::equalsNoCase(l.name, section))
                sectionAt = static_cast<long>(i);
            continue;
        }
        if (l.kind == Line::Section) break;
        if (l.kind == Line::Entry && orvx::equalsNoCase(l.name, key)) return static_cast<long>(i);
    }
    return -1;
}

// ---- file access ------------------------------------------------------------

int lockFile(int fd, int op) {
    int rc;
    do rc = ::flock(fd, op);
    while (rc != 0 && errno == EINTR);
    return rc;
}

bool readAll(int fd, std::string& out) {
    out.clear();
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

bool writeAll(int fd, std::string_view data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Creates the missing folders above `path` with mode 0700.
bool makeParents(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return true;
    const std::string folder = path.substr(0, slash);
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (!makeParents(folder)) return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string lockPathOf(const std::string& path) { return path + ".lock"; }

std::string withoutLineBreaks(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

}  // namespace

std::string toCp932(std::string_view utf8) {
    return convert("CP932", "UTF-8", utf8, [](std::string_view in, std::size_t pos) {
        std::size_t next = pos;
        orvx::nextCodePoint(in, next);
        return next - pos;
    });
}

std::string fromCp932(std::string_view bytes) {
    return convert("UTF-8", "CP932", bytes,
                   [](std::string_view, std::size_t) { return std::size_t{1}; });
}

std::optional<std::string> readValue(const std::string& path, std::string_view section,
                                     std::string_view key, ValueForm form) {
    if (key.empty()) return std::nullopt;
    // A writer replaces the file by renaming, so a reader always sees one
    // whole version; the shared lock makes a read wait for a write that is
    // under way. A read never creates the lock file.
    const int lock = ::open(lockPathOf(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (lock >= 0) lockFile(lock, LOCK_SH);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string bytes;
    const bool ok = fd >= 0 && readAll(fd, bytes);
    if (fd >= 0) ::close(fd);
    if (lock >= 0) ::close(lock);
    if (!ok) return std::nullopt;
    const std::vector<Line> lines = parseLines(bytes, Encoding::of(bytes));
    long sectionAt = -1;
    const long at = findKey(lines, section, key, sectionAt);
    if (at < 0) return std::nullopt;
    const Line& l = lines[static_cast<std::size_t>(at)];
    if (!l.hasValue) return std::string();
    return form == ValueForm::Exact ? l.rest : profileValue(l.rest);
}

std::string getProfileString(const std::string& path, std::string_view section,
                             std::string_view key, std::string_view defaultValue,
                             std::size_t bufferBytes) {
    std::optional<std::string> value = readValue(path, section, key, ValueForm::Profile);
    if (!value) {
        std::string_view d = defaultValue;
        while (!d.empty() && d.back() == ' ') d.remove_suffix(1);
        value = std::string(d);
    }
    if (bufferBytes == 0) return {};
    return orvx::F_LeftB(*value, static_cast<std::int64_t>(bufferBytes) - 1);
}

bool writeValue(const std::string& name, std::string_view section, std::string_view key,
                std::string_view value) {
    // A file that is a symbolic link is rewritten where the link points, so
    // the link stays in place.
    std::string path = name;
    struct stat link {};
    if (::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* real = ::realpath(name.c_str(), nullptr);
        if (!real) return false;
        path = real;
        std::free(real);
    }
    const std::string cleanSection = withoutLineBreaks(section);
    const std::string cleanKey = withoutLineBreaks(key);
    const std::string cleanValue = withoutLineBreaks(value);
    if (path.empty() || std::string_view(trim(cleanKey)).empty()) return false;
    if (!makeParents(path)) return false;

    // Writers take turns on a lock file beside the file; the file itself is
    // replaced by renaming, so it cannot carry the lock.
    const int lockHandle = ::open(lockPathOf(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lockHandle < 0) return false;
    struct stat mode {};
    std::string bytes;
    bool ok = lockFile(lockHandle, LOCK_EX) == 0 && ::fstat(lockHandle, &mode) == 0;
    if (ok) {
        const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (in >= 0) {
            // The new version keeps the permissions of the old one.
            ok = ::fstat(in, &mode) == 0 && readAll(in, bytes);
            ::close(in);
        } else {
            ok = errno == ENOENT;
        }
    }
    if (!ok) {
        ::close(lockHandle);
        return false;
    }
    // A missing file is made UTF-8.
    Encoding encoding = Encoding::of(bytes);
    std::vector<Line> lines = parseLines(bytes, encoding);
    // A code page 932 file given a text it cannot hold (〜, 𠮷, −) is
    // rewritten as UTF-8, every line read as it was.
    if (!encoding.holds(cleanSection) || !encoding.holds(cleanKey) || !encoding.holds(cleanValue)) {
        for (Line& l : lines) l.raw = encoding.decode(l.raw);
        encoding.utf8 = true;
    }
    long sectionAt = -1;
    const long at = findKey(lines, cleanSection, cleanKey, sectionAt);
    if (at >= 0) {
        Line& l = lines[static_cast<std::size_t>(at)];
        l.raw = encoding.encode(l.name + "=" + cleanValue);
    } else {
        Line entry;
        entry.raw = encoding.encode(std::string(trim(cleanKey)) + "=" + cleanValue);
        if (sectionAt < 0) {
            Line head;
            head.raw = encoding.encode("[" + cleanSection + "]");
            lines.push_back(std::move(head));
            lines.push_back(std::move(entry));
        } else {
            // After the last non-blank line of the section.
            std::size_t insertAt = static_cast<std::size_t>(sectionAt) + 1;
            for (std::size_t i = insertAt; i < lines.size() && lines[i].kind != Line::Section; ++i)
                if (!trim(lines[i].raw).empty()) insertAt = i + 1;
            lines.insert(lines.begin() + static_cast<long>(insertAt), std::move(entry));
        }
    }
    std::string content(encoding.mark ? kUtf8Mark : std::string_view());
    for (const Line& l : lines) content += l.raw + "\r\n";

    std::string temp = path + ".XXXXXX";
    const int out = ::mkstemp(temp.data());
    if (out < 0) {
        ::close(lockHandle);
        return false;
    }
    ok = ::fchmod(out, mode.st_mode & 0777) == 0 && writeAll(out, content) && ::fsync(out) == 0;
    ok = ::close(out) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    ::close(lockHandle);  // releases the lock once the new version is in place
    return ok;
}

}  // namespace orvx::platform::settings
