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
#include <set>
#include <tuple>

#include "base/date_text.h"
#include "base/fault_point.h"
#include "base/paths.h"
#include "base/text.h"
#include "core/digest.h"
#include "platform/files/replace_file.h"
#include "platform/jcode/jcode.h"
#include "platform/workbook/workbook.h"
#include "sending/send_errors.h"

namespace orvx::sending {

namespace fs = std::filesystem;
namespace db = platform::db;

namespace {

constexpr std::string_view kMagic = "ORVXMARKS 1";
constexpr std::string_view kRowMagic = "ORVXROWMARKS 1";

[[noreturn]] void journalFailed(const std::string& path, const std::string& why) {
    throw Error(kErrSentMark,
                "送信済みの印の記録(" + path + ")を書き込めません。(" + why + ")");
}

// A renamed or removed entry of a folder survives a crash once the folder
// itself is synced.
void syncFolderOf(const std::string& path) {
    platform::files::syncFolder(fs::path(path).parent_path().string());
}

std::vector<std::string> splitTabs(std::string_view line) {
    std::vector<std::string> out;
    for (std::size_t pos = 0;;) {
        const std::size_t tab = line.find('\t', pos);
        out.push_back(unescapeField(line.substr(pos, tab == std::string_view::npos ? tab : tab - pos)));
        if (tab == std::string_view::npos) return out;
        pos = tab + 1;
    }
}

// A mark's line of a workbook's journal (mark_journal.h): this version's,
// or an earlier one's (four fields: no address; six: no cells; seven: the
// digest of the row's cells). std::nullopt for any other line.
std::optional<CellMark> readCellLine(const std::vector<std::string>& f) {
    const bool current = f.size() >= 9;
    if ((!current && f.size() != 4 && f.size() != 6 && f.size() != 7) ||
        (f[2] != "T" && f[2] != "D" && f[2] != "N"))
        return std::nullopt;
    CellMark c;
    c.column = static_cast<std::int32_t>(std::strtol(f[0].c_str(), nullptr, 10));
    c.row = static_cast<std::int32_t>(std::strtol(f[1].c_str(), nullptr, 10));
    c.number = f[2] == "N";
    c.date = f[2] == "D";
    if (c.number)
        c.value = std::strtod(f[3].c_str(), nullptr);
    else
        c.text = f[3];
    if (f.size() >= 6) {
        c.toColumn = static_cast<std::int32_t>(std::strtol(f[4].c_str(), nullptr, 10));
        c.address = f[5];
    }
    if (f.size() >= 7) c.digest = f[6];
    if (current) {
        c.oneRow = f[7] == "1" ? 1 : f[7] == "0" ? 0 : -1;
        if (!f[8].empty()) c.heldMarked = std::strtoll(f[8].c_str(), nullptr, 10);
        c.cells.assign(f.begin() + 9, f.end());
    }
    if (c.column < 0 || c.row < 0) return std::nullopt;
    return c;
}

struct Journal {
    bool rows = false;  // a table's journal
    std::string source;
    std::string part;   // the sheet or the table
    std::vector<CellMark> cells;
    std::vector<RowMark> rowMarks;
};

// The journal's complete lines; false when it holds no usable header (a
// kill while it was begun: no mark was written into it yet).
bool readJournal(const std::string& text, Journal& j) {
    std::vector<std::string_view> lines;
    for (std::size_t pos = 0;;) {
        const std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) break;  // an unfinished last line is not taken
        lines.push_back(std::string_view(text).substr(pos, end - pos));
        pos = end + 1;
    }
    if (lines.size() < 2 || (lines[0] != kMagic && lines[0] != kRowMagic)) return false;
    j.rows = lines[0] == kRowMagic;
    const std::vector<std::string> head = splitTabs(lines[1]);
    if (head.size() != 2 || head[0].empty()) return false;
    j.source = head[0];
    j.part = head[1];
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::vector<std::string> f = splitTabs(lines[i]);
        if (j.rows) {
            if (f.size() < 6 || (f.size() - 3) % 3 != 0) continue;
            RowMark m;
            m.field = f[0];
            if (f[1] == "T")
                m.value = db::Value(f[2]);
            else if (f[1] == "I")
                m.value = db::Value(static_cast<std::int64_t>(std::strtoll(f[2].c_str(), nullptr, 10)));
            m.keys.assign(f.begin() + 3, f.end());
            j.rowMarks.push_back(std::move(m));
            continue;
        }
        if (std::optional<CellMark> c = readCellLine(f)) j.cells.push_back(std::move(*c));
    }
    return true;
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
        if (!stored)
            throw Error(kErrSentMarkRow, "日付のキー(" + value + ")が正しくありません。");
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
        throw Error(kErrSentMarkNever,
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
    auto rs = source.openRecordset("SELECT * FROM " + db::quoteIdent(*table) + " WHERE " + where,
                                   params);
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
    appendDurably(path,
                  std::string(kRowMagic) + "\n" + escapeField(database) + "\t" + escapeField(table) +
                      "\n",
                  line + "\n");
}

std::string markJournalPath(const SendFolder& folder, const std::string& book) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::path(toSlashes(book)), ec);
    if (ec) p = fs::absolute(fs::path(toSlashes(book)), ec).lexically_normal();
    // FNV-1a: the same name in every build of both programs.
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : p.string()) h = (h ^ c) * 1099511628211ull;
    char name[40];
    std::snprintf(name, sizeof name, "srmark_%016llx.ovj", static_cast<unsigned long long>(h));
    return folder.file(name);
}

