// The one rule that works out the folders of a run from the environment.
#include "base/folders.h"

#include <gtest/gtest.h>

#include <map>

namespace orvx {
namespace {

// The folders of an environment of these variables, for a user whose
// password database entry names /pw as the home.
Folders foldersOf(const std::map<std::string, std::string>& env) {
    return Folders::fromEnvironment(
        [&](const char* name) -> std::optional<std::string> {
            const auto it = env.find(name);
            if (it == env.end()) return std::nullopt;
            return it->second;
        },
        "/pw");
}

TEST(Folders, OneRuleForEveryFolder) {
    struct Case {
        std::map<std::string, std::string> env;
        std::string program, settings;
    } cases[] = {
        // HOME unset or empty: the home the password database names.
        {{}, "/pw/.local/share/orvx", "/pw/.config/Marlowan"},
        {{{"HOME", ""}}, "/pw/.local/share/orvx", "/pw/.config/Marlowan"},
        {{{"HOME", "/home/shop/"}}, "/home/shop/.local/share/orvx", "/home/shop/.config/Marlowan"},
        // Relative XDG folders are ignored; absolute ones hold.
        {{{"HOME", "/h"}, {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "cfg"}},
         "/h/.local/share/orvx", "/h/.config/Marlowan"},
        {{{"XDG_DATA_HOME", "/d/"}, {"XDG_CONFIG_HOME", "/c"}}, "/d/orvx", "/c/Marlowan"},
        // ORVX_HOME names the program folder before every other variable.
        {{{"ORVX_HOME", "/srv/orvx/"}, {"XDG_DATA_HOME", "/d"}}, "/srv/orvx", "/pw/.config/Marlowan"},
    };
    for (const Case& c : cases) {
        const Folders f = foldersOf(c.env);
        EXPECT_EQ(f.program, c.program);
        EXPECT_EQ(f.settings, c.settings);
    }
}

TEST(Folders, RelativeHomeOrProgramFolderIsRefusedByName) {
    struct Case {
        std::map<std::string, std::string> env;
        std::string refusal;  // "" : none
    } cases[] = {
        {{{"HOME", "relhome"}},
         "環境変数 HOME が相対パスです。絶対パスを指定してください。: relhome"},
        {{{"HOME", "/h"}, {"ORVX_HOME", "./orvx"}},
         "環境変数 ORVX_HOME が相対パスです。絶対パスを指定してください。: ./orvx"},
        {{{"HOME", "/h"}, {"ORVX_HOME", "/srv/orvx"}}, ""},
        {{{"HOME", ""}, {"XDG_DATA_HOME", "data"}}, ""},
    };
    for (const Case& c : cases) {
        const Folders f = foldersOf(c.env);
        EXPECT_EQ(f.refusal, c.refusal);
    }
}

}  // namespace
}  // namespace orvx
