// Staged sorting outputs: recording, putting in place, completion at open.
#include "core/pending_outputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

#include "base/paths.h"
#include "base/text.h"
#include "core/schema.h"
#include "core/settings.h"
#include "platform/files/replace_file.h"
#include "platform/jcode/jcode.h"
#include "platform/workbook/workbook.h"

namespace orvx::core {

namespace db = platform::db;
using platform::files::syncFolder;

namespace {

const std::string& tableName() {
    static const std::string name(kPendingOutputSpec.name);
    return name;
}

std::string quotedTable() { return db::quoteIdent(tableName()); }

bool isAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string folderOf(const std::string& path) {
    std::string folder, base;
    splitOutputPath(path, folder, base);
    return folder;
}

// A folder as the file system resolves it (links and "." followed), so that
// every spelling of one folder is one key; "" when it does not exist.
std::string resolvedFolder(const std::string& folder) { return realPath(folder); }

std::string inFolder(const std::string& folder, const std::string& name) {
    return (folder == "/" ? "/" : folder + "/") + name;
}

// An exclusive lock on a folder, taken only when no command uses it. Only a
// lock another command holds means that; any other failure to open or lock
// the folder (no right to read it, …) is kept as `error()`.
class FolderAlone {
  public:
    explicit FolderAlone(const std::string& folder) {
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) {
            error_ = errno;
        } else if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) error_ = errno;
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FolderAlone() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderAlone(const FolderAlone&) = delete;
    FolderAlone& operator=(const FolderAlone&) = delete;
    bool held() const { return fd_ >= 0; }
    int error() const { return error_; }

  private:
    int fd_ = -1;
    int error_ = 0;
};

// Why a folder that does not resolve is out of reach: 0 when it is not
// there (a share away, a folder gone), else the system's error.
int unreachable(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return 0;
    return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
}

// The text forms of a target's state and of the new parts in the record.
std::string stateText(const TargetState& t) {
    if (!t.known) return "";
    if (!t.present) return "-";
    return std::to_string(t.device) + " " + std::to_string(t.inode) + " " +
           std::to_string(t.size) + " " + std::to_string(t.mtimeNs);
}

TargetState stateOfText(const std::string& text) {
    TargetState t;
    if (text.empty()) return t;
    t.known = true;
    if (text == "-") return t;
    unsigned long long dev = 0, ino = 0;
    long long size = 0, mtime = 0;
    if (std::sscanf(text.c_str(), "%llu %llu %lld %lld", &dev, &ino, &size, &mtime) != 4)
        return TargetState{};
    t.present = true;
    t.device = dev;
    t.inode = ino;
    t.size = size;
    t.mtimeNs = mtime;
    return t;
}

// One line per part: first row or byte, title, sheet name.
std::string partsText(const std::vector<NewPart>& parts) {
    std::string out;
    for (const auto& p : parts)
        out += std::to_string(p.from) + " " + std::to_string(p.title) + " " + p.sheet + "\n";
    return out;
}

std::vector<NewPart> partsOfText(const std::string& text) {
    std::vector<NewPart> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        long long from = 0, title = 0;
        int used = 0;
        if (std::sscanf(line.c_str(), "%lld %lld %n", &from, &title, &used) < 2) continue;
        out.push_back({line.substr(static_cast<std::size_t>(used)), from, title, {}});
    }
    return out;
}

// One line per part: the number of cells, then each cell as its length in
// bytes, ":" and its text (a cell may hold any character).
std::string titleRowsText(const std::vector<NewPart>& parts) {
    std::string out;
    for (const auto& p : parts) {
        out += std::to_string(p.titleRow.size());
        for (const auto& cell : p.titleRow) out += " " + std::to_string(cell.size()) + ":" + cell;
        out += "\n";
    }
    return out;
}

void readTitleRows(const std::string& text, std::vector<NewPart>& parts) {
    std::size_t at = 0;
    auto number = [&](std::size_t& n) {
        std::size_t end = at;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (end == at) return false;
        n = std::stoul(text.substr(at, end - at));
        at = end;
        return true;
    };
    for (auto& p : parts) {
        std::size_t count = 0;
        if (!number(count)) return;
        std::vector<std::string> cells;
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t length = 0;
            if (at >= text.size() || text[at++] != ' ' || !number(length) || at >= text.size() ||
                text[at++] != ':' || text.size() - at < length)
                return;
            cells.push_back(text.substr(at, length));
            at += length;
        }
        if (at >= text.size() || text[at++] != '\n') return;
        p.titleRow = std::move(cells);
    }
}

