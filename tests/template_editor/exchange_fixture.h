#pragma once
// What the exchange tests share: new data stores, the committed exchange
// files (tests/template_editor/data, written by make_fixtures.py from the
// file format, not by the program), rows written and read back through the
// row types, and a fixed export moment.
#include <string>
#include <vector>

#include "base/clock.h"
#include "core/rows.h"
#include "core/schema.h"
#include "platform/db/database.h"
#include "support/temp_dir.h"

namespace orvx::test {

inline std::string exchangeFixture(const std::string& name) {
    return std::string(ORVX_SOURCE_DIR) + "/tests/template_editor/data/" + name;
}

// The moment and version the committed files name in their header.
inline Clock::time_point fixtureMoment() { return fromLocal(2026, 1, 6, 10, 12, 0); }

// A new data store file (with the "_main" account) in the folder.
inline platform::db::Database newStore(const TempDir& dir, const std::string& name) {
    const std::string path = dir.file(name);
    core::createDatabaseFile(path);
    return platform::db::Database::open(path);
}

template <class Row>
void addRow(platform::db::Database& db, const Row& row) {
    auto rs = db.openTable(std::string(Row::kTable));
    rs.addNew();
    core::writeRow(rs, row);
    rs.update();
}

// Every row of a table (in the order the clause gives) as the texts of its
// columns, for comparing whole tables.
template <class Row>
std::vector<std::vector<std::string>> tableText(platform::db::Database& db,
                                                const std::string& clause) {
    std::vector<std::vector<std::string>> out;
    for (const Row& row : core::selectRows<Row>(db, clause)) {
        std::vector<std::string> cells;
        for (const auto& c : Row::kColumns) cells.push_back(core::columnText(row, c));
        out.push_back(std::move(cells));
    }
    return out;
}

}  // namespace orvx::test
