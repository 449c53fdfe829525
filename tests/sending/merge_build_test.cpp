// The merge build and the send folder: one prepared mail per record, the
// send-list rows through the sink, the preview limit and the count label,
// duplicate recipients, the side files byte for byte, the folder's lock and
// what emptying it may remove.
#include "sending/merge_build.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fixture.h"
#include "platform/jcode/jcode.h"
#include "platform/workbook/workbook.h"
#include "sending/mark_journal.h"
#include "sending/mark_placement.h"
#include "sending/send_errors.h"
#include "support/openpyxl_peer.h"

namespace orvx::sending {
namespace {

namespace fs = std::filesystem;
namespace db = platform::db;

struct ListSink : SendListSink {
    std::vector<std::tuple<std::int64_t, std::string, std::string>> rows;
    void addRow(std::int64_t row, const std::string& to, const std::string& subject) override {
        rows.emplace_back(row, to, subject);
    }
};

class MergeBuild : public test::SendingTest {
  protected:
    MergeBuild() { box = dir.file("sendbox"); }

    BuildResult build(const core::SendTmplRow& row, std::int64_t preview = 100) {
        addTemplate(row);
        settings.sendBox = box;
        settings.sendPreview = preview;
        BuildContext ctx{ui, clock, policy, settings, ids, &sink};
        return buildTemplate(gDB, row.TEMPLATE_ID, record, ctx);
    }
    std::string file(const std::string& name) const {
        return orvx::test::readFile(box + "/" + name);
    }
    // "srdef.ovd" with the digest of the sheet's cells, which no test
    // spells out, as "S#".
    std::string definitions() const {
        std::string def = file(std::string(kSrDef));
        for (std::size_t at = def.find(";S"); at != std::string::npos; at = def.find(";S", at + 3))
            def.replace(at + 2, def.find_first_of("\t\r", at) - at - 2, "#");
        return def;
    }
    std::vector<std::string> mailFiles() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(box))
            if (e.path().extension() == ".ovb") out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string box;
    SendPolicy policy = SendPolicy::client();
    BuildSettings settings;
    MessageIdMaker ids;
    ListSink sink;
    TemplateRecord record;
};

TEST_F(MergeBuild, PreviewLimitListsTheFirstRowsAndBuildsEveryMail) {
    std::vector<std::string> lines = {"mail,name"};
    for (int i = 1; i <= 250; ++i)
        lines.push_back("c" + std::to_string(i) + "@example.jp,客" + std::to_string(i));
    const std::string csv = test::writeCsvLines(dir, "list.csv", lines);
    auto t = sourceTemplate("t", kSourceCsv, csv, "", "1");
    t.SUBJECT = "<@name@>様";
    struct Case {
        std::int64_t preview;
        std::size_t listed;
    } cases[] = {{100, 100}, {0, 250}, {-1, 0}};
    for (const auto& c : cases) {
        sink.rows.clear();
        gDB.execute("DELETE FROM [SENDTMPL]");
        const BuildResult r = build(t, c.preview);
        EXPECT_TRUE(r.found);
        EXPECT_EQ(r.total, 250);
        EXPECT_EQ(r.built, 250);
        EXPECT_EQ(mailFiles().size(), 250u);
        ASSERT_EQ(sink.rows.size(), c.listed) << c.preview;
        if (c.listed) {
            EXPECT_EQ(sink.rows.front(),
                      std::make_tuple(std::int64_t{1}, std::string("c1@example.jp"),
                                      std::string("客1様")));
            EXPECT_EQ(std::get<0>(sink.rows.back()), static_cast<std::int64_t>(c.listed));
        }
    }
    EXPECT_EQ(countLabel(250), "送信対象    250件");
    EXPECT_EQ(countLabel(0), "送信対象      0件");
    EXPECT_EQ(countLabel(1234567), "送信対象1,234,567件");
}

// The template mails the rows whose column B holds 未 and writes its mark
// there.
void markUnsentInB(core::SendTmplRow& t) {
    t.SENT_FLD = "B";
    t.SENT_TYPE = 1;
    t.EXTR_ITEM = "2";
    t.EXTR_OPE = "=";
    t.EXTR_DATA = "未";
    t.EXTR_TYPE = 1;
}

// A mailed row's line holds its cells with the mark column left empty, what
// its mark cell held, its identifying cells (the order number: no value
// twice, none empty; not a column numbering the rows, not the address) and
// whether its address is on that row only; each address of several rows has
// one line with all of its rows and their mark cells, counted over every row
// the build reads, those the conditions leave out too; the header row has a
// line of its own.
TEST_F(MergeBuild, AMailedRowIsRecordedWithWhatTheSheetHeldBesideIt) {
    const test::Table rows = {{"mail", "sent", "No.", "order", "name"},
                              {"a@example.jp", "未", "1", "O-1", "青木"},
                              {"b@example.jp", "済", "2", "O-2", "馬場"},
                              {"B@example.jp", "未", "3", "O-3", "馬場"},
                              {"c@example.jp", "未", "4", "O-4", ""}};
    auto t = sourceTemplate("t", kSourceSheet, test::writeXlsx(dir, "s.xlsx", "S", rows), "S", "A");
    markUnsentInB(t);
    EXPECT_EQ(build(t).built, 3);
    // Beside the numbered columns: No. numbers the rows, no column is alike
    // on every row mailed, and b@example.jp's two rows share the name.
    EXPECT_EQ(definitions(),
              "titles\tmail\tsent\tNo.\torder\tname"
              "\r\nsr_1.ovb\t2\ta@example.jp\tv5\t1\t未\t3\t\t5\ta@example.jp\t\t1\tO-1\t青木"
              "\r\nsr_2.ovb\t4\tB@example.jp\tv5\t0\t未\t3\t\t5\tB@example.jp\t\t3\tO-3\t馬場"
              "\r\nsr_3.ovb\t5\tc@example.jp\tv5\t1\t未\t3\t\t5\tc@example.jp\t\t4\tO-4\t"
              "\r\nrows\t" +
                  digestText(addressDigest("b@example.jp")) + "\t3:" + test::digestsOf(rows[2]) +
                  "\t4:" + test::digestsOf(rows[3]) +
                  "\r\nnumbers\t3\tO-\t4\t0\t0\tsheet:R2;A;C4;O3;T;Y2024;L4;S#\r\n");
    EXPECT_FALSE(fs::exists(box + "/" + std::string(kSrDefPending)));
}

// Which columns of twenty orders tell the rows apart, and which of those
// hold numbers after one same text: a column numbering the rows (formulas
// whose values are the row's place plus one constant, or 1, 2, 3, ... from
// the first row) does not, order numbers 1001, 1002, ... in row order do,
// and so does a column five rows in twenty leave empty (a phone order
// without a number); one more empty, or a value twice, and it does not.
// Other formulas (amounts =1200*1) are values, not row numbers. Every
// column is read by a book as an office program saves it (formulas with
// their values).
TEST_F(MergeBuild, WhichColumnsTellTheRowsApartAndWhichHoldNumbers) {
    const std::string book = dir.file("orders.xlsx");
    orvx::test::runPython(dir, R"PY(
import re, sys, zipfile, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "S"
ws.append(["mail", "sent", "No.", "seq", "row1000", "order", "shop", "market", "phone",
           "phone6", "code", "status", "twice", "amount"])
for n in range(1, 21):
    ws.append(["q%02d@example.jp" % n, None, "=ROW()-1", n, "=ROW()+1000", 1000 + n,
               "ORD%04d" % (n * 3), "123456-20261214-%07d" % n,
               None if n % 4 == 0 else "P-%d" % n, None if n % 4 == 0 or n == 1 else "Q%d" % n,
               "A-%d" % n if n % 2 else "B%d" % n, "受付", "X" if n < 3 else "Y%d" % n,
               "=%d*1" % (1200 if n % 2 else 800)])
wb.save(sys.argv[1])
# The values an office program keeps with each formula.
z = zipfile.ZipFile(sys.argv[1])
parts = [(i, z.read(i)) for i in z.infolist()]
z.close()
def value(m):
    row, f = int(m.group(2)), m.group(4)
    a, b = f.split("*") if "*" in f else (0, 0)
    v = row - 1 if f == "ROW()-1" else row + 1000 if f == "ROW()+1000" else int(a) * int(b)
    return '<c r="%s%s"%s><f>%s</f><v>%d</v></c>' % (m.group(1), m.group(2), m.group(3),
                                                    m.group(4), v)
cell = re.compile(r'<c r="([A-Z]+)([0-9]+)"([^>]*)><f>([^<]*)</f><v\s*/?>(?:</v>)?</c>')
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as out:
    for i, d in parts:
        if i.filename.startswith("xl/worksheets/"):
            d = cell.sub(value, d.decode("utf-8")).encode("utf-8")
        out.writestr(i, d)
)PY",
                          {book});
    auto t = sourceTemplate("t", kSourceSheet, book, "S", "A");
    t.SENT_FLD = "B";
    t.SENT_TYPE = 1;
    EXPECT_EQ(build(t).built, 20);
    const std::string def = definitions();
    // The first row's line: its identifying columns, no key cells.
    const std::size_t line = def.find("\r\nsr_1.ovb\t2\tq01@example.jp\tv5\t1\t\t");
    ASSERT_NE(line, std::string::npos) << def;
    EXPECT_EQ(def.substr(line, def.find("\t", line + 35) - line),
              "\r\nsr_1.ovb\t2\tq01@example.jp\tv5\t1\t\t5,6,7,8,10")
        << def;
    // The fourth has no phone number: that column is not one of its cells.
    EXPECT_NE(def.find("\r\nsr_4.ovb\t5\tq04@example.jp\tv5\t1\t\t5,6,7,10\t\t"), std::string::npos)
        << def;
    // Then the columns numbering the rows (the formulas and the count), the
    // status every row mailed held, and the columns of order numbers: the
    // numbers in row order, those after a text, and the columns some rows
    // leave empty (a phone order without its number), whatever the share;
    // not the codes whose texts differ, nor the formulas.
    EXPECT_NE(
        def.find("\r\nnumbers\t5\t\t1020\t0\t0\t6\tORD\t60\t0\t0\t7\t123456-20261214-\t20\t0\t0"
                 "\t8\tP-\t19\t0\t0\tsheet:R2,3,4;A11;C;O5,6,7,8,9;T;Y2024;L20;S#\r\n"),
        std::string::npos)
        << def;
}

