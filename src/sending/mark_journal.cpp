#include "sending/mark_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "base/fault_point.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/utf8.h"
#include "core/digest.h"
#include "platform/files/replace_file.h"
#include "platform/jcode/jcode.h"
#include "platform/workbook/workbook.h"
#include "sending/mark_placement.h"
#include "sending/send_errors.h"

namespace orvx::sending {

namespace fs = std::filesystem;
namespace db = platform::db;

namespace {

// The identity of a header row's line in a journal.
std::string titlesId(const std::vector<std::string>& titles) {
    return digestText(cellDigest(fieldsLine("", titles)));
}

}  // namespace

std::string rowsThenId(const std::vector<std::pair<std::int32_t, std::string>>& rows) {
    std::string bytes;
    for (const auto& [row, digests] : rows) bytes += addressRowField(row, digests) + "\t";
    return digestText(cellDigest(bytes));
}

namespace {

// The numbered columns as the fields of their journal line, each field
// after a TAB: per column its number, text and largest number, and where the
// record carries them whether its numbers lie far apart and whether it was
// empty on every row mailed.
std::string numberedFields(const NumberedColumns& numbered) {
    std::string fields;
    for (const NumberedColumn& n : numbered.columns) {
        fields += "\t" + std::to_string(n.column) + "\t" + escapeField(n.text) + "\t" + n.largest;
        if (numbered.flagged)
            fields += std::string("\t") + (n.farApart ? "1" : "0") + "\t" +
                      (n.emptyWhenMailed ? "1" : "0");
    }
    if (numbered.sheet) fields += "\t" + escapeField(sheetColumnsField(*numbered.sheet));
    return fields;
}

constexpr std::string_view kSheetField = "sheet:";

}  // namespace

std::string numberedColumnsId(const NumberedColumns& numbered) {
    return digestText(
        cellDigest(std::string(numbered.flagged ? "5" : "") + numberedFields(numbered)));
}

std::shared_ptr<const NumberedColumns> readNumberedColumns(std::span<const std::string> fields,
                                                           bool flagged) {
    auto out = std::make_shared<NumberedColumns>();
    out->flagged = flagged;
    const std::size_t width = flagged ? 5 : 3;
    // The sheet's other columns, recorded after the numbered ones.
    if (flagged && fields.size() % width == 1) {
        out->sheet = readSheetColumns(fields.back());
        fields = fields.first(fields.size() - 1);
    }
    for (std::size_t i = 0; i + width <= fields.size(); i += width) {
        NumberedColumn n{static_cast<std::int32_t>(std::strtol(fields[i].c_str(), nullptr, 10)),
                         fields[i + 1], fields[i + 2]};
        if (flagged) {
            n.farApart = fields[i + 3] == "1";
            n.emptyWhenMailed = fields[i + 4] == "1";
        }
        out->columns.push_back(std::move(n));
    }
    out->id = numberedColumnsId(*out);
    return out;
}

std::string sheetColumnsField(const SheetColumns& sheet) {
    std::string out = std::string(kSheetField) + "R" + keyColumnsField(sheet.rowNumbers) + ";" +
                      "A" + keyColumnsField(sheet.alike) + ";" + "C" +
                      keyColumnsField(sheet.customer);
    for (const auto& [column, latest] : sheet.latest)
        out += ";D" + std::to_string(column) + "=" + latest;
    if (sheet.orders)
        out +=
            ";O" + keyColumnsField(sheet.orderNumbers) + ";T" + keyColumnsField(sheet.orderTimes);
    if (sheet.year > 0) out += ";Y" + std::to_string(sheet.year);
    return out + ";L" + std::to_string(sheet.lastRow) + ";S" + sheet.sheet;
}

std::optional<SheetColumns> readSheetColumns(std::string_view field) {
    if (!field.starts_with(kSheetField)) return std::nullopt;
    SheetColumns sheet;
    field.remove_prefix(kSheetField.size());
    for (std::size_t at = 0; at < field.size();) {
        std::size_t end = field.find(';', at);
        if (end == std::string_view::npos) end = field.size();
        const std::string_view part = field.substr(at, end - at);
        at = end + 1;
        if (part.empty()) continue;
        const std::string_view value = part.substr(1);
        switch (part[0]) {
            case 'R':
                sheet.rowNumbers = readKeyColumns(value);
                break;
            case 'A':
                sheet.alike = readKeyColumns(value);
                break;
            case 'C':
                sheet.customer = readKeyColumns(value);
                break;
            case 'O':
                sheet.orders = true;
                sheet.orderNumbers = readKeyColumns(value);
                break;
            case 'T':
                sheet.orderTimes = readKeyColumns(value);
                break;
            case 'D':
                if (const std::size_t eq = value.find('='); eq != std::string_view::npos)
                    sheet.latest.emplace_back(
                        static_cast<std::int32_t>(
                            std::strtol(std::string(value.substr(0, eq)).c_str(), nullptr, 10)),
                        std::string(value.substr(eq + 1)));
                break;
            case 'Y':
                sheet.year = static_cast<int>(std::strtol(std::string(value).c_str(), nullptr, 10));
                break;
            case 'L':
                sheet.lastRow = std::strtoll(std::string(value).c_str(), nullptr, 10);
                break;
            case 'S':
                sheet.sheet = std::string(value);
                break;
            default:
                break;
        }
    }
    return sheet;
}

std::string addressRowField(std::int64_t row, std::string_view digests) {
    return std::to_string(row) + ":" + std::string(digests);
}

std::vector<std::pair<std::int32_t, std::string>> readAddressRows(std::string_view fields,
                                                                  std::int32_t base) {
    std::vector<std::pair<std::int32_t, std::string>> rows;
    if (fields.empty()) return rows;
    rows.reserve(static_cast<std::size_t>(std::count(fields.begin(), fields.end(), '\t')) + 1);
    for (std::size_t at = 0; at <= fields.size();) {
        std::size_t tab = fields.find('\t', at);
        if (tab == std::string_view::npos) tab = fields.size();
        const std::string f = unescapeField(fields.substr(at, tab - at));
        at = tab + 1;
        const std::size_t colon = f.find(':');
        if (colon == std::string::npos) continue;
        rows.emplace_back(
            static_cast<std::int32_t>(std::strtol(f.substr(0, colon).c_str(), nullptr, 10)) - base,
            f.substr(colon + 1));
    }
    return rows;
}

namespace {

constexpr std::string_view kMagic = "ORVXMARKS 1";
constexpr std::string_view kRowMagic = "ORVXROWMARKS 1";

[[noreturn]] void journalFailed(const std::string& path, const std::string& why) {
    throw Error(kErrSentMark, "送信済みの印の記録(" + path + ")を書き込めません。(" + why + ")");
}

// A renamed or removed entry of a folder survives a crash once the folder
// itself is synced.
void syncFolderOf(const std::string& path) {
    platform::files::syncFolder(fs::path(path).parent_path().string());
}

std::int32_t number32(const std::string& field) {
    return static_cast<std::int32_t>(std::strtol(field.c_str(), nullptr, 10));
}

constexpr std::string_view kThisLine = "v5";
constexpr std::string_view kNumberedLine = "v4";
constexpr std::string_view kIdentifyingLine = "v3";
constexpr std::string_view kKeyCellsLine = "v2";
constexpr std::string_view kTitlesLine = "@titles";
constexpr std::string_view kRowsLine = "@rows";
// The numbered columns of a "v4" line, and of this version's.
constexpr std::string_view kNumbersLine = "@numbers";
constexpr std::string_view kFlaggedNumbersLine = "@numbers5";

// The header rows and the rows of addresses a journal's marks share, by
// their identities; a key cells' line's header row, shared by its text.
struct SharedLines {
    std::map<std::string, std::shared_ptr<const std::vector<std::string>>> titles;
    std::map<std::string, std::shared_ptr<const RowsThen>> rows;
    std::map<std::string, std::shared_ptr<const NumberedColumns>> numbers;
    std::map<std::vector<std::string>, std::shared_ptr<const std::vector<std::string>>> texts;

