#pragma once
// The checks of the template editor's pages: the type of a condition or
// sent-mark value, the item boxes by source kind, the address boxes, the
// required check of each page and the attachment list. Each check returns
// what the window shows (a message) and where the operator is sent (a
// field); the windows only show and focus.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "template_editor/template_values.h"

namespace orvx::template_editor {

// ---- value types ---------------------------------------------------------

// The whole text (blanks around it allowed) as a decimal number: an optional
// sign, digits with an optional decimal point, an optional exponent. The
// sorting conditions and the merge build read such a text as that number.
std::optional<double> decimalNumber(std::string_view text);
// The whole text as a whole number (optional sign and digits only).
std::optional<std::int64_t> wholeNumber(std::string_view text);
// True for one of the date keywords "#OVL_TODAY#", "#OVL_YESTERDAY#",
// "#OVL_TOMORROW#" (exact case) or a calendar date written year, month, day
// with "/" or "-" (the same separator twice), optionally followed by a time
// "H:M" or "H:M:S": the forms the conditions and the sent mark read as dates.
bool isDateValue(std::string_view text);
// True for "yes", "true", "on", "1", "no", "false", "off", "0" in any case.
bool isYesNoValue(std::string_view text);

// F_CheckDataType: the message of the type named by the label when the value
// is not of that type; std::nullopt when it is (text, and any other label,
// accept everything).
std::optional<std::string> F_CheckDataType(std::string_view typeLabel, std::string_view value);

// ---- item boxes ------------------------------------------------------------

// What leaving an item box decides about its typed text.
struct ItemCheck {
    bool ok = true;
    int select = -1;   // the entry to select, -1 none
    std::string text;  // the text the box keeps
};
// The check of a typed item by source kind, after the box's own list entry
// was not matched exactly. An empty text is accepted; an entry equal to the
// text without regard to case is selected. Otherwise: CSV: a number n with
// 0 < n <= the list size (a fraction rounded, halves to even) selects entry
// n - 1; sheet: column letters (A-Z in either case, shown upper-cased) or a
// whole number, accepted when the column is within the list and kept typed;
// table: refused (an item of a table must be one of its fields).
ItemCheck checkItemBox(int kind, std::string_view text, const std::vector<std::string>& items);

inline constexpr std::string_view kToItemMessage = "あて先メールアドレスの項目名が誤ってます。";
inline constexpr std::string_view kExtrItemMessage = "抽出条件項目名が誤ってます。";
inline constexpr std::string_view kSentItemMessage = "送信済み設定項目名が誤ってます。";

// ---- the pattern page ------------------------------------------------------

enum class PatternField {
    None,
    TemplateId,
    DbPath,
    Table,
    CsvPath,
    ExcelPath,
    Sheet,
    ToItem,
    ExtrData,  // with the condition's index 0 to 2
    SentValue,
};

struct PatternCheck {
    PatternField field = PatternField::None;
    int index = 0;
    std::string message;
    bool ok() const { return field == PatternField::None; }
};

// S_HissuCheck of the pattern page: the first missing or mistyped value.
PatternCheck patternCheck(const PatternValues& v);

// ---- the text page -----------------------------------------------------------

inline constexpr std::string_view kSubjectMessage = "件名を入力してください。";
// True when the subject holds more than blanks.
bool subjectGiven(std::string_view subject);

// The most entries of an attachment list.
inline constexpr int kMaxAttachFiles = 10;

// The attachment list as leaving its box leaves it: trimmed, "\" written
// "/", closed by ";". `ok` false (with the count message) when it holds more
// than kMaxAttachFiles entries; an empty entry counts like any other.
struct AttachList {
    std::string text;
    bool ok = true;
    std::string message;
};
AttachList normaliseAttachList(std::string_view text);

// The entry of the list around a caret (0 before the first character, in
// UTF-16 units, as the text box counts): it starts after the nearest ";" left of the caret and,
// when a
// ";" follows, ends with that ";". Nothing for an empty list or a caret at
// the end. `length` 0: only the caret moves to `start`.
struct TextRange {
    int start = 0;
    int length = 0;
    bool operator==(const TextRange&) const = default;
};
std::optional<TextRange> S_SelectAttachName(std::u16string_view text, int caret);

// The text the attachment picker inserts for the chosen files: each path
// followed by ";".
std::string attachInsertText(const std::vector<std::string>& paths);
// The folder and file name the picker starts from: those of the list's first
// entry, unless the list is empty or begins with a merge field.
struct PickerStart {
    std::string folder;  // "" the current folder
    std::string file;
};
PickerStart attachPickerStart(std::string_view list);

// ---- the options page --------------------------------------------------------

inline constexpr std::string_view kAccountMessage = "接続ｱｶｳﾝﾄ名を選択して下さい。";
inline constexpr std::string_view kAddressMessage = "メールアドレスと認識できません。";
// F_CheckMailAddress on a trimmed text: refused exactly when it holds a "<"
// without a ">" at or after the first "<", or holds a ">" but no "<" and no
// "(". Names, placeholders and bare addresses pass.
bool F_CheckMailAddress(std::string_view text);

// The sender an account gives, as the merge build writes it into From:
// the name in double quotes (single quotes when it holds a double quote),
// " <", the address, ">".
std::string senderText(std::string_view simei, std::string_view address);

}  // namespace orvx::template_editor
