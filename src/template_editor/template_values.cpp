/*
 * Maps the editor's page values to and from the SENDTMPL row, and merges an edited body with the
 * stored body's line ends. On saving, applyValues copies every shown value into the row. It turns
 * item boxes into stored columns by source kind: the text for a table, 1-based positions or column
 * numbers for CSV and sheet sources. It also turns 0-based list positions into 1-based codes. The
 * load helpers undo those codes and give -1 for anything outside the lists. keepStoredLineEnds
 * splits both bodies into lines, pairs the unchanged lines by a longest common subsequence, and
 * rebuilds the edited text with each paired line's stored end.
 */
#include "template_editor/template_values.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "base/text.h"
#include "core/accounts.h"
#include "core/column_names.h"
#include "core/condition.h"
#include "template_editor/template_checks.h"

namespace orvx::template_editor {

// Table sources offer all four condition types; every other kind, including kNoSource, offers two.
int typeCount(int kind) { return kind == kTable ? 4 : 2; }

std::string_view sentTypeLabel(int itemData) {
    for (const SentTypeEntry& e : kSentTypes)
        if (e.itemData == itemData) return e.label;
    return {};
}

TemplateValues newTemplateValues() {
    TemplateValues v;
    v.option.accountId = std::string(core::kMainAccount);
    return v;
}

// ---- save ------------------------------------------------------------------

namespace {
// Entry index 2 is stored as "3"; no selection (-1) is stored as "0".
std::string position(int index) { return std::to_string(index < 0 ? 0 : index + 1); }

// A row box as stored: the number its text begins with, whole.
std::int64_t rowNumber(std::string_view text) {
    // A text that starts 12.5 rounds to 12 and one that starts 13.5 rounds to 14. A result that is
    // not finite, or lies beyond the 32-bit range, stores 0.
    const double n = roundHalfEven(val(text));
    if (!std::isfinite(n) || std::fabs(n) > 2147483647.0) return 0;
    return static_cast<std::int64_t>(n);
}
}  // namespace

std::string csvItemColumn(const ItemChoice& item) { return position(item.index); }

std::string sheetItemColumn(const ItemChoice& item) {
    if (item.index >= 0) return position(item.index);
    // A typed whole number is stored as it stands, but any number below 1 is stored as "0", so
    // "-4" gives "0".
    if (std::optional<std::int64_t> n = wholeNumber(item.text))
        return std::to_string(*n > 0 ? *n : 0);
    const std::string letters = asciiUpper(trimBlanks(item.text));
    // Only one to three letters A to Z form a column name after upper-casing. "ab" passes; "ABCD"
    // and "A1" store "0".
    if (letters.empty() || letters.size() > 3) return "0";
    for (char c : letters)
        if (c < 'A' || c > 'Z') return "0";
    return std::to_string(core::F_ColumnNo(letters));
}

void applyValues(const TemplateValues& values, core::SendTmplRow& row) {
    const PatternValues& p = values.pattern;
    row.ENABLED = p.enabled ? 1 : 0;
    // With no source kind selected this block is skipped, so the row's source columns keep their
    // stored values.
    if (p.kind == kTable || p.kind == kCsv || p.kind == kSheet) {
        auto item = [&](const ItemChoice& c) {
            switch (p.kind) {
                case kCsv:
                    return csvItemColumn(c);
                case kSheet:
                    return sheetItemColumn(c);
                default:
                    return c.text;
            }
        };
        row.DB_OR_CSV = p.kind;
        row.SEND_DATA = p.dataPath;
        // A CSV source has no table, so SEND_TABLE is emptied; for a sheet it holds the sheet
        // name.
        row.SEND_TABLE = p.kind == kCsv ? std::string() : p.table;
        // tout counts for CSV and sheet sources and excelAuto only for sheets; every other case
        // stores 0.
        row.CSV_TOUT = p.kind != kTable && p.tout ? 1 : 0;
        row.EXCEL_AUTO = p.kind == kSheet && p.excelAuto ? 1 : 0;
        row.START_ROW = p.kind == kSheet ? rowNumber(p.startRow) : 0;
        row.END_ROW = p.kind == kSheet ? rowNumber(p.endRow) : 0;
        row.TO_ITEM = item(p.to);
        row.EXTR_ITEM = item(p.extrItem[0]);
        row.EXTR_ITEM2 = item(p.extrItem[1]);
        row.EXTR_ITEM3 = item(p.extrItem[2]);
        row.SENT_FLD = item(p.sentFld);
    }
    row.TO_DISTINCT = p.toDistinct ? 1 : 0;
    row.EXTR_OPE = core::F_OperatorText(1, p.extrOpe[0]);
    row.EXTR_OPE2 = core::F_OperatorText(1, p.extrOpe[1]);
    row.EXTR_OPE3 = core::F_OperatorText(1, p.extrOpe[2]);
    row.EXTR_DATA = p.extrData[0];
    row.EXTR_DATA2 = p.extrData[1];
    row.EXTR_DATA3 = p.extrData[2];
    // Positions are 0-based with -1 for none, so none stores 0 and the first type stores 1.
    row.EXTR_TYPE = p.extrType[0] + 1;
    row.EXTR_TYPE2 = p.extrType[1] + 1;
    row.EXTR_TYPE3 = p.extrType[2] + 1;
    // sentType holds item data, not the list position: the date entry has data 3 and stores 4.
    row.SENT_TYPE = p.sentType + 1;
    row.SENT_VALUE = p.sentValue;

    row.SUBJECT = values.text.subject;
    row.BODY = values.text.body;
    row.ATTACH_FILE = values.text.attachFile;
    row.HTML_MAIL = values.text.htmlMail ? 1 : 0;

    row.NOTSENT = values.option.notSent ? 1 : 0;
    row.ACCOUNT_ID = values.option.accountId;
    row.CC_ADDRESS = values.option.cc;
    row.BCC_ADDRESS = values.option.bcc;
    row.REPLY_ADDRESS = values.option.reply;
}

namespace {

struct Line {
    std::string_view text;
    std::string_view end;  // "\r\n", "\n", "\r" or "" for the last line
};

// Lines ended by CR LF, LF or CR, as the text page's box reads them.
std::vector<Line> linesOf(std::string_view text, bool crLfOnly) {
    // With crLfOnly set, only CR LF ends a line and a lone CR or LF stays inside the text;
    // otherwise a lone CR or LF also ends a line. The last piece is always added, so "a\r\n" gives
    // the two lines "a" and "".
    std::vector<Line> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        std::size_t len = 0;
        // CR LF is tested first so that it counts as one line end, not as a CR followed by an LF.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            len = 2;
        else if (!crLfOnly && (c == '\r' || c == '\n'))
            len = 1;
        if (len == 0) continue;
        lines.push_back({text.substr(start, i - start), text.substr(i, len)});
        // Skips the LF of a CR LF; the next line starts after the whole end.
        i += len - 1;
        start = i + 1;
    }
    lines.push_back({text.substr(start), {}});
    return lines;
}


// Lines compared by number: equal texts share one number.
std::pair<std::vector<int>, std::vector<int>> lineNumbers(const std::vector<Line>& a,
                                                          const std::vector<Line>& b) {
    // Each distinct text gets the next number when it is first seen. emplace leaves an existing
    // entry alone, so equal texts in either body share one number.
    std::unordered_map<std::string_view, int> numbers;
    auto number = [&](const Line& l) {
        return numbers.emplace(l.text, static_cast<int>(numbers.size())).first->second;
    };
    std::vector<int> x, y;
    x.reserve(a.size());
    y.reserve(b.size());
    for (const Line& l : a) x.push_back(number(l));
    for (const Line& l : b) y.push_back(number(l));
    return {std::move(x), std::move(y)};
}

// Lengths of the longest common subsequences of x[xLo, xHi) with every
// prefix (forward) or suffix (backward) of y[yLo, yHi), in one row.
std::vector<int> commonLengths(const std::vector<int>& x, std::size_t xLo, std::size_t xHi,
                               const std::vector<int>& y, std::size_t yLo, std::size_t yHi,
                               bool backward) {
    const std::size_t m = yHi - yLo;
    // Only two rows of the table are kept, so memory grows with the y range alone; index 0 stays 0
    // for the empty prefix.
    std::vector<int> row(m + 1, 0), next(m + 1, 0);
    for (std::size_t i = 0; i < xHi - xLo; ++i) {
        const int xi = backward ? x[xHi - 1 - i] : x[xLo + i];
        for (std::size_t j = 1; j <= m; ++j) {
            const int yj = backward ? y[yHi - j] : y[yLo + j - 1];
            // A match extends the diagonal by one; otherwise the longer result from dropping the
            // current line of either side is kept.
            next[j] = xi == yj ? row[j - 1] + 1 : std::max(row[j], next[j - 1]);
        }
        row.swap(next);
    }
    return row;
}

// Pairs each line of y[yLo, yHi) that belongs to a longest common
// subsequence with x[xLo, xHi) to its line of x (match[j] = i), in linear
// memory (divide and conquer over x).
void matchLines(const std::vector<int>& x, std::size_t xLo, std::size_t xHi,
                const std::vector<int>& y, std::size_t yLo, std::size_t yHi,
                std::vector<std::ptrdiff_t>& match) {
    if (xLo == xHi || yLo == yHi) return;
    // A single x line pairs with the first equal line of the y range, since any equal line gives
    // length 1.
    if (xHi - xLo == 1) {
        for (std::size_t j = yLo; j < yHi; ++j)
            if (y[j] == x[xLo]) {
                match[j] = static_cast<std::ptrdiff_t>(xLo);
                return;
            }
        return;
    }
    const std::size_t xMid = xLo + (xHi - xLo) / 2;
    const std::vector<int> front = commonLengths(x, xLo, xMid, y, yLo, yHi, false);
    const std::vector<int> back = commonLengths(x, xMid, xHi, y, yLo, yHi, true);
    const std::size_t m = yHi - yLo;
    std::size_t split = 0;
    int best = -1;
    // Splits y where the first half of x's forward lengths plus the second half's backward lengths
    // are largest; the strict > keeps the earliest split. For halves [a] and [b] over y = [b, a],
    // front is [0,0,1] and back is [0,0,1], so the sums are 1, 0 and 1 and the split is 0.
    for (std::size_t k = 0; k <= m; ++k)
        if (front[k] + back[m - k] > best) {
            best = front[k] + back[m - k];
            split = k;
        }
    // Lines of y before the split can pair only with the first half of x, and the rest only with
    // the second.
    matchLines(x, xLo, xMid, y, yLo, yLo + split, match);
    matchLines(x, xMid, xHi, y, yLo + split, yHi, match);
}

}  // namespace

