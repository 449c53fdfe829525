#include "core/pending_outputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/db_helpers.h"
#include "core/digest.h"
#include "core/schema.h"
#include "platform/workbook/workbook.h"
#include "support/doubles.h"
#include "support/settings_home.h"
#include "support/temp_dir.h"

using namespace orvx::core;
using orvx::platform::db::Database;
using orvx::platform::db::Value;

namespace fs = std::filesystem;

namespace {

class PendingOutputs : public ::testing::Test {
  protected:
    PendingOutputs() {
        createDatabaseFile(dbPath);
        db = Database::open(dbPath);
        fs::create_directory(out);
        db.execute(
            "INSERT INTO SIWAKE (FMT_NAME, ENABLED, DB_OR_CSV, CSV_PATH) VALUES ('csv', 1, 2, ?1)",
            {Value(out + "/orders.csv")});
    }

    std::int64_t records() {
        return db.openRecordset("SELECT COUNT(*) AS N FROM MSysPendingOutput").field("N").integer();
    }
    std::vector<std::string> files() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    orvx::test::SettingsHome home;
    orvx::test::TempDir dir;
    std::string dbPath = dir.file("orvx.db");
    std::string out = dir.file("out");
    Database db;
};

}  // namespace

TEST_F(PendingOutputs, TheBookkeepingTableStaysOutOfTheTableListsAndComesWithTheUpgrade) {
    EXPECT_EQ(db.tableNames(),
              (std::vector<std::string>{"ACCOUNT", "MAILDATA", "SIWAKE", "FIELD", "SENDTMPL"}));
    EXPECT_EQ(records(), 0);

    // A database made before the table existed gets it from the upgrade.
    db.execute("DROP TABLE MSysPendingOutput");
    EXPECT_ANY_THROW(records());
    S_Set_NewField(db);
    EXPECT_EQ(records(), 0);

    // One made by an older version gets the columns added since.
    db.execute("DROP TABLE MSysPendingOutput");
    db.execute(
        "CREATE TABLE MSysPendingOutput (STAGED MEMO PRIMARY KEY, TARGET MEMO, KIND BYTE, "
        "DELETE_TARGET BYTE)");
    S_Set_NewField(db);
    EXPECT_NO_THROW(
        db.execute("SELECT ORIGIN, NEW_PART, FOLDER, TITLE_ROW, LOST FROM MSysPendingOutput"));
}

