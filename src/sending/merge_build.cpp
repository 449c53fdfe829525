#include "sending/merge_build.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <span>

#include "base/paths.h"
#include "base/text.h"
#include "base/utf8.h"
#include "core/db_helpers.h"
#include "core/settings.h"
#include "platform/jcode/jcode.h"
#include "sending/mark_journal.h"
#include "sending/mark_placement.h"
#include "sending/merge_fields.h"
#include "sending/send_errors.h"
#include "sending/sent_flag.h"

namespace orvx::sending {

namespace db = platform::db;

BuildSettings BuildSettings::read() {
    BuildSettings s;
    s.sendBox = core::F_GetSetting(core::SettingKind::SendBox, "");
    s.sendPreview = static_cast<std::int64_t>(std::round(
        val(core::F_GetSetting(core::SettingKind::SendPreview, core::kDefaultSendPreview))));
    s.xMailer =
        core::F_GetSetting(core::SettingKind::Named, core::kDefaultXMailer, core::kKeyXMailer);
    return s;
}

std::string countLabel(std::int64_t total) {
    std::string n = F_FormatValue(std::to_string(total), {"", "#,##0"}, 0);
    // A total wider than the field is shown whole, never cut.
    if (n.size() < 7) n.insert(0, 7 - n.size(), ' ');
    return "送信対象" + n + "件";
}

bool F_GetKeyFields(db::Database& source, const std::string& table, std::vector<KeyField>& keys) {
    keys.clear();
    try {
        const auto stored = source.findTableOrQuery(table);
        if (!stored || !source.hasTable(*stored)) return false;
        const auto pk = source.primaryKey(*stored);
        if (!pk || pk->fields.empty()) return false;
        const auto fields = source.fields(*stored);
        for (const std::string& name : pk->fields) {
            KeyField k{name, 0};
            for (const auto& f : fields)
                if (equalsNoCase(f.name, name)) k.type = f.type;
            keys.push_back(k);
        }
        return true;
    } catch (const std::exception&) {
        keys.clear();
        return false;
    }
}

namespace {

// A stored date "YYYY-MM-DD HH:MM:SS" as "YYYY/MM/DD HH:NN:SS".
std::string keyDate(const std::string& stored) {
    std::string d = stored;
    if (d.size() >= 10 && d[4] == '-' && d[7] == '-') d[4] = d[7] = '/';
    if (d.size() == 10) d += " 00:00:00";
    return d;
}

// The whole number a cell's text is, when it is one (digits, a sign before
// them allowed).
std::optional<std::int64_t> wholeNumberIn(std::string_view text) {
    std::size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size() || text.size() - i > 15) return std::nullopt;
    std::int64_t n = 0;
    for (std::size_t j = i; j < text.size(); ++j) {
        if (text[j] < '0' || text[j] > '9') return std::nullopt;
        n = n * 10 + (text[j] - '0');
    }
    return text[0] == '-' ? -n : n;
}

// What the marks' lines of a spreadsheet need to know of the whole sheet,
// kept as digests: per row read, its address and each cell (mark_placement.h).
class SheetDigests {
  public:
    // `formula(column)`: whether the row's cell of that column holds a
    // formula.
    template <typename Formula>
    void add(std::int64_t row, const std::string& to, std::span<const std::string> cells,
             const Formula& formula) {
        if (addresses_.empty()) {
            first_ = row;
            width_ = cells.size();
            numbering_.assign(width_, Numbering{});
            numbered_.assign(width_, Numbered{});
            dates_.assign(width_, Dates{});
        }
        const std::uint64_t address = to.empty() ? 0 : addressDigest(to);
        addresses_.push_back(address);
        for (std::size_t c = 0; c < width_; ++c) {
            const std::string_view cell = c < cells.size() ? cells[c] : std::string_view();
            cells_.push_back(cellDigest(cell));
            if (address == 0 || cell.empty()) continue;
            numbering_[c].add(wholeNumberIn(cell), row - first_ + 1,
                              formula(static_cast<std::int32_t>(c)));
            numbered_[c].add(cell);
            dates_[c].add(cell, year_);
        }
    }

    // The year of the send: a date written without its year is one of it.
    void setYear(int year) { year_ = year; }

