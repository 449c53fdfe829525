/*
 * Tests how format_store loads, saves and deletes a format, whose conditions and output live in a
 * SIWAKE row and whose items live in FIELD rows. StoreFixture gives each test a fresh database
 * under a settings home, plus a ScriptedInteraction that records messages and plays back prepared
 * answers. SaveFixture adds a CSV page and a four-row grid. Saves are checked by loading back, by
 * reading single columns, and by seeing the stored format unchanged when a save is refused or
 * fails. The output database tests check when a new file is created and which open files are never
 * replaced.
 */
#include "format_editor/format_store.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/error.h"
#include "core/rows.h"
#include "core/schema.h"
#include "format_editor/output_database.h"
#include "support/doubles.h"
#include "support/settings_home.h"

namespace orvx::format_editor {
namespace {

using core::FieldRow;
using core::SiwakeRow;
using platform::db::Database;
using platform::db::Recordset;

struct StoreFixture : ::testing::Test {
    test::SettingsHome home;
    Database db;
    ScriptedInteraction ui;

    StoreFixture() {
        core::createDatabaseFile(home.dir().file("orvx.db"));
        db = Database::open(home.dir().file("orvx.db"));
    }
    ~StoreFixture() override { db.close(); }

    void addFormat(const SiwakeRow& row) {
        // WHERE 0 opens an empty recordset that still carries the table's columns, so writeRow
        // fills only the new record.
        Recordset rs = db.openRecordset("SELECT * FROM SIWAKE WHERE 0");
        rs.addNew();
        core::writeRow(rs, row);
        rs.update();
    }
    void addField(const std::string& fmt, const std::string& item, const std::string& out, int type,
                  int ord, const std::string& section = "#NOTHING#") {
        FieldRow f;
        f.FMT_NAME = fmt;
        f.ITEM_NAME = item;
        f.DB_ITEM_NAME = out;
        f.ITEM_TYPE = type;
        f.SECTION = section;
        f.ORD = ord;
        Recordset rs = db.openRecordset("SELECT * FROM FIELD WHERE 0");
        rs.addNew();
        core::writeRow(rs, f);
        rs.update();
    }
    std::string stored(const std::string& fmt, const std::string& column) {
        Recordset rs = db.openRecordset("SELECT * FROM SIWAKE WHERE FMT_NAME = ?1", {fmt});
        return rs.eof() ? "<none>" : rs.text(column);
    }
    // DB_OR_CSV 2 loads as the CSV kind; each test changes only the fields it checks.
    static SiwakeRow csvFormat(const std::string& name) {
        SiwakeRow r;
        r.FMT_NAME = name;
        r.ENABLED = 1;
        r.DB_OR_CSV = 2;
        r.CSV_PATH = "/shop/out.csv";
        r.CSV_TOUT = 1;
        r.SPLIT_CHAR = "：";
        return r;
    }
};

TEST_F(StoreFixture, LoadsItemsInOutputOrderAndConditionsAsStored) {
    SiwakeRow r = csvFormat("受注");
    r.SPLIT_CHAR = "4C";
    r.KART_ITEM = "<@商品@>";
    // Each condition keeps its stored text, and an operator shows only when it is one the page
    // offers.
    r.COND_FROM = "shop@example.jp";
    r.OPE_FROM = "*";
    r.COND_TO = "me@example.jp";  // no operator stored: none shown
    r.COND_SUBJECT = "注文";
    r.OPE_SUBJECT = "]";  // not offered on the page
    addFormat(r);
    // ORD values 5, 2 and 9 load in ORD order as 番号, 金額 and #BODY. The other format's row is not
    // loaded, and ITEM_TYPE 2 and 1 show as grid types 1 and 0.
    addField("受注", "金額", "金額", 2, 5);
    addField("受注", "番号", "受注番号", 1, 2, "注文");
    addField("受注", "#BODY", "", 1, 9);
    addField("other", "x", "x", 1, 1);

    const auto loaded = S_LoadFormat(db, "受注", ui);
    ASSERT_TRUE(loaded);
    const ConditionValues& v = loaded->values;
    EXPECT_EQ(v.fmtName, "受注");
    EXPECT_EQ(v.kind, kCsv);
    EXPECT_EQ(v.csvPath, "/shop/out.csv");
    EXPECT_TRUE(v.csvTout);
    EXPECT_FALSE(v.csvAppend);
    // The stored 4C decodes to special code 4 with the line break unticked.
    EXPECT_EQ(v.split, (SplitSetting{kModeSpecial, "", 4, false}));
    EXPECT_EQ(v.kartItem, "<@商品@>");
    EXPECT_EQ(v.ope[0], "*");
    EXPECT_EQ(v.cond[1], "me@example.jp");
    EXPECT_EQ(v.ope[1], "");
    EXPECT_EQ(v.ope[2], "");
    ASSERT_EQ(loaded->rows.size(), 3u);
    EXPECT_EQ(loaded->rows[0], (GridRow{"番号", "受注番号", 0, false, "注文"}));
    EXPECT_EQ(loaded->rows[1], (GridRow{"金額", "金額", 1, false, ""}));
    EXPECT_EQ(loaded->rows[2].itemName, "#BODY");
    EXPECT_EQ(loaded->rows[2].section, "");
    EXPECT_TRUE(ui.messages.empty());

    // An unknown name gives an empty result, not an error.
    EXPECT_FALSE(S_LoadFormat(db, "none", ui));
}

TEST_F(StoreFixture, ExpandsASettingPathAndWritesItBack) {
    // The settings file gives OutDir the home directory, which the csv format's path refers to.
    home.writeIni("[Orvex4]\r\nOutDir=" + home.dir().str() + "\r\n");
    test::TempDir files;
    SiwakeRow r = csvFormat("csv");
    r.CSV_PATH = "%OutDir%/orders.csv";
    addFormat(r);
    SiwakeRow book = csvFormat("book");
    book.DB_OR_CSV = 3;
    book.CSV_PATH.clear();
    book.DB_PATH = "%NoSuchSetting%/b.xlsx";
    book.TBL_NAME = "Sheet1";
    addFormat(book);
    SiwakeRow plain = csvFormat("plain");
    plain.CSV_PATH = "relative/%OutDir%.csv";
    addFormat(plain);

    // The expanded path is also written back to the stored row, so the stored row no longer holds
    // the setting name.
    EXPECT_EQ(S_LoadFormat(db, "csv", ui)->values.csvPath, home.dir().str() + "/orders.csv");
    EXPECT_EQ(stored("csv", "CSV_PATH"), home.dir().str() + "/orders.csv");
    // A setting that does not exist expands to its own name.
    const auto b = S_LoadFormat(db, "book", ui);
    EXPECT_EQ(b->values.excelPath, "NoSuchSetting/b.xlsx");
    EXPECT_EQ(b->values.sheetName, "Sheet1");
    EXPECT_EQ(stored("book", "DB_PATH"), "NoSuchSetting/b.xlsx");
    // Only a path that begins with "%" is expanded.
    EXPECT_EQ(S_LoadFormat(db, "plain", ui)->values.csvPath, "relative/%OutDir%.csv");
    EXPECT_EQ(stored("plain", "CSV_PATH"), "relative/%OutDir%.csv");
}

TEST_F(StoreFixture, TableOutputListsTablesAndReportsAMissingOne) {
    // A view is created next to the two tables to show that it is left out of the list.
    const std::string out = home.dir().file("out.db");
    {
        Database o = Database::create(out);
        o.execute("CREATE TABLE Orders (ID LONG)");
        o.execute("CREATE TABLE Items (ID LONG)");
        o.execute("CREATE VIEW Totals AS SELECT ID FROM Orders");
    }
    SiwakeRow r = csvFormat("db");
    r.DB_OR_CSV = 1;
    r.DB_PATH = out;
    r.TBL_NAME = "orders";
    r.OVERWRITE = 1;
    addFormat(r);
    const auto loaded = S_LoadFormat(db, "db", ui);
    // Only the two tables are listed, and the stored orders is matched to Orders regardless of
    // letter case.
    EXPECT_EQ(loaded->values.tableList, (std::vector<std::string>{"Orders", "Items"}));
    EXPECT_EQ(loaded->values.tblName, "Orders");
    EXPECT_TRUE(loaded->values.overwrite);
    EXPECT_EQ(loaded->values.csvPath, "");
    EXPECT_TRUE(ui.messages.empty());

    // Pointing the format at a table that is gone leaves the table name empty and raises one
    // message with the condition page's title.
    db.execute("UPDATE SIWAKE SET TBL_NAME = 'Gone' WHERE FMT_NAME = 'db'");
    const auto gone = S_LoadFormat(db, "db", ui);
    EXPECT_EQ(gone->values.tblName, "");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "テーブル(Gone)が見つかりませんでした。");
    EXPECT_EQ(ui.messages[0].title, "仕訳設定(条件)");
}

TEST_F(StoreFixture, AnUnknownOutputKindFailsTheLoad) {
    SiwakeRow r = csvFormat("bad");
    // DB_OR_CSV 4 is none of the kinds used in these tests, and the load throws kErrOutputKind.
    r.DB_OR_CSV = 4;
    addFormat(r);
    try {
        S_LoadFormat(db, "bad", ui);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), kErrOutputKind);
    }
}

