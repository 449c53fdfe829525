// The settings exchange file: its lines, value encoding and file access.
#include "template_editor/exchange_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "base/folders.h"
#include "base/paths.h"
#include "platform/files/replace_file.h"
#include "platform/jcode/jcode.h"
#include "reception/header_decoding.h"

#ifndef ORVX_VERSION_MAJOR
#error "the build defines the program version (ORVX_VERSION_MAJOR, _MINOR, _REVISION)"
#endif

namespace orvx::template_editor {

namespace {

// The two-byte line end: splitExchangeLines steps past each match by 2, which holds only while
// this stays exactly CR LF.
const char kCrLf[] = "\r\n";

// Copies the unmatched stretches and the replacements into a new string, e.g. "a,b" with "," ->
// mark gives "a" + mark + "b"; after the last match the tail from `start` is appended.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out += to;
        start = at + from.size();
    }
    // With no match `start` is still 0, so the text is left untouched and not copied.
    if (start == 0) return;
    out.append(text, start, std::string::npos);
    text = std::move(out);
}

std::string errnoText(int code) { return std::strerror(code); }

Error writeError(const std::string& path, int code) {
    return Error(kErrExchangeWrite, path + " に書き込めません。(" + errnoText(code) + ")");
}

}  // namespace

ProgramVersion programVersion() {
    return {ORVX_VERSION_MAJOR, ORVX_VERSION_MINOR, ORVX_VERSION_REVISION};
}

// The desktop folder comes first and the home folder second; when both are empty the bare
// "expdata.ov4" is returned.
std::string F_DefaultExchangePath() {
    const Folders folders = runFolders();
    const std::string& folder = folders.desktop.empty() ? folders.home : folders.desktop;
    std::string name = std::string(kExchangeDefaultName) + kExchangeExtension;
    return folder.empty() ? name : folder + "/" + name;
}

// Only the tail as long as ".ov4" is compared: "list.txt" has tail ".txt" and gets ".ov4"
// appended, and a path shorter than four characters always gets it.
std::string F_WithExchangeExtension(const std::string& path) {
    const std::string_view ext = kExchangeExtension;
    if (path.size() >= ext.size() &&
        equalsNoCase(std::string_view(path).substr(path.size() - ext.size()), ext))
        return path;
    return path + std::string(ext);
}

std::string F_EncodeValue(std::string_view value) {
    std::string text(value);
    replaceAll(text, ",", kCommaMark);
    replaceAll(text, kCrLf, kCrLfMark);
    return text;
}

// Undoes F_EncodeValue in the reverse order of its replacements.
void S_DecodeValues(std::vector<std::string>& fields) {
    for (std::string& f : fields) {
        replaceAll(f, kCrLfMark, kCrLf);
        replaceAll(f, kCommaMark, ",");
    }
}

// Version {4, 0, 0} gives "Orvelle4,4.0.0," followed by the date text of `now`, so the header has
// exactly the three fields validHeader expects.
std::string S_WriteHeader(const ProgramVersion& version, Clock::time_point now) {
    return std::string(kExchangeSignature) + "," + std::to_string(version.major) + "." +
           std::to_string(version.minor) + "." + std::to_string(version.revision) + "," +
           formatDateText(now);
}

// Tracing "A\r\nB\r\nC": "A" and "B" are taken, `start` ends at 6 of 7, so `complete` is false and
// "C" is dropped; an empty text gives no lines and `complete` true.
ExchangeLines splitExchangeLines(std::string_view text) {
    ExchangeLines out;
    std::size_t start = 0;
    for (std::size_t at = text.find(kCrLf); at != std::string_view::npos;
         at = text.find(kCrLf, start)) {
        out.lines.emplace_back(text.substr(start, at - start));
        start = at + 2;
    }
    out.complete = start == text.size();
    return out;
}

// When no comma is left, substr takes the rest of the line. So "a,b,c" with maxFields 2 gives
// "a","b"; "a," gives "a",""; and an empty line gives one empty field.
std::vector<std::string> splitExchangeFields(std::string_view line, std::size_t maxFields) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (fields.size() < maxFields) {
        const std::size_t at = line.find(',', start);
        fields.emplace_back(line.substr(start, at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return fields;
}

void writeExchangeFile(const std::string& target, const std::vector<std::string>& lines) {
    const std::string path = toSlashes(target);
    // A path with no file name part that is empty or ends in "/" is refused as a folder before any
    // bytes are built.
    if (F_GetFileName(path).empty() && (path.empty() || path.back() == '/'))
        throw writeError(target, EISDIR);
    std::string bytes;
    for (const std::string& line : lines) {
        // Each line is converted on its own and then gets its CR LF, so the conversion never sees
        // a line end.
        bytes += jcode::utf8ToCp932(line);
        bytes += kCrLf;
    }
    // The target is replaced only by a complete file.
    const auto replaced =
        platform::files::replaceFile(path, platform::files::Owner::Operator, bytes);
    if (!replaced) throw writeError(target, replaced.error);
}

std::optional<std::string> readExchangeFile(const std::string& target) {
    const std::string path = toSlashes(target);
    // Binary mode keeps CR LF pairs as bytes, so line splitting happens only in
    // splitExchangeLines.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error(kErrExchangeRead, target + " を読み込めません。(" + errnoText(errno) + ")");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end sets eof and fail, which are expected; only bad() marks a failed read.
    if (in.bad()) throw Error(kErrExchangeRead, target + " を読み込めません。");
    if (!jcode::isCp932Text(bytes)) return std::nullopt;
    return jcode::cp932ToUtf8(bytes);
}

}  // namespace orvx::template_editor
