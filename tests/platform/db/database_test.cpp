/*
 * Drives the database layer against real files in a temporary folder. It covers opening and
 * creating, record sets that read and edit rows, keyword search in SQL text, the classic error
 * numbers, byte-counted text limits, locking, transactions across attached files, seeks, the
 * catalogue, compaction and value conversion. Most tests start from makeDb, which creates a file
 * holding one table T keyed on CODE, then go through execute and openRecordset and read results
 * back as text or integers. errorOf runs a callable and yields the error number it ended with,
 * which is compared with a kErr constant. Record sets keep a current row and an edit mode, so edit
 * or addNew comes before set and update after.
 */
#include "platform/db/database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "support/error_of.h"
#include "support/temp_dir.h"

using namespace orvx::platform::db;

namespace {

using orvx::test::errorOf;

// A fresh database with one keyed table.
Database makeDb(const std::string& path) {
    // create is used here because open refuses a missing file, as the first test checks.
    Database db = Database::create(path);
    // The flag after the type is true only for CODE, which fields() later reports as noCase. QTY
    // carries the default "0", which an insert without QTY reads back as 0. The last argument
    // makes CODE the primary key.
    db.createTable("T",
                   {{"CODE", "TEXT(10)", true, std::nullopt, false},
                    {"NAME", "TEXT(8)", false, std::nullopt, false},
                    {"QTY", "BYTE", false, std::string("0"), false},
                    {"PRICE", "LONG", false, std::nullopt, false},
                    {"NOTE", "MEMO", false, std::nullopt, false}},
                   {"CODE"});
    return db;
}

}  // namespace

TEST(Database, OpenNeverCreatesAndRefusesWhatIsNoDatabase) {
    orvx::test::TempDir dir;
    EXPECT_EQ(errorOf([&] { Database::open(dir.file("missing.db")); }), kErrFileNotFound);
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.db")));
    // 4096 bytes of 'x' make a file whose content is not a database, so open must reject it rather
    // than treat it as empty.
    std::string junk = dir.write("junk.db", std::string(4096, 'x'));
    EXPECT_EQ(errorOf([&] { Database::open(junk); }), kErrNotDatabase);

    // The database is closed at once so the file exists with its final permissions before stat
    // reads them.
    makeDb(dir.file("a.db")).close();
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("a.db").c_str(), &st), 0);
    // Only the permission bits are compared: a created database is readable and writable by its
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Creating never replaces an existing file.
    EXPECT_NE(errorOf([&] { Database::create(dir.file("a.db")); }), 0);
    {
        // This connection switches the file to write-ahead logging and goes out of scope at the
        // end of the block, before the file is opened again.
        Database wal = Database::open(dir.file("a.db"));
        wal.execute("PRAGMA journal_mode=WAL");
    }
    Database db = Database::open(dir.file("a.db"));
    // Opening again reports "delete", so open puts the journal back into that mode rather than
    // keeping WAL.
    EXPECT_EQ(db.openRecordset("PRAGMA journal_mode").field(0).text(), "delete");
    EXPECT_TRUE(db.isOpen());
    EXPECT_EQ(db.name(), dir.file("a.db"));
    // name gave back the path the database was opened with, and isOpen turns false on the same
    // object after close.
    db.close();
    EXPECT_FALSE(db.isOpen());
}

