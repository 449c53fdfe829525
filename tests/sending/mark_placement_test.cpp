// Where a waiting or held mark goes once the list changed, by what the send
// recorded of the book: one table of list shapes and what the person did
// while the marks waited (or were held), each placed once, or twice with the
// person's edits in between. The outcomes that no cell can tell apart are in
// the table as they come out.
#include "sending/mark_placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "base/text.h"
#include "fixture.h"
#include "platform/workbook/workbook.h"
#include "sending/mark_journal.h"
#include "sending/mark_placer.h"

namespace orvx::sending {
namespace {

using test::Table;

// The address of a row of a table: column 0, case ignored.
std::string addressOf(const std::vector<std::string>& row) { return asciiLower(row.at(0)); }

// The columns of `before` whose cells no other row holds (`row` aside), and
// the columns that identify its rows (no value held by two rows, at most one
// row in twenty empty, not numbering the rows), the address and mark
// columns aside.
std::vector<std::int32_t> keyColumns(const Table& before, std::size_t row,
                                     std::int32_t markColumn) {
    const std::vector<std::string>& r = before.at(row);
    std::vector<std::int32_t> keys;
    for (std::size_t c = 0; c < r.size(); ++c) {
        if (static_cast<std::int32_t>(c) == markColumn || r[c].empty()) continue;
        bool unique = true;
        for (std::size_t o = 1; o < before.size(); ++o)
            unique = unique && (o == row || before[o].at(c) != r[c]);
        if (unique) keys.push_back(static_cast<std::int32_t>(c));
    }
    return keys;
}
std::vector<std::int32_t> identifyingColumns(const Table& before, std::size_t row,
                                             std::int32_t markColumn) {
    std::vector<std::int32_t> out;
    for (std::size_t c = 1; c < before.at(row).size(); ++c) {
        if (static_cast<std::int32_t>(c) == markColumn || before[row][c].empty()) continue;
        std::set<std::string> seen;
        std::size_t rows = 0, empty = 0, counted = 0;
        bool unique = true, counting = true;
        for (std::size_t o = 1; o < before.size(); ++o) {
            const std::string& cell = before[o].at(c);
            ++rows;
            if (cell.empty()) {
                ++empty;
                continue;
            }
            unique = unique && seen.insert(cell).second;
            counting = counting && cell == std::to_string(o);
            ++counted;
        }
        const bool numbering = counting && counted >= 2;
        if (unique && empty * 4 <= rows && !numbering) out.push_back(static_cast<std::int32_t>(c));
    }
    return out;
}

// A cell's digits made half-width: full-width digits are digits too.
std::string halfWidthDigits(const std::string& cell) {
    std::string out;
    for (std::size_t at = 0; at < cell.size(); ++at) {
        const auto byte = [&](std::size_t n) { return static_cast<unsigned char>(cell[n]); };
        if (at + 2 < cell.size() && byte(at) == 0xEF && byte(at + 1) == 0xBC &&
            byte(at + 2) >= 0x90 && byte(at + 2) <= 0x99) {
            out += static_cast<char>('0' + (byte(at + 2) - 0x90));
            at += 2;
        } else {
            out += cell[at];
        }
    }
    return out;
}

// The year of the send: the local year when the table runs, as the build
// takes it from the clock.
int sendYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// A date or date-time as the table's lists write them, with its year
// (2026/12/16 10:36, 2026-12-16, 2026年12月16日 10時36分) or without it
// (12/16 10:36, 12月16日 10:36, 12/16: a date of the send's year), as
// "YYYY-MM-DD HH:MM:SS"; std::nullopt for any other text.
std::optional<std::string> dateTimeOf(const std::string& cell) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, used = 0;
    for (const char* form : {"%4d/%d/%d%n", "%4d-%d-%d%n", "%4d年%d月%d日%n"}) {
        used = 0;
        if (std::sscanf(cell.c_str(), form, &y, &mo, &d, &used) == 3 && used > 0) break;
    }
    if (used == 0) {
        y = sendYear();
        for (const char* form : {"%2d/%2d%n", "%2d月%2d日%n"}) {
            used = 0;
            if (std::sscanf(cell.c_str(), form, &mo, &d, &used) == 2 && used > 0) break;
        }
    }
    if (used == 0 || mo < 1 || mo > 12 || d < 1 || d > 31) return std::nullopt;
    std::string rest = cell.substr(static_cast<std::size_t>(used));
    int more = 0;
    if (!rest.empty() && std::sscanf(rest.c_str(), " %d:%d%n", &h, &mi, &more) != 2 &&
        std::sscanf(rest.c_str(), " %d時%d分%n", &h, &mi, &more) != 2)
        return std::nullopt;
    if (!rest.empty() && static_cast<std::size_t>(more) != rest.size()) return std::nullopt;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, sec);
    return std::string(text);
}

// True when the column `c` of `before` holds order numbers as the build
// records them: its non-empty values at least two and all different, each
// one same text (or none) followed by 1 to 15 digits that end it (full-width
// digits are digits too); without a text, the largest less the smallest
// under 100 times the rows; and not each its row's place. A cell left empty
// (a phone order) does not keep it from being one. Whether the header names
// the customer, her contact or the item is the placement's to ask.
bool holdsOrderNumbers(const Table& before, std::size_t c) {
    std::set<std::string> seen;
    std::string text;
    long double low = 0, high = 0;
    std::size_t counted = 0;
    bool counting = true;
    for (std::size_t r = 1; r < before.size(); ++r) {
        const std::string& raw = before[r].at(c);
        if (raw.empty()) continue;
        if (!seen.insert(raw).second) return false;
        const std::string cell = halfWidthDigits(raw);
        std::size_t digits = cell.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(cell[digits - 1]))) --digits;
        const std::size_t length = cell.size() - digits;
        if (length < 1 || length > 15) return false;
        if (counted > 0 && cell.substr(0, digits) != text) return false;
        text = cell.substr(0, digits);
        const long double value = std::stold(cell.substr(digits));
        low = counted > 0 ? std::min(low, value) : value;
        high = counted > 0 ? std::max(high, value) : value;
        counting = counting && raw == std::to_string(r);
        ++counted;
    }
    return counted >= 2 && !counting &&
           (!text.empty() || high - low < 100.0L * static_cast<long double>(before.size() - 1));
}

// What the build records of the sheet's other columns (the last field of
// its "@numbers5" line): the columns numbering the rows (1, 2, 3, ... from
// the first row), those every row `mailed` held alike (two or more
// mailed), the customer's columns (the same on all the rows of each address
// on rows not all alike), the identifying columns of dates with the latest,
// the columns of order numbers and of order times (the identifying columns
// of dates), the year of the send, the last row and a digest of the cells.
std::string sheetField(const Table& before, std::int32_t markColumn,
                       const std::vector<std::size_t>& mailed,
                       const std::set<std::int32_t>& identifying) {
    const std::size_t width = before.at(0).size();
    const auto other = [&](std::size_t c) {
        return c != 0 && static_cast<std::int32_t>(c) != markColumn;
    };
    const auto join = [](const std::vector<std::size_t>& columns) {
        std::string out;
        for (const std::size_t c : columns) out += (out.empty() ? "" : ",") + std::to_string(c);
        return out;
    };
    std::vector<std::size_t> numbers, alike, customer, orders, times;
    std::string dates, cells;
    std::map<std::string, std::vector<std::size_t>> byAddress;
    for (std::size_t r = 1; r < before.size(); ++r) byAddress[addressOf(before[r])].push_back(r);
    std::vector<bool> same(width, true);
    bool any = false;
    for (const auto& [address, rows] : byAddress) {
        bool allAlike = true;
        for (const std::size_t r : rows)
            for (std::size_t c = 0; c < width; ++c)
                allAlike = allAlike && (static_cast<std::int32_t>(c) == markColumn ||
                                        before[r][c] == before[rows[0]][c]);
        if (rows.size() < 2 || allAlike) continue;
        any = true;
        for (const std::size_t r : rows)
            for (std::size_t c = 0; c < width; ++c)
                same[c] = same[c] && before[r][c] == before[rows[0]][c];
    }
    for (std::size_t c = 0; c < width; ++c) {
        if (!other(c)) continue;
        bool counting = true, held = mailed.size() >= 2, allDates = true;
        std::size_t counted = 0;
        std::string latest;
        for (std::size_t r = 1; r < before.size(); ++r) {
            const std::string& cell = before[r][c];
            if (cell.empty()) continue;
            counting = counting && cell == std::to_string(r);
            ++counted;
            const std::optional<std::string> d = dateTimeOf(cell);
            allDates = allDates && d;
            if (d && *d > latest) latest = *d;
        }
        for (const std::size_t r : mailed) held = held && before[r][c] == before[mailed[0]][c];
        if (counting && counted >= 2) numbers.push_back(c);
        if (held) alike.push_back(c);
        if (any && same[c]) customer.push_back(c);
        if (identifying.count(static_cast<std::int32_t>(c)) && allDates && !latest.empty()) {
            dates += ";D" + std::to_string(c) + "=" + latest;
            times.push_back(c);
        }
        if (holdsOrderNumbers(before, c)) orders.push_back(c);
    }
    for (const std::vector<std::string>& r : before) cells += fieldsLine("\t", r);
    return "sheet:R" + join(numbers) + ";A" + join(alike) + ";C" + join(customer) + dates + ";O" +
           join(orders) + ";T" + join(times) + ";Y" + std::to_string(sendYear()) + ";L" +
           std::to_string(before.size() - 1) + ";S" + digestText(cellDigest(cells));
}

// The identifying columns of `before` whose values all end in digits after
// one same text, with that text and the largest number: the fields of an
// "@numbers" line; for this version's "@numbers5" also "1" where the
// column's numbers lie far apart (no text, the largest less the smallest at
// least 100 times the rows) and "1" where the rows `mailed` all leave it
// empty.
std::string numberedFields(const Table& before, std::int32_t markColumn, int version,
                           const std::vector<std::size_t>& mailed, bool sheet) {
    std::string out;
    std::set<std::int32_t> identifying;
    for (std::size_t row = 1; row < before.size(); ++row)
        for (const std::int32_t c : identifyingColumns(before, row, markColumn))
            identifying.insert(c);
    for (const std::int32_t c : identifying) {
        std::string text, largest;
        long double low = 0, high = 0;
        bool all = true, any = false;
        for (std::size_t o = 1; o < before.size() && all; ++o) {
            const std::string cell =
                version >= 5 ? halfWidthDigits(before[o].at(static_cast<std::size_t>(c)))
                             : before[o].at(static_cast<std::size_t>(c));
            if (cell.empty()) continue;
            std::size_t digits = cell.size();
            while (digits > 0 && std::isdigit(static_cast<unsigned char>(cell[digits - 1])))
                --digits;
            std::string number = cell.substr(digits);
            number.erase(0, std::min(number.find_first_not_of('0'), number.size() - 1));
            all = !number.empty() && (!any || cell.substr(0, digits) == text);
            if (!all) break;
            const long double value = std::stold(number);
            if (!any) text = cell.substr(0, digits);
            if (!any || number.size() > largest.size() ||
                (number.size() == largest.size() && number > largest))
                largest = number;
            low = any ? std::min(low, value) : value;
            high = any ? std::max(high, value) : value;
            any = true;
        }
        if (!all || !any) continue;
        out += "\t" + std::to_string(c) + "\t" + text + "\t" + largest;
        if (version < 5) continue;
        bool empty = true;
        for (const std::size_t row : mailed)
            empty = empty && before.at(row).at(static_cast<std::size_t>(c)).empty();
        const bool far = text.empty() && high - low >= 100.0L * (before.size() - 1);
        out += std::string("\t") + (far ? "1" : "0") + "\t" + (empty ? "1" : "0");
    }
    if (version >= 5 && sheet) out += "\t" + sheetField(before, markColumn, mailed, identifying);
    return out;
}

// The version of the lines the table's sends write.
constexpr int kLineVersion = 5;

// The journal lines of the mailed row `row` of `before` (row 0 the header
// row) as a send of the version `version` records them: the mark `mark`
// ("T" or "D", TAB, the value) into column `markColumn`, the address in
// column 0, the shared lines of the header row, of the address's rows and
// of the numbered columns first (the version 3 recorded none), the send
// having mailed the rows `mailed` (none: `row` alone); with `sheet` false as
// a build before the sheet's other columns were recorded wrote them, and
// with `held` as a placement that held the mark rewrote it (one mark held).
std::string line(const Table& before, std::size_t row, std::int32_t markColumn,
                 const std::string& mark, int version = kLineVersion,
                 std::vector<std::size_t> mailed = {}, bool sheet = true, bool held = false) {
    if (mailed.empty()) mailed = {row};
    const std::vector<std::string>& r = before.at(row);
    std::string rows = "@rows\tr" + addressOf(r);
    int rowsOfAddress = 0;
    for (std::size_t o = 1; o < before.size(); ++o) {
        if (addressOf(before[o]) != addressOf(r)) continue;
        ++rowsOfAddress;
        rows += "\t" + std::to_string(o) + ":" + test::digestsOf(before[o]);
    }
    const std::vector<std::int32_t> identifying = identifyingColumns(before, row, markColumn);
    const std::vector<std::int32_t> keys =
        identifying.empty() ? keyColumns(before, row, markColumn) : std::vector<std::int32_t>{};
    const bool numbers = version >= 4;
    const std::string numbered =
        numbers ? numberedFields(before, markColumn, version, mailed, sheet) : "";
    // One numbers line per send: named by what it holds.
    const std::string numbersId = "n" + std::to_string(cellDigest(numbered) % 100000);
    std::string out = "@titles\tt";
    for (const std::string& t : before.at(0)) out += "\t" + t;
    out += "\n" + rows + "\n";
    if (!numbered.empty())
        out += (version >= 5 ? "@numbers5\t" : "@numbers\t") + numbersId + numbered + "\n";
    out += std::to_string(markColumn) + "\t" + std::to_string(row) + "\t" + mark + "\t0\t" +
           r.at(0) + "\tv" + std::to_string(version) + "\t" + (rowsOfAddress == 1 ? "1" : "0") +
           "\t" + (held ? "1" : "") + "\t" + r.at(static_cast<std::size_t>(markColumn)) + "\t" +
           keyColumnsField(identifying) + "\t" + keyColumnsField(keys) + "\tt\t" +
           (rowsOfAddress == 1 ? "" : "r" + addressOf(r)) + "\t" +
           (numbers ? (numbered.empty() ? "" : numbersId) + std::string("\t") : "") +
           std::to_string(r.size());
    for (std::size_t c = 0; c < r.size(); ++c)
        out +=
            "\t" + (static_cast<std::int32_t>(c) == markColumn ? std::string() : escapeField(r[c]));
    return out;
}

// The line a send of the key cells' version wrote: its key cells, and the other
// rows of its address listed on it.
std::string lastVersionLine(const Table& before, std::size_t row, std::int32_t markColumn,
                            const std::string& mark) {
    const std::vector<std::string>& r = before.at(row);
    const std::size_t width = r.size();
    std::string others;
    int rowsOfAddress = 0;
    for (std::size_t o = 1; o < before.size(); ++o) {
        if (addressOf(before[o]) != addressOf(r)) continue;
        ++rowsOfAddress;
        if (o != row) others += "\t" + test::digestsOf(before[o]);
    }
    std::string out = std::to_string(markColumn) + "\t" + std::to_string(row) + "\t" + mark +
                      "\t0\t" + r.at(0) + "\tv2\t" + (rowsOfAddress == 1 ? "1" : "0") + "\t\t" +
                      r.at(static_cast<std::size_t>(markColumn)) + "\t" +
                      keyColumnsField(keyColumns(before, row, markColumn)) + "\t" +
                      std::to_string(width) + "\t1";
    for (std::size_t c = 0; c < width; ++c)
        out += "\t" + (static_cast<std::int32_t>(c) == markColumn ? std::string() : r[c]);
    for (const std::string& t : before.at(0)) out += "\t" + t;
    return out + others;
}

// An edit the person makes between two placements: a cell typed, or (column
// -1) a row deleted.
struct Edit {
    std::size_t row;
    std::int32_t column;
    std::string text;
};

class MarkPlacementTable : public test::SendingTest {
  protected:
    // The book holding `rows`, its journal of `lines`, applied.
    void apply(const std::vector<std::string>& lines, const Table& rows) {
        book = test::writeXlsx(dir, "list.xlsx", "S", rows);
        std::string text = "ORVXMARKS 1\n" + book + "\tS\n";
        for (const std::string& l : lines) text += l + "\n";
        std::ofstream(dir.file("marks.ovj"), std::ios::trunc) << text;
        applied = applyMarkJournal(dir.file("marks.ovj"));
    }
    // The person's edits into the book as it is, then the journal applied
    // again.
    void editAndApply(const std::vector<Edit>& edits) {
        Table rows = read();
        for (const Edit& e : edits) {
            if (e.column < 0) {
                rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(e.row));
                continue;
            }
            rows.at(e.row).at(static_cast<std::size_t>(e.column)) = e.text;
        }
        test::writeXlsx(dir, "list.xlsx", "S", rows);
        applied = applyMarkJournal(dir.file("marks.ovj"));
    }
    // Every cell of the book.
    Table read() const {
        platform::workbook::Workbook b;
        b.openReadOnly(book);
        b.setCurrentSheet(0);
        const auto used = b.usedRange();
        Table rows;
        for (std::int32_t r = 0; r <= used.lastRow; ++r) {
            rows.emplace_back();
            for (std::int32_t c = 0; c <= used.lastColumn; ++c)
                rows.back().push_back(b.cellText(c, r));
        }
        return rows;
    }
    std::string book;
    AppliedJournal applied;
};

using Row = std::vector<std::string>;

// mail, name, order, item, amount, status, done (the mark column).
const Row kH7{"mail", "name", "order", "item", "amount", "status", "done"};
constexpr std::int32_t kDone = 6;
const Row o1{"q01@example.jp", "田中", "ORD01", "A", "1200", "受付", ""},
    o1b{"q01@example.jp", "田中", "ORD01b", "A", "1200", "受付", ""},
    o1c{"q01@example.jp", "田中", "ORD01c", "C", "3000", "受付", ""},
    o2{"q02@example.jp", "鈴木", "ORD02", "B", "800", "受付", ""};
// Rows as the person left them.
Row with(Row r, std::size_t column, const std::string& text) {
    r.at(column) = text;
    return r;
}
Row widened(Row r, const std::string& memo) {
    r.push_back(memo);
    return r;
}
// The same list with the mark column second, a column inserted after it, or
// (of such a row) the name column deleted.
Row markSecond(const Row& r) { return {r[0], r[6], r[1], r[2], r[3], r[4], r[5]}; }
Row memoAfterMark(const Row& r, const std::string& memo) {
    return {r[0], r[6], memo, r[1], r[2], r[3], r[4], r[5]};
}
Row withoutName(const Row& r) { return {r[0], r[1], r[3], r[4], r[5], r[6]}; }

const Table kBook{kH7, o1, o1b, o1c, o2};
const std::string kMark = "T\t済";

// Four one-row customers' orders numbered by No (=ROW()-1 saved with its
// values), items A-D at 1200, 2400, 3000 and 5500, `value` under `header`
// on every row: mail, No, name, item, amount, the column, done.
Table fourAlike(const std::string& header, const std::string& value) {
    const std::vector<std::string> names{"青木", "馬場", "千葉", "土井"},
        amounts{"1200", "2400", "3000", "5500"};
    Table t{{"mail", "No", "name", "item", "amount", header, "done"}};
    for (std::size_t r = 1; r <= names.size(); ++r)
        t.push_back({"r0" + std::to_string(r) + "@example.jp", std::to_string(r), names.at(r - 1),
                     std::string(1, static_cast<char>('A' + r - 1)), amounts.at(r - 1), value, ""});
    return t;
}

