// The Japanese code conversion on any bytes under any charset name: what it
// gives is UTF-8 whatever the name, and converting that text back into the
// Japanese codes and again to UTF-8 stays valid.
#include <iterator>

#include "fuzz_support.h"
#include "platform/jcode/jcode.h"

namespace jcode = orvx::jcode;
using namespace orvx::fuzz;

namespace {

// Charset names as mail gives them, the odd ones included.
const char* const kCharsets[] = {
    "",           "iso-2022-jp", "ISO-2022-JP-2", "shift_jis", "cp932",       "euc-jp",
    "utf-8",      "us-ascii",    "iso-8859-1",    "UTF[8",     "ISO-IR-193",  "gb2312",
    "x-unknown",  "\"utf-8\"",   "utf-8*ja",      "UTF-16",    "UTF-7",       "ISO-8859-1//IGNORE",
};

const jcode::Code kCodes[] = {jcode::Code::Unknown, jcode::Code::SJIS,  jcode::Code::JIS,
                              jcode::Code::EUC,     jcode::Code::UTF8,  jcode::Code::Ascii,
                              jcode::Code::KanaMode, jcode::Code::Unicode};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    if (size == 0) return 0;
    const char* charset = kCharsets[data[0] % std::size(kCharsets)];
    const std::string_view bytes = bytesOf(data + 1, size - 1);

    const std::string text = jcode::toUtf8(bytes, charset);
    ORVX_FUZZ_CHECK(utf8(text));
    ORVX_FUZZ_CHECK(utf8(jcode::autoToUtf8(bytes)));
    for (const jcode::Code code : kCodes) ORVX_FUZZ_CHECK(utf8(jcode::toUtf8(bytes, code)));
    jcode::detect(bytes);

    ORVX_FUZZ_CHECK(utf8(jcode::cp932ToUtf8(jcode::utf8ToCp932(text))));
    ORVX_FUZZ_CHECK(utf8(jcode::jisToUtf8(jcode::utf8ToJis(text))));
    jcode::fromUtf8(text, charset);
    ORVX_FUZZ_CHECK(utf8(jcode::narrow(text)));
    ORVX_FUZZ_CHECK(jcode::compareAsText(text, text) == 0);
    return 0;
}
