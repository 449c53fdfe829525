/*
 * Tests the output database: planOutputColumns and S_CreateOutputMdb. planOutputColumns turns grid
 * rows into a column list headed by an auto-numbered ID, expanding repeat names into numbered
 * columns; bad counts and duplicate names make it throw Error with a number. S_CreateOutputMdb
 * builds the database file from such a plan and reports each failure once through the interaction,
 * using the given title. The tests work in a TempDir and reopen the result through platform::db to
 * check its fields, its key and what the folder holds.
 */
#include "format_editor/output_database.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "base/error.h"
#include "support/doubles.h"
#include "support/temp_dir.h"

namespace orvx::format_editor {
namespace {

namespace db = platform::db;

// Every row gets the same non-empty item name, so only the output name and type differ between
// rows.
GridRow out(const std::string& name, int type = 0) {
    GridRow r;
    r.itemName = "item";
    r.outputName = name;
    r.type = type;
    return r;
}

// Empty output names are skipped. Type 1 maps to 4, the same type as ID, and every other type, -1
// included, maps to 12. "商品*3" becomes 商品1 to 商品3, "a*2*3" becomes two columns, and "*abc" stays
// as written. OrdinalPosition counts from 0, with ID at 0.
TEST(OutputDatabase, PlanNamesOneColumnPerOutputName) {
    const std::vector<GridRow> rows = {out("注文番号"), out(""),      out("金額", 1), out("商品*3"),
                                       out("*abc"),     out("a*2*3"), out("nt", -1)};
    const std::vector<clsMdbField> f = planOutputColumns(rows);
    struct Want {
        const char* name;
        int type;
    };
    const Want want[] = {{"ID", 4},     {"注文番号", 12}, {"金額", 4}, {"商品1", 12}, {"商品2", 12},
                         {"商品3", 12}, {"*abc", 12},     {"a1", 12},  {"a2", 12},    {"nt", 12}};
    ASSERT_EQ(f.size(), std::size(want));
    for (std::size_t i = 0; i < f.size(); ++i) {
        EXPECT_EQ(f[i].Name, want[i].name);
        EXPECT_EQ(f[i].FieldType, want[i].type) << want[i].name;
        EXPECT_EQ(f[i].OrdinalPosition, static_cast<int>(i));
        EXPECT_TRUE(f[i].AllowZeroLength);
        EXPECT_FALSE(f[i].Required);
    }
    EXPECT_EQ(f[0].Attributes, db::kAttrAutoIncrement);
    EXPECT_EQ(f[1].Attributes, 0);

    // With no output names there is no ID column either: the plan is empty.
    EXPECT_TRUE(planOutputColumns({out(""), out("")}).empty());
}

// Duplicates are found without regard to case. This includes collisions with expanded names (b*2
// makes b2, which meets B2) and with the ID column the plan adds itself.
TEST(OutputDatabase, PlanRefusals) {
    struct Case {
        std::vector<GridRow> rows;
        int number;
    };
    const Case cases[] = {
        {{out("a*0")}, kErrZeroRepeat},
        {{out("a*")}, kErrZeroRepeat},
        {{out("a*x")}, kErrZeroRepeat},
        {{out("a*40000")}, kErrRepeatRange},
        {{out("A"), out("a")}, kErrDuplicateName},
        {{out("b*2"), out("B2")}, kErrDuplicateName},
        {{out("id")}, kErrDuplicateName},
    };
    for (const Case& c : cases) {
        try {
            planOutputColumns(c.rows);
            ADD_FAILURE() << c.rows[0].outputName;
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), c.number) << c.rows[0].outputName;
        }
    }
}