namespace {
std::string cellLines(const std::vector<CellMark>& cells);
std::string cellHead(const std::string& book, const std::string& sheet) {
    return std::string(kMagic) + "\n" + escapeField(book) + "\t" + escapeField(sheet) + "\n";
}
}  // namespace

MarkJournal::MarkJournal(const std::string& path, const std::string& book,
                         const std::string& sheet, const std::vector<CellMark>& carried)
    : path_(path) {
    // Never truncated and written again: the held marks it carries would be
    // lost to a failed write or a kill in between.
    replaceJournal(path_, cellHead(book, sheet) + cellLines(carried));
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

std::string cellLines(const std::vector<CellMark>& cells) {
    std::string bytes;
    for (const CellMark& c : cells) {
        char number[40] = "";
        if (c.number) std::snprintf(number, sizeof number, "%.17g", c.value);
        bytes += std::to_string(c.column) + "\t" + std::to_string(c.row) + "\t" +
                 (c.number ? "N\t" + std::string(number)
                           : (c.date ? "D\t" : "T\t") + escapeField(c.text));
        if (c.byAddress()) {
            bytes += "\t" + std::to_string(c.toColumn) + "\t" + escapeField(c.address) + "\t" +
                     c.digest + "\t" + (c.oneRow < 0 ? "" : std::to_string(c.oneRow)) + "\t" +
                     (c.heldMarked < 0 ? "" : std::to_string(c.heldMarked));
            for (const std::string& cell : c.cells) bytes += "\t" + escapeField(cell);
        }
        bytes += "\n";
    }
    return bytes;
}

}  // namespace

void MarkJournal::add(const std::vector<CellMark>& cells) {
    const std::string bytes = cellLines(cells);
    if (!bytes.empty()) write(bytes);
}

namespace {

// The date a text names (a time alone names none).
std::optional<DateTimeParts> dateIn(std::string_view text) {
    // Any leap year: only the day a text names matters here.
    const std::optional<DateTimeParts> d = readDateText(text, 2000);
    if (!d || (d->year == 1899 && d->month == 12 && d->day == 30)) return std::nullopt;
    return d;
}

// Why a mark is held or ended, as the person reads it.
constexpr std::string_view kHeldCopies =
    "送信時と同じ内容の印のない行が複数あり、どの行か決められません。";
constexpr std::string_view kHeldClosest =
    "送信時の内容に最も近い印のない行が複数あり、どの行か決められません。";
constexpr std::string_view kHeldUnrecorded =
    "送信時の行の内容が記録されていないため、どの行か決められません。";
constexpr std::string_view kEndedNoAddress = "この宛先の行がブックにありません。";
constexpr std::string_view kEndedGone =
    "この宛先の行に、送信時の内容の半分を超えて同じ行がないため、送信した行は削除されたものとします"
    "。";
constexpr std::string_view kEndedTyped = "保留の後、この宛先の行に印が入力されました。";

// The rows of the book as the marks find them: the rows that have a mark's
// cells or hold an address (each index read once, when a mark first needs
// it), and what a row holds.
class BookRows {
  public:
    explicit BookRows(const platform::workbook::Workbook& book)
        : book_(book), used_(book.usedRange()) {}