// Every data store has an identity of its own, made with it or by the
// upgrade of one made before, and kept from then on.
TEST_F(PendingOutputs, EveryDataStoreHasAnIdentityOfItsOwn) {
    const std::string id = outputStoreId(db);
    EXPECT_EQ(id.size(), 16u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    S_Set_NewField(db);
    EXPECT_EQ(outputStoreId(db), id);

    const std::string otherPath = dir.file("other.db");
    createDatabaseFile(otherPath);
    Database other = Database::open(otherPath);
    EXPECT_NE(outputStoreId(other), id);
    other.execute("DROP TABLE MSysOutputStore");
    EXPECT_EQ(outputStoreId(other), "");
    S_Set_NewField(other);
    EXPECT_EQ(outputStoreId(other).size(), 16u);
    EXPECT_NE(outputStoreId(other), id);
}

// Of the copies no record names, only those of this data store go (their
// command never committed): another installation's in the same folder, and
// one of an earlier version that named no data store, stay; in either form
// of the name.
TEST_F(PendingOutputs, OpeningCompletesRecordedOutputsAndRemovesUnrecordedCopies) {
    const std::string target = out + "/orders.csv";
    const std::string longName = std::string(236, 'o') + ".csv";
    const std::string longTarget = out + "/" + longName;
    const std::string gone = out + "/gone.csv";
    const std::string ours = "." + outputStoreId(db);
    const std::string digest = contentDigest(longName) + ".csv";
    dir.write("out/gone.csv", "old\r\n");
    const std::string committed = dir.write("out/.~Ab12Cd~orders.csv", "new\r\n");
    const std::string committedLong =
        dir.write("out/.~Ab12Ce#" + outputStoreId(db) + "~" + digest, "new long\r\n");
    const std::string emptied = dir.write("out/.~Zz99Yy~gone.csv", "");
    dir.write("out/.~Qq00Rr" + ours + "~orders.csv", "never committed\r\n");
    dir.write("out/.~Qq00Ru#" + outputStoreId(db) + "~" + digest, "never committed\r\n");
    dir.write("out/.~Qq00Rv#" + outputStoreId(db) + "+" + digest, "a completion's\r\n");
    const std::vector<std::string> notOurs = {
        ".~Qq00Rs.0123456789abcdef~orders.csv", ".~Qq00Rt~orders.csv",
        ".~Qq00Rw#0123456789abcdef~" + digest, ".~Qq00Rw#0123456789abcdef+" + digest,
        ".~Qq00Rw#0123456789abcdef=" + digest};
    for (const auto& name : notOurs) dir.write("out/" + name, "another installation's\r\n");
    dir.write("out/.~notes.txt", "the operator's");
    db.beginTrans();
    recordPendingOutputs(
        db, {{committed, target, OutputKind::Csv, targetStateOf(target), {}, {}},
             {committedLong, longTarget, OutputKind::Csv, targetStateOf(longTarget), {}, {}}});
    // A record of an older version that would have deleted its target.
    db.execute(
        "INSERT INTO MSysPendingOutput (STAGED, TARGET, KIND, DELETE_TARGET) VALUES (?1, ?2, 1, 1)",
        {Value(emptied), Value(gone)});
    db.commitTrans();

    // While a command uses the folder, nothing in it is touched.
    {
        OutputFolderUse inUse(out);
        completePendingOutputs(db);
        EXPECT_EQ(records(), 3);
        EXPECT_EQ(files().size(), 13u);
    }

    // The client's open completes them: the copy becomes the target, a
    // target is never deleted, the uncommitted copies go, the records too.
    orvx::ScriptedInteraction ui;
    ASSERT_TRUE(F_OpenAccess(db, dbPath, ui));
    EXPECT_TRUE(ui.messages.empty()) << ui.texts().front();
    EXPECT_EQ(orvx::test::readFile(target), "new\r\n");
    EXPECT_EQ(orvx::test::readFile(longTarget), "new long\r\n");
    EXPECT_EQ(orvx::test::readFile(gone), "old\r\n");
    std::vector<std::string> expected = notOurs;
    for (const char* name : {".~notes.txt", "gone.csv", "orders.csv"}) expected.push_back(name);
    expected.push_back(longName);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files(), expected);
    EXPECT_EQ(records(), 0);
}