// What the build records of a numbered column beside its text and largest
// number: whether its numbers lie far apart (no text, the largest less the
// smallest at least 100 times the rows: zips, not order numbers 1001, ...;
// digits full-width too) and whether every row made a mail of left it empty
// (tracking numbers of the orders mailed earlier only).
TEST_F(MergeBuild, ANumberedColumnRecordsWhetherItsNumbersLieFarApartAndWereEmptyWhenMailed) {
    const test::Table rows = {{"mail", "sent", "order", "zip", "tracking", "shop"},
                              {"q01@example.jp", "済", "1001", "2200012", "TRK-5001", "Ｐ１００１"},
                              {"q02@example.jp", "済", "1002", "5300012", "TRK-5002", "Ｐ１００２"},
                              {"q03@example.jp", "済", "1003", "0600005", "TRK-5003", "Ｐ１００３"},
                              {"q04@example.jp", "未", "1004", "8120011", "", "Ｐ１００４"}};
    auto t = sourceTemplate("t", kSourceSheet, test::writeXlsx(dir, "s.xlsx", "S", rows), "S", "A");
    markUnsentInB(t);
    EXPECT_EQ(build(t).built, 1);
    const std::string def = definitions();
    EXPECT_NE(def.find("\r\nnumbers\t2\t\t1004\t0\t0\t3\t\t8120011\t1\t0\t4\tTRK-\t5003\t0\t1"
                       "\t5\tＰ\t1004\t0\t0\tsheet:R;A;C;O2,4,5;T;Y2024;L4;S#\r\n"),
              std::string::npos)
        << def;
}