    // Once every row is read: the rows of each address, the cells no other
    // row holds in their column (the mark column's and the empty ones
    // aside), and the columns that identify the rows. `complete` says
    // whether the whole sheet was read.
    void finish(bool complete, std::int32_t markColumn, std::int32_t toColumn) {
        const std::size_t rows = addresses_.size();
        byAddress_.clear();
        for (std::uint32_t r = 0; r < rows; ++r)
            if (addresses_[r] != 0) byAddress_.push_back(r);
        std::sort(byAddress_.begin(), byAddress_.end(), [&](std::uint32_t a, std::uint32_t b) {
            return std::make_pair(addresses_[a], a) < std::make_pair(addresses_[b], b);
        });
        complete_ = complete;
        markColumn_ = markColumn;
        toColumn_ = toColumn;
        unique_.assign(complete ? rows * width_ : 0, false);
        identifying_.assign(width_, false);
        distinct_.assign(width_, false);
        filledWhenMailed_.assign(width_, false);
        mailedAlike_.assign(width_, true);
        mailedRows_ = 0;
        if (!complete) return;
        const std::uint64_t empty = cellDigest("");
        std::vector<std::pair<std::uint64_t, std::uint32_t>> column;
        for (std::size_t c = 0; c < width_; ++c) {
            if (static_cast<std::int32_t>(c) == markColumn) continue;
            column.clear();
            for (std::uint32_t r = 0; r < rows; ++r)
                if (cells_[r * width_ + c] != empty) column.emplace_back(cells_[r * width_ + c], r);
            std::sort(column.begin(), column.end());
            for (std::size_t i = 0; i < column.size(); ++i)
                if ((i == 0 || column[i - 1].first != column[i].first) &&
                    (i + 1 == column.size() || column[i + 1].first != column[i].first))
                    unique_[column[i].second * width_ + c] = true;
            if (static_cast<std::int32_t>(c) == toColumn) continue;
            const Spread spread = spreadOf(column);
            distinct_[c] = !spread.repeats;
            identifying_[c] = spread.identifies(byAddress_.size()) && !numbering_[c].numbers();
        }
    }

    // The identifying columns whose values all end in digits after one same
    // text, each as its column, that text, the largest number it held,
    // whether its numbers lie far apart (no text, and the largest less the
    // smallest at least 100 times the rows read that hold an address: zips,
    // phone numbers) and whether it was empty on every row made a mail of,
    // then the sheet's other columns (the fields of a "numbers" line,
    // send_folder.h); none when the whole sheet was not read. Asked once
    // every mark's line is complete.
    std::vector<std::string> numberedColumns() const {
        std::vector<std::string> fields;
        if (!complete_) return fields;
        for (std::size_t c = 0; c < width_; ++c) {
            const Numbered& n = numbered_[c];
            if (!identifying_[c] || !n.holds()) continue;
            const bool far = farApart(n);
            fields.insert(fields.end(), {std::to_string(c), n.text, n.largest, far ? "1" : "0",
                                         filledWhenMailed_[c] ? "0" : "1"});
        }
        fields.push_back(sheetColumnsField(sheetColumns()));
        return fields;
    }

    // A mark's line as the build wrote it (row, address, the mark cell,
    // the cells) made whole: row, address, the line's version, whether the
    // address was on that row only, the mark cell, the identifying cells'
    // columns, the key cells' columns (where there is no identifying cell),
    // the number of cells, the cells.
    void complete(std::vector<std::string>& line) {
        const std::int64_t at = static_cast<std::int64_t>(val(line.at(0))) - first_;
        if (at < 0 || static_cast<std::size_t>(at) >= addresses_.size()) return;
        const std::uint32_t r = static_cast<std::uint32_t>(at);
        const auto [from, to] = rowsOf(r);
        const bool oneRow = complete_ && addresses_[r] != 0 && to - from == 1;
        const std::uint64_t empty = cellDigest("");
        std::vector<std::int32_t> identifying, keys;
        for (std::size_t c = 0; c < width_ && complete_; ++c)
            if (identifying_[c] && cells_[r * width_ + c] != empty)
                identifying.push_back(static_cast<std::int32_t>(c));
        for (std::size_t c = 0; c < width_ && complete_ && identifying.empty(); ++c)
            if (unique_[r * width_ + c]) keys.push_back(static_cast<std::int32_t>(c));
        for (std::size_t c = 0; c < width_ && complete_; ++c) {
            if (cells_[r * width_ + c] != empty) filledWhenMailed_[c] = true;
            if (mailedRows_ > 0 && cells_[r * width_ + c] != cells_[firstMailed_ * width_ + c])
                mailedAlike_[c] = false;
        }
        if (mailedRows_++ == 0) firstMailed_ = r;
        const std::size_t n = line.size() - 3;
        std::vector<std::string> out{line[0],
                                     line[1],
                                     std::string(kDefinitionVersion),
                                     oneRow ? "1" : "0",
                                     line[2],
                                     keyColumnsField(identifying),
                                     keyColumnsField(keys),
                                     std::to_string(n)};
        out.insert(out.end(), std::make_move_iterator(line.begin() + 3),
                   std::make_move_iterator(line.end()));
        if (addresses_[r] != 0 && to - from > 1) mailed_.push_back(addresses_[r]);
        line = std::move(out);
    }

