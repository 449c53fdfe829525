/*
 * Checks the mapping between the editor's page values and a SENDTMPL row in both directions.
 * applyValues writes the source block according to the selected kind, and the other columns
 * regardless of it. The *FromColumn helpers turn stored columns back into list indexes, with -1
 * for anything outside the list. keepStoredLineEnds merges an edited body back into the stored
 * one, and filled() supplies the values the save tests vary by kind.
 */
#include "template_editor/template_values.h"

#include <gtest/gtest.h>

namespace orvx::template_editor {
namespace {

using core::SendTmplRow;

// The pages of a filled template over a source of `kind`; item boxes hold
// entries 3 (recipient), 1 and 2 (conditions) and 5 (sent field).
TemplateValues filled(int kind) {
    TemplateValues v = newTemplateValues();
    PatternValues& p = v.pattern;
    p.templateId = "案内";
    p.kind = kind;
    p.dataPath = "/data/source";
    // The table name is set for every kind but CSV, so the sheet case shows that SEND_TABLE keeps
    // it.
    p.table = kind == kCsv ? "" : "顧客";
    p.tout = true;
    p.excelAuto = true;
    p.startRow = "2";
    p.endRow = "120";
    p.items = {"氏名", "地域", "mail", "金額", "送信済"};
    p.to = {2, "mail"};
    p.toDistinct = true;
    p.extrItem = {ItemChoice{0, "氏名"}, ItemChoice{1, "地域"}, ItemChoice{}};
    p.extrOpe = {"同じ", "以上", ""};
    p.extrData = {"山田", "10", ""};
    p.extrType = {0, 1, -1};
    p.sentFld = {4, "送信済"};
    p.sentType = 3;
    p.sentValue = "#OVL_TODAY#";
    v.text = {"件名", "本文\r\n2行目", "/data/a.pdf;", true};
    v.option = {"shop", "cc@example.jp", "bcc@example.jp", "reply@example.jp", true};
    return v;
}

TEST(TemplateRowSave, WritesTheSourceBlockOfTheSelectedKind) {
    // For a table, items are stored by name and CSV_TOUT is 0. For CSV and sheet, they are stored
    // as 1-based positions: to {2, "mail"} becomes "3", and the empty third condition becomes "0".
    // Only the sheet kind stores its auto flag and row numbers.
    struct Case {
        int kind;
        std::int64_t tout, excelAuto, startRow, endRow;
        const char* table;
        const char* to;
        const char* extr1;
        const char* extr3;
        const char* sent;
    } cases[] = {
        {kTable, 0, 0, 0, 0, "顧客", "mail", "氏名", "", "送信済"},
        {kCsv, 1, 0, 0, 0, "", "3", "1", "0", "5"},
        {kSheet, 1, 1, 2, 120, "顧客", "3", "1", "0", "5"},
    };
    for (const Case& c : cases) {
        SendTmplRow row;
        row.TEMPLATE_ID = "案内";
        // BCC_OPTION is not among the page values, so the 7 set here must survive.
        row.BCC_OPTION = 7;
        applyValues(filled(c.kind), row);
        EXPECT_EQ(row.DB_OR_CSV, c.kind);
        EXPECT_EQ(row.SEND_DATA, "/data/source");
        EXPECT_EQ(row.SEND_TABLE, c.table) << c.kind;
        EXPECT_EQ(row.CSV_TOUT, c.tout) << c.kind;
        EXPECT_EQ(row.EXCEL_AUTO, c.excelAuto) << c.kind;
        EXPECT_EQ(row.START_ROW, c.startRow) << c.kind;
        EXPECT_EQ(row.END_ROW, c.endRow) << c.kind;
        EXPECT_EQ(row.TO_ITEM, c.to) << c.kind;
        EXPECT_EQ(row.EXTR_ITEM, c.extr1) << c.kind;
        EXPECT_EQ(row.EXTR_ITEM3, c.extr3) << c.kind;
        EXPECT_EQ(row.SENT_FLD, c.sent) << c.kind;
        // The columns that do not depend on the kind.
        EXPECT_EQ(row.TEMPLATE_ID, "案内");
        EXPECT_EQ(row.BCC_OPTION, 7);
        EXPECT_EQ(row.ENABLED, 1);
        EXPECT_EQ(row.TO_DISTINCT, 1);
        // Operators are stored as codes, 同じ as "=" and 以上 as "]". Types are stored one above their
        // list index, so -1 stores 0 and sentType 3 stores 4.
        EXPECT_EQ(row.EXTR_OPE, "=");
        EXPECT_EQ(row.EXTR_OPE2, "]");
        EXPECT_EQ(row.EXTR_OPE3, "");
        EXPECT_EQ(row.EXTR_DATA2, "10");
        EXPECT_EQ(row.EXTR_TYPE, 1);
        EXPECT_EQ(row.EXTR_TYPE2, 2);
        EXPECT_EQ(row.EXTR_TYPE3, 0);
        EXPECT_EQ(row.SENT_TYPE, 4);
        EXPECT_EQ(row.SENT_VALUE, "#OVL_TODAY#");
        EXPECT_EQ(row.SUBJECT, "件名");
        EXPECT_EQ(row.BODY, "本文\r\n2行目");
        EXPECT_EQ(row.ATTACH_FILE, "/data/a.pdf;");
        EXPECT_EQ(row.HTML_MAIL, 1);
        EXPECT_EQ(row.NOTSENT, 1);
        EXPECT_EQ(row.ACCOUNT_ID, "shop");
        EXPECT_EQ(row.CC_ADDRESS, "cc@example.jp");
        EXPECT_EQ(row.BCC_ADDRESS, "bcc@example.jp");
        EXPECT_EQ(row.REPLY_ADDRESS, "reply@example.jp");
    }
}

TEST(TemplateRowSave, SheetItemsTypedAsLettersOrNumbers) {
    struct Case {
        ItemChoice item;
        const char* stored;
    } cases[] = {
        {{2, "C"}, "3"}, {{-1, "C"}, "3"},  {{-1, "aa"}, "27"}, {{-1, "4"}, "4"},
        {{-1, ""}, "0"}, {{-1, "c1"}, "0"}, {{-1, "-2"}, "0"},
    };
    // An entry picked from the list stores its index plus one. Typed text is read as column
    // letters without regard to case ("aa" is 26 + 1 = 27) or as a positive number; anything else
    // stores "0".
    for (const Case& c : cases) EXPECT_EQ(sheetItemColumn(c.item), c.stored) << c.item.text;
    // For CSV, typed text is not parsed: only a list entry gives a column number.
    EXPECT_EQ(csvItemColumn({-1, "typed"}), "0");
    EXPECT_EQ(csvItemColumn({0, "first"}), "1");
}

TEST(TemplateRowSave, RowBoxesAndNoSourceKind) {
    TemplateValues v = filled(kSheet);
    v.pattern.startRow = "";
    // Row boxes keep their leading digits, so "12abc" stores 12 and an empty box stores 0.
    v.pattern.endRow = "12abc";
    SendTmplRow row;
    applyValues(v, row);
    EXPECT_EQ(row.START_ROW, 0);
    EXPECT_EQ(row.END_ROW, 12);

    // Without a selected source kind the source block keeps what was stored.
    v.pattern.kind = kNoSource;
    SendTmplRow stored;
    stored.DB_OR_CSV = 2;
    stored.SEND_DATA = "/old.csv";
    stored.TO_ITEM = "4";
    applyValues(v, stored);
    EXPECT_EQ(stored.DB_OR_CSV, 2);
    EXPECT_EQ(stored.SEND_DATA, "/old.csv");
    EXPECT_EQ(stored.TO_ITEM, "4");
    EXPECT_EQ(stored.SUBJECT, "件名");
}

TEST(TemplateRowSave, DefaultsOfANewTemplate) {
    SendTmplRow row;
    row.TEMPLATE_ID = "新規";
    // Beyond the ID, a new template differs from a default row only in ENABLED, DB_OR_CSV and
    // ACCOUNT_ID.
    applyValues(newTemplateValues(), row);
    SendTmplRow expected;
    expected.TEMPLATE_ID = "新規";
    expected.ENABLED = 1;
    expected.DB_OR_CSV = 1;
    expected.ACCOUNT_ID = "_main";
    for (const auto& c : SendTmplRow::kColumns)
        EXPECT_EQ(core::columnText(row, c), core::columnText(expected, c)) << c.name;
}

TEST(TemplateRowLoad, StoredValuesSelectEntriesOrNothing) {
    SendTmplRow row;
    // DB_OR_CSV 2 and 3 select CSV and sheet; 0, 1 and any unknown value fall back to the table
    // kind.
    for (auto [stored, kind] : std::vector<std::pair<std::int64_t, int>>{
             {0, kTable}, {1, kTable}, {2, kCsv}, {3, kSheet}, {9, kTable}}) {
        row.DB_OR_CSV = stored;
        EXPECT_EQ(loadedKind(row), kind) << stored;
    }

    struct ItemCase {
        const char* stored;
        int index;
    } items[] = {{"1", 0}, {"5", 4}, {"6", -1}, {"0", -1}, {"", -1}, {"C", -1}, {"-1", -1}};
    // Stored positions are 1-based and must lie within the count given, here 5; zero, negative,
    // empty or letter text select nothing.
    for (const ItemCase& c : items)
        EXPECT_EQ(itemIndexFromColumn(c.stored, 5), c.index) << c.stored;

    // Stored types are one above their index, and stored 4 selects nothing for a CSV source.
    EXPECT_EQ(typeIndexFromColumn(4, kTable), 3);
    EXPECT_EQ(typeIndexFromColumn(4, kCsv), -1);
    EXPECT_EQ(typeIndexFromColumn(2, kSheet), 1);
    EXPECT_EQ(typeIndexFromColumn(0, kTable), -1);

    // Sent types 1 to 4 map to indexes 0 to 3; 0 and 5 fall outside.
    EXPECT_EQ(sentTypeFromColumn(0), -1);
    EXPECT_EQ(sentTypeFromColumn(1), 0);
    EXPECT_EQ(sentTypeFromColumn(4), 3);
    EXPECT_EQ(sentTypeFromColumn(5), -1);
    EXPECT_EQ(sentTypeLabel(3), "日付型");
    EXPECT_EQ(sentTypeLabel(2), "Yes/No型");
}

TEST(TemplateRowSave, LinesLeftAsTheyWereKeepTheirStoredEnds) {
    struct Case {
        const char* stored;
        const char* edited;  // CR LF, as the text page gives it back
        const char* saved;
    };
    // Lines found unchanged in the stored body keep their stored end, while edited, added or moved
    // lines end in CR LF. The last line has no end unless the edit gives one. In the fourth case,
    // deleting b joins a and c with a's stored LF.
    const Case cases[] = {
        {"a\nb\rc", "a\r\nb\r\nc", "a\nb\rc"},                   // unchanged
        {"a\nb\rc\nd", "a\r\nB\r\nc\r\nd", "a\nB\r\nc\nd"},   // one line edited
        {"a\nb", "a\r\nb\r\nc", "a\nb\r\nc"},                    // a line added at the end
        {"a\nb\rc", "a\r\nc", "a\nc"},                           // a line deleted
        {"", "x\r\ny", "x\r\ny"},                                  // a new body
        {"a\r\n", "a\r\n", "a\r\n"},                                // a last line break
        {"a\nb\rc\nd\re", "A\r\nb\r\nc\r\nd\r\nE", "A\r\nb\rc\nd\rE"},  // first and last
        {"a\nb\rc\nd", "a\r\nX\r\nc\r\nY\r\nd", "a\nX\r\nc\nY\r\nd"},  // two apart
        {"a\nb\rc", "c\r\na\r\nb", "c\r\na\nb"},                     // a line moved up
        {"x\ny\rx\r\ny", "x\r\ny\r\nz\r\nx\r\ny", "x\ny\rz\r\nx\r\ny"},  // repeated lines
    };
    for (const Case& c : cases) EXPECT_EQ(keepStoredLineEnds(c.stored, c.edited), c.saved) << c.stored;
}

}  // namespace
}  // namespace orvx::template_editor
