// Catalogue: tables, views (queries), fields with classic type codes, the
// primary key, and changes to table definitions.
#include <algorithm>

#include "base/text.h"
#include "platform/db/internal.h"

namespace orvx::platform::db {

namespace {

// Names starting with "sqlite_" or "MSys" are left out of every list that objectNames builds.
// Callers such as tableNames, findTableOrQuery and hasTable therefore never see them.
bool hiddenName(const std::string& name) {
    return name.rfind("sqlite_", 0) == 0 || name.rfind("MSys", 0) == 0;
}

// Lists the objects of one type ("table" or "view") from the schema's sqlite_master, in rowid
// order. The type is bound as a parameter. The schema goes through schemaIdent, so an empty schema
// reads "main".
std::vector<std::string> objectNames(sqlite3* db, const std::string& schema, const char* type) {
    Stmt st(db, "SELECT name FROM " + schemaIdent(schema) +
                    ".sqlite_master WHERE type = ?1 ORDER BY rowid");
    st.bind(1, Value(type));
    std::vector<std::string> out;
    while (st.step()) {
        std::string n = st.column(0).text();
        if (!hiddenName(n)) out.push_back(n);
    }
    return out;
}

// A literal for a DEFAULT clause: numbers bare, anything else quoted.
std::string defaultLiteral(const std::string& v) {
    // A text counts as a number only when it is non-empty and holds only digits, at most one dot
    // and an optional leading minus. So "-12.5" stays bare, while "1.2.3" and "12a" are quoted.
    bool number = !v.empty();
    bool dot = false;
    for (std::size_t i = 0; i < v.size() && number; ++i) {
        char c = v[i];
        // A minus is accepted only in front and only when something follows it, so "-" on its own
        // fails the digit test and becomes '-'.
        if (c == '-' && i == 0 && v.size() > 1) continue;
        if (c == '.' && !dot) {
            dot = true;
            continue;
        }
        if (c < '0' || c > '9') number = false;
    }
    if (number) return v;
    // Quoting doubles each single quote in the usual SQL way: O'Neil becomes 'O''Neil'. readFields
    // undoes this when it reads a stored default back.
    std::string out = "'";
    for (char c : v) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// A declared type may hold only letters, digits, blanks, parentheses and
// commas, so a type text can never change what the statement does.
std::string checkedType(const std::string& t) {
    // "VARCHAR(10)" and "DECIMAL(10, 2)" pass. A type holding a quote, a semicolon or a hyphen is
    // refused with the type named in the message.
    for (char c : t) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == ' ' || c == '(' || c == ')' || c == ',';
        if (!ok) throw Error(kErrGeneric, "型 '" + t + "' は使えません。");
    }
    // The emptiness test comes after the loop, because an empty text passes the loop without any
    // check.
    if (t.empty()) throw Error(kErrGeneric, "型が指定されていません。");
    return t;
}

// The type as written into the table definition. A memo field is declared
// LONGTEXT (the same type under another classic name) so the engine keeps
// its values as text: under "MEMO" it would turn "0012" into the number 12.
std::string sqlType(const std::string& declared) {
    std::string t = checkedType(declared);
    // The MEMO test ignores case and surrounding blanks, so " memo " also becomes LONGTEXT. Any
    // other type keeps its checked text exactly as written.
    return orvx::equalsNoCase(orvx::trimBlanks(t), "MEMO") ? "LONGTEXT" : t;
}

// One column definition, in this fixed order: quoted name, type, then optional NOCASE collation,
// NOT NULL and DEFAULT. A refused type throws before any statement is run.
std::string columnSql(const FieldInfo& f) {
    std::string s = quoteIdent(f.name) + " " + sqlType(f.declaredType);
    if (f.noCase) s += " COLLATE NOCASE";
    if (f.required) s += " NOT NULL";
    if (f.hasDefault) s += " DEFAULT " + defaultLiteral(f.defaultValue);
    return s;
}

// Fields with primaryKeyOrder above 0 form one table-level PRIMARY KEY, ordered by that number and
// not by column position. For example, A with order 2 and B with order 1 give PRIMARY KEY ("B",
// "A").
std::string createSql(const std::string& qualifiedName, const std::vector<FieldInfo>& fields) {
    std::string sql = "CREATE TABLE " + qualifiedName + " (";
    std::vector<std::pair<int, std::string>> pk;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) sql += ", ";
        sql += columnSql(fields[i]);
        if (fields[i].primaryKeyOrder > 0)
            pk.emplace_back(fields[i].primaryKeyOrder, fields[i].name);
    }
    if (!pk.empty()) {
        std::sort(pk.begin(), pk.end());
        sql += ", PRIMARY KEY (";
        for (std::size_t i = 0; i < pk.size(); ++i) {
            if (i) sql += ", ";
            sql += quoteIdent(pk[i].second);
        }
        sql += ")";
    }
    return sql + ")";
}