TEST_F(MarkPlacementTable, AMarkGoesWhereTheBookAtSendTimeSaysOrIsHeldOrEnds) {
    const Table h7noted{kH7, with(o1, 5, "発送済"), o1b, o1c, o2};
    const Table copied{kH7, o1, o1, o1b, o1c, o2};
    const Row twin{"q03@example.jp", "佐藤", "ORD03", "D", "500", "", ""},
        q04{"q04@example.jp", "高橋", "ORD04", "E", "700", "", ""};
    const Table twins{kH7, o2, twin, twin, q04};
    // A list that keeps earlier orders marked: mail, order, done.
    const Row kOrders{"mail", "order", "done"};
    const Table kept{kOrders,
                     {"q03@example.jp", "ORD02-1", "済"},
                     {"q03@example.jp", "ORD03-1", ""},
                     {"q04@example.jp", "ORD04-1", ""}};
    // A book without an order number: mail, item, amount, done.
    const Row kNoOrder{"mail", "item", "amount", "done"};
    const Table noOrder{kNoOrder,
                        {"q01@example.jp", "A", "1200", ""},
                        {"q01@example.jp", "B", "800", ""},
                        {"q02@example.jp", "A", "1200", ""},
                        {"q02@example.jp", "B", "800", ""}};
    // One row per customer.
    const Table perCustomer{kH7, o1, o2};
    // An earlier row of the customer marked with another value, the same
    // cells otherwise.
    const Table dated{kH7, with(o1, kDone, "2026/11/01"), o1, o2};
    const Table done{kH7, with(o1, kDone, "済"), o1, o2};
    const Table h7second{markSecond(kH7), markSecond(o1), markSecond(o1b), markSecond(o1c),
                         markSecond(o2)};
    const Table blankMark{with(markSecond(kH7), 1, ""), markSecond(o1), markSecond(o1b),
                          markSecond(o1c), markSecond(o2)};
    const Table memoInserted{memoAfterMark(kH7, "memo"), memoAfterMark(o1, "m1"),
                             memoAfterMark(o1b, "m2"), memoAfterMark(o1c, "m3"),
                             memoAfterMark(o2, "m4")};
    const Table memoBlankMark{with(memoAfterMark(kH7, "memo"), 1, ""), memoAfterMark(o1, "m1"),
                              memoAfterMark(o1b, "m2"), memoAfterMark(o1c, "m3"),
                              memoAfterMark(o2, "m4")};
    const Table nameDeleted{withoutName(markSecond(kH7)), withoutName(markSecond(o1)),
                            withoutName(markSecond(o1b)), withoutName(markSecond(o1c)),
                            withoutName(markSecond(o2))};
    // A list of orders whose order number alone identifies them: items,
    // amounts and statuses repeat but for one order each, a memo most rows
    // leave empty. mail, name, order, item, amount, status, memo, done.
    const Row kH8{"mail", "name", "order", "item", "amount", "status", "memo", "done"};
    constexpr std::int32_t kDone8 = 7;
    const Row p1{"q01@example.jp", "青木", "ORD11", "A", "1200", "受付", "", ""},
        p2{"q01@example.jp", "青木", "ORD12", "B", "1450", "受付", "", ""},
        p3{"q02@example.jp", "馬場", "ORD13", "A", "1200", "入金待ち", "", ""},
        p4{"q02@example.jp", "馬場", "ORD14", "C", "3000", "受付", "ギフト包装", ""},
        p5{"q03@example.jp", "千葉", "ORD15", "B", "800", "受付", "", ""},
        p6{"q04@example.jp", "土屋", "ORD16", "C", "3000", "受付", "", ""},
        p7{"q05@example.jp", "中野", "ORD17", "A", "800", "受付", "", ""};
    const Table orders{kH8, p1, p2, p3, p4, p5, p6, p7};
    const std::vector<std::size_t> all7{1, 2, 3, 4, 5, 6, 7};
    const std::vector<std::string> all7Marked{"done", "済", "済", "済", "済", "済", "済", "済"};
    // A column numbering the rows (=ROW()-1 as an office program keeps its
    // values) beside the order number: mail, No., order, item, done.
    const Row kNo{"mail", "No.", "order", "item", "done"};
    const auto numbered = [&](std::vector<Row> rows) {
        Table t{kNo};
        for (std::size_t i = 0; i < rows.size(); ++i) {
            rows[i].at(1) = std::to_string(i + 1);
            t.push_back(rows[i]);
        }
        return t;
    };
    const Row n1{"q01@example.jp", "", "ORD21", "A", ""},
        n2{"q01@example.jp", "", "ORD22", "B", ""}, n3{"q02@example.jp", "", "ORD23", "A", ""},
        n4{"q03@example.jp", "", "ORD24", "B", ""}, n0{"q09@example.jp", "", "ORD29", "C", ""};
    const Table numberedList = numbered({n1, n2, n3, n4});
    // Twins without an identifying column, a status column empty at send
    // time: mail, name, item, amount, status, done.
    const Row kTw{"mail", "name", "item", "amount", "status", "done"};
    const Row tw{"q01@example.jp", "青木", "A", "1200", "", ""},
        tw2{"q02@example.jp", "馬場", "B", "2000", "", ""};
    // The lists of the re-order cases: one row per customer. mail, name,
    // item, amount, done: items and amounts repeat, so the name alone
    // identifies the rows.
    const Row kNoNumber{"mail", "name", "item", "amount", "done"};
    const Table noNumber{kNoNumber,
                         {"q01@example.jp", "田中", "A", "1200", ""},
                         {"q02@example.jp", "鈴木", "B", "800", ""},
                         {"q03@example.jp", "佐藤", "A", "1200", ""},
                         {"q04@example.jp", "高橋", "B", "800", ""}};
    // With an order number (the name identifies too): mail, name, order,
    // item, amount, done.
    const Row kOne{"mail", "name", "order", "item", "amount", "done"};
    const Table oneNumbered{kOne,
                            {"q01@example.jp", "青木", "ORD01", "A", "1200", ""},
                            {"q02@example.jp", "馬場", "ORD02", "B", "800", ""},
                            {"q03@example.jp", "千葉", "ORD03", "A", "1200", ""},
                            {"q04@example.jp", "土井", "ORD04", "B", "800", ""}};
    // And a customer number: mail, customer, name, order, item, amount, done.
    const Row kCust{"mail", "customer", "name", "order", "item", "amount", "done"};
    const Table customers{kCust,
                          {"q01@example.jp", "C101", "青木", "ORD01", "A", "1200", ""},
                          {"q02@example.jp", "C102", "馬場", "ORD02", "B", "800", ""},
                          {"q03@example.jp", "C103", "千葉", "ORD03", "A", "1200", ""},
                          {"q04@example.jp", "C104", "土井", "ORD04", "B", "800", ""}};
    // Amounts that all differ, q01 on two rows: mail, name, order, item,
    // amount, done.
    const Table pricedList{kOne,
                           {"q01@example.jp", "青木", "ORD01", "A", "1180", ""},
                           {"q01@example.jp", "青木", "ORD02", "B", "2350", ""},
                           {"q02@example.jp", "馬場", "ORD03", "A", "1240", ""},
                           {"q03@example.jp", "千葉", "ORD04", "C", "3100", ""}};
    // A marketplace's order numbers, one row per customer.
    const auto market = [](int n) { return "123456-20261214-000000" + std::to_string(n); };
    const Table marketList{kOne,
                           {"q01@example.jp", "青木", market(1), "A", "1180", ""},
                           {"q02@example.jp", "馬場", market(2), "B", "2350", ""},
                           {"q03@example.jp", "千葉", market(3), "A", "1240", ""},
                           {"q04@example.jp", "土井", market(4), "C", "3100", ""}};
    // Order numbers 1001, 1002, ... in row order from the first row.
    const auto whole = [](Row r) {
        r.at(2) = "100" + r.at(2).substr(4);
        return r;
    };
    const Table wholeNumbers{kH8,       whole(p1), whole(p2), whole(p3),
                             whole(p4), whole(p5), whole(p6), whole(p7)};
    // Twenty orders, two of them (phone orders) without a number: mail,
    // order, item, status, done.
    const Row kPhone{"mail", "order", "item", "status", "done"};
    Table phoneOrders{kPhone};
    for (int n = 1; n <= 20; ++n)
        phoneOrders.push_back({"q0" + std::to_string(n % 8 + 1) + "@example.jp",
                               n == 7 || n == 15 ? "" : "W" + std::to_string(500 + n),
                               std::string(1, static_cast<char>('A' + n % 3)),
                               n == 9 ? "入金待ち" : "受付", ""});
    // One row per customer with a zip beside the order number: mail, name,
    // zip, order, item, done.
    const Row kZip{"mail", "name", "zip", "order", "item", "done"};
    const Table zipList{kZip,
                        {"q01@example.jp", "青木", "100-0001", "ORD1001", "A", ""},
                        {"q02@example.jp", "馬場", "530-0012", "ORD1002", "B", ""},
                        {"q03@example.jp", "千葉", "060-0005", "ORD1003", "A", ""},
                        {"q04@example.jp", "土井", "812-0011", "ORD1004", "B", ""}};
    const Table onePerCustomer{kOne,
                               {"q01@example.jp", "青木", "ORD1001", "A", "1200", ""},
                               {"q02@example.jp", "馬場", "ORD1002", "B", "800", ""},
                               {"q03@example.jp", "千葉", "ORD1003", "A", "1200", ""},
                               {"q04@example.jp", "土井", "ORD1004", "B", "800", ""}};
    // One row per customer with zips of seven digits, or phone numbers of
    // digits, beside the order number: mail, name, zip (phone), order,
    // item, done.
    const Table zip7List{kZip,
                         {"q01@example.jp", "青木", "2200012", "ORD1001", "A", ""},
                         {"q02@example.jp", "馬場", "5300012", "ORD1002", "B", ""},
                         {"q03@example.jp", "千葉", "0600005", "ORD1003", "A", ""},
                         {"q04@example.jp", "土井", "8120011", "ORD1004", "B", ""}};
    const Table phoneList{{"mail", "name", "phone", "order", "item", "done"},
                          {"q01@example.jp", "青木", "08023456789", "ORD1001", "A", ""},
                          {"q02@example.jp", "馬場", "09012345678", "ORD1002", "B", ""},
                          {"q03@example.jp", "千葉", "07011112222", "ORD1003", "A", ""},
                          {"q04@example.jp", "土井", "08055556666", "ORD1004", "B", ""}};
    // Orders with a tracking number: six marked earlier with theirs, two
    // mailed without one; and four mailed, three with theirs. mail, order,
    // tracking, item, done.
    const Row kTrack{"mail", "order", "tracking", "item", "done"};
    Table trackedLater{kTrack};
    for (int n = 1; n <= 8; ++n)
        trackedLater.push_back(
            {"q0" + std::to_string(n == 7 ? 4 : n % 3 + 1) + "@example.jp",
             "ORD100" + std::to_string(n), n <= 6 ? "TRK-500" + std::to_string(n) : "",
             std::string(1, static_cast<char>('A' + n % 2)), n <= 6 ? "済" : ""});
    const Table trackedThree{kTrack,
                             {"c01@example.jp", "ORD1001", "TRK-5001", "A", ""},
                             {"c01@example.jp", "ORD1002", "TRK-5002", "B", ""},
                             {"c02@example.jp", "ORD1003", "TRK-5003", "A", ""},
                             {"c02@example.jp", "ORD1004", "", "B", ""}};
    // The order column deleted and a delivery column of 12/18 put in its
    // place.
    const auto deliveryForOrder = [](Table t) {
        t.at(0).at(2) = "delivery";
        for (std::size_t r = 1; r < t.size(); ++r) t[r].at(2) = "12/18";
        return t;
    };
    // One row per customer, a customer number the only identifying column:
    // mail, customer, item, amount, done; the number written after `text`
    // ("C-0": C-0101, "0": 0101, "": 101).
    const auto customerOnly = [](const std::string& text) {
        Table t{{"mail", "customer", "item", "amount", "done"}};
        for (int n = 1; n <= 4; ++n)
            t.push_back({"q0" + std::to_string(n) + "@example.jp", text + std::to_string(100 + n),
                         n % 2 ? "A" : "B", n % 2 ? "1200" : "800", ""});
        return t;
    };
    // Order numbers 1001, 1002, 1003 and 田中's phone order without one, one
    // row per customer: mail, name, order, item, amount, done.
    const Table phoneOrder{kOne,
                           {"q01@example.jp", "青木", "1001", "A", "1200", ""},
                           {"q02@example.jp", "馬場", "1002", "B", "800", ""},
                           {"q03@example.jp", "田中", "", "A", "1200", ""},
                           {"q04@example.jp", "千葉", "1003", "B", "800", ""}};
    // Order numbers of full-width digits, one row per customer.
    const Table fullWidth{kOne,
                          {"q01@example.jp", "青木", "Ｐ１００１", "A", "1200", ""},
                          {"q02@example.jp", "馬場", "Ｐ１００２", "B", "800", ""},
                          {"q03@example.jp", "千葉", "Ｐ１００３", "A", "1200", ""}};
    // Three orders marked earlier, and 田中's phone order without a number,
    // the one mail of its send: mail, name, tel, order, item, amount, done;
    // the same with a customer number in place of the phone; and with
    // 田中's order numbered ORD1004 (item A, 3000).
    const Row kShop{"mail", "name", "tel", "order", "item", "amount", "done"};
    const Table phoneShop{kShop,
                          {"q01@example.jp", "青木", "090-1111-0001", "ORD1001", "A", "1200", "済"},
                          {"q02@example.jp", "馬場", "090-1111-0002", "ORD1002", "B", "800", "済"},
                          {"q03@example.jp", "千葉", "090-1111-0003", "ORD1003", "C", "3000", "済"},
                          {"q04@example.jp", "田中", "090-1111-0004", "", "A", "1200", ""}};
    const Row phoneShopReorder{
        "q04@example.jp", "田中", "090-1111-0004", "ORD1004", "B", "800", ""};
    Table customerShop = phoneShop;
    customerShop.at(0).at(2) = "custno";
    for (std::size_t r = 1; r < customerShop.size(); ++r)
        customerShop[r].at(2) = "C-010" + std::to_string(r);
    Table phoneShopNumbered = phoneShop;
    phoneShopNumbered.at(4) = {"q04@example.jp", "田中", "090-1111-0004", "ORD1004", "A",
                               "3000",           ""};
    const Row phoneShopNext{"q04@example.jp", "田中", "090-1111-0004", "ORD1005", "B", "800", ""};
    // One row per customer, a customer number and a unique name identifying:
    // mail, custno, name, item, amount, status, done; and the same with an
    // order number in place of the customer number, after the name.
    const Table customerNamed{{"mail", "custno", "name", "item", "amount", "status", "done"},
                              {"q01@example.jp", "C-0101", "青木", "A", "1200", "受付", ""},
                              {"q02@example.jp", "C-0102", "馬場", "B", "800", "受付", ""},
                              {"q03@example.jp", "C-0103", "千葉", "A", "1200", "受付", ""},
                              {"q04@example.jp", "C-0104", "土井", "B", "800", "受付", ""}};
    Table orderNamed = customerNamed;
    orderNamed.at(0).at(1) = "order";
    for (std::size_t r = 1; r < orderNamed.size(); ++r)
        orderNamed[r].at(1) = "ORD100" + std::to_string(r);
    for (Row& r : orderNamed) std::swap(r.at(1), r.at(2));
    // One row per customer, names repeating, a zip of seven digits (a phone
    // number of digits) the only identifying column: mail, name, zip, item,
    // amount, done.
    const Table zipOnly{{"mail", "name", "zip", "item", "amount", "done"},
                        {"q01@example.jp", "佐藤", "2200011", "A", "1200", ""},
                        {"q02@example.jp", "佐藤", "5300012", "B", "800", ""},
                        {"q03@example.jp", "鈴木", "0600005", "A", "1200", ""},
                        {"q04@example.jp", "鈴木", "8120011", "B", "800", ""}};
    const Table phoneOnly{{"mail", "name", "phone", "item", "amount", "done"},
                          {"q01@example.jp", "佐藤", "08023456789", "A", "1200", ""},
                          {"q02@example.jp", "佐藤", "09012345678", "B", "800", ""},
                          {"q03@example.jp", "鈴木", "07011112222", "A", "1200", ""},
                          {"q04@example.jp", "鈴木", "08055556666", "B", "800", ""}};
    // A list as the person left it: a cell typed, a row replaced, deleted or
    // added, a header renamed.
    const auto typed = [](Table t, std::size_t row, std::size_t column, const std::string& x) {
        t.at(row).at(column) = x;
        return t;
    };
    const auto replaced = [](Table t, std::size_t row, const Row& r) {
        t.at(row) = r;
        return t;
    };
    const auto dropped = [](Table t, std::size_t row, const Row& added) {
        t.erase(t.begin() + static_cast<std::ptrdiff_t>(row));
        t.push_back(added);
        return t;
    };
    const std::vector<std::string> fourMarked{"done", "済", "済", "済", "済"};
    // Three orders marked earlier and 田中's phone order without a number,
    // the one mail of its send: mail, name, zip, tel, order, item, amount,
    // done (zip and phone as digits).
    const Table phoneZip{
        {"mail", "name", "zip", "tel", "order", "item", "amount", "done"},
        {"q01@example.jp", "青木", "1000001", "08011110001", "ORD1001", "A", "1200", "済"},
        {"q02@example.jp", "馬場", "5300012", "08011110002", "ORD1002", "B", "800", "済"},
        {"q03@example.jp", "千葉", "0600005", "08011110003", "ORD1003", "C", "3000", "済"},
        {"q04@example.jp", "田中", "3300063", "09013962624", "", "A", "1200", ""}};
    const std::vector<std::string> threeMarked{"done", "済", "済", "済", ""};
    // One row per customer without an order number, a status every order
    // mailed shares: mail, name, zip, phone, item, amount, status, done.
    const Table statusList{
        {"mail", "name", "zip", "phone", "item", "amount", "status", "done"},
        {"q01@example.jp", "青木", "1000001", "08023456789", "A", "1200", "受付", ""},
        {"q02@example.jp", "馬場", "5300012", "09012345678", "B", "800", "受付", ""},
        {"q03@example.jp", "千葉", "0600005", "07011112222", "A", "1200", "受付", ""},
        {"q04@example.jp", "土井", "8120011", "08055556666", "B", "800", "受付", ""}};
    // Order numbers 1001-A, ... (no number: a text after the digits), the
    // last order the one mail of its send: mail, name, order, item, done.
    const Table lettered{{"mail", "name", "order", "item", "done"},
                         {"q01@example.jp", "青木", "1001-A", "A", "済"},
                         {"q02@example.jp", "馬場", "1002-A", "B", "済"},
                         {"q03@example.jp", "千葉", "1003-A", "A", "済"},
                         {"q04@example.jp", "田中", "1004-A", "A", ""}};
    // Two rows per customer, six orders marked earlier with their tracking
    // numbers, two mailed without one; the order's own identifying cell by
    // `order` (n from 1): mail, order, tracking, item, done.
    const auto trackedBy = [](const std::string& header, const auto& order) {
        Table t{{"mail", header, "tracking", "item", "done"}};
        for (int n = 1; n <= 8; ++n)
            t.push_back({"q0" + std::to_string((n - 1) / 2 + 1) + "@example.jp", order(n),
                         n <= 6 ? "TRK-500" + std::to_string(n) : "",
                         std::string(1, static_cast<char>('A' + n % 2)), n <= 6 ? "済" : ""});
        return t;
    };
    const std::vector<std::string> randomNumbers{"50318274", "71920385", "20958317", "88412093",
                                                 "13570246", "64203918", "39281704", "90715362"};
    const Table trackedRandom = trackedBy("order", [&](int n) { return randomNumbers.at(n - 1); }),
                trackedDated = trackedBy("order",
                                         [](int n) {
                                             return std::string(n <= 4 ? "20261201" : "20261216") +
                                                    "0" + std::to_string(n);
                                         }),
                trackedCart = trackedBy(
                    "cart",
                    [](int n) { return "cart-" + std::string(1, "pkxqmwzt"[n - 1]) + "f3"; }),
                trackedTimed = trackedBy("注文日時", [](int n) {
                    return "2026/12/16 " + std::to_string(8 + n) + ":14";
                });
    const std::vector<std::string> eightMarked{"done", "済", "済", "済", "済",
                                               "済",   "済", "済", "済"};
    // Order numbers 1001 ... 1004 as numbers, one row per customer, the
    // first two marked earlier: mail, name, order, item, amount, done.
    const Table wholeOrders{{"mail", "name", "order", "item", "amount", "done"},
                            {"q01@example.jp", "青木", "1001", "A", "1200", "済"},
                            {"q02@example.jp", "馬場", "1002", "B", "800", "済"},
                            {"q03@example.jp", "千葉", "1003", "A", "1200", ""},
                            {"q04@example.jp", "土井", "1004", "B", "800", ""}};
    // The order column deleted and another column of whole numbers put in
    // its place.
    const auto orderReplaced = [](Table t, std::size_t column, const std::string& header,
                                  const std::vector<std::string>& values) {
        t.at(0).at(column) = header;
        for (std::size_t r = 1; r < t.size(); ++r) t[r].at(column) = values.at(r - 1);
        return t;
    };
    // Several rows per customer told by order numbers 1001 ... 1010 alone:
    // mail, order, item, status, done; and the same once they shipped, the
    // order column replaced by the count of parcels.
    Table severalOrders{{"mail", "order", "item", "status", "done"}};
    for (int n = 1; n <= 10; ++n)
        severalOrders.push_back({"q0" + std::to_string((n - 1) % 3 + 1) + "@example.jp",
                                 std::to_string(1000 + n),
                                 std::string(1, static_cast<char>('A' + n % 3)), "受付", ""});
    Table parcels = severalOrders;
    parcels.at(0).at(1) = "個口";
    for (std::size_t r = 1; r < parcels.size(); ++r) {
        parcels[r].at(1) = r % 3 ? "1" : "2";
        parcels[r].at(3) = "発送済";
    }
    // Twins of c01 beside her order marked X earlier, and c02's one order:
    // mail, name, item, amount, status, done.
    const Table twinsBesideX{{"mail", "name", "item", "amount", "status", "done"},
                             {"c01@example.jp", "青木", "B", "800", "発送済", "X"},
                             {"c01@example.jp", "青木", "A", "1200", "受付", ""},
                             {"c01@example.jp", "青木", "A", "1200", "受付", ""},
                             {"c02@example.jp", "馬場", "C", "3000", "受付", ""}};
    // Ten orders of three customers numbered 1 ... 10 from the first row
    // (as =ROW()-1 keeps its values), items repeating across customers, c03
    // on two rows alike: mail, No, name, item, qty, amount, status, done.
    const Row kRowNo{"mail", "No", "name", "item", "qty", "amount", "status", "done"};
    const std::vector<Row> rowNoOrders{
        {"c01@example.jp", "", "青木", "A", "1", "1200", "受付", ""},
        {"c02@example.jp", "", "馬場", "A", "1", "1200", "受付", ""},
        {"c01@example.jp", "", "青木", "B", "2", "1600", "受付", ""},
        {"c03@example.jp", "", "千葉", "B", "2", "1600", "受付", ""},
        {"c02@example.jp", "", "馬場", "B", "1", "800", "受付", ""},
        {"c01@example.jp", "", "青木", "C", "1", "3000", "受付", ""},
        {"c03@example.jp", "", "千葉", "B", "2", "1600", "受付", ""},
        {"c02@example.jp", "", "馬場", "C", "1", "3000", "受付", ""},
        {"c01@example.jp", "", "青木", "A", "2", "2400", "受付", ""},
        {"c03@example.jp", "", "千葉", "C", "1", "3000", "受付", ""}};
    // The list of such rows, numbered from the top (renumbered), or keeping
    // the numbers they were typed with (`kept`).
    const auto rowNoList = [&](std::vector<Row> rows, bool kept = false) {
        Table t{kRowNo};
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (!kept || rows[i].at(1).empty()) rows[i].at(1) = std::to_string(i + 1);
            t.push_back(rows[i]);
        }
        return t;
    };
    const Table rowNo = rowNoList(rowNoOrders);
    const std::vector<std::size_t> allTen{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const Row rowNoNew{"c02@example.jp", "", "馬場", "A", "2", "2400", "受付", ""};
    // Rows of the list as they stood at send time (their numbers kept), in
    // another order.
    const auto rowNoRows = [&](const std::vector<std::size_t>& order) {
        std::vector<Row> rows;
        for (const std::size_t n : order) rows.push_back(rowNo.at(n));
        return rows;
    };
    const auto marksOf = [](std::size_t rows, const std::set<std::size_t>& unmarked) {
        std::vector<std::string> out{"done"};
        for (std::size_t r = 1; r <= rows; ++r) out.push_back(unmarked.count(r) ? "" : "済");
        return out;
    };
    const auto xMarked = [](std::size_t rows) {
        std::vector<std::string> out{"done"};
        out.insert(out.end(), rows, "X");
        return out;
    };
    // One row per customer beside her customer number: mail, custno, name,
    // zip, address, item, amount, tracking, done.
    const Row kCustNo{"mail", "custno", "name",     "zip", "address",
                      "item", "amount", "tracking", "done"};
    const Table custNoList{
        kCustNo,
        {"c01@example.jp", "K0101", "青木", "1000001", "東京都千代田区1-1", "A", "1200", "", ""},
        {"c02@example.jp", "K0102", "馬場", "5300012", "大阪府大阪市北区2-2", "B", "800", "", ""},
        {"c03@example.jp", "K0103", "千葉", "0600005", "北海道札幌市中央区3-3", "C", "3000", "",
         ""},
        {"c04@example.jp", "K0104", "土井", "8120011", "福岡県福岡市博多区4-4", "A", "1200", "",
         ""}};
    const Row custNoNew{
        "c03@example.jp", "K0103", "千葉", "0600005", "北海道札幌市中央区3-3", "E", "800", "", ""};
    // Three customers on two or three rows each, items A, B, C at 1200,
    // 2400, 3000 each on two rows or more: no cell tells a row.
    const Table custRows{
        kCustNo,
        {"c01@example.jp", "K0101", "青木", "1000001", "東京都千代田区1-1", "A", "1200", "", ""},
        {"c01@example.jp", "K0101", "青木", "1000001", "東京都千代田区1-1", "B", "2400", "", ""},
        {"c02@example.jp", "K0102", "馬場", "5300012", "大阪府大阪市北区2-2", "A", "1200", "", ""},
        {"c02@example.jp", "K0102", "馬場", "5300012", "大阪府大阪市北区2-2", "C", "3000", "", ""},
        {"c02@example.jp", "K0102", "馬場", "5300012", "大阪府大阪市北区2-2", "B", "2400", "", ""},
        {"c03@example.jp", "K0103", "千葉", "0600005", "北海道札幌市中央区3-3", "C", "3000", "",
         ""},
        {"c03@example.jp", "K0103", "千葉", "0600005", "北海道札幌市中央区3-3", "A", "1200", "",
         ""}};
    // Orders told by their order time (text), and by their items and
    // amounts, which all differ: c01 on three rows, c02 on one: mail,
    // 注文日時, name, item, qty, amount, status, memo, done.
    const Row kTimed{"mail", "注文日時", "name", "item", "qty", "amount", "status", "memo", "done"};
    const Table timed{
        kTimed,
        {"c01@example.jp", "2026/12/16 9:14", "青木", "C", "1", "3000", "受付", "", ""},
        {"c01@example.jp", "2026/12/16 9:47", "青木", "E", "1", "800", "受付", "", ""},
        {"c01@example.jp", "2026/12/16 10:36", "青木", "B", "1", "2400", "受付", "午前指定", ""},
        {"c02@example.jp", "2026/12/16 10:02", "馬場", "A", "1", "1200", "受付", "", ""}};
    // The rows of a table (row 0 the header row) in the order `order`, and a
    // list numbered from its first row as =ROW()-1 renumbers it after a
    // sort, an insert or a deletion, or keeping the numbers typed into its
    // rows (`kept`: only a row without one is given its place).
    const auto reordered = [](const Table& t, const std::vector<std::size_t>& order) {
        Table out{t.at(0)};
        for (const std::size_t r : order) out.push_back(t.at(r));
        return out;
    };
    const auto renumbered = [](Table t, bool kept = false) {
        for (std::size_t r = 1; r < t.size(); ++r)
            if (!kept || t[r].at(1).empty()) t[r].at(1) = std::to_string(r);
        return t;
    };
    // A column put in at `at`, `header` over the value `value(row)` of each
    // row.
    const auto withColumn = [](Table t, std::size_t at, const std::string& header,
                               const std::function<std::string(std::size_t)>& value) {
        for (std::size_t r = 0; r < t.size(); ++r)
            t[r].insert(t[r].begin() + static_cast<std::ptrdiff_t>(at), r == 0 ? header : value(r));
        return t;
    };
    // A row of `t` put in before the row `at`.
    const auto insertedAt = [](Table t, std::size_t at, const Row& row) {
        t.insert(t.begin() + static_cast<std::ptrdiff_t>(at), row);
        return t;
    };
    // Eight orders of a day, one row per customer, numbered by No (=ROW()-1
    // saved with its values), no order number, the names alone identifying
    // and the status 受付 shared by every order: mail, No, name, item,
    // amount, status, done.
    const Table dayNo = renumbered({{"mail", "No", "name", "item", "amount", "status", "done"},
                                    {"r01@example.jp", "", "青木", "A", "1200", "受付", ""},
                                    {"r02@example.jp", "", "馬場", "B", "800", "受付", ""},
                                    {"r03@example.jp", "", "高橋", "A", "1200", "受付", ""},
                                    {"r04@example.jp", "", "千葉", "C", "3000", "受付", ""},
                                    {"r05@example.jp", "", "土井", "B", "800", "受付", ""},
                                    {"r06@example.jp", "", "中野", "A", "1200", "受付", ""},
                                    {"r07@example.jp", "", "伊藤", "C", "3000", "受付", ""},
                                    {"r08@example.jp", "", "佐藤", "B", "800", "受付", ""}});
    const std::vector<std::size_t> allEight{1, 2, 3, 4, 5, 6, 7, 8};
    // The same with order numbers ORD1001 ... ORD1008 after the name: mail,
    // No, name, order, item, amount, status, done.
    const Table dayNoOrders = withColumn(
        dayNo, 3, "order", [](std::size_t r) { return "ORD" + std::to_string(1000 + r); });
    // The first five of them.
    const Table fiveNoOrders = reordered(dayNoOrders, {1, 2, 3, 4, 5});
    // The same with an order time before the name, the last order a phone
    // order without a number typed in late with an earlier time: mail, No,
    // 注文日時, name, order, item, amount, status, done.
    const Table dayNoTimed = [&] {
        const std::vector<std::string> times{"9:05",  "9:40",  "10:15", "10:50",
                                             "11:25", "12:00", "12:35", "9:55"};
        Table t = withColumn(dayNoOrders, 2, "注文日時",
                             [&](std::size_t r) { return "2026/12/16 " + times.at(r - 1); });
        t.at(8).at(4).clear();
        return t;
    }();
    // The day's list with a memo and a tracking column, both empty on every
    // order: mail, No, name, item, amount, status, memo, tracking, done.
    const Table dayNoMemo =
        withColumn(withColumn(dayNo, 6, "memo", [](std::size_t) { return std::string(); }), 7,
                   "tracking", [](std::size_t) { return std::string(); });
    // An earlier day's order of the customer of the row `r` of the day's
    // list, shipped and marked X.
    const auto shippedX = [&](std::size_t r) {
        Row row = dayNo.at(r);
        row.at(5) = "発送済";
        row.at(6) = "X";
        return row;
    };
    // Four orders c01-c04 numbered by No beside c09's order marked earlier
    // at the bottom, no name column, items and amounts repeating so that no
    // column identifies the rows: mail, No, item, amount, status, done.
    const Table fourNo = renumbered({{"mail", "No", "item", "amount", "status", "done"},
                                     {"c01@example.jp", "", "A", "1200", "受付", ""},
                                     {"c02@example.jp", "", "B", "800", "受付", ""},
                                     {"c03@example.jp", "", "C", "3000", "受付", ""},
                                     {"c04@example.jp", "", "A", "1200", "受付", ""},
                                     {"c09@example.jp", "", "B", "800", "発送済", "済"}});
    // `customers` customers on two rows each, her first orders and then her
    // repeat orders of the same item and amount, numbered ORD1001 ... by
    // their row but the phone order on the row `phone`, which has no number;
    // statuses 受付 but the first repeat order's 入金待ち: mail, name,
    // order, item, amount, status, memo, done.
    const Row kRepeat{"mail", "name", "order", "item", "amount", "status", "memo", "done"};
    const auto repeatOrders = [&](std::size_t customers, std::size_t phone) {
        const std::vector<std::string> names{"青木", "馬場", "千葉", "土井", "田中", "中野"},
            items{"A", "B", "C", "A", "B", "C"},
            amounts{"1200", "800", "3000", "1200", "800", "3000"};
        Table t{kRepeat};
        for (std::size_t r = 1; r <= 2 * customers; ++r) {
            const std::size_t k = (r - 1) % customers;
            t.push_back({"c0" + std::to_string(k + 1) + "@example.jp", names.at(k),
                         r == phone ? "" : "ORD" + std::to_string(1000 + r), items.at(k),
                         amounts.at(k), r == customers + 1 ? "入金待ち" : "受付", "", ""});
        }
        return t;
    };
    const Table sixRepeat = repeatOrders(6, 5), threeRepeat = repeatOrders(3, 2);
    // Every order of such a list shipped.
    const auto allShipped = [](Table t) {
        for (std::size_t r = 1; r < t.size(); ++r) t[r].at(5) = "発送済";
        return t;
    };
    // The list of six customers with a second phone order of c05 alike to
    // her first at the bottom.
    const Table sixRepeatTwoPhones = [&] {
        Table t = sixRepeat;
        t.push_back(t.at(5));
        return t;
    }();
    // One row per customer, her number under `header` (U0101 ...) and her
    // name and phone (written 090-1234-5678 and the like) identifying too:
    // mail, the number, name, tel, item, qty, amount, status, done.
    const auto customerNumbered = [](const std::string& header) {
        Table t{{"mail", header, "name", "tel", "item", "qty", "amount", "status", "done"}};
        const std::vector<std::string> names{"青木", "馬場", "千葉", "土井", "田中",
                                             "中野", "伊藤", "佐藤", "高橋", "小林"};
        for (std::size_t n = 1; n <= 10; ++n) {
            const std::size_t item = n % 3, qty = n % 2 + 1;
            const int price = item == 0 ? 1200 : item == 1 ? 800 : 3000;
            t.push_back(
                {"r" + std::string(n < 10 ? "0" : "") + std::to_string(n) + "@example.jp",
                 "U0" + std::to_string(100 + n), names.at(n - 1),
                 "090-" + std::to_string(1000 + 37 * n) + "-" + std::to_string(2000 + 53 * n),
                 std::string(1, static_cast<char>('A' + item)), std::to_string(qty),
                 std::to_string(price * static_cast<int>(qty)), "受付", ""});
        }
        return t;
    };
    // Her row typed over by her new order: item E, 1, 500.
    const auto newOrderOver = [&](Table t, std::size_t r) {
        return typed(typed(typed(t, r, 4, "E"), r, 5, "1"), r, 6, "500");
    };
    // One row per customer without an order number, the name alone
    // identifying: mail, name, item, qty, amount, status, done.
    const Table qtyList{{"mail", "name", "item", "qty", "amount", "status", "done"},
                        {"q01@example.jp", "青木", "A", "1", "1200", "受付", ""},
                        {"q02@example.jp", "馬場", "B", "2", "1600", "受付", ""},
                        {"q03@example.jp", "千葉", "A", "1", "1200", "受付", ""},
                        {"q04@example.jp", "土井", "B", "2", "1600", "受付", ""}};
    // The order times of `timed` written on `day` ("12/16 ", "12月16日 "),
    // and the list as the person left it: c01's 9:47 order deleted and her
    // new one (item D, 11:12) added, her 10:36 row typed over with her new
    // order at 11:25 (memo cleared), c02's name given 様.
    const auto timedOn = [&](const std::string& day) {
        Table t = timed;
        for (std::size_t r = 1; r < t.size(); ++r)
            t[r].at(1) = day + t[r].at(1).substr(std::string("2026/12/16 ").size());
        return t;
    };
    const auto newOrdersTimed = [&](const std::string& day) {
        Table t = typed(timedOn(day), 4, 2, "馬場様");
        t = typed(typed(typed(t, 3, 1, day + "11:25"), 3, 3, "B"), 3, 7, "");
        return dropped(t, 2,
                       {"c01@example.jp", day + "11:12", "青木", "D", "1", "1200", "受付", "", ""});
    };
    // A column taken out of every row of a table, and a column's cells set
    // to `text` on every row.
    const auto withoutColumn = [](Table t, std::size_t at) {
        for (Row& r : t) r.erase(r.begin() + static_cast<std::ptrdiff_t>(at));
        return t;
    };
    const auto allSet = [](Table t, std::size_t column, const std::string& text) {
        for (std::size_t r = 1; r < t.size(); ++r) t[r].at(column) = text;
        return t;
    };
    // The list sorted so that the row `r` comes first and the others stay
    // in their order, =ROW()-1 renumbered (or the numbers typed kept).
    const auto sortedFirst = [&](const Table& t, std::size_t r, bool kept = false) {
        std::vector<std::size_t> order{r};
        for (std::size_t o = 1; o < t.size(); ++o)
            if (o != r) order.push_back(o);
        return renumbered(reordered(t, order), kept);
    };
    // Four orders of a day numbered by No (=ROW()-1 saved with its values),
    // told by their order numbers and names, the status 受付 on each and a
    // tracking column empty on each: mail, No, order, name, item, amount,
    // status, tracking, done.
    const Table dayOrders =
        renumbered({{"mail", "No", "order", "name", "item", "amount", "status", "tracking", "done"},
                    {"r01@example.jp", "", "ORD1001", "青木", "A", "1200", "受付", "", ""},
                    {"r02@example.jp", "", "ORD1002", "馬場", "B", "800", "受付", "", ""},
                    {"r03@example.jp", "", "ORD1003", "高橋", "A", "1200", "受付", "", ""},
                    {"r04@example.jp", "", "ORD1004", "千葉", "C", "3000", "受付", "", ""}});
    const std::vector<std::size_t> allFour{1, 2, 3, 4};
    // The row `r` worked on: its status (column `status`) set 発送済 and
    // `typedIn` typed into the column after it.
    const auto workedOn = [&](const Table& t, std::size_t r, std::size_t status,
                              const std::string& typedIn) {
        return typed(typed(t, r, status, "発送済"), r, status + 1, typedIn);
    };
    // The same day without the order column: mail, No, name, item, amount,
    // status, tracking, done.
    const Table dayUnnumbered = withoutColumn(dayOrders, 2);
    // Five customers' orders, one row each, numbered by No, no order
    // number, the names alone identifying: mail, No, name, item, amount,
    // status, done; and the same without the No column.
    const Table fiveCustomers =
        renumbered({{"mail", "No", "name", "item", "amount", "status", "done"},
                    {"c01@example.jp", "", "青木", "A", "1200", "受付", ""},
                    {"c02@example.jp", "", "馬場", "B", "800", "受付", ""},
                    {"c03@example.jp", "", "千葉", "C", "3000", "受付", ""},
                    {"c04@example.jp", "", "土井", "A", "1200", "受付", ""},
                    {"c05@example.jp", "", "田中", "B", "800", "受付", ""}});
    const Table fiveWithoutNo = withoutColumn(fiveCustomers, 1);
    const std::vector<std::size_t> allFive{1, 2, 3, 4, 5};
    // A customer's same order again: the row `row` as it was mailed (受付),
    // put in before the row `at` of the list as the person left it, the
    // rows renumbered where the list is numbered.
    const auto orderedAgain = [&](const Table& t, const Row& row, std::size_t at,
                                  bool numbered = true) {
        const Table out = insertedAt(t, at, row);
        return numbered ? renumbered(out) : out;
    };
    // The five with a tracking column empty on each (mail, No, name, item,
    // amount, status, tracking, done), and the same with a tracking number
    // 4401-2026-000N typed into each row.
    const Table fiveTracking =
        withColumn(fiveCustomers, 6, "tracking", [](std::size_t) { return std::string(); });
    const Table fiveTracked = withColumn(fiveCustomers, 6, "tracking", [](std::size_t r) {
        return "4401-2026-000" + std::to_string(r);
    });
    // Eight customers' orders, one row each, a remark under `header` on
    // every other one: mail, name, zip, item, qty, amount, the remark,
    // status, done.
    const auto remarked = [](const std::string& header) {
        return Table{
            {"mail", "name", "zip", "item", "qty", "amount", header, "status", "done"},
            {"r01@example.jp", "青木", "1000001", "A", "1", "1200", "ギフト包装", "受付", ""},
            {"r02@example.jp", "馬場", "5300012", "B", "2", "1600", "", "受付", ""},
            {"r03@example.jp", "高橋", "0600005", "C", "1", "3000", "代引き", "受付", ""},
            {"r04@example.jp", "千葉", "8120011", "D", "1", "800", "", "受付", ""},
            {"r05@example.jp", "土井", "2200011", "E", "1", "1200", "午前指定", "受付", ""},
            {"r06@example.jp", "中野", "3300063", "A", "2", "2400", "", "受付", ""},
            {"r07@example.jp", "伊藤", "4600008", "B", "1", "800", "のし希望", "受付", ""},
            {"r08@example.jp", "佐藤", "7000813", "C", "1", "3000", "", "受付", ""}};
    };
    // r05's row typed over with her new order: item Z and the remark
    // `remark`, quantity and amount kept.
    const auto remarkedOver = [&](const std::string& header, const std::string& remark) {
        return typed(typed(remarked(header), 5, 3, "Z"), 5, 6, remark);
    };
    // What her row lacks, told where the mark ends: the remark is one of the
    // order's own cells.
    const auto lacksRemark = [](const std::string& header) {
        return "「" + header + "」の値「午前指定」を持たない";
    };
    // Four orders of a day numbered by No, no order number, the names alone
    // identifying: mail, No, name, item, amount, status, done.
    const Table fourDay = reordered(dayNo, {1, 2, 3, 4});
    // Why a mark ends whose row a sort moved out of its place, a word typed
    // into it: between the rows mailed beside it, or next to the one.
    const std::string notBetween =
        "送信時に上下にあった送信した行の間にもうないため、送信した行とはみなさず、新しい注文とみ"
        "なします。";
    const std::string notNextTo =
        "送信時に隣にあった送信した行の隣にもうないため、送信した行とはみなさず、新しい注文とみな"
        "します。";
    // How a mark ended by its place names the row now: holding the mailed
    // row's values, or (at most half of them) some of them.
    const std::string holdsValues = "行目)は送信した行の値を持ちますが、",
                      holdsSome = "行目)は送信した行の値の一部を持ちますが、";
    // A list of one product: eight customers' orders, one row each,
    // numbered by No, the item A, the amount 1200 and the status 受付 on
    // every row: mail, No, name, item, amount, status, done; its first four,
    // and those without No.
    const Table eightOneProduct = allSet(allSet(dayNo, 3, "A"), 4, "1200");
    const Table oneProduct = reordered(eightOneProduct, {1, 2, 3, 4});
    const Table oneProductWithoutNo = withoutColumn(oneProduct, 1);
    // The four with items A-D, the amount 1200 on every row.
    const Table fourItemsOnePrice = [&] {
        Table t = oneProduct;
        for (std::size_t r = 1; r < t.size(); ++r)
            t[r].at(3) = std::string(1, static_cast<char>('A' + r - 1));
        return t;
    }();
    // A customer's new order: her mailed row with the item `item` and the
    // amount `amount` (in the columns `at` and after it).
    const auto newOrder = [](Row r, std::size_t at, const std::string& item,
                             const std::string& amount) {
        r.at(at) = item;
        r.at(at + 1) = amount;
        return r;
    };
    // The four beside r05's earlier order at the bottom, shipped and marked.
    const Table oneProductBesideEarlier =
        orderedAgain(oneProduct, {"r05@example.jp", "", "土井", "A", "1200", "発送済", "済"}, 5);
    // The rows of `t` but the row `gone` (deleted), renumbered where the
    // list is numbered.
    const auto without = [&](const Table& t, std::size_t gone, bool numbered = true) {
        std::vector<std::size_t> order;
        for (std::size_t r = 1; r < t.size(); ++r)
            if (r != gone) order.push_back(r);
        return numbered ? renumbered(reordered(t, order)) : reordered(t, order);
    };
    // Five customers' orders, one row each, numbered by No, her zip under
    // `header` (of one area: each one text and digits, as an order number
    // is), items and amounts repeating, the quantity 3 and the status 受付 on
    // every row: mail, No, name, the zip, item, qty, amount, status, done.
    // With `itemsDiffer`, the zips 100-0003 ... 100-0015 three apart, the
    // items A-E and the amounts 3600, 4500, 3000, 5400, 2700 all differ.
    const auto zipped = [&](const std::string& header, bool itemsDiffer = false) {
        Table t =
            renumbered({{"mail", "No", "name", header, "item", "qty", "amount", "status", "done"},
                        {"r01@example.jp", "", "青木", "100-0003", "A", "3", "3600", "受付", ""},
                        {"r02@example.jp", "", "馬場", "100-0006", "B", "3", "2400", "受付", ""},
                        {"r03@example.jp", "", "高橋", "100-0011", "C", "3", "9000", "受付", ""},
                        {"r04@example.jp", "", "千葉", "100-0012", "A", "3", "3600", "受付", ""},
                        {"r05@example.jp", "", "土井", "100-0014", "B", "3", "2400", "受付", ""}});
        const std::vector<std::string> zips{"100-0003", "100-0006", "100-0009", "100-0012",
                                            "100-0015"},
            amounts{"3600", "4500", "3000", "5400", "2700"};
        for (std::size_t r = 1; itemsDiffer && r < t.size(); ++r) {
            t[r].at(3) = zips.at(r - 1);
            t[r].at(4) = std::string(1, static_cast<char>('A' + r - 1));
            t[r].at(6) = amounts.at(r - 1);
        }
        return t;
    };
    // r03's row deleted (cancelled) and her new order (the same name and
    // zip, item Z, 1, 1500) put in before the row `at` of the rest; the rows
    // renumbered, or (`typedNo`) their numbers kept as typed, hers 6.
    const auto zipReordered = [&](const std::string& header, std::size_t at, bool typedNo = false,
                                  bool itemsDiffer = false) {
        const Table t = zipped(header, itemsDiffer);
        Row order = newOrder(t.at(3), 4, "Z", "1");
        order.at(6) = "1500";
        if (typedNo) order.at(1) = "6";
        return orderedAgain(without(t, 3, !typedNo), order, at, !typedNo);
    };
    // Orders numbered ORD1001 ... beside r03's two phone orders (no number):
    // an earlier one, shipped and marked X, and today's: mail, order, name,
    // item, qty, amount, status, done; the same without the order column,
    // and with No before it.
    const Table phoneDay{{"mail", "order", "name", "item", "qty", "amount", "status", "done"},
                         {"r01@example.jp", "ORD1001", "青木", "A", "1", "1200", "受付", ""},
                         {"r02@example.jp", "ORD1002", "馬場", "B", "2", "1600", "受付", ""},
                         {"r03@example.jp", "", "高橋", "G", "1", "1900", "発送済", "X"},
                         {"r03@example.jp", "", "高橋", "F", "3", "4500", "受付", ""},
                         {"r04@example.jp", "ORD1004", "千葉", "C", "1", "3000", "受付", ""}};
    const Table phoneDayUnnumbered = withoutColumn(phoneDay, 1);
    const Table phoneDayNo =
        withColumn(phoneDay, 1, "No", [](std::size_t r) { return std::to_string(r); });
    const std::vector<std::size_t> phoneDayMailed{1, 2, 4, 5};
    // Her earlier row deleted (archived) and today's pasted again at the top
    // (or at the end), the rows renumbered where the list is numbered; and
    // the copy pasted with her earlier row kept.
    const auto archivedAndPasted = [&](const Table& t, bool atEnd, bool numbered = false) {
        const Table left = without(t, 3, numbered);
        return orderedAgain(left, t.at(4), atEnd ? left.size() : 1, numbered);
    };
    // Twins held beside an order marked X, another earlier order of theirs
    // marked X above it (archived since).
    const Table twinsBesideTwoX =
        insertedAt(twinsBesideX, 1, {"c01@example.jp", "青木", "D", "500", "発送済", "X"});
    // Five customers' orders, one row each, numbered by No, no order
    // number, items and amounts all different, the status 受付 on every row:
    // mail, No, name, item, amount, status, done; and 発送済 set on r02's
    // and r04's (the column `status`).
    const Table fiveItems = renumbered({{"mail", "No", "name", "item", "amount", "status", "done"},
                                        {"r01@example.jp", "", "青木", "A", "1200", "受付", ""},
                                        {"r02@example.jp", "", "馬場", "B", "800", "受付", ""},
                                        {"r03@example.jp", "", "千葉", "C", "3000", "受付", ""},
                                        {"r04@example.jp", "", "土井", "D", "1500", "受付", ""},
                                        {"r05@example.jp", "", "田中", "E", "2400", "受付", ""}});
    // The same with her customer number (C0101 ...), or the order time,
    // after No.
    const Table fiveCustomerNumbered = withColumn(
        fiveItems, 2, "顧客番号", [](std::size_t r) { return "C0" + std::to_string(100 + r); });
    const Table fiveTimed = withColumn(fiveItems, 2, "注文日時", [](std::size_t r) {
        return std::vector<std::string>{"2026/12/16 9:05", "2026/12/16 9:40", "2026/12/16 10:15",
                                        "2026/12/16 10:50", "2026/12/16 11:25"}
            .at(r - 1);
    });
    const auto twoShipped = [&](const Table& t, std::size_t status) {
        return typed(typed(t, 2, status, "発送済"), 4, status, "発送済");
    };
    // The first four of them without the status, `value` under `header` on
    // every row: mail, No, name, item, amount, the column, done; and c04's
    // new order of her item and amount, another value there, put in
    // directly above her row.
    const auto alikeIn = [&](const std::string& header, const std::string& value) {
        return withColumn(reordered(withoutColumn(fiveItems, 5), {1, 2, 3, 4}), 5, header,
                          [&](std::size_t) { return value; });
    };
    const auto aboveHerRow = [&](const Table& t, const std::string& value) {
        return orderedAgain(t, with(t.at(4), 5, value), 4);
    };
    // The day's orders by their numbers with a quantity 1 on every order:
    // mail, No, order, name, item, qty, amount, status, tracking, done.
    const Table dayOrdersQty = withColumn(dayOrders, 5, "qty", [](std::size_t) { return "1"; });
    // Orders numbered ORD1001 ... with an item number under 品番 (one text
    // and digits, as an order number is): mail, No, order, name, 品番, qty,
    // amount, status, done; and the same without the order column.
    const Table skuDay =
        renumbered({{"mail", "No", "order", "name", "品番", "qty", "amount", "status", "done"},
                    {"r01@example.jp", "", "ORD1001", "青木", "P-1001", "1", "1200", "受付", ""},
                    {"r02@example.jp", "", "ORD1002", "馬場", "P-1002", "2", "1600", "受付", ""},
                    {"r03@example.jp", "", "ORD1003", "高橋", "P-1003", "1", "3000", "受付", ""},
                    {"r04@example.jp", "", "ORD1004", "千葉", "P-1004", "1", "800", "受付", ""}});
    const Table skuOnly = withoutColumn(skuDay, 2);
    // The day's orders without the order column, the status 1:受付 on every
    // order; and with a delivery date 12/20 on every order in place of the
    // tracking column.
    const Table dayStatusNumbered = allSet(dayUnnumbered, 5, "1:受付");
    const Table dayDelivery =
        orderReplaced(dayUnnumbered, 6, "お届け日", {"12/20", "12/20", "12/20", "12/20"});
    // Orders told apart by order numbers of two numberings (ORD..., RE...),
    // items and amounts that all differ, one status 入金待ち: mail, name,
    // order, item, amount, status, done.
    const Table twoNumberings{{"mail", "name", "order", "item", "amount", "status", "done"},
                              {"r01@example.jp", "青木", "ORD1001", "A", "1200", "受付", ""},
                              {"r02@example.jp", "馬場", "ORD1002", "B", "800", "受付", ""},
                              {"r03@example.jp", "千葉", "RE1003", "C", "3000", "入金待ち", ""},
                              {"r04@example.jp", "土井", "ORD1004", "D", "1500", "受付", ""}};
    // A day's orders of one product (お米 5kg, 1, 3000 on every row),
    // numbered by No, below c02's earlier order, shipped with the tracking
    // number `tracking` and marked X: mail, No, name, item, qty, amount,
    // status, tracking, done. The day's orders of c01, c02 and c03 (受付, no
    // tracking number) are the ones mailed, X their mark.
    const auto riceDay = [&](const std::string& tracking) {
        return renumbered(
            {{"mail", "No", "name", "item", "qty", "amount", "status", "tracking", "done"},
             {"c02@example.jp", "", "鈴木", "お米 5kg", "1", "3000", "発送済", tracking, "X"},
             {"c01@example.jp", "", "青木", "お米 5kg", "1", "3000", "受付", "", ""},
             {"c02@example.jp", "", "鈴木", "お米 5kg", "1", "3000", "受付", "", ""},
             {"c03@example.jp", "", "千葉", "お米 5kg", "1", "3000", "受付", "", ""}});
    };
    const Table riceX = riceDay("368700000102");
    const std::vector<std::size_t> riceMailed{2, 3, 4};
    // c02's order of the day shipped: 発送済 typed into the column `status`
    // and its tracking number into the next.
    const auto riceShipped = [&](const Table& t, std::size_t status = 6) {
        return workedOn(t, 3, status, "368700005002");
    };
    // The same list without No, with an order number after No (ORD1001 ...),
    // with a memo column empty on every row before the mark, and without
    // the tracking column.
    const Table riceUnnumbered = withoutColumn(riceX, 1);
    const Table riceOrders = withColumn(
        riceX, 2, "order", [](std::size_t r) { return "ORD" + std::to_string(1000 + r); });
    const Table riceMemo = withColumn(riceX, 8, "memo", [](std::size_t) { return std::string(); });
    const Table riceUntracked = withoutColumn(riceX, 7);
    // Four repeat customers, each one's earlier order shipped and marked X
    // above her order of the day, and the same list with every earlier
    // order set 完了 and every order of the day 発送済.
    const Table riceFour = [&] {
        const std::vector<std::string> names{"青木", "鈴木", "千葉", "土井"};
        Table t{riceX.at(0)};
        for (std::size_t n = 0; n < 8; ++n) {
            const std::size_t k = n % 4;
            const bool earlier = n < 4;
            t.push_back({"c0" + std::to_string(k + 1) + "@example.jp", "", names.at(k), "お米 5kg",
                         "1", "3000", earlier ? "発送済" : "受付",
                         earlier ? "36870000010" + std::to_string(k + 1) : "", earlier ? "X" : ""});
        }
        return renumbered(t);
    }();
    const Table riceFourClosed = [&] {
        Table t = riceFour;
        for (std::size_t r = 1; r < t.size(); ++r) t[r].at(6) = r <= 4 ? "完了" : "発送済";
        return t;
    }();
    // Several products: c02's earlier order and her order of the day item B
    // at 2400, c01's item C at 3000 and c03's item D at 5500.
    const Table productsX = [&] {
        Table t = riceX;
        const std::vector<std::pair<std::string, std::string>> items{
            {"B", "2400"}, {"C", "3000"}, {"B", "2400"}, {"D", "5500"}};
        for (std::size_t r = 1; r < t.size(); ++r) {
            t[r].at(3) = items.at(r - 1).first;
            t[r].at(5) = items.at(r - 1).second;
        }
        return t;
    }();
    // c01's earlier order marked X (item C, 3000, shipped), her twins (item
    // A, 1200, 受付, alike in every cell) and c02's and c03's orders, all
    // but the earlier one mailed: mail, name, item, amount, status, done.
    const Table twinsBesideShippedX{{"mail", "name", "item", "amount", "status", "done"},
                                    {"c01@example.jp", "青木", "C", "3000", "発送済", "X"},
                                    {"c01@example.jp", "青木", "A", "1200", "受付", ""},
                                    {"c01@example.jp", "青木", "A", "1200", "受付", ""},
                                    {"c02@example.jp", "馬場", "B", "800", "受付", ""},
                                    {"c03@example.jp", "千葉", "D", "2400", "受付", ""}};
    // Four one-row customers (items A-D at 1200, 2400, 3000, 5500) with the
    // status 1:受付 on every row, numbered by No: mail, No, name, item,
    // amount, status, done; r02's status set 2:発送済 (the column `status`).
    const Table fourStatus = fourAlike("status", "1:受付");
    const auto shipped2 = [&](const Table& t, std::size_t status = 5) {
        return typed(t, 2, status, "2:発送済");
    };
    // The same with a tracking column empty on every row, with r02's
    // earlier order (2:発送済) marked above the day's, and with her customer
    // number (C0101 ...) after No.
    const Table fourTracking =
        withColumn(fourStatus, 6, "tracking", [](std::size_t) { return std::string(); });
    const Table fourStatusBesideEarlier = renumbered(
        insertedAt(fourStatus, 1, {"r02@example.jp", "", "馬場", "B", "2400", "2:発送済", "済"}));
    const Table fourCustomerNumbered = withColumn(
        fourStatus, 2, "顧客番号", [](std::size_t r) { return "C0" + std::to_string(100 + r); });
    // The same list with `value` under `header` on every row after the
    // status 受付: mail, No, name, item, amount, status, the column, done.
    const auto fourWith = [&](const std::string& header, const std::string& value) {
        return withColumn(fourAlike("status", "受付"), 6, header,
                          [&](std::size_t) { return value; });
    };
    // r03's phone orders beside an earlier one of hers above them, item H,
    // shipped and marked X too: mail, order, name, item, qty, amount,
    // status, done; her order of the day is the row 5.
    const Table phoneDayTwoEarlier =
        insertedAt(phoneDay, 3, {"r03@example.jp", "", "高橋", "H", "2", "2600", "発送済", "X"});
    // Her earlier order G deleted (archived) and her order of the day
    // pasted again at the top of the list `t` left so.
    const auto pastedOnTop = [&](const Table& t) {
        return orderedAgain(t, phoneDayTwoEarlier.at(5), 1, false);
    };
    const Table gArchived = without(phoneDayTwoEarlier, 4, false);
    const struct {
        const char* what;
        Table before;                     // at send time
        std::vector<std::size_t> mailed;  // the rows whose marks wait
        Table after;                      // the book at the first placement
        std::vector<std::string> marks;   // the mark column of every row at the end
        std::size_t held = 0, ended = 0;
        std::string told = "";        // in the held or the ended text
        std::vector<Edit> then = {};  // the person's edits, then placed again
        std::size_t heldFirst = 0;    // held by the first placement (with `then`)
        std::int32_t markColumn = kDone;
        std::string mark = kMark;
        std::string rowNamed = "";  // the row now that the ended text names
        bool sheet = true;          // false: lines of a build that recorded no sheet's columns
        bool heldBefore = false;    // the lines as a placement that held their marks left them
        bool again = false;         // placed once more, nothing edited, before `then`
        // Edits placed before `then`, the marks still held `heldFirst`.
        std::vector<Edit> first = {};
    } cases[] = {
        // The rows that have the recorded cells (the last rounds' cases).
        {"as recorded", kBook, {1}, kBook, {"done", "済", "", "", ""}},
        {"a new order of the customer on top",
         kBook,
         {1},
         {kH7, with(o1, 2, "ORD01d"), o1, o1b, o1c, o2},
         {"done", "", "済", "", "", ""}},
        {"sorted", kBook, {1, 4}, {kH7, o2, o1c, o1b, o1}, {"done", "済", "", "", "済"}},
        {"a column with values added on the right",
         kBook,
         {1},
         {widened(kH7, "memo"), widened(o2, "x"), widened(o1, "y")},
         {"done", "", "済"}},
        {"copied below: held",
         kBook,
         {1},
         copied,
         {"done", "", "", "", "", ""},
         1,
         0,
         test::kHeldCopies},
        {"copied to the end: held",
         kBook,
         {1},
         {kH7, o1, o1b, o1c, o2, o1},
         {"done", "", "", "", "", ""},
         1,
         0,
         test::kHeldCopies},
        {"a copy made into a new order: the row with every cell takes it",
         kBook,
         {1},
         {kH7, o1, with(o1, 2, "ORD01e"), o1b, o1c, o2},
         {"done", "済", "", "", "", ""}},
        {"marked already (the book took it before a kill)",
         kBook,
         {1},
         {kH7, o2, with(o1, kDone, "済"), o1b, o1c},
         {"done", "", "済", "", ""}},
        {"one mail for three rows, one deleted: the others take theirs, its mark ends",
         kBook,
         {1, 2, 3},
         {kH7, o2, o1, o1c},
         {"done", "", "済", "済"},
         0,
         1,
         "「order」の値「ORD01b」を持つ行がないため"},
        {"a status typed into the order mailed, its siblings unchanged",
         kBook,
         {1},
         h7noted,
         {"done", "済", "", "", ""}},
        {"its amount edited and sorted",
         kBook,
         {1},
         {kH7, o2, o1b, with(o1, 4, "1250"), o1c},
         {"done", "", "", "済", ""}},
        {"two rows share the most: held",
         kBook,
         {1},
         {kH7, with(o1, 4, "1201"), o1b, with(o1, 4, "1202"), o1c, o2},
         {"done", "", "", "", "", ""},
         1,
         0,
         test::kHeldClosest},
        {"two rows share the most, the mark typed into one: it ends there",
         kBook,
         {1},
         {kH7, with(o1, 4, "1201"), o1b, with(o1, 4, "1202"), o1c, o2},
         {"done", "済", "", "", "", ""},
         0,
         1,
         test::kEndedTyped,
         {{1, kDone, "済"}},
         1},
        {"its address on no row",
         kBook,
         {4},
         {kH7, o1, o1b, o1c},
         {"done", "", "", ""},
         0,
         1,
         test::kEndedNoAddress},
        {"held, the copy deleted",
         kBook,
         {1},
         copied,
         {"done", "済", "", "", ""},
         0,
         0,
         "",
         {{2, -1, ""}},
         1},
        {"held, its address deleted: it ends",
         kBook,
         {1},
         copied,
         {"done", ""},
         0,
         1,
         test::kEndedNoAddress,
         {{1, -1, ""}, {1, -1, ""}, {1, -1, ""}, {1, -1, ""}},
         1},
        // A rule of one row per customer: a changed customer's one row is
        // the row only when it still shares more than half of its cells.
        {"a customer's one row, all but the address edited: it ends",
         perCustomer,
         {2},
         {kH7, o1, {"q02@example.jp", "木村", "ORD09", "F", "900", "", ""}},
         {"done", "", ""},
         0,
         1,
         "「name」の値「鈴木」、「order」の値「ORD02」、「item」の値「B」、「amount」の値「800」の"
         "どれかを持つ行がないため"},
        // 1. A hand mark on another order leaves a hold as it was; the way
        // out of one hold ends that one only.
        {"1: the status of the order mailed edited, then X typed into a cancelled order",
         kBook,
         {1},
         h7noted,
         {"done", "X", "", "X", ""},
         0,
         0,
         "",
         {{3, kDone, "X"}},
         0,
         kDone,
         "T\tX"},
        {"1: a copy held, then X typed into another order: still held",
         kBook,
         {1},
         copied,
         {"done", "", "", "", "X", ""},
         1,
         0,
         test::kHeldCopies,
         {{4, kDone, "X"}},
         1,
         kDone,
         "T\tX"},
        {"1: two holds of a customer, the way out followed for one",
         kBook,
         {1, 2},
         {kH7, o1, o1, o1b, o1b, o1c, o2},
         {"done", "済", "", "", "", "", ""},
         1,
         1,
         test::kHeldCopies,
         {{1, kDone, "済"}},
         2},
        {"1: two holds of a customer, a full-width X typed for one",
         kBook,
         {1, 2},
         {kH7, o1, o1, o1b, o1b, o1c, o2},
         {"done", "", "Ｘ", "", "", "", ""},
         1,
         1,
         test::kHeldCopies,
         {{2, kDone, "Ｘ"}},
         2},
        // 2. A row with another value in the mark cell is no copy.
        {"2: an earlier row dated, the same cells",
         dated,
         {2},
         dated,
         {"done", "2026/11/01", "2026/12/15", ""},
         0,
         0,
         "",
         {},
         0,
         kDone,
         "D\t2026/12/15"},
        {"2: an earlier row marked 済, the template writes X",
         done,
         {2},
         done,
         {"done", "済", "X", ""},
         0,
         0,
         "",
         {},
         0,
         kDone,
         "T\tX"},
        // 3. Twins in the book from the start, the first one mailed.
        {"3: twins from the start, the book unchanged",
         twins,
         {1, 2},
         twins,
         {"done", "済", "済", "", ""}},
        {"3: twins from the start, X typed into the first",
         twins,
         {1, 2},
         {kH7, o2, with(twin, kDone, "X"), twin, q04},
         {"done", "済", "X", "", ""},
         0,
         1,
         test::kEndedMarked},
        // 4. A deleted order's sibling with its item and amount.
        {"4: the order deleted, a sibling shares its item and amount: it ends",
         kBook,
         {1},
         {kH7, o1b, o1c, o2},
         {"done", "", "", ""},
         0,
         1,
         "「order」の値「ORD01」を持つ行がないため"},
        // 5. A column inserted or deleted in the middle.
        {"5: a column inserted after the mark column",
         h7second,
         {1, 2, 3, 4},
         memoInserted,
         {"done", "済", "済", "済", "済"},
         0,
         0,
         "",
         {},
         0,
         1},
        {"5: a column inserted, the mark column's header blank",
         blankMark,
         {1, 2, 3, 4},
         memoBlankMark,
         {"", "済", "済", "済", "済"},
         0,
         0,
         "",
         {},
         0,
         1},
        {"5: the name column deleted",
         h7second,
         {1, 2, 3, 4},
         nameDeleted,
         {"done", "済", "済", "済", "済"},
         0,
         0,
         "",
         {},
         0,
         1},
        // 6. A hand mark or a note and an edit in the row mailed, and a new
        // order of the customer.
        {"6: X and an edited status in the row mailed, a new order",
         kBook,
         {1},
         {kH7, with(with(o1, kDone, "X"), 5, "キャンセル"), o1b, o1c, o2, with(o1, 2, "ORD05")},
         {"done", "X", "", "", "", ""},
         0,
         1,
         test::kEndedMarked},
        {"6: a note in the mark cell and an edited status, a new order",
         kBook,
         {1},
         {kH7, with(with(o1, kDone, "キャンセル"), 5, "取消"), o1b, o1c, o2, with(o1, 2, "ORD05")},
         {"done", "キャンセル", "", "", "", ""},
         0,
         1,
         test::kEndedMarked},
        // 7. A cancelled order deleted and ordered again.
        {"7: deleted and ordered again as a new order: it ends",
         kBook,
         {1},
         {kH7, o1b, o1c, with(o1, 2, "ORD01d"), o2},
         {"done", "", "", "", ""},
         0,
         1,
         "「order」の値「ORD01」を持つ行がないため"},
        // What no cell can tell apart, as it comes out.
        {"limit: an order number corrected ends the mark (mailed again)",
         kept,
         {2},
         {kOrders,
          {"q03@example.jp", "ORD02-1", "済"},
          {"q03@example.jp", "ORD03-1x", ""},
          {"q04@example.jp", "ORD04-1", ""}},
         {"done", "済", "", ""},
         0,
         1,
         "「order」の値「ORD03-1」を持つ行がないため",
         {},
         0,
         2},
        {"a list that keeps earlier orders marked, unchanged",
         kept,
         {2},
         kept,
         {"done", "済", "済", ""},
         0,
         0,
         "",
         {},
         0,
         2},
        {"one row per customer, the row replaced by a re-order sharing most: it ends",
         perCustomer,
         {1},
         {kH7, with(o1, 2, "ORD09"), o2},
         {"done", "", ""},
         0,
         1,
         "「order」の値「ORD01」が「ORD09」になっており、新しい注文とみなします。"},
        {"limit: no order number, a deleted row replaced by a like one: it takes it",
         noOrder,
         {1},
         {kNoOrder,
          {"q01@example.jp", "B", "800", ""},
          {"q02@example.jp", "A", "1200", ""},
          {"q02@example.jp", "B", "800", ""},
          {"q01@example.jp", "A", "900", ""}},
         {"done", "", "", "", "済"},
         0,
         0,
         "",
         {},
         0,
         3},
        {"no order number, identical rows both mailed, one edited: both take theirs",
         {kNoOrder, {"q01@example.jp", "A", "1200", ""}, {"q01@example.jp", "A", "1200", ""}},
         {1, 2},
         {kNoOrder, {"q01@example.jp", "A", "1300", ""}, {"q01@example.jp", "A", "1200", ""}},
         {"done", "済", "済"},
         0,
         0,
         "",
         {},
         0,
         3},  // A unique value in an ordinary column is no identity: the order
        // number tells the order.
        {"the one 入金待ち set to 発送済",
         orders,
         all7,
         {kH8, p1, p2, with(p3, 5, "発送済"), p4, p5, p6, p7},
         all7Marked,
         0,
         0,
         "",
         {},
         0,
         kDone8},
        {"the one memo cleared",
         orders,
         all7,
         {kH8, p1, p2, p3, with(p4, 6, ""), p5, p6, p7},
         all7Marked,
         0,
         0,
         "",
         {},
         0,
         kDone8},
        {"the one amount of its kind corrected",
         orders,
         all7,
         {kH8, p1, with(p2, 4, "1540"), p3, p4, p5, p6, p7},
         all7Marked,
         0,
         0,
         "",
         {},
         0,
         kDone8},
        // A column numbering the rows renumbered by an insert or a sort, or
        // emptied by a program that dropped the formulas' values.
        {"numbered: a row inserted on top",
         numberedList,
         {1, 2, 3, 4},
         numbered({n0, n1, n2, n3, n4}),
         {"done", "", "済", "済", "済", "済"},
         0,
         0,
         "",
         {},
         0,
         4},
        {"numbered: sorted",
         numberedList,
         {1, 2, 3, 4},
         numbered({n4, n3, n2, n1}),
         {"done", "済", "済", "済", "済"},
         0,
         0,
         "",
         {},
         0,
         4},
        {"numbered: the values dropped",
         numberedList,
         {1, 2, 3, 4},
         {kNo, n1, n2, n3, n4},
         {"done", "済", "済", "済", "済"},
         0,
         0,
         "",
         {},
         0,
         4},
        // What no cell can tell, as it comes out (a cost): one row per
        // customer, half of a row's cells edited, its order number and amount
        // (both identifying) kept; it cannot be told from that customer's new
        // order, and is mailed again.
        {"cost: one row per customer: name, item and status edited",
         {kH7,
          {"q01@example.jp", "青木", "ORD01", "A", "1200", "受付", ""},
          {"q02@example.jp", "馬場", "ORD02", "B", "1300", "受付", ""},
          {"q03@example.jp", "千葉", "ORD03", "A", "800", "受付", ""}},
         {2},
         {kH7,
          {"q01@example.jp", "青木", "ORD01", "A", "1200", "受付", ""},
          {"q02@example.jp", "馬場 様", "ORD02", "B2", "1300", "発送済", ""},
          {"q03@example.jp", "千葉", "ORD03", "A", "800", "受付", ""}},
         {"done", "", "", ""},
         0,
         1,
         "最も近い行(今の3行目)"
         "は、送信時の「order」の値「ORD02」、「amount」の値「1300」を持ちますが、"
         "「name」の値「馬場」を持たないため"},
        // A list that keeps earlier orders marked, the new order's name and
        // item edited.
        {"kept: the new order's name and item edited",
         {{"mail", "name", "order", "item", "done"},
          {"q03@example.jp", "佐藤", "ORD02-1", "A", "済"},
          {"q03@example.jp", "佐藤", "ORD03-1", "A", ""},
          {"q04@example.jp", "高橋", "ORD04-1", "B", ""},
          {"q05@example.jp", "伊藤", "ORD05-1", "B", ""}},
         {2},
         {{"mail", "name", "order", "item", "done"},
          {"q03@example.jp", "佐藤", "ORD02-1", "A", "済"},
          {"q03@example.jp", "佐藤 花子", "ORD03-1", "A-2", ""},
          {"q04@example.jp", "高橋", "ORD04-1", "B", ""},
          {"q05@example.jp", "伊藤", "ORD05-1", "B", ""}},
         {"done", "済", "済", "", ""},
         0,
         0,
         "",
         {},
         0,
         4},
        // A customer's only order cancelled and ordered again: the new order
        // holds no identifying cell of the old one.
        {"only order cancelled, the same item ordered again",
         orders,
         {5},
         {kH8, p1, p2, p3, p4, p6, p7, with(p5, 2, "ORD18")},
         {"done", "", "", "", "", "", "", ""},
         0,
         1,
         "「order」の値「ORD15」が「ORD18」になっており、新しい注文とみなします。",
         {},
         0,
         kDone8},
        {"only order cancelled, another item ordered",
         orders,
         {5},
         {kH8, p1, p2, p3, p4, p6, p7, with(with(with(p5, 2, "ORD18"), 3, "C"), 4, "3000")},
         {"done", "", "", "", "", "", "", ""},
         0,
         1,
         "「order」の値「ORD15」を持つ行がないため",
         {},
         0,
         kDone8},
        // Twins both mailed, the status set on both: held; text typed into
        // the mark cell of one ends its hold there, and the other takes the
        // mark left.
        {"twins with the status set, then 済 typed into one",
         {kTw, tw, tw, tw2},
         {1, 2},
         {kTw, with(tw, 4, "発送済"), with(tw, 4, "発送済"), tw2},
         {"done", "済", "X", ""},
         0,
         1,
         test::kEndedTyped,
         {{1, 5, "済"}},
         2,
         5,
         "T\tX"},
        // Where a loose reading would lose a mail: the order number tells
        // a new order from the one mailed.
        {"amounts all differ: a cancelled order ordered again at its price",
         {kH7,
          {"q01@example.jp", "青木", "ORD41", "A", "1100", "", ""},
          {"q01@example.jp", "青木", "ORD42", "B", "1500", "", ""},
          {"q02@example.jp", "馬場", "ORD43", "A", "1300", "", ""},
          {"q03@example.jp", "千葉", "ORD44", "C", "1700", "", ""}},
         {2},
         {kH7,
          {"q01@example.jp", "青木", "ORD41", "A", "1100", "", ""},
          {"q02@example.jp", "馬場", "ORD43", "A", "1300", "", ""},
          {"q03@example.jp", "千葉", "ORD44", "C", "1700", "", ""},
          {"q01@example.jp", "青木", "ORD45", "B", "1500", "", ""}},
         {"done", "", "", "", ""},
         0,
         1,
         "「order」の値「ORD42」が「ORD45」になっており、新しい注文とみなします。"},
        {"numbered: a cancelled order's row reused for a new order",
         numberedList,
         {2},
         {kNo,
          with(n1, 1, "1"),
          {"q01@example.jp", "2", "ORD26", "C", ""},
          with(n3, 1, "3"),
          with(n4, 1, "4")},
         {"done", "", "", "", ""},
         0,
         1,
         "「order」の値「ORD22」を持つ行がないため",
         {},
         0,
         4},
        {"one row per customer: the row reused for a new order of another item",
         {kH7,
          {"q01@example.jp", "青木", "ORD61", "A", "1200", "", ""},
          {"q02@example.jp", "馬場", "ORD62", "B", "800", "", ""},
          {"q03@example.jp", "千葉", "ORD63", "A", "800", "", ""}},
         {2},
         {kH7,
          {"q01@example.jp", "青木", "ORD61", "A", "1200", "", ""},
          {"q02@example.jp", "馬場", "ORD64", "C", "3000", "", ""},
          {"q03@example.jp", "千葉", "ORD63", "A", "800", "", ""}},
         {"done", "", "", ""},
         0,
         1,
         "「order」の値「ORD62」が「ORD64」になっており、新しい注文とみなします。"},
        // A limit, as it comes out: half of the identifying cells corrected
        // (a tracking number typed before the send, corrected after).
        {"limit: a tracking number corrected beside the order number",
         {{"mail", "order", "tracking", "item", "done"},
          {"q01@example.jp", "ORD71", "T-1001", "A", ""},
          {"q01@example.jp", "ORD72", "T-1002", "B", ""},
          {"q02@example.jp", "ORD73", "T-1003", "A", ""}},
         {1},
         {{"mail", "order", "tracking", "item", "done"},
          {"q01@example.jp", "ORD71", "T-1091", "A", ""},
          {"q01@example.jp", "ORD72", "T-1002", "B", ""},
          {"q02@example.jp", "ORD73", "T-1003", "A", ""}},
         {"done", "", "", ""},
         0,
         1,
         "「tracking」の値「T-1001」が「T-1091」になっており、新しい注文とみなします。",
         {},
         0,
         4},

        // A re-order never takes the mark of the order it replaced: one row
        // per customer without an order number, the name alone identifying
        // it, the new order of another item added or typed over the row.
        {"no order number: a customer's row deleted and a new order of another item added",
         noNumber,
         {1, 2, 3, 4},
         dropped(noNumber, 2, {"q02@example.jp", "鈴木", "C", "3000", ""}),
         {"done", "済", "済", "済", ""},
         0,
         1,
         "最も近い行(今の5行目)"
         "は、送信時の「name」の値「鈴木」を持ちますが、送信時の内容の半分を超えて同じではないため",
         {},
         0,
         4},
        {"no order number: a new order of another item typed over the customer's row",
         noNumber,
         {1, 2, 3, 4},
         replaced(noNumber, 2, {"q02@example.jp", "鈴木", "C", "3000", ""}),
         {"done", "済", "", "済", "済"},
         0,
         1,
         "最も近い行(今の3行目)は、送信時の「name」の値「鈴木」を持ちますが",
         {},
         0,
         4},
        // Re-ordered under a larger number: the name (and a customer number)
        // held, the order number not.
        {"one row per customer: the only order re-ordered under a new number, same item",
         oneNumbered,
         {1, 2, 3, 4},
         dropped(oneNumbered, 2, {"q02@example.jp", "馬場", "ORD05", "B", "800", ""}),
         {"done", "済", "済", "済", ""},
         0,
         1,
         "「order」の値「ORD02」が「ORD05」になっており、新しい注文とみなします。",
         {},
         0,
         5},
        {"a customer number: the only order re-ordered under a new number, another item",
         customers,
         {1, 2, 3, 4},
         replaced(customers, 2, {"q02@example.jp", "C102", "馬場", "ORD05", "C", "3000", ""}),
         {"done", "済", "", "済", "済"},
         0,
         1,
         "「order」の値「ORD02」が「ORD05」になっており、新しい注文とみなします。",
         {},
         0,
         6},
        {"amounts all differ: a customer's only order re-ordered at its price",
         pricedList,
         {1, 2, 3, 4},
         dropped(pricedList, 3, {"q02@example.jp", "馬場", "ORD05", "A", "1240", ""}),
         {"done", "済", "済", "済", ""},
         0,
         1,
         "「order」の値「ORD03」が「ORD05」になっており、新しい注文とみなします。",
         {},
         0,
         5},
        {"marketplace numbers: a customer's only order re-ordered at its price",
         marketList,
         {1, 2, 3, 4},
         dropped(marketList, 3, {"q03@example.jp", "千葉", market(5), "A", "1240", ""}),
         {"done", "済", "済", "済", ""},
         0,
         1,
         "「order」の値「123456-20261214-0000003」が「123456-20261214-"
         "0000005」になっており、新しい注文とみなします。",
         {},
         0,
         5},
        // Order numbers 1001, 1002, ... identify the rows.
        {"whole numbers: the one 入金待ち set to 発送済",
         wholeNumbers,
         all7,
         typed(wholeNumbers, 3, 5, "発送済"),
         all7Marked,
         0,
         0,
         "",
         {},
         0,
         kDone8},
        {"whole numbers: the one amount of its kind corrected",
         wholeNumbers,
         all7,
         typed(wholeNumbers, 2, 4, "1540"),
         all7Marked,
         0,
         0,
         "",
         {},
         0,
         kDone8},
        {"whole numbers: a one-row customer's order cancelled and ordered again",
         wholeNumbers,
         all7,
         dropped(wholeNumbers, 5, with(with(p5, 2, "1008"), 7, "")),
         {"done", "済", "済", "済", "済", "済", "済", ""},
         0,
         1,
         "「order」の値「1005」が「1008」になっており、新しい注文とみなします。",
         {},
         0,
         kDone8},
        {"phone orders: two orders in twenty without a number, the one 入金待ち set",
         phoneOrders,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         typed(phoneOrders, 9, 3, "発送済"),
         std::vector<std::string>{"done", "済", "済", "済", "済", "済", "済",
                                  "済",   "済", "済", "済", "済", "済", "済",
                                  "済",   "済", "済", "済", "済", "済", "済"},
         0,
         0,
         "",
         {},
         0,
         4},
        // A header renamed while the marks wait is the same column; an
        // identifying column deleted leaves the others to tell the row.
        {"the order number's header renamed",
         orders,
         all7,
         typed(orders, 0, 2, "注文番号"),
         {"done", "済", "済", "済", "済", "済", "済", "済"},
         0,
         0,
         "",
         {},
         0,
         kDone8},
        {"the order number's header renamed and the one 入金待ち set",
         orders,
         all7,
         typed(typed(orders, 0, 2, "注文番号"), 3, 5, "発送済"),
         {"done", "済", "済", "済", "済", "済", "済", "済"},
         0,
         0,
         "",
         {},
         0,
         kDone8},
        {"a tracking column deleted beside the order number, a status set",
         {{"mail", "done", "order", "tracking", "status"},
          {"q01@example.jp", "", "ORD71", "T-1001", "受付"},
          {"q01@example.jp", "", "ORD72", "T-1002", "受付"},
          {"q02@example.jp", "", "ORD73", "T-1003", "受付"}},
         {1, 2, 3},
         {{"mail", "done", "order", "status"},
          {"q01@example.jp", "", "ORD71", "発送済"},
          {"q01@example.jp", "", "ORD72", "受付"},
          {"q02@example.jp", "", "ORD73", "受付"}},
         {"done", "済", "済", "済"},
         0,
         0,
         "",
         {},
         0,
         1},
        {"the order number's column deleted and the one 入金待ち set: it ends",
         {{"mail", "done", "order", "item", "status"},
          {"q01@example.jp", "", "ORD81", "A", "受付"},
          {"q01@example.jp", "", "ORD82", "B", "受付"},
          {"q02@example.jp", "", "ORD83", "A", "入金待ち"},
          {"q03@example.jp", "", "ORD84", "C", "受付"}},
         {1, 2, 3, 4},
         {{"mail", "done", "item", "status"},
          {"q01@example.jp", "", "A", "受付"},
          {"q01@example.jp", "", "B", "受付"},
          {"q02@example.jp", "", "A", "発送済"},
          {"q03@example.jp", "", "C", "受付"}},
         {"done", "済", "済", "", "済"},
         0,
         1,
         "送信時の「order」の列がブックにないため",
         {},
         0,
         1},
        // Guards: a correction that is no re-order keeps its mark.
        {"ORD1002 corrected to ORD1000",
         onePerCustomer,
         {1, 2, 3, 4},
         typed(onePerCustomer, 2, 2, "ORD1000"),
         fourMarked,
         0,
         0,
         "",
         {},
         0,
         5},
        {"one row per customer: a zip corrected beside the order number",
         zipList,
         {1, 2, 3, 4},
         typed(zipList, 2, 2, "530-0021"),
         fourMarked,
         0,
         0,
         "",
         {},
         0,
         5},
        {"one row per customer: a name corrected beside the order number",
         zipList,
         {1, 2, 3, 4},
         typed(zipList, 2, 1, "馬場 様"),
         fourMarked,
         0,
         0,
         "",
         {},
         0,
         5},
        // What no cell can tell, as it comes out: one row per customer whose
        // order number alone identifies it (two customers share a name), half
        // of its cells edited and its order number kept, cannot be told from
        // that customer's new order: the mark ends and the order is mailed
        // again. A customer number and name kept beside more than half of
        // the cells is the row, a re-order as well: the new order takes the
        // mark.
        {"cost: one row per customer, the order number alone identifying: name, item, status "
         "edited",
         {kH7,
          {"q01@example.jp", "青木", "ORD01", "A", "1200", "受付", ""},
          {"q02@example.jp", "佐藤", "ORD02", "B", "800", "受付", ""},
          {"q03@example.jp", "佐藤", "ORD03", "C", "3000", "受付", ""},
          {"q04@example.jp", "千葉", "ORD04", "A", "1200", "受付", ""}},
         {1, 2, 3, 4},
         {kH7,
          {"q01@example.jp", "青木", "ORD01", "A", "1200", "受付", ""},
          {"q02@example.jp", "佐藤", "ORD02", "B", "800", "受付", ""},
          {"q03@example.jp", "佐藤 花子", "ORD03", "A", "3000", "発送済", ""},
          {"q04@example.jp", "千葉", "ORD04", "A", "1200", "受付", ""}},
         {"done", "済", "済", "", "済"},
         0,
         1,
         "最も近い行(今の4行目)は、送信時の「order」の値「ORD03」を持ちますが、送信時の内容の半分"
         "を超えて同じではないため、送信した行と決められません。"},
        // A customer number says whose order a row is, not which: her
        // re-order sharing more than half of the cells, but not the order's
        // own (name, item, amount), ends the mark and is mailed.
        {"a customer number alone identifying, the customer's re-order sharing more than half",
         {{"mail", "customer", "name", "item", "amount", "done"},
          {"q01@example.jp", "C-0101", "青木", "A", "1200", ""},
          {"q02@example.jp", "C-0102", "佐藤", "B", "800", ""},
          {"q03@example.jp", "C-0103", "佐藤", "C", "3000", ""},
          {"q04@example.jp", "C-0104", "千葉", "A", "1200", ""}},
         {1, 2, 3, 4},
         {{"mail", "customer", "name", "item", "amount", "done"},
          {"q01@example.jp", "C-0101", "青木", "A", "1200", ""},
          {"q02@example.jp", "C-0102", "佐藤", "B", "800", ""},
          {"q03@example.jp", "C-0103", "佐藤", "A", "1200", ""},
          {"q04@example.jp", "C-0104", "千葉", "A", "1200", ""}},
         {"done", "済", "済", "", "済"},
         0,
         1,
         "送信時の「customer」の値「C-0103」を持ちますが、「item」の値「C」、「amount」の値「3000」"
         "を持たないため、送信した行と決められません。",
         {},
         0,
         5},
        // The limit, as it comes out: an order number corrected to a number
        // larger than any the column held reads as a re-order, and the order
        // is mailed again.
        {"limit: ORD1002 corrected to ORD1012 ends the mark",
         onePerCustomer,
         {1, 2, 3, 4},
         typed(onePerCustomer, 2, 2, "ORD1012"),
         {"done", "済", "", "済", "済"},
         0,
         1,
         "「order」の値「ORD1002」が「ORD1012」になっており、新しい注文とみなします。",
         {},
         0,
         5},

        // Whole numbers lying far apart that are not order numbers: a zip or
        // a phone number retyped another way is the same value corrected.
        {"zips of seven digits: one retyped with a hyphen",
         zip7List,
         {1, 2, 3, 4},
         typed(zip7List, 2, 2, "530-0012"),
         fourMarked,
         0,
         0,
         "",
         {},
         0,
         5},
        {"phone numbers of digits: one retyped with hyphens",
         phoneList,
         {1, 2, 3, 4},
         typed(phoneList, 1, 2, "080-2345-6789"),
         fourMarked,
         0,
         0,
         "",
         {},
         0,
         5},
        {"cost: zips of seven digits, one raised above any is still a re-order",
         zip7List,
         {1, 2, 3, 4},
         typed(zip7List, 4, 2, "9900001"),
         {"done", "済", "済", "済", ""},
         0,
         1,
         "「zip」の値「8120011」が「9900001」になっており、新しい注文とみなします。",
         {},
         0,
         5},
        {"zips written 100-0001, ...: one retyped without its hyphen",
         zipList,
         {1, 2, 3, 4},
         typed(zipList, 1, 2, "1000001"),
         fourMarked,
         0,
         0,
         "",
         {},
         0,
         5},
        // A tracking number typed after the send is no re-order beside the
        // row's order number where its customer had more rows. Where she had
        // one row, as it comes out (a cost): it reads as her order re-ordered
        // under a number, and that order is mailed again.
        {"cost: tracking numbers typed into the two orders mailed without one, one a one-row "
         "customer's",
         trackedLater,
         {7, 8},
         typed(typed(trackedLater, 7, 2, "TRK-5007"), 8, 2, "TRK-5008"),
         {"done", "済", "済", "済", "済", "済", "済", "", "済"},
         0,
         1,
         "送信時に空欄だった「tracking」に「TRK-5007」が入力されており、新しい注文とみなします。",
         {},
         0,
         4},
        {"a tracking number typed after the send into the fourth order, beside its order number",
         trackedThree,
         {1, 2, 3, 4},
         typed(trackedThree, 4, 2, "TRK-5004"),
         fourMarked,
         0,
         0,
         "",
         {},
         0,
         4},
        // A column put in the place of a deleted one holding none of the
        // values mailed is a new column: the others tell the rows.
        {"the order column deleted and a delivery column put in its place",
         oneNumbered,
         {1, 2, 3, 4},
         deliveryForOrder(oneNumbered),
         fourMarked,
         0,
         0,
         "",
         {},
         0,
         5},
        // A one-row customer's row holding one identifying cell, whatever its
        // column, is the row only beside more than half of its cells: a
        // customer number kept by a new order of another item, or an empty
        // order number.
        {"a customer number C-0101 alone identifying: the row typed over by a new order",
         customerOnly("C-0"),
         {1, 2, 3, 4},
         typed(typed(customerOnly("C-0"), 3, 2, "C"), 3, 3, "3000"),
         {"done", "済", "済", "", "済"},
         0,
         1,
         "最も近い行(今の4行目)は、送信時の「customer」の値「C-0103」を持ちますが、送信時の内容の"
         "半分を超えて同じではないため",
         {},
         0,
         4},
        {"a customer number 0101 alone identifying: the row typed over by a new order",
         customerOnly("0"),
         {1, 2, 3, 4},
         typed(typed(customerOnly("0"), 3, 2, "C"), 3, 3, "3000"),
         {"done", "済", "済", "", "済"},
         0,
         1,
         "「customer」の値「0103」を持ちますが",
         {},
         0,
         4},
        {"a customer number 101 alone identifying: the row typed over by a new order",
         customerOnly(""),
         {1, 2, 3, 4},
         typed(typed(customerOnly(""), 3, 2, "C"), 3, 3, "3000"),
         {"done", "済", "済", "", "済"},
         0,
         1,
         "「customer」の値「103」を持ちますが",
         {},
         0,
         4},
        {"a phone order deleted and the customer's new order added, again without a number",
         phoneOrder,
         {1, 2, 3, 4},
         dropped(phoneOrder, 3, {"q03@example.jp", "田中", "", "C", "3000", ""}),
         {"done", "済", "済", "済", ""},
         0,
         1,
         "最も近い行(今の5行目)は、送信時の「name」の値「田中」を持ちますが、送信時の内容の半分を"
         "超えて同じではないため",
         {},
         0,
         5},
        // Guard: the phone order cancelled and ordered again as 1004.
        {"a phone order cancelled and ordered again as 1004",
         phoneOrder,
         {1, 2, 3, 4},
         replaced(phoneOrder, 3, {"q03@example.jp", "田中", "1004", "C", "3000", ""}),
         {"done", "済", "済", "", "済"},
         0,
         1,
         "送信時に空欄だった「order」に「1004」が入力されており、新しい注文とみなします。",
         {},
         0,
         5},
        // What no cell can tell, as it comes out: a one-row customer's phone
        // order given its number reads as that order cancelled and ordered
        // again; the mark ends and the order is mailed again.
        {"cost: a phone order given its number after the send",
         phoneOrder,
         {1, 2, 3, 4},
         typed(phoneOrder, 3, 2, "1004"),
         {"done", "済", "済", "", "済"},
         0,
         1,
         "新しい注文とみなします。",
         {},
         0,
         5},
        // Full-width digits are digits: a re-order under the next number.
        {"full-width order numbers: a customer's only order re-ordered under Ｐ１００４",
         fullWidth,
         {1, 2, 3},
         dropped(fullWidth, 2, {"q02@example.jp", "馬場", "Ｐ１００４", "B", "800", ""}),
         {"done", "済", "済", ""},
         0,
         1,
         "「order」の値「Ｐ１００２」が「Ｐ１００４」になっており、新しい注文とみなします。",
         {},
         0,
         5},
        {"full-width order numbers: one corrected to a smaller one",
         fullWidth,
         {1, 2, 3},
         typed(fullWidth, 2, 2, "Ｐ１０００"),
         {"done", "済", "済", "済"},
         0,
         0,
         "",
         {},
         0,
         5},
        // What no cell can tell, as it comes out: an amount raised above any
        // where every amount differs reads as a re-order.
        {"cost: amounts all differ, one raised above any",
         pricedList,
         {1, 2, 3, 4},
         typed(pricedList, 4, 4, "3300"),
         {"done", "済", "済", "済", ""},
         0,
         1,
         "「amount」の値「3100」が「3300」になっており、新しい注文とみなします。",
         {},
         0,
         5},
        // A one-row customer's phone order, mailed without a number, then
        // cancelled and ordered again under a number (her row deleted and the
        // new order added, or typed over; her customer number kept or not):
        // the number filled in reads as a re-order, and the new order is
        // mailed.
        {"a one-row customer's phone order re-ordered under ORD1004: deleted and added",
         phoneShop,
         {4},
         dropped(phoneShop, 4, phoneShopReorder),
         {"done", "済", "済", "済", ""},
         0,
         1,
         "送信時に空欄だった「order」に「ORD1004」が入力されており、新しい注文とみなします。",
         {},
         0,
         6},
        {"a one-row customer's phone order re-ordered under ORD1004: typed over",
         phoneShop,
         {4},
         replaced(phoneShop, 4, phoneShopReorder),
         {"done", "済", "済", "済", ""},
         0,
         1,
         "送信時に空欄だった「order」に「ORD1004」が入力されており、新しい注文とみなします。",
         {},
         0,
         6},
        {"a one-row customer's phone order re-ordered under ORD1004 beside her customer number",
         customerShop,
         {4},
         typed(typed(typed(customerShop, 4, 3, "ORD1004"), 4, 4, "B"), 4, 5, "800"),
         {"done", "済", "済", "済", ""},
         0,
         1,
         "送信時に空欄だった「order」に「ORD1004」が入力されており、新しい注文とみなします。",
         {},
         0,
         6},
        // The order column renamed after a send of one mail whose row was
        // typed over (or replaced) by the customer's new order: a column in a
        // numbered column's place holding values of its kind is that column
        // renamed, and the new order is told as a re-order.
        {"one mail sent, its row typed over by ORD1005 and the order header renamed",
         phoneShopNumbered,
         {4},
         typed(replaced(phoneShopNumbered, 4, phoneShopNext), 0, 3, "注文番号"),
         {"done", "済", "済", "済", ""},
         0,
         1,
         "「order」の値「ORD1004」が「ORD1005」になっており、新しい注文とみなします。",
         {},
         0,
         6},
        {"one mail sent, its row deleted, ORD1005 added and the order header renamed",
         phoneShopNumbered,
         {4},
         typed(dropped(phoneShopNumbered, 4, phoneShopNext), 0, 3, "注文番号"),
         {"done", "済", "済", "済", ""},
         0,
         1,
         "「order」の値「ORD1004」が「ORD1005」になっており、新しい注文とみなします。",
         {},
         0,
         6},
        // A one-row customer's row keeping both identifying cells (customer
        // number and name) but no more than half of its cells is no longer
        // told as her order: the mark ends, told with the closest row, and
        // the order is mailed again.
        {"a customer number and name kept, item, amount and status typed over",
         customerNamed,
         {1, 2, 3, 4},
         typed(typed(typed(customerNamed, 2, 3, "C"), 2, 4, "3000"), 2, 5, "入金待ち"),
         {"done", "済", "", "済", "済"},
         0,
         1,
         "最も近い行(今の3行目)は、送信時の「custno」の値「C-0102」、「name」の値「馬場」を持ちま"
         "すが、送信時の内容の半分を超えて同じではないため、送信した行と決められません。",
         {},
         0,
         6},
        // What no cell can tell, as it comes out (costs): a one-row
        // customer's order edited in more than half of its cells, its order
        // number kept, with its name or not: mailed again.
        {"cost: an order number and a name kept, item, amount and status edited",
         orderNamed,
         {1, 2, 3, 4},
         typed(typed(typed(orderNamed, 3, 3, "C"), 3, 4, "3000"), 3, 5, "発送済"),
         {"done", "済", "済", "", "済"},
         0,
         1,
         "最も近い行(今の4行目)は、送信時の「name」の値「千葉」、「order」の値「ORD1003」を持ちま"
         "すが、送信時の内容の半分を超えて同じではないため",
         {},
         0,
         6},
        {"cost: an order number kept, the name, item and status edited",
         orderNamed,
         {1, 2, 3, 4},
         typed(typed(typed(orderNamed, 3, 1, "千葉 花子"), 3, 3, "C"), 3, 5, "発送済"),
         {"done", "済", "済", "", "済"},
         0,
         1,
         "最も近い行(今の4行目)"
         "は、送信時の「order」の値「ORD1003」を持ちますが、「name」の値「千葉」"
         "を持たないため",
         {},
         0,
         6},
        // A zip or a phone number the only identifying column, retyped
        // another way: the same value, its row takes the mark.
        {"zips the only identifying column: one retyped with a hyphen",
         zipOnly,
         {1, 2, 3, 4},
         typed(zipOnly, 1, 2, "220-0011"),
         fourMarked,
         0,
         0,
         "",
         {},
         0,
         5},
        {"zips the only identifying column: one retyped full width with a hyphen",
         zipOnly,
         {1, 2, 3, 4},
         typed(zipOnly, 1, 2, "２２０－００１１"),
         fourMarked,
         0,
         0,
         "",
         {},
         0,
         5},
        {"phone numbers the only identifying column: one retyped with hyphens",
         phoneOnly,
         {1, 2, 3, 4},
         typed(phoneOnly, 3, 2, "070-1111-2222"),
         fourMarked,
         0,
         0,
         "",
         {},
         0,
         5},
        // Guard: another zip in its place is no zip of that row: the mark
        // ends and the order is mailed again.
        {"zips the only identifying column: another zip typed",
         zipOnly,
         {1, 2, 3, 4},
         typed(zipOnly, 1, 2, "220-0012"),
         {"done", "", "済", "済", "済"},
         0,
         1,
         "",
         {},
         0,
         5},

        // A one-row customer's order replaced by her new order where no
        // order number tells them apart: her own cells (mail, name, zip,
        // phone, customer number) say whose order a row is, the order's own
        // (item, amount, status) which. The mark ends and the new order is
        // mailed.
        {"a phone order deleted and her new order added, zip and phone retyped",
         phoneZip,
         {4},
         dropped(phoneZip, 4,
                 {"q04@example.jp", "田中", "330-0063", "090-1396-2624", "", "B", "800", ""}),
         threeMarked,
         0,
         1,
         "送信時の「name」の値「田中」、「zip」の値「3300063」、「tel」の値「09013962624」を持ちま"
         "すが、「item」の値「A」、「amount」の値「1200」を持たないため、送信した行と決められません。",
         {},
         0,
         7},
        {"a phone order deleted and her new order added, zip and phone as on file",
         phoneZip,
         {4},
         dropped(phoneZip, 4,
                 {"q04@example.jp", "田中", "3300063", "09013962624", "", "B", "800", ""}),
         threeMarked,
         0,
         1,
         "「item」の値「A」、「amount」の値「1200」を持たないため、送信した行と決められません。",
         {},
         0,
         7},
        {"a phone order typed over by her new order",
         phoneZip,
         {4},
         typed(typed(phoneZip, 4, 5, "B"), 4, 6, "800"),
         threeMarked,
         0,
         1,
         "「item」の値「A」、「amount」の値「1200」を持たないため、送信した行と決められません。",
         {},
         0,
         7},
        {"no order number, a status every order shares: a row typed over by a new order",
         statusList,
         {1, 2, 3, 4},
         typed(typed(typed(statusList, 2, 4, "A"), 2, 5, "1200"), 2, 6, "入金待ち"),
         {"done", "済", "", "済", "済"},
         0,
         1,
         "「item」の値「B」、「amount」の値「800」を持たないため、送信した行と決められません。",
         {},
         0,
         7},
        {"an order column of 1001-A ... renamed after a send of one mail, the row typed over",
         lettered,
         {4},
         typed(typed(typed(lettered, 0, 2, "注文番号"), 4, 2, "1005-A"), 4, 3, "B"),
         threeMarked,
         0,
         1,
         "「item」の値「A」を持たないため、送信した行と決められません。",
         {},
         0,
         4},
        // Guard: a one-row customer's row keeping its order number is her
        // order, whatever else was corrected in it.
        {"guard: item and amount of a one-row customer's order corrected, its number kept",
         onePerCustomer,
         {1, 2, 3, 4},
         typed(typed(onePerCustomer, 2, 3, "A"), 2, 4, "1200"),
         fourMarked,
         0,
         0,
         "",
         {},
         0,
         5},

        // Where the customer has several rows, a tracking number typed beside
        // the order's own identifying cell, whatever its form, is no
        // re-order.
        {"tracking numbers typed beside order numbers of random digits",
         trackedRandom,
         {7, 8},
         typed(typed(trackedRandom, 7, 2, "TRK-5007"), 8, 2, "TRK-5008"),
         eightMarked,
         0,
         0,
         "",
         {},
         0,
         4},
        {"tracking numbers typed beside order numbers of the date and a count",
         trackedDated,
         {7, 8},
         typed(typed(trackedDated, 7, 2, "TRK-5007"), 8, 2, "TRK-5008"),
         eightMarked,
         0,
         0,
         "",
         {},
         0,
         4},
        {"tracking numbers typed beside cart ids",
         trackedCart,
         {7, 8},
         typed(typed(trackedCart, 7, 2, "TRK-5007"), 8, 2, "TRK-5008"),
         eightMarked,
         0,
         0,
         "",
         {},
         0,
         4},
        {"tracking numbers typed beside order times, no order column",
         trackedTimed,
         {7, 8},
         typed(typed(trackedTimed, 7, 2, "TRK-5007"), 8, 2, "TRK-5008"),
         eightMarked,
         0,
         0,
         "",
         {},
         0,
         4},

        // Other whole numbers in the place of a deleted order column are a
        // new column, not the order column renamed: the names tell the rows.
        {"tracking numbers of twelve digits in the order column's place",
         wholeOrders,
         {3, 4},
         orderReplaced(wholeOrders, 2, "追跡番号",
                       {"368744022202", "368744022213", "368744022224", "368744022235"}),
         fourMarked,
         0,
         0,
         "",
         {},
         0,
         5},
        {"delivery dates 20261220 in the order column's place",
         wholeOrders,
         {3, 4},
         orderReplaced(wholeOrders, 2, "追跡番号", {"20261218", "20261219", "20261220", "20261221"}),
         fourMarked,
         0,
         0,
         "",
         {},
         0,
         5},
        // Guard: the order column renamed, its numbers of as many digits.
        {"guard: the order column renamed 注文番号 and a new order 1005 added",
         wholeOrders,
         {3, 4},
         [&] {
             Table t = typed(wholeOrders, 0, 2, "注文番号");
             t.push_back({"q05@example.jp", "中野", "1005", "A", "1200", ""});
             return t;
         }(),
         {"done", "済", "済", "済", "済", ""},
         0,
         0,
         "",
         {},
         0,
         5},
        // A column replaced, where several rows per customer leave no other
        // column to tell them: told as gone, not the rows as deleted.
        {"the order column replaced by a count of parcels",
         severalOrders,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         parcels,
         {"done", "", "", "", "", "", "", "", "", "", ""},
         0,
         10,
         "送信時の「order」の列がブックにないため、送信した行を決められません。",
         {},
         0,
         4},

        // A zip written with a postal mark or a slash is the zip mailed.
        {"zips the only identifying column: one retyped with a postal mark",
         zipOnly,
         {1, 2, 3, 4},
         typed(zipOnly, 1, 2, "〒220-0011"),
         fourMarked,
         0,
         0,
         "",
         {},
         0,
         5},
        {"zips the only identifying column: one retyped with a slash",
         zipOnly,
         {1, 2, 3, 4},
         typed(zipOnly, 1, 2, "220/0011"),
         fourMarked,
         0,
         0,
         "",
         {},
         0,
         5},

        // Twins held beside an earlier order marked X: X typed into one of
        // them ends the hold, as the message says.
        {"twins held beside an order marked X: X typed into one",
         twinsBesideX,
         {2, 3, 4},
         typed(typed(twinsBesideX, 2, 4, "発送済"), 3, 4, "発送済"),
         {"done", "X", "X", "X", "X"},
         0,
         1,
         "保留の後、この宛先の行に印が入力されました。",
         {{2, 5, "X"}},
         2,
         5,
         "T\tX"},

        // A list numbered by =ROW()-1 (its values kept) and no order number:
        // the number is the rows' place, never a value that tells them.
        {"numbered rows: a new order inserted at the top",
         rowNo,
         allTen,
         [&] {
             std::vector<Row> rows = rowNoOrders;
             rows.insert(rows.begin(), rowNoNew);
             return rowNoList(rows);
         }(),
         marksOf(11, {1}),
         0,
         0,
         "",
         {},
         0,
         7},
        {"numbered rows: sorted by name",
         rowNo,
         allTen,
         rowNoList(rowNoRows({1, 3, 6, 9, 2, 5, 8, 4, 7, 10})),
         marksOf(10, {}),
         0,
         0,
         "",
         {},
         0,
         7},
        {"numbered rows: a mailed row deleted",
         rowNo,
         allTen,
         rowNoList(rowNoRows({1, 2, 3, 4, 6, 7, 8, 9, 10})),
         marksOf(9, {}),
         0,
         1,
         "",
         {},
         0,
         7},
        {"numbered rows typed: a new order inserted at the top keeps the others' numbers",
         rowNo,
         allTen,
         [&] {
             std::vector<Row> rows = rowNoRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
             rows.insert(rows.begin(), with(rowNoNew, 1, "11"));
             return rowNoList(rows, true);
         }(),
         marksOf(11, {1}),
         0,
         0,
         "",
         {},
         0,
         7},
        {"numbered rows typed: sorted by name",
         rowNo,
         allTen,
         rowNoList(rowNoRows({1, 3, 6, 9, 2, 5, 8, 4, 7, 10}), true),
         marksOf(10, {}),
         0,
         0,
         "",
         {},
         0,
         7},
        // A row cut and pasted at the end still holds every compared cell:
        // it takes its mark there.
        {"numbered rows: a row cut and pasted at the end",
         rowNo,
         allTen,
         rowNoList(rowNoRows({1, 2, 4, 5, 6, 7, 8, 9, 10, 3})),
         marksOf(10, {}),
         0,
         0,
         "",
         {},
         0,
         7},
        // A customer's number says whose order a row is, not which: her new
        // order in place of her cancelled one is mailed.
        {"a customer number kept: her order deleted and her new order added",
         custNoList,
         {1, 2, 3, 4},
         dropped(custNoList, 3, custNoNew),
         {"done", "済", "済", "済", ""},
         0,
         1,
         "「item」の値「C」、「amount」の値「3000」を持たないため、送信した行と決められません。",
         {},
         0,
         8},
        {"a customer number under 顧客番号: her row typed over by her new order",
         typed(custNoList, 0, 1, "顧客番号"),
         {1, 2, 3, 4},
         typed(typed(typed(custNoList, 0, 1, "顧客番号"), 3, 5, "E"), 3, 6, "800"),
         {"done", "済", "済", "", "済"},
         0,
         1,
         "「item」の値「C」、「amount」の値「3000」を持たないため、送信した行と決められません。",
         {},
         0,
         8},
        // Where no column identifies the rows, the customer's cells alone
        // do not carry the mark to her new order.
        {"no identifying column: a several-row customer's row typed over by her new order",
         custRows,
         {1, 2, 3, 4, 5, 6, 7},
         typed(typed(custRows, 6, 5, "B"), 6, 6, "2400"),
         {"done", "済", "済", "済", "済", "済", "", "済"},
         0,
         1,
         "送信時の「custno」の値「K0103」、「name」の値「千葉」、「zip」の値「0600005」、「address」"
         "の値「北海道札幌市中央区3-3」を持ちますが、「item」の値「C」、「amount」の値「3000」を持たないため、送信した行と決められません。",
         {},
         0,
         8},
        // An order time later than any its column held when the mail went
        // is a new order. c02's name corrected keeps her mark: her name is
        // the customer's (the same on all of c01's rows), not the order's.
        {"order times: one order deleted and a new one added, one typed over under a later time",
         timed,
         {1, 2, 3, 4},
         [&] {
             Table t = typed(timed, 4, 2, "馬場様");
             t = typed(typed(typed(t, 3, 1, "2026/12/16 11:25"), 3, 3, "B"), 3, 7, "");
             return dropped(t, 2,
                            {"c01@example.jp", "2026/12/16 11:12", "青木", "D", "1", "1200",
                             "受付", "", ""});
         }(),
         {"done", "済", "", "済", ""},
         0,
         2,
         "送信時の「注文日時」の値「2026/12/16 10:36」が「2026/12/16 11:25」になっており、新しい"
         "注文とみなします。",
         {},
         0,
         8},
        // What no cell can tell, as it comes out (costs): a one-row
        // customer's order without an order number whose own cells are two,
        // one of them corrected; an order time corrected to later than any
        // where another column identifies the rows too. Mailed again.
        {"cost: no order number, the amount of a one-row customer's order corrected",
         statusList,
         {1, 2, 3, 4},
         typed(statusList, 2, 5, "850"),
         {"done", "済", "", "済", "済"},
         0,
         1,
         "「amount」の値「800」を持たないため、送信した行と決められません。",
         {},
         0,
         7},
        {"cost: an order time corrected to later than any, the order number kept",
         [&] {
             Table t = timed;
             t.at(0).at(7) = "order";
             for (std::size_t r = 1; r < t.size(); ++r) t[r].at(7) = "ORD100" + std::to_string(r);
             return t;
         }(),
         {1, 2, 3, 4},
         [&] {
             Table t = timed;
             t.at(0).at(7) = "order";
             for (std::size_t r = 1; r < t.size(); ++r) t[r].at(7) = "ORD100" + std::to_string(r);
             return typed(t, 4, 1, "2026/12/16 12:02");
         }(),
         {"done", "済", "済", "済", ""},
         0,
         1,
         "新しい注文とみなします。",
         {},
         0,
         8},

        // A column that numbers the rows never takes a mark away from the row
        // its cells name: a row holding every compared cell (the columns every
        // order mailed held alike aside) takes its mark wherever a sort, a
        // swap or an insert beside a deletion moved it, =ROW()-1 renumbered
        // or numbers typed.
        {"row numbers: one order's status set 発送済 and the list sorted by status",
         dayNo,
         allEight,
         renumbered(typed(reordered(dayNo, {3, 1, 2, 4, 5, 6, 7, 8}), 1, 5, "発送済")),
         marksOf(8, {}),
         0,
         0,
         "",
         {},
         0,
         6},
        {"row numbers beside order numbers: two rows swapped",
         dayNoOrders,
         allEight,
         renumbered(reordered(dayNoOrders, {1, 3, 2, 4, 5, 6, 7, 8})),
         marksOf(8, {}),
         0,
         0,
         "",
         {},
         0,
         7},
        {"row numbers beside order times: a phone order typed in late with an earlier time, the "
         "list sorted by time",
         dayNoTimed,
         allEight,
         renumbered(reordered(dayNoTimed, {1, 2, 8, 3, 4, 5, 6, 7})),
         marksOf(8, {}),
         0,
         0,
         "",
         {},
         0,
         8},
        {"row numbers typed: the last row moved to the middle",
         dayNo,
         allEight,
         renumbered(reordered(dayNo, {1, 2, 3, 4, 8, 5, 6, 7}), true),
         marksOf(8, {}),
         0,
         0,
         "",
         {},
         0,
         6},
        {"row numbers typed: two rows swapped",
         dayNo,
         allEight,
         renumbered(reordered(dayNo, {1, 3, 2, 4, 5, 6, 7, 8}), true),
         marksOf(8, {}),
         0,
         0,
         "",
         {},
         0,
         6},
        {"row numbers typed: a row moved to the top and its status set",
         dayNo,
         allEight,
         renumbered(typed(reordered(dayNo, {6, 1, 2, 3, 4, 5, 7, 8}), 1, 5, "発送済"), true),
         marksOf(8, {}),
         0,
         0,
         "",
         {},
         0,
         6},
        {"row numbers: sorted by mail, an earlier day's row marked X now below the first order",
         [&] {
             Table t = reordered(dayNo, {1, 3, 4, 5, 6, 7, 8});
             t.push_back(shippedX(2));
             return renumbered(t);
         }(),
         {1, 2, 3, 4, 5, 6, 7},
         [&] {
             Table t = reordered(dayNo, {1, 3, 4, 5, 6, 7, 8});
             t.push_back(shippedX(2));
             return renumbered(reordered(t, {1, 8, 2, 3, 4, 5, 6, 7}));
         }(),
         xMarked(8),
         0,
         0,
         "",
         {},
         0,
         6,
         "T\tX"},
        {"row numbers: sorted by mail, an earlier day's row marked X now above the last order",
         [&] {
             Table t = reordered(dayNo, {1, 2, 3, 4, 5, 6, 8});
             return renumbered(insertedAt(t, 1, shippedX(7)));
         }(),
         {2, 3, 4, 5, 6, 7, 8},
         [&] {
             Table t = renumbered(insertedAt(reordered(dayNo, {1, 2, 3, 4, 5, 6, 8}), 1, shippedX(7)));
             return renumbered(reordered(t, {2, 3, 4, 5, 6, 7, 1, 8}));
         }(),
         xMarked(8),
         0,
         0,
         "",
         {},
         0,
         6,
         "T\tX"},
        {"row numbers, no column identifying: an earlier marked row deleted and a customer's new "
         "order inserted below her row",
         fourNo,
         {1, 2, 3, 4},
         renumbered(insertedAt(reordered(fourNo, {1, 2, 3, 4}), 2,
                               {"c01@example.jp", "", "E", "1200", "受付", ""})),
         {"done", "済", "", "済", "済", "済"},
         0,
         0,
         "",
         {},
         0,
         5},
        {"row numbers beside order numbers: ORD1004 cancelled and ORD1006 inserted below the first "
         "row",
         fiveNoOrders,
         {1, 2, 3, 4, 5},
         renumbered(insertedAt(reordered(fiveNoOrders, {1, 2, 3, 5}), 2,
                               {"r06@example.jp", "", "中野", "ORD1006", "A", "1200", "受付", ""})),
         {"done", "済", "", "済", "済", "済"},
         0,
         1,
         "",
         {},
         0,
         7},
        {"row numbers: the next-to-last row cut and pasted at the end",
         dayNo,
         allEight,
         renumbered(reordered(dayNo, {1, 2, 3, 4, 5, 6, 8, 7})),
         marksOf(8, {}),
         0,
         0,
         "",
         {},
         0,
         6},
        // A value typed since into a column empty on every order mailed is a
        // difference where it holds letters (a memo 再注文: the row's place
        // applies), not where it is digits with separators (a tracking
        // number).
        {"row numbers: an order's status set and a tracking number typed, the list sorted by "
         "status",
         dayNoMemo,
         allEight,
         renumbered(typed(typed(reordered(dayNoMemo, {3, 1, 2, 4, 5, 6, 7, 8}), 1, 5, "発送済"), 1,
                          7, "4912-3456-7890")),
         marksOf(8, {}),
         0,
         0,
         "",
         {},
         0,
         8},
        {"row numbers: the first order cancelled and ordered again alike at the bottom with the "
         "memo 再注文",
         dayNoMemo,
         allEight,
         [&] {
             Table t = reordered(dayNoMemo, {2, 3, 4, 5, 6, 7, 8});
             t.push_back(with(dayNoMemo.at(1), 6, "再注文"));
             return renumbered(t);
         }(),
         marksOf(8, {8}),
         0,
         1,
         "",
         {},
         0,
         8},
        {"row numbers: an order in the middle cancelled and ordered again alike at the bottom with "
         "the memo 再注文",
         dayNoMemo,
         allEight,
         [&] {
             Table t = reordered(dayNoMemo, {1, 2, 3, 5, 6, 7, 8});
             t.push_back(with(dayNoMemo.at(4), 6, "再注文"));
             return renumbered(t);
         }(),
         marksOf(8, {8}),
         0,
         1,
         "",
         {},
         0,
         8},
        // What no cell can tell, as it comes out (limits): a re-order alike
        // in every cell but the row number to a deleted order takes its
        // mark wherever it stands; a pasted copy of an order mailed is held
        // until the copy is deleted (or the mark typed).
        {"limit: row numbers, an order in the middle cancelled and ordered again alike at the "
         "bottom",
         dayNoMemo,
         allEight,
         [&] {
             Table t = reordered(dayNoMemo, {1, 2, 3, 5, 6, 7, 8});
             t.push_back(dayNoMemo.at(4));
             return renumbered(t);
         }(),
         marksOf(8, {}),
         0,
         0,
         "",
         {},
         0,
         8},
        {"limit: row numbers, an order mailed copied to the end: held, then the copy deleted",
         dayNoMemo,
         allEight,
         [&] {
             Table t = dayNoMemo;
             t.push_back(t.at(4));
             return renumbered(t);
         }(),
         marksOf(8, {}),
         0,
         0,
         "",
         {{9, -1, ""}},
         1,
         8},
        // What no cell can tell, as it comes out (costs): in a list numbered
        // by its rows and without an order number, a row moved with a memo
        // typed, or the first order edited and moved farther from its
        // neighbour than the rows added since, is no longer where its mark
        // may go: mailed again.
        {"cost: row numbers, a row moved to the top with a memo typed",
         dayNoMemo,
         allEight,
         renumbered(typed(reordered(dayNoMemo, {5, 1, 2, 3, 4, 6, 7, 8}), 1, 6, "ギフト包装")),
         marksOf(8, {1}),
         0,
         1,
         "",
         {},
         0,
         8},
        // Beside order numbers, the first order edited and moved farther
        // than that keeps its mark: its order number names it.
        {"row numbers beside order numbers: the first order's amount corrected, ORD1004 "
         "cancelled and ORD1006 inserted below the first row: the first order keeps its mark",
         fiveNoOrders,
         {1, 2, 3, 4, 5},
         renumbered(insertedAt(typed(reordered(fiveNoOrders, {1, 2, 3, 5}), 1, 5, "1250"), 2,
                               {"r06@example.jp", "", "中野", "ORD1006", "A", "1200", "受付", ""})),
         {"done", "済", "", "済", "済", "済"},
         0,
         1,
         "",
         {},
         0,
         7},

        // A status set on a repeat customer's phone order (no identifying
        // cell; item and amount the same on both her rows, so the status is
        // its one own cell) keeps the mark where the row keeps her item and
        // amount; another item typed over it does not.
        {"repeat orders of six customers: a phone order's status set 発送済",
         sixRepeat,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         typed(sixRepeat, 5, 5, "発送済"),
         marksOf(12, {}),
         0,
         0,
         "",
         {},
         0,
         7},
        {"repeat orders of three customers: a phone order's status set 発送済",
         threeRepeat,
         {1, 2, 3, 4, 5, 6},
         typed(threeRepeat, 2, 5, "発送済"),
         marksOf(6, {}),
         0,
         0,
         "",
         {},
         0,
         7},
        {"repeat orders of three customers: a phone order's memo 代引き typed and its status set",
         threeRepeat,
         {1, 2, 3, 4, 5, 6},
         typed(typed(threeRepeat, 2, 5, "発送済"), 2, 6, "代引き"),
         marksOf(6, {}),
         0,
         0,
         "",
         {},
         0,
         7},
        {"guard: repeat orders: a phone order typed over by a new order of another item awaiting "
         "payment",
         sixRepeat,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         typed(typed(typed(sixRepeat, 5, 5, "入金待ち"), 5, 3, "D"), 5, 4, "1500"),
         marksOf(12, {5}),
         0,
         1,
         "",
         {},
         0,
         7},
        // The marks of one placement: the row a numbered order's mark takes
        // is no tie for the phone order's mark of the same customer.
        {"repeat orders, every order shipped: the phone order's mark beside the row her numbered "
         "order's mark takes",
         sixRepeat,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         allShipped(sixRepeat),
         xMarked(12),
         0,
         0,
         "",
         {},
         0,
         7,
         "T\tX"},
        // A mark the program writes is no answer to a hold: two phone orders
        // alike stay held while her numbered order's row holds the mark the
        // program wrote, until X is typed into one of them.
        {"repeat orders, every order shipped: two phone orders alike held, placed again, then X "
         "typed into one",
         sixRepeatTwoPhones,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
         allShipped(sixRepeatTwoPhones),
         xMarked(13),
         0,
         1,
         "保留の後、この宛先の行に印が入力されました。",
         {{5, 7, "X"}},
         2,
         7,
         "T\tX",
         "",
         true,
         false,
         true},
        // Order times written without their year are read in the year of
        // the send: a later one is a new order.
        {"order times written 12/16 10:36: one order deleted and a new one added, one typed over "
         "under a later time",
         timedOn("12/16 "),
         {1, 2, 3, 4},
         newOrdersTimed("12/16 "),
         {"done", "済", "", "済", ""},
         0,
         2,
         "送信時の「注文日時」の値「12/16 10:36」が「12/16 11:25」になっており、新しい注文とみなします"
         "。",
         {},
         0,
         8},
        {"order times written 12月16日 10:36: one typed over under a later time",
         timedOn("12月16日 "),
         {1, 2, 3, 4},
         newOrdersTimed("12月16日 "),
         {"done", "済", "", "済", ""},
         0,
         2,
         "送信時の「注文日時」の値「12月16日 10:36」が「12月16日 11:25」になっており、新しい注文とみなし"
         "ます。",
         {},
         0,
         8},
        // A customer's number under a header naming the user, buyer or
        // account says whose order a row is, not which.
        {"a customer number under ユーザーID: her row typed over by her new order",
         customerNumbered("ユーザーID"),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         newOrderOver(customerNumbered("ユーザーID"), 9),
         marksOf(10, {9}),
         0,
         1,
         "「item」の値「A」、「qty」の値「2」、「amount」の値「2400」を持たないため、送信した行と決めら"
         "れません。",
         {},
         0,
         8},
        {"a customer number under user_id: her row typed over by her new order",
         customerNumbered("user_id"),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         newOrderOver(customerNumbered("user_id"), 9),
         marksOf(10, {9}),
         0,
         1,
         "「item」の値「A」、「qty」の値「2」、「amount」の値「2400」を持たないため、送信した行と決めら"
         "れません。",
         {},
         0,
         8},
        {"a customer number under 購入者番号: her row typed over by her new order",
         customerNumbered("購入者番号"),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         newOrderOver(customerNumbered("購入者番号"), 9),
         marksOf(10, {9}),
         0,
         1,
         "「item」の値「A」、「qty」の値「2」、「amount」の値「2400」を持たないため、送信した行と決めら"
         "れません。",
         {},
         0,
         8},
        // Twins held beside an order marked X that was since edited alike to
        // them: X typed into one twin ends its hold there, and the other
        // twin takes the other mark.
        {"twins held beside an order marked X, that order edited alike to them, then X typed into "
         "one twin",
         twinsBesideX,
         {2, 3, 4},
         typed(typed(twinsBesideX, 2, 4, "発送済"), 3, 4, "発送済"),
         {"done", "X", "X", "X", "X"},
         0,
         1,
         "保留の後、この宛先の行に印が入力されました。",
         {{1, 2, "A"}, {1, 3, "1200"}, {2, 5, "X"}},
         2,
         5,
         "T\tX"},
        // What no cell can tell, as it comes out (costs): a one-row
        // customer's quantity and amount corrected together where no order
        // number is held; an order column replaced by other whole numbers of
        // as many digits. Mailed again.
        {"cost: no order number, a one-row customer's quantity and amount corrected together",
         qtyList,
         {1, 2, 3, 4},
         typed(typed(qtyList, 2, 3, "3"), 2, 4, "2400"),
         {"done", "済", "", "済", "済"},
         0,
         1,
         "「qty」の値「2」、「amount」の値「1600」を持たないため、送信した行と決められません。",
         {},
         0,
         6},
        {"cost: the order column replaced by 伝票番号 of as many digits",
         wholeOrders,
         {3, 4},
         orderReplaced(wholeOrders, 2, "伝票番号", {"5001", "5002", "5003", "5004"}),
         {"done", "済", "済", "", ""},
         0,
         2,
         "新しい注文とみなします。",
         {},
         0,
         5},
        // A row worked on (a word typed into a column empty on every order
        // mailed) and moved alone by a sort keeps its mark where its order
        // number or its order time names it, whatever the row's place.
        {"row numbers beside order numbers: an order's status set and a tracking number with "
         "letters typed, the list sorted by status",
         dayOrders,
         allFour,
         sortedFirst(workedOn(dayOrders, 3, 6, "AB123456785JP"), 3),
         marksOf(4, {}),
         0,
         0,
         "",
         {},
         0,
         8},
        {"row numbers beside order numbers: the status empty at send, 発送済 typed into one order's, "
         "the list sorted by status",
         allSet(dayOrders, 6, ""),
         allFour,
         sortedFirst(typed(allSet(dayOrders, 6, ""), 3, 6, "発送済"), 3),
         marksOf(4, {}),
         0,
         0,
         "",
         {},
         0,
         8},
        {"row numbers beside order numbers: an order's status set and the carrier ヤマト typed into "
         "an empty 配送業者 column, the list sorted by status",
         orderReplaced(dayOrders, 7, "配送業者", {"", "", "", ""}),
         allFour,
         sortedFirst(workedOn(orderReplaced(dayOrders, 7, "配送業者", {"", "", "", ""}), 3, 6, "ヤマト"),
                     3),
         marksOf(4, {}),
         0,
         0,
         "",
         {},
         0,
         8},
        {"row numbers beside order numbers: an order's status set and a delivery date 12月18日 "
         "typed, the list sorted by status",
         orderReplaced(dayOrders, 7, "配達日", {"", "", "", ""}),
         allFour,
         sortedFirst(workedOn(orderReplaced(dayOrders, 7, "配達日", {"", "", "", ""}), 3, 6, "12月18日"),
                     3),
         marksOf(4, {}),
         0,
         0,
         "",
         {},
         0,
         8},
        {"row numbers beside order numbers: a tracking number JP1234567890 typed, the list sorted "
         "by tracking",
         dayOrders,
         allFour,
         sortedFirst(typed(dayOrders, 3, 7, "JP1234567890"), 3),
         marksOf(4, {}),
         0,
         0,
         "",
         {},
         0,
         8},
        {"row numbers typed beside order numbers: an order's status set and a tracking number with "
         "letters typed, the list sorted by status",
         dayOrders,
         allFour,
         sortedFirst(workedOn(dayOrders, 3, 6, "AB123456785JP"), 3, true),
         marksOf(4, {}),
         0,
         0,
         "",
         {},
         0,
         8},
        {"row numbers beside order numbers: an order's status set and a tracking number of digits "
         "3847-1234-5601 typed, the list sorted by status",
         dayOrders,
         allFour,
         sortedFirst(workedOn(dayOrders, 3, 6, "3847-1234-5601"), 3),
         marksOf(4, {}),
         0,
         0,
         "",
         {},
         0,
         8},
        {"row numbers beside order times: an order's status set and a tracking number with letters "
         "typed, the list sorted by status",
         orderReplaced(dayOrders, 2, "注文日時",
                       {"2026/12/16 09:05", "2026/12/16 09:40", "2026/12/16 10:15",
                        "2026/12/16 10:50"}),
         allFour,
         sortedFirst(workedOn(orderReplaced(dayOrders, 2, "注文日時",
                                            {"2026/12/16 09:05", "2026/12/16 09:40",
                                             "2026/12/16 10:15", "2026/12/16 10:50"}),
                              3, 6, "AB123456785JP"),
                     3),
         marksOf(4, {}),
         0,
         0,
         "",
         {},
         0,
         8},
        // A repeat customer's same order appended while her row mailed was
        // worked on is a new order: her worked row, in its place, keeps the
        // mark, and the new row is left to be mailed.
        {"row numbers, a repeat customer: every status set and her same order appended at the end",
         fiveCustomers,
         allFive,
         orderedAgain(allSet(fiveCustomers, 5, "発送済"), fiveCustomers.at(3), 6),
         {"done", "済", "済", "済", "済", "済", ""},
         0,
         0,
         "",
         {},
         0,
         6},
        {"row numbers, a repeat customer: her status alone set and her same order appended at the "
         "end",
         fiveCustomers,
         allFive,
         orderedAgain(typed(fiveCustomers, 3, 5, "発送済"), fiveCustomers.at(3), 6),
         {"done", "済", "済", "済", "済", "済", ""},
         0,
         0,
         "",
         {},
         0,
         6},
        {"row numbers, a repeat customer: tracking numbers typed into an empty column and her same "
         "order appended at the end",
         fiveTracking,
         allFive,
         orderedAgain(fiveTracked, fiveTracking.at(3), 6),
         {"done", "済", "済", "済", "済", "済", ""},
         0,
         0,
         "",
         {},
         0,
         7},
        {"row numbers, a repeat customer on the last row: every status set and her same order "
         "appended right below her row",
         fiveCustomers,
         allFive,
         orderedAgain(allSet(fiveCustomers, 5, "発送済"), fiveCustomers.at(5), 6),
         {"done", "済", "済", "済", "済", "済", ""},
         0,
         0,
         "",
         {},
         0,
         6},
        {"no row numbers, a repeat customer: every status set and her same order appended at the "
         "end",
         fiveWithoutNo,
         allFive,
         orderedAgain(allSet(fiveWithoutNo, 4, "発送済"), fiveWithoutNo.at(3), 6, false),
         {"done", "済", "済", "済", "済", "済", ""},
         0,
         0,
         "",
         {},
         0,
         5},
        // A remark under a header with a customer's word is the order's own
        // cell: a one-row customer's row typed over with her new order (item
        // and remark) ends its mark, and the new order is mailed.
        {"a remark under お客様備考: a one-row customer's row typed over with her new order",
         remarked("お客様備考"),
         allEight,
         remarkedOver("お客様備考", "至急"),
         marksOf(8, {5}),
         0,
         1,
         lacksRemark("お客様備考"),
         {},
         0,
         8},
        {"a remark under お客様コメント: a one-row customer's row typed over with her new order",
         remarked("お客様コメント"),
         allEight,
         remarkedOver("お客様コメント", "至急"),
         marksOf(8, {5}),
         0,
         1,
         lacksRemark("お客様コメント"),
         {},
         0,
         8},
        {"a remark under 注文者備考: a one-row customer's row typed over with her new order",
         remarked("注文者備考"),
         allEight,
         remarkedOver("注文者備考", "至急"),
         marksOf(8, {5}),
         0,
         1,
         lacksRemark("注文者備考"),
         {},
         0,
         8},
        {"a remark under 会員メモ: a one-row customer's row typed over with her new order",
         remarked("会員メモ"),
         allEight,
         remarkedOver("会員メモ", "至急"),
         marksOf(8, {5}),
         0,
         1,
         lacksRemark("会員メモ"),
         {},
         0,
         8},
        {"a remark under customer_note: a one-row customer's row typed over with her new order",
         remarked("customer_note"),
         allEight,
         remarkedOver("customer_note", "至急"),
         marksOf(8, {5}),
         0,
         1,
         lacksRemark("customer_note"),
         {},
         0,
         8},
        {"a remark under custom_option: a one-row customer's row typed over with her new order",
         remarked("custom_option"),
         allEight,
         remarkedOver("custom_option", "至急"),
         marksOf(8, {5}),
         0,
         1,
         lacksRemark("custom_option"),
         {},
         0,
         8},
        {"a remark under preferred_date: a one-row customer's row typed over with her new order",
         remarked("preferred_date"),
         allEight,
         remarkedOver("preferred_date", "至急"),
         marksOf(8, {5}),
         0,
         1,
         lacksRemark("preferred_date"),
         {},
         0,
         8},
        {"a remark under お客様備考: a one-row customer's row typed over with her new order, the "
         "remark cleared",
         remarked("お客様備考"),
         allEight,
         remarkedOver("お客様備考", ""),
         marksOf(8, {5}),
         0,
         1,
         lacksRemark("お客様備考"),
         {},
         0,
         8},
        {"a remark under 備考: a one-row customer's row typed over with her new order",
         remarked("備考"),
         allEight,
         remarkedOver("備考", "至急"),
         marksOf(8, {5}),
         0,
         1,
         lacksRemark("備考"),
         {},
         0,
         8},
        // The lines of builds that recorded no sheet's columns, in a list
        // numbered by its rows: the row numbers they recorded are places, not
        // cells, and a row worked on and sorted keeps its mark.
        {"lines without the sheet's columns, row numbers: an order's status set and the list "
         "sorted by status",
         fourDay,
         allFour,
         sortedFirst(typed(fourDay, 3, 5, "発送済"), 3),
         marksOf(4, {}),
         0,
         0,
         "",
         {},
         0,
         6,
         kMark,
         "",
         false},
        {"lines without the sheet's columns held before, row numbers: an order's status set and the "
         "list sorted by status",
         fourDay,
         allFour,
         sortedFirst(typed(fourDay, 3, 5, "発送済"), 3),
         marksOf(4, {}),
         0,
         0,
         "",
         {},
         0,
         6,
         kMark,
         "",
         false,
         true},
        // What no cell can tell, as it comes out (costs): a row worked on and
        // moved alone by a sort where no order number or order time names it
        // (no such column, a phone order without its number, order numbers
        // shared by an order's rows, marketplace ids, numbers lying far
        // apart) is no longer where its mark may go: the mark ends, told with
        // the row and its place, and the row is mailed again.
        {"cost: row numbers, no order column: an order's status set and a tracking number with "
         "letters typed, the list sorted by status",
         dayUnnumbered,
         allFour,
         sortedFirst(workedOn(dayUnnumbered, 3, 5, "AB123456785JP"), 3),
         {"done", "", "済", "済", "済"},
         0,
         1,
         notBetween,
         {},
         0,
         7,
         kMark,
         "今の2行目"},
        {"cost: row numbers, no order column: the first order's status set and a tracking number "
         "with letters typed, the list sorted by status 受付 first",
         dayUnnumbered,
         allFour,
         renumbered(reordered(workedOn(dayUnnumbered, 1, 5, "AB123456785JP"), {2, 3, 4, 1})),
         {"done", "済", "済", "済", ""},
         0,
         1,
         notNextTo,
         {},
         0,
         7,
         kMark,
         "今の5行目"},
        {"cost: row numbers beside order numbers: a phone order without its number, its status set "
         "and a tracking number with letters typed, the list sorted by status",
         typed(dayOrders, 3, 2, ""),
         allFour,
         sortedFirst(workedOn(typed(dayOrders, 3, 2, ""), 3, 6, "AB123456785JP"), 3),
         {"done", "", "済", "済", "済"},
         0,
         1,
         notBetween,
         {},
         0,
         8,
         kMark,
         "今の2行目"},
        {"cost: row numbers beside order numbers shared by an order's rows: one row's status set "
         "and a tracking number with letters typed, the list sorted by status",
         renumbered(insertedAt(typed(dayOrders, 3, 4, "B"), 4,
                               typed(dayOrders, 3, 4, "C").at(3))),
         {1, 2, 3, 4, 5},
         sortedFirst(workedOn(renumbered(insertedAt(typed(dayOrders, 3, 4, "B"), 4,
                                                    typed(dayOrders, 3, 4, "C").at(3))),
                              3, 6, "AB123456785JP"),
                     3),
         {"done", "", "済", "済", "済", "済"},
         0,
         1,
         notBetween,
         {},
         0,
         8,
         kMark,
         "今の2行目"},
        {"cost: row numbers beside marketplace order ids: an order's status set and a tracking "
         "number with letters typed, the list sorted by status",
         orderReplaced(dayOrders, 2, "order",
                       {"249-3958172-4817265", "503-1174920-6620381", "114-8830265-1937402",
                        "702-5519384-2208816"}),
         allFour,
         sortedFirst(workedOn(orderReplaced(dayOrders, 2, "order",
                                            {"249-3958172-4817265", "503-1174920-6620381",
                                             "114-8830265-1937402", "702-5519384-2208816"}),
                              3, 6, "AB123456785JP"),
                     3),
         {"done", "", "済", "済", "済"},
         0,
         1,
         notBetween,
         {},
         0,
         8,
         kMark,
         "今の2行目"},
        {"cost: row numbers beside order numbers lying far apart: an order's status set and a "
         "tracking number with letters typed, the list sorted by status",
         orderReplaced(dayOrders, 2, "order", {"50318274", "71920385", "20958317", "88412093"}),
         allFour,
         sortedFirst(workedOn(orderReplaced(dayOrders, 2, "order",
                                            {"50318274", "71920385", "20958317", "88412093"}),
                              3, 6, "AB123456785JP"),
                     3),
         {"done", "", "済", "済", "済"},
         0,
         1,
         notBetween,
         {},
         0,
         8,
         kMark,
         "今の2行目"},
        // A copy of the last row mailed inserted above it and marked by hand:
        // the copy is taken for the row mailed, and the row below it is
        // mailed again.
        {"cost: row numbers, a copy of the last row mailed inserted above it and the mark typed "
         "into the copy",
         fiveCustomers,
         allFive,
         orderedAgain(fiveCustomers, with(fiveCustomers.at(5), 6, "済"), 5),
         {"done", "済", "済", "済", "済", "済", ""},
         0,
         0,
         "",
         {},
         0,
         6},
        // What no cell can tell, as it comes out (limits): a re-order under
        // the number of the order it replaced is that order; a repeat
        // customer's same order beside her row, or appended while a row was
        // put in above her worked last row, takes the mark or is held; a
        // one-row customer's new order typed over her row where only the
        // item differs is her order mailed.
        {"limit: row numbers beside order numbers: an order cancelled and ordered again under its "
         "number at the bottom with the memo 再注文",
         withColumn(dayOrders, 8, "memo", [](std::size_t) { return std::string(); }),
         allFour,
         [&] {
             const Table t =
                 withColumn(dayOrders, 8, "memo", [](std::size_t) { return std::string(); });
             Table out = reordered(t, {1, 2, 4});
             out.push_back(with(t.at(3), 8, "再注文"));
             return renumbered(out);
         }(),
         marksOf(4, {}),
         0,
         0,
         "",
         {},
         0,
         9},
        {"limit: row numbers, a repeat customer: every status set and her same order inserted right "
         "below her row",
         fiveCustomers,
         allFive,
         orderedAgain(allSet(fiveCustomers, 5, "発送済"), fiveCustomers.at(3), 4),
         {"done", "済", "済", "", "済", "済", "済"},
         0,
         0,
         "",
         {},
         0,
         6},
        {"limit: row numbers, a repeat customer on the last row: every status set, another order "
         "inserted above her row and her same order appended",
         fiveCustomers,
         allFive,
         orderedAgain(orderedAgain(allSet(fiveCustomers, 5, "発送済"),
                                   {"c06@example.jp", "", "中野", "C", "3000", "受付", ""}, 5),
                      fiveCustomers.at(5), 7),
         {"done", "済", "済", "済", "済", "", "", "済"},
         0,
         0,
         "",
         {},
         0,
         6},
        {"limit: row numbers, a repeat customer: her same order inserted right below her row not "
         "worked on: held",
         fiveCustomers,
         allFive,
         orderedAgain(fiveCustomers, fiveCustomers.at(3), 4),
         {"done", "済", "済", "", "", "済", "済"},
         1,
         0,
         test::kHeldCopies,
         {},
         0,
         6},
        {"limit: a remark under お客様備考: a one-row customer's row typed over with her new order "
         "of another item alone",
         remarked("お客様備考"),
         allEight,
         typed(remarked("お客様備考"), 5, 3, "Z"),
         marksOf(8, {}),
         0,
         0,
         "",
         {},
         0,
         8},
        // A list of one product: a customer's new order put in beside her
        // row, alike to it but for the item and the amount, is no row worked
        // on where the amount mailed holds digits: her row keeps the mark and
        // the new order is mailed.
        {"one product: c04's new order of another item and amount inserted directly above her row",
         oneProduct,
         allFour,
         orderedAgain(oneProduct, newOrder(oneProduct.at(4), 3, "E", "800"), 4),
         {"done", "済", "済", "済", "", "済"},
         0,
         0,
         "",
         {},
         0,
         6},
        {"one product, no row numbers: c04's new order of another item and amount inserted "
         "directly above her row",
         oneProductWithoutNo,
         allFour,
         orderedAgain(oneProductWithoutNo, newOrder(oneProductWithoutNo.at(4), 2, "E", "800"), 4,
                      false),
         {"done", "済", "済", "済", "", "済"},
         0,
         0,
         "",
         {},
         0,
         5},
        {"one product, eight rows: the last customer's new order of another item and amount "
         "inserted directly above her row",
         eightOneProduct,
         allEight,
         orderedAgain(eightOneProduct, newOrder(eightOneProduct.at(8), 3, "E", "800"), 8),
         {"done", "済", "済", "済", "済", "済", "済", "済", "", "済"},
         0,
         0,
         "",
         {},
         0,
         6},
        {"items A-D at one price: c04's new order of her item at 2400 inserted directly above her "
         "row",
         fourItemsOnePrice,
         allFour,
         orderedAgain(fourItemsOnePrice, newOrder(fourItemsOnePrice.at(4), 3, "D", "2400"), 4),
         {"done", "済", "済", "済", "", "済"},
         0,
         0,
         "",
         {},
         0,
         6},
        {"one product: an earlier marked row deleted (archived) and c01's new order of another "
         "item and amount inserted directly below her row",
         oneProductBesideEarlier,
         allFour,
         orderedAgain(without(oneProductBesideEarlier, 5),
                      newOrder(oneProductBesideEarlier.at(1), 3, "E", "800"), 2),
         {"done", "済", "", "済", "済", "済"},
         0,
         0,
         "",
         {},
         0,
         6},
        {"one product: c02's row deleted, her new order of another item and amount appended and "
         "c04's status set",
         oneProduct,
         allFour,
         orderedAgain(without(typed(oneProduct, 4, 5, "発送済"), 2),
                      newOrder(oneProduct.at(2), 3, "E", "800"), 4),
         {"done", "済", "済", "済", ""},
         0,
         1,
         "",
         {},
         0,
         6},
        // A zip that fits the rule of order numbers names no row by itself:
        // a customer's cancelled row deleted and her new order added (her
        // name and zip and the status alike, nothing else) is a new order,
        // mailed, whatever the zip's header; the mark ends, told that the row
        // holds some of the mailed row's values (her name, zip and status:
        // no more than half of the cells the mailed row held).
        {"a zip under PostalCode: r03's row deleted and her new order appended",
         zipped("PostalCode"),
         allFive,
         zipReordered("PostalCode", 5),
         marksOf(5, {5}),
         0,
         1,
         holdsSome,
         {},
         0,
         8,
         kMark,
         "今の6行目"},
        {"a zip under PostalCode: r03's row deleted and her new order awaiting payment appended",
         zipped("PostalCode"),
         allFive,
         typed(zipReordered("PostalCode", 5), 5, 7, "入金待ち"),
         marksOf(5, {5}),
         0,
         1,
         holdsSome,
         {},
         0,
         8,
         kMark,
         "今の6行目"},
        {"a zip under Shipping Postcode: r03's row deleted and her new order appended",
         zipped("Shipping Postcode"),
         allFive,
         zipReordered("Shipping Postcode", 5),
         marksOf(5, {5}),
         0,
         1,
         "",
         {},
         0,
         8},
        {"a zip under 配送先: r03's row deleted and her new order appended",
         zipped("配送先"),
         allFive,
         zipReordered("配送先", 5),
         marksOf(5, {5}),
         0,
         1,
         "",
         {},
         0,
         8},
        {"a zip under delivery: r03's row deleted and her new order appended",
         zipped("delivery"),
         allFive,
         zipReordered("delivery", 5),
         marksOf(5, {5}),
         0,
         1,
         "",
         {},
         0,
         8},
        {"a zip under PostalCode, row numbers typed: r03's row deleted and her new order appended",
         zipped("PostalCode"),
         allFive,
         zipReordered("PostalCode", 5, true),
         marksOf(5, {5}),
         0,
         1,
         "",
         {},
         0,
         8},
        {"a zip under PostalCode: r03's row deleted and her new order inserted at the top",
         zipped("PostalCode"),
         allFive,
         zipReordered("PostalCode", 1),
         marksOf(5, {1}),
         0,
         1,
         "",
         {},
         0,
         8},
        {"a zip under 郵便番号: r03's row deleted and her new order appended",
         zipped("郵便番号"),
         allFive,
         zipReordered("郵便番号", 5),
         marksOf(5, {5}),
         0,
         1,
         "",
         {},
         0,
         8},
        {"a zip under ZipCode: r03's row deleted and her new order appended",
         zipped("ZipCode"),
         allFive,
         zipReordered("ZipCode", 5),
         marksOf(5, {5}),
         0,
         1,
         "",
         {},
         0,
         8},
        // A hold's way out beside an earlier row of the address marked X and
        // deleted (archived) since: the X typed into the row mailed ends the
        // hold there and the copy is left to be mailed; typed into the copy,
        // it ends the hold there and the other row is left; typed into both,
        // nothing is left.
        {"an earlier row archived and her order pasted at the top, held: X typed into the row "
         "mailed",
         phoneDay,
         phoneDayMailed,
         archivedAndPasted(phoneDay, false),
         {"done", "", "X", "X", "X", "X"},
         0,
         1,
         test::kEndedTyped,
         {{4, 7, "X"}},
         1,
         7,
         "T\tX"},
        {"an earlier row archived and her order pasted at the top, held: X typed into the copy",
         phoneDay,
         phoneDayMailed,
         archivedAndPasted(phoneDay, false),
         {"done", "X", "X", "X", "", "X"},
         0,
         1,
         test::kEndedTyped,
         {{1, 7, "X"}},
         1,
         7,
         "T\tX"},
        {"an earlier row archived and her order pasted at the top, held: X typed into both",
         phoneDay,
         phoneDayMailed,
         archivedAndPasted(phoneDay, false),
         {"done", "X", "X", "X", "X", "X"},
         0,
         1,
         test::kEndedTyped,
         {{1, 7, "X"}, {4, 7, "X"}},
         1,
         7,
         "T\tX"},
        {"an earlier row archived and her order pasted at the end, held: X typed into the row "
         "mailed",
         phoneDay,
         phoneDayMailed,
         archivedAndPasted(phoneDay, true),
         {"done", "X", "X", "X", "X", ""},
         0,
         1,
         test::kEndedTyped,
         {{3, 7, "X"}},
         1,
         7,
         "T\tX"},
        {"no order column: an earlier row archived and her order pasted at the top, held: X typed "
         "into the row mailed",
         phoneDayUnnumbered,
         phoneDayMailed,
         archivedAndPasted(phoneDayUnnumbered, false),
         {"done", "", "X", "X", "X", "X"},
         0,
         1,
         test::kEndedTyped,
         {{4, 6, "X"}},
         1,
         6,
         "T\tX"},
        {"row numbers: an earlier row archived and her order pasted at the top, held: X typed into "
         "the row mailed",
         phoneDayNo,
         phoneDayMailed,
         archivedAndPasted(phoneDayNo, false, true),
         {"done", "", "X", "X", "X", "X"},
         0,
         1,
         test::kEndedTyped,
         {{4, 8, "X"}},
         1,
         8,
         "T\tX"},
        {"her earlier row kept and her order pasted at the top, held: X typed into the row mailed",
         phoneDay,
         phoneDayMailed,
         insertedAt(phoneDay, 1, phoneDay.at(4)),
         {"done", "", "X", "X", "X", "X", "X"},
         0,
         1,
         test::kEndedTyped,
         {{5, 7, "X"}},
         1,
         7,
         "T\tX"},
        // Beside an earlier order marked X and archived, the twin typed into
        // holds more than half of what that order held (her address, her
        // name and 発送済 of its five cells), so it reads as that order
        // edited since and is left to its X: the other twin takes one mark,
        // and the other mark ends as its row gone. No twin is mailed again.
        {"twins held beside an order marked X, another earlier order marked X archived: X typed "
         "into one",
         twinsBesideTwoX,
         {3, 4, 5},
         typed(typed(twinsBesideX, 2, 4, "発送済"), 3, 4, "発送済"),
         {"done", "X", "X", "X", "X"},
         0,
         1,
         test::kEndedGone,
         {{2, 5, "X"}},
         2,
         5,
         "T\tX"},
        // Both of her earlier orders marked X gone as they were (one
        // archived, one edited alike to the twins): the edited order and the
        // twin typed into each hold more than half of what one of them held,
        // so both are left to their X; the other twin takes one mark and the
        // other mark ends. No twin is mailed again.
        {"twins held beside an order marked X, another earlier order marked X archived: that order "
         "edited alike to them, then X typed into one twin: no twin mailed again",
         twinsBesideTwoX,
         {3, 4, 5},
         typed(typed(twinsBesideX, 2, 4, "発送済"), 3, 4, "発送済"),
         {"done", "X", "X", "X", "X"},
         0,
         1,
         test::kEndedGone,
         {{1, 2, "A"}, {1, 3, "1200"}, {2, 5, "X"}},
         2,
         5,
         "T\tX"},
        // The lines of builds that recorded no sheet's columns learn the
        // columns held alike: one holding the same text without a digit on
        // every waiting line (two at least) is no own cell, so a status set
        // keeps the marks; a text with a digit, or one line alone, teaches
        // nothing.
        {"lines without the sheet's columns: a status set on two one-row customers' rows",
         fiveItems,
         allFive,
         twoShipped(fiveItems, 5),
         marksOf(5, {}),
         0,
         0,
         "",
         {},
         0,
         6,
         kMark,
         "",
         false},
        {"lines without the sheet's columns held before: a status set on two one-row customers' "
         "rows",
         fiveItems,
         allFive,
         twoShipped(fiveItems, 5),
         marksOf(5, {}),
         0,
         0,
         "",
         {},
         0,
         6,
         kMark,
         "",
         false,
         true},
        {"lines without the sheet's columns beside 顧客番号: a status set on two one-row customers' "
         "rows",
         fiveCustomerNumbered,
         allFive,
         twoShipped(fiveCustomerNumbered, 6),
         marksOf(5, {}),
         0,
         0,
         "",
         {},
         0,
         7,
         kMark,
         "",
         false},
        {"lines without the sheet's columns beside 注文日時: a status set on two one-row customers' "
         "rows",
         fiveTimed,
         allFive,
         twoShipped(fiveTimed, 6),
         marksOf(5, {}),
         0,
         0,
         "",
         {},
         0,
         7,
         kMark,
         "",
         false},
        {"lines without the sheet's columns, no row numbers: a status set on two one-row "
         "customers' rows",
         withoutColumn(fiveItems, 1),
         allFive,
         twoShipped(withoutColumn(fiveItems, 1), 4),
         marksOf(5, {}),
         0,
         0,
         "",
         {},
         0,
         5,
         kMark,
         "",
         false},
        {"lines without the sheet's columns, the status 1:受付 on every row: a status set on two "
         "one-row customers' rows",
         allSet(fiveItems, 5, "1:受付"),
         allFive,
         twoShipped(allSet(fiveItems, 5, "1:受付"), 5),
         marksOf(5, {2, 4}),
         0,
         2,
         "「status」の値「1:受付」を持たない",
         {},
         0,
         6,
         kMark,
         "",
         false},
        {"a line without the sheet's columns alone: a status set on its one-row customer's row",
         fiveItems,
         {2},
         twoShipped(fiveItems, 5),
         {"done", "", "", "", "", ""},
         0,
         1,
         "「status」の値「受付」を持たない",
         {},
         0,
         6,
         kMark,
         "",
         false},
        // A column held alike by every row mailed is compared where the
        // value mailed reads as a plain number (3 full-width): a customer's
        // new order put in beside her row, differing there alone, is no row
        // worked on. A date 12/20, a status 1:受付 or ①受付 is set aside as a
        // word is: her row worked on there keeps the mark beside her same
        // order appended. (limits) Her new order differing there alone,
        // inserted directly above her row, stands in her row's place and
        // reads as her row worked on: it takes the mark, and her row is
        // mailed again.
        {"a quantity ３ on every row: c04's new order of ２ inserted directly above her row",
         alikeIn("qty", "３"),
         allFour,
         aboveHerRow(alikeIn("qty", "３"), "２"),
         {"done", "済", "済", "済", "", "済"},
         0,
         0,
         "",
         {},
         0,
         6},
        {"limit: a delivery date 12/20 on every row: c04's new order for 12/24 inserted directly "
         "above her row",
         alikeIn("お届け日", "12/20"),
         allFour,
         aboveHerRow(alikeIn("お届け日", "12/20"), "12/24"),
         {"done", "済", "済", "済", "済", ""},
         0,
         0,
         "",
         {},
         0,
         6},
        {"limit: a status 1:受付 on every row: c04's new order of 2:入金待ち inserted directly "
         "above her row",
         alikeIn("status", "1:受付"),
         allFour,
         aboveHerRow(alikeIn("status", "1:受付"), "2:入金待ち"),
         {"done", "済", "済", "済", "済", ""},
         0,
         0,
         "",
         {},
         0,
         6},
        {"a status ①受付 on every row: her status set ②発送済 and her same order appended at the "
         "end",
         allSet(fiveCustomers, 5, "①受付"),
         allFive,
         orderedAgain(typed(allSet(fiveCustomers, 5, "①受付"), 3, 5, "②発送済"),
                      allSet(fiveCustomers, 5, "①受付").at(3), 6),
         {"done", "済", "済", "済", "済", "済", ""},
         0,
         0,
         "",
         {},
         0,
         6},
        // A row named by its order number also holds at least half of the
        // mailed row's other cells (not the order number, the address, the
        // customer's columns, the row numbers, nor a column held alike
        // that is no plain number; a cell empty when mailed never counts):
        // with none of them, nothing more is asked.
        {"row numbers beside order numbers: an order's item corrected (half of its other cells "
         "kept), its status set and a tracking number typed, the list sorted by status",
         dayOrders,
         allFour,
         sortedFirst(workedOn(typed(dayOrders, 3, 4, "B"), 3, 6, "AB123456785JP"), 3),
         marksOf(4, {}),
         0,
         0,
         "",
         {},
         0,
         8},
        {"row numbers beside order numbers and no other cell of the order: an order's status set "
         "and a tracking number typed, the list sorted by status",
         withoutColumn(withoutColumn(dayOrders, 5), 4),
         allFour,
         sortedFirst(workedOn(withoutColumn(withoutColumn(dayOrders, 5), 4), 3, 4, "AB123456785JP"),
                     3),
         marksOf(4, {}),
         0,
         0,
         "",
         {},
         0,
         6},
        // An item number under 品番 that fits the rule of order numbers names
        // no row, and counts among the other cells.
        {"row numbers beside order numbers and 品番: an order's 品番 corrected, its status set, the "
         "list sorted by status",
         skuDay,
         allFour,
         sortedFirst(typed(typed(skuDay, 3, 4, "P-1002"), 3, 7, "発送済"), 3),
         marksOf(4, {}),
         0,
         0,
         "",
         {},
         0,
         8},
        {"row numbers and 品番 without order numbers: r03's row deleted and her new order of the "
         "same 品番 appended",
         skuOnly,
         allFour,
         orderedAgain(without(skuOnly, 3), newOrder(skuOnly.at(3), 4, "2", "6000"), 4),
         marksOf(4, {4}),
         0,
         1,
         "",
         {},
         0,
         7},
        // What no cell can tell, as it comes out after the change (costs,
        // each mailed again): in a list numbered by its rows, a row named by
        // its order number that lost more than half of the mailed row's
        // other cells (a plain number held alike and 品番 counted), moved
        // alone by a sort, told as holding some of the mailed row's values
        // where it holds at most half of them; a one-row customer whose
        // only own cell is her status beside order numbers of two
        // numberings, her status set; a copy of a mailed row appended with a
        // word typed into its mark cell. A row worked on whose change is in
        // a status 1:受付 or a date 12/20 held alike (no plain number, set
        // aside) holds every cell of the order and keeps its mark wherever a
        // sort moved it.
        {"cost: row numbers beside order numbers: an order's item and amount changed, the list "
         "sorted by item",
         dayOrders,
         allFour,
         sortedFirst(typed(typed(dayOrders, 3, 4, "B"), 3, 5, "800"), 3),
         {"done", "", "済", "済", "済"},
         0,
         1,
         holdsValues,
         {},
         0,
         8,
         kMark,
         "今の2行目"},
        {"cost: row numbers beside order numbers, a quantity 1 on every row: an order's item and "
         "quantity changed, its status set, the list sorted by status",
         dayOrdersQty,
         allFour,
         sortedFirst(typed(typed(typed(dayOrdersQty, 3, 4, "B"), 3, 5, "2"), 3, 7, "発送済"), 3),
         {"done", "", "済", "済", "済"},
         0,
         1,
         holdsSome,
         {},
         0,
         9,
         kMark,
         "今の2行目"},
        {"cost: row numbers beside order numbers and 品番: an order's 品番 and amount changed, its "
         "status set, the list sorted by status",
         skuDay,
         allFour,
         sortedFirst(typed(typed(typed(skuDay, 3, 4, "P-1002"), 3, 6, "2800"), 3, 7, "発送済"), 3),
         {"done", "", "済", "済", "済"},
         0,
         1,
         holdsSome,
         {},
         0,
         8,
         kMark,
         "今の2行目"},
        {"row numbers, no order column, the status 1:受付 on every row: an order's status set "
         "2:発送済, the list sorted by status",
         dayStatusNumbered,
         allFour,
         sortedFirst(typed(dayStatusNumbered, 3, 5, "2:発送済"), 3),
         marksOf(4, {}),
         0,
         0,
         "",
         {},
         0,
         7},
        {"row numbers, no order column, a delivery date 12/20 on every row: an order's date "
         "changed to 12/22, the list sorted by date",
         dayDelivery,
         allFour,
         renumbered(reordered(typed(dayDelivery, 3, 6, "12/22"), {1, 2, 4, 3})),
         marksOf(4, {}),
         0,
         0,
         "",
         {},
         0,
         7},
        {"cost: order numbers of two numberings, a one-row customer's only own cell her status: "
         "her status set",
         twoNumberings,
         allFour,
         typed(twoNumberings, 2, 5, "発送済"),
         {"done", "済", "", "済", "済"},
         0,
         1,
         "「status」の値「受付」を持たない",
         {},
         0,
         6},
        {"cost: row numbers, a copy of a mailed row appended with 入金待ち typed into its mark "
         "cell",
         fiveCustomers,
         allFive,
         orderedAgain(fiveCustomers, with(fiveCustomers.at(3), 6, "入金待ち"), 6),
         {"done", "済", "済", "", "済", "済", "入金待ち"},
         0,
         1,
         "",
         {},
         0,
         6},
        // (limits) A repeat customer's same order appended to a list
        // numbered by its rows is held until the mark is typed; a one-row
        // customer's mailed row deleted and her new order added, where the
        // item and the amount were alike on every row mailed, takes the
        // mark.
        {"limit: row numbers, a repeat customer: her same order appended at the end, not worked "
         "on: held",
         fiveCustomers,
         allFive,
         orderedAgain(fiveCustomers, fiveCustomers.at(3), 6),
         {"done", "済", "済", "", "済", "済", ""},
         1,
         0,
         test::kHeldCopies,
         {},
         0,
         6},
        {"limit: one product, no row numbers: c02's row deleted and her new order of another item "
         "and amount appended",
         oneProductWithoutNo,
         allFour,
         orderedAgain(without(oneProductWithoutNo, 2, false),
                      newOrder(oneProductWithoutNo.at(2), 2, "E", "800"), 4, false),
         {"done", "済", "済", "済", "済"},
         0,
         0,
         "",
         {},
         0,
         5},
        // A status 1:受付 held alike is no plain number and set aside: her
        // worked row keeps the mark, and her same order appended is mailed.
        {"row numbers, no order column, the status 1:受付 on every row: an order's status set "
         "2:発送済 and her same order appended at the end",
         dayStatusNumbered,
         allFour,
         orderedAgain(typed(dayStatusNumbered, 3, 5, "2:発送済"), dayStatusNumbered.at(3), 5),
         {"done", "済", "済", "済", "済", ""},
         0,
         0,
         "",
         {},
         0,
         7},
        // A customer's earlier marked row edited while the marks wait
        // (closed 完了, its tracking number corrected, a memo typed, set
        // 5:保留) is still hers: no row of the day holds what it held then,
        // and it holds more than half of it, so it is left to its own mark
        // and her order of the day, shipped since, keeps the mark of its
        // mail, however alike the two are (one product; the status and the
        // tracking number held alike or left empty by every row mailed).
        {"one product: c02's earlier row marked X set 完了 and her order of the day shipped",
         riceX,
         riceMailed,
         riceShipped(typed(riceX, 1, 6, "完了")),
         xMarked(4),
         0,
         0,
         "",
         {},
         0,
         8,
         "T\tX"},
        {"one product, no row numbers: c02's earlier row marked X set 完了 and her order of the "
         "day shipped",
         riceUnnumbered,
         riceMailed,
         riceShipped(typed(riceUnnumbered, 1, 5, "完了"), 5),
         xMarked(4),
         0,
         0,
         "",
         {},
         0,
         7,
         "T\tX"},
        {"one product: c02's earlier row's tracking number corrected 1111-2222-3333 to "
         "1111-2222-3334 and her order of the day shipped",
         riceDay("1111-2222-3333"),
         riceMailed,
         riceShipped(typed(riceDay("1111-2222-3333"), 1, 7, "1111-2222-3334")),
         xMarked(4),
         0,
         0,
         "",
         {},
         0,
         8,
         "T\tX"},
        {"one product: c02's earlier row's tracking number corrected TRK-100 to TRK-101 and her "
         "order of the day shipped",
         riceDay("TRK-100"),
         riceMailed,
         riceShipped(typed(riceDay("TRK-100"), 1, 7, "TRK-101")),
         xMarked(4),
         0,
         0,
         "",
         {},
         0,
         8,
         "T\tX"},
        {"one product: c02's earlier row's tracking number corrected TRK-100 to TRK-101 and her "
         "order of the day shipped as TRK-200",
         riceDay("TRK-100"),
         riceMailed,
         workedOn(typed(riceDay("TRK-100"), 1, 7, "TRK-101"), 3, 6, "TRK-200"),
         xMarked(4),
         0,
         0,
         "",
         {},
         0,
         8,
         "T\tX"},
        {"one product: 返品 typed into the memo of c02's earlier row set 完了 and her order of the day "
         "shipped",
         riceMemo,
         riceMailed,
         riceShipped(typed(typed(riceMemo, 1, 6, "完了"), 1, 8, "返品")),
         xMarked(4),
         0,
         0,
         "",
         {},
         0,
         9,
         "T\tX"},
        {"one product: 返品 typed into the memo of c02's earlier row and her order of the day "
         "shipped",
         riceMemo,
         riceMailed,
         riceShipped(typed(riceMemo, 1, 8, "返品")),
         xMarked(4),
         0,
         0,
         "",
         {},
         0,
         9,
         "T\tX"},
        {"one product: c02's earlier row and her order of the day both set 5:保留",
         riceX,
         riceMailed,
         typed(typed(riceX, 1, 6, "5:保留"), 3, 6, "5:保留"),
         xMarked(4),
         0,
         0,
         "",
         {},
         0,
         8,
         "T\tX"},
        {"one product, four repeat customers: every earlier row marked X set 完了 and every order "
         "of the day set 発送済",
         riceFour,
         {5, 6, 7, 8},
         riceFourClosed,
         xMarked(8),
         0,
         0,
         "",
         {},
         0,
         8,
         "T\tX"},
        {"several products, c02's earlier order and her order of the day both item B at 2400: her "
         "earlier row set 完了 and her order of the day shipped",
         productsX,
         riceMailed,
         riceShipped(typed(productsX, 1, 6, "完了")),
         xMarked(4),
         0,
         0,
         "",
         {},
         0,
         8,
         "T\tX"},
        {"one product beside order numbers: c02's earlier row marked X set 完了 and her order of "
         "the day shipped",
         riceOrders,
         riceMailed,
         riceShipped(typed(riceOrders, 1, 7, "完了"), 7),
         xMarked(4),
         0,
         0,
         "",
         {},
         0,
         9,
         "T\tX"},
        {"one product, no tracking column: c02's earlier row marked X set 完了 and her order of the "
         "day set 発送済",
         riceUntracked,
         riceMailed,
         typed(typed(riceUntracked, 1, 6, "完了"), 3, 6, "発送済"),
         xMarked(4),
         0,
         0,
         "",
         {},
         0,
         7,
         "T\tX"},
        {"one product: c02's earlier row marked X set 完了, her order of the day as mailed",
         riceX,
         riceMailed,
         typed(riceX, 1, 6, "完了"),
         xMarked(4),
         0,
         0,
         "",
         {},
         0,
         8,
         "T\tX"},
        {"one product: c02's order of the day shipped, her earlier row marked X as it was",
         riceX,
         riceMailed,
         riceShipped(riceX),
         xMarked(4),
         0,
         0,
         "",
         {},
         0,
         8,
         "T\tX"},
        {"one product: c02's earlier row marked X deleted (archived) and her order of the day "
         "shipped",
         riceX,
         riceMailed,
         without(riceShipped(riceX), 1),
         xMarked(3),
         0,
         0,
         "",
         {},
         0,
         8,
         "T\tX"},
        // A status or a date alike on every row mailed that is not a plain
        // number (1:受付, 12/20) is set aside as a word is: a customer's row
        // whose status was set beside her same order put in again is her
        // worked row, and keeps the mark; her same order is mailed once.
        {"the status 1:受付 on every row: r02's set 2:発送済 and her same order appended",
         fourStatus,
         allFour,
         orderedAgain(shipped2(fourStatus), fourStatus.at(2), 5),
         marksOf(5, {5}),
         0,
         0,
         "",
         {},
         0,
         6},
        {"no row numbers, the status 1:受付 on every row: r02's set 2:発送済 and her same order "
         "appended",
         withoutColumn(fourStatus, 1),
         allFour,
         orderedAgain(shipped2(withoutColumn(fourStatus, 1), 4), withoutColumn(fourStatus, 1).at(2),
                      5, false),
         marksOf(5, {5}),
         0,
         0,
         "",
         {},
         0,
         5},
        {"one product, the status 1:受付 on every row: r02's set 2:発送済 and her same order "
         "appended",
         allSet(allSet(fourStatus, 3, "A"), 4, "1200"),
         allFour,
         orderedAgain(shipped2(allSet(allSet(fourStatus, 3, "A"), 4, "1200")),
                      allSet(allSet(fourStatus, 3, "A"), 4, "1200").at(2), 5),
         marksOf(5, {5}),
         0,
         0,
         "",
         {},
         0,
         6},
        {"the status 1:受付 on every row: r02's set 2:発送済 with a tracking number typed and her "
         "same order appended",
         fourTracking,
         allFour,
         orderedAgain(typed(shipped2(fourTracking), 2, 6, "368700005002"), fourTracking.at(2), 5),
         marksOf(5, {5}),
         0,
         0,
         "",
         {},
         0,
         7},
        {"a delivery date 12/20 on every row: r02's set 12/22 and her same order appended",
         fourWith("お届け日", "12/20"),
         allFour,
         orderedAgain(typed(fourWith("お届け日", "12/20"), 2, 6, "12/22"),
                      fourWith("お届け日", "12/20").at(2), 5),
         marksOf(5, {5}),
         0,
         0,
         "",
         {},
         0,
         7},
        {"the status 1:受付 on every row: r02's set 2:発送済 and her same order inserted at the top",
         fourStatus,
         allFour,
         orderedAgain(shipped2(fourStatus), fourStatus.at(2), 1),
         marksOf(5, {1}),
         0,
         0,
         "",
         {},
         0,
         6},
        {"the status 1:受付 on every row, r02's earlier marked row deleted (archived): her status "
         "set 2:発送済 and her same order appended",
         fourStatusBesideEarlier,
         {2, 3, 4, 5},
         orderedAgain(shipped2(without(fourStatusBesideEarlier, 1)), fourStatusBesideEarlier.at(3),
                      5),
         marksOf(5, {5}),
         0,
         0,
         "",
         {},
         0,
         6},
        {"beside 顧客番号, the status 1:受付 on every row: r02's set 2:発送済 and her same order "
         "appended",
         fourCustomerNumbered,
         allFour,
         orderedAgain(shipped2(fourCustomerNumbered, 6), fourCustomerNumbered.at(2), 5),
         marksOf(5, {5}),
         0,
         0,
         "",
         {},
         0,
         7},
        {"the status 1:受付 on every row: every row set 2:発送済 and r02's same order appended",
         fourStatus,
         allFour,
         orderedAgain(allSet(fourStatus, 5, "2:発送済"), fourStatus.at(2), 5),
         marksOf(5, {5}),
         0,
         0,
         "",
         {},
         0,
         6},
        // (limits) A plain number held alike on every row mailed (a status
        // 1, a flag 0, a date 20261220) is compared as an amount is: her row
        // whose value was set is no longer the order mailed, so her same
        // order appended takes the mark and the set row is mailed again.
        {"limit: the status 1 on every row: r02's set 2 and her same order appended",
         fourAlike("status", "1"),
         allFour,
         orderedAgain(typed(fourAlike("status", "1"), 2, 5, "2"), fourAlike("status", "1").at(2),
                      5),
         marksOf(5, {2}),
         0,
         0,
         "",
         {},
         0,
         6},
        {"limit: a flag 発送フラグ 0 on every row: r02's set 1 and her same order appended",
         fourWith("発送フラグ", "0"),
         allFour,
         orderedAgain(typed(fourWith("発送フラグ", "0"), 2, 6, "1"), fourWith("発送フラグ", "0").at(2),
                      5),
         marksOf(5, {2}),
         0,
         0,
         "",
         {},
         0,
         7},
        {"limit: a delivery date 20261220 on every row: r02's set 20261222 and her same order "
         "appended",
         fourWith("お届け日", "20261220"),
         allFour,
         orderedAgain(typed(fourWith("お届け日", "20261220"), 2, 6, "20261222"),
                      fourWith("お届け日", "20261220").at(2), 5),
         marksOf(5, {2}),
         0,
         0,
         "",
         {},
         0,
         7},
        // Twins held beside her earlier order marked X, that order edited
        // alike to them at a run of its own, then X typed into one twin as
        // the message says: her earlier order, edited, is still hers and
        // left to its mark; the typed twin ends one hold and the other twin
        // takes the other mark.
        {"twins held beside an order marked X: that order edited alike to them and placed, then X "
         "typed into one twin",
         twinsBesideShippedX,
         {2, 3, 4, 5},
         typed(typed(twinsBesideShippedX, 2, 4, "発送済"), 3, 4, "発送済"),
         xMarked(5),
         0,
         1,
         test::kEndedTyped,
         {{2, 5, "X"}},
         2,
         5,
         "T\tX",
         "",
         true,
         false,
         false,
         {{1, 2, "A"}, {1, 3, "1200"}}},
        // The lines of builds that recorded no sheet's columns: a column of
        // one text and digits (a zip of one area 100-0003 ..., and the same
        // values under an item's header, a phone's or コード) names no
        // one-row customer's new order that holds few of her order's other
        // cells: r03's row deleted and her new order (her name and that
        // value kept, item Z, 1, 1500) appended ends r03's mark, and the new
        // order is mailed.
        {"lines without the sheet's columns, a zip under 郵便番号, items and amounts all differ: "
         "r03's row deleted and her new order appended",
         zipped("郵便番号", true),
         allFive,
         zipReordered("郵便番号", 5, false, true),
         marksOf(5, {5}),
         0,
         1,
         "",
         {},
         0,
         8,
         kMark,
         "",
         false},
        {"lines without the sheet's columns, a zip under PostalCode, items and amounts all differ: "
         "r03's row deleted and her new order appended",
         zipped("PostalCode", true),
         allFive,
         zipReordered("PostalCode", 5, false, true),
         marksOf(5, {5}),
         0,
         1,
         "",
         {},
         0,
         8,
         kMark,
         "",
         false},
        {"lines without the sheet's columns, a zip under ZipCode, items and amounts all differ: "
         "r03's row deleted and her new order appended",
         zipped("ZipCode", true),
         allFive,
         zipReordered("ZipCode", 5, false, true),
         marksOf(5, {5}),
         0,
         1,
         "",
         {},
         0,
         8,
         kMark,
         "",
         false},
        {"lines without the sheet's columns, 100-0003 ... under 品番, items and amounts all differ: "
         "r03's row deleted and her new order appended",
         zipped("品番", true),
         allFive,
         zipReordered("品番", 5, false, true),
         marksOf(5, {5}),
         0,
         1,
         "",
         {},
         0,
         8,
         kMark,
         "",
         false},
        {"lines without the sheet's columns, 100-0003 ... under SKU, items and amounts all differ: "
         "r03's row deleted and her new order appended",
         zipped("SKU", true),
         allFive,
         zipReordered("SKU", 5, false, true),
         marksOf(5, {5}),
         0,
         1,
         "",
         {},
         0,
         8,
         kMark,
         "",
         false},
        {"lines without the sheet's columns, 100-0003 ... under tel, items and amounts all differ: "
         "r03's row deleted and her new order appended",
         zipped("tel", true),
         allFive,
         zipReordered("tel", 5, false, true),
         marksOf(5, {5}),
         0,
         1,
         "",
         {},
         0,
         8,
         kMark,
         "",
         false},
        {"lines without the sheet's columns, 100-0003 ... under コード, items and amounts all "
         "differ: r03's row deleted and her new order appended",
         zipped("コード", true),
         allFive,
         zipReordered("コード", 5, false, true),
         marksOf(5, {5}),
         0,
         1,
         "",
         {},
         0,
         8,
         kMark,
         "",
         false},
        {"lines without the sheet's columns, no row numbers, a zip under 郵便番号, items and "
         "amounts all differ: r03's row deleted and her new order appended",
         withoutColumn(zipped("郵便番号", true), 1),
         allFive,
         withoutColumn(zipReordered("郵便番号", 5, false, true), 1),
         marksOf(5, {5}),
         0,
         1,
         "",
         {},
         0,
         7,
         kMark,
         "",
         false},
        {"lines without the sheet's columns, no row numbers, a zip under PostalCode, items and "
         "amounts all differ: r03's row deleted and her new order appended",
         withoutColumn(zipped("PostalCode", true), 1),
         allFive,
         withoutColumn(zipReordered("PostalCode", 5, false, true), 1),
         marksOf(5, {5}),
         0,
         1,
         "",
         {},
         0,
         7,
         kMark,
         "",
         false},
        {"lines without the sheet's columns, no row numbers, 100-0003 ... under 品番, items and "
         "amounts all differ: r03's row deleted and her new order appended",
         withoutColumn(zipped("品番", true), 1),
         allFive,
         withoutColumn(zipReordered("品番", 5, false, true), 1),
         marksOf(5, {5}),
         0,
         1,
         "",
         {},
         0,
         7,
         kMark,
         "",
         false},
        {"lines without the sheet's columns, no row numbers, 100-0003 ... under tel, items and "
         "amounts all differ: r03's row deleted and her new order appended",
         withoutColumn(zipped("tel", true), 1),
         allFive,
         withoutColumn(zipReordered("tel", 5, false, true), 1),
         marksOf(5, {5}),
         0,
         1,
         "",
         {},
         0,
         7,
         kMark,
         "",
         false},
        {"lines without the sheet's columns, no row numbers, 100-0003 ... under コード, items and "
         "amounts all differ: r03's row deleted and her new order appended",
         withoutColumn(zipped("コード", true), 1),
         allFive,
         withoutColumn(zipReordered("コード", 5, false, true), 1),
         marksOf(5, {5}),
         0,
         1,
         "",
         {},
         0,
         7,
         kMark,
         "",
         false},
        // A hold's way out beside her earlier phone order marked X and
        // deleted (archived) since, her order of the day pasted again, where
        // she had a second earlier order marked X, deleted too, kept as it
        // was or set 完了: X typed into the row mailed ends the hold there,
        // and the copy is mailed once.
        {"two earlier rows marked X archived and her order pasted at the top, held: X typed into "
         "the row mailed",
         phoneDayTwoEarlier,
         {1, 2, 5, 6},
         pastedOnTop(without(gArchived, 3, false)),
         {"done", "", "X", "X", "X", "X"},
         0,
         1,
         test::kEndedTyped,
         {{4, 7, "X"}},
         1,
         7,
         "T\tX"},
        {"an earlier row marked X archived, another kept, and her order pasted at the top, held: X "
         "typed into the row mailed",
         phoneDayTwoEarlier,
         {1, 2, 5, 6},
         pastedOnTop(gArchived),
         {"done", "", "X", "X", "X", "X", "X"},
         0,
         1,
         test::kEndedTyped,
         {{5, 7, "X"}},
         1,
         7,
         "T\tX"},
        {"an earlier row marked X archived, another set 完了, and her order pasted at the top, "
         "held: X typed into the row mailed",
         phoneDayTwoEarlier,
         {1, 2, 5, 6},
         pastedOnTop(typed(gArchived, 3, 6, "完了")),
         {"done", "", "X", "X", "X", "X", "X"},
         0,
         1,
         test::kEndedTyped,
         {{5, 7, "X"}},
         1,
         7,
         "T\tX"},
        // (limits) As they come out: in a list of one product, a customer's
        // amount corrected and her order as it was mailed appended the same
        // day; her row set 発送済 and sorted by status, then her same order
        // appended: the appended row takes the mark and her other row is
        // mailed again. In a list numbered by typed numbers without an order
        // column, the last one-row customer's row deleted and her new order
        // appended takes the mark.
        {"limit: one product: r02's amount corrected and her order as mailed appended",
         oneProduct,
         allFour,
         orderedAgain(typed(oneProduct, 2, 4, "1100"), oneProduct.at(2), 5),
         marksOf(5, {2}),
         0,
         0,
         "",
         {},
         0,
         6},
        {"limit: one product: r02's row set 発送済 and sorted by status, then her same order "
         "appended",
         oneProduct,
         allFour,
         orderedAgain(sortedFirst(typed(oneProduct, 2, 5, "発送済"), 2), oneProduct.at(2), 5),
         marksOf(5, {1}),
         0,
         0,
         "",
         {},
         0,
         6},
        {"limit: row numbers typed, no order column: the last one-row customer's row deleted and "
         "her new order appended",
         fiveItems,
         allFive,
         [&] {
             Table t = without(fiveItems, 5, false);
             t.push_back({"r05@example.jp", "6", "田中", "Z", "1500", "受付", ""});
             return t;
         }(),
         marksOf(5, {}),
         0,
         0,
         "",
         {},
         0,
         6},
    };
    // A mark column as one line, its cells between bars.
    const auto bars = [](const std::vector<std::string>& cells) {
        std::string out;
        for (const std::string& cell : cells) out += cell + "|";
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines;
        for (const std::size_t row : c.mailed)
            lines.push_back(line(c.before, row, c.markColumn, c.mark, kLineVersion, c.mailed,
                                 c.sheet, c.heldBefore));
        apply(lines, c.after);
        if (!c.then.empty()) {
            EXPECT_EQ(applied.held.size(), c.heldFirst) << c.what << " (first placement)";
            // Placed again before `then`: the marks held stay held, none ends.
            const auto placedAgain = [&](const std::vector<Edit>& edits, const char* when) {
                editAndApply(edits);
                EXPECT_EQ(applied.held.size(), c.heldFirst) << c.what << when;
                EXPECT_EQ(applied.ended.size(), 0u) << c.what << when << "\n"
                                                    << applied.endedText();
            };
            if (c.again) placedAgain({}, " (placed again)");
            if (!c.first.empty()) placedAgain(c.first, " (placed after the first edits)");
            editAndApply(c.then);
        }
        std::vector<std::string> marks;
        for (const Row& r : read())
            marks.push_back(static_cast<std::size_t>(c.markColumn) < r.size()
                                ? r[static_cast<std::size_t>(c.markColumn)]
                                : std::string());
        EXPECT_EQ(bars(marks), bars(c.marks)) << c.what;
        test::expectApplied(applied, c.held, c.ended, c.told, dir.file("marks.ovj"), c.what);
        // A mark ended where its place refused a row holding its cells names
        // that row, and never says that no row holds what that row holds.
        if (!c.rowNamed.empty()) {
            const std::string text = applied.endedText();
            EXPECT_NE(text.find(c.rowNamed), std::string::npos) << c.what << "\n" << text;
            EXPECT_EQ(text.find("を持つ行がないため"), std::string::npos) << c.what << "\n" << text;
        }
    }
}

