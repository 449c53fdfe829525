// The shop layouts and the free layout end to end: fixture order
// mails sorted by the sorting command into a table of an output database and
// into a CSV file read back by Python's csv module.

#include <filesystem>

#include "core/command_line.h"
#include "e2e/sorting_fixture.h"
#include "support/shop_mails.h"

namespace orvx::test {
namespace {

using sorting::SortPolicy;

// The client's policy, running only the named format.
SortPolicy only(const std::string& format) {
    // Copies the client policy and narrows it to one format by name. This lets a test run two
    // formats over the same mail one after the other.
    SortPolicy p = SortPolicy::client();
    p.namedFormats = true;
    p.formatNames = {format};
    return p;
}

class ShopLayouts : public SortingFixture {
  protected:
    void addFixtureMail(const std::string& name) {
        const FixtureMail m = fixtureMail(name);
        // Every fixture mail gets the same receive time, and the conversion-error test later finds
        // that time in the message text.
        addMail("2026-01-05 10:00:00", m.subject, m.body);
    }
};

// Repeat columns are numbered (ITEM1, SUB1, ...). ORDER_NO is the first column, so other tests can
// swap its type or append a key by editing this text.
const char* kRakutenTable =
    "CREATE TABLE RAKUTEN (ORDER_NO TEXT(40), NAME TEXT(20), KANA TEXT(20), SHIP_NAME TEXT(20), "
    "SHIP_ADDR TEXT(60), NOSHI TEXT(10), ITEM1 TEXT(40), ITEM2 TEXT(40), SUB1 LONG, SUB2 LONG, "
    "TAXKIND1 TEXT(1), TAXKIND2 TEXT(1), SUBTOTAL TEXT(20), SHIPPING LONG, COD LONG, "
    "TOTAL TEXT(20), EMAIL TEXT(60))";

std::vector<FieldDefRow> rakutenFields() {
    // Each row gives the item label, the output column, the type, the multi-line flag and ORD. A
    // column ending in "*" is a repeat column, and type 2 rows land in the LONG columns.
    return {{"受注番号", "ORDER_NO", 1, 0, 1},    {"注文者", "NAME", 1, 0, 2},
            {"注文者サブ", "KANA", 1, 0, 3},      {"送付先名前", "SHIP_NAME", 1, 0, 4},
            {"送付先住所", "SHIP_ADDR", 1, 0, 5}, {"のし", "NOSHI", 1, 0, 6},
            {"商品名", "ITEM*", 1, 0, 7},         {"商品小計", "SUB*", 2, 0, 8},
            {"消費税区分", "TAXKIND*", 1, 0, 9},  {"小計", "SUBTOTAL", 1, 0, 10},
            {"送料", "SHIPPING", 2, 0, 11},       {"代引料", "COD", 2, 0, 12},
            {"合計", "TOTAL", 1, 0, 13},          {"E-mail", "EMAIL", 1, 0, 14}};
}

const char* kRakutenColumns =
    "SELECT ORDER_NO, NAME, KANA, SHIP_NAME, SHIP_ADDR, NOSHI, ITEM1, ITEM2, SUB1, TAXKIND1, "
    "SUBTOTAL, SHIPPING, COD, TOTAL, EMAIL FROM RAKUTEN ORDER BY rowid";

TEST_F(ShopLayouts, RakutenMailGivesOneRecordPerDeliveryBlock) {
    const std::string out = makeOutputDb("rakuten.db", kRakutenTable);
    // Format kind 1 writes to a table. The split value is passed as stored in SPLIT_CHAR.
    addFormat({.name = "楽天", .kind = 1, .dbPath = out, .table = "RAKUTEN", .split = "10"});
    addFields("楽天", rakutenFields());
    addFixtureMail("rakuten_order.eml");

    // One mail with three delivery blocks gives three records. Each record repeats the order's
    // head fields, while SHIPPING 1000 and COD 630 appear whole on every record without multisend.
    const auto r = sort();
    EXPECT_TRUE(r.committed);
    EXPECT_EQ(r.total, 1);
    // The trailing space after the orderer's name is kept as the mail has it.
    const std::string head = "100000-20260105-0000000001|山田 太郎 |ヤマダ タロウ|";
    EXPECT_EQ(
        rowsOf(out, kRakutenColumns),
        (std::vector<std::string>{
            head + "||御祝|お米(新米)5kg||3000|2|4,800(円)|1000|630|6,480(円)|orders@example.jp",
            head + "佐藤 花子 |東京都渋谷区神宮前2-2||緑茶||1000|1|4,800(円)|1000|630|6,480(円)|"
                   "orders@example.jp",
            head + "鈴木 一郎|大阪府大阪市北区梅田3-3||湯のみ||800|2|4,800(円)|1000|630|"
                   "6,480(円)|orders@example.jp",
        }));
    // The single mail is marked as sorted once the command commits.
    EXPECT_EQ(marks(), std::vector<int>{1});
}

TEST_F(ShopLayouts, RakutenFeesAreDividedUnderMultisend) {
    // The switch is taken from the program's own command-line parser, as the program's entries
    // take it.
    multiSend = core::S_CheckCommandLine("-multisend").multiSend;
    const std::string out = makeOutputDb("rakuten.db", kRakutenTable);
    addFormat({.name = "楽天", .kind = 1, .dbPath = out, .table = "RAKUTEN", .split = "10"});
    addFields("楽天", rakutenFields());
    addFixtureMail("rakuten_order.eml");

    ASSERT_TRUE(sort().committed);
    // Under multisend the fees are split over the three records: SHIPPING 1000 becomes 334, 333
    // and 333, with the extra yen on the first record, and COD 630 becomes 210 each. SUBTOTAL and
    // TOTAL are left empty.
    EXPECT_EQ(rowsOf(out,
                     "SELECT NAME, SHIP_NAME, SUBTOTAL, SHIPPING, COD, TOTAL FROM RAKUTEN "
                     "ORDER BY rowid"),
              (std::vector<std::string>{"山田 太郎 |||334|210|", "山田 太郎 |佐藤 花子 ||333|210|",
                                        "山田 太郎 |鈴木 一郎||333|210|"}));
}

TEST_F(ShopLayouts, RakutenBlockWithAnExistingKeyOverwritesThatRecord) {
    const std::string table = std::string(kRakutenTable);
    // substr drops the closing parenthesis, so the PRIMARY KEY clause lands inside the CREATE
    // TABLE statement.
    const std::string out = makeOutputDb(
        "rakuten.db", table.substr(0, table.size() - 1) + ", PRIMARY KEY (ORDER_NO, ITEM1))");
    {
        auto o = platform::db::Database::open(out);
        o.execute(
            "INSERT INTO RAKUTEN (ORDER_NO, ITEM1, NAME, SUB1) VALUES "
            "('100000-20260105-0000000001', '緑茶', '旧', 1), ('other', '緑茶', '別', 2)");
    }
    addFormat({.name = "楽天",
               .kind = 1,
               .dbPath = out,
               .table = "RAKUTEN",
               .overwrite = 1,
               .split = "10"});
    addFields("楽天", rakutenFields());
    addFixtureMail("rakuten_order.eml");

    ASSERT_TRUE(sort().committed);
    // With overwrite 1, the second block's key (ORDER_NO, 緑茶) replaces the old row's NAME and
    // SUB1. The row keyed 'other' is left alone.
    EXPECT_EQ(
        rowsOf(out, "SELECT ORDER_NO, ITEM1, NAME, SUB1 FROM RAKUTEN ORDER BY ORDER_NO, ITEM1"),
        (std::vector<std::string>{"100000-20260105-0000000001|お米(新米)5kg|山田 太郎 |3000",
                                  "100000-20260105-0000000001|湯のみ|山田 太郎 |800",
                                  "100000-20260105-0000000001|緑茶|山田 太郎 |1000",
                                  "other|緑茶|別|2"}));
    EXPECT_EQ(marks(), std::vector<int>{1});
}

TEST_F(ShopLayouts, RakutenDuplicateBlockGoneOnWritesTheNextBlockAndTheMailStillFails) {
    const std::string table = std::string(kRakutenTable);
    const std::string out = makeOutputDb(
        "rakuten.db", table.substr(0, table.size() - 1) + ", PRIMARY KEY (ORDER_NO, ITEM1))");
    {
        auto o = platform::db::Database::open(out);
        o.execute(
            "INSERT INTO RAKUTEN (ORDER_NO, ITEM1, NAME, SUB1) VALUES "
            "('100000-20260105-0000000001', '緑茶', '旧', 1)");
    }
    // With overwrite 0, the second block collides with the existing key and the command asks what
    // to do.
    addFormat({.name = "楽天",
               .kind = 1,
               .dbPath = out,
               .table = "RAKUTEN",
               .overwrite = 0,
               .split = "10"});
    addFields("楽天", rakutenFields());
    addFixtureMail("rakuten_order.eml");

    // Yes to going on after the duplicate second block, then Yes to skipping
    // the failed mail: the first and third blocks stay written.
    ui.answers = {kYes, kYes};
    const auto r = sort();
    EXPECT_TRUE(r.committed);
    // The mail is still marked (1) because skipping marks it, even though it is not counted.
    EXPECT_EQ(r.total, 0);  // the failed mail is not counted
    EXPECT_EQ(
        rowsOf(out, "SELECT ORDER_NO, ITEM1, NAME, SUB1 FROM RAKUTEN ORDER BY ORDER_NO, ITEM1"),
        (std::vector<std::string>{"100000-20260105-0000000001|お米(新米)5kg|山田 太郎 |3000",
                                  "100000-20260105-0000000001|湯のみ|山田 太郎 |800",
                                  "100000-20260105-0000000001|緑茶|旧|1"}));
    EXPECT_EQ(marks(), std::vector<int>{1});
    ASSERT_EQ(ui.messages.size(), 3u);  // the two questions and the result
    EXPECT_TRUE(ui.messages[0].text.ends_with("仕訳を続けますか？"));
    EXPECT_EQ(ui.messages[1].text, "スキップしますか？");

    // No to skipping: the failed mail rolls the command back.
    ui.messages.clear();
    // Resets the mail to unsorted and removes the first run's rows, leaving only the old row, so
    // the second run starts from the same state.
    db.execute("UPDATE MAILDATA SET JRNL_FLG = 0");
    {
        auto o = platform::db::Database::open(out);
        o.execute("DELETE FROM RAKUTEN WHERE NAME <> '旧'");
    }
    ui.answers = {kYes, kNo};
    // Refusing to skip rolls back the main database and the output database alike: only the old
    // row remains and the mail stays unmarked.
    EXPECT_FALSE(sort().committed);
    EXPECT_EQ(rowsOf(out, "SELECT ITEM1 FROM RAKUTEN"), (std::vector<std::string>{"緑茶"}));
    EXPECT_EQ(marks(), std::vector<int>{0});
}

TEST_F(ShopLayouts, RakutenMailWithoutItemsIsReportedAndWritesNothing) {
    const std::string out = makeOutputDb("rakuten.db", kRakutenTable);
    addFormat({.name = "楽天", .kind = 1, .dbPath = out, .table = "RAKUTEN", .split = "10"});
    addFields("楽天", rakutenFields());
    // A mail with no item lines at all makes the command report a separator mismatch.
    addMail("2026-01-05 10:00:00", "お問い合わせ", "こんにちは。\r\n在庫はありますか。\r\n");
    ui.answers = {kNo};  // do not skip the mail

    const auto r = sort();
    EXPECT_FALSE(r.committed);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages[0].text,
              "指定した区切り文字と抽出条件に該当するメールの区切り文字とが異なっています。");
    EXPECT_TRUE(rowsOf(out, "SELECT * FROM RAKUTEN").empty());
    EXPECT_EQ(marks(), std::vector<int>{0});
}

TEST_F(ShopLayouts, RakutenValueAColumnRefusesNamesTheColumnTheValueAndTheMail) {
    std::string table = kRakutenTable;
    // 17 is the length of "ORDER_NO TEXT(40)": 8 for the name, 1 for the space and 8 for the type.
    table.replace(table.find("ORDER_NO TEXT(40)"), 17, "ORDER_NO DATETIME");
    const std::string out = makeOutputDb("rakuten.db", table);
    addFormat({.name = "楽天", .kind = 1, .dbPath = out, .table = "RAKUTEN", .split = "10"});
    addFields("楽天", rakutenFields());
    addFixtureMail("rakuten_order.eml");
    ui.answers = {kNo};  // do not skip the mail

    EXPECT_FALSE(sort().committed);
    ASSERT_FALSE(ui.messages.empty());
    const std::string& text = ui.messages[0].text;
    // Each part of the error text is checked on its own: the column, the rejected value, the
    // receive time and the subject.
    for (const std::string& part :
         {std::string("フィールド名：ORDER_NO  データ型変換エラーです。\r\n"),
          std::string("値：100000-20260105-0000000001\r\n"),
          std::string("日時：2026/01/05 10:00:00"),
          "件名：" + fixtureMail("rakuten_order.eml").subject})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    EXPECT_TRUE(rowsOf(out, "SELECT * FROM RAKUTEN").empty());
    EXPECT_EQ(marks(), std::vector<int>{0});
}

TEST_F(ShopLayouts, RakutenMailInACsvFileIsOneLine) {
    multiSend = core::S_CheckCommandLine("-multisend").multiSend;
    const std::string csv = dir.file("rakuten.csv");
    // CSV_TOUT defaults to 1 in FormatDef, so a title row with the column names comes first.
    addFormat({.name = "楽天CSV", .kind = 2, .csvPath = csv, .split = "10"});
    // ITEM*3 expands into ITEM1 to ITEM3 at ORD 3, 4 and 5, which is why SHIPPING takes ORD 6.
    addFields("楽天CSV", {{"受注番号", "ORDER_NO", 1, 0, 1},
                          {"注文者", "NAME", 1, 0, 2},
                          {"商品名", "ITEM*3", 1, 0, 3},
                          {"送料", "SHIPPING", 2, 0, 6},
                          {"合計", "TOTAL", 1, 0, 7}});
    addFixtureMail("rakuten_order.eml");

    ASSERT_TRUE(sort().committed);
    // ORD is the column position; the numbered columns of a repeat column
    // take the positions after its own. Without delivery-block records the mail is one block: fees
    // whole.
    EXPECT_EQ(csvRows(csv),
              (std::vector<std::string>{"ORDER_NO|NAME|ITEM1|ITEM2|ITEM3|SHIPPING|TOTAL",
                                        "100000-20260105-0000000001|山田 太郎 |お米(新米)5kg|緑茶|"
                                        "湯のみ|1000|6,480(円)"}));
}

std::vector<FieldDefRow> unikartFields() {
    // Under CSV the two repeat columns interleave per number: ITEM1, SUB1, ITEM2, SUB2 fill ORD 5
    // to 8, so BILLED takes 9.
    return {{"ご注文番号", "ORDER_NO", 1, 0, 1},
            {"お名前", "NAME", 1, 0, 2},
            {"送付先お名前", "SHIP_NAME", 1, 0, 3},
            {"送付先ご住所", "SHIP_ADDR", 1, 0, 4},
            {"品名", "ITEM*2", 1, 0, 5},
            {"小計", "SUB*2", 2, 0, 6},
            {"ご請求金額", "BILLED", 2, 0, 9}};
}

TEST_F(ShopLayouts, UniKartMailIntoTableAndCsv) {
    const std::string out = makeOutputDb(
        "unikart.db",
        "CREATE TABLE UNIKART (ORDER_NO TEXT(20), NAME TEXT(20), SHIP_NAME TEXT(20), "
        "SHIP_ADDR TEXT(60), ITEM1 TEXT(20), ITEM2 TEXT(20), SUB1 LONG, SUB2 LONG, BILLED LONG)");
    addFormat({.name = "ユニ", .kind = 1, .dbPath = out, .table = "UNIKART", .split = "11"});
    auto fields = unikartFields();
    for (auto& f : fields)
        if (f.column.ends_with("*2")) f.column.pop_back();
    addFields("ユニ", fields);
    const std::string csv = dir.file("unikart.csv");
    addFormat({.name = "ユニCSV", .kind = 2, .csvPath = csv, .split = "11"});
    addFields("ユニCSV", unikartFields());
    addFixtureMail("unikart_order.eml");

    // The table format takes the mail; the CSV format sorts it in a second
    // command once the mail is unsorted again.
    ASSERT_TRUE(sort(only("ユニ")).committed);
    EXPECT_EQ(rowsOf(out, "SELECT * FROM UNIKART"),
              (std::vector<std::string>{
                  "UK-0001|山田 太郎|佐藤 花子|東京都渋谷区神宮前2-2|緑茶|湯のみ|2000|800|3440"}));
    // The table run marked the mail, so it must be unmarked before the CSV format can take it.
    db.execute("UPDATE MAILDATA SET JRNL_FLG = 0");
    ASSERT_TRUE(sort(only("ユニCSV")).committed);
    EXPECT_EQ(csvRows(csv),
              (std::vector<std::string>{
                  "ORDER_NO|NAME|SHIP_NAME|SHIP_ADDR|ITEM1|SUB1|ITEM2|SUB2|BILLED",
                  "UK-0001|山田 太郎|佐藤 花子|東京都渋谷区神宮前2-2|緑茶|2000|湯のみ|800|3440"}));
}

std::vector<FieldDefRow> yahooFields() {
    // ADDR and OPTS carry multi-line values. Three repeat columns interleave in CSV over ORD 6 to
    // 11, so TOTAL takes 12.
    return {{"ご注文日", "ORDER_DATE", 1, 0, 1},  {"お支払方法", "PAY", 1, 0, 2},
            {"注文者名", "NAME", 1, 0, 3},        {"住所", "ADDR", 1, 1, 4},
            {"送付先名前", "SHIP_NAME", 1, 0, 5}, {"商品名", "ITEM*2", 1, 0, 6},
            {"オプション1", "OPT*2", 1, 0, 7},    {"オプション2", "OPTS*2", 1, 1, 8},
            {"合計", "TOTAL", 2, 0, 12}};
}

TEST_F(ShopLayouts, YahooMailIntoTableAndCsv) {
    const std::string out = makeOutputDb(
        "yahoo.db",
        "CREATE TABLE YAHOO (ORDER_DATE TEXT(20), PAY TEXT(10), NAME TEXT(20), ADDR TEXT(80), "
        "SHIP_NAME TEXT(20), ITEM1 TEXT(20), ITEM2 TEXT(20), OPT1 TEXT(10), OPT2 TEXT(10), "
        "OPTS1 TEXT(20), OPTS2 TEXT(20), TOTAL LONG)");
    addFormat({.name = "ヤフー", .kind = 1, .dbPath = out, .table = "YAHOO", .split = "13"});
    auto fields = yahooFields();
    for (auto& f : fields)
        if (f.column.ends_with("*2")) f.column.pop_back();
    addFields("ヤフー", fields);
    const std::string csv = dir.file("yahoo.csv");
    addFormat({.name = "ヤフーCSV", .kind = 2, .csvPath = csv, .split = "13"});
    addFields("ヤフーCSV", yahooFields());
    addFixtureMail("yahoo_order.eml");

    ASSERT_TRUE(sort(only("ヤフー")).committed);
    // In the table, multi-line values keep their CRLF as written in the mail.
    EXPECT_EQ(rowsOf(out, "SELECT * FROM YAHOO"),
              (std::vector<std::string>{
                  "2026/01/07 09:05:00|代引き|山田 太郎|東京都千代田区千代田1-1\r\nメゾン千代田101|"
                  "|緑茶セット|湯のみ|あり||箱\r\n緑||3300"}));
    db.execute("UPDATE MAILDATA SET JRNL_FLG = 0");
    ASSERT_TRUE(sort(only("ヤフーCSV")).committed);
    // Line breaks inside a value are written as the replacement character (TAB).
    EXPECT_EQ(csvRows(csv),
              (std::vector<std::string>{
                  "ORDER_DATE|PAY|NAME|ADDR|SHIP_NAME|ITEM1|OPT1|OPTS1|ITEM2|OPT2|OPTS2|TOTAL",
                  "2026/01/07 09:05:00|代引き|山田 太郎|東京都千代田区千代田1-1\tメゾン千代田101||"
                  "緑茶セット|あり|箱\t緑|湯のみ|||3300"}));
}

TEST_F(ShopLayouts, YahooNoticeWithoutGoodsTableIsAskedAboutAndWritesNothing) {
    // A cancellation notice has the order's head lines but no goods table.
    const std::string notice =
        "ご注文日 2026年1月8日 10時00分\r\n注文番号 shop-10001\r\n"
        "ご注文はキャンセルされました。\r\n";
    const std::string out = makeOutputDb(
        "yahoo.db", "CREATE TABLE YAHOO (ORDER_DATE TEXT(20), SUBJECT TEXT(40), NOTE TEXT(40))");
    const std::string csv = dir.file("yahoo.csv");
    // Reserved and composite rows give items of their own whatever the body.
    const std::vector<FieldDefRow> fields = {{"ご注文日", "ORDER_DATE", 1, 0, 1},
                                             {"#SUBJECT", "SUBJECT", 1, 0, 2},
                                             {"{注文番号}+{'様'}", "NOTE", 1, 0, 3}};
    addFormat({.name = "ヤフー", .kind = 1, .dbPath = out, .table = "YAHOO", .split = "13"});
    addFields("ヤフー", fields);
    // The CSV format is disabled, yet running it by name still reaches the question about the
    // mail.
    addFormat({.name = "ヤフーCSV", .kind = 2, .csvPath = csv, .split = "13", .enabled = 0});
    addFields("ヤフーCSV", fields);
    addMail("2026-01-08 10:00:00", "ご注文キャンセルのお知らせ", notice);

    for (const char* format : {"ヤフー", "ヤフーCSV"}) {
        SCOPED_TRACE(format);
        ui.messages.clear();
        ui.answers = {kYes};  // skip the mail
        // Answering Yes skips the mail: the command commits with a total of 0 and the mail stays
        // unmarked.
        const auto r = sort(only(format));
        EXPECT_TRUE(r.committed);
        EXPECT_EQ(r.total, 0);
        ASSERT_FALSE(ui.messages.empty());
        EXPECT_EQ(ui.messages[0].text.rfind("区切り文字が判定できないメール", 0), 0u);
        EXPECT_EQ(marks(), std::vector<int>{0});
    }
    EXPECT_TRUE(rowsOf(out, "SELECT * FROM YAHOO").empty());
    // Skipping before any record is written means the CSV file is never created.
    EXPECT_FALSE(std::filesystem::exists(csv));
}

TEST_F(ShopLayouts, FreeLayoutWithSectionsIntoCsv) {
    const std::string csv = dir.file("free.csv");
    addFormat({.name = "自由", .kind = 2, .csvPath = csv, .split = "12"});
    // FIELD rows are inserted directly here so each one can carry its own SECTION.
    auto field = [&](const char* item, const char* column, const char* section, int ord) {
        db.execute(
            "INSERT INTO FIELD (ITEM_NAME, DB_ITEM_NAME, ITEM_TYPE, FMT_NAME, MULTILINE, "
            "SECTION, ORD) VALUES (?1, ?2, 1, '自由', 0, ?3, ?4)",
            {platform::db::Value(item), platform::db::Value(column), platform::db::Value(section),
             platform::db::Value(ord)});
    };
    field("注文番号：", "ORDER_NO", "#NOTHING#", 1);
    // The same label under two sections goes to different columns, and each label is searched
    // after its section heading in the body.
    field("氏名：", "NAME", "■ご注文者", 2);
    field("氏名：", "SHIP_NAME", "■お届け先", 3);
    addMail("2026-01-05 10:00:00", "注文",
            "注文番号：F-1\r\n■ご注文者\r\n氏名：山田 太郎\r\n■お届け先\r\n氏名：佐藤 花子\r\n");

    ASSERT_TRUE(sort().committed);
    EXPECT_EQ(csvRows(csv),
              (std::vector<std::string>{"ORDER_NO|NAME|SHIP_NAME", "F-1|山田 太郎|佐藤 花子"}));
}

}  // namespace
}  // namespace orvx::test
