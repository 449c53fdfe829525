// Item definition lookup and repeat-column numbering.
#include <cmath>
#include <limits>
#include <unordered_map>

#include "base/text.h"
#include "platform/db/database.h"
#include "sorting/field_rows.h"

namespace orvx::sorting {
namespace detail {

// True only when the column is not Null and equals b, letter case ignored when noCase is set; a
// Null column never matches anything.
bool columnIs(const std::optional<std::string>& column, std::string_view b, bool noCase) {
    if (!column) return false;
    return noCase ? orvx::equalsNoCase(*column, b) : *column == b;
}

// A Null column reads as 0; any other text gives the leading number orvx::val reads from it.
double numberOf(const std::optional<std::string>& column) {
    return column ? orvx::val(*column) : 0.0;
}

namespace {
// Rounds half to even, then throws kErrFieldNumber when the result falls outside T's range; the
// negated test also throws for NaN. Example: toByte(2.5) gives 2, while toByte(256) throws.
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

// The case rules of the two key columns are read before the rows; a rule keeps its earlier value
// when FIELD has no such column.
void SortingEngine::loadFieldRows(platform::db::Database& db) {
    namespace pdb = platform::db;
    for (const auto& f : db.fields("FIELD")) {
        if (orvx::equalsNoCase(f.name, "ITEM_NAME")) fieldItemNameNoCase = f.noCase;
        if (orvx::equalsNoCase(f.name, "SECTION")) fieldSectionNoCase = f.noCase;
    }
    fieldRows.clear();
    // Dropping the index makes the next lookup rebuild it from the new rows.
    forgetFieldDefIndex();
    pdb::Recordset rs = db.openRecordset(
        "SELECT \"FMT_NAME\", \"ITEM_NAME\", \"DB_ITEM_NAME\", \"ITEM_TYPE\", \"MULTILINE\", "
        "\"SECTION\", \"ORD\" FROM \"FIELD\" WHERE \"FMT_NAME\" = ? ORDER BY rowid",
        {pdb::Value(fmt.strFmt_name)});
    // A Null column becomes an empty optional, anything else its text.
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

// Names compare exactly. A known column gets one more occurrence, reported in count. An unknown
// one reports count 1 and returns false, leaving the caller to add it to udtRepeat.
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

// The first row of each (section, item name) as the data store's query
// finds it, with the row's numbers read once. Keys are folded the way the
// columns compare; a row with a Null key column is never found.
struct SortingEngine::FieldDefIndex {
    const FieldRow* rows = nullptr;  // the list it was made from
    std::size_t count = 0;
    bool sectionNoCase = true;
    bool nameNoCase = true;
    struct Def {
        const FieldRow* row;
        double ord;
        double type;
        double multi;
    };
    std::unordered_map<std::string, Def> first;

    static void key(std::string& out, std::string_view section, std::string_view name,
                    bool sectionNoCase, bool nameNoCase) {
        // The length first keeps ("ab", "c") apart from ("a", "bc").
        out = std::to_string(section.size());
        out += ':';
        out += sectionNoCase ? orvx::asciiUpper(section) : std::string(section);
        out += nameNoCase ? orvx::asciiUpper(name) : std::string(name);
    }
    // The index is reused only for the same vector buffer, size and case rules. Edits made in
    // place to a row are not seen here.
    bool fits(const std::vector<FieldRow>& list, bool sNoCase, bool nNoCase) const {
        return rows == list.data() && count == list.size() && sectionNoCase == sNoCase &&
               nameNoCase == nNoCase;
    }
};

bool SortingEngine::F_GetFieldDef(std::string& name, std::uint8_t& itemType,
                                  std::uint8_t& multiLine, std::int32_t& ord,
                                  std::string_view section) {
    if (!fieldDefIndex ||
        !fieldDefIndex->fits(fieldRows, fieldSectionNoCase, fieldItemNameNoCase)) {
        auto index = std::make_shared<FieldDefIndex>();
        index->rows = fieldRows.data();
        index->count = fieldRows.size();
        index->sectionNoCase = fieldSectionNoCase;
        index->nameNoCase = fieldItemNameNoCase;
        std::string k;
        for (const auto& r : fieldRows) {
            // Rows with a Null section or item name are left out, so no lookup finds them.
            if (!r.SECTION || !r.ITEM_NAME) continue;
            FieldDefIndex::key(k, *r.SECTION, *r.ITEM_NAME, index->sectionNoCase,
                               index->nameNoCase);
            // emplace keeps the first row of each key, so the earliest of duplicate rows wins.
            index->first.emplace(k, FieldDefIndex::Def{&r, numberOf(r.ORD), numberOf(r.ITEM_TYPE),
                                                       numberOf(r.MULTILINE)});
        }
        fieldDefIndex = std::move(index);
    }
    // The key buffer is reused across calls on one thread, which saves an allocation per lookup.
    thread_local std::string k;
    FieldDefIndex::key(k, section, name, fieldDefIndex->sectionNoCase, fieldDefIndex->nameNoCase);
    const auto found = fieldDefIndex->first.find(k);
    if (found == fieldDefIndex->first.end()) return true;
    const FieldDefIndex::Def& def = found->second;
    const FieldRow* row = def.row;
    // The data store's match ignores case; a definition counts only when its
    // name is exactly the item's.
    if (row->ITEM_NAME.value_or("") != name) return true;

    // A Null and an empty DB_ITEM_NAME both mean the item is read but not written.
    std::string output = row->DB_ITEM_NAME.value_or("");
    if (output.empty()) {
        ord = toLong(def.ord);
        return true;
    }

    // A Null ITEM_TYPE gives type 1. A Null MULTILINE reads as 0.
    const std::uint8_t type = row->ITEM_TYPE ? toByte(def.type) : 1;
    const std::uint8_t multi = toByte(def.multi);

    double shift = 0;
    const std::size_t star = output.find('*');
    if (star != std::string::npos) {
        // Only CSV or sheet output takes intRepeatMax, from the number after the last "*". Once
        // nonzero, it is never overwritten.
        if (fmt.outputTarget != OutputTarget::Table && intRepeatMax == 0)
            intRepeatMax =
                toShort(orvx::val(std::string_view(output).substr(output.rfind('*') + 1)));
        const std::string column = output.substr(0, star);
        std::int32_t count = 0;
        // Example with "ADDR*3". At its first meeting the table is empty, so ADDR is pushed, count
        // is 1, the column is ADDR1 and shift is 1*0 = 0. At the second meeting count is 2, giving
        // ADDR2 with shift 1*(2-1) = 1. Had another repeat column been met in between, the table
        // size 2 would give a shift of 2.
        if (!F_RepeatCount(column, count)) udtRepeat.push_back({column, 1, type, multi});
        output = column + std::to_string(count);
        shift = static_cast<double>(udtRepeat.size()) * (count - 1);
    }

    name = std::move(output);
    itemType = type;
    multiLine = multi;
    // The shifted ORD can still throw kErrFieldNumber when it leaves the 32-bit range.
    ord = toLong(def.ord + shift);
    return false;
}

}  // namespace orvx::sorting