// Values of a column held alike on every row mailed, each beside another
// value of its kind. A plain number (digits and their separators, a sign
// and a currency sign before them, 円 after, white space around) is compared
// as an amount is; any other text, digits in it or not (a status 1:受付, a
// date 12/20, a time, a circled number, digits split by a space), is set
// aside as a word is.
const struct AlikeValue {
    const char* value;
    const char* changed;
    bool plain;
} kAlikeValues[] = {
    {"1200", "1300", true},
    {"1,200", "1,300", true},
    {"¥1,200", "¥1,300", true},
    {"￥1,200", "￥1,300", true},
    {"$12.50", "$13.50", true},
    {"＄1200", "＄1300", true},
    {"¥-500", "¥-400", true},
    {"−500", "−400", true},
    {"－500", "－400", true},
    {"1200円", "1300円", true},
    {"３", "４", true},
    {"１，２００", "１，３００", true},
    {"１２．５", "１３．５", true},
    {"0", "1", true},
    {"2026.12.20", "2026.12.22", true},
    {"20261220", "20261222", true},
    {"\u30001200\u3000", "\u30001300\u3000", true},
    {"\u00A01200\u00A0", "\u00A01300\u00A0", true},
    {"\t1200\t", "\t1300\t", true},
    {"1200\n", "1300\n", true},
    {"1:受付", "2:発送済", false},
    {"01受付", "02発送済", false},
    {"受付1", "発送済2", false},
    {"1-received", "2-shipped", false},
    {"１:受付", "２:発送済", false},
    {"1 - New", "2 - Shipped", false},
    {"12/20", "12/22", false},
    {"2026/12/20", "2026/12/22", false},
    {"10:00", "14:00", false},
    {"①", "②", false},
    {"1 200", "1 300", false},
    {"1200 円", "1300 円", false},
    {"-¥500", "-¥400", false},
    {"+500", "+400", false},
    {".5", ".6", false},
};

