/*
 * Tests the format editor's page model, each test starting from newFormatDefaults and driving the
 * handlers in the order the page would. It covers decodeSplitChar and encodeSplitChar, which
 * convert between the stored SPLIT_CHAR text and a SplitSetting, and the S_ handlers that react to
 * the operator's choices. It also covers the required-field check, S_Update's mapping into a
 * SIWAKE row and F_KartItem's trimming. Each test then checks only the fields those handlers
 * touch.
 */
#include "format_editor/format_model.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace orvx::format_editor {
namespace {

// A stored SPLIT_CHAR read by the page, possibly changed on the page, and
// stored again.
TEST(SplitChar, StoredCodesKeepTheirMeaning) {
    // One stored text, the setting it decodes to, and the text stored again after an optional
    // change of the line-break tick.
    struct Case {
        const char* stored;
        int index;
        int code;
        bool crlf;
        std::string literal;
        bool untickCrlf;  // the operator unticks 改行あり before storing
        const char* storedAgain;
    };
    // A trailing C records an unticked line break, so 4 reads as ticked and encodes as 4C once
    // unticked. Tab, decode and none modes never store the C, so 9C comes back as 9. The text 12
    // is the free-layout mode with code 0, and an empty text stays an empty literal.
    const Case cases[] = {
        {"4C", kModeSpecial, 4, false, "", false, "4C"},
        {"4", kModeSpecial, 4, true, "", true, "4C"},
        {"9", kModeTab, 9, true, "", true, "9"},
        {"9C", kModeTab, 9, false, "", false, "9"},
        {"99", kModeDecode, 99, true, "", true, "99"},
        {"999", kModeNone, 999, true, "", true, "999"},
        {"10", kModeSpecial, 10, true, "", false, "10"},
        {"13C", kModeSpecial, 13, false, "", false, "13C"},
        {"12", kModeFree, 0, true, "", false, "12"},
        {",", kModeLiteral, 0, true, ",", false, ","},
        {"", kModeLiteral, 0, true, "", false, ""},
        {"3", kModeSpecial, 3, true, "", false, "3"},
        // Numbers that are no code are literal separators, as the sorting
        // run reads them.
        {"14", kModeLiteral, 0, true, "14", false, "14"},
        {"8", kModeLiteral, 0, true, "8", false, "8"},
        {"-1", kModeLiteral, 0, true, "-1", false, "-1"},
        {"：", kModeLiteral, 0, true, "：", false, "："},
    };
    for (const Case& c : cases) {
        SplitSetting s = decodeSplitChar(c.stored);
        EXPECT_EQ(s.index, c.index) << c.stored;
        EXPECT_EQ(s.code, c.code) << c.stored;
        EXPECT_EQ(s.crlf, c.crlf) << c.stored;
        EXPECT_EQ(s.literal, c.literal) << c.stored;
        // Unticking happens between decoding and encoding, as the operator would do it on the
        // page.
        if (c.untickCrlf) s.crlf = false;
        EXPECT_EQ(encodeSplitChar(s), c.storedAgain) << c.stored;
    }
}

TEST(SplitChar, ChoosingEntriesOnThePage) {
    ConditionValues v = newFormatDefaults();
    // Choosing the special mode picks entry 1 and clears the literal text.
    S_SplitMode(v, kModeSpecial);  // "特殊" takes the first entry
    EXPECT_EQ(v.split.code, 1);
    EXPECT_EQ(v.split.index, kModeSpecial);
    EXPECT_EQ(v.split.literal, "");
    // Entry 9 moves the page to tab mode; even with the line break unticked it stores as 9,
    // without C.
    S_SpecialEntry(v, 9);  // "タブ"
    EXPECT_EQ(v.split.index, kModeTab);
    v.split.crlf = false;
    EXPECT_EQ(encodeSplitChar(v.split), "9");
    // Entry 2 returns to the special mode, and the line break is still unticked from above, so the
    // stored text gains the C.
    S_SpecialEntry(v, 2);  // "<項目名>"
    EXPECT_EQ(v.split.index, kModeSpecial);
    EXPECT_EQ(encodeSplitChar(v.split), "2C");
    // Free mode resets every field and ticks the line break again.
    S_SplitMode(v, kModeFree);
    EXPECT_EQ(v.split, (SplitSetting{kModeFree, "", 0, true}));
    EXPECT_EQ(encodeSplitChar(v.split), "12");

    // A special setting with code 0 names no entry, so encodeSplitChar throws kErrNoSpecialEntry
    // instead of writing a code.
    SplitSetting broken{kModeSpecial, "", 0, true};
    try {
        encodeSplitChar(broken);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), kErrNoSpecialEntry);
    }
}