// A command killed while the workbook writer saved a staging copy leaves
// the writer's file beside it (customer rows): the open removes it with the
// copy, in the folders the formats name, and nothing else.
TEST_F(PendingOutputs, OpeningRemovesWhatASaveIntoACopyLeft) {
    db.execute("UPDATE SIWAKE SET DB_OR_CSV = 3, DB_PATH = ?1, CSV_PATH = ''",
               {Value(out + "/orders.xlsx")});
    const std::string copy = ".~Ab12Cd." + outputStoreId(db) + "~orders.xlsx";
    dir.write("out/" + copy, "PK");
    dir.write("out/." + copy + ".RS2r5V", "PK rows");
    // What a completion cut short left of a new version and its save.
    dir.write("out/.~Ab12Ce." + outputStoreId(db) + "+orders.xlsx", "PK");
    dir.write("out/..~Ab12Ce." + outputStoreId(db) + "+orders.xlsx.RS2r5V", "PK");
    // The same of a book whose name is carried by its digest.
    const std::string digest = contentDigest(std::string(230, 'o') + ".xlsx") + ".xlsx";
    dir.write("out/.~Ab12Cf#" + outputStoreId(db) + "~" + digest, "PK");
    dir.write("out/..~Ab12Cf#" + outputStoreId(db) + "~" + digest + ".RS2r5V", "PK rows");
    dir.write("out/..~Ab12Cg#" + outputStoreId(db) + "+" + digest + ".RS2r5V", "PK");
    const std::vector<std::string> kept = {
        ".orders.xlsx.RS2r5V",  // a save into the book itself (another program's)
        "." + copy + ".RS2r5",  // not the writer's form
        "." + copy + ".RS-r5V",
        "..~notes.txt.RS2r5V",                            // not of a staging copy
        "..~Ab12Cd~orders.xlsx.RS2r5V",                   // an earlier version's
        "..~Ab12Cd.0123456789abcdef~orders.xlsx.RS2r5V",  // another installation's
        "..~Ab12Cd#0123456789abcdef~" + digest + ".RS2r5V",
        "..~Ab12Cd#0123456789abcdef+" + digest + ".RS2r5V",
        "orders.xlsx",
    };
    for (const auto& name : kept) dir.write("out/" + name, "x");
    dir.write("elsewhere/." + copy + ".RS2r5V", "not a format's folder");

    {
        OutputFolderUse inUse(out);
        completePendingOutputs(db);
        EXPECT_EQ(files().size(), kept.size() + 7);
    }
    completePendingOutputs(db);
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files(), expected);
    EXPECT_TRUE(fs::exists(dir.file("elsewhere/." + copy + ".RS2r5V")));
}

TEST_F(PendingOutputs, ACopyThatCannotBePutInPlaceStaysRecorded) {
    // The target has become a folder: the rename fails at every open.
    const std::string target = out + "/orders.csv";
    fs::create_directory(target);
    dir.write("out/orders.csv/keep", "x");
    const std::string staged = dir.write("out/.~Ab12Cd~orders.csv", "new\r\n");
    db.beginTrans();
    recordPendingOutputs(db, {{staged, target, OutputKind::Csv, {}, {}, {}}});
    db.commitTrans();
    completePendingOutputs(db);
    EXPECT_EQ(records(), 1);
    EXPECT_EQ(orvx::test::readFile(staged), "new\r\n");

    // A record that names no staging copy beside its target is dropped
    // without touching any file.
    const std::string other = dir.write("elsewhere.csv", "mine\r\n");
    db.beginTrans();
    recordPendingOutputs(db, {{other, out + "/x.csv", OutputKind::Csv, {}, {}, {}}});
    db.commitTrans();
    completePendingOutputs(db);
    EXPECT_EQ(records(), 1);
    EXPECT_EQ(orvx::test::readFile(other), "mine\r\n");
}

