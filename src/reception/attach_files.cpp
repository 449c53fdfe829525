/*
 * Reads a mail's ";"-separated attachment list into pairs, copies stored files out under safe
 * names, and removes stored files. splitAttachList feeds storedFileFor, saveAttachments and
 * storedFilesOf. Each copy or removal first resolves the stored path through realFileInside
 * against the attachment folder, so a file elsewhere is refused: copying throws, removing skips
 * it. S_KillAttachFiles reads the list from the database and turns any exception into a count of
 * 0.
 */
#include "reception/attach_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "base/paths.h"
#include "core/settings.h"
#include "platform/files/replace_file.h"
#include "platform/mail/mail_error.h"
#include "platform/mail/mail_message.h"
#include "reception/attach_store.h"

namespace orvx::reception {

namespace {

// True when the file at a real path lies directly in a folder that a receive
// stored attachments in: the folder holds the receive's pending folder.
bool inAttachmentFolder(const std::string& real) {
    // lstat, not stat, so a link named like the pending folder does not mark a folder. For
    // example, /a/b/x.dat counts when /a/b/.pending is a real directory.
    struct stat st {};
    const std::string pending =
        std::filesystem::path(real).parent_path().string() + "/" + kPendingFolderName;
    return ::lstat(pending.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Trailing slashes are trimmed, so "dir" and "dir/" both give "dir/name".
std::string joinPath(const std::string& folder, const std::string& name) {
    std::string f = orvx::toSlashes(folder);
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    return f + "/" + name;
}

Error notFound(const std::string& storedFile) {
    return Error(platform::mail::kErrLocalFile, "添付ﾌｧｲﾙが見つかりません。: " + storedFile);
}

[[noreturn]] void fail(const std::string& what, const std::string& path, int err) {
    throw Error(platform::mail::kErrLocalFile,
                what + ": " + path + " (" + std::strerror(err) + ")");
}

// Closes the descriptor on every way out of copyAttachment, including the throws from fail and
// notFound.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

// Splits on every ";" and pairs the elements in order. "a;x;b" gives (a,x),(b,""), and "a;x;"
// gives (a,x),("","") because the trailing separator leaves an empty element.
std::vector<AttachEntry> splitAttachList(std::string_view attach) {
    std::vector<AttachEntry> out;
    if (attach.empty()) return out;
    std::vector<std::string> elements;
    std::size_t start = 0;
    while (true) {
        const std::size_t semi = attach.find(';', start);
        elements.emplace_back(attach.substr(
            start, semi == std::string_view::npos ? std::string_view::npos : semi - start));
        if (semi == std::string_view::npos) break;
        start = semi + 1;
    }
    for (std::size_t i = 0; i < elements.size(); i += 2)
        out.push_back({elements[i], i + 1 < elements.size() ? elements[i + 1] : std::string()});
    return out;
}

std::string storedFileFor(std::string_view attach, std::string_view name) {
    for (const AttachEntry& e : splitAttachList(attach))
        if (e.displayName == name) return e.storedFile;
    return "";
}

std::string attachmentFolder() {
    // Read afresh at the moment of the copy: the folder stored mails'
    // attachments lie in now (the options dialog may have changed it).
    return orvx::toSlashes(
        core::F_GetSetting(core::SettingKind::AttachPath, core::programFolder()));
}

std::string realFileInside(const std::string& path, const std::string& folder) {
    return realFileInFolder(path, folder, inAttachmentFolder);
}

std::string saveNameFor(const AttachEntry& entry) {
    std::string name = platform::mail::safeAttachmentName(entry.displayName);
    // The stored path is put in slash form before it is reduced, so an attachment whose display
    // name reduces to nothing still gets a name.
    if (name.empty()) name = platform::mail::safeAttachmentName(orvx::toSlashes(entry.storedFile));
    return name;
}

void copyAttachment(const std::string& storedFile, const std::string& target,
                    const std::string& folder) {
    // The real path is resolved and checked before opening. O_NOFOLLOW and the fstat on the open
    // descriptor then make the file checked as regular the same one that is read.
    const std::string source = realFileInside(storedFile, folder);
    if (source.empty()) throw notFound(storedFile);
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (in.get() < 0) fail("添付ﾌｧｲﾙを開けません", source, errno);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) throw notFound(storedFile);

    // Written beside the target, renamed over it only when complete; a copy
    // of mail is the program's own file.
    const auto copy = [&](int out) { return platform::files::copyAll(in.get(), out); };
    // The created flag picks the message: a target that was created but failed while writing reads
    // differently from one that could not be made at all.
    const auto replaced = platform::files::replaceFile(orvx::toSlashes(target),
                                                       platform::files::Owner::Program, copy);
    if (!replaced)
        fail(replaced.created ? "ﾌｧｲﾙに書き込めません" : "ﾌｧｲﾙを作成できません", target,
             replaced.error);
}

// An entry whose save name is empty is skipped here, while saveAttachments throws for the same
// entry.
bool F_FileExistCheck(const std::string& targetFolder, const std::vector<AttachEntry>& entries) {
    for (const AttachEntry& e : entries) {
        const std::string name = saveNameFor(e);
        if (!name.empty() && orvx::F_FileExists(joinPath(targetFolder, name))) return true;
    }
    return false;
}

void saveAttachments(const std::string& targetFolder, const std::vector<AttachEntry>& entries,
                     const std::string& folder) {
    for (const AttachEntry& e : entries) {
        const std::string name = saveNameFor(e);
        // An empty save name stops the whole save before anything is copied for this entry.
        if (name.empty()) throw notFound(e.storedFile);
        copyAttachment(e.storedFile, joinPath(targetFolder, name), folder);
    }
}

std::vector<std::string> storedFilesOf(platform::db::Database& db, const MailKey& key) {
    std::vector<std::string> files;
    const std::optional<std::string> attach = readMailAttach(db, key);
    if (!attach) return files;
    for (const AttachEntry& e : splitAttachList(*attach))
        if (!e.storedFile.empty()) files.push_back(e.storedFile);
    return files;
}

int removeStoredFiles(const std::vector<std::string>& files, const std::string& folder) {
    int removed = 0;
    for (const std::string& f : files) {
        // Only the recorded file itself, never the target of a link.
        const std::string path = orvx::toSlashes(f);
        struct stat st {};
        // The check uses lstat, so a link in the list is skipped and its target is left alone.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (realFileInside(path, folder).empty()) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
}

// Any exception from reading ATTACH or removing files yields 0, even if some files were already
// unlinked.
int S_KillAttachFiles(platform::db::Database& db, const MailKey& key, const std::string& folder) {
    try {
        return removeStoredFiles(storedFilesOf(db, key), folder);
    } catch (...) {
        return 0;
    }
}

}  // namespace orvx::reception
