#pragma once
// What the placement of a journal's marks shares between the rules of the
// journal's line versions (mark_placement.h): the book's rows as the marks
// find them, the rows of an address set aside for the marks of a send (rule
// a), the rows with all of a mark's cells (rule b), and the writing, holding
// and ending of marks. Each version's own rule of where a mark goes after
// that is in a file of its own, stated at its top:
//   mark_rule_cells.cpp  lines without key cells (the earliest versions)
//   mark_rule_v2.cpp     key cells ("v2"), and every later line whose row
//                        had no identifying cell
//   mark_rule_v3.cpp     identifying cells ("v3")
//   mark_rule_v4.cpp     identifying cells with numbered columns ("v4")
//   mark_rule_v5.cpp     numbered columns far apart or filled in after the
//                        send ("v5")
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/workbook/workbook.h"
#include "sending/mark_journal.h"
#include "sending/mark_placement.h"

namespace orvx::sending::placement {

// Why a mark is held or ended, as the person reads it.
inline constexpr std::string_view kHeldCopies =
    "送信時と同じ内容の印のない行が複数あり、どの行か決められません。";
inline constexpr std::string_view kHeldClosest =
    "送信時の内容に最も近い印のない行が複数あり、どの行か決められません。";
inline constexpr std::string_view kHeldUnrecorded =
    "送信時の行の内容が記録されていないため、どの行か決められません。";
inline constexpr std::string_view kEndedNoAddress = "この宛先の行がブックにありません。";
inline constexpr std::string_view kEndedGone =
    "この宛先の行に、送信時の内容の半分を超えて同じ行がないため、送信した行は削除されたものとします"
    "。";
inline constexpr std::string_view kEndedTyped = "保留の後、この宛先の行に印が入力されました。";
inline constexpr std::string_view kEndedMarked =
    "送信した行の印の列に、送信の後で入力がありました。";

// True for a line that recorded its row's identifying cells.
inline bool identifies(const CellMark& c) { return c.version >= kMarksIdentifyingVersion; }

// The columns of the identifying cells a line recorded that held something
// then (none for a line of a version without them).
std::vector<std::int32_t> identifyingColumns(const CellMark& c);

// A column as the person finds it: its header then, else its letter.
std::string columnLabel(const CellMark& c, std::int32_t column);

// Why a mark ends whose identifying cells (`columns`) no row holds (`some`:
// rows hold some of them, none more than half).
std::string endedIdentifying(const CellMark& c, const std::vector<std::int32_t>& columns,
                             bool some);

// Why a mark ends whose identifying columns are all gone from the book.
std::string endedColumnsGone(const CellMark& c);

// How a line's version finds a column whose header is gone: not at all; as
// the column renamed when a header now stands in its place that no column
// had then; or so only where some row now holds in it a value that one of
// the send's mailed rows (the marks with that header row) held there then,
// or, where the column was numbered then, a value of its kind: its text
// before its digits and digits after it (ORD1005 in a column of ORD...; a
// whole number in a column of whole numbers).
enum class Renames { none, inPlace, inPlaceHoldingValues };
Renames renamesOf(const CellMark& c);

// The send's record of the column `column` (at send time) of `c` as a
// numbered column; none where it was not one.
const NumberedColumn* numberedColumn(const CellMark& c, std::int32_t column);
// True when that column was numbered with numbers that lie far apart (zips,
// phone numbers); such a column's value written another way holds the
// value mailed.
bool farApart(const CellMark& c, std::int32_t column);
// A value of digits and separators (hyphens, dashes, spaces, brackets) as
// its digits alone, half-width, so that 2200011, 220-0011 and ２２０－００１１
// are one zip; any other text as it is.
std::string digitsOfNumber(std::string_view text);
// True when `text` holds the value the row mailed held in its column
// `column`: the same text, or in a column whose numbers lie far apart the
// same digits (digitsOfNumber).
bool holdsValue(const CellMark& c, std::int32_t column, std::string_view text);

// What the send of `c` recorded of its sheet's other columns (mark_journal.h);
// none for a line whose build recorded none.
const SheetColumns* sheetOf(const CellMark& c);
// The customer's columns of `c`: those its send told by the cells of her
// rows (SheetColumns::customer), and those whose header names her or her
// contact (namesContact).
std::vector<std::int32_t> customerColumns(const CellMark& c);

// True when `text` reads as a plain number: after white space at both ends
// (any Unicode white space: the full-width space, U+00A0, tabs, line
// breaks), one of ¥ ￥ $ ＄ or none, then one of - − － or none, then a
// digit (half-width or full-width), then only digits and , . ， ．, then 円
// or nothing (1200, 1,200, ¥1,200, ¥-500, 1200円, ３, 0, 2026.12.20,
// 20261220). A code or a date written with other signs is none (1:受付,
// 01受付, 受付1, 1 - New, 12/20, 2026/12/20, 10:00, ①, "1 200").
bool readsAsPlainNumber(std::string_view text);

// What a header names by its words: the customer (顧客, 会員, 得意先, お客様,
// ユーザー, 購入者, 注文者, 取引先; cust, customer, member, client, user,
// account), her contact (氏名, 名前, 宛名, 郵便, 〒, 電話, 携帯, 住所, カナ,
// フリガナ, ふりがな, 都道府県, 市区町村, 番地, 建物; name, zip, tel, phone,
// address, kana, pref, prefecture), the order's item (商品, 品名, 品番, 型番;
// item, product, sku) and a remark (備考, コメント, メモ, 要望, 希望, 指定,
// 連絡事項, 伝言; note, memo, comment, remark, request, message, option).
// Japanese words count anywhere in the header; English ones only as a whole
// word of it (the header split at every character that is not an ASCII
// letter and between a lower-case letter and an upper-case one, full-width
// letters read as half-width, case ignored), with at most one of first,
// last, full, e, email, mail, tele before it and one of no, id, num, number,
// code, name, s after it: fullname, telephone, emailaddress, CustNo, userid,
// username, customers, notes. custom_option and preferred_date name no
// customer.
struct HeaderWords {
    bool customer = false, contact = false, item = false, remark = false;
    // Her number says whose order a row is, not which (顧客番号, 会員ID,
    // CustNo); a remark under her word (会員メモ) is the order's.
    bool namesCustomer() const { return customer && !remark; }
    // A column under such a header is the customer's whatever its cells
    // show; the order's item (商品名, item name) and a remark (お客様備考,
    // customer_note) are the order's.
    bool namesContact() const { return (customer || contact) && !item && !remark; }
};
HeaderWords headerWords(std::string_view header);

// True when the header of the column `column` of `c` names the customer
// (namesCustomer: HeaderWords::namesCustomer), or the customer or her
// contact (namesContact: HeaderWords::namesContact).
bool namesCustomer(const CellMark& c, std::int32_t column);
bool namesContact(const CellMark& c, std::int32_t column);
// True when that header names the item, or the customer or her contact: a
// column of numbers under it (品番, 顧客番号, a zip under 郵便番号) tells no
// order.
bool namesNoOrder(const CellMark& c, std::int32_t column);

// True when `column` is one of `columns`.
inline bool listed(const std::vector<std::int32_t>& columns, std::int32_t column) {
    return std::find(columns.begin(), columns.end(), column) != columns.end();
}

// A column of a mark then and now.
using ColumnPair = std::pair<std::int32_t, std::int32_t>;

// The rows of the book as the marks find them: the rows that hold an
// address or (for a line of an earlier version) a mark's cells, each index
// made when a mark first needs it, and what a row holds.
class BookRows {
  public:
    // `marks`: every mark placed, the rows its send mailed.
    BookRows(const platform::workbook::Workbook& book, const std::vector<CellMark>& marks);

