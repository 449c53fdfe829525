#include "sending/mark_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/paths.h"
#include "platform/jcode/jcode.h"
#include "platform/workbook/workbook.h"
#include "sending/send_errors.h"

namespace orvx::sending {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMagic = "ORVXMARKS 1";

[[noreturn]] void journalFailed(const std::string& path, const std::string& why) {
    throw Error(kErrSentMark,
                "送信済みの印の記録(" + path + ")を書き込めません。(" + why + ")");
}

// A renamed or removed entry of a folder survives a crash once the folder
// itself is synced.
void syncFolderOf(const std::string& path) {
    const int fd = ::open(fs::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::vector<std::string> splitTabs(std::string_view line) {
    std::vector<std::string> out;
    for (std::size_t pos = 0;;) {
        const std::size_t tab = line.find('\t', pos);
        out.push_back(unescapeField(line.substr(pos, tab == std::string_view::npos ? tab : tab - pos)));
        if (tab == std::string_view::npos) return out;
        pos = tab + 1;
    }
}

struct Journal {
    std::string book;
    std::string sheet;
    std::vector<CellMark> cells;
};

// The journal's complete lines; false when it holds no usable header (a
// kill while it was begun: no mark was written into it yet).
bool readJournal(const std::string& text, Journal& j) {
    std::vector<std::string_view> lines;
    for (std::size_t pos = 0;;) {
        const std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) break;  // an unfinished last line is not taken
        lines.push_back(std::string_view(text).substr(pos, end - pos));
        pos = end + 1;
    }
    if (lines.size() < 2 || lines[0] != kMagic) return false;
    const std::vector<std::string> head = splitTabs(lines[1]);
    if (head.size() != 2 || head[0].empty()) return false;
    j.book = head[0];
    j.sheet = head[1];
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::vector<std::string> f = splitTabs(lines[i]);
        if (f.size() != 4 || (f[2] != "T" && f[2] != "N")) continue;
        CellMark c;
        c.column = static_cast<std::int32_t>(std::strtol(f[0].c_str(), nullptr, 10));
        c.row = static_cast<std::int32_t>(std::strtol(f[1].c_str(), nullptr, 10));
        c.number = f[2] == "N";
        if (c.number)
            c.value = std::strtod(f[3].c_str(), nullptr);
        else
            c.text = f[3];
        if (c.column >= 0 && c.row >= 0) j.cells.push_back(std::move(c));
    }
    return true;
}

struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime{};
    bool operator==(const FileIdentity& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

FileIdentity identityOf(const std::string& path) {
    struct stat st {};
    FileIdentity id;
    if (::stat(path.c_str(), &st) != 0) return id;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime = st.st_mtim;
    return id;
}

}  // namespace

std::string markJournalPath(const SendFolder& folder, const std::string& book) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::path(toSlashes(book)), ec);
    if (ec) p = fs::absolute(fs::path(toSlashes(book)), ec).lexically_normal();
    // FNV-1a: the same name in every build of both programs.
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : p.string()) h = (h ^ c) * 1099511628211ull;
    char name[40];
    std::snprintf(name, sizeof name, "srmark_%016llx.ovj", static_cast<unsigned long long>(h));
    return folder.file(name);
}

MarkJournal::MarkJournal(const std::string& path, const std::string& book,
                         const std::string& sheet)
    : path_(path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (fd_ < 0) journalFailed(path_, std::strerror(errno));
    write(std::string(kMagic) + "\n" + escapeField(book) + "\t" + escapeField(sheet) + "\n");
    syncFolderOf(path_);
}

MarkJournal::~MarkJournal() { close(); }

void MarkJournal::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void MarkJournal::write(const std::string& bytes) {
    if (fd_ < 0) journalFailed(path_, "closed");
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) journalFailed(path_, std::strerror(errno));
        done += static_cast<std::size_t>(n);
    }
    if (::fdatasync(fd_) != 0) journalFailed(path_, std::strerror(errno));
}

void MarkJournal::add(const std::vector<CellMark>& cells) {
    std::string bytes;
    for (const CellMark& c : cells) {
        char number[40] = "";
        if (c.number) std::snprintf(number, sizeof number, "%.17g", c.value);
        bytes += std::to_string(c.column) + "\t" + std::to_string(c.row) + "\t" +
                 (c.number ? "N\t" + std::string(number) : "T\t" + escapeField(c.text)) + "\n";
    }
    if (!bytes.empty()) write(bytes);
}

void applyMarkJournal(const std::string& path) {
    std::string bytes;
    if (!readFileBytes(path, bytes)) {
        if (!F_FileExists(path)) return;
        journalFailed(path, std::strerror(errno));
    }
    Journal j;
    if (readJournal(jcode::sanitizeUtf8(bytes), j) && !j.cells.empty()) {
        // The book is opened as it is now and replaced only while it is still
        // that file: a save by another program in between means opening it
        // again, so that save is never overwritten.
        std::string why = "ファイルが他のプログラムによって更新され続けています。";
        bool written = false;
        for (int attempt = 0; attempt < 5 && !written; ++attempt) {
            const FileIdentity before = identityOf(j.book);
            platform::workbook::Workbook book;
            try {
                book.openForUpdate(j.book);
                book.setCurrentSheet(book.sheetIndex(j.sheet));
                for (const CellMark& c : j.cells) {
                    if (c.number)
                        book.setCellNumber(c.column, c.row, c.value);
                    else
                        book.setCellText(c.column, c.row, c.text);
                }
                if (!(identityOf(j.book) == before)) {
                    book.close(false);
                    continue;
                }
                book.close(true);
                syncFolderOf(j.book);
                written = true;
            } catch (const std::exception& e) {
                try {
                    book.close(false);
                } catch (...) {
                }
                why = errorInfo(e).description;
                break;
            }
        }
        if (!written)
            throw Error(kErrSentMark, "ブック(" + j.book + ")に送信済みの印を書き込めません。" +
                                          why + "\r\n印は " + path +
                                          " に残し、次の作成または送信の前に書き込みます。");
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) journalFailed(path, std::strerror(errno));
    syncFolderOf(path);
}

}  // namespace orvx::sending
