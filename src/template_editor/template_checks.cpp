/*
 * Implements the editor's checks: value types, item boxes, each page's required values, the
 * attachment list and the address boxes. The number and date parsers walk a shared position index
 * that digits() moves past each run of digits, and they refuse any text they cannot read to its
 * end. checkItemBox first looks for a list entry that matches without regard to case, and only
 * then applies the rules of the source kind. patternCheck returns only the first failure in the
 * page's order, so the window can show that one message and focus that one field.
 */
#include "template_editor/template_checks.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "base/paths.h"
#include "base/text.h"
#include "core/column_names.h"
#include "platform/jcode/mime_text.h"

namespace orvx::template_editor {

namespace {

// Only ASCII 0 to 9, whatever the sign of the char.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads digits from `pos`; the count read.
std::size_t digits(std::string_view t, std::size_t& pos) {
    const std::size_t from = pos;
    while (pos < t.size() && isDigit(t[pos])) ++pos;
    return pos - from;
}

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `m` must be 1 to 12; isDateValue checks the month's range before it calls this.
    return m == 2 && leapYear(y) ? 29 : kDays[m - 1];
}

// A number of digits only, within [lo, hi].
bool readNumber(std::string_view t, std::size_t& pos, int lo, int hi, int& out) {
    const std::size_t from = pos;
    // More than four digits are refused, so atoi cannot overflow; leading zeros pass ("0012" gives
    // 12, "12345" is refused).
    if (digits(t, pos) == 0 || pos - from > 4) return false;
    out = std::atoi(std::string(t.substr(from, pos - from)).c_str());
    return out >= lo && out <= hi;
}

}  // namespace

std::optional<double> decimalNumber(std::string_view text) {
    const std::string t = trimBlanks(text);
    std::size_t pos = 0;
    if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) ++pos;
    // Digits on both sides of the point are counted together, so ".5" and "5." pass but a lone "."
    // gives 0 and is refused.
    std::size_t count = digits(t, pos);
    if (pos < t.size() && t[pos] == '.') {
        ++pos;
        count += digits(t, pos);
    }
    if (count == 0) return std::nullopt;
    // An exponent needs at least one digit: "1e" is refused, "1e+5" passes.
    if (pos < t.size() && (t[pos] == 'e' || t[pos] == 'E')) {
        ++pos;
        if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) ++pos;
        if (digits(t, pos) == 0) return std::nullopt;
    }
    // Any character left over refuses the text, so strtod only ever sees text it reads whole.
    if (pos != t.size()) return std::nullopt;
    const double d = std::strtod(t.c_str(), nullptr);
    // A text of a valid shape can still overflow, as "1e999" does; it is refused here.
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<std::int64_t> wholeNumber(std::string_view text) {
    const std::string t = trimBlanks(text);
    std::size_t pos = 0;
    if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) ++pos;
    // At most 18 characters, sign included, so strtoll cannot overflow the 64-bit range.
    if (digits(t, pos) == 0 || pos != t.size() || t.size() > 18) return std::nullopt;
    return std::strtoll(t.c_str(), nullptr, 10);
}

bool isDateValue(std::string_view text) {
    // The keywords are compared before trimming, so " #OVL_TODAY#" with a blank falls through and
    // is refused.
    if (text == "#OVL_TODAY#" || text == "#OVL_YESTERDAY#" || text == "#OVL_TOMORROW#") return true;
    const std::string t = trimBlanks(text);
    std::size_t pos = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!readNumber(t, pos, 1, 9999, y) || pos >= t.size()) return false;
    const char sep = t[pos];
    if (sep != '/' && sep != '-') return false;
    ++pos;
    // The second separator must match the first: "2024/1-5" is refused.
    if (!readNumber(t, pos, 1, 12, mo) || pos >= t.size() || t[pos] != sep) return false;
    ++pos;
    // The day is checked against its month: "2023/2/29" is refused, "2024/2/29" passes.
    if (!readNumber(t, pos, 1, 31, d) || d > daysInMonth(y, mo)) return false;
    if (pos == t.size()) return true;
    // One or more blanks must come between the date and the time.
    if (t[pos] != ' ') return false;
    while (pos < t.size() && t[pos] == ' ') ++pos;
    if (!readNumber(t, pos, 0, 23, h) || pos >= t.size() || t[pos] != ':') return false;
    ++pos;
    if (!readNumber(t, pos, 0, 59, mi)) return false;
    // Seconds are optional: "2024/1/5 9:30" passes.
    if (pos == t.size()) return true;
    if (t[pos] != ':') return false;
    ++pos;
    return readNumber(t, pos, 0, 59, s) && pos == t.size();
}

