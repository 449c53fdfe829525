/*
 * Tests the free layout, where labels in a mail body mark the values that follow them.
 * S_GetSections collects the sections. F_GetFreeFields turns the rows into FreeField entries in
 * ORD order, splitting composite rows into their pieces and keeping or dropping repeat rows
 * according to the output kind. S_SplitFree, or the freeLayout hook that installLayoutHooks puts
 * in place, fills each entry's Value and Matched flag. When strKart_item is set, prepareRun
 * switches on cart mode, and goods lines become numbered records.
 */
#include "sorting/free_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "sorting/engine.h"
#include "sorting/kart_item.h"
#include "sorting/layouts.h"

namespace orvx::sorting {
namespace {

// Every row is multiline, so a value runs on over the following lines until the next label that
// matches.
FieldRow row(const char* item, const char* db, const char* section, const char* ord,
             const char* type = "1") {
    FieldRow r;
    r.FMT_NAME = "自由";
    r.ITEM_NAME = item;
    r.DB_ITEM_NAME = db;
    r.ITEM_TYPE = type;
    r.MULTILINE = "1";
    r.SECTION = section;
    r.ORD = ord;
    return r;
}

// (ITEM_NAME, DB_ITEM_NAME, SECTION, Value, Matched)
using Rec = std::tuple<std::string, std::string, std::string, std::string, int>;

// Flattens the fields into tuples so one EXPECT_EQ compares the whole list.
std::vector<Rec> recsOf(const std::vector<FreeField>& fields) {
    std::vector<Rec> out;
    for (const auto& f : fields)
        out.emplace_back(f.ITEM_NAME, f.DB_ITEM_NAME, f.SECTION, f.Value, f.Matched);
    return out;
}

SortingEngine engineOf(std::vector<FieldRow> rows, std::uint8_t kind = 2) {
    SortingEngine e;
    e.fmt.strFmt_name = "自由";
    e.fmt.outputTarget = outputTargetOf(kind);
    e.fmt.strSplit_char = "12";
    e.fieldRows = std::move(rows);
    installLayoutHooks(e);
    return e;
}

TEST(FreeLayout, LabelsFoundWithinTheirSections) {
    // Rows stored out of ORD order; a composite row of two parts; a repeat
    // column row that only goods lines fill.
    SortingEngine e = engineOf({
        row("氏名：", "送付先名", "[送付先]", "3"),
        row("注文番号：", "注文番号", "#NOTHING#", "1"),
        row("氏名：", "注文者名", "[注文者]", "2"),
        row("{姓：}+{名：}", "送付先姓名", "[送付先]", "4"),
        row("商品名", "商品*3", "#NOTHING#", "5"),
        row("メモ", "メモ*", "#NOTHING#", "6"),
    });
    // The three sections come out with #NOTHING# first, then [注文者] (ORD 2) and [送付先] (ORD 3).
    S_GetSections(e);
    EXPECT_EQ(e.intSectionCount, 3);
    EXPECT_EQ(e.strSections, (std::vector<std::string>{"#NOTHING#", "[注文者]", "[送付先]"}));

    std::vector<FreeField> fields;
    // With kind 2, "商品*3" is dropped and "メモ*" is kept. The composite row becomes the pieces 姓：
    // and 名：, which have no output name.
    ASSERT_TRUE(F_GetFreeFields(e, fields));
    std::string body =
        "注文番号：A-1\r\n"
        "[注文者]\r\n"
        "  氏名： 山田 太郎 \r\n"
        "続きの行\r\n"
        "\r\n"
        "[送付先] \r\n"  // a trailing blank: no heading
        "氏名：偽\r\n"
        "[送付先]\r\n"
        "氏名：佐藤 花子\r\n"
        "姓：佐藤\r\n"
        "名：花子";
    // Values are trimmed, and a label may have leading blanks. Heading lines stay inside the value
    // before them. "[送付先] " has a trailing blank, so it is not a heading. 氏名：偽 is not matched
    // because [注文者] 氏名： has already taken a value, so it becomes part of that value. メモ is never
    // found, so it stays empty with Matched 0.
    S_SplitFree(e, body, fields);
    EXPECT_EQ(e.bytSiwakeErr, 0);
    EXPECT_EQ(recsOf(fields),
              (std::vector<Rec>{
                  {"注文番号：", "注文番号", "#NOTHING#", "A-1\r\n[注文者]", 1},
                  {"氏名：", "注文者名", "[注文者]",
                   "山田 太郎\r\n続きの行\r\n\r\n[送付先]\r\n氏名：偽\r\n[送付先]", 1},
                  {"氏名：", "送付先名", "[送付先]", "佐藤 花子", 1},
                  {"姓：", "", "[送付先]", "佐藤", 1},
                  {"名：", "", "[送付先]", "花子", 1},
                  {"メモ", "メモ*", "#NOTHING#", "", 0},
              }));
}

// お名前 comes first in ORD and matches the start of "お名前（カナ）ヤマダ". It takes "（カナ）ヤマダ" as its value.
// Because a label fits only once, the later "お名前 山田" line is taken as continuation text, and カナ
// never matches.
TEST(FreeLayout, FirstLabelInOrderWinsAndALabelFitsOnce) {
    SortingEngine e = engineOf(
        {row("お名前", "名前", "#NOTHING#", "1"), row("お名前（カナ）", "カナ", "#NOTHING#", "2")});
    std::vector<FreeField> fields;
    std::string body = "お名前（カナ）ヤマダ\r\nお名前 山田";
    e.hooks.freeLayout(e, body, fields);
    EXPECT_EQ(recsOf(fields),
              (std::vector<Rec>{
                  {"お名前", "名前", "#NOTHING#", "（カナ）ヤマダ\r\nお名前 山田", 1},
                  {"お名前（カナ）", "カナ", "#NOTHING#", "", 0},
              }));
}

// bytSiwakeErr 1 marks a split failure.
TEST(FreeLayout, BodyWithoutLabelOrGoodsLineFails) {
    SortingEngine e = engineOf({row("注文番号：", "注文番号", "#NOTHING#", "1")});
    std::vector<FreeField> fields;
    e.hooks.freeLayout(e, "こんにちは\r\nよろしく", fields);
    EXPECT_EQ(e.bytSiwakeErr, 1);
}

// Kind 1 keeps the numbered repeat row "数量*2" and drops "単価*". Kind 2 does the reverse.
TEST(FreeLayout, RepeatRowsDependOnTheOutputKind) {
    std::vector<FieldRow> rows{row("単価", "単価*", "#NOTHING#", "1"),
                               row("数量", "数量*2", "#NOTHING#", "2")};
    std::vector<FreeField> fields;
    SortingEngine access = engineOf(rows, 1);
    ASSERT_TRUE(F_GetFreeFields(access, fields));
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].ITEM_NAME, "数量");
    // A format of repeat rows only gives an empty list, not a failure.
    SortingEngine onlyRepeat = engineOf({rows[0]}, 1);
    ASSERT_TRUE(F_GetFreeFields(onlyRepeat, fields));
    EXPECT_TRUE(fields.empty());
    SortingEngine csv = engineOf(rows, 2);
    ASSERT_TRUE(F_GetFreeFields(csv, fields));
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].ITEM_NAME, "単価");
}