    // The rows of each address of more than one row that a mailed row
    // holds, once per address (send_folder.h): the address's digest, then
    // per row its row number and the digests of its cells.
    void eachAddressRows(const std::function<void(const std::vector<std::string>&)>& write) {
        std::sort(mailed_.begin(), mailed_.end());
        mailed_.erase(std::unique(mailed_.begin(), mailed_.end()), mailed_.end());
        std::vector<std::string> fields;
        for (const std::uint64_t address : mailed_) {
            const auto from = std::lower_bound(
                byAddress_.begin(), byAddress_.end(), address,
                [&](std::uint32_t r, std::uint64_t a) { return addresses_[r] < a; });
            fields.assign(1, digestText(address));
            for (auto o = from; o != byAddress_.end() && addresses_[*o] == address; ++o)
                fields.push_back(addressRowField(
                    first_ + *o, rowDigests(std::span<const std::uint64_t>(cells_).subspan(
                                     *o * width_, width_))));
            write(fields);
        }
    }

  private:
    // The sheet's columns other than the numbered ones as the placement of
    // its marks reads them (mark_journal.h).
    SheetColumns sheetColumns() const {
        SheetColumns s;
        const auto other = [&](std::size_t c) {
            return static_cast<std::int32_t>(c) != markColumn_ &&
                   static_cast<std::int32_t>(c) != toColumn_;
        };
        for (std::size_t c = 0; c < width_; ++c) {
            if (!other(c)) continue;
            if (numbering_[c].numbers()) s.rowNumbers.push_back(static_cast<std::int32_t>(c));
            if (mailedRows_ >= 2 && mailedAlike_[c])
                s.alike.push_back(static_cast<std::int32_t>(c));
            if (identifying_[c] && dates_[c].all && !dates_[c].latest.empty()) {
                s.latest.emplace_back(static_cast<std::int32_t>(c), dates_[c].latest);
                if (numbering_[c].formulas == 0)
                    s.orderTimes.push_back(static_cast<std::int32_t>(c));
            }
            if (holdsOrderNumbers(c)) s.orderNumbers.push_back(static_cast<std::int32_t>(c));
        }
        s.orders = true;
        s.year = year_;
        // The customer's columns: the same on all the rows of every address
        // on rows not all alike.
        std::vector<bool> same(width_, true);
        bool any = false;
        for (auto from = byAddress_.begin(); from != byAddress_.end();) {
            auto to = from;
            while (to != byAddress_.end() && addresses_[*to] == addresses_[*from]) ++to;
            const auto differs = [&](std::uint32_t r, std::size_t c) {
                return cells_[r * width_ + c] != cells_[*from * width_ + c];
            };
            bool alike = true;
            for (auto r = from + 1; r != to && alike; ++r)
                for (std::size_t c = 0; c < width_ && alike; ++c)
                    alike = static_cast<std::int32_t>(c) == markColumn_ || !differs(*r, c);
            if (!alike) {
                any = true;
                for (auto r = from + 1; r != to; ++r)
                    for (std::size_t c = 0; c < width_; ++c)
                        if (differs(*r, c)) same[c] = false;
            }
            from = to;
        }
        for (std::size_t c = 0; c < width_ && any; ++c)
            if (other(c) && same[c]) s.customer.push_back(static_cast<std::int32_t>(c));
        s.lastRow = first_ - 1 + static_cast<std::int64_t>(addresses_.size()) - 1;
        s.sheet = digestText(cellDigest(std::string_view(
            reinterpret_cast<const char*>(cells_.data()), cells_.size() * sizeof(std::uint64_t))));
        return s;
    }

