#include "sending/mark_placement.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

#include "base/date_text.h"
#include "base/text.h"
#include "base/utf8.h"
#include "platform/jcode/jcode.h"
#include "sending/mark_placer.h"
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

std::optional<NumberedValue> numberedValue(std::string_view value, Digits digits) {
    // The digits from the end, each as its half-width digit.
    std::string reversed;
    std::size_t end = value.size();
    while (end > 0) {
        const char last = value[end - 1];
        if (last >= '0' && last <= '9') {
            reversed += last;
            --end;
            continue;
        }
        // A full-width digit: U+FF10 ... U+FF19.
        if (digits == Digits::halfOrFullWidth && end >= 3 &&
            static_cast<unsigned char>(value[end - 3]) == 0xEF &&
            static_cast<unsigned char>(value[end - 2]) == 0xBC &&
            static_cast<unsigned char>(last) >= 0x90 && static_cast<unsigned char>(last) <= 0x99) {
            reversed += static_cast<char>('0' + (static_cast<unsigned char>(last) - 0x90));
            end -= 3;
            continue;
        }
        break;
    }
    if (reversed.empty()) return std::nullopt;
    while (reversed.size() > 1 && reversed.back() == '0') reversed.pop_back();
    return NumberedValue{value.substr(0, end), std::string(reversed.rbegin(), reversed.rend())};
}

