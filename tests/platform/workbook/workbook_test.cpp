#include "platform/workbook/workbook.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/error_of.h"
#include "support/openpyxl_peer.h"
#include "support/temp_dir.h"

namespace orvx::platform::workbook {
namespace {

using test::openpyxlDump;
using test::errorOf;
using test::readFile;
using test::runPython;
using test::TempDir;

const std::string kFixtures = ORVX_SOURCE_DIR "/tests/platform/workbook/fixtures";
const std::string kCrashes = ORVX_TESTDATA_DIR "/crashes";

// Files in a folder, by name.
std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A book at `path` whose parts are then set by `assignments`, Python lines
// that give parts["name"] new bytes (`main` is the sheet namespace).
void bookWithParts(const TempDir& dir, const std::string& path, const std::string& assignments) {
    {
        Workbook book;
        book.create(path);
        book.setCellText(0, 0, "placeholder");
        book.close();
    }
    runPython(dir, R"PY(
import sys, zipfile
path = sys.argv[1]
parts = {}
with zipfile.ZipFile(path) as z:
    for name in z.namelist():
        parts[name] = z.read(name)
main = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
)PY" + assignments + R"PY(
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    for name, data in parts.items():
        z.writestr(name, data)
)PY",
              {path});
}

TEST(Workbook, NewBookReadsBackInOpenpyxlWithValuesAndTypes) {
    TempDir dir;
    const std::string path = dir.file("out.xlsx");
    Workbook book;
    book.create(path, 2000);
    EXPECT_EQ(book.sheetCount(), 1);
    book.setCurrentSheet(0);
    EXPECT_EQ(book.usedRange().lastColumn, -1);  // nothing written yet
    EXPECT_EQ(book.usedRange().lastRow, -1);
    book.setCurrentSheetName("受注");
    book.setCellText(0, 0, "注文番号");
    book.setCellText(1, 0, "お名前");
    book.setCellText(2, 0, "備考");
    book.setCellNumber(0, 1, 1280);
    book.setCellText(1, 1, "山田 太郎 ①㈱ ｶﾀｶﾅ");
    book.setCellText(2, 1, "1行目\r\n2行目\n");
    book.setCellNumber(0, 2, -0.5);
    book.setCellText(1, 2, " 前後に空白 ");
    book.setCellText(2, 2, "_x000D_ is literal & <tag>");
    book.setCellText(3, 2, "");  // stays empty
    book.setCellNumber(kMaxColumns - 1, 3, 42);
    book.setCellText(1, 1, "山田 太郎 ①㈱ ｶﾀｶﾅ");  // same text twice shares one string
    EXPECT_FALSE(std::filesystem::exists(path));   // nothing written before the close
    book.close();
    EXPECT_FALSE(book.isOpen());

    EXPECT_EQ(openpyxlDump(dir, path),
              "受注!A1\ts\t注文番号\n"
              "受注!B1\ts\tお名前\n"
              "受注!C1\ts\t備考\n"
              "受注!A2\tn\t1280\n"
              "受注!B2\ts\t山田 太郎 ①㈱ ｶﾀｶﾅ\n"
              "受注!C2\ts\t1行目\\r\\n2行目\\n\n"
              "受注!A3\tn\t-0.5\n"
              "受注!B3\ts\t 前後に空白 \n"
              "受注!C3\ts\t_x000D_ is literal & <tag>\n"
              "受注!XFD4\tn\t42\n");

    // Our own reader gives the same texts back.
    book.openReadOnly(path);
    EXPECT_EQ(book.sheetName(0), "受注");
    const UsedRange r = book.usedRange();
    EXPECT_EQ(r.lastColumn, kMaxColumns - 1);
    EXPECT_EQ(r.lastRow, 3);
    EXPECT_EQ(book.cellText(2, 1), "1行目\r\n2行目\n");
    EXPECT_EQ(book.cellText(1, 2), " 前後に空白 ");
    EXPECT_EQ(book.cellText(2, 2), "_x000D_ is literal & <tag>");
    EXPECT_EQ(book.cellText(0, 1), "1280");
    EXPECT_EQ(book.cellText(0, 2), "-0.5");
    EXPECT_EQ(book.cellText(3, 2), "");
    EXPECT_EQ(book.cellText(kMaxColumns - 1, 3), "42");
    EXPECT_EQ(book.cellText(5, 500), "");  // beyond the used range
}

// A new book may start with several sheets, each its own part: named and
// written one after the other, they read back as written.
TEST(Workbook, NewBookOfSeveralSheetsReadsBackInOpenpyxl) {
    TempDir dir;
    const std::string path = dir.file("out.xlsx");
    Workbook book;
    book.create(path, 0, 3);
    ASSERT_EQ(book.sheetCount(), 3);
    EXPECT_EQ(book.sheetName(2), "Sheet3");
    const char* names[] = {"注文", "返品", "Sheet9"};
    for (int i = 0; i < 3; ++i) {
        book.setCurrentSheet(i);
        EXPECT_EQ(book.usedRange().lastRow, -1);
        book.setCurrentSheetName(names[i]);
        book.setCellText(0, i, names[i]);
        book.setCellNumber(1, i, i + 1);
    }
    book.setCurrentSheet(1);
    EXPECT_EQ(test::errorOf([&] { book.setCurrentSheetName("注文"); }), kErrSheetName);
    book.close();

    EXPECT_EQ(openpyxlDump(dir, path),
              "注文!A1\ts\t注文\n"
              "注文!B1\tn\t1\n"
              "返品!A2\ts\t返品\n"
              "返品!B2\tn\t2\n"
              "Sheet9!A3\ts\tSheet9\n"
              "Sheet9!B3\tn\t3\n");
    book.openReadOnly(path);
    EXPECT_EQ(book.sheetIndex("返品"), 1);
    book.setCurrentSheet(2);
    EXPECT_EQ(book.cellText(0, 2), "Sheet9");
}

// A new book named from the start may give its sheets the names other new
// sheets bear by default, in any order; names that clash or that Excel
// refuses open no book.
TEST(Workbook, NewBookTakesItsSheetNamesFromTheStart) {
    TempDir dir;
    const std::string path = dir.file("out.xlsx");
    struct Case {
        std::vector<std::string> names;
        std::string dump;  // "" : refused
    };
    const Case cases[] = {
        {{"Sheet2", "Sheet1"}, "Sheet2!A1\ts\tSheet2\nSheet1!A2\ts\tSheet1\n"},
        {{"Sheet3", "Sheet1", "Sheet2"},
         "Sheet3!A1\ts\tSheet3\nSheet1!A2\ts\tSheet1\nSheet2!A3\ts\tSheet2\n"},
        {{"注文"}, "注文!A1\ts\t注文\n"},
        {{"注文", "sheet1", "SHEET1"}, ""},
        {{"Sheet2", "sheet2"}, ""},
        {{"4/1", "Sheet2"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.front() + " " + std::to_string(c.names.size()));
        std::filesystem::remove(path);
        Workbook book;
        if (c.dump.empty()) {
            EXPECT_EQ(errorOf([&] { book.create(path, 0, c.names); }), kErrSheetName);
            EXPECT_FALSE(book.isOpen());
            continue;
        }
        book.create(path, 0, c.names);
        ASSERT_EQ(book.sheetCount(), static_cast<int>(c.names.size()));
        EXPECT_EQ(book.currentSheet(), 0);
        for (int i = 0; i < book.sheetCount(); ++i) {
            EXPECT_EQ(book.sheetName(i), c.names[static_cast<std::size_t>(i)]);
            book.setCurrentSheet(i);
            book.setCellText(0, i, book.sheetName(i));
        }
        book.close();
        EXPECT_EQ(openpyxlDump(dir, path), c.dump);
    }
}

TEST(Workbook, NumbersReadBackAsTheyShowInFull) {
    TempDir dir;
    const std::string path = dir.file("numbers.xlsx");
    const std::vector<std::pair<double, std::string>> cases = {
        {1000000, "1000000"},
        {123456789012, "123456789012"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-0.0, "0"},
        {0.000125, "0.000125"},
        {1e20, "1e+20"},
        {-2.5e-12, "-2.5e-12"},
    };
    Workbook book;
    book.create(path);
    for (std::size_t i = 0; i < cases.size(); ++i)
        book.setCellNumber(0, static_cast<std::int32_t>(i), cases[i].first);
    book.close();
    book.openReadOnly(path);
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(book.cellText(0, static_cast<std::int32_t>(i)), cases[i].second);
    // openpyxl reads the same values as numbers.
    EXPECT_EQ(runPython(dir, R"PY(
import sys, openpyxl
print([c.value for c in openpyxl.load_workbook(sys.argv[1]).active["A"]])
)PY",
                        {path}),
              "[1000000, 123456789012, 0.30000000000000004, 0, 0.000125, 1e+20, -2.5e-12]\n");
}

// A book made by another program: two sheets, styles, a date format, merged
// cells, a column width and a defined name.
const char* kMakeStyledBook = R"PY(
import datetime, sys, openpyxl
from openpyxl.styles import Font, PatternFill
from openpyxl.workbook.defined_name import DefinedName
book = openpyxl.Workbook()
first = book.active
first.title = "一覧"
first["A1"] = "品名"
first["A1"].font = Font(bold=True)
first["B1"] = "受付日"
first["A2"] = "りんご"
first["B2"] = datetime.datetime(2026, 12, 14)
first["B2"].number_format = "yyyy/mm/dd"
first["C2"] = datetime.datetime(2026, 12, 14, 9, 30, 15)
first["D2"] = True
first.column_dimensions["A"].width = 30
first.merge_cells("E1:F1")
second = book.create_sheet("Orders")
second["A1"] = "code"
second["B1"] = 7
second["B1"].fill = PatternFill("solid", fgColor="FFFF00")
second["A3"] = "last"
book.defined_names.append(DefinedName("Codes", attr_text="Orders!$A$1:$A$3"))
book.save(sys.argv[1])
)PY";

