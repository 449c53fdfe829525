#pragma once
// The folders a run uses, worked out by one rule from the environment at the
// entry of each program and kept for the whole run:
//   - home: $HOME, or the home the password database names for this user
//     when HOME is unset or empty (a service without a user, some cron set-ups);
//   - program: ORVX_HOME, else $XDG_DATA_HOME/orvx, else <home>/.local/share/orvx
//     (quenta.ini, port files, traces, erraddr.txt, the runner's lock);
//   - settings: $XDG_CONFIG_HOME/Marlowan, else <home>/.config/Marlowan (the
//     per-user settings store and the password key);
//   - desktop: XDG_DESKTOP_DIR of user-dirs.dirs, else <home>/Desktop when it
//     exists, else "" (the first folder offered for saved and exported files).
// An XDG variable that holds a relative path is ignored, as the XDG rules
// say; a relative HOME or ORVX_HOME is refused (`refusal`), since its folder
// would change with the folder a program is started in. No folder ends with
// "/"; none is created here.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvx {

struct Folders {
    std::string home;
    std::string program;
    std::string settings;
    std::string desktop;
    // Empty, or the message that refuses the environment: it names a
    // variable whose value is a relative path. A program's entry shows it
    // and ends without using any folder.
    std::string refusal;

    // The folders of the process environment; `passwordDatabaseHome` stands in
    // for this user's entry in the password database.
    static Folders fromEnvironment(
        const std::function<std::optional<std::string>(const char*)>& variable,
        const std::string& passwordDatabaseHome);
    // The folders of this process's environment and user.
    static Folders ofThisProcess();
};

// The folders of the current run: those a program's entry gave to RunFolders,
// else (no entry has given any, as in a library test) the folders of the
// process environment as it is at this call.
Folders runFolders();

// Gives the folders of a run to everything the run calls, for the life of the
// object. Made once by each program's entry, before any other thread starts.
class RunFolders {
  public:
    explicit RunFolders(Folders folders);
    ~RunFolders();
    RunFolders(const RunFolders&) = delete;
    RunFolders& operator=(const RunFolders&) = delete;

  private:
    std::optional<Folders> previous_;
};

}  // namespace orvx
