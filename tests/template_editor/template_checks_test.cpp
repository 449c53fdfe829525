#include "template_editor/template_checks.h"

#include <gtest/gtest.h>

namespace orvx::template_editor {
namespace {

const std::string kNumberMessage = "数字型のフィールドには、数字を指定してください。";
const std::string kDateMessage = "日付型のフィールドには、日付と認識できる形式で入力してください。";
const std::string kYesNoMessage =
    "Yes/No型のフィールドには、Yes・True・On・1 または No・False・Off・0を入力してください。";

TEST(DataTypeCheck, AcceptsWhatTheConditionsReadAsThatType) {
    struct Case {
        const char* label;
        const char* value;
        bool ok;
    } cases[] = {
        {"文字型", "なんでも", true},
        {"文字型", "", true},
        {"", "abc", true},
        {"数字型", "1280", true},
        {"数字型", " -12.5 ", true},
        {"数字型", "+3", true},
        {"数字型", ".5", true},
        {"数字型", "1e3", true},
        {"数字型", "1,280", false},
        {"数字型", "12円", false},
        {"数字型", "0x10", false},
        {"数字型", "inf", false},
        {"数字型", "", false},
        {"日付型", "#OVL_TODAY#", true},
        {"日付型", "#OVL_YESTERDAY#", true},
        {"日付型", "#OVL_TOMORROW#", true},
        {"日付型", "#ovl_today#", false},
        {"日付型", "2024/2/29", true},
        {"日付型", "2023/2/29", false},
        {"日付型", "2024-01-05 9:30", true},
        {"日付型", "2024/01/05 09:30:15", true},
        {"日付型", "2024/01-05", false},
        {"日付型", "2024/13/01", false},
        {"日付型", "2024/01/05 24:00", false},
        {"日付型", "昨日", false},
        {"日付型", "", false},
        {"Yes/No型", "TRUE", true},
        {"Yes/No型", "Off", true},
        {"Yes/No型", "1", true},
        {"Yes/No型", "はい", false},
        {"Yes/No型", "2", false},
    };
    for (const Case& c : cases) {
        const auto message = F_CheckDataType(c.label, c.value);
        EXPECT_EQ(!message.has_value(), c.ok) << c.label << " " << c.value;
        if (message) {
            const std::string label = c.label;
            EXPECT_EQ(*message, label == "数字型"   ? kNumberMessage
                                : label == "日付型" ? kDateMessage
                                                    : kYesNoMessage);
        }
    }
}

TEST(ItemBoxCheck, FollowsTheSourceKind) {
    const std::vector<std::string> items = {"注文番号", "氏名", "mail", "金額", "日付"};
    struct Case {
        int kind;
        const char* text;
        bool ok;
        int select;
        const char* shown;
    } cases[] = {
        {kTable, "", true, -1, ""},          {kTable, "MAIL", true, 2, "mail"},
        {kTable, "3", false, -1, "3"},       {kTable, "address", false, -1, "address"},
        {kCsv, "3", true, 2, "mail"},        {kCsv, "2.5", true, 1, "氏名"},
        {kCsv, "0", false, -1, "0"},         {kCsv, "6", false, -1, "6"},
        {kCsv, "c", false, -1, "c"},         {kSheet, "c", true, -1, "C"},
        {kSheet, "E", true, -1, "E"},        {kSheet, "F", false, -1, "F"},
        {kSheet, "5", true, -1, "5"},        {kSheet, "-2", false, -1, "-2"},
        {kSheet, "0", false, -1, "0"},       {kSheet, "2.5", false, -1, "2.5"},
        {kSheet, "c1", false, -1, "c1"},     {kSheet, "#", false, -1, "#"},
        {kSheet, "ＡＢ", false, -1, "ＡＢ"}, {kSheet, "ZZZZZZZ", false, -1, "ZZZZZZZ"},
        {kSheet, "Mail", true, 2, "mail"},
    };
    for (const Case& c : cases) {
        const ItemCheck r = checkItemBox(c.kind, c.text, items);
        EXPECT_EQ(r.ok, c.ok) << c.kind << " " << c.text;
        EXPECT_EQ(r.select, c.select) << c.kind << " " << c.text;
        EXPECT_EQ(r.text, c.shown) << c.kind << " " << c.text;
    }
}

TEST(MailAddressCheck, RefusesOnlyUnbalancedAngleBrackets) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"", true},
        {"info@example.jp", true},
        {"\"山田\" <info@example.jp>", true},
        {"<@担当者メール@>", true},
        {"担当者", true},
        {"山田 <info@example.jp", false},
        {"info@example.jp>", false},
        {"info@example.jp> (営業)", true},
        {"a > b <c", false},
    };
    for (const Case& c : cases) EXPECT_EQ(F_CheckMailAddress(c.text), c.ok) << c.text;
}