bool isYesNoValue(std::string_view text) {
    const std::string v = asciiLower(text);
    for (std::string_view w : {"yes", "true", "on", "1", "no", "false", "off", "0"})
        if (v == w) return true;
    return false;
}

std::optional<std::string> F_CheckDataType(std::string_view typeLabel, std::string_view value) {
    // Label 1 is number, 2 date, 3 yes/no; label 0 and any other label fall through and are
    // accepted.
    if (typeLabel == kTypeLabels[1]) {
        if (!decimalNumber(value)) return "数字型のフィールドには、数字を指定してください。";
    } else if (typeLabel == kTypeLabels[2]) {
        if (!isDateValue(value))
            return "日付型のフィールドには、日付と認識できる形式で入力してください。";
    } else if (typeLabel == kTypeLabels[3]) {
        if (!isYesNoValue(value))
            return "Yes/No型のフィールドには、Yes・True・On・1 または No・False・Off・0を"
                   "入力してください。";
    }
    return std::nullopt;
}

// ---- item boxes ------------------------------------------------------------

namespace {
bool columnLetters(std::string_view t) {
    // One to three letters; the cast keeps isalpha defined for bytes above 127.
    if (t.empty() || t.size() > 3) return false;
    for (char c : t)
        if (!std::isalpha(static_cast<unsigned char>(c))) return false;
    return true;
}
}  // namespace

ItemCheck checkItemBox(int kind, std::string_view text, const std::vector<std::string>& items) {
    ItemCheck r;
    // Starts accepted, with no entry selected and the typed text kept.
    r.text = std::string(text);
    if (text.empty()) return r;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The list's own spelling replaces the typed one.
        if (equalsNoCase(items[i], text)) {
            r.select = static_cast<int>(i);
            r.text = items[i];
            return r;
        }
    }
    const auto size = static_cast<std::int64_t>(items.size());
    switch (kind) {
        case kCsv:
            if (std::optional<double> n = decimalNumber(text)) {
                // Halves go to even: "2.5" rounds to 2 and selects entry 1, while "0.4" rounds to
                // 0 and is refused.
                const double rounded = roundHalfEven(*n);
                if (rounded > 0 && rounded <= static_cast<double>(size)) {
                    r.select = static_cast<int>(rounded) - 1;
                    r.text = items[r.select];
                    return r;
                }
            }
            break;
        case kSheet:
            // A number is tried before letters, so "12" is never read as a column name.
            if (std::optional<std::int64_t> n = wholeNumber(text)) {
                // A column number in range is kept as typed and selects nothing.
                if (*n > 0 && *n <= size) return r;
            } else if (columnLetters(text)) {
                // Kept upper-cased when accepted.
                r.text = asciiUpper(text);
                if (core::F_ColumnNo(r.text) <= size) return r;
            }
            break;
        default:
            break;
    }
    r.ok = false;
    // On refusal the typed text is restored, which undoes any upper-casing.
    r.text = std::string(text);
    return r;
}

// ---- the pattern page ------------------------------------------------------

