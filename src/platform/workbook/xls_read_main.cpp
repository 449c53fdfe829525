// orvx-xls-read FILE: reads an .xls book through FreeXL and writes its sheets
// and cells to standard output as frames (xls_frames.h). The programs start
// it for every .xls book they read, so that a damaged file can crash this
// process and never theirs.
#include <freexl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/workbook/book.h"
#include "platform/workbook/xls_frames.h"

namespace {

namespace wb = orvx::platform::workbook;
namespace xls = orvx::platform::workbook::xls;

// Frames collect here and go out in writes of about 64 KiB.
std::string out;

// Writes all of `out` to standard output, resuming after short writes.
void flush() {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::write(1, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Exit status 3 when the pipe is gone or write fails; the reader then never sees a
        // complete book.
        if (n <= 0) ::_exit(3);  // the reader went away
        done += static_cast<std::size_t>(n);
    }
    out.clear();
}

void frame(char kind, const std::string& payload) {
    out += kind;
    xls::putU32(out, static_cast<std::uint32_t>(payload.size()));
    out += payload;
    // Flushed once 65536 bytes are buffered; the rest waits for fail() or the end of readBook().
    if (out.size() >= (1u << 16)) flush();
}

// Exit status 0: the failure travels in the frame, and the parent takes the reason from it.
int fail(xls::Failure reason) {
    frame(xls::kFailed, std::string(1, static_cast<char>(reason)));
    flush();
    return 0;
}

// "YYYY-MM-DD" and "YYYY-MM-DD HH:MM:SS" as the program shows dates.
std::string slashDate(const char* text) {
    std::string s = text ? text : "";
    // Only the date part changes: "YYYY-MM-DD HH:MM:SS" becomes "YYYY/MM/DD HH:MM:SS"; shorter or
    // other texts stay as given.
    if (s.size() >= 10 && s[4] == '-' && s[7] == '-') s[4] = s[7] = '/';
    return s;
}

// The text a cell shows; false for a cell without a value.
bool cellText(const FreeXL_CellValue& v, std::string& text) {
    // Integers and doubles are turned into text here; for text, time, date and date-time cells
    // FreeXL's own text is used.
    switch (v.type) {
        case FREEXL_CELL_INT:
            text = std::to_string(v.value.int_value);
            return true;
        case FREEXL_CELL_DOUBLE:
            text = wb::numberText(v.value.double_value);
            return true;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_TIME:
            text = v.value.text_value ? v.value.text_value : "";
            return true;
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
            text = slashDate(v.value.text_value);
            return true;
        default:
            return false;
    }
}

int readBook(const char* path) {
    const void* handle = nullptr;
    const int rc = freexl_open(path, &handle);
    if (rc != FREEXL_OK)
        return fail(rc == FREEXL_FILE_NOT_FOUND ? xls::kCannotOpen : xls::kNotWorkbook);
    unsigned int info = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED)
        return fail(xls::kPassword);
    unsigned int count = 0;
    // The sheet loop counts with an unsigned short, so a count above 0xFFFF could never end it;
    // such a count, or no sheet at all, is refused.
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0 ||
        count > 0xFFFF)
        return fail(xls::kNotWorkbook);
    std::string payload, text;
    for (unsigned short sheet = 0; sheet < count; ++sheet) {
        const char* name = nullptr;
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_get_worksheet_name(handle, sheet, &name) != FREEXL_OK ||
            freexl_select_active_worksheet(handle, sheet) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
            return fail(xls::kNotWorkbook);
        frame(xls::kSheet, name ? name : "");
        for (unsigned int row = 0; row < rows; ++row) {
            for (unsigned short col = 0; col < columns; ++col) {
                // Cells FreeXL cannot read, and cells without a value, are skipped; the reader
                // then has no cell there.
                FreeXL_CellValue v;
                if (freexl_get_cell_value(handle, row, col, &v) != FREEXL_OK || !cellText(v, text))
                    continue;
                // The text is cut so the frame, with its 6 bytes of row and column, stays within
                // kMaxPayload, the most FrameReader accepts.
                if (text.size() > xls::kMaxPayload - 6) text.resize(xls::kMaxPayload - 6);
                payload.clear();
                // The row as four bytes, then the column as two, both low byte first.
                xls::putU32(payload, row);
                payload += static_cast<char>(col & 0xFF);
                payload += static_cast<char>(col >> 8);
                payload += text;
                frame(xls::kCell, payload);
            }
        }
    }
    freexl_close(handle);
    frame(xls::kDone, "");
    flush();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A wrong argument count exits with 2 and sends no frame, which the reader takes as a damaged
    // book.
    if (argc != 2) return 2;
    return readBook(argv[1]);
}
