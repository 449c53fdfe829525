/*
 * Keeps the send folder, a directory of prepared mails and their side files, under an exclusive
 * lock while one build or send uses it. Free helpers read whole files, map mail numbers to "sr_" n
 * ".ovb" names and back, and escape TAB-separated fields. SendFolder resolves and checks the
 * setting, creates the folder and holds a flock on it until destroyed; its other methods list,
 * clear or stamp the folder's files. BuildFiles borrows a SendFolder and appends lines to lazily
 * opened streams. Pending definition lines are rewritten through completeDefinitions, and finish()
 * closes the streams and writes "xlsaddr", which readXlsAddr parses back.
 */
#include "sending/send_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/folders.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/jcode/jcode.h"
#include "platform/mail/local_file.h"
#include "platform/workbook/workbook.h"
#include "sending/send_errors.h"

namespace orvx::sending {

namespace fs = std::filesystem;

bool readFileBytes(const std::string& path, std::string& bytes) {
    // Non-regular files such as directories or FIFOs are refused; st_size only presizes the
    // buffer, and reading runs to end of file, so a file that grows meanwhile still comes back
    // whole. On false, `bytes` may hold what was read before the error.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    bytes.clear();
    if (ok) bytes.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
    while (ok) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A read interrupted by a signal is retried, not treated as a failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        // n == 0 is end of file, so the loop ends with ok still true.
        if (n <= 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

// For example, 12 gives "sr_12.ovb"; mailNumber reads back only names made from n of 1 or more.
std::string mailFileName(std::int64_t n) { return "sr_" + std::to_string(n) + ".ovb"; }

std::int64_t mailNumber(std::string_view name) {
    // Eight characters is the shortest possible name: "sr_", one digit, ".ovb".
    if (name.size() < 8 || name.substr(0, 3) != "sr_" || name.substr(name.size() - 4) != ".ovb")
        return 0;
    const std::string_view digits = name.substr(3, name.size() - 7);
    // A leading zero is refused so each number has exactly one name ("sr_042.ovb" gives 0). At
    // most 12 digits keeps n below 10^12, far from int64 overflow.
    if (digits.empty() || digits.size() > 12 || digits.front() == '0') return 0;
    std::int64_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The backslash is escaped as well, so unescapeField can tell a literal backslash from an escape.
// A value a, TAB, b becomes the five characters a\tb, and a lone backslash becomes two.
std::string escapeField(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string unescapeField(std::string_view field) {
    // A field without an escape is itself, in room made for its length (a
    // mark's cells are kept as they are read).
    if (field.find('\\') == std::string_view::npos) return std::string(field);
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A lone backslash at the end of the field is kept as written.
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char c = field[++i];
        // Any other escaped character stands for itself, so "\\" gives one backslash and "\x"
        // gives "x".
        out += c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c;
    }
    return out;
}

std::string fieldsLine(std::string_view first, std::span<const std::string> fields) {
    // `first` is written unescaped; only the fields after it are escaped.
    std::string line(first);
    for (const std::string& f : fields) line += "\t" + escapeField(f);
    return line;
}

// A line always yields at least one field. An empty line gives one empty field, and adjacent or
// trailing TABs give empty fields.
std::vector<std::string> splitFields(std::string_view line) {
    std::vector<std::string> out;
    for (std::size_t pos = 0;;) {
        const std::size_t tab = line.find('\t', pos);
        out.push_back(
            unescapeField(line.substr(pos, tab == std::string_view::npos ? tab : tab - pos)));
        if (tab == std::string_view::npos) return out;
        pos = tab + 1;
    }
}

// ---- the folder --------------------------------------------------------------------

namespace {

// The message takes errno at throw time, so a caller must throw right after the failing call or
// restore errno first.
[[noreturn]] void writeFailed(const std::string& path) {
    throw Error(kErrSendBoxWrite, "送信フォルダのファイル(" + path + ")を書き込めません。(" +
                                      std::strerror(errno) + ")");
}

// A name the program writes here, or the temporary file of one of them.
bool isProgramFile(const std::string& name) {
    // A trailing ".tmp" is stripped and the rest tested again, so "srdef.ovd.tmp" and
    // "sr_3.ovb.tmp" count as the program's files.
    constexpr std::string_view kTmp = ".tmp";
    if (name.size() > kTmp.size() &&
        name.compare(name.size() - kTmp.size(), kTmp.size(), kTmp) == 0)
        return isProgramFile(name.substr(0, name.size() - kTmp.size()));
    // The new version of a marks journal that a kill left before it took
    // the journal's place ("srmark_" ... ".ovj." and six characters); the
    // journal itself stays.
    const std::size_t journal = name.find(".ovj.");
    // ".ovj." is five characters, and exactly six more must follow it. The journal "srmark_*.ovj"
    // itself matches none of these tests, so clear() keeps it.
    if (name.starts_with("srmark_") && journal != std::string::npos &&
        name.size() == journal + 5 + 6)
        return true;
    return mailNumber(name) > 0 || name == kSrDef || name == kSrAtc || name == kSrAtcBak ||
           name == kSentAddr || name == kXlsAddr || name == kSrBuild;
}

}  // namespace

void writeSendFolderFile(const std::string& path, std::string_view bytes) {
    // O_TRUNC keeps a shorter rewrite from leaving an old tail. Mode 0600 applies only when the
    // file is created.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) writeFailed(path);
    try {
        platform::mail::writeOpenedFile(fd, path, bytes);
    } catch (const std::exception& e) {
        // Any failure inside writeOpenedFile is raised again as the send-folder write error, with
        // the same message form writeFailed uses.
        throw Error(kErrSendBoxWrite,
                    "送信フォルダのファイル(" + path + ")を書き込めません。(" + e.what() + ")");
    }
}

void replaceSendFolderFile(const std::string& path, std::string_view bytes) {
    // The temporary file sits in the same folder, so the rename stays on one file system and
    // replaces `path` in one step.
    const std::string tmp = path + ".tmp";
    writeSendFolderFile(tmp, bytes);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        // unlink may change errno, and writeFailed reports errno, so the rename's error is saved
        // and restored.
        const int error = errno;
        ::unlink(tmp.c_str());
        errno = error;
        writeFailed(path);
    }
}

SendFolder::SendFolder(const std::string& folder) {
    if (trimBlanks(folder).empty())
        throw Error(kErrSendBoxUnset, "Orvelle4の設定が見つかりません。");
    std::error_code ec;
    // The path is made absolute from the working directory and normalised, so "a/./b/.." and "a"
    // compare equal.
    fs::path p = fs::absolute(toSlashes(folder), ec).lexically_normal();
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    const std::string home = runFolders().home;
    std::string h = home.empty() ? std::string() : fs::path(home).lexically_normal().string();
    while (h.size() > 1 && h.back() == '/') h.pop_back();
    if (s == "/" || (!h.empty() && s == h))
        throw Error(kErrSendBoxRefused,
                    "送信フォルダ(" + folder + ")にはルートやホームのフォルダを使えません。");
    path_ = s;
    // A folder made here is the program's own (0700); an existing one keeps
    // the access its owner gave it.
    if (fs::create_directories(path_, ec))
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::replace, ec);
    // The directory's own descriptor carries the lock and stays open for the object's life; the
    // destructor's close releases the lock.
    lockFd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lockFd_ < 0)
        throw Error(kErrSendBoxWrite,
                    "送信フォルダ(" + folder + ")を開けません。(" + std::strerror(errno) + ")");
    // LOCK_NB makes a second build or send fail at once with the busy error instead of waiting.
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd_);
        lockFd_ = -1;
        throw Error(kErrSendBoxBusy,
                    "送信フォルダ(" + folder +
                        ")は他の差込送信が使用中です。終わるまで待ってからやり直して下さい。");
    }
}

