#pragma once
// The check of a format on one pasted body, before it is saved: the sorting
// engine runs on a fresh state with the condition page's unsaved settings and
// the item grid's rows (numbered as a save would store them), and the result
// shows which value each output column would receive. Nothing is written: no
// output, no mail mark, no transaction.
#include <string>
#include <vector>

#include "format_editor/format_model.h"
#include "format_editor/item_grid.h"

namespace orvx::format_editor {

struct ValidationLine {
    std::string name;   // output column name
    std::string value;  // as it would be written
};

enum class ValidationOutcome {
    Listed,       // the lines (possibly none) are the result
    NoSeparator,  // the body gave no item: "区切り文字が見つかりません。"
    Failed,       // the check failed part way: "仕訳できません。"; the lines so far stay
};

struct ValidationResult {
    ValidationOutcome outcome = ValidationOutcome::Listed;
    std::vector<ValidationLine> lines;
};

// Runs the check. A database-table output lists its items in extraction
// order (one line per item with an output column, twice for an item met
// twice); a CSV or workbook output lists its columns in output order with
// the grid's items that the body lacked and the repeat columns completed or
// cut to the common count. Numbers are shown as written to a database table
// (half-width digits only); line breaks of text values as TAB outside the
// free layout.
ValidationResult validateFormat(const ConditionValues& page, const ItemGrid& grid,
                                const std::string& body);

}  // namespace orvx::format_editor
