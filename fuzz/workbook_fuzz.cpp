// The workbook readers on any file: opening, walking the sheets and reading
// cells either works or fails with a workbook error, never a crash or an
// allocation the file asks for; a book that opens for update takes a new row
// and reads it back after saving.
#include <algorithm>

#include "fuzz_support.h"
#include "platform/workbook/workbook.h"

namespace wb = orvx::platform::workbook;
using namespace orvx::fuzz;

namespace {

void readAll(wb::Workbook& book) {
    const int sheets = std::min(book.sheetCount(), 8);
    for (int s = 0; s < sheets; ++s) {
        ORVX_FUZZ_CHECK(utf8(book.sheetName(s)));
        book.setCurrentSheet(s);
        const wb::UsedRange r = book.usedRange();
        for (std::int32_t row = 0; row <= std::min(r.lastRow, 255); ++row)
            for (std::int32_t col = 0; col <= std::min(r.lastColumn, 63); ++col)
                ORVX_FUZZ_CHECK(utf8(book.cellText(col, row)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    static const ScratchFile xlsx("book.xlsx");
    static const ScratchFile xls("book.xls");
    const std::string_view bytes = bytesOf(data, size);
    const bool ole = bytes.starts_with("\xD0\xCF\x11\xE0");
    const ScratchFile& file = ole ? xls : xlsx;
    file.write(bytes);

    tolerateErrors([&] {
        wb::Workbook book;
        book.openReadOnly(file.path());
        readAll(book);
    });
    if (ole) return 0;
    tolerateErrors([&] {
        wb::Workbook book;
        book.openForUpdate(file.path());
        book.setCurrentSheet(0);
        const std::int32_t row = book.usedRange().lastRow + 1;
        if (row >= wb::kMaxRows) return;
        book.setCellText(0, row, "注文①");
        book.close(true);
        wb::Workbook back;
        back.openReadOnly(file.path());
        back.setCurrentSheet(0);
        ORVX_FUZZ_CHECK(back.cellText(0, row) == "注文①");
    });
    return 0;
}