// A value with its white space shown, for the messages.
std::string shown(const std::string& value) {
    std::string out;
    for (const char ch : value) out += ch == '\t' ? "\\t" : ch == '\n' ? "\\n" : std::string(1, ch);
    return "«" + out + "»";
}

// A column held alike on every row mailed is compared only where its value
// reads as a plain number. r02's value there set to another and her same
// order appended: where the column is compared, the appended row is the
// order mailed and takes the mark, and her row set is mailed again; where
// it is set aside, her row set is her worked row, keeps the mark, and the
// appended row is her new order, mailed once.
TEST_F(MarkPlacementTable, AColumnHeldAlikeIsComparedWhereItsValueReadsAsAPlainNumber) {
    for (const AlikeValue& v : kAlikeValues) {
        const std::string what = "value " + shown(v.value);
        SCOPED_TRACE(what);
        const Table before = fourAlike("区分", v.value);
        Table after = before;
        after.at(2).at(5) = v.changed;
        after.push_back(before.at(2));
        after.back().at(1) = "5";
        std::vector<std::string> lines;
        for (std::size_t row = 1; row < before.size(); ++row)
            lines.push_back(line(before, row, 6, kMark, kLineVersion, {1, 2, 3, 4}));
        apply(lines, after);
        const Table now = read();
        ASSERT_EQ(now.at(2).at(5), v.changed) << what << ": the book keeps the value as typed";
        std::vector<std::string> marks;
        for (const Row& r : now) marks.push_back(r.at(6));
        const std::vector<std::string> expected =
            v.plain ? std::vector<std::string>{"done", "済", "", "済", "済", "済"}
                    : std::vector<std::string>{"done", "済", "済", "済", "済", ""};
        EXPECT_EQ(marks, expected)
            << what << (v.plain ? " (a plain number)" : " (no plain number)");
        test::expectApplied(applied, 0, 0, "", dir.file("marks.ovj"), what);
    }
}