// A column of order times told the rows apart is recorded as one, with its
// latest time and the year of the send: times written without their year (12/16 10:36,
// 12月16日 10:36) are of that year, so a later one reads as later wherever
// the marks wait; a column holding any other text records none.
TEST_F(MergeBuild, OrderTimesWithoutTheirYearAreOfTheYearOfTheSend) {
    const test::Table rows = {{"mail", "sent", "注文日時", "memo"},
                              {"q01@example.jp", "未", "12/16 09:14", "12/16"},
                              {"q01@example.jp", "未", "12月16日 10:36", "午前"},
                              {"q02@example.jp", "未", "12/15 18:02", "12/17"}};
    auto t = sourceTemplate("t", kSourceSheet, test::writeXlsx(dir, "s.xlsx", "S", rows), "S", "A");
    markUnsentInB(t);
    EXPECT_EQ(build(t).built, 3);
    const std::string def = definitions();
    EXPECT_NE(def.find("\r\nnumbers\tsheet:R;A;C;D2=2024-12-16 10:36:00;O;T2;Y2024;L3;S#\r\n"),
              std::string::npos)
        << def;
}

TEST_F(MergeBuild, OneMailPerAddressWithDuplicateRowsRecorded) {
    const test::Table rows = {{"mail", "name"},
                              {"Taro@Example.jp", "a"},
                              {"jiro@example.jp", "b"},
                              {"taro@example.jp", "a"},
                              {"TARO@EXAMPLE.JP", "d"}};
    auto t = sourceTemplate("t", kSourceSheet, test::writeXlsx(dir, "s.xlsx", "S", rows), "S", "A");
    t.TO_DISTINCT = 1;
    t.SENT_FLD = "3";
    t.SENT_TYPE = 1;
    const BuildResult r = build(t);
    EXPECT_EQ(r.total, 4);
    EXPECT_EQ(r.built, 2);
    EXPECT_EQ(file("sentaddr"), "Taro@Example.jp\r\njiro@example.jp\r\n");
    EXPECT_EQ(file("xlsaddr"), "taro@example.jp\t4\t5\r\n");
    // Every row a mail stands for has its line: its row, its address,
    // whether that address is on that row only, its key cells (no column
    // identifies the rows: a name is on two) and its cells as the marks read
    // the book; the address's rows (case ignored, as the build tells
    // recipients apart) have one line.
    EXPECT_EQ(definitions(),
              "titles\tmail\tname"
              "\r\nsr_1.ovb\t2\tTaro@Example.jp\tv5\t0\t\t\t0\t2\tTaro@Example.jp\ta"
              "\r\nsr_2.ovb\t3\tjiro@example.jp\tv5\t1\t\t\t0,1\t2\tjiro@example.jp\tb"
              "\r\nsr_1.ovb\t4\ttaro@example.jp\tv5\t0\t\t\t0\t2\ttaro@example.jp\ta"
              "\r\nsr_1.ovb\t5\tTARO@EXAMPLE.JP\tv5\t0\t\t\t0,1\t2\tTARO@EXAMPLE.JP\td"
              "\r\nrows\t" +
                  digestText(addressDigest("taro@example.jp")) + "\t2:" + test::digestsOf(rows[1]) +
                  "\t4:" + test::digestsOf(rows[3]) + "\t5:" + test::digestsOf(rows[4]) +
                  "\r\nnumbers\tsheet:R;A;C;O;T;Y2024;L4;S#\r\n");
    EXPECT_FALSE(fs::exists(box + "/sratc.ovc"));

    // The same data from a CSV file: no row list, no sent-mark lines.
    std::vector<std::string> lines;
    for (const auto& row : rows) lines.push_back(row[0] + "," + row[1]);
    auto c = sourceTemplate("c", kSourceCsv, test::writeCsvLines(dir, "c.csv", lines), "", "1");
    c.TO_DISTINCT = 1;
    c.SENT_FLD = "3";
    c.SENT_TYPE = 1;
    EXPECT_EQ(build(c).built, 2);
    EXPECT_FALSE(fs::exists(box + "/xlsaddr"));
    EXPECT_FALSE(fs::exists(box + "/srdef.ovd"));
}