TEST(OutputDatabase, CreatesTheTableWithAnAutoNumberedKey) {
    test::TempDir dir;
    ScriptedInteraction ui;
    const std::string path = dir.file("受注.db");
    // 注文番号 becomes a memo field and 金額 a long. 商品*2 expands into two fields, so with ID there are
    // five.
    ASSERT_TRUE(S_CreateOutputMdb(path, "Orders", {out("注文番号"), out("金額", 1), out("商品*2")},
                                  ui, "t"));
    EXPECT_TRUE(ui.messages.empty());
    db::Database o = db::Database::open(path);
    const auto fields = o.fields("Orders");
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_EQ(fields[0].name, "ID");
    EXPECT_EQ(fields[0].type, db::kTypeLong);
    EXPECT_EQ(fields[0].attributes, db::kAttrAutoIncrement);
    EXPECT_EQ(fields[1].type, db::kTypeMemo);
    EXPECT_EQ(fields[2].name, "金額");
    EXPECT_EQ(fields[2].type, db::kTypeLong);
    EXPECT_EQ(fields[4].name, "商品2");
    const auto key = o.primaryKey("Orders");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->name, "PrimaryKey");
    EXPECT_EQ(key->fields, std::vector<std::string>{"ID"});
    // The key numbers itself.
    db::Recordset rs = o.openRecordset("SELECT * FROM Orders");
    // The second record sets no field, yet it still gets the next ID: two additions give MAX(ID) =
    // 2.
    rs.addNew();
    rs.set("注文番号", "1");
    rs.update();
    rs.addNew();
    rs.update();
    EXPECT_EQ(o.openRecordset("SELECT MAX(ID) AS M FROM Orders").number("M"), 2);
    o.close();
    // Only the database is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A database that cannot be made names the operator's file and the reason,
// never the temporary file it is built in.
TEST(OutputDatabase, ACreationThatFailsNamesTheFileAndTheReason) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    ScriptedInteraction ui;
    // Neither "plain", which is a file, nor the missing "out" can hold the database. Both are
    // expected to give the same reason.
    dir.write("plain", "a file, not a folder");
    fs::create_directory(dir.file("locked"));
    // Read and execute without write, so creating a file inside fails with the permission reason.
    fs::permissions(dir.file("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    struct Case {
        std::string folder;
        const char* reason;
    } cases[] = {
        {dir.file("out"), "' がありません。"},
        {dir.file("plain"), "' がありません。"},
        {dir.file("locked"), "' に書き込む権限がありません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // A process that writes anywhere (the superuser) cannot see the refusal.
        if (fs::is_directory(c.folder) && ::access(c.folder.c_str(), W_OK) == 0) continue;
        ui.messages.clear();
        const std::string target = c.folder + "/orders.db";
        EXPECT_FALSE(S_CreateOutputMdb(target, "T", {out("a")}, ui, "t"));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text,
                  "'" + target + "' を作成できません。フォルダ '" + c.folder + c.reason);
    }
    // Write access is given back so the folder can be removed. Two entries and an empty "locked"
    // show that no attempt left a file behind.
    fs::permissions(dir.file("locked"), fs::perms::owner_all);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2);
    EXPECT_TRUE(fs::is_empty(dir.file("locked")));
}

TEST(OutputDatabase, AFailedPlanLeavesTheOldFileAlone) {
    test::TempDir dir;
    ScriptedInteraction ui;
    const std::string path = dir.write("old.db", "old content");
    struct Case {
        std::string table;
        std::vector<GridRow> rows;
        const char* message;
    };
    // Each failing case is meant to stop before the existing file is touched. The case with no
    // rows fails without any message.
    const Case cases[] = {
        {"T", {out("a"), out("A")}, "出力項目名「A」が重複しています。"},
        {"T", {out("n*0")}, "新規作成時には「*」の後ろに作成する数を入力して下さい。"},
        {"", {out("a")}, "テーブル名が指定されていません。"},
        {"T", {}, nullptr},  // nothing to create: no message
    };
    for (const Case& c : cases) {
        ui.messages.clear();
        EXPECT_FALSE(S_CreateOutputMdb(path, c.table, c.rows, ui, "仕訳設定(項目)"));
        if (c.message) {
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0].text, c.message);
            EXPECT_EQ(ui.messages[0].title, "仕訳設定(項目)");
        } else {
            EXPECT_TRUE(ui.messages.empty());
        }
        EXPECT_EQ(test::readFile(path), "old content");
    }
    // A folder that does not exist: the creation fails with its message and
    // leaves no file behind.
    ui.messages.clear();
    EXPECT_FALSE(S_CreateOutputMdb(dir.file("no/such/x.db"), "T", {out("a")}, ui, "t"));
    EXPECT_EQ(ui.messages.size(), 1u);
    // Only old.db remains in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    // A good plan replaces the old file.
    ASSERT_TRUE(S_CreateOutputMdb(path, "T", {out("a")}, ui, "t"));
    EXPECT_TRUE(db::Database::open(path).hasTable("T"));
}

}  // namespace
}  // namespace orvx::format_editor
