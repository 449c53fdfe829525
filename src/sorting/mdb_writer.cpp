// The database-table writer of the sorting run.
#include "sorting/mdb_writer.h"

#include <cstdlib>

#include "base/text.h"
#include "base/utf8.h"
#include "sorting/file_writer.h"
#include "sorting/siwake_run.h"

namespace orvx::sorting {

namespace db = platform::db;

namespace {

// Done lets the caller go on to the next item; Stop ends writing of the whole mail, and the error
// flag is then set to 1.
enum class Write { Done, Stop };

// Stores one item value in a column of the pending record, handling the
// store errors by number.
Write writeValue(SortingEngine& engine, const core::MailDataRow& mail, db::Recordset& out,
                 const std::string& name, const std::string& value, std::uint8_t itemType,
                 std::uint8_t multiLine, const RunDialog& dialog, bool& stored) {
    // Stays false unless a set succeeds. The caller reads a key column only after a stored value.
    stored = false;
    std::string v = value;
    if (multiLine == 0) S_FirstLine(v);
    // A fixed item's value loses its marker, so "##abc" is stored as "abc". A bare "##" has only
    // two characters and is kept.
    if (v.starts_with("##") && orvx::codePointCount(v) > 2) v.erase(0, 2);

    db::Value toStore;
    // Type 1 is stored as text and type 2 as a number. Any other type, or an empty numeric value,
    // leaves the column unset and counts as done.
    if (itemType == 1) {
        toStore = db::Value(v);
    } else if (itemType == 2) {
        if (v.empty()) return Write::Done;
        toStore = db::Value(std::strtod(numberText(v).c_str(), nullptr));
    } else {
        return Write::Done;
    }

    // The mail, the column and the value, so the operator can mend that mail.
    auto stop = [&](const std::string& description) {
        dialog.notify(storeFailureText(name, description, v, mail), "仕訳", Icon::Critical);
        engine.bytSiwakeErr = 1;
        return Write::Stop;
    };
    auto asZero = [&]() {
        dialog.notify(name + "のフィールドに入りきりません。0で出力します。", "仕訳",
                      Icon::Information);
        engine.bytSiwakeErr = 0;
        toStore = db::Value(std::int64_t{0});
    };

    // Attempts 0 to 2: a handled error swaps in a cut or zero value and tries again. A third
    // failure stops the mail.
    for (int attempt = 0;; ++attempt) {
        try {
            out.set(name, toStore);
            stored = true;
            return Write::Done;
        } catch (const orvx::Error& e) {
            if (attempt >= 2) return stop(e.description());
            // The column is looked up only for the too-long and conversion errors. For any other
            // error the type stays text and the size stays 0.
            int type = db::kTypeText;
            std::int32_t size = 0;
            if (e.number() == db::kErrValueTooLong || e.number() == db::kErrTypeConversion) {
                const db::TypeInfo info = out.fieldType(name);
                type = info.type;
                size = info.size;
            }
            switch (e.number()) {
                case db::kErrValueTooLong:
                    if (type == db::kTypeText) {
                        dialog.notify(name + "のフィールドに入りきりません。", "仕訳",
                                      Icon::Information);
                        engine.bytSiwakeErr = 0;
                        // The text is cut to the column's size with F_LeftB and the error flag is
                        // cleared. The cut text is retried.
                        toStore = db::Value(orvx::F_LeftB(toStore.text(), size));
                    } else if (db::isNumericType(type)) {
                        asZero();
                    } else {
                        return stop(e.description());
                    }
                    break;
                // A missing column is reported and the flag is cleared. Only this item is skipped;
                // the rest of the mail is still written.
                case db::kErrNoSuchField:
                    dialog.notify("データベースのフィールド名：" + name + " が見つかりません。",
                                  "仕訳", Icon::Critical);
                    engine.bytSiwakeErr = 0;
                    return Write::Done;
                case db::kErrTypeConversion:
                    // A non-text item bound for a numeric column is stored as 0. A text item stops
                    // the mail.
                    if (db::isNumericType(type) && itemType != 1)
                        asZero();
                    else
                        return stop(e.description());
                    break;
                default:
                    return stop(e.description());
            }
        } catch (const std::exception& e) {
            return stop(e.what());
        }
    }
}

// Copies the stored column text into every key whose name matches the column, ignoring case. A
// failed read leaves that key's value as it was.
void captureKey(SortingEngine& engine, db::Recordset& out, const std::string& column) {
    for (auto& key : engine.strKeys) {
        if (key.name.empty() || !orvx::equalsNoCase(key.name, column)) continue;
        try {
            key.value = out.field(column).text();
        } catch (const orvx::Error&) {
        }
    }
}

}  // namespace

void S_SiwakeMdb(SortingEngine& engine, const core::MailDataRow& mail, db::Recordset& out,
                 const std::string& body, const RunDialog& dialog) {
    ItemList items;
    std::vector<FreeField> fields;
    try {
        // Composite items are built last because their parts are looked up among the body and
        // reserved items. A false split writes nothing.
        if (!splitMailBody(engine, mail, body, items, fields, dialog)) return;
        engine.S_AddReservedItems(mail, items, fields);
        engine.S_AddCompositeItems(items, fields);
    } catch (const std::exception& e) {
        dialog.notify(std::string("フィールド名：  ") + e.what(), "仕訳", Icon::Critical);
        engine.bytSiwakeErr = 1;
        return;
    }

    bool stored = false;
    if (engine.bytFreeLayout == 0) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            std::uint8_t type = 0, multi = 0;
            std::int32_t ord = 0;
            std::string& name = items.names[i];
            try {
                // An item for which F_GetFieldDef returns true has its name cleared and is not
                // written. A lookup error stops the mail.
                if (engine.F_GetFieldDef(name, type, multi, ord, kNoSection)) name.clear();
            } catch (const std::exception& e) {
                dialog.notify("フィールド名：" + name + "  " + e.what(), "仕訳", Icon::Critical);
                engine.bytSiwakeErr = 1;
                return;
            }
            if (name.empty()) continue;
            bool earlier = false;
            // Only the first item of a name is written. For example, items "A", "B", "A" write the
            // first "A" and "B".
            for (std::size_t j = 0; j < i && !earlier; ++j) earlier = items.names[j] == name;
            if (earlier) continue;
            if (writeValue(engine, mail, out, name, items.values[i], type, multi, dialog, stored) ==
                Write::Stop)
                return;
            // A key is captured right after its column was stored in this pass.
            if (engine.bytHasKey != 0 && stored) captureKey(engine, out, name);
        }
    } else {
        for (const auto& f : fields) {
            // Fields with no database column are not written.
            if (f.DB_ITEM_NAME.empty()) continue;
            if (writeValue(engine, mail, out, f.DB_ITEM_NAME, f.Value, f.ITEM_TYPE, f.MULTILINE,
                           dialog, stored) == Write::Stop)
                return;
        }
        // Keys are captured after all fields are written, from every field that names a column,
        // whether or not its value was stored.
        if (engine.bytHasKey != 0)
            for (const auto& f : fields)
                if (!f.DB_ITEM_NAME.empty()) captureKey(engine, out, f.DB_ITEM_NAME);
    }
}

// One entry per primary-key column, holding its name, its type number as text and an empty value.
// The type stays text when the field list has no such name. Any exception clears the list and
// gives false.
bool F_GetPrimaryKey(db::Database& database, const std::string& schema, const std::string& table,
                     std::vector<KeyField>& keys) {
    keys.clear();
    try {
        auto pk = database.primaryKey(table, schema);
        if (!pk || pk->fields.empty()) return false;
        const auto fields = database.fields(table, schema);
        for (const auto& name : pk->fields) {
            int type = db::kTypeText;
            for (const auto& f : fields)
                if (orvx::equalsNoCase(f.name, name)) type = f.type;
            keys.push_back({name, std::to_string(type), ""});
        }
        return true;
    } catch (...) {
        keys.clear();
        return false;
    }
}

}  // namespace orvx::sorting
