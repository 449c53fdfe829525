/*
 * Tests the format editor's item grid. Each test fills a grid with assign through gridOf, then
 * runs one of the functions that work on it: repeat-count parsing of "name*N" output names, the
 * row commands on the fixed grid, the checks when the operator leaves a cell, copying item names
 * into output names, the check before a save, and the field rows built for storage. Questions
 * asked during a call are answered from the ScriptedInteraction's answers queue. Its recorded
 * texts show which messages were raised and in what order.
 */
#include "format_editor/item_grid.h"

#include <gtest/gtest.h>

#include "support/doubles.h"

namespace orvx::format_editor {
namespace {

const std::string kTitle = "仕訳設定(項目)";

// The fields are positional: item name, output name, type, a flag that item always leaves false,
// and section. The flag is the one that later shows up as MULTILINE 1 in a stored row.
GridRow item(const std::string& name, const std::string& out = {}, int type = 0,
             const std::string& section = {}) {
    return GridRow{name, out, type, false, section};
}

ItemGrid gridOf(const std::vector<GridRow>& rows) {
    ItemGrid g;
    g.assign(rows);
    return g;
}

// Starts from newFormatDefaults, so each other condition keeps its default. Only the format name,
// the page kind and whether a new database is created change between cases.
ConditionValues page(int kind, bool createMdb = false) {
    ConditionValues v = newFormatDefaults();
    v.fmtName = "受注";
    v.kind = kind;
    v.createMdb = createMdb;
    return v;
}

// Collects the ORD of each planned row in plan order, so a whole layout can be checked with one
// vector comparison.
std::vector<std::int64_t> ords(const FieldRowsPlan& plan) {
    std::vector<std::int64_t> out;
    for (const auto& f : plan.rows) out.push_back(f.ORD);
    return out;
}

// strictRepeatCount accepts only a star followed by plain digits from 1 to 32767; an empty name
// before the star is allowed. repeatCountValue is lenient: it reads after the last star ("*2*3"
// gives 3), rounds "1.5" to 2, skips a leading space, keeps negatives, caps 40000 at 32767, and
// gives 0 when there is no number or no star.
TEST(RepeatNames, CountsReadStrictlyAndAsTheGridReadsThem) {
    struct Case {
        const char* name;
        std::optional<int> strict;
        int value;
    };
    const Case cases[] = {
        {"商品*3", 3, 3},
        {"商品*", std::nullopt, 0},
        {"商品*0", std::nullopt, 0},
        {"商品*x", std::nullopt, 0},
        {"商品*2*3", std::nullopt, 3},
        {"商品*1.5", std::nullopt, 2},
        {"商品* 3", std::nullopt, 3},
        {"商品*-2", std::nullopt, -2},
        {"商品*40000", std::nullopt, 32767},
        {"*3", 3, 3},
        {"商品", std::nullopt, 0},
        {"商品*32767", 32767, 32767},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(strictRepeatCount(c.name), c.strict) << c.name;
        EXPECT_EQ(repeatCountValue(c.name), c.value) << c.name;
    }
}

// Rows are numbered from 1. lastDataRow is the number of the last row holding data, not a count of
// filled rows: after the insert, the blank row 2 still lies inside the 4 rows.
TEST(ItemGrid, RowCommandsKeepThreeHundredRows) {
    ItemGrid g = gridOf({item("A"), item("B"), item("C")});
    EXPECT_EQ(g.lastDataRow(), 3);
    ASSERT_TRUE(g.insertRow(2));
    EXPECT_EQ(g.row(2), GridRow{});
    EXPECT_EQ(g.row(3).itemName, "B");
    EXPECT_EQ(g.lastDataRow(), 4);
    // Removes rows 1 and 2 (A and the inserted blank), so B moves up to row 1.
    g.deleteRows(1, 2);
    EXPECT_EQ(g.row(1).itemName, "B");
    EXPECT_EQ(g.lastDataRow(), 2);
    g.swapRows(1, 2);
    EXPECT_EQ(g.row(1).itemName, "C");

    // Row 300 holds data: an insert would push it out, so it is refused.
    g.row(kGridRows).itemName = "last";
    EXPECT_FALSE(g.insertRow(1));
    EXPECT_EQ(g.row(1).itemName, "C");
    EXPECT_EQ(g.row(kGridRows).itemName, "last");
    // Deleting every row empties the grid, including the data in the last row.
    g.deleteRows(1, kGridRows);
    EXPECT_EQ(g.lastDataRow(), 0);
}

// When the output is not an existing table (bare false), a missing, zero or double count keeps the
// cursor in the cell. A count that differs from the other rows asks a question: Yes rewrites the
// others to the new count (A*3 becomes A*5); No puts the others' count back into this cell (B*5
// becomes B*3) and stays.
TEST(ItemGrid, LeavingAnOutputCell) {
    struct Case {
        const char* what;
        bool bare;                  // an existing table is the output
        std::vector<GridRow> rows;  // the cell left is row 2, column 2
        std::deque<int> answers;    // to the count question
        bool stay;
        std::vector<std::string> outs;  // output names of rows 1 and 2 afterwards
        std::vector<std::string> messages;
    };
    const std::string countMsg = "'*'の後に、出力する最大数を入力して下さい。";
    const std::string differ = "出力する最大数が他と異なっています。\r\n他を変更しますか？";
    const std::string wrong = "出力項目名が誤ってます。";
    const Case cases[] = {
        {"plain name", false, {item("a", "x"), item("b", "y")}, {}, false, {"x", "y"}, {}},
        {"first count", false, {item("a", "x"), item("b", "B*3")}, {}, false, {"x", "B*3"}, {}},
        {"same count", false, {item("a", "A*3"), item("b", "B*3")}, {}, false, {"A*3", "B*3"}, {}},
        {"no count",
         false,
         {item("a", "A*3"), item("b", "B*")},
         {},
         true,
         {"A*3", "B*"},
         {countMsg}},
        {"zero count",
         false,
         {item("a", "x"), item("b", "B*0")},
         {},
         true,
         {"x", "B*0"},
         {countMsg}},
        {"two stars",
         false,
         {item("a", "x"), item("b", "B*2*3")},
         {},
         true,
         {"x", "B*2*3"},
         {countMsg}},
        {"other count, change the others",
         false,
         {item("a", "A*3"), item("b", "B*5")},
         {kYes},
         false,
         {"A*5", "B*5"},
         {differ}},
        {"other count, keep them",
         false,
         {item("a", "A*3"), item("b", "B*5")},
         {kNo},
         true,
         {"A*3", "B*3"},
         {differ}},
        {"table field", true, {item("a", "x"), item("b", "金額")}, {}, false, {"x", "金額"}, {}},
        {"table field, other case",
         true,
         {item("a", "x"), item("b", "KINGAKU")},
         {},
         false,
         {"x", "KINGAKU"},
         {}},
        {"table repeat", true, {item("a", "x"), item("b", "商品*")}, {}, false, {"x", "商品*"}, {}},
        {"table repeat with count",
         true,
         {item("a", "x"), item("b", "商品*3")},
         {},
         true,
         {"x", "商品*3"},
         {wrong}},
        // The field list holds "X商品1": the name "商品1" must be a field of its own.
        {"table repeat, no such field",
         true,
         {item("a", "x"), item("b", "品*")},
         {},
         true,
         {"x", "品*"},
         {wrong}},
        {"table, unknown name",
         true,
         {item("a", "x"), item("b", "住所")},
         {},
         true,
         {"x", "住所"},
         {wrong}},
    };
    for (const Case& c : cases) {
        ItemGrid g = gridOf(c.rows);
        ScriptedInteraction ui;
        ui.answers = c.answers;
        CellContext ctx;
        ctx.bareRepeatNames = c.bare;
        // This list is consulted only when bareRepeatNames is set. The match ignores case, so
        // KINGAKU finds kingaku, and "name*" is accepted when "name1" is a field.
        ctx.fieldNames = {"金額", "kingaku", "商品1", "商品2", "X品1"};
        EXPECT_EQ(leaveCell(g, 2, kColOutput, ctx, ui, kTitle), c.stay) << c.what;
        EXPECT_EQ(g.row(1).outputName, c.outs[0]) << c.what;
        EXPECT_EQ(g.row(2).outputName, c.outs[1]) << c.what;
        EXPECT_EQ(ui.texts(), c.messages) << c.what;
    }
}

// The expected results count each of these kana as two bytes. For the output name, 60 + 3×2 = 66
// bytes is over the 64 limit, so it is cut to 60 + 2×2 = 64. A 128 + 2×2 = 132 byte item name is
// left whole. Each cut raises its own message.
TEST(ItemGrid, LeavingCutsLongNamesToTheirByteLimits) {
    ItemGrid g = gridOf({item(std::string(128, 'x') + "あい", std::string(60, 'y') + "あいう")});
    ScriptedInteraction ui;
    CellContext ctx;
    EXPECT_FALSE(leaveCell(g, 1, kColItem, ctx, ui, kTitle));
    EXPECT_EQ(g.row(1).itemName, std::string(128, 'x') + "あい");
    // 256 bytes: the cut never splits the last character.
    g.row(1).itemName = std::string(254, 'x') + "あ";
    EXPECT_FALSE(leaveCell(g, 1, kColItem, ctx, ui, kTitle));
    EXPECT_EQ(g.row(1).itemName, std::string(254, 'x'));
    EXPECT_FALSE(leaveCell(g, 1, kColOutput, ctx, ui, kTitle));
    EXPECT_EQ(g.row(1).outputName, std::string(60, 'y') + "あい");
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"項目名称は255バイトまでです。",
                                                    "出力項目名は64バイトまでです。"}));
}