TEST_F(StoreFixture, FormatListIgnoresLetterCase) {
    addFormat(csvFormat("beta"));
    addFormat(csvFormat("Alpha"));
    addFormat(csvFormat("gamma"));
    // Names come back sorted without regard to letter case, and the fresh MAILDATA table holds no
    // received mail.
    EXPECT_EQ(formatNames(db), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    EXPECT_FALSE(hasReceivedMail(db));
}

}  // namespace
}  // namespace orvx::format_editor

namespace orvx::format_editor {
namespace {

struct SaveFixture : StoreFixture {
    // A CSV page with a subject condition and a cart template that will be stored without its line
    // break.
    ConditionValues page = [] {
        ConditionValues v = newFormatDefaults();
        v.fmtName = "受注";
        S_OutputKind(v, kCsv, true);
        v.csvPath = "/shop/受注.csv";
        v.split.literal = "：";
        v.kartItem = "<@商品@>\r\n";
        v.cond[2] = "注文";
        v.ope[2] = "*";
        return v;
    }();
    ItemGrid grid = [] {
        ItemGrid g;
        // The third row's * output name marks a repeated item, and #BODY has no output name.
        g.assign({GridRow{"番号", "受注番号", 0, false, ""}, GridRow{"金額", "金額", 1, true, ""},
                  GridRow{"商品", "商品*2", 0, false, ""}, GridRow{"#BODY", "", 0, false, ""}});
        return g;
    }();
    std::size_t fieldCount() {
        // Counts the stored FIELD rows of 受注 only.
        return core::selectRows<FieldRow>(db, "WHERE FMT_NAME = ?1", {std::string("受注")}).size();
    }
};

TEST_F(SaveFixture, SaveThenLoadGivesTheSameFormat) {
    // The first save of a name creates the format, so isNew is set and no message is shown.
    SaveResult r = saveFormat(db, page, grid, ui);
    EXPECT_EQ(r.outcome, SaveOutcome::Saved);
    EXPECT_TRUE(r.isNew);
    EXPECT_TRUE(ui.messages.empty());
    auto loaded = S_LoadFormat(db, "受注", ui);
    ASSERT_TRUE(loaded);
    ConditionValues expected = page;
    expected.kartItem = "<@商品@>";  // stored without its trailing line break
    EXPECT_EQ(loaded->values, expected);
    // The items load back as the grid's data rows, and the literal separator is stored as typed.
    EXPECT_EQ(loaded->rows, grid.dataRows());
    EXPECT_EQ(stored("受注", "SPLIT_CHAR"), "：");

    // Saving again replaces the items and keeps one row of the format.
    grid.deleteRows(2, 3);
    page.split = decodeSplitChar("9");
    r = saveFormat(db, page, grid, ui);
    EXPECT_EQ(r.outcome, SaveOutcome::Saved);
    EXPECT_FALSE(r.isNew);
    EXPECT_EQ(fieldCount(), 2u);
    EXPECT_EQ(db.openRecordset("SELECT COUNT(*) AS N FROM SIWAKE").number("N"), 1);
    EXPECT_EQ(stored("受注", "SPLIT_CHAR"), "9");
}

TEST_F(SaveFixture, AFailedSaveLeavesTheStoredFormatAsItWas) {
    ASSERT_EQ(saveFormat(db, page, grid, ui).outcome, SaveOutcome::Saved);
    const auto before = S_LoadFormat(db, "受注", ui);

    // Repeat rows apart in a CSV output.
    ItemGrid apart = grid;
    // Row 5 comes after #BODY, so the two * items are no longer together, which a CSV output
    // refuses before anything is written.
    apart.row(5) = GridRow{"色", "色*2", 0, false, ""};
    page.csvPath = "/shop/changed.csv";
    EXPECT_EQ(saveFormat(db, page, apart, ui).outcome, SaveOutcome::Refused);
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"*で出力する項目は、固めて登録してください。"});