TEST_F(MergeBuild, KeyLinesOfATableSourceAndNoneForAView) {
    const std::string src = dir.file("keys.db");
    {
        db::Database d = db::Database::create(src);
        d.createTable("T",
                      {test::fieldDef("DAY", "DATETIME"), test::fieldDef("CODE", "TEXT(20)"),
                       test::fieldDef("MAIL", "TEXT(50)")},
                      {"DAY", "CODE"});
        d.execute("INSERT INTO T VALUES ('2024-03-05 09:07:02', 'O''B\trien', 'a@example.jp')");
        d.execute("INSERT INTO T VALUES ('2024-03-06 00:00:00', 'x\\y', 'b@example.jp')");
        d.execute("CREATE VIEW V AS SELECT * FROM T");
    }
    auto t = sourceTemplate("t", kSourceTable, src, "T", "MAIL");
    EXPECT_EQ(build(t).built, 2);
    EXPECT_EQ(file("srdef.ovd"),
              "sr_1.ovb\tDAY\t8\t2024/03/05 09:07:02\tCODE\t10\tO'B\\trien\r\n"
              "sr_2.ovb\tDAY\t8\t2024/03/06 00:00:00\tCODE\t10\tx\\\\y\r\n");
    auto v = sourceTemplate("v", kSourceTable, src, "V", "MAIL");
    EXPECT_EQ(build(v).built, 2);
    EXPECT_FALSE(fs::exists(box + "/srdef.ovd"));
}

