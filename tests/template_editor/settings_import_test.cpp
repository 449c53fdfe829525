#include "template_editor/settings_import.h"

#include <gtest/gtest.h>

#include <deque>

#include "core/fake_client_host.h"
#include "exchange_fixture.h"
#include "platform/jcode/jcode.h"
#include "support/doubles.h"

namespace orvx::template_editor {
namespace {

using core::FieldRow;
using core::SendTmplRow;
using core::SiwakeRow;
using platform::db::Database;
using test::readFile;
using test::tableText;

const char kFormatQuestion[] =
    "仕訳フォーマット「楽天注文」が既に登録されています。上書きしますか？\r\n"
    "はい：上書き\r\nいいえ：別名で登録\r\nｷｬﾝｾﾙ：ｽｷｯﾌﾟする";

class ImportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db = test::newStore(dir, "orvx.db");
        // A format of the same name as one in the file, with items of its own.
        SiwakeRow format;
        format.FMT_NAME = "楽天注文";
        format.DB_OR_CSV = 3;
        format.CSV_PATH = "/old/path.xlsx";
        test::addRow(db, format);
        for (int ord : {1, 2}) {
            FieldRow item;
            item.ITEM_NAME = "旧項目" + std::to_string(ord);
            item.FMT_NAME = "楽天注文";
            item.ORD = ord;
            test::addRow(db, item);
        }
        SiwakeRow other;
        other.FMT_NAME = "既存";
        test::addRow(db, other);
        before = snapshot();
    }

    // Imports with scripted answers and input box texts (nullopt: cancelled).
    bool import(const std::string& path, std::deque<int> answers = {},
                std::deque<std::optional<std::string>> names = {}) {
        ui.answers = std::move(answers);
        InputBoxFn box = [this, names](const std::string& prompt,
                                       const std::string& title) mutable {
            prompts.push_back(title + ":" + prompt);
            if (names.empty()) return std::optional<std::string>();
            auto n = names.front();
            names.pop_front();
            return n;
        };
        return S_ImportCommand(db, path, host, ui, box);
    }
    bool importFormats(std::deque<int> answers = {},
                       std::deque<std::optional<std::string>> names = {}) {
        return import(test::exchangeFixture("formats.ov4"), std::move(answers), std::move(names));
    }

    struct Snapshot {
        std::vector<std::vector<std::string>> formats, items, templates;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() {
        return {tableText<SiwakeRow>(db, "ORDER BY [FMT_NAME]"),
                tableText<FieldRow>(db, "ORDER BY [FMT_NAME], [ORD]"),
                tableText<SendTmplRow>(db, "ORDER BY [TEMPLATE_ID]")};
    }
    std::vector<std::string> itemNames(const std::string& format) {
        std::vector<std::string> out;
        for (const FieldRow& r :
             core::selectRows<FieldRow>(db, "WHERE [FMT_NAME] = ?1 ORDER BY [ORD]", {format}))
            out.push_back(r.ITEM_NAME);
        return out;
    }
    SiwakeRow format(const std::string& name) {
        auto rows = core::selectRows<SiwakeRow>(db, "WHERE [FMT_NAME] = ?1", {name});
        EXPECT_EQ(rows.size(), 1u) << name;
        return rows.empty() ? SiwakeRow{} : rows[0];
    }
    // The file's text with changes, written as a new file.
    std::string variant(const std::string& name, const std::string& bytes) {
        return dir.write(name, bytes);
    }

    test::TempDir dir;
    Database db;
    ScriptedInteraction ui;
    test::FakeClientHost host{ui};
    std::vector<std::string> prompts;
    Snapshot before;
};

const std::vector<std::string> kImportedItems = {"注文番号", "お届け先", "合計"};

TEST_F(ImportTest, OverwriteReplacesTheFormatAndItsItems) {
    ASSERT_TRUE(importFormats({kYes}));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, kFormatQuestion);
    EXPECT_EQ(ui.messages[0].title, kImportCaption);
    EXPECT_EQ(format("楽天注文").CSV_PATH, "/home/shop/注文,楽天.csv");
    EXPECT_EQ(itemNames("楽天注文"), kImportedItems);
    EXPECT_EQ(format("Yahoo's").DB_PATH, "/data/orders.db");
    EXPECT_EQ(host.backupFlags, (std::vector<bool>{true, false}));
}

