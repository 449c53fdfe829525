/*
 * Tests the core spreadsheet helpers (sheet listing, opening a book with a message on failure,
 * reading the used range) over platform Workbook objects. makeBook saves a one-sheet .xlsx with a
 * single cell. ScriptedInteraction collects the messages that F_OpenBook shows, so the tests can
 * count and inspect them.
 */
#include "core/spreadsheet.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/doubles.h"

namespace orvx::core {
namespace {

using platform::workbook::Workbook;
using test::TempDir;

const std::string kXls = ORVX_SOURCE_DIR "/tests/platform/workbook/fixtures/orders.xls";

// The only cell sits at column 2, row 4, which S_GetMaxData later reports as the used range.
std::string makeBook(const TempDir& dir, const std::string& name) {
    const std::string path = dir.file(name);
    Workbook book;
    book.create(path);
    book.setCurrentSheetName("売上");
    book.setCellText(2, 4, "x");
    book.close();
    return path;
}

TEST(SpreadsheetHelpers, SheetListGivesNamesInOrderAndNothingForUnreadableFiles) {
    TempDir dir;
    EXPECT_EQ(S_SetSheetList(kXls), (std::vector<std::string>{"注文", "空"}));
    EXPECT_EQ(S_SetSheetList(makeBook(dir, "a.xlsx")), std::vector<std::string>{"売上"});
    EXPECT_TRUE(S_SetSheetList(dir.write("a.txt", "plain text")).empty());
    EXPECT_TRUE(S_SetSheetList(dir.file("missing.xlsx")).empty());
}

// A third argument of 0 asks for update and 1 for reading only. F_OpenBook returns 1 on success
// and 0 on failure, in which case it adds one message.
TEST(SpreadsheetHelpers, OpenBookReportsFailureUnderMsExcel) {
    TempDir dir;
    ScriptedInteraction ui;
    Workbook book;
    const std::string missing = dir.file("missing.xlsx");
    EXPECT_EQ(F_OpenBook(missing, book, 1, ui), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "MS Excel");
    EXPECT_EQ(ui.messages[0].icon, Icon::Information);
    EXPECT_NE(ui.messages[0].text.find(missing), std::string::npos);
    EXPECT_FALSE(book.isOpen());

    // An .xls book opens for reading but not for update.
    EXPECT_EQ(F_OpenBook(kXls, book, 0, ui), 0);
    EXPECT_NE(ui.messages.back().text.find(".xlsx"), std::string::npos);
    EXPECT_EQ(F_OpenBook(kXls, book, 1, ui), 1);
    EXPECT_FALSE(book.isWritable());
    book.close();

    EXPECT_EQ(F_OpenBook(makeBook(dir, "b.xlsx"), book, 0, ui), 1);
    EXPECT_TRUE(book.isWritable());
    EXPECT_EQ(ui.messages.size(), 2u);
}

TEST(SpreadsheetHelpers, MaxDataGivesUsedRangeAndKeepsValuesOnError) {
    TempDir dir;
    Workbook book;
    std::int32_t col = 99, row = 99;
    S_GetMaxData(book, col, row);  // no book open
    EXPECT_EQ(col, 99);
    EXPECT_EQ(row, 99);

    book.openReadOnly(makeBook(dir, "c.xlsx"));
    S_GetMaxData(book, col, row);
    EXPECT_EQ(col, 2);
    EXPECT_EQ(row, 4);
    book.close();

    book.openReadOnly(kXls);
    book.setCurrentSheet(1);
    S_GetMaxData(book, col, row);
    EXPECT_LT(col, 0);
    EXPECT_LT(row, 0);
}

}  // namespace
}  // namespace orvx::core