    // What a cell holds now, as the build reads it.
    std::string text(std::int32_t column, std::int32_t row) const {
        return book_.cellText(column, row);
    }
    // The last row of the book now (from 0).
    std::int32_t lastRow() const { return used_.lastRow; }
    // The rows whose cells are as an earlier version's line recorded them (by
    // position, the mark column aside), or that have its digest.
    std::vector<std::int32_t> withCells(const CellMark& c);
    // The rows holding the address (case ignored, as the build tells
    // recipients apart) in its column, from the top.
    std::vector<std::int32_t> withAddress(const CellMark& c);
    bool holdsAddress(const CellMark& c, std::int32_t row) const;
    // True when the cell of `c` in row `row` holds that mark: its value, or
    // for a date mark that date in any form the book shows it.
    bool holdsMark(const CellMark& c, std::int32_t row) const;
    // The rows of the address of `c` that hold its mark.
    std::int64_t markedRows(const CellMark& c);

    // The columns whose cells are compared for a mark, each as (its column
    // at send time, its column now): by the header, for each header that is
    // non-empty and appears once in the header row, then and now (a header
    // gone found again as its line's version says, renamesOf); by position
    // when the header row named no column then or shares none with now.
    // The mark column is never one of them.
    const std::vector<ColumnPair>& compared(const CellMark& c);
    // What the mark cell of `c` in row `row` holds now.
    std::string markCell(const CellMark& c, std::int32_t row) const {
        return book_.cellText(c.column, row);
    }
    // The columns that number the rows for `c` (never compared, a place
    // only): those its send recorded; for a line of this version whose
    // build recorded none of the sheet's other columns, a column in which
    // every such line of the journal, two at least, recorded its own row as
    // a whole number (its row from the top, the header row 0: =ROW()-1, or
    // 1, 2, 3 ... typed).
    const std::vector<std::int32_t>& rowNumbers(const CellMark& c) const {
        static const std::vector<std::int32_t> none;
        if (const SheetColumns* sheet = sheetOf(c)) return sheet->rowNumbers;
        return c.version == kMarksThisVersion ? unrecordedRowNumbers_ : none;
    }
    // The columns every row mailed by the send of `c` held alike: those its
    // send recorded; for a line of this version whose build recorded none of
    // the sheet's other columns, those in which every such line of the
    // journal with its header row and width, two at least, recorded one same
    // non-empty text without a digit (its mark and address columns aside).
    // The latter only keep a column from the order's own cells (ownCells).
    const std::vector<std::int32_t>& alike(const CellMark& c) const;
    // True when the row has every compared cell of `c` as recorded.
    bool hasAll(const CellMark& c, std::int32_t row);
    // True when the column `then` of `c` is one every row mailed held alike
    // whose value does not read as a plain number (a status 受付 or 1:受付
    // all of the day's orders shared, a date 12/20): a row's standing does
    // not ask it. A plain number held alike (an amount 1200 in a list of
    // one product, a quantity 3, a flag 0, a date 20261220) is compared as
    // any other cell.
    static bool setAsideAlike(const CellMark& c, std::int32_t then);
    // The same as hasAll, the columns setAsideAlike sets aside (a status set
    // since); but where such a column was empty on every row mailed, a
    // value typed into it since that holds a letter, kana or kanji (a memo
    // 再注文) is a difference, one of digits and separators (a tracking
    // number, a date) is not.
    bool holdsEvery(const CellMark& c, std::int32_t row);
    // True when the row holds the value of the row mailed in every column of
    // order numbers and of order times of its send in which it held one
    // (SheetColumns: orderNumbers, but those whose header at send time names
    // the customer, her contact or the item; orderTimes), there being one
    // such column at least and each of them still compared, and holds, as
    // the same text, at least half of the mailed row's other cells that held
    // something (none: nothing more asked), leaving out those columns, the
    // address, the customer's columns (customerColumns) and those
    // setAsideAlike sets aside: it is that order, wherever it stands.
    bool namedByOrder(const CellMark& c, std::int32_t row);
    // True when the row has each key cell of `c` that is compared.
    bool hasKeys(const CellMark& c, std::int32_t row);
    // How many of the identifying cells of `c` the row holds (an identifying
    // column no longer in the book is held by no row; holdsValue).
    std::int32_t identified(const CellMark& c, std::int32_t row);
    // Where the column `then` of `c` at send time stands now; -1 when it is
    // not compared (gone from the book).
    std::int32_t columnNow(const CellMark& c, std::int32_t then);
    // The columns of `columns` (of `c` at send time) still in the book.
    std::vector<std::int32_t> stillThere(const CellMark& c,
                                         const std::vector<std::int32_t>& columns);
    // True when the row holds the value the row mailed held in its column
    // `then`: a value there was, and its column is still in the book
    // (holdsValue).
    bool holdsMailed(const CellMark& c, std::int32_t then, std::int32_t row);
    // How many of the compared cells of `c` that held something the row has
    // as they were (holdsValue); `filled` how many there are.
    std::int32_t shared(const CellMark& c, std::int32_t row, std::int32_t& filled);
    // The same, each as the same text, of the cells but those of the
    // columns (at send time) that `skip` names, and the address; `counted`
    // how many there are.
    template <typename Skip>
    std::int32_t sameTexts(const CellMark& c, std::int32_t row, std::int32_t& counted,
                           const Skip& skip) {
        std::int32_t held = 0;
        counted = 0;
        for (const auto& [then, now] : compared(c)) {
            const std::string& was = c.cells[static_cast<std::size_t>(then)];
            if (was.empty() || then == c.toColumn || skip(then)) continue;
            ++counted;
            if (book_.cellText(now, row) == was) ++held;
        }
        return held;
    }
    // The order's own cells of `c` that held something: the compared cells
    // outside its identifying columns, the address, the columns whose
    // header names the customer or her contact (namesContact) and the
    // columns every row mailed held alike (alike), and, where its send
    // recorded them, outside the customer's columns (item, quantity,
    // amount, status, memo: her name, zip or customer number say whose
    // order a row is, not which); how many the row keeps as they were, and
    // those it lacks.
    struct OwnCells {
        std::int32_t kept = 0, filled = 0;
        std::vector<std::int32_t> lacked;
        // True when the row keeps every cell that held something in the
        // customer's columns as her rows told them, whose header names
        // neither her nor her contact (an item and an amount she repeats),
        // and there is one at least.
        bool repeatedKept = false;
        // True when the row keeps more than half of them (`half`: at least
        // half), or there are none; or, where the row mailed had fewer than
        // two, it keeps her repeated cells (repeatedKept).
        bool keeps(bool half) const {
            return filled == 0 || 2 * kept + (half ? 1 : 0) > filled ||
                   (filled < 2 && repeatedKept);
        }
    };
    OwnCells ownCells(const CellMark& c, std::int32_t row);
    // The digests by which a row is told from the other rows of its address:
    // each compared cell of `c` and the mark cell. Of a row now; and of a row
    // recorded at send time (rowDigests, from its columns then).
    std::vector<std::uint64_t> digestsNow(const CellMark& c, std::int32_t row);
    std::vector<std::uint64_t> digestsThen(const CellMark& c, const std::vector<std::uint64_t>& d);
    // One digest of several: the rows alike are found by it.
    static std::uint64_t combined(const std::vector<std::uint64_t>& digests);
    // The compared cells of `c` as one digest: of a row now, and as the row
    // mailed held them.
    std::uint64_t cellsNow(const CellMark& c, std::int32_t row);
    std::uint64_t cellsThen(const CellMark& c);
    // The same of a row recorded by the digests of its cells by the columns
    // at send time (rowDigests).
    std::uint64_t cellsThen(const CellMark& c, const std::vector<std::uint64_t>& d);
    // The digests of a row's compared cells now by the columns of `c` at
    // send time, the others empty: a row the program marked, as a held mark
    // records it (CellMark::markedByProgram).
    std::vector<std::uint64_t> recordedDigests(const CellMark& c, std::int32_t row);
    // The digest of a column's cell in a row now.
    std::uint64_t cellNow(std::int32_t column, std::int32_t row) const {
        return cellDigest(book_.cellText(column, row));
    }