SendFolder::~SendFolder() {
    if (lockFd_ >= 0) ::close(lockFd_);
}

std::string SendFolder::file(std::string_view name) const { return joinFolder(path_, name); }

void SendFolder::clear() {
    std::error_code ec;
    // If the folder cannot be listed, the iterator starts at its end and clear() removes nothing,
    // without raising.
    for (const auto& entry : fs::directory_iterator(path_, ec)) {
        const std::string name = entry.path().filename().string();
        if (!isProgramFile(name) || !entry.is_regular_file(ec)) continue;
        // remove returns false with no error when the file has already gone; only a real error
        // raises.
        if (!fs::remove(entry.path(), ec) && ec)
            throw Error(kErrSendBoxWrite, "送信フォルダのファイル(" + entry.path().string() +
                                              ")を削除できません。(" + ec.message() + ")");
    }
}

std::vector<std::string> SendFolder::mailFiles() const {
    std::vector<std::pair<std::int64_t, std::string>> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(path_, ec)) {
        const std::string name = entry.path().filename().string();
        if (const std::int64_t n = mailNumber(name); n > 0 && entry.is_regular_file(ec))
            found.emplace_back(n, name);
    }
    // Pairs sort by number first, so "sr_9.ovb" comes before "sr_10.ovb", unlike name order.
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