    // The marks' texts (the mark, the mark cell then) and lists of columns,
    // each held once however many marks record it.
    std::map<std::string, SharedValue<std::string>> values;
    std::map<std::string, SharedValue<std::vector<std::int32_t>>> columns;

    std::shared_ptr<const std::vector<std::string>> titlesOf(std::vector<std::string> t) {
        auto& at = texts[t];
        if (!at) at = std::make_shared<const std::vector<std::string>>(std::move(t));
        return at;
    }
    const SharedValue<std::string>& valueOf(const std::string& text) {
        auto [at, added] = values.try_emplace(text);
        if (added) at->second = text;
        return at->second;
    }
    const SharedValue<std::vector<std::int32_t>>& columnsOf(const std::string& field) {
        auto [at, added] = columns.try_emplace(field);
        if (added) at->second = readKeyColumns(field);
        return at->second;
    }
    // An "@rows" line, read straight from the line into its rows: the rows
    // of an address of a large send make a line of megabytes, never split
    // into fields beside them. False for any other line.
    bool readRows(std::string_view line) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos || unescapeField(line.substr(0, tab)) != kRowsLine)
            return false;
        const std::string_view rest = line.substr(tab + 1);
        const std::size_t end = rest.find('\t');
        std::string id = unescapeField(rest.substr(0, end));
        if (rows.count(id)) return true;  // the same rows, named again
        auto r = std::make_shared<RowsThen>();
        if (end != std::string_view::npos) r->rows = readAddressRows(rest.substr(end + 1), 0);
        r->id = id;
        rows[std::move(id)] = std::move(r);
        return true;
    }
    // Any other shared line ("@titles", "@numbers", "@numbers5"); false for
    // any other line.
    bool read(std::vector<std::string>& f) {
        if (f.size() < 2 ||
            (f[0] != kTitlesLine && f[0] != kNumbersLine && f[0] != kFlaggedNumbersLine))
            return false;
        if (f[0] == kTitlesLine) {
            titles[f[1]] = titlesOf(std::vector<std::string>(std::make_move_iterator(f.begin() + 2),
                                                             std::make_move_iterator(f.end())));
            return true;
        }
        // Named again: the marks of one send share one record.
        if (numbers.count(f[1])) return true;
        numbers[f[1]] = readNumberedColumns(std::span<const std::string>(f).subspan(2),
                                            f[0] == kFlaggedNumbersLine);
        return true;
    }
};

// The type and value fields of a mark's line into `c`; false for a type
// that is none.
bool readValue(const std::string& type, const std::string& value, CellMark& c,
               SharedLines& shared) {
    if (type != "T" && type != "D" && type != "N") return false;
    c.number = type == "N";
    c.date = type == "D";
    if (c.number)
        c.value = std::strtod(value.c_str(), nullptr);
    else
        c.text = shared.valueOf(value);
    return true;
}

// The fields the lines of identifying cells and of key cells share: the
// cell, the mark, the version, whether the address was on that row only,
// whether the mark was held, and the mark cell then (the address is set
// once the cells are). False when the mark's value is none.
bool readAddressedHead(std::vector<std::string>& f, int version, CellMark& c, SharedLines& shared) {
    c.version = version;
    c.column = number32(f[0]);
    c.row = number32(f[1]);
    if (!readValue(f[2], f[3], c, shared)) return false;
    c.toColumn = number32(f[4]);
    c.oneRow = f[7] == "1" ? 1 : 0;
    // Held: this version counts the marks held together among rows alike,
    // and names the rows the program marked meanwhile.
    if (const long long held = std::strtoll(f[8].c_str(), nullptr, 10); held >= 1) {
        c.heldMarked = version == kMarksThisVersion ? held : 1;
        std::vector<std::string> marked;
        for (std::size_t at = f[8].find(';');
             version == kMarksThisVersion && at != std::string::npos;) {
            const std::size_t next = f[8].find(';', at + 1);
            marked.push_back(f[8].substr(at + 1, next == std::string::npos ? next : next - at - 1));
            at = next;
        }
        c.setMarkedByProgram(std::move(marked));
    }
    c.markWas = shared.valueOf(f[9]);
    return true;
}

