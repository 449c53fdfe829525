// The sorting parsers and shop layouts on any body, under any separator code,
// cart template and item rows: cutting a body either gives items or stops
// with the sorting error the run reports for that mail.
//
// Input: byte 0 picks the separator code, byte 1 the output kind; then the
// cart template, the item rows ("ITEM|DB|TYPE|MULTILINE|SECTION|ORD" lines)
// and the body, separated by form feeds. Missing parts are empty; without
// item rows a fixed set is used.
#include <iterator>
#include <vector>

#include "fuzz_support.h"
#include "platform/jcode/jcode.h"
#include "sorting/engine.h"
#include "sorting/layouts.h"

namespace sorting = orvx::sorting;
using namespace orvx::fuzz;

namespace {

const char* const kCodes[] = {"1",  "2",   "3",  "4",  "5",   "6",   "7",  "1C", "2C", "3C",
                              "4C", "5C",  "6C", "7C", "9",   "99",  "999", "10", "10C", "11",
                              "11C", "12", "13", "13C", ":",  "=",   "：", "\t"};

std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = s.find(sep, start);
        parts.emplace_back(s.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

sorting::FieldRow rowOf(const std::vector<std::string>& f) {
    auto at = [&](std::size_t i) -> std::optional<std::string> {
        if (i >= f.size() || f[i] == "\\N") return std::nullopt;
        return f[i];
    };
    sorting::FieldRow r;
    r.FMT_NAME = "fuzz";
    r.ITEM_NAME = at(0);
    r.DB_ITEM_NAME = at(1);
    r.ITEM_TYPE = at(2);
    r.MULTILINE = at(3);
    r.SECTION = at(4);
    r.ORD = at(5);
    return r;
}

std::vector<sorting::FieldRow> defaultRows() {
    std::vector<sorting::FieldRow> rows;
    for (const char* line : {"注文番号|注文番号|1|0|#NOTHING#|1", "氏名：|氏名|1|1|[注文者]|2",
                             "{姓：}+{名：}|姓名|1|0|[送付先]|3", "金額|金額|2|0|#NOTHING#|4",
                             "商品名|商品*3|1|0|#NOTHING#|5", "#FROM_NAME|送信者|1|0|#NOTHING#|6",
                             "#RECV_DATE|受信日|1|0|#NOTHING#|7", "##固定|固定|1|0|#NOTHING#|8"})
        rows.push_back(rowOf(split(line, '|')));
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    if (size < 2) return 0;
    const std::vector<std::string> parts = split(bytesOf(data + 2, size - 2), '\f');

    sorting::SortingEngine e;
    e.fmt.strFmt_name = "fuzz";
    e.fmt.strSplit_char = kCodes[data[0] % std::size(kCodes)];
    e.fmt.outputTarget = sorting::outputTargetOf(1 + data[1] % 3);
    // Texts reach the engine as UTF-8 from the data store.
    if (parts.size() > 1) e.fmt.strKart_item = orvx::jcode::sanitizeUtf8(parts[0]);
    if (parts.size() > 2 && !parts[1].empty()) {
        for (const std::string& line : split(orvx::jcode::sanitizeUtf8(parts[1]), '\n'))
            e.fieldRows.push_back(rowOf(split(line, '|')));
    } else {
        e.fieldRows = defaultRows();
    }
    const std::string body = orvx::jcode::sanitizeUtf8(parts.back());

    sorting::installLayoutHooks(e);
    tolerateErrors([&] {
        const bool formData = e.prepareRun("\t");
        e.startLayouts();
        e.beforeMail(formData);
        sorting::ItemList items;
        std::vector<sorting::FreeField> fields;
        e.splitBody(body, items, fields);
        ORVX_FUZZ_CHECK(items.names.size() == items.values.size());
        orvx::core::MailDataRow mail;
        mail.MESS_ID = "<fuzz@example.jp>";
        mail.RECV_DATE = "2024-01-02 03:04:05";
        mail.FROM_NAME = "山田 <yamada@example.jp>";
        mail.BODY = body;
        e.S_AddReservedItems(mail, items, fields);
        e.S_AddCompositeItems(items, fields);
        for (std::size_t i = 0; i < items.size(); ++i) {
            ORVX_FUZZ_CHECK(utf8(items.names[i]) && utf8(items.values[i]));
            std::string name = items.names[i];
            std::uint8_t type = 0, multiLine = 0;
            std::int32_t ord = 0;
            e.F_GetFieldDef(name, type, multiLine, ord, sorting::kNoSection);
        }
        e.endRun();
    });
    return 0;
}
