#pragma once
// The merge template as the editor's three pages hold it: the values of their
// controls, the defaults of a new template, and the mapping between those
// values and the SENDTMPL row in both directions. The windows keep the values
// in their controls and hand them here, so every rule of the mapping is
// tested without windows.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/rows.h"

namespace orvx::template_editor {

// Captions of the three pages and the title of the editor's own questions.
inline constexpr std::string_view kPaternCaption = "差込ﾃﾝﾌﾟﾚｰﾄ作成(ﾊﾟﾀｰﾝ設定)";
inline constexpr std::string_view kTemplateCaption = "差込ﾃﾝﾌﾟﾚｰﾄ作成(件名・本文設定)";
inline constexpr std::string_view kOptionCaption = "差込ﾃﾝﾌﾟﾚｰﾄ作成(ｵﾌﾟｼｮﾝ設定)";
inline constexpr std::string_view kEditorTitle = "差込テンプレート作成";

// Source kinds (DB_OR_CSV and the option buttons optOutput 1 to 3).
enum SourceKind : int { kNoSource = 0, kTable = 1, kCsv = 2, kSheet = 3 };

// The longest template ID, in code page 932 bytes.
inline constexpr int kTemplateIdBytes = 20;

// The condition types, in list order (list position + 1 is EXTR_TYPE).
// Table sources offer all four, CSV and spreadsheet sources the first two.
inline constexpr std::array<std::string_view, 4> kTypeLabels = {"文字型", "数字型", "日付型",
                                                                "Yes/No型"};
int typeCount(int kind);

// The sent-mark types in list order with their item data (item data + 1 is
// SENT_TYPE: 1 text, 2 number, 3 yes/no, 4 date).
struct SentTypeEntry {
    std::string_view label;
    int itemData;
};
inline constexpr std::array<SentTypeEntry, 4> kSentTypes{{
    {"文字型", 0},
    {"数字型", 1},
    {"日付型", 3},
    {"Yes/No型", 2},
}};
// The label of an item data; "" when none has it.
std::string_view sentTypeLabel(int itemData);

// The condition operators in list order ("同じ" "=" ... "以下" "[").
inline constexpr std::array<std::string_view, 6> kOperatorLabels = {"同じ",     "でない", "含む",
                                                                    "含まない", "以上",   "以下"};

// One item box (recipient, condition item, sent field): the chosen entry of
// the item list, or a typed text.
struct ItemChoice {
    int index = -1;    // the selected entry, -1 none
    std::string text;  // the box's text

    bool operator==(const ItemChoice&) const = default;
};

// What the pattern page shows.
struct PatternValues {
    std::string templateId;  // cboTemplate_id
    bool enabled = true;     // chkEnabled
    int kind = kTable;       // the selected optOutput (kNoSource: none)

    // The path box of the selected kind and the table or sheet chosen.
    std::string dataPath;
    std::string table;  // cboSend_table (table), cboSheet_name (sheet)
    bool tout = false;  // chkCsv_tout (CSV), chkExcel_tout (sheet)
    bool excelAuto = false;
    std::string startRow, endRow;

    // The item list of the source (field names or column titles/letters).
    std::vector<std::string> items;

    ItemChoice to;
    bool toDistinct = false;
    std::array<ItemChoice, 3> extrItem;
    std::array<std::string, 3> extrOpe;       // operator labels, "" none
    std::array<std::string, 3> extrData;      // comparison values
    std::array<int, 3> extrType{-1, -1, -1};  // list positions, -1 none
    ItemChoice sentFld;
    int sentType = -1;  // item data of the chosen sent type, -1 none
    std::string sentValue;

    bool operator==(const PatternValues&) const = default;
};

// What the text page shows.
struct TextValues {
    std::string subject;
    std::string body;  // line breaks CR LF
    std::string attachFile;
    bool htmlMail = false;

    bool operator==(const TextValues&) const = default;
};

// The body to store after an edit: the text page's box turns every line
// break (CR LF, a lone LF or a lone CR) into one of its own and gives CR LF
// back. Lines the operator left as they were, wherever they stand, keep the
// line ends they were stored with; the edited and added lines end with CR
// LF. `stored` is the body as last stored; `edited` holds CR LF line breaks
// only.
std::string keepStoredLineEnds(std::string_view stored, std::string_view edited);

// What the options page shows.
struct OptionValues {
    std::string accountId;  // the chosen sending account, "" none
    std::string cc, bcc, reply;
    bool notSent = false;

    bool operator==(const OptionValues&) const = default;
};

struct TemplateValues {
    PatternValues pattern;
    TextValues text;
    OptionValues option;

    bool operator==(const TemplateValues&) const = default;
};

// The pages of a new template: enabled, a table source, "_main" as the
// sending account, everything else empty. The template ID stays empty.
TemplateValues newTemplateValues();

// ---- save: the pages into the row ------------------------------------------

// The item column stored for a CSV source: the position of the chosen entry,
// "0" when none.
std::string csvItemColumn(const ItemChoice& item);
// The item column stored for a spreadsheet source: the position of the
// chosen entry; for a typed text the whole number it is, or the column
// number of its column letters ("C" 3); "0" for an empty box and for any
// other text.
std::string sheetItemColumn(const ItemChoice& item);

// Writes the pages into `row` (the stored row, or a new one): every column
// except TEMPLATE_ID (set by the caller for a new row) and BCC_OPTION, which
// the editor neither shows nor writes. Without a selected source kind the
// source columns keep their values.
void applyValues(const TemplateValues& values, core::SendTmplRow& row);

// ---- load: the row into the pages ------------------------------------------

// The source kind a row loads as: DB_OR_CSV 2 CSV, 3 sheet, anything else a
// table.
int loadedKind(const core::SendTmplRow& row);
// The entry of an item list that a stored CSV or sheet item column selects:
// its whole number minus 1; -1 (nothing selected) for an empty column, a
// text that is no whole number, 0, or a column beyond the list.
int itemIndexFromColumn(std::string_view stored, std::size_t listSize);
// The condition type entry a stored EXTR_TYPE selects: the value minus 1
// when that is a position of the kind's list, else -1.
int typeIndexFromColumn(std::int64_t stored, int kind);
// The sent-type item data a stored SENT_TYPE selects (the value minus 1),
// -1 when no entry has it.
int sentTypeFromColumn(std::int64_t stored);

}  // namespace orvx::template_editor
