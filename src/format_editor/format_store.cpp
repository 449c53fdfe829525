// Loading, saving and deleting a sorting format.
#include "format_editor/format_store.h"

#include <algorithm>

#include "base/error.h"
#include "base/paths.h"
#include "base/text.h"
#include "core/db_helpers.h"
#include "core/rows.h"
#include "core/settings.h"
#include "core/spreadsheet.h"
#include "format_editor/output_database.h"

namespace orvx::format_editor {

namespace db = platform::db;
using core::FieldRow;
using core::SiwakeRow;

namespace {

// Built once from the captions for the notify calls.
const std::string kSiwake(kSiwakeCaption);
const std::string kTitle(kEditorTitle);
const std::string kField(kFieldCaption);

bool lessNoCase(const std::string& a, const std::string& b) {
    // Case is folded only for ASCII letters. Equal folded texts fall back to byte order, so "ABC"
    // comes before "abc" and the order stays fixed.
    const std::string la = orvx::asciiLower(a), lb = orvx::asciiLower(b);
    return la != lb ? la < lb : a < b;
}

// Writes one column of the format's row at once (outside any transaction).
void writeBack(db::Database& database, const std::string& name, const char* column,
               const std::string& value) {
    db::Recordset rs = database.openRecordset(
        "SELECT * FROM " + db::quoteIdent(SiwakeRow::kTable) + " WHERE \"FMT_NAME\" = ?1", {name});
    // If the row is gone, nothing is written.
    if (rs.eof()) return;
    rs.edit();
    rs.set(column, value);
    rs.update();
}

// A stored path as the page shows it, written back when it was expanded.
std::string shownPath(db::Database& database, const std::string& name, const char* column,
                      const std::string& stored) {
    // Only paths beginning with '%' are expanded; any other path is shown as stored.
    if (!stored.starts_with('%')) return stored;
    const std::string shown = core::expandStoredPath(stored);
    // An empty expansion is not written back, and the page then shows an empty path.
    if (!shown.empty()) writeBack(database, name, column, shown);
    return shown;
}

}  // namespace

std::vector<std::string> formatNames(db::Database& database) {
    std::vector<std::string> names;
    for (db::Recordset rs = database.openRecordset("SELECT \"FMT_NAME\" FROM \"SIWAKE\"");
         !rs.eof(); rs.moveNext())
        names.push_back(rs.text("FMT_NAME"));
    std::sort(names.begin(), names.end(), lessNoCase);
    return names;
}

bool hasReceivedMail(db::Database& database) {
    // One row is enough to answer, so the query reads at most one.
    return !database.openRecordset("SELECT \"JRNL_FLG\" FROM \"MAILDATA\" LIMIT 1").eof();
}

std::optional<LoadedFormat> S_LoadFormat(db::Database& database, const std::string& name,
                                         Interaction& ui) {
    const std::vector<SiwakeRow> found =
        core::selectRows<SiwakeRow>(database, "WHERE \"FMT_NAME\" = ?1", {name});
    // When several rows match, only the first one is used.
    if (found.empty()) return std::nullopt;
    const SiwakeRow& row = found.front();

    LoadedFormat loaded;
    ConditionValues& v = loaded.values;
    // Starting from the defaults leaves the other kinds' fields empty. The default separator is
    // replaced by the decoded one below.
    v = newFormatDefaults();
    v.fmtName = row.FMT_NAME;
    v.enabled = row.ENABLED != 0;
    // The kind is checked before any path is expanded, so a bad row is never written back.
    if (row.DB_OR_CSV < kTable || row.DB_OR_CSV > kWorkbook)
        throw Error(kErrOutputKind, "出力先の種類(DB_OR_CSV)の値 " + std::to_string(row.DB_OR_CSV) +
                                        " が正しくありません。");
    v.kind = static_cast<int>(row.DB_OR_CSV);

    switch (v.kind) {
        case kTable:
            v.dbPath = shownPath(database, row.FMT_NAME, "DB_PATH", row.DB_PATH);
            if (!v.dbPath.empty()) {
                std::vector<std::string> tables;
                // S_SetTableList reports its own failure; on failure the table list and table name
                // stay empty.
                if (core::S_SetTableList(v.dbPath, tables, kSiwake, true, ui)) {
                    v.tableList = tables;
                    auto it = std::find_if(tables.begin(), tables.end(), [&](const std::string& t) {
                        // A case-insensitive match, and the page shows the database's spelling of
                        // the table name.
                        return orvx::equalsNoCase(t, row.TBL_NAME);
                    });
                    if (it != tables.end())
                        v.tblName = *it;
                    else
                        ui.notify("テーブル(" + row.TBL_NAME + ")が見つかりませんでした。", kSiwake,
                                  Icon::Critical);
                }
            }
            v.overwrite = row.OVERWRITE != 0;
            break;
        case kCsv:
            v.csvPath = shownPath(database, row.FMT_NAME, "CSV_PATH", row.CSV_PATH);
            v.csvTout = row.CSV_TOUT != 0;
            v.csvAppend = row.CSV_APPEND != 0;
            break;
        case kWorkbook:
            // A workbook's path is kept in DB_PATH, as S_Update writes it.
            v.excelPath = shownPath(database, row.FMT_NAME, "DB_PATH", row.DB_PATH);
            // The sheet list is read only when the file exists; the stored sheet name is shown
            // either way.
            if (orvx::F_FileExists(v.excelPath)) v.sheetList = core::S_SetSheetList(v.excelPath);
            v.sheetName = row.TBL_NAME;
            v.excelTout = row.CSV_TOUT != 0;
            v.excelAppend = row.CSV_APPEND != 0;
            break;
    }

    v.split = decodeSplitChar(row.SPLIT_CHAR);
    v.kartItem = row.KART_ITEM;
    const std::string* conds[] = {&row.COND_FROM, &row.COND_TO, &row.COND_SUBJECT};
    const std::string* opes[] = {&row.OPE_FROM, &row.OPE_TO, &row.OPE_SUBJECT};
    for (int i = 0; i < 3; ++i) {
        v.cond[i] = *conds[i];
        // Only the operators the page offers are shown.
        for (const auto& o : kOperators)
            if (o.code == *opes[i]) v.ope[i] = *opes[i];
    }

    for (const FieldRow& f :
         core::selectRows<FieldRow>(database, "WHERE \"FMT_NAME\" = ?1 ORDER BY \"ORD\"", {name}))
        loaded.rows.push_back(gridRowOf(f));
    return loaded;
}

SaveResult saveFormat(db::Database& database, const ConditionValues& page, const ItemGrid& grid,
                      Interaction& ui) {
    SaveResult result;
    // The plan is built before the transaction, so a refusal writes nothing.
    const FieldRowsPlan plan = buildFieldRows(grid, page);
    if (plan.scatteredRow != 0) {
        ui.notify("*で出力する項目は、固めて登録してください。", kTitle, Icon::Information);
        result.outcome = SaveOutcome::Refused;
        return result;
    }
    try {
        db::Transaction tx(database);
        const std::string& name = page.fmtName;
        db::Recordset rs = database.openRecordset(
            "SELECT * FROM " + db::quoteIdent(SiwakeRow::kTable) + " WHERE \"FMT_NAME\" = ?1",
            {name});
        SiwakeRow row;
        result.isNew = rs.eof();
        if (result.isNew) {
            rs.addNew();
        } else {
            // An existing row is read first, so the columns S_Update does not set keep their
            // stored values.
            core::readRow(rs, row);
            rs.edit();
        }
        // S_Update can throw 33001; the catch below reports it before anything is committed.
        S_Update(page, row);
        core::writeRow(rs, row);
        rs.update();
        rs.close();

        // All old FIELD rows are deleted and the plan's rows inserted again, so rows removed from
        // the grid disappear.
        database.execute(
            "DELETE FROM " + db::quoteIdent(FieldRow::kTable) + " WHERE \"FMT_NAME\" = ?1", {name});
        db::Recordset items = database.openRecordset(
            "SELECT * FROM " + db::quoteIdent(FieldRow::kTable) + " WHERE \"FMT_NAME\" = ?1",
            {name});
        for (const FieldRow& f : plan.rows) {
            items.addNew();
            core::writeRow(items, f);
            items.update();
        }
        items.close();
        tx.commit();
    } catch (const std::exception& e) {
        // The exception's text is shown as it is, and the outcome is Failed.
        ui.notify(e.what(), kTitle, Icon::Critical);
        result.outcome = SaveOutcome::Failed;
        return result;
    }
    result.outcome = SaveOutcome::Saved;

    // The output database is made only after the commit, so a problem here leaves the outcome as
    // Saved.
    if (page.newDatabase()) {
        // The old file stays until the new one is complete; a file the
        // program has open (its own database, an attached output) is never
        // replaced.
        if (const std::string refusal = databaseInUseMessage(page.dbPath); !refusal.empty())
            ui.notify(refusal, kField, Icon::Exclamation);
        else if (!orvx::F_FileExists(page.dbPath) ||
            ui.ask("既に[" + page.dbPath + "]が存在しています。作成し直しますか？", kField,
                   Buttons::YesNo, kNo, Icon::Question) == kYes)
            S_CreateOutputMdb(page.dbPath, page.tblName, grid.dataRows(), ui, kField);
    }
    return result;
}

DeleteOutcome deleteFormat(db::Database& database, const std::string& name, Interaction& ui) {
    try {
        db::Transaction tx(database);
        db::Recordset rs = database.openRecordset(
            "SELECT * FROM " + db::quoteIdent(SiwakeRow::kTable) + " WHERE \"FMT_NAME\" = ?1",
            {name});
        // A missing format commits an empty transaction and is reported as not found.
        if (rs.eof()) {
            rs.close();
            tx.commit();
            ui.notify(name + " が見つかりません。", kTitle, Icon::Critical);
            return DeleteOutcome::NotFound;
        }
        // The SIWAKE row is deleted first, then every FIELD row of that name, all within the same
        // transaction.
        rs.deleteCurrent();
        rs.close();
        database.execute(
            "DELETE FROM " + db::quoteIdent(FieldRow::kTable) + " WHERE \"FMT_NAME\" = ?1", {name});
        tx.commit();
        return DeleteOutcome::Deleted;
    } catch (const std::exception& e) {
        ui.notify(e.what(), kTitle, Icon::Critical);
        return DeleteOutcome::Failed;
    }
}

}  // namespace orvx::format_editor