// A line of identifying cells of a workbook's journal (mark_journal.h),
// this version's or an earlier one's: the fields of a key cells' line up to
// the address, then its own. The cells are moved out of `f`.
std::optional<CellMark> readIdentifyingLine(std::vector<std::string>& f, int version,
                                            SharedLines& shared) {
    CellMark c;
    const bool numbered = version >= kMarksNumberedVersion;
    const std::size_t cellsAt = numbered ? 16 : 15;
    if (f.size() < cellsAt || !readAddressedHead(f, version, c, shared)) return std::nullopt;
    c.identifying = shared.columnsOf(f[10]);
    c.keys = shared.columnsOf(f[11]);
    if (!f[12].empty()) {
        const auto t = shared.titles.find(f[12]);
        if (t == shared.titles.end()) return std::nullopt;
        c.titles = t->second;
    }
    if (!f[13].empty()) {
        const auto r = shared.rows.find(f[13]);
        if (r == shared.rows.end()) return std::nullopt;
        c.rowsThen = r->second;
    }
    if (numbered && !f[14].empty()) {
        const auto n = shared.numbers.find(f[14]);
        // The numbered columns of this version carry what the version
        // before's did not.
        if (n == shared.numbers.end() || n->second->flagged != (version == kMarksThisVersion))
            return std::nullopt;
        c.numbered = n->second;
    }
    const std::size_t n = static_cast<std::size_t>(std::max(number32(f[cellsAt - 1]), 0));
    if (f.size() != cellsAt + n) return std::nullopt;
    c.cells.assign(std::make_move_iterator(f.begin() + static_cast<std::ptrdiff_t>(cellsAt)),
                   std::make_move_iterator(f.end()));
    c.setAddress(std::move(f[5]));
    if (c.column < 0 || c.row < 0 || !c.byAddress()) return std::nullopt;
    return c;
}

// A key cells' line: the fields of the version before it up to the
// address, then its own. The cells are moved out of `f`.
std::optional<CellMark> readKeyCellsLine(std::vector<std::string>& f, SharedLines& shared) {
    CellMark c;
    if (f.size() < 13 || !readAddressedHead(f, kMarksKeyCellsVersion, c, shared))
        return std::nullopt;
    c.keys = shared.columnsOf(f[10]);
    const std::size_t n = static_cast<std::size_t>(std::max(number32(f[11]), 0));
    const bool titled = f[12] == "1";
    if (f.size() < 13 + n * (titled ? 2 : 1)) return std::nullopt;
    auto at = std::make_move_iterator(f.begin() + 13);
    c.cells.assign(at, at + static_cast<std::ptrdiff_t>(n));
    at += static_cast<std::ptrdiff_t>(n);
    if (titled) {
        c.titles =
            shared.titlesOf(std::vector<std::string>(at, at + static_cast<std::ptrdiff_t>(n)));
        at += static_cast<std::ptrdiff_t>(n);
    }
    c.setOthers(std::vector<std::string>(at, std::make_move_iterator(f.end())));
    c.setAddress(std::move(f[5]));
    if (c.column < 0 || c.row < 0 || !c.byAddress()) return std::nullopt;
    return c;
}

// A mark's line of a workbook's journal (mark_journal.h): this version's,
// the version before's, the key cells' version's or an earlier one's (four
// fields: no address; six: no cells; seven: the digest of the row's cells).
// std::nullopt for any other line. Its fields are moved out of `f`.
std::optional<CellMark> readCellLine(std::vector<std::string>& f, SharedLines& shared) {
    if (f.size() > 6 && f[6] == kThisLine) return readIdentifyingLine(f, kMarksThisVersion, shared);
    if (f.size() > 6 && f[6] == kNumberedLine)
        return readIdentifyingLine(f, kMarksNumberedVersion, shared);
    if (f.size() > 6 && f[6] == kIdentifyingLine)
        return readIdentifyingLine(f, kMarksIdentifyingVersion, shared);
    if (f.size() > 6 && f[6] == kKeyCellsLine) return readKeyCellsLine(f, shared);
    const bool before = f.size() >= 9;
    if (!before && f.size() != 4 && f.size() != 6 && f.size() != 7) return std::nullopt;
    CellMark c;
    c.version = 1;
    c.column = number32(f[0]);
    c.row = number32(f[1]);
    if (!readValue(f[2], f[3], c, shared)) return std::nullopt;
    if (f.size() >= 6) c.toColumn = number32(f[4]);
    if (f.size() >= 7) c.setDigest(std::move(f[6]));
    if (before) {
        c.oneRow = f[7] == "1" ? 1 : f[7] == "0" ? 0 : -1;
        if (!f[8].empty()) c.heldMarked = std::strtoll(f[8].c_str(), nullptr, 10);
        c.cells.assign(std::make_move_iterator(f.begin() + 9), std::make_move_iterator(f.end()));
    }
    if (f.size() >= 6) c.setAddress(std::move(f[5]));
    if (c.column < 0 || c.row < 0) return std::nullopt;
    return c;
}

struct Journal {
    bool rows = false;  // a table's journal
    std::string source;
    std::string part;  // the sheet or the table
    std::vector<CellMark> cells;
    std::vector<RowMark> rowMarks;
};

