/*
 * Gives the merge build its rows and the values in them. For a table source it builds a SELECT
 * with bound parameters from the template's three conditions. For CSV and spreadsheet sources,
 * RowSource yields each record as RowValues starting at column 1, and F_RowExcluded filters them
 * with the same conditions. TableRecord and RowRecord present a table row and a CSV or spreadsheet
 * row through one lookup, so substitution and the attachment pre-pass treat every source alike.
 * F_ItemColumnNo is the single rule that turns a column number, letters or a title into a column,
 * for filtering, lookup and the sent-mark column.
 */
#include "sending/data_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/paths.h"
#include "base/text.h"
#include "core/column_names.h"
#include "core/condition.h"
#include "platform/jcode/jcode.h"
#include "sending/send_errors.h"
#include "sending/send_folder.h"

namespace orvx::sending {

namespace db = platform::db;

namespace {

// A whole text read as a number (blanks around it allowed), as a column
// number is written; std::nullopt when anything else stands in it.
std::optional<double> wholeNumber(std::string_view text) {
    const std::string t = trimBlanks(text);
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    // strtod must consume the whole trimmed text, so "3" reads as 3 but "3a" or "12 x" gives
    // nullopt and falls through to a title match. Infinities and NaN are rejected as well.
    const double d = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size() || !std::isfinite(d)) return std::nullopt;
    return d;
}

bool isColumnLetters(std::string_view item) {
    // At most three upper-case letters count as letters. Lower-case "c" or "AAAA" is treated as a
    // title instead.
    if (item.empty() || item.size() > 3) return false;
    for (char c : item)
        if (c < 'A' || c > 'Z') return false;
    return true;
}

const std::string& valueAt(const RowValues& row, std::int32_t column) {
    static const std::string empty;
    if (column < 0 || static_cast<std::size_t>(column) >= row.size()) return empty;
    return row[static_cast<std::size_t>(column)];
}

bool contains(std::string_view value, std::string_view data) {
    // An empty text is contained in every text but the empty one.
    if (data.empty()) return !value.empty();
    return value.find(data) != std::string_view::npos;
}

}  // namespace

std::int32_t F_ItemColumnNo(std::string_view item, bool sheet, const RowValues& titles) {
    const std::optional<double> number = wholeNumber(item);
    // Letters count only on a spreadsheet and only when the item is not a number. In a CSV, "C" is
    // always looked up as a title.
    if (sheet && !number && isColumnLetters(item)) return core::F_ColumnNo(item);
    if (number) {
        const double n = std::round(*number);
        // A number is rounded first, so "2.6" gives column 3. Numbers outside the 16-bit range are
        // not taken as columns and are matched against titles instead.
        if (n >= -32768 && n <= 32767) return static_cast<std::int32_t>(n);
    }
    // The search starts at 1 because element 0 is the empty slot. The first equal title wins, and
    // an item matching nothing gives 0.
    for (std::size_t i = 1; i < titles.size(); ++i)
        if (titles[i] == item) return static_cast<std::int32_t>(i);
    return 0;
}

std::int32_t sheetMarkColumn(const TemplateRecord& t) {
    // A single empty title means only a number or letters can name the column. For example, "3"
    // gives 3, max(3,0)-1 = 2. "0", a negative number or a title gives 0, and then -1.
    return std::max(F_ItemColumnNo(t.SENT_FLD, true, RowValues(1)), 0) - 1;
}

bool F_CheckCondition(const RowValues& row, const RowValues& titles, bool sheet,
                      std::string_view item, std::string_view ope, std::string_view data,
                      std::int64_t type) {
    if (item.empty()) return true;
    // A number that rounds to 0, such as "0" or "0.4", switches the condition off. A non-zero item
    // is resolved to a column, and an unknown title reads element 0, which is empty.
    if (const auto n = wholeNumber(item); n && std::round(*n) == 0) return true;
    const std::string& value = valueAt(row, F_ItemColumnNo(item, sheet, titles));
    if (ope == "=") return value == data;
    if (ope == "!") return value != data;
    if (ope == "*") return contains(value, data);
    if (ope == "^") return !contains(value, data);
    // Type 2 compares the values as numbers through val. Any other type compares the raw bytes of
    // the text, so "10" < "9".
    if (ope == "]") return type == 2 ? val(value) >= val(data) : value.compare(data) >= 0;
    if (ope == "[") return type == 2 ? val(value) <= val(data) : value.compare(data) <= 0;
    // An operator not in this list fails the condition, which excludes every row.
    return false;
}

