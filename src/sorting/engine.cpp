// Run resets, separator codes and the same-line and block item parsers.
#include "sorting/engine.h"

#include <cmath>
#include <cstdio>

#include "base/text.h"
#include "base/utf8.h"

namespace orvx::sorting {

// Stored DB_OR_CSV codes: 1 table, 2 CSV file, 3 workbook; any other code gives Unknown.
OutputTarget outputTargetOf(std::int64_t code) {
    switch (code) {
        case 1:
            return OutputTarget::Table;
        case 2:
            return OutputTarget::CsvFile;
        case 3:
            return OutputTarget::Workbook;
        default:
            return OutputTarget::Unknown;
    }
}

FormatRecord formatRecordOf(const core::SiwakeRow& row) {
    FormatRecord f;
    f.strFmt_name = row.FMT_NAME;
    f.outputTarget = outputTargetOf(row.DB_OR_CSV);
    f.strDb_path = row.DB_PATH;
    f.strTbl_name = row.TBL_NAME;
    // OVERWRITE and CSV_TOUT count only as exactly 1, while CSV_APPEND counts as any non-zero
    // value, so a stored 2 turns on appending but not overwriting.
    f.bytOverWrite = row.OVERWRITE == 1;
    f.strCsv_path = row.CSV_PATH;
    f.bytCsv_tout = row.CSV_TOUT == 1;
    f.bytCsv_append = row.CSV_APPEND != 0;
    f.strSplit_char = row.SPLIT_CHAR;
    f.strKart_item = row.KART_ITEM;
    f.strCond_from = row.COND_FROM;
    f.strOpe_from = row.OPE_FROM;
    f.strCond_to = row.COND_TO;
    f.strOpe_to = row.OPE_TO;
    f.strCond_subject = row.COND_SUBJECT;
    f.strOpe_subject = row.OPE_SUBJECT;
    return f;
}
namespace {

// The three tables are aligned by style code minus 1, and each label is its prefix, the item-name
// word and its suffix: style 3 is "[" + 項目名 + "]".
constexpr std::string_view kMarkerLabels[7] = {
    "--- 項目名 ---",       "<項目名>",   "[項目名]", "(項目名)", "[[ 項目名 ]]",
    "------ 項目名 ------", "【項目名】",
};
constexpr std::string_view kMarkerPrefix[7] = {"--- ", "<", "[", "(", "[[ ", "------ ", "【"};
constexpr std::string_view kMarkerSuffix[7] = {" ---", ">", "]", ")", " ]]", " ------", "】"};

// Byte offset after the first n characters of s (the end of s when shorter).
std::size_t skipChars(std::string_view s, std::size_t n) {
    // Counts characters as UTF-8 code points, so a prefix such as "【" skips one character, not one
    // byte.
    std::size_t pos = 0;
    for (std::size_t i = 0; i < n && pos < s.size(); ++i) orvx::nextCodePoint(s, pos);
    return pos;
}

// Removes leading half-width and full-width blanks.
std::string trimLeftBlanks(std::string_view s) {
    static constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == ' ')
            ++i;
        else if (s.substr(i, 3) == kIdeographicSpace)
            i += 3;
        else
            break;
    }
    return std::string(s.substr(i));
}

}  // namespace

void setItem(ItemList& items, std::string_view name, std::string value) {
    const int i = orvx::F_FindInArray(items.names, name);
    if (i >= 0)
        items.values[i] = std::move(value);
    else
        items.add(std::string(name), std::move(value));
}

std::string generalNumber(double v) {
    // Also catches -0.0, which compares equal to 0, so "-0" is never written.
    if (v == 0) return "0";
    char buf[64];
    // Whole numbers below 1e15 print with no decimals (3.0 gives "3"); others use up to 15
    // significant digits (0.1 gives "0.1", 1e15 gives "1e+15").
    if (std::nearbyint(v) == v && std::fabs(v) < 1e15)
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else
        std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

std::vector<std::string> splitCrLf(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        // Always yields at least one element: empty text gives one empty line, and text ending in
        // kCrLf gives a final empty line.
        std::size_t p = text.find(kCrLf, start);
        if (p == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            return out;
        }
        out.emplace_back(text.substr(start, p - start));
        start = p + kCrLf.size();
    }
}

void S_FirstLine(std::string& value) {
    std::size_t p = value.find(kCrLf);
    if (p != std::string::npos) value.erase(p);
}

// ---- run resets ------------------------------------------------------------

bool SortingEngine::prepareRun(std::string crlfReplace) {
    // bytFreeLayout and bytSameLine are cleared before F_GetSplitMarker, which sets them for some
    // codes and leaves them as they are otherwise.
    bytFreeLayout = 0;
    bytNeedHeader = 1;
    lngSiwakeCount = 0;
    strCrlfReplace = std::move(crlfReplace);
    bytSameLine = 0;

    // The stored code is replaced by the separator it stands for, so later steps see the style-1
    // label instead of "1"; code 99 yields "Decode", which the return reports.
    fmt.strSplit_char = F_GetSplitMarker();
    const bool formData = fmt.strSplit_char == "Decode";

    strKartTemplate = fmt.strKart_item;
    // Cart mode is on only when the hook exists and accepts the cart template.
    bytKartMode = (hooks.parseKartItem && hooks.parseKartItem(*this)) ? 1 : 0;

    intRepeatMax = 0;
    bytAutoSetting = 0;
    bytSiwakeErr = 0;
    return formData;
}