// Rows with no output name take their item name without a question. Only a row that already has an
// output name is put to the callback, which gets a text and a preselected answer.
TEST(ItemGrid, NameCopy) {
    ItemGrid g = gridOf({item("注文番号"), item("氏名", "name"), item("#BODY"), item("#SENT_DATE"),
                         item("住所", "addr"), item("電話", "tel")});
    std::vector<int> preselected;
    std::deque<int> answers = {1, 0, 3};  // keep, replace, keep all from now on
    const bool changed = S_NameCopy(g, [&](const std::string&, int pre) {
        preselected.push_back(pre);
        const int a = answers.front();
        answers.pop_front();
        return a;
    });
    EXPECT_TRUE(changed);
    // The first question preselects 1, and each later one preselects the previous answer: 1, then
    // the 0 just given.
    EXPECT_EQ(preselected, (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(g.row(1).outputName, "注文番号");
    EXPECT_EQ(g.row(2).outputName, "name");
    EXPECT_EQ(g.row(3).outputName, "");            // reserved names are never copied
    EXPECT_EQ(g.row(4).outputName, "#SENT_DATE");  // except the sent date
    EXPECT_EQ(g.row(5).outputName, "住所");
    EXPECT_EQ(g.row(6).outputName, "tel");
}

// S_CheckSpread returns the row and column to put the cursor on, or nothing when the grid may be
// saved. Only the first message is compared.
TEST(ItemGrid, CheckBeforeASave) {
    struct Case {
        const char* what;
        std::vector<GridRow> rows;
        ConditionValues page;
        std::deque<int> answers;
        std::optional<SpreadRefusal> refusal;
        std::string message;
    };
    // A blank section counts as none, so row 3's "  " duplicates row 2. A bare "name*" is accepted
    // for a table. "ID" is refused only when a new database is made for a table. For the length
    // cases, 44 + 10×2 + 3 = 67 bytes is over 64. In contrast, 63 + 2 = 65 bytes passes because a
    // new database stores "name*", which is 64 bytes. The 256-byte item name and the 254 + 2 = 256
    // byte section are both over 255. A refusal of row 0, column 0 means the operator declined to
    // save with no outputs, so there is no cell to go to.
    const Case cases[] = {
        {"good", {item("a", "A"), item("b"), item("c", "C", 1)}, page(kCsv), {}, std::nullopt, ""},
        {"output without item",
         {item("a", "A"), item("", "B")},
         page(kCsv),
         {},
         SpreadRefusal{2, kColItem},
         "項目名称を入力してください。"},
        {"no type",
         {item("a", "A", -1)},
         page(kCsv),
         {},
         SpreadRefusal{1, kColType},
         "タイプを選択してください。"},
        {"same item, other section",
         {item("a", "A", 0, "s1"), item("a", "B", 0, "s2")},
         page(kCsv),
         {},
         std::nullopt,
         ""},
        {"same item, no sections",
         {item("x", "X"), item("a", "A"), item("a", "B", 0, "  ")},
         page(kCsv),
         {},
         SpreadRefusal{3, kColSection},
         "重複行があります。"},
        {"ID in a new database",
         {item("a", "id")},
         page(kTable, true),
         {},
         SpreadRefusal{1, kColOutput},
         "データベースを新規作成するときは「ID」項目は登録できません。"},
        {"ID in a CSV file", {item("a", "id")}, page(kCsv, true), {}, std::nullopt, ""},
        {"bad count",
         {item("a", "A*3"), item("b", "B*x")},
         page(kWorkbook),
         {},
         SpreadRefusal{2, kColOutput},
         "'*'の後に、出力する最大数を入力して下さい。"},
        {"two counts",
         {item("a", "A*3"), item("b", "B*4")},
         page(kCsv),
         {},
         SpreadRefusal{2, kColOutput},
         "出力する最大数が他と異なっています。"},
        {"bare names for a table",
         {item("a", "A*"), item("b", "B*")},
         page(kTable),
         {},
         std::nullopt,
         ""},
        {"output name over its 64 bytes",
         {item("a", "A"), item("b", std::string(44, 'x') + "あいうえおかきくけこ" + "x*3")},
         page(kCsv),
         {},
         SpreadRefusal{2, kColOutput},
         "2行目の「データ出力項目名」が長すぎます。64バイト以内で入力してください。"},
        {"64 bytes once stored without its count",
         {item("b", std::string(63, 'x') + "*3")},
         page(kTable, true),
         {},
         std::nullopt,
         ""},
        {"item name over its 255 bytes",
         {item(std::string(256, 'i'), "A")},
         page(kCsv),
         {},
         SpreadRefusal{1, kColItem},
         "1行目の「メール項目名称」が長すぎます。255バイト以内で入力してください。"},
        {"section over its 255 bytes",
         {item("a", "A"), item("a", "B", 0, std::string(254, 's') + "節")},
         page(kCsv),
         {},
         SpreadRefusal{2, kColSection},
         "2行目の「セクション(オプション)」が長すぎます。255バイト以内で入力してください。"},
        {"no output, stored anyway",
         {item("a"), item("b")},
         page(kCsv),
         {kYes},
         std::nullopt,
         "出力項目が1つも設定されていませんが、登録しますか？"},
        {"no output, refused",
         {item("a")},
         page(kCsv),
         {kNo},
         SpreadRefusal{0, 0},
         "出力項目が1つも設定されていませんが、登録しますか？"},
    };
    for (const Case& c : cases) {
        ScriptedInteraction ui;
        ui.answers = c.answers;
        const auto r = S_CheckSpread(gridOf(c.rows), c.page, ui, kTitle);
        EXPECT_EQ(r.has_value(), c.refusal.has_value()) << c.what;
        if (r && c.refusal) {
            EXPECT_EQ(r->row, c.refusal->row) << c.what;
            EXPECT_EQ(r->col, c.refusal->col) << c.what;
        }
        // Only the first text is checked, so later questions in the same call are not compared
        // here.
        EXPECT_EQ(ui.texts().empty() ? "" : ui.texts().front(), c.message) << c.what;
    }
}

// Each row's ORD is its first output column. F_RepeatColumns counts the columns the repeat rows
// take beyond one each: 2 rows × (3 − 1) = 4.
TEST(ItemGrid, OutputPositionsOfTheStoredRows) {
    // CSV: the two repeat rows take columns 2 to 7 between them.
    FieldRowsPlan csv = buildFieldRows(
        gridOf({item("A", "A"), item("B", "B*3"), item("C", "C*3"), item("D", "D")}), page(kCsv));
    // A scatteredRow of 0 means no repeat row is separated from the others. Otherwise it holds the
    // grid row of the first separated one, here row 4.
    EXPECT_EQ(csv.scatteredRow, 0);
    // Without repeats, D would be column 4; the 4 extra repeat columns move it to 8.
    EXPECT_EQ(ords(csv), (std::vector<std::int64_t>{1, 2, 3, 8}));

    // Repeat rows apart: refused for files, accepted for a table.
    const ItemGrid apart =
        gridOf({item("A", "A"), item("B", "B*3"), item("D", "D"), item("C", "C*3")});
    EXPECT_EQ(buildFieldRows(apart, page(kCsv)).scatteredRow, 4);
    EXPECT_EQ(buildFieldRows(apart, page(kWorkbook)).scatteredRow, 4);
    const FieldRowsPlan table = buildFieldRows(apart, page(kTable, true));
    EXPECT_EQ(table.scatteredRow, 0);
    EXPECT_EQ(ords(table), (std::vector<std::int64_t>{1, 2, 7, 8}));
    // A new database keeps "name*" in DB_ITEM_NAME.
    EXPECT_EQ(table.rows[1].DB_ITEM_NAME, "B*");
    EXPECT_EQ(buildFieldRows(apart, page(kTable)).rows[1].DB_ITEM_NAME, "B*3");

    // Rows without an item name are left out; stored values follow the grid.
    ItemGrid g = gridOf(
        {item("a", "A", 1), item(""), GridRow{"b", "", -1, true, "  "}, item("c", "C", 0, " sec")});
    // The empty row 2 is skipped, yet the ORD values stay consecutive. Type 1 is stored as
    // ITEM_TYPE 2, type -1 as 0, and the flag as MULTILINE 1. A blank section becomes "#NOTHING#",
    // while " sec" keeps its leading space.
    const FieldRowsPlan plan = buildFieldRows(g, page(kCsv));
    ASSERT_EQ(plan.rows.size(), 3u);
    EXPECT_EQ(ords(plan), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(plan.rows[0].FMT_NAME, "受注");
    EXPECT_EQ(plan.rows[0].ITEM_TYPE, 2);
    EXPECT_EQ(plan.rows[1].ITEM_TYPE, 0);
    EXPECT_EQ(plan.rows[1].MULTILINE, 1);
    EXPECT_EQ(plan.rows[1].SECTION, "#NOTHING#");
    EXPECT_EQ(plan.rows[2].SECTION, " sec");
    EXPECT_EQ(F_RepeatColumns(gridOf({item("B", "B*3"), item("C", "C*3"), item("x")})), 4);
    // Bare "name*" rows have no count, so they add no extra columns.
    EXPECT_EQ(F_RepeatColumns(gridOf({item("B", "B*"), item("C", "C*")})), 0);
}

}  // namespace
}  // namespace orvx::format_editor