TEST(ConditionPage, NewFormatDefaults) {
    const ConditionValues v = newFormatDefaults();
    EXPECT_TRUE(v.enabled);
    EXPECT_EQ(v.kind, kTable);
    EXPECT_FALSE(v.createMdb);
    EXPECT_FALSE(v.overwrite);
    // A new format separates on a literal = with the line break ticked.
    EXPECT_EQ(v.split, (SplitSetting{kModeLiteral, "=", 0, true}));
    EXPECT_EQ(v.kartItem, "");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(v.cond[i], "");
        EXPECT_EQ(v.ope[i], "");
    }
}

TEST(ConditionPage, OutputKindSwitch) {
    ConditionValues v = newFormatDefaults();
    v.dbPath = "/shop/out.db";
    v.tableList = {"Orders"};
    v.tblName = "Orders";
    v.overwrite = true;
    v.createMdb = true;
    S_SplitMode(v, kModeSpecial);

    // Passing true applies the kind's defaults: the table fields and the overwrite tick are
    // cleared, both CSV ticks are set, and a special separator falls back to the literal =.
    S_OutputKind(v, kCsv, true);
    EXPECT_EQ(v.dbPath, "");
    EXPECT_EQ(v.tblName, "");
    EXPECT_TRUE(v.tableList.empty());
    EXPECT_FALSE(v.overwrite);
    EXPECT_TRUE(v.csvTout);
    EXPECT_TRUE(v.csvAppend);
    // The separator returns to literal text with "=" in the empty box.
    EXPECT_EQ(v.split, (SplitSetting{kModeLiteral, "=", 0, true}));
    // "新規作成" stays ticked but means nothing for a CSV output.
    EXPECT_FALSE(v.newDatabase());

    v.csvPath = "/shop/out.csv";
    // Switching back to a table clears the CSV path and both CSV ticks, while createMdb, kept
    // through the CSV switch, is still set.
    S_OutputKind(v, kTable, true);
    EXPECT_EQ(v.csvPath, "");
    EXPECT_FALSE(v.csvTout);
    EXPECT_FALSE(v.csvAppend);
    EXPECT_FALSE(v.overwrite);
    EXPECT_TRUE(v.createMdb);

    // The loader's switch sets no defaults and keeps the separator.
    ConditionValues loaded = newFormatDefaults();
    loaded.split = decodeSplitChar("4C");
    loaded.csvTout = false;
    // Passing false is the loader's call, so the stored ticks and the special code 4 stay as they
    // were loaded.
    S_OutputKind(loaded, kCsv, false);
    EXPECT_FALSE(loaded.csvTout);
    EXPECT_FALSE(loaded.csvAppend);
    EXPECT_EQ(loaded.split.code, 4);

    ConditionValues book = newFormatDefaults();
    book.split.literal = "";
    // A workbook sets both Excel ticks and refills the empty separator box with =.
    S_OutputKind(book, kWorkbook, true);
    EXPECT_TRUE(book.excelTout);
    EXPECT_TRUE(book.excelAppend);
    EXPECT_EQ(book.split.literal, "=");
}

TEST(ConditionPage, ConditionsHaveAnOperatorExactlyWhenTheyHaveText) {
    ConditionValues v = newFormatDefaults();
    v.cond[2] = "abc";
    // Text without an operator gets =, an operator already chosen stays when the text changes, and
    // text that is only blanks loses its operator.
    S_ConditionChanged(v, 2);
    EXPECT_EQ(v.ope[2], "=");
    v.ope[2] = "*";
    v.cond[2] = "abcd";
    S_ConditionChanged(v, 2);
    EXPECT_EQ(v.ope[2], "*");
    v.cond[2] = "   ";
    S_ConditionChanged(v, 2);
    EXPECT_EQ(v.ope[2], "");
}