TEST(PatternPageCheck, StopsAtTheFirstMissingOrMistypedValue) {
    PatternValues full;
    full.templateId = "案内";
    full.kind = kTable;
    full.dataPath = "/data/shop.db";
    full.table = "顧客";
    full.to = {0, "mail"};
    EXPECT_TRUE(patternCheck(full).ok());

    struct Case {
        void (*change)(PatternValues&);
        PatternField field;
        int index;
        std::string message;
    } cases[] = {
        {[](PatternValues& v) { v.templateId.clear(); }, PatternField::TemplateId, 0,
         "テンプレートIDを入力または選択してください。"},
        {[](PatternValues& v) { v.dataPath.clear(); }, PatternField::DbPath, 0,
         "ﾃﾞｰﾀﾍﾞｰｽ名を入力してください。"},
        {[](PatternValues& v) { v.table.clear(); }, PatternField::Table, 0,
         "ﾃｰﾌﾞﾙ名を選択してください。"},
        {[](PatternValues& v) {
             v.kind = kCsv;
             v.dataPath.clear();
         },
         PatternField::CsvPath, 0, "CSVファイル名を入力してください。"},
        {[](PatternValues& v) {
             v.kind = kSheet;
             v.dataPath.clear();
         },
         PatternField::ExcelPath, 0, "Excelﾌｧｲﾙ名を入力して下さい。"},
        {[](PatternValues& v) {
             v.kind = kSheet;
             v.table.clear();
         },
         PatternField::Sheet, 0, "ｼｰﾄ名を選択して下さい。"},
        {[](PatternValues& v) { v.to = {}; }, PatternField::ToItem, 0,
         "あて先メールアドレスの項目名を入力してください。"},
        {[](PatternValues& v) { v.extrType[1] = 1; }, PatternField::ExtrData, 1, kNumberMessage},
        {[](PatternValues& v) {
             v.extrType[2] = 2;
             v.extrData[2] = "#ovl_today#";
         },
         PatternField::ExtrData, 2, kDateMessage},
        {[](PatternValues& v) { v.sentType = 3; }, PatternField::SentValue, 0, kDateMessage},
        {[](PatternValues& v) {
             v.sentType = 2;
             v.sentValue = "はい";
         },
         PatternField::SentValue, 0, kYesNoMessage},
    };
    for (const Case& c : cases) {
        PatternValues v = full;
        c.change(v);
        const PatternCheck r = patternCheck(v);
        EXPECT_EQ(r.field, c.field) << c.message;
        EXPECT_EQ(r.index, c.index) << c.message;
        EXPECT_EQ(r.message, c.message);
    }

    // A text condition, a condition without a type and a text sent mark take
    // any value, also an empty one; so does a CSV source without a table.
    PatternValues loose = full;
    loose.extrType = {0, -1, 0};
    loose.sentType = 0;
    loose.kind = kCsv;
    loose.table.clear();
    EXPECT_TRUE(patternCheck(loose).ok());
}

TEST(TextPageChecks, SubjectAndAttachmentList) {
    EXPECT_TRUE(subjectGiven("ご注文ありがとうございます"));
    EXPECT_FALSE(subjectGiven(" 　 "));

    struct Case {
        const char* typed;
        const char* kept;
        bool ok;
    } cases[] = {
        {"", "", true},
        {"  /data/price.pdf ", "/data/price.pdf;", true},
        {"C:\\x\\a.txt", "C:/x/a.txt;", true},
        {"<@添付@>;", "<@添付@>;", true},
        {"1;2;3;4;5;6;7;8;9;10;", "1;2;3;4;5;6;7;8;9;10;", true},
        {"1;2;3;4;5;6;7;8;9;10;11", "1;2;3;4;5;6;7;8;9;10;11;", false},
        {"1;2;;4;5;6;7;8;9;10;", "1;2;;4;5;6;7;8;9;10;", true},
        {"1;2;;4;5;6;7;8;9;10;11;", "1;2;;4;5;6;7;8;9;10;11;", false},
    };
    for (const Case& c : cases) {
        const AttachList r = normaliseAttachList(c.typed);
        EXPECT_EQ(r.text, c.kept) << c.typed;
        EXPECT_EQ(r.ok, c.ok) << c.typed;
        EXPECT_EQ(r.message, c.ok ? "" : "最大添付ﾌｧｲﾙ数は10です。");
    }
}

TEST(TextPageChecks, EntryAroundTheCaretAndPickerText) {
    const std::u16string list = u"/a/x.pdf;/a/yy.pdf;/b/z.pdf;";
    EXPECT_EQ(S_SelectAttachName(list, 12), (TextRange{9, 10}));
    EXPECT_EQ(S_SelectAttachName(list, 9), (TextRange{9, 10}));
    EXPECT_EQ(S_SelectAttachName(list, 0), (TextRange{0, 9}));
    EXPECT_EQ(S_SelectAttachName(list, static_cast<int>(list.size())), std::nullopt);
    EXPECT_EQ(S_SelectAttachName(u"", 0), std::nullopt);
    // Without a closing ";" only the caret moves to the start of the entry.
    EXPECT_EQ(S_SelectAttachName(u"/a/x.pdf;/b/open", 12), (TextRange{9, 0}));

    EXPECT_EQ(attachInsertText({"/data/a.pdf", "/data/b.pdf"}), "/data/a.pdf;/data/b.pdf;");
    const PickerStart start = attachPickerStart("/data/a.pdf;/other/b.pdf;");
    EXPECT_EQ(start.folder, "/data");
    EXPECT_EQ(start.file, "a.pdf");
    EXPECT_EQ(attachPickerStart("<@添付@>;/data/a.pdf;").folder, "");
    EXPECT_EQ(attachPickerStart("").file, "");
}

TEST(OptionPageChecks, SenderTextQuotesTheName) {
    EXPECT_EQ(senderText("山田商店", "shop@example.jp"), "\"山田商店\" <shop@example.jp>");
    EXPECT_EQ(senderText("The \"Shop\"", "s@example.jp"), "'The \"Shop\"' <s@example.jp>");
    EXPECT_EQ(senderText("", ""), "\"\" <>");
}

}  // namespace
}  // namespace orvx::template_editor