struct Recorded {
    PendingOutput output;
    // A record of an older version that emptied its target without writing
    // anything: no file is deleted for it any more, its copy just goes.
    bool nothingToPut = false;
};

std::vector<Recorded> readPending(db::Database& database, const std::string& target = "") {
    std::vector<Recorded> out;
    db::Recordset rs = database.openRecordset(
        "SELECT [STAGED], [TARGET], [KIND], [DELETE_TARGET], [ORIGIN], [NEW_PART], [FOLDER], "
        "[TITLE_ROW] FROM " +
            quotedTable() + (target.empty() ? "" : " WHERE [TARGET] = ?1") + " ORDER BY _rowid_",
        target.empty() ? db::Params{} : db::Params{db::Value(target)});
    for (; !rs.eof(); rs.moveNext()) {
        Recorded r;
        PendingOutput& p = r.output;
        p.staged = rs.text("STAGED");
        p.target = rs.text("TARGET");
        p.kind = rs.field("KIND").integer() == static_cast<int>(OutputKind::Workbook)
                     ? OutputKind::Workbook
                     : OutputKind::Csv;
        p.origin = stateOfText(rs.text("ORIGIN"));
        p.parts = partsOfText(rs.text("NEW_PART"));
        readTitleRows(rs.text("TITLE_ROW"), p.parts);
        p.folder = stateOfText(rs.text("FOLDER"));
        r.nothingToPut = rs.field("DELETE_TARGET").integer() != 0;
        if (!p.staged.empty()) out.push_back(std::move(r));
    }
    return out;
}

// Only a staging copy beside its target is ever put in place.
bool besideItsTarget(const PendingOutput& p) {
    std::string stagedFolder, stagedName;
    splitOutputPath(p.staged, stagedFolder, stagedName);
    return stagedFolder == folderOf(p.target) && isStagingCopyName(stagedName);
}

// What could not be done, with the system's reason: raised to the one
// place that turns it into the output's OutputPlacement.
[[noreturn]] void cannot(const std::string& what, int err = errno) {
    throw std::runtime_error(what + "(" + std::strerror(err) + ")");
}

std::string readBytes(const std::string& path, const char* what, std::int64_t from = 0) {
    std::ifstream in(path, std::ios::binary);
    if (!in) cannot(what);
    in.seekg(from);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) cannot(what);
    return bytes;
}

bool hasNonEmptyLine(const std::string& text) {
    for (char c : text)
        if (c != '\r' && c != '\n') return true;
    return false;
}

// Replaces the CSV file's content, its mode kept (the mode of a new file
// for one that is gone). The temporary beside it has a staging copy's name,
// so that what a killed process leaves is cleared at the next open.
void replaceCsvContent(const std::string& target, const std::string& content) {
    namespace files = platform::files;
    const files::Replaced replaced =
        files::replaceFile(target, files::Owner::Operator, content, stagingCopyTemplate(target));
    if (!replaced) cannot("出力ファイルに書き込めません。", replaced.error);
    syncFolder(folderOf(target));
}

// The command's lines added to the CSV file as it now is (a new file when it
// is gone): its title row only when the file holds no line yet.
void addCsvLines(const PendingOutput& p) {
    const NewPart part = p.parts.empty() ? NewPart{} : p.parts.front();
    const std::string ours = readBytes(p.staged, "作業ファイルを読めません。", part.from);
    struct stat st {};
    std::string current;
    if (::stat(p.target.c_str(), &st) == 0)
        current = readBytes(p.target, "出力ファイルを読めません。");
    else if (errno != ENOENT)
        cannot("出力ファイルを読めません。");
    const bool titled = hasNonEmptyLine(current);
    std::string add;
    if (titled)
        add = ours.substr(std::min<std::size_t>(ours.size(), static_cast<std::size_t>(part.title)));
    else if (part.title > 0 || part.titleRow.empty())
        add = ours;
    else
        add = jcode::utf8ToCp932(csvTitleLine(part.titleRow)) + "\r\n" + ours;
    if (add.empty() || (titled && current.ends_with(add))) return;
    current += lineEndToAdd(current);
    replaceCsvContent(p.target, current + add);
}

