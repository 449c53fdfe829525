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
#include <map>
#include <memory>
#include <set>

#include "base/paths.h"
#include "core/schema.h"
#include "core/settings.h"
#include "platform/workbook/workbook.h"

namespace orvx::core {

namespace db = platform::db;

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

bool syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// An exclusive lock on a folder, taken only when no command uses it.
class FolderAlone {
  public:
    explicit FolderAlone(const std::string& folder) {
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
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

  private:
    int fd_ = -1;
};

std::vector<PendingOutput> readPending(db::Database& database) {
    std::vector<PendingOutput> out;
    db::Recordset rs =
        database.openRecordset("SELECT [STAGED], [TARGET], [KIND], [DELETE_TARGET] FROM " +
                               quotedTable() + " ORDER BY _rowid_");
    for (; !rs.eof(); rs.moveNext()) {
        PendingOutput p;
        p.staged = rs.text("STAGED");
        p.target = rs.text("TARGET");
        p.kind = rs.field("KIND").integer() == static_cast<int>(OutputKind::Workbook)
                     ? OutputKind::Workbook
                     : OutputKind::Csv;
        p.deleteTarget = rs.field("DELETE_TARGET").integer() != 0;
        if (!p.staged.empty()) out.push_back(std::move(p));
    }
    return out;
}

// The folders the formats write their files into, as the client (setting
// name expanded) and the runner (as stored) would name them.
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
        folders.insert(folderOf(stored));
        if (stored.front() == '%') {
            const std::string path = expandStoredPath(stored);
            if (!path.empty()) folders.insert(folderOf(path));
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
        const std::string path = (folder == "/" ? "/" : folder + "/") + e->d_name;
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

void recordPendingOutputs(db::Database& database, const std::vector<PendingOutput>& outputs) {
    const std::string sql =
        "INSERT OR REPLACE INTO " + quotedTable() +
        " ([STAGED], [TARGET], [KIND], [DELETE_TARGET]) VALUES (?1, ?2, ?3, ?4)";
    for (const auto& p : outputs)
        database.execute(
            sql, {db::Value(p.staged), db::Value(p.target), db::Value(static_cast<int>(p.kind)),
                  db::Value(p.deleteTarget ? 1 : 0)});
}

bool putOutputInPlace(const PendingOutput& p, bool goneMeansDone) {
    struct stat st {};
    if (::lstat(p.staged.c_str(), &st) != 0) return goneMeansDone && errno == ENOENT;
    if (p.deleteTarget) {
        if (isReplaceableOutput(p.target, p.kind) && ::unlink(p.target.c_str()) != 0 &&
            errno != ENOENT)
            return false;
        syncFolder(folderOf(p.target));
        ::unlink(p.staged.c_str());
        return true;
    }
    const int fd = ::open(p.staged.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    if (::rename(p.staged.c_str(), p.target.c_str()) != 0) return false;
    syncFolder(folderOf(p.target));
    return true;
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

void completePendingOutputs(db::Database& database) {
    try {
        const bool journal = hasPendingOutputTable(database);
        // Folders are taken before the records are read: a command that
        // commits meanwhile holds its folders until its files are in place,
        // so every record of a folder taken here is read below.
        std::set<std::string> folders = formatFolders(database);
        if (journal)
            for (const auto& p : readPending(database)) folders.insert(folderOf(p.target));
        std::map<std::string, std::unique_ptr<FolderAlone>> alone;
        for (const auto& f : folders) {
            auto lock = std::make_unique<FolderAlone>(f);
            if (lock->held()) alone.emplace(f, std::move(lock));
        }
        std::map<std::string, std::set<std::string>> keep;  // folder -> copies still pending
        std::vector<std::string> done;
        if (journal) {
            for (const auto& p : readPending(database)) {
                const std::string folder = folderOf(p.target);
                std::string stagedFolder, stagedName;
                splitOutputPath(p.staged, stagedFolder, stagedName);
                // Only a staging copy beside its target is ever put in place.
                if (stagedFolder != folder || !isStagingCopyName(stagedName))
                    done.push_back(p.staged);
                else if (!alone.count(folder))
                    continue;
                else if (putOutputInPlace(p, true))
                    done.push_back(p.staged);
                else
                    keep[folder].insert(p.staged);
            }
        }
        for (const auto& [folder, lock] : alone) removeStrayCopies(folder, keep[folder]);
        alone.clear();
        forgetPendingOutputs(database, done);
    } catch (const std::exception&) {
    }
}

}  // namespace orvx::core
