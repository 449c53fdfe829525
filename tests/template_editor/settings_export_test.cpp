/*
 * Tests the exchange file format and the settings export: value escaping, line and field
 * splitting, the save dialog, the header line, and whole export and import runs against the
 * committed fixture files. ExportTest gives each test a new data store, a clock fixed at the
 * fixture moment and a scripted interaction whose queued answers stand for the operator's replies.
 * exportTo writes each export to its own numbered file and returns its bytes. Several tests import
 * the fixtures first, then export and compare bytes or rows, so import and export are checked
 * against each other as well as against the files.
 */
#include "template_editor/settings_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <tuple>

#include "core/fake_client_host.h"
#include "exchange_fixture.h"
#include "platform/jcode/jcode.h"
#include "support/doubles.h"
#include "template_editor/exchange_file.h"
#include "template_editor/settings_import.h"

namespace orvx::template_editor {
namespace {

using core::FieldRow;
using core::SendTmplRow;
using core::SiwakeRow;
using platform::db::Database;
using test::readFile;

// Matches the version in the committed files' header, so exports made with it can be compared with
// them byte for byte.
const ProgramVersion kFixtureVersion{4, 0, 6};

TEST(ExchangeValues, EncodingAndDecoding) {
    struct Case {
        std::string stored;
        std::string written;
        std::string readBack;
    };
    // Each case checks both directions: what F_EncodeValue writes, and what S_DecodeValues makes
    // of that written text, which need not equal the stored value.
    const Case cases[] = {
        {"A,B\r\nC", "A<!--OVL_COMMA-->B<!--OVL_CRLF-->C", "A,B\r\nC"},
        // Quotes, TAB and a CR or LF outside a CR LF pair stay as they are.
        {"\"q\" 'x'\tLF\nCR\r", "\"q\" 'x'\tLF\nCR\r", "\"q\" 'x'\tLF\nCR\r"},
        // "," is replaced before CR LF, so a comma between CR and LF keeps both.
        {"a\r,\nb", "a\r<!--OVL_COMMA-->\nb", "a\r,\nb"},
        // A mark standing in a value is written as it is and reads back as
        // what it stands for: the file format has no way to tell them apart.
        {"x<!--OVL_COMMA-->y", "x<!--OVL_COMMA-->y", "x,y"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(F_EncodeValue(c.stored), c.written) << c.stored;
        std::vector<std::string> fields{c.written};
        // S_DecodeValues works in place on a vector of fields, so the written value is wrapped in
        // a vector of one.
        S_DecodeValues(fields);
        EXPECT_EQ(fields[0], c.readBack) << c.stored;
    }
}

TEST(ExchangeValues, LinesEndOnlyAtCrLf) {
    // Only CR LF ends a line: "a\nb" and "c\rd" stay single lines, and in "e\r\r\n" the first CR
    // is kept as data because only the second is followed by LF.
    ExchangeLines l = splitExchangeLines("a\nb\r\nc\rd\r\ne\r\r\n");
    EXPECT_TRUE(l.complete);
    EXPECT_EQ(l.lines, (std::vector<std::string>{"a\nb", "c\rd", "e\r"}));

    // A last line without its CR LF: the file was cut short.
    l = splitExchangeLines("x\r\nhalf a li");
    EXPECT_FALSE(l.complete);
    EXPECT_EQ(l.lines, (std::vector<std::string>{"x"}));
    // A final CR without its LF still leaves the last line unfinished.
    EXPECT_FALSE(splitExchangeLines("x\r\ny\r").complete);

    // Empty fields between and after commas are kept, so "FH,,a," gives four fields.
    EXPECT_EQ(splitExchangeFields("FH,,a,"), (std::vector<std::string>{"FH", "", "a", ""}));
    // Only the fields asked for are kept; the rest of the line is not read.
    EXPECT_EQ(splitExchangeFields("TD,a,b,c,d", 3), (std::vector<std::string>{"TD", "a", "b"}));
    // With a limit, even a line of 2^20 commas yields just the two fields asked for.
    EXPECT_EQ(splitExchangeFields(std::string(1 << 20, ','), 2).size(), 2u);
}

TEST(ExchangeValues, SaveDialogNamesGetTheExchangeExtension) {
    // .ov4 is added unless the name already ends in it, compared without case; another extension
    // such as .txt stays in front of it.
    EXPECT_EQ(F_WithExchangeExtension("/d/list.txt"), "/d/list.txt.ov4");
    EXPECT_EQ(F_WithExchangeExtension("/d/LIST.OV4"), "/d/LIST.OV4");
    EXPECT_EQ(F_WithExchangeExtension("/d/list"), "/d/list.ov4");

    test::FakeFileDialog dialog;
    dialog.paths = {"/d/list.txt"};
    // The dialog opens in the folder of the previous path with its file name filled in, and the
    // chosen path gets the extension added.
    EXPECT_EQ(S_ChooseExportPath(dialog, "/home/shop/Desktop/expdata.ov4"), "/d/list.txt.ov4");
    ASSERT_EQ(dialog.requests.size(), 1u);
    const core::FileDialogRequest& r = dialog.requests[0];
    EXPECT_EQ(r.title, "出力先");
    EXPECT_EQ(r.initDir, "/home/shop/Desktop");
    EXPECT_EQ(r.fileName, "expdata.ov4");
    EXPECT_EQ(r.defaultExt, "ov4");
    EXPECT_EQ(r.filter, "ｴｸｽﾎﾟｰﾄﾌｧｲﾙ (*.ov4) |*.ov4|全て (*.*) |*.*");
    EXPECT_TRUE(r.hideReadOnly);
    EXPECT_FALSE(r.overwritePrompt);
    // Cancelled: nothing.
    EXPECT_EQ(S_ChooseExportPath(dialog, ""), "");
    // With no previous path the dialog starts in the current working directory with an empty file
    // name.
    EXPECT_EQ(dialog.requests[1].initDir, std::filesystem::current_path().string());
    EXPECT_EQ(dialog.requests[1].fileName, "");
}

TEST(ExchangeValues, HeaderNamesTheBuildsVersion) {
    const ProgramVersion v = programVersion();
    EXPECT_EQ(v.major, 4);
    EXPECT_EQ(v.minor, 0);
    // The header is a fixed tag, the version as major.minor.patch and the moment as year/month/day
    // hour:minute:second, joined by commas.
    EXPECT_EQ(S_WriteHeader({4, 0, 6}, test::fixtureMoment()),
              "Orvelle4,4.0.6,2026/01/06 10:12:00");
}

// A data store holding what the committed files hold, brought in by the
// import, and the export's fixed moment.
class ExportTest : public ::testing::Test {
  protected:
    // Each test gets a new store file in its own folder and a clock fixed at the moment the
    // committed files carry, so exported headers match theirs.
    void SetUp() override {
        db = test::newStore(dir, "orvx.db");
        clock.set(test::fixtureMoment());
    }
    void importFixture(Database& into, const std::string& name) {
        test::FakeClientHost host(ui);
        // On failure every text the interaction showed is printed, to show why the import stopped.
        ASSERT_TRUE(S_ImportCommand(into, test::exchangeFixture(name), host, ui, {}))
            << ::testing::PrintToString(ui.texts());
    }
    std::string exportTo(ExportMode mode, bool all = true, const std::string& name = "") {
        ExportRequest r;
        r.mode = mode;
        r.all = all;
        r.name = name;
        // Counting exports gives each one a new file, out1.ov4, out2.ov4 and so on, so no export
        // meets an existing file and its overwrite question.
        r.path = dir.file("out" + std::to_string(++exports) + ".ov4");
        EXPECT_TRUE(S_ExportCommand(db, r, clock, ui, kFixtureVersion))
            << ::testing::PrintToString(ui.texts());
        return readFile(r.path);
    }

    test::TempDir dir;
    Database db;
    FakeClock clock;
    ScriptedInteraction ui;
    int exports = 0;
};

// Checks the import on its own: commas, CR LF, quotes, tabs and apostrophes in the fixture values
// arrive unchanged in the store.
TEST_F(ExportTest, ImportedFixturesHoldTheirValues) {
    importFixture(db, "formats.ov4");
    importFixture(db, "templates.ov4");
    EXPECT_TRUE(ui.messages.empty()) << ::testing::PrintToString(ui.texts());

    const auto formats = core::selectRows<SiwakeRow>(db, "ORDER BY [FMT_NAME]");
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0].FMT_NAME, "Yahoo's");
    EXPECT_EQ(formats[0].COND_SUBJECT, "ご注文,ありがとう");
    EXPECT_EQ(formats[1].CSV_PATH, "/home/shop/注文,楽天.csv");
    EXPECT_EQ(formats[1].KART_ITEM, "商品名：<@商品名@>\r\n数量：\"<@数量@>\"\t個,単価 '<@単価@>'");
    EXPECT_EQ(formats[1].CSV_TOUT, 1);
    const auto items = core::selectRows<FieldRow>(db, "ORDER BY [ORD]");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].SECTION, "[送付先]\r\n住所,氏名");
    EXPECT_EQ(items[1].FMT_NAME, "楽天注文");

    const auto templates = core::selectRows<SendTmplRow>(db, "ORDER BY [TEMPLATE_ID]");
    ASSERT_EQ(templates.size(), 2u);
    EXPECT_EQ(templates[0].TEMPLATE_ID, "tmpl'02");
    EXPECT_EQ(templates[0].END_ROW, 70000);
    EXPECT_EQ(templates[0].SUBJECT, "Re: 'テスト', 確認");
    EXPECT_EQ(templates[1].SUBJECT, "【ショップ】ご注文ありがとうございます①");
    // A lone LF and a lone CR in a value survive the file.
    EXPECT_EQ(templates[1].BODY,
              "<@氏名@> 様\r\n\r\nこの度は\"ご注文\"ありがとうございます。\r\n合計：<@合計|#,##0@>"
              "円\tです。\nLFだけの行\rCRだけ");
}