TEST(FreeLayout, GoodsLinesBecomeCartRecords) {
    SortingEngine e = engineOf(
        {row("注文番号：", "注文番号", "#NOTHING#", "1"), row("品名", "品名*2", "#NOTHING#", "2")});
    // strKart_item is the goods-line pattern; <@名@> marks each placeholder.
    e.fmt.strKart_item = "商品：<@品名@> <@数@>個";
    e.prepareRun("\t");
    ASSERT_EQ(e.bytKartMode, 1);
    ASSERT_EQ(e.bytFreeLayout, 1);
    std::vector<FreeField> fields;
    ItemList unused;
    // Each goods line that fits the pattern becomes a record and is taken out of the label's
    // value, which leaves "7\r\n以上". The placeholder values are trimmed, so "緑茶  2個" gives 緑茶. 品名
    // is numbered 品名1 and 品名2 from the row "品名*2".
    e.splitBody("注文番号：7\r\n商品：緑茶  2個\r\n商品：湯のみ 1個\r\n以上", unused, fields);
    EXPECT_EQ(e.bytSiwakeErr, 0);
    EXPECT_EQ(recsOf(fields), (std::vector<Rec>{
                                  {"注文番号：", "注文番号", "#NOTHING#", "7\r\n以上", 1},
                                  {"品名", "品名1", "#NOTHING#", "緑茶", 0},
                                  {"数", "数", "#NOTHING#", "2", 0},
                                  {"品名", "品名2", "#NOTHING#", "湯のみ", 0},
                                  {"数", "数", "#NOTHING#", "1", 0},
                              }));
    // A placeholder without a row keeps its name as output and zero attributes.
    EXPECT_EQ(fields[2].ITEM_TYPE, 0);
    EXPECT_EQ(fields[2].ORD, 0);
    EXPECT_EQ(fields[1].ITEM_TYPE, 1);
}

// The piece "}" after the last "+" makes F_GetFreeFields throw orvx::Error.
TEST(FreeLayout, MalformedCompositeRowIsAnErrorForTheWriter) {
    SortingEngine e = engineOf({row("{a}+{b}+}", "x", "#NOTHING#", "1")});
    std::vector<FreeField> fields;
    EXPECT_THROW(F_GetFreeFields(e, fields), orvx::Error);
}

TEST(FreeLayout, CompositePiecesLoseOneCharacterAtEachEnd) {
    // A piece that does not stand in ASCII braces still loses one whole
    // character at each end, never part of one.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"{a}+{b}+あい}", {"a", "b", "い"}},
        {"{a}+{b}+あ}", {"a", "b", ""}},
    };
    // For "あい}", あ and } are removed, leaving い. For "あ}", nothing is left.
    for (const auto& [name, parts] : cases) {
        SortingEngine e = engineOf({row(name.c_str(), "x", "#NOTHING#", "1")});
        std::vector<FreeField> fields;
        ASSERT_TRUE(F_GetFreeFields(e, fields)) << name;
        std::vector<std::string> got;
        for (const auto& f : fields) got.push_back(f.ITEM_NAME);
        EXPECT_EQ(got, parts) << name;
    }
}

}  // namespace
}  // namespace orvx::sorting