// An output that cannot be put in place (a target that became a folder or
// a file no book can be added to, a book without the output's sheet) is
// told at every opening, in the client as in the runner, naming the output,
// its copy and the reason; its record and copy stay. Once the target can
// take it, the next opening puts it in.
TEST_F(PendingOutputs, AnOutputThatCannotBePutInPlaceIsToldAtEveryOpeningAndKept) {
    namespace wb = orvx::platform::workbook;
    auto book = [](const std::string& path, const std::string& sheet,
                   const std::vector<std::string>& rows) {
        wb::Workbook w;
        w.create(path);
        w.setCurrentSheetName(sheet);
        for (std::size_t r = 0; r < rows.size(); ++r)
            w.setCellText(0, static_cast<std::int32_t>(r), rows[r]);
        w.close(true);
    };
    struct Case {
        const char* what;
        std::string name;
        OutputKind kind;
        std::function<void(const std::string&)> spoil, mend;
        std::string reason;
        std::string after;  // CSV: the file; workbook: column A of the sheet, by "|"
    };
    const Case cases[] = {
        {"a folder now", "orders.csv", OutputKind::Csv,
         [](const std::string& t) {
             fs::remove(t);
             fs::create_directories(t + "/inside");
         },
         [](const std::string& t) { fs::remove_all(t); },
         "データを追加できるファイルではありません。", "\"NO\"\r\n\"N\"\r\n"},
        {"no book now", "orders.xlsx", OutputKind::Workbook,
         [&](const std::string&) { dir.write("out/orders.xlsx", "NO,NAME\r\n"); },
         [](const std::string& t) { fs::remove(t); }, "データを追加できるファイルではありません。",
         "NO|N"},
        {"sheet renamed", "orders.xlsx", OutputKind::Workbook,
         [&](const std::string& t) {
             book(t, "受注", {"NO", "A"});
         },
         [&](const std::string& t) {
             book(t, "注文", {"NO", "A"});
         },
         "シート \"注文\" が \"" + out + "/orders.xlsx\" にありません。", "NO|A|N"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = out + "/" + c.name;
        const std::string staged = out + "/.~Ab12Cd~" + c.name;
        NewPart part{"", 4, 0, {}};
        if (c.kind == OutputKind::Csv) {
            dir.write("out/" + c.name, "\"NO\"\r\n");
            dir.write("out/.~Ab12Cd~" + c.name, "\"NO\"\r\n\"N\"\r\n");
            part = {"", 6, 0, {"NO"}};
        } else {
            book(target, "注文", {"NO", "A"});
            book(staged, "注文", {"NO", "A", "N"});
            part = {"注文", 2, 0, {"NO"}};
        }
        const TargetState origin = targetStateOf(target);
        db.beginTrans();
        recordPendingOutputs(db, {{staged, target, c.kind, origin, {part}, targetStateOf(out)}});
        db.commitTrans();
        c.spoil(target);
        const std::string copyBytes = orvx::test::readFile(staged);

        for (int opening = 1; opening <= 2; ++opening) {
            orvx::ScriptedInteraction ui;
            std::size_t told = 0;
            ASSERT_TRUE(F_OpenAccess(db, dbPath, ui, &told));
            EXPECT_EQ(told, 1u) << opening;
            ASSERT_EQ(ui.messages.size(), 1u) << opening;
            const std::string& text = ui.messages.front().text;
            EXPECT_TRUE(text.starts_with("出力ファイル(" + target + ")")) << text;
            EXPECT_NE(text.find("\r\n" + c.reason + "\r\n"), std::string::npos) << text;
            EXPECT_NE(text.find("作業ファイル(" + staged + ")"), std::string::npos) << text;
            EXPECT_EQ(records(), 1);
            EXPECT_EQ(orvx::test::readFile(staged), copyBytes);
        }

        c.mend(target);
        orvx::ScriptedInteraction ui;
        std::size_t told = 0;
        ASSERT_TRUE(F_OpenAccess(db, dbPath, ui, &told));
        EXPECT_EQ(told, 0u) << ui.texts().front();
        EXPECT_EQ(records(), 0);
        EXPECT_FALSE(fs::exists(staged));
        if (c.kind == OutputKind::Csv) {
            EXPECT_EQ(orvx::test::readFile(target), c.after);
        } else {
            wb::Workbook result;
            result.openReadOnly(target);
            result.setCurrentSheet(result.sheetIndex("注文"));
            std::string rows;
            for (std::int32_t r = 0; r <= result.usedRange().lastRow; ++r)
                rows += (r ? "|" : "") + result.cellText(0, r);
            EXPECT_EQ(rows, c.after);
        }
        fs::remove_all(target);
    }
}

// What the completion could not do at all (its records unreadable) is told
// as well, not dropped.
TEST_F(PendingOutputs, ACompletionThatCannotReadItsRecordsSaysSo) {
    db.execute("DROP TABLE MSysPendingOutput");
    db.execute("CREATE TABLE MSysPendingOutput (SOMETHING TEXT)");
    orvx::ScriptedInteraction ui;
    const std::vector<std::string> told = completePendingOutputs(db, &ui);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(
        told.front().starts_with("仕訳したメールのデータの出力を完了できませんでした。\r\n"))
        << told.front();
    EXPECT_EQ(ui.texts(), told);
}

// A copy replaces only the file it was made from. A target that changed
// since gets the command's lines after its own (the title row only when it
// holds none), once, even when an earlier completion stopped after its
// rename.
TEST_F(PendingOutputs, ACopyReplacesOnlyTheFileItWasMadeFrom) {
    const std::string target = out + "/orders.csv";
    const std::string title = "\"NO\"\r\n";
    struct Case {
        const char* what;
        std::string changedTo;  // "" : the target stays as the copy found it
        std::string expected;
    };
    const Case cases[] = {
        {"unchanged", "", title + "\"A\"\r\n\"N\"\r\n"},
        {"client's line added", title + "\"A\"\r\n\"C\"\r\n",
         title + "\"A\"\r\n\"C\"\r\n\"N\"\r\n"},
        {"already added", title + "\"A\"\r\n\"C\"\r\n\"N\"\r\n",
         title + "\"A\"\r\n\"C\"\r\n\"N\"\r\n"},
        {"emptied", std::string(), "\"N\"\r\n"},
    };
    for (const auto& c : cases) {
        dir.write("out/orders.csv", title + "\"A\"\r\n");
        const TargetState origin = targetStateOf(target);
        const std::string before = title + "\"A\"\r\n";
        const std::string staged = dir.write("out/.~Ab12Cd~orders.csv", before + "\"N\"\r\n");
        if (!c.changedTo.empty() || std::string(c.what) == "emptied")
            dir.write("out/orders.csv", c.changedTo);
        // The command's part: its line after the file's, no title row.
        const PendingOutput p{staged,
                              target,
                              OutputKind::Csv,
                              origin,
                              {{"", static_cast<std::int64_t>(before.size()), 0, {}}},
                              {}};
        EXPECT_TRUE(putOutputInPlace(p, false).done()) << c.what;
        EXPECT_EQ(orvx::test::readFile(target), c.expected) << c.what;
        EXPECT_EQ(files(), std::vector<std::string>{"orders.csv"}) << c.what;
    }

    // A workbook: the command's rows below the rows the book holds now.
    namespace wb = orvx::platform::workbook;
    const std::string book = out + "/orders.xlsx";
    auto write = [](const std::string& path, bool create,
                    const std::vector<std::vector<std::string>>& rows) {
        wb::Workbook w;
        if (create) {
            w.create(path);
            w.setCurrentSheetName("注文");
        } else {
            w.openForUpdate(path);
            w.setCurrentSheet(w.sheetIndex("注文"));
        }
        const std::int32_t first = create ? 0 : w.usedRange().lastRow + 1;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            w.setCellText(0, first + static_cast<std::int32_t>(r), rows[r][0]);
            w.setCellNumber(1, first + static_cast<std::int32_t>(r), std::stod(rows[r][1]));
        }
        w.close(true);
    };
    write(book, true, {{"NO", "0"}, {"A", "1"}});
    const TargetState origin = targetStateOf(book);
    const std::string staged = out + "/.~Ab12Cd~orders.xlsx";
    fs::copy_file(book, staged);
    write(staged, false, {{"N", "3"}});
    write(book, false, {{"C", "2"}});
    ASSERT_TRUE(putOutputInPlace(
                    {staged, book, OutputKind::Workbook, origin, {{"注文", 2, 0, {}}}, {}}, false)
                    .done());
    wb::Workbook result;
    result.openReadOnly(book);
    result.setCurrentSheet(result.sheetIndex("注文"));
    std::vector<std::string> rows;
    for (std::int32_t r = 0; r <= result.usedRange().lastRow; ++r)
        rows.push_back(result.cellText(0, r) + "|" + result.cellText(1, r) +
                       (result.cellIsNumber(1, r) ? "#" : ""));
    EXPECT_EQ(rows, (std::vector<std::string>{"NO|0#", "A|1#", "C|2#", "N|3#"}));
    EXPECT_FALSE(fs::exists(staged));
}

