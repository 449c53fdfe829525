#pragma once
// A main database with sorting formats, item definitions and received mail,
// and readers of what a sorting command wrote: records of an output database,
// CSV lines read back by Python's csv module, workbook rows read back by
// openpyxl.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/clock.h"
#include "base/interaction.h"
#include "platform/db/database.h"
#include "sorting/siwake_command.h"
#include "support/settings_home.h"
#include "support/temp_dir.h"
#include "support/doubles.h"

namespace orvx::test {

struct FormatDef {
    std::string name{};
    int kind = 2;  // 1 table, 2 CSV, 3 workbook
    std::string dbPath{};
    std::string table{};
    std::optional<int> overwrite = 0;
    std::string csvPath{};
    std::optional<int> titleRow = 1;
    std::optional<int> append = 1;
    std::string split = "：";
    std::string condSubject{};
    std::string opeSubject{};
    int enabled = 1;
};

struct FieldDefRow {
    std::string item;
    std::string column;  // "" : no output column (stored as Null)
    int type = 1;
    int multiLine = 0;
    int ord = 0;
};

class SortingFixture : public ::testing::Test {
  protected:
    SortingFixture();

    void addFormat(const FormatDef& f);
    void addFields(const std::string& format, const std::vector<FieldDefRow>& fields);
    // Adds an unsorted mail; date "YYYY-MM-DD HH:MM:SS".
    void addMail(const std::string& date, const std::string& subject, const std::string& body,
                 const std::string& from = "shop@example.jp");

    // The program's "-multisend" switch, handed to every sort() as the
    // entries hand it to the sorting command.
    bool multiSend = false;
    sorting::SortCommandResult sort(
        const sorting::SortPolicy& policy = sorting::SortPolicy::client(),
        sorting::SpreadsheetControl* excel = nullptr);

    // JRNL_FLG of every mail, oldest first.
    std::vector<int> marks();
    // A new output database with one table.
    std::string makeOutputDb(const std::string& name, const std::string& createSql);
    // Rows of a query on a database file, fields joined with "|".
    std::vector<std::string> rowsOf(const std::string& path, const std::string& sql);
    // Rows of a CSV file (code page 932) as Python's csv module reads them,
    // fields joined with "|".
    std::vector<std::string> csvRows(const std::string& path);
    // Rows of a sheet as openpyxl reads them (None as "", CR and LF as \\r and
    // \\n), fields joined with "|".
    std::vector<std::string> sheetRows(const std::string& path, const std::string& sheet);

    SettingsHome home;
    TempDir dir;
    std::string mainPath;
    platform::db::Database db;
    ScriptedInteraction ui;
    FakeClock clock;
};

// Runs /usr/bin/python3 with a script and arguments; returns its standard
// output (UTF-8).
std::string runPython(const std::string& script, const std::vector<std::string>& args);

}  // namespace orvx::test