TEST(Database, RecordsetReadsEditsAddsAndDeletes) {
    orvx::test::TempDir dir;
    Database db = makeDb(dir.file("a.db"));
    db.execute("INSERT INTO [T] (CODE, NAME, PRICE) VALUES (?1, ?2, ?3)", {"a1", "りんご", 120});
    // nullptr binds NULL to NAME, and only this row gives NOTE a value, so the two rows differ in
    // which fields are null.
    db.execute("INSERT INTO [T] (CODE, NAME, PRICE, NOTE) VALUES (?1, ?2, ?3, ?4)",
               {"b2", nullptr, 300, "x"});

    // ORDER BY fixes the row order as a1 then b2, which the moveNext steps below rely on.
    Recordset rs = db.openRecordset("SELECT * FROM [T] ORDER BY [CODE]");
    // A plain single-table SELECT * is updatable; the checks further down show that aggregates,
    // DISTINCT and GROUP BY are not.
    ASSERT_TRUE(rs.updatable());
    EXPECT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(rs.text("name"), "りんご");     // field names without case
    EXPECT_EQ(rs.text("NOTE"), "");           // Null reads as ""
    EXPECT_EQ(rs.field("QTY").integer(), 0);  // default
    rs.moveNext();
    // The LONG value 300 is read as the text "300".
    EXPECT_EQ(rs.text("PRICE"), "300");
    EXPECT_EQ(errorOf([&] { rs.field("NOPE"); }), kErrNoSuchField);
    rs.moveNext();
    // Once moveNext passes the last row, eof is set and any field access fails with
    // kErrNoCurrentRecord.
    EXPECT_TRUE(rs.eof());
    EXPECT_EQ(errorOf([&] { rs.field("CODE"); }), kErrNoCurrentRecord);

    // Memo and text fields keep texts that look like numbers as they are.
    db.execute("UPDATE T SET NOTE = ?1, NAME = ?2 WHERE CODE = 'b2'", {"0012", "1e5"});
    EXPECT_EQ(db.openRecordset("SELECT NOTE, NAME FROM T WHERE CODE = 'b2'").text("NOTE"), "0012");
    EXPECT_EQ(db.openRecordset("SELECT NOTE, NAME FROM T WHERE CODE = 'b2'").text("NAME"), "1e5");
    // Index 4 is NOTE, the fifth column given in makeDb.
    EXPECT_EQ(db.fields("T")[4].type, kTypeMemo);

    // moveFirst returns to a1, so the edit changes that row and not b2, which the earlier UPDATE
    // went through execute to change.
    rs.moveFirst();
    rs.edit();
    // QTY is a BYTE field given the text "7"; set converts it, and the final check reads the row
    // as "a1:7".
    rs.set("QTY", "7");
    // A double set into a MEMO field keeps its text form, "3.25".
    rs.set("NOTE", 3.25);
    rs.set("PRICE", 2.5);  // whole-number fields round halves to even
    rs.update();
    EXPECT_EQ(rs.text("NOTE"), "3.25");
    EXPECT_EQ(rs.text("PRICE"), "2");
    // Only CODE is set on the new row, so QTY falls back to its default and reads as "c3:0" below.
    rs.addNew();
    rs.set("CODE", "c3");
    rs.update();
    // After update the cursor is back on a1. One moveNext reaches b2, which is deleted, and the
    // next reaches c3, which the record set shows after the rows it was opened with.
    rs.moveNext();
    rs.deleteCurrent();
    rs.moveNext();
    EXPECT_EQ(rs.text("CODE"), "c3");
    rs.close();

    Recordset check = db.openRecordset("SELECT CODE, QTY FROM T ORDER BY CODE");
    std::vector<std::string> got;
    // Each row becomes CODE:QTY so that the whole table is checked in one comparison.
    for (; !check.eof(); check.moveNext())
        got.push_back(check.text("CODE") + ":" + check.text("QTY"));
    EXPECT_EQ(got, (std::vector<std::string>{"a1:7", "c3:0"}));

    // Aggregates and joins read fine but cannot be edited.
    Recordset agg = db.openRecordset("SELECT COUNT(*) AS CNT FROM T");
    // COUNT(*) has no single source row, so the record set is read-only and edit fails.
    EXPECT_FALSE(agg.updatable());
    // The alias CNT is matched without case, like table columns.
    EXPECT_EQ(agg.field("cnt").integer(), 2);
    EXPECT_EQ(errorOf([&] { agg.edit(); }), kErrReadOnly);
    EXPECT_FALSE(db.openRecordset("SELECT DISTINCT QTY FROM T").updatable());
    EXPECT_FALSE(db.openRecordset("SELECT QTY FROM T GROUP BY QTY").updatable());
    // Keywords inside names or texts do not count.
    db.execute("CREATE TABLE S (ID TEXT(5) PRIMARY KEY, TO_DISTINCT BYTE, [GROUP BY] MEMO)");
    db.execute("INSERT INTO S VALUES ('a', 1, 'x')");
    Recordset named =
        db.openRecordset("SELECT [ID], [TO_DISTINCT], [GROUP BY] FROM S WHERE [ID] <> 'UNION'");
    ASSERT_TRUE(named.updatable());
    named.edit();
    // The field name is given in lower case and the BYTE value as an integer.
    named.set("to_distinct", 0);
    named.update();
    EXPECT_EQ(named.text("TO_DISTINCT"), "0");
}

