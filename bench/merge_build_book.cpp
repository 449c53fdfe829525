// The merge build of a workbook source that takes a sent mark: every row of
// an order list becomes a prepared mail, and the build records each row for
// its mark. One step per process, so its peak memory is the build's own:
//   bench_merge_build_book make FILE ROWS   writes a book of ROWS orders
//                                           (about one customer in four
//                                           with two or three orders)
//   bench_merge_build_book build FILE BOX   builds its mails into the send
//                                           folder BOX and prints the
//                                           seconds, the processor seconds
//                                           and the peak memory in MB
// run_build_memory_bench.sh sets two builds of the program side by side.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_scratch.h"
#include "platform/workbook/workbook.h"
#include "sending/merge_build.h"
#include "support/doubles.h"

namespace {

using namespace orvx::sending;
using orvx::platform::workbook::Workbook;

void makeBook(const std::string& path, int rows) {
    Workbook book;
    book.create(path);
    book.setCurrentSheetName("注文");
    const char* titles[] = {"注文番号", "氏名", "メール", "金額",
                            "注文日",   "状態", "商品",   "送信済"};
    for (int c = 0; c < 8; ++c) book.setCellText(c, 0, titles[c]);
    for (int r = 1; r <= rows; ++r) {
        // Rows r and r + 1 share a customer when r is a multiple of 4.
        const int customer = r - (r % 4 == 1 && r > 1 ? 1 : 0);
        book.setCellText(0, r, "ORD" + std::to_string(100000 + r));
        book.setCellText(1, r, "山田 太郎" + std::to_string(customer));
        book.setCellText(2, r, "customer" + std::to_string(customer) + "@example.jp");
        book.setCellNumber(3, r, 1000 + r % 5000);
        book.setCellText(4, r, "2024/03/05");
        book.setCellText(5, r, "新規");
        book.setCellText(6, r, "ｶﾀｶﾅ商品, 大");
    }
    book.close();
}

TemplateRecord bookTemplate(const std::string& path) {
    TemplateRecord t;
    t.TEMPLATE_ID = "bench";
    t.DB_OR_CSV = kSourceSheet;
    t.SEND_DATA = path;
    t.SEND_TABLE = "注文";
    t.CSV_TOUT = 1;
    t.EXCEL_AUTO = 1;
    t.TO_ITEM = "メール";
    t.SENT_FLD = "H";
    t.SENT_TYPE = 1;
    t.SENT_VALUE = "済";
    t.SENDMAIL_ID = "shop@example.jp";
    t.SIMEI = "ショップ";
    t.SUBJECT = "【ご注文確認】<@注文番号@> <@氏名@>様";
    t.BODY =
        "<@氏名@>様\r\n\r\nこの度はご注文ありがとうございます。\r\n"
        "ご注文番号：<@注文番号@>\r\n"
        "金額：<@金額|#,##0@>円\r\n----\r\nショップ\r\n";
    return t;
}

int build(const std::string& path, const std::string& box) {
    orvx::bench::scratchDir();
    BuildSettings settings;
    settings.sendBox = box;
    orvx::ScriptedInteraction ui;
    orvx::FakeClock clock(orvx::fromLocal(2024, 3, 5, 9, 0, 0));
    const SendPolicy policy = SendPolicy::client();
    MessageIdMaker ids;
    TemplateRecord t = bookTemplate(path);
    const auto start = std::chrono::steady_clock::now();
    BuildResult r;
    {
        SendFolder folder(settings.sendBox);
        BuildContext ctx{ui, clock, policy, settings, ids, nullptr};
        r = S_MakeSendMail(t, folder, nullptr, nullptr, ctx);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    const double cpu = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                       static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    std::printf("%lld mails\n%.3f %.3f %.1f\n", static_cast<long long>(r.built), seconds, cpu,
                static_cast<double>(u.ru_maxrss) / 1024.0);
    return r.failed || r.built == 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "make") {
        makeBook(argv[2], std::atoi(argv[3]));
        return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "build") return build(argv[2], argv[3]);
    std::fprintf(stderr, "usage: %s make FILE ROWS | build FILE BOX\n", argv[0]);
    return 2;
}
