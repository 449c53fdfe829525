/*
 * Runs a Python script as a child process for tests and collects everything it prints;
 * openpyxlDump feeds it a fixed script that lists each non-empty cell of a workbook. runPython
 * writes the script into the test's temporary folder and builds a shell command from quoted
 * arguments. It reads the pipe until the process ends, and turns a failed start or a failed exit
 * into a GoogleTest failure with an empty result.
 */
#include "support/openpyxl_peer.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

namespace orvx::test {

namespace {
// Wraps s in single quotes for the shell, and each quote inside becomes '\'' (close, escaped
// quote, reopen), so a path like it's.xlsx reaches Python as one unchanged argument.
std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
}  // namespace

std::string runPython(const TempDir& dir, const std::string& script,
                      const std::vector<std::string>& args) {
    const std::string file = dir.write("peer_script.py", script);
    std::string cmd = "/usr/bin/python3 " + shellQuote(file);
    for (const auto& a : args) cmd += " " + shellQuote(a);
    // Standard error goes into the same pipe, so a Python traceback ends up in out and is shown by
    // the failure message below.
    cmd += " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) {
        ADD_FAILURE() << "cannot start python";
        return {};
    }
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = ::pclose(p);
    // A process ended by a signal counts as failed, as does any non-zero exit code.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "python failed:\n" << out;
        return {};
    }
    return out;
}

std::string openpyxlDump(const TempDir& dir, const std::string& path) {
    // bool is tested before int because Python's bool is a subclass of int; backslashes are
    // doubled before line breaks are escaped, so a cell holding a backslash followed by n stays
    // distinct from one holding a line break.
    static const char* script = R"PY(
import datetime, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
for ws in book.worksheets:
    for row in ws.iter_rows():
        for c in row:
            v = c.value
            if v is None:
                continue
            if isinstance(v, bool):
                kind, text = "b", str(v)
            elif isinstance(v, (int, float)):
                kind, text = "n", repr(v)
            elif isinstance(v, (datetime.datetime, datetime.date)):
                kind, text = "d", v.isoformat()
            else:
                kind, text = "s", v.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r")
            print(f"{ws.title}!{c.coordinate}\t{kind}\t{text}")
)PY";
    return runPython(dir, script, {path});
}

}  // namespace orvx::test