TEST_F(ExportTest, ExportWritesTheCommittedFilesByteForByte) {
    importFixture(db, "formats.ov4");
    importFixture(db, "templates.ov4");
    // Items stored out of their order are written by ORD.
    db.execute("UPDATE [FIELD] SET [ORD] = [ORD] + 10 WHERE [ORD] = 1");
    db.execute("UPDATE [FIELD] SET [ORD] = 1 WHERE [ORD] = 11");
    // The whole file is compared: header, TDEF column lines, code page 932 bytes and CR LF line
    // ends, so a change to column order or escaping fails here.
    EXPECT_EQ(exportTo(ExportMode::Formats), readFile(test::exchangeFixture("formats.ov4")));
    EXPECT_EQ(exportTo(ExportMode::Templates), readFile(test::exchangeFixture("templates.ov4")));
}

TEST_F(ExportTest, ExportThenImportIntoAnEmptyStoreGivesEqualRows) {
    importFixture(db, "formats.ov4");
    importFixture(db, "templates.ov4");
    // Rows with Null columns: numbers travel as 0, texts as empty.
    db.execute("INSERT INTO [SIWAKE] ([FMT_NAME]) VALUES ('空の形式')");
    db.execute("INSERT INTO [SENDTMPL] ([TEMPLATE_ID]) VALUES ('空')");

    const std::string formats = exportTo(ExportMode::Formats);
    const std::string templates = exportTo(ExportMode::Templates);
    EXPECT_NE(formats.find("\r\nFH,\x8b\xf3\x82\xcc\x8c\x60\x8e\xae,0,0,,,0,,0,0,,,,,,,,,\r\n"),
              std::string::npos);

    // A new store, so every row compared below came through the exported text.
    Database fresh = test::newStore(dir, "fresh.db");
    const std::string file = dir.file("again.ov4");
    for (const std::string* text : {&formats, &templates}) {
        std::filesystem::remove(file);
        dir.write("again.ov4", *text);
        test::FakeClientHost host(ui);
        ASSERT_TRUE(S_ImportCommand(fresh, file, host, ui, {}));
    }
    using test::tableText;
    // Each table is compared whole, every column as text, in the same order on both sides.
    EXPECT_EQ(tableText<SiwakeRow>(fresh, "ORDER BY [FMT_NAME]"),
              tableText<SiwakeRow>(db, "ORDER BY [FMT_NAME]"));
    EXPECT_EQ(tableText<FieldRow>(fresh, "ORDER BY [FMT_NAME], [ORD]"),
              tableText<FieldRow>(db, "ORDER BY [FMT_NAME], [ORD]"));
    EXPECT_EQ(tableText<SendTmplRow>(fresh, "ORDER BY [TEMPLATE_ID]"),
              tableText<SendTmplRow>(db, "ORDER BY [TEMPLATE_ID]"));
}

