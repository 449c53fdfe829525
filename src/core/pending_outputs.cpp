// Staged sorting outputs: recording, putting in place, completion at open.
#include "core/pending_outputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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

#include "base/error.h"
#include "base/fault_point.h"
#include "base/paths.h"
#include "base/text.h"
#include "core/digest.h"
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

// The work files of a sorting output, named as its staging copy but for
// their role: the copy itself, the new version of the target a completion
// writes, and the mark that the completion is about to put that version in
// place. A name has one of two forms:
//   ".~XXXXXX[.<store>]<role><target's name>"
//   ".~XXXXXX#[<store>]<role><digest of the target's name>[<extension>]"
// the second for a target whose name would make the first too long (an
// earlier version's names carry no store).
constexpr char kCopyRole = '~', kNewVersionRole = '+', kMarkRole = '=';
constexpr char kDigestForm = '#';
constexpr std::size_t kStoreIdSize = 16, kDigestSize = 32;
// The longest extension of a target's name the digest form keeps.
constexpr std::size_t kMaxExtension = 16;

bool isRole(char c) { return c == kCopyRole || c == kNewVersionRole || c == kMarkRole; }

bool isLowerHex(std::string_view text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

struct WorkName {
    std::string_view store;  // "" for a name of an earlier version
    char role = 0;
    std::size_t roleAt = 0;
};

std::optional<WorkName> workNameOf(std::string_view name) {
    if (name.size() < 10 || name.substr(0, 2) != ".~") return std::nullopt;
    for (std::size_t i = 2; i < 8; ++i)
        if (!isAlnum(name[i])) return std::nullopt;
    WorkName w;
    w.roleAt = 8;
    const bool digest = name[8] == kDigestForm;
    if (name[8] == '.' || (digest && !isRole(name[9]))) {
        w.roleAt = 9 + kStoreIdSize;
        if (name.size() <= w.roleAt) return std::nullopt;
        w.store = name.substr(9, kStoreIdSize);
        if (!isLowerHex(w.store)) return std::nullopt;
    } else if (digest) {
        w.roleAt = 9;
    }
    w.role = name[w.roleAt];
    if (!isRole(w.role)) return std::nullopt;
    const std::string_view rest = name.substr(w.roleAt + 1);
    if (!digest) return rest.empty() ? std::nullopt : std::optional<WorkName>(w);
    if (rest.size() < kDigestSize || !isLowerHex(rest.substr(0, kDigestSize)) ||
        (rest.size() > kDigestSize && rest[kDigestSize] != '.'))
        return std::nullopt;
    return w;
}

// True when a work file may bear `name` in the target's folder: it fits the
// file system's limit of a name, and for a book so does the name of the
// file the workbook writer saves it through.
bool workNameFits(const std::string& name, OutputKind kind) {
    if (name.size() > NAME_MAX) return false;
    if (kind != OutputKind::Workbook) return true;
    std::string folder, save;
    splitOutputPath(platform::workbook::saveTemporaryTemplate(name), folder, save);
    return save.size() <= NAME_MAX;
}

// The extension the digest form keeps of a target's name: from its last
// dot, when there is one after the first character and it is short.
std::string extensionOf(const std::string& base) {
    const std::size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0 || base.size() - dot > kMaxExtension) return {};
    return base.substr(dot);
}

// The name of the work file of `role` that belongs with the work file
// `name` (a valid work file name).
std::string withRole(std::string_view name, char role) {
    std::string out(name);
    out[workNameOf(name)->roleAt] = role;
    return out;
}

// The work file of `role` beside the staging copy `staged`.
std::string besideCopy(const std::string& staged, char role) {
    std::string folder, name;
    splitOutputPath(staged, folder, name);
    return inFolder(folder, withRole(name, role));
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
    // Its copy was found gone with its folder and the person was told.
    bool lostTold = false;
};

