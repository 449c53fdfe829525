#pragma once
// The item grid of the format editor: 300 rows of five columns (item name,
// output name, type, multi-line, section), the row commands, the checks made
// when the operator leaves a cell, the name copy, the repeat counts, the
// check before a save and the FIELD rows a save stores with their output
// positions (ORD).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/interaction.h"
#include "core/rows.h"
#include "format_editor/format_model.h"

namespace orvx::format_editor {

inline constexpr int kGridRows = 300;
// Grid columns, numbered from 1 as the grid numbers them.
inline constexpr int kColItem = 1;
inline constexpr int kColOutput = 2;
inline constexpr int kColType = 3;
inline constexpr int kColMulti = 4;
inline constexpr int kColSection = 5;
inline constexpr int kGridCols = 5;

// The choices of the type column: entry 0 "文字" (ITEM_TYPE 1), entry 1
// "数字" (ITEM_TYPE 2).
inline constexpr std::array<std::string_view, 2> kTypeLabels{"文字", "数字"};
// The column headers.
inline constexpr std::array<std::string_view, kGridCols> kGridHeaders{
    "メール項目名称", "データ出力項目名", "タイプ", "複数行", "セクション(オプション)"};

// Section name of the items outside any section.
inline constexpr std::string_view kNothing = "#NOTHING#";

struct GridRow {
    std::string itemName;    // column 1
    std::string outputName;  // column 2
    int type = -1;           // column 3: -1 nothing chosen, 0 "文字", 1 "数字"
    bool multiLine = false;  // column 4
    std::string section;     // column 5

    bool hasData() const;
    bool operator==(const GridRow&) const = default;
};

// A grid row of a FIELD row, and back (SECTION "#NOTHING#" is an empty cell).
GridRow gridRowOf(const core::FieldRow& f);

class ItemGrid {
  public:
    ItemGrid() : rows_(kGridRows) {}

    // Rows count from 1.
    GridRow& row(int r) { return rows_.at(static_cast<std::size_t>(r - 1)); }
    const GridRow& row(int r) const { return rows_.at(static_cast<std::size_t>(r - 1)); }
    // The last row that holds any data; 0 when the grid is empty.
    int lastDataRow() const;
    // Rows 1 to the last data row.
    std::vector<GridRow> dataRows() const;
    // Fills the grid from row 1 with `rows` (the others emptied).
    void assign(const std::vector<GridRow>& rows);

    void clear();
    // Moves the rows from `r` down one place and empties row r. Refused
    // (false, nothing changed) when row 300 holds data.
    bool insertRow(int r);
    // Deletes rows first..last; the rows below move up, empty rows come in
    // at the end.
    void deleteRows(int first, int last);
    void swapRows(int a, int b);

  private:
    std::vector<GridRow> rows_;
};

// ---- repeat output names ------------------------------------------------

// The count of a repeat name read the way the grid reads it: the number
// after the last "*" rounded to a whole number (0 when none is readable).
int repeatCountValue(std::string_view outputName);
// The count of a counted repeat name "base*N": exactly one "*", followed by
// digits only, 1 to 32767. std::nullopt for anything else.
std::optional<int> strictRepeatCount(std::string_view outputName);
bool isRepeatName(std::string_view outputName);

// The common repeat count: the count of the first repeat name from row 1 to
// the last data row; `current` when there is none.
int commonRepeatCount(const ItemGrid& grid, int current);

// Gives every repeat name of the grid other than row `r`'s the count of row r
// (the text after its last "*" replaced), and returns that count.
int S_SetRepeatCount(ItemGrid& grid, int r);

// ---- leaving a cell -------------------------------------------------------

// What the leave-cell checks know of the page.
struct CellContext {
    bool bareRepeatNames = false;         // an existing table is the output
    std::vector<std::string> fieldNames;  // the field list of column 2
    int repeatCount = 0;                  // mintRepeatCount, updated here
};

// The checks when the operator leaves cell (col, r). They may change the
// grid (a cut text, repeat counts) and show messages through `ui` under
// `title`. True: the operator stays in the cell.
bool leaveCell(ItemGrid& grid, int r, int col, CellContext& ctx, Interaction& ui,
               const std::string& title);

// ---- name copy -------------------------------------------------------------

// Copies item names into empty output names, and into filled ones when the
// operator agrees. `confirm(question, preselect)` shows the four-way prompt
// and returns 0 replace, 1 keep, 2 replace all from now on, 3 keep all from
// now on. Reserved names ("#...") are never copied, "#SENT_DATE" is. True
// when any row was touched.
bool S_NameCopy(ItemGrid& grid, const std::function<int(const std::string&, int)>& confirm);

// ---- check before a save ------------------------------------------------------

struct SpreadRefusal {
    int row = 0;
    int col = 0;
};

// The grid check of a save. Shows its messages (and the question about a
// grid without output names) through `ui` under `title`. std::nullopt: the
// grid may be stored; otherwise the cell to put the operator in (row 0: the
// grid as a whole).
std::optional<SpreadRefusal> S_CheckSpread(const ItemGrid& grid, const ConditionValues& page,
                                           Interaction& ui, const std::string& title);

// ---- the stored rows ---------------------------------------------------------

// The number of output columns the repeat rows add beyond one per row.
std::int32_t F_RepeatColumns(const ItemGrid& grid);

struct FieldRowsPlan {
    std::vector<core::FieldRow> rows;
    // The first repeat row after the first run of repeat rows had ended
    // (refused for CSV and workbook outputs): its grid row, else 0. The rows
    // are numbered all the same.
    int scatteredRow = 0;
};

// The FIELD rows a save stores for the grid: one per row with an item name,
// in grid order, with its output position ORD. The repeat rows of a CSV or
// workbook output must stand together.
FieldRowsPlan buildFieldRows(const ItemGrid& grid, const ConditionValues& page);

}  // namespace orvx::format_editor
