#pragma once
// openpyxl (Debian's python3-openpyxl) as the independent reader and writer
// of the workbooks in these tests.
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace orvx::test {

// Runs a Python script with /usr/bin/python3 (which has openpyxl) and returns
// what it printed. A failing script fails the test and returns "".
std::string runPython(const TempDir& dir, const std::string& script,
                      const std::vector<std::string>& args = {});

// Every non-empty cell of a workbook as openpyxl reads it, one line each:
// "<sheet>!<cell>\t<type>\t<value>", type s (text), n (number), d (date),
// b (true/false); line breaks in values shown as \n and \r.
std::string openpyxlDump(const TempDir& dir, const std::string& path);

}  // namespace orvx::test
