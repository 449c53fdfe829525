// Decoding speed of mail bodies, ours against nkf and glibc iconv, each side
// a whole process over the same file (bench/run_jcode_bench.sh makes the
// files and times the processes):
//   bench_jcode_decode make FOLDER MB      writes FOLDER/sjis.txt,
//       FOLDER/jis.txt (order confirmations with ① and ㈱, as shops write
//       them) and FOLDER/jis-plain.txt (the same without the NEC extension
//       characters, which glibc's ISO-2022-JP refuses), about MB megabytes
//       each
//   bench_jcode_decode decode sjis|jis|auto FILE   decodes FILE with our
//       Shift-JIS, ISO-2022-JP or detecting converter to standard output
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/jcode/jcode.h"

namespace {

using namespace orvx::jcode;

// An order confirmation of the kind the shops receive.
std::string orderBlock(bool extensions) {
    return std::string(
               "━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━\r\n"
               "【ご注文確認】株式会社サンプル商店　オンラインショップ\r\n"
               "━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━\r\n"
               "山田 太郎 様\r\n"
               "この度はご注文いただき誠にありがとうございます。\r\n"
               "[受注番号] 20260214-000123\r\n"
               "[日時]     2026-02-14 10:23:45\r\n"
               "[支払方法] クレジットカード（一括）\r\n"
               "[お届け先] 〒150-0001 東京都渋谷区神宮前１－２－３　サンプルビル５階\r\n") +
           (extensions ? "[商品]     ① 特選コーヒー豆 ５００ｇ（中挽き）　１，２８０円 × 2個\r\n"
                         "           ② ドリップバッグ詰め合わせ～季節限定～　　２，５００円 × 1個\r\n"
                       : "[商品]     特選コーヒー豆 ５００ｇ（中挽き）　１，２８０円 × 2個\r\n"
                         "           ドリップバッグ詰め合わせ　季節限定　　２，５００円 × 1個\r\n") +
           "[小計]     5,060円  [送料] 0円  [合計] 5,060円\r\n" +
           (extensions ? "㈱サンプル商店" : "（株）サンプル商店") +
           " お客様窓口 TEL 03-0000-0000 (平日 10:00～18:00)\r\n\r\n";
}

bool writeRepeated(const std::string& path, const std::string& block, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    for (std::size_t n = 0; n < bytes; n += block.size()) out << block;
    return static_cast<bool>(out);
}

int make(const std::string& folder, std::size_t megabytes) {
    const std::size_t bytes = megabytes << 20;
    const bool ok = writeRepeated(folder + "/sjis.txt", utf8ToCp932(orderBlock(true)), bytes) &&
                    writeRepeated(folder + "/jis.txt", utf8ToJis(orderBlock(true)), bytes) &&
                    writeRepeated(folder + "/jis-plain.txt", utf8ToJis(orderBlock(false)), bytes);
    return ok ? 0 : 1;
}

int decode(const std::string& kind, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    std::string text;
    if (kind == "sjis") text = cp932ToUtf8(bytes);
    else if (kind == "jis") text = jisToUtf8(bytes);
    else if (kind == "auto") text = autoToUtf8(bytes);
    else return 2;
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "make" && argc == 4) return make(argv[2], std::stoul(argv[3]));
    if (mode == "decode" && argc == 4) return decode(argv[2], argv[3]);
    std::fputs("usage: bench_jcode_decode make FOLDER MB | decode sjis|jis|auto FILE\n"
               "(bench/run_jcode_bench.sh runs it)\n",
               stderr);
    return 2;
}
