// The merge fields and the send folder's list of skipped rows on any text:
// the input's first line is a template text, its second a record value and
// every further line a function of a merge field; the whole input is also
// read as an "xlsaddr" file. Nothing may crash or leave undefined behaviour,
// merged text stays UTF-8 when its parts are, and every row read back is a
// sheet row.
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "sending/merge_fields.h"
#include "sending/send_folder.h"

using namespace orvx::fuzz;
namespace sending = orvx::sending;

namespace {

// A record whose every name gives one value.
class OneValue : public sending::MergeRecord {
  public:
    explicit OneValue(std::string value) : value_(std::move(value)) {}
    std::optional<sending::FieldValue> lookup(std::string_view) const override {
        return sending::FieldValue{value_, false};
    }
    bool isRow() const override { return true; }

  private:
    std::string value_;
};

std::vector<std::string> lines(std::string_view input) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= input.size() && out.size() < 64) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        out.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    static const ScratchFile file("xlsaddr");
    const std::string_view input = bytesOf(data, size);
    const std::vector<std::string> l = lines(input);
    const std::string value = l.size() > 1 ? l[1] : std::string();

    std::vector<std::string> pieces{"name"};
    for (std::size_t i = 2; i < l.size(); ++i) pieces.push_back(l[i]);
    for (const char* kind : {"DATE", "CHAR", "#,##0"}) {
        std::vector<std::string> p = pieces;
        if (p.size() < 2) p.push_back(kind);
        else p.insert(p.begin() + 1, kind);
        const std::string out = sending::F_FormatValue(value, p, 2024);
        if (utf8(value) && utf8(input)) ORVX_FUZZ_CHECK(utf8(out));
    }
    std::string text = l.empty() ? std::string() : l[0];
    sending::F_ReplacePlaceholders(text, OneValue(value), 2024);
    ORVX_FUZZ_CHECK(text.size() <= sending::kMaxMergedLength + value.size() + input.size());

    file.write(input);
    for (const auto& [address, rows] : sending::readXlsAddr(file.path()))
        for (const std::int64_t row : rows) ORVX_FUZZ_CHECK(row >= 1);
    return 0;
}