void SendFolder::claim() {
    // The pid goes through a temporary file and a rename, so builtByEndedProcess never reads a
    // half-written file.
    replaceSendFolderFile(file(kSrBuild), std::to_string(::getpid()) + "\r\n");
}

bool SendFolder::builtByEndedProcess() const {
    std::string bytes;
    if (!readFileBytes(file(kSrBuild), bytes)) return false;
    // strtol stops at the CR LF; an unreadable or non-numeric content gives 0 and so false.
    const long pid = std::strtol(bytes.c_str(), nullptr, 10);
    if (pid <= 0 || pid == ::getpid()) return false;
    // Signal 0 only checks that the process exists. Only ESRCH counts as ended; a live process of
    // another user (EPERM) does not.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// ---- side files of a build ------------------------------------------------------------

BuildFiles::BuildFiles(const SendFolder& folder) : folder_(folder) {}

BuildFiles::~BuildFiles() {
    // Close errors are ignored here; finish() is where they are reported.
    for (std::FILE* f : {def_, atc_, sent_, pending_})
        if (f) std::fclose(f);
}

// Each stream opens on its first line and is kept in the member passed by reference, so later
// lines reuse it.
void BuildFiles::append(std::FILE*& file, std::string_view name, const std::string& line) {
    const std::string path = folder_.file(name);
    if (!file) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        // If fdopen fails, the descriptor is closed here, since no FILE owns it yet.
        if (fd < 0 || !(file = ::fdopen(fd, "ab"))) {
            if (fd >= 0) ::close(fd);
            writeFailed(path);
        }
    }
    const std::string bytes = line + "\r\n";
    // fwrite only buffers, so an error flushing a full buffer can surface only at fclose in
    // finish().
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) writeFailed(path);
}

void BuildFiles::addDefinition(std::int64_t mail, const std::vector<std::string>& fields) {
    append(def_, kSrDef, fieldsLine(mailFileName(mail), fields));
}

void BuildFiles::addTitles(const std::vector<std::string>& titles) {
    const std::span<const std::string> headers(titles);
    // subspan(1) needs at least one element, so an empty list writes the bare word "titles".
    append(def_, kSrDef, fieldsLine(kSrDefTitles, headers.empty() ? headers : headers.subspan(1)));
}

void BuildFiles::addAddressRows(const std::vector<std::string>& fields) {
    append(def_, kSrDef, fieldsLine(kSrDefRows, fields));
}

void BuildFiles::addNumbered(const std::vector<std::string>& fields) {
    append(def_, kSrDef, fieldsLine(kSrDefNumbers, fields));
}

void BuildFiles::addPendingDefinition(std::int64_t mail, const std::vector<std::string>& fields) {
    append(pending_, kSrDefPending, fieldsLine(mailFileName(mail), fields));
}

