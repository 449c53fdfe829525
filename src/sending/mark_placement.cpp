#include "sending/mark_placement.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

#include "base/date_text.h"
#include "base/text.h"
#include "sending/send_folder.h"

namespace orvx::sending {

std::uint64_t cellDigest(std::string_view text) {
    // FNV-1a: the same digest in every build of both programs.
    std::uint64_t h = 14695981039346656037ull;
    for (const unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

std::string digestText(std::uint64_t digest) {
    char hex[20];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
    return hex;
}

std::uint64_t addressDigest(std::string_view address) {
    return cellDigest(asciiLower(address)) | 1;
}

std::string rowDigests(std::span<const std::uint64_t> digests) {
    static const std::uint64_t empty = cellDigest("");
    std::string out;
    for (std::size_t i = 0; i < digests.size(); ++i) {
        if (i > 0) out += ',';
        if (digests[i] != empty) out += digestText(digests[i]);
    }
    return out;
}

std::vector<std::uint64_t> readRowDigests(std::string_view field) {
    std::vector<std::uint64_t> out;
    for (std::size_t pos = 0;;) {
        const std::size_t comma = field.find(',', pos);
        const std::string part(
            field.substr(pos, comma == std::string_view::npos ? comma : comma - pos));
        out.push_back(part.empty() ? cellDigest("") : std::strtoull(part.c_str(), nullptr, 16));
        if (comma == std::string_view::npos) return out;
        pos = comma + 1;
    }
}

std::optional<NumberedValue> numberedValue(std::string_view value) {
    std::size_t digits = value.size();
    while (digits > 0 && value[digits - 1] >= '0' && value[digits - 1] <= '9') --digits;
    if (digits == value.size()) return std::nullopt;
    std::size_t first = digits;
    while (first + 1 < value.size() && value[first] == '0') ++first;
    return NumberedValue{value.substr(0, digits), value.substr(first)};
}

int compareNumbers(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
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
constexpr std::string_view kEndedMarked = "送信した行の印の列に、送信の後で入力がありました。";

// True for a line that recorded its row's identifying cells.
bool identifies(const CellMark& c) { return c.version >= kMarksIdentifyingVersion; }

// The columns of the identifying cells a line of this version or the one
// before recorded that held something then.
std::vector<std::int32_t> identifyingColumns(const CellMark& c) {
    std::vector<std::int32_t> columns;
    if (!identifies(c)) return columns;
    for (const std::int32_t col : c.identifying)
        if (static_cast<std::size_t>(col) < c.cells.size() &&
            !c.cells[static_cast<std::size_t>(col)].empty())
            columns.push_back(col);
    return columns;
}

// A column as the person finds it: its header then, else its letter.
std::string columnLabel(const CellMark& c, std::int32_t column) {
    if (c.hasTitles() && !(*c.titles)[static_cast<std::size_t>(column)].empty())
        return "「" + (*c.titles)[static_cast<std::size_t>(column)] + "」";
    std::string letters;
    for (std::int32_t n = column; n >= 0; n = n / 26 - 1)
        letters.insert(letters.begin(), static_cast<char>('A' + n % 26));
    return "「" + letters + "列」";
}

// Why a mark ends whose identifying cells no row holds (`some`: rows hold
// some of them, none more than half).
std::string endedIdentifying(const CellMark& c, const std::vector<std::int32_t>& columns,
                             bool some) {
    std::string cells;
    for (const std::int32_t col : columns)
        cells += (cells.empty() ? "" : "、") + columnLabel(c, col) + "の値「" +
                 c.cells[static_cast<std::size_t>(col)] + "」";
    const char* which = some ? "の半分を超えて" : columns.size() > 1 ? "のどれかを" : "を";
    return "この宛先に、送信時の" + cells + which +
           "持つ行がないため、送信した行は削除されたものとします。";
}

// Why a mark ends whose identifying columns are all gone from the book.
std::string endedColumnsGone(const CellMark& c) {
    std::string named;
    for (const std::int32_t col : identifyingColumns(c))
        named += (named.empty() ? "" : "、") + columnLabel(c, col);
    return "送信時の" + named + "の列がブックにないため、送信した行を決められません。";
}

// The rows of the book as the marks find them: the rows that hold an
// address or (for a line of an earlier version) a mark's cells, each index
// made when a mark first needs it, and what a row holds.
class BookRows {
  public:
    explicit BookRows(const platform::workbook::Workbook& book)
        : book_(book), used_(book.usedRange()) {}

    // The rows whose cells are as an earlier version's line recorded them (by
    // position, the mark column aside), or that have its digest.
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
    // recipients apart) in its column, from the top.
    std::vector<std::int32_t> withAddress(const CellMark& c) {
        auto [index, added] = addresses_.try_emplace(c.toColumn);
        if (added) {
            for (std::int32_t row = 0; row <= used_.lastRow; ++row) {
                const std::string a = book_.cellText(c.toColumn, row);
                if (!a.empty()) index->second.emplace_back(addressDigest(a), row);
            }
            std::sort(index->second.begin(), index->second.end());
        }
        const std::uint64_t key = addressDigest(c.address);
        std::vector<std::int32_t> out;
        for (auto it = std::lower_bound(index->second.begin(), index->second.end(),
                                        std::make_pair(key, std::int32_t{-1}));
             it != index->second.end() && it->first == key; ++it)
            if (holdsAddress(c, it->second)) out.push_back(it->second);
        return out;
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
    // The rows of the address of `c` that hold its mark.
    std::int64_t markedRows(const CellMark& c) {
        std::int64_t n = 0;
        for (const std::int32_t row : withAddress(c))
            if (holdsMark(c, row)) ++n;
        return n;
    }

    // The columns whose cells are compared for a mark, each as (its column
    // at send time, its column now): by the header, for each header that is
    // non-empty and appears once in the header row, then and now; by
    // position when the header row named no column then or shares none
    // with now. The mark column is never one of them.
    const std::vector<std::pair<std::int32_t, std::int32_t>>& compared(const CellMark& c) {
        // A line of this version also finds a column renamed since.
        const bool renames = c.version == kMarksThisVersion;
        auto [it, added] = compared_.try_emplace(std::make_tuple(
            c.column, c.cells.size(), c.hasTitles() ? c.titles.get() : nullptr, renames));
        if (!added) return it->second;
        std::vector<std::pair<std::int32_t, std::int32_t>>& out = it->second;
        const std::int32_t width = static_cast<std::int32_t>(c.cells.size());
        if (c.hasTitles()) {
            const std::vector<std::string>& titles = *c.titles;
            std::map<std::string, int> then;
            for (const std::string& t : titles)
                if (!t.empty()) ++then[t];
            const std::map<std::string, std::int32_t>& now = headersNow();
            for (std::int32_t col = 0; col < width; ++col) {
                const std::string& t = titles[static_cast<std::size_t>(col)];
                if (col == c.column || t.empty() || then[t] != 1) continue;
                const auto at = now.find(t);
                if (at != now.end()) {
                    if (at->second != c.column) out.emplace_back(col, at->second);
                    continue;
                }
                // Its header gone: a header now in its place that no column
                // had then is the same column renamed.
                if (!renames || headerCounts_.count(t)) continue;
                const auto renamed = std::find_if(now.begin(), now.end(),
                                                  [&](const auto& h) { return h.second == col; });
                if (renamed != now.end() && !then.count(renamed->first)) out.emplace_back(col, col);
            }
        }
        if (out.empty())
            for (std::int32_t col = 0; col < width; ++col)
                if (col != c.column) out.emplace_back(col, col);
        return out;
    }
    // What the mark cell of `c` in row `row` holds now.
    std::string markCell(const CellMark& c, std::int32_t row) const {
        return book_.cellText(c.column, row);
    }
    // True when the row has every compared cell of `c` as recorded.
    bool hasAll(const CellMark& c, std::int32_t row) {
        for (const auto& [then, now] : compared(c))
            if (book_.cellText(now, row) != c.cells[static_cast<std::size_t>(then)]) return false;
        return true;
    }
    // True when the row has each key cell of `c` that is compared.
    bool hasKeys(const CellMark& c, std::int32_t row) {
        for (const auto& [then, now] : compared(c))
            if (std::find(c.keys.begin(), c.keys.end(), then) != c.keys.end() &&
                book_.cellText(now, row) != c.cells[static_cast<std::size_t>(then)])
                return false;
        return true;
    }
    // How many of the identifying cells of `c` the row holds (an identifying
    // column no longer in the book is held by no row).
    std::int32_t identified(const CellMark& c, std::int32_t row) {
        std::int32_t held = 0;
        for (const auto& [then, now] : compared(c))
            if (std::find(c.identifying.begin(), c.identifying.end(), then) !=
                    c.identifying.end() &&
                !c.cells[static_cast<std::size_t>(then)].empty() &&
                book_.cellText(now, row) == c.cells[static_cast<std::size_t>(then)])
                ++held;
        return held;
    }
    // Where the column `then` of `c` at send time stands now; -1 when it is
    // not compared (gone from the book).
    std::int32_t columnNow(const CellMark& c, std::int32_t then) {
        for (const auto& [col, now] : compared(c))
            if (col == then) return now;
        return -1;
    }
    // The identifying columns of `c` (`columns`) whose column is still in
    // the book.
    std::vector<std::int32_t> stillThere(const CellMark& c,
                                         const std::vector<std::int32_t>& columns) {
        std::vector<std::int32_t> out;
        for (const auto& pair : compared(c))
            if (std::find(columns.begin(), columns.end(), pair.first) != columns.end())
                out.push_back(pair.first);
        return out;
    }
    // True when the row holds a new order in a numbered column of `c`:
    // another value than the row mailed held, with the column's text and a
    // number larger than any the column held then, or not written that way.
    // A number not larger, or a cleared cell, is the same order corrected.
    bool newOrder(const CellMark& c, std::int32_t row) {
        if (!c.numbered) return false;
        for (const NumberedColumn& n : c.numbered->columns) {
            const std::int32_t now = columnNow(c, n.column);
            if (now < 0) continue;
            const std::string cell = book_.cellText(now, row);
            if (cell.empty() || cell == c.cells.at(static_cast<std::size_t>(n.column))) continue;
            const std::optional<NumberedValue> v = numberedValue(cell);
            if (!v || v->text != n.text || compareNumbers(v->number, n.largest) > 0) return true;
        }
        return false;
    }
    // True when the row holds the value of the row mailed in one of the
    // numbered columns of `c`.
    bool numberedIn(const CellMark& c, std::int32_t row) {
        if (!c.numbered) return false;
        for (const NumberedColumn& n : c.numbered->columns) {
            const std::int32_t now = columnNow(c, n.column);
            if (now >= 0 &&
                book_.cellText(now, row) == c.cells.at(static_cast<std::size_t>(n.column)))
                return true;
        }
        return false;
    }
    // How many of the compared cells of `c` that held something the row has
    // as they were; `filled` how many there are.
    std::int32_t shared(const CellMark& c, std::int32_t row, std::int32_t& filled) {
        std::int32_t same = 0;
        filled = 0;
        for (const auto& [then, now] : compared(c)) {
            const std::string& cell = c.cells[static_cast<std::size_t>(then)];
            if (cell.empty()) continue;
            ++filled;
            if (book_.cellText(now, row) == cell) ++same;
        }
        return same;
    }
    // The digests by which a row is told from the other rows of its address:
    // each compared cell of `c` and the mark cell. Of a row now; and of a row
    // recorded at send time (rowDigests, from its columns then).
    std::vector<std::uint64_t> digestsNow(const CellMark& c, std::int32_t row) {
        std::vector<std::uint64_t> out{cellDigest(markCell(c, row))};
        for (const auto& pair : compared(c))
            out.push_back(cellDigest(book_.cellText(pair.second, row)));
        return out;
    }
    std::vector<std::uint64_t> digestsThen(const CellMark& c, const std::vector<std::uint64_t>& d) {
        const auto at = [&](std::int32_t col) {
            return static_cast<std::size_t>(col) < d.size() ? d[static_cast<std::size_t>(col)]
                                                            : cellDigest("");
        };
        std::vector<std::uint64_t> out{at(c.column)};
        for (const auto& pair : compared(c)) out.push_back(at(pair.first));
        return out;
    }

    // One digest of several: the rows alike are found by it.
    static std::uint64_t combined(const std::vector<std::uint64_t>& digests) {
        return cellDigest(std::string_view(reinterpret_cast<const char*>(digests.data()),
                                           digests.size() * sizeof(std::uint64_t)));
    }
    // The compared cells of `c` as one digest: of a row now, and as the row
    // mailed held them.
    std::uint64_t cellsNow(const CellMark& c, std::int32_t row) {
        std::vector<std::uint64_t> d;
        for (const auto& pair : compared(c))
            d.push_back(cellDigest(book_.cellText(pair.second, row)));
        return combined(d);
    }
    std::uint64_t cellsThen(const CellMark& c) {
        std::vector<std::uint64_t> d;
        for (const auto& pair : compared(c))
            d.push_back(cellDigest(c.cells[static_cast<std::size_t>(pair.first)]));
        return combined(d);
    }
    // The digest of a column's cell in a row now.
    std::uint64_t cellNow(std::int32_t column, std::int32_t row) const {
        return cellDigest(book_.cellText(column, row));
    }

  private:
    // The headers of the header row now that are non-empty and appear once,
    // with their columns.
    const std::map<std::string, std::int32_t>& headersNow() {
        if (headersRead_) return headers_;
        headersRead_ = true;
        for (std::int32_t col = 0; col <= used_.lastColumn; ++col) {
            const std::string t = book_.cellText(col, 0);
            if (t.empty()) continue;
            if (++headerCounts_[t] == 1)
                headers_[t] = col;
            else
                headers_.erase(t);
        }
        return headers_;
    }
    bool headersRead_ = false;
    std::map<std::string, std::int32_t> headers_;
    std::map<std::string, int> headerCounts_;  // every non-empty header now
    std::map<std::tuple<std::int32_t, std::size_t, const std::vector<std::string>*, bool>,
             std::vector<std::pair<std::int32_t, std::int32_t>>>
        compared_;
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
    Index cells_, digests_;
    // Per address column, the rows holding an address by its digest.
    std::map<std::int32_t, std::vector<std::pair<std::uint64_t, std::int32_t>>> addresses_;
};

// A mark in hand: its line, and its place in the journal (held marks stay in
// journal order; a placed mark is written by it).
struct Mark {
    const CellMark* cell = nullptr;
    std::size_t at = 0;
    const CellMark& c() const { return *cell; }
};

// The marks onto the rows `free` by `use`: a mark whose recorded row is one
// of them onto that row, the others in the order they were recorded onto the
// rows left, in the order they stand. Returns the marks left without a row.
template <typename Use>
std::vector<Mark> onRows(std::vector<Mark> marks, std::vector<std::int32_t> free, const Use& use) {
    std::stable_sort(marks.begin(), marks.end(),
                     [](const Mark& a, const Mark& b) { return a.c().row < b.c().row; });
    std::vector<Mark> rest, left;
    for (const Mark& m : marks) {
        const auto own = std::find(free.begin(), free.end(), m.c().row);
        if (own == free.end()) {
            rest.push_back(m);
            continue;
        }
        use(m, *own);
        free.erase(own);
    }
    for (const Mark& m : rest) {
        if (free.empty()) {
            left.push_back(m);
            continue;
        }
        use(m, free.front());
        free.erase(free.begin());
    }
    return left;
}

// One placement of a journal's marks over the book: the rows taken, the
// writes, the holds and the ends.
class Placer {
  public:
    explicit Placer(const platform::workbook::Workbook& book) : rows(book) {}

    // The lines of the versions before the key cells' (the rules in
    // mark_placement.h).
    void placeEarlierVersions(const std::vector<Mark>& marks);
    // The lines of the key cells' version and later, each by its rule.
    void placeByAddress(const std::vector<Mark>& marks);
    MarkPlacement finish(const std::vector<CellMark>& marks);

  private:
    // The rows of one address now as the marks of one send find them, made
    // once for all its marks: each row's digests with its mark cell (rule
    // a), the rows by those digests and by their cells (rule b), by the cell
    // of a column (identifying cells), and the rows of the address at send
    // time by their digests.
    using ByDigest = std::vector<std::pair<std::uint64_t, std::int32_t>>;
    struct AddressNow {
        const std::string* key = nullptr;  // in addressesNow
        std::size_t groups = 0;            // the groups that use it, until they are placed
        std::vector<std::int32_t> rows;    // from the top
        std::vector<std::uint64_t> digests;
        ByDigest byDigests, byCells, then;
        std::map<std::int32_t, ByDigest> byColumn;
    };
    // The marks of the same cells, address and mark cell, and the rows of
    // that address set aside for them (rule a): for a line of the last
    // version listed; for the later ones told by `isAside` from the rows of
    // the address then and now, so no list per mark grows with its address.
    struct Aside {
        std::set<std::int32_t> rows;         // the key cells' version's
        std::vector<std::int32_t> recorded;  // the rows of the marks then, sorted
        std::vector<std::uint64_t> own;      // the digests of those rows then
    };
    struct Group {
        std::vector<Mark> marks;
        AddressNow* now = nullptr;
        std::unique_ptr<Aside> aside;  // none: no row set aside
    };
    static std::string addressKey(const CellMark& c);
    AddressNow& addressNow(const CellMark& c);
    // Per address and send, the groups of its marks: its rows are read once
    // for them all, and let go once they are placed.
    std::map<std::string, std::size_t> groupsOfAddress;
    static std::size_t count(const ByDigest& v, std::uint64_t digest);
    static std::pair<ByDigest::const_iterator, ByDigest::const_iterator> withDigest(
        const ByDigest& v, std::uint64_t digest);
    bool isAside(const Group& g, std::int32_t row) const;
    // True when no row holds the address of the group's marks.
    bool addressGone(const CellMark& c, const Group& g) {
        return g.now ? g.now->rows.empty() : rows.withAddress(c).empty();
    }
    // The rows of the group's address not set aside nor taken.
    std::vector<std::int32_t> rowsLeft(const Mark& m, const Group& g);
    void setAside(Group& g);
    void placeGroup(Group& g, std::vector<std::pair<Mark, const Group*>>& later);
    // Lets go of what a group's rule a needed once its marks are placed.
    void done(Group& g);
    void placeOne(const Mark& m, const Group& g);
    // c, d and e for a mark whose row had identifying cells (`columns`).
    void placeIdentified(const Mark& m, const Group& g, std::vector<std::int32_t> columns);
    std::map<std::string, std::unique_ptr<AddressNow>> addressesNow;
    // The mark of `m` onto `row`, or ended there when its mark cell changed
    // since send time.
    void takeOrEnd(const Mark& m, std::int32_t row) {
        if (rows.markCell(m.c(), row) != m.c().markWas)
            endAt(m, row);
        else
            place(m, row);
    }
    // The mark ends at `row`, which the person (or the book before a kill)
    // gave a mark or a text since send time. Told, unless the row holds the
    // mark of a mark never held: the book took it then.
    void endAt(const Mark& m, std::int32_t row) {
        claimed.emplace(m.c().column, row);
        const bool held = m.c().heldMarked >= 0;
        if (rows.holdsMark(m.c(), row) && !held) return;
        p.ended.push_back(EndedMark{m.c(), std::string(held ? kEndedTyped : kEndedMarked), false});
    }
    // Of rows alike, the row whose mark cell holds what the person typed to
    // end a hold, -1 for none. For a line of identifying cells any text that no
    // row of the address held in its mark cell at send time counts, in the
    // first such row; for the key cells' version's only the mark itself, in just
    // one of them.
    std::int32_t typedInto(const CellMark& c, const std::vector<std::int32_t>& alike) {
        std::vector<std::int32_t> typed;
        for (const std::int32_t row : alike) {
            const std::string now = rows.markCell(c, row);
            if (now == c.markWas) continue;
            if (!identifies(c)) {
                if (rows.holdsMark(c, row)) typed.push_back(row);
                continue;
            }
            if (!now.empty() && !heldThen(c, now)) return row;
        }
        return typed.size() == 1 ? typed.front() : -1;
    }
    // True when a row of the address of `c` held `text` in its mark cell at
    // send time.
    static bool heldThen(const CellMark& c, const std::string& text) {
        if (text == c.markWas) return true;
        if (!c.rowsThen) return false;
        const std::uint64_t digest = cellDigest(text);
        for (const auto& [then, digests] : c.rowsThen->rows) {
            const std::vector<std::uint64_t> d = readRowDigests(digests);
            if (static_cast<std::size_t>(c.column) < d.size() &&
                d[static_cast<std::size_t>(c.column)] == digest)
                return true;
        }
        return false;
    }
    bool isClaimed(const CellMark& c, std::int32_t row) const {
        return claimed.count({c.column, row}) > 0;
    }
    void place(const Mark& m, std::int32_t row) {
        claimed.emplace(m.c().column, row);
        p.write.push_back(PlacedMark{m.at, row});
    }
    void end(const Mark& m, std::string_view why) {
        p.ended.push_back(EndedMark{m.c(), std::string(why), why != kEndedTyped});
    }
    void hold(const Mark& m, std::string_view why) { holds.emplace_back(m, why); }
    // A held mark of a version before the key cells' whose address has a row
    // given the mark since it was held: the person typed it in.
    bool typedIn(const CellMark& c) {
        return c.version < kMarksKeyCellsVersion && c.heldMarked >= 0 &&
               rows.markedRows(c) > c.heldMarked;
    }

    BookRows rows;
    MarkPlacement p;
    std::set<std::pair<std::int32_t, std::int32_t>> claimed;  // (column, row) taken by a mark
    std::vector<std::pair<Mark, std::string_view>> holds;     // decided once the writes are known
};

void Placer::placeEarlierVersions(const std::vector<Mark>& marks) {
    // 1. The rows without the mark that have the recorded cells, for the
    // marks of the same cells together.
    std::vector<Mark> later;
    std::map<std::tuple<std::int32_t, std::int32_t, std::vector<std::string>, std::string>,
             std::vector<Mark>>
        byCells;
    std::vector<const std::vector<Mark>*> cellOrder;
    for (const Mark& m : marks) {
        const CellMark& c = m.c();
        if (!c.byAddress()) {
            place(m, c.row);  // an earlier version's line: its row as it stands
            continue;
        }
        if (c.cells.empty() && c.digest.empty()) {
            later.push_back(m);
            continue;
        }
        auto [group, added] =
            byCells.try_emplace(std::make_tuple(c.column, c.toColumn, c.cells, c.digest));
        if (added) cellOrder.push_back(&group->second);
        group->second.push_back(m);
    }
    for (const std::vector<Mark>* group : cellOrder) {
        const CellMark& first = group->front().c();
        std::vector<std::int32_t> free;
        for (const std::int32_t row : rows.withCells(first))
            if (!isClaimed(first, row) && !rows.holdsMark(first, row)) free.push_back(row);
        if (free.size() > group->size()) {
            for (const Mark& m : *group) hold(m, kHeldCopies);
            continue;
        }
        for (const Mark& m :
             onRows(*group, free, [&](const Mark&m, std::int32_t row) { place(m, row); }))
            later.push_back(m);
    }
    std::stable_sort(later.begin(), later.end(),
                     [](const Mark& a, const Mark& b) { return a.at < b.at; });

    for (const Mark& m : later) {
        const CellMark& c = m.c();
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
            place(m, holding.front());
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
            place(m, bestRow);
        }
    }
}

std::string Placer::addressKey(const CellMark& c) {
    // The header row by its place in memory: the marks of a journal share it.
    return std::to_string(c.toColumn) + "\t" + asciiLower(c.address) + "\t" +
           std::to_string(c.column) + "\t" + std::to_string(c.cells.size()) + "\t" +
           std::to_string(
               reinterpret_cast<std::uintptr_t>(c.hasTitles() ? c.titles.get() : nullptr)) +
           "\t" + c.rowsThen->id;
}

Placer::AddressNow& Placer::addressNow(const CellMark& c) {
    auto [it, added] = addressesNow.try_emplace(addressKey(c));
    if (!added) return *it->second;
    it->second = std::make_unique<AddressNow>();
    AddressNow& a = *it->second;
    a.key = &it->first;
    a.groups = groupsOfAddress[it->first];
    a.rows = rows.withAddress(c);
    for (const std::int32_t row : a.rows) {
        a.digests.push_back(BookRows::combined(rows.digestsNow(c, row)));
        a.byDigests.emplace_back(a.digests.back(), row);
        a.byCells.emplace_back(rows.cellsNow(c, row), row);
    }
    for (const auto& [row, digests] : c.rowsThen->rows)
        a.then.emplace_back(BookRows::combined(rows.digestsThen(c, readRowDigests(digests))), row);
    std::sort(a.byDigests.begin(), a.byDigests.end());
    std::sort(a.byCells.begin(), a.byCells.end());
    std::sort(a.then.begin(), a.then.end());
    return a;
}

std::pair<Placer::ByDigest::const_iterator, Placer::ByDigest::const_iterator> Placer::withDigest(
    const ByDigest& v, std::uint64_t digest) {
    return {std::lower_bound(v.begin(), v.end(), std::make_pair(digest, INT32_MIN)),
            std::upper_bound(v.begin(), v.end(), std::make_pair(digest, INT32_MAX))};
}

std::size_t Placer::count(const ByDigest& v, std::uint64_t digest) {
    const auto [from, to] = withDigest(v, digest);
    return static_cast<std::size_t>(to - from);
}

bool Placer::isAside(const Group& g, std::int32_t row) const {
    if (!g.aside) return false;
    if (!g.now) return g.aside->rows.count(row) > 0;
    const AddressNow& a = *g.now;
    const Aside& s = *g.aside;
    const auto at = std::lower_bound(a.rows.begin(), a.rows.end(), row);
    if (at == a.rows.end() || *at != row) return false;
    const std::uint64_t digest = a.digests[static_cast<std::size_t>(at - a.rows.begin())];
    // Each row then other than the group's own sets aside one row now with
    // its digests: those rows in the order they stand, the recorded rows
    // last.
    const std::size_t others = count(a.then, digest) - static_cast<std::size_t>(std::count(
                                                           s.own.begin(), s.own.end(), digest));
    if (others == 0) return false;
    const auto recorded = [&](std::int32_t r) {
        return std::binary_search(s.recorded.begin(), s.recorded.end(), r);
    };
    const bool mine = recorded(row);
    std::size_t before = 0, notRecorded = 0;
    const auto [from, to] = withDigest(a.byDigests, digest);
    for (auto it = from; it != to; ++it) {
        const bool itsRecorded = recorded(it->second);
        if (!itsRecorded) ++notRecorded;
        if (it->second < row && itsRecorded == mine) ++before;
    }
    return (mine ? notRecorded + before : before) < others;
}

std::vector<std::int32_t> Placer::rowsLeft(const Mark& m, const Group& g) {
    std::vector<std::int32_t> left;
    for (const std::int32_t row : g.now ? g.now->rows : rows.withAddress(m.c()))
        if (!isAside(g, row) && !isClaimed(m.c(), row)) left.push_back(row);
    return left;
}

void Placer::setAside(Group& g) {
    const CellMark& first = g.marks.front().c();
    if (identifies(first)) {
        // The rows then other than the marks' own: the rows of the address
        // and send but those of the group's marks.
        if (!first.rowsThen) return;
        g.now = &addressNow(first);
        g.aside = std::make_unique<Aside>();
        for (const Mark& m : g.marks) {
            g.aside->recorded.push_back(m.c().row);
            if (!m.c().rowsThen || m.c().rowsThen->id != first.rowsThen->id) continue;
            const auto& then = first.rowsThen->rows;
            const auto at =
                std::lower_bound(then.begin(), then.end(), m.c().row,
                                 [](const auto& r, std::int32_t row) { return r.first < row; });
            if (at != then.end() && at->first == m.c().row)
                g.aside->own.push_back(
                    BookRows::combined(rows.digestsThen(first, readRowDigests(at->second))));
        }
        std::sort(g.aside->recorded.begin(), g.aside->recorded.end());
        return;
    }
    // The key cells' version's lines list the others of each mailed row; the
    // other marks of the group were recorded among each other's rows.
    std::vector<std::uint64_t> ownCells;
    for (std::size_t col = 0; col < first.cells.size(); ++col)
        ownCells.push_back(cellDigest(
            static_cast<std::int32_t>(col) == first.column ? first.markWas : first.cells[col]));
    const std::string ownDigests = rowDigests(ownCells);
    std::vector<std::string> others = first.others;
    for (std::size_t n = 1; n < g.marks.size(); ++n) {
        const auto twin = std::find(others.begin(), others.end(), ownDigests);
        if (twin != others.end()) others.erase(twin);
    }
    std::set<std::int32_t> recorded;
    for (const Mark& m : g.marks) recorded.insert(m.c().row);
    // The rows of the address now by their digests, the recorded rows last.
    std::map<std::vector<std::uint64_t>, std::vector<std::int32_t>> byDigests;
    const std::vector<std::int32_t> holding = rows.withAddress(first);
    for (const std::int32_t row : holding)
        if (!recorded.count(row)) byDigests[rows.digestsNow(first, row)].push_back(row);
    for (const std::int32_t row : recorded)
        if (std::binary_search(holding.begin(), holding.end(), row))
            byDigests[rows.digestsNow(first, row)].push_back(row);
    g.aside = std::make_unique<Aside>();
    for (const std::string& other : others) {
        const auto alike = byDigests.find(rows.digestsThen(first, readRowDigests(other)));
        if (alike == byDigests.end() || alike->second.empty()) continue;
        g.aside->rows.insert(alike->second.front());
        alike->second.erase(alike->second.begin());
    }
}

void Placer::placeGroup(Group& g, std::vector<std::pair<Mark, const Group*>>& later) {
    const CellMark& first = g.marks.front().c();
    setAside(g);
    if (addressGone(first, g)) {
        for (const Mark& m : g.marks) end(m, kEndedNoAddress);
        done(g);
        return;
    }
    // The rows of the address that may have every recorded cell.
    std::vector<std::int32_t> holding;
    if (g.now) {
        const auto [from, to] = withDigest(g.now->byCells, rows.cellsThen(first));
        for (auto it = from; it != to; ++it) holding.push_back(it->second);
    } else {
        holding = rows.withAddress(first);
    }
    std::vector<std::int32_t> changed, same;
    for (const std::int32_t row : holding) {
        if (isAside(g, row) || isClaimed(first, row) || !rows.hasAll(first, row)) continue;
        (rows.markCell(first, row) != first.markWas ? changed : same).push_back(row);
    }
    // A row whose mark cell changed since send time is the mailed row.
    std::vector<Mark> marks =
        onRows(g.marks, changed, [&](const Mark& m, std::int32_t row) { endAt(m, row); });
    if (same.size() > marks.size()) {
        for (const Mark& m : marks) hold(m, kHeldCopies);
        marks.clear();
    }
    marks = onRows(marks, same, [&](const Mark& m, std::int32_t row) { place(m, row); });
    for (const Mark& m : marks) later.emplace_back(m, &g);
    if (marks.empty()) done(g);
}

void Placer::done(Group& g) {
    // Nothing more is asked of what the group's rows were: its marks went
    // by rule b.
    g.aside.reset();
    if (g.now && --g.now->groups == 0) {
        const std::string key = *g.now->key;
        groupsOfAddress.erase(key);
        addressesNow.erase(key);
    }
    g.now = nullptr;
}

void Placer::placeIdentified(const Mark& m, const Group& g, std::vector<std::int32_t> columns) {
    const CellMark& c = m.c();
    const bool amended = c.version == kMarksThisVersion;
    // A line of this version asks only the identifying columns still in the
    // book; with none left the row cannot be told.
    if (amended) {
        columns = rows.stillThere(c, columns);
        if (columns.empty()) {
            end(m, endedColumnsGone(c));
            return;
        }
    }
    const std::int32_t wanted = static_cast<std::int32_t>(columns.size());
    // The rows left that may hold some of them: of an address of many rows
    // those holding one of them, found by its column.
    std::vector<std::int32_t> left;
    if (g.now) {
        for (const auto& [then, now] : rows.compared(c)) {
            if (std::find(columns.begin(), columns.end(), then) == columns.end()) continue;
            auto [index, added] = g.now->byColumn.try_emplace(now);
            if (added) {
                for (const std::int32_t row : g.now->rows)
                    index->second.emplace_back(rows.cellNow(now, row), row);
                std::sort(index->second.begin(), index->second.end());
            }
            const auto [from, to] =
                withDigest(index->second, cellDigest(c.cells[static_cast<std::size_t>(then)]));
            for (auto it = from; it != to; ++it)
                if (!isAside(g, it->second) && !isClaimed(c, it->second))
                    left.push_back(it->second);
        }
        std::sort(left.begin(), left.end());
        left.erase(std::unique(left.begin(), left.end()), left.end());
    } else {
        left = rowsLeft(m, g);
    }
    // c. Of the rows holding some of them, those ranking first. A new order
    // in a numbered column (a re-order) is never the row.
    std::pair<std::int32_t, std::int32_t> best{0, 0};
    std::vector<std::int32_t> first;
    std::int32_t filled = 0;
    bool someHeld = false;
    std::vector<std::int32_t> candidates;
    for (const std::int32_t row : left) {
        const std::int32_t held = rows.identified(c, row);
        someHeld = someHeld || held > 0;
        if (amended && rows.newOrder(c, row)) continue;
        candidates.push_back(row);
        if (held == 0) continue;
        const std::pair<std::int32_t, std::int32_t> rank{held, rows.shared(c, row, filled)};
        if (rank > best) {
            best = rank;
            first.assign(1, row);
        } else if (rank == best) {
            first.push_back(row);
        }
    }
    // Where the row was its address's only row, one identifying cell held
    // (a name, an amount) tells it only beside more than half of its cells;
    // an order number held, in a column whose re-orders are told above, is
    // the order.
    const bool guarded = amended && c.oneRow == 1 && best.first == 1 && 2 * best.second <= filled &&
                         !rows.numberedIn(c, first.front());
    if (2 * best.first > wanted && !guarded) {
        if (first.size() == 1) {
            takeOrEnd(m, first.front());
        } else if (const std::int32_t typed = typedInto(c, first); typed >= 0) {
            endAt(m, typed);
        } else {
            hold(m, kHeldClosest);
        }
        return;
    }
    // d. The one row left of an address that was on one row.
    if (c.oneRow == 1 && candidates.size() == 1 && rows.identified(c, candidates.front()) > 0 &&
        2 * rows.shared(c, candidates.front(), filled) > filled) {
        takeOrEnd(m, candidates.front());
        return;
    }
    // e. The row was deleted (or its order corrected past telling).
    end(m, guarded ? std::string(kEndedGone) : endedIdentifying(c, columns, someHeld));
}

void Placer::placeOne(const Mark& m, const Group& g) {
    const CellMark& c = m.c();
    if (const std::vector<std::int32_t> columns = identifyingColumns(c); !columns.empty()) {
        placeIdentified(m, g, columns);
        return;
    }
    const std::vector<std::int32_t> left = rowsLeft(m, g);
    std::int32_t filled = 0;
    // f. The one row left of an address that was on one row.
    if (c.oneRow == 1 && left.size() == 1) {
        const std::int32_t same = rows.shared(c, left.front(), filled);
        if (2 * same > filled) {
            takeOrEnd(m, left.front());
            return;
        }
    }
    // g. The row with its key cells that shares the most of its cells.
    std::int32_t best = 0;
    std::vector<std::int32_t> withBest;
    for (const std::int32_t row : left) {
        if (!rows.hasKeys(c, row)) continue;
        const std::int32_t same = rows.shared(c, row, filled);
        if (same > best) {
            best = same;
            withBest.assign(1, row);
        } else if (same == best && same > 0) {
            withBest.push_back(row);
        }
    }
    if (withBest.empty() || 2 * best <= filled) {
        end(m, kEndedGone);  // the row was deleted
    } else if (withBest.size() == 1) {
        takeOrEnd(m, withBest.front());
    } else if (const std::int32_t typed = typedInto(c, withBest); typed >= 0) {
        endAt(m, typed);
    } else {
        hold(m, kHeldClosest);
    }
}

void Placer::placeByAddress(const std::vector<Mark>& marks) {
    // b. first for every group, so the rows that have all of a mark's cells
    // are taken before any mark goes by fewer. A group's marks share their
    // line's version, cells, header row, address and mark cell.
    // The groups by a digest of what they share; marks that only share the
    // digest are groups of their own.
    std::unordered_map<std::uint64_t, std::size_t> index;  // the first group of a digest
    std::vector<std::size_t> nextAlike;                    // per group: the next of its digest
    std::map<const std::vector<std::string>*, std::string> titleKeys;
    const auto same = [](const CellMark& a, const CellMark& b) {
        return a.version == b.version && a.column == b.column && a.toColumn == b.toColumn &&
               equalsNoCase(a.address, b.address) && a.markWas == b.markWas && a.cells == b.cells &&
               a.hasTitles() == b.hasTitles() && (!a.hasTitles() || *a.titles == *b.titles);
    };
    std::vector<Group> groups;
    for (const Mark& m : marks) {
        const CellMark& c = m.c();
        std::string key = std::to_string(c.version) + "\t" + std::to_string(c.column) + "\t" +
                          std::to_string(c.toColumn) + "\t" + asciiLower(c.address) + "\t" +
                          escapeField(c.markWas);
        if (c.hasTitles()) {
            auto [title, added] = titleKeys.try_emplace(c.titles.get());
            if (added) title->second = fieldsLine("", *c.titles);
            key += title->second;
        }
        key += fieldsLine("\t", c.cells);
        const auto [first, added] = index.try_emplace(cellDigest(key), groups.size());
        std::size_t at = first->second;
        if (!added) {
            while (!same(groups[at].marks.front().c(), c) && nextAlike[at] != 0) at = nextAlike[at];
            if (!same(groups[at].marks.front().c(), c)) at = nextAlike[at] = groups.size();
        }
        if (at == groups.size()) {
            groups.emplace_back();
            nextAlike.push_back(0);
        }
        groups[at].marks.push_back(m);
    }
    for (const Group& g : groups) {
        const CellMark& c = g.marks.front().c();
        if (identifies(c) && c.rowsThen) ++groupsOfAddress[addressKey(c)];
    }
    std::vector<std::pair<Mark, const Group*>> later;
    for (Group& g : groups) placeGroup(g, later);
    std::stable_sort(later.begin(), later.end(),
                     [](const auto& a, const auto& b) { return a.first.at < b.first.at; });
    for (const auto& [m, g] : later) {
        if (addressGone(m.c(), *g))
            end(m, kEndedNoAddress);
        else
            placeOne(m, *g);
    }
}

MarkPlacement Placer::finish(const std::vector<CellMark>& marks) {
    // A held mark of a version before the key cells' records the rows of its
    // address holding the mark once the book has this placement's writes: a
    // row given the mark after that was given it by the person. Held marks
    // keep their journal order.
    std::stable_sort(holds.begin(), holds.end(),
                     [](const auto& a, const auto& b) { return a.first.at < b.first.at; });
    for (const auto& [m, why] : holds) {
        if (typedIn(m.c())) {
            end(m, kEndedTyped);
            continue;
        }
        CellMark c = m.c();
        if (c.version >= kMarksKeyCellsVersion) {
            c.heldMarked = 1;
        } else {
            c.heldMarked = rows.markedRows(c);
            for (const PlacedMark& w : p.write)
                if (marks[w.mark].column == c.column && rows.holdsAddress(c, w.row) &&
                    !rows.holdsMark(c, w.row))
                    ++c.heldMarked;
        }
        p.held.push_back(HeldMark{std::move(c), std::string(why)});
    }
    return std::move(p);
}

}  // namespace

MarkPlacement placeMarks(const platform::workbook::Workbook& book,
                         const std::vector<CellMark>& marks) {
    Placer placer(book);
    std::vector<Mark> earlier, byAddress;
    for (std::size_t i = 0; i < marks.size(); ++i)
        (marks[i].version >= kMarksKeyCellsVersion ? byAddress : earlier).push_back({&marks[i], i});
    placer.placeEarlierVersions(earlier);
    placer.placeByAddress(byAddress);
    return placer.finish(marks);
}

}  // namespace orvx::sending