// The journal's complete lines, read line by line (a journal of a large
// send is never all in memory beside its marks), and the size and digest of
// the whole file. A line that lies whole in the read buffer is read where it
// lies; a longer one (the rows of an address of a large send) is gathered in
// room made for its length, let go once it is read. Room is made for the
// marks once, with `more` marks beside them. False when it holds no usable
// header (a kill while it was begun: no mark was written into it yet);
// std::nullopt when it cannot be read (errno tells why).
struct JournalFile {
    std::uint64_t size = 0;
    std::uint64_t digest = cellDigest("");
};
std::optional<bool> readJournal(const std::string& path, Journal& j, JournalFile& file,
                                std::size_t more = 0) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return std::nullopt;
    // The complete lines taken, counted from 0.
    std::size_t number = 0;
    bool readable = true;
    SharedLines shared;
    const auto take = [&](std::string_view text) {
        if (!readable) return;
        if (number == 0) {
            readable = text == kMagic || text == kRowMagic;
            j.rows = text == kRowMagic;
            return;
        }
        std::string sanitized;
        if (!isValidUtf8(text)) {
            sanitized = jcode::sanitizeUtf8(text);
            text = sanitized;
        }
        if (number > 1 && !j.rows && shared.readRows(text)) return;
        std::vector<std::string> f = splitFields(text);
        if (number == 1) {
            readable = f.size() == 2 && !f[0].empty();
            if (readable) {
                j.source = std::move(f[0]);
                j.part = std::move(f[1]);
            }
            return;
        }
        if (j.rows) {
            if (f.size() < 6 || (f.size() - 3) % 3 != 0) return;
            RowMark m;
            m.field = std::move(f[0]);
            if (f[1] == "T")
                m.value = db::Value(f[2]);
            else if (f[1] == "I")
                m.value =
                    db::Value(static_cast<std::int64_t>(std::strtoll(f[2].c_str(), nullptr, 10)));
            m.keys.assign(std::make_move_iterator(f.begin() + 3), std::make_move_iterator(f.end()));
            j.rowMarks.push_back(std::move(m));
            return;
        }
        if (shared.read(f)) return;
        if (std::optional<CellMark> c = readCellLine(f, shared)) j.cells.push_back(std::move(*c));
    };
    char buffer[65536];
    // The end of the line that begins at `i` in the `got` bytes read, or
    // `got` where it goes on past them.
    const auto lineEnd = [&](std::size_t i, std::size_t got) {
        const void* end = std::memchr(buffer + i, '\n', got - i);
        return end ? static_cast<std::size_t>(static_cast<const char*>(end) - buffer) : got;
    };
    // The marks' lines counted first (a shared line begins with "@"), so the
    // marks are read into room made once; and each line longer than the
    // buffer, by its number, with its length.
    std::size_t marks = 0;
    std::vector<std::pair<std::size_t, std::size_t>> longLines;
    {
        std::size_t at = 0, length = 0;  // the line's number, its length so far
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
            for (std::size_t i = 0; i < got;) {
                if (length == 0 && buffer[i] != '@') ++marks;
                const std::size_t end = lineEnd(i, got);
                length += end - i;
                i = end + 1;
                if (end == got) continue;
                if (length > sizeof buffer) longLines.emplace_back(at, length);
                ++at;
                length = 0;
            }
    }
    j.cells.reserve(marks + more);
    std::rewind(in);
    std::uint64_t h = file.digest;
    // A line begun in one read of the buffer and ended in a later one.
    std::string line;
    std::size_t nextLong = 0;
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
        for (std::size_t i = 0; i < got; ++i)
            h = (h ^ static_cast<unsigned char>(buffer[i])) * 1099511628211ull;
        for (std::size_t i = 0; i < got;) {
            const std::size_t end = lineEnd(i, got);
            if (end == got) {
                for (; nextLong < longLines.size() && longLines[nextLong].first <= number;
                     ++nextLong)
                    if (line.empty() && longLines[nextLong].first == number)
                        line.reserve(longLines[nextLong].second);
                line.append(buffer + i, end - i);
                break;
            }
            if (line.empty()) {
                take(std::string_view(buffer + i, end - i));
            } else {
                line.append(buffer + i, end - i);
                take(line);
                line.clear();
                if (line.capacity() > sizeof buffer) std::string().swap(line);
            }
            ++number;
            i = end + 1;
        }
        file.size += got;
    }
    // An unfinished last line is not taken.
    file.digest = h;
    const bool failed = std::ferror(in) != 0;
    const int error = errno;
    std::fclose(in);
    if (failed) {
        errno = error;
        return std::nullopt;
    }
    return readable && number >= 2;
}

// Appends to a journal file and makes it durable; a new file gets `head`
// first. Raises the journal's error.
void appendDurably(const std::string& path, const std::string& head, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) journalFailed(path, std::strerror(errno));
    struct stat st {};
    std::string all = ::fstat(fd, &st) == 0 && st.st_size == 0 ? head + bytes : bytes;
    if (!platform::files::writeAll(fd, all)) {
        const int err = errno;
        ::close(fd);
        journalFailed(path, std::strerror(err));
    }
    const bool synced = ::fdatasync(fd) == 0;
    const int err = errno;
    ::close(fd);
    if (!synced) journalFailed(path, std::strerror(err));
    syncFolderOf(path);
}

// Puts a new version of a journal in place of the old one: written whole
// beside it, synced, then renamed over it, so a failure or a kill leaves the
// old journal as it was. Raises the journal's error.
void replaceJournal(const std::string& path, const std::string& bytes) {
    const platform::files::Replaced r = platform::files::replaceFile(
        path, platform::files::Owner::Program,
        [&](int fd) {
            if (faultFails("mark-journal-replace-write")) {
                errno = ENOSPC;
                return false;
            }
            return platform::files::writeAll(fd, bytes);
        },
        "", [] { faultPoint("mark-journal-replace"); });
    if (!r) journalFailed(path, std::strerror(r.error));
    syncFolderOf(path);
}

// A key value bound as its field type compares: text as text, a date in the
// stored form, numbers as numbers.
db::Value keyValue(int type, const std::string& value) {
    if (type == db::kTypeText || type == db::kTypeMemo) return db::Value(value);
    if (type == db::kTypeDate) {
        const auto stored = db::storedDate(value);
        if (!stored) throw Error(kErrSentMarkRow, "日付のキー(" + value + ")が正しくありません。");
        return db::Value(*stored);
    }
    char* end = nullptr;
    const std::string t = trimBlanks(value);
    const double d = std::strtod(t.c_str(), &end);
    if (!t.empty() && end == t.c_str() + t.size()) {
        if (d == static_cast<double>(static_cast<std::int64_t>(d)))
            return db::Value(static_cast<std::int64_t>(d));
        return db::Value(d);
    }
    return db::Value(value);
}

// The stored name of a field of the table, or an error naming it.
std::string fieldName(const std::vector<db::FieldInfo>& fields, const std::string& name,
                      const std::string& table) {
    for (const auto& f : fields)
        if (equalsNoCase(f.name, name)) return f.name;
    throw Error(kErrSentMarkNever, "項目(" + name + ")がテーブル(" + table + ")にありません。");
}

struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime{};
    bool operator==(const FileIdentity& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

FileIdentity identityOf(const std::string& path) {
    struct stat st {};
    FileIdentity id;
    if (::stat(path.c_str(), &st) != 0) return id;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime = st.st_mtim;
    return id;
}

}  // namespace

