#include "core/pending_outputs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/db_helpers.h"
#include "core/schema.h"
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
}

TEST_F(PendingOutputs, OpeningCompletesRecordedOutputsAndRemovesUnrecordedCopies) {
    const std::string target = out + "/orders.csv";
    const std::string gone = out + "/gone.csv";
    dir.write("out/gone.csv", "old\r\n");
    const std::string committed = dir.write("out/.~Ab12Cd~orders.csv", "new\r\n");
    const std::string emptied = dir.write("out/.~Zz99Yy~gone.csv", "");
    const std::string killed = dir.write("out/.~Qq00Rr~orders.csv", "never committed\r\n");
    dir.write("out/.~notes.txt", "the operator's");
    db.beginTrans();
    recordPendingOutputs(
        db, {{committed, target, OutputKind::Csv, false}, {emptied, gone, OutputKind::Csv, true}});
    db.commitTrans();

    // While a command uses the folder, nothing in it is touched.
    {
        OutputFolderUse inUse(out);
        completePendingOutputs(db);
        EXPECT_EQ(records(), 2);
        EXPECT_EQ(files().size(), 5u);
    }

    // The client's open completes them: the copy becomes the target, the
    // emptied target is deleted, the uncommitted copy goes, the records too.
    orvx::ScriptedInteraction ui;
    ASSERT_TRUE(F_OpenAccess(db, dbPath, ui));
    EXPECT_EQ(orvx::test::readFile(target), "new\r\n");
    EXPECT_EQ(files(), (std::vector<std::string>{".~notes.txt", "orders.csv"}));
    EXPECT_EQ(records(), 0);
}

// A command killed while the workbook writer saved a staging copy leaves
// the writer's file beside it (customer rows): the open removes it with the
// copy, in the folders the formats name, and nothing else.
TEST_F(PendingOutputs, OpeningRemovesWhatASaveIntoACopyLeft) {
    db.execute("UPDATE SIWAKE SET DB_OR_CSV = 3, DB_PATH = ?1, CSV_PATH = ''",
               {Value(out + "/orders.xlsx")});
    dir.write("out/.~Ab12Cd~orders.xlsx", "PK");
    dir.write("out/..~Ab12Cd~orders.xlsx.RS2r5V", "PK rows");
    const std::vector<std::string> kept = {
        ".orders.xlsx.RS2r5V",          // a save into the book itself (another program's)
        "..~Ab12Cd~orders.xlsx.RS2r5",  // not the writer's form
        "..~Ab12Cd~orders.xlsx.RS-r5V",
        "..~notes.txt.RS2r5V",  // not of a staging copy
        "orders.xlsx",
    };
    for (const auto& name : kept) dir.write("out/" + name, "x");
    dir.write("elsewhere/..~Ab12Cd~orders.xlsx.RS2r5V", "not a format's folder");

    {
        OutputFolderUse inUse(out);
        completePendingOutputs(db);
        EXPECT_EQ(files().size(), kept.size() + 2);
    }
    completePendingOutputs(db);
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files(), expected);
    EXPECT_TRUE(fs::exists(dir.file("elsewhere/..~Ab12Cd~orders.xlsx.RS2r5V")));
}

TEST_F(PendingOutputs, ACopyThatCannotBePutInPlaceStaysRecorded) {
    // The target has become a folder: the rename fails at every open.
    const std::string target = out + "/orders.csv";
    fs::create_directory(target);
    dir.write("out/orders.csv/keep", "x");
    const std::string staged = dir.write("out/.~Ab12Cd~orders.csv", "new\r\n");
    db.beginTrans();
    recordPendingOutputs(db, {{staged, target, OutputKind::Csv, false}});
    db.commitTrans();
    completePendingOutputs(db);
    EXPECT_EQ(records(), 1);
    EXPECT_EQ(orvx::test::readFile(staged), "new\r\n");

    // A record that names no staging copy beside its target is dropped
    // without touching any file.
    const std::string other = dir.write("elsewhere.csv", "mine\r\n");
    db.beginTrans();
    recordPendingOutputs(db, {{other, out + "/x.csv", OutputKind::Csv, false}});
    db.commitTrans();
    completePendingOutputs(db);
    EXPECT_EQ(records(), 1);
    EXPECT_EQ(orvx::test::readFile(other), "mine\r\n");
}

TEST(StagingCopyNames, OnlyTheStagingFormMatches) {
    EXPECT_TRUE(isStagingCopyName(".~Ab12Cd~orders.csv"));
    EXPECT_TRUE(isStagingCopyName(".~Ab12Cd~b"));
    for (const char* name : {".~Ab12Cd~", ".~Ab1-Cd~x.csv", "x.~Ab12Cd~a", ".~Ab12Cde~x", "a.csv"})
        EXPECT_FALSE(isStagingCopyName(name)) << name;
    EXPECT_EQ(stagingCopyTemplate("/a/b/book.xlsx"), "/a/b/.~XXXXXX~book.xlsx");
    EXPECT_EQ(stagingCopyTemplate("book.xlsx"), "./.~XXXXXX~book.xlsx");
}
