// The check of a format on a pasted body.
#include "format_editor/validation.h"

#include <cstdlib>

#include "base/utf8.h"
#include "core/schema.h"
#include "format_editor/auto_setup.h"
#include "platform/jcode/mime_text.h"
#include "sorting/file_writer.h"
#include "sorting/layouts.h"

namespace orvx::format_editor {

namespace {

// The grid's rows as the engine reads a format's stored items.
void giveItems(sorting::SortingEngine& engine, const std::vector<core::FieldRow>& rows) {
    // Each grid row becomes the engine's row; type, multi-line flag and order are turned into
    // decimal text.
    for (const core::FieldRow& f : rows)
        engine.fieldRows.push_back(
            sorting::FieldRow{f.FMT_NAME, f.ITEM_NAME, f.DB_ITEM_NAME, std::to_string(f.ITEM_TYPE),
                              std::to_string(f.MULTILINE), f.SECTION, std::to_string(f.ORD)});
    // Lookups compare the two key columns as the data store does.
    if (const core::TableSpec* spec = core::findTableSpec(core::FieldRow::kTable))
        for (const core::ColumnSpec& c : spec->columns) {
            // If no table spec is found, the engine's two no-case flags keep their defaults.
            if (c.name == "ITEM_NAME") engine.fieldItemNameNoCase = c.noCase;
            if (c.name == "SECTION") engine.fieldSectionNoCase = c.noCase;
        }
}

// A value as the check shows it.
std::string shown(std::string v, std::uint8_t type, std::uint8_t multiLine, bool free) {
    // A value whose multi-line flag is 0 is cut to its first line by S_FirstLine.
    if (multiLine == 0) sorting::S_FirstLine(v);
    if (free) {
        // A leading "##" is dropped only when more remains, so "##abc" shows "abc" while "##"
        // stays as it is.
        if (v.starts_with("##") && orvx::codePointCount(v) > 2) v.erase(0, 2);
    } else {
        // Outside the free layout, line breaks are shown as tabs.
        v = sorting::F_ReplaceCrlf(v, "\t");
    }
    // Type 1 is shown as text, and type 2 as the number strtod reads from numberText (0 when
    // nothing parses); any other type shows empty.
    if (type == 1) return v;
    if (type == 2)
        return sorting::generalNumber(std::strtod(sorting::numberText(v).c_str(), nullptr));
    return {};
}

}  // namespace

ValidationResult validateFormat(const ConditionValues& page, const ItemGrid& grid,
                                const std::string& sample) {
    ValidationResult result;
    // Kind 0 is checked as the table output.
    const int kind = page.kind == 0 ? kTable : page.kind;
    try {
        // A fresh engine with the screen's settings, prepared as a sorting
        // run prepares it for a format and a mail.
        sorting::SortingEngine engine;
        sorting::installLayoutHooks(engine);
        sorting::FormatRecord& fmt = engine.fmt;
        fmt.strFmt_name = page.fmtName;
        fmt.outputTarget = sorting::outputTargetOf(kind);
        fmt.strSplit_char = encodeSplitChar(page.split);
        fmt.strKart_item = F_KartItem(page.kartItem);
        giveItems(engine, buildFieldRows(grid, page).rows);
        // The result tells whether the body is form data, which decides the decode below.
        const bool formData = engine.prepareRun("\t");
        engine.startLayouts();
        engine.beforeMail(formData);
        // With no separator mode the engine is prepared, but nothing is split and no line is
        // listed.
        if (page.split.index == kModeNone) return result;

        const std::string body = formData ? jcode::F_DecodeFormData(sample) : sample;
        sorting::ItemList items;
        std::vector<sorting::FreeField> fields;
        engine.splitBody(body, items, fields);
        // A value of 1 after the split means that no separator was found in the body.
        if (engine.bytSiwakeErr == 1) {
            result.outcome = ValidationOutcome::NoSeparator;
            return result;
        }
        // Special codes 10 and 11 run an extra pass over the split items.
        if (page.split.index == kModeSpecial && page.split.code == 10) S_RakutenSiwake(items);
        if (page.split.index == kModeSpecial && page.split.code == 11) S_UnikartSiwake(items);

        const bool free = engine.bytFreeLayout == 1;
        auto list = [&](const std::string& name, const std::string& value, std::uint8_t type,
                        std::uint8_t multiLine) {
            // A repeat column of the free layout that got no goods line.
            if (free && name.ends_with('*') && value.empty()) return;
            result.lines.push_back({name, shown(value, type, multiLine, free)});
        };
        if (kind == kTable) {
            if (!free) {
                for (std::size_t i = 0; i < items.size(); ++i) {
                    std::string name = items.names[i];
                    std::uint8_t type = 0, multi = 0;
                    std::int32_t ord = 0;
                    // An item is listed only when F_GetFieldDef returns false for its name with
                    // kNoSection, using the type and flag as the call leaves them.
                    if (!engine.F_GetFieldDef(name, type, multi, ord, sorting::kNoSection))
                        list(name, items.values[i], type, multi);
                }
            } else {
                // Free fields that have no data item name are skipped.
                for (const sorting::FreeField& f : fields)
                    if (!f.DB_ITEM_NAME.empty())
                        list(f.DB_ITEM_NAME, f.Value, f.ITEM_TYPE, f.MULTILINE);
            }
        } else {
            sorting::S_GetOutputColumns(engine, items, fields);
            const sorting::FileRecord record = sorting::S_FileRecord(engine, items, fields);
            // Positions run from 1 to the highest, and gaps with no column are skipped, so lines
            // follow output position.
            for (std::int32_t pos = 1; pos <= record.highest; ++pos) {
                const sorting::OutputColumn* c = record.at(pos);
                if (c && c->hasColumn) list(c->name, c->value, c->type, c->multiLine);
            }
        }
    } catch (const std::exception&) {
        // Any std::exception ends the check as Failed; lines already listed stay in the result.
        result.outcome = ValidationOutcome::Failed;
    }
    return result;
}

}  // namespace orvx::format_editor
