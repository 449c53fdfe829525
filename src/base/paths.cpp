/*
 * Path helpers that accept "\" or "/" as separators: name splitting works on the raw text, while
 * file-system checks first turn separators into "/" through toSlashes. officeLockFile builds
 * candidate lock names and tests each one through joinFolder and F_FileExists. F_SfnToLfn
 * normalises a path lexically with an lstat per component, while realFileInFolder resolves paths
 * through realpath. openInAnotherProcess scans /proc for open descriptors that reach the same
 * device and inode.
 */
#include "base/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "base/folders.h"
#include "base/utf8.h"

namespace orvx {

namespace {

// A backslash anywhere wins over every slash: "a/b\c/d" splits at index 3, giving "c/d" as the
// name and "a/b" as the folder.
std::size_t lastSeparator(std::string_view path) {
    const std::size_t back = path.rfind('\\');
    return back != std::string_view::npos ? back : path.rfind('/');
}

}  // namespace

std::string F_GetFileName(std::string_view path) {
    const std::size_t sep = lastSeparator(path);
    return sep == std::string_view::npos ? std::string() : std::string(path.substr(sep + 1));
}

std::string F_GetFolderName(std::string_view path) {
    const std::size_t sep = lastSeparator(path);
    return sep == std::string_view::npos ? std::string() : std::string(path.substr(0, sep));
}

std::uint8_t F_FileExists(std::string_view path) {
    if (path.empty()) return 0;
    struct stat st {};
    // Stored "\" paths reach the file system as "/"; a folder or a failed stat gives 0.
    const std::string p = toSlashes(path);
    return ::stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) ? 1 : 0;
}

std::string F_GetDesktopPath() { return runFolders().desktop; }

std::string F_ShellErrorText(std::int32_t code) {
    switch (code) {
        case 0: return "メモリー不足かリソース不足により表示できません。";
        case 2: return "ファイルが見つかりません。";
        case 3: return "パスが見つかりません。";
        case 5: return "アクセスできません。";
        case 8: return "メモリー不足により表示できません。";
        case 31: return "ファイルとアプリケーションの関係付けがされていません。";
        // Any code not listed above gives the general unexpected-error message.
        default: return "予期せぬエラーが発生しました。";
    }
}

std::string F_SfnToLfn(std::string_view path) {
    const std::string p = toSlashes(path);
    if (p.empty() || p[0] != '/') return {};
    // Each component is looked up as it is met, so a ".." never hides a
    // missing folder before it.
    std::vector<std::string> parts;
    std::string result;
    std::size_t start = 1;
    // Using "<=" lets a trailing "/" yield one empty last part, which is skipped. For "/a/../b",
    // "/a" is checked, ".." drops it, then "/b" is checked. A ".." at the root is ignored, so
    // "/.." gives "/".
    while (start <= p.size()) {
        std::size_t slash = p.find('/', start);
        if (slash == std::string::npos) slash = p.size();
        const std::string part = p.substr(start, slash - start);
        start = slash + 1;
        // A "*" or "?" in any component rejects the whole path, even when a later ".." would drop
        // that component.
        if (part.find_first_of("*?") != std::string::npos) return {};
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
        result.clear();
        for (const auto& q : parts) result += "/" + q;
        struct stat st {};
        // lstat does not follow a final link, so a dangling link still counts as existing, and
        // links stay unresolved in the result.
        if (::lstat(result.c_str(), &st) != 0) return {};
    }
    result.clear();
    for (const auto& q : parts) result += "/" + q;
    return result.empty() ? "/" : result;
}

bool openInAnotherProcess(const std::string& path) {
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) return false;
    const std::string self = std::to_string(::getpid());
    DIR* procs = ::opendir("/proc");
    if (!procs) return false;
    bool found = false;
    // The scan stops at the first match; this process is skipped by comparing its pid text.
    while (!found) {
        const dirent* p = ::readdir(procs);
        if (!p) break;
        const std::string pid = p->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == self)
            continue;
        // Each entry of fd/ stands for an open file: stat() follows it to
        // the file itself. Processes that end or may not be looked at are
        // passed over.
        const std::string folder = "/proc/" + pid + "/fd";
        DIR* fds = ::opendir(folder.c_str());
        if (!fds) continue;
        while (const dirent* f = ::readdir(fds)) {
            if (f->d_name[0] == '.') continue;
            struct stat st {};
            if (::stat((folder + "/" + f->d_name).c_str(), &st) == 0 &&
                st.st_dev == target.st_dev && st.st_ino == target.st_ino) {
                found = true;
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(procs);
    return found;
}

std::string toSlashes(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::optional<std::string> officeLockFile(const std::string& file) {
    std::string folder = F_GetFolderName(file);
    std::string name = F_GetFileName(file);
    // A name without separators gives "" for both folder and name, so the whole text becomes the
    // name and joinFolder returns the bare candidate.
    if (name.empty() && folder.empty()) name = file;  // a bare name: the current folder
    if (name.empty()) return std::nullopt;
    std::vector<std::string> names{".~lock." + name + "#", "~$" + name};
    std::size_t cut = 0;
    // Steps over up to two code points: "report.xlsx" gives cut 2 and "~$port.xlsx". A name of two
    // or fewer code points adds no third candidate.
    for (int i = 0; i < 2 && cut < name.size(); ++i) nextCodePoint(name, cut);
    if (cut < name.size()) names.push_back("~$" + name.substr(cut));
    // Candidates are tried in order, so a LibreOffice lock is reported before an Office one.
    for (const std::string& n : names) {
        std::string path = joinFolder(folder, n);
        if (F_FileExists(path)) return path;
    }
    return std::nullopt;
}

std::string joinFolder(std::string_view folder, std::string_view name) {
    // An empty folder returns the name untouched, leading separators included.
    if (folder.empty() || name.empty()) return std::string(folder.empty() ? name : folder);
    auto separator = [](char c) { return c == '/' || c == '\\'; };
    std::size_t end = folder.size();
    while (end > 1 && separator(folder[end - 1])) --end;
    std::size_t start = 0;
    while (start < name.size() && separator(name[start])) ++start;
    std::string out(folder.substr(0, end));
    if (!separator(out.back())) out += '/';
    out += name.substr(start);
    return out;
}

std::string realPath(const std::string& path) {
    if (path.empty()) return "";
    char buf[PATH_MAX];
    // A missing file or a failed resolution gives "".
    if (::realpath(path.c_str(), buf) == nullptr) return "";
    return buf;
}

std::string realFileInFolder(const std::string& path, const std::string& folder,
                             bool (*alsoAllowed)(const std::string& real)) {
    if (path.empty() || folder.empty()) return "";
    const std::string real = realPath(toSlashes(path));
    const std::string base = realPath(toSlashes(folder));
    if (real.empty() || base.empty()) return "";
    // The trailing "/" keeps "/data/box2/f" out of "/data/box". The size test excludes the folder
    // itself.
    const std::string prefix = base == "/" ? base : base + "/";
    const bool inside = real.size() > prefix.size() && real.compare(0, prefix.size(), prefix) == 0;
    // alsoAllowed is asked only about paths outside the folder, and a path it accepts must still
    // pass the regular-file check below.
    if (!inside && !(alsoAllowed && alsoAllowed(real))) return "";
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
    return real;
}

}  // namespace orvx