void writeRowMark(db::Database& source, const std::string& tableName, const RowMark& mark) {
    const auto table = source.findTableOrQuery(tableName);
    if (!table)
        throw Error(kErrSentMarkNever, "テーブル(" + tableName + ")が見つかりませんでした。");
    if (!source.hasTable(*table))
        throw Error(
            kErrSentMarkNever,
            "(" + tableName + ")はテーブルではなくクエリのため、送信済みの印を書き込めません。");
    // Without a key group there is nothing to find: an update without a key
    // condition is never issued.
    if (mark.keys.size() < 3)
        throw Error(kErrSentMarkNever, "テーブル(" + tableName +
                                           ")に主キーがないため、送信済みの印を書き込めません。");
    const auto fields = source.fields(*table);
    const std::string target = fieldName(fields, mark.field, *table);
    std::string where;
    db::Params params;
    for (std::size_t i = 0; i + 2 < mark.keys.size(); i += 3) {
        const std::string name = fieldName(fields, mark.keys[i], *table);
        const int type = static_cast<int>(val(mark.keys[i + 1]));
        if (!where.empty()) where += " AND ";
        params.push_back(keyValue(type, mark.keys[i + 2]));
        where += db::quoteIdent(name) + " = ?" + std::to_string(params.size());
    }
    auto rs =
        source.openRecordset("SELECT * FROM " + db::quoteIdent(*table) + " WHERE " + where, params);
    if (rs.eof())
        throw Error(kErrSentMarkRow,
                    "送信したメールのレコードがテーブル(" + *table + ")にありません。");
    for (; !rs.eof(); rs.moveNext()) {
        rs.edit();
        try {
            rs.set(target, mark.value);
            rs.update();
        } catch (...) {
            rs.cancelUpdate();
            throw;
        }
    }
}

void keepRowMark(const std::string& path, const std::string& database, const std::string& table,
                 const RowMark& mark) {
    std::string line = escapeField(mark.field);
    switch (mark.value.kind()) {
        case db::Value::Kind::Null:
            line += "\t0\t";
            break;
        case db::Value::Kind::Integer:
            line += "\tI\t" + std::to_string(mark.value.integer());
            break;
        default:
            line += "\tT\t" + escapeField(mark.value.text());
            break;
    }
    for (const std::string& k : mark.keys) line += "\t" + escapeField(k);
    appendDurably(
        path,
        std::string(kRowMagic) + "\n" + escapeField(database) + "\t" + escapeField(table) + "\n",
        line + "\n");
}

std::string markJournalPath(const SendFolder& folder, const std::string& book) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::path(toSlashes(book)), ec);
    if (ec) p = fs::absolute(fs::path(toSlashes(book)), ec).lexically_normal();
    // cellDigest is FNV-1a: the same name in every build of both programs.
    return folder.file("srmark_" + digestText(cellDigest(p.string())) + ".ovj");
}

namespace {
std::string cellLines(std::span<const CellMark> cells, std::set<std::string>& written,
                      std::set<std::string>& added);
std::string cellLines(std::span<const CellMark> cells);
std::string cellHead(const std::string& book, const std::string& sheet) {
    return std::string(kMagic) + "\n" + escapeField(book) + "\t" + escapeField(sheet) + "\n";
}
}  // namespace

MarkJournal::MarkJournal(const std::string& path, const std::string& book, const std::string& sheet,
                         const std::vector<CellMark>& carried)
    : path_(path) {
    // Never truncated and written again: the held marks it carries would be
    // lost to a failed write or a kill in between.
    std::set<std::string> added;
    replaceJournal(path_, cellHead(book, sheet) + cellLines(carried, shared_, added));
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ < 0) journalFailed(path_, std::strerror(errno));
}

MarkJournal::~MarkJournal() { close(); }

void MarkJournal::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void MarkJournal::write(const std::string& bytes) {
    if (fd_ < 0) journalFailed(path_, "closed");
    if (faultFails("mark journal write")) journalFailed(path_, std::strerror(ENOSPC));
    if (!platform::files::writeAll(fd_, bytes)) journalFailed(path_, std::strerror(errno));
    if (::fdatasync(fd_) != 0) journalFailed(path_, std::strerror(errno));
}