TEST_F(ExportTest, ExportThenImportIntoTheSameStoreAsksAboutEveryEntryAndAddsNone) {
    // Names and values code page 932 cannot carry as they are.
    const std::string changedNames[] = {"受注〜−‖¢¥—", "お礼😀", "𠮷野家"};
    for (const std::string& name : changedNames) {
        SiwakeRow format;
        format.FMT_NAME = name;
        test::addRow(db, format);
        FieldRow item;
        item.FMT_NAME = name;
        item.ITEM_NAME = "項目";
        item.ORD = 1;
        test::addRow(db, item);
        SendTmplRow t;
        t.TEMPLATE_ID = name;
        t.SUBJECT = "件名";
        test::addRow(db, t);
    }
    SiwakeRow plain;
    plain.FMT_NAME = "普通";
    plain.COND_SUBJECT = "値だけ〜";  // an entry whose value changes is named too
    test::addRow(db, plain);
    SendTmplRow same;
    same.TEMPLATE_ID = "同じ";
    test::addRow(db, same);
    // Tables are captured before any export or import, so the final checks can compare keys and
    // row counts with this state.
    const auto before = [&] {
        return std::tuple(test::tableText<SiwakeRow>(db, "ORDER BY [FMT_NAME]"),
                          test::tableText<FieldRow>(db, "ORDER BY [FMT_NAME], [ORD]"),
                          test::tableText<SendTmplRow>(db, "ORDER BY [TEMPLATE_ID]"));
    }();

    const std::string formats = exportTo(ExportMode::Formats);
    ASSERT_EQ(ui.messages.size(), 1u);
    // The entries follow the explanation on CR LF separated lines, here in ascending byte order of
    // their names. 普通 is listed for its changed value although its name is plain.
    EXPECT_EQ(ui.messages[0].text,
              "次の設定には出力ファイルで表せない文字があるため、近い文字または「?」に置き換えて"
              "出力しました。\r\nお礼😀\r\n受注〜−‖¢¥—\r\n普通\r\n𠮷野家");
    ui.messages.clear();
    const std::string templates = exportTo(ExportMode::Templates);
    ASSERT_EQ(ui.messages.size(), 1u);
    // 同じ has a plain name and no changed value, so it is left out of the templates message.
    EXPECT_EQ(ui.messages[0].text.find("同じ"), std::string::npos);

    const std::string file = dir.file("again.ov4");
    // Four entries per file: the three changed names plus 普通 among formats, or plus 同じ among
    // templates. Each file is imported twice, first cancelling every question, then answering yes
    // to each; both times exactly one question per entry must be asked.
    for (const auto& [text, entries] : {std::pair(&formats, 4u), std::pair(&templates, 4u)}) {
        for (const int answer : {kCancel, kYes}) {
            std::filesystem::remove(file);
            dir.write("again.ov4", *text);
            ui.messages.clear();
            // One queued answer for each expected question.
            ui.answers = std::deque<int>(entries, answer);
            test::FakeClientHost host(ui);
            ASSERT_TRUE(S_ImportCommand(db, file, host, ui, {}));
            EXPECT_EQ(ui.messages.size(), entries) << ::testing::PrintToString(ui.texts());
            for (const auto& m : ui.messages) EXPECT_TRUE(m.question) << m.text;
        }
    }
    // Overwritten entries keep the names the store knows them by; nothing
    // was added and no item was left behind under another name.
    const auto after = std::tuple(test::tableText<SiwakeRow>(db, "ORDER BY [FMT_NAME]"),
                                  test::tableText<FieldRow>(db, "ORDER BY [FMT_NAME], [ORD]"),
                                  test::tableText<SendTmplRow>(db, "ORDER BY [TEMPLATE_ID]"));
    // keys keeps only the first column's text of each row.
    auto keys = [](const auto& rows) {
        std::vector<std::string> k;
        for (const auto& r : rows) k.push_back(r[0]);
        return k;
    };
    EXPECT_EQ(keys(std::get<0>(after)), keys(std::get<0>(before)));
    EXPECT_EQ(std::get<1>(after).size(), std::get<1>(before).size());
    EXPECT_EQ(keys(std::get<2>(after)), keys(std::get<2>(before)));
    for (const auto& item : core::selectRows<FieldRow>(db, ""))
        EXPECT_EQ(core::selectRows<SiwakeRow>(db, "WHERE [FMT_NAME] = ?1", {item.FMT_NAME}).size(),
                  1u)
            << item.FMT_NAME;
}