    // Whether a column's values are all dates or date-times, and the latest
    // ("YYYY-MM-DD HH:MM:SS"); one written without its year (12/16 10:36)
    // is of the year `year`.
    struct Dates {
        bool all = true;
        std::string latest;
        void add(std::string_view cell, int year) {
            if (!all) return;
            const std::optional<std::string> d = writtenDateTime(cell, year);
            if (!d) {
                all = false;
                latest.clear();
            } else if (*d > latest) {
                latest = *d;
            }
        }
    };

    // Whether a column numbers the rows, over the rows holding an address:
    // every cell a formula whose value is its row's place plus one constant
    // (=ROW()-1, =ROW()+999, which a sort or an insert renumbers), or the
    // values 1, 2, 3, ... of the rows read from the first, typed. Other
    // formulas (=1200*1, =C2*D2) and other whole numbers in row order
    // (order numbers 1001, 1002, ...) do not: they are values.
    struct Numbering {
        std::int64_t filled = 0, formulas = 0, counted = 0;
        bool counting = true, offset = true;
        std::optional<std::int64_t> constant;
        void add(std::optional<std::int64_t> n, std::int64_t place, bool formula) {
            ++filled;
            if (formula) {
                ++formulas;
                if (!n || (constant && *n - place != *constant))
                    offset = false;
                else
                    constant = *n - place;
            }
            if (counting && n == place)
                ++counted;
            else
                counting = false;
        }
        bool numbers() const {
            if (filled > 0 && formulas == filled) return offset;
            return counting && counted >= 2;
        }
    };
    // Whether a column's values all end in digits after one same text, with
    // that text, the largest and smallest numbers (mark_placement.h), how
    // many values there were and the most digits one of them ended in.
    struct Numbered {
        bool any = false, all = true;
        std::string text, largest, smallest;
        std::size_t values = 0, digits = 0;
        void add(std::string_view cell) {
            if (!all) return;
            std::optional<NumberedValue> v = numberedValue(cell);
            if (!v || (any && v->text != text)) {
                all = false;
                return;
            }
            ++values;
            // The digits it ends in, half-width (one byte) or full-width
            // (three).
            std::size_t d = 0;
            for (std::size_t at = v->text.size(); at < cell.size(); at += cell[at] & 0x80 ? 3 : 1)
                ++d;
            digits = std::max(digits, d);
            if (!any || compareNumbers(v->number, largest) > 0) largest = v->number;
            if (!any || compareNumbers(v->number, smallest) < 0) smallest = std::move(v->number);
            if (!any) text = v->text;
            any = true;
        }
        bool holds() const { return any && all; }
    };

    // How a column's values (`column`: its non-empty cells by digest,
    // sorted) spread over the rows holding an address: whether two of them
    // hold one value, and how many hold one.
    struct Spread {
        bool repeats = false;
        std::size_t filled = 0;
        // No value held twice, and at most one row in four of the
        // `withAddress` rows holding an address leaves it empty.
        bool identifies(std::size_t withAddress) const {
            return !repeats && filled > 0 && (withAddress - filled) * 4 <= withAddress;
        }
    };
    Spread spreadOf(const std::vector<std::pair<std::uint64_t, std::uint32_t>>& column) const {
        Spread out;
        std::optional<std::uint64_t> last;
        for (const auto& [digest, r] : column) {
            if (addresses_[r] == 0) continue;
            out.repeats = out.repeats || last == digest;
            last = digest;
            ++out.filled;
        }
        return out;
    }
    // True when a numbered column's numbers lie far apart: no text, and the
    // largest less the smallest at least 100 times the rows read that hold
    // an address (zips, phone numbers).
    bool farApart(const Numbered& n) const {
        return n.text.empty() &&
               compareNumbers(n.largest, addToNumber(n.smallest, 100 * byAddress_.size())) >= 0;
    }
    // True when the column `c` holds order numbers (SheetColumns): its
    // values, where a row holding an address has one, all different, at
    // least two, each one same text or none followed by 1 to 15 digits,
    // close together where there is no text, no formulas, and not each its
    // row's place.
    bool holdsOrderNumbers(std::size_t c) const {
        const Numbered& n = numbered_[c];
        const Numbering& k = numbering_[c];
        return distinct_[c] && n.holds() && n.values >= 2 && n.digits <= 15 && k.formulas == 0 &&
               !k.counting && !farApart(n);
    }