TEST(Database, FindsKeywordsOutsideNamesAndTexts) {
    std::string sql = "SELECT [FROM_NAME], 'FROM x' FROM [MAIL WHERE] WHERE SUBJECT = 'WHERE'";
    // The search skips FROM_NAME, the 'FROM x' literal and the bracketed name; the +1 steps past
    // the space onto the F of the real keyword.
    EXPECT_EQ(findSqlKeyword(sql, "FROM"), sql.find(" FROM [") + 1);
    // Matching ignores case, and +2 moves past the bracket and the space onto the W.
    EXPECT_EQ(findSqlKeyword(sql, "where"), sql.find("] WHERE") + 2);
    // FROM_NAME starts at 7 but is a longer word, so the match is the standalone FROM at 17.
    EXPECT_EQ(findSqlKeyword("SELECT FROM_NAME FROM T", "FROM"), 17u);
    EXPECT_EQ(findSqlKeyword("SELECT 1", "FROM"), std::string_view::npos);
}

TEST(Database, ClassicErrorNumbers) {
    orvx::test::TempDir dir;
    Database db = makeDb(dir.file("a.db"));
    db.execute("INSERT INTO T (CODE) VALUES ('k')");

    // Each case pairs a label with the expected number and a callable, and the loop streams the
    // label into the message of any failure.
    struct Case {
        const char* what;
        int number;
        std::function<void()> run;
    };
    std::vector<Case> cases = {
        {"duplicate key (case ignored)", kErrDuplicateKey,
         [&] { db.execute("INSERT INTO T (CODE) VALUES (?1)", {"K"}); }},
        {"null key", kErrNullKey, [&] { db.execute("INSERT INTO T (NAME) VALUES ('n')"); }},
        {"unknown column in a condition", kErrTooFewParameters,
         [&] { db.openRecordset("SELECT * FROM T WHERE [NOPE] = 1"); }},
        {"missing table", kErrTableNotFound, [&] { db.openRecordset("SELECT * FROM [NOTHERE]"); }},
        {"no such field", kErrNoSuchField,
         [&] {
             // These record sets open on the single row 'k' inserted above, so edit has a current
             // row.
             Recordset rs = db.openRecordset("SELECT * FROM T");
             rs.edit();
             rs.set("MISSING", 1);
         }},
        {"text in a number field", kErrTypeConversion,
         [&] {
             Recordset rs = db.openRecordset("SELECT * FROM T");
             rs.edit();
             rs.set("PRICE", "abc");
         }},
        {"number too large for a byte", kErrValueTooLong,
         [&] {
             Recordset rs = db.openRecordset("SELECT * FROM T");
             rs.edit();
             // BYTE holds 0 to 255, so 256 is refused.
             rs.set("QTY", 256);
         }},
        {"commit without a transaction", kErrNoTransaction, [&] { db.commitTrans(); }},
    };
    for (auto& c : cases) EXPECT_EQ(errorOf(c.run), c.number) << c.what;

    // Duplicate key through a record set: the new row stays pending and can
    // be cancelled.
    Recordset rs = db.openRecordset("SELECT * FROM T");
    rs.addNew();
    rs.set("CODE", "k");
    // 'k' equals the stored key, so the update fails.
    EXPECT_EQ(errorOf([&] { rs.update(); }), kErrDuplicateKey);
    // The failed update leaves the row pending: editMode stays 1, the value addNew set, until
    // cancelUpdate returns it to 0.
    EXPECT_EQ(rs.editMode(), 1);
    rs.cancelUpdate();
    EXPECT_EQ(rs.editMode(), 0);
}

