/*
 * Builds the compact storage of a sheet opened for reading, together with its shared-string table.
 * Arena holds the bytes that StringTable and CellStore keep. StringTable appends texts, and from
 * the first intern call on it also keeps an open-addressing lookup over them. CellStore is filled
 * one row at a time through beginRow, the add calls, markFormula and endRow; each finished row is
 * re-encoded in column order when needed and copied into the arena. finish must run before find or
 * isFormula, because both search sorted data, and find decodes a row from its start or from where
 * the previous call stopped.
 */
#include "platform/workbook/cell_store.h"

#include <algorithm>

namespace orvx::platform::workbook {

// ------------------------------------------------------------------ Arena

char* Arena::allocate(std::size_t size) {
    // With zero bytes nothing is taken. The pointer returned may be null (no block yet), which
    // store never writes through.
    if (size == 0) return next_;
    // The limit is a quarter block, 64 KiB, so a large piece never throws away most of the free
    // room left in the current block.
    if (size > kBlock / 4) {
        // A large piece gets a block of its own; the current block stays open.
        blocks_.emplace_back(new char[size]);
        return blocks_.back().get();
    }
    // Whatever room is left in the old block is abandoned. Pointers already handed out stay valid,
    // because blocks are never moved or freed before clear.
    if (size > left_) {
        blocks_.emplace_back(new char[kBlock]);
        next_ = blocks_.back().get();
        left_ = kBlock;
    }
    char* p = next_;
    next_ += size;
    left_ -= size;
    return p;
}

// Frees every block at once, so every view stored earlier dangles from here on.
void Arena::clear() {
    blocks_.clear();
    next_ = nullptr;
    left_ = 0;
}

// ------------------------------------------------------------ StringTable

namespace {

// FNV-1a: short texts, one pass, good enough spread for a probing table.
std::uint32_t hashOf(std::string_view text) {
    // The FNV-1a 32-bit offset basis and prime.
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

}  // namespace

// Linear probing. The mask works only because the slot count is a power of two: 1024 at first,
// then doubled. The caller keeps the table at most half full, so a free slot is always found.
void StringTable::place(std::uint32_t hash, std::uint32_t index) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at].index != 0) at = (at + 1) & mask;
    slots_[at] = {hash, index + 1};
}

// The first build finds no old slots and hashes every stored text. Later growth re-places the old
// slots by their kept hashes, without hashing the texts again.
void StringTable::rehash(std::size_t slots) {
    std::vector<Slot> old(slots, Slot{0, 0});
    old.swap(slots_);
    if (old.empty()) {
        for (std::uint32_t i = 0; i < views_.size(); ++i) place(hashOf(views_[i]), i);
    } else {
        for (const Slot& s : old)
            if (s.index != 0) place(s.hash, s.index - 1);
    }
}

// The lookup is not checked here, so the same text can sit at two indices. The index is the
// position in table order, which the book's shared-string numbers refer to.
std::uint32_t StringTable::add(std::string_view text) {
    views_.push_back(arena_.store(text));
    memory_ += text.size() + sizeof(std::string_view);
    const auto index = static_cast<std::uint32_t>(views_.size() - 1);
    if (!slots_.empty()) {  // the lookup is in use: it takes the string too
        // Doubles the slots once more than half would be used. For example, 513 texts in 1024
        // slots moves to 2048.
        if (2 * views_.size() > slots_.size()) rehash(2 * slots_.size());
        place(hashOf(text), index);
    }
    return index;
}

std::uint32_t StringTable::intern(std::string_view text, bool& added, bool mayAdd) {
    // Grows before probing so that the new text, if added, still leaves the table at most half
    // full. The first call starts at 1024 slots, or at more when the table already holds over 511
    // texts.
    if (2 * (views_.size() + 1) > slots_.size()) {
        std::size_t slots = std::max<std::size_t>(1024, slots_.size());
        while (2 * (views_.size() + 1) > slots) slots *= 2;
        rehash(slots);
    }
    const std::uint32_t hash = hashOf(text);
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    // Ends at the first free slot. When the text is new, that same slot receives it, so no second
    // probe is needed.
    for (; slots_[at].index != 0; at = (at + 1) & mask) {
        const Slot& s = slots_[at];
        if (s.hash == hash && views_[s.index - 1] == text) {
            added = false;
            return s.index - 1;
        }
    }
    // When mayAdd is false, added reports false and kNone is returned; nothing is stored.
    added = mayAdd;
    if (!mayAdd) return kNone;
    views_.push_back(arena_.store(text));
    memory_ += text.size() + sizeof(std::string_view);
    const auto index = static_cast<std::uint32_t>(views_.size() - 1);
    slots_[at] = {hash, index + 1};
    return index;
}