// The reading itself, over the same values and the edges no column shows
// alike on every row: nothing, a sign or 円 alone, 円 twice, white space
// inside, other white space around.
TEST(PlainNumberReading, DigitsWithTheirSignsSeparatorsAndWhiteSpaceAroundOnly) {
    for (const AlikeValue& v : kAlikeValues)
        EXPECT_EQ(placement::readsAsPlainNumber(v.value), v.plain) << shown(v.value);
    const struct {
        const char* text;
        bool plain;
    } edges[] = {
        {"", false},
        {" ", false},
        {"円", false},
        {"¥", false},
        {"-", false},
        {"¥-", false},
        {"1円円", false},
        {"1,200 ", true},
        {"１２００円", true},
        {"1200円\u3000", true},
        {"\u20031200\u2003", true},
        {"\r\n1200\r\n", true},
        {"12\u300000", false},
        {"¥ 1200", false},
        {"- 500", false},
    };
    for (const auto& e : edges)
        EXPECT_EQ(placement::readsAsPlainNumber(e.text), e.plain) << shown(e.text);
}

// A journal holding lines of earlier versions places each by its own rule:
// the earliest line's copy is held as its version held it and stays in its
// own form; the others go onto their rows. An order whose one unique status
// changed ends by the key cells' version's rule (the status was one of its
// key cells) and goes onto its row by this version's (its order number
// identifies it); a re-order takes the mark by the identifying cells'
// version's rule and not by this one's; a zip retyped ends the mark by the
// numbered columns' version's rule and goes onto its row by this one's.
TEST_F(MarkPlacementTable, EachLineIsPlacedByTheRuleOfTheVersionThatWroteIt) {
    const Table copied{kH7, o1, o1, o1b, o1c, o2};
    std::string before = std::to_string(kDone) + "\t1\t" + kMark + "\t0\t" + o1[0] + "\t\t0\t";
    for (std::size_t c = 0; c < o1.size(); ++c)
        before += "\t" + (static_cast<std::int32_t>(c) == kDone ? std::string() : o1[c]);
    apply({before, lastVersionLine(kBook, 4, kDone, kMark), line(kBook, 3, kDone, kMark)}, copied);
    std::vector<std::string> marks;
    for (const Row& r : read()) marks.push_back(r.at(kDone));
    EXPECT_EQ(marks, (std::vector<std::string>{"done", "", "", "", "済", "済"}));
    ASSERT_EQ(applied.held.size(), 1u);
    EXPECT_LT(applied.held[0].cell.version, kMarksKeyCellsVersion);
    EXPECT_NE(applied.heldText().find(test::kHeldCopies), std::string::npos);
    const std::string journal = orvx::test::readFile(dir.file("marks.ovj"));
    EXPECT_EQ(journal.find("\tv2\t"), std::string::npos) << journal;
    EXPECT_EQ(journal.find("\tv3\t"), std::string::npos) << journal;
    // Held, it counts the rows of its address holding the mark: ORD01c's.
    EXPECT_NE(journal.find(o1[0] + "\t\t0\t1\t"), std::string::npos) << journal;

    const Table waiting{kH7, o1, with(o1b, 5, "入金待ち"), o1c, o2};
    const Table shipped{kH7, o1, with(o1b, 5, "発送済"), o1c, o2};
    apply({lastVersionLine(waiting, 2, kDone, kMark)}, shipped);
    test::expectApplied(applied, 0, 1, test::kEndedGone, dir.file("marks.ovj"),
                        "key cells' version");
    apply({line(waiting, 2, kDone, kMark)}, shipped);
    test::expectApplied(applied, 0, 0, "", dir.file("marks.ovj"), "this version");
    EXPECT_EQ(read().at(2).at(kDone), "済");

    // A customer's one order replaced by a re-order under a new number: the
    // identifying cells' version places the mark onto it by its rule; this
    // version's line ends (the re-order gets its mail).
    const Table perCustomer{kH7, o1, o2};
    const Table reordered{kH7, with(o1, 2, "ORD09"), o2};
    apply({line(perCustomer, 1, kDone, kMark, 3)}, reordered);
    test::expectApplied(applied, 0, 0, "", dir.file("marks.ovj"), "version before");
    EXPECT_EQ(read().at(1).at(kDone), "済");
    apply({line(perCustomer, 1, kDone, kMark)}, reordered);
    test::expectApplied(applied, 0, 1, "", dir.file("marks.ovj"), "this version, re-order");
    EXPECT_EQ(read().at(1).at(kDone), "");

    // A zip of seven digits retyped with a hyphen: the numbered columns'
    // version reads it as a re-order (the mark ends), this one as the zip
    // corrected (its order takes the mark).
    const Table zips{{"mail", "name", "zip", "order", "done"},
                     {"q01@example.jp", "青木", "2200012", "ORD1001", ""},
                     {"q02@example.jp", "馬場", "5300012", "ORD1002", ""}};
    Table retyped = zips;
    retyped.at(1).at(2) = "220-0012";
    apply({line(zips, 1, 4, kMark, 4)}, retyped);
    test::expectApplied(applied, 0, 1, "", dir.file("marks.ovj"), "numbered columns' version");
    EXPECT_EQ(read().at(1).at(4), "");
    apply({line(zips, 1, 4, kMark)}, retyped);
    test::expectApplied(applied, 0, 0, "", dir.file("marks.ovj"), "this version, zip");
    EXPECT_EQ(read().at(1).at(4), "済");
}