std::string keepStoredLineEnds(std::string_view stored, std::string_view edited) {
    const std::vector<Line> before = linesOf(stored, false);
    const std::vector<Line> after = linesOf(edited, true);
    const std::size_t n = before.size(), m = after.size();
    // The lines left as they were are the longest run of lines, in order,
    // that the stored body and the edited one have in common; the same
    // lines at both ends are taken first.
    std::vector<std::ptrdiff_t> match(m, -1);
    std::size_t head = 0;
    // Equal leading lines are paired index for index before any search.
    while (head < n && head < m && before[head].text == after[head].text) {
        match[head] = static_cast<std::ptrdiff_t>(head);
        ++head;
    }
    std::size_t tail = 0;
    // The tail stays within n - head and m - head so it never overlaps the head. Both sizes are at
    // least 1, because linesOf always returns a line.
    while (tail < n - head && tail < m - head &&
           before[n - 1 - tail].text == after[m - 1 - tail].text) {
        match[m - 1 - tail] = static_cast<std::ptrdiff_t>(n - 1 - tail);
        ++tail;
    }
    const auto [x, y] = lineNumbers(before, after);
    // Only the middle between the head and the tail goes through the divide-and-conquer search.
    matchLines(x, head, n - tail, y, head, m - tail, match);

    std::string out;
    out.reserve(edited.size());
    for (std::size_t i = 0; i < m; ++i) {
        out += after[i].text;
        // The last line has no end, so nothing is appended after it.
        if (i + 1 == m) break;
        std::string_view end = after[i].end;
        if (match[i] >= 0) end = before[static_cast<std::size_t>(match[i])].end;
        // A matched line takes its stored end and an unmatched one keeps its edited end. A stored
        // last line has an empty end and gets CR LF when it now stands before another line: stored
        // "a", edited "a\r\nb" gives "a\r\nb".
        out += end.empty() ? std::string_view("\r\n") : end;
    }
    return out;
}