namespace {

// The shared lines a mark of identifying cells names, each once: those in
// `written` are in the journal already (and are added to it).
std::string sharedLines(const CellMark& c, std::set<std::string>& written,
                        std::set<std::string>& added) {
    std::string bytes;
    if (c.version < kMarksIdentifyingVersion) return bytes;
    if (c.titles) {
        const std::string id = titlesId(*c.titles);
        if (written.insert(id).second) {
            added.insert(id);
            bytes += fieldsLine(std::string(kTitlesLine) + "\t" + id, *c.titles) + "\n";
        }
    }
    if (c.rowsThen) {
        const std::string id = c.rowsThen->id;
        if (written.insert(id).second) {
            added.insert(id);
            bytes += std::string(kRowsLine) + "\t" + id;
            for (const auto& [row, digests] : c.rowsThen->rows)
                bytes += "\t" + addressRowField(row, digests);
            bytes += "\n";
        }
    }
    if (c.numbered && c.version >= kMarksNumberedVersion) {
        const std::string& id = c.numbered->id;
        if (written.insert(id).second) {
            added.insert(id);
            bytes += std::string(c.numbered->flagged ? kFlaggedNumbersLine : kNumbersLine) + "\t" +
                     id + numberedFields(*c.numbered) + "\n";
        }
    }
    return bytes;
}

std::string cellLines(std::span<const CellMark> cells, std::set<std::string>& written,
                      std::set<std::string>& added) {
    std::string bytes;
    for (const CellMark& c : cells) {
        char number[40] = "";
        if (c.number) std::snprintf(number, sizeof number, "%.17g", c.value);
        const std::string value =
            c.number ? "N\t" + std::string(number) : (c.date ? "D\t" : "T\t") + escapeField(c.text);
        const std::string at = std::to_string(c.column) + "\t" + std::to_string(c.row) + "\t";
        const std::string head =
            at + value + "\t" + std::to_string(c.toColumn) + "\t" + escapeField(c.address()) + "\t";
        const std::string oneRow = c.oneRow == 1 ? "1" : "0";
        std::string held = c.heldMarked < 0 ? ""
                           : c.version == kMarksThisVersion
                               ? std::to_string(std::max<std::int64_t>(c.heldMarked, 1))
                               : "1";
        if (c.heldMarked >= 0 && c.version == kMarksThisVersion)
            for (const std::string& row : c.markedByProgram()) held += ";" + row;
        if (c.version >= kMarksIdentifyingVersion) {
            const bool numbered = c.version >= kMarksNumberedVersion;
            const std::string_view tag = c.version == kMarksThisVersion ? kThisLine
                                         : numbered                     ? kNumberedLine
                                                                        : kIdentifyingLine;
            bytes += sharedLines(c, written, added);
            bytes += head + std::string(tag) + "\t" + oneRow + "\t" + held + "\t" +
                     escapeField(c.markWas) + "\t" + keyColumnsField(c.identifying) + "\t" +
                     keyColumnsField(c.keys) + "\t" + (c.titles ? titlesId(*c.titles) : "") + "\t" +
                     (c.rowsThen ? c.rowsThen->id : "") + "\t" +
                     (numbered ? (c.numbered ? c.numbered->id : "") + "\t" : "") +
                     std::to_string(c.cells.size()) + fieldsLine("", c.cells) + "\n";
            continue;
        }
        if (c.version == kMarksKeyCellsVersion) {
            const bool titled = c.hasTitles();
            bytes += head + std::string(kKeyCellsLine) + "\t" + oneRow + "\t" + held + "\t" +
                     escapeField(c.markWas) + "\t" + keyColumnsField(c.keys) + "\t" +
                     std::to_string(c.cells.size()) + "\t" + (titled ? "1" : "0");
            bytes += fieldsLine("", c.cells);
            if (titled) bytes += fieldsLine("", *c.titles);
            for (const std::string& o : c.others()) bytes += "\t" + o;
            bytes += "\n";
            continue;
        }
        bytes += at + value;
        if (c.byAddress()) {
            bytes += "\t" + std::to_string(c.toColumn) + "\t" + escapeField(c.address()) + "\t" +
                     c.digest() + "\t" + (c.oneRow < 0 ? "" : std::to_string(c.oneRow)) + "\t" +
                     (c.heldMarked < 0 ? "" : std::to_string(c.heldMarked));
            bytes += fieldsLine("", c.cells);
        }
        bytes += "\n";
    }
    return bytes;
}

std::string cellLines(std::span<const CellMark> cells) {
    std::set<std::string> written, added;
    return cellLines(cells, written, added);
}

}  // namespace

void MarkJournal::add(const std::vector<CellMark>& cells) {
    // The shared lines these cells bring count as written only once they are.
    std::set<std::string> added;
    const std::string bytes = cellLines(cells, shared_, added);
    if (bytes.empty()) return;
    try {
        write(bytes);
    } catch (...) {
        for (const std::string& id : added) shared_.erase(id);
        throw;
    }
}

namespace {

// Raises kErrBookOpen when an office program has the book open: its later
// save of its own copy would undo the marks.
void refuseOpenBook(const std::string& bookPath) {
    if (const std::optional<std::string> lock = officeLockFile(bookPath))
        throw Error(kErrBookOpen, *lock);
}

// The cells into the book as it is now, replacing it only while it is still
// the file that was opened and no office program has it open: a save by
// another program in between means opening it again, so that save is never
// overwritten. A book that takes no mark is left as it is. Returns where
// the marks went. Raises the reason.
MarkPlacement writeCells(const std::string& bookPath, const std::string& sheet,
                         const std::vector<CellMark>& cells) {
    refuseOpenBook(bookPath);
    platform::workbook::removeSaveLeftovers(bookPath);
    for (int attempt = 0; attempt < 5; ++attempt) {
        const FileIdentity before = identityOf(bookPath);
        platform::workbook::Workbook book;
        book.openForUpdate(bookPath);
        book.setCurrentSheet(book.sheetIndex(sheet));
        MarkPlacement placed = placeMarks(book, cells);
        if (placed.write.empty()) {
            book.close(false);
            return placed;
        }
        for (const PlacedMark& w : placed.write) {
            const CellMark& c = cells[w.mark];
            if (c.number)
                book.setCellNumber(c.column, w.row, c.value);
            else
                book.setCellText(c.column, w.row, c.text);
        }
        std::optional<std::string> lock;
        const bool replaced = book.closeIfUnchanged([&] {
            lock = officeLockFile(bookPath);
            return !lock && identityOf(bookPath) == before;
        });
        if (lock) throw Error(kErrBookOpen, *lock);
        if (replaced) {
            syncFolderOf(bookPath);
            return placed;
        }
    }
    throw Error(kErrSentMark, "ファイルが他のプログラムによって更新され続けています。");
}

// The marks a table could not take, in one transaction. A mark whose row,
// table or field is gone meanwhile is dropped (that mail's mark failed, as
// it would have then).
void writeRowMarks(const Journal& j) {
    db::OpenOptions options;
    options.busyTimeoutMs = kMarkBusyMs;
    db::Database source = db::Database::open(j.source, options);
    db::Transaction tx(source);
    for (const RowMark& m : j.rowMarks) {
        try {
            writeRowMark(source, j.part, m);
        } catch (const Error& e) {
            // A row, table or field that is gone can never take the mark.
            if (e.number() != kErrSentMarkRow && e.number() != kErrSentMarkNever) throw;
        }
    }
    tx.commit();
    source.close();
}

}  // namespace