TEST_F(ExportTest, ImportRefusesAnEmptyNameAndKeepsNoValuePastTheLastColumn) {
    SendTmplRow t;
    t.TEMPLATE_ID = "長い行";
    t.BODY = "本文";
    // dataLine gives the TD line for t; the 20 MiB of commas appended to it (20u << 20 bytes) add
    // empty fields past the table's last column.
    std::string line = dataLine("TD", t);
    line += std::string(20u << 20, ',');  // 20 MB of values past the last column
    const std::string head = "Orvelle4,4.0.6,2026/01/06 10:12:00\r\n";
    // The file is stored in code page 932, the encoding the import reads.
    dir.write("long.ov4", jcode::utf8ToCp932(head + line + "\r\n"));
    test::FakeClientHost host(ui);
    ASSERT_TRUE(S_ImportCommand(db, dir.file("long.ov4"), host, ui, {}))
        << ::testing::PrintToString(ui.texts());
    const auto stored = core::selectRows<SendTmplRow>(db, "");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].BODY, "本文");
    EXPECT_EQ(stored[0].ATTACH_FILE, "");

    t.TEMPLATE_ID.clear();
    dir.write("empty.ov4", jcode::utf8ToCp932(head + dataLine("TD", t) + "\r\n"));
    EXPECT_FALSE(S_ImportCommand(db, dir.file("empty.ov4"), host, ui, {}));
    EXPECT_EQ(ui.texts().back(), "2 行目のテンプレートIDが空です。");
    // The refused file adds nothing; the row from the first import is still the only one.
    EXPECT_EQ(core::selectRows<SendTmplRow>(db, "").size(), 1u);
}