int compareNumbers(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

std::string addToNumber(std::string_view a, std::uint64_t b) {
    std::string out;
    unsigned carry = 0;
    for (std::size_t i = a.size(); i > 0 || b > 0 || carry > 0;) {
        unsigned digit = carry + static_cast<unsigned>(b % 10);
        b /= 10;
        if (i > 0) digit += static_cast<unsigned>(a[--i] - '0');
        out += static_cast<char>('0' + digit % 10);
        carry = digit / 10;
    }
    while (out.size() > 1 && out.back() == '0') out.pop_back();
    return out.empty() ? "0" : std::string(out.rbegin(), out.rend());
}

namespace {

// The date a text names, a date without its year as one of `thisYear` (a
// time alone names none).
std::optional<DateTimeParts> dateIn(std::string_view text, int thisYear = 2000) {
    const std::optional<DateTimeParts> d = readDateText(text, thisYear);
    if (!d || (d->year == 1899 && d->month == 12 && d->day == 30)) return std::nullopt;
    return d;
}

}  // namespace

std::optional<std::string> writtenDateTime(std::string_view text, int year) {
    // Read as of two years: a date whose year is not written differs (or,
    // 2/29, is none in the second).
    const std::optional<DateTimeParts> d = dateIn(text), e = dateIn(text, 2001);
    if (!d) return std::nullopt;
    if (e && d->year == e->year) return isoDateText(*d);
    if (year <= 0) return std::nullopt;
    const std::optional<DateTimeParts> in = dateIn(text, year);
    return in ? std::optional<std::string>(isoDateText(*in)) : std::nullopt;
}

namespace placement {

std::vector<std::int32_t> identifyingColumns(const CellMark& c) {
    std::vector<std::int32_t> columns;
    if (!identifies(c)) return columns;
    for (const std::int32_t col : c.identifying)
        if (static_cast<std::size_t>(col) < c.cells.size() &&
            !c.cells[static_cast<std::size_t>(col)].empty())
            columns.push_back(col);
    return columns;
}

std::string columnLabel(const CellMark& c, std::int32_t column) {
    if (c.hasTitles() && !(*c.titles)[static_cast<std::size_t>(column)].empty())
        return "「" + (*c.titles)[static_cast<std::size_t>(column)] + "」";
    std::string letters;
    for (std::int32_t n = column; n >= 0; n = n / 26 - 1)
        letters.insert(letters.begin(), static_cast<char>('A' + n % 26));
    return "「" + letters + "列」";
}

const SheetColumns* sheetOf(const CellMark& c) {
    return c.version == kMarksThisVersion && c.numbered && c.numbered->sheet ? &*c.numbered->sheet
                                                                             : nullptr;
}

namespace {

// True when the text holds a digit, half-width or full-width (1200, ３,
// 12/20, 1:受付); circled numbers (①) are no digits.
bool holdsDigit(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = [&](std::size_t n) { return static_cast<unsigned char>(text[n]); };
        if (byte(at) >= '0' && byte(at) <= '9') return true;
        if (byte(at) == 0xEF && at + 2 < text.size() && byte(at + 1) == 0xBC &&
            byte(at + 2) >= 0x90 && byte(at + 2) <= 0x99)
            return true;
    }
    return false;
}

}  // namespace

bool readsAsPlainNumber(std::string_view text) {
    std::u32string cps;
    for (std::size_t at = 0; at < text.size();) cps.push_back(nextCodePoint(text, at));
    const auto space = [](char32_t cp) {
        return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 ||
               cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
               cp == 0x202F || cp == 0x205F || cp == 0x3000;
    };
    const auto digit = [](char32_t cp) {
        return (cp >= U'0' && cp <= U'9') || (cp >= U'０' && cp <= U'９');
    };
    std::size_t at = 0, end = cps.size();
    while (at < end && space(cps[at])) ++at;
    while (end > at && space(cps[end - 1])) --end;
    if (at < end && (cps[at] == U'¥' || cps[at] == U'￥' || cps[at] == U'$' || cps[at] == U'＄'))
        ++at;
    if (at < end && (cps[at] == U'-' || cps[at] == U'−' || cps[at] == U'－')) ++at;
    if (at == end || !digit(cps[at])) return false;
    if (cps[end - 1] == U'円') --end;
    for (; at < end; ++at)
        if (!digit(cps[at]) && cps[at] != U',' && cps[at] != U'.' && cps[at] != U'，' &&
            cps[at] != U'．')
            return false;
    return true;
}

namespace {

// The words of a header, each listed as it reads in a Japanese header (found
// inside the header) and in an English one (a whole word of it).
struct Words {
    std::span<const std::string_view> japanese, english;
};
constexpr std::array<std::string_view, 8> kCustomerJa{"顧客",     "会員",   "得意先", "お客様",
                                                      "ユーザー", "購入者", "注文者", "取引先"};
constexpr std::array<std::string_view, 6> kCustomerEn{"cust",   "customer", "member",
                                                      "client", "user",     "account"};
constexpr std::array<std::string_view, 15> kContactJa{
    "氏名", "名前",     "宛名",     "郵便",     "〒",       "電話", "携帯", "住所",
    "カナ", "フリガナ", "ふりがな", "都道府県", "市区町村", "番地", "建物"};
constexpr std::array<std::string_view, 8> kContactEn{"name",    "zip",  "tel",  "phone",
                                                     "address", "kana", "pref", "prefecture"};
constexpr std::array<std::string_view, 4> kItemJa{"商品", "品名", "品番", "型番"};
constexpr std::array<std::string_view, 3> kItemEn{"item", "product", "sku"};
constexpr std::array<std::string_view, 8> kRemarkJa{"備考", "コメント", "メモ",     "要望",
                                                    "希望", "指定",     "連絡事項", "伝言"};
constexpr std::array<std::string_view, 7> kRemarkEn{"note",    "memo",    "comment", "remark",
                                                    "request", "message", "option"};
// What may stand before and after an English word in one word of a header:
// fullname, telephone, emailaddress, custno, userid, username, customers.
constexpr std::array<std::string_view, 8> kBefore{"",  "first", "last", "full",
                                                  "e", "email", "mail", "tele"};
constexpr std::array<std::string_view, 8> kAfter{"",       "no",   "id",   "num",
                                                 "number", "code", "name", "s"};

// The English words of a header: its full-width letters read as half-width,
// split at every character that is not an ASCII letter and where a
// lower-case letter is followed by an upper-case one (CustNo is cust and no,
// customer_note customer and note, メールaddress メール and address), in
// lower case.
std::vector<std::string> englishWords(std::string_view header) {
    std::vector<std::string> words(1);
    char last = 0;
    for (const char ch : foldFullWidthAscii(header)) {
        const bool upper = ch >= 'A' && ch <= 'Z', lower = ch >= 'a' && ch <= 'z';
        if (!upper && !lower) {
            if (!words.back().empty()) words.emplace_back();
        } else {
            if (upper && last >= 'a' && last <= 'z' && !words.back().empty()) words.emplace_back();
            words.back() += static_cast<char>(upper ? ch - 'A' + 'a' : ch);
        }
        last = ch;
    }
    if (words.back().empty()) words.pop_back();
    return words;
}

// True when the header holds one of the words: a Japanese one anywhere in
// it, an English one as a whole word of it, with at most one of kBefore
// before it and one of kAfter after it.
bool holdsAny(std::string_view header, const std::vector<std::string>& english, const Words& w) {
    for (const std::string_view word : w.japanese)
        if (header.find(word) != std::string_view::npos) return true;
    for (const std::string_view word : english)
        for (const std::string_view before : kBefore) {
            if (!word.starts_with(before)) continue;
            const std::string_view rest = word.substr(before.size());
            for (const std::string_view after : kAfter)
                if (rest.size() > after.size() && rest.ends_with(after) &&
                    std::find(w.english.begin(), w.english.end(),
                              rest.substr(0, rest.size() - after.size())) != w.english.end())
                    return true;
        }
    return false;
}

// What the header of the column `column` of `c` names; nothing where the
// header row was not recorded.
HeaderWords headerOf(const CellMark& c, std::int32_t column) {
    if (!c.hasTitles()) return {};
    return headerWords((*c.titles)[static_cast<std::size_t>(column)]);
}

}  // namespace

HeaderWords headerWords(std::string_view header) {
    const std::vector<std::string> english = englishWords(header);
    HeaderWords out;
    out.customer = holdsAny(header, english, {kCustomerJa, kCustomerEn});
    out.contact = holdsAny(header, english, {kContactJa, kContactEn});
    out.item = holdsAny(header, english, {kItemJa, kItemEn});
    out.remark = holdsAny(header, english, {kRemarkJa, kRemarkEn});
    return out;
}

bool namesCustomer(const CellMark& c, std::int32_t column) {
    return headerOf(c, column).namesCustomer();
}

bool namesContact(const CellMark& c, std::int32_t column) {
    return headerOf(c, column).namesContact();
}

bool namesNoOrder(const CellMark& c, std::int32_t column) {
    const HeaderWords header = headerOf(c, column);
    return header.item || header.namesContact();
}

const NumberedColumn* numberedColumn(const CellMark& c, std::int32_t column) {
    if (!c.numbered) return nullptr;
    for (const NumberedColumn& n : c.numbered->columns)
        if (n.column == column) return &n;
    return nullptr;
}

bool farApart(const CellMark& c, std::int32_t column) {
    const NumberedColumn* n = numberedColumn(c, column);
    return n && n->farApart;
}

std::string digitsOfNumber(std::string_view text) {
    // Narrowed first, full-width digits, hyphens, brackets, slashes and
    // spaces are their half-width forms; a postal mark before the digits
    // (〒487-7778) is a separator too. Any other character leaves the text
    // as it is.
    static constexpr std::u32string_view separators = U" -()/.ｰー‐‑‒–—―";
    const std::string narrowed = jcode::narrow(text);
    std::string digits;
    for (std::size_t at = 0; at < narrowed.size();) {
        const char32_t cp = nextCodePoint(narrowed, at);
        if (cp >= U'0' && cp <= U'9')
            digits += static_cast<char>(cp);
        else if (separators.find(cp) == std::u32string_view::npos &&
                 !(cp == U'〒' && digits.empty()))
            return std::string(text);
    }
    return digits.empty() ? std::string(text) : digits;
}

bool holdsValue(const CellMark& c, std::int32_t column, std::string_view text) {
    const std::string& was = c.cells.at(static_cast<std::size_t>(column));
    return text == was || (!text.empty() && !was.empty() && farApart(c, column) &&
                           digitsOfNumber(text) == digitsOfNumber(was));
}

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

std::string endedKeeping(BookRows& rows, const CellMark& c, const std::vector<std::int32_t>& told,
                         const std::vector<std::int32_t>& lacked, std::int32_t row) {
    const auto cells = [&](const auto& which) {
        std::string out;
        for (const std::int32_t col : which)
            out += (out.empty() ? "" : "、") + columnLabel(c, col) + "の値「" +
                   c.cells[static_cast<std::size_t>(col)] + "」";
        return out;
    };
    std::vector<std::int32_t> held;
    for (const std::int32_t col : told)
        if (!listed(lacked, col) && rows.holdsMailed(c, col, row)) held.push_back(col);
    const std::string closest =
        "この宛先で送信時の内容に最も近い行(今の" + std::to_string(row + 1) + "行目)は、送信時の";
    const std::string lacks = cells(lacked) + "を持たないため、送信した行と決められません。";
    if (held.empty()) return closest + lacks;
    return closest + cells(held) + "を持ちますが、" +
           (lacked.empty()
                ? "送信時の内容の半分を超えて同じではないため、送信した行と決められません。"
                : lacks);
}

std::string endedColumnsGone(const CellMark& c) {
    std::string named;
    for (const std::int32_t col : identifyingColumns(c))
        named += (named.empty() ? "" : "、") + columnLabel(c, col);
    return "送信時の" + named + "の列がブックにないため、送信した行を決められません。";
}

Renames renamesOf(const CellMark& c) {
    // A header renamed in place is the same column for the lines of the
    // numbered columns' version (mark_rule_v4.cpp), and for this version's
    // where a row holds a value mailed in it (mark_rule_v5.cpp); the earlier
    // ones never found it.
    if (c.version == kMarksThisVersion) return Renames::inPlaceHoldingValues;
    return c.version == kMarksNumberedVersion ? Renames::inPlace : Renames::none;
}

// ---- the book's rows ----------------------------------------------------------------

BookRows::BookRows(const platform::workbook::Workbook& book, const std::vector<CellMark>& marks)
    : book_(book), used_(book.usedRange()), marks_(marks) {
    // The lines of this version whose build recorded no other columns of the
    // sheet: a column where each holds its own row numbers the rows.
    std::vector<const CellMark*> lines;
    std::size_t width = SIZE_MAX;
    for (const CellMark& c : marks)
        if (c.version == kMarksThisVersion && !sheetOf(c)) {
            lines.push_back(&c);
            width = std::min(width, c.cells.size());
        }
    if (lines.size() < 2) return;
    for (std::size_t col = 0; col < width; ++col)
        if (std::all_of(lines.begin(), lines.end(), [&](const CellMark* c) {
                const std::string& cell = c->cells[col];
                return static_cast<std::int32_t>(col) != c->column &&
                       static_cast<std::int32_t>(col) != c->toColumn && !cell.empty() &&
                       cell.size() <= 9 &&
                       cell.find_first_not_of("0123456789") == std::string::npos &&
                       std::strtol(cell.c_str(), nullptr, 10) == c->row;
            }))
            unrecordedRowNumbers_.push_back(static_cast<std::int32_t>(col));
    // Beside them, per header row and width, the columns every such line
    // holds alike: one same non-empty text without a digit (a status 受付
    // all of the day's orders shared), as the later builds record them.
    std::map<std::pair<std::vector<std::string>, std::size_t>, std::vector<const CellMark*>> sends;
    for (const CellMark* c : lines)
        sends[{c->titles ? *c->titles : std::vector<std::string>{}, c->cells.size()}].push_back(c);
    for (const auto& [key, send] : sends) {
        if (send.size() < 2) continue;
        std::vector<std::int32_t> alike;
        for (std::size_t col = 0; col < key.second; ++col) {
            const std::string& first = send.front()->cells[col];
            if (!first.empty() && !holdsDigit(first) &&
                std::all_of(send.begin(), send.end(), [&](const CellMark* c) {
                    return static_cast<std::int32_t>(col) != c->column &&
                           static_cast<std::int32_t>(col) != c->toColumn && c->cells[col] == first;
                }))
                alike.push_back(static_cast<std::int32_t>(col));
        }
        for (const CellMark* c : send) unrecordedAlike_[{c->titles.get(), c->cells.size()}] = alike;
    }
}

const std::vector<std::int32_t>& BookRows::alike(const CellMark& c) const {
    static const std::vector<std::int32_t> none;
    if (const SheetColumns* sheet = sheetOf(c)) return sheet->alike;
    if (c.version != kMarksThisVersion) return none;
    const auto it = unrecordedAlike_.find({c.titles.get(), c.cells.size()});
    return it == unrecordedAlike_.end() ? none : it->second;
}

std::vector<std::int32_t> BookRows::withCells(const CellMark& c) {
    if (c.cells.empty())
        return rowsWith(digests_, {c.column, -1}, c.digest(), [&](std::int32_t row) {
            return rowDigest(cells(row, used_.lastColumn + 1), c.column);
        });
    const std::int32_t width = static_cast<std::int32_t>(c.cells.size());
    return rowsWith(cells_, {c.column, width}, cellsKey(c.cells, c.column),
                    [&](std::int32_t row) { return cellsKey(cells(row, width), c.column); });
}

std::vector<std::int32_t> BookRows::withAddress(const CellMark& c) {
    auto [index, added] = addresses_.try_emplace(c.toColumn);
    if (added) {
        for (std::int32_t row = 0; row <= used_.lastRow; ++row) {
            const std::string a = book_.cellText(c.toColumn, row);
            if (!a.empty()) index->second.emplace_back(addressDigest(a), row);
        }
        std::sort(index->second.begin(), index->second.end());
    }
    const std::uint64_t key = addressDigest(c.address());
    std::vector<std::int32_t> out;
    for (auto it = std::lower_bound(index->second.begin(), index->second.end(),
                                    std::make_pair(key, std::int32_t{-1}));
         it != index->second.end() && it->first == key; ++it)
        if (holdsAddress(c, it->second)) out.push_back(it->second);
    return out;
}

bool BookRows::holdsAddress(const CellMark& c, std::int32_t row) const {
    return equalsNoCase(book_.cellText(c.toColumn, row), c.address());
}

bool BookRows::holdsMark(const CellMark& c, std::int32_t row) const {
    const std::string now = book_.cellText(c.column, row);
    if (c.number) {
        char* end = nullptr;
        const double d = std::strtod(now.c_str(), &end);
        return !now.empty() && end != now.c_str() && d == c.value;
    }
    if (now == c.text) return true;
    if (!c.date) return false;
    // Any leap year: only the day a text names matters here.
    const std::optional<DateTimeParts> mark = dateIn(c.text), cell = dateIn(now);
    return mark && cell && mark->year == cell->year && mark->month == cell->month &&
           mark->day == cell->day;
}

std::int64_t BookRows::markedRows(const CellMark& c) {
    std::int64_t n = 0;
    for (const std::int32_t row : withAddress(c))
        if (holdsMark(c, row)) ++n;
    return n;
}

const std::vector<ColumnPair>& BookRows::compared(const CellMark& c) {
    const Renames renames = renamesOf(c);
    auto [it, added] = compared_.try_emplace(
        std::make_tuple(c.column, c.cells.size(), c.hasTitles() ? c.titles.get() : nullptr, renames,
                        renames == Renames::inPlaceHoldingValues ? c.numbered.get() : nullptr));
    if (!added) return it->second;
    std::vector<ColumnPair>& out = it->second;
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
            // Its header gone: a header now in its place that no column had
            // then is the same column renamed.
            if (renames == Renames::none || headerCounts_.count(t)) continue;
            const auto renamed = std::find_if(now.begin(), now.end(),
                                              [&](const auto& h) { return h.second == col; });
            if (renamed == now.end() || then.count(renamed->first)) continue;
            if (renames == Renames::inPlaceHoldingValues && !holdsMailedValue(c, col, col) &&
                !holdsNumberOf(c, col, col))
                continue;
            out.emplace_back(col, col);
        }
    }
    if (out.empty())
        for (std::int32_t col = 0; col < width; ++col)
            if (col != c.column) out.emplace_back(col, col);
    // A column numbering the rows is a place, never a cell that tells a row.
    if (const std::vector<std::int32_t>& numbers = rowNumbers(c); !numbers.empty())
        std::erase_if(out, [&](const ColumnPair& pair) { return listed(numbers, pair.first); });
    return out;
}

