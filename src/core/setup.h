#pragma once
// The set-up step of a new installation: the program folder, "quenta.ini"
// with the database path and the default work folders, and an empty database
// made from the schema with the "_main" account row. Running it again changes
// nothing that exists: settings that have a value keep it, and an existing
// database file is never touched.
#include <string>
#include <vector>

#include "base/error.h"

namespace orvx::core {

struct SetupReport {
    std::string programFolder;
    std::string iniPath;
    std::string dbPath;
    bool databaseCreated = false;
    // What was done, one line each, for the operator.
    std::vector<std::string> lines;
};

// Default values written into quenta.ini when a key has no value yet.
struct SetupDefaults {
    std::string dbPath;      // <program folder>/Orvelle4.db
    std::string attachPath;  // <program folder>/attach
    std::string logPath;     // <program folder>/log/
    std::string sendBox;     // <program folder>/sendbox
    std::string uidlPath;    // <program folder>/uidl
};
SetupDefaults setupDefaults(const std::string& programFolder);

// Numbers of the errors (orvx::Error) of the set-up.
enum SetupErrorNumber : int {
    kErrSetupFolder = 30011,    // a folder cannot be created
    kErrSetupIni = 30012,       // quenta.ini cannot be created or written
    kErrSetupNoDbPath = 30013,  // DBPath is still empty after writing the defaults
    kErrSetupDatabase = 30014,  // the empty database cannot be created
};

// Runs the set-up. Folders it creates are mode 0700, files 0600. Raises
// orvx::Error (30011-30014) with a message for the operator when a step fails.
SetupReport runSetup();

}  // namespace orvx::core
