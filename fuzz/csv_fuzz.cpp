// The CSV line reader on any line: field 0 stays empty, and a line without
// double quotes splits at every comma and nowhere else.
#include <vector>

#include "base/text.h"
#include "fuzz_support.h"

using namespace orvx::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string_view input = bytesOf(data, size);
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view line = input.substr(start, end - start);
        orvx::S_SplitCsvLine(line, fields);
        ORVX_FUZZ_CHECK(!fields.empty() && fields[0].empty());
        if (line.find('"') == std::string_view::npos) {
            std::string joined;
            for (std::size_t i = 1; i < fields.size(); ++i) joined += (i > 1 ? "," : "") + fields[i];
            ORVX_FUZZ_CHECK(joined == line);
        }
        start = end + 1;
    }
    return 0;
}
