// The record writers' helpers and store rules: line-break replacement,
// column ordering, repeat-column padding, the body head of messages, the
// staging area of output files, and the table writer's store errors on a
// real SQLite output table.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/db/database.h"
#include "sorting/file_writer.h"
#include "sorting/mdb_writer.h"
#include "sorting/siwake_command.h"
#include "sorting/siwake_run.h"
#include "sorting/staging.h"
#include "support/doubles.h"
#include "support/error_of.h"
#include "support/temp_dir.h"

namespace orvx::sorting {
namespace {

namespace pdb = platform::db;
namespace fs = std::filesystem;

FieldRow def(const char* item, const char* column, const char* type, int ord) {
    FieldRow r;
    r.FMT_NAME = "F";
    r.ITEM_NAME = item;
    if (column) r.DB_ITEM_NAME = column;
    r.ITEM_TYPE = type;
    r.MULTILINE = "0";
    r.SECTION = std::string(kNoSection);
    r.ORD = std::to_string(ord);
    return r;
}

TEST(ReplaceCrlf, EveryLineBreakButALoneCr) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\r\nb\r\nc", "a\tb\tc"}, {"a\nb", "a\tb"},   {"a\rb", "a\rb"},
        {"end\r\n", "end\t"},       {"\r\r\n", "\r\t"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(F_ReplaceCrlf(c.in, "\t"), c.out) << c.in;
    EXPECT_EQ(F_ReplaceCrlf("x\r\ny", " / "), "x / y");
}

// The number every writer (table, CSV, workbook) takes from a number item:
// a minus before or after the yen sign is the number's sign, in any of its
// widths.
TEST(NumberText, AMinusOnEitherSideOfTheYenSignIsTheSign) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"-300", "-300"},      {"−300", "-300"},       {"－300", "-300"},
        {"-300円", "-300"},    {"−300円", "-300"},     {"－３００円", "-300"},
        {"−￥300", "-300"},    {"￥−300", "-300"},     {"-¥300", "-300"},
        {"¥-300", "-300"},     {"－￥300", "-300"},    {"￥－300", "-300"},
        {"−￥300円", "-300"},  {"¥-1,280円", "-1280"}, {"－￥１，２８０円", "-1280"},
        {"値引き −￥500", "-500"}, {"＼−300", "-300"},
        // no sign: a minus elsewhere, or apart from the number
        {"￥300", "300"},      {"300円", "300"},       {"型番AB−￥300", "300"},
        {"￥300−", "300"},     {"− ￥300", "300"},     {"−￥0", "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(numberText(c.in), c.out) << c.in;
}

TEST(OrderColumns, LaterItemWinsAGapStaysUnclaimed) {
    std::vector<std::int32_t> positions;
    std::int32_t highest = 0;
    S_OrderColumns({0, 2, 4, 2}, positions, highest);
    EXPECT_EQ(highest, 4);
    ASSERT_GE(positions.size(), 5u);
    EXPECT_EQ(positions[2], 3);
    EXPECT_EQ(positions[3], -1);
    EXPECT_EQ(positions[4], 2);
    // An ORD beyond the item count still has its place.
    S_OrderColumns({9}, positions, highest);
    EXPECT_EQ(positions.at(9), 0);
}

TEST(ExpandRepeatColumns, PadsWholeGoodsLinesAfterTheLastOne) {
    SortingEngine e;
    e.fmt.outputTarget = OutputTarget::CsvFile;
    e.intRepeatMax = 3;
    e.udtRepeat = {{"商品名", 2, 1, 0}, {"価格", 2, 2, 0}};
    std::vector<OutputColumn> cols = {
        {"商品名1", "a", 1, 0, 5, true},
        {"価格1", "1", 2, 0, 6, true},
        {"商品名2", "b", 1, 0, 7, true},
        {"価格2", "2", 2, 0, 8, true},
    };
    S_ExpandRepeatColumns(e, cols);
    ASSERT_EQ(cols.size(), 6u);
    EXPECT_EQ(cols[4].name, "商品名3");
    EXPECT_EQ(cols[4].ord, 9);
    EXPECT_EQ(cols[4].type, 1);
    EXPECT_EQ(cols[5].name, "価格3");
    EXPECT_EQ(cols[5].ord, 10);
    EXPECT_EQ(cols[5].type, 2);
    EXPECT_TRUE(cols[5].value.empty());

    // More goods lines than numbered columns: the surplus is not written.
    e.udtRepeat = {{"商品名", 2, 1, 0}};
    e.intRepeatMax = 1;
    std::vector<OutputColumn> two = {{"商品名1", "a", 1, 0, 5, true},
                                     {"商品名2", "b", 1, 0, 6, true}};
    S_ExpandRepeatColumns(e, two);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_TRUE(two[0].hasColumn);
    EXPECT_FALSE(two[1].hasColumn);
}

TEST(BodyHead, LinesOrCharactersByLineBreakCount) {
    struct Case {
        const char* body;
        const char* head;
    } cases[] = {
        {"一二三四五六七八九十一二三四五六七八九十一二三四五六七",
         "一二三四五六七八九十一二三四五六七八九十一二三四五"},
        {"one\r\ntwo", "one\r\ntwo"},
        {"one\r\ntwo\r\nthree", "one\r\ntwo"},
        {"1\r\n2\r\n3\r\n4\r\n5", "1\r\n2\r\n3"},
        {"1\n2\n3\n4", "1\r\n2\r\n3"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(F_BodyHead(c.body), c.head) << c.body;
}

TEST(GroupedCount, ThousandsCommas) {
    EXPECT_EQ(groupedCount(0), "0");
    EXPECT_EQ(groupedCount(999), "999");
    EXPECT_EQ(groupedCount(1000), "1,000");
    EXPECT_EQ(groupedCount(1234567), "1,234,567");
}

TEST(Staging, PublishesAfterCommitAndDiscardsOtherwise) {
    test::TempDir dir;
    const std::string csv = dir.write("a.csv", "old\r\n");
    {
        StagingArea area;
        const std::string path = area.stage(csv, OutputKind::Csv);
        EXPECT_NE(path, csv);
        EXPECT_EQ(test::readFile(path), "old\r\n");
        dir.write(fs::path(path).filename().string(), "new\r\n");
        area.markWritten(csv, {"", 0, 0, {}});
        // Dropped without publishing: the target keeps its content.
    }
    EXPECT_EQ(test::readFile(csv), "old\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    // A copy no format wrote into is never put in place.
    StagingArea area;
    const std::string path = area.stage(csv, OutputKind::Csv);
    EXPECT_EQ(area.stage(csv, OutputKind::Csv), path) << "one copy per target";
    EXPECT_FALSE(area.written(csv));
    dir.write(fs::path(path).filename().string(), "");
    EXPECT_TRUE(area.publish().empty());
    EXPECT_EQ(test::readFile(csv), "old\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// The outputs are the operator's files: one that exists keeps its mode, a
// new one gets 0666 less the umask, as the staging copy already has them.
TEST(Staging, OutputsGetTheModeOfTheOperatorsFiles) {
    const mode_t oldMask = ::umask(022);
    test::TempDir dir;
    const std::string kept = dir.write("kept.csv", "old\r\n");
    ::chmod(kept.c_str(), 0640);
    const std::string fresh = dir.file("new.csv");
    StagingArea area;
    for (const std::string& target : {kept, fresh}) {
        const std::string copy = area.stage(target, OutputKind::Csv);
        dir.write(fs::path(copy).filename().string(), "line\r\n");
        area.markWritten(target, {"", 0, 0, {}});
    }
    area.publish();
    ::umask(oldMask);
    const auto mode = [](const std::string& path) {
        return fs::status(path).permissions() & fs::perms::all;
    };
    using P = fs::perms;
    EXPECT_EQ(mode(kept), P::owner_read | P::owner_write | P::group_read);
    EXPECT_EQ(mode(fresh), P::owner_read | P::owner_write | P::group_read | P::others_read);
    EXPECT_EQ(test::readFile(fresh), "line\r\n");
}

TEST(Staging, StartsAfreshOnlyOutputFilesOfTheExpectedKind) {
    test::TempDir dir;
    fs::create_directory(dir.file("folder"));
    StagingArea area;
    EXPECT_EQ(test::errorOf([&] { area.stage(dir.file("folder"), OutputKind::Csv); }),
              kErrNotAFile);
    const std::string text = dir.write("book.xlsx", "not a workbook");
    area.stage(text, OutputKind::Workbook);
    EXPECT_EQ(test::errorOf([&] { area.checkReplaceable(text); }), kErrNotOutputFile);
    EXPECT_TRUE(area.exists(text));
    const std::string zip = dir.write("real.xlsx", std::string("PK\x03\x04", 4) + "rest");
    area.stage(zip, OutputKind::Workbook);
    EXPECT_NO_THROW(area.checkReplaceable(zip));
    EXPECT_EQ(test::errorOf([&] { area.stage(dir.file("missing/x.csv"), OutputKind::Csv); }),
              kErrStagingWrite);
}

// A target whose name is at the limit of a name gets a copy whose name
// carries its digest, which takes its place; one whose name is beyond the
// limit is told as a file that cannot be opened.
TEST(Staging, ATargetNamedAtTheLimitIsStagedAndOneBeyondItIsTold) {
    test::TempDir dir;
    StagingArea area;
    for (const auto& [name, kind] :
         {std::pair{std::string(251, 'a') + ".csv", OutputKind::Csv},
          std::pair{std::string(250, 'b') + ".xlsx", OutputKind::Workbook}}) {
        const std::string target = dir.file(name);
        const std::string copy = area.stage(target, kind);
        EXPECT_EQ(fs::path(copy).parent_path(), fs::path(target).parent_path());
        EXPECT_EQ(fs::path(copy).extension(), fs::path(target).extension());
        dir.write(fs::path(copy).filename().string(), "line\r\n");
        area.markWritten(target, {"", 0, 0, {}});
    }
    EXPECT_TRUE(area.publish().empty());
    EXPECT_EQ(test::readFile(dir.file(std::string(251, 'a') + ".csv")), "line\r\n");
    EXPECT_EQ(test::readFile(dir.file(std::string(250, 'b') + ".xlsx")), "line\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);

    const std::string beyond = dir.file(std::string(252, 'a') + ".csv");
    std::string message;
    EXPECT_EQ(test::errorOf([&] { area.stage(beyond, OutputKind::Csv); }, &message),
              kErrTargetUnreadable);
    EXPECT_EQ(message, beyond + " を開けません。(" + std::strerror(ENAMETOOLONG) + ")");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// Both record writers cut a body through one step, which takes a body that
// gave no item for a separator mismatch: the mail stops with that message.
TEST(SplitMailBody, ABodyThatGaveNoItemIsASeparatorMismatch) {
    SortingEngine e;
    e.fmt.strFmt_name = "F";
    e.fmt.strSplit_char = "：";
    e.prepareRun("\t");
    e.bytYahoo = 1;
    e.hooks.yahooParse = [](SortingEngine&, const std::string&, ItemList&) {};
    ScriptedInteraction ui;
    SortPolicy policy;
    RunDialog dialog{ui, policy};
    ItemList items;
    std::vector<FreeField> fields;
    e.beforeMail(false);
    EXPECT_FALSE(
        splitMailBody(e, core::MailDataRow{}, "ご注文は取り消されました。\r\n", items, fields, dialog));
    EXPECT_EQ(e.bytSiwakeErr, 1);
    EXPECT_EQ(e.bytSkip, 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, kSeparatorMismatchText);
    EXPECT_EQ(ui.messages[0].title, "仕訳");
    EXPECT_EQ(ui.messages[0].icon, Icon::Critical);
}

class TableWriter : public ::testing::Test {
  protected:
    TableWriter() {
        db = pdb::Database::create(dir.file("out.db"));
        db.execute(
            "CREATE TABLE T (K TEXT(10) NOT NULL, NAME TEXT(6), QTY INTEGER, NOTE MEMO, "
            "PRIMARY KEY (K))");
        engine.fmt.strFmt_name = "F";
        engine.fmt.outputTarget = OutputTarget::Table;
        engine.fmt.strSplit_char = "：";
        engine.prepareRun("\t");
        engine.bytHasKey = F_GetPrimaryKey(db, "main", "T", engine.strKeys) ? 1 : 0;
        out = db.openTable("T");
    }
    // Writes one body into a new record and saves it.
    void write(const std::string& body) {
        out.addNew();
        engine.beforeMail(false);
        core::MailDataRow mail;
        mail.RECV_DATE = "2026-01-05 10:00:00";
        mail.FROM_NAME = "f";
        mail.TO_NAME = "t";
        mail.SUBJECT = "s";
        mail.BODY = body;
        mail.MESS_ID = "id";
        S_SiwakeMdb(engine, mail, out, body, dialog);
        if (engine.bytSiwakeErr == 0)
            out.update();
        else
            out.cancelUpdate();
    }
    std::vector<std::string> rows() {
        std::vector<std::string> r;
        auto rs = db.openRecordset("SELECT K, NAME, QTY, NOTE FROM T ORDER BY K");
        for (; !rs.eof(); rs.moveNext())
            r.push_back(rs.text("K") + "|" + rs.text("NAME") + "|" + rs.text("QTY") + "|" +
                        rs.text("NOTE"));
        return r;
    }

    test::TempDir dir;
    pdb::Database db;
    pdb::Recordset out;
    SortingEngine engine;
    ScriptedInteraction ui;
    SortPolicy policy;
    RunDialog dialog{ui, policy};
};

TEST_F(TableWriter, StoreRulesAndErrorsByNumber) {
    ASSERT_EQ(engine.bytHasKey, 1);
    ASSERT_EQ(engine.strKeys.size(), 1u);
    EXPECT_EQ(engine.strKeys[0].typeCode, "10");
    engine.fieldRows = {def("番号", "k", "1", 1),    def("名前", "NAME", "1", 2),
                        def("別名", "NAME", "1", 3), def("数量", "QTY", "2", 4),
                        def("備考", "NOTE", "1", 5), def("無い", "NOPE", "1", 6)};

    // The first item that names a column wins; "##" goes from a longer value;
    // a key column matched without case captures its value.
    write("番号：A\r\n名前：太郎\r\n別名：次郎\r\n数量：１，２００個\r\n備考：##至急\r\n");
    EXPECT_EQ(engine.bytSiwakeErr, 0);
    EXPECT_EQ(engine.strKeys[0].value, "A");

    // Too long for the text column: cut to its bytes with a notice; a number
    // too large for the integer column becomes 0; a missing column is
    // reported and the rest is written.
    ui.messages.clear();
    write("番号：B\r\n名前：ながいなまえ\r\n数量：99999999999\r\n無い：x\r\n備考：##\r\n");
    EXPECT_EQ(engine.bytSiwakeErr, 0);
    auto texts = ui.texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "NAMEのフィールドに入りきりません。");
    EXPECT_EQ(texts[1], "QTYのフィールドに入りきりません。0で出力します。");
    EXPECT_EQ(texts[2], "データベースのフィールド名：NOPE が見つかりません。");

    EXPECT_EQ(rows(), (std::vector<std::string>{"A|太郎|1200|至急", "B|ながい|0|##"}));
}

TEST_F(TableWriter, ANumberTooLargeForASingleColumnIsWrittenAsZero) {
    db.execute("CREATE TABLE S (K TEXT(10) NOT NULL, R SINGLE, PRIMARY KEY (K))");
    out = db.openTable("S");
    engine.bytHasKey = F_GetPrimaryKey(db, "main", "S", engine.strKeys) ? 1 : 0;
    engine.fieldRows = {def("番号", "K", "1", 1), def("率", "R", "2", 2)};
    write("番号：A\r\n率：1" + std::string(40, '0') + "\r\n");
    EXPECT_EQ(engine.bytSiwakeErr, 0);
    EXPECT_EQ(ui.texts(),
              std::vector<std::string>{"Rのフィールドに入りきりません。0で出力します。"});
    auto rs = db.openRecordset("SELECT K, R FROM S");
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.text("K"), "A");
    EXPECT_EQ(rs.number("R"), 0);
}

TEST_F(TableWriter, AMinusSignLeadsANumberAsAFullWidthMinusDoes) {
    engine.fieldRows = {def("番号", "K", "1", 1), def("数量", "QTY", "2", 2)};
    write("番号：A\r\n数量：−1,000円\r\n");
    write("番号：B\r\n数量：－1,000円\r\n");
    EXPECT_EQ(rows(), (std::vector<std::string>{"A||-1000|", "B||-1000|"}));
}

// A text item bound for a number column is read narrowed, as a number item
// is: a full-width or typographic minus and full-width digits go through as
// their ASCII forms do.
TEST_F(TableWriter, TextWithAWideMinusGoesIntoANumberColumn) {
    engine.fieldRows = {def("番号", "K", "1", 1), def("数量", "QTY", "1", 2)};
    const struct {
        const char* key;
        const char* value;
    } cases[] = {{"A", "-300"}, {"B", "−300"}, {"C", "－300"}, {"D", "－３００"}, {"E", "　−300 "}};
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        write(std::string("番号：") + c.key + "\r\n数量：" + c.value + "\r\n");
        EXPECT_EQ(engine.bytSiwakeErr, 0) << c.value;
        expected.push_back(std::string(c.key) + "||-300|");
    }
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(rows(), expected);
}

TEST_F(TableWriter, TextIntoANumberColumnStopsTheMail) {
    engine.fieldRows = {def("番号", "K", "1", 1), def("数量", "QTY", "1", 2)};
    write("番号：C\r\n数量：たくさん\r\n");
    EXPECT_EQ(engine.bytSiwakeErr, 1);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().text.rfind("フィールド名：QTY  ", 0), 0u);
    EXPECT_NE(ui.messages.back().text.find("\r\n値：たくさん\r\n"), std::string::npos);
    EXPECT_NE(ui.messages.back().text.find("件名：s\r\n"), std::string::npos);
    EXPECT_TRUE(rows().empty());
}

TEST(FileWriter, GapInTheOrderWritesAnEmptyField) {
    test::TempDir dir;
    SortingEngine e;
    e.fmt.strFmt_name = "F";
    e.fmt.outputTarget = OutputTarget::CsvFile;
    e.fmt.bytCsv_tout = 1;
    e.fmt.strSplit_char = "：";
    e.prepareRun("\t");
    e.fieldRows = {def("一", "A", "1", 1), def("三", "C", "2", 3)};
    CsvFile csv;
    csv.open(dir.file("x.csv"));
    FileSink sink{&csv, nullptr};
    ScriptedInteraction ui;
    SortPolicy policy;
    RunDialog dialog{ui, policy};
    e.beforeMail(false);
    S_SiwakeFile(e, core::MailDataRow{}, "一：x\r\n三：-5円\r\n", sink, dialog);
    csv.close();
    EXPECT_EQ(e.bytSiwakeErr, 0);
    EXPECT_EQ(test::readFile(dir.file("x.csv")), "\"A\",,\"C\"\r\n\"x\",,-5\r\n");
}

// The copy being written is the program's own business: a failure names
// the operator's file.
TEST(FileWriter, AWriteFailureNamesTheOperatorsFile) {
    CsvFile csv;
    csv.open("/dev/full", "受注.csv");
    try {
        for (int k = 0; k < 10000; ++k) csv.append(std::string(100, 'x'));
        csv.close();
        FAIL();
    } catch (const orvx::Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("受注.csv に書き込めません。", 0), 0u) << e.what();
    }
}

}  // namespace
}  // namespace orvx::sorting
