#pragma once
// Compact storage of what a sheet holds, for books opened to be read (internal
// to the layer).
//
// A sheet of 200,000 rows by 20 columns is four million cells; held as
// objects they would take gigabytes. Here every row is a short run of bytes
// in one arena: per cell a tag byte (kind and the step from the previous
// column) and a few bytes of value, so that a cell costs about five bytes
// and a shared string is only its number in the book's string table.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/workbook/workbook.h"

namespace orvx::platform::workbook {

// Memory handed out in large blocks and given back all at once, so that many
// small pieces cost no allocation each and growth never copies what is held.
class Arena {
  public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    Arena(Arena&&) noexcept = default;
    Arena& operator=(Arena&&) noexcept = default;

    char* allocate(std::size_t size);
    std::string_view store(std::string_view text) {
        char* p = allocate(text.size());
        if (!text.empty()) std::memcpy(p, text.data(), text.size());
        return {p, text.size()};
    }
    void clear();

  private:
    static constexpr std::size_t kBlock = 256 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
};

// A sequence that grows in fixed blocks: growing never copies what it holds
// nor asks for more memory than one block at a time.
template <class T>
class BlockVector {
  public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t i) { return blocks_[i >> kShift][i & kMask]; }
    const T& operator[](std::size_t i) const { return blocks_[i >> kShift][i & kMask]; }
    T& back() { return (*this)[size_ - 1]; }
    const T& back() const { return (*this)[size_ - 1]; }
    void push_back(const T& value) {
        if ((size_ >> kShift) == blocks_.size()) blocks_.emplace_back(new T[kBlock]);
        (*this)[size_++] = value;
    }

  private:
    static constexpr std::size_t kShift = 12;
    static constexpr std::size_t kBlock = std::size_t(1) << kShift;
    static constexpr std::size_t kMask = kBlock - 1;
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
};

// The texts of a book's shared-string table, in table order, each a view into
// one arena.
class StringTable {
  public:
    std::uint32_t size() const { return static_cast<std::uint32_t>(views_.size()); }
    std::string_view at(std::uint32_t index) const {
        return index < views_.size() ? views_[index] : std::string_view();
    }
    // Adds `text` at the end, also when the table holds it already.
    std::uint32_t add(std::string_view text);
    // The index of `text`, added at the end when the table does not hold it
    // (only while `mayAdd`; else kNone). The first call builds the lookup
    // over what the table holds.
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    std::uint32_t intern(std::string_view text, bool& added, bool mayAdd = true);
    // Roughly the memory the table takes.
    std::size_t memory() const { return memory_ + sizeof(Slot) * slots_.size(); }

  private:
    struct Slot {
        std::uint32_t hash;
        std::uint32_t index;  // + 1; 0 for a free slot
    };
    void rehash(std::size_t slots);
    void place(std::uint32_t hash, std::uint32_t index);
    Arena arena_;
    BlockVector<std::string_view> views_;
    // The lookup, built on first use: open addressing, at most half full.
    std::vector<Slot> slots_;
    std::size_t memory_ = 0;
};

// What a stored cell holds.
enum class CellKind : std::uint8_t {
    SharedString,  // index into the book's string table
    Number,        // the text a cell shows for the number
    Date,          // a date-formatted serial number
    Text,          // text kept in the cell
    True,
    False,
    NoValue,  // a formula without its result: used, but shows nothing
};

struct CellValue {
    CellKind kind = CellKind::NoValue;
    std::string_view text;    // Number, Text (may point into `digits`)
    std::uint32_t index = 0;  // SharedString
    double serial = 0;        // Date
    char digits[24];
};

class CellStore {
  public:
    // Building: rows one after another, cells of a row by rising column.
    // A row or column out of order is sorted when the building ends.
    void beginRow(std::int32_t row);
    void addSharedString(std::int32_t column, std::uint32_t index);
    void addNumber(std::int32_t column, std::string_view shown);
    void addDate(std::int32_t column, double serial);
    void addText(std::int32_t column, std::string_view text);
    void addBool(std::int32_t column, bool value);
    void addNoValue(std::int32_t column);
    // The cell just added holds a formula (its value, if any, is its
    // result).
    void markFormula(std::int32_t column);
    void endRow();
    void finish();

    // The cell at (column, row); false for one without a value.
    bool find(std::int32_t column, std::int32_t row, CellValue& out) const;
    // True when the cell at (column, row) holds a formula.
    bool isFormula(std::int32_t column, std::int32_t row) const;
    // The cells that hold a value (or a formula).
    UsedRange range() const { return range_; }
    bool empty() const { return rows_.empty(); }

  private:
    struct Row {
        std::int32_t row;
        std::uint32_t size;
        const unsigned char* data;
    };
    struct PendingCell {
        std::int32_t column;
        std::uint32_t offset;   // of the cell in bytes_
        std::uint32_t payload;  // of its value in bytes_
        std::uint32_t end;
    };
    void cellTag(std::int32_t column, unsigned kind);
    void finishCell() { cells_.back().end = static_cast<std::uint32_t>(bytes_.size()); }

    Arena arena_;
    BlockVector<Row> rows_;
    UsedRange range_;
    bool rowsSorted_ = true;
    // The cells holding a formula, as (row, column): few in most books, so
    // kept apart from the cells rather than in every cell's tag.
    std::vector<std::pair<std::int32_t, std::int32_t>> formulas_;
    // The row being built.
    std::int32_t row_ = -1;
    std::vector<PendingCell> cells_;
    std::string bytes_;
    bool cellsSorted_ = true;
    // Reading goes mostly cell after cell: where the last search ended.
    struct Cursor {
        std::size_t rowIndex = 0;
        std::uint32_t offset = 0;
        std::int32_t column = -1;
        bool valid = false;
    };
    mutable Cursor cursor_;
};

}  // namespace orvx::platform::workbook