// The sheets a command's parts name, once each as a book tells sheets
// apart (exactly, else ignoring ASCII case), in the order written.
std::vector<std::string> sheetsOf(const std::vector<NewPart>& parts) {
    std::vector<std::string> sheets;
    for (const auto& part : parts) {
        bool known = false;
        for (const auto& s : sheets) known = known || equalsNoCase(s, part.sheet);
        if (!known) sheets.push_back(part.sheet);
    }
    return sheets;
}

// The command's rows added below the last row of each sheet of the book as
// it now is (a new book of the sheets the command wrote when it is gone):
// the title row only on a sheet that holds no row yet. A sheet the book no
// longer has is an error, as it is for a run: nothing is written.
void addBookRows(const PendingOutput& p, bool present) {
    namespace wb = platform::workbook;
    // A completion killed inside its save left the save's file beside
    // the book; nothing of ours saves the book while its folder is held.
    wb::removeSaveLeftovers(p.target);
    wb::Workbook from, to;
    from.openReadOnly(p.staged);
    if (present)
        to.openForUpdate(p.target);
    else
        to.create(p.target, 0, sheetsOf(p.parts));
    for (const auto& part : p.parts) {
        from.setCurrentSheet(from.sheetIndex(part.sheet));
        to.setCurrentSheet(to.sheetIndex(part.sheet));
        const wb::UsedRange source = from.usedRange();
        std::int32_t last = to.usedRange().lastRow;
        const std::int32_t first =
            static_cast<std::int32_t>(part.from + (last >= 0 ? part.title : 0));
        const std::int32_t count = source.lastRow - first + 1;
        if (count <= 0) continue;
        auto sameRow = [&](std::int32_t fromRow, std::int32_t toRow) {
            for (std::int32_t c = 0; c <= source.lastColumn; ++c)
                if (from.cellText(c, fromRow) != to.cellText(c, toRow)) return false;
            return true;
        };
        bool added = last + 1 >= count;
        for (std::int32_t i = 0; added && i < count; ++i)
            added = sameRow(first + i, last - count + 1 + i);
        if (added) continue;
        if (last < 0 && part.title == 0 && !part.titleRow.empty()) {
            for (std::size_t c = 0; c < part.titleRow.size(); ++c)
                if (!part.titleRow[c].empty())
                    to.setCellText(static_cast<std::int32_t>(c), 0, part.titleRow[c]);
            last = 0;
        }
        for (std::int32_t i = 0; i < count; ++i)
            for (std::int32_t c = 0; c <= source.lastColumn; ++c) {
                const std::string text = from.cellText(c, first + i);
                if (text.empty()) continue;
                if (from.cellIsNumber(c, first + i))
                    to.setCellNumber(c, last + 1 + i, std::strtod(text.c_str(), nullptr));
                else
                    to.setCellText(c, last + 1 + i, text);
            }
    }
    from.close(false);
    to.close(true);
}

// The folders the formats write their files into, as the client (setting
// name expanded) and the runner (as stored) would name them, resolved.
std::set<std::string> formatFolders(db::Database& database) {
    std::set<std::string> folders;
    db::Recordset rs;
    try {
        rs = database.openRecordset(
            "SELECT [DB_OR_CSV], [DB_PATH], [CSV_PATH] FROM [SIWAKE] WHERE [DB_OR_CSV] IN (2, 3)");
    } catch (const std::exception&) {
        return folders;
    }
    for (; !rs.eof(); rs.moveNext()) {
        const std::string stored =
            rs.field("DB_OR_CSV").integer() == 2 ? rs.text("CSV_PATH") : rs.text("DB_PATH");
        if (stored.empty()) continue;
        std::vector<std::string> spellings{stored};
        if (stored.front() == '%') spellings.push_back(expandStoredPath(stored));
        for (const auto& path : spellings) {
            const std::string folder = path.empty() ? "" : resolvedFolder(folderOf(path));
            if (!folder.empty()) folders.insert(folder);
        }
    }
    return folders;
}

// A file the workbook writer was saving a staging copy into when its
// command was killed.
bool isStagingCopySaveTemporary(std::string_view name) {
    std::string book;
    return platform::workbook::isSaveTemporaryName(name, book) && isStagingCopyName(book);
}

// Removes the staging copies in a folder that are not in `keep`, and what
// the workbook writer left of a save into a staging copy.
void removeStrayCopies(const std::string& folder, const std::set<std::string>& keep) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> stray;
    while (const dirent* e = ::readdir(dir)) {
        if (!isStagingCopyName(e->d_name) && !isStagingCopySaveTemporary(e->d_name)) continue;
        const std::string path = inFolder(folder, e->d_name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!keep.count(path)) stray.push_back(path);
    }
    ::closedir(dir);
    for (const auto& path : stray) ::unlink(path.c_str());
}

}  // namespace