TEST(Database, TextLimitIsCountedInCodePage932Bytes) {
    orvx::test::TempDir dir;
    Database db = makeDb(dir.file("a.db"));
    Recordset rs = db.openRecordset("SELECT * FROM T");
    rs.addNew();
    // CODE is the key and must be set for update to succeed.
    rs.set("CODE", "x");
    // NAME is TEXT(8). Each set replaces the pending value, so only the last accepted one is
    // written.
    rs.set("NAME", "あいうえ");  // 8 bytes: fits
    rs.set("NAME", "ｱｲｳｴｵｶｷｸ");  // half-width kana count 1 each
    EXPECT_EQ(errorOf([&] { rs.set("NAME", "あいうえお"); }), kErrValueTooLong);  // 10 bytes
    EXPECT_EQ(errorOf([&] { rs.set("NAME", "abcdefg①"); }), kErrValueTooLong);    // 9 bytes
    // The refused sets left the half-width kana in place, so that is what update writes.
    rs.update();
    EXPECT_EQ(db.openRecordset("SELECT NAME FROM T").text("NAME"), "ｱｲｳｴｵｶｷｸ");

    // Statements are held to the same limit, also after the connection is
    // opened again and in an attached file.
    EXPECT_EQ(errorOf([&] { db.execute("UPDATE T SET NAME = ?1", {"あいうえお"}); }),
              kErrValueTooLong);
    // Literals inside SQL text are checked as well as bound parameters: 'abcdefghi' is 9 bytes
    // against a limit of 8.
    EXPECT_EQ(errorOf([&] { db.execute("INSERT INTO T (CODE, NAME) VALUES ('y', 'abcdefghi')"); }),
              kErrValueTooLong);
    // Four full-width kana make exactly 8 bytes, so this UPDATE passes.
    db.execute("UPDATE T SET NAME = ?1", {"あいうえ"});
    db.close();
    Database again = Database::open(dir.file("a.db"));
    // CODE is TEXT(10) and this text is 11 bytes. It is refused on a fresh connection, so the
    // limit follows the file.
    EXPECT_EQ(errorOf([&] { again.execute("UPDATE T SET CODE = 'abcdefghijk'"); }),
              kErrValueTooLong);
    // The second file is built in one statement: S allows 2 bytes and FREE is TEXT with no size.
    Database::create(dir.file("b.db"))
        .createTable("U", {{"S", "TEXT(2)", false, std::nullopt, false},
                           {"FREE", "TEXT", false, std::nullopt, false}});
    // attach returns the alias that qualifies the tables of b.db in SQL.
    std::string b = again.attach(dir.file("b.db"));
    // 'あa' is 3 bytes, one more than S allows.
    EXPECT_EQ(errorOf([&] { again.execute("INSERT INTO " + b + ".U (S) VALUES ('あa')"); }),
              kErrValueTooLong);
    again.execute("INSERT INTO " + b + ".U (S, FREE) VALUES ('あ', ?1)", {std::string(1000, 'x')});
    // TEXT without a size reads back as kTypeMemo, and the 1000 characters above went in without a
    // length error.
    EXPECT_EQ(again.fields("U", b)[1].type, kTypeMemo);
}

TEST(Database, LockedFileRaises3261AfterTheBusyTimeOut) {
    orvx::test::TempDir dir;
    makeDb(dir.file("a.db")).close();
    Database writer = Database::open(dir.file("a.db"));
    OpenOptions quick;
    // The short busy time-out keeps the refused insert below from waiting long.
    quick.busyTimeoutMs = 50;
    Database other = Database::open(dir.file("a.db"), quick);
    // The open write transaction holds the file until rollback, so the other connection's insert
    // fails with kErrTableLocked.
    writer.beginTrans();
    writer.execute("INSERT INTO T (CODE) VALUES ('w')");
    EXPECT_EQ(errorOf([&] { other.execute("INSERT INTO T (CODE) VALUES ('o')"); }),
              kErrTableLocked);
    writer.rollback();
    // After rollback the same insert succeeds.
    other.execute("INSERT INTO T (CODE) VALUES ('o')");
}