// -------------------------------------------------------------- CellStore
//
// A row is a run of cells. A cell begins with a tag byte: its kind in the
// low three bits and, in the high five, how many columns it stands after the
// previous cell less one (31: the column follows as a varint). The value
// follows: a varint for a shared string; for a number a length byte and its
// text, or (kind 7) a byte with sign and decimal places and the digits as a
// varint; eight bytes for a date; a varint length and the bytes for a text.

namespace {

// A tag with step 31 means the step does not fit in five bits, so the absolute column follows as a
// varint.
constexpr unsigned kExplicitColumn = 31;
constexpr unsigned kDecimal = 7;  // a number kept as its digits

// Little-endian groups of seven bits, with the high bit set on every byte but the last. For
// example, 0xAC 0x02 gives 44 + 2·128 = 300. The bytes are read without a bound, so only bytes
// written by appendVarint may be given.
std::uint64_t readVarint(const unsigned char*& p) {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char b = *p++;
        v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return v;
    }
}

void appendVarint(std::string& out, std::uint64_t v) {
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}

// "-12.05" as digits 1205, two places, negative; false for any other form.
bool packDecimal(std::string_view text, std::uint64_t& digits, unsigned& places, bool& negative) {
    negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty() || text[0] == '.' || (text[0] == '0' && text.size() > 1 && text[1] != '.'))
        return false;
    digits = 0;
    places = 0;
    int count = 0;
    bool point = false;
    for (char c : text) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9' && ++count <= 18) {
            digits = digits * 10 + static_cast<unsigned>(c - '0');
            places += point;
        } else {
            return false;
        }
    }
    return !(point && places == 0);
}

// The text back from its digits.
std::string_view unpackDecimal(std::uint64_t digits, unsigned places, bool negative,
                               char (&out)[24]) {
    char rev[24];
    int n = 0;
    do {
        rev[n++] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    } while (digits > 0 || n <= static_cast<int>(places));
    int k = 0;
    if (negative) out[k++] = '-';
    for (int i = n - 1; i >= 0; --i) {
        out[k++] = rev[i];
        if (i == static_cast<int>(places) && places > 0) out[k++] = '.';
    }
    return {out, static_cast<std::size_t>(k)};
}

// Reads the value of a cell whose tag was read; leaves `p` after it.
void readValue(unsigned kind, const unsigned char*& p, CellValue* out) {
    // When out is null the value is only skipped, which lets find step over cells before the one
    // it wants.
    switch (kind) {
        case static_cast<unsigned>(CellKind::SharedString): {
            const std::uint64_t index = readVarint(p);
            if (out) out->index = static_cast<std::uint32_t>(index);
            break;
        }
        case static_cast<unsigned>(CellKind::Number): {
            const std::size_t n = *p++;
            if (out) out->text = {reinterpret_cast<const char*>(p), n};
            p += n;
            break;
        }
        case kDecimal: {
            const unsigned form = *p++;
            const std::uint64_t digits = readVarint(p);
            if (out) {
                // The form byte holds the places in its low seven bits and the sign in the high
                // bit. The kind is reported as Number, so callers never see kind 7.
                out->text = unpackDecimal(digits, form & 0x7F, form & 0x80, out->digits);
                out->kind = CellKind::Number;
            }
            return;
        }
        case static_cast<unsigned>(CellKind::Date):
            if (out) std::memcpy(&out->serial, p, sizeof(double));
            p += sizeof(double);
            break;
        case static_cast<unsigned>(CellKind::Text): {
            const std::size_t n = static_cast<std::size_t>(readVarint(p));
            if (out) out->text = {reinterpret_cast<const char*>(p), n};
            p += n;
            break;
        }
        default:
            break;
    }
    if (out) out->kind = static_cast<CellKind>(kind);
}

}  // namespace

