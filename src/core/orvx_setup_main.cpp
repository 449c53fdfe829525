// orvx-setup: prepares a new installation (program folder, quenta.ini, an
// empty database). Safe to run again: it never overwrites an existing
// database or a setting that has a value.
#include <iostream>
#include <stdexcept>

#include "base/folders.h"
#include "core/setup.h"

int main(int argc, char** argv) {
    if (argc > 1) {
        std::cerr << "使い方: " << argv[0] << "\n"
                  << "プログラムフォルダ (ORVX_HOME、なければ $XDG_DATA_HOME/orvx) に quenta.ini と"
                     "空のデータベースを作成します。\n";
        return 2;
    }
    // Every folder of the run is worked out here, once, by one rule.
    const orvx::Folders environment = orvx::Folders::ofThisProcess();
    if (!environment.refusal.empty()) {
        std::cerr << environment.refusal << "\n";
        return 1;
    }
    const orvx::RunFolders folders(environment);
    try {
        orvx::core::SetupReport r = orvx::core::runSetup();
        for (const auto& line : r.lines) std::cout << line << "\n";
        std::cout << "プログラムフォルダ: " << r.programFolder << "\n"
                  << "データベース: " << r.dbPath << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