  private:
    // The headers of the header row now that are non-empty and appear once,
    // with their columns.
    const std::map<std::string, std::int32_t>& headersNow();
    bool headersRead_ = false;
    std::map<std::string, std::int32_t> headers_;
    std::map<std::string, int> headerCounts_;  // every non-empty header now
    std::map<std::tuple<std::int32_t, std::size_t, const std::vector<std::string>*, Renames,
                        const NumberedColumns*>,
             std::vector<ColumnPair>>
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
    // True when a row now holds in the column `now` a value that a mark with
    // the header row of `c` recorded in its column `then`.
    bool holdsMailedValue(const CellMark& c, std::int32_t then, std::int32_t now) const;
    // True when the column `then` of `c` was numbered at send time and a row
    // now holds in the column `now` a value with its text before its digits
    // and digits after it.
    bool holdsNumberOf(const CellMark& c, std::int32_t then, std::int32_t now) const;
    // The row's first `width` cells as the build reads them (data_source.h).
    std::vector<std::string> cells(std::int32_t row, std::int32_t width) const;
    // The cells other than the mark column, each escaped and closed by a TAB.
    static std::string cellsKey(std::span<const std::string> cells, std::int32_t markColumn);
    const platform::workbook::Workbook& book_;
    const platform::workbook::UsedRange used_;
    const std::vector<CellMark>& marks_;
    std::vector<std::int32_t> unrecordedRowNumbers_;
    // Per header row (by the lines' shared record) and width, the columns
    // held alike by the lines that recorded no sheet's columns (alike).
    std::map<std::pair<const std::vector<std::string>*, std::size_t>, std::vector<std::int32_t>>
        unrecordedAlike_;
    Index cells_, digests_;
    // Per address column, the rows holding an address by its digest.
    std::map<std::int32_t, std::vector<std::pair<std::uint64_t, std::int32_t>>> addresses_;
};

// Why a mark ends where the closest row `row` cannot be told as the row
// mailed: which of the cells `told` (columns at send time) it holds, and
// the cells `lacked` it does not hold.
std::string endedKeeping(BookRows& rows, const CellMark& c, const std::vector<std::int32_t>& told,
                         const std::vector<std::int32_t>& lacked, std::int32_t row);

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
    std::vector<Mark> rest;
    for (const Mark& m : marks) {
        const auto own = std::find(free.begin(), free.end(), m.c().row);
        if (own == free.end()) {
            rest.push_back(m);
            continue;
        }
        use(m, *own);
        free.erase(own);
    }
    const std::size_t placed = std::min(rest.size(), free.size());
    for (std::size_t i = 0; i < placed; ++i) use(rest[i], free[i]);
    return std::vector<Mark>(rest.begin() + static_cast<std::ptrdiff_t>(placed), rest.end());
}

