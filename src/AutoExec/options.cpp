/*
 * Turns the runner's command line into RunnerOptions. S_SplitCommandLine cuts the text at slashes
 * into two parallel lists, options and arguments. S_CheckCommandLine walks those lists in order,
 * so a later mode option overwrites an earlier one, and hands the "/rf" and "/st" arguments to
 * splitNames. helpText lays out the option summary, padding each option column by its byte width
 * from F_LenB.
 */
#include "AutoExec/options.h"

#include "base/text.h"
#include "core/command_line.h"

namespace orvx::autoexec {

namespace {

// Only the blank character is trimmed; tabs and other white space stay.
std::string_view trimmedBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

void S_SplitCommandLine(std::string_view commandLine, std::vector<std::string>& options,
                        std::vector<std::string>& arguments) {
    options.clear();
    arguments.clear();
    std::size_t start = 0;
    for (;;) {
        // Every slash starts a new option, even one inside an argument: "/st a/b" gives option
        // "/st" with argument "a" and option "/b" with an empty argument.
        const std::size_t slash = commandLine.find('/', start);
        const std::string_view raw = commandLine.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        const std::string_view piece = trimmedBlanks(raw);
        if (!piece.empty()) {
            const std::string whole = "/" + std::string(piece);
            // " /rf A, B " becomes the piece "rf A, B", then option "/rf" with argument "A, B".
            const std::size_t blank = whole.find(' ');
            if (blank == std::string::npos) {
                options.push_back(whole);
                // An empty argument is still pushed so the lists keep the same length and
                // arguments[i] always belongs to options[i].
                arguments.emplace_back();
            } else {
                const std::string_view w(whole);
                options.emplace_back(trimmedBlanks(w.substr(0, blank)));
                arguments.emplace_back(trimmedBlanks(w.substr(blank)));
            }
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
}

std::vector<std::string> splitNames(std::string_view argument) {
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = argument.find(',', start);
        std::string name(argument.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        // A lone double quote keeps its quote because it is shorter than two; `"A", B` gives "A"
        // and " B", and a trailing comma adds an empty name.
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);
        names.push_back(std::move(name));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return names;
}

RunnerOptions S_CheckCommandLine(std::string_view commandLine) {
    RunnerOptions o;  // every value reset, UTF-8 decoding on
    // An empty line returns the defaults, whose noOptions is true.
    if (commandLine.empty()) return o;
    // The switch is looked for in the whole text before splitting, so it is found wherever it
    // stands.
    o.multiSend = core::hasMultiSendSwitch(commandLine);
    std::vector<std::string> options, arguments;
    S_SplitCommandLine(commandLine, options, arguments);
    // Any nonempty piece, even an unknown option such as "/xyz", clears noOptions; such a line
    // then sets no mode and no help flag.
    o.noOptions = options.empty();
    for (std::size_t i = 0; i < options.size(); ++i) {
        const std::string& opt = options[i];
        if (opt == "/rl") {
            o.gbytTracePop3 = 1;
        } else if (opt == "/sl") {
            o.gbytTraceSmtp = 1;
        } else if (opt == "/ms") {
            o.gbytMessage = 1;
        } else if (opt == "/r") {
            o.glngReceiveMode = kReceiveOnly;
        } else if (opt == "/rfa") {
            o.glngReceiveMode = kReceiveSortAll;
        } else if (opt == "/rf") {
            o.glngReceiveMode = kReceiveSortNamed;
            // "/rf" without a name names no format: the sort then runs none.
            o.gstrFormats =
                arguments[i].empty() ? std::vector<std::string>{} : splitNames(arguments[i]);
        } else if (opt == "/sta") {
            o.glngSendMode = kSendAll;
        } else if (opt == "/st") {
            o.glngSendMode = kSendNamed;
            o.gstrTemplates =
                arguments[i].empty() ? std::vector<std::string>{} : splitNames(arguments[i]);
        } else if (opt == "/?" || opt == "/help") {
            o.gbytHelp = 1;
        } else if (opt == "/onm") {
            o.gbytOnm = 1;
        }
    }
    return o;
}

std::string helpText() {
    static const std::pair<const char*, const char*> lines[] = {
        {"/rl", "ﾒｰﾙ受信時の詳細なﾛｸﾞを残す"},
        {"/sl", "ﾒｰﾙ送信時の詳細なﾛｸﾞを残す"},
        {"/ms", "ｴﾗｰ等のﾒｯｾｰｼﾞの表示"},
        {"/r", "ﾒｰﾙ受信"},
        {"/rfa", "ﾒｰﾙ受信＆仕訳"},
        {"/rf ﾌｫｰﾏｯﾄ名[,ﾌｫｰﾏｯﾄ名,....]", "ﾒｰﾙ受信＆ﾌｫｰﾏｯﾄ指定仕訳"},
        {"/sta", "全差込ﾃﾝﾌﾟﾚｰﾄﾒｰﾙ送信"},
        {"/st ﾃﾝﾌﾟﾚｰﾄ名[,ﾃﾝﾌﾟﾚｰﾄ名,...]", "差込ﾃﾝﾌﾟﾚｰﾄ指定ﾒｰﾙ送信"},
    };
    std::string out;
    for (const auto& [option, description] : lines) {
        std::string line = option;
        // The width is counted in bytes, so "/rl" gets 33 blanks, and an option 36 bytes or wider
        // gets none and runs straight into its description.
        const auto width = orvx::F_LenB(line);
        if (width < 36) line.append(static_cast<std::size_t>(36 - width), ' ');
        out += line + description + "\n";
    }
    return out;
}

}  // namespace orvx::autoexec