void SortingEngine::startLayouts() {
    bytRakuten = 0;
    std::string prefix, suffix;
    // Called only for what S_GetMarkers sets and the init hooks it runs; the returned markers are
    // dropped.
    S_GetMarkers(prefix, suffix);
}

void SortingEngine::beforeMail(bool formData) {
    if (formData) fmt.strSplit_char = "=";
    // Counted in characters: the style-1 label "--- 項目名 ---" gives 11.
    intSepLen = static_cast<std::int16_t>(orvx::codePointCount(fmt.strSplit_char));
    bytSkip = 0;
    udtRepeat.clear();
    // Each mail takes the next workbook row, and afterSkippedMail gives it back.
    if (fmt.outputTarget == OutputTarget::Workbook) ++lngXlsRow;
}

void SortingEngine::afterSkippedMail() {
    --lngSiwakeCount;
    // The workbook row taken for the mail stays free for the next one.
    if (fmt.outputTarget == OutputTarget::Workbook) --lngXlsRow;
    bytSiwakeErr = 0;
}

void SortingEngine::endRun() {
    udtKartLines.clear();
    udtRepeat.clear();
}

// ---- separator codes -------------------------------------------------------

std::string SortingEngine::F_GetSplitMarker() {
    const std::string& code = fmt.strSplit_char;
    // A trailing C asks for same-line items for any code, even one not listed below; the 11C case
    // then turns it off again.
    if (!code.empty() && code.back() == 'C') bytSameLine = 1;
    bytYahoo = 0;
    bytMarkerStyle = 0;

    for (int k = 1; k <= 7; ++k) {
        const std::string digit = std::to_string(k);
        if (code == digit || code == digit + "C") {
            bytMarkerStyle = 1;
            return std::string(kMarkerLabels[k - 1]);
        }
    }
    if (code == "9") return "\t";
    // 999 gives no separator, which splitBody turns into one empty item; 12 keeps "12", so
    // splitBody sees a non-empty separator and takes the free-layout branch.
    if (code == "999") return "";
    if (code == "99") return "Decode";
    if (code == "10" || code == "10C") {
        bytMarkerStyle = 1;
        bytSameLine = 1;
        return "楽天注文";
    }
    if (code == "11" || code == "11C") {
        bytMarkerStyle = 1;
        bytSameLine = 0;
        return "ユニカート";
    }
    if (code == "12") {
        bytFreeLayout = 1;
        return "12";
    }
    if (code == "13" || code == "13C") {
        bytSameLine = 1;
        bytYahoo = 1;
        return "Yahoo注文";
    }
    // Any other code is used as the separator text itself.
    return code;
}

// ---- markers ---------------------------------------------------------------

void SortingEngine::S_GetMarkers(std::string& prefix, std::string& suffix) {
    const std::string& sep = fmt.strSplit_char;
    for (int k = 1; k <= 7; ++k) {
        const std::string digit = std::to_string(k);
        // Matches the digit, its C form or the label, since prepareRun has already swapped the
        // code for its label.
        if (sep == digit || sep == kMarkerLabels[k - 1] || sep == digit + "C") {
            prefix = kMarkerPrefix[k - 1];
            suffix = kMarkerSuffix[k - 1];
            // In block mode the suffix includes the line break, so it is found only at a line's
            // end; S_SplitBlocks searches each line with kCrLf added.
            if (bytSameLine == 0) suffix += kCrLf;
            return;
        }
    }
    // The cart styles use square brackets and run their init hook on every call: once from
    // startLayouts and again for each body split.
    if (sep == "10" || sep == "10C" || sep == "楽天注文") {
        prefix = "[";
        suffix = "]";
        bytSameLine = 1;
        if (hooks.rakutenInit) hooks.rakutenInit(*this);
        return;
    }
    // For any other separator, prefix and suffix are left as passed in.
    if (sep == "11" || sep == "11C" || sep == "ユニカート") {
        prefix = "[";
        suffix = "]";
        bytSameLine = 0;
        if (hooks.unikartInit) hooks.unikartInit(*this);
    }
}

// ---- same-line mode --------------------------------------------------------

