/*
 * Tests the engine's reserved-item and composite-item steps. The helpers build field rows and a
 * stored mail, run S_AddReservedItems or S_AddCompositeItems on a fresh SortingEngine, and flatten
 * the resulting ItemList into pairs so that one comparison checks names, values and order
 * together. With bytFreeLayout left at 0, results go to the item list. With it set to 1, results
 * go to the FreeField records instead and the item list stays empty. Each call builds a new
 * engine, so no state carries from one case to the next.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "item_pairs.h"
#include "sorting/engine.h"

namespace orvx::sorting {
namespace {

// Builds a field row with defaults: empty DB name, type "1", section "#NOTHING#" and order "1".
// MULTILINE is always "0". Tests override only the arguments they care about.
FieldRow row(const char* item, const char* db = "", const char* type = "1",
             const char* section = "#NOTHING#", const char* ord = "1") {
    FieldRow r;
    r.FMT_NAME = "受注";
    r.ITEM_NAME = item;
    r.DB_ITEM_NAME = db;
    r.ITEM_TYPE = type;
    r.MULTILINE = "0";
    r.ORD = ord;
    // A null section leaves SECTION as the FieldRow default instead of assigning it.
    if (section) r.SECTION = section;
    return r;
}

// Only the From header varies between calls, so display-name parsing can be tested with everything
// else fixed. RECV_DATE uses dashes here, and the reserved item shows it with slashes.
core::MailDataRow mail(const char* from = "山田 太郎 <taro@example.jp>") {
    core::MailDataRow m;
    m.MESS_ID = "<abc@example.jp>";
    m.RECV_DATE = "2024-03-05 09:07:02";
    m.FROM_NAME = from;
    m.TO_NAME = "shop@example.com";
    m.SUBJECT = "ご注文";
    m.BODY = "本文\r\n二行目";
    return m;
}

// start is taken by value so a caller can prefill it. The returned pairs then show that earlier
// items stay in front of the appended reserved items. The field vector is discarded because this
// path does not use free layout.
Items reserved(std::vector<FieldRow> rows, const core::MailDataRow& m = mail(),
               ItemList start = {}) {
    SortingEngine e;
    e.fieldRows = std::move(rows);
    std::vector<FreeField> fields;
    e.S_AddReservedItems(m, start, fields);
    return itemsOf(start);
}

// Besides the order check, this shows how the From header is split into a display name and an
// address, and how the date separators are rewritten.
TEST(ReservedItems, ValuesComeFromTheStoredMail) {
    // Rows in the data store's order; the items follow the fixed word order.
    Items got =
        reserved({row("#BODY"), row("#SUBJECT"), row("#TO_NAME"), row("#TO_ADDRESS"),
                  row("#FROM_NAME"), row("#FROM_ADDRESS"), row("#RECV_DATE"), row("#MESSAGE_ID")},
                 mail(), ItemList{{"氏名"}, {"山田"}});
    EXPECT_EQ(got, (Items{{"氏名", "山田"},
                          {"#MESSAGE_ID", "<abc@example.jp>"},
                          {"#RECV_DATE", "2024/03/05 09:07:02"},
                          {"#FROM_ADDRESS", "taro@example.jp"},
                          {"#FROM_NAME", "山田 太郎"},
                          {"#TO_ADDRESS", "shop@example.com"},
                          {"#TO_NAME", ""},  // a bare address has no display name
                          {"#SUBJECT", "ご注文"},
                          {"#BODY", "本文\r\n二行目"}}));
}

// Each reserved row yields exactly one entry, even when its word is not recognised. An
// unrecognised or duplicate word leaves an empty ("", "") slot. Fixed items ("##" plus text) come
// after the reserved words, with the name as their value. Rows outside "#NOTHING#" or not starting
// with "#" yield nothing.
TEST(ReservedItems, SlotsAndSpecialRows) {
    struct Case {
        const char* name;
        std::vector<FieldRow> rows;
        Items expected;
    } cases[] = {
        {"received and sent date are one item named after the first row",
         {row("#SENT_DATE"), row("#RECV_DATE")},
         {{"#SENT_DATE", "2024/03/05 09:07:02"}, {"", ""}}},
        {"a misspelt word and a lower-case word keep empty slots",
         {row("#SUBJECT"), row("#subject"), row("#SUBJCT")},
         {{"#SUBJECT", "ご注文"}, {"", ""}, {"", ""}}},
        {"a reserved word inside a section gives nothing",
         {row("#SUBJECT", "", "1", "お届け先")},
         {}},
        {"fixed items in row order; \"##\" alone is none; \"###\" is one",
         {row("##当店"), row("##"), row("###"), row("#BODY"), row("##後")},
         {{"#BODY", "本文\r\n二行目"},
          {"##当店", "##当店"},
          {"###", "###"},
          {"##後", "##後"},
          {"", ""}}},
        {"rows not beginning with # are no reserved rows", {row("氏名"), row("{a}+{b}")}, {}},
        {"a name without display name",
         {row("#FROM_NAME"), row("#FROM_ADDRESS")},
         {{"#FROM_ADDRESS", "taro@example.jp"}, {"#FROM_NAME", "山田 太郎"}}},
    };
    // The case name is printed on failure, so a failing table row can be identified.
    for (const auto& c : cases) EXPECT_EQ(reserved(c.rows), c.expected) << c.name;

    // A From header without angle brackets gives an empty display name. A quoted display name
    // loses its quotes.
    EXPECT_EQ(reserved({row("#FROM_NAME")}, mail("taro@example.jp")), (Items{{"#FROM_NAME", ""}}));
    EXPECT_EQ(reserved({row("#FROM_NAME")}, mail("\"Taro\" <taro@example.jp>")),
              (Items{{"#FROM_NAME", "Taro"}}));
}

// In free layout, each row becomes a FieldRow-derived record appended after the existing record,
// and the item list stays empty. The records follow the fixed word order (#SUBJECT before #BODY,
// the fixed item last), not the row order. Text ORD and MULTILINE values arrive as numbers, e.g.
// "3" becomes 3.
TEST(ReservedItems, FreeLayoutRecordsCarryTheirRowsAttributes) {
    SortingEngine e;
    e.bytFreeLayout = 1;
    e.fieldRows = {row("#BODY", "BODY", "1", "#NOTHING#", "7"),
                   row("#SUBJECT", "SUBJ", "1", "#NOTHING#", "3"),
                   row("##固定", "FIXED", "2", "#NOTHING#", "4")};
    e.fieldRows[1].MULTILINE = "1";
    std::vector<FreeField> fields{FreeField{"氏名", "NAME", 1, 0, 1, "#NOTHING#", "山田", 1}};
    ItemList items;
    e.S_AddReservedItems(mail(), items, fields);
    EXPECT_TRUE(items.empty());
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[1].ITEM_NAME, "#SUBJECT");
    EXPECT_EQ(fields[1].DB_ITEM_NAME, "SUBJ");
    EXPECT_EQ(fields[1].ORD, 3);
    EXPECT_EQ(fields[1].MULTILINE, 1);
    EXPECT_EQ(fields[1].Value, "ご注文");
    EXPECT_EQ(fields[2].DB_ITEM_NAME, "BODY");
    EXPECT_EQ(fields[3].ITEM_NAME, "##固定");
    EXPECT_EQ(fields[3].ITEM_TYPE, 2);
    EXPECT_EQ(fields[3].Value, "##固定");
}

// Same pattern as reserved, but it runs the composite step. items holds the input values, and any
// composites are appended to it.
Items composite(std::vector<FieldRow> rows, ItemList items) {
    SortingEngine e;
    e.fieldRows = std::move(rows);
    std::vector<FreeField> fields;
    e.S_AddCompositeItems(items, fields);
    return itemsOf(items);
}

// With type "2", each part adds the number formed by its leading characters, and the parts are
// summed. For example, "1,280" plus "300" gives 1580, and " ￥-1,000円" plus 1280 gives 280. Parts
// that are missing add nothing, but a result with no part found is empty, while an empty value
// counts as 0. Any other type joins the parts as text. In that case "-\n" strips line breaks from
// the text built so far, and a quoted "\n" inserts CR LF.
TEST(CompositeItems, TextAndSums) {
    const ItemList base{{"小計", "送料", "姓", "名", "住所", "#FROM_NAME", "空", "個口", "型番",
                         "値引", "割引", "全角割引"},
                        {"1,280", "300", "山田", "太郎", "東京都\r\n港区", "山田 太郎", "",
                         "500円（2個口）", "AB-1234", " ￥-1,000円", "−1,000円", "－1,000円"}};
    struct Case {
        const char* name;
        const char* item;
        const char* type;
        const char* value;
    } cases[] = {
        {"sum read as the writers read numbers", "{小計}+{送料}", "2", "1580"},
        {"a missing item adds nothing", "{小計}+{送料}+{なし}", "2", "1580"},
        {"full-width digits and a yen sign", "{'１，０００円'}+{送料}", "2", "1300"},
        {"a sum of empty values is 0", "{空}+{空}", "2", "0"},
        {"a sum with nothing found stays empty", "{なし}+{ない}", "2", ""},
        {"a quoted number adds", "{送料}+{'-50'}", "2", "250"},
        // Each value counts the number its leading characters form, never
        // digits of a later number in the same text.
        {"only the leading number counts", "{個口}+{送料}", "2", "800"},
        {"a value not beginning with a number is 0", "{型番}+{送料}", "2", "300"},
        {"blanks, a yen sign and a minus may lead", "{値引}+{小計}", "2", "280"},
        {"a minus sign U+2212 leads too", "{割引}+{小計}", "2", "280"},
        {"so does a full-width minus", "{全角割引}+{小計}", "2", "280"},
        {"so does a triangle", "{'▲1,000円'}+{小計}", "2", "280"},
        {"a triangle beside the yen sign", "{'△￥1,000'}+{'￥▲80'}+{小計}", "2", "200"},
        {"a triangle after the number is none", "{'1,000▲'}+{小計}", "2", "2280"},
        {"a decimal number", "{'1.5kg'}+{'2'}", "2", "3.5"},
        {"text joined with a quoted blank", "{姓}+{' '}+{名}", "1", "山田 太郎"},
        {"type other than 2 is text", "{姓}+{名}", "", "山田太郎"},
        {"line breaks removed by -\\n", "{住所}+{-\\n}", "1", "東京都港区"},
        {"-\\n first removes nothing", "{-\\n}+{住所}", "1", "東京都\r\n港区"},
        {"quoted \\n is a line break, bare \\n nothing", "{姓}+{'\\n'}+{\\n}+{名}", "1",
         "山田\r\n太郎"},
        {"a reserved item already in the list", "{#FROM_NAME}+{'様'}", "1", "山田 太郎様"},
        {"nothing found gives an empty text", "{x}+{y}", "1", ""},
        {"one pair of braces with a plus", "{a+b}", "1", ""},
    };
    // Every case uses one row with DB name "OUT". The expected list is the base unchanged plus one
    // pair named after the row.
    for (const auto& c : cases) {
        FieldRow r = row(c.item, "OUT", c.type);
        // An empty type string means the row has no type at all, and such a row is joined as text.
        if (!*c.type) r.ITEM_TYPE.reset();
        Items got = composite({r}, base);
        Items expected = itemsOf(base);
        expected.emplace_back(c.item, c.value);
        EXPECT_EQ(got, expected) << c.name;
    }
}

// Rows are handled in order. The non-composite "氏名" row and "{c}", which has no plus sign, add no
// item. The "{a}+{b}" sum of 1+2=3 comes before the "{b}+{'10'}" sum of 2+10=12.
TEST(CompositeItems, RowsAreHandledInOrderAndMayUseEarlierComposites) {
    ItemList base{{"a", "b"}, {"1", "2"}};
    Items got = composite(
        {row("{a}+{b}", "X", "2"), row("氏名"), row("{b}+{'10'}", "Y", "2"), row("{c}", "Z", "1")},
        base);
    EXPECT_EQ(got, (Items{{"a", "1"}, {"b", "2"}, {"{a}+{b}", "3"}, {"{b}+{'10'}", "12"}}));
    // Without composite rows, the item list is returned unchanged.
    EXPECT_EQ(composite({row("氏名")}, base), itemsOf(base)) << "no composite rows";
}

// Each malformed row name makes the composite step throw orvx::Error instead of adding an item. A
// fresh engine is used per name.
TEST(CompositeItems, MalformedPiecesReachTheWriter) {
    for (const char* name : {"{a}+}", "{a}++{b}", "{''+''}"}) {
        SortingEngine e;
        e.fieldRows = {row(name, "X", "1")};
        ItemList items{{"a"}, {"1"}};
        std::vector<FreeField> fields;
        EXPECT_THROW(e.S_AddCompositeItems(items, fields), orvx::Error) << name;
    }
}

// The record a free-layout composite row appends to a field list.
FreeField freeComposite(const char* name, std::vector<FreeField> fields) {
    // A single free-layout composite row with order "9". The returned record is the one this call
    // appended.
    SortingEngine e;
    e.bytFreeLayout = 1;
    e.fieldRows = {row(name, "OUT", "1", "#NOTHING#", "9")};
    ItemList items;
    // The count is taken first so that the check below holds whatever number of records the caller
    // passes in.
    const std::size_t before = fields.size();
    e.S_AddCompositeItems(items, fields);
    EXPECT_EQ(fields.size(), before + 1);
    return fields.back();
}

// The reserved part #SUBJECT takes its value from the reserved record with DB name SUBJ, not from
// the earlier empty part record of the same name. The quoted blank supplies a space, giving the
// joined value checked below. The new record carries the row's DB name and order.
TEST(CompositeItems, FreeLayoutLiteralsAndReservedParts) {
    // The field list as the free layout builds it: one record per
    // composite part, then the reserved record appended after them.
    const FreeField got = freeComposite("{姓}+{' '}+{#SUBJECT}",
                                        {
                                            FreeField{"姓", "", 1, 0, 9, "#NOTHING#", "山田", 1},
                                            FreeField{"' '", "", 1, 0, 9, "#NOTHING#", "", 0},
                                            FreeField{"#SUBJECT", "", 1, 0, 9, "#NOTHING#", "", 0},
                                            FreeField{"#SUBJECT", "SUBJ", 1, 0, 3, "#NOTHING#",
                                                      "ご注文", 0},
                                        });
    EXPECT_EQ(got.ITEM_NAME, "{姓}+{' '}+{#SUBJECT}");
    EXPECT_EQ(got.DB_ITEM_NAME, "OUT");
    EXPECT_EQ(got.ORD, 9);
    EXPECT_EQ(got.Value, "山田 ご注文");
}

// The first record named "氏名：" decides the value even when it is empty. The second section's
// record is never used, so the result is the first value followed by "様".
TEST(CompositeItems, FreeLayoutPartTakesTheFirstRecordOfItsName) {
    // The label stands in two sections; the part names the first record of
    // its name, whichever section's record took a body line.
    for (const char* first : {"", "山田"}) {
        const FreeField got =
            freeComposite("{氏名：}+{'様'}", {
                                                 FreeField{"氏名：", "NAME", 1, 0, 2, "■ご注文者",
                                                           first, *first != 0},
                                                 FreeField{"氏名：", "SHIP", 1, 0, 3, "■お届け先",
                                                           "佐藤", 1},
                                                 FreeField{"氏名：", "", 1, 0, 9, "#NOTHING#", "", 0},
                                                 FreeField{"'様'", "", 1, 0, 9, "#NOTHING#", "", 0},
                                             });
        EXPECT_EQ(got.Value, std::string(first) + "様");
    }
}

}  // namespace
}  // namespace orvx::sorting
