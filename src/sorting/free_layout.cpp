// Free layout: sections, the field list and the label search.
#include "sorting/free_layout.h"

#include <algorithm>

#include "base/text.h"
#include "base/utf8.h"
#include "sorting/field_rows.h"
#include "sorting/kart_item.h"

namespace orvx::sorting {

using namespace detail;

namespace {

// A repeat column row: its values come only from goods lines.
bool isRepeatRow(const SortingEngine& engine, const std::string& db) {
    if (engine.fmt.outputTarget == OutputTarget::Table) return db.ends_with("*");
    if (engine.fmt.outputTarget == OutputTarget::CsvFile ||
        engine.fmt.outputTarget == OutputTarget::Workbook) {
        const std::size_t star = db.find('*');
        if (star == std::string::npos) return false;
        // The text after the first "*" must be a number.
        const std::string rest = orvx::trimBlanks(std::string_view(db).substr(star + 1));
        std::size_t i = 0;
        if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) ++i;
        bool digits = false, point = false;
        for (; i < rest.size(); ++i) {
            if (rest[i] >= '0' && rest[i] <= '9')
                digits = true;
            else if (rest[i] == '.' && !point)
                point = true;
            else
                return false;
        }
        return digits;
    }
    return false;
}

// A composite row: "{" ... "}+{" ... "}".
bool isCompositeRow(const std::string& name) {
    return name.starts_with("{") && name.ends_with("}") && name.find("}+{") != std::string::npos;
}

// A piece of a composite name without its first and last character (the
// braces of a well-formed piece).
std::string partName(const std::string& piece) {
    if (orvx::codePointCount(piece) < 2)
        throw Error(kErrCompositeItem, "合成項目「" + piece + "」の形式が正しくありません。");
    std::size_t first = 0;
    orvx::nextCodePoint(piece, first);
    std::size_t last = piece.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(piece[last]) & 0xC0) == 0x80) --last;
    return piece.substr(first, last - first);
}

// Does the section of `field` allow a label on line `i`? The nearest
// section heading above (empty lines and other lines passed over) decides.
bool sectionPasses(const SortingEngine& engine, const FreeField& field,
                   const std::vector<std::string>& lines, std::size_t i) {
    if (field.SECTION == kNoSection) return true;
    for (std::size_t j = i; j-- > 0;) {
        const std::string& line = lines[j];
        if (line.empty()) continue;
        const auto& names = engine.strSections;
        const std::size_t count =
            std::min<std::size_t>(names.size(), static_cast<std::size_t>(engine.intSectionCount));
        for (std::size_t s = 0; s < count; ++s)
            if (names[s] == line) return line == field.SECTION;
    }
    return true;
}

}  // namespace

void S_GetSections(SortingEngine& engine) {
    // The grouped query: one name per distinct SECTION (Null first, then in
    // the column's sort order), compared as the data store compares it.
    std::vector<std::optional<std::string>> values;
    for (const auto& r : engine.fieldRows) {
        bool seen = false;
        for (const auto& v : values) {
            if (!v.has_value() || !r.SECTION.has_value()) {
                seen = !v.has_value() && !r.SECTION.has_value();
            } else {
                seen = engine.fieldSectionNoCase ? orvx::equalsNoCase(*v, *r.SECTION)
                                                 : *v == *r.SECTION;
            }
            if (seen) break;
        }
        if (!seen) values.push_back(r.SECTION);
    }
    if (values.empty()) {
        engine.intSectionCount = 0;
        return;
    }
    std::stable_sort(values.begin(), values.end(), [&](const auto& a, const auto& b) {
        if (!a.has_value() || !b.has_value()) return !a.has_value() && b.has_value();
        if (engine.fieldSectionNoCase) return orvx::asciiLower(*a) < orvx::asciiLower(*b);
        return *a < *b;
    });
    engine.strSections.clear();
    for (const auto& v : values) engine.strSections.push_back(v.value_or(""));
    engine.intSectionCount = static_cast<std::int16_t>(engine.strSections.size());
}