    // The rows of the address of row `r`.
    using Rows = std::vector<std::uint32_t>::const_iterator;
    std::pair<Rows, Rows> rowsOf(std::uint32_t r) const {
        return std::equal_range(
            byAddress_.begin(), byAddress_.end(), r,
            [&](std::uint32_t a, std::uint32_t b) { return addresses_[a] < addresses_[b]; });
    }

    std::int64_t first_ = 0;
    std::size_t width_ = 0;
    bool complete_ = false;
    std::vector<std::uint64_t> addresses_;  // 0: no address
    std::vector<std::uint64_t> cells_;      // per row, `width_` digests
    std::vector<std::uint32_t> byAddress_;  // the rows with an address, by it
    std::vector<bool> unique_;              // per row and column: no other row holds it
    std::vector<bool> identifying_;         // per column
    std::vector<bool> distinct_;            // per column: no value held by two rows
    std::vector<Numbering> numbering_;      // per column
    std::vector<Numbered> numbered_;        // per column
    std::vector<bool> filledWhenMailed_;    // per column: a row made a mail of held something
    std::vector<bool> mailedAlike_;         // per column: every row made a mail of held one value
    std::vector<Dates> dates_;              // per column
    std::size_t mailedRows_ = 0;            // the rows made a mail of
    std::uint32_t firstMailed_ = 0;         // the first of them
    std::int32_t markColumn_ = -1, toColumn_ = -1;
    std::vector<std::uint64_t> mailed_;  // the addresses of more than one row mailed
    int year_ = 0;                       // of the send
};

class Builder {
  public:
    Builder(TemplateRecord& t, SendFolder& folder, BuildContext& ctx,
            const std::vector<std::string>& held)
        : t_(t),
          folder_(folder),
          ctx_(ctx),
          dialog_(ctx.ui, ctx.policy),
          files_(folder),
          held_(held) {}

    BuildResult run(db::Database* source, db::Recordset* records) {
        thisYear_ = localTime(ctx_.clock.now()).tm_year + 1900;
        rows_.setYear(thisYear_);
        folder_.clear();
        folder_.claim();
        checkAttachments(records);
        try {
            if (t_.DB_OR_CSV == kSourceTable) {
                if (source && records) fromTable(*source, *records);
            } else if (t_.DB_OR_CSV == kSourceCsv || t_.DB_OR_CSV == kSourceSheet) {
                fromRows();
            }
        } catch (const std::exception& e) {
            result_.failed = true;
            dialog_.notify(errorInfo(e).description, ctx_.policy.windowTitle, Icon::Critical);
        }
        try {
            defineRows();
            files_.finish();
        } catch (const std::exception& e) {
            result_.failed = true;
            dialog_.notify(errorInfo(e).description, ctx_.policy.windowTitle, Icon::Critical);
        }
        if (!result_.failures.empty()) reportFailures();
        if (result_.mailsWithUnsendable) reportUnsendable();
        return result_;
    }

  private:
    void checkAttachments(db::Recordset* records) {
        if (t_.ATTACH_FILE.empty()) return;
        if (!isPlaceholder(t_.ATTACH_FILE)) {
            std::vector<std::string> pieces;
            if (!F_SplitAttachList(t_.ATTACH_FILE, pieces)) return;
            for (const std::string& p : pieces) {
                if (F_AttachFilesExist(p)) continue;
                dialog_.notify("添付ファイル(" + t_.ATTACH_FILE + ")が見つかりません。",
                               ctx_.policy.windowTitle, Icon::Information);
                dropAttachments();
                return;
            }
            return;
        }
        std::string missing;
        if (F_CheckAttachFiles(t_, records, missing)) {
            dialog_.notify("添付ﾌｧｲﾙ(" + missing + ")が存在しません。", ctx_.policy.windowTitle,
                           Icon::Information);
            dropAttachments();
        }
    }

    void dropAttachments() {
        t_.ATTACH_FILE.clear();
        result_.attachmentsDropped = true;
    }

    // The text with the record's values; a text that reached the bound of
    // the substitution (a value that holds its own merge field) refuses
    // its mail.
    std::string merged(const std::string& text, const MergeRecord& record) {
        std::string out = text;
        if (!F_ReplacePlaceholders(out, record, thisYear_))
            throw Error(kErrMergeBound, "差込項目の置き換えが上限(" +
                                            std::to_string(kMaxReplacements) +
                                            "回)に達しました。値が差込項目を含んでいます。");
        return out;
    }