TEST(Workbook, UpdateChangesOneCellAndKeepsEverythingElse) {
    TempDir dir;
    const std::string original = dir.file("original.xlsx");
    const std::string path = dir.file("book.xlsx");
    runPython(dir, kMakeStyledBook, {original});
    std::filesystem::copy_file(original, path);
    ::chmod(path.c_str(), 0640);

    Workbook book;
    book.openForUpdate(path);
    EXPECT_TRUE(book.isWritable());
    ASSERT_EQ(book.sheetCount(), 2);
    book.setCurrentSheet(book.sheetIndex("orders"));  // names match ignoring case
    EXPECT_EQ(book.currentSheet(), 1);
    EXPECT_EQ(book.usedRange().lastRow, 2);
    book.setCellText(1, 1, "新しい値");
    book.close();

    // Every part but the changed sheet is byte for byte the same (this book
    // has no shared-string table, so the text went into the cell); openpyxl
    // reads the styles, names and other cells unchanged.
    const char* compare = R"PY(
import sys, zipfile, openpyxl
a, b = zipfile.ZipFile(sys.argv[1]), zipfile.ZipFile(sys.argv[2])
assert a.namelist() == b.namelist(), (a.namelist(), b.namelist())
for name in a.namelist():
    if a.read(name) != b.read(name):
        print("changed", name)
wb = openpyxl.load_workbook(sys.argv[2])
one, two = wb["一覧"], wb["Orders"]
print(one["A1"].font.b, one["B2"].number_format, one.column_dimensions["A"].width,
      one.merged_cells.ranges[0].coord, two["B1"].fill.fgColor.rgb,
      wb.defined_names["Codes"].attr_text, two["B2"].value, two["A3"].value, two["B1"].value)
)PY";
    EXPECT_EQ(runPython(dir, compare, {original, path}),
              "changed xl/worksheets/sheet2.xml\n"
              "True yyyy/mm/dd 30.0 E1:F1 00FFFF00 Orders!$A$1:$A$3 新しい値 last 7\n");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(filesIn(dir.str()),
              (std::vector<std::string>{"book.xlsx", "original.xlsx", "peer_script.py"}));

    // Dates, times and booleans of that book read as text.
    book.openReadOnly(path);
    EXPECT_EQ(book.cellText(1, 1), "2026/12/14");
    EXPECT_EQ(book.cellText(2, 1), "2026/12/14 09:30:15");
    EXPECT_EQ(book.cellText(3, 1), "TRUE");
    EXPECT_EQ(book.cellText(0, 1), "りんご");
}