    // A value the database refuses (a section over its 255 bytes).
    ui.messages.clear();
    ItemGrid tooLong = grid;
    tooLong.row(1).section = std::string(300, 's');
    EXPECT_EQ(saveFormat(db, page, tooLong, ui).outcome, SaveOutcome::Failed);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].icon, Icon::Critical);
    EXPECT_EQ(ui.messages[0].title, "仕訳設定");

    // The old items cannot be deleted.
    db.execute(
        "CREATE TRIGGER keep BEFORE DELETE ON FIELD BEGIN SELECT RAISE(ABORT, 'locked'); END");
    EXPECT_EQ(saveFormat(db, page, grid, ui).outcome, SaveOutcome::Failed);

    // After the refused save and both failed ones, the stored path and items are those of the
    // first save, and no transaction is left open.
    EXPECT_EQ(stored("受注", "CSV_PATH"), "/shop/受注.csv");
    EXPECT_EQ(S_LoadFormat(db, "受注", ui)->rows, before->rows);
    EXPECT_FALSE(db.inTransaction());
}

TEST_F(SaveFixture, NewOutputDatabaseAfterTheSave) {
    page = newFormatDefaults();
    page.fmtName = "db";
    page.dbPath = home.dir().file("out.db");
    page.tblName = "Orders";
    page.createMdb = true;
    grid.row(3).outputName = "商品*2";
    EXPECT_EQ(saveFormat(db, page, grid, ui).outcome, SaveOutcome::Saved);
    EXPECT_TRUE(ui.messages.empty());
    Database out = Database::open(page.dbPath);
    // The output database gets an ID column, then one column per output name, with 商品*2 expanded
    // to 商品1 and 商品2; the FIELD row stores 商品* without the count.
    EXPECT_EQ(out.fieldNames("Orders"),
              (std::vector<std::string>{"ID", "受注番号", "金額", "商品1", "商品2"}));
    out.close();
    EXPECT_EQ(core::selectRows<FieldRow>(db, "WHERE FMT_NAME = 'db' ORDER BY ORD")[2].DB_ITEM_NAME,
              "商品*");

    // An existing file is replaced only after Yes.
    grid.row(1).outputName = "注文番号";
    // With the answer No, the save still succeeds, but the file keeps its old columns.
    ui.answers = {kNo};
    EXPECT_EQ(saveFormat(db, page, grid, ui).outcome, SaveOutcome::Saved);
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"既に[" + page.dbPath +
                                                   "]が存在しています。作成し直しますか？"});
    EXPECT_EQ(Database::open(page.dbPath).fieldNames("Orders")[1], "受注番号");
    // With the answer Yes, the file is created again with the renamed column.
    ui.answers = {kYes};
    EXPECT_EQ(saveFormat(db, page, grid, ui).outcome, SaveOutcome::Saved);
    EXPECT_EQ(Database::open(page.dbPath).fieldNames("Orders")[1], "注文番号");
}