bool BookRows::hasAll(const CellMark& c, std::int32_t row) {
    for (const auto& [then, now] : compared(c))
        if (book_.cellText(now, row) != c.cells[static_cast<std::size_t>(then)]) return false;
    return true;
}

namespace {

// True when the text holds a letter, kana or kanji: a word typed (再注文,
// "gift"), not digits and separators (a tracking number, a date). The long
// vowel marks count as separators, as dashes in numbers.
bool holdsWords(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const char32_t cp = nextCodePoint(text, at);
        if (cp == U'ー' || cp == U'ｰ') continue;
        if ((cp >= U'A' && cp <= U'Z') || (cp >= U'a' && cp <= U'z') ||
            (cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7) ||  // Latin letters
            (cp >= 0x370 && cp <= 0x4FF) ||                             // Greek, Cyrillic
            (cp >= 0x3040 && cp <= 0x30FF) ||                           // kana
            (cp >= 0x3005 && cp <= 0x3007) ||                           // 々 〆 〇
            (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
            (cp >= 0xF900 && cp <= 0xFAFF) ||  // kanji
            (cp >= 0xFF21 && cp <= 0xFF3A) || (cp >= 0xFF41 && cp <= 0xFF5A) ||
            (cp >= 0xFF66 && cp <= 0xFF9F))  // full-width letters, half-width kana
            return true;
    }
    return false;
}

}  // namespace

bool BookRows::setAsideAlike(const CellMark& c, std::int32_t then) {
    const SheetColumns* sheet = sheetOf(c);
    return sheet && listed(sheet->alike, then) &&
           !readsAsPlainNumber(c.cells[static_cast<std::size_t>(then)]);
}

bool BookRows::holdsEvery(const CellMark& c, std::int32_t row) {
    for (const auto& [then, now] : compared(c)) {
        const std::string& was = c.cells[static_cast<std::size_t>(then)];
        const std::string cell = book_.cellText(now, row);
        if (setAsideAlike(c, then)) {
            if (was.empty() && holdsWords(cell)) return false;
        } else if (cell != was) {
            return false;
        }
    }
    return true;
}

bool BookRows::namedByOrder(const CellMark& c, std::int32_t row) {
    const SheetColumns* sheet = sheetOf(c);
    if (!sheet || !sheet->orders) return false;
    std::vector<std::int32_t> asked;
    const auto holds = [&](std::int32_t then) {
        if (static_cast<std::size_t>(then) >= c.cells.size() ||
            c.cells[static_cast<std::size_t>(then)].empty())
            return true;
        asked.push_back(then);
        return holdsMailed(c, then, row);
    };
    for (const std::int32_t then : sheet->orderNumbers) {
        if (namesNoOrder(c, then)) continue;
        if (!holds(then)) return false;
    }
    for (const std::int32_t then : sheet->orderTimes)
        if (!holds(then)) return false;
    if (asked.empty()) return false;
    // The row must also hold at least half of the mailed row's other cells:
    // a zip or a number that fits the rule of order numbers does not name a
    // new order of the customer. Cells typed where the mailed row held
    // nothing, the customer's cells and a status every mailed row shared
    // (not a plain number) never count against it.
    const std::vector<std::int32_t> customer = customerColumns(c);
    std::int32_t counted = 0;
    const std::int32_t held = sameTexts(c, row, counted, [&](std::int32_t then) {
        return listed(asked, then) || listed(customer, then) || setAsideAlike(c, then);
    });
    return 2 * held >= counted;
}