TEST_F(ImportTest, AnotherNameIsAskedUntilItIsFreeAndFitsTheKey) {
    ASSERT_TRUE(importFormats({kNo}, {"既存", std::string(21, 'x'), "楽天注文２"}));
    EXPECT_EQ(prompts, std::vector<std::string>(
                           3, "仕訳フォーマット:新しいフォーマット名を入力して下さい。"));
    const auto texts = ui.texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1], "既存 は既に登録されています。");
    EXPECT_EQ(texts[2], "半角20文字（全角10文字）以内で入力して下さい。");
    // The original stays with its items; the imported one and its items
    // carry the new name.
    EXPECT_EQ(format("楽天注文").CSV_PATH, "/old/path.xlsx");
    EXPECT_EQ(itemNames("楽天注文"), (std::vector<std::string>{"旧項目1", "旧項目2"}));
    const SiwakeRow renamed = format("楽天注文２");
    EXPECT_EQ(renamed.CSV_PATH, "/home/shop/注文,楽天.csv");
    EXPECT_EQ(renamed.COND_SUBJECT, "【楽天市場】注文内容ご確認");
    EXPECT_EQ(itemNames("楽天注文２"), kImportedItems);
}

TEST_F(ImportTest, SkippedFormatsLeaveTheirItemsBehind) {
    // Cancel; No then an empty name and the skip question answered Yes; an
    // empty name, No (ask again), a cancelled box and Yes.
    const std::vector<std::pair<std::deque<int>, std::deque<std::optional<std::string>>>> ways = {
        {{kCancel}, {}},
        {{kNo, kYes}, {""}},
        {{kNo, kNo, kYes}, {"", std::nullopt}},
    };
    for (const auto& [answers, names] : ways) {
        ASSERT_TRUE(importFormats(answers, names));
        EXPECT_EQ(format("楽天注文").CSV_PATH, "/old/path.xlsx");
        EXPECT_EQ(itemNames("楽天注文"), (std::vector<std::string>{"旧項目1", "旧項目2"}));
        EXPECT_EQ(format("Yahoo's").TBL_NAME, "受注");
        EXPECT_TRUE(ui.answers.empty());
        for (const auto& m : ui.messages)
            if (m.question && m.text != kFormatQuestion) {
                EXPECT_EQ(m.text, "ｽｷｯﾌﾟしますか？");
            }
        db.execute("DELETE FROM [SIWAKE] WHERE [FMT_NAME] = 'Yahoo''s'");
    }
}

TEST_F(ImportTest, TemplateWithAQuoteInItsIdIsFoundAndOverwritten) {
    SendTmplRow t;
    t.TEMPLATE_ID = "TMPL'02";
    t.SUBJECT = "古い件名";
    test::addRow(db, t);
    ASSERT_TRUE(import(test::exchangeFixture("templates.ov4"), {kYes}));
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages[0].text.rfind("差込ﾃﾝﾌﾟﾚｰﾄ「tmpl'02」が既に登録されています。", 0), 0u);
    const auto rows = core::selectRows<SendTmplRow>(db, "ORDER BY [TEMPLATE_ID]");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].TEMPLATE_ID, "tmpl'02");  // the name column is overwritten too
    EXPECT_EQ(rows[0].SUBJECT, "Re: 'テスト', 確認");

    // Under another name: the template input box.
    ASSERT_TRUE(import(test::exchangeFixture("templates.ov4"), {kNo, kCancel}, {"お礼2"}));
    EXPECT_EQ(
        prompts,
        (std::vector<std::string>{"差込テンプレート:新しいテンプレートIDを入力して下さい。"}));
    EXPECT_EQ(core::selectRows<SendTmplRow>(db, "WHERE [TEMPLATE_ID] = 'お礼2'").size(), 1u);
}

TEST_F(ImportTest, StrayItemsAndColumnListsChangeNothing) {
    // Items before the first format are ignored, and the column lists are
    // not consulted: values go by position.
    const std::string text = jcode::utf8ToCp932(
        "Orvelle4,4.0.6,2026/01/06 10:12:00\r\n"
        "TDEF,SIWAKE,D,ACCOUNT_ID,10\r\n"
        "FD,迷子,X,1,既存,0,,1\r\n"
        "\r\n"
        "FH,新規,1,2,,,0,/tmp/新規.csv,0,0,,,,,件名,,,*,_main,余分な値\r\n"
        "FD,項目,ITEM,1,別名,0,,1\r\n");
    ASSERT_TRUE(import(variant("stray.ov4", text)));
    EXPECT_EQ(itemNames("既存"), std::vector<std::string>{});
    EXPECT_EQ(format("新規").CSV_PATH, "/tmp/新規.csv");
    EXPECT_EQ(format("新規").ACCOUNT_ID, "_main");
    EXPECT_EQ(itemNames("新規"), std::vector<std::string>{"項目"});
}