// ---- load ------------------------------------------------------------------

int loadedKind(const core::SendTmplRow& row) {
    // Any other code, including 0 or an unknown value, loads as a table.
    if (row.DB_OR_CSV == kCsv) return kCsv;
    if (row.DB_OR_CSV == kSheet) return kSheet;
    return kTable;
}

int itemIndexFromColumn(std::string_view stored, std::size_t listSize) {
    const std::optional<std::int64_t> n = wholeNumber(stored);
    // "3" with a list of five gives 2; "0", "6" or a text that is no whole number gives -1.
    if (!n || *n < 1 || *n > static_cast<std::int64_t>(listSize)) return -1;
    return static_cast<int>(*n - 1);
}

int typeIndexFromColumn(std::int64_t stored, int kind) {
    // A stored 3 gives 2 for a table but -1 for a CSV source, which offers two types.
    return stored >= 1 && stored <= typeCount(kind) ? static_cast<int>(stored - 1) : -1;
}

int sentTypeFromColumn(std::int64_t stored) {
    // Stored values 1 to 4 map to item data 0 to 3.
    return stored >= 1 && stored <= static_cast<std::int64_t>(kSentTypes.size())
               ? static_cast<int>(stored - 1)
               : -1;
}

}  // namespace orvx::template_editor