    // The rows whose cells in the columns `c` recorded are as recorded (the
    // mark column aside), or for an earlier version's line the rows with its
    // digest.
    std::vector<std::int32_t> withCells(const CellMark& c) {
        if (c.cells.empty())
            return rowsWith(digests_, {c.column, -1}, c.digest, [&](std::int32_t row) {
                return rowDigest(cells(row, used_.lastColumn + 1), c.column);
            });
        const std::int32_t width = static_cast<std::int32_t>(c.cells.size());
        return rowsWith(cells_, {c.column, width}, cellsKey(c.cells, c.column),
                        [&](std::int32_t row) { return cellsKey(cells(row, width), c.column); });
    }
    // The rows holding the address (case ignored, as the build tells
    // recipients apart) in its column.
    std::vector<std::int32_t> withAddress(const CellMark& c) {
        return rowsWith(addresses_, {c.toColumn, 0}, asciiLower(c.address), [&](std::int32_t row) {
            return asciiLower(book_.cellText(c.toColumn, row));
        });
    }
    bool holdsAddress(const CellMark& c, std::int32_t row) const {
        return equalsNoCase(book_.cellText(c.toColumn, row), c.address);
    }
    // True when the cell of `c` in row `row` holds that mark: its value, or
    // for a date mark that date in any form the book shows it.
    bool holdsMark(const CellMark& c, std::int32_t row) const {
        const std::string now = book_.cellText(c.column, row);
        if (c.number) {
            char* end = nullptr;
            const double d = std::strtod(now.c_str(), &end);
            return !now.empty() && end != now.c_str() && d == c.value;
        }
        if (now == c.text) return true;
        if (!c.date) return false;
        const std::optional<DateTimeParts> mark = dateIn(c.text), cell = dateIn(now);
        return mark && cell && mark->year == cell->year && mark->month == cell->month &&
               mark->day == cell->day;
    }
    // How many of the cells `c` recorded that held something (the mark
    // column aside) the row has as they were; `filled` how many there are.
    std::int32_t shared(const CellMark& c, std::int32_t row, std::int32_t& filled) const {
        std::int32_t same = 0;
        filled = 0;
        for (std::size_t col = 0; col < c.cells.size(); ++col) {
            const std::int32_t column = static_cast<std::int32_t>(col);
            if (column == c.column || c.cells[col].empty()) continue;
            ++filled;
            if (book_.cellText(column, row) == c.cells[col]) ++same;
        }
        return same;
    }
    // The rows of the address of `c` that hold its mark.
    std::int64_t markedRows(const CellMark& c) {
        std::int64_t n = 0;
        for (const std::int32_t row : withAddress(c))
            if (holdsMark(c, row)) ++n;
        return n;
    }

