// Item definition lookup and repeat-column numbering.
#include <cmath>
#include <limits>

#include "base/text.h"
#include "platform/db/database.h"
#include "sorting/field_rows.h"

namespace orvx::sorting {
namespace detail {

bool columnIs(const std::optional<std::string>& column, std::string_view b, bool noCase) {
    if (!column) return false;
    return noCase ? orvx::equalsNoCase(*column, b) : *column == b;
}

double numberOf(const std::optional<std::string>& column) {
    return column ? orvx::val(*column) : 0.0;
}

namespace {
template <class T>
T roundInto(double value) {
    double r = orvx::roundHalfEven(value);
    if (!(r >= static_cast<double>(std::numeric_limits<T>::min()) &&
          r <= static_cast<double>(std::numeric_limits<T>::max())))
        throw Error(kErrFieldNumber, "項目定義の数値が範囲を超えています。");
    return static_cast<T>(r);
}
}  // namespace

std::uint8_t toByte(double value) { return roundInto<std::uint8_t>(value); }
std::int16_t toShort(double value) { return roundInto<std::int16_t>(value); }
std::int32_t toLong(double value) { return roundInto<std::int32_t>(value); }

}  // namespace detail

using namespace detail;

void SortingEngine::loadFieldRows(platform::db::Database& db) {
    namespace pdb = platform::db;
    for (const auto& f : db.fields("FIELD")) {
        if (orvx::equalsNoCase(f.name, "ITEM_NAME")) fieldItemNameNoCase = f.noCase;
        if (orvx::equalsNoCase(f.name, "SECTION")) fieldSectionNoCase = f.noCase;
    }
    fieldRows.clear();
    pdb::Recordset rs = db.openRecordset(
        "SELECT \"FMT_NAME\", \"ITEM_NAME\", \"DB_ITEM_NAME\", \"ITEM_TYPE\", \"MULTILINE\", "
        "\"SECTION\", \"ORD\" FROM \"FIELD\" WHERE \"FMT_NAME\" = ? ORDER BY rowid",
        {pdb::Value(fmt.strFmt_name)});
    auto column = [&](const char* name) -> std::optional<std::string> {
        pdb::Value v = rs.field(name);
        if (v.isNull()) return std::nullopt;
        return v.text();
    };
    for (; !rs.eof(); rs.moveNext()) {
        fieldRows.push_back(FieldRow{column("FMT_NAME"), column("ITEM_NAME"),
                                     column("DB_ITEM_NAME"), column("ITEM_TYPE"),
                                     column("MULTILINE"), column("SECTION"), column("ORD")});
    }
    rs.close();
}

bool SortingEngine::F_RepeatCount(std::string_view name, std::int32_t& count) {
    for (auto& column : udtRepeat) {
        if (column.name == name) {
            ++column.count;
            count = column.count;
            return true;
        }
    }
    count = 1;
    return false;
}

bool SortingEngine::F_GetFieldDef(std::string& name, std::uint8_t& itemType,
                                  std::uint8_t& multiLine, std::int32_t& ord,
                                  std::string_view section) {
    // The first row of the format for (section, item name), as the data
    // store would return it.
    const FieldRow* row = nullptr;
    for (const auto& r : fieldRows) {
        if (columnIs(r.SECTION, section, fieldSectionNoCase) &&
            columnIs(r.ITEM_NAME, name, fieldItemNameNoCase)) {
            row = &r;
            break;
        }
    }
    if (!row) return true;
    // The data store's match ignores case; a definition counts only when its
    // name is exactly the item's.
    if (row->ITEM_NAME.value_or("") != name) return true;

    std::string output = row->DB_ITEM_NAME.value_or("");
    if (output.empty()) {
        ord = toLong(numberOf(row->ORD));
        return true;
    }

    const std::uint8_t type = row->ITEM_TYPE ? toByte(numberOf(row->ITEM_TYPE)) : 1;
    const std::uint8_t multi = toByte(numberOf(row->MULTILINE));

    double shift = 0;
    const std::size_t star = output.find('*');
    if (star != std::string::npos) {
        if (fmt.bytDb_or_csv != 1 && intRepeatMax == 0)
            intRepeatMax =
                toShort(orvx::val(std::string_view(output).substr(output.rfind('*') + 1)));
        const std::string column = output.substr(0, star);
        std::int32_t count = 0;
        if (!F_RepeatCount(column, count)) udtRepeat.push_back({column, 1, type, multi});
        output = column + std::to_string(count);
        shift = static_cast<double>(udtRepeat.size()) * (count - 1);
    }

    name = std::move(output);
    itemType = type;
    multiLine = multi;
    ord = toLong(numberOf(row->ORD) + shift);
    return false;
}

}  // namespace orvx::sorting