// Type, size and attributes come from typeFromDeclared. A definition without a default gets
// hasDefault false and an empty defaultValue.
FieldInfo fromDef(const FieldDef& d) {
    FieldInfo f;
    f.name = d.name;
    f.declaredType = d.declaredType;
    TypeInfo t = typeFromDeclared(d.declaredType);
    f.type = t.type;
    f.size = t.size;
    f.attributes = t.attributes;
    f.noCase = d.noCase;
    f.required = d.required;
    f.hasDefault = d.defaultValue.has_value();
    f.defaultValue = d.defaultValue.value_or("");
    return f;
}

}  // namespace

std::vector<FieldInfo> readFields(sqlite3* db, const std::string& schema,
                                  const std::string& table) {
    Stmt st(db,
            "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1, ?2) ORDER "
            "BY cid");
    st.bind(1, Value(table));
    st.bind(2, Value(schema.empty() ? std::string("main") : schema));
    std::vector<FieldInfo> out;
    while (st.step()) {
        FieldInfo f;
        f.name = st.column(0).text();
        f.declaredType = st.column(1).text();
        TypeInfo t = typeFromDeclared(f.declaredType);
        f.type = t.type;
        f.size = t.size;
        f.attributes = t.attributes;
        f.required = st.column(2).integer() != 0;
        Value d = st.column(3);
        if (!d.isNull()) {
            f.hasDefault = true;
            std::string s = d.text();
            // A stored default keeps its SQL quoting. A text wrapped in single quotes is unwrapped
            // and its doubled quotes collapsed, so 'O''Neil' reads back as O'Neil. Unquoted
            // defaults such as 12 stay as stored.
            if (s.size() >= 2 && s.front() == '\'' && s.back() == '\'') {
                std::string u;
                for (std::size_t i = 1; i + 1 < s.size(); ++i) {
                    u += s[i];
                    if (s[i] == '\'' && i + 2 < s.size() && s[i + 1] == '\'') ++i;
                }
                s = u;
            }
            f.defaultValue = s;
        }
        // pk is the field's 1-based place in the primary key, or 0 for a field outside it.
        // createSql and primaryKey both sort on this number.
        f.primaryKeyOrder = static_cast<int>(st.column(4).integer());
        f.ordinal = static_cast<int>(out.size());
        const char* decl = nullptr;
        const char* coll = nullptr;
        int nn = 0, pk = 0, ai = 0;
        if (sqlite3_table_column_metadata(db, schema.empty() ? "main" : schema.c_str(),
                                          table.c_str(), f.name.c_str(), &decl, &coll, &nn, &pk,
                                          &ai) == SQLITE_OK &&
            coll && orvx::equalsNoCase(coll, "NOCASE"))
            f.noCase = true;
        out.push_back(std::move(f));
    }
    return out;
}

std::vector<std::string> Database::tableNames(const std::string& schema) {
    return objectNames(conn().db, schema, "table");
}

std::vector<std::string> Database::queryNames(const std::string& schema) {
    return objectNames(conn().db, schema, "view");
}

// Tables are searched before views, with names compared without case. The stored spelling is
// returned, so later statements use the name exactly as the catalogue holds it.
std::optional<std::string> Database::findTableOrQuery(const std::string& name,
                                                      const std::string& schema) {
    for (const char* type : {"table", "view"}) {
        for (auto& n : objectNames(conn().db, schema, type))
            if (orvx::equalsNoCase(n, name)) return n;
    }
    return std::nullopt;
}

// Only tables count here; a view with the given name gives false.
bool Database::hasTable(const std::string& table, const std::string& schema) {
    for (auto& n : tableNames(schema))
        if (orvx::equalsNoCase(n, table)) return true;
    return false;
}

