// Reserved, fixed and composite items: items that no body line carries.
#include <cstdio>
#include <cstdlib>

#include "base/text.h"
#include "base/utf8.h"
#include "platform/db/database.h"
#include "platform/jcode/jcode.h"
#include "platform/jcode/mime_text.h"
#include "sorting/field_rows.h"

namespace orvx::sorting {

using namespace detail;

namespace {

// The stored date "YYYY-MM-DD HH:MM:SS" as "yyyy/mm/dd hh:nn:ss".
std::string formatMailDate(std::string_view stored) {
    std::string t = orvx::trimBlanks(stored);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    int n = std::sscanf(t.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    if (n != 3 && n != 6) n = std::sscanf(t.c_str(), "%d/%d/%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    if (n != 3 && n != 6) return t;
    if (n == 3) h = mi = s = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return buf;
}

// A display name, or the empty text when the field holds only an address.
std::string nameOnly(std::string_view field) {
    std::string name = jcode::F_GetDisplayName(field);
    return name == jcode::F_GetMailAddress(field) ? std::string() : name;
}

// A free-layout record carrying the attributes of its FIELD row.
FreeField recordOf(const FieldRow& row, std::string name, std::string value) {
    FreeField f;
    f.ITEM_NAME = std::move(name);
    f.DB_ITEM_NAME = row.DB_ITEM_NAME.value_or("");
    f.ITEM_TYPE = toByte(numberOf(row.ITEM_TYPE));
    f.MULTILINE = toByte(numberOf(row.MULTILINE));
    f.ORD = toLong(numberOf(row.ORD));
    f.SECTION = row.SECTION.value_or("");
    f.Value = std::move(value);
    return f;
}

// A fixed item: longer than two characters and beginning with "##".
bool isFixedItemName(std::string_view name) {
    return name.starts_with("##") && orvx::codePointCount(name) > 2;
}

// A composite item: begins with "{", ends with "}" and holds a "+" between.
bool isCompositeName(const std::optional<std::string>& name) {
    if (!name || name->size() < 3) return false;
    const std::string& n = *name;
    return n.front() == '{' && n.back() == '}' && n.find('+', 1) < n.size() - 1;
}

// A piece of a composite name without its first and last character.
std::string innerOf(std::string_view piece) {
    if (orvx::codePointCount(piece) < 2)
        throw Error(kErrCompositeItem,
                    "合成項目「" + std::string(piece) + "」の形式が正しくありません。");
    std::size_t pos = 0;
    orvx::nextCodePoint(piece, pos);
    std::size_t lastStart = piece.size() - 1;
    while (lastStart > 0 && (static_cast<unsigned char>(piece[lastStart]) & 0xC0) == 0x80)
        --lastStart;
    return std::string(piece.substr(pos, lastStart - pos));
}

// The number a value's leading characters form: after blanks, a sign (a
// triangle "▲" or "△" is a minus) and a yen sign, digits with thousands separators and one decimal point, read
// from the narrowed text ("１，２８０円" is 1280); whatever follows is not
// read, so "500円（2個口）" is 500. A value not beginning with a number is 0.
double leadingNumberOf(std::string_view value) {
    const std::string t = jcode::narrow(value);
    std::size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\r' || t[i] == '\n')) ++i;
    std::string number;
    auto sign = [&] {
        if (!number.empty() || i >= t.size()) return;
        if (const std::size_t minus = orvx::minusSignAt(std::string_view(t).substr(i))) {
            number += '-';
            i += minus;
        } else if (t[i] == '+') {
            number += t[i++];
        }
    };
    sign();
    if (t.compare(i, 1, "\\") == 0) {
        i += 1;
    } else if (t.compare(i, 2, "\u00A5") == 0) {
        i += 2;
    }
    sign();
    bool digits = false;
    auto isDigit = [&](std::size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };
    for (; i < t.size(); ++i) {
        if (isDigit(i)) {
            number += t[i];
            digits = true;
        } else if (t[i] == ',' && digits && isDigit(i + 1)) {
            continue;
        } else {
            break;
        }
    }
    if (i < t.size() && t[i] == '.' && isDigit(i + 1)) {
        number += t[i++];
        while (isDigit(i)) number += t[i++];
        digits = true;
    }
    return digits ? std::strtod(number.c_str(), nullptr) : 0.0;
}

void removeCrLf(std::string& text) {
    for (std::size_t p; (p = text.find(kCrLf)) != std::string::npos;) text.erase(p, kCrLf.size());
}

// The record a composite part names in the free-layout field list:
// the first record of that name, from index 0 up, whichever section's record
// took a body line. A reserved or fixed item ("#" name), which no body line
// gives, is the record appended after the labels: the last of that name.
int findFreePart(const std::vector<FreeField>& fields, std::string_view part) {
    if (!part.starts_with("#")) return orvx::F_FindInList(fields, part, &FreeField::ITEM_NAME);
    for (std::size_t i = fields.size(); i-- > 0;)
        if (fields[i].ITEM_NAME == part) return static_cast<int>(i);
    return -1;
}

}  // namespace

// ---- reserved and fixed items ---------------------------------------------

void SortingEngine::S_AddReservedItems(const core::MailDataRow& mail, ItemList& items,
                                       std::vector<FreeField>& fields) {
    const bool freeLayout = bytFreeLayout != 0;
    std::vector<const FieldRow*> rows;
    for (const auto& r : fieldRows)
        if (columnIs(r.SECTION, kNoSection, fieldSectionNoCase) && r.ITEM_NAME &&
            r.ITEM_NAME->starts_with("#"))
            rows.push_back(&r);
    if (rows.empty()) return;

    // One slot per row; a row that gives no item leaves its slot empty.
    const std::size_t base = freeLayout ? fields.size() : items.size();
    if (freeLayout) {
        fields.resize(base + rows.size());
    } else {
        items.names.resize(base + rows.size());
        items.values.resize(base + rows.size());
    }
    std::size_t counter = 0;
    auto fill = [&](const FieldRow& row, std::string name, std::string value) {
        const std::size_t slot = base + counter++;
        if (freeLayout) {
            fields[slot] = recordOf(row, std::move(name), std::move(value));
        } else {
            items.names[slot] = std::move(name);
            items.values[slot] = std::move(value);
        }
    };

    struct Word {
        std::string_view name;
        std::string_view alias;  // the second name of the same item
        std::string value;
    };
    const Word words[] = {
        {"#MESSAGE_ID", {}, mail.MESS_ID},
        {"#RECV_DATE", "#SENT_DATE", formatMailDate(mail.RECV_DATE)},
        {"#FROM_ADDRESS", {}, jcode::F_GetMailAddress(mail.FROM_NAME)},
        {"#FROM_NAME", {}, nameOnly(mail.FROM_NAME)},
        {"#TO_ADDRESS", {}, jcode::F_GetMailAddress(mail.TO_NAME)},
        {"#TO_NAME", {}, nameOnly(mail.TO_NAME)},
        {"#SUBJECT", {}, mail.SUBJECT},
        {"#BODY", {}, mail.BODY},
    };
    for (const auto& word : words) {
        for (const FieldRow* row : rows) {
            const std::string& name = *row->ITEM_NAME;
            if (name == word.name || (!word.alias.empty() && name == word.alias)) {
                fill(*row, name, word.value);
                break;
            }
        }
    }

    // Fixed items, every row in the data store's order.
    for (const FieldRow* row : rows)
        if (isFixedItemName(*row->ITEM_NAME)) fill(*row, *row->ITEM_NAME, *row->ITEM_NAME);
}

// ---- composite items -------------------------------------------------------

void SortingEngine::S_AddCompositeItems(ItemList& items, std::vector<FreeField>& fields) {
    const bool freeLayout = bytFreeLayout != 0;
    for (const auto& row : fieldRows) {
        if (!isCompositeName(row.ITEM_NAME)) continue;
        const std::string whole = *row.ITEM_NAME;
        const bool numeric = numberOf(row.ITEM_TYPE) == 2;

        std::string text;
        double sum = 0;
        bool summed = false;
        auto addText = [&](std::string_view value) {
            if (numeric) {
                sum += leadingNumberOf(value);
                summed = true;
            } else {
                text += value;
            }
        };
        // Literal parts: a quoted text ('\n' is a line break) or the rule
        // "-\n" that removes the line breaks gathered so far.
        auto literal = [&](const std::string& part) {
            if (part == "-\\n") {
                if (!numeric) removeCrLf(text);
                return true;
            }
            if (part.size() >= 1 && part.front() == '\'' && part.back() == '\'') {
                const std::string inner = innerOf(part);
                if (numeric)
                    addText(inner);
                else
                    text += inner == "\\n" ? std::string(kCrLf) : inner;
                return true;
            }
            return false;
        };

        std::size_t start = 0;
        for (;;) {
            const std::size_t plus = whole.find('+', start);
            const std::string part = innerOf(std::string_view(whole).substr(
                start, plus == std::string::npos ? std::string::npos : plus - start));
            if (freeLayout) {
                if (!literal(part)) {
                    const int found = findFreePart(fields, part);
                    if (found >= 0) addText(fields[found].Value);
                }
            } else {
                const int found = orvx::F_FindInArray(items.names, part);
                if (found >= 0)
                    addText(items.values[found]);
                else
                    literal(part);
            }
            if (plus == std::string::npos) break;
            start = plus + 1;
        }

        std::string result = numeric ? (summed ? generalNumber(sum) : std::string()) : text;
        if (freeLayout)
            fields.push_back(recordOf(row, whole, std::move(result)));
        else
            items.add(whole, std::move(result));
    }
}

}  // namespace orvx::sorting