void BuildFiles::completeDefinitions(
    const std::function<void(std::vector<std::string>&)>& complete) {
    if (!pending_) return;
    const std::string path = folder_.file(kSrDefPending);
    // Closing flushes the buffered waiting lines before the file is read back; a failed close may
    // mean lines were lost.
    const bool closed = std::fclose(pending_) == 0;
    pending_ = nullptr;
    if (!closed) writeFailed(path);
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) writeFailed(path);
    // Line by line: the waiting lines are never all in memory at once.
    std::string line;
    // The loop runs once more at EOF, so a last line without LF is still written.
    for (int ch = 0; ch != EOF;) {
        ch = std::fgetc(in);
        if (ch != EOF && ch != '\n') {
            line += static_cast<char>(ch);
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) {
            // The first field is the mail's file name; `complete` sees and may change only the
            // fields after it.
            std::vector<std::string> fields = splitFields(line);
            const std::string name = fields.front();
            fields.erase(fields.begin());
            complete(fields);
            // Completed lines follow any lines already in "srdef.ovd", in the order they were
            // waiting.
            append(def_, kSrDef, fieldsLine(name, fields));
        }
        line.clear();
    }
    // ferror separates a read error from a normal end of file.
    const bool read = !std::ferror(in);
    std::fclose(in);
    if (!read) writeFailed(path);
    ::unlink(path.c_str());
}

void BuildFiles::addAttachments(std::int64_t mail, const std::string& text) {
    append(atc_, kSrAtc, mailFileName(mail) + "\t" + text);
}

bool BuildFiles::F_AddressSent(const std::string& address) {
    if (address.empty()) return false;
    const std::string key = asciiLower(address);
    // Only the in-memory map decides duplicates; "sentaddr" is written, never read, here.
    if (sentAddresses_.count(key)) return true;
    sentAddresses_[key] = true;
    // One address per line: line breaks inside a value would break that.
    std::string line;
    // Only the written line loses CR and LF; the key keeps them.
    for (char c : address)
        if (c != '\r' && c != '\n') line += c;
    append(sent_, kSentAddr, line);
    return false;
}

void BuildFiles::S_SaveXlsAddr(const std::string& address, std::int64_t row) {
    const std::string key = asciiLower(address);
    auto it = skippedIndex_.find(key);
    if (it == skippedIndex_.end()) {
        // skipped_ keeps addresses in first-seen order with the first spelling, and skippedIndex_
        // maps each key to its slot. For example, (A,5), (b,6), (a,9) give A: 5, 9 and b: 6.
        it = skippedIndex_.emplace(key, skipped_.size()).first;
        skipped_.push_back({address, {}});
    }
    skipped_[it->second].rows.push_back(row);
}

void BuildFiles::finish() {
    bool ok = true;
    // Every stream is closed and nulled even after a failure, so the destructor never closes one
    // twice.
    for (std::FILE** f : {&def_, &atc_, &sent_, &pending_}) {
        if (*f && std::fclose(*f) != 0) ok = false;
        *f = nullptr;
    }
    if (!ok) writeFailed(folder_.file(kSrDef));
    // With no skipped rows, no "xlsaddr" is written at all.
    if (skipped_.empty()) return;
    std::string bytes;
    for (const Skipped& s : skipped_) {
        std::string line = escapeField(s.address);
        for (std::int64_t r : s.rows) line += "\t" + std::to_string(r);
        bytes += line + "\r\n";
    }
    replaceSendFolderFile(folder_.file(kXlsAddr), bytes);
}

std::vector<std::pair<std::string, std::vector<std::int64_t>>> readXlsAddr(
    const std::string& path) {
    std::vector<std::pair<std::string, std::vector<std::int64_t>>> out;
    std::string bytes;
    if (!readFileBytes(path, bytes)) return out;
    const std::string text = jcode::sanitizeUtf8(bytes);
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Lines end only at CR LF; a last line without one still counts.
        std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = std::string_view(text).substr(pos, end - pos);
        // pos may pass the end here, which ends the loop.
        pos = end + 2;
        if (line.empty()) continue;
        std::vector<std::int64_t> rows;
        // With no TAB, the whole line is the address and it has no rows.
        std::size_t tab = line.find('\t');
        const std::string address = unescapeField(line.substr(0, tab));
        while (tab != std::string_view::npos) {
            const std::size_t next = line.find('\t', tab + 1);
            const double row =
                val(line.substr(tab + 1, next == std::string_view::npos ? next : next - tab - 1));
            // Only a sheet row number names a row ("2D333" reads as infinity).
            if (row >= 1 && row <= platform::workbook::kMaxRows)
                rows.push_back(static_cast<std::int64_t>(row));
            tab = next;
        }
        // An address whose rows were all refused still gets an entry, with no rows.
        out.emplace_back(address, std::move(rows));
    }
    return out;
}

}  // namespace orvx::sending