TEST(Workbook, AppendBelowUsedRangeThroughTheStringTable) {
    TempDir dir;
    const std::string path = dir.file("numbers.xlsx");
    Workbook book;
    book.create(path);
    book.setCurrentSheetName("data");
    book.setCellText(0, 0, "既存");
    book.setCellNumber(1, 1, 2.25);
    book.close();

    book.openForUpdate(path);
    EXPECT_EQ(book.sheetIndex("DATA"), 0);
    const UsedRange r = book.usedRange();
    EXPECT_EQ(r.lastColumn, 1);
    EXPECT_EQ(r.lastRow, 1);
    book.setCellText(0, r.lastRow + 1, "追加\n行");
    book.setCellText(1, r.lastRow + 1, "既存");
    book.setCellNumber(2, r.lastRow + 1, 3);
    EXPECT_EQ(book.usedRange().lastColumn, 2);
    EXPECT_EQ(book.usedRange().lastRow, 2);
    book.setCellText(3, 3, "消す");
    book.setCellText(3, 3, "");  // an empty text leaves the cell without a value
    EXPECT_EQ(book.usedRange().lastColumn, 2);
    EXPECT_EQ(book.usedRange().lastRow, 2);
    book.close();
    EXPECT_EQ(openpyxlDump(dir, path),
              "data!A1\ts\t既存\n"
              "data!B2\tn\t2.25\n"
              "data!A3\ts\t追加\\n行\n"
              "data!B3\ts\t既存\n"
              "data!C3\tn\t3\n");
    // The repeated text shares the entry of the first one.
    EXPECT_EQ(runPython(dir, R"PY(
import sys, zipfile
sst = zipfile.ZipFile(sys.argv[1]).read("xl/sharedStrings.xml").decode()
print(sst.count("<si>"), sst.count("既存"))
)PY",
                        {path}),
              "3 1\n");  // 既存, 追加 行 and the cleared 消す
}

