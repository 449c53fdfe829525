// Writing a workbook of 50,000 rows by 20 columns (half text, half numbers)
// and reading every cell of it back.
//
// Run with arguments it does one step in a fresh process and prints its
// seconds, the process's processor seconds and peak memory, for
// run_workbook_bench.sh to set beside openpyxl doing the same:
//   bench_workbook_rw write FILE ROWS   writes a book of ROWS rows
//   bench_workbook_rw read FILE         reads every cell of the first sheet
//   bench_workbook_rw level             prints the deflate level of the layer
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/workbook/workbook.h"

namespace {

using orvx::platform::workbook::Workbook;

int kRows = 50000;
constexpr int kColumns = 20;

std::string scratchDir() {
    static const std::string dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "orvx-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        return tmpl;
    }();
    return dir;
}

// Cell (column, row) of the benchmark sheet: even columns text, odd numbers.
void fill(Workbook& book) {
    book.setCellText(0, 0, "注文番号");
    for (int c = 1; c < kColumns; ++c) book.setCellText(c, 0, "項目" + std::to_string(c));
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            if (c % 2 == 0) {
                book.setCellText(c, r,
                                 c == 0 ? "注文-" + std::to_string(r)
                                        : "商品" + std::to_string((r * 7 + c) % 1000));
            } else {
                book.setCellNumber(c, r, r * c + 0.5);
            }
        }
    }
}

void writeBook(const std::string& path) {
    Workbook book;
    book.create(path);
    book.setCurrentSheetName("データ");
    fill(book);
    book.close();
}

std::size_t readBook(const std::string& path) {
    Workbook book;
    book.openReadOnly(path);
    book.setCurrentSheet(book.sheetIndex("データ"));
    const auto range = book.usedRange();
    std::size_t bytes = 0;
    for (int r = 0; r <= range.lastRow; ++r)
        for (int c = 0; c <= range.lastColumn; ++c) bytes += book.cellText(c, r).size();
    book.close();
    return bytes;
}

void BM_WorkbookWrite(benchmark::State& state) {
    const std::string path = scratchDir() + "/write.xlsx";
    for (auto _ : state) writeBook(path);
    state.counters["rows_per_second"] = benchmark::Counter(
        static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
}

void BM_WorkbookRead(benchmark::State& state) {
    const std::string path = scratchDir() + "/read.xlsx";
    writeBook(path);
    for (auto _ : state) benchmark::DoNotOptimize(readBook(path));
    state.counters["rows_per_second"] = benchmark::Counter(
        static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

// Write and read back in one go: the figure compared with openpyxl.
void BM_WorkbookWriteThenRead(benchmark::State& state) {
    const std::string path = scratchDir() + "/both.xlsx";
    for (auto _ : state) {
        writeBook(path);
        benchmark::DoNotOptimize(readBook(path));
    }
    state.counters["rows_per_second"] = benchmark::Counter(
        static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_WorkbookWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WorkbookRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WorkbookWriteThenRead)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// "seconds cpu-seconds peak-kilobytes" of one step (the processor time and
// the peak are the whole process's, start-up included).
int oneStep(int argc, char** argv) {
    const std::string step = argv[1];
    if (step == "level") {
        std::printf("%d\n", orvx::platform::workbook::kDeflateLevel);
        return 0;
    }
    if (argc < 3) return 2;
    const auto start = std::chrono::steady_clock::now();
    if (step == "write" && argc == 4) {
        kRows = std::atoi(argv[3]);
        writeBook(argv[2]);
    } else if (step == "read") {
        benchmark::DoNotOptimize(readBook(argv[2]));
    } else {
        return 2;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("%.4f %.4f %ld\n", took.count(), cpu, usage.ru_maxrss);
    return 0;
}

int main(int argc, char** argv) {
    if (argc > 1 && argv[1][0] != '-') return oneStep(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(scratchDir());
    return 0;
}
