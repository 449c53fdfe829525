// Sorting generated order mails (10,000, or ORVX_BENCH_MAILS) with a 30-item
// same-line format into one output kind in one sorting command: a table of
// an SQLite output database, a CSV file or a workbook sheet.
//
// `bench_sorting one Table|Csv|Workbook` generates the mails, sorts once and
// prints the seconds and processor seconds of the sorting command and the
// peak memory (MB) while it sorted (the high-water mark is reset after the
// mails are generated), for bench/run_sorting_bench.sh to compare over
// several processes.
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/clock.h"
#include "base/interaction.h"
#include "base/memory.h"
#include "core/schema.h"
#include "platform/db/database.h"
#include "sorting/siwake_command.h"
#include "sorting/workbook_control.h"
#include "support/doubles.h"

namespace {

namespace fs = std::filesystem;
namespace db = orvx::platform::db;
using namespace orvx::sorting;

const int kMails = [] {
    const char* n = std::getenv("ORVX_BENCH_MAILS");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 10000;
}();
constexpr int kItems = 30;

// Starts the resident-memory high-water mark afresh (Linux 4.0 and later).
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The process's resident-memory high-water mark in MB.
double peakMemoryMB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// Answers nothing and shows nothing.
class Silent : public orvx::Interaction {
  public:
    void notify(const std::string&, const std::string&, orvx::Icon) override {}
    int ask(const std::string&, const std::string&, orvx::Buttons, int def, orvx::Icon) override {
        return def;
    }
    void status(const std::string&) override {}
    void meter(std::int64_t, std::int64_t) override {}
    void pump() override {}
    bool cancelRequested() override { return false; }
    void setCancelRequested(bool) override {}
};

const std::string& scratchDir() {
    static const std::string dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "orvx-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        // The settings store reads only this private folder.
        ::setenv("ORVX_HOME", tmpl.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", tmpl.c_str(), 1);
        return tmpl;
    }();
    return dir;
}

std::string itemName(int i) { return "項目" + std::to_string(i); }
std::string columnName(int i) { return i == 0 ? "ORDER_NO" : "COL" + std::to_string(i); }
bool isNumber(int i) { return i % 3 == 2; }

// The main database with one format per output kind (all disabled) and
// kMails unsorted order mails; built once and copied for every run.
const std::string& mainTemplate() {
    static const std::string path = [] {
        const std::string p = scratchDir() + "/template.db";
        orvx::core::createDatabaseFile(p);
        auto main = db::Database::open(p);
        main.beginTrans();
        for (int kind = 1; kind <= 3; ++kind) {
            const std::string name = "K" + std::to_string(kind);
            main.execute(
                "INSERT INTO SIWAKE (FMT_NAME, ENABLED, DB_OR_CSV, DB_PATH, TBL_NAME, OVERWRITE, "
                "CSV_PATH, CSV_TOUT, CSV_APPEND, SPLIT_CHAR) VALUES (?1, 0, ?2, ?3, ?4, 0, ?5, 1, "
                "0, "
                "'：')",
                {db::Value(name), db::Value(kind),
                 db::Value(scratchDir() + (kind == 1 ? "/out.db" : "/out.xlsx")),
                 db::Value(kind == 1 ? "ORDERS" : "注文"), db::Value(scratchDir() + "/out.csv")});
            for (int i = 0; i < kItems; ++i)
                main.execute(
                    "INSERT INTO FIELD (ITEM_NAME, DB_ITEM_NAME, ITEM_TYPE, FMT_NAME, MULTILINE, "
                    "SECTION, ORD) VALUES (?1, ?2, ?3, ?4, 0, '#NOTHING#', ?5)",
                    {db::Value(itemName(i)), db::Value(columnName(i)),
                     db::Value(isNumber(i) ? 2 : 1), db::Value(name), db::Value(i + 1)});
        }
        for (int m = 0; m < kMails; ++m) {
            std::string body = "ご注文ありがとうございました。\r\n\r\n";
            for (int i = 0; i < kItems; ++i) {
                body += itemName(i) + "：";
                if (i == 0)
                    body += "ORD-" + std::to_string(m);
                else if (isNumber(i))
                    body += std::to_string((m * 31 + i) % 100000) + "円";
                else
                    body += "東京都千代田区 " + std::to_string(m) + "-" + std::to_string(i);
                body += "\r\n";
            }
            char date[32];
            std::snprintf(date, sizeof date, "2026-01-%02d %02d:%02d:%02d", 1 + m / 3600 % 28,
                          m / 60 % 24, m % 60, m % 60);
            main.execute(
                "INSERT INTO MAILDATA (RECV_DATE, FROM_NAME, TO_NAME, SUBJECT, BODY, MESS_ID, "
                "MAIL_ID, JRNL_FLG) VALUES (?1, 'shop@example.jp', 'me@example.jp', 'ご注文', ?2, "
                "?3, 'me@example.jp', 0)",
                {db::Value(date), db::Value(body), db::Value("<" + std::to_string(m) + "@x>")});
        }
        main.commitTrans();
        main.close();
        return p;
    }();
    return path;
}

void freshOutputs() {
    const std::string dir = scratchDir();
    fs::remove(dir + "/out.db");
    fs::remove(dir + "/out.csv");
    fs::remove(dir + "/out.xlsx");
    auto out = db::Database::create(dir + "/out.db");
    std::string sql = "CREATE TABLE ORDERS (";
    for (int i = 0; i < kItems; ++i)
        sql += columnName(i) + (isNumber(i) ? " DOUBLE" : " TEXT(255)") + ", ";
    sql += "PRIMARY KEY (ORDER_NO))";
    out.execute(sql);
    out.close();
}

double cpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One sorting command into a fresh output, in this process.
int sortOnce(const std::string& format) {
    orvx::keepFreedMemoryAtHand();  // as the programs do at their start
    const std::string mainPath = scratchDir() + "/main.db";
    fs::copy_file(mainTemplate(), mainPath, fs::copy_options::overwrite_existing);
    freshOutputs();
    auto main = db::Database::open(mainPath);
    Silent ui;
    orvx::FakeClock clock;
    WorkbookControl excel;
    SortCommandOptions options;
    options.excel = &excel;
    resetPeakMemory();
    const double cpu = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    auto result =
        runSortingCommand(main, ui, SortPolicy::runner({format}, true, false), clock, options);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!result.committed || result.total != kMails) return 1;
    std::printf("%.4f %.4f %.1f\n", took.count(), cpuSeconds() - cpu, peakMemoryMB());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "one") {
        const std::string kind = argv[2];
        const int rc = sortOnce(kind == "Table" ? "K1" : kind == "Csv" ? "K2" : "K3");
        std::error_code ec;
        fs::remove_all(scratchDir(), ec);
        return rc;
    }
    std::fputs("usage: bench_sorting one Table|Csv|Workbook (bench/run_sorting_bench.sh runs it)\n",
               stderr);
    return 2;
}