bool isReplaceableOutput(const std::string& path, OutputKind kind) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (kind == OutputKind::Csv) return true;
    if (st.st_size == 0) return true;  // a book that was never written
    std::ifstream in(path, std::ios::binary);
    char head[4] = {};
    in.read(head, 4);
    if (in.gcount() < 4) return false;
    const bool zip =
        std::memcmp(head, "PK\x03\x04", 4) == 0 || std::memcmp(head, "PK\x05\x06", 4) == 0;
    const bool ole = std::memcmp(head, "\xD0\xCF\x11\xE0", 4) == 0;
    return zip || ole;
}

void splitOutputPath(const std::string& path, std::string& folder, std::string& base) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        folder = ".";
        base = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        base = path.substr(slash + 1);
    }
}

std::string stagingCopyTemplate(const std::string& target) {
    std::string folder, base;
    splitOutputPath(target, folder, base);
    return (folder == "/" ? "/" : folder + "/") + ".~XXXXXX~" + base;
}

bool isStagingCopyName(std::string_view name) {
    if (name.size() < 10 || name.substr(0, 2) != ".~" || name[8] != '~') return false;
    for (std::size_t i = 2; i < 8; ++i)
        if (!isAlnum(name[i])) return false;
    return true;
}

OutputFolderUse::OutputFolderUse(const std::string& folder) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_SH) != 0 && errno == EINTR) {
    }
}

OutputFolderUse::~OutputFolderUse() {
    if (fd_ >= 0) ::close(fd_);
}

bool syncOutputFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok && syncFolder(folderOf(path));
}

TargetState targetStateOf(const std::string& path) {
    TargetState t;
    t.known = true;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return t;
    t.present = true;
    t.device = static_cast<std::uint64_t>(st.st_dev);
    t.inode = static_cast<std::uint64_t>(st.st_ino);
    t.size = static_cast<std::int64_t>(st.st_size);
    t.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return t;
}

std::string outputOpenElsewhereText(const std::string& target, const std::string& lock) {
    return "出力ファイル(" + target + ")は他のプログラムで開かれています。(" + lock + ")";
}

std::string csvTitleLine(const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i) line += ",";
        if (!cells[i].empty()) line += quoteDoubled(cells[i]);
    }
    return line;
}

std::string_view lineEndToAdd(std::string_view tail) {
    return tail.empty() || tail.back() == '\n' ? std::string_view() : std::string_view("\r\n");
}

void recordPendingOutputs(db::Database& database, const std::vector<PendingOutput>& outputs) {
    const std::string sql = "INSERT OR REPLACE INTO " + quotedTable() +
                            " ([STAGED], [TARGET], [KIND], [DELETE_TARGET], [ORIGIN], [NEW_PART], "
                            "[FOLDER], [TITLE_ROW]) VALUES (?1, ?2, ?3, 0, ?4, ?5, ?6, ?7)";
    for (const auto& p : outputs)
        database.execute(
            sql, {db::Value(p.staged), db::Value(p.target), db::Value(static_cast<int>(p.kind)),
                  db::Value(stateText(p.origin)), db::Value(partsText(p.parts)),
                  db::Value(stateText(p.folder)), db::Value(titleRowsText(p.parts))});
}

namespace {

const char* const kCopyMissing = "作業ファイルが見つかりません。";

OutputPlacement placeOrRaise(const PendingOutput& p, bool goneMeansDone) {
    // The copy is held while it is put in place, so that two programs
    // completing the same record never both add its lines.
    const int fd = ::open(p.staged.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) cannot("作業ファイルを開けません。");
        // A folder away (a share not mounted) takes its copy with it for a
        // while: the output waits for it. A folder that is there but is
        // another than the copy was made in (renamed away, made anew) never
        // had the copy put in place; in the same folder it was, before.
        const TargetState folder = targetStateOf(folderOf(p.target));
        if (!folder.present) return {OutputPlacement::FolderMissing, {}};
        if (!goneMeansDone) return {OutputPlacement::Failed, kCopyMissing};
        if (p.folder.known && (folder.device != p.folder.device || folder.inode != p.folder.inode))
            return {OutputPlacement::CopyLost, {}};
        return {};
    }
    struct CloseFd {
        int fd;
        ~CloseFd() { ::close(fd); }
    } closeFd{fd};
    if (::flock(fd, LOCK_EX) != 0) cannot("作業ファイルを開けません。");
    struct stat held {}, named {};
    if (::fstat(fd, &held) != 0) cannot("作業ファイルを開けません。");
    if (::lstat(p.staged.c_str(), &named) != 0 || named.st_ino != held.st_ino ||
        named.st_dev != held.st_dev) {  // another program put it in place meanwhile
        if (goneMeansDone) return {};
        return {OutputPlacement::Failed, kCopyMissing};
    }
    // Looked for right before anything is written: whatever went into a
    // file an office program has open, its later save of its own copy would
    // remove, while the mails stay marked sorted.
    if (const std::optional<std::string> lock = officeLockFile(p.target))
        return {OutputPlacement::Open, *lock};

