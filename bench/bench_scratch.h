#pragma once
// A private scratch folder for one benchmark program, created on first use;
// the settings store of the program reads only this folder.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace orvx::bench {

inline const std::string& scratchDir() {
    static const std::string dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "orvx-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        ::setenv("ORVX_HOME", tmpl.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", tmpl.c_str(), 1);
        return tmpl;
    }();
    return dir;
}

}  // namespace orvx::bench