    void fromTable(db::Database& source, db::Recordset& rs) {
        std::vector<KeyField> keys;
        F_GetKeyFields(source, t_.SEND_TABLE, keys);
        result_.total = rs.recordCount();
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            const TableRecord record(rs);
            const auto toValue = record.lookup(t_.TO_ITEM);
            if (!toValue)
                throw Error(kErrSourceName, "宛先の項目(" + t_.TO_ITEM + ")が " + t_.SEND_TABLE +
                                                " にありません。");
            const std::string to = toValue->text;
            std::vector<std::string> definition;
            for (const KeyField& k : keys) {
                const db::Value v = rs.field(k.name);
                definition.push_back(k.name);
                definition.push_back(std::to_string(k.type));
                definition.push_back(k.type == db::kTypeDate && !v.isNull() ? keyDate(v.text())
                                                                            : v.text());
            }
            if (joinedEarlierMail(to, keys.empty() ? nullptr : &definition)) continue;
            buildMail(record, to, keys.empty() ? nullptr : &definition);
        }
    }

    // With TO_DISTINCT, a record whose address got its mail already gets
    // none: that mail stands for it, and the record's definition line goes
    // under that mail, so it gets the mark with the mail's own row. True
    // when the record joined an earlier mail.
    bool joinedEarlierMail(const std::string& to, const std::vector<std::string>* definition) {
        if (t_.TO_DISTINCT == 0 || !files_.F_AddressSent(to)) return false;
        const auto mail = mailOfAddress_.find(asciiLower(to));
        if (mail != mailOfAddress_.end() && definition) define(mail->second, *definition);
        return true;
    }

    void fromRows() {
        RowSource source(t_);
        const bool wantMark = source.sheet() && !t_.SENT_FLD.empty();
        // The row's cells, this column aside, tell it for its mark.
        const std::int32_t markColumn = sheetMarkColumn(t_);
        // A mark's line says what the rest of the sheet held (the other rows
        // of its address, which of its cells no other row held): the lines
        // wait in a file of their own until every row is read, and only the
        // digests of the rows' cells stay in memory.
        recordRows_ = wantMark;
        toColumn_ = F_ItemColumnNo(t_.TO_ITEM, true, source.titles()) - 1;
        if (wantMark && t_.CSV_TOUT == 1) files_.addTitles(source.titles());
        RowValues values;
        std::int64_t row = 0;
        while (source.next(values, row)) {
            const RowRecord record(values, source.titles(), source.sheet());
            const auto toValue = record.lookup(t_.TO_ITEM);
            const std::string to = toValue ? toValue->text : std::string();
            if (wantMark)
                rows_.add(row, to, std::span<const std::string>(values).subspan(1),
                          [&](std::int32_t column) { return source.formulaAt(column, row); });
            if (F_RowExcluded(t_, values, source.titles())) continue;
            // A customer whose last mark has no row to go to yet may have
            // been mailed already.
            if (isHeld(to)) continue;
            ++result_.total;
            std::vector<std::string> definition;
            if (wantMark) {
                const std::span<const std::string> cells =
                    std::span<const std::string>(values).subspan(1);
                definition = {std::to_string(row), to,
                              markColumn >= 0 && static_cast<std::size_t>(markColumn) < cells.size()
                                  ? cells[static_cast<std::size_t>(markColumn)]
                                  : std::string()};
                const std::vector<std::string> recorded = recordedCells(cells, markColumn);
                definition.insert(definition.end(), recorded.begin(), recorded.end());
            }
            if (joinedEarlierMail(to, wantMark ? &definition : nullptr)) {
                if (source.sheet()) files_.S_SaveXlsAddr(to, row);
                continue;
            }
            buildMail(record, to, wantMark ? &definition : nullptr);
        }
        readThrough_ = true;
    }

    // One "srdef.ovd" line of a mail; a spreadsheet's waits for the end of
    // the rows.
    void define(std::int64_t mail, const std::vector<std::string>& definition) {
        if (recordRows_)
            files_.addPendingDefinition(mail, definition);
        else
            files_.addDefinition(mail, definition);
    }

