// Building 10,000 prepared mails from a CSV source with three conditions and
// five merge fields (three of them formatted) into a send folder: the merge
// build of one template as the merge-send window runs it, reported as mails
// per second (items_per_second).
#include "sending/merge_build.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench_scratch.h"
#include "platform/jcode/jcode.h"
#include "support/doubles.h"

namespace {

namespace fs = std::filesystem;
using namespace orvx::sending;

// Each iteration must build exactly this many mails, so every record has to pass all three
// conditions of the template.
constexpr int kMails = 10000;

using orvx::bench::scratchDir;

// A CSV source: a title line and kMails records of an order list.
std::string sourceFile() {
    // The first call of scratchDir makes the private folder and points ORVX_HOME and
    // XDG_CONFIG_HOME at it, before any settings are read.
    const std::string path = scratchDir() + "/orders.csv";
    std::ofstream out(path, std::ios::binary);
    out << orvx::jcode::utf8ToCp932("注文番号,氏名,メール,金額,注文日,状態,商品") << "\r\n";
    for (int i = 0; i < kMails; ++i) {
        // Columns are 1-based in the template (column 3 is the mail address), and amounts run 1000
        // + i % 5000, so from 1000 to 5999: i = 5000 gives 1000 again.
        const std::string line = std::to_string(100000 + i) + ",\"山田 太郎" + std::to_string(i) +
                                 "\",customer" + std::to_string(i) + "@example.jp," +
                                 std::to_string(1000 + i % 5000) +
                                 ",2024/03/05,新規,\"ｶﾀｶﾅ商品, 大\"";
        out << orvx::jcode::utf8ToCp932(line) << "\r\n";
    }
    return path;
}

TemplateRecord benchTemplate(const std::string& csv) {
    TemplateRecord t;
    t.TEMPLATE_ID = "bench";
    t.DB_OR_CSV = kSourceCsv;
    t.SEND_DATA = csv;
    t.CSV_TOUT = 1;
    t.TO_ITEM = "3";
    // Column 6 is 新規 in every record and column 3 always holds '@', so only the amount condition
    // depends on the data.
    t.EXTR_ITEM = "4", t.EXTR_OPE = "]", t.EXTR_DATA = "1000", t.EXTR_TYPE = 2;
    t.EXTR_ITEM2 = "6", t.EXTR_OPE2 = "=", t.EXTR_DATA2 = "新規", t.EXTR_TYPE2 = 1;
    t.EXTR_ITEM3 = "3", t.EXTR_OPE3 = "*", t.EXTR_DATA3 = "@", t.EXTR_TYPE3 = 1;
    t.SENDMAIL_ID = "shop@example.jp";
    t.SIMEI = "ショップ";
    t.SUBJECT = "【ご注文確認】<@注文番号@> <@氏名@>様";
    t.BODY =
        "<@氏名@>様\r\n\r\nこの度はご注文ありがとうございます。\r\n"
        "ご注文番号：<@注文番号@>\r\n"
        "ご注文日：<@注文日|DATE|yyyy年m月d日@>\r\n"
        "商品：<@商品|CHAR|RPAD(30)@>\r\n"
        "金額：<@金額|#,##0@>円\r\n"
        "<?IF 状態 == 新規?>\r\n発送準備が整い次第ご連絡いたします。\r\n<?ENDIF?>\r\n"
        "----\r\nショップ\r\n";
    return t;
}

void BM_MergeBuild(benchmark::State& state) {
    const std::string csv = sourceFile();
    BuildSettings settings;
    settings.sendBox = scratchDir() + "/sendbox";
    orvx::ScriptedInteraction ui;
    orvx::FakeClock clock(orvx::fromLocal(2024, 3, 5, 9, 0, 0));
    const SendPolicy policy = SendPolicy::client();
    MessageIdMaker ids;
    std::int64_t built = 0;
    // The template and SendFolder are made anew per iteration over the same sendbox, while clock,
    // policy and the Message-ID maker carry over.
    for (auto _ : state) {
        TemplateRecord t = benchTemplate(csv);
        SendFolder folder(settings.sendBox);
        BuildContext ctx{ui, clock, policy, settings, ids, nullptr};
        const BuildResult r = S_MakeSendMail(t, folder, nullptr, nullptr, ctx);
        if (r.built != kMails) state.SkipWithError("not every mail was built");
        built += r.built;
    }
    // The sum of built mails over all iterations gives Google Benchmark its items_per_second
    // figure.
    state.SetItemsProcessed(built);
}
// Wall time is measured, since the build writes files to disk.
BENCHMARK(BM_MergeBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
