/*
 * Builds a fresh main database in a temporary directory for each test, fills its SIWAKE, FIELD and
 * MAILDATA tables with plain SQL inserts, and runs the sorting command against it with the
 * fixture's scripted interaction and fake clock. The readers then inspect what the command left
 * behind: JRNL_FLG marks in the main database, rows of an output database, and CSV or workbook
 * files that are decoded by a python3 script and split into lines. Tests call the add methods
 * first, then sort(), then the readers.
 */
#include "e2e/sorting_fixture.h"

#include <sys/wait.h>

#include <cstdio>
#include <sstream>

#include "core/schema.h"

namespace orvx::test {

namespace db = platform::db;

namespace {
// An absent optional is stored as Null rather than a number, so a FormatDef can leave OVERWRITE,
// CSV_TOUT or CSV_APPEND empty.
db::Value optInt(const std::optional<int>& v) { return v ? db::Value(*v) : db::Value(); }
// Wraps the text in single quotes and turns each embedded quote into '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s' and reaches python3 as one unchanged argument.
std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}
// std::getline drops the empty piece after a trailing newline, so "a\nb\n" gives two entries, not
// three.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}
}  // namespace

// Only standard output is read through popen. A non-zero exit fails the current test with the
// collected output, and a failed popen returns "", which the readers turn into no rows.
std::string runPython(const std::string& script, const std::vector<std::string>& args) {
    std::string cmd = "/usr/bin/python3 -c " + shellQuote(script);
    for (const auto& a : args) cmd += " " + shellQuote(a);
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "";
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int rc = pclose(p);
    // WEXITSTATUS decodes the wait status that pclose returns, so a script that raises fails here
    // rather than just giving short output.
    EXPECT_EQ(WEXITSTATUS(rc), 0) << out;
    return out;
}

// mainPath is built from dir in the initializer list, which relies on dir being declared before
// mainPath in the class.
SortingFixture::SortingFixture() : mainPath(dir.file("orvx.db")) {
    // The schema is created first and only then opened, so every test starts from an empty main
    // database.
    core::createDatabaseFile(mainPath);
    db = db::Database::open(mainPath);
}

void SortingFixture::addFormat(const FormatDef& f) {
    db.execute(
        "INSERT INTO SIWAKE (FMT_NAME, ENABLED, DB_OR_CSV, DB_PATH, TBL_NAME, OVERWRITE, CSV_PATH, "
        "CSV_TOUT, CSV_APPEND, SPLIT_CHAR, COND_SUBJECT, OPE_SUBJECT) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
        {db::Value(f.name), db::Value(f.enabled), db::Value(f.kind), db::Value(f.dbPath),
         db::Value(f.table), optInt(f.overwrite), db::Value(f.csvPath), optInt(f.titleRow),
         optInt(f.append), db::Value(f.split), db::Value(f.condSubject), db::Value(f.opeSubject)});
}

void SortingFixture::addFields(const std::string& format, const std::vector<FieldDefRow>& fields) {
    // Every row gets SECTION '#NOTHING#'; tests that need real sections insert FIELD rows
    // themselves. An empty column name is stored as Null.
    for (const auto& f : fields)
        db.execute(
            "INSERT INTO FIELD (ITEM_NAME, DB_ITEM_NAME, ITEM_TYPE, FMT_NAME, MULTILINE, SECTION, "
            "ORD) VALUES (?1, ?2, ?3, ?4, ?5, '#NOTHING#', ?6)",
            {db::Value(f.item), f.column.empty() ? db::Value() : db::Value(f.column),
             db::Value(f.type), db::Value(format), db::Value(f.multiLine), db::Value(f.ord)});
}

void SortingFixture::addMail(const std::string& date, const std::string& subject,
                             const std::string& body, const std::string& from) {
    // The counter is static, so MESS_ID values stay distinct across every test in the process, not
    // just within one fixture.
    static int n = 0;
    db.execute(
        "INSERT INTO MAILDATA (RECV_DATE, FROM_NAME, TO_NAME, SUBJECT, BODY, MESS_ID, MAIL_ID, "
        "JRNL_FLG) VALUES (?1, ?2, 'orders@example.jp', ?3, ?4, ?5, 'orders@example.jp', 0)",
        {db::Value(date), db::Value(from), db::Value(subject), db::Value(body),
         db::Value("<m" + std::to_string(++n) + "@example.jp>")});
}

sorting::SortCommandResult SortingFixture::sort(const sorting::SortPolicy& policy,
                                                sorting::SpreadsheetControl* excel) {
    sorting::SortCommandOptions options;
    options.excel = excel;
    // The fixture's multiSend is copied into the options on every call, so a test sets it before
    // calling sort().
    options.multiSend = multiSend;
    return sorting::runSortingCommand(db, ui, policy, clock, options);
}

std::vector<int> SortingFixture::marks() {
    std::vector<int> out;
    auto rs = db.openRecordset("SELECT JRNL_FLG FROM MAILDATA ORDER BY RECV_DATE");
    for (; !rs.eof(); rs.moveNext()) out.push_back(static_cast<int>(rs.field(0).integer()));
    return out;
}

std::string SortingFixture::makeOutputDb(const std::string& name, const std::string& createSql) {
    const std::string path = dir.file(name);
    auto out = db::Database::create(path);
    out.execute(createSql);
    // Closed before the path is returned, so the fixture holds no open handle on the file the
    // sorting command later writes.
    out.close();
    return path;
}

std::vector<std::string> SortingFixture::rowsOf(const std::string& path, const std::string& sql) {
    auto other = db::Database::open(path);
    std::vector<std::string> out;
    auto rs = other.openRecordset(sql);
    for (; !rs.eof(); rs.moveNext()) {
        std::string row;
        // Fields are joined with "|", and the first field gets no leading separator.
        for (int i = 0; i < rs.fieldCount(); ++i) row += (i ? "|" : "") + rs.field(i).text();
        out.push_back(row);
    }
    return out;
}

std::vector<std::string> SortingFixture::csvRows(const std::string& path) {
    return lines(
        runPython("import csv,sys\n"
                  "with open(sys.argv[1], encoding='cp932', newline='') as f:\n"
                  "    for r in csv.reader(f):\n"
                  "        sys.stdout.buffer.write(('|'.join(r)).encode('utf-8') + b'\\n')\n",
                  {path}));
}

std::vector<std::string> SortingFixture::sheetRows(const std::string& path,
                                                   const std::string& sheet) {
    return lines(
        runPython("import sys, openpyxl\n"
                  "wb = openpyxl.load_workbook(sys.argv[1])\n"
                  "ws = wb[sys.argv[2]]\n"
                  "for row in ws.iter_rows(values_only=True):\n"
                  "    vals = ['' if v is None else (str(int(v)) if isinstance(v, float) and v == "
                  "int(v) else str(v)) for v in row]\n"
                  "    vals = [v.replace('\\r', '\\\\r').replace('\\n', '\\\\n') for v in vals]\n"
                  "    sys.stdout.buffer.write(('|'.join(vals)).encode('utf-8') + b'\\n')\n",
                  {path, sheet}));
}

}  // namespace orvx::test