// The rows of one address now as the marks of one send find them, made once
// for all its marks: each row's digests with its mark cell (rule a), the
// rows by those digests and by their cells (rule b), by the cell of a column
// (identifying cells), and the rows of the address at send time by their
// digests.
using ByDigest = std::vector<std::pair<std::uint64_t, std::int32_t>>;
struct AddressNow {
    const std::string* key = nullptr;  // in the placer's addresses
    std::size_t groups = 0;            // the groups that use it, until they are placed
    std::vector<std::int32_t> rows;    // from the top
    std::vector<std::uint64_t> digests;
    ByDigest byDigests, byCells, then;
    // The compared cells of every row then as one digest (cellsThen),
    // sorted: a row now holding one of them holds a row then as recorded.
    std::vector<std::uint64_t> cellsThen;
    // The rows then by the digest of their mark cell: how many held each;
    // of those, how many a row now still holds as recorded (its mark cell
    // aside), or that a row now edited since still stands for
    // (Placer::explainGone), and how many no row stands for (archived);
    // and how many rows hold that text now. Counted once per address, as
    // the rows then are read: every group of the address asks them.
    struct MarkCount {
        std::int64_t then = 0, kept = 0, gone = 0, now = 0;
        // The rows now holding that text in their mark cell, from the top:
        // how many of them rule a sets aside for every group whose marks'
        // own mark cell then held another text (they hold a row then as
        // recorded, mark cell included, and no more rows hold those
        // digests now than then); those it sets aside for none (they hold
        // no row then so), and those it may set aside by the group's marks
        // (Placer::isAside).
        std::int64_t aside = 0;
        std::vector<std::int32_t> notAside, maybeAside;
        // The rows then of that text no row now holds as recorded, by
        // their place then, with the digests of their cells by the columns
        // at send time, until they are explained.
        std::vector<std::pair<std::int32_t, std::vector<std::uint64_t>>> goneRows;
        bool explained = false;
    };
    std::map<std::uint64_t, MarkCount> marksThen;
    // Per column now, and whether its values are compared as numbers lying
    // far apart (digitsOfNumber): the rows by the digest of their cell.
    std::map<std::pair<std::int32_t, bool>, ByDigest> byColumn;
};
// The marks of the same cells, address and mark cell, and the rows of that
// address set aside for them (rule a): for a key cells' line listed; for the
// later ones told by Placer::isAside from the rows of the address then and
// now, so no list per mark grows with its address; and for this version's
// the rows marked already that rule a does not find as they were
// (Placer::setAsideMarked).
struct Aside {
    std::set<std::int32_t> rows;         // the key cells' version's
    std::vector<std::int32_t> recorded;  // the rows of the marks then, sorted
    std::vector<std::uint64_t> own;      // the digests of those rows then
    std::vector<std::int32_t> marked;    // this version's rows marked already, sorted
};
struct Group {
    std::vector<Mark> marks;
    AddressNow* now = nullptr;
    std::unique_ptr<Aside> aside;  // none: no row set aside
};

