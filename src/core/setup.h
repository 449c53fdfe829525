#pragma once
// The set-up step of a new installation: the program folder, "quenta.ini"
// with the database path and the default work folders, and an empty database
// made from the schema with the "_main" account row. Running it again changes
// nothing that exists: settings that have a value keep it, and an existing
// database file is never touched.
#include <string>
#include <vector>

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

// Runs the set-up. Folders it creates are mode 0700, files 0600. Raises
// std::runtime_error with a message for the operator when a step fails.
SetupReport runSetup();

}  // namespace orvx::core