TEST(ConditionPage, RequiredFieldCheck) {
    struct Case {
        const char* what;
        void (*set)(ConditionValues&);
        const char* message;  // "" passes
        HissuFocus focus;
    };
    // A complete table output; its table name differs from the listed one only in letter case, and
    // the complete case still passes.
    auto base = [] {
        ConditionValues v = newFormatDefaults();
        v.fmtName = "受注";
        v.dbPath = "/shop/out.db";
        v.tableList = {"Orders"};
        v.tblName = "orders";
        return v;
    };
    // Each case changes one thing on the base page, and the result is ok exactly when the message
    // is empty. A table name not in the list passes only with createMdb, and a literal that would
    // decode as a code, such as 3 or 12, is refused.
    const Case cases[] = {
        {"complete", [](ConditionValues&) {}, "", HissuFocus::None},
        {"no name", [](ConditionValues& v) { v.fmtName.clear(); },
         "フォーマット名を入力または選択してください。", HissuFocus::FmtName},
        {"no database", [](ConditionValues& v) { v.dbPath.clear(); },
         "ﾃﾞｰﾀﾍﾞｰｽ名を入力してください。", HissuFocus::DbPath},
        {"table not listed", [](ConditionValues& v) { v.tblName = "Other"; },
         "ﾃｰﾌﾞﾙ名を選択してください。", HissuFocus::TblName},
        {"new table",
         [](ConditionValues& v) {
             v.tblName = "Other";
             v.createMdb = true;
         },
         "", HissuFocus::None},
        {"csv without path", [](ConditionValues& v) { S_OutputKind(v, kCsv, true); },
         "CSVﾌｧｲﾙ名を入力してください。", HissuFocus::CsvPath},
        {"book without sheet",
         [](ConditionValues& v) {
             S_OutputKind(v, kWorkbook, true);
             // The path is filled so that the missing sheet name is what the check reports.
             v.excelPath = "/shop/out.xlsx";
         },
         "ｼｰﾄ名を選択または入力して下さい。", HissuFocus::SheetName},
        {"book without path", [](ConditionValues& v) { S_OutputKind(v, kWorkbook, true); },
         "Excelﾌｧｲﾙ名を入力してください。", HissuFocus::ExcelPath},
        {"empty separator", [](ConditionValues& v) { v.split.literal.clear(); },
         "区切り文字を入力してください。", HissuFocus::SplitChar},
        {"separator reads as a code", [](ConditionValues& v) { v.split.literal = "3"; },
         "数字で始まる区切り文字は使用できません。", HissuFocus::SplitChar},
        {"separator reads as free layout", [](ConditionValues& v) { v.split.literal = "12"; },
         "数字で始まる区切り文字は使用できません。", HissuFocus::SplitChar},
        {"special mode needs no text", [](ConditionValues& v) { S_SplitMode(v, kModeSpecial); }, "",
         HissuFocus::None},
    };
    for (const Case& c : cases) {
        ConditionValues v = base();
        c.set(v);
        const HissuResult r = S_HissuCheck(v);
        EXPECT_EQ(r.ok, std::string(c.message).empty()) << c.what;
        EXPECT_EQ(r.message, c.message) << c.what;
        EXPECT_EQ(r.focus, c.focus) << c.what;
    }
}

TEST(ConditionPage, StoresTheChosenKindsColumns) {
    ConditionValues v = newFormatDefaults();
    v.fmtName = "受注";
    v.enabled = false;
    S_OutputKind(v, kWorkbook, true);
    v.excelPath = "/shop/受注.xlsx";
    v.sheetName = "Sheet1";
    v.excelAppend = false;
    v.split.literal = "：";
    v.kartItem = "<@商品@> <@数量@>\r\n\r\n\r\n";
    v.cond[2] = "注文";
    v.ope[2] = "*";
    core::SiwakeRow row;
    row.ACCOUNT_ID = "kept";
    // S_Update writes only the page's columns, so ACCOUNT_ID keeps its value. A workbook is stored
    // as DB_OR_CSV 3, with its path in DB_PATH, its sheet in TBL_NAME and its two ticks in
    // CSV_TOUT and CSV_APPEND. The cart template loses its trailing line breaks.
    S_Update(v, row);
    EXPECT_EQ(row.FMT_NAME, "受注");
    EXPECT_EQ(row.ENABLED, 0);
    EXPECT_EQ(row.DB_OR_CSV, 3);
    EXPECT_EQ(row.DB_PATH, "/shop/受注.xlsx");
    EXPECT_EQ(row.TBL_NAME, "Sheet1");
    EXPECT_EQ(row.CSV_TOUT, 1);
    EXPECT_EQ(row.CSV_APPEND, 0);
    EXPECT_EQ(row.CSV_PATH, "");
    EXPECT_EQ(row.SPLIT_CHAR, "：");
    EXPECT_EQ(row.KART_ITEM, "<@商品@> <@数量@>");
    EXPECT_EQ(row.COND_SUBJECT, "注文");
    EXPECT_EQ(row.OPE_SUBJECT, "*");
    EXPECT_EQ(row.OPE_FROM, "");
    EXPECT_EQ(row.ACCOUNT_ID, "kept");
}

TEST(ConditionPage, CartTemplateLosesOnlyTrailingLineBreaks) {
    // Only whole CRLF pairs at the end are removed; a bare LF and trailing spaces stay.
    EXPECT_EQ(F_KartItem("a\r\nb\r\n\r\n\r\n"), "a\r\nb");
    EXPECT_EQ(F_KartItem("a \r\n"), "a ");
    EXPECT_EQ(F_KartItem("a \n"), "a \n");
    EXPECT_EQ(F_KartItem("a "), "a ");
}

}  // namespace
}  // namespace orvx::format_editor