// The rows of `v` with the digest `digest`.
std::pair<ByDigest::const_iterator, ByDigest::const_iterator> withDigest(const ByDigest& v,
                                                                         std::uint64_t digest);

// One placement of a journal's marks over the book: the rows taken, the
// writes, the holds and the ends.
class Placer {
  public:
    Placer(const platform::workbook::Workbook& book, const std::vector<CellMark>& marks)
        : rows(book, marks) {}

    // The lines of the key cells' version and later, each by its rule.
    void placeByAddress(const std::vector<Mark>& marks);
    MarkPlacement finish(const std::vector<CellMark>& marks);

    // The rows of the group's address not set aside nor taken, in the
    // mark's place.
    std::vector<std::int32_t> rowsLeft(const Mark& m, const Group& g);
    // True when the row may take the mark by its place. In a list numbered
    // by a column of row numbers, where the mailed rows say so (places), a
    // row that holds every compared cell of the mark (BookRows::holdsEvery),
    // or its order number and order time (BookRows::namedByOrder), may
    // wherever it stands; any other only between the rows that now hold the
    // mailed rows sent just above and just below it.
    bool inPlace(const Mark& m, std::int32_t row) {
        const auto p = places.find(m.at);
        return p == places.end() || p->second.holds(row) || rows.holdsEvery(m.c(), row) ||
               rows.namedByOrder(m.c(), row);
    }
    // The first row of the group's address, by its row now, not set aside
    // nor taken, that the mark's place refused (inPlace) and that `holds`
    // values of the mark; -1 for none.
    std::int32_t refusedByPlace(const Mark& m, const Group& g,
                                const std::function<bool(std::int32_t)>& holds);
    // The mark ends because its place refused the row `row` holding values
    // of it: told with that row, which no longer lies between the rows
    // mailed beside it (at an end of the list: next to the row mailed
    // beside it), and is mailed as a new order.
    void endOutOfPlace(const Mark& m, std::int32_t row);
    // True when the row is set aside for the group's marks (rule a).
    bool isAside(const Group& g, std::int32_t row) const;

