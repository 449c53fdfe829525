/*
 * Works out the run's folders from environment lookups and keeps one installed set in a
 * function-local static that runFolders reads. fromEnvironment reads every variable through a
 * callback, so a test can supply its own values. ofThisProcess feeds it getenv and, only when HOME
 * is unset or empty, the password database home. RunFolders puts its set in place for its lifetime
 * and restores the previous one when it is destroyed.
 */
#include "base/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace orvx {

namespace {

// Empty until a RunFolders is made; the static is created at its first use.
std::optional<Folders>& installed() {
    static std::optional<Folders> folders;
    return folders;
}

// A lone "/" is kept: "/home/a//" gives "/home/a", while "/" stays "/".
std::string withoutTrailingSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

bool isDirectory(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// XDG_DESKTOP_DIR="$HOME/Desktop" of <config>/user-dirs.dirs, else
// <home>/Desktop, when that folder exists.
std::string desktopFolder(const std::string& home, const std::string& config) {
    if (home.empty()) return {};
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        static constexpr std::string_view key = "XDG_DESKTOP_DIR=";
        // Matching at position 0 only, so a line with the key behind "#" or blanks is passed over.
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // The "$HOME" prefix is five characters, so "$HOME/Desktop" becomes home + "/Desktop".
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        // A value that is still relative, or names no existing folder, is skipped and later lines
        // are tried; a missing config file ends the loop at once.
        if (!value.empty() && value[0] == '/' && isDirectory(value))
            return withoutTrailingSlash(value);
    }
    const std::string fallback = home + "/Desktop";
    return isDirectory(fallback) ? fallback : std::string();
}

}  // namespace

Folders Folders::fromEnvironment(
    const std::function<std::optional<std::string>(const char*)>& variable,
    const std::string& passwordDatabaseHome) {
    auto value = [&](const char* name) { return variable(name).value_or(std::string()); };
    Folders f;
    // Only the first relative variable is named; the folders are still worked out, and the caller
    // decides not to use them.
    for (const char* name : {"HOME", "ORVX_HOME"}) {
        const std::string v = value(name);
        if (!v.empty() && v[0] != '/') {
            f.refusal = "環境変数 " + std::string(name) +
                        " が相対パスです。絶対パスを指定してください。: " + v;
            break;
        }
    }
    f.home = value("HOME");
    // When both HOME and the password database home are empty, home stays "", and a fallback
    // becomes "/" + ".config", that is "/.config".
    if (f.home.empty()) f.home = passwordDatabaseHome;
    f.home = withoutTrailingSlash(f.home);
    // An XDG base folder: the variable when it holds an absolute path, else
    // the fallback under the home.
    auto xdg = [&](const char* name, const char* underHome) {
        const std::string v = value(name);
        if (!v.empty() && v[0] == '/') return withoutTrailingSlash(v);
        return f.home + "/" + underHome;
    };
    const std::string programHome = value("ORVX_HOME");
    // A non-empty ORVX_HOME is taken even when relative; the refusal above is what reports it.
    f.program = !programHome.empty() ? withoutTrailingSlash(programHome)
                                     : xdg("XDG_DATA_HOME", ".local/share") + "/orvx";
    const std::string config = xdg("XDG_CONFIG_HOME", ".config");
    f.settings = config + "/Marlowan";
    f.desktop = desktopFolder(f.home, config);
    return f;
}

Folders Folders::ofThisProcess() {
    // The password database is asked only when HOME does not name the home.
    std::string passwdHome;
    const char* home = std::getenv("HOME");
    // When HOME is set, passwdHome stays "" and fromEnvironment never uses it.
    if (!home || !*home) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) passwdHome = pw->pw_dir;
    }
    return fromEnvironment(
        [](const char* name) -> std::optional<std::string> {
            const char* v = std::getenv(name);
            if (!v) return std::nullopt;
            return std::string(v);
        },
        passwdHome);
}

Folders runFolders() {
    const std::optional<Folders>& f = installed();
    // With nothing installed, the environment is read again at each call, so the result follows
    // later changes to it.
    return f ? *f : Folders::ofThisProcess();
}

// previous_ holds the set installed before, so nested RunFolders objects restore in reverse order
// of making.
RunFolders::RunFolders(Folders folders) : previous_(installed()) {
    installed() = std::move(folders);
}

RunFolders::~RunFolders() { installed() = std::move(previous_); }

}  // namespace orvx