TEST(Database, TransactionSpansAnAttachedOutputFile) {
    orvx::test::TempDir dir;
    Database db = makeDb(dir.file("main.db"));
    {
        // This connection goes out of scope before main attaches out.db.
        Database out = Database::create(dir.file("out.db"));
        out.createTable("ORDERS",
                        {{"ID", "TEXT(20)", true, std::nullopt, false},
                         {"AMOUNT", "LONG", false, std::nullopt, false}},
                        {"ID"});
    }
    // attach, like open, refuses a missing file and creates nothing.
    EXPECT_EQ(errorOf([&] { db.attach(dir.file("none.db")); }), kErrFileNotFound);
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.db")));
    std::string alias = db.attach(dir.file("out.db"));
    // hasTable ignores case, since ORDERS was created in upper case.
    EXPECT_TRUE(db.hasTable("orders", alias));

    // Each call opens a transaction and writes one row to each file, leaving the caller to end the
    // transaction.
    auto write = [&](const std::string& id) {
        db.beginTrans();
        db.execute("INSERT INTO T (CODE) VALUES (?1)", {id});
        Recordset rs = db.openRecordset("SELECT * FROM " + alias + ".[ORDERS]");
        ASSERT_TRUE(rs.updatable());
        rs.addNew();
        rs.set("ID", id);
        // The LONG field accepts "1,280": the separator is dropped and the value reads back as
        // 1280.
        rs.set("AMOUNT", "1,280");
        rs.update();
    };
    // The r1 rows are rolled back in both files and the c1 rows are committed, so each file gains
    // one row.
    write("r1");
    db.rollback();
    write("c1");
    db.commitTrans();
    db.detach(alias);
    // Attaching while a transaction is open fails with kErrGeneric. The rollback after it ends the
    // transaction that beginTrans started.
    EXPECT_EQ(errorOf([&] {
                  db.beginTrans();
                  db.attach(dir.file("out.db"));
              }),
              kErrGeneric);
    db.rollback();

    Database out = Database::open(dir.file("out.db"));
    Recordset rs = out.openRecordset("SELECT ID, AMOUNT FROM ORDERS");
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.text("ID"), "c1");
    EXPECT_EQ(rs.field("AMOUNT").integer(), 1280);
    // T started empty, so one row means only c1 was kept.
    EXPECT_EQ(db.openRecordset("SELECT COUNT(*) AS N FROM T").field("N").integer(), 1);
}

TEST(Database, SeekAndFindFirstIgnoreCase) {
    orvx::test::TempDir dir;
    Database db = Database::create(dir.file("a.db"));
    // The key spans three columns, and the two text parts are marked to ignore case.
    db.createTable("MAIL",
                   {{"RECV_DATE", "DATETIME", false, std::nullopt, false},
                    {"FROM_NAME", "TEXT(255)", true, std::nullopt, false},
                    {"MESS_ID", "TEXT(255)", true, std::nullopt, false},
                    {"N", "LONG", false, std::nullopt, false}},
                   {"RECV_DATE", "FROM_NAME", "MESS_ID"});
    // openTable accepts the table name in any case; seek then takes the key values in key order.
    Recordset t = db.openTable("mail");
    // On an empty table seek finds nothing and sets noMatch.
    EXPECT_FALSE(t.seek({"2024-01-02 03:04:05", "Shop <a@example.jp>", "<ID@x>"}));
    EXPECT_TRUE(t.noMatch());
    t.addNew();
    t.set("RECV_DATE", "2024-01-02 03:04:05");
    t.set("FROM_NAME", "Shop <a@example.jp>");
    t.set("MESS_ID", "<ID@x>");
    t.set("N", 5);
    t.update();
    // The date matches exactly, and the two text parts match although their case differs.
    ASSERT_TRUE(t.seek({"2024-01-02 03:04:05", "SHOP <A@EXAMPLE.JP>", "<id@X>"}));
    EXPECT_EQ(t.field("N").integer(), 5);
    t.edit();
    t.set("N", 6);
    t.update();

    Recordset rs = db.openRecordset("SELECT * FROM MAIL");
    // Field names and the MESS_ID text match without case, and the text "6" matches the number
    // stored in N.
    EXPECT_TRUE(rs.findFirst({{"mess_id", "<ID@X>"}, {"N", "6"}}));
    EXPECT_FALSE(rs.findFirst({{"N", 7}}));
    EXPECT_TRUE(rs.noMatch());
    auto pk = db.primaryKey("MAIL");
    ASSERT_TRUE(pk);
    // The key is reported under the name "PrimaryKey", with its fields in the order given to
    // createTable.
    EXPECT_EQ(pk->name, "PrimaryKey");
    EXPECT_EQ(pk->fields, (std::vector<std::string>{"RECV_DATE", "FROM_NAME", "MESS_ID"}));
}