    // The ranking of the rows left for a mark whose row had identifying cells
    // (`columns`): those holding some of them, found by their columns; of
    // them the rows that are not another order (`newOrder` false), ranked by
    // how many of them they hold, then by how many of the recorded non-empty
    // cells they share.
    struct Ranking {
        std::int32_t wanted = 0;  // the identifying cells asked
        std::pair<std::int32_t, std::int32_t> best{0, 0};
        std::vector<std::int32_t> first;       // the rows ranking first
        std::vector<std::int32_t> candidates;  // the rows left that are not another order
        std::int32_t filled = 0;               // the recorded non-empty cells
        bool someHeld = false;                 // a row left holds one of them
    };
    template <typename NewOrder>
    Ranking rank(const Mark& m, const Group& g, const std::vector<std::int32_t>& columns,
                 const NewOrder& newOrder) {
        Ranking r;
        r.wanted = static_cast<std::int32_t>(columns.size());
        for (const std::int32_t row : rowsHoldingSome(m, g, columns)) {
            const std::int32_t held = rows.identified(m.c(), row);
            r.someHeld = r.someHeld || held > 0;
            if (newOrder(row)) continue;
            r.candidates.push_back(row);
            if (held == 0) continue;
            const std::pair<std::int32_t, std::int32_t> at{held, rows.shared(m.c(), row, r.filled)};
            if (at > r.best) {
                r.best = at;
                r.first.assign(1, row);
            } else if (at == r.best) {
                r.first.push_back(row);
            }
        }
        return r;
    }
    // The mark onto the row ranking first when it is alone; of rows ranking
    // equal, ended where text was typed into one of them, else held.
    void takeFirst(const Mark& m, const std::vector<std::int32_t>& first);
    // The rows ranking first take the mark (takeFirst) when they hold more
    // than half of the identifying cells asked and are not `guarded`;
    // else the one row left of an address that was on one row, holding some
    // of them and sharing more than half of the recorded non-empty cells,
    // takes it. A row alone that would take it does so only where `keeps`
    // it (none: always). False when none takes it.
    bool takeRanked(const Mark& m, const Ranking& r, bool guarded,
                    const std::function<bool(std::int32_t)>& keeps = nullptr);
    // The identifying columns of `identifying` still in the book; with none
    // left the row cannot be told: the mark ends, told, and none return.
    std::vector<std::int32_t> identifyingLeft(const Mark& m,
                                              const std::vector<std::int32_t>& identifying);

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
        p.ended.push_back(
            EndedMark{m.c(), std::string(held ? kEndedTyped : kEndedMarked), EndedAs::typed});
    }
    // Of rows alike, the row whose mark cell holds what the person typed to
    // end a hold, -1 for none. For a line of identifying cells any text that
    // no row of the address held in its mark cell at send time counts, in
    // the first such row; for the key cells' version's only the mark itself,
    // in just one of them.
    std::int32_t typedInto(const CellMark& c, const std::vector<std::int32_t>& alike);
    bool isClaimed(const CellMark& c, std::int32_t row) const {
        return claimed.count({c.column, row}) > 0;
    }
    void claim(const CellMark& c, std::int32_t row) { claimed.emplace(c.column, row); }
    void place(const Mark& m, std::int32_t row) {
        claimed.emplace(m.c().column, row);
        p.write.push_back(PlacedMark{m.at, row});
    }
    // The mark ends, told why and, by `as`, what becomes of its row.
    void end(const Mark& m, std::string_view why, EndedAs as = EndedAs::gone) {
        p.ended.push_back(EndedMark{m.c(), std::string(why), as});
    }
    // The mark held, `rows` the rows it could go onto; `together` the marks
    // held together among rows alike (this version's lines), those that
    // marks typed into such rows already ended included.
    void hold(const Mark& m, std::string_view why, std::size_t rows = 0, std::size_t together = 1) {
        holds.push_back({m, why, rows, together});
    }

    BookRows rows;

  private:
    static std::string addressKey(const CellMark& c);
    AddressNow& addressNow(const CellMark& c);
    // True when no row holds the address of the group's marks.
    bool addressGone(const CellMark& c, const Group& g) {
        return g.now ? g.now->rows.empty() : rows.withAddress(c).empty();
    }
    // The rows left that may hold some of the identifying cells `columns`:
    // of an address of many rows those holding one of them, found by its
    // column.
    std::vector<std::int32_t> rowsHoldingSome(const Mark& m, const Group& g,
                                              const std::vector<std::int32_t>& columns);
    // Rule a for the group; `answered` its marks held together that rows
    // typed into ended earlier (heldTogether).
    void setAside(Group& g, std::size_t answered);
    // For this version's lines, rule a sets aside too, one row each, from
    // the rows not recorded as the marks' own first, each from the top:
    // - each row the program marked while the group's marks were held
    //   (CellMark::markedByProgram): a row holding the mark and the cells
    //   that row had, so that a mark the program wrote never answers a hold;
    // - each row of that time whose mark cell held something other than
    //   the marks' own then (an earlier order marked X) and that rule a does
    //   not find as it was: a row holding that in its mark cell, where a row
    //   edited since still stands for it (explainGone), or where more rows
    //   hold that text now than then (it was archived, and a row since
    //   given it is no row typed into). So an earlier order edited to tie
    //   with rows alike, closed or corrected is no row typed into, and the
    //   mark typed into one of them ends the hold there.
    void setAsideMarked(Group& g);
    // Of the rows then of the address of `c` whose mark cell held the text
    // of `n` that no row now holds as recorded, those a row now edited
    // since still stands for count as kept: a row now holding that text
    // exactly, holding no row then as recorded (nor so the rows of the
    // waiting marks, which are among them) and holding more than half of
    // the row then's compared cells that held something, as the same text.
    // The rows then in the order they stood take each the first such row
    // in the order the rows stand that no earlier row then took. Decided
    // once per address and send, when a group first asks it.
    void explainGone(const CellMark& c, AddressNow& a, AddressNow::MarkCount& n);
    void placeGroup(Group& g, std::vector<std::pair<Mark, const Group*>>& later);
    // Of a group's marks held together among rows alike (this version's
    // lines): how many marks the rows typed into already ended, and how many
    // were held together, those included. None answered for the lines of
    // earlier versions.
    struct Together {
        std::size_t answered = 0;
        std::size_t all = 0;
    };
    static Together heldTogether(const Group& g);
    // Lets go of what a group's rule a needed once its marks are placed.
    void done(Group& g);
    // A mark not placed by rule b, by the rule of its line's version.
    void placeOne(const Mark& m, const Group& g);

    // The marks of one send (its numbered columns' record, header row,
    // width and mark column) whose lines recorded the sheet's other columns,
    // and, once asked, where its mailed rows stand now: a mailed row stands
    // where exactly one row of its address holds all its compared cells but
    // those every mailed row held alike, and no other mailed row of the
    // send stands on that row.
    struct Send {
        std::vector<Mark> marks;
        bool found = false;
        std::vector<std::pair<std::int32_t, std::int32_t>> stand;  // (row then, now), by then
        int steps = 0;           // neighbours standing out of the order they were sent in
        std::int64_t added = 0;  // the rows now less the rows read then, where more
    };
    // Where a mark may go by its place: the rows strictly between two rows
    // now; `atEnd` where no standing mailed row was sent on one side of it.
    struct Place {
        std::int32_t above = 0, below = 0;
        bool atEnd = false;
        bool holds(std::int32_t row) const { return row > above && row < below; }
    };
    // The sends of the marks, and the places of the marks of lists numbered
    // by a column of row numbers where the place says something (inPlace),
    // by the marks' places in the journal.
    void findSends(const std::vector<Mark>& marks);
    void standing(Send& send);
    // The place of a mark of `send`, where every other mailed row of it that
    // stands stands in the order it was sent: between the standing rows sent
    // just above and just below it; at the top, from the row below going up
    // as far as the mark's row lay from it when sent, plus the rows added
    // since; at the bottom the same from the row above, the rows added
    // counted where `addedBelow`. None where they do not, or none stands.
    std::optional<Place> placeOf(const Mark& m, Send& send, bool addedBelow);
    // For a mark alone in its group, `holding` the rows left holding every
    // compared cell (sorted): where at least two marks of its send wait, all
    // of those lie outside its place (the rows added since counted at the
    // top only), and exactly one row of its address left inside it holds
    // every compared cell but those every mailed row held alike
    // (BookRows::holdsEvery), that row: the row mailed, worked on, and the
    // rows alike elsewhere new orders. -1 otherwise.
    std::int32_t workedRow(const Mark& m, const Group& g, const std::vector<std::int32_t>& holding);
    std::map<std::tuple<const NumberedColumns*, const std::vector<std::string>*, std::size_t,
                        std::int32_t>,
             Send>
        sends;
    std::unordered_map<std::size_t, Send*> sendOf;
    std::unordered_map<std::size_t, Place> places;

    // Per address and send, the groups of its marks: its rows are read once
    // for them all, and let go once they are placed.
    std::map<std::string, std::size_t> groupsOfAddress;
    std::map<std::string, std::unique_ptr<AddressNow>> addressesNow;
    // Per address and mark column (markedKey), the rows the program marked:
    // set aside as such for a held mark, or written by this placement. A
    // mark held records them.
    static std::string markedKey(const CellMark& c);
    std::map<std::string, std::set<std::int32_t>> byProgram;
    MarkPlacement p;
    std::set<std::pair<std::int32_t, std::int32_t>> claimed;  // (column, row) taken by a mark
    struct Hold {
        Mark mark;
        std::string_view why;
        std::size_t rows;
        std::size_t together;
    };
    std::vector<Hold> holds;  // decided once the writes are known
};