TEST_F(ImportTest, FilesThatAreNoExchangeFilesChangeNothing) {
    const std::string golden = readFile(test::exchangeFixture("formats.ov4"));
    const std::string body = golden.substr(golden.find("\r\n"));
    const std::string templates = readFile(test::exchangeFixture("templates.ov4"));
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
        Icon icon;
    };
    const Case cases[] = {
        {"fourth field", "Orvelle4,4.0.6,2026/01/06 10:12:00,x" + body, "ファイルが異なります。",
         Icon::Information},
        {"case of a letter", "orvelle4,4.0.6,2026/01/06 10:12:00" + body, "ファイルが異なります。",
         Icon::Information},
        {"other file", "ID,NAME\r\n1,a\r\n", "ファイルが異なります。", Icon::Information},
        {"line ends LF only", "Orvelle4,4.0.6,2026/01/06 10:12:00\nFH,a\n",
         "ファイルが異なります。", Icon::Information},
        // Files in another encoding: not an entry of them is taken.
        {"UTF-8", jcode::cp932ToUtf8(golden), "ファイルが異なります。", Icon::Information},
        {"EUC-JP", jcode::fromUtf8(jcode::cp932ToUtf8(templates), "euc-jp"),
         "ファイルが異なります。", Icon::Information},
        {"invalid code page 932 bytes",
         templates.substr(0, templates.find("\r\nTD,") + 5) + "\xfd" +
             templates.substr(templates.find("\r\nTD,") + 5),
         "ファイルが異なります。", Icon::Information},
        {"empty", "", "ファイルにこれ以上データがありません。", Icon::Critical},
        {"cut short", golden.substr(0, golden.size() - 9),
         "ファイルが途中で終わっています。\r\n最後の行が不完全なため、取り込みを中止しました。",
         Icon::Critical},
    };
    for (const Case& c : cases) {
        ui.messages.clear();
        EXPECT_FALSE(import(variant("bad.ov4", c.bytes))) << c.name;
        ASSERT_EQ(ui.messages.size(), 1u) << c.name;  // nothing asked
        EXPECT_EQ(ui.messages[0].text, c.message) << c.name;
        EXPECT_EQ(ui.messages[0].icon, c.icon) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name;
    }
}

TEST_F(ImportTest, AnErrorInTheLastLineUndoesTheWholeImport) {
    const std::string golden = readFile(test::exchangeFixture("formats.ov4"));
    struct Case {
        const char* name;
        std::string lastLine;
        std::string message;
    };
    const Case cases[] = {
        {"not a number", "FD,余り,X,abc,楽天注文,0,,4",
         "9 行目 4 列目（ITEM_TYPE）：データ型変換エラーです。"},
        {"too long", "FH," + std::string(21, 'n') + ",1,1,,,0,,0,0,,,,,,,,,",
         "9 行目 2 列目（FMT_NAME）：フィールドが小さすぎるため、追加しようとしたデータを格納"
         "できません。"},
        {"no format name", "FH,,1,1,,,0,,0,0,,,,,,,,,", "9 行目のフォーマット名が空です。"},
        {"too few values", "FD,余り,X,1", "9 行目の値が足りません。(7 項目必要です)"},
    };
    for (const Case& c : cases) {
        ui.messages.clear();
        // The existing format is overwritten first, then the last line fails.
        EXPECT_FALSE(
            import(variant("bad.ov4", golden + jcode::utf8ToCp932(c.lastLine) + "\r\n"), {kYes}))
            << c.name;
        ASSERT_EQ(ui.messages.size(), 2u) << c.name;
        EXPECT_EQ(ui.messages[1].text, c.message) << c.name;
        EXPECT_EQ(ui.messages[1].icon, Icon::Critical) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name;
    }
}

TEST_F(ImportTest, RefusedWhileTheCheckOrAJobRunsAndForAMissingFile) {
    host.mailCheck = true;
    EXPECT_FALSE(importFormats());
    host.mailCheck = false;
    host.busy = true;
    EXPECT_FALSE(importFormats());
    host.busy = false;
    EXPECT_FALSE(import(dir.file("nothing.ov4")));
    EXPECT_EQ(ui.texts(),
              (std::vector<std::string>{
                  "新着メールをチェック中です。\r\nチェックが終了してから実行してください。",
                  "処理中です。\r\n処理が終了してから実行してください。",
                  dir.file("nothing.ov4") + " が見つかりません。"}));
    EXPECT_TRUE(host.backupFlags.empty());
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ImportTest, OpenDialogAsksForAnExistingFile) {
    test::FakeFileDialog dialog;
    dialog.paths = {"/d/settings.ov4"};
    EXPECT_EQ(S_ChooseImportPath(dialog, "/home/shop/expdata.ov4"), "/d/settings.ov4");
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(dialog.requests[0].title, "取込");
    EXPECT_TRUE(dialog.requests[0].fileMustExist);
    EXPECT_EQ(dialog.requests[0].initDir, "/home/shop");
    EXPECT_EQ(dialog.requests[0].fileName, "expdata.ov4");
}

}  // namespace
}  // namespace orvx::template_editor