// Views are accepted here as well, because findTableOrQuery searches both tables and views.
std::vector<FieldInfo> Database::fields(const std::string& table, const std::string& schema) {
    auto found = findTableOrQuery(table, schema);
    if (!found) throw tableNotFound(table);
    return readFields(conn().db, schema, *found);
}

std::vector<std::string> Database::fieldNames(const std::string& table, const std::string& schema) {
    std::vector<std::string> out;
    for (auto& f : fields(table, schema)) out.push_back(f.name);
    return out;
}

// Unlike fields, this refuses a view through hasTable. The key is rebuilt from the fields'
// primaryKeyOrder and given the fixed name "PrimaryKey". A table without a key gives nullopt.
std::optional<IndexInfo> Database::primaryKey(const std::string& table, const std::string& schema) {
    if (!hasTable(table, schema)) throw tableNotFound(table);
    std::vector<std::pair<int, std::string>> pk;
    for (auto& f : fields(table, schema))
        if (f.primaryKeyOrder > 0) pk.emplace_back(f.primaryKeyOrder, f.name);
    if (pk.empty()) return std::nullopt;
    std::sort(pk.begin(), pk.end());
    IndexInfo ix;
    ix.name = "PrimaryKey";
    ix.primary = true;
    ix.unique = true;
    for (auto& p : pk) ix.fields.push_back(p.second);
    return ix;
}

void Database::createTable(const std::string& table, const std::vector<FieldDef>& defs,
                           const std::vector<std::string>& primaryKey, const std::string& schema) {
    if (table.empty()) throw Error(kErrGeneric, "テーブル名が指定されていません。");
    if (defs.empty()) throw Error(kErrGeneric, "フィールドが指定されていません。");
    std::vector<FieldInfo> fields;
    for (auto& d : defs) {
        if (d.name.empty()) throw Error(kErrGeneric, "フィールド名が指定されていません。");
        // Names are compared without case, so "Code" after "CODE" is refused as a duplicate before
        // any SQL runs.
        for (auto& f : fields)
            if (orvx::equalsNoCase(f.name, d.name))
                throw Error(kErrGeneric, "フィールド名 '" + d.name + "' が重複しています。");
        fields.push_back(fromDef(d));
    }
    int order = 0;
    // The order of the primaryKey list sets the key order: {"B", "A"} gives B order 1 and A order
    // 2. Each key field is also made NOT NULL.
    for (auto& k : primaryKey) {
        auto it = std::find_if(fields.begin(), fields.end(),
                               [&](const FieldInfo& f) { return orvx::equalsNoCase(f.name, k); });
        if (it == fields.end())
            throw Error(kErrNoSuchField, "主キーのフィールド '" + k + "' がありません。");
        it->primaryKeyOrder = ++order;
        it->required = true;  // a key field never holds Null (error 3058)
    }
    execute(createSql(schemaIdent(schema) + "." + quoteIdent(table), fields));
    // Limit triggers are installed right after the CREATE, so text size limits apply from the
    // first insert.
    installLimitChecks(conn().db, schema.empty() ? "main" : schema, table);
}