bool F_RowExcluded(const TemplateRecord& t, const RowValues& row, const RowValues& titles) {
    const bool sheet = t.DB_OR_CSV == kSourceSheet;
    // Every condition is evaluated, as the stored template lists them.
    const bool c1 =
        F_CheckCondition(row, titles, sheet, t.EXTR_ITEM, t.EXTR_OPE, t.EXTR_DATA, t.EXTR_TYPE);
    const bool c2 =
        F_CheckCondition(row, titles, sheet, t.EXTR_ITEM2, t.EXTR_OPE2, t.EXTR_DATA2, t.EXTR_TYPE2);
    const bool c3 =
        F_CheckCondition(row, titles, sheet, t.EXTR_ITEM3, t.EXTR_OPE3, t.EXTR_DATA3, t.EXTR_TYPE3);
    // A row is kept only when all three conditions hold. Unused conditions return true above.
    return !(c1 && c2 && c3);
}

std::optional<FieldValue> TableRecord::lookup(std::string_view name) const {
    // A missing field and an empty name both give nullopt, which is distinct from a Null field. A
    // Null field is returned with null set.
    if (name.empty() || !rs_.hasField(name)) return std::nullopt;
    const db::Value v = rs_.field(name);
    return FieldValue{v.text(), v.isNull()};
}

std::optional<FieldValue> RowRecord::lookup(std::string_view name) const {
    // A title nothing matches gives 0. In a CSV that reads the empty column 0, so the placeholder
    // becomes "".
    const std::int32_t column = F_ItemColumnNo(name, sheet_, titles_);
    // A CSV line has an empty column 0 (where a name that matches no title
    // leads); a spreadsheet row has none, so such a name stays unresolved.
    if (column < 0 || (sheet_ && column == 0)) return std::nullopt;
    if (static_cast<std::size_t>(column) >= values_.size()) return std::nullopt;
    return FieldValue{values_[static_cast<std::size_t>(column)], false};
}

// ---- row sources -------------------------------------------------------------

namespace {

// Where the record that starts at `pos` ends: at the first CR LF or LF
// outside a quoted field, as spreadsheet programs write CSV (a cell's line
// breaks stay inside its quotes). A quote opens a field only at the field's
// start, and "" inside it is a quote. A quoted field left open to the end of
// the file quotes nothing: the record then ends at its first line break.
std::size_t recordEnd(std::string_view bytes, std::size_t pos) {
    // fieldStart is true only right after a comma or at the record start. A quote anywhere else,
    // as in a"b, is an ordinary character. Example: for a,"x⏎y"⏎b the first LF is inside quotes,
    // so the record ends at the second LF.
    bool quoted = false, fieldStart = true;
    for (std::size_t i = pos; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (quoted) {
            if (c != '"') continue;
            // A doubled quote is skipped as one escaped quote. A single quote closes the field.
            if (i + 1 < bytes.size() && bytes[i + 1] == '"')
                ++i;
            else
                quoted = false;
            continue;
        }
        if (c == '\n') return i;
        if (c == '"' && fieldStart) quoted = true;
        fieldStart = c == ',';
    }
    // npos means the record runs to the end of the file with no line break.
    if (!quoted) return std::string_view::npos;
    return bytes.find('\n', pos);
}

// The next record of the file's bytes as UTF-8, without its CR LF (or LF).
bool nextLine(const std::string& bytes, std::size_t& pos, bool utf8, std::string& line) {
    if (pos >= bytes.size()) return false;
    std::size_t end = recordEnd(bytes, pos);
    std::size_t next = end == std::string::npos ? bytes.size() : end + 1;
    if (end == std::string::npos) end = bytes.size();
    std::size_t stop = end;
    // A CR is removed only before an LF that ends the record. A last record without an LF keeps a
    // trailing CR.
    if (stop > pos && bytes[stop - 1] == '\r' && end != bytes.size()) --stop;
    const std::string_view raw = std::string_view(bytes).substr(pos, stop - pos);
    // Every line, the title line included, is converted to UTF-8, so titles and values compare in
    // one encoding.
    line = utf8 ? jcode::sanitizeUtf8(raw) : jcode::cp932ToUtf8(raw);
    pos = next;
    return true;
}

}  // namespace

RowValues sheetTitles(const platform::workbook::Workbook& book, std::int32_t lastColumn) {
    RowValues titles(1);
    for (std::int32_t c = 0; c <= lastColumn; ++c) titles.push_back(book.cellText(c, 0));
    return titles;
}

