#include "platform/workbook/cell_store.h"

#include <algorithm>
#include <functional>

namespace orvx::platform::workbook {

// ------------------------------------------------------------------ Arena

char* Arena::allocate(std::size_t size) {
    if (size == 0) return next_;
    if (size > kBlock / 4) {
        // A large piece gets a block of its own; the current block stays open.
        blocks_.emplace_back(new char[size]);
        return blocks_.back().get();
    }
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

void Arena::clear() {
    blocks_.clear();
    next_ = nullptr;
    left_ = 0;
}

// ------------------------------------------------------------ StringTable

void StringTable::rehash(std::size_t slots) {
    slots_.assign(slots, 0);
    const std::size_t mask = slots - 1;
    for (std::uint32_t i = 0; i < views_.size(); ++i) {
        std::size_t h = std::hash<std::string_view>{}(views_[i]) & mask;
        while (slots_[h] != 0) h = (h + 1) & mask;
        slots_[h] = i + 1;
    }
}

std::uint32_t StringTable::intern(std::string_view text, bool& added) {
    if (slots_.size() < 2 * (views_.size() + 1)) {
        std::size_t slots = 1024;
        while (slots < 4 * (views_.size() + 1)) slots *= 2;
        rehash(slots);
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t h = std::hash<std::string_view>{}(text)&mask;
    while (slots_[h] != 0) {
        const std::uint32_t i = slots_[h] - 1;
        if (views_[i] == text) {
            added = false;
            return i;
        }
        h = (h + 1) & mask;
    }
    added = true;
    const std::uint32_t index = add(text);
    slots_[h] = index + 1;
    return index;
}

// -------------------------------------------------------------- CellStore
//
// A row is a run of cells. A cell begins with a tag byte: its kind in the
// low three bits and, in the high five, how many columns it stands after the
// previous cell less one (31: the column follows as a number). The value
// follows: a varint for a shared string, a length byte and the text for a
// number, eight bytes for a date, a varint length and the bytes for a text.

namespace {

constexpr unsigned kExplicitColumn = 31;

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

// Reads the value of a cell whose tag was read; leaves `p` after it.
void readValue(CellKind kind, const unsigned char*& p, CellValue* out) {
    switch (kind) {
        case CellKind::SharedString: {
            const std::uint64_t index = readVarint(p);
            if (out) out->index = static_cast<std::uint32_t>(index);
            break;
        }
        case CellKind::Number: {
            const std::size_t n = *p++;
            if (out) out->text = {reinterpret_cast<const char*>(p), n};
            p += n;
            break;
        }
        case CellKind::Date:
            if (out) std::memcpy(&out->serial, p, sizeof(double));
            p += sizeof(double);
            break;
        case CellKind::Text: {
            const std::size_t n = static_cast<std::size_t>(readVarint(p));
            if (out) out->text = {reinterpret_cast<const char*>(p), n};
            p += n;
            break;
        }
        default:
            break;
    }
    if (out) out->kind = kind;
}

}  // namespace

void CellStore::beginRow(std::int32_t row) {
    if (!rows_.empty() && row <= rows_.back().row) rowsSorted_ = false;
    row_ = row;
    cells_.clear();
    bytes_.clear();
    cellsSorted_ = true;
}

void CellStore::cellTag(std::int32_t column, CellKind kind) {
    if (!cells_.empty() && column <= cells_.back().column) cellsSorted_ = false;
    cells_.push_back({column, static_cast<std::uint32_t>(bytes_.size()), 0});
    bytes_ += static_cast<char>(kind);
}

void CellStore::finishCell() {
    cells_.back().size = static_cast<std::uint32_t>(bytes_.size()) - cells_.back().offset;
}

void CellStore::addSharedString(std::int32_t column, std::uint32_t index) {
    cellTag(column, CellKind::SharedString);
    appendVarint(bytes_, index);
    finishCell();
}

void CellStore::addNumber(std::int32_t column, std::string_view shown) {
    if (shown.size() > 255) {
        addText(column, shown);
        return;
    }
    cellTag(column, CellKind::Number);
    bytes_ += static_cast<char>(shown.size());
    bytes_ += shown;
    finishCell();
}

void CellStore::addDate(std::int32_t column, double serial) {
    cellTag(column, CellKind::Date);
    bytes_.append(reinterpret_cast<const char*>(&serial), sizeof serial);
    finishCell();
}

void CellStore::addText(std::int32_t column, std::string_view text) {
    cellTag(column, CellKind::Text);
    appendVarint(bytes_, text.size());
    bytes_ += text;
    finishCell();
}

void CellStore::addBool(std::int32_t column, bool value) {
    cellTag(column, value ? CellKind::True : CellKind::False);
    finishCell();
}

void CellStore::addNoValue(std::int32_t column) {
    cellTag(column, CellKind::NoValue);
    finishCell();
}

void CellStore::endRow() {
    if (cells_.empty()) return;
    if (!cellsSorted_)
        std::stable_sort(
            cells_.begin(), cells_.end(),
            [](const PendingCell& a, const PendingCell& b) { return a.column < b.column; });
    // Tags get their column steps now that the order is known.
    std::string out;
    out.reserve(bytes_.size() + cells_.size());
    std::int32_t previous = -1;
    for (const PendingCell& c : cells_) {
        const std::int64_t step = static_cast<std::int64_t>(c.column) - previous - 1;
        const unsigned kind = static_cast<unsigned char>(bytes_[c.offset]);
        if (step >= 0 && step < kExplicitColumn) {
            out += static_cast<char>(kind | static_cast<unsigned>(step) << 3);
        } else {
            out += static_cast<char>(kind | kExplicitColumn << 3);
            appendVarint(out, static_cast<std::uint64_t>(c.column));
        }
        out.append(bytes_, c.offset + 1, c.size - 1);
        previous = c.column;
    }
    const std::string_view stored = arena_.store(out);
    rows_.push_back({row_, static_cast<std::uint32_t>(stored.size()),
                     reinterpret_cast<const unsigned char*>(stored.data())});
    range_.lastRow = std::max(range_.lastRow, row_);
    range_.lastColumn = std::max(range_.lastColumn, cells_.back().column);
    cells_.clear();
    bytes_.clear();
}

void CellStore::finish() {
    if (!rowsSorted_)
        std::stable_sort(rows_.begin(), rows_.end(),
                         [](const Row& a, const Row& b) { return a.row < b.row; });
    rowsSorted_ = true;
    cursor_ = {};
}

bool CellStore::find(std::int32_t column, std::int32_t row, CellValue& out) const {
    auto it = std::lower_bound(rows_.begin(), rows_.end(), row,
                               [](const Row& r, std::int32_t v) { return r.row < v; });
    if (it == rows_.end() || it->row != row) return false;
    const std::size_t index = static_cast<std::size_t>(it - rows_.begin());
    const unsigned char* p = it->data;
    const unsigned char* end = it->data + it->size;
    std::int32_t previous = -1;
    if (cursor_.valid && cursor_.rowIndex == index && cursor_.column < column) {
        p += cursor_.offset;
        previous = cursor_.column;
    }
    while (p < end) {
        const unsigned char* start = p;
        const unsigned tag = *p++;
        const auto kind = static_cast<CellKind>(tag & 7);
        const unsigned step = tag >> 3;
        const std::int32_t col = step == kExplicitColumn
                                     ? static_cast<std::int32_t>(readVarint(p))
                                     : previous + 1 + static_cast<std::int32_t>(step);
        if (col > column) {
            cursor_ = {index, static_cast<std::uint32_t>(start - it->data), previous, true};
            return false;
        }
        readValue(kind, p, col == column ? &out : nullptr);
        previous = col;
        if (col == column) {
            cursor_ = {index, static_cast<std::uint32_t>(p - it->data), col, true};
            return true;
        }
    }
    cursor_ = {index, it->size, previous, true};
    return false;
}

}  // namespace orvx::platform::workbook