TEST_F(ExportTest, OneChosenEntryOrNone) {
    importFixture(db, "formats.ov4");
    importFixture(db, "templates.ov4");
    // With all false only the named format is written, so the other fixture format must not
    // appear.
    std::string text = exportTo(ExportMode::Formats, false, "楽天注文");
    EXPECT_EQ(text.find("FH,Yahoo's"), std::string::npos);
    EXPECT_NE(text.find("\r\nFH,"), std::string::npos);

    // The name is matched without regard to case: TMPL'02 finds tmpl'02.
    text = exportTo(ExportMode::Templates, false, "TMPL'02");  // as the store compares names
    EXPECT_NE(text.find("\r\nTD,tmpl'02,"), std::string::npos);
    // Searching again from just past the first TD line finds no second one, so exactly one
    // template was written.
    EXPECT_EQ(text.find("\r\nTD,", text.find("\r\nTD,") + 1), std::string::npos);

    // "指定" with nothing to choose: the header and the column lines only.
    text = exportTo(ExportMode::Formats, false, "");
    const ExchangeLines lines = splitExchangeLines(text);
    ASSERT_EQ(lines.lines.size(), 3u);
    // rfind with position 0 is a starts-with test.
    EXPECT_EQ(lines.lines[1].rfind("TDEF,SIWAKE,D,FMT_NAME,10,", 0), 0u);
    EXPECT_EQ(lines.lines[2].rfind("TDEF,FIELD,D,ITEM_NAME,10,", 0), 0u);
}