  private:
    // Per column and width, the rows by a key of theirs.
    using Index = std::map<std::pair<std::int32_t, std::int32_t>,
                           std::map<std::string, std::vector<std::int32_t>>>;
    // The rows whose key (`keyOf`) is `key`, from the index of `part`, made
    // when first asked for.
    template <typename KeyOf>
    std::vector<std::int32_t> rowsWith(Index& indexes, std::pair<std::int32_t, std::int32_t> part,
                                       const std::string& key, const KeyOf& keyOf) {
        auto [index, added] = indexes.try_emplace(part);
        if (added)
            for (std::int32_t row = 0; row <= used_.lastRow; ++row)
                index->second[keyOf(row)].push_back(row);
        const auto it = index->second.find(key);
        return it == index->second.end() ? std::vector<std::int32_t>{} : it->second;
    }
    // The row's first `width` cells as the build reads them (data_source.h).
    std::vector<std::string> cells(std::int32_t row, std::int32_t width) const {
        std::vector<std::string> out;
        for (std::int32_t c = 0; c < width; ++c) out.push_back(book_.cellText(c, row));
        return out;
    }
    // The cells other than the mark column, each escaped and closed by a TAB.
    static std::string cellsKey(std::span<const std::string> cells, std::int32_t markColumn) {
        std::string key;
        for (std::size_t c = 0; c < cells.size(); ++c)
            key += (static_cast<std::int32_t>(c) == markColumn ? "" : escapeField(cells[c])) + "\t";
        return key;
    }
    const platform::workbook::Workbook& book_;
    const platform::workbook::UsedRange used_;
    Index cells_, digests_, addresses_;
};

// Where each mark of a journal goes in the book as it is now (the rules in
// mark_journal.h).
struct MarkPlacement {
    std::vector<CellMark> write;
    std::vector<HeldMark> held;
    std::vector<EndedMark> ended;
};

MarkPlacement placeMarks(const platform::workbook::Workbook& book,
                         const std::vector<CellMark>& marks) {
    MarkPlacement p;
    BookRows rows(book);
    // A mark in hand with its place in the journal (held marks stay in
    // journal order).
    struct Mark {
        CellMark cell;
        std::size_t at = 0;
    };
    std::set<std::pair<std::int32_t, std::int32_t>> claimed;  // (column, row) taken by a mark
    const auto isClaimed = [&](const CellMark& c, std::int32_t row) {
        return claimed.count({c.column, row}) > 0;
    };
    const auto place = [&](CellMark c, std::int32_t row) {
        c.row = row;
        claimed.emplace(c.column, row);
        p.write.push_back(std::move(c));
    };
    const auto end = [&](const Mark& m, std::string_view why) {
        p.ended.push_back(EndedMark{m.cell, std::string(why)});
    };
    std::vector<std::pair<Mark, std::string_view>> holds;  // decided once the writes are known
    const auto hold = [&](const Mark& m, std::string_view why) { holds.emplace_back(m, why); };
    // A held mark whose address has a row given the mark since it was held:
    // the person typed it in.
    const auto typedIn = [&](const CellMark& c) {
        return c.heldMarked >= 0 && rows.markedRows(c) > c.heldMarked;
    };

    // 1. The rows without the mark that have the recorded cells, for the
    // marks of the same cells together.
    std::vector<Mark> later;
    std::map<std::tuple<std::int32_t, std::int32_t, std::vector<std::string>, std::string>,
             std::vector<Mark>>
        byCells;
    std::vector<const std::vector<Mark>*> cellOrder;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const CellMark& c = marks[i];
        if (!c.byAddress()) {
            place(c, c.row);  // an earlier version's line: its row as it stands
            continue;
        }
        if (c.cells.empty() && c.digest.empty()) {
            later.push_back({c, i});
            continue;
        }
        auto [group, added] =
            byCells.try_emplace(std::make_tuple(c.column, c.toColumn, c.cells, c.digest));
        if (added) cellOrder.push_back(&group->second);
        group->second.push_back({c, i});
    }
    for (const std::vector<Mark>* group : cellOrder) {
        std::vector<Mark> marksOf = *group;
        const CellMark& first = marksOf.front().cell;
        std::vector<std::int32_t> free;
        for (const std::int32_t row : rows.withCells(first))
            if (!isClaimed(first, row) && !rows.holdsMark(first, row)) free.push_back(row);
        if (free.size() > marksOf.size()) {
            for (const Mark& m : marksOf) hold(m, kHeldCopies);
            continue;
        }
        // The recorded rows first, then the others in the order they were
        // recorded onto the rows left, in the order they stand.
        std::stable_sort(marksOf.begin(), marksOf.end(),
                         [](const Mark& a, const Mark& b) { return a.cell.row < b.cell.row; });
        std::vector<Mark> rest;
        for (const Mark& m : marksOf) {
            const auto own = std::find(free.begin(), free.end(), m.cell.row);
            if (own == free.end()) {
                rest.push_back(m);
                continue;
            }
            place(m.cell, *own);
            free.erase(own);
        }
        for (Mark& m : rest) {
            if (free.empty()) {
                later.push_back(std::move(m));
                continue;
            }
            place(m.cell, free.front());
            free.erase(free.begin());
        }
    }
    std::stable_sort(later.begin(), later.end(),
                     [](const Mark& a, const Mark& b) { return a.at < b.at; });

