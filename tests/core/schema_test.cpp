/*
 * Tests creating a database, the in-place upgrade S_Set_NewField and the one-time Excel column
 * correction S_FixExcelItemNo. makeOldDatabase builds a file in an older layout for the upgrade
 * and correction tests to work on. dump renders the definitions, every row of each kSchema table
 * and user_version as one string. Comparing dumps taken before and after a call therefore shows
 * whether the call changed anything. Each SchemaTest points XDG_CONFIG_HOME into its own temporary
 * directory before the test body runs.
 */
#include "core/schema.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "core/password_crypt.h"
#include "support/temp_dir.h"

using namespace orvx::core;
using orvx::platform::db::Database;
using orvx::platform::db::Recordset;

namespace {

// Returns -1 when the column is absent, so a missing column fails the position check instead of
// matching ordinal 0.
int ordinalOf(Database& db, const std::string& table, const std::string& column) {
    for (auto& f : db.fields(table))
        if (f.name == column) return f.ordinal;
    return -1;
}

// Everything a database holds: its definitions and every row, as text.
std::string dump(Database& db) {
    std::string out;
    // sqlite_master also lists views and indexes, and ordering by name keeps the dump stable
    // however the objects were created.
    for (Recordset rs = db.openRecordset("SELECT type, name, sql FROM sqlite_master ORDER BY name");
         !rs.eof(); rs.moveNext())
        out += rs.text("sql") + "\n";
    for (auto& t : kSchema) {
        // Sorting by the first column makes row order independent of rowid, which a table rebuild
        // need not keep.
        Recordset rs = db.openRecordset("SELECT * FROM [" + std::string(t.name) + "] ORDER BY 1");
        for (; !rs.eof(); rs.moveNext()) {
            for (int i = 0; i < rs.fieldCount(); ++i) out += rs.field(i).text() + "|";
            out += "\n";
        }
    }
    // user_version is included so that a change to the upgrade or correction marker bits also
    // shows up as a difference.
    return out + std::to_string(db.userVersion());
}

// An older database: no SMTP_AUTH or HTML_MAIL, a 32-byte LOGIN_NAME and
// PASSWD with clear passwords, byte-sized row numbers.
void makeOldDatabase(const std::string& path) {
    Database db = Database::create(path);
    db.execute(
        "CREATE TABLE ACCOUNT (ACCOUNT_ID TEXT(50) COLLATE NOCASE NOT NULL, ENABLED BYTE, MODE "
        "BYTE, "
        "MAIL_ID TEXT(255) COLLATE NOCASE, SENDMAIL_ID TEXT(255), SIMEI TEXT(20), POP3_SERVER "
        "TEXT(50), "
        "SMTP_SERVER TEXT(50), LOGIN_NAME TEXT(32), PASSWD TEXT(32), RAS_OR_LAN BYTE, RAS_ENTRY "
        "TEXT(255), "
        "MAIL_CHECK BYTE, BEEP BYTE, EXPIRE BYTE, EXPIRE_DAY BYTE, POP_BEFORE_SMTP BYTE, "
        "RAS_CAUTION BYTE, "
        "RAS_HANGUP BYTE, RAS_AUTO BYTE, STARTUP BYTE, UIDL_CHECK BYTE, PRIMARY KEY (ACCOUNT_ID))");
    // This view depends on LOGIN_NAME, so the upgrade must leave dependent views working after it
    // changes ACCOUNT.
    db.execute("CREATE VIEW ACCOUNT_NAMES AS SELECT ACCOUNT_ID, LOGIN_NAME FROM ACCOUNT");
    // The three rows cover a multi-byte login with a password holding a quote (stored as
    // pass'word), NULL login and password, and an empty password.
    db.execute(
        "INSERT INTO ACCOUNT (ACCOUNT_ID, MODE, LOGIN_NAME, PASSWD) VALUES "
        "('_main', 0, '山田太郎のログイン名', 'pass''word'), ('shop', 1, NULL, NULL), "
        "('other', 2, 'plain', '')");
    // SENDTMPL takes the current spec but drops HTML_MAIL and narrows START_ROW and END_ROW to
    // BYTE, so only those differences are left for the upgrade.
    std::string tmpl = "CREATE TABLE SENDTMPL (";
    const TableSpec* spec = findTableSpec("SENDTMPL");
    for (auto& c : spec->columns) {
        if (c.name == "HTML_MAIL") continue;
        std::string type(c.type);
        if (c.name == "START_ROW" || c.name == "END_ROW") type = "BYTE";
        tmpl += std::string(c.name) + " " + type + (c.noCase ? " COLLATE NOCASE" : "") + ", ";
    }
    tmpl += "PRIMARY KEY (TEMPLATE_ID))";
    db.execute(tmpl);
    // START_ROW 200 fits in a byte. DB_OR_CSV 3 with TO_ITEM '28' is a row the Excel correction
    // later changes to '27'.
    db.execute(
        "INSERT INTO SENDTMPL (TEMPLATE_ID, DB_OR_CSV, START_ROW, TO_ITEM) VALUES ('t1', 3, 200, "
        "'28')");
    // These tables get the current columns without keys or collations, except that DL_DATE and ORD
    // are declared BYTE.
    for (auto name : {"MAILDATA", "SIWAKE", "FIELD"}) {
        const TableSpec* t = findTableSpec(name);
        std::string sql = "CREATE TABLE " + std::string(name) + " (";
        for (std::size_t i = 0; i < t->columns.size(); ++i) {
            std::string type(t->columns[i].type);
            if (t->columns[i].name == "DL_DATE" || t->columns[i].name == "ORD") type = "BYTE";
            sql += (i ? ", " : "") + std::string(t->columns[i].name) + " " + type;
        }
        db.execute(sql + ")");
    }
}

class SchemaTest : public ::testing::Test {
  protected:
    // The third argument 1 replaces any value already set in the environment.
    void SetUp() override { setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1); }
    orvx::test::TempDir dir;
};

}  // namespace

