#pragma once
// The file dialog the client's commands borrow from the main window: a title,
// a filter, a starting folder and file name, a few flags, and the chosen path
// ("" when the operator cancels).
#include <string>
#include <vector>

namespace orvx::core {

struct FileDialogRequest {
    std::string title;
    std::string defaultExt;  // without the dot, e.g. "dat"
    std::string filter;      // "description |pattern|description |pattern"
    int filterIndex = 1;     // 1-based
    std::string initDir;     // "" lets the dialog choose
    std::string fileName;    // preset name
    bool overwritePrompt = false;
    bool fileMustExist = false;
    bool hideReadOnly = false;
};

class FileDialog {
  public:
    virtual ~FileDialog() = default;
    // The chosen path of a save dialog, "" when cancelled.
    virtual std::string showSave(const FileDialogRequest& request) = 0;
    // The chosen path of an open dialog, "" when cancelled.
    virtual std::string showOpen(const FileDialogRequest& request) = 0;
    // An open dialog in which several files may be chosen; none when
    // cancelled.
    virtual std::vector<std::string> showOpenMany(const FileDialogRequest& request) {
        std::string path = showOpen(request);
        if (path.empty()) return {};
        return {std::move(path)};
    }
};

}  // namespace orvx::core