TEST_F(SaveFixture, NeverReplacesADatabaseTheProgramHasOpen) {
    namespace fs = std::filesystem;
    const std::string own = home.dir().file("orvx.db");
    core::createDatabaseFile(home.dir().file("attached.db"));
    core::createDatabaseFile(home.dir().file("other.db"));
    db.attach(home.dir().file("attached.db"));
    Database other = Database::open(home.dir().file("other.db"));
    fs::create_directory(home.dir().file("sub"));
    fs::create_symlink(own, home.dir().file("link.db"));

    page = newFormatDefaults();
    page.fmtName = "db";
    page.tblName = "Orders";
    page.createMdb = true;
    // The targets are the program's own database (reached directly, through a symlink and through
    // a .. path), a database attached to it, and one opened separately.
    const std::string targets[] = {own, home.dir().file("link.db"),
                                   home.dir().file("sub") + "/../orvx.db",
                                   home.dir().file("attached.db"), home.dir().file("other.db")};
    for (const std::string& target : targets) {
        ui.messages.clear();
        ui.answers = {kYes};
        page.dbPath = target;
        // Each save stores the format but, even after Yes, warns once with an exclamation naming
        // the target instead of replacing it.
        EXPECT_EQ(saveFormat(db, page, grid, ui).outcome, SaveOutcome::Saved) << target;
        ASSERT_EQ(ui.messages.size(), 1u) << target;
        EXPECT_NE(ui.messages[0].text.find("[" + target + "]"), std::string::npos)
            << ui.messages[0].text;
        EXPECT_EQ(ui.messages[0].icon, Icon::Exclamation);
    }
    // Every file still holds what it held; the engine's own creator refuses too.
    EXPECT_TRUE(db.hasTable("ACCOUNT"));
    EXPECT_FALSE(db.hasTable("Orders"));
    EXPECT_TRUE(Database::open(home.dir().file("attached.db")).hasTable("ACCOUNT"));
    EXPECT_TRUE(other.hasTable("ACCOUNT"));
    ui.messages.clear();
    // Called directly, the creator also refuses the symlink, reports once and leaves the link in
    // place.
    EXPECT_FALSE(S_CreateOutputMdb(home.dir().file("link.db"), "Orders", grid.dataRows(), ui, "t"));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(db.hasTable("ACCOUNT"));
    EXPECT_TRUE(fs::is_symlink(home.dir().file("link.db")));

    // Once closed, the other file is an ordinary target again.
    other.close();
    ui.messages.clear();
    ui.answers = {kYes};
    page.dbPath = home.dir().file("other.db");
    EXPECT_EQ(saveFormat(db, page, grid, ui).outcome, SaveOutcome::Saved);
    EXPECT_TRUE(Database::open(page.dbPath).hasTable("Orders"));
}

TEST_F(SaveFixture, DeleteRemovesTheFormatAndItsItems) {
    ASSERT_EQ(saveFormat(db, page, grid, ui).outcome, SaveOutcome::Saved);
    // A row of another format must survive the delete.
    addField("other", "x", "x", 1, 1);
    EXPECT_EQ(deleteFormat(db, "受注", ui), DeleteOutcome::Deleted);
    EXPECT_EQ(stored("受注", "FMT_NAME"), "<none>");
    EXPECT_EQ(fieldCount(), 0u);
    EXPECT_EQ(core::selectRows<FieldRow>(db).size(), 1u);
    // A second delete finds nothing and reports it with the format's name.
    EXPECT_EQ(deleteFormat(db, "受注", ui), DeleteOutcome::NotFound);
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"受注 が見つかりません。"});
}

}  // namespace
}  // namespace orvx::format_editor
