#pragma once
// Shared set-up of the merge-sending tests: a private settings home and
// program database, a fake clock, and the three kinds of data source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/database.h"
#include "sending/mark_journal.h"
#include "sending/template_record.h"
#include "support/doubles.h"
#include "support/settings_home.h"
#include "support/temp_dir.h"

namespace orvx::sending::test {

using Table = std::vector<std::vector<std::string>>;

// Why a workbook's mark is held or ended, as the messages say it.
inline const std::string kHeldCopies =
    "送信時と同じ内容の印のない行が複数あり、どの行か決められません。";
inline const std::string kHeldClosest =
    "送信時の内容に最も近い印のない行が複数あり、どの行か決められません。";
inline const std::string kHeldUnrecorded =
    "送信時の行の内容が記録されていないため、どの行か決められません。";
inline const std::string kEndedNoAddress = "この宛先の行がブックにありません。";
inline const std::string kEndedGone = "この宛先の行に、送信時の内容の半分を超えて同じ行がないため";
inline const std::string kEndedTyped = "保留の後、この宛先の行に印が入力されました。";
inline const std::string kEndedMarked = "送信した行の印の列に、送信の後で入力がありました。";

// What applying a journal left, as a case of a table expects it: `held`
// marks held and `ended` ended, `told` in their messages (when given), the
// journal at `journal` there only while a mark is held; `what` names the
// case.
void expectApplied(const AppliedJournal& applied, std::size_t held, std::size_t ended,
                   const std::string& told, const std::string& journal, const std::string& what);

// The digests of a row's cells, its mark cell included, as a mailed row's
// line records the rows of its address (rowDigests).
std::string digestsOf(const std::vector<std::string>& cells);

// A code page 932 CSV file with CR LF line ends, one line per row, written
// exactly as given (fields already quoted where wanted).
std::string writeCsvLines(const orvx::test::TempDir& dir, const std::string& name,
                          const std::vector<std::string>& lines);
// An .xlsx book with one sheet of text cells (row 0 first); an empty text
// leaves its cell empty.
std::string writeXlsx(const orvx::test::TempDir& dir, const std::string& name,
                      const std::string& sheet, const Table& rows);
// A column definition of a new table.
platform::db::FieldDef fieldDef(const char* name, const char* type);
// A SQLite source file with the table ORDERS (ID long key, NAME, MAIL text,
// AMOUNT long, SENT text, DONE yes/no, DAY date) holding `rows` (ID, NAME,
// MAIL, AMOUNT) and the view BIG_ORDERS over it.
std::string writeSourceDb(const orvx::test::TempDir& dir, const std::string& name,
                          const Table& rows);

class SendingTest : public ::testing::Test {
  protected:
    SendingTest();
    // A sending account (ACCOUNT row) with the given servers.
    void addAccount(const std::string& id, const std::string& smtp = "127.0.0.1",
                    const std::string& sender = "shop@example.jp", const std::string& name = "");
    // Stores a template row.
    void addTemplate(const core::SendTmplRow& t);
    // A template of the given source, account "_main" and recipient item.
    static core::SendTmplRow sourceTemplate(const std::string& id, std::int64_t kind,
                                            const std::string& path, const std::string& table,
                                            const std::string& toItem);
    TemplateRecord load(const std::string& id, bool expand = true);
    // Writes a file into the program folder (port files).
    void programFile(const std::string& name, const std::string& text);

    orvx::test::SettingsHome home;
    orvx::test::TempDir dir;
    std::string dbPath;
    platform::db::Database gDB;
    ScriptedInteraction ui;
    FakeClock clock;
};

}  // namespace orvx::sending::test