// Forms that Excel and other programs write: rich-text runs with phonetic
// readings, _xHHHH_ escapes, rows and cells that leave out their position.
TEST(Workbook, ReadsExcelFormsAndWritesAmongImplicitPositions) {
    TempDir dir;
    const std::string path = dir.file("excel.xlsx");
    bookWithParts(dir, path, R"PY(
parts["xl/sharedStrings.xml"] = ('<sst %s count="2" uniqueCount="2">'
    '<si><r><t>山田</t></r><r><rPr><b/></rPr><t xml:space="preserve"> 太郎</t></r>'
    '<rPh sb="0" eb="2"><t>ヤマダ</t></rPh><phoneticPr fontId="1"/></si>'
    '<si><t>1行目_x000D_\n2行目</t></si></sst>' % main).encode()
parts["xl/worksheets/sheet1.xml"] = ('<worksheet %s><dimension ref="A1:C2"/><sheetData>'
    '<row><c t="s"><v>0</v></c><c s="0"><v>12.5</v></c><c t="s"><v>1</v></c></row>'
    '<row><c><v>7</v></c><c t="b"><v>0</v></c></row>'
    '</sheetData></worksheet>' % main).encode()
)PY");
    Workbook book;
    book.openForUpdate(path);
    EXPECT_EQ(book.cellText(0, 0), "山田 太郎");
    EXPECT_EQ(book.cellText(1, 0), "12.5");
    EXPECT_EQ(book.cellText(2, 0), "1行目\r\n2行目");
    EXPECT_EQ(book.cellText(0, 1), "7");
    EXPECT_EQ(book.cellText(1, 1), "FALSE");
    EXPECT_EQ(book.usedRange().lastColumn, 2);
    EXPECT_EQ(book.usedRange().lastRow, 1);
    // Cells written among and after those without a position.
    book.setCellNumber(1, 0, 99);
    book.setCellText(3, 0, "D1");
    book.setCellText(0, 2, "A3");
    book.close();
    EXPECT_EQ(openpyxlDump(dir, path),
              "Sheet1!A1\ts\t山田 太郎\n"
              "Sheet1!B1\tn\t99\n"
              "Sheet1!C1\ts\t1行目_x000D_\\n2行目\n"  // openpyxl leaves the escape as written
              "Sheet1!D1\ts\tD1\n"
              "Sheet1!A2\tn\t7\n"
              "Sheet1!B2\tb\tFalse\n"
              "Sheet1!A3\ts\tA3\n");
}