TEST(StagingCopyNames, OnlyTheStagingFormMatchesAndNamesItsDataStore) {
    EXPECT_TRUE(isStagingCopyName(".~Ab12Cd~orders.csv"));
    EXPECT_TRUE(isStagingCopyName(".~Ab12Cd~b"));
    EXPECT_TRUE(isStagingCopyName(".~Ab12Cd.0123456789abcdef~orders.csv"));
    for (const char* name :
         {".~Ab12Cd~", ".~Ab1-Cd~x.csv", "x.~Ab12Cd~a", ".~Ab12Cde~x", "a.csv",
          ".~Ab12Cd.0123456789abcdef~", ".~Ab12Cd.0123456789ABCDEF~x", ".~Ab12Cd.0123456789abcde~x",
          ".~Ab12Cd.0123456789abcdef+orders.csv", ".~Ab12Cd.0123456789abcdef=orders.csv"})
        EXPECT_FALSE(isStagingCopyName(name)) << name;
    EXPECT_EQ(storeOfWorkFile(".~Ab12Cd.0123456789abcdef~orders.csv"), "0123456789abcdef");
    EXPECT_EQ(storeOfWorkFile(".~Ab12Cd.0123456789abcdef+orders.csv"), "0123456789abcdef");
    EXPECT_EQ(storeOfWorkFile(".~Ab12Cd.0123456789abcdef=orders.csv"), "0123456789abcdef");
    EXPECT_EQ(storeOfWorkFile(".~Ab12Cd~orders.csv"), "");
    EXPECT_EQ(stagingCopyTemplate("/a/b/book.xlsx", "0123456789abcdef"),
              "/a/b/.~XXXXXX.0123456789abcdef~book.xlsx");
    EXPECT_EQ(stagingCopyTemplate("/a/b/book.xlsx"), "/a/b/.~XXXXXX~book.xlsx");
    EXPECT_EQ(stagingCopyTemplate("book.xlsx"), "./.~XXXXXX~book.xlsx");

    // The form that carries the digest of the target's name.
    const std::string digest = "00112233445566778899aabbccddeeff";
    for (const std::string& name :
         {".~Ab12Cd#0123456789abcdef~" + digest + ".csv", ".~Ab12Cd#0123456789abcdef~" + digest,
          ".~Ab12Cd#~" + digest + ".xlsx"})
        EXPECT_TRUE(isStagingCopyName(name)) << name;
    EXPECT_EQ(storeOfWorkFile(".~Ab12Cd#0123456789abcdef~" + digest + ".csv"), "0123456789abcdef");
    EXPECT_EQ(storeOfWorkFile(".~Ab12Cd#0123456789abcdef+" + digest + ".csv"), "0123456789abcdef");
    EXPECT_EQ(storeOfWorkFile(".~Ab12Cd#0123456789abcdef=" + digest + ".csv"), "0123456789abcdef");
    EXPECT_EQ(storeOfWorkFile(".~Ab12Cd#~" + digest + ".csv"), "");
    for (const std::string& name : {
             ".~Ab12Cd#0123456789abcdef+" + digest + ".csv",  // a completion's
             ".~Ab12Cd#0123456789abcdef~" + digest.substr(1) + ".csv",
             ".~Ab12Cd#0123456789abcdef~" + digest + "x.csv",
             std::string(".~Ab12Cd#0123456789abcdef~0011223344556677889AABBCCDDEEFF.csv"),
             std::string(".~Ab12Cd#0123456789abcdef~orders.csv"),
             ".~Ab12Cd#0123456789abcdeg~" + digest,
             ".~Ab12Cd#0123456789abcdef" + digest,
             ".~Ab12Cd#" + digest + ".csv",
         })
        EXPECT_FALSE(isStagingCopyName(name)) << name;
}

