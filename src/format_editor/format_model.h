#pragma once
// The sorting format as the editor's condition page holds it: the values of
// its controls, the separator code SPLIT_CHAR in both directions, the
// defaults of a new format, the output-kind switch, the separator-mode
// switch, the required-field check, and the mapping onto the SIWAKE row.
// The windows keep these values in their controls and hand them here; every
// rule of the page lives in this file, so it is tested without windows.
//
// Error numbers of the format editor (33001-33099):
//   33001 a special separator without a chosen entry cannot be stored
//   33002 a stored DB_OR_CSV outside 1 to 3
//   33003-33009 the new output database (output_database.h)
//   33010-33019 saving and deleting (format_store.h)
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/rows.h"

namespace orvx::format_editor {

enum ErrorNumber : int {
    kErrNoSpecialEntry = 33001,
    kErrOutputKind = 33002,
};

// Titles of the editor's windows.
inline constexpr std::string_view kSiwakeCaption = "仕訳設定(条件)";
inline constexpr std::string_view kFieldCaption = "仕訳設定(項目)";
inline constexpr std::string_view kEditorTitle = "仕訳設定";

// Output kinds (DB_OR_CSV and the option buttons optOutput 1 to 3).
enum OutputKind : int { kTable = 1, kCsv = 2, kWorkbook = 3 };

// Separator modes, as mintSplit_index numbers them: 0 literal text, 1 an
// entry of the special list, 9 / 99 / 999 the special entries "タブ",
// "デコード" and "なし", 12 free layout.
inline constexpr int kModeLiteral = 0;
inline constexpr int kModeSpecial = 1;
inline constexpr int kModeTab = 9;
inline constexpr int kModeDecode = 99;
inline constexpr int kModeNone = 999;
inline constexpr int kModeFree = 12;

// One entry of the special separator list, in list order.
struct SpecialEntry {
    std::string_view label;
    int code;
};
inline constexpr std::array<SpecialEntry, 13> kSpecialEntries{{
    {"--- 項目名 ---", 1},
    {"<項目名>", 2},
    {"[項目名]", 3},
    {"(項目名)", 4},
    {"[[ 項目名 ]]", 5},
    {"------ 項目名 ------", 6},
    {"【項目名】", 7},
    {"タブ", 9},
    {"なし", 999},
    {"デコード", 99},
    {"楽天注文", 10},
    {"Yahoo注文", 13},
    {"ユニカート", 11},
}};
// The label of a special code; "" when no entry has it.
std::string_view specialLabel(int code);

// The condition operators the page offers, label and stored code.
struct OperatorEntry {
    std::string_view label;
    std::string_view code;
};
inline constexpr std::array<OperatorEntry, 4> kOperators{{
    {"同じ", "="},
    {"でない", "!"},
    {"含む", "*"},
    {"含まない", "^"},
}};

// The separator controls: the mode, the literal text box, the chosen entry
// of the special list and the box "改行あり".
struct SplitSetting {
    int index = kModeLiteral;  // mintSplit_index
    std::string literal;       // txtSplit_char
    int code = 0;              // code of the chosen special entry; 0: none
    bool crlf = true;          // chkCrlf

    bool operator==(const SplitSetting&) const = default;
};

// The number a stored SPLIT_CHAR stands for: its leading number rounded to a
// whole number (0 when it does not begin with one): "2C" 2, "=" 0.
int splitCharNumber(std::string_view stored);

// SPLIT_CHAR of the separator controls. The TAB, decode and none entries
// are stored as their bare code, never with "C". Throws 33001 for a special
// mode without a chosen entry.
std::string encodeSplitChar(const SplitSetting& s);

// The separator controls for a stored SPLIT_CHAR. A code of the special list
// selects its entry ("C" at the end unticks 改行あり); 9, 99 and 999 keep
// their own mode; 12 is the free layout; any other text, numbers that
// are no code included, is a literal separator.
SplitSetting decodeSplitChar(std::string_view stored);

// What the condition page shows.
struct ConditionValues {
    std::string fmtName;  // cboFmt_name
    bool enabled = true;  // chkEnabled
    int kind = kTable;    // the selected optOutput (0 none)

    // Database table.
    std::string dbPath;
    std::vector<std::string> tableList;  // the list of cboTbl_name
    std::string tblName;                 // its text
    bool createMdb = false;              // "新規作成"
    bool overwrite = false;

    // CSV file.
    std::string csvPath;
    bool csvTout = false;
    bool csvAppend = false;

    // Workbook.
    std::string excelPath;
    std::vector<std::string> sheetList;
    std::string sheetName;
    bool excelTout = false;
    bool excelAppend = false;

    SplitSetting split;
    std::string kartItem;  // txtKart_item

    // Conditions on FROM, TO and SUBJECT: text and operator code ("" none).
    std::array<std::string, 3> cond;
    std::array<std::string, 3> ope;

    // True when the table name is an entry of the table list (letter case
    // ignored).
    bool tableListed() const;
    // A new database is to be created for the output: "新規作成" counts only
    // while the database table is the chosen kind.
    bool newDatabase() const { return kind == kTable && createMdb; }
    // Repeat output names are written "name*" (an existing table, whose
    // fields name1, name2, ... exist) rather than "name*N".
    bool bareRepeatNames() const { return kind == kTable && !createMdb; }

    bool operator==(const ConditionValues&) const = default;
};

// The defaults of a new format (S_ClearField); the name is left to the caller.
ConditionValues newFormatDefaults();

// The output-kind switch. The two other kinds' controls are emptied. Done
// by the operator (`byUser`), it also returns the separator to literal text
// ("=" in an empty box) and sets the chosen kind's defaults.
void S_OutputKind(ConditionValues& v, int kind, bool byUser);

// The separator-mode options: literal text, special or free layout.
// The special mode chooses its first entry when none is chosen.
void S_SplitMode(ConditionValues& v, int index);
// An entry of the special list was chosen.
void S_SpecialEntry(ConditionValues& v, int code);

// A condition text changed: an empty text loses its operator, a text without
// one gets "同じ".
void S_ConditionChanged(ConditionValues& v, int i);

// The control the required-field check sends the operator to.
enum class HissuFocus { None, FmtName, DbPath, TblName, CsvPath, ExcelPath, SheetName, SplitChar };
struct HissuResult {
    bool ok = true;
    std::string message;
    HissuFocus focus = HissuFocus::None;
};
// The required-field check; the first missing value fails.
HissuResult S_HissuCheck(const ConditionValues& v);

// The cart-line template without its trailing CR LF pairs.
std::string F_KartItem(std::string_view text);

// Writes the page into a SIWAKE row (columns the page does not hold keep
// their values).
void S_Update(const ConditionValues& v, core::SiwakeRow& row);

}  // namespace orvx::format_editor