RowSource::RowSource(const TemplateRecord& t, SheetRows rows)
    : sheet_(t.DB_OR_CSV == kSourceSheet) {
    titles_.assign(1, std::string());
    if (!F_FileExists(t.SEND_DATA))
        throw Error(kErrSourceMissing, t.SEND_DATA + " が見つかりません。");
    if (!sheet_) {
        if (!readFileBytes(t.SEND_DATA, bytes_))
            throw Error(kErrSourceUnreadable, t.SEND_DATA + " を読めません。");
        // A file that begins with the UTF-8 byte order mark (as spreadsheet
        // programs save "CSV UTF-8") is UTF-8; any other is code page 932.
        if (bytes_.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            pos_ = 3;
            utf8_ = true;
        }
        // The titles are read with a copy of the position. Without CSV_TOUT 1, the title line is
        // also the first record.
        std::size_t first = pos_;
        std::string line;
        if (nextLine(bytes_, first, utf8_, line)) S_SplitCsvLine(line, titles_);
        if (t.CSV_TOUT == 1) {
            pos_ = first;
            line_ = 1;
        }
        return;
    }
    book_.openReadOnly(t.SEND_DATA);
    book_.setCurrentSheet(book_.sheetIndex(t.SEND_TABLE));
    const platform::workbook::UsedRange used = book_.usedRange();
    lastColumn_ = used.lastColumn;
    titles_ = sheetTitles(book_, lastColumn_);
    const std::int64_t firstDataRow = t.CSV_TOUT == 1 ? 2 : 1;
    // The used range's last row is 0-based, and rows here are 1-based. For example, lastRow 9
    // gives 10.
    const std::int64_t lastUsed = static_cast<std::int64_t>(used.lastRow) + 1;
    if (rows == SheetRows::UsedRange || t.EXCEL_AUTO == 1) {
        nextRow_ = firstDataRow;
        lastRow_ = lastUsed;
    } else {
        nextRow_ = std::max<std::int64_t>(t.START_ROW, 1);
        // The template's END_ROW is clamped to the used range. A START_ROW below 1 becomes 1. If
        // START_ROW exceeds the clamped end, next() reads nothing.
        lastRow_ = std::min<std::int64_t>(t.END_ROW, lastUsed);
    }
}

RowSource::~RowSource() {
    try {
        // The workbook is closed without saving. Any error is swallowed so the destructor never
        // throws, including during unwinding.
        book_.close(false);
    } catch (...) {
    }
}

bool RowSource::next(RowValues& values, std::int64_t& row) {
    if (!sheet_) {
        std::string line;
        if (!nextLine(bytes_, pos_, utf8_, line)) return false;
        row = ++line_;
        S_SplitCsvLine(line, values);
        return true;
    }
    if (nextRow_ > lastRow_) return false;
    row = nextRow_++;
    // The row has lastColumn+2 elements: the empty element 0 plus columns 0..lastColumn at
    // 1..lastColumn+1. An empty sheet (-1) gives just the empty element.
    values.assign(static_cast<std::size_t>(std::max(lastColumn_, -1)) + 2, std::string());
    for (std::int32_t c = 0; c <= lastColumn_; ++c)
        values[static_cast<std::size_t>(c) + 1] =
            book_.cellText(c, static_cast<std::int32_t>(row - 1));
    return true;
}

bool RowSource::formulaAt(std::int32_t column, std::int64_t row) const {
    // The row must be at least 1 because the workbook's cells are addressed by 0-based row.
    return sheet_ && column >= 0 && column <= lastColumn_ && row >= 1 &&
           book_.cellIsFormula(column, static_cast<std::int32_t>(row - 1));
}

std::string sourceQuery(db::Database& source, const TemplateRecord& t, db::Params& params,
                        Clock& clock) {
    // The name must resolve in the catalogue before it is quoted into the SQL text.
    const auto table = source.findTableOrQuery(t.SEND_TABLE);
    if (!table)
        throw Error(db::kErrTableNotFound,
                    "テーブル(" + t.SEND_TABLE + ")が見つかりませんでした。");
    core::Condition cond;
    const struct {
        const std::string& item;
        const std::string& ope;
        const std::string& data;
        std::int64_t type;
    } conditions[] = {{t.EXTR_ITEM, t.EXTR_OPE, t.EXTR_DATA, t.EXTR_TYPE},
                      {t.EXTR_ITEM2, t.EXTR_OPE2, t.EXTR_DATA2, t.EXTR_TYPE2},
                      {t.EXTR_ITEM3, t.EXTR_OPE3, t.EXTR_DATA3, t.EXTR_TYPE3}};
    // Each condition is used only when its operator, item and a positive type are all set. Each
    // one is folded into the previous condition, which is moved into F_MakeCondition.
    for (const auto& c : conditions)
        if (!c.ope.empty() && !c.item.empty() && c.type > 0)
            cond = core::F_MakeCondition(c.item, c.data, c.ope, std::move(cond),
                                            static_cast<std::uint8_t>(c.type), clock);
    std::string sql = "SELECT * FROM " + db::quoteIdent(*table);
    if (!cond.empty()) sql += " WHERE " + cond.sql;
    // The parameters are handed back in the same order as their placeholders in cond.sql, for
    // binding.
    params = std::move(cond.params);
    return sql;
}