bool BookRows::hasKeys(const CellMark& c, std::int32_t row) {
    for (const auto& [then, now] : compared(c))
        if (std::find(c.keys.begin(), c.keys.end(), then) != c.keys.end() &&
            book_.cellText(now, row) != c.cells[static_cast<std::size_t>(then)])
            return false;
    return true;
}

std::int32_t BookRows::identified(const CellMark& c, std::int32_t row) {
    std::int32_t held = 0;
    for (const auto& [then, now] : compared(c))
        if (std::find(c.identifying.begin(), c.identifying.end(), then) != c.identifying.end() &&
            !c.cells[static_cast<std::size_t>(then)].empty() &&
            holdsValue(c, then, book_.cellText(now, row)))
            ++held;
    return held;
}

std::int32_t BookRows::columnNow(const CellMark& c, std::int32_t then) {
    for (const auto& [col, now] : compared(c))
        if (col == then) return now;
    return -1;
}

std::vector<std::int32_t> BookRows::stillThere(const CellMark& c,
                                               const std::vector<std::int32_t>& columns) {
    std::vector<std::int32_t> out;
    for (const auto& pair : compared(c))
        if (std::find(columns.begin(), columns.end(), pair.first) != columns.end())
            out.push_back(pair.first);
    return out;
}

std::int32_t BookRows::shared(const CellMark& c, std::int32_t row, std::int32_t& filled) {
    std::int32_t same = 0;
    filled = 0;
    for (const auto& [then, now] : compared(c)) {
        const std::string& cell = c.cells[static_cast<std::size_t>(then)];
        if (cell.empty()) continue;
        ++filled;
        if (holdsValue(c, then, book_.cellText(now, row))) ++same;
    }
    return same;
}

bool BookRows::holdsMailed(const CellMark& c, std::int32_t then, std::int32_t row) {
    const std::int32_t now = columnNow(c, then);
    return !c.cells.at(static_cast<std::size_t>(then)).empty() && now >= 0 &&
           holdsValue(c, then, text(now, row));
}

BookRows::OwnCells BookRows::ownCells(const CellMark& c, std::int32_t row) {
    OwnCells own;
    const SheetColumns* sheet = sheetOf(c);
    // The customer's cells that only her rows' cells told as hers (an item
    // she orders again and again): kept, they tell the order where its own
    // cells are few.
    std::int32_t repeated = 0;
    bool repeatedKept = true;
    for (const auto& [then, now] : compared(c)) {
        const std::string& cell = c.cells[static_cast<std::size_t>(then)];
        if (cell.empty() || then == c.toColumn || listed(c.identifying, then)) continue;
        const bool customers = sheet && listed(sheet->customer, then);
        const bool contact = namesContact(c, then);
        const bool keptNow = book_.cellText(now, row) == cell;
        if (customers && !contact) {
            ++repeated;
            repeatedKept = repeatedKept && keptNow;
        }
        if (customers || contact || listed(alike(c), then)) continue;
        ++own.filled;
        if (keptNow)
            ++own.kept;
        else
            own.lacked.push_back(then);
    }
    own.repeatedKept = repeated > 0 && repeatedKept;
    return own;
}

