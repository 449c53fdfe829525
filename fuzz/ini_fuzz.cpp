// The settings-file reader on any file: reading never fails, and a value
// written into the file reads back as written, whatever the file held.
#include "fuzz_support.h"
#include "platform/settings/profile_file.h"

namespace settings = orvx::platform::settings;
using namespace orvx::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    static const ScratchFile file("fuzz.ini");
    const std::string_view bytes = bytesOf(data, size);
    file.write(bytes);

    // Names from the file itself (the first section and key) and fixed ones.
    std::string section = "Orvx", key = "DBPath";
    if (const auto open = bytes.find('['); open != std::string_view::npos) {
        const auto close = bytes.find(']', open);
        if (close != std::string_view::npos) section = bytes.substr(open + 1, close - open - 1);
    }
    if (const auto eq = bytes.find('='); eq != std::string_view::npos) {
        const auto lineStart = bytes.rfind('\n', eq);
        key = bytes.substr(lineStart == std::string_view::npos ? 0 : lineStart + 1,
                           eq - (lineStart == std::string_view::npos ? 0 : lineStart + 1));
    }
    for (const auto form : {settings::ValueForm::Profile, settings::ValueForm::Exact}) {
        if (const auto v = settings::readValue(file.path(), section, key, form))
            ORVX_FUZZ_CHECK(utf8(*v));
    }
    ORVX_FUZZ_CHECK(utf8(settings::getProfileString(file.path(), section, key, "既定", 64)));

    if (settings::writeValue(file.path(), "Orvx", "Fuzz", "値=1 ①")) {
        const auto back = settings::readValue(file.path(), "Orvx", "Fuzz", settings::ValueForm::Exact);
        ORVX_FUZZ_CHECK(back && *back == "値=1 ①");
    }
    return 0;
}
