// The item grid's rows, checks and stored rows.
#include "format_editor/item_grid.h"

#include <algorithm>

#include "base/text.h"
#include "core/schema.h"

namespace orvx::format_editor {

namespace {

// SECTION as stored: "#NOTHING#" for a blank cell or one of half-width
// spaces only, otherwise the text as typed.
std::string storedSection(const std::string& section) {
    // Only half-width spaces count as blank, so "  " is stored as kNothing while a cell holding
    // any other character is stored unchanged; gridRowOf maps kNothing back to an empty cell.
    if (section.find_first_not_of(' ') == std::string::npos) return std::string(kNothing);
    return section;
}

bool hasStar(std::string_view s) { return s.find('*') != std::string_view::npos; }

// The name with the text after its last "*" replaced by `count`.
std::string withCount(std::string_view name, int count) {
    const std::size_t star = name.rfind('*');
    // Callers pass only names that hold a "*"; for example "tel*5" with count 3 becomes "tel*3".
    return std::string(name.substr(0, star + 1)) + std::to_string(count);
}

}  // namespace

bool GridRow::hasData() const {
    // A row counts as data even when only its type is chosen or only its multi-line box is
    // checked.
    return !itemName.empty() || !outputName.empty() || type >= 0 || multiLine || !section.empty();
}

GridRow gridRowOf(const core::FieldRow& f) {
    GridRow g;
    g.itemName = f.ITEM_NAME;
    g.outputName = f.DB_ITEM_NAME;
    // ITEM_TYPE 1 and 2 become grid types 0 and 1; any other stored value leaves the type unchosen
    // (-1), which a save later refuses.
    g.type = (f.ITEM_TYPE == 1 || f.ITEM_TYPE == 2) ? static_cast<int>(f.ITEM_TYPE) - 1 : -1;
    g.multiLine = f.MULTILINE != 0;
    g.section = f.SECTION == kNothing ? std::string() : f.SECTION;
    return g;
}

// ---- rows -----------------------------------------------------------------

int ItemGrid::lastDataRow() const {
    // Scans up from row 300, so empty rows lying between data rows stay inside the range that the
    // callers walk.
    for (int r = kGridRows; r >= 1; --r)
        if (row(r).hasData()) return r;
    return 0;
}

std::vector<GridRow> ItemGrid::dataRows() const {
    // Empty rows in the middle are kept, so row numbers stay the same when the result is given
    // back to assign.
    return {rows_.begin(), rows_.begin() + lastDataRow()};
}

void ItemGrid::assign(const std::vector<GridRow>& rows) {
    // Clearing first empties every row that `rows` does not reach; rows beyond 300 are dropped.
    clear();
    const std::size_t n = std::min<std::size_t>(rows.size(), rows_.size());
    std::copy(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(n), rows_.begin());
}

void ItemGrid::clear() { std::fill(rows_.begin(), rows_.end(), GridRow{}); }

bool ItemGrid::insertRow(int r) {
    // Refusing when row 300 holds data keeps the push from losing a row; r may be 300, which only
    // empties row 300.
    if (r < 1 || r > kGridRows || row(kGridRows).hasData()) return false;
    // Dropping the last row, known to be empty, keeps the grid at exactly 300 rows after the
    // insert.
    rows_.pop_back();
    rows_.insert(rows_.begin() + (r - 1), GridRow{});
    return true;
}

void ItemGrid::deleteRows(int first, int last) {
    first = std::max(first, 1);
    last = std::min(last, kGridRows);
    if (first > last) return;
    rows_.erase(rows_.begin() + (first - 1), rows_.begin() + last);
    // Refills the end with empty rows; for example, deleting rows 2..4 moves row 5 up to row 2 and
    // adds three empty rows at 298..300.
    rows_.resize(kGridRows);
}

// row() uses at(), so a row number outside 1..300 throws std::out_of_range instead of swapping.
void ItemGrid::swapRows(int a, int b) { std::swap(row(a), row(b)); }

// ---- repeat names -----------------------------------------------------------

int repeatCountValue(std::string_view outputName) {
    const std::size_t star = outputName.rfind('*');
    if (star == std::string_view::npos) return 0;
    // Reads the text after the last "*" loosely, so "tel*2.5" rounds half-even to 2; text that
    // gives no number yields 0.
    const double n = orvx::roundHalfEven(orvx::val(outputName.substr(star + 1)));
    // Clamped to the 16-bit range before the cast.
    return static_cast<int>(std::clamp(n, -32768.0, 32767.0));
}

std::optional<int> strictRepeatCount(std::string_view outputName) {
    const std::size_t star = outputName.find('*');
    if (star == std::string_view::npos || outputName.find('*', star + 1) != std::string_view::npos)
        return std::nullopt;
    const std::string_view digits = outputName.substr(star + 1);
    // At most five digits keeps n at 99999 or below, so the sum cannot overflow an int before the
    // range check.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    // Rejects "tel*0", "tel*00000" and "tel*40000"; "tel*007" gives 7.
    if (n < 1 || n > 32767) return std::nullopt;
    return n;
}

bool isRepeatName(std::string_view outputName) { return hasStar(outputName); }

int commonRepeatCount(const ItemGrid& grid, int current) {
    const int last = grid.lastDataRow();
    for (int r = 1; r <= last; ++r)
        if (hasStar(grid.row(r).outputName)) return repeatCountValue(grid.row(r).outputName);
    return current;
}

int S_SetRepeatCount(ItemGrid& grid, int r) {
    // The count of row r is read loosely, so "tel*3.6" sets the others to 4.
    const int count = repeatCountValue(grid.row(r).outputName);
    const int last = grid.lastDataRow();
    for (int i = 1; i <= last; ++i) {
        std::string& name = grid.row(i).outputName;
        // Only the text after each name's last "*" changes; "fax*5" becomes "fax*3" for count 3.
        if (i != r && hasStar(name)) name = withCount(name, count);
    }
    return count;
}

// ---- leaving a cell ---------------------------------------------------------

bool leaveCell(ItemGrid& grid, int r, int col, CellContext& ctx, Interaction& ui,
               const std::string& title) {
    GridRow& row = grid.row(r);
    if (col == kColItem) {
        // The item name is cut to 255 bytes, but false is returned, so the operator still leaves
        // the cell.
        if (F_LenB(row.itemName) > 255) {
            ui.notify("項目名称は255バイトまでです。", title, Icon::Information);
            row.itemName = F_LeftB(row.itemName, 255);
        }
        return false;
    }
    if (col != kColOutput) return false;

    std::string& text = row.outputName;
    if (ctx.bareRepeatNames) {
        // An existing table: a field of the list, or "name*" when the table
        // has the field name1.
        auto listed = [&](std::string_view name) {
            return std::any_of(ctx.fieldNames.begin(), ctx.fieldNames.end(),
                               [&](const std::string& f) { return orvx::equalsNoCase(f, name); });
        };
        // Under bare repeat names no length limit applies; an empty cell or a listed field name
        // passes at once.
        if (text.empty() || listed(text)) return false;
        // "tel*" passes only when the list holds "tel1"; plain "tel" must itself be listed. The
        // list match ignores case.
        if (!text.ends_with('*') || !listed(text.substr(0, text.size() - 1) + "1")) {
            ui.notify("出力項目名が誤ってます。", title, Icon::Information);
            return true;
        }
        return false;
    }

    // The text is cut to 64 bytes before the repeat check, so a count cut short is checked as it
    // now reads.
    if (F_LenB(text) > 64) {
        ui.notify("出力項目名は64バイトまでです。", title, Icon::Information);
        text = F_LeftB(text, 64);
    }
    if (!hasStar(text)) return false;
    const std::optional<int> n = strictRepeatCount(text);
    if (!n) {
        ui.notify("'*'の後に、出力する最大数を入力して下さい。", title, Icon::Information);
        return true;
    }
    // The count the other repeat rows share.
    int common = 0;
    const int last = grid.lastDataRow();
    // Takes the first other repeat row whose count is not 0; if none is found, common stays 0 and
    // the new count is accepted.
    for (int i = 1; i <= last && common == 0; ++i)
        if (i != r && hasStar(grid.row(i).outputName))
            common = repeatCountValue(grid.row(i).outputName);
    if (common < 1 || *n == common) {
        ctx.repeatCount = *n;
        return false;
    }
    // Yes rewrites every other repeat row to this row's count, for example others "a*5" and this
    // row "b*3" all become "*3".
    if (ui.ask("出力する最大数が他と異なっています。\r\n他を変更しますか？", title, Buttons::YesNo,
               kYes, Icon::Question) == kYes) {
        ctx.repeatCount = S_SetRepeatCount(grid, r);
        return false;
    }
    // No keeps the others and rewrites this row to their count ("b*3" becomes "b*5"), and the
    // operator stays in the cell to see it.
    ctx.repeatCount = common;
    text = withCount(text, common);
    return true;
}

// ---- name copy ----------------------------------------------------------------

bool S_NameCopy(ItemGrid& grid, const std::function<int(const std::string&, int)>& confirm) {
    // Mode 1 is only the preselection of the first question; after the operator picks 2 or 3, no
    // later row asks again.
    int mode = 1;
    bool changed = false;
    const int last = grid.lastDataRow();
    for (int r = 1; r <= last; ++r) {
        GridRow& row = grid.row(r);
        bool replace = row.outputName.empty();
        if (!replace) {
            if (mode == 0 || mode == 1)
                mode = confirm("既に「" + row.outputName + "」が入力されています。\r\n「" +
                                   row.itemName + "」に置き換えますか？",
                               mode);
            replace = mode == 0 || mode == 2;
        }
        // Reserved item names override every answer, so "#X" is never copied even in replace-all
        // mode.
        if (row.itemName.starts_with('#') && row.itemName != "#SENT_DATE") replace = false;
        if (replace) {
            row.outputName = row.itemName;
            changed = true;
        }
    }
    return changed;
}

// ---- check before a save --------------------------------------------------------

std::optional<SpreadRefusal> S_CheckSpread(const ItemGrid& grid, const ConditionValues& page,
                                           Interaction& ui, const std::string& title) {
    // Each check below returns at its first refusal, so only one message is shown per save
    // attempt, and the checks keep this order.
    auto refuse = [&](const char* message, int r, int col) {
        ui.notify(message, title, Icon::Information);
        return SpreadRefusal{r, col};
    };
    const int last = grid.lastDataRow();
    bool anyOutput = false;
    for (int r = 1; r <= last; ++r) {
        const GridRow& row = grid.row(r);
        if (row.itemName.empty() && !row.outputName.empty())
            return refuse("項目名称を入力してください。", r, kColItem);
        // A row with both names filled but no type chosen is refused at the type column.
        if (!row.itemName.empty() && !row.outputName.empty() && row.type < 0)
            return refuse("タイプを選択してください。", r, kColType);
        if (!row.outputName.empty()) anyOutput = true;
    }
    // Each cell within what its stored column holds, so the save cannot
    // fail on a value too long without saying where it is.
    for (int r = 1; r <= last; ++r) {
        const GridRow& row = grid.row(r);
        if (row.itemName.empty()) continue;
        std::string storedOutput = row.outputName;
        if (page.newDatabase() && hasStar(storedOutput))
            storedOutput.erase(storedOutput.rfind('*') + 1);
        const struct {
            const std::string& text;
            std::string_view column;
            int col;
        } cells[] = {{row.itemName, "ITEM_NAME", kColItem},
                     {storedOutput, "DB_ITEM_NAME", kColOutput},
                     {row.section, "SECTION", kColSection}};
        for (const auto& c : cells) {
            const int limit = core::textByteLimit(core::FieldRow::kTable, c.column);
            // A limit of 0 or less means no byte limit is known for that column, so the cell is
            // not checked.
            if (limit <= 0 || orvx::F_LenB(c.text) <= limit) continue;
            // kGridHeaders counts from 0 while the columns count from 1, hence col - 1.
            const std::string message =
                std::to_string(r) + "行目の「" + std::string(kGridHeaders[c.col - 1]) +
                "」が長すぎます。" + std::to_string(limit) + "バイト以内で入力してください。";
            return refuse(message.c_str(), r, c.col);
        }
    }
    for (int i = 1; i <= last; ++i) {
        const GridRow& a = grid.row(i);
        if (a.itemName.empty()) continue;
        for (int j = i + 1; j <= last; ++j) {
            const GridRow& b = grid.row(j);
            // A blank section and one of spaces only compare equal, because both are stored as
            // kNothing; the refusal points at the later row.
            if (a.itemName == b.itemName && storedSection(a.section) == storedSection(b.section))
                return refuse("重複行があります。", j, kColSection);
        }
    }
    // A new database adds its own auto-numbered "ID" column, so an output name equal to "ID" in
    // any case is refused.
    if (page.newDatabase()) {
        for (int r = 1; r <= last; ++r)
            if (orvx::equalsNoCase(grid.row(r).outputName, "ID"))
                return refuse("データベースを新規作成するときは「ID」項目は登録できません。", r,
                              kColOutput);
    }
    if (!page.bareRepeatNames()) {
        // One count, a whole number of at least 1, for every repeat row.
        std::optional<int> common;
        for (int r = 1; r <= last; ++r) {
            const std::string& name = grid.row(r).outputName;
            if (!hasStar(name)) continue;
            const std::optional<int> n = strictRepeatCount(name);
            if (!n) return refuse("'*'の後に、出力する最大数を入力して下さい。", r, kColOutput);
            // Every counted repeat row must carry the same count; for example "a*3" and then "b*4"
            // refuses row b.
            if (common && *common != *n)
                return refuse("出力する最大数が他と異なっています。", r, kColOutput);
            common = n;
        }
    }
    // Answering No gives a refusal with row 0, meaning the grid as a whole.
    if (!anyOutput && ui.ask("出力項目が1つも設定されていませんが、登録しますか？", title,
                             Buttons::YesNo, kYes, Icon::Question) != kYes)
        return SpreadRefusal{};
    return std::nullopt;
}

// ---- stored rows ------------------------------------------------------------------

std::int32_t F_RepeatColumns(const ItemGrid& grid) {
    const int last = grid.lastDataRow();
    std::int32_t rows = 0;
    for (int r = 1; r <= last; ++r)
        if (hasStar(grid.row(r).outputName)) ++rows;
    const int n = commonRepeatCount(grid, 0);
    // Each repeat row stands for n columns, one of which is already counted for the row itself;
    // for example, 3 repeat rows with count 5 add (5-1)*3 = 12.
    return n > 0 ? (n - 1) * rows : 0;
}

FieldRowsPlan buildFieldRows(const ItemGrid& grid, const ConditionValues& page) {
    FieldRowsPlan plan;
    std::int32_t ord = 0;
    int state = 0;  // 0 before the repeat rows, 1 inside them, 2 after them
    const int last = grid.lastDataRow();
    for (int r = 1; r <= last; ++r) {
        const GridRow& row = grid.row(r);
        // Rows without an item name get no FIELD row and take no ORD.
        if (row.itemName.empty()) continue;
        ++ord;
        core::FieldRow f;
        f.FMT_NAME = page.fmtName;
        f.ITEM_NAME = row.itemName;
        f.DB_ITEM_NAME = row.outputName;
        if (page.newDatabase() && hasStar(f.DB_ITEM_NAME))
            f.DB_ITEM_NAME.erase(f.DB_ITEM_NAME.rfind('*') + 1);
        // An unchosen type (-1) is stored as ITEM_TYPE 0.
        f.ITEM_TYPE = row.type + 1;
        f.MULTILINE = row.multiLine ? 1 : 0;
        f.SECTION = storedSection(row.section);
        if (hasStar(row.outputName)) {
            // Only the first repeat row found after the run has ended is recorded; rows are still
            // built, and a kTable output never records one.
            if (state == 2 && page.kind != kTable && plan.scatteredRow == 0) plan.scatteredRow = r;
            if (state == 0) state = 1;
        } else if (state == 1) {
            // The first plain row after the run skips the columns the repeats fill: for A, tel*3,
            // fax*3, B the ORDs are 1, 2, 3 and 4+4 = 8, after the 7 columns A, tel1..tel3,
            // fax1..fax3.
            ord += F_RepeatColumns(grid);
            state = 2;
        }
        f.ORD = ord;
        plan.rows.push_back(std::move(f));
    }
    return plan;
}

}  // namespace orvx::format_editor