TEST_F(SchemaTest, NewDatabaseHoldsTheSchemaInItsFixedOrder) {
    std::string path = dir.file("orvx.db");
    createDatabaseFile(path);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The new file is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A second create on an existing path throws rather than replacing the file.
    EXPECT_ANY_THROW(createDatabaseFile(path));  // never overwrites

    Database db = Database::open(path);
    EXPECT_EQ(db.tableNames(),
              (std::vector<std::string>{"ACCOUNT", "MAILDATA", "SIWAKE", "FIELD", "SENDTMPL"}));
    struct Pos {
        const char* table;
        const char* column;
        int ordinal;
    };
    // Ordinals are zero-based. The old ACCOUNT has 22 columns (0–21), so SMTP_AUTH at 22 comes
    // straight after them, in both new and upgraded files.
    Pos positions[] = {{"ACCOUNT", "SMTP_AUTH", 22}, {"SENDTMPL", "HTML_MAIL", 33},
                       {"SIWAKE", "FMT_NAME", 0},    {"SENDTMPL", "TEMPLATE_ID", 0},
                       {"FIELD", "ITEM_NAME", 0},    {"FIELD", "FMT_NAME", 3},
                       {"FIELD", "SECTION", 5}};
    for (auto& p : positions) EXPECT_EQ(ordinalOf(db, p.table, p.column), p.ordinal) << p.column;
    for (auto& t : kSchema) EXPECT_EQ(db.fieldNames(std::string(t.name)).size(), t.columns.size());

    // FIELD has no primary key, so its lookup converts to false.
    EXPECT_EQ(db.primaryKey("MAILDATA")->fields,
              (std::vector<std::string>{"RECV_DATE", "FROM_NAME", "MESS_ID"}));
    EXPECT_FALSE(db.primaryKey("FIELD"));
    // These four columns are BYTE in old files and must be Long in a new one.
    for (auto [table, column] : {std::pair{"SENDTMPL", "START_ROW"},
                                 {"SENDTMPL", "END_ROW"},
                                 {"FIELD", "ORD"},
                                 {"MAILDATA", "DL_DATE"}}) {
        for (auto& f : db.fields(table))
            if (f.name == column) {
                EXPECT_EQ(f.type, orvx::platform::db::kTypeLong) << column;
            }
    }
    // A new database starts with a single _main account, where SMTP_AUTH reads 0 and MAIL_ID reads
    // empty.
    Recordset rs = db.openRecordset("SELECT * FROM ACCOUNT");
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.text("ACCOUNT_ID"), "_main");
    EXPECT_EQ(rs.text("SMTP_AUTH"), "0");
    EXPECT_EQ(rs.text("MAIL_ID"), "");

    // A current database is not changed by the upgrade.
    std::string before = dump(db);
    // Running the upgrade on a current database must leave the dump identical.
    S_Set_NewField(db);
    EXPECT_EQ(dump(db), before);
}

