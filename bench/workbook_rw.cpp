// Writing a workbook of 50,000 rows by 20 columns (half text, half numbers)
// and reading every cell of it back. run_workbook_bench.sh runs this together
// with openpyxl doing the same work and prints both.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/workbook/workbook.h"

namespace {

using orvx::platform::workbook::Workbook;

constexpr int kRows = 50000;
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

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(scratchDir());
    return 0;
}