// Rows written in order past the end are compressed as they come; a write or
// a read that goes back to them, and a value removed, must all still hold.
TEST(Workbook, WritesInAnyOrderAndReadsBackWhatWasWritten) {
    TempDir dir;
    const std::string path = dir.file("order.xlsx");
    Workbook book;
    book.create(path);
    for (int r = 0; r < 3; ++r) {
        book.setCellText(0, r, "行" + std::to_string(r));
        book.setCellNumber(1, r, r + 0.5);
    }
    EXPECT_EQ(book.cellText(0, 1), "行1");  // a row already passed on
    book.setCellText(0, 3, "行3");
    book.setCellText(2, 1, "後から");  // back into an earlier row
    book.setCellText(0, 5, "行5");
    book.setCellText(0, 4, "行4");
    book.setCellNumber(3, 5, 7);
    book.setCellText(3, 5, "");  // the last column again empty
    EXPECT_EQ(book.usedRange().lastColumn, 2);
    EXPECT_EQ(book.usedRange().lastRow, 5);
    EXPECT_EQ(book.cellText(2, 1), "後から");
    EXPECT_EQ(book.cellText(1, 2), "2.5");
    book.close();
    // openpyxl's streaming reader, which trusts a sheet's recorded size,
    // sees every row too.
    EXPECT_EQ(runPython(dir, R"PY(
import sys, openpyxl
for mode in (False, True):
    ws = openpyxl.load_workbook(sys.argv[1], read_only=mode).active
    print([[v for v in row if v is not None] for row in ws.iter_rows(values_only=True)])
)PY",
                        {path}),
              "[['行0', 0.5], ['行1', 1.5, '後から'], ['行2', 2.5], ['行3'], ['行4'], ['行5']]\n"
              "[['行0', 0.5], ['行1', 1.5, '後から'], ['行2', 2.5], ['行3'], ['行4'], ['行5']]\n");
}