TEST_F(MergeBuild, AttachmentLinesAndMissingFiles) {
    dir.write("a.pdf", "A");
    const std::string csv =
        test::writeCsvLines(dir, "l.csv", {"mail,file", "x@example.jp,a.pdf", "y@example.jp,"});
    auto t = sourceTemplate("t", kSourceCsv, csv, "", "1");
    t.ATTACH_FILE = "<@file@>;";
    EXPECT_EQ(build(t).built, 2);
    EXPECT_EQ(file("sratc.ovc"), "sr_1.ovb\t<@file@>;\r\nsr_2.ovb\t<@file@>;\r\n");
    EXPECT_NE(file("sr_1.ovb").find("filename=\"a.pdf\""), std::string::npos);
    EXPECT_NE(file("sr_2.ovb").find("multipart/mixed"), std::string::npos);

    // A list of paths with a missing second file: one message naming the
    // whole list, every mail single-part.
    ui.messages.clear();
    auto p = sourceTemplate("p", kSourceCsv, csv, "", "1");
    p.ATTACH_FILE = dir.file("a.pdf") + ";" + dir.file("gone.pdf") + ";";
    const BuildResult r = build(p);
    EXPECT_TRUE(r.attachmentsDropped);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "添付ファイル(" + p.ATTACH_FILE + ")が見つかりません。");
    EXPECT_EQ(file("sr_1.ovb").find("multipart"), std::string::npos);
    EXPECT_FALSE(fs::exists(box + "/sratc.ovc"));
}

TEST_F(MergeBuild, MailsThatCannotBeWrittenAreCountedAndReported) {
    dir.write("ok.pdf", "A");
    const std::string csv = test::writeCsvLines(
        dir, "l.csv",
        {"mail,file", "a@example.jp,ok.pdf", "\"b@example.jp\tBcc: x@evil.jp\",ok.pdf",
         "not an address,ok.pdf", "c@example.jp,../../etc/passwd", "d@example.jp,ok.pdf"});
    auto t = sourceTemplate("t", kSourceCsv, csv, "", "1");
    t.ATTACH_FILE = "<@2@>;";
    const BuildResult r = build(t);
    EXPECT_EQ(r.total, 5);
    EXPECT_EQ(r.built, 2);
    EXPECT_EQ(r.failures.size(), 3u);
    EXPECT_EQ(mailFiles(), (std::vector<std::string>{"sr_1.ovb", "sr_2.ovb"}));
    ASSERT_EQ(sink.rows.size(), 2u);
    EXPECT_EQ(std::get<1>(sink.rows[1]), "d@example.jp");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text.rfind("3件のメールを作成できませんでした。", 0), 0u);
    EXPECT_NE(ui.messages[0].text.find("../../etc/passwd"), std::string::npos);
}

