/*
 * Tests SortingEngine::F_GetFieldDef. It takes an item name and a section and finds the matching
 * row in the engine's fieldRows. It replaces the name with the row's output column and fills in
 * the type, the multiline flag and ORD. It returns true when there is no output column. Lookups go
 * through an index that is rebuilt when fieldRows is assigned; after an in-place edit,
 * forgetFieldDefIndex must be called. Output names ending in "*" or "*n" are repeat columns: each
 * occurrence in a mail gets the next number and is registered in udtRepeat, and beforeMail
 * restarts the numbering.
 */
#include <gtest/gtest.h>

#include "sorting/engine.h"

namespace orvx::sorting {
namespace {

// A null pointer leaves that FieldRow member unset, which stands for a Null column. In the cases
// below, a Null type reads as 1 and a Null ORD reads as 0.
FieldRow row(const char* item, const char* db, const char* type, const char* ord,
             const char* section = "#NOTHING#", const char* multi = "0") {
    FieldRow r;
    r.FMT_NAME = "受注";
    r.ITEM_NAME = item;
    if (db) r.DB_ITEM_NAME = db;
    if (type) r.ITEM_TYPE = type;
    r.MULTILINE = multi;
    if (ord) r.ORD = ord;
    if (section) r.SECTION = section;
    return r;
}

// noColumn holds F_GetFieldDef's return value; the other members hold what it wrote to its
// outputs.
struct Lookup {
    bool noColumn;
    std::string name;
    int type;
    int multi;
    int ord;
};

// The outputs start at 9, 9 and -1 so a test can see which ones the lookup left alone. For
// example, 備考 has an empty output name: only ORD changes (to 3), while type and multi stay 9.
Lookup lookup(SortingEngine& e, const std::string& item, const char* section = "#NOTHING#") {
    Lookup l{false, item, 9, 9, -1};
    std::uint8_t type = 9, multi = 9;
    std::int32_t ord = -1;
    l.noColumn = e.F_GetFieldDef(l.name, type, multi, ord, section);
    l.type = type;
    l.multi = multi;
    l.ord = ord;
    return l;
}

// 金額's row takes the default multi "0", so multi comes back 0. "code" does not match the row
// "Code", so nothing is written and ORD stays -1.
TEST(FieldDef, OutcomesOfOneLookup) {
    SortingEngine e;
    e.fmt.outputTarget = OutputTarget::CsvFile;
    e.fieldRows = {
        row("氏名", "NAME", "1", "1", "#NOTHING#", "1"),
        row("金額", "PRICE", "2", "2"),
        row("備考", "", "1", "3"),
        row("メモ", nullptr, "1", "4"),
        row("Code", "CODE", "1", "5"),
        row("氏名", "NAME_B", "1", "6", "お届け先"),
        row("型なし", "NOTYPE", nullptr, nullptr),
    };
    struct Case {
        const char* item;
        const char* section;
        Lookup expected;
    } cases[] = {
        {"氏名", "#NOTHING#", {false, "NAME", 1, 1, 1}},
        {"金額", "#NOTHING#", {false, "PRICE", 2, 0, 2}},
        {"備考", "#NOTHING#", {true, "備考", 9, 9, 3}},  // no output name: only ORD
        {"メモ", "#NOTHING#", {true, "メモ", 9, 9, 4}},
        {"code", "#NOTHING#", {true, "code", 9, 9, -1}},  // differs in case only
        {"氏名", "お届け先", {false, "NAME_B", 1, 0, 6}},
        {"住所", "#NOTHING#", {true, "住所", 9, 9, -1}},
        {"型なし", "#NOTHING#", {false, "NOTYPE", 1, 0, 0}},  // Null type reads as text
    };
    for (const auto& c : cases) {
        Lookup got = lookup(e, c.item, c.section);
        EXPECT_EQ(got.noColumn, c.expected.noColumn) << c.item;
        EXPECT_EQ(got.name, c.expected.name) << c.item;
        EXPECT_EQ(got.type, c.expected.type) << c.item;
        EXPECT_EQ(got.multi, c.expected.multi) << c.item;
        EXPECT_EQ(got.ord, c.expected.ord) << c.item;
    }
}

// Assigning new rows makes the next lookup see them without any explicit reset. This holds even
// after a lookup has already run.
TEST(FieldDef, RowsLoadedOrReplacedAfterALookupAreLookedUpAfresh) {
    SortingEngine e;
    e.fieldRows = {row("氏名", "NAME", "1", "1")};
    EXPECT_EQ(lookup(e, "氏名").name, "NAME");
    e.fieldRows = {row("金額", "PRICE", "2", "2"), row("氏名", "NAME_B", "1", "3")};
    EXPECT_EQ(lookup(e, "氏名").name, "NAME_B");
    EXPECT_EQ(lookup(e, "金額").ord, 2);
    e.fieldRows[1].DB_ITEM_NAME = "NAME_C";  // changed in place: told explicitly
    e.forgetFieldDefIndex();
    EXPECT_EQ(lookup(e, "氏名").name, "NAME_C");
}

// With CODE stored before code, a lookup of "code" finds no column. The earlier row takes the name
// even though the later row matches it exactly.
TEST(FieldDef, FirstRowWinsEvenWhenItDiffersInCase) {
    SortingEngine e;
    e.fieldRows = {row("CODE", "A", "1", "1"), row("code", "B", "1", "2")};
    EXPECT_TRUE(lookup(e, "code").noColumn) << "the data store's first row is CODE";
    EXPECT_EQ(lookup(e, "CODE").name, "A");
}

// ORD steps by two on each round, once per repeat row: 商品名 gets 5, 7, 9 and 価格 gets 6, 8.
TEST(FieldDef, RepeatColumnsAreNumberedAndSpread) {
    SortingEngine e;
    e.fmt.outputTarget = OutputTarget::CsvFile;
    e.fieldRows = {row("商品名", "商品名*3", "1", "5"), row("価格", "価格*3", "2", "6")};
    const char* order[] = {"商品名", "価格", "商品名", "価格", "商品名"};
    Lookup expected[] = {{false, "商品名1", 1, 0, 5},
                         {false, "価格1", 2, 0, 6},
                         {false, "商品名2", 1, 0, 7},
                         {false, "価格2", 2, 0, 8},
                         {false, "商品名3", 1, 0, 9}};
    for (int i = 0; i < 5; ++i) {
        Lookup got = lookup(e, order[i]);
        EXPECT_EQ(got.name, expected[i].name) << i;
        EXPECT_EQ(got.ord, expected[i].ord) << i;
        EXPECT_EQ(got.type, expected[i].type) << i;
    }
    // intRepeatMax takes the 3 from "*3". There are two udtRepeat entries, so the last index is 1.
    // 商品名's count reaches 3 after three occurrences.
    EXPECT_EQ(e.intRepeatMax, 3);
    ASSERT_EQ(e.lngRepeatLast(), 1);
    EXPECT_EQ(e.udtRepeat[0].name, "商品名");
    EXPECT_EQ(e.udtRepeat[0].count, 3);
    EXPECT_EQ(e.udtRepeat[1].itemType, 2);

    // A fourth occurrence is still numbered; the next mail starts afresh.
    EXPECT_EQ(lookup(e, "商品名").name, "商品名4");
    // Without this reset, the next mail would go on numbering from 商品名5.
    e.beforeMail(false);
    EXPECT_EQ(lookup(e, "商品名").name, "商品名1");
}

// "A*" still numbers its first occurrence A1 but leaves intRepeatMax at 0. The 4 from "B*4" is
// then kept, and the 9 from "C*9" is ignored.
TEST(FieldDef, RepeatMaxComesFromTheFirstNumberedColumnOfFileOutput) {
    SortingEngine csv;
    csv.fmt.outputTarget = OutputTarget::CsvFile;
    csv.fieldRows = {row("a", "A*", "1", "1"), row("b", "B*4", "1", "2"),
                     row("c", "C*9", "1", "3")};
    EXPECT_EQ(lookup(csv, "a").name, "A1");
    EXPECT_EQ(csv.intRepeatMax, 0) << "no number leaves the maximum open";
    lookup(csv, "b");
    lookup(csv, "c");
    EXPECT_EQ(csv.intRepeatMax, 4) << "the first number met holds for the run";

    // Table output still numbers the name ("B1") but never sets intRepeatMax.
    SortingEngine access;
    access.fmt.outputTarget = OutputTarget::Table;
    access.fieldRows = csv.fieldRows;
    EXPECT_EQ(lookup(access, "b").name, "B1");
    EXPECT_EQ(access.intRepeatMax, 0) << "Access tables have the numbered columns";
}

// An unregistered name returns false with count 1 and adds nothing to udtRepeat. A registered name
// returns true and raises its count from 1 to 2.
TEST(FieldDef, RepeatCountFindsOnlyRegisteredColumns) {
    SortingEngine e;
    std::int32_t count = 0;
    EXPECT_FALSE(e.F_RepeatCount("x", count));
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(e.udtRepeat.empty());
    e.udtRepeat.push_back({"x", 1, 1, 0});
    EXPECT_TRUE(e.F_RepeatCount("x", count));
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(e.F_RepeatCount("X", count)) << "exact comparison";
}

// Type "300" does not fit the uint8_t output, so the lookup throws orvx::Error instead of
// truncating.
TEST(FieldDef, AnItemTypeOutsideAByteReachesTheWriter) {
    SortingEngine e;
    e.fieldRows = {row("a", "A", "300", "1")};
    std::string name = "a";
    std::uint8_t t, m;
    std::int32_t o;
    EXPECT_THROW(e.F_GetFieldDef(name, t, m, o, "#NOTHING#"), orvx::Error);
}

}  // namespace
}  // namespace orvx::sorting