// Copies a table into a new definition inside one transaction. It creates orvx_rebuild_<table>
// from newFields, copies the shared columns, drops the old table and renames the new one into its
// place. It then replays the stored SQL of the old indexes and triggers and installs the limit
// checks again.
void Database::rebuildTable(const std::string& table, const std::string& schema,
                            const std::vector<FieldInfo>& newFields) {
    auto& c = conn();
    std::string sch = schemaIdent(schema);
    auto old = readFields(c.db, schema, table);
    // The index and trigger texts are read before the DROP, because dropping the table removes
    // them from sqlite_master.
    std::vector<std::string> other;  // indexes and triggers to create again
    {
        Stmt st(c.db, "SELECT sql FROM " + sch +
                          ".sqlite_master WHERE tbl_name = ?1 AND type IN ('index', 'trigger') "
                          "AND sql IS NOT NULL ORDER BY rowid");
        st.bind(1, Value(table));
        while (st.step()) other.push_back(st.column(0).text());
    }
    // Only names found in both the old and the new list are copied, spelled as in the old table. A
    // new field gets its default or Null, and a field missing from newFields loses its data.
    std::string common;
    for (auto& f : newFields)
        for (auto& o : old)
            if (orvx::equalsNoCase(o.name, f.name)) {
                if (!common.empty()) common += ", ";
                common += quoteIdent(o.name);
            }
    std::string tmpName = "orvx_rebuild_" + table;
    // legacy_alter_table is switched on outside the transaction and switched off again both on the
    // error path and after success.
    execute("PRAGMA legacy_alter_table=ON");
    try {
        Transaction tx(*this);
        execute(createSql(sch + "." + quoteIdent(tmpName), newFields));
        if (!common.empty())
            execute("INSERT INTO " + sch + "." + quoteIdent(tmpName) + " (" + common + ") SELECT " +
                    common + " FROM " + sch + "." + quoteIdent(table));
        execute("DROP TABLE " + sch + "." + quoteIdent(table));
        execute("ALTER TABLE " + sch + "." + quoteIdent(tmpName) + " RENAME TO " +
                quoteIdent(table));
        for (auto sql : other) {
            // For an attached schema, the schema is put in front of the object name. q is the
            // blank after INDEX or TRIGGER, and a leading "IF NOT EXISTS " (14 characters) is
            // skipped. So CREATE UNIQUE INDEX "ix" ON t becomes CREATE UNIQUE INDEX "out1"."ix" ON
            // t.
            if (schema != "main" && !schema.empty()) {
                // Stored index texts name no schema; place them beside the table.
                auto p = sql.find(" INDEX ");
                if (p == std::string::npos) p = sql.find(" TRIGGER ");
                if (p != std::string::npos) {
                    auto q = sql.find(' ', p + 1);
                    std::string rest = sql.substr(q + 1);
                    if (rest.rfind("IF NOT EXISTS ", 0) == 0) {
                        sql.insert(q + 1 + 14, sch + ".");
                    } else {
                        sql.insert(q + 1, sch + ".");
                    }
                }
            }
            execute(sql);
        }
        // The limit triggers are made again here for the renamed table, inside the same
        // transaction.
        installLimitChecks(c.db, schema.empty() ? "main" : schema, table);
        tx.commit();
    } catch (...) {
        try {
            execute("PRAGMA legacy_alter_table=OFF");
        } catch (...) {
        }
        throw;
    }
    execute("PRAGMA legacy_alter_table=OFF");
}

void Database::addField(const std::string& table, const FieldDef& field, int position,
                        const std::string& schema) {
    const std::string found = existingTable(*this, table, schema);
    auto fields = readFields(conn().db, schema, found);
    for (auto& f : fields)
        if (orvx::equalsNoCase(f.name, field.name))
            throw Error(kErrGeneric, "フィールド名 '" + field.name + "' は既に存在します。");
    FieldInfo nf = fromDef(field);
    // A negative position, or one at or past the field count, appends the field. Otherwise the
    // field is inserted before the field at that place and the table is rebuilt. With 3 fields,
    // position 1 makes the new field the second, while 3 or -1 appends it.
    if (position < 0 || position >= static_cast<int>(fields.size())) {
        // At the end: the engine can add it without copying the table.
        std::string sql = "ALTER TABLE " + schemaIdent(schema) + "." + quoteIdent(found) +
                          " ADD COLUMN " + columnSql(nf);
        execute(sql);
        installLimitChecks(conn().db, schema.empty() ? "main" : schema, found);
        return;
    }
    fields.insert(fields.begin() + position, nf);
    rebuildTable(found, schema, fields);
}

void Database::changeFieldType(const std::string& table, const std::string& field,
                               const std::string& declaredType, const std::string& schema) {
    const std::string found = existingTable(*this, table, schema);
    auto fields = readFields(conn().db, schema, found);
    bool hit = false;
    // Every field whose name matches without case gets the new type. The type is checked only when
    // rebuildTable builds its CREATE statement, which happens before any data is copied.
    for (auto& f : fields)
        if (orvx::equalsNoCase(f.name, field)) {
            f.declaredType = declaredType;
            hit = true;
        }
    if (!hit) throw Error(kErrNoSuchField, "フィールド '" + field + "' が見つかりません。");
    rebuildTable(found, schema, fields);
}

}  // namespace orvx::platform::db
