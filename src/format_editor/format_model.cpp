// The condition page's values and rules.
#include "format_editor/format_model.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "base/text.h"

namespace orvx::format_editor {

namespace {

// The special-list codes that select the special mode: 1 to 7, 10, 11 and 13.
bool isSpecialCode(int n) { return (n >= 1 && n <= 7) || n == 10 || n == 11 || n == 13; }
// Codes 9, 99 and 999 act as modes of their own rather than as the special mode.
bool isOwnModeCode(int n) { return n == kModeTab || n == kModeDecode || n == kModeNone; }

// The mode an entry of the special list gives.
int modeOfEntry(int code) { return isOwnModeCode(code) ? code : kModeSpecial; }

// The text without leading and trailing half-width spaces.
std::string trimSpaces(std::string_view text) {
    // Only half-width spaces are removed, so a text of spaces alone becomes empty while tabs are
    // kept.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::string_view specialLabel(int code) {
    // A linear scan in list order; the first entry with the code wins.
    for (const auto& e : kSpecialEntries)
        if (e.code == code) return e.label;
    return {};
}

int splitCharNumber(std::string_view stored) {
    // Halves round to even: "2.5" gives 2 and "3.5" gives 4.
    const double n = orvx::roundHalfEven(orvx::val(stored));
    // Values outside ±1e9 are clamped to ±1000000000. A value that fails both comparisons, such as
    // NaN, becomes −1000000000.
    if (!(n > -1e9 && n < 1e9)) return n > 0 ? 1000000000 : -1000000000;
    return static_cast<int>(n);
}

std::string encodeSplitChar(const SplitSetting& s) {
    // Literal mode stores its text as typed. The free, tab, decode and none modes store their own
    // mode number.
    switch (s.index) {
        case kModeLiteral:
            return s.literal;
        case kModeFree:
        case kModeTab:
        case kModeDecode:
        case kModeNone:
            return std::to_string(s.index);
        default:
            break;
    }
    // In special mode the chosen entry decides: own-mode codes are stored bare.
    if (isOwnModeCode(s.code)) return std::to_string(s.code);
    // Code 0, or any code that is not on the list, cannot be stored.
    if (!isSpecialCode(s.code))
        throw Error(kErrNoSpecialEntry, "区切り文字の特殊な種類が選択されていません。");
    // The box 改行あり unticked adds "C": code 2 gives "2C", ticked gives "2".
    return std::to_string(s.code) + (s.crlf ? "" : "C");
}

SplitSetting decodeSplitChar(std::string_view stored) {
    SplitSetting s;
    // "2C" gives index 1, code 2, crlf false. "9" gives index 9, code 9. "12" gives the free
    // layout. "0", "=" and "8" stay literal text.
    const int n = splitCharNumber(stored);
    if (n == kModeFree) {
        s.index = kModeFree;
    } else if (isSpecialCode(n) || isOwnModeCode(n)) {
        s.index = modeOfEntry(n);
        s.code = n;
        s.crlf = !stored.ends_with('C');
    } else {
        // 0, and numbers that name no entry: the sorting run reads the text
        // itself as the separator.
        s.literal = std::string(stored);
    }
    return s;
}

bool ConditionValues::tableListed() const {
    return std::any_of(tableList.begin(), tableList.end(),
                       [&](const std::string& t) { return orvx::equalsNoCase(t, tblName); });
}

ConditionValues newFormatDefaults() {
    ConditionValues v;
    // A new format starts in literal mode with "=" as its separator.
    v.split.literal = "=";
    return v;
}

void S_OutputKind(ConditionValues& v, int kind, bool byUser) {
    v.kind = kind;
    auto clearTable = [&] {
        v.dbPath.clear();
        v.tableList.clear();
        v.tblName.clear();
        v.overwrite = false;
    };
    auto clearCsv = [&] {
        v.csvPath.clear();
        v.csvTout = v.csvAppend = false;
    };
    auto clearWorkbook = [&] {
        v.excelPath.clear();
        v.sheetList.clear();
        v.sheetName.clear();
        v.excelTout = v.excelAppend = false;
    };
    switch (kind) {
        case kTable:
            clearCsv();
            clearWorkbook();
            break;
        case kCsv:
            clearTable();
            clearWorkbook();
            break;
        case kWorkbook:
            clearTable();
            clearCsv();
            break;
        // An unknown kind is still recorded, but nothing is cleared and the separator is left as
        // it is.
        default:
            return;
    }
    // With byUser false, only the other kinds' controls are emptied.
    if (!byUser) return;
    // A new output kind always starts from the literal separator.
    S_SplitMode(v, kModeLiteral);
    // S_SplitMode keeps the literal text, so an existing separator survives; only an empty box
    // gets "=".
    if (v.split.literal.empty()) v.split.literal = "=";
    if (kind == kCsv) v.csvTout = v.csvAppend = true;
    if (kind == kWorkbook) v.excelTout = v.excelAppend = true;
}

void S_SplitMode(ConditionValues& v, int index) {
    SplitSetting& s = v.split;
    // Every mode switch ticks 改行あり again.
    s.crlf = true;
    if (index == kModeSpecial) {
        s.literal.clear();
        // Code 0 picks the list's first entry, code 1, so the special mode always has an entry.
        if (s.code == 0) s.code = kSpecialEntries[0].code;
        s.index = modeOfEntry(s.code);
        return;
    }
    // Any index other than special or free becomes literal; passing 9 directly gives 0. The
    // literal text is kept for literal mode and cleared for free.
    s.index = index == kModeFree ? kModeFree : kModeLiteral;
    s.code = 0;
    if (s.index == kModeFree) s.literal.clear();
}

void S_SpecialEntry(ConditionValues& v, int code) {
    // The literal text is left as it is here.
    v.split.code = code;
    v.split.index = modeOfEntry(code);
}

void S_ConditionChanged(ConditionValues& v, int i) {
    // A condition of spaces alone counts as empty. A non-empty condition keeps the operator it
    // already has.
    if (trimSpaces(v.cond[i]).empty())
        v.ope[i].clear();
    else if (v.ope[i].empty())
        v.ope[i] = kOperators[0].code;
}

HissuResult S_HissuCheck(const ConditionValues& v) {
    auto fail = [](std::string message, HissuFocus focus) {
        return HissuResult{false, std::move(message), focus};
    };
    if (v.fmtName.empty())
        return fail("フォーマット名を入力または選択してください。", HissuFocus::FmtName);
    if (v.kind == kTable && v.dbPath.empty())
        return fail("ﾃﾞｰﾀﾍﾞｰｽ名を入力してください。", HissuFocus::DbPath);
    // With "新規作成" ticked, a table name not on the list passes, because the table is still to be
    // created.
    if (v.kind == kTable && !v.createMdb && !v.tableListed())
        return fail("ﾃｰﾌﾞﾙ名を選択してください。", HissuFocus::TblName);
    if (v.kind == kCsv && v.csvPath.empty())
        return fail("CSVﾌｧｲﾙ名を入力してください。", HissuFocus::CsvPath);
    if (v.kind == kWorkbook && v.excelPath.empty())
        return fail("Excelﾌｧｲﾙ名を入力してください。", HissuFocus::ExcelPath);
    if (v.kind == kWorkbook && v.sheetName.empty())
        return fail("ｼｰﾄ名を選択または入力して下さい。", HissuFocus::SheetName);
    if (v.split.index == kModeLiteral) {
        if (v.split.literal.empty())
            return fail("区切り文字を入力してください。", HissuFocus::SplitChar);
        // A separator that reads as a number would be read back as a code
        // (or as the free layout) and lose its meaning.
        if (splitCharNumber(v.split.literal) != 0)
            return fail("数字で始まる区切り文字は使用できません。", HissuFocus::SplitChar);
    }
    return {};
}

std::string F_KartItem(std::string_view text) {
    while (text.ends_with("\r\n")) text.remove_suffix(2);
    return std::string(text);
}

void S_Update(const ConditionValues& v, core::SiwakeRow& row) {
    row.FMT_NAME = v.fmtName;
    row.ENABLED = v.enabled ? 1 : 0;
    // A CSV output also writes the table fields, which S_OutputKind emptied when the kind was
    // chosen. A workbook reuses the DB_PATH, TBL_NAME, CSV_TOUT and CSV_APPEND columns. With kind
    // 0 these columns keep their old values.
    if (v.kind == kTable || v.kind == kCsv) {
        row.DB_OR_CSV = v.kind;
        row.DB_PATH = v.dbPath;
        row.TBL_NAME = v.tblName;
        row.CSV_TOUT = v.csvTout ? 1 : 0;
        row.CSV_APPEND = v.csvAppend ? 1 : 0;
    } else if (v.kind == kWorkbook) {
        row.DB_OR_CSV = kWorkbook;
        row.DB_PATH = v.excelPath;
        row.TBL_NAME = v.sheetName;
        row.CSV_TOUT = v.excelTout ? 1 : 0;
        row.CSV_APPEND = v.excelAppend ? 1 : 0;
    }
    row.OVERWRITE = v.overwrite ? 1 : 0;
    // CSV_PATH is written whatever the kind.
    row.CSV_PATH = v.csvPath;
    // Throws 33001 for a special mode without an entry; the columns set above have then already
    // changed in `row`.
    row.SPLIT_CHAR = encodeSplitChar(v.split);
    row.KART_ITEM = F_KartItem(v.kartItem);
    row.COND_FROM = v.cond[0];
    row.OPE_FROM = v.ope[0];
    row.COND_TO = v.cond[1];
    row.OPE_TO = v.ope[1];
    row.COND_SUBJECT = v.cond[2];
    row.OPE_SUBJECT = v.ope[2];
}

}  // namespace orvx::format_editor