// The rules of the versions, each in its file.
// The lines without key cells, before the others (mark_rule_cells.cpp).
void placeCellLines(Placer& placer, const std::vector<Mark>& marks);
// For a held line of such a version: true when a row of its address was
// given the mark since it was held; and the rows of its address holding the
// mark once the book has the placement's writes (`written`).
bool typedInSinceHeld(Placer& placer, const CellMark& c);
std::int64_t markedWhenHeld(Placer& placer, const CellMark& c, const std::vector<CellMark>& marks,
                            const std::vector<PlacedMark>& written);
// The rows a key cells' line sets aside: those alike to the other rows of
// its address it lists (mark_rule_v2.cpp).
std::unique_ptr<Aside> listedAside(Placer& placer, const Group& g);
// A mark whose row had no identifying cell (mark_rule_v2.cpp).
void placeByKeyCells(Placer& placer, const Mark& m, const Group& g);
// A mark whose row had identifying cells (`columns`), by the rule of its
// line's version (mark_rule_v3.cpp, mark_rule_v4.cpp).
void placeIdentifyingV3(Placer& placer, const Mark& m, const Group& g,
                        const std::vector<std::int32_t>& columns);
void placeNumberedV4(Placer& placer, const Mark& m, const Group& g,
                     const std::vector<std::int32_t>& columns);
// This version's (mark_rule_v5.cpp).
void placeByNumbers(Placer& placer, const Mark& m, const Group& g,
                    const std::vector<std::int32_t>& columns);

}  // namespace orvx::sending::placement