void SortingEngine::S_SplitSameLine(const std::string& body, ItemList& items) {
    try {
        std::string prefix, separator;
        // Example, code 3C: prefix "[", separator "]"; the line "[名前]山田" starts the name after one
        // character, giving the name "名前" and the value "山田".
        if (bytMarkerStyle == 0) {
            separator = fmt.strSplit_char;
        } else {
            std::string suffix;
            S_GetMarkers(prefix, suffix);
            separator = suffix;
        }
        // intSepLen is reset to the separator actually used, which for marker styles is the
        // suffix.
        intSepLen = static_cast<std::int16_t>(orvx::codePointCount(separator));
        const std::size_t prefixChars = orvx::codePointCount(prefix);

        std::vector<std::string> lines = splitCrLf(body);
        bytKartFirst = 1;
        bool found = false;

        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Whether a line holds an item is judged before the cart hook may rewrite it; if the
            // rewrite drops the separator, the throw below marks the body as failed.
            const bool itemLine = lines[i].find(separator) != std::string::npos;
            if (bytKartMode == 1 && hooks.kartMatchLine) {
                if (hooks.kartMatchLine(*this, lines[i], items, lines, i)) continue;
            }
            const std::string& line = lines[i];
            if (itemLine) {
                // The name and value are cut from the line as the cart matcher
                // left it (its blank runs collapsed).
                const std::size_t pos = line.find(separator);
                if (pos == std::string::npos)
                    throw Error(kErrItemLineSeparator, "区切り文字が項目行に見つかりません。");
                std::string name;
                if (bytMarkerStyle == 1) {
                    const std::size_t start = skipChars(line, prefixChars);
                    if (pos < start)
                        throw Error(kErrItemNamePosition, "項目名の位置が正しくありません。");
                    name = orvx::trimBlanks(std::string_view(line).substr(start, pos - start));
                } else {
                    name = orvx::trimBlanks(std::string_view(line).substr(0, pos));
                }
                items.add(std::move(name),
                          orvx::trimBlanks(std::string_view(line).substr(pos + separator.size())));
                found = true;
            } else if (!items.empty()) {
                items.values.back() += std::string(kCrLf) + line;
            }
        }

        // A body with no item line is an error; the rakutenItems hook runs only on bodies that had
        // items.
        if (!found) {
            bytSiwakeErr = 1;
        } else if (bytRakuten == 1 && hooks.rakutenItems) {
            hooks.rakutenItems(*this, items);
        }
    } catch (...) {
        // Any failure while cutting leaves the lists as they are and reports
        // the body as one that could not be cut.
        bytSiwakeErr = 1;
    }
}

// ---- block mode ------------------------------------------------------------

void SortingEngine::S_SplitBlocks(const std::string& body, ItemList& items) {
    std::string prefix, suffix;
    S_GetMarkers(prefix, suffix);

    std::vector<std::string> lines = splitCrLf(body);
    bytKartFirst = 1;
    bool found = false;

    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string s = line + std::string(kCrLf);
        // A line starting with the prefix opens an item unless the isUnikartHeader hook claims it.
        const bool header =
            line.starts_with(prefix) && !(hooks.isUnikartHeader && hooks.isUnikartHeader(*this, s));
        if (header) {
            std::string name;
            if (bytUniKart == 0 || line.ends_with(suffix)) {
                // Example, style 1: s is "--- 住所 ---" plus kCrLf, the suffix is found right after
                // the name, and the name is cut between the prefix and the suffix.
                const std::size_t pos = s.find(suffix);
                // This Error is not caught here, so it leaves the function with the items partly
                // filled.
                if (pos == std::string::npos || pos < prefix.size())
                    throw Error(kErrMarkerNotClosed,
                                "項目名の行「" + line + "」に終わりの記号がありません。");
                name = s.substr(prefix.size(), pos - prefix.size());
            } else {
                // With bytUniKart set, a line that does not end with the suffix is taken whole as
                // the item name.
                name = line;
            }
            items.add(std::move(name), "");
            found = true;
        } else if (bytKartMode == 1 && hooks.kartMatchLine) {
            std::string copy = line;
            // Lines the cart matcher does not take are appended unchanged, line break included.
            if (!hooks.kartMatchLine(*this, copy, items, lines, i) && !items.empty())
                items.values.back() += s;
        } else if (!items.empty()) {
            // Other lines lose their leading blanks but keep their line break, so each value ends
            // with kCrLf.
            items.values.back() += trimLeftBlanks(s);
        }
    }

    if (!found) {
        bytSiwakeErr = 1;
    } else if (bytUniKart == 1) {
        if (hooks.unikartItems) hooks.unikartItems(*this, items);
        // bytUniKart is cleared once its items are handled, so the next body starts without it.
        bytUniKart = 0;
    }
}

// ---- the writers' choice of parser ----------------------------------------

void SortingEngine::splitBody(const std::string& body, ItemList& items,
                              std::vector<FreeField>& fields) {
    // The order chooses the parser: Yahoo first, then marker styles (same-line or block), then a
    // plain separator (free layout or same-line); only the free-layout hook fills fields.
    if (bytYahoo == 1) {
        if (hooks.yahooParse) hooks.yahooParse(*this, body, items);
    } else if (bytMarkerStyle == 1) {
        if (bytSameLine == 1)
            S_SplitSameLine(body, items);
        else
            S_SplitBlocks(body, items);
    } else if (!fmt.strSplit_char.empty()) {
        if (bytFreeLayout == 1) {
            if (hooks.freeLayout) hooks.freeLayout(*this, body, fields);
        } else {
            S_SplitSameLine(body, items);
        }
    } else {
        // With no separator, the body yields one item with an empty name and value.
        items.add("", "");
    }
}

}  // namespace orvx::sorting