    // The spreadsheet's lines, completed by what the whole sheet held (not
    // known of a source not read to its end: the address on more rows, no
    // key cells).
    void defineRows() {
        if (!recordRows_) return;
        rows_.finish(readThrough_, sheetMarkColumn(t_), toColumn_);
        files_.completeDefinitions(
            [&](std::vector<std::string>& definition) { rows_.complete(definition); });
        rows_.eachAddressRows(
            [&](const std::vector<std::string>& fields) { files_.addAddressRows(fields); });
        if (const std::vector<std::string> numbered = rows_.numberedColumns(); !numbered.empty())
            files_.addNumbered(numbered);
    }

    // Writes the mail with the next number, then its side-file lines and its
    // list row; a mail that cannot be written takes no number.
    void buildMail(const MergeRecord& record, const std::string& to,
                   const std::vector<std::string>* definition) {
        MailDraft mail;
        mail.to = to;
        std::optional<std::string> attachText;
        const std::int64_t number = result_.built + 1;
        // Whatever goes wrong with one mail fails that mail, never the build.
        try {
            mail.subject = merged(t_.SUBJECT, record);
            mail.body = merged(t_.BODY, record);
            std::vector<std::string> pieces;
            if (F_SplitAttachList(t_.ATTACH_FILE, pieces)) {
                mail.attachments = S_AddAttachments(t_, pieces, &record);
                if (record.isRow() || !isPlaceholder(t_.ATTACH_FILE)) {
                    attachText = t_.ATTACH_FILE;
                } else {
                    attachText.emplace();
                    for (const std::string& a : mail.attachments) *attachText += a + ";";
                }
            } else {
                t_.ATTACH_FILE.clear();
            }
            S_MakeMimeMessage(folder_.file(mailFileName(number)), t_, mail, ctx_.settings.xMailer,
                              ctx_.ids, ctx_.clock);
        } catch (const std::exception& e) {
            result_.failures.push_back((to.empty() ? std::string("(宛先なし)") : to) + ": " +
                                       errorInfo(e).description);
            return;
        }
        result_.built = number;
        if (t_.TO_DISTINCT != 0 && !to.empty()) mailOfAddress_[asciiLower(to)] = number;
        noteUnsendable(mail);
        if (definition) define(number, *definition);
        if (attachText) files_.addAttachments(number, *attachText);
        const std::int64_t limit = ctx_.policy.previewLimit ? ctx_.settings.sendPreview : 0;
        if (ctx_.list && limit >= 0 && (limit == 0 || number <= limit)) {
            ctx_.list->addRow(number, to, mail.subject);
            ++result_.listed;
        }
    }

    void noteUnsendable(const MailDraft& mail) {
        bool any = false;
        for (const std::string* text : {&mail.subject, &mail.body}) {
            for (const char32_t c : jcode::jisUnencodable(*text)) {
                any = true;
                auto& seen = result_.unsendable;
                if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
            }
        }
        if (any) ++result_.mailsWithUnsendable;
    }

    // Names the characters that went as "?", so the operator can mend the
    // template or the data.
    void reportUnsendable() {
        std::string text = std::to_string(result_.mailsWithUnsendable) +
                           "件のメールに、メールで送れない文字があります（「?」で送られます）。";
        const std::size_t shown = std::min<std::size_t>(result_.unsendable.size(), 20);
        for (std::size_t i = 0; i < shown; ++i) {
            const char32_t c = result_.unsendable[i];
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
            text += "\r\n";
            if (c >= 0x20 && c != kInvalid) appendUtf8(text, c);
            text += " (" + std::string(code) + ")";
        }
        if (shown < result_.unsendable.size()) text += "\r\n…";
        dialog_.notify(text, ctx_.policy.windowTitle, Icon::Exclamation);
    }

    void reportFailures() {
        std::string text =
            std::to_string(result_.failures.size()) + "件のメールを作成できませんでした。";
        const std::size_t shown = std::min<std::size_t>(result_.failures.size(), 10);
        for (std::size_t i = 0; i < shown; ++i) text += "\r\n" + result_.failures[i];
        if (shown < result_.failures.size()) text += "\r\n…";
        dialog_.notify(text, ctx_.policy.windowTitle, Icon::Exclamation);
    }

    bool isHeld(const std::string& to) const {
        return !to.empty() && std::any_of(held_.begin(), held_.end(), [&](const std::string& a) {
            return equalsNoCase(a, to);
        });
    }