    const TargetState now = targetStateOf(p.target);
    if (!p.origin.known || now == p.origin) {
        // The file the copy was made from (or none, as then): the copy
        // takes its place.
        ::fsync(fd);
        if (::rename(p.staged.c_str(), p.target.c_str()) != 0)
            cannot("出力ファイルを置き換えられません。");
        syncFolder(folderOf(p.target));
        return {};
    }
    // The target changed or went since: never replaced, and what it held
    // when copied never comes back; only the command's part goes into it.
    if (now.present && !isReplaceableOutput(p.target, p.kind))
        return {OutputPlacement::Failed, "データを追加できるファイルではありません。"};
    if (p.kind == OutputKind::Workbook)
        addBookRows(p, now.present);
    else
        addCsvLines(p);
    ::unlink(p.staged.c_str());
    syncFolder(folderOf(p.target));
    return {};
}

std::string copyLostText(const PendingOutput& p) {
    return p.target + " に出力する仕訳結果の作業ファイル " + p.staged +
           " が見つからないため、出力できませんでした。フォルダーの名前を変えた場合は、"
           "元のフォルダーにある作業ファイルを確認してください。";
}

}  // namespace

OutputPlacement putOutputInPlace(const PendingOutput& p, bool goneMeansDone) {
    // Every failure, whatever raised it, is the output's reason: told,
    // never dropped.
    try {
        return placeOrRaise(p, goneMeansDone);
    } catch (const std::exception& e) {
        return {OutputPlacement::Failed, e.what()};
    }
}

std::string notPlacedText(const PendingOutput& p, const OutputPlacement& placed) {
    std::string why, when;
    switch (placed.kind) {
        case OutputPlacement::Done:
            return {};
        case OutputPlacement::CopyLost:
            return copyLostText(p);
        case OutputPlacement::Open:
            why = outputOpenElsewhereText(p.target, placed.detail);
            when = "ファイルを閉じると";
            break;
        case OutputPlacement::FolderMissing:
            why = "出力ファイル(" + p.target + ")のフォルダーが見つかりません。";
            when = "フォルダーが戻ると";
            break;
        case OutputPlacement::Failed:
            why = "出力ファイル(" + p.target + ")に仕訳したメールのデータを出力できませんでした。" +
                  "\r\n" + placed.detail;
            when = "出力できるようになると";
            break;
    }
    return why + "\r\n仕訳したメールのデータはまだ出力していません。作業ファイル(" + p.staged +
           ")に残っています。" + when + "、次に起動または仕訳したときに出力します。";
}

std::vector<std::string> completePendingOutputsFor(db::Database& database,
                                                   const std::string& target) {
    std::vector<std::string> told;
    if (!hasPendingOutputTable(database)) return told;
    for (const auto& r : readPending(database, target)) {
        const PendingOutput& p = r.output;
        if (!besideItsTarget(p)) {
        } else if (r.nothingToPut) {
            ::unlink(p.staged.c_str());
        } else if (const OutputPlacement placed = putOutputInPlace(p, true); !placed.done()) {
            // The record stays; a copy lost is forgotten only by an opening
            // that has told it.
            if (placed.kind != OutputPlacement::Open) told.push_back(notPlacedText(p, placed));
            continue;
        }
        database.execute("DELETE FROM " + quotedTable() + " WHERE [STAGED] = ?1",
                         {db::Value(p.staged)});
    }
    return told;
}

std::set<std::string> waitingOutputTargets(db::Database& database) {
    std::set<std::string> targets;
    try {
        if (hasPendingOutputTable(database))
            for (const auto& r : readPending(database)) targets.insert(r.output.target);
    } catch (const std::exception&) {
    }
    return targets;
}