TEST(Database, CatalogueAndTableChangesKeepEveryValue) {
    orvx::test::TempDir dir;
    Database db = makeDb(dir.file("a.db"));
    db.execute("CREATE TABLE MSysObjects (x)");
    db.execute("CREATE VIEW V1 AS SELECT CODE, NAME FROM T");
    db.createTable("NOKEY", {{"A", "COUNTER", false, std::nullopt, false},
                             {"B", "MEMO", false, std::nullopt, false}});
    // MSysObjects is left out of the list, T and NOKEY keep creation order, and the view shows up
    // only in queryNames.
    EXPECT_EQ(db.tableNames(), (std::vector<std::string>{"T", "NOKEY"}));
    EXPECT_EQ(db.queryNames(), (std::vector<std::string>{"V1"}));
    EXPECT_EQ(db.fieldNames("v1"), (std::vector<std::string>{"CODE", "NAME"}));
    // NOKEY was created without key fields, so there is no primary key.
    EXPECT_FALSE(db.primaryKey("NOKEY"));
    EXPECT_EQ(errorOf([&] { db.fields("GONE"); }), kErrTableNotFound);

    auto f = db.fields("t");
    ASSERT_EQ(f.size(), 5u);
    struct Expect {
        const char* name;
        int type;
        int size;
    };
    // Sizes: TEXT(n) reports n, BYTE 1, LONG 4 and MEMO 0.
    Expect want[] = {{"CODE", kTypeText, 10},
                     {"NAME", kTypeText, 8},
                     {"QTY", kTypeByte, 1},
                     {"PRICE", kTypeLong, 4},
                     {"NOTE", kTypeMemo, 0}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(f[i].name, want[i].name);
        EXPECT_EQ(f[i].type, want[i].type) << want[i].name;
        EXPECT_EQ(f[i].size, want[i].size) << want[i].name;
        // ordinal is the column position counted from 0.
        EXPECT_EQ(f[i].ordinal, static_cast<int>(i));
    }
    EXPECT_TRUE(f[0].noCase);

    db.execute("INSERT INTO T (CODE, NAME, QTY) VALUES ('a', '漢字かな', 3), ('b', NULL, 4)");
    // FLAG goes in at position 1, so the columns from NAME on move one place right.
    db.addField("T", {"FLAG", "BYTE", false, std::string("0"), false}, 1);
    // Widening NAME must keep the values, the key and CODE's case rule, as the checks below
    // confirm.
    db.changeFieldType("T", "NAME", "TEXT(64)");
    f = db.fields("T");
    EXPECT_EQ(f[1].name, "FLAG");
    EXPECT_EQ(f[2].size, 64);
    EXPECT_TRUE(f[0].noCase);
    EXPECT_EQ(db.primaryKey("T")->fields, std::vector<std::string>{"CODE"});
    Recordset rs = db.openRecordset("SELECT * FROM T ORDER BY CODE");
    // The multibyte text survives both changes, and FLAG on the old rows takes its default "0".
    EXPECT_EQ(rs.text("NAME"), "漢字かな");
    EXPECT_EQ(rs.text("FLAG"), "0");
    rs.moveNext();
    // Row b's NULL name stays null; text() alone would show it as "".
    EXPECT_TRUE(rs.field("NAME").isNull());
    EXPECT_EQ(rs.text("QTY"), "4");
    // The view still resolves both columns after T changed.
    EXPECT_EQ(db.fieldNames("V1"), (std::vector<std::string>{"CODE", "NAME"}));

    // Auto-numbered field.
    Recordset n = db.openRecordset("SELECT * FROM NOKEY");
    for (const char* b : {"x", "y"}) {
        n.addNew();
        n.set("B", b);
        n.update();
    }
    Recordset nn = db.openRecordset("SELECT A FROM NOKEY ORDER BY A");
    // The first two added rows are numbered 1 and 2.
    EXPECT_EQ(nn.text("A"), "1");
    nn.moveNext();
    EXPECT_EQ(nn.text("A"), "2");
}

