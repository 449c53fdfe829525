// The template record, the data sources and their row filter, column
// addressing and the attachment-list helpers.
#include "sending/data_source.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/text.h"
#include "core/settings.h"
#include "fixture.h"
#include "platform/jcode/jcode.h"
#include "sending/merge_fields.h"
#include "sending/send_errors.h"
#include "sorting/file_writer.h"
#include "sorting/sort_policy.h"

namespace orvx::sending {
namespace {

namespace fs = std::filesystem;

using test::SendingTest;
namespace db = platform::db;

// Puts an empty string first, so index 1 holds the first column, matching the 1-based column
// numbers.
RowValues row(std::vector<std::string> v) {
    v.insert(v.begin(), std::string());
    return v;
}

// An item resolves to a column in three ways. A number, with blanks trimmed, is the column itself.
// A title finds its own column. On a sheet, letters name columns, so "AA" gives 26+1 = 27. Unknown
// names, empty items and numbers far beyond the row give 0.
TEST(ItemColumnNo, NumbersLettersAndTitles) {
    const RowValues titles = row({"ID", "氏名", "C", "金額"});
    struct Case {
        const char* item;
        bool sheet;
        std::int32_t column;
    } cases[] = {
        {"3", false, 3},    {" 2 ", false, 2}, {"氏名", false, 2},  {"氏名", true, 2},
        {"C", true, 3},     {"AA", true, 27},  {"C", false, 3},     {"金額", true, 4},
        {"nope", false, 0}, {"", false, 0},    {"99999", false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(F_ItemColumnNo(c.item, c.sheet, titles), c.column) << c.item << c.sheet;
}

// A name that matches no title leads to column 0: an empty value on a CSV
// line, no value on a spreadsheet row, where the merge field stays.
TEST(RowRecordLookup, ColumnZeroOnlyOnCsvLines) {
    const RowValues titles = row({"ID", "氏名"});
    const RowValues values = row({"7", "山田"});
    struct Case {
        bool sheet;
        const char* text;
        const char* out;
    } cases[] = {
        {false, "[<@不明@>][<@氏名@>]", "[][山田]"},
        {true, "[<@不明@>][<@氏名@>]", "[<@不明@>][山田]"},
        {false, "<?IF 不明 == ''?>空<?ENDIF?>", "空"},
        {true, "<?IF 不明 == ''?>空<?ENDIF?>", "<?IF 不明 == ''?>空<?ENDIF?>"},
    };
    // Each case starts again from the original text, because F_ReplacePlaceholders rewrites its
    // argument in place.
    for (const auto& c : cases) {
        std::string text = c.text;
        F_ReplacePlaceholders(text, RowRecord(values, titles, c.sheet), 2024);
        EXPECT_EQ(text, c.out) << c.text << c.sheet;
    }
}

// Type 2 compares the number the value starts with: "1500円" reads as 1500, "2,000" as 2 and "abc"
// fails. "]" holds when the value is at least the data, and "[" holds below it. Type 1 compares
// characters left to right, so "999" is above "1000". "=" and "!" are exact and case-sensitive,
// "*" means contains and "^" means does not contain.
TEST(RowFilter, ConditionsOnRowValues) {
    const RowValues titles = row({"名前", "メール", "金額"});
    struct Case {
        const char* item;
        const char* ope;
        const char* data;
        std::int64_t type;
        const char* value;
        bool holds;
    } cases[] = {
        // Numbers: the value the text begins with.
        {"3", "]", "1000", 2, "1000", true},
        {"3", "]", "1000", 2, "1000.5", true},
        {"3", "]", "1000", 2, "1500円", true},
        {"3", "]", "1000", 2, "2,000", false},
        {"3", "]", "1000", 2, "abc", false},
        {"3", "[", "1000", 2, "999", true},
        // Text: character codes one after the other.
        {"3", "]", "1000", 1, "999", true},
        {"3", "]", "1000", 1, "10000", true},
        {"3", "]", "1000", 1, "0999", false},
        {"3", "=", "Abc", 1, "abc", false},
        {"3", "!", "Abc", 1, "abc", true},
        {"3", "*", "bc", 1, "abcd", true},
        {"3", "^", "bc", 1, "abcd", false},
        // "*" with empty data keeps every value that is not empty.
        {"3", "*", "", 1, "x", true},
        {"3", "*", "", 1, "", false},
        // An empty or unknown operator excludes the row.
        {"3", "", "", 1, "x", false},
        {"3", "~", "", 1, "x", false},
        // Item 0 or empty: no condition.
        {"0", "", "", 1, "x", true},
        {"", "=", "y", 1, "x", true},
        // A title names its column too.
        {"金額", "=", "x", 1, "x", true},
        // A column beyond the row reads as empty.
        {"9", "=", "", 1, "x", true},
    };
    for (const auto& c : cases) {
        // The tested value sits in column 3, the "金額" column, so item "3" and the title name the
        // same cell.
        const RowValues values = row({"山田", "a@example.jp", c.value});
        // The third argument false treats the row as a CSV line.
        EXPECT_EQ(F_CheckCondition(values, titles, false, c.item, c.ope, c.data, c.type), c.holds)
            << c.item << " " << c.ope << " " << c.data << " / " << c.value;
    }
}

// The same two conditions over every kind of source: amount at least 1000
// (as a number) and a name that does not contain "佐".
class SourceKinds : public SendingTest {
  protected:
    // ID, NAME, MAIL and AMOUNT. The comma and the quotes in the names check escaping in the CSV
    // form. Only 鈴木 (1500) and 高橋 (2000) pass: 山田's 500 fails the amount, and 佐藤 fails the name.
    const test::Table rows = {{"1", "山田, 太郎", "a@example.jp", "500"},
                              {"2", "佐藤", "b@example.jp", "1000"},
                              {"3", "鈴木", "c@example.jp", "1500"},
                              {"4", "高橋 \"T\"", "d@example.jp", "2000"}};

    // Each source names its amount and name columns in its own way, so the two items are passed in
    // while the operators and data stay fixed.
    static void conditions(core::SendTmplRow& t, const std::string& amount,
                           const std::string& name) {
        t.EXTR_ITEM = amount;
        t.EXTR_OPE = "]";
        t.EXTR_DATA = "1000";
        t.EXTR_TYPE = 2;
        t.EXTR_ITEM2 = name;
        t.EXTR_OPE2 = "^";
        t.EXTR_DATA2 = "佐";
        t.EXTR_TYPE2 = 1;
    }

    // The names of the rows that pass.
    std::vector<std::string> passing(const TemplateRecord& t) {
        std::vector<std::string> out;
        // The database source has no filter step here, so the query sourceQuery builds must carry
        // both conditions itself.
        if (t.DB_OR_CSV == kSourceTable) {
            db::Database source = db::Database::open(t.SEND_DATA);
            db::Params params;
            const std::string sql = sourceQuery(source, t, params, clock);
            for (auto rs = source.openRecordset(sql, params); !rs.eof(); rs.moveNext())
                out.push_back(rs.text("NAME"));
            return out;
        }
        // Other sources are read row by row through RowSource, and F_RowExcluded applies the
        // conditions.
        RowSource src(t);
        RowValues values;
        std::int64_t r = 0;
        while (src.next(values, r))
            if (!F_RowExcluded(t, values, src.titles()))
                out.push_back(RowRecord(values, src.titles(), src.sheet()).lookup("2")->text);
        return out;
    }
};

TEST_F(SourceKinds, SameConditionsOverEachKind) {
    const std::vector<std::string> expected = {"鈴木", "高橋 \"T\""};
    // The database holds the table ORDERS and the view BIG_ORDERS. The view already keeps only
    // amounts of at least 1000, so both must give the same two names.
    const std::string sqlite = test::writeSourceDb(dir, "src.db", rows);
    for (const char* table : {"ORDERS", "BIG_ORDERS"}) {
        auto t = sourceTemplate(std::string("db-") + table, kSourceTable, sqlite, table, "MAIL");
        conditions(t, "AMOUNT", "NAME");
        addTemplate(t);
        EXPECT_EQ(passing(load(t.TEMPLATE_ID)), expected) << table;
    }

    std::vector<std::string> lines = {"ID,NAME,MAIL,AMOUNT"};
    for (const auto& r : rows) {
        std::string name = "\"";
        // Doubles each quote inside the name and encloses the whole name in quotes: 高橋 "T" becomes
        // "高橋 ""T""".
        for (char c : r[1]) name += c == '"' ? std::string("\"\"") : std::string(1, c);
        lines.push_back(r[0] + "," + name + "\"," + r[2] + "," + r[3]);
    }
    auto csv =
        sourceTemplate("csv", kSourceCsv, test::writeCsvLines(dir, "src.csv", lines), "", "3");
    // On the CSV source, the amount is found by its number "4" and the name by its title.
    conditions(csv, "4", "NAME");
    addTemplate(csv);
    EXPECT_EQ(passing(load("csv")), expected);

    // The title row goes first, then the data, and columns are named by letters.
    test::Table sheetRows = {{"ID", "NAME", "MAIL", "AMOUNT"}};
    sheetRows.insert(sheetRows.end(), rows.begin(), rows.end());
    auto xlsx = sourceTemplate("xlsx", kSourceSheet,
                               test::writeXlsx(dir, "src.xlsx", "注文", sheetRows), "注文", "C");
    conditions(xlsx, "D", "NAME");
    addTemplate(xlsx);
    EXPECT_EQ(passing(load("xlsx")), expected);

    // The old binary book: amounts 1280.5 and -3 in column C.
    auto xls =
        sourceTemplate("xls", kSourceSheet,
                       ORVX_SOURCE_DIR "/tests/platform/workbook/fixtures/orders.xls", "注文", "A");
    xls.EXTR_ITEM = "C";
    xls.EXTR_OPE = "]";
    xls.EXTR_DATA = "0";
    xls.EXTR_TYPE = 2;
    addTemplate(xls);
    EXPECT_EQ(passing(load("xls")), std::vector<std::string>{"山田 太郎"});
}

}  // namespace
}  // namespace orvx::sending

namespace orvx::sending {
namespace {

TEST_F(SendingTest, TemplateReadExpandsASettingPathForEveryTemplateThatStoredIt) {
    const std::string csv = test::writeCsvLines(dir, "list.csv", {"a"});
    // Stores the folder as the "DataDir" setting, which the templates refer to as %DataDir%.
    ASSERT_TRUE(core::S_SaveSetting(0, dir.str(), "DataDir"));
    auto a = sourceTemplate("a", kSourceCsv, "%DataDir%/list.csv", "", "1");
    auto b = sourceTemplate("b", kSourceCsv, "%DataDir%/list.csv", "", "1");
    auto c = sourceTemplate("c", kSourceCsv, "%DataDir%/other.csv", "", "1");
    for (const auto* t : {&a, &b, &c}) addTemplate(*t);
    addAccount("_main", "smtp.example.jp", "shop@example.jp", "ショップ");

    const TemplateRecord r = load("a");
    EXPECT_EQ(r.SEND_DATA, csv);
    // The record also carries account fields, taken from "_main", the account sourceTemplate
    // assigns.
    EXPECT_EQ(r.SMTP_SERVER, "smtp.example.jp");
    EXPECT_EQ(r.SIMEI, "ショップ");
    EXPECT_EQ(r.ACC_ENABLED, 1);
    auto stored = [&](const char* id) {
        auto rs =
            gDB.openRecordset("SELECT [SEND_DATA] FROM [SENDTMPL] WHERE [TEMPLATE_ID] = ?1", {id});
        return rs.text("SEND_DATA");
    };
    // Loading "a" also rewrote the stored path of "b", which held the same text, while "c" stayed
    // unexpanded.
    EXPECT_EQ(stored("b"), csv);
    EXPECT_EQ(stored("c"), "%DataDir%/other.csv");
    // A missing file is stored expanded all the same; the runner expands nothing.
    EXPECT_EQ(load("c", false).SEND_DATA, "%DataDir%/other.csv");
    EXPECT_EQ(load("c").SEND_DATA, dir.str() + "/other.csv");
    EXPECT_EQ(stored("c"), dir.str() + "/other.csv");

    // No account row: no template.
    auto orphan = sourceTemplate("orphan", kSourceCsv, csv, "", "1");
    orphan.ACCOUNT_ID = "gone";
    addTemplate(orphan);
    TemplateRecord none = r;
    // A template whose account row is missing cannot be read. The call returns false and clears
    // the record that was passed in.
    EXPECT_FALSE(S_ReadTemplateRecord(gDB, "orphan", none, true));
    EXPECT_TRUE(none.TEMPLATE_ID.empty());
}

TEST_F(SendingTest, CsvSourceIsReadAsSpreadsheetProgramsSaveIt) {
    // Writes the bytes as a CSV file, reads it with a title line, and returns the titles joined by
    // "|" followed by one "record:values|" entry per record.
    auto records = [&](const std::string& bytes) {
        dir.write("saved.csv", bytes);
        TemplateRecord t;
        static_cast<core::SendTmplRow&>(t) =
            sourceTemplate("t", kSourceCsv, dir.file("saved.csv"), "", "1");
        // The value 1 makes the first line the titles, so the first data record is numbered 2.
        // Numbers count records, not file lines: a cell spanning two lines still leaves the next
        // record at 3.
        t.CSV_TOUT = 1;
        RowSource source(t);
        std::vector<std::string> out;
        RowValues values;
        std::int64_t row = 0;
        std::string titles;
        for (std::size_t i = 1; i < source.titles().size(); ++i) titles += source.titles()[i] + "|";
        out.push_back(titles);
        while (source.next(values, row)) {
            std::string line = std::to_string(row) + ":";
            for (std::size_t i = 1; i < values.size(); ++i) line += values[i] + "|";
            out.push_back(line);
        }
        return out;
    };
    using V = std::vector<std::string>;
    // A cell's line break (LF, or CR LF) stays inside its quotes.
    EXPECT_EQ(records(jcode::utf8ToCp932("mail,address\r\n"
                                         "a@x.jp,\"東京都\n港区\"\r\n"
                                         "b@x.jp,\"大阪府\r\n北区\"\r\n"
                                         "c@x.jp,\"say \"\"hi\"\"\n\"\r\n")),
              (V{"mail|address|", "2:a@x.jp|東京都\n港区|", "3:b@x.jp|大阪府\r\n北区|",
                 "4:c@x.jp|say \"hi\"\n|"}));
    // A quote inside a field quotes nothing; one left open ends at the line.
    EXPECT_EQ(records("mail,size\r\na@x.jp,5\" disk\r\nb@x.jp,\"open\r\nc@x.jp,x\r\n"),
              (V{"mail|size|", "2:a@x.jp|5\" disk|", "3:b@x.jp|\"open|", "4:c@x.jp|x|"}));
    // "CSV UTF-8": the byte order mark makes the file UTF-8.
    EXPECT_EQ(records("\xEF\xBB\xBFmail,name\r\na@x.jp,山田\r\n"),
              (V{"mail|name|", "2:a@x.jp|山田|"}));
    // The same data in CP932 without a byte order mark decodes to the same UTF-8 values.
    EXPECT_EQ(records(jcode::utf8ToCp932("mail,name\r\na@x.jp,山田\r\n")),
              (V{"mail|name|", "2:a@x.jp|山田|"}));
}

// Turns a cell value into a file in the folder of SEND_DATA. Enclosing quotes are dropped,
// trailing blanks trimmed, and an all-blank value gives no file. Parent references, absolute
// paths, drive paths, ".." and control characters are refused with kErrAttachRefused.
TEST_F(SendingTest, AttachmentValuesNameFilesBesideTheSourceNeverPaths) {
    auto t = sourceTemplate("t", kSourceCsv, dir.file("src.csv"), "", "1");
    TemplateRecord r;
    static_cast<core::SendTmplRow&>(r) = t;
    struct Case {
        const char* value;
        const char* file;  // nullptr: refused; "": nothing to attach
    } cases[] = {
        {"invoice.pdf", "invoice.pdf"}, {"\"請求書 1.pdf\"", "請求書 1.pdf"},
        {"x.pdf  ", "x.pdf"},           {"   ", ""},
        {"../secret.txt", nullptr},     {"/etc/passwd", nullptr},
        {"C:\\data\\x.pdf", nullptr},   {"..", nullptr},
        {"a\tb.pdf", nullptr},
    };
    for (const auto& c : cases) {
        // A nullptr in the case means the call must throw. Reaching ADD_FAILURE means it returned
        // instead.
        if (!c.file) {
            try {
                attachmentFromValue(r, c.value, true);
                ADD_FAILURE() << c.value;
            } catch (const Error& e) {
                EXPECT_EQ(e.number(), kErrAttachRefused);
            }
            continue;
        }
        const auto got = attachmentFromValue(r, c.value, true);
        // An empty expected name means no attachment at all, not an empty path.
        if (!*c.file)
            EXPECT_FALSE(got) << c.value;
        else
            EXPECT_EQ(got.value_or("?"), dir.file(c.file)) << c.value;
    }
    // An embedded NUL, passed through the three-byte string constructor, is refused too.
    EXPECT_THROW(attachmentFromValue(r, std::string("a\0b", 3), true), Error);

    // A link beside the source may not lead out of its folder.
    orvx::test::TempDir elsewhere;
    // "out.pdf" points to a file in another folder, and "up" points to the parent folder. Both
    // must be refused.
    fs::create_symlink(elsewhere.write("secret.txt", "x"), dir.file("out.pdf"));
    fs::create_symlink("../", dir.file("up"));
    dir.write("in.pdf", "x");
    // A link that stays inside the folder is accepted and returned as the link's own path.
    fs::create_symlink(dir.file("in.pdf"), dir.file("inside.pdf"));
    for (const char* refused : {"out.pdf", "up"})
        EXPECT_THROW(attachmentFromValue(r, refused, true), Error) << refused;
    EXPECT_EQ(attachmentFromValue(r, "inside.pdf", true).value_or("?"), dir.file("inside.pdf"));
}

// F_CheckAttachFiles returns 1 and names the missing file. On a sheet every row is checked and the
// last missing name is kept, so gone2.pdf is overwritten by gone5.pdf. The empty value in the last
// row reports nothing.
TEST_F(SendingTest, AttachmentPrePassOnASheetReportsTheLastRowWithAMissingFile) {
    dir.write("ok.pdf", "%PDF");
    const std::string book = test::writeXlsx(dir, "src.xlsx", "S",
                                             {{"mail", "file"},
                                              {"a@x.jp", "gone2.pdf"},
                                              {"b@x.jp", "ok.pdf"},
                                              {"c@x.jp", "../etc.pdf"},
                                              {"d@x.jp", "gone5.pdf"},
                                              {"e@x.jp", ""}});
    auto t = sourceTemplate("t", kSourceSheet, book, "S", "A");
    // The attachment list is built from the merge field for column B, ended by ";".
    t.ATTACH_FILE = "<@B@>;";
    addTemplate(t);
    std::string missing;
    EXPECT_EQ(F_CheckAttachFiles(load("t"), nullptr, missing), 1);
    EXPECT_EQ(missing, "gone5.pdf");

    // A CSV source stops at the first missing file.
    const std::string csv = test::writeCsvLines(
        dir, "src.csv", {"mail,file", "a@x.jp,ok.pdf", "b@x.jp,gone.pdf  ", "c@x.jp,other.pdf"});
    auto c = sourceTemplate("c", kSourceCsv, csv, "", "1");
    c.ATTACH_FILE = "<@2@>;";
    addTemplate(c);
    EXPECT_EQ(F_CheckAttachFiles(load("c"), nullptr, missing), 1);
    // The name is reported as the cell holds it, trailing blanks included, although the file
    // lookup trims them.
    EXPECT_EQ(missing, "gone.pdf  ");
    dir.write("gone.pdf", "x");
    dir.write("other.pdf", "x");
    // Once every file exists, the result is 0 and the reported name is cleared.
    EXPECT_EQ(F_CheckAttachFiles(load("c"), nullptr, missing), 0);
    EXPECT_EQ(missing, "");
}

// Lines written by the sorting run's CSV writer read back as written.
TEST_F(SendingTest, SortingCsvOutputReadsBackThroughTheCsvSource) {
    using sorting::FieldRow;
    sorting::SortingEngine e;
    e.fmt.strFmt_name = "F";
    e.fmt.outputTarget = sorting::OutputTarget::CsvFile;
    // The value 1 makes the writer put out a title line, which the CSV source below reads as
    // titles.
    e.fmt.bytCsv_tout = 1;
    e.fmt.strSplit_char = "7";
    // The tab passed here is what line breaks inside multi-line values come back as.
    e.prepareRun("\t");
    // Builds one field definition that maps a 【label】 block in a mail body to an output column.
    // multiLine "1" keeps every line of the block.
    auto def = [](const char* item, const char* column, int ord, const char* multiLine) {
        FieldRow r;
        r.FMT_NAME = "F";
        r.ITEM_NAME = item;
        r.DB_ITEM_NAME = column;
        r.ITEM_TYPE = "1";
        r.MULTILINE = multiLine;
        r.SECTION = std::string(sorting::kNoSection);
        r.ORD = std::to_string(ord);
        return r;
    };
    e.fieldRows = {def("名前", "NAME", 1, "0"), def("備考", "NOTE", 2, "1")};
    const std::string path = dir.file("out.csv");
    sorting::CsvFile csv;
    csv.open(path);
    sorting::FileSink sink{&csv, nullptr};
    sorting::SortPolicy policy;
    sorting::RunDialog dialog{ui, policy};
    const std::vector<std::pair<std::string, std::string>> values = {
        {"山田 \"太郎\", 様", "1行目\r\n2行目, \"引用\""},
        {"\"\"", ",,,"},
        {"a\"b,c", "x"},
    };
    for (const auto& [name, note] : values) {
        // Called before each mail, so each mail's values start fresh.
        e.beforeMail(false);
        sorting::S_SiwakeFile(e, core::MailDataRow{},
                              "【名前】\r\n" + name + "\r\n【備考】\r\n" + note + "\r\n", sink,
                              dialog);
        // A value of 0 in bytSiwakeErr means this mail was sorted into the file without error.
        ASSERT_EQ(e.bytSiwakeErr, 0) << name;
    }
    csv.close();

    auto t = sourceTemplate("t", kSourceCsv, path, "", "1");
    addTemplate(t);
    RowSource src(load("t"));
    // The titles are the DB_ITEM_NAME columns, not the labels.
    EXPECT_EQ(src.titles(), row({"NAME", "NOTE"}));
    RowValues got;
    std::int64_t line = 0;
    for (const auto& [name, note] : values) {
        ASSERT_TRUE(src.next(got, line));
        // Line breaks of a multi-line value come back as the writer's
        // replacement (the trailing ones of the block included).
        std::string n = note;
        // The expected note has each CR LF replaced by the tab given to prepareRun.
        for (std::size_t p; (p = n.find("\r\n")) != std::string::npos;) n.replace(p, 2, "\t");
        ASSERT_EQ(got.size(), 3u);
        while (!got[2].empty() && got[2].back() == '\t') got[2].pop_back();
        EXPECT_EQ(got, row({name, n})) << name;
    }
    // Exactly one record per mail: nothing extra is read back.
    EXPECT_FALSE(src.next(got, line));
}

}  // namespace
}  // namespace orvx::sending
