// Decoding speed of mail bodies: ISO-2022-JP and Shift-JIS bodies of about
// 10 kB, 200 copies at once (2 MB), through our converters and through nkf
// (when it is installed) on the same bytes in the same run. nkf is told the
// input code as our converters are (-Jw, -Sw); the detecting decoder is
// compared with nkf detecting (-w). nkf runs as a process over the 200
// copies, so its start-up cost is spread thin.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/jcode/jcode.h"

extern char** environ;

namespace {

using namespace orvx::jcode;

// An order confirmation of the kind the shops receive, repeated until its
// encoded form holds about 10 kB.
std::string orderBody(std::string (*encode)(std::string_view)) {
    const std::string block =
        "━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━\r\n"
        "【ご注文確認】株式会社サンプル商店　オンラインショップ\r\n"
        "━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━\r\n"
        "山田 太郎 様\r\n"
        "この度はご注文いただき誠にありがとうございます。\r\n"
        "[受注番号] 20260214-000123\r\n"
        "[日時]     2026-02-14 10:23:45\r\n"
        "[支払方法] クレジットカード（一括）\r\n"
        "[お届け先] 〒150-0001 東京都渋谷区神宮前１－２－３　サンプルビル５階\r\n"
        "[商品]     ① 特選コーヒー豆 ５００ｇ（中挽き）　１，２８０円 × 2個\r\n"
        "           ② ドリップバッグ詰め合わせ～季節限定～　　２，５００円 × 1個\r\n"
        "[小計]     5,060円  [送料] 0円  [合計] 5,060円\r\n"
        "㈱サンプル商店 お客様窓口 TEL 03-0000-0000 (平日 10:00～18:00)\r\n"
        "\r\n";
    const std::string encodedBlock = encode(block);
    std::string s;
    while (s.size() < 10000) s += encodedBlock;
    return s;
}

constexpr int kCopies = 200;

std::string copies(const std::string& body) {
    std::string s;
    for (int i = 0; i < kCopies; ++i) s += body;
    return s;
}

const std::string& jisBody() {
    static const std::string s = copies(orderBody(utf8ToJis));
    return s;
}
const std::string& sjisBody() {
    static const std::string s = copies(orderBody(utf8ToCp932));
    return s;
}

void BM_Ours_Iso2022jp(benchmark::State& state) {
    const std::string& in = jisBody();
    for (auto _ : state) benchmark::DoNotOptimize(jisToUtf8(in));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
    state.SetLabel(std::to_string(in.size()) + " bytes");
}

void BM_Ours_ShiftJis(benchmark::State& state) {
    const std::string& in = sjisBody();
    for (auto _ : state) benchmark::DoNotOptimize(cp932ToUtf8(in));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
    state.SetLabel(std::to_string(in.size()) + " bytes");
}

void BM_Ours_Detect_And_Decode(benchmark::State& state) {
    const std::string& in = sjisBody();
    for (auto _ : state) benchmark::DoNotOptimize(autoToUtf8(in));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

// Runs nkf with `flag` over the input, output discarded; the time of each
// run is measured by hand.
void runNkf(benchmark::State& state, const std::string& input, const char* flag) {
    char path[] = "/tmp/orvx_bench_nkf_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("cannot create a temporary file");
        return;
    }
    const bool written = write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size());
    close(fd);
    if (!written) {
        unlink(path);
        state.SkipWithError("cannot write the temporary file");
        return;
    }
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, path, O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        std::string arg1 = flag;
        char arg0[] = "nkf";
        char* argv[] = {arg0, arg1.data(), nullptr};
        pid_t pid = 0;
        const int rc = posix_spawnp(&pid, "nkf", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (rc != 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            state.SkipWithError("nkf is not installed (bench/run_jcode_bench.sh installs it)");
            break;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        bytes += static_cast<std::int64_t>(input.size());
    }
    unlink(path);
    state.SetBytesProcessed(bytes);
}

void BM_Nkf_Iso2022jp(benchmark::State& state) { runNkf(state, jisBody(), "-Jw"); }
void BM_Nkf_ShiftJis(benchmark::State& state) { runNkf(state, sjisBody(), "-Sw"); }
void BM_Nkf_Detect_And_Decode(benchmark::State& state) { runNkf(state, sjisBody(), "-w"); }

}  // namespace

BENCHMARK(BM_Ours_Iso2022jp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_ShiftJis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Detect_And_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nkf_Iso2022jp)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nkf_ShiftJis)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nkf_Detect_And_Decode)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