// Any cells still pending from a row that was begun but not ended are dropped here. A row number
// equal to or below the last stored one defers ordering to finish.
void CellStore::beginRow(std::int32_t row) {
    if (!rows_.empty() && row <= rows_.back().row) rowsSorted_ = false;
    row_ = row;
    cells_.clear();
    bytes_.clear();
    cellsSorted_ = true;
}

// The tag is written at once, in the order the cells arrive. For example, columns 0, 1, 5 give
// steps 0, 0, 3. Column 40 after column 0 has step 39, so it takes the explicit form. A column at
// or before the previous one gives a negative step and is written explicitly too; endRow
// re-encodes that row.
void CellStore::cellTag(std::int32_t column, unsigned kind) {
    const std::int32_t previous = cells_.empty() ? -1 : cells_.back().column;
    if (column <= previous) cellsSorted_ = false;
    const auto offset = static_cast<std::uint32_t>(bytes_.size());
    // The step from the previous column; a row out of order is encoded anew.
    const std::int64_t step = static_cast<std::int64_t>(column) - previous - 1;
    if (step >= 0 && step < kExplicitColumn) {
        bytes_ += static_cast<char>(kind | static_cast<unsigned>(step) << 3);
    } else {
        bytes_ += static_cast<char>(kind | kExplicitColumn << 3);
        appendVarint(bytes_, static_cast<std::uint64_t>(column));
    }
    // The payload offset is taken after the tag and any explicit column, so endRow can copy the
    // value without its old tag.
    cells_.push_back({column, offset, static_cast<std::uint32_t>(bytes_.size()), 0});
}

void CellStore::addSharedString(std::int32_t column, std::uint32_t index) {
    cellTag(column, static_cast<unsigned>(CellKind::SharedString));
    appendVarint(bytes_, index);
    finishCell();
}

void CellStore::addNumber(std::int32_t column, std::string_view shown) {
    std::uint64_t digits;
    unsigned places;
    bool negative;
    // The sign shares the form byte with the places, so places must stay below 128.
    if (packDecimal(shown, digits, places, negative) && places < 0x80) {
        cellTag(column, kDecimal);
        bytes_ += static_cast<char>(places | (negative ? 0x80 : 0));
        appendVarint(bytes_, digits);
    } else if (shown.size() <= 255) {
        cellTag(column, static_cast<unsigned>(CellKind::Number));
        bytes_ += static_cast<char>(shown.size());
        bytes_ += shown;
    } else {
        return addText(column, shown);
    }
    finishCell();
}

void CellStore::addDate(std::int32_t column, double serial) {
    cellTag(column, static_cast<unsigned>(CellKind::Date));
    bytes_.append(reinterpret_cast<const char*>(&serial), sizeof serial);
    finishCell();
}

void CellStore::addText(std::int32_t column, std::string_view text) {
    cellTag(column, static_cast<unsigned>(CellKind::Text));
    appendVarint(bytes_, text.size());
    bytes_ += text;
    finishCell();
}

void CellStore::addBool(std::int32_t column, bool value) {
    cellTag(column, static_cast<unsigned>(value ? CellKind::True : CellKind::False));
    finishCell();
}

void CellStore::addNoValue(std::int32_t column) {
    cellTag(column, static_cast<unsigned>(CellKind::NoValue));
    finishCell();
}

// Records the row being built. isFormula works only after finish has sorted these pairs.
void CellStore::markFormula(std::int32_t column) { formulas_.emplace_back(row_, column); }

bool CellStore::isFormula(std::int32_t column, std::int32_t row) const {
    return std::binary_search(formulas_.begin(), formulas_.end(), std::make_pair(row, column));
}