std::vector<Recorded> readPending(db::Database& database, const std::string& target = "") {
    std::vector<Recorded> out;
    db::Recordset rs = database.openRecordset(
        "SELECT [STAGED], [TARGET], [KIND], [DELETE_TARGET], [ORIGIN], [NEW_PART], [FOLDER], "
        "[TITLE_ROW], [LOST] FROM " +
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
        r.lostTold = rs.field("LOST").integer() != 0;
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

// What a completion of the copy `p.staged` that was cut short left: true
// when it had marked its new version of the target and that version is no
// longer beside it (it replaced the target: its lines are in). Else what it
// left is removed, the mark first, so that the completion is done afresh.
bool completedBefore(const PendingOutput& p) {
    const std::string made = besideCopy(p.staged, kNewVersionRole);
    const std::string mark = besideCopy(p.staged, kMarkRole);
    struct stat st {};
    const bool marked = ::lstat(mark.c_str(), &st) == 0;
    const bool madeLeft = ::lstat(made.c_str(), &st) == 0;
    if (marked && !madeLeft) return true;
    if (marked) {
        ::unlink(mark.c_str());
        syncFolder(folderOf(p.target));
    }
    if (p.kind == OutputKind::Workbook) platform::workbook::removeSaveLeftovers(made);
    ::unlink(made.c_str());
    return false;
}

// The copy goes once its lines are in the target, then the mark of the
// completion that put them there.
void removeCopy(const PendingOutput& p) {
    ::unlink(p.staged.c_str());
    syncFolder(folderOf(p.target));
    faultPoint("output-copy-removed");
    ::unlink(besideCopy(p.staged, kMarkRole).c_str());
}

// Puts the new version of the target, written whole beside the copy, in
// its place: marked first, so that a completion cut short after the rename
// knows the lines are in.
void replaceByNewVersion(const PendingOutput& p) {
    const std::string made = besideCopy(p.staged, kNewVersionRole);
    const std::string mark = besideCopy(p.staged, kMarkRole);
    const std::string folder = folderOf(p.target);
    faultPoint("output-new-written");
    const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::close(fd) != 0 || !syncFolder(folder)) {
        const int err = errno;
        ::unlink(mark.c_str());
        ::unlink(made.c_str());
        cannot("出力ファイルに書き込めません。", err);
    }
    faultPoint("output-marked");
    if (::rename(made.c_str(), p.target.c_str()) != 0) {
        const int err = errno;
        ::unlink(mark.c_str());
        syncFolder(folder);
        ::unlink(made.c_str());
        cannot("出力ファイルを置き換えられません。", err);
    }
    syncFolder(folder);
    faultPoint("output-replaced");
}

// The new version of the target, written whole beside the copy by `write`
// (the mode of the operator's file), put in place.
void writeNewVersion(const PendingOutput& p, const platform::files::FileWriter& write) {
    namespace files = platform::files;
    const files::Replaced written =
        files::writeNewFile(besideCopy(p.staged, kNewVersionRole),
                            files::fileMode(p.target, files::Owner::Operator), write);
    if (!written) cannot("出力ファイルに書き込めません。", written.error);
    replaceByNewVersion(p);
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
    current += add;
    writeNewVersion(p, [&](int fd) { return platform::files::writeAll(fd, current); });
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

// Writes the command's rows into `made`, the new version of the book (a
// copy of the book as it now is, else a new book); false when the book
// ends with them already and nothing was written.
bool addRowsToNewVersion(const PendingOutput& p, const std::string& made, bool present) {
    namespace wb = platform::workbook;
    namespace files = platform::files;
    wb::Workbook from, to;
    from.openReadOnly(p.staged);
    bool changed = false;
    if (present) {
        // The new version starts as a copy of the book as it now is.
        const int in = ::open(p.target.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) cannot("出力ファイルを読めません。");
        const files::Replaced copied =
            files::writeNewFile(made, files::fileMode(p.target, files::Owner::Operator),
                                [in](int fd) { return files::copyAll(in, fd); });
        ::close(in);
        if (!copied) cannot("出力ファイルに書き込めません。", copied.error);
        to.openForUpdate(made);
    } else {
        to.create(made, 0, sheetsOf(p.parts));
        changed = true;
    }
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
        changed = true;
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
    to.close(changed);
    return changed;
}

// The command's rows added below the last row of each sheet of the book as
// it now is (a new book of the sheets the command wrote when it is gone):
// the title row only on a sheet that holds no row yet. A sheet the book no
// longer has is an error, as it is for a run: nothing is written. The rows
// go into a new version of the book beside it, which then takes its place.
void addBookRows(const PendingOutput& p, bool present) {
    namespace wb = platform::workbook;
    // A completion of an earlier version killed inside its save into the
    // book left the save's file beside it; nothing of ours saves the book
    // while its folder is held.
    wb::removeSaveLeftovers(p.target);
    const std::string made = besideCopy(p.staged, kNewVersionRole);
    const auto removeMade = [&] {
        wb::removeSaveLeftovers(made);
        ::unlink(made.c_str());
    };
    bool changed = false;
    try {
        changed = addRowsToNewVersion(p, made, present);
        if (changed && !syncOutputFile(made)) cannot("出力ファイルに書き込めません。");
    } catch (const Error& e) {
        removeMade();
        // What the book's layer says of the new version it says of the book.
        std::string text = e.description();
        for (std::size_t at; (at = text.find(made)) != std::string::npos;)
            text.replace(at, made.size(), p.target);
        throw Error(e.number(), text);
    } catch (...) {
        removeMade();
        throw;
    }
    if (changed)
        replaceByNewVersion(p);
    else
        ::unlink(made.c_str());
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

// The work file a file of a folder is, or belongs to (what the workbook
// writer left of a save into one): its name; "" for any other file.
std::string_view workFileOf(std::string_view name, std::string& book) {
    if (workNameOf(name)) return name;
    if (platform::workbook::isSaveTemporaryName(name, book) && workNameOf(book)) return book;
    return {};
}

// Removes the work files of this data store's commands in a folder (and
// what the workbook writer left of a save into one) whose copy is not in
// `keep`: their command never committed, or their completion is done. A
// work file of another data store, or of an earlier version that named no
// data store, is never touched.
void removeStrayCopies(const std::string& folder, const std::set<std::string>& keep,
                       const std::string& store) {
    if (store.empty()) return;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> stray;
    while (const dirent* e = ::readdir(dir)) {
        std::string book;
        const std::string_view work = workFileOf(e->d_name, book);
        if (work.empty() || workNameOf(work)->store != store) continue;
        const std::string path = inFolder(folder, e->d_name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!keep.count(inFolder(folder, withRole(work, kCopyRole)))) stray.push_back(path);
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

std::string stagingCopyTemplate(const std::string& target, const std::string& store,
                                OutputKind kind) {
    std::string folder, base;
    splitOutputPath(target, folder, base);
    const std::string head = ".~XXXXXX";
    std::string name = head + (store.empty() ? "" : "." + store) + kCopyRole + base;
    if (!workNameFits(name, kind))
        name = head + kDigestForm + store + kCopyRole + contentDigest(base) + extensionOf(base);
    return inFolder(folder, name);
}

bool isStagingCopyName(std::string_view name) {
    const std::optional<WorkName> w = workNameOf(name);
    return w && w->role == kCopyRole;
}

std::string storeOfWorkFile(std::string_view name) {
    const std::optional<WorkName> w = workNameOf(name);
    return w ? std::string(w->store) : std::string();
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
        // The mark of a completion cut short after it removed the copy.
        ::unlink(besideCopy(p.staged, kMarkRole).c_str());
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
    // A completion cut short after its new version replaced the target:
    // the lines are in, only the copy is left to go.
    if (completedBefore(p)) {
        removeCopy(p);
        return {};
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
        faultPoint("output-renamed");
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
    removeCopy(p);
    return {};
}

// Notes that the person was told of a record's copy that went with its
// folder, so that it is not told again while it is away.
void markToldLost(db::Database& database, const std::string& staged) {
    database.execute("UPDATE " + quotedTable() + " SET [LOST] = 1 WHERE [STAGED] = ?1",
                     {db::Value(staged)});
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
            // The record stays; a copy lost is told once.
            if (placed.kind == OutputPlacement::CopyLost) {
                if (r.lostTold) continue;
                markToldLost(database, p.staged);
            }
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
        std::vector<std::string> done, lost;
        if (journal) {
            for (const auto& r : readPending(database)) {
                const PendingOutput& p = r.output;
                const std::string folder = resolvedFolder(folderOf(p.target));
                const int outOfReach = folder.empty() ? unreachable(folderOf(p.target)) : 0;
                const auto bad = unusable.find(folder);
                std::string stagedFolder, stagedName;
                splitOutputPath(p.staged, stagedFolder, stagedName);
                OutputPlacement placed;
                if (!besideItsTarget(p)) {
                    done.push_back(p.staged);
                    continue;
                } else if (r.nothingToPut && alone.count(folder)) {
                    ::unlink(p.staged.c_str());  // named by our record: ours, whatever its name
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
                if (placed.kind == OutputPlacement::CopyLost) {
                    // Told once (without anyone to tell it to, not yet); the
                    // record stays, for the copy's return.
                    if (r.lostTold) continue;
                    tell(notPlacedText(p, placed));
                    if (tellPerson) lost.push_back(p.staged);
                    continue;
                }
                tell(notPlacedText(p, placed));
                if (!folder.empty()) keep[folder].insert(inFolder(folder, stagedName));
            }
        }
        const std::string store = outputStoreId(database);
        for (const auto& [folder, lock] : alone) removeStrayCopies(folder, keep[folder], store);
        alone.clear();
        forgetPendingOutputs(database, done);
        if (!lost.empty()) {
            db::Transaction tx(database);
            for (const auto& s : lost) markToldLost(database, s);
            tx.commit();
        }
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
