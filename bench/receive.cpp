// Receiving a mailbox from a local Dovecot into a fresh database, and mpop
// fetching the same mailbox into a fresh Maildir: the same work, on the same
// storage (the folder TMPDIR names). bench/receive.sh starts the server,
// fills the mailbox, runs the two one after the other over several rounds
// and prints the ratio; it passes the server in through the environment:
//   ORVX_BENCH_POP_PORT, ORVX_BENCH_POP_USER, ORVX_BENCH_POP_PASS,
//   ORVX_BENCH_MAILS (the number of messages on the server).
// Each benchmark runs one whole receive per iteration.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/interaction.h"
#include "base/memory.h"
#include "core/schema.h"
#include "platform/db/database.h"
#include "reception/receive_adapters.h"

namespace {

namespace fs = std::filesystem;
using namespace orvx;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// A quiet person: nothing to answer, never cancels.
class Quiet : public Interaction {
  public:
    void notify(const std::string&, const std::string&, Icon) override {}
    int ask(const std::string&, const std::string&, Buttons, int d, Icon) override { return d; }
    void status(const std::string&) override {}
    void meter(std::int64_t, std::int64_t) override {}
    void pump() override {}
    bool cancelRequested() override { return false; }
    void setCancelRequested(bool) override {}
};

std::string freshFolder() {
    std::string tmpl = (fs::temp_directory_path() / "orvx-bench-run-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

bool configured(benchmark::State& state) {
    if (env("ORVX_BENCH_POP_PORT").empty()) {
        state.SkipWithError("run bench/receive.sh, which starts the POP3 server");
        return false;
    }
    return true;
}

void BM_ReceiveIntoDatabase(benchmark::State& state) {
    if (!configured(state)) return;
    orvx::keepFreedMemoryAtHand();  // as the programs do at their start
    const long mails = std::atol(env("ORVX_BENCH_MAILS").c_str());
    for (auto _ : state) {
        state.PauseTiming();
        const std::string dir = freshFolder();
        core::createDatabaseFile(dir + "/orvx.db");
        platform::db::Database db = platform::db::Database::open(dir + "/orvx.db");
        fs::create_directories(dir + "/att");
        std::ofstream(dir + "/pop3_port.txt") << "bench##" << env("ORVX_BENCH_POP_PORT") << "\r\n";
        reception::ReceiveSettings settings;
        settings.programFolder = dir;
        settings.attachPath = dir + "/att/";
        reception::Pop3Account account;
        account.accountId = "bench";
        account.mailId = "bench@example.jp";
        account.server = "127.0.0.1";
        account.login = env("ORVX_BENCH_POP_USER");
        account.password = env("ORVX_BENCH_POP_PASS");
        Quiet ui;
        SystemClock clock;
        state.ResumeTiming();

        const auto out = reception::receiveAccount(db, account, reception::ReceivePolicy::client(),
                                                   settings, ui, clock);

        state.PauseTiming();
        db.close();
        fs::remove_all(dir);
        if (out.end != reception::SessionEnd::Finished || out.stored != mails) {
            const std::string why =
                "stored " + std::to_string(out.stored) + " of " + std::to_string(mails);
            state.SkipWithError(why.c_str());
            break;
        }
        state.ResumeTiming();
    }
    state.counters["mails"] = static_cast<double>(mails);
}

void BM_MpopIntoMaildir(benchmark::State& state) {
    if (!configured(state)) return;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string dir = freshFolder();
        for (const char* sub : {"new", "cur", "tmp"}) fs::create_directories(dir + "/md/" + sub);
        // Started directly, without a shell in between.
        std::vector<std::string> args = {"mpop",
                                         "--host=127.0.0.1",
                                         "--port=" + env("ORVX_BENCH_POP_PORT"),
                                         "--auth=user",
                                         "--tls=off",
                                         "--user=" + env("ORVX_BENCH_POP_USER"),
                                         "--passwordeval=echo " + env("ORVX_BENCH_POP_PASS"),
                                         "--keep=on",
                                         "--only-new=off",
                                         "--received-header=off",
                                         "--uidls-file=" + dir + "/uidls",
                                         "--delivery=maildir," + dir + "/md",
                                         "-q"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        state.ResumeTiming();

        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execvp("mpop", argv.data());
            ::_exit(127);
        }
        int status = -1;
        ::waitpid(pid, &status, 0);

        state.PauseTiming();
        fs::remove_all(dir);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("mpop failed");
            break;
        }
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_MpopIntoMaildir)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ReceiveIntoDatabase)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