TEST(Database, CompactionAndConsistentCopy) {
    orvx::test::TempDir dir;
    Database db = makeDb(dir.file("a.db"));
    // A 200000-byte note, followed by deleting every row, leaves free space for compact to
    // reclaim.
    db.execute("INSERT INTO T (CODE, NOTE) VALUES ('a', ?1)", {std::string(200000, 'z')});
    db.execute("DELETE FROM T");
    db.execute("INSERT INTO T (CODE) VALUES ('kept')");
    auto before = std::filesystem::file_size(dir.file("a.db"));
    db.compact();
    EXPECT_LT(std::filesystem::file_size(dir.file("a.db")), before);

    // The copy gets owner-only permissions and opens as a database holding the kept row.
    db.backupTo(dir.file("copy.dat"));
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("copy.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    Database copy = Database::open(dir.file("copy.dat"));
    EXPECT_EQ(copy.openRecordset("SELECT CODE FROM T").text("CODE"), "kept");
}

TEST(Value, ReadsNumbersAsBasicDoes) {
    struct Case {
        Value v;
        const char* text;
        double number;
    };
    // An empty Value reads as "" and 0. Large and tiny doubles print with a two-digit exponent,
    // such as "1E+15" and "1E-05". A text keeps its string in text(), while number() reads only
    // the leading numeric part.
    Case cases[] = {{Value(), "", 0},
                    {Value(3), "3", 3},
                    {Value(1.5), "1.5", 1.5},
                    {Value(1e15), "1E+15", 1e15},
                    {Value(0.00001), "1E-05", 0.00001},
                    {Value("12abc"), "12abc", 12},
                    {Value(" 0.5"), " 0.5", 0.5}};
    // For "12abc" the number is 12, and in " 0.5" the leading space is skipped, giving 0.5.
    for (auto& c : cases) {
        EXPECT_EQ(c.v.text(), c.text);
        EXPECT_DOUBLE_EQ(c.v.number(), c.number) << c.text;
    }
}

TEST(Value, DatesAreStoredAsIsoText) {
    struct Case {
        const char* in;
        const char* out;  // "" = refused
    } cases[] = {{"2024/1/2 3:04:05", "2024-01-02 03:04:05"},
                 {"2024-02-29", "2024-02-29 00:00:00"},
                 {" 2024.12.31T23:59 ", "2024-12-31 23:59:00"},
                 {"10:30", "1899-12-30 10:30:00"},
                 {"2023-02-29", ""},
                 {"2024-13-01", ""},
                 {"2024-01-01 24:00:00", ""},
                 {"yesterday", ""},
                 {"2024-01-01 10:00 extra", ""},
                 // Japanese date text, read by the one date reader
                 {"2024年03月05日 10:31", "2024-03-05 10:31:00"},
                 {"２０２４/０３/０５ 10:32", "2024-03-05 10:32:00"},
                 {"令和6年1月5日 午後3:00", "2024-01-05 15:00:00"}};
    // An empty expected text means the input was refused, and value_or("") maps the refused result
    // to "". 2023 has no February 29, and month 13, hour 24 and trailing words are all rejected. A
    // time alone gets the date 1899-12-30.
    for (auto& c : cases) EXPECT_EQ(storedDate(c.in).value_or(""), c.out) << c.in;
    // A number counts days from 1899-12-30, with the fraction as the time of day: 0.0 is that
    // midnight and the .5 of 45000.5 is noon.
    EXPECT_EQ(storedDate(45000.5), "2023-03-15 12:00:00");
    EXPECT_EQ(storedDate(0.0), "1899-12-30 00:00:00");

    orvx::test::TempDir dir;
    Database db = Database::create(dir.file("d.db"));
    db.createTable("D", {{"ID", "LONG", false, std::nullopt, false},
                         {"AT", "DATETIME", false, std::nullopt, false}});
    Recordset rs = db.openRecordset("SELECT * FROM D");
    rs.addNew();
    // set also takes a column index: 0 is ID and 1 is AT.
    rs.set(0, 1);
    rs.set("AT", "2024/5/6 7:08:09");
    // The refused set leaves the earlier date pending, which update then writes.
    EXPECT_EQ(errorOf([&] { rs.set(1, "not a date"); }), kErrTypeConversion);
    rs.update();
    // The slash-separated input is stored as ISO text with zero-padded fields.
    EXPECT_EQ(db.openRecordset("SELECT AT FROM D").text("AT"), "2024-05-06 07:08:09");
}