bool F_GetFreeFields(SortingEngine& engine, std::vector<FreeField>& fields) {
    std::vector<const FieldRow*> rows;
    for (const auto& r : engine.fieldRows) rows.push_back(&r);
    if (rows.empty()) {
        fields.assign(1, FreeField{});
        return false;
    }
    // ORDER BY ORD: Null first, then by number; the store's order otherwise.
    std::stable_sort(rows.begin(), rows.end(), [](const FieldRow* a, const FieldRow* b) {
        if (!a->ORD || !b->ORD) return !a->ORD && b->ORD;
        return numberOf(a->ORD) < numberOf(b->ORD);
    });

    fields.clear();
    for (const FieldRow* r : rows) {
        const std::string name = r->ITEM_NAME.value_or("");
        const std::string db = r->DB_ITEM_NAME.value_or("");
        if (isRepeatRow(engine, db)) continue;
        FreeField f;
        f.DB_ITEM_NAME = db;
        f.ITEM_TYPE = toByte(numberOf(r->ITEM_TYPE));
        f.MULTILINE = toByte(numberOf(r->MULTILINE));
        f.ORD = toLong(numberOf(r->ORD));
        f.SECTION = r->SECTION.value_or("");
        if (isCompositeRow(name)) {
            // One record per part, without an output column of its own.
            f.DB_ITEM_NAME.clear();
            std::size_t start = 0;
            for (;;) {
                const std::size_t plus = name.find('+', start);
                FreeField part = f;
                part.ITEM_NAME = partName(name.substr(
                    start, plus == std::string::npos ? std::string::npos : plus - start));
                fields.push_back(std::move(part));
                if (plus == std::string::npos) break;
                start = plus + 1;
            }
        } else {
            f.ITEM_NAME = name;
            fields.push_back(std::move(f));
        }
    }
    return true;
}

void S_SplitFree(SortingEngine& engine, std::string& body, std::vector<FreeField>& fields) {
    try {
        std::vector<std::string> lines = splitCrLf(body);
        // Section headings are compared with the lines as the body has them,
        // before the cart matcher collapses their blanks.
        const std::vector<std::string> original = lines;
        engine.bytKartFirst = 1;
        ItemList cart;
        bool found = false;
        int last = -1;

        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (engine.bytKartMode == 1 &&
                F_KartMatchLine(engine, lines[i], cart, lines, i, engine.bytAutoSetting)) {
                found = true;
                continue;
            }
            const std::string line = orvx::trimBlanks(lines[i]);
            int taken = -1;
            for (std::size_t k = 0; k < fields.size(); ++k) {
                FreeField& f = fields[k];
                if (f.Matched) continue;
                if (!line.starts_with(f.ITEM_NAME)) continue;
                if (!sectionPasses(engine, f, original, i)) continue;
                f.Value = orvx::trimBlanks(std::string_view(line).substr(f.ITEM_NAME.size()));
                f.Matched = 1;
                taken = static_cast<int>(k);
                break;
            }
            if (taken >= 0) {
                last = taken;
                found = true;
            } else if (last >= 0) {
                fields[last].Value += std::string(kCrLf) + line;
            }
        }

        for (std::size_t c = 0; c < cart.size(); ++c) {
            FreeField f;
            f.ITEM_NAME = cart.names[c];
            f.DB_ITEM_NAME = cart.names[c];
            engine.F_GetFieldDef(f.DB_ITEM_NAME, f.ITEM_TYPE, f.MULTILINE, f.ORD, kNoSection);
            f.SECTION = std::string(kNoSection);
            f.Value = cart.values[c];
            fields.push_back(std::move(f));
        }
        if (!found) engine.bytSiwakeErr = 1;
    } catch (...) {
        engine.bytSiwakeErr = 1;
    }
}

}  // namespace orvx::sorting