TEST_F(ExportTest, AnExistingFileIsReplacedOnlyWhenAskedAndComplete) {
    ExportRequest r;
    r.path = dir.write("old.ov4", "old content");

    // Answering no to the overwrite question leaves the file untouched and the export reports
    // failure.
    ui.answers = {kNo};
    EXPECT_FALSE(S_ExportCommand(db, r, clock, ui, kFixtureVersion));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, r.path + " が存在しますが上書きしますか？");
    EXPECT_EQ(ui.messages[0].title, kExportCaption);
    EXPECT_EQ(ui.messages[0].icon, Icon::None);
    EXPECT_EQ(readFile(r.path), "old content");

    // A folder that does not exist.
    ExportRequest missing = r;
    missing.path = dir.file("missing/out.ov4");
    // The missing folder is not created; the export fails with a critical message that starts with
    // the path.
    EXPECT_FALSE(S_ExportCommand(db, missing, clock, ui, kFixtureVersion));
    EXPECT_EQ(ui.messages.back().text.rfind(missing.path + " に書き込めません。", 0), 0u);
    EXPECT_EQ(ui.messages.back().icon, Icon::Critical);

    // A data store error half way: the old file stays whole and nothing is
    // left beside it.
    db.execute("DROP TABLE [FIELD]");
    // With FIELD dropped the export fails inside the store after the overwrite was agreed.
    ui.answers = {kYes};
    EXPECT_FALSE(S_ExportCommand(db, r, clock, ui, kFixtureVersion));
    EXPECT_EQ(ui.messages.back().icon, Icon::Critical);
    EXPECT_EQ(readFile(r.path), "old content");
    // The count also shows that the earlier attempt did not create the missing/ folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2);  // orvx.db and old.ov4

    // Yes replaces the file.
    db = test::newStore(dir, "second.db");
    ui.answers = {kYes};
    EXPECT_TRUE(S_ExportCommand(db, r, clock, ui, kFixtureVersion));
    EXPECT_EQ(readFile(r.path).rfind("Orvelle4,4.0.6,2026/01/06 10:12:00\r\nTDEF,SIWAKE,", 0), 0u);

    // The operator's file keeps the mode it had.
    ::chmod(r.path.c_str(), 0604);
    ui.answers = {kYes};
    EXPECT_TRUE(S_ExportCommand(db, r, clock, ui, kFixtureVersion));
    struct stat st {};
    ASSERT_EQ(::stat(r.path.c_str(), &st), 0);
    // Masking with 07777 drops the file type bits, so only permission, setuid, setgid and sticky
    // bits are compared.
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

}  // namespace
}  // namespace orvx::template_editor