// A hold between rows alike says what ends it: where every row alike was
// mailed (twins, both edited alike), that the mark typed into one of them
// leaves the other row the other mark; where more rows are alike than were
// mailed (twins mailed, a third pasted), that the mark typed into the row
// mailed leaves its copies to be mailed unless they are deleted.
TEST_F(MarkPlacementTable, AHoldOfRowsAlikeSaysWhatEndsIt) {
    const Row header{"mail", "name", "item", "amount", "status", "done"};
    const Row twin{"q01@example.jp", "青木", "A", "1200", "", ""},
        other{"q02@example.jp", "馬場", "B", "2000", "", ""};
    const Table twins{header, twin, twin, other};
    const std::vector<std::string> lines{line(twins, 1, 5, kMark, kLineVersion, {1, 2}),
                                         line(twins, 2, 5, kMark, kLineVersion, {1, 2})};
    const std::string twinsSentence = "同じ内容の行のどちらにも送信した印は";
    const std::string copyParagraph = "その行の写しを削除してください";

    apply(lines, {header, with(twin, 4, "発送済"), with(twin, 4, "発送済"), other});
    ASSERT_EQ(applied.held.size(), 2u);
    EXPECT_NE(applied.heldText().find(twinsSentence), std::string::npos) << applied.heldText();
    EXPECT_EQ(applied.heldText().find(copyParagraph), std::string::npos) << applied.heldText();

    apply(lines, {header, twin, twin, twin, other});
    ASSERT_EQ(applied.held.size(), 2u);
    EXPECT_EQ(applied.heldText().find(twinsSentence), std::string::npos) << applied.heldText();
    EXPECT_NE(applied.heldText().find(copyParagraph), std::string::npos) << applied.heldText();
}