TEST_F(MergeBuild, AMailWhoseValueHoldsItsOwnFieldIsRefusedAndTheOthersGoOn) {
    const std::string csv = test::writeCsvLines(
        dir, "l.csv", {"mail,note", "a@example.jp,ok", "b@example.jp,x<@2@>", "c@example.jp,ok"});
    auto t = sourceTemplate("t", kSourceCsv, csv, "", "1");
    t.BODY = "<@2@>";
    const BuildResult r = build(t);
    EXPECT_EQ(r.total, 3);
    EXPECT_EQ(r.built, 2);
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0].rfind("b@example.jp: 差込項目の置き換えが上限", 0), 0u)
        << r.failures[0];
    ASSERT_EQ(sink.rows.size(), 2u);
    EXPECT_EQ(std::get<1>(sink.rows[1]), "c@example.jp");
    EXPECT_LT(file("sr_2.ovb").size(), 2000u);
}

TEST_F(MergeBuild, CharactersMailCannotCarryAreCountedAndNamed) {
    // 😀 and 𠮷 have no code in ISO-2022-JP; ¥ goes as ￥. (A UTF-8 source
    // can hold them.)
    const std::string csv = dir.write("l.csv",
                                      "\xEF\xBB\xBFmail,note\r\n"
                                      "a@example.jp,¥100 😀\r\n"
                                      "b@example.jp,ok\r\n"
                                      "c@example.jp,𠮷野家😀\r\n");
    auto t = sourceTemplate("t", kSourceCsv, csv, "", "1");
    t.SUBJECT = "ご案内";
    t.BODY = "<@2@>";
    const BuildResult r = build(t);
    EXPECT_EQ(r.built, 3);
    EXPECT_EQ(r.mailsWithUnsendable, 2);
    EXPECT_EQ(r.unsendable, (std::vector<char32_t>{0x1F600, 0x20BB7}));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              "2件のメールに、メールで送れない文字があります（「?」で送られます）。\r\n"
              "😀 (U+1F600)\r\n𠮷 (U+20BB7)");
}

TEST_F(MergeBuild, EveryMessageCarriesADateAndTheTemplateHeaders) {
    addAccount("_main", "smtp.example.jp", "shop@example.jp", "ショップ");
    const std::string csv = test::writeCsvLines(dir, "l.csv", {"mail", "a@example.jp"});
    auto t = sourceTemplate("t", kSourceCsv, csv, "", "1");
    t.BCC_ADDRESS = "bcc@example.jp";
    ASSERT_EQ(build(t).built, 1);
    const std::string m = file("sr_1.ovb");
    EXPECT_NE(m.find("\r\nDate: "), std::string::npos);
    EXPECT_NE(m.find("\r\nBcc: bcc@example.jp\r\n"), std::string::npos);
    EXPECT_NE(m.find("\r\nX-Mailer: Orvelle4\r\n"), std::string::npos);
}