// Sheets as other programs write them: a namespace prefix, markup inside
// values, a sheet without rows, a recorded size; new rows go after the last
// one and the size stays true.
TEST(Workbook, UpdatesSheetsOfOtherShapes) {
    TempDir dir;
    const std::string path = dir.file("shapes.xlsx");
    bookWithParts(dir, path, R"PY(
ns = 'xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
parts["xl/worksheets/sheet1.xml"] = ('<?xml version="1.0"?>\n<x:worksheet %s>'
    '<x:dimension ref="A1:C2"/><x:sheetData>'
    '<x:row r="1"><x:c r="A1" t="inlineStr"><x:is><x:t>a &amp; b &lt;c&gt;</x:t></x:is></x:c>'
    '<!-- note --><x:c r="C1" t="str"><x:f>"q"</x:f><x:v><![CDATA[1 < 2]]></x:v></x:c></x:row>'
    '<x:row r="2" spans="1:3"><x:c r="B2" s="0"><x:v>5</x:v></x:c></x:row>'
    '</x:sheetData><x:pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
    '</x:worksheet>' % ns).encode()
)PY");
    Workbook book;
    book.openReadOnly(path);
    EXPECT_EQ(book.cellText(0, 0), "a & b <c>");
    EXPECT_EQ(book.cellText(2, 0), "1 < 2");
    EXPECT_EQ(book.cellText(1, 1), "5");
    book.close();

    book.openForUpdate(path);
    EXPECT_EQ(book.usedRange().lastRow, 1);
    book.setCellNumber(2, 1, 6);         // into an existing row
    book.setCellText(2, 0, "");          // a formula cell emptied
    book.setCellText(0, 2, "新しい行");  // after the last row
    book.setCellText(1, 3, "次の行");
    book.close();
    EXPECT_EQ(runPython(dir, R"PY(
import sys, zipfile, openpyxl
sheet = zipfile.ZipFile(sys.argv[1]).read("xl/worksheets/sheet1.xml").decode()
print(sheet.count("<x:row"), "pageMargins" in sheet, "<x:f>" in sheet)
for mode in (False, True):
    ws = openpyxl.load_workbook(sys.argv[1], read_only=mode).active
    print([[v for v in row if v is not None] for row in ws.iter_rows(values_only=True)])
)PY",
                        {path}),
              "4 True False\n"
              "[['a & b <c>'], [5, 6], ['新しい行'], ['次の行']]\n"
              "[['a & b <c>'], [5, 6], ['新しい行'], ['次の行']]\n");
}

TEST(Workbook, CloseWithoutSavingAndFailedSaveLeaveTheFileAsItWas) {
    TempDir dir;
    const std::string path = dir.file("keep.xlsx");
    {
        Workbook book;
        book.create(path);
        book.setCellText(0, 0, "元の値");
        book.close();
    }
    const std::string before = readFile(path);

    Workbook book;
    book.openForUpdate(path);
    book.setCellText(0, 0, "捨てる値");
    book.close(false);
    EXPECT_EQ(readFile(path), before);

    // A book whose folder vanished cannot be written: the error is raised,
    // the book stays open, and nothing is left behind.
    const std::string gone = dir.file("sub/new.xlsx");
    book.create(gone);
    book.setCellNumber(0, 0, 1);
    EXPECT_EQ(errorOf([&] { book.close(); }), kErrSaveFailed);
    EXPECT_TRUE(book.isOpen());
    book.close(false);
    EXPECT_FALSE(book.isOpen());
    EXPECT_EQ(filesIn(dir.str()), std::vector<std::string>{"keep.xlsx"});

    // A read-only book refuses writes and its close writes nothing.
    book.openReadOnly(path);
    EXPECT_EQ(errorOf([&] { book.setCellText(0, 0, "x"); }), kErrReadOnly);
    book.close();
    EXPECT_EQ(readFile(path), before);
}