TEST_F(SchemaTest, UpgradeOfAnOldDatabaseKeepsEveryValueAndRunsOnce) {
    std::string path = dir.file("old.db");
    makeOldDatabase(path);
    Database db = Database::open(path);
    S_Set_NewField(db);

    EXPECT_EQ(ordinalOf(db, "ACCOUNT", "SMTP_AUTH"), 22);
    EXPECT_EQ(ordinalOf(db, "SENDTMPL", "HTML_MAIL"), 33);
    for (auto& f : db.fields("ACCOUNT")) {
        if (f.name == "LOGIN_NAME") {
            // LOGIN_NAME grows from 32 to 64 and PASSWD from 32 to 255, while ACCOUNT_ID keeps its
            // NOCASE collation.
            EXPECT_EQ(f.size, 64);
        }
        if (f.name == "PASSWD") {
            EXPECT_EQ(f.size, 255);
        }
        if (f.name == "ACCOUNT_ID") {
            EXPECT_TRUE(f.noCase);
        }
    }
    for (auto& f : db.fields("SENDTMPL"))
        if (f.name == "START_ROW") {
            EXPECT_EQ(f.type, orvx::platform::db::kTypeLong);
        }
    EXPECT_EQ(db.primaryKey("ACCOUNT")->fields, std::vector<std::string>{"ACCOUNT_ID"});

    // Sorted by ACCOUNT_ID the rows come as _main, other, shop, which the moveNext steps below
    // rely on.
    Recordset rs = db.openRecordset("SELECT * FROM ACCOUNT ORDER BY ACCOUNT_ID");
    ASSERT_EQ(rs.recordCount(), 3);
    EXPECT_EQ(rs.text("ACCOUNT_ID"), "_main");
    EXPECT_EQ(rs.text("LOGIN_NAME"), "山田太郎のログイン名");
    EXPECT_EQ(rs.text("SMTP_AUTH"), "0");
    // The clear password is encrypted by the upgrade, and decrypting it gives back the stored
    // text, with the single quote.
    EXPECT_TRUE(isEncryptedPassword(rs.text("PASSWD")));
    EXPECT_EQ(decryptPassword(rs.text("PASSWD")), "pass'word");
    rs.moveNext();
    EXPECT_EQ(rs.text("ACCOUNT_ID"), "other");
    // An empty password stays empty and the NULLs in the shop row stay NULL, rather than being
    // encrypted.
    EXPECT_EQ(rs.text("PASSWD"), "");
    rs.moveNext();
    EXPECT_TRUE(rs.field("LOGIN_NAME").isNull());
    EXPECT_TRUE(rs.field("PASSWD").isNull());
    // The view over the rebuilt table still works.
    EXPECT_EQ(db.openRecordset("SELECT COUNT(*) AS N FROM ACCOUNT_NAMES").field("N").integer(), 3);
    Recordset t = db.openRecordset("SELECT * FROM SENDTMPL");
    // 200 survives the change from BYTE to Long, and the added HTML_MAIL reads 0.
    EXPECT_EQ(t.text("START_ROW"), "200");
    EXPECT_EQ(t.text("HTML_MAIL"), "0");

    // A longer login now fits.
    Recordset edit = db.openRecordset("SELECT * FROM ACCOUNT WHERE ACCOUNT_ID = '_MAIN'");
    edit.edit();
    // 64 characters is exactly the new LOGIN_NAME width.
    edit.set("LOGIN_NAME", std::string(64, 'a'));
    edit.update();

    std::string once = dump(db);
    S_Set_NewField(db);
    EXPECT_EQ(dump(db), once);
}

