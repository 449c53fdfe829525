#include "base/paths.h"

#include <sys/stat.h>

#include <vector>

#include "base/folders.h"

namespace orvx {

namespace {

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
    while (start <= p.size()) {
        std::size_t slash = p.find('/', start);
        if (slash == std::string::npos) slash = p.size();
        const std::string part = p.substr(start, slash - start);
        start = slash + 1;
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
        if (::lstat(result.c_str(), &st) != 0) return {};
    }
    result.clear();
    for (const auto& q : parts) result += "/" + q;
    return result.empty() ? "/" : result;
}

std::string toSlashes(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::string joinFolder(std::string_view folder, std::string_view name) {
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

}  // namespace orvx