AppliedJournal applyMarkJournal(const std::string& path, std::vector<CellMark> more) {
    AppliedJournal applied;
    applied.path = path;
    Journal j;
    JournalFile file;
    const std::optional<bool> read = readJournal(path, j, file, more.size());
    if (!read) {
        if (!F_FileExists(path)) return applied;
        journalFailed(path, std::strerror(errno));
    }
    const bool readable = *read;
    // The marks added go into the room made for them beside the journal's,
    // and are let go where they were: the last `added` of the marks.
    std::size_t added = 0;
    if (readable && !j.rows) {
        added = more.size();
        j.cells.insert(j.cells.end(), std::make_move_iterator(more.begin()),
                       std::make_move_iterator(more.end()));
    }
    std::vector<CellMark>().swap(more);
    applied.source = j.source;
    if (readable && (!j.cells.empty() || !j.rowMarks.empty())) {
        try {
            if (j.rows) {
                writeRowMarks(j);
                applied.written = j.rowMarks.size();
            } else {
                MarkPlacement placed = writeCells(j.source, j.part, j.cells);
                applied.written = placed.write.size();
                applied.held = std::move(placed.held);
                applied.ended = std::move(placed.ended);
            }
        } catch (const std::exception& e) {
            // Cells that never reached the journal get a second try there.
            std::string kept = " に残し";
            std::size_t waiting = j.cells.size();
            if (added > 0) {
                try {
                    appendDurably(path, "",
                                  cellLines(std::span<const CellMark>(j.cells).last(added)));
                } catch (const std::exception&) {
                    kept = " に残し(" + std::to_string(added) + "件の印は残せませんでした)";
                    waiting -= added;
                }
            }
            const ErrorInfo info = errorInfo(e);
            if (info.number == kErrBookOpen)
                throw Error(
                    kErrBookOpen,
                    "ブック(" + j.source +
                        ")は他のプログラムで開かれているため、送信済みの印を書き込んでいません。(" +
                        info.description + ")\r\n" + std::to_string(waiting) + "件の印は " + path +
                        kept + "、ブックが閉じられた後の次の作成または送信の前に書き込みます。");
            throw Error(kErrSentMark, std::string(j.rows ? "データベース(" : "ブック(") + j.source +
                                          ")に送信済みの印を書き込めません。" + info.description +
                                          "\r\n印は " + path + kept +
                                          "、次の作成または送信の前に書き込みます。");
        }
    }
    if (!applied.held.empty()) {
        // Only the held marks stay; the book has the others now. A journal
        // that holds just them, as they are, stays as it is.
        const std::string kept = cellHead(j.source, j.part) + cellLines(applied.heldCells());
        if (kept.size() != file.size || cellDigest(kept) != file.digest) replaceJournal(path, kept);
        return applied;
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) journalFailed(path, std::strerror(errno));
    syncFolderOf(path);
    return applied;
}

std::vector<CellMark> AppliedJournal::heldCells() const {
    std::vector<CellMark> out;
    for (const HeldMark& h : held) out.push_back(h.cell);
    return out;
}

namespace {

// `address` added to `addresses` unless it is there already (case ignored).
void addAddressOnce(std::vector<std::string>& addresses, const std::string& address) {
    const bool seen = std::any_of(addresses.begin(), addresses.end(),
                                  [&](const std::string& a) { return equalsNoCase(a, address); });
    if (!seen) addresses.push_back(address);
}

}  // namespace

std::vector<std::string> AppliedJournal::heldAddresses() const {
    std::vector<std::string> out;
    for (const HeldMark& h : held) addAddressOnce(out, h.cell.address());
    return out;
}

namespace {

// The mark as the person types it.
std::string markText(const CellMark& c) {
    if (!c.number) return c.text;
    char number[40];
    std::snprintf(number, sizeof number, "%.15g", c.value);
    return number;
}

// A mark's line of a message: the address, its row and cells at send time,
// and why.
std::string markLine(const CellMark& c, const std::string& reason) {
    std::string line = c.address() + "(送信時の" + std::to_string(c.row + 1) + "行目): " + reason;
    std::string cells;
    for (std::size_t col = 0; col < c.cells.size(); ++col)
        if (static_cast<std::int32_t>(col) != c.column && !c.cells[col].empty())
            cells += "「" + c.cells[col] + "」";
    if (!cells.empty()) line += "(送信時の内容:" + cells + ")";
    return line;
}

}  // namespace

std::string AppliedJournal::heldText(const RowCut& cut) const {
    if (held.empty()) return {};
    std::string text = "ブック(" + source + ")の" + std::to_string(held.size()) +
                       "件の送信済みの印は、書き込む行が決まらないため書き込んでいません。";
    std::vector<std::string> rows, values;
    for (const HeldMark& h : held) {
        rows.push_back(markLine(h.cell, h.reason));
        if (std::find(values.begin(), values.end(), markText(h.cell)) == values.end())
            values.push_back(markText(h.cell));
    }
    text += listRows(rows, cut);
    std::string marks;
    for (const std::string& v : values) marks += (marks.empty() ? "" : "、") + v;
    // Rows alike that were all mailed hold one mark each: no row is a copy
    // to be mailed, and the mark typed into one of them leaves the other
    // its own.
    const auto alike = [](const CellMark& c) {
        return std::to_string(c.column) + "\t" + asciiLower(c.address()) + "\t" +
               escapeField(c.markWas) + fieldsLine("", c.cells);
    };
    // Per kind of row: the held marks, the most rows one of them could go
    // onto, and how many rows must hold a mark to end them all (this
    // version's marks count those the rows typed into already ended).
    // Where more rows are alike than were mailed, one of them is a copy to
    // be marked or deleted.
    struct Kind {
        const CellMark* first = nullptr;
        std::size_t marks = 0, rows = 0, toMark = 0;
    };
    std::map<std::string, Kind> rowsAlike;
    for (const HeldMark& h : held) {
        Kind& kind = rowsAlike[alike(h.cell)];
        if (!kind.first) kind.first = &h.cell;
        ++kind.marks;
        kind.rows = std::max(kind.rows, h.rows);
        kind.toMark =
            std::max({kind.toMark, kind.marks,
                      h.cell.version == kMarksThisVersion
                          ? static_cast<std::size_t>(std::max<std::int64_t>(h.cell.heldMarked, 0))
                          : 0});
    }
    bool twins = false, uncounted = false;
    // Per kind: the rows that must hold a mark, and of them those typed
    // into already.
    std::set<std::pair<std::size_t, std::size_t>> toMark;
    for (const auto& [key, kind] : rowsAlike) {
        if (kind.marks > 1 && kind.marks >= kind.rows)
            twins = true;
        else if (kind.first->version == kMarksThisVersion)
            toMark.emplace(kind.toMark, kind.toMark - std::min(kind.toMark, kind.marks));
        else
            uncounted = true;
    }
    // How many of the rows alike must hold a mark, and how many more once
    // some were typed into: one number where every kind of row needs as
    // many, so the paragraph stays one length.
    std::string counted;
    if (toMark.size() == 1 && toMark.begin()->second == 0)
        counted = "同じ内容の行のうち" + std::to_string(toMark.begin()->first) +
                  "行に印を入力すると保留を終えます。";
    else if (toMark.size() == 1)
        counted = "同じ内容の行のうち、印を入力した" + std::to_string(toMark.begin()->second) +
                  "行のほかに、あと" +
                  std::to_string(toMark.begin()->first - toMark.begin()->second) +
                  "行に印を入力すると保留を終えます。";
    else if (!toMark.empty())
        counted = "同じ内容の行ごとに、送信した行の数だけ印を入力すると保留を終えます。";
    if (!counted.empty() || uncounted)
        text += "\r\n送信した行に印(" + marks + ")を入力するか、その行の写しを削除してください。" +
                (uncounted ? "印を入力すると保留を終えます。" : "") + counted +
                "そのとき印のない写しは、削除するか印を入力しない限り、次の送信で新しい注文としてメ"
                "ールを送信します。写しを削除すると残った行に印を書き込みます。";
    if (twins)
        text += "\r\n同じ内容の行のどちらにも送信した印は、一方の行に印(" + marks +
                ")を入力すると保留を終え、もう一方の行にもう一方の印を書き込みます。";
    text += "\r\n印は " + path + " に残し、それまで、これらの宛先にはメールを送信しません。";
    return text;
}