PatternCheck patternCheck(const PatternValues& v) {
    // Builds a failing result; a default PatternCheck has field None, which means ok.
    auto fail = [](PatternField field, std::string message, int index = 0) {
        PatternCheck c;
        c.field = field;
        c.index = index;
        c.message = std::move(message);
        return c;
    };
    if (v.templateId.empty())
        return fail(PatternField::TemplateId, "テンプレートIDを入力または選択してください。");
    switch (v.kind) {
        case kTable:
            if (v.dataPath.empty())
                return fail(PatternField::DbPath, "ﾃﾞｰﾀﾍﾞｰｽ名を入力してください。");
            if (v.table.empty()) return fail(PatternField::Table, "ﾃｰﾌﾞﾙ名を選択してください。");
            break;
        case kCsv:
            if (v.dataPath.empty())
                return fail(PatternField::CsvPath, "CSVファイル名を入力してください。");
            break;
        case kSheet:
            if (v.dataPath.empty())
                return fail(PatternField::ExcelPath, "Excelﾌｧｲﾙ名を入力して下さい。");
            if (v.table.empty()) return fail(PatternField::Sheet, "ｼｰﾄ名を選択して下さい。");
            break;
        default:
            break;
    }
    if (v.to.text.empty())
        return fail(PatternField::ToItem, "あて先メールアドレスの項目名を入力してください。");
    for (int i = 0; i < 3; ++i) {
        const int type = v.extrType[i];
        // Type 0 (text) and out-of-range types need no check; the index `i` goes with the failure
        // so the right condition gets focus.
        if (type < 1 || type >= static_cast<int>(kTypeLabels.size())) continue;
        if (auto message = F_CheckDataType(kTypeLabels[type], v.extrData[i]))
            return fail(PatternField::ExtrData, *message, i);
    }
    const std::string_view sentLabel = sentTypeLabel(v.sentType);
    // No label, or the text label, accepts any sent value.
    if (!sentLabel.empty() && sentLabel != kTypeLabels[0])
        if (auto message = F_CheckDataType(sentLabel, v.sentValue))
            return fail(PatternField::SentValue, *message);
    return {};
}

// ---- the text page -----------------------------------------------------------

bool subjectGiven(std::string_view subject) { return !trimBlanks(subject).empty(); }

AttachList normaliseAttachList(std::string_view text) {
    AttachList r;
    r.text = trimBlanks(text);
    // An empty list stays empty and is accepted.
    if (r.text.empty()) return r;
    r.text = toSlashes(r.text);
    // The closing ";" makes the ";" count equal the entry count: "a;b" becomes "a;b;" with 2
    // entries, while ";;" counts 2 empty entries.
    if (r.text.back() != ';') r.text += ';';
    int count = 0;
    for (char c : r.text)
        if (c == ';') ++count;
    if (count > kMaxAttachFiles) {
        r.ok = false;
        r.message = "最大添付ﾌｧｲﾙ数は" + std::to_string(kMaxAttachFiles) + "です。";
    }
    return r;
}

std::optional<TextRange> S_SelectAttachName(std::u16string_view text, int caret) {
    const int size = static_cast<int>(text.size());
    if (size == 0 || caret < 0 || caret >= size) return std::nullopt;
    TextRange r;
    // For "a;bc;d" with caret 3, the ";" at index 1 gives start 2; the scan below finds the ";" at
    // 4, so length is 3 ("bc;"). Without a ";" after the start, length stays 0.
    for (int i = caret; i >= 1; --i) {
        if (text[i - 1] == u';') {
            r.start = i;
            break;
        }
    }
    for (int j = r.start; j < size; ++j) {
        if (text[j] == u';') {
            r.length = j + 1 - r.start;
            break;
        }
    }
    return r;
}

std::string attachInsertText(const std::vector<std::string>& paths) {
    std::string out;
    // No paths give "".
    for (const std::string& p : paths) out += p + ";";
    return out;
}

PickerStart attachPickerStart(std::string_view list) {
    PickerStart s;
    // A list that begins with a merge field gives no start, so the picker opens in the current
    // folder.
    if (list.empty() || list.substr(0, 2) == "<@") return s;
    // The text before the first ";", or the whole list when it has none.
    const std::string first(list.substr(0, list.find(';')));
    s.folder = F_GetFolderName(first);
    s.file = F_GetFileName(first);
    return s;
}

// ---- the options page --------------------------------------------------------

bool F_CheckMailAddress(std::string_view text) {
    // An empty box is accepted.
    if (text.empty()) return true;
    const std::size_t lt = text.find('<');
    if (lt != std::string_view::npos) {
        // A "<" with a ">" after it is accepted without further parsing.
        if (text.find('>', lt) != std::string_view::npos) return true;
    } else if (text.find('>') == std::string_view::npos) {
        return true;
    }
    // Any other text is accepted only when jcode::F_GetMailAddress returns something other than
    // the text itself.
    return jcode::F_GetMailAddress(text) != text;
}

std::string senderText(std::string_view simei, std::string_view address) {
    // A name such as Ann "A" is written 'Ann "A"' <address>.
    const char quote = simei.find('"') != std::string_view::npos ? '\'' : '"';
    std::string out;
    out += quote;
    out += simei;
    out += quote;
    out += " <";
    out += address;
    out += '>';
    return out;
}

}  // namespace orvx::template_editor