TEST_F(MergeBuild, MessagesForAMissingTemplateSourceOrSetting) {
    auto t = sourceTemplate("t", kSourceCsv, dir.file("gone.csv"), "", "1");
    const BuildResult gone = build(t);
    EXPECT_EQ(gone.built, 0);
    EXPECT_TRUE(gone.found && gone.failed);
    settings.sendBox.clear();
    BuildContext ctx{ui, clock, policy, settings, ids, &sink};
    EXPECT_FALSE(buildTemplate(gDB, "none", record, ctx).found);
    t.TEMPLATE_ID = "t2";
    t.SEND_DATA = test::writeCsvLines(dir, "l.csv", {"mail"});
    addTemplate(t);
    EXPECT_TRUE(buildTemplate(gDB, "t2", record, ctx).failed);
    // A source whose records the conditions all exclude is no failure.
    settings.sendBox = box;
    t.TEMPLATE_ID = "t3";
    t.SEND_DATA = test::writeCsvLines(dir, "l3.csv", {"mail", "a@example.jp"});
    t.EXTR_ITEM = "1";
    t.EXTR_OPE = "=";
    t.EXTR_DATA = "b@example.jp";
    t.EXTR_TYPE = 1;
    addTemplate(t);
    const BuildResult none = buildTemplate(gDB, "t3", record, ctx);
    EXPECT_TRUE(none.found && !none.failed && none.built == 0);
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{dir.file("gone.csv") + " が見つかりません。",
                                                    "テンプレートIDが見つかりません。",
                                                    "Orvelle4の設定が見つかりません。"}));
    // The runner shows nothing unless asked to.
    ui.messages.clear();
    policy = SendPolicy::runner(false);
    buildTemplate(gDB, "none", record, ctx);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(MergeBuild, SendFolderIsLockedAndEmptiedOfItsOwnFilesOnly) {
    fs::create_directories(box);
    // A marks journal stays; a new version of it that a kill left beside it
    // (six characters after its name) goes.
    for (const char* name :
         {"sr_1.ovb", "sr_12.ovb", "srdef.ovd", "sratc.ovc", "sratc.ovc.bak", "sentaddr", "xlsaddr",
          "notes.txt", "sr_x.ovb", "sr_01.ovb", "srmark_0123456789abcdef.ovj",
          "srmark_0123456789abcdef.ovj.Ab3xYz", "srmark_0123456789abcdef.ovj.Ab3xYz7",
          "srmark_1.ovj.Ab3xY", "notes.ovj.Ab3xYz"})
        std::ofstream(box + "/" + name) << "x";
    {
        SendFolder folder(box);
        try {
            SendFolder second(box);
            ADD_FAILURE() << "second lock";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), kErrSendBoxBusy);
        }
        folder.clear();
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(box)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"notes.ovj.Ab3xYz", "notes.txt", "sr_01.ovb",
                                              "sr_x.ovb", "srmark_0123456789abcdef.ovj",
                                              "srmark_0123456789abcdef.ovj.Ab3xYz7",
                                              "srmark_1.ovj.Ab3xY"}));
    SendFolder again(box);  // the lock went with the first object

    for (const std::string& refused : {std::string("/"), std::string(std::getenv("HOME"))}) {
        try {
            SendFolder f(refused);
            ADD_FAILURE() << refused;
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), kErrSendBoxRefused) << refused;
        }
    }
    EXPECT_THROW(SendFolder(""), Error);

    // A folder made for the send is private; an existing one keeps its mode.
    const std::string made = dir.file("made/box");
    SendFolder{made};
    EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all);
    const std::string shared = dir.file("shared");
    const fs::perms mode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
    fs::create_directories(shared);
    fs::permissions(shared, mode);
    SendFolder{shared};
    EXPECT_EQ(fs::status(shared).permissions(), mode);
}

TEST(XlsAddr, OnlySheetRowNumbersAreReadBack) {
    orvx::test::TempDir dir;
    const std::string path =
        dir.write("xlsaddr", "a@example.jp\t2D333\t3\t-1\t0\t1e400\t1048577\t1048576\r\n");
    const auto got = readXlsAddr(path);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, "a@example.jp");
    EXPECT_EQ(got[0].second, (std::vector<std::int64_t>{3, 1048576}));
}

TEST(SrdefFields, EscapedAndReadBack) {
    for (const char* v : {"plain", "tab\there", "line\r\nbreak", "back\\slash", "\\t"}) {
        EXPECT_EQ(escapeField(v).find_first_of("\t\r\n"), std::string::npos) << v;
        EXPECT_EQ(unescapeField(escapeField(v)), v);
    }
}

}  // namespace
}  // namespace orvx::sending