// ---- attachment lists ----------------------------------------------------------

bool F_SplitAttachList(std::string_view list, std::vector<std::string>& pieces) {
    // An empty list is refused before splitting, so out always holds at least one piece when
    // front() is read.
    if (list.empty()) return false;
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t semi = list.find(';', start);
        // Empty pieces are kept, so "a;b;" gives "a", "b" and "". Callers skip the empty ones. A
        // leading ";" is refused below.
        out.emplace_back(
            list.substr(start, semi == std::string_view::npos ? list.npos : semi - start));
        if (semi == std::string_view::npos) break;
        start = semi + 1;
    }
    if (out.front().empty()) return false;
    pieces = std::move(out);
    return true;
}

bool F_AttachFilesExist(std::string_view list) {
    std::vector<std::string> pieces;
    if (!F_SplitAttachList(list, pieces)) return true;
    for (const std::string& p : pieces)
        if (!p.empty() && !F_FileExists(p)) return false;
    return true;
}

std::string F_PlaceholderName(std::string_view element) {
    if (element.size() < 4) return std::string();
    // The first two and last two characters are dropped. For example, "<@name@>" (8 characters)
    // gives substr(2, 4) = "name". The closing "@>" is not checked.
    return std::string(element.substr(2, element.size() - 4));
}

bool isPlaceholder(std::string_view element) { return element.substr(0, 2) == "<@"; }

std::optional<std::string> attachmentFromValue(const TemplateRecord& t, std::string_view value,
                                               bool rowSource) {
    std::string v(value);
    // One pair of enclosing quotes is removed only for CSV and spreadsheet values. Table values
    // are left as they are.
    if (rowSource && v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.substr(1, v.size() - 2);
    while (!v.empty() && v.back() == ' ') v.pop_back();
    if (v.empty()) return std::nullopt;
    bool refused = v == "." || v == "..";
    for (unsigned char c : v)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) refused = true;
    if (refused)
        throw Error(kErrAttachRefused, "添付ファイル名(" + v + ")にはフォルダを含められません。");
    const std::string folder = F_GetFolderName(t.SEND_DATA);
    const std::string path = joinFolder(folder, v);
    // Nor may a link in that folder lead to a file elsewhere.
    struct stat st {};
    // lstat tests for an entry without following links. When none exists, the path is returned and
    // the caller checks existence. An existing entry must resolve through realFileInFolder to a
    // file in the folder.
    if (::lstat(path.c_str(), &st) == 0 && realFileInFolder(path, folder).empty())
        throw Error(kErrAttachRefused,
                    "添付ファイル(" + v + ")がデータのフォルダの外のファイルを指しています。");
    return path;
}

std::uint8_t F_CheckAttachFiles(const TemplateRecord& t, db::Recordset* records,
                                std::string& missing) {
    missing.clear();
    std::vector<std::string> elements;
    if (!F_SplitAttachList(t.ATTACH_FILE, elements)) return 0;
    const bool table = t.DB_OR_CSV == kSourceTable;
    bool found = false;
    std::string current;
    // One record: true when it named a missing file.
    auto check = [&](const MergeRecord& record) {
        for (const std::string& e : elements) {
            if (e.empty()) continue;
            std::optional<std::string> path;
            if (!isPlaceholder(e)) {
                path = e;
                current = e;
            } else {
                const auto value = record.lookup(F_PlaceholderName(e));
                if (!value) continue;
                current = value->text;
                try {
                    path = attachmentFromValue(t, value->text, record.isRow());
                } catch (const Error&) {
                    // A value the build would refuse is not reported as missing.
                    continue;  // refused for its own mail by the build
                }
            }
            if (path && !F_FileExists(*path)) {
                missing = current;
                found = true;
                return true;
            }
        }
        return false;
    };
    try {
        if (table) {
            if (!records) return 0;
            for (records->moveFirst(); !records->eof(); records->moveNext())
                if (check(TableRecord(*records))) break;
            // The record set is moved back to its first row so the build that follows starts
            // there.
            if (records->recordCount() > 0) records->moveFirst();
            return found ? 1 : 0;
        }
        RowSource source(t, SheetRows::UsedRange);
        RowValues values;
        std::int64_t row = 0;
        while (source.next(values, row)) {
            if (F_RowExcluded(t, values, source.titles())) continue;
            // A spreadsheet goes on to report the last row with a missing file.
            if (check(RowRecord(values, source.titles(), source.sheet())) && !source.sheet()) break;
        }
    } catch (const std::exception&) {
        // A source that cannot be read through counts as a missing file.
        if (records && records->recordCount() > 0) records->moveFirst();
        // A failure before any missing file is found reports the value being read when it
        // happened.
        if (!found) missing = current;
        return 1;
    }
    return found ? 1 : 0;
}

}  // namespace orvx::sending