    TemplateRecord& t_;
    SendFolder& folder_;
    BuildContext& ctx_;
    SendDialog dialog_;
    BuildFiles files_;
    const std::vector<std::string>& held_;
    std::map<std::string, std::int64_t> mailOfAddress_;  // with TO_DISTINCT
    // A spreadsheet's rows as the marks' lines need them.
    bool recordRows_ = false, readThrough_ = false;
    std::int32_t toColumn_ = -1;
    SheetDigests rows_;
    BuildResult result_;
    int thisYear_ = 0;
};

}  // namespace

BuildResult S_MakeSendMail(TemplateRecord& t, SendFolder& folder, db::Database* source,
                           db::Recordset* records, BuildContext& ctx,
                           const std::vector<std::string>& held) {
    return Builder(t, folder, ctx, held).run(source, records);
}

BuildResult buildTemplate(db::Database& gDB, const std::string& templateId, TemplateRecord& t,
                          BuildContext& ctx, bool quietMissingSource) {
    SendDialog dialog(ctx.ui, ctx.policy);
    const std::string& title = ctx.policy.windowTitle;
    BuildResult result;
    std::string lead;  // the template and its source, once they are known
    try {
        std::optional<SendFolder> folder;
        if (!trimBlanks(ctx.settings.sendBox).empty()) {
            folder.emplace(ctx.settings.sendBox);
            folder->clear();
        }
        if (!S_ReadTemplateRecord(gDB, templateId, t, ctx.policy.expandSendData)) {
            dialog.notify("テンプレートIDが見つかりません。", title, Icon::Information);
            return result;
        }
        result.found = true;
        if (!F_FileExists(t.SEND_DATA)) {
            if (!quietMissingSource)
                dialog.notify(t.SEND_DATA + " が見つかりません。", title, Icon::Information);
            result.failed = true;
            return result;
        }
        if (!folder) {
            dialog.notify("Orvelle4の設定が見つかりません。", title, Icon::Exclamation);
            result.failed = true;
            return result;
        }
        if (t.DB_OR_CSV == kSourceSheet && !ctx.afterSend &&
            !bookMayBeUsed(t, dialog, ctx.policy)) {
            result.failed = true;
            return result;
        }
        // From here on a message about the source (locked, held by another
        // program, unreadable) names the template and the file.
        lead = sourceLead(t);
        SendDialog sourceDialog(ctx.ui, ctx.policy, lead);
        // Marks a session left for this source go in before anything is
        // built from it, so no row it sent is built again; the customers of
        // marks that find no row of their own are not built at all.
        std::vector<std::string> held;
        if (t.DB_OR_CSV == kSourceSheet || t.DB_OR_CSV == kSourceTable) {
            const std::string journal = markJournalPath(*folder, t.SEND_DATA);
            try {
                const AppliedJournal applied = applyMarkJournal(journal);
                held = applied.heldAddresses();
                applied.tell(sourceDialog, title);
            } catch (const std::exception& ex) {
                const ErrorInfo e = errorInfo(ex);
                if (!ctx.afterSend || e.number != kErrBookOpen) {
                    sourceDialog.notify(e.description, title, errorIcon(e));
                    result.failed = true;
                    return result;
                }
                // The send has said that its marks wait for the book to
                // close: their customers are not built meanwhile.
                held = journalAddresses(journal);
            }
        }
        if (t.DB_OR_CSV != kSourceTable) {
            result = S_MakeSendMail(t, *folder, nullptr, nullptr, ctx, held);
            result.found = true;
            result.held = held;
            return result;
        }

        db::Database source = db::Database::open(t.SEND_DATA);
        db::Params params;
        std::string sql;
        try {
            sql = sourceQuery(source, t, params, ctx.clock);
        } catch (const Error& e) {
            sourceDialog.notify(e.description(), title, Icon::Critical);
            result.failed = true;
            return result;
        }
        db::Recordset rs;
        if (!core::F_OpenRecordset(source, rs, sql, title, sourceDialog, params)) {
            result.failed = true;
            return result;
        }
        if (rs.eof()) return result;
        result = S_MakeSendMail(t, *folder, &source, &rs, ctx);
        result.found = true;
        return result;
    } catch (const std::exception& e) {
        result.failed = true;
        SendDialog(ctx.ui, ctx.policy, lead)
            .notify(errorInfo(e).description, title, Icon::Critical);
        return result;
    }
}

}  // namespace orvx::sending