// A formula is told as one, with its cached value, until a value replaces
// it.
TEST(Workbook, FormulaReplacedByValueDropsTheCalculationChain) {
    TempDir dir;
    const std::string path = dir.file("calc.xlsx");
    // A book as Excel leaves it: a formula with its cached value and a
    // calculation chain naming that cell.
    runPython(dir, R"PY(
import sys, zipfile, openpyxl
book = openpyxl.Workbook()
book.active["A1"] = 2
book.active["A2"] = "=A1*2"
book.save(sys.argv[1] + ".tmp")
src = zipfile.ZipFile(sys.argv[1] + ".tmp")
out = zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED)
for item in src.infolist():
    data = src.read(item.filename)
    if item.filename == "[Content_Types].xml":
        data = data.replace(b"</Types>", b'<Override PartName="/xl/calcChain.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/></Types>')
    if item.filename == "xl/_rels/workbook.xml.rels":
        data = data.replace(b"</Relationships>", b'<Relationship Id="rId99" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain" Target="calcChain.xml"/></Relationships>')
    if item.filename == "xl/worksheets/sheet1.xml":
        data = data.replace(b"<f>A1*2</f><v></v>", b"<f>A1*2</f><v>4</v>")
    out.writestr(item, data)
out.writestr("xl/calcChain.xml", '<calcChain xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><c r="A2" i="1"/></calcChain>')
out.close()
)PY",
              {path});
    Workbook book;
    book.openForUpdate(path);
    EXPECT_EQ(book.cellText(0, 1), "4");  // the cached value of the formula
    EXPECT_TRUE(book.cellIsFormula(0, 1));
    EXPECT_FALSE(book.cellIsFormula(0, 0));
    book.setCellNumber(0, 1, 5);
    EXPECT_FALSE(book.cellIsFormula(0, 1));
    book.close();
    EXPECT_EQ(runPython(dir, R"PY(
import sys, zipfile, openpyxl
z = zipfile.ZipFile(sys.argv[1])
print("xl/calcChain.xml" in z.namelist(), b"calcChain" in z.read("[Content_Types].xml"),
      b"calcChain" in z.read("xl/_rels/workbook.xml.rels"),
      openpyxl.load_workbook(sys.argv[1]).active["A2"].value)
)PY",
                        {path}),
              "False False False 5\n");
}

TEST(Workbook, ReadsOldBinaryBooks) {
    Workbook book;
    book.openReadOnly(kFixtures + "/orders.xls");
    EXPECT_FALSE(book.isWritable());
    ASSERT_EQ(book.sheetCount(), 2);
    EXPECT_EQ(book.sheetName(0), "注文");
    EXPECT_EQ(book.sheetName(1), "空");
    book.setCurrentSheet(book.sheetIndex("注文"));
    const UsedRange r = book.usedRange();
    EXPECT_EQ(r.lastColumn, 4);
    EXPECT_EQ(r.lastRow, 2);
    EXPECT_EQ(book.cellText(1, 0), "お名前");
    EXPECT_EQ(book.cellText(0, 1), "1001");
    EXPECT_EQ(book.cellText(2, 1), "1280.5");
    EXPECT_EQ(book.cellText(3, 1), "2026/12/14");
    EXPECT_EQ(book.cellText(4, 1), "1行目\n2行目");
    EXPECT_EQ(book.cellText(1, 2), "ｶﾀｶﾅ ①㈱");
    EXPECT_EQ(book.cellText(2, 2), "-3");
    EXPECT_EQ(book.cellText(4, 2), "");
    EXPECT_EQ(book.cellText(200, 60000), "");
    EXPECT_EQ(errorOf([&] { book.setCellText(0, 0, "x"); }), kErrReadOnly);
    book.setCurrentSheet(1);
    EXPECT_TRUE(book.usedRange().empty());
    book.close();
}

