/*
 * Helpers for the sending tests. Free functions write source data into a temporary folder: a CP932
 * CSV with CR LF line ends, a workbook, or a database holding ORDERS and the view BIG_ORDERS. The
 * SendingTest fixture creates a fresh database in the folder, opens it as gDB and pins a fixed
 * clock. Its methods insert accounts and templates and read templates back with
 * S_ReadTemplateRecord. Templates built by sourceTemplate name the account "_main", which
 * addAccount can supply.
 */
#include "fixture.h"

#include <filesystem>
#include <fstream>

#include "core/rows.h"
#include "core/schema.h"
#include "platform/jcode/jcode.h"
#include "platform/workbook/workbook.h"
#include "sending/mark_placement.h"

namespace orvx::sending::test {

namespace db = platform::db;

std::string writeCsvLines(const orvx::test::TempDir& dir, const std::string& name,
                          const std::vector<std::string>& lines) {
    std::string bytes;
    // Each line is converted from UTF-8 to CP932 and ended with CR LF, whatever the line holds.
    for (const auto& l : lines) bytes += jcode::utf8ToCp932(l) + "\r\n";
    return dir.write(name, bytes);
}

std::string digestsOf(const std::vector<std::string>& cells) {
    std::vector<std::uint64_t> digests;
    // Each cell is hashed with cellDigest, and the list of hashes is combined by rowDigests.
    for (const std::string& cell : cells) digests.push_back(cellDigest(cell));
    return rowDigests(digests);
}

std::string writeXlsx(const orvx::test::TempDir& dir, const std::string& name,
                      const std::string& sheet, const Table& rows) {
    const std::string path = dir.file(name);
    platform::workbook::Workbook book;
    book.create(path);
    book.setCurrentSheetName(sheet);
    // Empty cells are not written at all, so they stay blank on the sheet. setCellText takes the
    // column first, then the row, both 0-based.
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].empty())
                book.setCellText(static_cast<std::int32_t>(c), static_cast<std::int32_t>(r),
                                 rows[r][c]);
    book.close(true);
    return path;
}

db::FieldDef fieldDef(const char* name, const char* type) {
    db::FieldDef f;
    f.name = name;
    f.declaredType = type;
    return f;
}

std::string writeSourceDb(const orvx::test::TempDir& dir, const std::string& name,
                          const Table& rows) {
    const std::string path = dir.file(name);
    db::Database d = db::Database::create(path);
    // ID is the key. SENT, DONE and DAY are declared but never filled by the insert below.
    d.createTable(
        "ORDERS",
        {fieldDef("ID", "LONG"), fieldDef("NAME", "TEXT(50)"), fieldDef("MAIL", "TEXT(100)"),
         fieldDef("AMOUNT", "LONG"), fieldDef("SENT", "TEXT(20)"), fieldDef("DONE", "YESNO"),
         fieldDef("DAY", "DATETIME")},
        {"ID"});
    for (const auto& r : rows)
        d.execute(
            "INSERT INTO ORDERS (ID, NAME, MAIL, AMOUNT) VALUES (?1, ?2, ?3, ?4)",
            {db::Value(std::stoll(r.at(0))), r.at(1), r.at(2), db::Value(std::stoll(r.at(3)))});
    // Amounts of at least 1000 match the first condition the source tests use.
    d.execute("CREATE VIEW BIG_ORDERS AS SELECT * FROM ORDERS WHERE AMOUNT >= 1000");
    d.close();
    return path;
}

// The clock is fixed at 2024-03-05 09:07:02 local time, so any output that depends on time stays
// the same between runs.
SendingTest::SendingTest() : clock(fromLocal(2024, 3, 5, 9, 7, 2)) {
    dbPath = dir.file("orvx.db");
    core::createDatabaseFile(dbPath);
    gDB = db::Database::open(dbPath);
}

void SendingTest::addAccount(const std::string& id, const std::string& smtp,
                             const std::string& sender, const std::string& name) {
    // Deleting first lets a test call this again with the same id to replace the account instead
    // of adding a second one.
    gDB.execute("DELETE FROM [ACCOUNT] WHERE [ACCOUNT_ID] = ?1", {id});
    core::AccountRow a;
    a.ACCOUNT_ID = id;
    a.ENABLED = 1;
    a.MODE = 2;
    a.SENDMAIL_ID = sender;
    a.SIMEI = name;
    a.SMTP_SERVER = smtp;
    a.RAS_OR_LAN = 2;
    auto rs = gDB.openRecordset("SELECT * FROM [ACCOUNT]");
    rs.addNew();
    core::writeRow(rs, a);
    rs.update();
}

// Writes every field of t as a new SENDTMPL row.
void SendingTest::addTemplate(const core::SendTmplRow& t) {
    auto rs = gDB.openRecordset("SELECT * FROM [SENDTMPL]");
    rs.addNew();
    core::writeRow(rs, t);
    rs.update();
}

core::SendTmplRow SendingTest::sourceTemplate(const std::string& id, std::int64_t kind,
                                              const std::string& path, const std::string& table,
                                              const std::string& toItem) {
    core::SendTmplRow t;
    t.TEMPLATE_ID = id;
    t.ENABLED = 1;
    t.ACCOUNT_ID = "_main";
    t.DB_OR_CSV = kind;
    t.SEND_DATA = path;
    t.SEND_TABLE = table;
    // The value 1 makes the first line of a CSV source its titles.
    t.CSV_TOUT = 1;
    t.EXCEL_AUTO = 1;
    t.TO_ITEM = toItem;
    t.SUBJECT = "ご注文";
    t.BODY = "本文";
    return t;
}

void SendingTest::programFile(const std::string& name, const std::string& text) {
    // Binary mode keeps the text's bytes and line ends exactly as given.
    std::ofstream(home.programFolder() + "/" + name, std::ios::binary) << text;
}

TemplateRecord SendingTest::load(const std::string& id, bool expand) {
    TemplateRecord r;
    // A failed read is reported through EXPECT_TRUE, but the record is still returned so the test
    // can go on.
    EXPECT_TRUE(S_ReadTemplateRecord(gDB, id, r, expand)) << id;
    return r;
}

// Checks the held and ended counts, and that told, when given, appears in their texts. The journal
// file must exist exactly when something is held.
void expectApplied(const AppliedJournal& applied, std::size_t held, std::size_t ended,
                   const std::string& told, const std::string& journal, const std::string& what) {
    EXPECT_EQ(applied.held.size(), held) << what;
    EXPECT_EQ(applied.ended.size(), ended) << what;
    if (!told.empty()) {
        EXPECT_NE((applied.heldText() + applied.endedText()).find(told), std::string::npos)
            << what << "\n"
            << applied.heldText() << applied.endedText();
    }
    EXPECT_EQ(std::filesystem::exists(journal), held > 0) << what;
}

}  // namespace orvx::sending::test