// The name of a work file, with `random` in place of the template's
// XXXXXX, and its `role` ('~' the copy, '+' a new version, '=' its mark).
std::string workFile(const std::string& tmpl, char role) {
    std::string name = fs::path(tmpl).filename().string();
    name.replace(name.find("XXXXXX"), 6, "Ab12Cd");
    const std::size_t at = name.find('~', 2);
    name[at] = role;
    return name;
}

// Every work file fits the limit of a name (NAME_MAX, 255 bytes), and a
// book's also the name the workbook writer saves it through, whatever the
// target's name up to that limit: the target's name is replaced by its
// digest exactly when the name that carries it would not fit.
TEST(StagingCopyNames, AWorkFileNameFitsTheLimitForEveryTargetName) {
    const std::string store = "0123456789abcdef";
    const auto saveName = [](const std::string& name) {
        return fs::path(orvx::platform::workbook::saveTemporaryTemplate("/o/" + name))
            .filename()
            .string();
    };
    for (const OutputKind kind : {OutputKind::Csv, OutputKind::Workbook})
        for (const std::string& id : {store, std::string()})
            for (const std::string& unit : {std::string("a"), std::string("ア")})
                for (std::size_t size = 1; size <= 255; ++size) {
                    const std::string extension = kind == OutputKind::Csv ? ".csv" : ".xlsx";
                    std::string base;
                    while (base.size() + unit.size() + extension.size() <= size) base += unit;
                    base += extension;
                    if (base.size() > 255) continue;
                    SCOPED_TRACE(std::to_string(base.size()) + " bytes " + unit + " " + id);
                    const std::string tmpl = stagingCopyTemplate("/o/" + base, id, kind);
                    const std::string usual =
                        ".~Ab12Cd" + (id.empty() ? "" : "." + id) + "~" + base;
                    const bool fits = usual.size() <= 255 &&
                                      (kind == OutputKind::Csv || saveName(usual).size() <= 255);
                    EXPECT_EQ(
                        workFile(tmpl, '~'),
                        fits ? usual : ".~Ab12Cd#" + id + "~" + contentDigest(base) + extension);
                    for (const char role : {'~', '+', '='}) {
                        const std::string name = workFile(tmpl, role);
                        EXPECT_LE(name.size(), 255u) << name;
                        if (kind == OutputKind::Workbook) {
                            EXPECT_LE(saveName(name).size(), 255u) << name;
                        }
                        EXPECT_EQ(isStagingCopyName(name), role == '~') << name;
                        EXPECT_EQ(storeOfWorkFile(name), id) << name;
                    }
                }
    // Where the forms meet: a name of the data store's copy and the name
    // the workbook writer saves a book's copy through.
    const auto copyName = [&](std::size_t size, OutputKind kind, const std::string& extension) {
        return workFile(
            stagingCopyTemplate(std::string(size - extension.size(), 'a') + extension, store, kind),
            '~');
    };
    EXPECT_EQ(copyName(229, OutputKind::Csv, ".csv").size(), 255u);
    EXPECT_EQ(copyName(230, OutputKind::Csv, ".csv").size(), 62u);
    EXPECT_EQ(copyName(221, OutputKind::Workbook, ".xlsx").size(), 247u);
    EXPECT_EQ(copyName(222, OutputKind::Workbook, ".xlsx").size(), 63u);
    // An extension is kept when it is short, so that the workbook writer
    // still tells an .xls book by its name.
    EXPECT_EQ(copyName(240, OutputKind::Workbook, ".xls").substr(58), ".xls");
    EXPECT_EQ(copyName(240, OutputKind::Csv, "." + std::string(16, 'c')).size(), 58u);
}