    for (const Mark& m : later) {
        const CellMark& c = m.cell;
        if (typedIn(c)) {
            end(m, kEndedTyped);
            continue;
        }
        // Already on a row that has its cells: the book took it before the
        // journal could go (a kill in between).
        if (!c.cells.empty() || !c.digest.empty()) {
            bool there = false;
            for (const std::int32_t row : rows.withCells(c)) {
                if (isClaimed(c, row) || !rows.holdsMark(c, row)) continue;
                claimed.emplace(c.column, row);
                there = true;
                break;
            }
            if (there) continue;
        }
        const std::vector<std::int32_t> holding = rows.withAddress(c);
        if (holding.empty()) {
            end(m, kEndedNoAddress);
            continue;
        }
        if (c.cells.empty()) {
            hold(m, kHeldUnrecorded);
            continue;
        }
        // 2. The one row of a customer on one row.
        if (c.oneRow == 1 && holding.size() == 1 && !isClaimed(c, holding.front())) {
            place(c, holding.front());
            continue;
        }
        // 3. The row without the mark that shares the most of its cells.
        std::int32_t best = 0, bestRow = -1, filled = 0;
        std::size_t withBest = 0;
        for (const std::int32_t row : holding) {
            if (isClaimed(c, row) || rows.holdsMark(c, row)) continue;
            const std::int32_t same = rows.shared(c, row, filled);
            if (same > best) {
                best = same;
                bestRow = row;
                withBest = 1;
            } else if (same == best) {
                ++withBest;
            }
        }
        if (bestRow < 0 || 2 * best <= filled) {
            end(m, kEndedGone);  // 4. the row was deleted
        } else if (withBest > 1) {
            hold(m, kHeldClosest);
        } else {
            place(c, bestRow);
        }
    }