std::vector<std::int32_t> customerColumns(const CellMark& c) {
    const SheetColumns* sheet = sheetOf(c);
    std::vector<std::int32_t> out = sheet ? sheet->customer : std::vector<std::int32_t>{};
    for (std::int32_t col = 0; col < static_cast<std::int32_t>(c.cells.size()); ++col)
        if (!listed(out, col) && namesContact(c, col)) out.push_back(col);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::uint64_t> BookRows::digestsNow(const CellMark& c, std::int32_t row) {
    std::vector<std::uint64_t> out{cellDigest(markCell(c, row))};
    for (const auto& pair : compared(c))
        out.push_back(cellDigest(book_.cellText(pair.second, row)));
    return out;
}

std::vector<std::uint64_t> BookRows::digestsThen(const CellMark& c,
                                                 const std::vector<std::uint64_t>& d) {
    const auto at = [&](std::int32_t col) {
        return static_cast<std::size_t>(col) < d.size() ? d[static_cast<std::size_t>(col)]
                                                        : cellDigest("");
    };
    std::vector<std::uint64_t> out{at(c.column)};
    for (const auto& pair : compared(c)) out.push_back(at(pair.first));
    return out;
}

std::uint64_t BookRows::combined(const std::vector<std::uint64_t>& digests) {
    return cellDigest(std::string_view(reinterpret_cast<const char*>(digests.data()),
                                       digests.size() * sizeof(std::uint64_t)));
}

std::uint64_t BookRows::cellsNow(const CellMark& c, std::int32_t row) {
    std::vector<std::uint64_t> d;
    for (const auto& pair : compared(c)) d.push_back(cellDigest(book_.cellText(pair.second, row)));
    return combined(d);
}

std::uint64_t BookRows::cellsThen(const CellMark& c) {
    std::vector<std::uint64_t> d;
    for (const auto& pair : compared(c))
        d.push_back(cellDigest(c.cells[static_cast<std::size_t>(pair.first)]));
    return combined(d);
}

std::uint64_t BookRows::cellsThen(const CellMark& c, const std::vector<std::uint64_t>& d) {
    std::vector<std::uint64_t> out;
    for (const auto& pair : compared(c))
        out.push_back(static_cast<std::size_t>(pair.first) < d.size()
                          ? d[static_cast<std::size_t>(pair.first)]
                          : cellDigest(""));
    return combined(out);
}

std::vector<std::uint64_t> BookRows::recordedDigests(const CellMark& c, std::int32_t row) {
    std::vector<std::uint64_t> d(c.cells.size(), cellDigest(""));
    for (const auto& [then, now] : compared(c))
        d[static_cast<std::size_t>(then)] = cellDigest(book_.cellText(now, row));
    return d;
}

const std::map<std::string, std::int32_t>& BookRows::headersNow() {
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

bool BookRows::holdsNumberOf(const CellMark& c, std::int32_t then, std::int32_t now) const {
    const NumberedColumn* n = numberedColumn(c, then);
    if (!n) return false;
    for (std::int32_t row = 1; row <= used_.lastRow; ++row) {
        // The value's text is a view into the cell's: the cell is kept.
        const std::string cell = book_.cellText(now, row);
        const std::optional<NumberedValue> v = numberedValue(cell);
        // Whole numbers are of the column's kind only with as many digits as
        // its largest: 1005 where 1001 ... 1004 stood, not a tracking number
        // or a date.
        if (v && v->text == n->text && (!n->text.empty() || v->number.size() == n->largest.size()))
            return true;
    }
    return false;
}

bool BookRows::holdsMailedValue(const CellMark& c, std::int32_t then, std::int32_t now) const {
    const auto col = static_cast<std::size_t>(then);
    std::set<std::string> mailed;
    for (const CellMark& o : marks_)
        if (o.version == c.version && o.cells.size() == c.cells.size() && o.hasTitles() &&
            (o.titles == c.titles || *o.titles == *c.titles) && !o.cells[col].empty())
            mailed.insert(o.cells[col]);
    for (std::int32_t row = 1; row <= used_.lastRow && !mailed.empty(); ++row)
        if (mailed.count(book_.cellText(now, row))) return true;
    return false;
}

std::vector<std::string> BookRows::cells(std::int32_t row, std::int32_t width) const {
    std::vector<std::string> out;
    for (std::int32_t c = 0; c < width; ++c) out.push_back(book_.cellText(c, row));
    return out;
}

std::string BookRows::cellsKey(std::span<const std::string> cells, std::int32_t markColumn) {
    std::string key;
    for (std::size_t c = 0; c < cells.size(); ++c)
        key += (static_cast<std::int32_t>(c) == markColumn ? "" : escapeField(cells[c])) + "\t";
    return key;
}

// ---- the placement --------------------------------------------------------------------

std::pair<ByDigest::const_iterator, ByDigest::const_iterator> withDigest(const ByDigest& v,
                                                                         std::uint64_t digest) {
    return {std::lower_bound(v.begin(), v.end(), std::make_pair(digest, INT32_MIN)),
            std::upper_bound(v.begin(), v.end(), std::make_pair(digest, INT32_MAX))};
}

namespace {

std::size_t count(const ByDigest& v, std::uint64_t digest) {
    const auto [from, to] = withDigest(v, digest);
    return static_cast<std::size_t>(to - from);
}

// True when a row of the address of `c` held `text` in its mark cell at
// send time.
bool heldThen(const CellMark& c, const std::string& text) {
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

}  // namespace

std::int32_t Placer::typedInto(const CellMark& c, const std::vector<std::int32_t>& alike) {
    std::vector<std::int32_t> typed;
    for (const std::int32_t row : alike) {
        const std::string now = rows.markCell(c, row);
        if (now == c.markWas) continue;
        if (!identifies(c)) {
            if (rows.holdsMark(c, row)) typed.push_back(row);
            continue;
        }
        // This version's: the mark itself counts even where another row of
        // the address held it then (that row is set aside by rule a).
        if (!now.empty() &&
            (!heldThen(c, now) || (c.version == kMarksThisVersion && rows.holdsMark(c, row))))
            return row;
    }
    return typed.size() == 1 ? typed.front() : -1;
}

std::string Placer::markedKey(const CellMark& c) {
    return asciiLower(c.address()) + "\t" + std::to_string(c.toColumn) + "\t" +
           std::to_string(c.column);
}

std::string Placer::addressKey(const CellMark& c) {
    // The header row by its place in memory: the marks of a journal share it.
    return std::to_string(c.toColumn) + "\t" + asciiLower(c.address()) + "\t" +
           std::to_string(c.column) + "\t" + std::to_string(c.cells.size()) + "\t" +
           std::to_string(
               reinterpret_cast<std::uintptr_t>(c.hasTitles() ? c.titles.get() : nullptr)) +
           "\t" + c.rowsThen->id;
}

AddressNow& Placer::addressNow(const CellMark& c) {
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
    std::sort(a.byCells.begin(), a.byCells.end());
    for (const auto& [row, digests] : c.rowsThen->rows) {
        std::vector<std::uint64_t> d = readRowDigests(digests);
        a.then.emplace_back(BookRows::combined(rows.digestsThen(c, d)), row);
        const std::uint64_t cells = rows.cellsThen(c, d);
        a.cellsThen.push_back(cells);
        if (static_cast<std::size_t>(c.column) >= d.size()) continue;
        const std::uint64_t mark = d[static_cast<std::size_t>(c.column)];
        AddressNow::MarkCount& n = a.marksThen[mark];
        ++n.then;
        if (count(a.byCells, cells) > 0) {
            ++n.kept;
        } else {
            ++n.gone;
            n.goneRows.emplace_back(row, std::move(d));
        }
    }
    std::sort(a.byDigests.begin(), a.byDigests.end());
    std::sort(a.then.begin(), a.then.end());
    std::sort(a.cellsThen.begin(), a.cellsThen.end());
    // The rows now by the text of their mark cell, read once for every
    // group of the address; of each, whether rule a sets it aside whatever
    // the group: a row holding another text than a group's own mark cell
    // then holds none of the group's rows then, so rule a sets it aside by
    // the rows then and now with its digests alone (Placer::isAside).
    if (!a.marksThen.empty())
        for (std::size_t i = 0; i < a.rows.size(); ++i) {
            const std::int32_t row = a.rows[i];
            const auto m = a.marksThen.find(cellDigest(rows.markCell(c, row)));
            if (m == a.marksThen.end()) continue;
            AddressNow::MarkCount& n = m->second;
            ++n.now;
            const std::size_t then = count(a.then, a.digests[i]);
            if (then == 0)
                n.notAside.push_back(row);
            else if (then >= count(a.byDigests, a.digests[i]))
                ++n.aside;
            else
                n.maybeAside.push_back(row);
        }
    return a;
}

void Placer::explainGone(const CellMark& c, AddressNow& a, AddressNow::MarkCount& n) {
    if (n.explained) return;
    n.explained = true;
    if (n.goneRows.empty()) return;
    // The rows now holding that text that hold no row then as recorded
    // (its rows then and the rows of its waiting marks, which are among
    // them), each with the digests of its compared cells.
    const std::vector<ColumnPair>& compared = rows.compared(c);
    std::vector<std::vector<std::uint64_t>> free;
    for (const std::int32_t row : n.notAside) {
        if (std::binary_search(a.cellsThen.begin(), a.cellsThen.end(), rows.cellsNow(c, row)))
            continue;
        std::vector<std::uint64_t>& d = free.emplace_back();
        d.reserve(compared.size());
        for (const auto& pair : compared) d.push_back(rows.cellNow(pair.second, row));
    }
    // Each row then, in the order they stood, is explained by the first row
    // now, in the order they stand, not yet taken that holds more than half
    // of its compared cells that held something, as the same text (the
    // address, the customer's columns and the columns held alike count; an
    // empty cell now differs).
    static const std::uint64_t empty = cellDigest("");
    std::sort(n.goneRows.begin(), n.goneRows.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    std::list<std::size_t> untaken;
    for (std::size_t i = 0; i < free.size(); ++i) untaken.push_back(i);
    std::int64_t explained = 0;
    for (const auto& [then, d] : n.goneRows) {
        for (auto it = untaken.begin(); it != untaken.end(); ++it) {
            const std::vector<std::uint64_t>& now = free[*it];
            std::int32_t counted = 0, held = 0;
            for (std::size_t k = 0; k < compared.size(); ++k) {
                const auto col = static_cast<std::size_t>(compared[k].first);
                const std::uint64_t was = col < d.size() ? d[col] : empty;
                if (was == empty) continue;
                ++counted;
                if (now[k] == was) ++held;
            }
            if (2 * held > counted) {
                untaken.erase(it);
                ++explained;
                break;
            }
        }
        if (untaken.empty()) break;
    }
    n.kept += explained;
    n.gone -= explained;
    n.goneRows.clear();
    n.goneRows.shrink_to_fit();
}

bool Placer::isAside(const Group& g, std::int32_t row) const {
    if (!g.aside) return false;
    if (!g.now) return g.aside->rows.count(row) > 0;
    const AddressNow& a = *g.now;
    const Aside& s = *g.aside;
    if (std::binary_search(s.marked.begin(), s.marked.end(), row)) return true;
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
        if (!isAside(g, row) && !isClaimed(m.c(), row) && inPlace(m, row)) left.push_back(row);
    return left;
}

void Placer::setAside(Group& g, std::size_t answered) {
    const CellMark& first = g.marks.front().c();
    if (!identifies(first)) {
        g.aside = listedAside(*this, g);
        return;
    }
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
    // The marks held together with them that typed rows ended earlier were
    // their rows alike, no other rows: none sets a row aside.
    if (!g.aside->own.empty())
        g.aside->own.insert(g.aside->own.end(), answered, g.aside->own.front());
    std::sort(g.aside->recorded.begin(), g.aside->recorded.end());
    if (first.version == kMarksThisVersion) setAsideMarked(g);
}

void Placer::setAsideMarked(Group& g) {
    const CellMark& first = g.marks.front().c();
    AddressNow& a = *g.now;
    Aside& s = *g.aside;
    // The rows the program marked, by their cells.
    std::vector<std::uint64_t> program;
    for (const Mark& m : g.marks) {
        if (m.c().markedByProgram().empty()) continue;
        for (const std::string& d : m.c().markedByProgram())
            program.push_back(rows.cellsThen(first, readRowDigests(d)));
        break;
    }
    // The rows then marked otherwise than the marks' own, by the digest of
    // their mark cell: each that a row now still holds as recorded (its
    // mark cell aside), or that a row edited since still stands for, sets
    // aside a row holding that text; each that no row stands for
    // (archived) only where more of the rows hold that text now than then,
    // so that the mark typed into the mailed row is not taken for the
    // archived row's (a way out of a hold). Less those rule a finds as they
    // were.
    const std::uint64_t own = cellDigest(first.markWas);
    std::map<std::uint64_t, std::int64_t> earlier;
    for (auto& [mark, n] : a.marksThen) {
        if (mark == own) continue;
        explainGone(first, a, n);
        if (const std::int64_t rowsThen = n.kept + (n.now > n.then ? n.gone : 0); rowsThen > 0)
            earlier[mark] = rowsThen;
    }
    if (program.empty() && earlier.empty()) return;
    const auto recorded = [&](std::int32_t row) {
        return std::binary_search(s.recorded.begin(), s.recorded.end(), row);
    };
    if (program.empty()) {
        // Of each text, the rows that rule a does not set aside, those not
        // recorded as the marks' own first, each from the top: as many as
        // are left once the rows set aside are counted. Read from the rows
        // of the address by their mark cell, told once for all its groups.
        for (auto& [mark, left] : earlier) {
            const AddressNow::MarkCount& n = a.marksThen.at(mark);
            left -= n.aside;
            std::vector<std::int32_t> free;
            for (const std::int32_t row : n.maybeAside)
                if (isAside(g, row))
                    --left;
                else
                    free.push_back(row);
            if (left <= 0) continue;
            if (!free.empty()) {
                free.insert(free.end(), n.notAside.begin(), n.notAside.end());
                std::sort(free.begin(), free.end());
            }
            const std::vector<std::int32_t>& open = free.empty() ? n.notAside : free;
            for (const bool isRecorded : {false, true})
                for (auto it = open.begin(); it != open.end() && left > 0; ++it)
                    if (recorded(*it) == isRecorded) {
                        s.marked.push_back(*it);
                        --left;
                    }
        }
        std::sort(s.marked.begin(), s.marked.end());
        return;
    }
    // The rows marked otherwise than the marks' own then, by the digest of
    // their mark cell: those not set aside by rule a in the order they are
    // taken.
    std::vector<std::pair<std::int32_t, std::uint64_t>> order;
    for (const bool isRecorded : {false, true})
        for (const std::int32_t row : a.rows) {
            if (recorded(row) != isRecorded) continue;
            const std::string mark = rows.markCell(first, row);
            if (mark == first.markWas) continue;
            if (!isAside(g, row))
                order.emplace_back(row, cellDigest(mark));
            else if (const auto e = earlier.find(cellDigest(mark)); e != earlier.end())
                --e->second;
        }
    for (const auto& [row, mark] : order) {
        if (!program.empty() && rows.holdsMark(first, row)) {
            const auto at = std::find(program.begin(), program.end(), rows.cellsNow(first, row));
            if (at != program.end()) {
                program.erase(at);
                s.marked.push_back(row);
                byProgram[markedKey(first)].insert(row);
                continue;
            }
        }
        const auto e = earlier.find(mark);
        if (e != earlier.end() && e->second > 0) {
            --e->second;
            s.marked.push_back(row);
        }
    }
    std::sort(s.marked.begin(), s.marked.end());
}

void Placer::placeGroup(Group& g, std::vector<std::pair<Mark, const Group*>>& later) {
    const CellMark& first = g.marks.front().c();
    const Together together = heldTogether(g);
    setAside(g, together.answered);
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
    // A row with every cell takes a mark wherever it stands (inPlace).
    std::vector<std::int32_t> changed, same;
    for (const std::int32_t row : holding) {
        if (isAside(g, row) || isClaimed(first, row) || !rows.hasAll(first, row)) continue;
        (rows.markCell(first, row) != first.markWas ? changed : same).push_back(row);
    }
    // Unless, for a mark alone, they all lie outside its place and the one
    // row worked on inside it is the row mailed: those are new orders.
    if (g.marks.size() == 1 && !(changed.empty() && same.empty())) {
        std::vector<std::int32_t> all = changed;
        all.insert(all.end(), same.begin(), same.end());
        std::sort(all.begin(), all.end());
        if (const std::int32_t row = workedRow(g.marks.front(), g, all); row >= 0) {
            takeOrEnd(g.marks.front(), row);
            done(g);
            return;
        }
    }
    // A row whose mark cell changed since send time is the mailed row: each
    // ends one mark there. Of this version's marks held together among rows
    // alike, the rows that ended some of them at an earlier placement
    // (`answered`) end no more: they keep the marks still held, so one
    // typed mark never answers two held marks.
    std::size_t toEnd = changed.size() > together.answered
                            ? std::min(g.marks.size(), changed.size() - together.answered)
                            : 0;
    std::vector<Mark> kept;
    std::vector<Mark> marks = onRows(g.marks, changed, [&](const Mark& m, std::int32_t row) {
        if (toEnd > 0) {
            --toEnd;
            endAt(m, row);
        } else {
            claim(m.c(), row);
            kept.push_back(m);
        }
    });
    marks.insert(marks.end(), kept.begin(), kept.end());
    if (same.size() > marks.size()) {
        for (const Mark& m : marks) hold(m, kHeldCopies, same.size(), together.all);
        marks.clear();
    }
    marks = onRows(marks, same, [&](const Mark& m, std::int32_t row) { place(m, row); });
    for (const Mark& m : marks) later.emplace_back(m, &g);
    if (marks.empty()) done(g);
}

Placer::Together Placer::heldTogether(const Group& g) {
    Together t{0, g.marks.size()};
    if (g.marks.front().c().version != kMarksThisVersion) return t;
    // The marks held then each recorded how many were held together.
    std::size_t held = 0, recorded = 0;
    for (const Mark& m : g.marks) {
        if (m.c().heldMarked < 1) continue;
        ++held;
        recorded = std::max(recorded, static_cast<std::size_t>(m.c().heldMarked));
    }
    t.answered = recorded > held ? recorded - held : 0;
    t.all += t.answered;
    return t;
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

std::vector<std::int32_t> Placer::rowsHoldingSome(const Mark& m, const Group& g,
                                                  const std::vector<std::int32_t>& columns) {
    if (!g.now) return rowsLeft(m, g);
    const CellMark& c = m.c();
    std::vector<std::int32_t> left;
    for (const auto& [then, now] : rows.compared(c)) {
        if (std::find(columns.begin(), columns.end(), then) == columns.end()) continue;
        // A column of numbers far apart by its values read as numbers.
        const bool far = farApart(c, then);
        auto [index, added] = g.now->byColumn.try_emplace(std::make_pair(now, far));
        if (added) {
            for (const std::int32_t row : g.now->rows)
                index->second.emplace_back(
                    far ? cellDigest(digitsOfNumber(rows.text(now, row))) : rows.cellNow(now, row),
                    row);
            std::sort(index->second.begin(), index->second.end());
        }
        const std::string& was = c.cells[static_cast<std::size_t>(then)];
        const auto [from, to] =
            withDigest(index->second, cellDigest(far ? digitsOfNumber(was) : was));
        for (auto it = from; it != to; ++it)
            if (!isAside(g, it->second) && !isClaimed(c, it->second) && inPlace(m, it->second))
                left.push_back(it->second);
    }
    std::sort(left.begin(), left.end());
    left.erase(std::unique(left.begin(), left.end()), left.end());
    return left;
}

void Placer::takeFirst(const Mark& m, const std::vector<std::int32_t>& first) {
    if (first.size() == 1) {
        takeOrEnd(m, first.front());
    } else if (const std::int32_t typed = typedInto(m.c(), first); typed >= 0) {
        endAt(m, typed);
    } else {
        hold(m, kHeldClosest, first.size());
    }
}

bool Placer::takeRanked(const Mark& m, const Ranking& r, bool guarded,
                        const std::function<bool(std::int32_t)>& keeps) {
    const auto kept = [&](std::int32_t row) { return !keeps || keeps(row); };
    if (2 * r.best.first > r.wanted && !guarded && (r.first.size() != 1 || kept(r.first.front()))) {
        takeFirst(m, r.first);
        return true;
    }
    const CellMark& c = m.c();
    if (c.oneRow != 1 || r.candidates.size() != 1) return false;
    const std::int32_t row = r.candidates.front();
    if (rows.identified(c, row) == 0) return false;
    std::int32_t filled = 0;
    const std::int32_t same = rows.shared(c, row, filled);
    if (2 * same <= filled || !kept(row)) return false;
    takeOrEnd(m, row);
    return true;
}

std::vector<std::int32_t> Placer::identifyingLeft(const Mark& m,
                                                  const std::vector<std::int32_t>& identifying) {
    std::vector<std::int32_t> columns = rows.stillThere(m.c(), identifying);
    if (columns.empty()) end(m, endedColumnsGone(m.c()), EndedAs::untold);
    return columns;
}

void Placer::placeOne(const Mark& m, const Group& g) {
    const CellMark& c = m.c();
    const std::vector<std::int32_t> columns = identifyingColumns(c);
    if (columns.empty())
        placeByKeyCells(*this, m, g);
    else if (c.version == kMarksIdentifyingVersion)
        placeIdentifyingV3(*this, m, g, columns);
    else if (c.version == kMarksNumberedVersion)
        placeNumberedV4(*this, m, g, columns);
    else
        placeByNumbers(*this, m, g, columns);
}

void Placer::findSends(const std::vector<Mark>& marks) {
    for (const Mark& m : marks) {
        const CellMark& c = m.c();
        if (sheetOf(c) && c.byAddress())
            sends[{c.numbered.get(), c.hasTitles() ? c.titles.get() : nullptr, c.cells.size(),
                   c.column}]
                .marks.push_back(m);
    }
    for (auto& [key, send] : sends) {
        for (const Mark& m : send.marks) sendOf[m.at] = &send;
        // The place of issue in a list numbered by a column of row numbers.
        if (send.marks.size() < 2 || sheetOf(send.marks.front().c())->rowNumbers.empty()) continue;
        for (const Mark& m : send.marks)
            if (const std::optional<Place> place = placeOf(m, send, true)) places[m.at] = *place;
    }
}

void Placer::standing(Send& send) {
    if (send.found) return;
    send.found = true;
    const CellMark& first = send.marks.front().c();
    const SheetColumns& sheet = *sheetOf(first);
    // A mailed row stands where exactly one row of its address now holds
    // all its cells but the row number and those every mailed row held
    // alike, and no other mailed row stands there.
    std::vector<ColumnPair> columns;
    for (const ColumnPair& pair : rows.compared(first))
        if (!listed(sheet.alike, pair.first)) columns.push_back(pair);
    const auto digestOf = [&](const auto& cell) {
        std::vector<std::uint64_t> d;
        for (const ColumnPair& pair : columns) d.push_back(cellDigest(cell(pair)));
        return BookRows::combined(d);
    };
    ByDigest byCells;
    for (std::int32_t row = 0; row <= rows.lastRow(); ++row)
        byCells.emplace_back(
            digestOf([&](const ColumnPair& pair) { return rows.text(pair.second, row); }), row);
    std::sort(byCells.begin(), byCells.end());
    std::vector<std::pair<std::int32_t, std::int32_t>> standing;  // (row then, row now)
    for (const Mark& m : send.marks) {
        const CellMark& c = m.c();
        const auto [from, to] =
            withDigest(byCells, digestOf([&](const ColumnPair& pair) -> const std::string& {
                           return c.cells[static_cast<std::size_t>(pair.first)];
                       }));
        std::int32_t at = -1, holding = 0;
        for (auto it = from; it != to; ++it) {
            const std::int32_t row = it->second;
            if (!rows.holdsAddress(c, row) ||
                !std::all_of(columns.begin(), columns.end(), [&](const ColumnPair& pair) {
                    return rows.text(pair.second, row) ==
                           c.cells[static_cast<std::size_t>(pair.first)];
                }))
                continue;
            at = row;
            ++holding;
        }
        if (holding == 1) standing.emplace_back(c.row, at);
    }
    // No two mailed rows stand on one row.
    std::sort(standing.begin(), standing.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    for (std::size_t i = 0; i < standing.size(); ++i)
        if ((i == 0 || standing[i - 1].second != standing[i].second) &&
            (i + 1 == standing.size() || standing[i + 1].second != standing[i].second))
            send.stand.push_back(standing[i]);
    std::sort(send.stand.begin(), send.stand.end());
    // Where they stand out of the order they were sent in (a sort): counted
    // as the steps back between neighbours.
    for (std::size_t i = 0; i + 1 < send.stand.size(); ++i)
        send.steps += send.stand[i].second > send.stand[i + 1].second ? 1 : 0;
    send.added = std::max<std::int64_t>(0, rows.lastRow() - sheet.lastRow);
}

std::optional<Placer::Place> Placer::placeOf(const Mark& m, Send& send, bool addedBelow) {
    standing(send);
    const auto& stand = send.stand;
    const auto back = [&](std::size_t a, std::size_t b) {
        return stand[a].second > stand[b].second ? 1 : 0;
    };
    const std::int32_t then = m.c().row;
    const std::size_t j = static_cast<std::size_t>(
        std::lower_bound(stand.begin(), stand.end(), std::make_pair(then, INT32_MIN)) -
        stand.begin());
    const bool own = j < stand.size() && stand[j].first == then;
    // The order of the other mailed rows standing, its own aside.
    int others = send.steps;
    if (own) {
        if (j > 0) others -= back(j - 1, j);
        if (j + 1 < stand.size()) others -= back(j, j + 1);
        if (j > 0 && j + 1 < stand.size()) others += back(j - 1, j + 1);
    }
    const bool hasAbove = j > 0;
    const std::size_t below = own ? j + 1 : j;
    const bool hasBelow = below < stand.size();
    if (others != 0 || (!hasAbove && !hasBelow)) return std::nullopt;
    // At the top: no farther from its neighbour below than it was when
    // sent, plus the rows added since; at the bottom the same from its
    // neighbour above, the rows added counted only where `addedBelow`.
    std::int64_t lo = 0, hi = 0;
    if (hasAbove) lo = stand[j - 1].second;
    if (hasBelow) hi = stand[below].second;
    if (!hasAbove) lo = hi - (stand[below].first - then) - send.added - 1;
    if (!hasBelow) hi = lo + (then - stand[j - 1].first) + (addedBelow ? send.added : 0) + 1;
    return Place{static_cast<std::int32_t>(std::max<std::int64_t>(lo, INT32_MIN)),
                 static_cast<std::int32_t>(std::min<std::int64_t>(hi, INT32_MAX)),
                 !hasAbove || !hasBelow};
}

std::int32_t Placer::workedRow(const Mark& m, const Group& g,
                               const std::vector<std::int32_t>& holding) {
    const auto send = sendOf.find(m.at);
    if (send == sendOf.end() || send->second->marks.size() < 2) return -1;
    const CellMark& c = m.c();
    const std::vector<std::int32_t> ofAddress =
        g.now ? std::vector<std::int32_t>{} : rows.withAddress(c);
    const std::vector<std::int32_t>& address = g.now ? g.now->rows : ofAddress;  // from the top
    // A row that may be the one worked on: every compared cell but those
    // every mailed row held alike (a status set, a tracking number typed),
    // not every one.
    const auto mayBeWorked = [&](std::int32_t row) {
        return !std::binary_search(holding.begin(), holding.end(), row) && !isClaimed(c, row) &&
               rows.holdsEvery(c, row);
    };
    // A customer of a few rows none of which was worked on asks nothing
    // more, so where nothing changed the mailed rows are not looked for.
    constexpr std::size_t kFewRows = 64;
    if (address.size() <= kFewRows && std::none_of(address.begin(), address.end(), mayBeWorked))
        return -1;
    // Its place: where a row holding every cell lies inside it there is
    // nothing more to ask; else only the rows inside it are read, so a
    // customer of many rows costs no more than her rows.
    const std::optional<Place> place = placeOf(m, *send->second, false);
    if (!place || std::any_of(holding.begin(), holding.end(),
                              [&](std::int32_t row) { return place->holds(row); }))
        return -1;
    std::int32_t found = -1;
    for (auto it = std::upper_bound(address.begin(), address.end(), place->above);
         it != address.end() && *it < place->below; ++it) {
        if (!mayBeWorked(*it) || isAside(g, *it)) continue;
        if (found >= 0) return -1;
        found = *it;
    }
    return found;
}

std::int32_t Placer::refusedByPlace(const Mark& m, const Group& g,
                                    const std::function<bool(std::int32_t)>& holds) {
    if (!places.count(m.at)) return -1;
    const CellMark& c = m.c();
    const auto first = [&](const std::vector<std::int32_t>& address) {
        for (const std::int32_t row : address)
            if (!isAside(g, row) && !isClaimed(c, row) && !inPlace(m, row) && holds(row))
                return row;
        return -1;
    };
    return g.now ? first(g.now->rows) : first(rows.withAddress(c));
}

void Placer::endOutOfPlace(const Mark& m, std::int32_t row) {
    const bool atEnd = places.at(m.at).atEnd;
    // A row holding at most half of the mailed row's values, the address
    // aside, each as the same text, holds a part of them.
    std::int32_t counted = 0;
    const bool part =
        2 * rows.sameTexts(m.c(), row, counted, [](std::int32_t) { return false; }) <= counted;
    end(m,
        "この宛先の行(今の" + std::to_string(row + 1) + "行目)は送信した行の値" +
            (part ? "の一部" : "") + "を持ちますが、" +
            (atEnd ? "送信時に隣にあった送信した行の隣にもうないため"
                   : "送信時に上下にあった送信した行の間にもうないため") +
            "、送信した行とはみなさず、新しい注文とみなします。",
        EndedAs::newOrder);
}

void Placer::placeByAddress(const std::vector<Mark>& marks) {
    findSends(marks);
    // b. first for every group, so the rows that have all of a mark's cells
    // are taken before any mark goes by fewer. A group's marks share their
    // line's version, cells (a column numbering the rows aside), header row,
    // address and mark cell.
    // The groups by a digest of what they share; marks that only share the
    // digest are groups of their own.
    std::unordered_map<std::uint64_t, std::size_t> index;  // the first group of a digest
    std::vector<std::size_t> nextAlike;                    // per group: the next of its digest
    std::map<const std::vector<std::string>*, std::string> titleKeys;
    // A mark's cells as the marks of rows alike share them: a column
    // numbering the rows left empty (a place, not a cell).
    const auto cellsAlike = [&](const CellMark& c) {
        std::vector<std::string> cells = c.cells;
        for (const std::int32_t col : rows.rowNumbers(c))
            if (col >= 0 && static_cast<std::size_t>(col) < cells.size())
                cells[static_cast<std::size_t>(col)].clear();
        return cells;
    };
    const auto sameCells = [&](const CellMark& a, const CellMark& b) {
        return rows.rowNumbers(a).empty() && rows.rowNumbers(b).empty()
                   ? a.cells == b.cells
                   : cellsAlike(a) == cellsAlike(b);
    };
    const auto same = [&](const CellMark& a, const CellMark& b) {
        return a.version == b.version && a.column == b.column && a.toColumn == b.toColumn &&
               equalsNoCase(a.address(), b.address()) && a.markWas == b.markWas &&
               sameCells(a, b) && a.hasTitles() == b.hasTitles() &&
               (!a.hasTitles() || *a.titles == *b.titles);
    };
    std::vector<Group> groups;
    for (const Mark& m : marks) {
        const CellMark& c = m.c();
        std::string key = std::to_string(c.version) + "\t" + std::to_string(c.column) + "\t" +
                          std::to_string(c.toColumn) + "\t" + asciiLower(c.address()) + "\t" +
                          escapeField(c.markWas);
        if (c.hasTitles()) {
            auto [title, added] = titleKeys.try_emplace(c.titles.get());
            if (added) title->second = fieldsLine("", *c.titles);
            key += title->second;
        }
        key += fieldsLine("\t", rows.rowNumbers(c).empty() ? c.cells : cellsAlike(c));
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
    // A mark is held only once the others have taken their rows: a tie that
    // their rows made is no tie. The marks that would be held are placed
    // again after them.
    std::vector<std::pair<Mark, const Group*>> heldFirst;
    for (const auto& [m, g] : later) {
        if (addressGone(m.c(), *g)) {
            end(m, kEndedNoAddress);
            continue;
        }
        const std::size_t held = holds.size();
        placeOne(m, *g);
        if (holds.size() == held) continue;
        holds.resize(held);
        heldFirst.emplace_back(m, g);
    }
    for (const auto& [m, g] : heldFirst) placeOne(m, *g);
}

MarkPlacement Placer::finish(const std::vector<CellMark>& marks) {
    // Held marks keep their journal order.
    std::stable_sort(holds.begin(), holds.end(),
                     [](const Hold& a, const Hold& b) { return a.mark.at < b.mark.at; });
    // The rows the program marks now, beside those it marked while marks
    // were held.
    if (!holds.empty())
        for (const PlacedMark& w : p.write) byProgram[markedKey(marks[w.mark])].insert(w.row);
    for (const auto& [m, why, alike, together] : holds) {
        CellMark c = m.c();
        if (c.version >= kMarksKeyCellsVersion) {
            c.heldMarked = c.version == kMarksThisVersion ? static_cast<std::int64_t>(together) : 1;
            std::vector<std::string> byThem;
            if (const auto marked = byProgram.find(markedKey(c));
                c.version == kMarksThisVersion && marked != byProgram.end())
                for (const std::int32_t row : marked->second)
                    byThem.push_back(rowDigests(rows.recordedDigests(c, row)));
            c.setMarkedByProgram(std::move(byThem));
        } else {
            if (typedInSinceHeld(*this, c)) {
                end(m, kEndedTyped, EndedAs::typed);
                continue;
            }
            c.heldMarked = markedWhenHeld(*this, c, marks, p.write);
        }
        p.held.push_back(HeldMark{std::move(c), std::string(why), alike});
    }
    return std::move(p);
}

}  // namespace placement

MarkPlacement placeMarks(const platform::workbook::Workbook& book,
                         const std::vector<CellMark>& marks) {
    using placement::Mark;
    placement::Placer placer(book, marks);
    std::vector<Mark> earlier, byAddress;
    for (std::size_t i = 0; i < marks.size(); ++i)
        (marks[i].version >= kMarksKeyCellsVersion ? byAddress : earlier).push_back({&marks[i], i});
    placement::placeCellLines(placer, earlier);
    placer.placeByAddress(byAddress);
    return placer.finish(marks);
}

}  // namespace orvx::sending