void forgetPendingOutputs(db::Database& database, const std::vector<std::string>& staged) {
    if (staged.empty()) return;
    try {
        db::Transaction tx(database);
        for (const auto& s : staged)
            database.execute("DELETE FROM " + quotedTable() + " WHERE [STAGED] = ?1",
                             {db::Value(s)});
        tx.commit();
    } catch (const std::exception&) {
    }
}

std::vector<std::string> completePendingOutputs(
    db::Database& database, const std::function<void(const std::string&)>& tellPerson) {
    std::vector<std::string> told;
    auto tell = [&](const std::string& text) {
        told.push_back(text);
        if (tellPerson) tellPerson(text);
    };
    try {
        const bool journal = hasPendingOutputTable(database);
        // Folders are taken before the records are read: a command that
        // commits meanwhile holds its folders until its files are in place,
        // so every record of a folder taken here is read below. Each folder
        // is taken once, by its resolved path: a format may spell it
        // through a link or with ".", a record as the command resolved it.
        std::set<std::string> folders = formatFolders(database);
        if (journal)
            for (const auto& r : readPending(database)) {
                const std::string folder = resolvedFolder(folderOf(r.output.target));
                if (!folder.empty()) folders.insert(folder);
            }
        std::map<std::string, std::unique_ptr<FolderAlone>> alone;
        std::map<std::string, int> unusable;  // folder -> why it cannot be opened or locked
        for (const auto& f : folders) {
            auto lock = std::make_unique<FolderAlone>(f);
            if (lock->held())
                alone.emplace(f, std::move(lock));
            else if (lock->error() != 0)
                unusable.emplace(f, lock->error());
        }
        // resolved folder -> copies still pending, named in that folder
        std::map<std::string, std::set<std::string>> keep;
        std::vector<std::string> done;
        if (journal) {
            for (const auto& r : readPending(database)) {
                const PendingOutput& p = r.output;
                const std::string folder = resolvedFolder(folderOf(p.target));
                const int outOfReach = folder.empty() ? unreachable(folderOf(p.target)) : 0;
                const auto bad = unusable.find(folder);
                std::string stagedFolder, stagedName;
                splitOutputPath(p.staged, stagedFolder, stagedName);
                OutputPlacement placed;
                if (!besideItsTarget(p) || (r.nothingToPut && alone.count(folder))) {
                    done.push_back(p.staged);
                    continue;
                } else if (r.nothingToPut && !alone.count(folder)) {
                    continue;  // its copy goes once its folder is ours
                } else if (outOfReach != 0 || bad != unusable.end()) {
                    // A folder that cannot be read is no command's: the
                    // output waits, told, with its record and copy.
                    placed = {OutputPlacement::Failed,
                              "フォルダー(" + folderOf(p.target) + ")を開けません。(" +
                                  std::strerror(outOfReach != 0 ? outOfReach : bad->second) + ")"};
                } else if (folder.empty()) {
                    // The folder is away (a share not mounted, or gone):
                    // its copy with it. The output waits for it; a folder
                    // that comes back as another is told then.
                    placed = {OutputPlacement::FolderMissing, {}};
                } else if (!alone.count(folder)) {
                    continue;  // a running command uses it
                } else {
                    placed = putOutputInPlace(p, true);
                }
                if (placed.done()) {
                    done.push_back(p.staged);
                    continue;
                }
                tell(notPlacedText(p, placed));
                if (placed.kind == OutputPlacement::CopyLost) {
                    // Forgotten once told; without anyone to tell it to,
                    // the record stays for the next opening.
                    if (tellPerson) done.push_back(p.staged);
                } else if (!folder.empty()) {
                    keep[folder].insert(inFolder(folder, stagedName));
                }
            }
        }
        for (const auto& [folder, lock] : alone) removeStrayCopies(folder, keep[folder]);
        alone.clear();
        forgetPendingOutputs(database, done);
    } catch (const std::exception& e) {
        // The records could not be read or forgotten: what waits stays for
        // the next opening, which tries again.
        tell(std::string("仕訳したメールのデータの出力を完了できませんでした。\r\n") + e.what());
    }
    return told;
}

std::vector<std::string> completePendingOutputs(db::Database& database, Interaction* ui) {
    if (!ui) return completePendingOutputs(database, std::function<void(const std::string&)>());
    return completePendingOutputs(
        database, [ui](const std::string& text) { ui->notify(text, "仕訳", Icon::Critical); });
}

}  // namespace orvx::core