    // A held mark records the rows of its address holding the mark once the
    // book has this placement's writes: a row given the mark after that was
    // given it by the person. Held marks keep their journal order.
    std::stable_sort(holds.begin(), holds.end(),
                     [](const auto& a, const auto& b) { return a.first.at < b.first.at; });
    for (const auto& [m, why] : holds) {
        if (typedIn(m.cell)) {
            end(m, kEndedTyped);
            continue;
        }
        CellMark c = m.cell;
        c.heldMarked = rows.markedRows(c);
        for (const CellMark& w : p.write)
            if (w.column == c.column && rows.holdsAddress(c, w.row) && !rows.holdsMark(c, w.row))
                ++c.heldMarked;
        p.held.push_back(HeldMark{std::move(c), std::string(why)});
    }
    return p;
}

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
        for (const CellMark& c : placed.write) {
            if (c.number)
                book.setCellNumber(c.column, c.row, c.value);
            else
                book.setCellText(c.column, c.row, c.text);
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

AppliedJournal applyMarkJournal(const std::string& path, const std::vector<CellMark>& more) {
    AppliedJournal applied;
    applied.path = path;
    std::string bytes;
    if (!readFileBytes(path, bytes)) {
        if (!F_FileExists(path)) return applied;
        journalFailed(path, std::strerror(errno));
    }
    Journal j;
    const bool readable = readJournal(jcode::sanitizeUtf8(bytes), j);
    if (readable && !j.rows) j.cells.insert(j.cells.end(), more.begin(), more.end());
    applied.source = j.source;
    if (readable && (!j.cells.empty() || !j.rowMarks.empty())) {
        try {
            if (j.rows) {
                writeRowMarks(j);
            } else {
                MarkPlacement placed = writeCells(j.source, j.part, j.cells);
                applied.held = std::move(placed.held);
                applied.ended = std::move(placed.ended);
            }
        } catch (const std::exception& e) {
            // Cells that never reached the journal get a second try there.
            std::string kept = " に残し";
            if (!j.rows && !more.empty()) {
                try {
                    appendDurably(path, "", cellLines(more));
                } catch (const std::exception&) {
                    kept = " に残し(" + std::to_string(more.size()) + "件の印は残せませんでした)";
                }
            }
            const ErrorInfo info = errorInfo(e);
            if (info.number == kErrBookOpen)
                throw Error(kErrBookOpen,
                            "ブック(" + j.source +
                                ")は他のプログラムで開かれているため、送信済みの印を書き込んでいません。(" +
                                info.description + ")\r\n印は " + path + kept +
                                "、ブックが閉じられた後の次の作成または送信の前に書き込みます。");
            throw Error(kErrSentMark,
                        std::string(j.rows ? "データベース(" : "ブック(") + j.source +
                            ")に送信済みの印を書き込めません。" + info.description +
                            "\r\n印は " + path + kept + "、次の作成または送信の前に書き込みます。");
        }
    }
    if (!applied.held.empty()) {
        // Only the held marks stay; the book has the others now. A journal
        // that holds just them, as they are, stays as it is.
        const std::string kept = cellHead(j.source, j.part) + cellLines(applied.heldCells());
        if (kept != bytes) replaceJournal(path, kept);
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

std::vector<std::string> AppliedJournal::heldAddresses() const {
    std::vector<std::string> out;
    for (const HeldMark& h : held) {
        const bool seen = std::any_of(out.begin(), out.end(), [&](const std::string& a) {
            return equalsNoCase(a, h.cell.address);
        });
        if (!seen) out.push_back(h.cell.address);
    }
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
    std::string line =
        "\r\n" + c.address + "(送信時の" + std::to_string(c.row + 1) + "行目): " + reason;
    std::string cells;
    for (std::size_t col = 0; col < c.cells.size(); ++col)
        if (static_cast<std::int32_t>(col) != c.column && !c.cells[col].empty())
            cells += "「" + c.cells[col] + "」";
    if (!cells.empty()) line += "(送信時の内容:" + cells + ")";
    return line;
}

}  // namespace

std::string AppliedJournal::heldText() const {
    if (held.empty()) return {};
    std::string text = "ブック(" + source + ")の" + std::to_string(held.size()) +
                       "件の送信済みの印は、書き込む行が決まらないため書き込んでいません。";
    std::vector<std::string> values;
    for (const HeldMark& h : held) {
        text += markLine(h.cell, h.reason);
        if (std::find(values.begin(), values.end(), markText(h.cell)) == values.end())
            values.push_back(markText(h.cell));
    }
    std::string marks;
    for (const std::string& v : values) marks += (marks.empty() ? "" : "、") + v;
    text += "\r\n送信した行に印(" + marks +
            ")を入力するか、その行の写しを削除してください。印を入力すると保留を終え、写しを"
            "削除すると残った行に印を書き込みます。\r\n印は " +
            path + " に残し、それまで、これらの宛先にはメールを送信しません。";
    return text;
}

std::string AppliedJournal::endedText() const {
    if (ended.empty()) return {};
    std::string text = "ブック(" + source + ")の" + std::to_string(ended.size()) +
                       "件の送信済みの印は、書き込まずに終えました。";
    bool rowsGone = false;
    for (const EndedMark& e : ended) {
        text += markLine(e.cell, e.reason);
        rowsGone = rowsGone || e.reason != kEndedTyped;
    }
    if (rowsGone) text += "\r\nこれらの行を後から加えると、新しい行としてメールを送信します。";
    return text;
}

void AppliedJournal::tell(Interaction& dialog, const std::string& title) const {
    if (!ended.empty()) dialog.notify(endedText(), title, Icon::Information);
    if (!held.empty()) dialog.notify(heldText(), title, Icon::Exclamation);
}

std::vector<std::string> recordedCells(std::span<const std::string> cells,
                                       std::int32_t markColumn) {
    std::vector<std::string> out(cells.begin(), cells.end());
    if (markColumn >= 0 && static_cast<std::size_t>(markColumn) < out.size())
        out[static_cast<std::size_t>(markColumn)].clear();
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

}  // namespace orvx::sending