TEST_F(SchemaTest, ExcelColumnCorrectionRunsExactlyOnce) {
    std::string path = dir.file("old.db");
    makeOldDatabase(path);
    Database db = Database::open(path);
    S_Set_NewField(db);
    db.execute("DELETE FROM SENDTMPL");
    db.execute(
        "INSERT INTO SENDTMPL (TEMPLATE_ID, DB_OR_CSV, TO_ITEM, EXTR_ITEM, EXTR_ITEM2, EXTR_ITEM3) "
        "VALUES "
        "('xls', 3, '28', '27', '5', '40'), ('mdb', 1, '28', '30', NULL, 'MAIL'), "
        "('xls2', 3, NULL, '', '100', '28.5')");
    auto row = [&](const char* id) {
        Recordset rs = db.openRecordset("SELECT * FROM SENDTMPL WHERE TEMPLATE_ID = ?1", {id});
        return rs.text("TO_ITEM") + "," + rs.text("EXTR_ITEM") + "," + rs.text("EXTR_ITEM2") + "," +
               rs.text("EXTR_ITEM3");
    };
    EXPECT_TRUE(S_FixExcelItemNo(db));
    // In rows with DB_OR_CSV 3, numbers from 28 up drop by one while lower ones stay: 28→27,
    // 40→39, 100→99, 28.5→27.5, but 27 and 5 are kept. The mdb row (DB_OR_CSV 1) is untouched, and
    // NULL and empty values stay empty.
    EXPECT_EQ(row("xls"), "27,27,5,39");
    EXPECT_EQ(row("mdb"), "28,30,,MAIL");
    EXPECT_EQ(row("xls2"), ",,99,27.5");
    // The second call still succeeds but does not subtract again, so 39 does not become 38.
    EXPECT_TRUE(S_FixExcelItemNo(db));
    EXPECT_EQ(row("xls"), "27,27,5,39");

    // The marker lives in the database file: another connection sees it too.
    Database again = Database::open(path);
    EXPECT_TRUE(S_FixExcelItemNo(again));
    EXPECT_EQ(row("xls"), "27,27,5,39");

    // A new database has nothing to correct.
    createDatabaseFile(dir.file("new.db"));
    Database fresh = Database::open(dir.file("new.db"));
    fresh.execute("INSERT INTO SENDTMPL (TEMPLATE_ID, DB_OR_CSV, TO_ITEM) VALUES ('n', 3, '30')");
    EXPECT_TRUE(S_FixExcelItemNo(fresh));
    EXPECT_EQ(fresh.openRecordset("SELECT TO_ITEM FROM SENDTMPL").text("TO_ITEM"), "30");
}

TEST_F(SchemaTest, FailedCorrectionChangesNothingAndRunsAgain) {
    std::string path = dir.file("old.db");
    makeOldDatabase(path);
    Database db = Database::open(path);
    // A value that does not fit its column after the change cannot occur, so
    // make the table unwritable for the run instead: another connection holds
    // the write lock.
    orvx::platform::db::OpenOptions quick;
    // The short busy timeout makes the blocked run fail quickly instead of waiting for the lock.
    quick.busyTimeoutMs = 20;
    Database mine = Database::open(path, quick);
    // The open transaction with an UPDATE holds the write lock, so the correction on the other
    // connection cannot write.
    db.beginTrans();
    db.execute("UPDATE SENDTMPL SET TO_ITEM = '28'");
    EXPECT_FALSE(S_FixExcelItemNo(mine));
    db.commitTrans();
    // The failed run leaves the kExcelItemNoFixed bit unset, so the next call runs the correction
    // again.
    EXPECT_EQ(mine.userVersion() & kExcelItemNoFixed, 0);
    EXPECT_TRUE(S_FixExcelItemNo(mine));
    // Once the lock is released, the run converts '28' to '27'.
    EXPECT_EQ(mine.openRecordset("SELECT TO_ITEM FROM SENDTMPL").text("TO_ITEM"), "27");
}