std::string AppliedJournal::endedText(const RowCut& cut) const {
    if (ended.empty()) return {};
    std::string text = "ブック(" + source + ")の" + std::to_string(ended.size()) +
                       "件の送信済みの印は、書き込まずに終えました。";
    std::vector<std::string> rows;
    std::set<EndedAs> as;
    for (const EndedMark& e : ended) {
        rows.push_back(markLine(e.cell, e.reason));
        as.insert(e.as);
    }
    text += listRows(rows, cut);
    // What becomes of their rows, a sentence for each reason told.
    if (as.count(EndedAs::gone))
        text += "\r\nこれらの行を後から加えると、新しい行としてメールを送信します。";
    if (as.count(EndedAs::newOrder))
        text += "\r\n新しい注文とみなした行には、新しい注文としてメールを送信します。";
    if (as.count(EndedAs::untold))
        text +=
            "\r\n送信した行と決められない行には、印のない行として、もう一度メールを送信します。";
    return text;
}

void AppliedJournal::tell(Interaction& dialog, const std::string& title) const {
    if (!ended.empty())
        dialog.notifyRows([this](const RowCut& cut) { return endedText(cut); }, title,
                          Icon::Information);
    if (!held.empty())
        dialog.notifyRows([this](const RowCut& cut) { return heldText(cut); }, title,
                          Icon::Exclamation);
}

const CellMark::Extra& CellMark::extra() const {
    static const Extra none;
    return extra_.get() ? *extra_.get() : none;
}

const std::string& CellMark::address() const {
    return addressInCells_ ? cells[static_cast<std::size_t>(toColumn)] : extra().address;
}

void CellMark::setAddress(std::string address) {
    addressInCells_ = toColumn >= 0 && static_cast<std::size_t>(toColumn) < cells.size() &&
                      cells[static_cast<std::size_t>(toColumn)] == address;
    if (addressInCells_) address.clear();
    if (!address.empty() || extra_.get()) extra_.made().address = std::move(address);
}

void CellMark::setDigest(std::string digest) {
    if (!digest.empty() || extra_.get()) extra_.made().digest = std::move(digest);
}

void CellMark::setOthers(std::vector<std::string> others) {
    if (!others.empty() || extra_.get()) extra_.made().others = std::move(others);
}

void CellMark::setMarkedByProgram(std::vector<std::string> rows) {
    if (!rows.empty() || extra_.get()) extra_.made().markedByProgram = std::move(rows);
}

std::vector<std::string> recordedCells(std::span<const std::string> cells,
                                       std::int32_t markColumn) {
    std::vector<std::string> out(cells.begin(), cells.end());
    if (markColumn >= 0 && static_cast<std::size_t>(markColumn) < out.size())
        out[static_cast<std::size_t>(markColumn)].clear();
    return out;
}

std::string keyColumnsField(std::span<const std::int32_t> columns) {
    std::string out;
    for (const std::int32_t c : columns) out += (out.empty() ? "" : ",") + std::to_string(c);
    return out;
}

std::vector<std::int32_t> readKeyColumns(std::string_view field) {
    std::vector<std::int32_t> out;
    for (std::size_t pos = 0; pos < field.size();) {
        std::size_t comma = field.find(',', pos);
        if (comma == std::string_view::npos) comma = field.size();
        out.push_back(static_cast<std::int32_t>(
            std::strtol(std::string(field.substr(pos, comma - pos)).c_str(), nullptr, 10)));
        pos = comma + 1;
    }
    return out;
}

std::string rowDigest(std::span<const std::string> cells, std::int32_t markColumn) {
    // Each cell escaped and closed by a TAB, so no two rows read alike; the
    // mark column and the empty cells at the end left out.
    std::size_t end = cells.size();
    while (end > 0 && (cells[end - 1].empty() || static_cast<std::int32_t>(end - 1) == markColumn))
        --end;
    std::string bytes;
    for (std::size_t c = 0; c < end; ++c)
        if (static_cast<std::int32_t>(c) != markColumn) bytes += escapeField(cells[c]) + "\t";
    return core::contentDigest(bytes);
}

std::vector<std::string> journalAddresses(const std::string& path) {
    Journal j;
    JournalFile file;
    const std::optional<bool> read = readJournal(path, j, file);
    if (!read) {
        if (!F_FileExists(path)) return {};
        journalFailed(path, std::strerror(errno));
    }
    std::vector<std::string> out;
    if (!*read || j.rows) return out;
    for (const CellMark& c : j.cells)
        if (!c.address().empty()) addAddressOnce(out, c.address());
    return out;
}

}  // namespace orvx::sending