void CellStore::endRow() {
    if (cells_.empty()) return;
    std::string_view stored;
    if (cellsSorted_) {
        stored = arena_.store(bytes_);
    } else {
        // The sort is stable, so a column added twice keeps both cells in the order they were
        // added, and find returns the first. Steps are recomputed from the sorted order and each
        // value is copied unchanged.
        std::stable_sort(
            cells_.begin(), cells_.end(),
            [](const PendingCell& a, const PendingCell& b) { return a.column < b.column; });
        std::string out;
        out.reserve(bytes_.size() + 4 * cells_.size());
        std::int32_t previous = -1;
        for (const PendingCell& c : cells_) {
            const unsigned kind = static_cast<unsigned char>(bytes_[c.offset]) & 7;
            const std::int64_t step = static_cast<std::int64_t>(c.column) - previous - 1;
            if (step >= 0 && step < kExplicitColumn) {
                out += static_cast<char>(kind | static_cast<unsigned>(step) << 3);
            } else {
                out += static_cast<char>(kind | kExplicitColumn << 3);
                appendVarint(out, static_cast<std::uint64_t>(c.column));
            }
            out.append(bytes_, c.payload, c.end - c.payload);
            previous = c.column;
        }
        stored = arena_.store(out);
    }
    rows_.push_back({row_, static_cast<std::uint32_t>(stored.size()),
                     reinterpret_cast<const unsigned char*>(stored.data())});
    // The used range grows only here, so cells of a row that is never ended do not count.
    range_.lastRow = std::max(range_.lastRow, row_);
    for (const PendingCell& c : cells_) range_.lastColumn = std::max(range_.lastColumn, c.column);
    cells_.clear();
    bytes_.clear();
}

void CellStore::finish() {
    // BlockVector has no iterators, so its rows are copied out, sorted, and written back. The sort
    // is stable, so repeated row numbers keep their order and find's lower bound reaches the
    // first.
    if (!rowsSorted_) {
        std::vector<Row> rows(rows_.size());
        for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = rows_[i];
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Row& a, const Row& b) { return a.row < b.row; });
        for (std::size_t i = 0; i < rows.size(); ++i) rows_[i] = rows[i];
    }
    rowsSorted_ = true;
    std::sort(formulas_.begin(), formulas_.end());
    // The cursor is reset because row indices may have changed.
    cursor_ = {};
}

bool CellStore::find(std::int32_t column, std::int32_t row, CellValue& out) const {
    std::size_t index;
    // This reuses the row of the previous call, saving the binary search when cells are read along
    // a row.
    if (cursor_.valid && rows_[cursor_.rowIndex].row == row) {
        index = cursor_.rowIndex;  // the row read last
    } else {
        // Lower bound on row number; this needs finish to have run.
        std::size_t low = 0, high = rows_.size();
        while (low < high) {
            const std::size_t mid = low + (high - low) / 2;
            if (rows_[mid].row < row)
                low = mid + 1;
            else
                high = mid;
        }
        if (low == rows_.size() || rows_[low].row != row) return false;
        index = low;
    }
    const Row& r = rows_[index];
    const unsigned char* p = r.data;
    const unsigned char* end = r.data + r.size;
    std::int32_t previous = -1;
    // The search resumes at the cursor only when the wanted column lies after it. An earlier
    // column rescans the row from its start.
    if (cursor_.valid && cursor_.rowIndex == index && cursor_.column < column) {
        p += cursor_.offset;
        previous = cursor_.column;
    }
    while (p < end) {
        const unsigned char* start = p;
        const unsigned tag = *p++;
        const unsigned step = tag >> 3;
        const std::int32_t col = step == kExplicitColumn
                                     ? static_cast<std::int32_t>(readVarint(p))
                                     : previous + 1 + static_cast<std::int32_t>(step);
        if (col > column) {
            // The cursor stops in front of the cell past the wanted column, with previous as its
            // base. A later call for a column in the gap can then resume without decoding anything
            // twice.
            cursor_ = {index, static_cast<std::uint32_t>(start - r.data), previous, true};
            return false;
        }
        readValue(tag & 7, p, col == column ? &out : nullptr);
        previous = col;
        if (col == column) {
            cursor_ = {index, static_cast<std::uint32_t>(p - r.data), col, true};
            return true;
        }
    }
    cursor_ = {index, r.size, previous, true};
    return false;
}

}  // namespace orvx::platform::workbook