// The message of marks that ended closes on what becomes of their rows,
// each as its reason says: a row deleted is a new row when added later; a
// re-order is mailed as a new order; a row that cannot be told as the one
// mailed is mailed again.
TEST_F(MarkPlacementTable, EndedMarksCloseOnWhatBecomesOfTheirRows) {
    const Row header{"mail", "name", "order", "item", "amount", "done"};
    const Table list{header,
                     {"q01@example.jp", "青木", "ORD1001", "A", "1200", ""},
                     {"q02@example.jp", "馬場", "ORD1002", "B", "800", ""},
                     {"q03@example.jp", "千葉", "ORD1003", "A", "1200", ""}};
    const std::string gone = "これらの行を後から加えると、新しい行としてメールを送信します。";
    const std::string newOrder = "新しい注文とみなした行には、新しい注文としてメールを送信します。";
    const std::string untold =
        "送信した行と決められない行には、印のない行として、もう一度メールを送信します。";
    const struct {
        const char* what;
        Table after;
        std::vector<std::string> closing;
    } cases[] = {
        {"deleted", {header, list[1], list[2]}, {gone}},
        {"re-ordered", {header, list[1], list[2], with(list[3], 2, "ORD1004")}, {newOrder}},
        {"edited past telling",
         {header, list[1], list[2], with(with(with(list[3], 1, "千葉 花子"), 3, "C"), 4, "3000")},
         {untold}},
        {"re-ordered and deleted",
         {header, list[1], with(list[3], 2, "ORD1004")},
         {gone, newOrder}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        for (const std::size_t row : {1, 2, 3})
            lines.push_back(line(list, row, 5, kMark, kLineVersion, {1, 2, 3}));
        apply(lines, c.after);
        const std::string text = applied.endedText();
        for (const std::string& sentence : {gone, newOrder, untold}) {
            const bool wanted =
                std::find(c.closing.begin(), c.closing.end(), sentence) != c.closing.end();
            EXPECT_EQ(text.find("\r\n" + sentence) != std::string::npos, wanted)
                << c.what << ": " << sentence << "\n"
                << text;
        }
    }
}

// Of marks held together among rows alike (twins mailed, a third pasted),
// each row the person types the mark into ends one, at that placement or a
// later one: a typed mark never answers two held marks. The others stay
// held, and the message says how many rows must hold a mark, until as many
// do (the copy left unmarked, to be mailed) or the copy is deleted (the
// other twin takes the mark left).
TEST_F(MarkPlacementTable, ATypedMarkAnswersOneHeldMarkOfRowsAlike) {
    const Row header{"mail", "name", "item", "amount", "status", "done"};
    const Row twin{"q01@example.jp", "青木", "A", "1200", "", ""},
        other{"q02@example.jp", "馬場", "B", "2000", "", ""};
    const Table twins{header, twin, twin, other};
    const std::vector<std::string> lines{line(twins, 1, 5, kMark, kLineVersion, {1, 2}),
                                         line(twins, 2, 5, kMark, kLineVersion, {1, 2})};
    const std::string twoToMark = "同じ内容の行のうち2行に印を入力すると保留を終えます。",
                      oneMore =
                          "同じ内容の行のうち、印を入力した1行のほかに、あと1行に印を入力す"
                          "ると保留を終えます。";
    const auto marks = [&] {
        std::vector<std::string> out;
        for (const Row& r : read()) out.push_back(r.at(5));
        return out;
    };
    const std::string journal = dir.file("marks.ovj");

    apply(lines, {header, twin, twin, twin, other});
    test::expectApplied(applied, 2, 0, twoToMark, journal, "pasted");
    editAndApply({{1, 5, "済"}});
    // The hold says how many more rows need the mark.
    test::expectApplied(applied, 1, 1, oneMore, journal, "one typed");
    EXPECT_NE(applied.endedText().find(test::kEndedTyped), std::string::npos);
    // Placed again with nothing changed: the typed row ended its mark already.
    editAndApply({});
    test::expectApplied(applied, 1, 0, oneMore, journal, "placed again");
    editAndApply({});
    test::expectApplied(applied, 1, 0, oneMore, journal, "and again");
    editAndApply({{3, 5, "済"}});
    test::expectApplied(applied, 0, 1, "", journal, "two typed");
    EXPECT_EQ(marks(), (std::vector<std::string>{"done", "済", "", "済", ""}));

    // One typed, then the copy deleted: the other twin takes the mark left.
    apply(lines, {header, twin, twin, twin, other});
    editAndApply({{2, 5, "済"}});
    test::expectApplied(applied, 1, 1, oneMore, journal, "one typed, before the copy goes");
    editAndApply({{3, -1, ""}});
    test::expectApplied(applied, 0, 0, "", journal, "copy deleted");
    EXPECT_EQ(marks(), (std::vector<std::string>{"done", "済", "済", ""}));

    // Both typed at once, before any placement held them: both end there,
    // and the copy is left to be mailed.
    apply(lines, {header, with(twin, 5, "済"), with(twin, 5, "済"), twin, other});
    test::expectApplied(applied, 0, 0, "", journal, "both typed before");
    EXPECT_EQ(marks(), (std::vector<std::string>{"done", "済", "済", "", ""}));
}

// A line of a build that recorded no more of the sheet than its numbered
// columns is placed by the same rule, every column but the identifying ones,
// the address and the status all of the lines held alike (without a digit)
// counting as the order's own: a one-row customer's row typed over by her
// new order of another item ends, told by the item alone; her orders as they
// were shipped (their status changed) keep their marks.
TEST_F(MarkPlacementTable, ALineOfABuildThatRecordedNoOtherColumnsLearnsTheColumnsHeldAlike) {
    const Table shop{{"mail", "name", "zip", "item", "amount", "status", "done"},
                     {"q01@example.jp", "青木", "1000001", "A", "1200", "受付", ""},
                     {"q02@example.jp", "馬場", "5300012", "B", "800", "受付", ""},
                     {"q03@example.jp", "千葉", "0600005", "A", "1200", "受付", ""}};
    const std::vector<std::size_t> mailed{1, 2, 3};
    std::vector<std::string> lines;
    for (const std::size_t row : mailed)
        lines.push_back(line(shop, row, 6, kMark, kLineVersion, mailed, false));
    Table after = shop;
    after.at(2).at(3) = "A";
    for (std::size_t r = 1; r < after.size(); ++r) after[r].at(5) = "発送済";
    apply(lines, after);
    std::vector<std::string> marks;
    for (const Row& r : read()) marks.push_back(r.at(6));
    EXPECT_EQ(marks, (std::vector<std::string>{"done", "済", "", "済"}));
    test::expectApplied(applied, 0, 1,
                        "「zip」の値「5300012」を持ちますが、「item」の値「B」を持たない",
                        dir.file("marks.ovj"), "typed over");
}

// The lines of builds that recorded no more of the sheet than its numbered
// columns learn the columns held alike from the waiting lines of one header
// row and width: two sends of one list, the second after a memo column was
// added, the status set on every row. The first send's two lines learn the
// status (受付 on both) and keep their marks; the second send's one line
// learns nothing from them, so its status is its order's own cell, lost.
TEST_F(MarkPlacementTable, LinesOfABuildThatRecordedNoOtherColumnsLearnAlikeColumnsPerHeaderRow) {
    const Table shop{{"mail", "name", "item", "amount", "status", "done"},
                     {"q01@example.jp", "青木", "A", "1200", "受付", ""},
                     {"q02@example.jp", "馬場", "B", "800", "受付", ""},
                     {"q03@example.jp", "千葉", "C", "3000", "受付", ""}};
    Table memo = shop;
    for (std::size_t r = 0; r < memo.size(); ++r) memo[r].push_back(r == 0 ? "memo" : "");
    std::vector<std::string> lines;
    for (const std::size_t row : {1, 2})
        lines.push_back(line(shop, row, 5, kMark, kLineVersion, {1, 2}, false));
    lines.push_back(line(memo, 3, 5, kMark, kLineVersion, {3}, false));
    Table after = memo;
    for (std::size_t r = 1; r < after.size(); ++r) after[r].at(4) = "発送済";
    apply(lines, after);
    std::vector<std::string> marks;
    for (const Row& r : read()) marks.push_back(r.at(5));
    EXPECT_EQ(marks, (std::vector<std::string>{"done", "済", "済", ""}));
    test::expectApplied(applied, 0, 1, "「status」の値「受付」を持たない", dir.file("marks.ovj"),
                        "the second send's line");
}

// A journal of this version that keeps a held mark is written anew with the
// shared lines its mark names, once, before it: the next placement finds
// them and places the mark once its copy is gone.
TEST_F(MarkPlacementTable, AHeldMarkKeepsTheLinesItNamesWhenItsJournalIsWrittenAnew) {
    const Table copied{kH7, o1, o1, o1b, o1c, o2};
    apply({line(kBook, 1, kDone, kMark), line(kBook, 2, kDone, kMark)}, copied);
    ASSERT_EQ(applied.held.size(), 1u);
    const std::string journal = orvx::test::readFile(dir.file("marks.ovj"));
    EXPECT_EQ(journal.find("\tv2\t"), std::string::npos) << journal;
    const auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = 0; (at = journal.find(what, at)) != std::string::npos; ++at) ++n;
        return n;
    };
    EXPECT_EQ(count("\n@titles\t"), 1u) << journal;
    EXPECT_EQ(count("\n@rows\t"), 1u) << journal;
    const std::string version = "\tv" + std::to_string(kLineVersion) + "\t";
    EXPECT_LT(journal.find("\n@rows\t"), journal.find(version)) << journal;
    editAndApply({{2, -1, ""}});
    test::expectApplied(applied, 0, 0, "", dir.file("marks.ovj"), "copy deleted");
    std::vector<std::string> marks;
    for (const Row& r : read()) marks.push_back(r.at(kDone));
    EXPECT_EQ(marks, (std::vector<std::string>{"done", "済", "済", "", ""}));

    // A send whose order numbers are numbered: their line goes with it.
    const Row header{"mail", "name", "order", "item", "done"},
        a{"q01@example.jp", "青木", "ORD01", "A", ""},
        b{"q02@example.jp", "馬場", "ORD02", "B", ""};
    apply({line({header, a, b}, 1, 4, kMark)}, {header, a, a, b});
    ASSERT_EQ(applied.held.size(), 1u);
    const std::string numbered = orvx::test::readFile(dir.file("marks.ovj"));
    const std::size_t numbers = numbered.find("\n@numbers5\t");
    EXPECT_NE(numbers, std::string::npos) << numbered;
    EXPECT_EQ(numbered.find("\n@numbers5\t", numbers + 1), std::string::npos) << numbered;
    EXPECT_LT(numbers, numbered.find(version)) << numbered;
    editAndApply({{2, -1, ""}});
    test::expectApplied(applied, 0, 0, "", dir.file("marks.ovj"), "numbered copy deleted");
    EXPECT_EQ(read().at(1).at(4), "済");
}

}  // namespace
}  // namespace orvx::sending