// Files that once crashed the reader or made it allocate what the package
// claimed (3.75 GB for a 3 KB file) end in a workbook error naming the file.
TEST(Workbook, DamagedBooksGiveAnErrorNotACrash) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"xls-freexl-segv.xls", kErrNotWorkbook},
        {"xls-freexl-iconv-oob.xls", kErrNotWorkbook},
        {"xlsx-declared-size-4GB.xlsx", kErrNotWorkbook},
    };
    for (const auto& [name, number] : cases) {
        const std::string path = kCrashes + "/" + name;
        Workbook book;
        std::string message;
        EXPECT_EQ(errorOf(
                      [&] {
                          book.openReadOnly(path);
                          for (int s = 0; s < book.sheetCount(); ++s) {
                              book.setCurrentSheet(s);
                              book.cellText(0, 0);
                          }
                      },
                      &message),
                  number)
            << name;
        EXPECT_NE(message.find(path), std::string::npos) << message;
        // An .xls book is refused for update before anything reads it.
        if (name.ends_with(".xls")) {
            EXPECT_EQ(errorOf([&] { book.openForUpdate(path); }), kErrXlsReadOnly) << name;
        }
    }
}

TEST(Workbook, RefusesWhatCannotBeDone) {
    TempDir dir;
    const std::string xls = dir.file("old.xls");
    std::filesystem::copy_file(kFixtures + "/orders.xls", xls);
    const std::string text = dir.write("note.xlsx", "not a workbook");
    const std::string xlsx = dir.file("ok.xlsx");
    {
        Workbook b;
        b.create(xlsx);
        b.close();
    }

    struct Case {
        const char* what;
        std::function<void(Workbook&)> call;
        int number;
        std::string mentions;
    };
    const std::vector<Case> cases = {
        {"missing file", [&](Workbook& b) { b.openReadOnly(dir.file("none.xlsx")); },
         kErrFileNotFound, "none.xlsx"},
        {"not a workbook", [&](Workbook& b) { b.openReadOnly(text); }, kErrNotWorkbook,
         "note.xlsx"},
        {"xls for update", [&](Workbook& b) { b.openForUpdate(xls); }, kErrXlsReadOnly, xls},
        {"new xls", [&](Workbook& b) { b.create(dir.file("new.XLS")); }, kErrXlsReadOnly, ".xlsx"},
        {"unknown sheet",
         [&](Workbook& b) {
             b.openReadOnly(xlsx);
             b.sheetIndex("どこにもない");
         },
         kErrNoSuchSheet, "どこにもない"},
        {"sheet index",
         [&](Workbook& b) {
             b.openReadOnly(xlsx);
             b.setCurrentSheet(1);
         },
         kErrSheetIndex, ""},
        {"column past the sheet",
         [&](Workbook& b) {
             b.openReadOnly(xlsx);
             b.cellText(kMaxColumns, 0);
         },
         kErrCellAddress, ""},
        {"negative row",
         [&](Workbook& b) {
             b.create(xlsx);
             b.setCellNumber(0, -1, 1);
         },
         kErrCellAddress, ""},
        {"sheet name with a slash",
         [&](Workbook& b) {
             b.create(xlsx);
             b.setCurrentSheetName("4/1");
         },
         kErrSheetName, "4/1"},
        {"sheet name of 32 characters",
         [&](Workbook& b) {
             b.create(xlsx);
             b.setCurrentSheetName(std::string(32, 'a'));
         },
         kErrSheetName, ""},
        {"no book", [&](Workbook& b) { b.sheetCount(); }, kErrNotOpen, ""},
        {"second open",
         [&](Workbook& b) {
             b.openReadOnly(xlsx);
             b.openReadOnly(xlsx);
         },
         kErrAlreadyOpen, ""},
    };
    for (const auto& c : cases) {
        Workbook book;
        std::string message;
        EXPECT_EQ(errorOf([&] { c.call(book); }, &message), c.number) << c.what;
        EXPECT_NE(message.find(c.mentions), std::string::npos) << c.what << ": " << message;
    }
    // Nothing of the refused writes reached the disk.
    EXPECT_EQ(filesIn(dir.str()), (std::vector<std::string>{"note.xlsx", "ok.xlsx", "old.xls"}));
}

}  // namespace
}  // namespace orvx::platform::workbook
