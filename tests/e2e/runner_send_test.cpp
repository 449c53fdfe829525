// The runner's merge send end to end: an installation made by the set-up
// program, merge templates over a CSV file, a SQLite table and an .xlsx
// sheet, the program Orvx4C itself sending to the aiosmtpd server on
// 127.0.0.1, and the sent marks read back from the sources.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "AutoExec/runner.h"
#include "base/clock.h"
#include "core/password_crypt.h"
#include "core/rows.h"
#include "core/settings.h"
#include "core/setup.h"
#include "e2e/sorting_fixture.h"
#include "platform/db/database.h"
#include "platform/jcode/jcode.h"
#include "platform/mail/mail_message.h"
#include "platform/workbook/workbook.h"
#include "sending/mark_journal.h"
#include "sending/send_folder.h"
#include "support/mail_servers.h"
#include "support/settings_home.h"
#include "support/temp_dir.h"

namespace orvx::test {
namespace {

namespace db = platform::db;
namespace fs = std::filesystem;
using autoexec::kExitJobFailed;
using autoexec::kExitOk;

struct Outcome {
    int status = -1;
    std::string err;
};

class RunnerSend : public ::testing::Test {
  protected:
    RunnerSend() {
        const int rc =
            std::system((std::string(ORVX_BINARY_DIR) + "/orvx-setup >/dev/null").c_str());
        EXPECT_EQ(WEXITSTATUS(rc), 0);
        const core::SetupDefaults d = core::setupDefaults(home.programFolder());
        data = db::Database::open(d.dbPath);
        sendBox = d.sendBox;
        logFile = d.logPath + "smtp.csv";
        core::S_SaveSetting(core::SettingKind::SendLog, "1");
        smtp.addUser("shop", "secret");
    }

    // The main account sends through the aiosmtpd server with AUTH.
    void useAccount(const std::string& password = "secret") {
        smtp.start();
        std::ofstream(home.programFolder() + "/smtp_port.txt")
            << "_main##" << smtp.port() << "\r\n";
        data.execute(
            "UPDATE [ACCOUNT] SET [ENABLED] = 1, [MODE] = 0, [SENDMAIL_ID] = 'shop@example.jp', "
            "[SIMEI] = 'ショップ', [SMTP_SERVER] = '127.0.0.1', [POP3_SERVER] = '127.0.0.1', "
            "[LOGIN_NAME] = 'shop', [PASSWD] = ?1, [SMTP_AUTH] = 1, [POP_BEFORE_SMTP] = 0 "
            "WHERE [ACCOUNT_ID] = '_main'",
            {db::Value(core::encryptPassword(password))});
    }

    // A template whose records pass while their sent column still holds
    // "未"; a sent mail writes "済" there.
    void addTemplate(const std::string& id, int kind, const std::string& path,
                     const std::string& table, const std::string& to, const std::string& name,
                     const std::string& sent, int enabled = 1) {
        core::SendTmplRow t;
        t.TEMPLATE_ID = id;
        t.ENABLED = enabled;
        t.ACCOUNT_ID = "_main";
        t.DB_OR_CSV = kind;
        t.SEND_DATA = path;
        t.SEND_TABLE = table;
        t.CSV_TOUT = 1;
        t.EXCEL_AUTO = 1;
        t.TO_ITEM = to;
        t.EXTR_ITEM = sent;
        t.EXTR_OPE = "=";
        t.EXTR_DATA = "未";
        t.EXTR_TYPE = 1;
        t.SENT_FLD = sent;
        t.SENT_TYPE = 1;
        t.SENT_VALUE = "済";
        t.SUBJECT = "<@" + name + "@>様 ご注文①";
        t.BODY = "<@" + name + "@>様\r\nご注文ありがとうございます。\r\n";
        auto rs = data.openRecordset("SELECT * FROM [SENDTMPL]");
        rs.addNew();
        core::writeRow(rs, t);
        rs.update();
    }

    std::string writeCsv(const std::string& name, const std::vector<std::string>& lines) {
        std::string bytes;
        for (const auto& l : lines) bytes += jcode::utf8ToCp932(l) + "\r\n";
        return dir.write(name, bytes);
    }

    std::string writeTable(const std::string& name,
                           const std::vector<std::tuple<int, std::string, std::string>>& rows) {
        const std::string path = dir.file(name);
        db::Database d = db::Database::create(path);
        d.execute(
            "CREATE TABLE ORDERS (ID LONG NOT NULL, NAME TEXT(20), MAIL TEXT(100), "
            "SENT TEXT(10), PRIMARY KEY (ID))");
        for (const auto& [id, n, mail] : rows)
            d.execute("INSERT INTO ORDERS VALUES (?1, ?2, ?3, '未')",
                      {db::Value(id), db::Value(n), db::Value(mail)});
        return path;
    }

    std::string writeSheet(const std::string& name,
                           const std::vector<std::vector<std::string>>& rows) {
        const std::string path = dir.file(name);
        platform::workbook::Workbook book;
        book.create(path);
        book.setCurrentSheetName("宛先");
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                if (!rows[r][c].empty())
                    book.setCellText(static_cast<std::int32_t>(c), static_cast<std::int32_t>(r),
                                     rows[r][c]);
        book.close(true);
        return path;
    }

    // The program itself, with nobody at a terminal.
    Outcome runProgram(const std::string& options, const std::string& env = "") {
        const std::string err = dir.file("stderr.txt");
        const int rc = std::system((env + " exec " + std::string(ORVX_BINARY_DIR) + "/Orvx4C " +
                                    options + " </dev/null 2>" + err)
                                       .c_str());
        Outcome o;
        o.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        o.err = readFile(err);
        return o;
    }

    // The program started in the background with `env` ("NAME=value ...").
    pid_t startProgram(const std::string& options, const std::string& env = "") {
        const std::string cmd = env + " exec " + std::string(ORVX_BINARY_DIR) + "/Orvx4C " +
                                options + " </dev/null 2>" + dir.file("stderr.txt");
        const char* argv[] = {"/bin/sh", "-c", cmd.c_str(), nullptr};
        pid_t pid = -1;
        EXPECT_EQ(
            ::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        return pid;
    }
    // The program started with `options`, stopped (SIGSTOP) at the fault
    // point `point` ("name@N").
    pid_t startStoppedAt(const std::string& options, const std::string& point) {
        const pid_t pid = startProgram(options, "ORVX_FAULT_STOP=" + point);
        int st = 0;
        EXPECT_EQ(::waitpid(pid, &st, WUNTRACED), pid);
        EXPECT_TRUE(WIFSTOPPED(st));
        return pid;
    }
    Outcome waitProgram(pid_t pid) {
        int st = 0;
        ::waitpid(pid, &st, 0);
        Outcome o;
        o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        o.err = readFile(dir.file("stderr.txt"));
        return o;
    }
    // Waits (bounded) until the server has accepted `n` mails.
    void waitForMails(std::size_t n) {
        for (int i = 0; i < 3000 && smtp.received().size() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(smtp.received().size(), n);
    }
    // A sheet "宛先" of `n` customers s1@example.jp ... with "未" in their
    // sent column, and the template "sheet" over it.
    std::string customerSheet(int n) {
        std::vector<std::vector<std::string>> rows{{"mail", "name", "x", "sent"}};
        for (int i = 1; i <= n; ++i)
            rows.push_back(
                {"s" + std::to_string(i) + "@example.jp", "客" + std::to_string(i), "", "未"});
        const std::string book = writeSheet("list.xlsx", rows);
        addTemplate("sheet", 3, book, "宛先", "1", "2", "4");
        return book;
    }
    // `customers` addresses got a mail, each exactly one.
    void expectOneMailEach(int customers) {
        const std::map<std::string, int> got = mailsPerAddress();
        EXPECT_EQ(got.size(), static_cast<std::size_t>(customers));
        for (const auto& [to, n] : got) EXPECT_EQ(n, 1) << to;
    }
    // How often each address received a mail (since the first `mailsFrom`).
    std::map<std::string, int> mailsPerAddress() {
        std::map<std::string, int> out;
        const auto all = smtp.received();
        for (std::size_t i = mailsFrom; i < all.size(); ++i) ++out[all[i].rcptTo.at(0)];
        return out;
    }
    std::size_t mailsFrom = 0;
    // Rows of the sheet whose sent column is not "済" (the title row aside).
    std::vector<std::string> unmarkedRows(const std::string& book) {
        std::vector<std::string> out;
        const std::vector<std::string> all = sheetRows(book);
        for (std::size_t i = 1; i < all.size(); ++i)
            if (all[i].size() < 3 || all[i].substr(all[i].size() - 3) != "済")
                out.push_back(all[i]);
        return out;
    }
    // Another program edits the customer list and saves it: "insert" puts a
    // new customer on top, "sort" orders the rows by address Z to A,
    // "delete" removes the row of an address, "double" copies it on top.
    void editList(const std::string& book, const std::string& op, const std::string& address = "") {
        runPython(
            "import sys, openpyxl\n"
            "path, op, address = sys.argv[1], sys.argv[2], sys.argv[3]\n"
            "wb = openpyxl.load_workbook(path)\n"
            "ws = wb['宛先']\n"
            "rows = [[c.value for c in r] for r in ws.iter_rows(min_row=2)]\n"
            "if op == 'insert':\n"
            "    rows.insert(0, ['new@example.jp', '新規', None, '未'])\n"
            "elif op == 'sort':\n"
            "    rows.sort(key=lambda r: r[0], reverse=True)\n"
            "elif op == 'delete':\n"
            "    rows = [r for r in rows if r[0] != address]\n"
            "elif op == 'double':\n"
            "    rows.insert(0, list(next(r for r in rows if r[0] == address)))\n"
            "ws.delete_rows(2, ws.max_row)\n"
            "for r in rows:\n"
            "    ws.append(r)\n"
            "wb.save(path)\n",
            {book, op, address});
    }
    // Every row of the list carries the mark exactly when its address got a
    // mail, and every address got at most one.
    void expectMarksMatchMails(const std::string& book, const std::string& when) {
        const std::map<std::string, int> got = mailsPerAddress();
        for (const auto& [to, n] : got) EXPECT_EQ(n, 1) << when << " " << to;
        const std::vector<std::string> all = sheetRows(book);
        for (std::size_t i = 1; i < all.size(); ++i) {
            const std::string address = all[i].substr(0, all[i].find('|'));
            const bool marked = all[i].ends_with("|済");
            EXPECT_EQ(marked, got.count(address) > 0) << when << " row " << i + 1 << ": " << all[i];
        }
    }
    std::vector<std::string> journals() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(sendBox))
            if (e.path().extension() == ".ovj") out.push_back(e.path().filename().string());
        return out;
    }

    // The runner in this process, for a POP3 server on a port of its own.
    Outcome runHere(const std::string& line, int popPort) {
        std::istringstream in;
        std::ostringstream out, err;
        SystemClock clock;
        Outcome o;
        o.status = autoexec::Main(line, {in, out, err, false}, clock, popPort);
        o.err = err.str();
        return o;
    }

    std::vector<std::string> rows(const std::string& path, const std::string& sql) {
        db::Database d = db::Database::open(path);
        std::vector<std::string> out;
        for (db::Recordset rs = d.openRecordset(sql); !rs.eof(); rs.moveNext()) {
            std::string line;
            for (int i = 0; i < rs.fieldCount(); ++i) line += (i ? "|" : "") + rs.field(i).text();
            out.push_back(line);
        }
        return out;
    }

    std::vector<std::string> sheetRows(const std::string& path) {
        std::vector<std::string> out;
        std::istringstream in(
            runPython("import sys, openpyxl\n"
                      "ws = openpyxl.load_workbook(sys.argv[1])['宛先']\n"
                      "for row in ws.iter_rows(values_only=True):\n"
                      "    vals = ['' if v is None else str(v) for v in row]\n"
                      "    sys.stdout.buffer.write(('|'.join(vals)).encode('utf-8') + b'\\n')\n",
                      {path}));
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    // Subject and text of every accepted message by its recipient.
    std::map<std::string, std::pair<std::string, std::string>> receivedByRecipient() {
        std::map<std::string, std::pair<std::string, std::string>> out;
        for (const auto& m : smtp.received()) {
            TempDir saved;
            const auto parsed = platform::mail::MailMessage::parse(m.data, saved.str());
            EXPECT_EQ(m.rcptTo.size(), 1u);
            out[m.rcptTo.at(0)] = {parsed.subject(), parsed.text()};
        }
        return out;
    }

    std::size_t filesIn(const std::string& folder) {
        std::size_t n = 0;
        for (auto it = fs::directory_iterator(folder); it != fs::directory_iterator(); ++it) ++n;
        return n;
    }

    SettingsHome home;
    TempDir dir;
    TempDir runtime;
    ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", runtime.path()};
    db::Database data;
    std::string sendBox, logFile;
    SmtpServer smtp;
};

TEST_F(RunnerSend, SendsFromCsvTableAndSheetMarksThemAndNeverSendsAMarkedRecordAgain) {
    const std::string csv = writeCsv("list.csv", {"mail,name,sent", "a@example.jp,青木,未",
                                                  "b@example.jp,馬場,未", "x@example.jp,除外,済"});
    const std::string csvBytes = readFile(csv);
    const std::string table =
        writeTable("orders.db", {{1, "田中", "t1@example.jp"}, {2, "鈴木", "t2@example.jp"}});
    const std::string book = writeSheet("list.xlsx", {{"mail", "name", "x", "sent"},
                                                      {"s1@example.jp", "佐藤", "", "未"},
                                                      {"s2@example.jp", "伊藤", "", "未"}});
    const std::string offCsv = writeCsv("off.csv", {"mail,name,sent", "off@example.jp,大野,未"});
    addTemplate("csv", 2, csv, "", "1", "2", "3");
    addTemplate("table", 1, table, "ORDERS", "MAIL", "NAME", "SENT");
    addTemplate("sheet", 3, book, "宛先", "1", "2", "4");
    addTemplate("off", 2, offCsv, "", "1", "2", "3", 0);
    useAccount();
    // Prepared mails left by the client do not survive the run.
    std::ofstream(sendBox + "/sr_1.ovb") << "From: old\r\n";

    Outcome r = runProgram("/sta");
    ASSERT_EQ(r.status, kExitOk) << r.err << smtp.log();
    EXPECT_NE(r.err.find("Orvelle4: 6件のメールを送信しました。\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("送信できませんでした"), std::string::npos) << r.err;

    // Each mail carries its own record's text and nothing of another mail.
    const auto got = receivedByRecipient();
    const std::map<std::string, std::string> names{
        {"a@example.jp", "青木"},  {"b@example.jp", "馬場"},  {"t1@example.jp", "田中"},
        {"t2@example.jp", "鈴木"}, {"s1@example.jp", "佐藤"}, {"s2@example.jp", "伊藤"}};
    ASSERT_EQ(got.size(), names.size());
    for (const auto& [to, name] : names) {
        ASSERT_EQ(got.count(to), 1u) << to;
        EXPECT_EQ(got.at(to).first, name + "様 ご注文①");
        EXPECT_EQ(got.at(to).second, name + "様\r\nご注文ありがとうございます。\r\n") << to;
    }
    for (const auto& m : smtp.received()) {
        EXPECT_EQ(m.authLogin, "shop");
        EXPECT_EQ(m.data.find("Message-ID:"), m.data.rfind("Message-ID:"));
    }

    // The marks: the table and the sheet; a CSV source gets none.
    EXPECT_EQ(rows(table, "SELECT ID, SENT FROM ORDERS ORDER BY ID"),
              (std::vector<std::string>{"1|済", "2|済"}));
    EXPECT_EQ(sheetRows(book),
              (std::vector<std::string>{"mail|name|x|sent", "s1@example.jp|佐藤||済",
                                        "s2@example.jp|伊藤||済"}));
    EXPECT_EQ(readFile(csv), csvBytes);
    // One log line per mail after the header, and nothing left to send.
    const std::string log = readFile(logFile);
    std::size_t lines = 0;
    for (std::size_t p = 0; (p = log.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
    EXPECT_EQ(lines, 7u) << log;
    EXPECT_EQ(filesIn(sendBox), 0u);

    // Again, by name, with the disabled template among them: the marked
    // records send nothing; "/st" sends a disabled template all the same.
    r = runProgram("/st table,sheet,off");
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_NE(r.err.find("Orvelle4: 1件のメールを送信しました。\n"), std::string::npos) << r.err;
    EXPECT_EQ(smtp.received().size(), 7u);
    EXPECT_EQ(smtp.received().back().rcptTo, std::vector<std::string>{"off@example.jp"});
    EXPECT_EQ(filesIn(sendBox), 0u);

    // A name that matches no template: nothing is done, and the run fails.
    r = runProgram("/st nothing");
    EXPECT_EQ(r.status, kExitJobFailed);
    EXPECT_NE(r.err.find("テンプレートIDが見つかりません。"), std::string::npos) << r.err;
}

TEST_F(RunnerSend, AStoreOfAnEarlierVersionIsUpgradedByTheRunnerItself) {
    const std::string csv = writeCsv("list.csv", {"mail,name,sent", "a@example.jp,青木,未"});
    addTemplate("csv", 2, csv, "", "1", "2", "3");
    useAccount();
    // The store as an earlier version left it: no SMTP_AUTH, no HTML_MAIL.
    data.execute("ALTER TABLE [ACCOUNT] DROP COLUMN [SMTP_AUTH]");
    data.execute("ALTER TABLE [SENDTMPL] DROP COLUMN [HTML_MAIL]");
    const std::string dbPath = data.name();
    data.close();

    const Outcome r = runProgram("/sta");
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.err.find("パラメータが少なすぎます"), std::string::npos) << r.err;
    ASSERT_EQ(smtp.received().size(), 1u) << smtp.log();
    EXPECT_EQ(smtp.received()[0].rcptTo, std::vector<std::string>{"a@example.jp"});
    // Both columns are back at their places with their default.
    EXPECT_EQ(rows(dbPath, "SELECT [SMTP_AUTH] FROM [ACCOUNT] WHERE [ACCOUNT_ID] = '_main'"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(rows(dbPath, "SELECT [HTML_MAIL] FROM [SENDTMPL]"), std::vector<std::string>{"0"});
    db::Database upgraded = db::Database::open(dbPath);
    EXPECT_EQ(upgraded.fields("ACCOUNT")[22].name, "SMTP_AUTH");
    EXPECT_EQ(upgraded.fields("SENDTMPL")[33].name, "HTML_MAIL");
}

TEST_F(RunnerSend, MailsNotSentAreTotalledWithAndWithoutMessagesAndFailTheRun) {
    smtp.refuseRecipient("nobody@example.jp");
    const std::string csv = writeCsv(
        "list.csv", {"mail,name,sent", "ok@example.jp,岡,未", "nobody@example.jp,野々,未"});
    const std::string table = writeTable("orders.db", {{1, "田中", "t1@example.jp"}});
    addTemplate("csv", 2, csv, "", "1", "2", "3");
    // The second template's account is out of use: unattended it is skipped.
    data.execute(
        "INSERT INTO [ACCOUNT] ([ACCOUNT_ID], [ENABLED], [MODE], [SENDMAIL_ID], [SMTP_SERVER]) "
        "VALUES ('old', 0, 2, 'old@example.jp', '127.0.0.1')");
    addTemplate("table", 1, table, "ORDERS", "MAIL", "NAME", "SENT");
    data.execute("UPDATE [SENDTMPL] SET [ACCOUNT_ID] = 'old' WHERE [TEMPLATE_ID] = 'table'");
    useAccount();

    for (const char* options : {"/sta", "/sta /ms"}) {
        const Outcome r = runProgram(options);
        EXPECT_EQ(r.status, kExitJobFailed) << options;
        EXPECT_NE(r.err.find("Orvelle4: 1件のメールを送信しました。\n"
                             "1件のメールを送信できませんでした。\n"),
                  std::string::npos)
            << options << r.err;
        EXPECT_NE(r.err.find("ｱｶｳﾝﾄ：old が有効になっていません。"), std::string::npos) << r.err;
        EXPECT_EQ(readFile(home.programFolder() + "/erraddr.txt"), "nobody@example.jp\r\n");
    }
    EXPECT_EQ(smtp.received().size(), 2u);
    EXPECT_EQ(rows(table, "SELECT SENT FROM ORDERS"), std::vector<std::string>{"未"});
}

TEST_F(RunnerSend, ShortBodiesWithAnAttachmentSendAndSoDoTheLaterTemplates) {
    const std::string file = dir.write("note.txt", "attached");
    const std::string csv = writeCsv("list.csv", {"mail,name,sent", "a@example.jp,青木,未"});
    const std::string second = writeCsv("b.csv", {"mail,name,sent", "b@example.jp,馬場,未"});
    const std::string third = writeCsv("c.csv", {"mail,name,sent", "c@example.jp,千葉,未"});
    addTemplate("one", 2, csv, "", "1", "2", "3");
    addTemplate("empty", 2, second, "", "1", "2", "3");
    addTemplate("later", 2, third, "", "1", "2", "3");
    data.execute("UPDATE [SENDTMPL] SET [BODY] = 'x' WHERE [TEMPLATE_ID] = 'one'");
    data.execute("UPDATE [SENDTMPL] SET [BODY] = '' WHERE [TEMPLATE_ID] = 'empty'");
    data.execute("UPDATE [SENDTMPL] SET [ATTACH_FILE] = ?1 WHERE [TEMPLATE_ID] <> 'later'",
                 {db::Value(file + ";")});
    useAccount();

    const Outcome r = runProgram("/sta");
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_NE(r.err.find("Orvelle4: 3件のメールを送信しました。\n"), std::string::npos) << r.err;
    ASSERT_EQ(smtp.received().size(), 3u);
    for (const auto& m : smtp.received()) {
        if (m.rcptTo.at(0) == "c@example.jp") continue;
        TempDir saved;
        const auto parsed = platform::mail::MailMessage::parse(m.data, saved.str());
        EXPECT_EQ(parsed.attachmentCount(), 1) << m.data;
    }
}

// A workbook send killed twice part-way, then run to the end: every customer
// gets the mail and every row its mark; only the mail in flight at a kill
// (accepted by the server, its mark not yet written) goes out again.
TEST_F(RunnerSend, WorkbookSendKilledTwiceSendsEveryMailOnceButTheOneInFlight) {
    constexpr int kRows = 1000;
    const std::string book = customerSheet(kRows);
    useAccount();

    Outcome r = runProgram("/st sheet", "ORVX_FAULT_POINT='mail-accepted@100'");
    EXPECT_EQ(r.status, -1) << r.err;
    EXPECT_EQ(smtp.received().size(), 100u);
    r = runProgram("/st sheet", "ORVX_FAULT_POINT='mail-marked@400'");
    EXPECT_EQ(r.status, -1) << r.err;
    EXPECT_EQ(smtp.received().size(), 500u);
    r = runProgram("/st sheet");
    EXPECT_EQ(r.status, kExitOk) << r.err;

    const std::map<std::string, int> got = mailsPerAddress();
    EXPECT_EQ(got.size(), static_cast<std::size_t>(kRows));
    std::vector<std::string> twice;
    for (const auto& [to, n] : got)
        if (n > 1) twice.push_back(to + " " + std::to_string(n));
    // The 100th mail was accepted when the first kill came, before its mark.
    EXPECT_EQ(twice, std::vector<std::string>{"s100@example.jp 2"});
    EXPECT_EQ(unmarkedRows(book), std::vector<std::string>{});
    EXPECT_EQ(journals(), std::vector<std::string>{});
    EXPECT_EQ(filesIn(sendBox), 0u);
}

// SIGTERM, SIGINT or SIGHUP: the mail in hand is finished and marked, the
// marks reach the book, the run says so and fails; the next run sends the
// rest and nothing twice.
TEST_F(RunnerSend, StopSignalEndsTheSendWithEveryMarkWritten) {
    constexpr int kRows = 200;
    const std::string book = customerSheet(kRows);
    useAccount();
    for (const int signo : {SIGTERM, SIGHUP}) {
        const std::size_t before = smtp.received().size();
        const pid_t pid = startProgram("/st sheet");
        waitForMails(before + 5);
        ::kill(pid, signo);
        const Outcome r = waitProgram(pid);
        EXPECT_EQ(r.status, kExitJobFailed) << signo << r.err;
        EXPECT_NE(r.err.find("を受けたため、送信を途中で終了しました。"), std::string::npos)
            << r.err;
        const std::size_t sent = smtp.received().size();
        EXPECT_LT(sent, static_cast<std::size_t>(kRows));
        EXPECT_EQ(unmarkedRows(book).size(), kRows - sent) << signo;
        EXPECT_EQ(journals(), std::vector<std::string>{});
    }
    const Outcome r = runProgram("/st sheet");
    EXPECT_EQ(r.status, kExitOk) << r.err;
    expectOneMailEach(kRows);
    EXPECT_EQ(unmarkedRows(book), std::vector<std::string>{});
}

// A book another program saved while the send ran (a new file renamed over
// it, or written in place) keeps that save; the marks go into it.
TEST_F(RunnerSend, WorkbookSavedByAnotherProgramDuringTheSendKeepsThatSave) {
    constexpr int kRows = 200;
    useAccount();
    for (const bool inPlace : {false, true}) {
        const std::string book = customerSheet(kRows);
        const std::size_t before = smtp.received().size();
        const pid_t pid = startProgram("/st sheet");
        waitForMails(before + 3);
        ::kill(pid, SIGSTOP);
        runPython(
            "import sys, os, shutil, openpyxl\n"
            "wb = openpyxl.load_workbook(sys.argv[1])\n"
            "ws = wb['宛先']\n"
            "ws.append(['new@example.jp', '新規', 'メモ', '未'])\n"
            "ws['C2'] = '電話あり'\n"
            "if sys.argv[2] == '1':\n"
            "    wb.save(sys.argv[1])\n"
            "else:\n"
            "    wb.save(sys.argv[1] + '.new')\n"
            "    os.replace(sys.argv[1] + '.new', sys.argv[1])\n",
            {book, inPlace ? "1" : "0"});
        ::kill(pid, SIGCONT);
        const Outcome r = waitProgram(pid);
        EXPECT_EQ(r.status, kExitOk) << inPlace << r.err;
        const std::vector<std::string> rows = sheetRows(book);
        ASSERT_EQ(rows.size(), kRows + 2u) << inPlace;
        EXPECT_EQ(rows[1], "s1@example.jp|客1|電話あり|済") << inPlace;
        EXPECT_EQ(rows.back(), "new@example.jp|新規|メモ|未") << inPlace;
        EXPECT_EQ(unmarkedRows(book), std::vector<std::string>{"new@example.jp|新規|メモ|未"});
        EXPECT_EQ(r.err.find("No error"), std::string::npos) << r.err;
        data.execute("DELETE FROM [SENDTMPL]");
    }
}

// Marks that cannot reach the book stay in their journal: the run names the
// book and fails, and the next run writes them before it builds anything.
TEST_F(RunnerSend, MarksThatCannotReachTheBookAreWrittenByTheNextRun) {
    constexpr int kRows = 200;
    const std::string book = customerSheet(kRows);
    useAccount();
    const pid_t pid = startProgram("/st sheet");
    waitForMails(3);
    ::kill(pid, SIGSTOP);
    fs::rename(book, book + ".away");
    ::kill(pid, SIGCONT);
    Outcome r = waitProgram(pid);
    EXPECT_EQ(r.status, kExitJobFailed) << r.err;
    EXPECT_NE(r.err.find(book), std::string::npos) << r.err;
    EXPECT_EQ(journals().size(), 1u);

    fs::rename(book + ".away", book);
    r = runProgram("/st sheet");
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(smtp.received().size(), static_cast<std::size_t>(kRows));
    EXPECT_EQ(unmarkedRows(book), std::vector<std::string>{});
    EXPECT_EQ(journals(), std::vector<std::string>{});
}

// Another program takes the table's write lock part-way through the send:
// the send stops after the mail whose mark it could not write, the run
// names the database and fails; that mark waits in the journal, and the
// next run writes it first, so every customer gets exactly one mail.
TEST_F(RunnerSend, TableLockTakenDuringTheSendStopsItAndNoCustomerGetsTwoMails) {
    constexpr int kRows = 200;
    std::vector<std::tuple<int, std::string, std::string>> list;
    for (int i = 1; i <= kRows; ++i)
        list.emplace_back(i, "客" + std::to_string(i), "t" + std::to_string(i) + "@example.jp");
    const std::string table = writeTable("orders.db", list);
    addTemplate("table", 1, table, "ORDERS", "MAIL", "NAME", "SENT");
    useAccount();
    db::OpenOptions quick;
    quick.busyTimeoutMs = 0;
    db::Database editor = db::Database::open(table, quick);
    const pid_t pid = startProgram("/st table");
    waitForMails(5);
    // The lock of an editor with unsaved changes, taken while the runner
    // holds none itself.
    for (int tries = 0;; ++tries) {
        ::kill(pid, SIGSTOP);
        try {
            editor.execute("BEGIN IMMEDIATE");
            break;
        } catch (const Error&) {
            ASSERT_LT(tries, 1000);
            ::kill(pid, SIGCONT);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ::kill(pid, SIGCONT);
    Outcome r = waitProgram(pid);
    EXPECT_EQ(r.status, kExitJobFailed) << r.err;
    EXPECT_NE(r.err.find("データベース(" + table + ")に送信済みの印を書き込めません。"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Orvelle4: テンプレート(table)、データ(" + table + ")\n"),
              std::string::npos)
        << r.err;
    // The mark waits in the journal: reported as kept, not as failed.
    EXPECT_NE(r.err.find("に残し、次の作成または送信の前に書き込みます。"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("送信済みの印を書き込めませんでした"), std::string::npos) << r.err;
    const std::size_t sent = smtp.received().size();
    EXPECT_LT(sent, static_cast<std::size_t>(kRows));
    EXPECT_EQ(journals().size(), 1u);
    editor.execute("ROLLBACK");
    editor.close();

    r = runProgram("/st table");
    EXPECT_EQ(r.status, kExitOk) << r.err;
    expectOneMailEach(kRows);
    EXPECT_EQ(rows(table, "SELECT COUNT(*) FROM ORDERS WHERE SENT <> '済'"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(journals(), std::vector<std::string>{});
}

// Another program holds the table when the run starts: its write lock (an
// editor with unsaved changes), or all of it (BEGIN EXCLUSIVE: the build
// cannot even read it). Nothing is sent, and the message names the template
// and the file beside the lock; once it lets go every customer gets a mail.
TEST_F(RunnerSend, TableHeldByAnotherProgramIsNamedWithItsTemplate) {
    const std::string table =
        writeTable("orders.db", {{1, "田中", "t1@example.jp"}, {2, "鈴木", "t2@example.jp"}});
    addTemplate("table", 1, table, "ORDERS", "MAIL", "NAME", "SENT");
    useAccount();
    for (const char* hold : {"BEGIN EXCLUSIVE", "BEGIN IMMEDIATE"}) {
        db::OpenOptions quick;
        quick.busyTimeoutMs = 0;
        db::Database editor = db::Database::open(table, quick);
        editor.execute(hold);
        const Outcome r = runProgram("/st table");
        editor.execute("ROLLBACK");
        editor.close();
        EXPECT_EQ(r.status, kExitJobFailed) << hold << r.err;
        EXPECT_NE(r.err.find("Orvelle4: テンプレート(table)、データ(" + table + ")\n"),
                  std::string::npos)
            << hold << r.err;
        EXPECT_NE(r.err.find("ロックされています。"), std::string::npos) << hold << r.err;
        EXPECT_TRUE(smtp.received().empty()) << hold;
    }
    const Outcome r = runProgram("/st table");
    EXPECT_EQ(r.status, kExitOk) << r.err;
    expectOneMailEach(2);
}

// The send folder fills up part-way (the marks journal can take no more):
// the send stops after that mail, its mark goes into the book with the
// others, and the next run sends only the rest.
TEST_F(RunnerSend, FullSendFolderStopsTheWorkbookSendAndNoCustomerGetsTwoMails) {
    constexpr int kRows = 30;
    const std::string book = customerSheet(kRows);
    useAccount();
    Outcome r = runProgram("/st sheet", "ORVX_FAULT_FAIL='mark journal write@11'");
    EXPECT_EQ(r.status, kExitJobFailed) << r.err;
    EXPECT_NE(r.err.find("送信済みの印の記録("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(strerror(ENOSPC)), std::string::npos) << r.err;
    // That mark went into the book with the others: it is no failed mark.
    EXPECT_EQ(r.err.find("送信済みの印を書き込めませんでした"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("\n…"), std::string::npos) << r.err;
    const std::size_t sent = smtp.received().size();
    EXPECT_EQ(sent, 11u);
    EXPECT_EQ(unmarkedRows(book).size(), kRows - sent);
    EXPECT_EQ(journals(), std::vector<std::string>{});

    r = runProgram("/st sheet");
    EXPECT_EQ(r.status, kExitOk) << r.err;
    expectOneMailEach(kRows);
    EXPECT_EQ(unmarkedRows(book), std::vector<std::string>{});
}

// A view or a table without a key with a sent-mark field: the runner, which
// would mail everyone again at every run, sends nothing for that template,
// names the table and the reason, and fails; the other templates go.
TEST_F(RunnerSend, SourceThatCanNeverTakeTheMarkIsNotSentFrom) {
    const std::string table = writeTable("orders.db", {{1, "田中", "t1@example.jp"}});
    {
        db::Database d = db::Database::open(table);
        d.execute("CREATE VIEW OPEN_ORDERS AS SELECT * FROM ORDERS");
        d.execute("CREATE TABLE NOKEY (NAME TEXT(20), MAIL TEXT(100), SENT TEXT(10))");
        d.execute("INSERT INTO NOKEY VALUES ('鈴木', 'n1@example.jp', '未')");
    }
    const std::string csv = writeCsv("list.csv", {"mail,name,sent", "a@example.jp,青木,未"});
    addTemplate("view", 1, table, "OPEN_ORDERS", "MAIL", "NAME", "SENT");
    addTemplate("nokey", 1, table, "NOKEY", "MAIL", "NAME", "SENT");
    addTemplate("csv", 2, csv, "", "1", "2", "3");
    useAccount();
    for (int run = 0; run < 2; ++run) {
        const Outcome r = runProgram("/sta /ms");
        EXPECT_EQ(r.status, kExitJobFailed) << r.err;
        EXPECT_NE(
            r.err.find(
                "テンプレート(view)、データ(" + table +
                ")\n(OPEN_ORDERS)はテーブルではなくクエリのため、送信済みの印を書き込めません。"
                "\nこのテンプレートのメールは送信しません。"),
            std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("テンプレート(nokey)、データ(" + table +
                             ")\nテーブル(NOKEY)に主キーがないため、送信済みの印を書き込めません。"
                             "\nこのテンプレートのメールは送信しません。"),
                  std::string::npos)
            << r.err;
    }
    // The CSV template (no marks) went out at each run; the table's never.
    EXPECT_EQ(mailsPerAddress(), (std::map<std::string, int>{{"a@example.jp", 2}}));
}

// A book open in an office program (its lock file beside the book): the
// runner sends nothing from it, says the book must be closed first, and
// fails; once it is closed every customer gets one mail.
TEST_F(RunnerSend, BookOpenInAnOfficeProgramIsNotSentFrom) {
    constexpr int kRows = 10;
    const std::string book = customerSheet(kRows);
    useAccount();
    for (const std::string lock : {".~lock.list.xlsx#", "~$list.xlsx", "~$st.xlsx"}) {
        const std::string lockPath = dir.write(lock, "office");
        const Outcome r = runProgram("/st sheet");
        EXPECT_EQ(r.status, kExitJobFailed) << lock << r.err;
        EXPECT_NE(r.err.find("ブック(" + book + ")は他のプログラムで開かれています。(" + lockPath +
                             ")\nブックを閉じてから、もう一度行ってください。"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(smtp.received().empty()) << lock;
        fs::remove(lockPath);
    }
    const Outcome r = runProgram("/st sheet");
    EXPECT_EQ(r.status, kExitOk) << r.err;
    expectOneMailEach(kRows);
    EXPECT_EQ(unmarkedRows(book), std::vector<std::string>{});
}

// The short lock file of a book whose name begins with Japanese text drops
// its first two characters, not bytes: such a book is refused too.
TEST_F(RunnerSend, BookWithAJapaneseNameOpenInAnOfficeProgramIsNotSentFrom) {
    const std::pair<std::string, std::string> cases[] = {
        {"受注リスト.xlsx", "~$リスト.xlsx"},
        {"顧客名簿一覧.xlsx", "~$名簿一覧.xlsx"},
        {"a顧客名簿.xlsx", "~$客名簿.xlsx"},
        {"お客様一覧2024.xlsx", "~$様一覧2024.xlsx"},
    };
    useAccount();
    for (const auto& [name, lock] : cases) {
        const std::string book = writeSheet(name, {{"mail", "name", "x", "sent"},
                                                   {"s1@example.jp", "佐藤", "", "未"},
                                                   {"s2@example.jp", "伊藤", "", "未"},
                                                   {"s3@example.jp", "加藤", "", "未"}});
        addTemplate("sheet", 3, book, "宛先", "1", "2", "4");
        const std::string lockPath = dir.write(lock, "office");
        const Outcome r = runProgram("/st sheet");
        EXPECT_EQ(r.status, kExitJobFailed) << name << r.err;
        EXPECT_NE(
            r.err.find("ブック(" + book + ")は他のプログラムで開かれています。(" + lockPath + ")"),
            std::string::npos)
            << r.err;
        EXPECT_TRUE(smtp.received().empty()) << name;
        EXPECT_EQ(unmarkedRows(book).size(), 3u) << name;
        data.execute("DELETE FROM [SENDTMPL]");
    }
}

// Another program saves the book while the runner's new book is complete
// and synced but not yet in its place: that save is kept, and the marks go
// into the book as it now is.
TEST_F(RunnerSend, BookSavedInsideTheReplaceWindowKeepsThatSave) {
    constexpr int kRows = 20;
    const std::string book = customerSheet(kRows);
    useAccount();
    const pid_t pid = startProgram("/st sheet", "ORVX_FAULT_STOP=workbook-replace");
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(st));
    runPython(
        "import sys, openpyxl\n"
        "wb = openpyxl.load_workbook(sys.argv[1])\n"
        "wb['宛先']['C2'] = '電話あり'\n"
        "wb.save(sys.argv[1])\n",
        {book});
    ::kill(pid, SIGCONT);
    const Outcome r = waitProgram(pid);
    EXPECT_EQ(r.status, kExitOk) << r.err;
    const std::vector<std::string> rows = sheetRows(book);
    ASSERT_EQ(rows.size(), kRows + 1u);
    EXPECT_EQ(rows[1], "s1@example.jp|客1|電話あり|済");
    EXPECT_EQ(unmarkedRows(book), std::vector<std::string>{});
    EXPECT_EQ(smtp.received().size(), static_cast<std::size_t>(kRows));
}

// A kill during the end-of-session save leaves a hidden copy of the book
// beside it; the next send of that book removes it, writes the marks, and
// sends nothing twice.
TEST_F(RunnerSend, KillDuringTheBookSaveLeavesNoCopyBehindAfterTheNextRun) {
    constexpr int kRows = 20;
    const std::string book = customerSheet(kRows);
    const std::string other = dir.write(".other.xlsx.Ab12Cd", "not ours");
    useAccount();
    auto copies = [&] {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            const std::string name = e.path().filename().string();
            if (name.starts_with(".list.xlsx.")) out.push_back(name);
        }
        return out;
    };
    Outcome r = runProgram("/st sheet", "ORVX_FAULT_POINT=workbook-save");
    EXPECT_EQ(r.status, -1) << r.err;
    EXPECT_EQ(copies().size(), 1u);
    EXPECT_EQ(smtp.received().size(), static_cast<std::size_t>(kRows));

    r = runProgram("/st sheet");
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(copies(), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(other));
    expectOneMailEach(kRows);
    EXPECT_EQ(unmarkedRows(book), std::vector<std::string>{});
}

TEST_F(RunnerSend, RefusedLoginFailsTheRunWithNoPasswordInAnyLogOrTrace) {
    // POP before SMTP is accepted; the SMTP server knows another password.
    DovecotServer pop;
    pop.addUser("shop", "Pw-7kq!2");
    pop.start();
    const std::string csv = writeCsv("list.csv", {"mail,name,sent", "a@example.jp,青木,未"});
    addTemplate("csv", 2, csv, "", "1", "2", "3");
    useAccount("Pw-7kq!2");
    data.execute("UPDATE [ACCOUNT] SET [POP_BEFORE_SMTP] = 1");

    const Outcome r = runHere("/sta /sl /rl", pop.port());
    EXPECT_EQ(r.status, kExitJobFailed);
    EXPECT_NE(r.err.find("Orvelle4: 0件のメールを送信しました。\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1件のメールを送信できませんでした。"), std::string::npos) << r.err;
    EXPECT_TRUE(smtp.received().empty());
    EXPECT_EQ(smtp.authAttempts(), std::vector<std::string>{"shop"});

    const std::string smtpTrace = readFile(home.programFolder() + "/smtp.log");
    const std::string popTrace = readFile(home.programFolder() + "/pop3.log");
    EXPECT_NE(smtpTrace.find("AUTH PLAIN"), std::string::npos) << smtpTrace;
    EXPECT_NE(popTrace.find("USER shop"), std::string::npos) << popTrace;
    const std::string secrets[] = {"Pw-7kq!2", jcode::base64Encode("Pw-7kq!2"),
                                   jcode::base64Encode(std::string("shop\0shop\0Pw-7kq!2", 18))};
    for (const std::string& text : {r.err, smtpTrace, popTrace, readFile(logFile)})
        for (const std::string& secret : secrets)
            EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
}

}  // namespace
}  // namespace orvx::test

namespace orvx::test {
namespace {

// The list changes under the send (another program inserts a customer on
// top while the mails go, or inserts or sorts after a run was killed with
// its marks in the journal): every mark still lands on the row of the
// customer who got the mail, so every customer gets exactly one mail and
// every row is marked exactly when its customer was mailed.
TEST_F(RunnerSend, MarksFollowTheirCustomerWhenTheListChanges) {
    constexpr int kRows = 60;
    useAccount();
    const struct {
        const char* op;
        bool duringTheSend;  // else after a kill following the 20th mark
        int customers;
    } cases[] = {{"insert", true, kRows + 1}, {"insert", false, kRows + 1}, {"sort", false, kRows}};
    for (const auto& c : cases) {
        const std::string when = std::string(c.op) + (c.duringTheSend ? " during" : " after");
        mailsFrom = smtp.received().size();
        const std::string book = customerSheet(kRows);
        if (c.duringTheSend) {
            const pid_t pid = startProgram("/st sheet", "ORVX_FAULT_STOP=mail-marked@20");
            int st = 0;
            ASSERT_EQ(::waitpid(pid, &st, WUNTRACED), pid);
            ASSERT_TRUE(WIFSTOPPED(st));
            editList(book, c.op);
            ::kill(pid, SIGCONT);
            const Outcome r = waitProgram(pid);
            EXPECT_EQ(r.status, kExitOk) << when << r.err;
            EXPECT_EQ(smtp.received().size() - mailsFrom, static_cast<std::size_t>(kRows)) << when;
            expectMarksMatchMails(book, when);
        } else {
            const Outcome r = runProgram("/st sheet", "ORVX_FAULT_POINT=mail-marked@20");
            EXPECT_EQ(r.status, -1) << when << r.err;
            EXPECT_EQ(smtp.received().size() - mailsFrom, 20u) << when;
            editList(book, c.op);
        }
        const Outcome r = runProgram("/st sheet");
        EXPECT_EQ(r.status, kExitOk) << when << r.err;
        expectOneMailEach(c.customers);
        expectMarksMatchMails(book, when + ", next run");
        EXPECT_EQ(unmarkedRows(book), std::vector<std::string>{}) << when;
        EXPECT_EQ(journals(), std::vector<std::string>{}) << when;
        data.execute("DELETE FROM [SENDTMPL]");
    }
}

// With one mail per address (TO_DISTINCT), the mail's mark goes onto every
// row it stood for, wherever those rows stand once the list has changed.
TEST_F(RunnerSend, OneMailPerAddressMarksEveryRowOfItsCustomerWhenTheListChanges) {
    constexpr int kRows = 20;
    std::vector<std::vector<std::string>> rows{{"mail", "name", "x", "sent"}};
    for (int i = 1; i <= kRows; ++i)
        rows.push_back(
            {"s" + std::to_string(i) + "@example.jp", "客" + std::to_string(i), "", "未"});
    for (int i = 1; i <= 5; ++i)
        rows.push_back(
            {"S" + std::to_string(i) + "@example.jp", "客" + std::to_string(i), "", "未"});
    const std::string book = writeSheet("list.xlsx", rows);
    addTemplate("sheet", 3, book, "宛先", "1", "2", "4");
    data.execute("UPDATE [SENDTMPL] SET [TO_DISTINCT] = 1");
    useAccount();
    const pid_t pid = startProgram("/st sheet", "ORVX_FAULT_STOP=mail-marked@3");
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(st));
    editList(book, "insert");
    ::kill(pid, SIGCONT);
    Outcome r = waitProgram(pid);
    EXPECT_EQ(r.status, kExitOk) << r.err;
    expectOneMailEach(kRows);
    EXPECT_EQ(unmarkedRows(book), std::vector<std::string>{"new@example.jp|新規||未"});

    r = runProgram("/st sheet");
    EXPECT_EQ(r.status, kExitOk) << r.err;
    expectOneMailEach(kRows + 1);
    EXPECT_EQ(unmarkedRows(book), std::vector<std::string>{});
    EXPECT_EQ(journals(), std::vector<std::string>{});
}

// A mark whose customer's row was doubled (two rows without the mark with
// the cells it was built from) is written nowhere: the run names the book,
// the address and the reason and fails, the mark stays in the journal, and
// no later run mails that customer while it is held. Once the list is
// mended the mark goes in. (A mark whose customer is on no row any more
// ends: RunnerSendOrders.AMarkWhoseRowIsGoneEndsAndALaterOrderOfThatCustomerIsMailed.)
TEST_F(RunnerSend, MarkWhoseCustomerIsDoubledIsHeldAndThatCustomerIsNotMailedAgain) {
    constexpr int kRows = 30;
    const std::string held = "s5@example.jp";
    const std::string reason = "送信時と同じ内容の印のない行が複数あり、どの行か決められません。";
    useAccount();
    const struct {
        const char* op;
        bool duringTheSend;
    } cases[] = {{"double", true}, {"double", false}};
    for (const auto& c : cases) {
        const std::string when = std::string(c.op) + (c.duringTheSend ? " during" : " after");
        mailsFrom = smtp.received().size();
        const std::string book = customerSheet(kRows);
        Outcome r;
        if (c.duringTheSend) {
            const pid_t pid = startProgram("/st sheet", "ORVX_FAULT_STOP=mail-marked@20");
            int st = 0;
            ASSERT_EQ(::waitpid(pid, &st, WUNTRACED), pid);
            ASSERT_TRUE(WIFSTOPPED(st));
            editList(book, c.op, held);
            ::kill(pid, SIGCONT);
            r = waitProgram(pid);
        } else {
            r = runProgram("/st sheet", "ORVX_FAULT_POINT=mail-marked@20");
            EXPECT_EQ(r.status, -1) << when << r.err;
            editList(book, c.op, held);
            r = runProgram("/st sheet");
        }
        // Reported by the run that meets it, and by every later one.
        for (int run = 0; run < 2; ++run) {
            EXPECT_EQ(r.status, kExitJobFailed) << when << r.err;
            EXPECT_NE(r.err.find("ブック(" + book +
                                 ")の1件の送信済みの印は、書き込む行が決まらないため書き込んで"
                                 "いません。\n" +
                                 held + "(送信時の6行目): " + reason),
                      std::string::npos)
                << when << r.err;
            EXPECT_NE(r.err.find("それまで、これらの宛先にはメールを送信しません。"),
                      std::string::npos)
                << when << r.err;
            EXPECT_EQ(r.err.find("送信済みの印を書き込めませんでした"), std::string::npos)
                << when << r.err;
            EXPECT_EQ(journals().size(), 1u) << when;
            expectOneMailEach(kRows);
            for (const std::string& row : sheetRows(book)) {
                if (row.starts_with(held + "|")) {
                    EXPECT_EQ(row, held + "|客5||未") << when;
                }
            }
            if (run == 0) r = runProgram("/st sheet");
        }
        // Mended: one row of the customer again, at the end of the list,
        // which gets the mark; nobody gets a second mail.
        editList(book, "delete", held);
        runPython(
            "import sys, openpyxl\n"
            "wb = openpyxl.load_workbook(sys.argv[1])\n"
            "wb['宛先'].append([sys.argv[2], '客5', None, '未'])\n"
            "wb.save(sys.argv[1])\n",
            {book, held});
        r = runProgram("/st sheet");
        EXPECT_EQ(r.status, kExitOk) << when << r.err;
        expectOneMailEach(kRows);
        EXPECT_EQ(unmarkedRows(book), std::vector<std::string>{}) << when;
        EXPECT_EQ(journals(), std::vector<std::string>{}) << when;
        data.execute("DELETE FROM [SENDTMPL]");
    }
}

// An office program opens the book while the mails go: at the end of the
// session nothing is written into the book (the program's later save of its
// own copy would undo it), the marks stay in the journal, the run says why
// and fails. A run while the book is still open sends nothing; the first
// run after it is closed writes the marks and mails nobody twice.
TEST_F(RunnerSend, BookOpenedInAnOfficeProgramDuringTheSendKeepsItsMarksInTheJournal) {
    constexpr int kRows = 30;
    const std::string book = customerSheet(kRows);
    useAccount();
    const std::string before = readFile(book);
    const pid_t pid = startProgram("/st sheet", "ORVX_FAULT_STOP=mail-marked@10");
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(st));
    const std::string lock = dir.write(".~lock.list.xlsx#", "office");
    ::kill(pid, SIGCONT);
    Outcome r = waitProgram(pid);
    EXPECT_EQ(r.status, kExitJobFailed) << r.err;
    EXPECT_NE(
        r.err.find("ブック(" + book +
                   ")は他のプログラムで開かれているため、送信済みの印を書き込んでいません。(" +
                   lock + ")"),
        std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("、ブックが閉じられた後の次の作成または送信の前に書き込みます。"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("送信済みの印を書き込めませんでした"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(book), before);
    EXPECT_EQ(journals().size(), 1u);
    expectOneMailEach(kRows);

    r = runProgram("/st sheet");
    EXPECT_EQ(r.status, kExitJobFailed) << r.err;
    EXPECT_EQ(readFile(book), before);
    EXPECT_EQ(journals().size(), 1u);

    fs::remove(lock);
    r = runProgram("/st sheet");
    EXPECT_EQ(r.status, kExitOk) << r.err;
    expectOneMailEach(kRows);
    EXPECT_EQ(unmarkedRows(book), std::vector<std::string>{});
    EXPECT_EQ(journals(), std::vector<std::string>{});
}

// A journal an earlier version wrote (cells without the address) is still
// written by row, and those customers are not mailed again.
TEST_F(RunnerSend, JournalOfAnEarlierVersionIsWrittenByRow) {
    constexpr int kRows = 10;
    const std::string book = customerSheet(kRows);
    useAccount();
    std::string path;
    {
        const sending::SendFolder folder(sendBox);
        path = sending::markJournalPath(folder, book);
    }
    std::ofstream(path) << "ORVXMARKS 1\n" << book << "\t宛先\n3\t1\tT\t済\n3\t2\tT\t済\n";
    const Outcome r = runProgram("/st sheet");
    EXPECT_EQ(r.status, kExitOk) << r.err;
    expectOneMailEach(kRows - 2);
    EXPECT_EQ(mailsPerAddress().count("s1@example.jp"), 0u);
    EXPECT_EQ(mailsPerAddress().count("s2@example.jp"), 0u);
    EXPECT_EQ(unmarkedRows(book), std::vector<std::string>{});
    EXPECT_EQ(journals(), std::vector<std::string>{});
}

}  // namespace
}  // namespace orvx::test

namespace orvx::test {
namespace {

// A list of orders (address, order number, amount, order day, mark), a
// customer on as many rows as orders, and the template "orders" over it
// whose mail names the order. Mails are counted per order and marks per row.
class RunnerSendOrders : public RunnerSend {
  protected:
    // `orders` rows ORD01 ... whose customers are q01 ... q`customers`, in
    // turn; every row unmarked ("未").
    std::string orderList(int orders, int customers) {
        std::vector<std::pair<std::string, std::string>> rows;
        for (int i = 1; i <= orders; ++i)
            rows.push_back({customer((i - 1) % customers + 1), order(i)});
        return orderBook(rows);
    }
    static std::string customer(int n) {
        return "q" + std::string(n < 10 ? "0" : "") + std::to_string(n) + "@example.jp";
    }
    static std::string order(int n) {
        return "ORD" + std::string(n < 10 ? "0" : "") + std::to_string(n);
    }
    // Rows (address, order) with the mark `unmarked`; an order's amount and
    // day (a number and a date cell) follow from its number.
    std::string orderBook(const std::vector<std::pair<std::string, std::string>>& rows) {
        const std::string book = dir.file("orders.xlsx");
        std::string args;
        for (const auto& [to, o] : rows) args += to + "\t" + o + "\n";
        runPython(rowOf() +
                      "path, unmarked, lines = sys.argv[1], sys.argv[2], sys.argv[3]\n"
                      "wb = openpyxl.Workbook()\n"
                      "ws = wb.active\n"
                      "ws.title = '宛先'\n"
                      "ws.append(['mail', 'order', 'amount', 'day'] + "
                      "(['status', 'tracking'] if WIDE else []) + ['sent'])\n"
                      "for line in lines.splitlines():\n"
                      "    to, o = line.split('\\t')\n"
                      "    ws.append(row(to, o, unmarked))\n"
                      "wb.save(path)\n",
                  {book, unmarked, args});
        addTemplate("orders", 3, book, "宛先", "1", "2", std::to_string(markIndex() + 1));
        data.execute("UPDATE [SENDTMPL] SET [EXTR_DATA] = ?1", {db::Value(unmarked)});
        return book;
    }
    // Another program edits the list: "insert" or "append" an order of the
    // address, "sort" by address and order Z to A, "delete" an order's
    // rows, "double" its row (a copy on top), "copy" it (a copy right below
    // it), "copyend" (a copy at the end), "undouble" (the first of its rows
    // goes), "edit" its amount, "status" (a status and a tracking number
    // typed into its row), "mark" (`to` typed into the mark cell of its
    // first row), "memo" (a column with a value in every row added on the
    // right).
    void editOrders(const std::string& book, const std::string& op, const std::string& o,
                    const std::string& to = "") {
        runPython(rowOf() +
                      "path, op, o, to, unmarked = sys.argv[1:6]\n"
                      "wb = openpyxl.load_workbook(path)\n"
                      "ws = wb['宛先']\n"
                      "rows = [[c.value for c in r] for r in ws.iter_rows(min_row=2)]\n"
                      "if op == 'insert':\n"
                      "    rows.insert(0, row(to, o, unmarked))\n"
                      "elif op == 'append':\n"
                      "    rows.append(row(to, o, unmarked))\n"
                      "elif op == 'sort':\n"
                      "    rows.sort(key=lambda r: (r[0], r[1]), reverse=True)\n"
                      "elif op == 'delete':\n"
                      "    rows = [r for r in rows if r[1] != o]\n"
                      "elif op == 'double':\n"
                      "    rows.insert(0, list(next(r for r in rows if r[1] == o)))\n"
                      "elif op == 'undouble':\n"
                      "    rows.remove(next(r for r in rows if r[1] == o))\n"
                      "elif op == 'copy':\n"
                      "    i = next(i for i, r in enumerate(rows) if r[1] == o)\n"
                      "    rows.insert(i + 1, list(rows[i]))\n"
                      "elif op == 'copyend':\n"
                      "    rows.append(list(next(r for r in rows if r[1] == o)))\n"
                      "elif op == 'edit':\n"
                      "    for r in rows:\n"
                      "        if r[1] == o:\n"
                      "            r[2] += 1\n"
                      "elif op == 'status':\n"
                      "    for r in rows:\n"
                      "        if r[1] == o:\n"
                      "            r[4], r[5] = '発送済', '1234-5678-9012'\n"
                      "elif op == 'mark':\n"
                      "    next(r for r in rows if r[1] == o)[-1] = to\n"
                      "elif op == 'memo':\n"
                      "    ws.cell(row=1, column=ws.max_column + 1).value = 'memo'\n"
                      "    for r in rows:\n"
                      "        r.append('メモ' + r[1])\n"
                      "ws.delete_rows(2, ws.max_row)\n"
                      "for r in rows:\n"
                      "    ws.append(r)\n"
                      "wb.save(path)\n",
                  {book, op, o, to, unmarked});
    }
    // The send of "orders" with the list changed by `edit` at its `n`th
    // mark: while the send runs (stopped there, then let go on), or after a
    // kill there and then sent again. The outcome of the send that ends it.
    Outcome sendWithListChangedAtMark(int n, bool duringTheSend,
                                      const std::function<void()>& edit) {
        const std::string at = "mail-marked@" + std::to_string(n);
        if (duringTheSend) {
            const pid_t pid = startStoppedAt("/st orders", at);
            edit();
            ::kill(pid, SIGCONT);
            return waitProgram(pid);
        }
        const Outcome killed = runProgram("/st orders", "ORVX_FAULT_POINT=" + at);
        EXPECT_EQ(killed.status, -1) << killed.err;
        EXPECT_EQ(smtp.received().size() - mailsFrom, static_cast<std::size_t>(n));
        edit();
        return runProgram("/st orders");
    }
    // How often each order was mailed (since the first `mailsFrom` mails):
    // the subject begins with it.
    std::map<std::string, int> mailsPerOrder() {
        std::map<std::string, int> out;
        const auto all = smtp.received();
        for (std::size_t i = mailsFrom; i < all.size(); ++i) {
            TempDir saved;
            const std::string subject =
                platform::mail::MailMessage::parse(all[i].data, saved.str()).subject();
            ++out[subject.substr(0, subject.find("様"))];
        }
        return out;
    }
    // Every order got at most one mail (two those of `mailedTwice`) and
    // every row's mark says whether its order got one; with `all`, every
    // order of the list got its mail.
    void expectOrdersMarkedAsMailed(const std::string& book, const std::string& when,
                                    bool all = true) {
        const std::map<std::string, int> got = mailsPerOrder();
        for (const auto& [o, n] : got)
            EXPECT_EQ(n, mailedTwice.count(o) ? 2 : 1) << when << " " << o;
        const std::vector<std::string> rows = sheetRows(book);
        for (std::size_t i = 1; i < rows.size(); ++i) {
            std::vector<std::string> f;
            std::istringstream in(rows[i]);
            for (std::string cell; std::getline(in, cell, '|');) f.push_back(cell);
            ASSERT_GE(f.size(), 4u) << rows[i];
            const std::string mark = f.size() > markIndex() ? f[markIndex()] : "";
            const bool mailed = got.count(f[1]) > 0;
            EXPECT_EQ(isOurMark(mark), mailed) << when << " row " << i + 1 << ": " << rows[i];
            if (all && !notMailed.count(f[1])) {
                EXPECT_TRUE(mailed) << when << " row " << i + 1 << ": " << rows[i];
            }
        }
    }
    std::function<bool(const std::string&)> isOurMark = [](const std::string& m) {
        return m == "済";
    };
    std::set<std::string> notMailed;    // orders of the list that are not ours to mail
    std::set<std::string> mailedTwice;  // orders whose row cannot be told, mailed again
    std::string unmarked = "未";

    // With `statusColumns` the list has a status and a tracking column,
    // empty until an order ships, before the mark.
    bool statusColumns = false;
    std::size_t markIndex() const { return statusColumns ? 6 : 4; }

    // row(address, order, mark): a mark "@YYYY-MM-DD" is a date cell.
    std::string rowOf() const {
        return std::string("import sys, datetime, openpyxl\n") +
               "WIDE = " + (statusColumns ? "True" : "False") + "\n" +
               "def row(to, o, mark):\n"
               "    n = int(o[3:])\n"
               "    if mark.startswith('@'):\n"
               "        mark = datetime.datetime.fromisoformat(mark[1:])\n"
               "    return [to, o, 1000 + 10 * n, datetime.datetime(2024, 5, 1) + "
               "datetime.timedelta(days=n)] + ([None, None] if WIDE else []) + [mark or None]\n";
    }
};

// A customer with several orders: a new order of a customer already mailed,
// inserted on top while the mails go or after a kill that left the marks in
// the journal, is a new row. The marks go onto the orders that were mailed,
// the new order gets its own mail, and no order is mailed twice.
TEST_F(RunnerSendOrders, ANewOrderOfACustomerAlreadyMailedGetsItsOwnMail) {
    useAccount();
    for (const bool duringTheSend : {true, false}) {
        const std::string when = duringTheSend ? "during" : "after a kill";
        mailsFrom = smtp.received().size();
        const std::string book = orderList(30, 10);
        Outcome r = sendWithListChangedAtMark(
            10, duringTheSend, [&] { editOrders(book, "insert", "ORD31", customer(1)); });
        if (duringTheSend) {
            EXPECT_EQ(r.status, kExitOk) << when << r.err;
            EXPECT_EQ(smtp.received().size() - mailsFrom, 30u) << when;
            expectOrdersMarkedAsMailed(book, when, false);
            r = runProgram("/st orders");
        }
        EXPECT_EQ(r.status, kExitOk) << when << r.err;
        EXPECT_EQ(mailsPerOrder().size(), 31u) << when;
        expectOrdersMarkedAsMailed(book, when + ", next run");
        EXPECT_EQ(journals(), std::vector<std::string>{}) << when;
        data.execute("DELETE FROM [SENDTMPL]");
    }
}

// The mark is the day of the send (a date mark), a customer also has an
// older order marked on an earlier day (a date cell), and after a kill the
// list is sorted (and the order mailed is edited too): the older order's
// date is a mark, not a row without one, so the mark goes onto the order
// mailed (edited too: its order number and day still tell it) and the older
// order keeps its date.
TEST_F(RunnerSendOrders, ADateMarkGoesOntoItsOrderWhenTheListIsSortedAfterAKill) {
    useAccount();
    unmarked = "";
    isOurMark = [](const std::string& m) {
        return m.size() == 10 && m[4] == '/' && m[7] == '/' && m.starts_with("20");
    };
    notMailed = {"ORD00"};
    for (const bool edited : {false, true}) {
        const std::string when = edited ? "sorted and edited" : "sorted";
        mailsFrom = smtp.received().size();
        const std::string book = orderList(30, 30);
        editOrders(book, "append", "ORD00", customer(1));
        {
            // The older order was mailed on an earlier day.
            runPython(
                "import sys, datetime, openpyxl\n"
                "wb = openpyxl.load_workbook(sys.argv[1])\n"
                "ws = wb['宛先']\n"
                "ws.cell(row=ws.max_row, column=5).value = datetime.datetime(2024, 1, 10)\n"
                "wb.save(sys.argv[1])\n",
                {book});
        }
        data.execute("UPDATE [SENDTMPL] SET [SENT_TYPE] = 4, [SENT_VALUE] = '#OVL_TODAY#'");
        const Outcome r = sendWithListChangedAtMark(10, false, [&] {
            editOrders(book, "sort", "");
            if (edited) editOrders(book, "edit", "ORD01");
        });
        EXPECT_EQ(r.status, kExitOk) << when << r.err;
        EXPECT_EQ(r.err.find("書き込まずに終えました"), std::string::npos) << when << r.err;
        EXPECT_EQ(mailsPerOrder().size(), 30u) << when;
        expectOrdersMarkedAsMailed(book, when);
        for (const std::string& row : sheetRows(book)) {
            if (row.find("|ORD00|") != std::string::npos) {
                EXPECT_TRUE(row.ends_with("|2024-01-10 00:00:00")) << row;
            }
        }
        EXPECT_EQ(journals(), std::vector<std::string>{}) << when;
        data.execute("DELETE FROM [SENDTMPL]");
    }
}

// One mail per customer (TO_DISTINCT) stands for all of its orders. After a
// kill, one of the orders a mail stood for is deleted (and a new customer's
// order inserted on top): the orders left get the mark, the deleted one's
// mark ends, and every customer has had one mail.
TEST_F(RunnerSendOrders, OneMailPerCustomerMarksTheOrdersLeftWhenOneOfThemIsDeleted) {
    useAccount();
    for (const bool inserted : {false, true}) {
        const std::string when = inserted ? "deleted and inserted" : "deleted";
        mailsFrom = smtp.received().size();
        const std::string book = orderList(30, 10);
        data.execute("UPDATE [SENDTMPL] SET [TO_DISTINCT] = 1");
        const Outcome r = sendWithListChangedAtMark(3, false, [&] {
            editOrders(book, "delete", "ORD11");
            if (inserted) editOrders(book, "insert", "ORD31", "new@example.jp");
        });
        EXPECT_EQ(r.status, kExitOk) << when << r.err;
        expectOneMailEach(inserted ? 11 : 10);
        EXPECT_EQ(unmarkedRows(book), std::vector<std::string>{}) << when;
        EXPECT_EQ(journals(), std::vector<std::string>{}) << when;
        data.execute("DELETE FROM [SENDTMPL]");
    }
}

// The row of an order that was mailed is deleted (during the send, or after
// a kill) and later the customer places a new order: the mark of the gone
// row ends, named once, without failing the run, and the new order is a
// new row that gets its own mail and mark.
TEST_F(RunnerSendOrders, AMarkWhoseRowIsGoneEndsAndALaterOrderOfThatCustomerIsMailed) {
    useAccount();
    for (const bool duringTheSend : {true, false}) {
        const std::string when = duringTheSend ? "during" : "after a kill";
        mailsFrom = smtp.received().size();
        const std::string book = orderList(30, 30);
        Outcome r = sendWithListChangedAtMark(10, duringTheSend,
                                              [&] { editOrders(book, "delete", "ORD05"); });
        EXPECT_EQ(r.status, kExitOk) << when << r.err;
        EXPECT_NE(
            r.err.find("ブック(" + book + ")の1件の送信済みの印は、書き込まずに終えました。\n" +
                       customer(5) + "(送信時の6行目): この宛先の行がブックにありません。"),
            std::string::npos)
            << when << r.err;
        EXPECT_EQ(r.err.find("書き込む行が決まらない"), std::string::npos) << when << r.err;
        EXPECT_EQ(mailsPerOrder().size(), 30u) << when;
        expectOrdersMarkedAsMailed(book, when);
        EXPECT_EQ(journals(), std::vector<std::string>{}) << when;

        // Told once: the next run says nothing of it.
        r = runProgram("/st orders");
        EXPECT_EQ(r.status, kExitOk) << when << r.err;
        EXPECT_EQ(r.err.find(customer(5)), std::string::npos) << when << r.err;

        editOrders(book, "append", "ORD31", customer(5));
        r = runProgram("/st orders");
        EXPECT_EQ(r.status, kExitOk) << when << r.err;
        EXPECT_EQ(mailsPerOrder().count("ORD31"), 1u) << when;
        expectOrdersMarkedAsMailed(book, when + ", new order");
        EXPECT_EQ(journals(), std::vector<std::string>{}) << when;
        data.execute("DELETE FROM [SENDTMPL]");
    }
}

// A mark is held (its order's row was doubled after a kill). Writing the
// next session's journal fails (a full disk), and then a kill comes while
// it is written: the held mark's journal is still there, whole, so that
// order is not mailed again; once the list is mended it gets its mark.
TEST_F(RunnerSendOrders, AHeldMarkOutlivesAJournalWriteThatFailsOrIsKilled) {
    useAccount();
    const std::string book = orderList(30, 30);
    Outcome r = sendWithListChangedAtMark(10, false, [&] { editOrders(book, "double", "ORD05"); });
    EXPECT_EQ(r.status, kExitJobFailed) << r.err;
    EXPECT_NE(r.err.find(customer(5) + "(送信時の6行目): 送信時と同じ内容の印のない行が複数あり"),
              std::string::npos)
        << r.err;
    ASSERT_EQ(journals().size(), 1u);
    const std::string journal = sendBox + "/" + journals().front();
    const std::string held = readFile(journal);
    EXPECT_NE(held.find(customer(5)), std::string::npos) << held;
    EXPECT_EQ(mailsPerOrder().size(), 30u);

    // A new order, so that a session starts and writes its journal.
    editOrders(book, "append", "ORD31", customer(31));
    const std::size_t before = smtp.received().size();
    r = runProgram("/st orders", "ORVX_FAULT_FAIL=mark-journal-replace-write");
    EXPECT_EQ(r.status, kExitJobFailed) << r.err;
    EXPECT_NE(r.err.find("送信済みの印の記録("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(journals().front() + ")を書き込めません。"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(journal), held);
    r = runProgram("/st orders", "ORVX_FAULT_POINT=mark-journal-replace");
    EXPECT_EQ(r.status, -1) << r.err;
    EXPECT_EQ(readFile(journal), held);
    EXPECT_EQ(smtp.received().size(), before);

    // Still held: the new order goes, the doubled one does not.
    r = runProgram("/st orders");
    EXPECT_EQ(r.status, kExitJobFailed) << r.err;
    EXPECT_EQ(mailsPerOrder().count("ORD31"), 1u);
    EXPECT_EQ(mailsPerOrder().at("ORD05"), 1);
    EXPECT_EQ(journals().size(), 1u);

    editOrders(book, "undouble", "ORD05");
    r = runProgram("/st orders");
    EXPECT_EQ(r.status, kExitOk) << r.err;
    expectOrdersMarkedAsMailed(book, "mended");
    EXPECT_EQ(mailsPerOrder().size(), 31u);
    EXPECT_EQ(filesIn(sendBox), 0u);
}

}  // namespace
}  // namespace orvx::test

namespace orvx::test {
namespace {

// How a send's marks came to wait in the journal, what the operator did to
// the list meanwhile, and how a held mark's way out is followed.
// One send of a small list's case: the operator's change before it (Python
// over the list's header `hd` and rows, see ListEdits), the mark after
// which it is killed (0: it runs to its end; kOpenFromFirstMail: an office
// program opens the book with the first mail and holds it to the send's
// end, so every mark waits, and closes it before the next send), its exit
// status and a text its messages hold ("!text": a text they do not hold;
// "" none asked; several, one a line); and, run before the edit, Python
// over the lines of the journal the sends before left (see journalScript).
constexpr int kOpenFromFirstMail = -1;
struct ListRun {
    const char* edit;
    int killAt;
    int status;
    const char* told = "";
    const char* journal = "";
};

struct WaitingMarks {
    int customers = 0;        // 30: one row per customer; 10: three orders each
    const char* op = "";      // the operator's change while the marks wait ("" none)
    bool bookOpen = false;    // the session ended after the 10th mark with the book open
                              // in an office program; else the run was killed there
    const char* wayOut = "";  // a held order: "undouble" deletes its copy, "mark"
                              // types the mark into the row mailed
    bool dateMark = false;    // the mark is the day of the send; rows marked before
                              // yesterday are sent (again)
    bool refused = false;     // the server refuses the third customer's address (550)

    // A case on a small list of its own (see listShape) instead of the
    // 30 orders: its sends in turn, and how it ends.
    const char* name = "";   // the case's name in the table
    const char* list = "";   // the list's shape
    const char* mark = "X";  // the mark written; "today" the day of the send
    std::vector<ListRun> runs = {};
    const char* mails = "";  // the mails at the end, one key per mail (any order; the
                             // words of a key holding a space are compared one by one)
    const char* marks = "";  // the rows at the end from the top, "key=mark" each
                             // ("@today" the day of the send)
};

void PrintTo(const WaitingMarks& c, std::ostream* os) {
    if (*c.list) {
        *os << c.name;
        return;
    }
    *os << c.customers << " customers, " << (*c.op ? c.op : "unchanged") << ", "
        << (c.bookOpen ? "book open" : "killed") << (*c.wayOut ? ", then " : "") << c.wayOut
        << (c.dateMark ? ", date mark" : "") << (c.refused ? ", refused" : "");
}

class MarksWaitWhileTheListChanges : public RunnerSendOrders,
                                     public ::testing::WithParamInterface<WaitingMarks> {
  protected:
    // The local date `offset` days from today, "YYYY/MM/DD".
    static std::string localDay(int offset) {
        const std::time_t t = std::time(nullptr) + static_cast<std::time_t>(offset) * 86400;
        std::tm tm{};
        ::localtime_r(&t, &tm);
        char text[16];
        std::strftime(text, sizeof text, "%Y/%m/%d", &tm);
        return text;
    }
    // The operator's change: a new order of q01 on top, a sort, ORD05's row
    // deleted or copied, a status and a tracking number typed into ORD01, a
    // column of notes on the right, or ORD01's amount edited and a sort.
    void change(const std::string& book, const std::string& op) {
        if (op == "insert") {
            editOrders(book, "insert", order(31), customer(1));
        } else if (op == "status") {
            editOrders(book, "status", order(1));
        } else if (op == "editsort") {
            editOrders(book, "edit", order(1));
            editOrders(book, "sort", "");
        } else if (!op.empty()) {
            editOrders(book, op, order(5));
        }
    }

    // A small list: its header and rows (Python), the column of its mark
    // (from 1, as the template names it) and the headers whose cells make a
    // row's key, which the mail's subject begins with.
    struct ListShape {
        const char* rows;
        int markColumn;
        const char* key;
    };
    // "h7": q01 ordered ORD01 and ORD01b (item A, 1200 each) and ORD01c (C,
    // 3000), q02 ORD02; "markSecond": the same with the mark column second;
    // "kept": earlier orders stay in the list with their mark; "plain": no
    // order number, and q01 on two rows alike; "ten": q01 ... q10 on a row
    // each, q03 on two rows alike.
    //
    // "orders": ORD01 ... ORD20 of q01 ... q08, one to three orders each
    // (q06 only ORD20); items A, B, C at 1200, 800, 3000, but ORD14 at
    // 1500; every status 受付 but ORD09's 入金待ち; one memo, ORD12's
    // ギフト包装. "tracked": the same with a tracking number beside the
    // order number; "rowNo": with a first column No. of =ROW()-1. "priced":
    // eight orders whose amounts all differ. "numbered": eight orders with a
    // No. typed 1 ... 8 from the top. "perCustomer": q01 ... q10 on a row
    // each with ORD01 ... ORD10 (two of them named 佐藤). "keptNamed": earlier
    // orders kept with their mark, and a name column. "twins": q01 on two
    // rows alike, no order number, and a status.
    //
    // "customers": q01 ... q10 on a row each, no order number; items A, B, C
    // at 1200, 800, 3000 by turns, so only the name tells a row (q04 鈴木 B).
    // "named": the same with an order number ORD1001 ... ORD1010 and a
    // status; "customerNo": with a customer number C-0207 ... beside the
    // name; "contact": with a zip, an address and a phone too. "market":
    // eight customers on a row each with the order numbers of a marketplace,
    // 123456-20261214-0000001 ..., and amounts that all differ. "orders1001":
    // "orders" numbered 1001 ... 1020 ("orders1001Items": keyed by name and
    // item); "phoneOrders": the same with two
    // orders taken by phone and left without a number (q04's fifth row and
    // q02's sixteenth).
    //
    // "contactDigits": "contact" with its zips written as seven digits,
    // 1370011 ..., and its phones as digits, 08010130017 .... "tracked1001":
    // ORD1001 ... ORD1008 of q01 ... q03 with a tracking number beside the
    // order number, the first six marked already and shipped as TRK-5001 ...
    // TRK-5006, the last two without one. "trackedFour": q01 ORD1001 and
    // ORD1002, q02 ORD1003 and ORD1004, each shipped as TRK-5001 ... but
    // ORD1004. "customerNoOnly": q01 ... q08 on a row each told by a
    // customer number C-0101 ... alone, items A, B, C by turns;
    // "customerNoOnlyDigits" with 0101 ..., "customerNoOnlyNumbers" with the
    // numbers 101 .... "customerNoOrders": its first three with order
    // numbers ORD1001 ... ORD1003. "phoneOrder": q01 ... q03 on a row each
    // with order numbers 1001 ... 1003, and 田中 with an order taken by
    // phone and left without a number. "fullWidth": three customers on a row
    // each with order numbers written full width, Ｐ１００１ ....
    //
    // "phoneSend": mail | name | tel | order | item | amount | done, q01 ...
    // q03 with ORD1001 ... ORD1003 marked earlier, and q04 田中's order taken
    // by phone and left without a number, the one row to mail (item A at
    // 1200, as q01's); "phoneSendCustomerNo": the same with a customer number
    // C-0101 ... beside the name; "oneMail": the same with 田中's order
    // numbered ORD1004, item A at 3000. "customerNoNames": twenty customers
    // on a row each told by a customer number C-0101 ... and a name (all
    // different), no order number, items A, B, C by turns, every status 受付.
    // "zips": twenty customers on a row each, the names repeating, told by a
    // zip of seven digits alone, far apart (1120011 ... 3400011, q10's
    // 2200011). "trackedOnce": ORD1001 ... ORD1008 of q01 ... q08 on a row
    // each with a tracking number beside the order number, the first six
    // marked and shipped as TRK-5001 ..., the last two without one.
    //
    // "phoneDigits": mail | name | zip | tel | order | item | amount | done,
    // q01 ... q03 with ORD1001 ... ORD1003 marked 済 earlier, zips of seven
    // digits and phones as digits, and q04 田中 (3300063, 09013962624) with
    // an order taken by phone and left without a number, item A at 1200: the
    // one row to mail. "customersContact": "customers" with a zip and a phone
    // as digits and every status 受付. "oneMailSuffixed": "phoneDigits"
    // with order numbers 1001-A ..., 田中's 1004-A. "custNo": mail | custno | name | zip |
    // address | item | amount | tracking | done, c01 ... c05 on a row each
    // with the customer numbers K0101 ..., items A, B, C at 1200, 2400,
    // 3000; "custNoKanji": its customer number's header 顧客番号;
    // "custNoRepeating": c01 ... c03 on two or three rows each, every item
    // on two rows or more.
    //
    // "tracked1001Random", "tracked1001Dated", "tracked1001Carts":
    // "tracked1001" with order numbers of eight random digits, of the order
    // date and a count (2026120102 ...) or cart ids; "tracked1001Timed":
    // with an order time in place of the order number. "fourNumbered":
    // "phoneOrder" with 田中's order numbered 1004 and the first two marked
    // earlier. "zips4877778": "zips" with q10's zip 4877778.
    // "twinsAfterAMarkedOrder": q01's earlier order (C, 発送済) marked X,
    // then q01's twins (A, 1200, 受付) and q02 on a row.
    //
    // "numberedByFormula": mail | No | name | item | qty | amount | status |
    // done, No of =ROW()-1, no order number, ten orders of q01 ... q03 whose
    // every cell but No is held by another row too; "numberedByHand": No
    // typed 1, 2, 3 .... "orderTimes": mail | 注文日時 | name | item | qty |
    // amount | status | memo | done, order times as date cells: q01 at 09:14
    // (C), 09:47 (E) and 10:36 (B, 2400, 午前指定), q02 at 10:02 (A);
    // "orderTimesText": the times as text, 2026/12/16 09:14 ....
    // "orderTimesNoYear": the times as text without the year, 12/16 09:14
    // ....
    //
    // "rowNoCustomers": mail | No | name | item | amount | status | done, No
    // of =ROW()-1, c01 ... c08 on a row each (c03 高橋), no order number,
    // items A, B, C by turns at 1200, 800, 3000, every status 受付;
    // "rowNoCustomersTyped": No typed 1, 2, 3 ...; "rowNoTracked": with an
    // empty tracking column before the mark; "rowNoOrders": with order
    // numbers ORD1001 ... beside the name; "rowNoTimed": with an order time
    // (date cells, 09:05, 09:10 ...) before the order number, c08's order
    // taken by phone, typed in late at the bottom without a number under the
    // earlier time 09:17. "amountsTyped": mail | name | order | item |
    // amount | status | done, ORD1001 ... ORD1005 of c01 ... c05;
    // "amountsByFormula": the amounts written =1200*1 .... "repeatSix": mail
    // | name | order | item | amount | status | memo | done, c01 ... c06 on a
    // row each with
    // ORD1001 ... ORD1006, then each again with the same item and amount
    // under ORD1007 ... ORD1012; c05's first order (the fifth row) taken by
    // phone without a number, c02's second awaiting payment (入金待ち), the
    // other statuses 受付, the memos empty; "repeatThree": the same of c01
    // ... c03 (ORD1001 ... ORD1006), c02's first order by phone, c03's
    // second awaiting payment. "userIds": mail | ユーザーID | name | tel |
    // item | qty | amount | status | done, r01 ... r10 on a row each with
    // user ids U0101 ... and phones 090-..., items A, B, C by turns (r09: C,
    // 2, 6000). "sharedNames": mail | name | item | qty | amount | status |
    // done, c01 ... c08 on a row each, no order number, four names each on
    // two customers' rows and no column whose values all differ (c03: 田中
    // A, 2, 2400). "numberedByFormulaMemo": "numberedByFormula" with a memo
    // column, empty on every row, before the mark.
    //
    // "worked": mail | No | order | name | item | amount | status | tracking
    // | done, No of =ROW()-1, r01 ... r04 on a row each (r03 高橋) with
    // ORD1001 ... ORD1004, items A, B, C by turns at 1200, 800, 3000, every
    // status 受付, the tracking column empty. "remarks": mail | name | zip |
    // item | qty | amount | お客様備考 | status | done, r01 ... r08 on a row
    // each, items A ... H (r05 土井: E, 2, 3000), remarks on the first,
    // third, fifth (午前指定) and seventh rows, every status 受付.
    // "fiveCustomers": the first five rows of "rowNoCustomers" keyed by name,
    // item and status; "fiveCustomersTyped" with No typed 1, 2, 3 ...;
    // "fiveCustomersTracked" the first five of "rowNoTracked" keyed by name,
    // item and tracking number.
    //
    // "oneProduct": "rowNoCustomers" of a shop of one product, c01 ... c04
    // (c04 鈴木) each ordering item A at 1200; "oneProductUnnumbered":
    // without No; "oneProduct8": c01 ... c08 (c08 福井); "fourItemsAt1200":
    // c01 ... c04 ordering items A ... D, each at 1200, keyed by name, item
    // and amount.
    // "postalCodes": mail | No | name | PostalCode | item | qty | amount |
    // status | done, No of =ROW()-1, r01 ... r05 on a row each (r03 高橋)
    // with zips of one area, 100-0003, 100-0006 ..., items A, B, C by turns,
    // three of each, every status 受付. "phoneArchive": mail | order | name
    // | item | qty | amount | status | done, r01 ... r05 (r03 高橋) with
    // ORD1001 ... ORD1004, r03 on two rows without a number: an earlier
    // phone order (G, 1, 1900, 発送済) marked X and today's (F, 3, 4500,
    // 受付); "phoneArchiveNumbered": with a first column No of =ROW()-1;
    // "phoneArchiveUnordered": without the order column.
    // "twinsAfterTwoMarkedOrders": "twinsAfterAMarkedOrder" with another
    // earlier order of q01 (E, 1800, 発送済) marked X on top. "fiveItems":
    // "fiveCustomers" ordering items A ... E at amounts that all differ;
    // "fiveItemsUnnumbered": without No; "fiveItemsCustomerNo": with a
    // customer number 顧客番号 C-0101 ... before the name;
    // "fiveItemsTimed": with an order time 注文日時 (date cells, 09:05,
    // 09:10 ...) before the name.
    // "mixedNumbers": mail | name | order | item | amount | status | done,
    // c01 ... c05 on a row each (c03 高橋) with order numbers of two
    // numberings, ORD1001, ORD1002, RE2001, ORD1003, RE2002, each ordering
    // item A at 1200, every status 受付 but c05's 入金待ち.
    //
    // "oneProductTold": "oneProduct" keyed by name, amount and status.
    // "repeatRice": mail | No | name | item | qty | amount | status |
    // tracking | done, No of =ROW()-1, a shop of one product (お米 5kg, 1,
    // 3000): c02 鈴木's earlier order, shipped as 368700000102 and marked
    // X, above today's orders of c01 青木, c02 and c03 高橋 (受付, no
    // tracking number); "repeatRiceJapanese": the same under Japanese
    // headers (氏名, 商品名, 数量, 金額, 状態, 追跡番号); "repeatRiceUnnumbered":
    // without No; "repeatRiceUntracked": without the tracking column;
    // "repeatRiceMemo": with a memo column, empty on every row, before the
    // mark; "repeatRiceCustomerNo": with a customer number 顧客番号 C-0101
    // ... before the name; "repeatRiceZips": with zips of one area 郵便番号
    // 100-0001 ... after the name; "repeatRiceOrdered": with order numbers
    // ORD1000 ... before the name; "repeatRiceFour": c01 ... c04 (c04 土井)
    // each with an earlier order shipped and marked X, the four above
    // today's order of each. "statusCodes": mail | No | name | item | amount
    // | status | done, No of =ROW()-1, r01 ... r04 on a row each (r02 馬場)
    // ordering items A ... D at 1200, 2400, 3000, 5500, every status 1:受付;
    // "statusCodesUnnumbered": without No; "statusCodesTracked": with an
    // empty tracking column before the mark; "statusCodesCustomerNo": with
    // a customer number 顧客番号 C-0101 ... before the name;
    // "statusCodesDated": every status 受付 and a delivery date お届け日 12/20
    // on every row before the mark; "shipFlags": a flag 発送フラグ of 0 on
    // every row in place of the status.
    // "twinsOfThreeAfterAMarkedOrder": "twins" (q01's twins, q02 and q03 on a
    // row each) below q01's earlier order (C, 3000, 発送済) marked X.
    // "phoneArchiveTwice": "phoneArchive" with another earlier phone order
    // of r03 (H, 1, 2000, 発送済) marked X above the first. "zipsOfOneArea":
    // mail | No | name | 郵便番号 | item | qty | amount | status | done, No of
    // =ROW()-1, r01 ... r05 on a row each (r03 高橋) with zips of one area,
    // 100-0003, 100-0006 ..., ordering three each of items A ... E at 3600,
    // 4500, 3000, 5400, 2700, every status 受付; "zipsOfOneAreaUnnumbered":
    // without No; "fiveOrders": without the zips; "fiveOrdersUnnumbered":
    // without the zips and No.
    //
    // A key's header may be followed by others ("|"): the header it is
    // renamed to, or the one that names the rows once its column is gone.
    static ListShape listShape(const std::string& name) {
        static const std::string h7 =
            "hd = ['mail', 'name', 'order', 'item', 'amount', 'status', 'done']\n"
            "rows = [['q01@example.jp', '青木', 'ORD01', 'A', 1200, None, None],\n"
            "        ['q01@example.jp', '青木', 'ORD01b', 'A', 1200, None, None],\n"
            "        ['q01@example.jp', '青木', 'ORD01c', 'C', 3000, None, None],\n"
            "        ['q02@example.jp', '馬場', 'ORD02', 'B', 2000, None, None]]\n";
        static const std::string markSecond =
            h7 + "hd = [hd[0], hd[6]] + hd[1:6]\nrows = [[r[0], r[6]] + r[1:6] for r in rows]\n";
        static const std::string plain =
            "hd = ['mail', 'name', 'item', 'amount', 'done']\n"
            "rows = [['q01@example.jp', '青木', 'A', 1200, None],\n"
            "        ['q01@example.jp', '青木', 'A', 1200, None],\n"
            "        ['q02@example.jp', '馬場', 'B', 2000, None]]\n";
        static const std::string ten =
            "hd = ['mail', 'name', 'item', 'amount', 'done']\n"
            "rows = [['q%02d@example.jp' % n, '客%d' % n, '品%d' % n, 1000 + 10 * n, None]\n"
            "        for n in range(1, 11)]\n"
            "rows.insert(3, list(rows[2]))\n";
        static const std::string kept =
            "hd = ['mail', 'order', 'done']\n"
            "rows = [['q01@example.jp', 'ORD01-1', 'X'], ['q03@example.jp', 'ORD03-0', 'X'],\n"
            "        ['q03@example.jp', 'ORD03-1', None], ['q04@example.jp', 'ORD04-1', None]]\n";
        static const std::string orders =
            "hd = ['mail', 'name', 'order', 'item', 'amount', 'status', 'memo', 'done']\n"
            "who = [None, '青木', '馬場', '千葉', '土井', '江藤', '石井', '福井', '後藤']\n"
            "price = {'A': 1200, 'B': 800, 'C': 3000}\n"
            "rows = [['q%02d@example.jp' % q, who[q], 'ORD%02d' % n, i, price[i], '受付', None,\n"
            "         None]\n"
            "        for n, (q, i) in enumerate(\n"
            "            [(1, 'A'), (2, 'B'), (3, 'C'), (1, 'B'), (4, 'A'), (5, 'C'), (2, 'A'),\n"
            "             (7, 'B'), (3, 'A'), (8, 'B'), (1, 'C'), (4, 'B'), (5, 'A'), (7, 'C'),\n"
            "             (8, 'A'), (2, 'C'), (3, 'B'), (7, 'A'), (5, 'B'), (6, 'A')], 1)]\n"
            "rows[8][5] = '入金待ち'\n"
            "rows[11][6] = 'ギフト包装'\n"
            "rows[13][4] = 1500\n";
        static const std::string tracked = orders +
                                           "hd.insert(3, 'tracking')\n"
                                           "for n, r in enumerate(rows, 1):\n"
                                           "    r.insert(3, '4912-0000-%04d' % n)\n";
        static const std::string rowNo = orders +
                                         "hd.insert(0, 'No.')\n"
                                         "for r in rows:\n"
                                         "    r.insert(0, '=ROW()-1')\n";
        static const std::string priced =
            "hd = ['mail', 'name', 'order', 'item', 'amount', 'done']\n"
            "rows = [['q01@example.jp', '青木', 'ORD01', 'A', 1180, None],\n"
            "        ['q01@example.jp', '青木', 'ORD02', 'B', 2350, None],\n"
            "        ['q02@example.jp', '馬場', 'ORD03', 'A', 1240, None],\n"
            "        ['q03@example.jp', '千葉', 'ORD04', 'C', 3100, None],\n"
            "        ['q01@example.jp', '青木', 'ORD05', 'A', 1320, None],\n"
            "        ['q02@example.jp', '馬場', 'ORD06', 'B', 2480, None],\n"
            "        ['q04@example.jp', '土井', 'ORD07', 'C', 2990, None],\n"
            "        ['q04@example.jp', '土井', 'ORD08', 'A', 1150, None]]\n";
        static const std::string numbered =
            "hd = ['No.', 'mail', 'name', 'order', 'item', 'amount', 'done']\n"
            "who = [None, '青木', '馬場', '千葉', '土井']\n"
            "price = {'A': 1200, 'B': 800, 'C': 3000}\n"
            "rows = [[n, 'q%02d@example.jp' % q, who[q], 'ORD%02d' % n, i, price[i], None]\n"
            "        for n, (q, i) in enumerate([(1, 'A'), (2, 'B'), (3, 'C'), (1, 'B'),\n"
            "                                    (2, 'A'), (4, 'C'), (3, 'A'), (4, 'B')], 1)]\n";
        static const std::string perCustomer =
            "hd = ['mail', 'name', 'order', 'item', 'amount', 'status', 'done']\n"
            "who = [None, '青木', '佐藤', '千葉', '馬場', '土井', '江藤', '佐藤', '福井', '後藤',\n"
            "       '石井']\n"
            "price = {'A': 1200, 'B': 800, 'C': 3000}\n"
            "rows = [['q%02d@example.jp' % n, who[n], 'ORD%02d' % n, 'ABC'[n % 3],\n"
            "         price['ABC'[n % 3]], '受付', None] for n in range(1, 11)]\n";
        static const std::string keptNamed =
            "hd = ['mail', 'name', 'order', 'item', 'done']\n"
            "rows = [['q01@example.jp', '青木', 'ORD01-1', 'A', 'X'],\n"
            "        ['q03@example.jp', '千葉', 'ORD03-0', 'B', 'X'],\n"
            "        ['q03@example.jp', '千葉', 'ORD03-1', 'A', None],\n"
            "        ['q04@example.jp', '土井', 'ORD04-1', 'B', None],\n"
            "        ['q05@example.jp', '江藤', 'ORD05-0', 'A', 'X'],\n"
            "        ['q05@example.jp', '江藤', 'ORD05-1', 'B', None]]\n";
        static const std::string twins =
            "hd = ['mail', 'name', 'item', 'amount', 'status', 'done']\n"
            "rows = [['q01@example.jp', '青木', 'A', 1200, '受付', None],\n"
            "        ['q01@example.jp', '青木', 'A', 1200, '受付', None],\n"
            "        ['q02@example.jp', '馬場', 'B', 800, '受付', None],\n"
            "        ['q03@example.jp', '千葉', 'C', 3000, '受付', None]]\n";
        static const std::string customers =
            "hd = ['mail', 'name', 'item', 'amount', 'done']\n"
            "who = [None, '青木', '馬場', '千葉', '鈴木', '土井', '江藤', '石井', '福井', '後藤',\n"
            "       '小林']\n"
            "price = {'A': 1200, 'B': 800, 'C': 3000}\n"
            "rows = [['q%02d@example.jp' % n, who[n], 'ABC'[n % 3], price['ABC'[n % 3]], None]\n"
            "        for n in range(1, 11)]\n";
        static const std::string named =
            customers +
            "hd = hd[:2] + ['order'] + hd[2:4] + ['status', 'done']\n"
            "rows = [r[:2] + ['ORD%d' % (1000 + n)] + r[2:4] + ['受付', None]\n"
            "        for n, r in enumerate(rows, 1)]\n";
        static const std::string customerNo = named +
                                              "hd.insert(2, 'customer')\n"
                                              "for n, r in enumerate(rows, 1):\n"
                                              "    r.insert(2, 'C-%04d' % (200 + 7 * n))\n";
        static const std::string contact =
            customerNo +
            "hd[3:3] = ['zip', 'address', 'phone']\n"
            "for n, r in enumerate(rows, 1):\n"
            "    r[3:3] = ['%03d-%04d' % (100 + 37 * n, 11 * n),\n"
            "              '東京都中央区%d-%d' % (n, 2 * n),\n"
            "              '090-%04d-%04d' % (1000 + 13 * n, 17 * n)]\n";
        static const std::string market =
            "hd = ['mail', 'name', 'order', 'item', 'amount', 'done']\n"
            "who = [None, '青木', '馬場', '千葉', '鈴木', '土井', '江藤', '石井', '福井']\n"
            "rows = [['q%02d@example.jp' % n, who[n], '123456-20261214-%07d' % n, 'ABC'[n % 3],\n"
            "         1000 + 130 * n + 7 * (n % 3), None] for n in range(1, 9)]\n";
        static const std::string orders1001 = orders +
                                              "for n, r in enumerate(rows, 1):\n"
                                              "    r[hd.index('order')] = 1000 + n\n";
        static const std::string phoneOrders = orders1001 +
                                               "rows[4][hd.index('order')] = None\n"
                                               "rows[15][hd.index('order')] = None\n";
        static const std::string contactDigits =
            contact +
            "for n, r in enumerate(rows, 1):\n"
            "    r[hd.index('zip')] = '%03d%04d' % (100 + 37 * n, 11 * n)\n"
            "    r[hd.index('phone')] = '080%04d%04d' % (1000 + 13 * n, 17 * n)\n";
        static const std::string tracked1001 =
            "hd = ['mail', 'name', 'order', 'tracking', 'item', 'amount', 'done']\n"
            "who = [None, '青木', '馬場', '千葉']\n"
            "price = {'A': 1200, 'B': 800, 'C': 3000}\n"
            "rows = [['q%02d@example.jp' % q, who[q], 'ORD%d' % (1000 + n),\n"
            "         'TRK-%d' % (5000 + n) if n <= 6 else None, i, price[i],\n"
            "         'X' if n <= 6 else None]\n"
            "        for n, (q, i) in enumerate([(1, 'A'), (2, 'B'), (3, 'C'), (1, 'B'),\n"
            "                                    (2, 'A'), (3, 'A'), (1, 'C'), (2, 'C')], 1)]\n";
        static const std::string trackedFour =
            "hd = ['mail', 'name', 'order', 'tracking', 'item', 'amount', 'done']\n"
            "rows = [['q01@example.jp', '青木', 'ORD1001', 'TRK-5001', 'A', 1200, None],\n"
            "        ['q01@example.jp', '青木', 'ORD1002', 'TRK-5002', 'B', 800, None],\n"
            "        ['q02@example.jp', '馬場', 'ORD1003', 'TRK-5003', 'A', 1200, None],\n"
            "        ['q02@example.jp', '馬場', 'ORD1004', None, 'C', 3000, None]]\n";
        static const std::string customerNoOnly =
            "hd = ['mail', 'customer', 'item', 'amount', 'done']\n"
            "price = {'A': 1200, 'B': 800, 'C': 3000}\n"
            "rows = [['q%02d@example.jp' % n, 'C-%04d' % (100 + n), 'ABC'[n % 3],\n"
            "         price['ABC'[n % 3]], None] for n in range(1, 9)]\n";
        static const std::string customerNoOnlyDigits = customerNoOnly +
                                                        "for r in rows:\n"
                                                        "    r[1] = r[1][2:]\n";
        static const std::string customerNoOnlyNumbers = customerNoOnly +
                                                         "for r in rows:\n"
                                                         "    r[1] = int(r[1][2:])\n";
        static const std::string customerNoOrders = customerNoOnly +
                                                    "rows = rows[:3]\n"
                                                    "hd.insert(2, 'order')\n"
                                                    "for n, r in enumerate(rows, 1):\n"
                                                    "    r.insert(2, 'ORD%d' % (1000 + n))\n";
        static const std::string phoneOrder =
            "hd = ['mail', 'name', 'order', 'item', 'amount', 'done']\n"
            "rows = [['q01@example.jp', '青木', 1001, 'A', 1200, None],\n"
            "        ['q02@example.jp', '馬場', 1002, 'B', 800, None],\n"
            "        ['q03@example.jp', '千葉', 1003, 'C', 3000, None],\n"
            "        ['q04@example.jp', '田中', None, 'A', 1200, None]]\n";
        static const std::string fullWidth =
            "hd = ['mail', 'name', 'order', 'item', 'amount', 'done']\n"
            "rows = [['q01@example.jp', '青木', 'Ｐ１００１', 'A', 1200, None],\n"
            "        ['q02@example.jp', '馬場', 'Ｐ１００２', 'A', 1200, None],\n"
            "        ['q03@example.jp', '千葉', 'Ｐ１００３', 'B', 800, None]]\n";
        static const std::string phoneSend =
            "hd = ['mail', 'name', 'tel', 'order', 'item', 'amount', 'done']\n"
            "rows = [['q01@example.jp', '青木', '090-1111-0001', 'ORD1001', 'A', 1200, 'X'],\n"
            "        ['q02@example.jp', '馬場', '090-1111-0002', 'ORD1002', 'B', 800, 'X'],\n"
            "        ['q03@example.jp', '千葉', '090-1111-0003', 'ORD1003', 'C', 3000, 'X'],\n"
            "        ['q04@example.jp', '田中', '090-1111-0004', None, 'A', 1200, None]]\n";
        static const std::string phoneSendCustomerNo = phoneSend +
                                                       "hd.insert(2, 'custno')\n"
                                                       "for n, r in enumerate(rows, 1):\n"
                                                       "    r.insert(2, 'C-%04d' % (100 + n))\n";
        static const std::string oneMail = phoneSend + "rows[3][3:6] = ['ORD1004', 'A', 3000]\n";
        static const std::string customerNoNames =
            "hd = ['mail', 'custno', 'name', 'item', 'amount', 'status', 'done']\n"
            "who = [None, '青木', '馬場', '千葉', '鈴木', '土井', '江藤', '石井', '福井', '後藤',\n"
            "       '小林', '田中', '中村', '山本', '加藤', '吉田', '山田', '松本', '井上',\n"
            "       '木村', '林']\n"
            "price = {'A': 1200, 'B': 800, 'C': 3000}\n"
            "rows = [['q%02d@example.jp' % n, 'C-%04d' % (100 + n), who[n], 'ABC'[n % 3],\n"
            "         price['ABC'[n % 3]], '受付', None] for n in range(1, 21)]\n";
        static const std::string zips =
            "hd = ['mail', 'name', 'zip', 'item', 'amount', 'done']\n"
            "who = ['青木', '馬場', '千葉', '鈴木']\n"
            "price = {'A': 1200, 'B': 800, 'C': 3000}\n"
            "rows = [['q%02d@example.jp' % n, who[n % 4], '%07d' % (1000011 + 120000 * n),\n"
            "         'ABC'[n % 3], price['ABC'[n % 3]], None] for n in range(1, 21)]\n";
        static const std::string trackedOnce =
            "hd = ['mail', 'name', 'order', 'tracking', 'item', 'amount', 'done']\n"
            "who = [None, '青木', '馬場', '千葉', '鈴木', '土井', '江藤', '石井', '福井']\n"
            "price = {'A': 1200, 'B': 800, 'C': 3000}\n"
            "rows = [['q%02d@example.jp' % n, who[n], 'ORD%d' % (1000 + n),\n"
            "         'TRK-%d' % (5000 + n) if n <= 6 else None, 'ABC'[n % 3],\n"
            "         price['ABC'[n % 3]], 'X' if n <= 6 else None] for n in range(1, 9)]\n";
        static const std::string phoneDigits =
            "hd = ['mail', 'name', 'zip', 'tel', 'order', 'item', 'amount', 'done']\n"
            "rows = [['q01@example.jp', '青木', '1370011', '08010130017', 'ORD1001', 'A', 1200,\n"
            "         '済'],\n"
            "        ['q02@example.jp', '馬場', '1740022', '08010260034', 'ORD1002', 'B', 800,\n"
            "         '済'],\n"
            "        ['q03@example.jp', '千葉', '2110033', '08010390051', 'ORD1003', 'C', 3000,\n"
            "         '済'],\n"
            "        ['q04@example.jp', '田中', '3300063', '09013962624', None, 'A', 1200,\n"
            "         None]]\n";
        static const std::string customersContact =
            customers +
            "hd[2:2] = ['zip', 'phone']\n"
            "hd.insert(-1, 'status')\n"
            "for n, r in enumerate(rows, 1):\n"
            "    r[2:2] = ['%03d%04d' % (100 + 37 * n, 11 * n),\n"
            "              '080%04d%04d' % (1000 + 13 * n, 17 * n)]\n"
            "    r.insert(-1, '受付')\n";
        static const std::string oneMailSuffixed = phoneDigits +
                                                   "for n, r in enumerate(rows, 1):\n"
                                                   "    r[4] = '%d-A' % (1000 + n)\n";
        static const std::string customerRows =
            "hd = ['mail', 'custno', 'name', 'zip', 'address', 'item', 'amount', 'tracking',\n"
            "      'done']\n"
            "who = [None, '青木', '馬場', '千葉', '鈴木', '土井']\n"
            "price = {'A': 1200, 'B': 2400, 'C': 3000}\n"
            "def customerRows(orders):\n"
            "    return [['c%02d@example.jp' % c, 'K%04d' % (100 + c), who[c],\n"
            "             '%03d-%04d' % (100 + 37 * c, 11 * c),\n"
            "             '東京都中央区%d-%d' % (c, 2 * c), i, price[i], None, None]\n"
            "            for c, i in orders]\n";
        static const std::string custNo =
            customerRows +
            "rows = customerRows([(1, 'A'), (2, 'B'), (3, 'C'), (4, 'A'), (5, 'B')])\n";
        static const std::string custNoKanji = custNo + "hd[1] = '顧客番号'\n";
        static const std::string custNoRepeating =
            customerRows +
            "rows = customerRows([(1, 'A'), (1, 'B'), (2, 'A'), (2, 'C'), (2, 'B'), (3, 'C'),\n"
            "                     (3, 'A')])\n";
        static const std::string tracked1001Random =
            tracked1001 +
            "for r, o in zip(rows, [50318274, 71942036, 28305719, 64027381, 39561820,\n"
            "                       82714063, 17490352, 95026418]):\n"
            "    r[2] = o\n";
        static const std::string tracked1001Dated =
            tracked1001 +
            "for r, o in zip(rows, [2026120102, 2026120301, 2026120502, 2026120801,\n"
            "                       2026121002, 2026121201, 2026121402, 2026121602]):\n"
            "    r[2] = o\n";
        static const std::string tracked1001Carts =
            tracked1001 +
            "for r, o in zip(rows, ['c7f3a9e2', 'c1b84d05', 'c9e02b7a', 'c3d56f18', 'c5a17e93',\n"
            "                       'c8c40d26', 'c2e95b71', 'c6b03f4c']):\n"
            "    r[2] = o\n";
        static const std::string tracked1001Timed =
            tracked1001 +
            "import datetime\n"
            "hd[2] = '注文日時'\n"
            "for n, r in enumerate(rows):\n"
            "    r[2] = datetime.datetime(2026, 12, 16, 9 + n, 14)\n";
        static const std::string fourNumbered = phoneOrder +
                                                "rows[3][2] = 1004\n"
                                                "for r in rows[:2]:\n"
                                                "    r[5] = 'X'\n";
        static const std::string zips4877778 = zips + "rows[9][2] = '4877778'\n";
        static const std::string twinsAfterAMarkedOrder =
            twins + "rows = [['q01@example.jp', '青木', 'C', 3000, '発送済', 'X']] + rows[:3]\n";
        static const std::string numberedByFormula =
            "hd = ['mail', 'No', 'name', 'item', 'qty', 'amount', 'status', 'done']\n"
            "who = [None, '青木', '馬場', '千葉']\n"
            "price = {'A': 1200, 'B': 800, 'C': 3000}\n"
            "rows = [['q%02d@example.jp' % q, '=ROW()-1', who[q], i, n, price[i] * n, '受付',\n"
            "         None]\n"
            "        for q, i, n in [(1, 'A', 1), (2, 'B', 1), (3, 'A', 1), (1, 'B', 2),\n"
            "                        (2, 'A', 2), (3, 'B', 2), (1, 'C', 1), (2, 'C', 1),\n"
            "                        (3, 'A', 2), (1, 'B', 1)]]\n";
        static const std::string numberedByHand = numberedByFormula +
                                                  "for n, r in enumerate(rows, 1):\n"
                                                  "    r[1] = n\n";
        static const std::string orderTimes =
            "import datetime\n"
            "hd = ['mail', '注文日時', 'name', 'item', 'qty', 'amount', 'status', 'memo', 'done']\n"
            "rows = [['q01@example.jp', (9, 14), '青木', 'C', 1, 3000, '受付', None, None],\n"
            "        ['q01@example.jp', (9, 47), '青木', 'E', 1, 1800, '受付', None, None],\n"
            "        ['q02@example.jp', (10, 2), '馬場', 'A', 1, 1200, '受付', None, None],\n"
            "        ['q01@example.jp', (10, 36), '青木', 'B', 1, 2400, '受付', '午前指定',\n"
            "         None]]\n"
            "for r in rows:\n"
            "    r[1] = datetime.datetime(2026, 12, 16, *r[1])\n";
        static const std::string orderTimesText = orderTimes +
                                                  "for r in rows:\n"
                                                  "    r[1] = r[1].strftime('%Y/%m/%d %H:%M')\n";
        static const std::string orderTimesNoYear = orderTimes +
                                                    "for r in rows:\n"
                                                    "    r[1] = r[1].strftime('%m/%d %H:%M')\n";
        static const std::string rowNoCustomers =
            "hd = ['mail', 'No', 'name', 'item', 'amount', 'status', 'done']\n"
            "who = [None, '青木', '馬場', '高橋', '鈴木', '土井', '江藤', '石井', '福井']\n"
            "price = {'A': 1200, 'B': 800, 'C': 3000}\n"
            "rows = [['c%02d@example.jp' % n, '=ROW()-1', who[n], 'ABC'[(n - 1) % 3],\n"
            "         price['ABC'[(n - 1) % 3]], '受付', None] for n in range(1, 9)]\n";
        static const std::string rowNoCustomersTyped = rowNoCustomers +
                                                       "for n, r in enumerate(rows, 1):\n"
                                                       "    r[1] = n\n";
        static const std::string rowNoTracked = rowNoCustomers +
                                                "hd.insert(-1, 'tracking')\n"
                                                "for r in rows:\n"
                                                "    r.insert(-1, None)\n";
        static const std::string rowNoOrders = rowNoCustomers +
                                               "hd.insert(3, 'order')\n"
                                               "for n, r in enumerate(rows, 1):\n"
                                               "    r.insert(3, 'ORD%d' % (1000 + n))\n";
        static const std::string rowNoTimed =
            rowNoOrders +
            "import datetime\n"
            "hd.insert(3, '注文日時')\n"
            "for n, r in enumerate(rows, 1):\n"
            "    r.insert(3, datetime.datetime(2026, 12, 16, 9, 5 * n))\n"
            "rows[7][3:5] = [datetime.datetime(2026, 12, 16, 9, 17), None]\n";
        static const std::string amountsTyped =
            "hd = ['mail', 'name', 'order', 'item', 'amount', 'status', 'done']\n"
            "who = [None, '青木', '馬場', '高橋', '鈴木', '土井']\n"
            "price = {'A': 1200, 'B': 800, 'C': 3000}\n"
            "rows = [['c%02d@example.jp' % n, who[n], 'ORD%d' % (1000 + n), 'ABC'[(n - 1) % 3],\n"
            "         price['ABC'[(n - 1) % 3]], '受付', None] for n in range(1, 6)]\n";
        static const std::string amountsByFormula = amountsTyped +
                                                    "for r in rows:\n"
                                                    "    r[4] = '=%d*1' % r[4]\n";
        static const std::string repeatOrders =
            "hd = ['mail', 'name', 'order', 'item', 'amount', 'status', 'memo', 'done']\n"
            "who = [None, '青木', '馬場', '高橋', '鈴木', '土井', '江藤']\n"
            "price = {'A': 1200, 'B': 800, 'C': 3000}\n"
            "def repeatOrders(customers, phone, waiting):\n"
            "    rows = [['c%02d@example.jp' % c, who[c], 'ORD%d' % (1000 + n),\n"
            "             'ABC'[(c - 1) % 3], price['ABC'[(c - 1) % 3]], '受付', None, None]\n"
            "            for n, c in enumerate(list(range(1, customers + 1)) * 2, 1)]\n"
            "    rows[phone][2] = None\n"
            "    rows[waiting][5] = '入金待ち'\n"
            "    return rows\n";
        static const std::string repeatSix = repeatOrders + "rows = repeatOrders(6, 4, 7)\n";
        static const std::string repeatThree = repeatOrders + "rows = repeatOrders(3, 1, 5)\n";
        static const std::string userIds =
            "hd = ['mail', 'ユーザーID', 'name', 'tel', 'item', 'qty', 'amount', 'status', "
            "'done']\n"
            "who = [None, '青木', '馬場', '高橋', '鈴木', '土井', '江藤', '石井', '福井', '後藤',\n"
            "       '小林']\n"
            "price = {'A': 1200, 'B': 800, 'C': 3000}\n"
            "rows = [['r%02d@example.jp' % n, 'U%04d' % (100 + n), who[n],\n"
            "         '090-%04d-%04d' % (1000 + 13 * n, 17 * n), 'ABC'[(n - 1) % 3], 1 + n % 2,\n"
            "         price['ABC'[(n - 1) % 3]] * (1 + n % 2), '受付', None]\n"
            "        for n in range(1, 11)]\n";
        static const std::string sharedNames =
            "hd = ['mail', 'name', 'item', 'qty', 'amount', 'status', 'done']\n"
            "who = ['佐藤', '鈴木', '高橋', '田中']\n"
            "price = {'A': 1200, 'B': 800, 'C': 3000}\n"
            "rows = [['c%02d@example.jp' % n, who[n % 4], 'ABC'[n % 3], 1 + n % 2,\n"
            "         price['ABC'[n % 3]] * (1 + n % 2), '受付', None] for n in range(1, 9)]\n";
        static const std::string numberedByFormulaMemo = numberedByFormula +
                                                         "hd.insert(-1, 'memo')\n"
                                                         "for r in rows:\n"
                                                         "    r.insert(-1, None)\n";
        static const std::string worked =
            "hd = ['mail', 'No', 'order', 'name', 'item', 'amount', 'status', 'tracking', 'done']\n"
            "who = [None, '青木', '馬場', '高橋', '鈴木']\n"
            "price = {'A': 1200, 'B': 800, 'C': 3000}\n"
            "rows = [['r%02d@example.jp' % n, '=ROW()-1', 'ORD%d' % (1000 + n), who[n],\n"
            "         'ABC'[(n - 1) % 3], price['ABC'[(n - 1) % 3]], '受付', None, None]\n"
            "        for n in range(1, 5)]\n";
        static const std::string remarks =
            "hd = ['mail', 'name', 'zip', 'item', 'qty', 'amount', 'お客様備考', 'status', "
            "'done']\n"
            "who = [None, '青木', '馬場', '高橋', '鈴木', '土井', '江藤', '石井', '福井']\n"
            "note = {1: 'ギフト包装', 3: '置き配', 5: '午前指定', 7: '領収書要'}\n"
            "rows = [['r%02d@example.jp' % n, who[n], '%03d-%04d' % (100 + 37 * n, 11 * n),\n"
            "         'ABCDEFGH'[n - 1], 1 + n % 2, (1000 + 100 * n) * (1 + n % 2), note.get(n),\n"
            "         '受付', None] for n in range(1, 9)]\n";
        static const std::string fiveCustomers = rowNoCustomers + "del rows[5:]\n";
        static const std::string fiveCustomersTyped = rowNoCustomersTyped + "del rows[5:]\n";
        static const std::string fiveCustomersTracked = rowNoTracked + "del rows[5:]\n";
        static const std::string oneProduct8 = rowNoCustomers +
                                               "for r in rows:\n"
                                               "    r[3:5] = ['A', 1200]\n";
        static const std::string oneProduct = oneProduct8 + "del rows[4:]\n";
        static const std::string oneProductUnnumbered = oneProduct + "delcol('No')\n";
        static const std::string fourItemsAt1200 = oneProduct +
                                                   "for r, i in zip(rows, 'ABCD'):\n"
                                                   "    r[3] = i\n";
        static const std::string postalCodes =
            "hd = ['mail', 'No', 'name', 'PostalCode', 'item', 'qty', 'amount', 'status', "
            "'done']\n"
            "who = [None, '青木', '馬場', '高橋', '鈴木', '土井']\n"
            "price = {'A': 1200, 'B': 800, 'C': 3000}\n"
            "rows = [['r%02d@example.jp' % n, '=ROW()-1', who[n], '100-%04d' % (3 * n),\n"
            "         'ABC'[(n - 1) % 3], 3, 3 * price['ABC'[(n - 1) % 3]], '受付', None]\n"
            "        for n in range(1, 6)]\n";
        static const std::string phoneArchive =
            "hd = ['mail', 'order', 'name', 'item', 'qty', 'amount', 'status', 'done']\n"
            "rows = [['r01@example.jp', 'ORD1001', '青木', 'A', 1, 1200, '受付', None],\n"
            "        ['r02@example.jp', 'ORD1002', '馬場', 'B', 1, 800, '受付', None],\n"
            "        ['r03@example.jp', None, '高橋', 'G', 1, 1900, '発送済', 'X'],\n"
            "        ['r03@example.jp', None, '高橋', 'F', 3, 4500, '受付', None],\n"
            "        ['r04@example.jp', 'ORD1003', '鈴木', 'A', 2, 2400, '受付', None],\n"
            "        ['r05@example.jp', 'ORD1004', '土井', 'C', 1, 3000, '受付', None]]\n";
        static const std::string phoneArchiveNumbered = phoneArchive +
                                                        "hd.insert(1, 'No')\n"
                                                        "for r in rows:\n"
                                                        "    r.insert(1, '=ROW()-1')\n";
        static const std::string phoneArchiveUnordered = phoneArchive + "delcol('order')\n";
        static const std::string twinsAfterTwoMarkedOrders =
            twinsAfterAMarkedOrder +
            "rows.insert(0, ['q01@example.jp', '青木', 'E', 1800, '発送済', 'X'])\n";
        static const std::string fiveItems =
            fiveCustomers +
            "for r, i, a in zip(rows, 'ABCDE', [1200, 800, 3000, 2400, 1500]):\n"
            "    r[3:5] = [i, a]\n";
        static const std::string fiveItemsUnnumbered = fiveItems + "delcol('No')\n";
        static const std::string fiveItemsCustomerNo = fiveItems +
                                                       "hd.insert(2, '顧客番号')\n"
                                                       "for n, r in enumerate(rows, 1):\n"
                                                       "    r.insert(2, 'C-%04d' % (100 + n))\n";
        static const std::string fiveItemsTimed =
            fiveItems +
            "import datetime\n"
            "hd.insert(2, '注文日時')\n"
            "for n, r in enumerate(rows, 1):\n"
            "    r.insert(2, datetime.datetime(2026, 12, 16, 9, 5 * n))\n";
        static const std::string mixedNumbers =
            "hd = ['mail', 'name', 'order', 'item', 'amount', 'status', 'done']\n"
            "who = [None, '青木', '馬場', '高橋', '鈴木', '土井']\n"
            "rows = [['c%02d@example.jp' % n, who[n], o, 'A', 1200, '受付', None]\n"
            "        for n, o in enumerate(['ORD1001', 'ORD1002', 'RE2001', 'ORD1003', 'RE2002'],\n"
            "                              1)]\n"
            "rows[4][5] = '入金待ち'\n";
        static const std::string repeatRice =
            "hd = ['mail', 'No', 'name', 'item', 'qty', 'amount', 'status', 'tracking', 'done']\n"
            "who = [None, '青木', '鈴木', '高橋', '土井']\n"
            "def rice(c, status='受付', tracking=None, mark=None):\n"
            "    return ['c%02d@example.jp' % c, '=ROW()-1', who[c], 'お米 5kg', 1, 3000, status,\n"
            "            tracking, mark]\n"
            "rows = [rice(2, '発送済', '368700000102', 'X'), rice(1), rice(2), rice(3)]\n";
        static const std::string repeatRiceJapanese =
            repeatRice +
            "hd = ['mail', 'No', '氏名', '商品名', '数量', '金額', '状態', '追跡番号', 'done']\n";
        static const std::string repeatRiceFour =
            repeatRice +
            "rows = ([rice(c, '発送済', '3687000001%02d' % c, 'X') for c in range(1, 5)] +\n"
            "        [rice(c) for c in range(1, 5)])\n";
        static const std::string statusCodes =
            "hd = ['mail', 'No', 'name', 'item', 'amount', 'status', 'done']\n"
            "who = [None, '青木', '馬場', '高橋', '鈴木']\n"
            "rows = [['r%02d@example.jp' % n, '=ROW()-1', who[n], i, a, '1:受付', None]\n"
            "        for n, i, a in zip(range(1, 5), 'ABCD', [1200, 2400, 3000, 5500])]\n";
        static const std::string statusCodesDated = statusCodes +
                                                    "hd.insert(-1, 'お届け日')\n"
                                                    "for r in rows:\n"
                                                    "    r[5] = '受付'\n"
                                                    "    r.insert(-1, '12/20')\n";
        static const std::string shipFlags = statusCodes +
                                             "hd[5] = '発送フラグ'\n"
                                             "for r in rows:\n"
                                             "    r[5] = 0\n";
        static const std::string twinsOfThreeAfterAMarkedOrder =
            twins + "rows.insert(0, ['q01@example.jp', '青木', 'C', 3000, '発送済', 'X'])\n";
        static const std::string phoneArchiveTwice =
            phoneArchive +
            "rows.insert(2, ['r03@example.jp', None, '高橋', 'H', 1, 2000, '発送済', 'X'])\n";
        static const std::string zipsOfOneArea =
            "hd = ['mail', 'No', 'name', '郵便番号', 'item', 'qty', 'amount', 'status', 'done']\n"
            "who = [None, '青木', '馬場', '高橋', '鈴木', '土井']\n"
            "rows = [['r%02d@example.jp' % n, '=ROW()-1', who[n], '100-%04d' % (3 * n), i, 3, a,\n"
            "         '受付', None]\n"
            "        for n, i, a in zip(range(1, 6), 'ABCDE', [3600, 4500, 3000, 5400, 2700])]\n";
        static const std::string repeatRiceUnnumbered = repeatRice + "delcol('No')\n";
        static const std::string repeatRiceUntracked = repeatRice + "delcol('tracking')\n";
        static const std::string repeatRiceMemo = repeatRice +
                                                  "hd.insert(-1, 'memo')\n"
                                                  "for r in rows:\n"
                                                  "    r.insert(-1, None)\n";
        static const std::string repeatRiceCustomerNo = repeatRice +
                                                        "hd.insert(2, '顧客番号')\n"
                                                        "for r in rows:\n"
                                                        "    r.insert(2, 'C-01' + r[0][1:3])\n";
        static const std::string repeatRiceZips = repeatRice +
                                                  "hd.insert(3, '郵便番号')\n"
                                                  "for r in rows:\n"
                                                  "    r.insert(3, '100-00' + r[0][1:3])\n";
        static const std::string repeatRiceOrdered = repeatRice +
                                                     "hd.insert(2, 'order')\n"
                                                     "for n, r in enumerate(rows):\n"
                                                     "    r.insert(2, 'ORD%d' % (1000 + n))\n";
        static const std::string statusCodesUnnumbered = statusCodes + "delcol('No')\n";
        static const std::string statusCodesTracked = statusCodes +
                                                      "hd.insert(-1, 'tracking')\n"
                                                      "for r in rows:\n"
                                                      "    r.insert(-1, None)\n";
        static const std::string statusCodesCustomerNo = statusCodes +
                                                         "hd.insert(2, '顧客番号')\n"
                                                         "for r in rows:\n"
                                                         "    r.insert(2, 'C-01' + r[0][1:3])\n";
        static const std::string zipsOfOneAreaUnnumbered = zipsOfOneArea + "delcol('No')\n";
        static const std::string fiveOrders = zipsOfOneArea + "delcol('郵便番号')\n";
        static const std::string fiveOrdersUnnumbered = fiveOrders + "delcol('No')\n";
        static const std::map<std::string, ListShape> shapes{
            {"h7", {h7.c_str(), 7, "order"}},
            {"markSecond", {markSecond.c_str(), 2, "order"}},
            {"plain", {plain.c_str(), 5, "name,item"}},
            {"ten", {ten.c_str(), 5, "name,item"}},
            {"kept", {kept.c_str(), 3, "order"}},
            {"orders", {orders.c_str(), 8, "order|注文番号"}},
            {"tracked", {tracked.c_str(), 9, "order"}},
            {"rowNo", {rowNo.c_str(), 9, "order"}},
            {"priced", {priced.c_str(), 6, "order"}},
            {"numbered", {numbered.c_str(), 7, "order"}},
            {"perCustomer", {perCustomer.c_str(), 7, "order"}},
            {"keptNamed", {keptNamed.c_str(), 5, "order"}},
            {"twins", {twins.c_str(), 6, "name,item"}},
            {"customers", {customers.c_str(), 5, "name,item"}},
            {"named", {named.c_str(), 7, "order|name"}},
            {"customerNo", {customerNo.c_str(), 8, "order"}},
            {"contact", {contact.c_str(), 11, "order"}},
            {"market", {market.c_str(), 6, "order"}},
            {"orders1001", {orders1001.c_str(), 8, "order"}},
            {"orders1001Items", {orders1001.c_str(), 8, "name,item"}},
            {"phoneOrders", {phoneOrders.c_str(), 8, "name,order"}},
            {"contactDigits", {contactDigits.c_str(), 11, "order"}},
            {"tracked1001", {tracked1001.c_str(), 7, "order"}},
            {"trackedFour", {trackedFour.c_str(), 7, "order"}},
            {"customerNoOnly", {customerNoOnly.c_str(), 5, "customer,item"}},
            {"customerNoOnlyDigits", {customerNoOnlyDigits.c_str(), 5, "customer,item"}},
            {"customerNoOnlyNumbers", {customerNoOnlyNumbers.c_str(), 5, "customer,item"}},
            {"customerNoOrders", {customerNoOrders.c_str(), 6, "order"}},
            {"phoneOrder", {phoneOrder.c_str(), 6, "name,order"}},
            {"fullWidth", {fullWidth.c_str(), 6, "order"}},
            {"phoneSend", {phoneSend.c_str(), 7, "name,order"}},
            {"phoneSendCustomerNo", {phoneSendCustomerNo.c_str(), 8, "name,order"}},
            {"oneMail", {oneMail.c_str(), 7, "name,item"}},
            {"customerNoNames", {customerNoNames.c_str(), 7, "custno,item"}},
            {"zips", {zips.c_str(), 6, "zip"}},
            {"trackedOnce", {trackedOnce.c_str(), 7, "order"}},
            {"phoneDigits", {phoneDigits.c_str(), 8, "name,item"}},
            {"customersContact", {customersContact.c_str(), 8, "name,item"}},
            {"oneMailSuffixed", {oneMailSuffixed.c_str(), 8, "name,item"}},
            {"custNo", {custNo.c_str(), 9, "custno,item"}},
            {"custNoKanji", {custNoKanji.c_str(), 9, "顧客番号,item"}},
            {"custNoRepeating", {custNoRepeating.c_str(), 9, "custno,item"}},
            {"tracked1001Random", {tracked1001Random.c_str(), 7, "name,item"}},
            {"tracked1001Dated", {tracked1001Dated.c_str(), 7, "name,item"}},
            {"tracked1001Carts", {tracked1001Carts.c_str(), 7, "name,item"}},
            {"tracked1001Timed", {tracked1001Timed.c_str(), 7, "name,item"}},
            {"fourNumbered", {fourNumbered.c_str(), 6, "name,item"}},
            {"zips4877778", {zips4877778.c_str(), 6, "zip"}},
            {"twinsAfterAMarkedOrder", {twinsAfterAMarkedOrder.c_str(), 6, "name,item"}},
            {"numberedByFormula", {numberedByFormula.c_str(), 8, "name,item,qty"}},
            {"numberedByHand", {numberedByHand.c_str(), 8, "name,item,qty"}},
            {"orderTimes", {orderTimes.c_str(), 9, "name,item"}},
            {"orderTimesText", {orderTimesText.c_str(), 9, "name,item"}},
            {"orderTimesNoYear", {orderTimesNoYear.c_str(), 9, "name,item"}},
            {"rowNoCustomers", {rowNoCustomers.c_str(), 7, "name,item"}},
            {"rowNoCustomersTyped", {rowNoCustomersTyped.c_str(), 7, "name,item"}},
            {"rowNoTracked", {rowNoTracked.c_str(), 8, "name,item"}},
            {"rowNoOrders", {rowNoOrders.c_str(), 8, "order"}},
            {"rowNoTimed", {rowNoTimed.c_str(), 9, "name"}},
            {"amountsTyped", {amountsTyped.c_str(), 7, "order"}},
            {"amountsByFormula", {amountsByFormula.c_str(), 7, "order"}},
            {"repeatSix", {repeatSix.c_str(), 8, "name,order"}},
            {"repeatThree", {repeatThree.c_str(), 8, "name,order"}},
            {"userIds", {userIds.c_str(), 9, "ユーザーID,item"}},
            {"sharedNames", {sharedNames.c_str(), 7, "name,item,qty"}},
            {"numberedByFormulaMemo", {numberedByFormulaMemo.c_str(), 9, "name,item,qty"}},
            {"worked", {worked.c_str(), 9, "name"}},
            {"remarks", {remarks.c_str(), 9, "name,item"}},
            {"fiveCustomers", {fiveCustomers.c_str(), 7, "name,item,status"}},
            {"fiveCustomersTyped", {fiveCustomersTyped.c_str(), 7, "name,item,status"}},
            {"fiveCustomersTracked", {fiveCustomersTracked.c_str(), 8, "name,item,tracking"}},
            {"oneProduct", {oneProduct.c_str(), 7, "name,item"}},
            {"oneProductTold", {oneProduct.c_str(), 7, "name,amount,status"}},
            {"oneProductUnnumbered", {oneProductUnnumbered.c_str(), 6, "name,item"}},
            {"oneProduct8", {oneProduct8.c_str(), 7, "name,item"}},
            {"fourItemsAt1200", {fourItemsAt1200.c_str(), 7, "name,item,amount"}},
            {"postalCodes", {postalCodes.c_str(), 9, "name,item"}},
            {"phoneArchive", {phoneArchive.c_str(), 8, "name,item"}},
            {"phoneArchiveNumbered", {phoneArchiveNumbered.c_str(), 9, "name,item"}},
            {"phoneArchiveUnordered", {phoneArchiveUnordered.c_str(), 7, "name,item"}},
            {"twinsAfterTwoMarkedOrders", {twinsAfterTwoMarkedOrders.c_str(), 6, "name,item"}},
            {"fiveItems", {fiveItems.c_str(), 7, "name,item"}},
            {"fiveItemsUnnumbered", {fiveItemsUnnumbered.c_str(), 6, "name,item"}},
            {"fiveItemsCustomerNo", {fiveItemsCustomerNo.c_str(), 8, "name,item"}},
            {"fiveItemsTimed", {fiveItemsTimed.c_str(), 8, "name,item"}},
            {"mixedNumbers", {mixedNumbers.c_str(), 7, "order"}},
            {"repeatRice", {repeatRice.c_str(), 9, "name,status"}},
            {"repeatRiceJapanese", {repeatRiceJapanese.c_str(), 9, "氏名,状態"}},
            {"repeatRiceFour", {repeatRiceFour.c_str(), 9, "name,status"}},
            {"statusCodes", {statusCodes.c_str(), 7, "name,status"}},
            {"statusCodesDated", {statusCodesDated.c_str(), 8, "name,お届け日"}},
            {"shipFlags", {shipFlags.c_str(), 7, "name,発送フラグ"}},
            {"twinsOfThreeAfterAMarkedOrder",
             {twinsOfThreeAfterAMarkedOrder.c_str(), 6, "name,item"}},
            {"phoneArchiveTwice", {phoneArchiveTwice.c_str(), 8, "name,item"}},
            {"repeatRiceUnnumbered", {repeatRiceUnnumbered.c_str(), 8, "name,status"}},
            {"repeatRiceUntracked", {repeatRiceUntracked.c_str(), 8, "name,status"}},
            {"repeatRiceMemo", {repeatRiceMemo.c_str(), 10, "name,status"}},
            {"repeatRiceCustomerNo", {repeatRiceCustomerNo.c_str(), 10, "name,status"}},
            {"repeatRiceZips", {repeatRiceZips.c_str(), 10, "name,status"}},
            {"repeatRiceOrdered", {repeatRiceOrdered.c_str(), 10, "name,status"}},
            {"statusCodesUnnumbered", {statusCodesUnnumbered.c_str(), 6, "name,status"}},
            {"statusCodesTracked", {statusCodesTracked.c_str(), 8, "name,status"}},
            {"statusCodesCustomerNo", {statusCodesCustomerNo.c_str(), 8, "name,status"}},
            {"zipsOfOneArea", {zipsOfOneArea.c_str(), 9, "name,item"}},
            {"zipsOfOneAreaUnnumbered", {zipsOfOneAreaUnnumbered.c_str(), 8, "name,item"}},
            {"fiveOrders", {fiveOrders.c_str(), 8, "name,item"}},
            {"fiveOrdersUnnumbered", {fiveOrdersUnnumbered.c_str(), 7, "name,item"}},
        };
        return shapes.at(name);
    }
    // The list's book made (`script` the shape's rows) or edited by another
    // program (`script` an edit). An edit runs over the header `hd` and the
    // rows `rows`, with at(v, n) the n-th row holding the value v, put(v,
    // header, x, n) a cell of it typed, drop(v, n) the row deleted, copy(v,
    // n) a copy of it made right below, add(cells...) a row added at the
    // end, made(v, {header: x, ...}) a row like v's with those cells,
    // like(v, {...}) such a row added at the end, above(v, {...}) and
    // below(v, {...}) such a row inserted right above or right below v's,
    // addcol(i, header) a column of notes inserted as the i-th
    // (from 0), delcol(header) a column deleted, renumber(header) that
    // column numbered again from the top (=ROW()-1 where it held the formula,
    // else 1, 2, 3 ... typed anew). openpyxl saves a formula
    // without its value; each =ROW()-1, and each product of whole numbers
    // (=1200*1), is then given the value an office program keeps with it
    // (for =ROW()-1 its row's number less one, renumbered after an insert or
    // a sort), unless the script sets `cached = False`.
    void listScript(const std::string& book, const std::string& script, bool make) {
        runPython(
            "import sys, openpyxl\n"
            "path, script, make = sys.argv[1], sys.argv[2], sys.argv[3] == '1'\n"
            "if make:\n"
            "    wb = openpyxl.Workbook()\n"
            "    ws = wb.active\n"
            "    ws.title = '宛先'\n"
            "    hd, rows = [], []\n"
            "else:\n"
            "    wb = openpyxl.load_workbook(path)\n"
            "    ws = wb['宛先']\n"
            "    hd = [c.value for c in ws[1]]\n"
            "    rows = [[c.value for c in r] for r in ws.iter_rows(min_row=2)]\n"
            "def at(v, n=0):\n"
            "    return [i for i, r in enumerate(rows) if v in r][n]\n"
            "def put(v, h, x, n=0):\n"
            "    rows[at(v, n)][hd.index(h)] = x\n"
            "def drop(v, n=0):\n"
            "    del rows[at(v, n)]\n"
            "def copy(v, n=0):\n"
            "    i = at(v, n)\n"
            "    rows.insert(i + 1, list(rows[i]))\n"
            "def add(*cells):\n"
            "    rows.append(list(cells) + [None] * (len(hd) - len(cells)))\n"
            "def made(v, cells):\n"
            "    r = list(rows[at(v)])\n"
            "    for h, x in cells.items():\n"
            "        r[hd.index(h)] = x\n"
            "    return r\n"
            "def like(v, cells):\n"
            "    rows.append(made(v, cells))\n"
            "def above(v, cells):\n"
            "    rows.insert(at(v), made(v, cells))\n"
            "def below(v, cells):\n"
            "    rows.insert(at(v) + 1, made(v, cells))\n"
            "def addcol(i, h):\n"
            "    hd.insert(i, h)\n"
            "    for n, r in enumerate(rows):\n"
            "        r.insert(i, 'メモ%d' % n)\n"
            "def delcol(h):\n"
            "    i = hd.index(h)\n"
            "    for r in [hd] + rows:\n"
            "        del r[i]\n"
            "def renumber(h):\n"
            "    i = hd.index(h)\n"
            "    formula = any(str(r[i]).startswith('=') for r in rows)\n"
            "    for n, r in enumerate(rows, 1):\n"
            "        r[i] = '=ROW()-1' if formula else n\n"
            "cached = True\n"
            "exec(script)\n"
            "ws.delete_rows(1, ws.max_row)\n"
            "for r in [hd] + rows:\n"
            "    ws.append(r)\n"
            "wb.save(path)\n"
            "if cached:\n"
            "    exec(sys.argv[4])\n",
            {book, script, make ? "1" : "0", kCacheFormulaValues});
    }
    // Each =ROW()-1 and each product of whole numbers (=1200*1) of the book
    // at `path` given the value an office program keeps with it: its row's
    // number less one, or the product.
    static constexpr const char* kCacheFormulaValues =
        "import re, zipfile\n"
        "formula = re.compile(r'<c r=\"([A-Z]+)([0-9]+)\"([^>]*)>'\n"
        "                     r'<f>(ROW\\(\\)-1|[0-9]+(?:\\*[0-9]+)*)</f>'\n"
        "                     r'(?:<v>[^<]*</v>|<v/>)?</c>')\n"
        "def value(m):\n"
        "    f, row = m.group(4), int(m.group(2))\n"
        "    v = row - 1 if f == 'ROW()-1' else eval(f)\n"
        "    return '<c r=\"%s%s\"%s><f>%s</f><v>%d</v></c>' % (\n"
        "        m.group(1), m.group(2), m.group(3), f, v)\n"
        "with zipfile.ZipFile(path) as z:\n"
        "    parts = [(i, z.read(i)) for i in z.infolist()]\n"
        "sheets = [(i, formula.subn(value, d.decode('utf-8'))) for i, d in parts\n"
        "          if i.filename.startswith('xl/worksheets/')]\n"
        "if any(n for _, (_, n) in sheets):\n"
        "    done = {i.filename: x.encode('utf-8') for i, (x, _) in sheets}\n"
        "    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "        for i, d in parts:\n"
        "            z.writestr(i, done.get(i.filename, d))\n";
    // The journal in the send folder rewritten by `script`, Python over its
    // lines after the two of its head: `lines`, each a list of its fields as
    // the file holds them; `digest(text)` the digest the journal names its
    // shared lines by (16 hex digits).
    void journalScript(const std::string& script) {
        const std::vector<std::string> found = journals();
        ASSERT_EQ(found.size(), 1u);
        runPython(
            "import sys\n"
            "path, script = sys.argv[1], sys.argv[2]\n"
            "with open(path, encoding='utf-8', newline='') as f:\n"
            "    text = f.read().split('\\n')\n"
            "head, lines = text[:2], [l.split('\\t') for l in text[2:] if l]\n"
            "def digest(text):\n"
            "    h = 14695981039346656037\n"
            "    for b in text.encode('utf-8'):\n"
            "        h = ((h ^ b) * 1099511628211) % (1 << 64)\n"
            "    return '%016x' % h\n"
            "exec(script)\n"
            "with open(path, 'w', encoding='utf-8', newline='') as f:\n"
            "    f.write('\\n'.join(head + ['\\t'.join(l) for l in lines]) + '\\n')\n",
            {sendBox + "/" + found.front(), script});
    }
    // The key of each row of the list from the top, "key=mark" each.
    std::string keysAndMarks(const std::string& book, const ListShape& shape) {
        std::vector<std::vector<std::string>> cells;
        for (const std::string& line : sheetRows(book)) {
            std::vector<std::string> f;
            std::istringstream in(line + "|");
            for (std::string cell; std::getline(in, cell, '|');) f.push_back(cell);
            cells.push_back(f);
        }
        std::vector<std::size_t> keyColumns;
        std::istringstream headers(shape.key);
        for (std::string names; std::getline(headers, names, ',');) {
            const std::vector<std::string>& hd = cells.at(0);
            std::istringstream alternatives(names);
            std::size_t k = hd.size();
            for (std::string h; k == hd.size() && std::getline(alternatives, h, '|');)
                k = static_cast<std::size_t>(std::find(hd.begin(), hd.end(), h) - hd.begin());
            keyColumns.push_back(k);
        }
        std::string out;
        for (std::size_t i = 1; i < cells.size(); ++i) {
            std::string key;
            for (const std::size_t k : keyColumns)
                key += (key.empty() ? "" : "/") + (k < cells[i].size() ? cells[i][k] : "");
            const std::size_t m = static_cast<std::size_t>(shape.markColumn - 1);
            out += (out.empty() ? "" : " ") + key + "=" + (m < cells[i].size() ? cells[i][m] : "");
        }
        return out;
    }
    // The keys of the mails received, sorted, one per mail.
    std::string mailKeys() {
        std::string out;
        for (const auto& [key, n] : mailsPerOrder())
            for (int i = 0; i < n; ++i) out += (out.empty() ? "" : " ") + key;
        return out;
    }
    static std::string sortedWords(const std::string& text) {
        std::vector<std::string> words;
        std::istringstream in(text);
        for (std::string w; in >> w;) words.push_back(w);
        std::sort(words.begin(), words.end());
        std::string out;
        for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
        return out;
    }
    // A case on a small list: each send with the operator's change before
    // it, and the mails and marks it ends with.
    void runListCase(const WaitingMarks& c) {
        const ListShape shape = listShape(c.list);
        useAccount();
        const std::string book = dir.file("list.xlsx");
        listScript(book, shape.rows, true);
        std::string subject;
        std::istringstream headers(shape.key);
        for (std::string h; std::getline(headers, h, ',');)
            subject += (subject.empty() ? "" : "/") + ("<@" + h.substr(0, h.find('|')) + "@>");
        addTemplate("list", 3, book, "宛先", "mail", "name", std::to_string(shape.markColumn));
        const bool today = std::string(c.mark) == "today";
        data.execute(
            "UPDATE [SENDTMPL] SET [SUBJECT] = ?1, [BODY] = 'ご注文ありがとうございます。', "
            "[EXTR_DATA] = '', [SENT_TYPE] = ?2, [SENT_VALUE] = ?3",
            {db::Value(subject + "様 ご注文"), db::Value(today ? 4 : 1),
             db::Value(today ? "#OVL_TODAY#" : c.mark)});
        int last = -1;
        for (std::size_t i = 0; i < c.runs.size(); ++i) {
            const ListRun& run = c.runs[i];
            if (*run.journal) journalScript(run.journal);
            if (*run.edit) listScript(book, run.edit, false);
            Outcome r;
            if (run.killAt == kOpenFromFirstMail) {
                const pid_t pid = startStoppedAt("/st list", "mail-marked@1");
                const std::string lock = dir.write(".~lock.list.xlsx#", "office");
                ::kill(pid, SIGCONT);
                r = waitProgram(pid);
                EXPECT_NE(r.err.find("ブック(" + book +
                                     ")は他のプログラムで開かれているため、送信済みの印を書き込ん"
                                     "でいません。"),
                          std::string::npos)
                    << "send " << i + 1 << ": " << r.err;
                fs::remove(lock);
            } else {
                r = runProgram(
                    "/st list",
                    run.killAt ? "ORVX_FAULT_POINT=mail-marked@" + std::to_string(run.killAt) : "");
            }
            EXPECT_EQ(r.status, run.status) << "send " << i + 1 << ": " << r.err;
            std::istringstream toldLines(run.told);
            for (std::string told; std::getline(toldLines, told);) {
                if (told.starts_with("!")) {
                    EXPECT_EQ(r.err.find(told.substr(1)), std::string::npos)
                        << "send " << i + 1 << ": " << r.err;
                } else if (!told.empty()) {
                    EXPECT_NE(r.err.find(told), std::string::npos)
                        << "send " << i + 1 << ": " << r.err;
                }
            }
            last = r.status;
        }
        std::string marks = c.marks;
        for (std::size_t at; (at = marks.find("@today")) != std::string::npos;)
            marks.replace(at, 6, localDay(0));
        EXPECT_EQ(sortedWords(mailKeys()), sortedWords(c.mails));
        EXPECT_EQ(keysAndMarks(book, shape), marks);
        if (last != kExitOk) return;
        EXPECT_EQ(journals(), std::vector<std::string>{});
        // Told once, and nothing left to send.
        const std::size_t mails = smtp.received().size();
        const Outcome r = runProgram("/st list");
        EXPECT_EQ(r.status, kExitOk) << r.err;
        EXPECT_EQ(r.err.find("送信済みの印"), std::string::npos) << r.err;
        EXPECT_EQ(smtp.received().size(), mails);
    }
};

// Each case ends with every order mailed once and every row marked exactly
// when its order was mailed, or with the order held and its row named; a
// held case then follows the message's way out and ends the same way. Where
// no cells can tell the row mailed, an order is mailed again rather than
// lost. A small list's case ends with the mails and marks it names.
TEST_P(MarksWaitWhileTheListChanges, EveryOrderIsMailedOnceAndMarkedOrHeldWithItsRowNamed) {
    const WaitingMarks& c = GetParam();
    if (*c.list) {
        runListCase(c);
        return;
    }
    const std::string op = c.op;
    const bool copied = op == "copy" || op == "copyend";
    statusColumns = true;
    if (c.refused) smtp.refuseRecipient(customer(3));
    useAccount();
    std::string mark = "済";
    if (c.dateMark) {
        mark = localDay(0);
        unmarked = "@2024-01-10";  // every order was mailed on an earlier day
        isOurMark = [mark](const std::string& m) { return m == mark; };
    }
    const std::string book = orderList(30, c.customers);
    if (c.dateMark)
        data.execute(
            "UPDATE [SENDTMPL] SET [SENT_TYPE] = 4, [SENT_VALUE] = '#OVL_TODAY#', "
            "[EXTR_OPE] = '[', [EXTR_DATA] = ?1",
            {db::Value(localDay(-1))});
    if (c.refused) notMailed = {order(3)};

    Outcome r;
    if (c.bookOpen) {
        const pid_t pid = startStoppedAt("/st orders", "mail-marked@10");
        const std::string lock =
            dir.write(c.customers == 30 ? ".~lock.orders.xlsx#" : "~$ders.xlsx", "office");
        // The session ends after the 10th mail (a stop signal), and its
        // marks meet the book open.
        ::kill(pid, SIGTERM);
        ::kill(pid, SIGCONT);
        r = waitProgram(pid);
        EXPECT_EQ(r.status, kExitJobFailed) << r.err;
        EXPECT_EQ(smtp.received().size(), 10u);
        EXPECT_NE(
            r.err.find("ブック(" + book +
                       ")は他のプログラムで開かれているため、送信済みの印を書き込んでいません。"),
            std::string::npos)
            << r.err;
        EXPECT_EQ(journals().size(), 1u);
        change(book, op);
        fs::remove(lock);
    } else {
        r = runProgram("/st orders", "ORVX_FAULT_POINT=mail-marked@10");
        EXPECT_EQ(r.status, -1) << r.err;
        change(book, op);
    }
    r = runProgram("/st orders");

    if (copied) {
        // The order mailed and its copy both have the cells the mail was
        // built from: neither takes the mark, and the order is named.
        EXPECT_EQ(r.status, kExitJobFailed) << r.err;
        EXPECT_NE(r.err.find(customer(5) +
                             "(送信時の6行目): 送信時と同じ内容の印のない行が複数あり、どの行か"
                             "決められません。(送信時の内容:「" +
                             customer(5) + "」「" + order(5) + "」「1050」"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("送信した行に印(済)を入力するか、その行の写しを削除してください。"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(mailsPerOrder()[order(5)], 1);
        for (const std::string& row : sheetRows(book))
            if (row.find("|" + order(5) + "|") != std::string::npos) {
                EXPECT_TRUE(row.ends_with("|未")) << row;
            }
        // The customer is not mailed while the mark is held.
        if (!c.bookOpen && c.customers == 10) {
            EXPECT_EQ(mailsPerOrder().count(order(15)), 0u);
        }
        EXPECT_EQ(journals().size(), 1u);
        editOrders(book, c.wayOut, order(5), mark);
        r = runProgram("/st orders");
    }
    EXPECT_EQ(r.status, c.refused ? kExitJobFailed : kExitOk) << r.err;
    // What no cells can tell, as it comes out: the mark typed into one of
    // two rows alike ends there, and the other is a row of its own and gets
    // its mail. (An order whose amount was edited is still told by its order
    // number and day.)
    if (std::string(c.wayOut) == "mark") mailedTwice = {order(5)};
    if (op == "delete" || !mailedTwice.empty()) {
        // The row mailed is gone (or cannot be told): its mark ends, named
        // by its cells.
        const int n = 5;
        EXPECT_NE(r.err.find("件の送信済みの印は、書き込まずに終えました。"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(customer(n) + "(送信時の" + std::to_string(n + 1) + "行目): "),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("「" + order(n) + "」"), std::string::npos) << r.err;
    } else {
        EXPECT_EQ(r.err.find("書き込まずに終えました"), std::string::npos) << r.err;
    }
    if (c.refused) {
        EXPECT_NE(r.err.find(customer(3) + ": 550 5.1.1 <" + customer(3) +
                             ">: Recipient address rejected"),
                  std::string::npos)
            << r.err;
    }
    expectOrdersMarkedAsMailed(book, "");
    EXPECT_EQ(mailsPerOrder().size(), (op == "insert" ? 31u : 30u) - (c.refused ? 1 : 0));
    EXPECT_EQ(journals(), std::vector<std::string>{});

    // Told once, and nothing left to send.
    const std::size_t mails = smtp.received().size();
    r = runProgram("/st orders");
    EXPECT_EQ(r.status, c.refused ? kExitJobFailed : kExitOk) << r.err;
    EXPECT_EQ(r.err.find(order(5)), std::string::npos) << r.err;
    EXPECT_EQ(smtp.received().size(), mails);
}

std::vector<WaitingMarks> waitingMarksCases() {
    std::vector<WaitingMarks> out;
    for (const int customers : {30, 10})
        for (const bool bookOpen : {false, true})
            for (const char* op :
                 {"insert", "sort", "delete", "copy", "status", "memo", "editsort"}) {
                WaitingMarks c{customers, op, bookOpen};
                if (std::string(op) == "copy") {
                    if (bookOpen) c.op = "copyend";
                    c.wayOut = customers == 30 ? "undouble" : "mark";
                }
                out.push_back(c);
            }
    out.push_back({10, "sort", false, "", true});
    out.push_back({10, "insert", false, "", true});
    out.push_back({30, "sort", true, "", true});
    out.push_back({30, "", false, "", false, true});

    // Small lists, each send killed after a mark (or ended with the book
    // open in an office program) and sent again after the operator's
    // change. "h7" is killed after ORD01's mark unless told.
    const char* const h7All = "ORD01 ORD01b ORD01c ORD02";
    const char* const h7Marked = "ORD01=X ORD01b=X ORD01c=X ORD02=X";
    const ListRun killed1{"", 1, -1};
    const char* const held = "書き込む行が決まらない";
    const char* const notHeld = "!書き込む行が決まらない";
    const char* const ended = "書き込まずに終えました";
    const char* const notEnded = "!書き込まずに終えました";
    const ListRun openFromFirstMail{"", kOpenFromFirstMail, 1};
    const char* const orders20 =
        "ORD01 ORD02 ORD03 ORD04 ORD05 ORD06 ORD07 ORD08 ORD09 ORD10 ORD11 ORD12 ORD13 ORD14 ORD15 "
        "ORD16 ORD17 ORD18 ORD19 ORD20";
    const char* const orders20Marked =
        "ORD01=X ORD02=X ORD03=X ORD04=X ORD05=X ORD06=X ORD07=X ORD08=X ORD09=X ORD10=X ORD11=X "
        "ORD12=X ORD13=X ORD14=X ORD15=X ORD16=X ORD17=X ORD18=X ORD19=X ORD20=X";
    const char* const ord20Gone =
        "この宛先に、送信時の「order」の値「ORD20」を持つ行がないため、送信した行は削除されたものと"
        "します。";
    const char* const named10 =
        "ORD1001 ORD1002 ORD1003 ORD1004 ORD1005 ORD1006 ORD1007 ORD1008 ORD1009 ORD1010";
    const char* const named10Marked =
        "ORD1001=X ORD1002=X ORD1003=X ORD1004=X ORD1005=X ORD1006=X "
        "ORD1007=X ORD1008=X ORD1009=X ORD1010=X";
    const char* const ord1004Reordered =
        "ORD1001 ORD1002 ORD1003 ORD1004 ORD1005 ORD1006 ORD1007 "
        "ORD1008 ORD1009 ORD1010 ORD1011";
    const char* const ord1004ReorderedMarked =
        "ORD1001=X ORD1002=X ORD1003=X ORD1005=X ORD1006=X "
        "ORD1007=X ORD1008=X ORD1009=X ORD1010=X ORD1011=X";
    const char* const phoneOrderNumbered =
        "この宛先の行は、送信時に空欄だった「order」に「ORD1004」が入力されており、新しい注文とみな"
        "します。";
    const char* const phoneSendMarked =
        "青木/ORD1001=X 馬場/ORD1002=X 千葉/ORD1003=X 田中/ORD1004=X";
    const char* const ord1004Reordered1005 =
        "この宛先の行は、送信時の「order」の値「ORD1004」が「ORD1005」になっており、新しい注文とみ"
        "なします。";
    const char* const copyParagraph =
        "送信した行に印(X)を入力するか、その行の写しを削除してください。";
    const char* const orders1001 =
        "1001 1002 1003 1004 1005 1006 1007 1008 1009 1010 1011 1012 "
        "1013 1014 1015 1016 1017 1018 1019 1020";
    const char* const orders1001Marked =
        "1001=X 1002=X 1003=X 1004=X 1005=X 1006=X 1007=X 1008=X 1009=X 1010=X 1011=X 1012=X "
        "1013=X 1014=X 1015=X 1016=X 1017=X 1018=X 1019=X 1020=X";
    const char* const customers10Reordered =
        "青木/B 馬場/C 千葉/A 鈴木/B 土井/C 江藤/A 石井/B 福井/C 後藤/A 小林/B 鈴木/C";
    const char* const phoneDigitsReordered = "青木/A=済 馬場/B=済 千葉/C=済 田中/B=X";
    const char* const itemA1200Lacked = "「item」の値「A」、「amount」の値「1200」を持たないため";
    const char* const itemC3000Lacked = "「item」の値「C」、「amount」の値「3000」を持たないため";
    const char* const custNoReordered = "K0101/A K0102/B K0103/C K0104/A K0105/B K0103/E";
    const char* const typedTrk5007And5008 =
        "put('青木', 'tracking', 'TRK-5007', 2); put('馬場', 'tracking', 'TRK-5008', 2)";
    const char* const tracked1001Marked =
        "青木/A=X 馬場/B=X 千葉/C=X 青木/B=X 馬場/A=X 千葉/A=X 青木/C=X 馬場/C=X";
    const char* const fourNumberedMarked = "青木/A=X 馬場/B=X 千葉/C=X 田中/A=X";
    const char* const zips4877778 =
        "1120011 1240011 1360011 1480011 1600011 1720011 1840011 1960011 2080011 "
        "4877778 2320011 2440011 2560011 2680011 2800011 2920011 3040011 3160011 "
        "3280011 3400011";
    const char* const orders20ItemsMarked =
        "青木/A=X 馬場/B=X 千葉/C=X 青木/B=X 土井/A=X 江藤/C=X 馬場/A=X 福井/B=X 千葉/A=X 後藤/B=X "
        "青木/C=X 土井/B=X 江藤/A=X 福井/C=X 後藤/A=X 馬場/C=X 千葉/B=X 福井/A=X 江藤/B=X 石井/A=X";
    const char* const numbered10 =
        "青木/A/1 馬場/B/1 千葉/A/1 青木/B/2 馬場/A/2 千葉/B/2 青木/C/1 馬場/C/1 千葉/A/2 "
        "青木/B/1";
    const char* const newOrderOnTop =
        "rows.insert(0, ['q03@example.jp', None, '千葉', 'C', 1, 3000, '受付', None]); "
        "renumber('No')";
    const char* const numbered10AndNewOnTop =
        "青木/A/1 馬場/B/1 千葉/A/1 青木/B/2 馬場/A/2 千葉/B/2 青木/C/1 馬場/C/1 千葉/A/2 "
        "青木/B/1 千葉/C/1";
    const char* const numbered10AndNewOnTopMarked =
        "千葉/C/1=X 青木/A/1=X 馬場/B/1=X 千葉/A/1=X 青木/B/2=X 馬場/A/2=X 千葉/B/2=X "
        "青木/C/1=X 馬場/C/1=X 千葉/A/2=X 青木/B/1=X";
    const char* const sortedByName = "rows.sort(key=lambda r: r[hd.index('name')]); renumber('No')";
    const char* const numbered10SortedMarked =
        "千葉/A/1=X 千葉/B/2=X 千葉/A/2=X 青木/A/1=X 青木/B/2=X 青木/C/1=X 青木/B/1=X "
        "馬場/B/1=X 馬場/A/2=X 馬場/C/1=X";
    const char* const mailedRowDeleted = "del rows[4]; renumber('No')";
    const char* const numbered10DeletedMarked =
        "青木/A/1=X 馬場/B/1=X 千葉/A/1=X 青木/B/2=X 千葉/B/2=X 青木/C/1=X 馬場/C/1=X "
        "千葉/A/2=X 青木/B/1=X";
    const char* const rowMovedToTheEnd = "rows.append(rows.pop(2)); renumber('No')";
    const char* const numbered10AndMovedAgain =
        "青木/A/1 馬場/B/1 千葉/A/1 青木/B/2 馬場/A/2 千葉/B/2 青木/C/1 馬場/C/1 千葉/A/2 "
        "青木/B/1 千葉/A/1";
    const char* const numbered10MovedMarked =
        "青木/A/1=X 馬場/B/1=X 青木/B/2=X 馬場/A/2=X 千葉/B/2=X 青木/C/1=X 馬場/C/1=X "
        "千葉/A/2=X 青木/B/1=X 千葉/A/1=X";
    const char* const orderTimesMails = "青木/C 青木/E 馬場/A 青木/B 青木/D 青木/B";
    const char* const orderTimesMarked = "青木/C=X 馬場様/A=X 青木/B=X 青木/D=X";
    const char* const numbered10Marked =
        "青木/A/1=X 馬場/B/1=X 千葉/A/1=X 青木/B/2=X 馬場/A/2=X 千葉/B/2=X 青木/C/1=X 馬場/C/1=X "
        "千葉/A/2=X 青木/B/1=X";
    const char* const customers8 = "青木/A 馬場/B 高橋/C 鈴木/A 土井/B 江藤/C 石井/A 福井/B";
    const char* const statusSetAndSorted =
        "put('高橋', 'status', '発送済'); "
        "rows.sort(key=lambda r: r[hd.index('status')] != '発送済'); renumber('No')";
    const char* const customers8SortedMarked =
        "高橋/C=X 青木/A=X 馬場/B=X 鈴木/A=X 土井/B=X 江藤/C=X 石井/A=X 福井/B=X";
    const char* const takahashiGone =
        "!書き込まずに終えました\n"
        "!「name」の値「高橋」を持つ行がないため、送信した行は削除されたものとします";
    const char* const orders5AndNewOrder = "ORD1001 ORD1002 ORD1003 ORD1004 ORD1005 ORD1006";
    const char* const orders5AndNewOrderMarked =
        "ORD1001=X ORD1006=X ORD1002=X ORD1003=X ORD1005=X";
    const char* const repeatSixMails =
        "青木/ORD1001 馬場/ORD1002 高橋/ORD1003 鈴木/ORD1004 土井/ 江藤/ORD1006 青木/ORD1007 "
        "馬場/ORD1008 高橋/ORD1009 鈴木/ORD1010 土井/ORD1011 江藤/ORD1012";
    const char* const repeatSixMarked =
        "青木/ORD1001=X 馬場/ORD1002=X 高橋/ORD1003=X 鈴木/ORD1004=X 土井/=X 江藤/ORD1006=X "
        "青木/ORD1007=X 馬場/ORD1008=X 高橋/ORD1009=X 鈴木/ORD1010=X 土井/ORD1011=X "
        "江藤/ORD1012=X";
    const char* const phoneRowStatusLacked =
        "!書き込まずに終えました\n!「status」の値「受付」を持たないため";
    const char* const copyPastedAtTheEnd = "rows.append(list(rows[2])); renumber('No')";
    const char* const workedMails = "青木 馬場 高橋 鈴木";
    const char* const workedMailedAgain = "青木 馬場 高橋 高橋 鈴木";
    const char* const workedSortedMarked = "高橋=X 青木=X 馬場=X 鈴木=X";
    const char* const workedStatusSetAndSorted =
        "put('高橋', 'status', '発送済'); "
        "rows.sort(key=lambda r: r[hd.index('status')] != '発送済'); renumber('No')";
    const char* const workedShippedAndSorted =
        "put('高橋', 'status', '発送済'); put('高橋', 'tracking', 'AB123456785JP'); "
        "rows.sort(key=lambda r: r[hd.index('status')] != '発送済'); renumber('No')";
    // The row mailed, now the first, lies out of its place between the rows
    // mailed above and below it: its mark ends, told by its row now and why.
    const char* const firstRowOutOfItsPlace =
        "書き込まずに終えました\n今の2行目\n送信時に上下にあった送信した行の間にもうないため\n"
        "もうないため、送信した行とはみなさず、新しい注文とみなします。\n"
        "!を持つ行がないため\n!同じ行がないため";
    const char* const fiveAndTakahashiAgain =
        "青木/A/受付 馬場/B/受付 高橋/C/受付 鈴木/A/受付 土井/B/受付 高橋/C/受付";
    const char* const fiveShippedAndTakahashiAgainMarked =
        "青木/A/発送済=X 馬場/B/発送済=X 高橋/C/発送済=X 鈴木/A/発送済=X 土井/B/発送済=X "
        "高橋/C/受付=X";
    const char* const shippedAndTakahashiAgain =
        "for r in rows: r[hd.index('status')] = '発送済'\n"
        "like('高橋', {'status': '受付'}); renumber('No')";
    const char* const remarkTypedOver = "put('土井', 'item', 'Z'); rows[at('土井')][6] = '至急'";
    const char* const remarksMails = "青木/A 馬場/B 高橋/C 鈴木/D 土井/E 江藤/F 石井/G 福井/H";
    const char* const remarksReordered =
        "青木/A 馬場/B 高橋/C 鈴木/D 土井/E 江藤/F 石井/G 福井/H 土井/Z";
    const char* const remarksReorderedMarked =
        "青木/A=X 馬場/B=X 高橋/C=X 鈴木/D=X 土井/Z=X 江藤/F=X 石井/G=X 福井/H=X";
    // The journal's lines as the builds before the sheet's columns wrote
    // them: the numbered columns' line without its last field, named by
    // what is left of it, and none where no column was numbered (the marks
    // then name none); a held mark's count without the rows the program
    // marked.
    const char* const linesWrittenBeforeTheSheetColumns =
        "named, out = {}, []\n"
        "for f in lines:\n"
        "    if f[0] == '@numbers5':\n"
        "        f = f[:-1] if f[-1].startswith('sheet:') else f\n"
        "        was, f[1] = f[1], digest('5' + ''.join('\\t' + x for x in f[2:]))\n"
        "        named[was] = f[1] if len(f) > 2 else ''\n"
        "        if len(f) == 2 or f in out:\n"
        "            continue\n"
        "    elif len(f) > 15 and f[6] == 'v5':\n"
        "        f[8] = f[8].split(';')[0]\n"
        "        f[14] = named.get(f[14], f[14])\n"
        "    out.append(f)\n"
        "lines = out\n";
    const std::vector<WaitingMarks> lists{
        // A status typed into the order mailed, then X typed into another
        // order of that customer: the mark stays with its order.
        {.name = "h7_statusTyped_thenHandMarkOnAnotherOrder",
         .list = "h7",
         .runs = {killed1,
                  {"put('ORD01', 'status', '発送済')", 0, 0, notHeld},
                  {"put('ORD01c', 'done', 'X')", 0, 0, "!保留の後"}},
         .mails = h7All,
         .marks = h7Marked},
        // The order mailed copied: held, also after X is typed into a
        // cancelled order of that customer; placed once the copy goes.
        {.name = "h7_copyHeld_thenHandMarkOnAnotherOrder_thenCopyDeleted",
         .list = "h7",
         .runs = {killed1,
                  {"copy('ORD01')", 0, 1, held},
                  {"put('ORD01c', 'done', 'X')", 0, 1, held},
                  {"drop('ORD01', 1)", 0, 0, notEnded}},
         .mails = "ORD01 ORD01b ORD02",
         .marks = h7Marked},
        // Two orders mailed and copied: two marks held. The mark typed into
        // one of them ends that hold only; deleting the copies ends the
        // other.
        {.name = "h7_twoHeld_markTypedForOne_thenCopiesDeleted",
         .list = "h7",
         .runs = {{"", 2, -1},
                  {"copy('ORD01'); copy('ORD01b')", 0, 1, held},
                  {"put('ORD01', 'done', 'X')", 0, 1, held},
                  {"drop('ORD01', 1); drop('ORD01b', 1)", 0, 0, notEnded}},
         .mails = h7All,
         .marks = h7Marked},
        {.name = "h7_twoHeld_fullWidthMarkTypedForOne_thenCopiesDeleted",
         .list = "h7",
         .runs = {{"", 2, -1},
                  {"copy('ORD01'); copy('ORD01b')", 0, 1, held},
                  {"put('ORD01', 'done', 'Ｘ')", 0, 1, held},
                  {"drop('ORD01', 1); drop('ORD01b', 1)", 0, 0, notEnded}},
         .mails = h7All,
         .marks = "ORD01=Ｘ ORD01b=X ORD01c=X ORD02=X"},
        // The order mailed deleted: its mark ends, told; ORD01b, with the
        // same item and amount, gets its own mail.
        {.name = "h7_orderDeleted_siblingSharesItsItemAndAmount",
         .list = "h7",
         .runs = {killed1, {"drop('ORD01')", 0, 0, ended}},
         .mails = h7All,
         .marks = "ORD01b=X ORD01c=X ORD02=X"},
        // The mark typed (or a note) and a status into the order mailed,
        // and a new order of that customer: the mark ends in its row with
        // the text typed, and the new order gets its mail.
        {.name = "h7_markAndStatusTypedIntoTheOrderMailed_newOrderOfThatCustomer",
         .list = "h7",
         .runs = {killed1,
                  {"put('ORD01', 'done', 'X'); put('ORD01', 'status', '発送済'); "
                   "add('q01@example.jp', '青木', 'ORD01d', 'A', 1200)",
                   0, 0, notHeld}},
         .mails = "ORD01 ORD01b ORD01c ORD01d ORD02",
         .marks = "ORD01=X ORD01b=X ORD01c=X ORD02=X ORD01d=X"},
        {.name = "h7_noteAndStatusTypedIntoTheOrderMailed_newOrderOfThatCustomer",
         .list = "h7",
         .runs = {killed1,
                  {"put('ORD01', 'done', 'キャンセル'); put('ORD01', 'status', '発送済'); "
                   "add('q01@example.jp', '青木', 'ORD01d', 'A', 1200)",
                   0, 0, notHeld}},
         .mails = "ORD01 ORD01b ORD01c ORD01d ORD02",
         .marks = "ORD01=キャンセル ORD01b=X ORD01c=X ORD02=X ORD01d=X"},
        // A cancelled order deleted and its item ordered again: the mark
        // ends, told, and the new order gets its mail.
        {.name = "h7_cancelledOrderDeletedAndOrderedAgain",
         .list = "h7",
         .runs = {killed1,
                  {"drop('ORD01'); add('q01@example.jp', '青木', 'ORD01d', 'A', 1200)", 0, 0,
                   ended}},
         .mails = "ORD01 ORD01b ORD01c ORD01d ORD02",
         .marks = "ORD01b=X ORD01c=X ORD02=X ORD01d=X"},
        // A copy of the order mailed made into a new order.
        {.name = "h7_copyMadeIntoANewOrder",
         .list = "h7",
         .runs = {killed1, {"copy('ORD01'); put('ORD01', 'order', 'ORD01e', 1)", 0, 0, notHeld}},
         .mails = "ORD01 ORD01b ORD01c ORD01e ORD02",
         .marks = "ORD01=X ORD01e=X ORD01b=X ORD01c=X ORD02=X"},
        // A column of notes inserted, or one deleted, between the mark
        // column and the others after two marks, also with the mark
        // column's header left blank: the cells are compared by header.
        {.name = "markSecond_columnInserted",
         .list = "markSecond",
         .runs = {{"", 2, -1}, {"addcol(2, 'memo')", 0, 0, notEnded}},
         .mails = h7All,
         .marks = h7Marked},
        {.name = "markSecond_columnDeleted",
         .list = "markSecond",
         .runs = {{"", 2, -1}, {"delcol('item')", 0, 0, notEnded}},
         .mails = h7All,
         .marks = h7Marked},
        {.name = "markSecond_blankMarkHeader_columnInserted",
         .list = "markSecond",
         .runs = {{"hd[1] = None", 2, -1}, {"addcol(2, 'memo')", 0, 0, notEnded}},
         .mails = h7All,
         .marks = h7Marked},
        {.name = "markSecond_blankMarkHeader_columnDeleted",
         .list = "markSecond",
         .runs = {{"hd[1] = None", 2, -1}, {"delcol('item')", 0, 0, notEnded}},
         .mails = h7All,
         .marks = h7Marked},
        // An earlier row of the customer with another value in its mark
        // cell (a date of an earlier send, or 済 where the template writes
        // X) is no copy of the row mailed: a plain send marks the new row.
        {.name = "plain_earlierRowDated_dateMark",
         .list = "plain",
         .mark = "today",
         .runs = {{"put('青木', 'done', '2026/11/01')", 0, 0, notHeld}},
         .mails = "青木/A 馬場/B",
         .marks = "青木/A=2026/11/01 青木/A=@today 馬場/B=@today"},
        {.name = "plain_earlierRowDone",
         .list = "plain",
         .runs = {{"put('青木', 'done', '済')", 0, 0, notHeld}},
         .mails = "青木/A 馬場/B",
         .marks = "青木/A=済 青木/A=X 馬場/B=X"},
        // Twins from the start, killed after the first twin's mark and the
        // book left as it is: the mark goes onto the first, the second
        // gets its own mail.
        {.name = "ten_twinsFromTheStart_unchanged",
         .list = "ten",
         .runs = {{"", 3, -1}, {"", 0, 0, notHeld}},
         .mails = "客1/品1 客2/品2 客3/品3 客3/品3 客4/品4 客5/品5 客6/品6 客7/品7 客8/品8 "
                  "客9/品9 客10/品10",
         .marks = "客1/品1=X 客2/品2=X 客3/品3=X 客3/品3=X 客4/品4=X 客5/品5=X 客6/品6=X "
                  "客7/品7=X 客8/品8=X 客9/品9=X 客10/品10=X"},
        // What no cells can tell, as it comes out. A corrected order number
        // reads as a cancelled order and a new one: the mark ends, told, and
        // the order is mailed again.
        {.name = "kept_orderNumberCorrected_mailedAgain",
         .list = "kept",
         .runs = {killed1, {"put('ORD03-1', 'order', 'ORD03-1x')", 0, 0, ended}},
         .mails = "ORD03-1 ORD03-1x ORD04-1",
         .marks = "ORD01-1=X ORD03-0=X ORD03-1x=X ORD04-1=X"},
        // A customer on one row: the row deleted and a new row of that
        // address sharing more than half of its cells takes the mark.
        {.name = "ten_rowReplacedByANewRowOfThatAddress_takesTheMark",
         .list = "ten",
         .runs = {killed1,
                  {"drop('客1'); add('q01@example.jp', '客1', '品1z', 1010)", 0, 0, notEnded}},
         .mails = "客1/品1 客2/品2 客3/品3 客3/品3 客4/品4 客5/品5 客6/品6 客7/品7 客8/品8 "
                  "客9/品9 客10/品10",
         .marks = "客2/品2=X 客3/品3=X 客3/品3=X 客4/品4=X 客5/品5=X 客6/品6=X 客7/品7=X "
                  "客8/品8=X 客9/品9=X 客10/品10=X 客1/品1z=X"},
        // Rows alike without an order number: one of them deleted, the
        // mark ends and the other is mailed; the one not mailed edited, it
        // takes the mark and the one mailed is mailed again.
        {.name = "plain_twinDeleted_mailedAgain",
         .list = "plain",
         .runs = {killed1, {"drop('青木')", 0, 0, ended}},
         .mails = "青木/A 青木/A 馬場/B",
         .marks = "青木/A=X 馬場/B=X"},
        {.name = "plain_twinNotMailedEdited_takesTheMark",
         .list = "plain",
         .runs = {killed1, {"put('青木', 'item', 'A2', 1)", 0, 0, notEnded}},
         .mails = "青木/A 青木/A 馬場/B",
         .marks = "青木/A=X 青木/A2=X 馬場/B=X"},
        // The book open in an office program while the mails go, then edited
        // (a list of orders with an order number). A value no other order
        // held, in a column where the orders repeat theirs or most leave it
        // empty, does not tell the order: the status of the one order
        // awaiting payment set, the one memo cleared, the one amount of its
        // kind corrected; the mark goes onto its order.
        {.name = "orders_onlyAwaitingPaymentStatusSet",
         .list = "orders",
         .runs = {openFromFirstMail, {"put('ORD09', 'status', '発送済')", 0, 0, notEnded}},
         .mails = orders20,
         .marks = orders20Marked},
        {.name = "orders_onlyMemoCleared",
         .list = "orders",
         .runs = {openFromFirstMail, {"put('ORD12', 'memo', None)", 0, 0, notEnded}},
         .mails = orders20,
         .marks = orders20Marked},
        {.name = "orders_onlyAmountOfItsKindCorrected",
         .list = "orders",
         .runs = {openFromFirstMail, {"put('ORD14', 'amount', 1650)", 0, 0, notEnded}},
         .mails = orders20,
         .marks = orders20Marked},
        // What no cells can tell, as it comes out: a tracking number beside
        // the order number, corrected, for a customer with other orders. The
        // row keeps half of what told it: the mark ends, told, and the order
        // is mailed again.
        {.name = "tracked_trackingNumberCorrected_mailedAgain",
         .list = "tracked",
         .runs = {openFromFirstMail, {"put('ORD04', 'tracking', '4912-0000-0040')", 0, 0, ended}},
         .mails = "ORD01 ORD02 ORD03 ORD04 ORD05 ORD06 ORD07 ORD08 ORD09 ORD10 ORD11 ORD12 ORD13 "
                  "ORD14 ORD15 ORD16 ORD17 ORD18 ORD19 ORD20 ORD04",
         .marks = orders20Marked},
        // A No. of =ROW()-1 renumbers the rows when one is inserted on top or
        // the list is sorted: the marks go onto their orders by the order
        // number, and the new order gets its mail.
        {.name = "rowNo_newOrderInsertedOnTop",
         .list = "rowNo",
         .runs = {openFromFirstMail,
                  {"rows.insert(0, ['=ROW()-1', 'q08@example.jp', '後藤', 'ORD21', 'C', 3000, "
                   "'受付', None, None])",
                   0, 0, notEnded}},
         .mails = "ORD01 ORD02 ORD03 ORD04 ORD05 ORD06 ORD07 ORD08 ORD09 ORD10 ORD11 ORD12 ORD13 "
                  "ORD14 ORD15 ORD16 ORD17 ORD18 ORD19 ORD20 ORD21",
         .marks = "ORD21=X ORD01=X ORD02=X ORD03=X ORD04=X ORD05=X ORD06=X ORD07=X ORD08=X ORD09=X "
                  "ORD10=X ORD11=X ORD12=X ORD13=X ORD14=X ORD15=X ORD16=X ORD17=X ORD18=X ORD19=X "
                  "ORD20=X"},
        {.name = "rowNo_sortedAfterAKill",
         .list = "rowNo",
         .runs = {{"", 10, -1},
                  {"rows.sort(key=lambda r: r[hd.index('order')], reverse=True)", 0, 0, notEnded}},
         .mails = orders20,
         .marks =
             "ORD20=X ORD19=X ORD18=X ORD17=X ORD16=X ORD15=X ORD14=X ORD13=X ORD12=X ORD11=X "
             "ORD10=X ORD09=X ORD08=X ORD07=X ORD06=X ORD05=X ORD04=X ORD03=X ORD02=X ORD01=X"},
        // The formulas' values dropped by the program that saved the book,
        // nothing else changed.
        {.name = "rowNo_savedWithoutTheFormulasValues",
         .list = "rowNo",
         .runs = {openFromFirstMail, {"cached = False", 0, 0, notEnded}},
         .mails = orders20,
         .marks = orders20Marked},
        // An order edited in half its cells, its order number kept. One row
        // per customer told by its order number alone (after a kill): what no
        // cells can tell from the customer's new order, as it comes out; the
        // mark ends and the order is mailed again. A list that keeps earlier
        // orders with their mark: the order mailed takes it.
        {.name = "perCustomer_nameItemAndStatusEdited_orderNumberKept_mailedAgain",
         .list = "perCustomer",
         .runs = {{"", 5, -1},
                  {"put('ORD05', 'name', '土居'); put('ORD05', 'item', 'A'); "
                   "put('ORD05', 'status', '発送済')",
                   0, 0,
                   "最も近い行(今の6行目)は、送信時の「order」の値「ORD05」を持ちますが、送信時の内"
                   "容の半分を超えて同じではないため"}},
         .mails = "ORD01 ORD02 ORD03 ORD04 ORD05 ORD05 ORD06 ORD07 ORD08 ORD09 ORD10",
         .marks =
             "ORD01=X ORD02=X ORD03=X ORD04=X ORD05=X ORD06=X ORD07=X ORD08=X ORD09=X ORD10=X"},
        {.name = "keptNamed_newOrdersNameAndItemEdited",
         .list = "keptNamed",
         .runs = {openFromFirstMail,
                  {"put('ORD03-1', 'name', '千葉 一郎'); put('ORD03-1', 'item', 'C')", 0, 0,
                   notEnded}},
         .mails = "ORD03-1 ORD04-1 ORD05-1",
         .marks = "ORD01-1=X ORD03-0=X ORD03-1=X ORD04-1=X ORD05-0=X ORD05-1=X"},
        // A customer's only order cancelled and ordered again, of another
        // item or of the same: the order number tells them apart. The mark
        // ends, told by the order number, and the new order gets its mail.
        {.name = "orders_onlyOrderCancelled_reorderedAnotherItem",
         .list = "orders",
         .runs = {openFromFirstMail,
                  {"drop('ORD20'); add('q06@example.jp', '石井', 'ORD21', 'B', 800, '受付')", 0, 0,
                   ord20Gone}},
         .mails = "ORD01 ORD02 ORD03 ORD04 ORD05 ORD06 ORD07 ORD08 ORD09 ORD10 ORD11 ORD12 ORD13 "
                  "ORD14 ORD15 ORD16 ORD17 ORD18 ORD19 ORD20 ORD21",
         .marks =
             "ORD01=X ORD02=X ORD03=X ORD04=X ORD05=X ORD06=X ORD07=X ORD08=X ORD09=X ORD10=X "
             "ORD11=X ORD12=X ORD13=X ORD14=X ORD15=X ORD16=X ORD17=X ORD18=X ORD19=X ORD21=X"},
        {.name = "orders_onlyOrderCancelled_reorderedSameItem",
         .list = "orders",
         .runs = {openFromFirstMail,
                  {"drop('ORD20'); add('q06@example.jp', '石井', 'ORD21', 'A', 1200, '受付')", 0, 0,
                   "この宛先の行は、送信時の「order」の値「ORD20」が「ORD21」になっており、新しい注"
                   "文とみなします。"}},
         .mails = "ORD01 ORD02 ORD03 ORD04 ORD05 ORD06 ORD07 ORD08 ORD09 ORD10 ORD11 ORD12 ORD13 "
                  "ORD14 ORD15 ORD16 ORD17 ORD18 ORD19 ORD20 ORD21",
         .marks =
             "ORD01=X ORD02=X ORD03=X ORD04=X ORD05=X ORD06=X ORD07=X ORD08=X ORD09=X ORD10=X "
             "ORD11=X ORD12=X ORD13=X ORD14=X ORD15=X ORD16=X ORD17=X ORD18=X ORD19=X ORD21=X"},
        // Twins without an order number, both mailed, then a status set on
        // both: held. 済 typed into one of them (the template writes X) ends
        // the hold there; the other twin takes the other mark.
        {.name = "twins_statusSetOnBoth_held_thenDoneTypedIntoOne",
         .list = "twins",
         .runs = {openFromFirstMail,
                  {"put('青木', 'status', '発送済'); put('青木', 'status', '発送済', 1)", 0, 1,
                   held},
                  {"put('青木', 'done', '済')", 0, 0,
                   "保留の後、この宛先の行に印が入力されました。"}},
         .mails = "青木/A 青木/A 馬場/B 千葉/C",
         .marks = "青木/A=済 青木/A=X 馬場/B=X 千葉/C=X"},
        // A row that holds none of what told the order mailed is another
        // order, however many cells it shares: a cancelled order ordered
        // again at the same price where every amount differs (the customer
        // has other orders), a cancelled order's row of a numbered list
        // reused for a new order (after a kill), a one-row customer's row
        // reused for a new order of another item. The mark ends, and the
        // new order gets its mail.
        {.name = "priced_cancelledOrderReorderedAtTheSamePrice",
         .list = "priced",
         .runs = {openFromFirstMail,
                  {"drop('ORD02'); add('q01@example.jp', '青木', 'ORD09', 'B', 2350)", 0, 0,
                   ended}},
         .mails = "ORD01 ORD02 ORD03 ORD04 ORD05 ORD06 ORD07 ORD08 ORD09",
         .marks = "ORD01=X ORD03=X ORD04=X ORD05=X ORD06=X ORD07=X ORD08=X ORD09=X"},
        {.name = "numbered_cancelledOrdersRowReusedForANewOrder",
         .list = "numbered",
         .runs = {{"", 4, -1},
                  {"put('ORD04', 'item', 'D'); put('ORD04', 'order', 'ORD09')", 0, 0, ended}},
         .mails = "ORD01 ORD02 ORD03 ORD04 ORD05 ORD06 ORD07 ORD08 ORD09",
         .marks = "ORD01=X ORD02=X ORD03=X ORD09=X ORD05=X ORD06=X ORD07=X ORD08=X"},
        {.name = "perCustomer_rowReusedForANewOrderOfAnotherItem",
         .list = "perCustomer",
         .runs = {openFromFirstMail,
                  {"put('ORD03', 'item', 'B'); put('ORD03', 'amount', 800); "
                   "put('ORD03', 'order', 'ORD11')",
                   0, 0, ended}},
         .mails = "ORD01 ORD02 ORD03 ORD04 ORD05 ORD06 ORD07 ORD08 ORD09 ORD10 ORD11",
         .marks = "ORD01=X ORD02=X ORD11=X ORD04=X ORD05=X ORD06=X ORD07=X ORD08=X ORD09=X "
                  "ORD10=X"},
        // A customer on one row without an order number, where only the name
        // tells the rows apart: that customer's row deleted and a new order
        // of another item added, or the row typed over with the new order.
        // The new row shares the name and the address but not the order: the
        // mark ends, told, and the new order gets its mail.
        {.name = "customers_onlyRowDeleted_newOrderOfAnotherItemAdded",
         .list = "customers",
         .runs = {openFromFirstMail,
                  {"drop('鈴木'); add('q04@example.jp', '鈴木', 'C', 3000)", 0, 0, ended}},
         .mails = "青木/B 馬場/C 千葉/A 鈴木/B 土井/C 江藤/A 石井/B 福井/C 後藤/A 小林/B 鈴木/C",
         .marks = "青木/B=X 馬場/C=X 千葉/A=X 土井/C=X 江藤/A=X 石井/B=X 福井/C=X 後藤/A=X "
                  "小林/B=X 鈴木/C=X"},
        {.name = "customers_onlyRowOverwrittenByANewOrderOfAnotherItem",
         .list = "customers",
         .runs = {openFromFirstMail,
                  {"put('鈴木', 'item', 'C'); put('鈴木', 'amount', 3000)", 0, 0, ended}},
         .mails = "青木/B 馬場/C 千葉/A 鈴木/B 土井/C 江藤/A 石井/B 福井/C 後藤/A 小林/B 鈴木/C",
         .marks = "青木/B=X 馬場/C=X 千葉/A=X 鈴木/C=X 土井/C=X 江藤/A=X 石井/B=X 福井/C=X "
                  "後藤/A=X 小林/B=X"},
        // A customer's only order cancelled and ordered again under the next
        // order number, where more than the order number tells the rows
        // apart: the name (of another item, or of the same), a customer
        // number beside it, a zip, an address and a phone too; amounts that
        // all differ (at the same price); a marketplace's numbers. An order
        // number larger than any the list held is a new order, however much
        // else its row shares: the mark ends, told, and the new order gets
        // its mail.
        {.name = "named_onlyOrderCancelled_reorderedAnotherItem",
         .list = "named",
         .runs = {openFromFirstMail,
                  {"like('ORD1004', {'order': 'ORD1011', 'item': 'C', 'amount': 3000}); "
                   "drop('ORD1004')",
                   0, 0, ended}},
         .mails = ord1004Reordered,
         .marks = ord1004ReorderedMarked},
        {.name = "named_onlyOrderCancelled_reorderedSameItem",
         .list = "named",
         .runs = {openFromFirstMail,
                  {"like('ORD1004', {'order': 'ORD1011'}); drop('ORD1004')", 0, 0, ended}},
         .mails = ord1004Reordered,
         .marks = ord1004ReorderedMarked},
        {.name = "customerNo_onlyOrderCancelled_reorderedAnotherItem",
         .list = "customerNo",
         .runs = {openFromFirstMail,
                  {"like('ORD1004', {'order': 'ORD1011', 'item': 'C', 'amount': 3000}); "
                   "drop('ORD1004')",
                   0, 0, ended}},
         .mails = ord1004Reordered,
         .marks = ord1004ReorderedMarked},
        {.name = "contact_onlyOrderCancelled_reorderedAnotherItem",
         .list = "contact",
         .runs = {openFromFirstMail,
                  {"like('ORD1004', {'order': 'ORD1011', 'item': 'C', 'amount': 3000}); "
                   "drop('ORD1004')",
                   0, 0, ended}},
         .mails = ord1004Reordered,
         .marks = ord1004ReorderedMarked},
        {.name = "priced_onlyOrderOfACustomerReorderedAtTheSamePrice",
         .list = "priced",
         .runs = {openFromFirstMail,
                  {"like('ORD04', {'order': 'ORD09'}); drop('ORD04')", 0, 0, ended}},
         .mails = "ORD01 ORD02 ORD03 ORD04 ORD05 ORD06 ORD07 ORD08 ORD09",
         .marks = "ORD01=X ORD02=X ORD03=X ORD05=X ORD06=X ORD07=X ORD08=X ORD09=X"},
        {.name = "market_onlyOrderCancelled_reorderedUnderTheNextNumber",
         .list = "market",
         .runs = {openFromFirstMail,
                  {"like('123456-20261214-0000005', {'order': '123456-20261214-0000009'}); "
                   "drop('123456-20261214-0000005')",
                   0, 0, ended}},
         .mails = "123456-20261214-0000001 123456-20261214-0000002 123456-20261214-0000003 "
                  "123456-20261214-0000004 123456-20261214-0000005 123456-20261214-0000006 "
                  "123456-20261214-0000007 123456-20261214-0000008 123456-20261214-0000009",
         .marks = "123456-20261214-0000001=X 123456-20261214-0000002=X 123456-20261214-0000003=X "
                  "123456-20261214-0000004=X 123456-20261214-0000006=X 123456-20261214-0000007=X "
                  "123456-20261214-0000008=X 123456-20261214-0000009=X"},
        // Order numbers that are whole numbers from 1001 in row order tell the
        // orders as ORD01 ... do: the one status awaiting payment set, or the
        // one amount of its kind corrected, and the mark goes onto its order;
        // also where two orders taken by phone have no number. A one-row
        // customer's order cancelled and ordered again under 1021: the mark
        // ends, told, and the new order gets its mail.
        {.name = "orders1001_onlyAwaitingPaymentStatusSet",
         .list = "orders1001",
         .runs = {openFromFirstMail, {"put(1009, 'status', '発送済')", 0, 0, notEnded}},
         .mails = orders1001,
         .marks = orders1001Marked},
        {.name = "orders1001_onlyAmountOfItsKindCorrected",
         .list = "orders1001",
         .runs = {openFromFirstMail, {"put(1014, 'amount', 1650)", 0, 0, notEnded}},
         .mails = orders1001,
         .marks = orders1001Marked},
        {.name = "orders1001_oneRowCustomersOrderCancelled_reorderedUnderANewNumber",
         .list = "orders1001",
         .runs = {openFromFirstMail, {"like(1020, {'order': 1021}); drop(1020)", 0, 0, ended}},
         .mails = "1001 1002 1003 1004 1005 1006 1007 1008 1009 1010 1011 1012 1013 1014 1015 1016 "
                  "1017 1018 1019 1020 1021",
         .marks = "1001=X 1002=X 1003=X 1004=X 1005=X 1006=X 1007=X 1008=X 1009=X 1010=X 1011=X "
                  "1012=X 1013=X 1014=X 1015=X 1016=X 1017=X 1018=X 1019=X 1021=X"},
        {.name = "phoneOrders_onlyAwaitingPaymentStatusSet",
         .list = "phoneOrders",
         .runs = {openFromFirstMail, {"put(1009, 'status', '発送済')", 0, 0, notEnded}},
         .mails = "青木/1001 馬場/1002 千葉/1003 青木/1004 土井/ 江藤/1006 馬場/1007 福井/1008 "
                  "千葉/1009 後藤/1010 青木/1011 土井/1012 江藤/1013 福井/1014 後藤/1015 馬場/ "
                  "千葉/1017 福井/1018 江藤/1019 石井/1020",
         .marks = "青木/1001=X 馬場/1002=X 千葉/1003=X 青木/1004=X 土井/=X 江藤/1006=X 馬場/1007=X "
                  "福井/1008=X 千葉/1009=X 後藤/1010=X 青木/1011=X 土井/1012=X 江藤/1013=X "
                  "福井/1014=X 後藤/1015=X 馬場/=X 千葉/1017=X 福井/1018=X 江藤/1019=X "
                  "石井/1020=X"},
        // The order number's header renamed while the marks wait, alone or
        // with the status of the one order awaiting payment set: the column
        // in its place is that column, and every mark goes onto its order.
        {.name = "orders_orderHeaderRenamed",
         .list = "orders",
         .runs = {openFromFirstMail, {"hd[hd.index('order')] = '注文番号'", 0, 0, notEnded}},
         .mails = orders20,
         .marks = orders20Marked},
        {.name = "orders_orderHeaderRenamed_onlyAwaitingPaymentStatusSet",
         .list = "orders",
         .runs = {openFromFirstMail,
                  {"hd[hd.index('order')] = '注文番号'; put('ORD09', 'status', '発送済')", 0, 0,
                   notEnded}},
         .mails = orders20,
         .marks = orders20Marked},
        // A customer on one row, corrected beside the order number: the order
        // number to a smaller one, the name, or the zip. The row is the order
        // mailed and takes the mark; nothing is mailed again.
        {.name = "named_orderNumberCorrectedToASmallerOne",
         .list = "named",
         .runs = {openFromFirstMail, {"put('ORD1002', 'order', 'ORD1000')", 0, 0, notEnded}},
         .mails = named10,
         .marks = "ORD1001=X ORD1000=X ORD1003=X ORD1004=X ORD1005=X ORD1006=X ORD1007=X "
                  "ORD1008=X ORD1009=X ORD1010=X"},
        {.name = "named_nameCorrected",
         .list = "named",
         .runs = {openFromFirstMail, {"put('ORD1006', 'name', '衛藤')", 0, 0, notEnded}},
         .mails = named10,
         .marks = named10Marked},
        {.name = "contact_zipCorrected",
         .list = "contact",
         .runs = {openFromFirstMail, {"put('ORD1005', 'zip', '285-0065')", 0, 0, notEnded}},
         .mails = named10,
         .marks = named10Marked},
        // What no cells can tell, as it comes out: an order number corrected
        // to one larger than any the list held reads as a new order. The mark
        // ends, told, and the order is mailed again under its new number.
        {.name = "named_orderNumberCorrectedToALargerOne_mailedAgain",
         .list = "named",
         .runs = {openFromFirstMail, {"put('ORD1003', 'order', 'ORD1013')", 0, 0, ended}},
         .mails = "ORD1001 ORD1002 ORD1003 ORD1004 ORD1005 ORD1006 ORD1007 ORD1008 ORD1009 "
                  "ORD1010 ORD1013",
         .marks = "ORD1001=X ORD1002=X ORD1013=X ORD1004=X ORD1005=X ORD1006=X ORD1007=X "
                  "ORD1008=X ORD1009=X ORD1010=X"},
        // A zip or a phone written as digits and retyped with its hyphens,
        // or a zip written with its hyphen retyped without it: the same
        // customer's row, corrected. A column of whole numbers that are no
        // order numbers tells no new order; the mark goes onto its order and
        // nothing is mailed again.
        {.name = "contactDigits_zipRetypedWithAHyphen",
         .list = "contactDigits",
         .runs = {openFromFirstMail, {"put('ORD1002', 'zip', '174-0022')", 0, 0, notEnded}},
         .mails = named10,
         .marks = named10Marked},
        {.name = "contactDigits_phoneRetypedWithHyphens",
         .list = "contactDigits",
         .runs = {openFromFirstMail, {"put('ORD1003', 'phone', '080-1039-0051')", 0, 0, notEnded}},
         .mails = named10,
         .marks = named10Marked},
        {.name = "contact_zipRetypedWithoutTheHyphen",
         .list = "contact",
         .runs = {openFromFirstMail, {"put('ORD1001', 'zip', '1370011')", 0, 0, notEnded}},
         .mails = named10,
         .marks = named10Marked},
        // A tracking number typed into the orders mailed once they are
        // shipped, where the earlier orders have theirs (marked before the
        // send, or mailed with it): the next tracking number is no new
        // order. Each mark goes onto its order, mailed once.
        {.name = "tracked1001_trackingTypedAfterTheSend",
         .list = "tracked1001",
         .runs = {openFromFirstMail,
                  {"put('ORD1007', 'tracking', 'TRK-5007'); "
                   "put('ORD1008', 'tracking', 'TRK-5008')",
                   0, 0, notEnded}},
         .mails = "ORD1007 ORD1008",
         .marks = "ORD1001=X ORD1002=X ORD1003=X ORD1004=X ORD1005=X ORD1006=X ORD1007=X "
                  "ORD1008=X"},
        {.name = "trackedFour_lastTrackingNumberTypedAfterTheSend",
         .list = "trackedFour",
         .runs = {openFromFirstMail, {"put('ORD1004', 'tracking', 'TRK-5004')", 0, 0, notEnded}},
         .mails = "ORD1001 ORD1002 ORD1003 ORD1004",
         .marks = "ORD1001=X ORD1002=X ORD1003=X ORD1004=X"},
        // The order number's column deleted and a column of delivery dates,
        // the same on every row, inserted in its place: no row holds a new
        // order, and the rows are still told by the rest of their cells.
        // Every mark goes onto its row; nothing is mailed again.
        {.name = "named_orderColumnReplacedByADeliveryDate",
         .list = "named",
         .runs = {openFromFirstMail,
                  {"i = hd.index('order'); delcol('order'); hd.insert(i, 'delivery'); "
                   "[r.insert(i, '12/18') for r in rows]",
                   0, 0, notEnded}},
         .mails = named10,
         .marks = "青木=X 馬場=X 千葉=X 鈴木=X 土井=X 江藤=X 石井=X 福井=X 後藤=X 小林=X"},
        // A customer on one row told by a customer number alone (C-0104,
        // 0104, or the number 104), the row typed over with a new order of
        // another item: it keeps the customer number and the address but no
        // more than half of its cells. The mark ends, told, and the new order
        // gets its mail.
        {.name = "customerNoOnly_rowTypedOverWithANewOrder",
         .list = "customerNoOnly",
         .runs =
             {openFromFirstMail,
              {"put('C-0104', 'item', 'C'); put('C-0104', 'amount', 3000)", 0, 0,
               "送信時の「customer」の値「C-0104」を持ちますが、送信時の内容の半分を超えて同じで"
               "はないため"}},
         .mails = "C-0101/B C-0102/C C-0103/A C-0104/B C-0105/C C-0106/A C-0107/B C-0108/C "
                  "C-0104/C",
         .marks = "C-0101/B=X C-0102/C=X C-0103/A=X C-0104/C=X C-0105/C=X C-0106/A=X C-0107/B=X "
                  "C-0108/C=X"},
        {.name = "customerNoOnlyDigits_rowTypedOverWithANewOrder",
         .list = "customerNoOnlyDigits",
         .runs = {openFromFirstMail,
                  {"put('0104', 'item', 'C'); put('0104', 'amount', 3000)", 0, 0, ended}},
         .mails = "0101/B 0102/C 0103/A 0104/B 0105/C 0106/A 0107/B 0108/C 0104/C",
         .marks = "0101/B=X 0102/C=X 0103/A=X 0104/C=X 0105/C=X 0106/A=X 0107/B=X 0108/C=X"},
        {.name = "customerNoOnlyNumbers_rowTypedOverWithANewOrder",
         .list = "customerNoOnlyNumbers",
         .runs = {openFromFirstMail,
                  {"put(104, 'item', 'C'); put(104, 'amount', 3000)", 0, 0, ended}},
         .mails = "101/B 102/C 103/A 104/B 105/C 106/A 107/B 108/C 104/C",
         .marks = "101/B=X 102/C=X 103/A=X 104/C=X 105/C=X 106/A=X 107/B=X 108/C=X"},
        // A customer on one row whose order was taken by phone and has no
        // number: the row deleted and a new phone order of another item added,
        // again without a number. The mark ends, told, and the new order gets
        // its mail.
        {.name = "phoneOrder_rowDeleted_newPhoneOrderOfAnotherItemAdded",
         .list = "phoneOrder",
         .runs = {openFromFirstMail,
                  {"drop('田中'); add('q04@example.jp', '田中', None, 'B', 800)", 0, 0,
                   "送信時の「name」の値「田中」を持ちますが"}},
         .mails = "青木/1001 馬場/1002 千葉/1003 田中/ 田中/",
         .marks = "青木/1001=X 馬場/1002=X 千葉/1003=X 田中/=X"},
        // The phone order cancelled and its row reused for an order of
        // another item under the next number: the mark ends, told, and the
        // new order gets its mail.
        {.name = "phoneOrder_cancelled_rowReusedFor1004OfAnotherItem",
         .list = "phoneOrder",
         .runs = {openFromFirstMail,
                  {"put('田中', 'order', 1004); put('田中', 'item', 'D')", 0, 0, ended}},
         .mails = "青木/1001 馬場/1002 千葉/1003 田中/ 田中/1004",
         .marks = "青木/1001=X 馬場/1002=X 千葉/1003=X 田中/1004=X"},
        // A customer's only order cancelled and ordered again under the next
        // number: written full width, or beside a customer number that the
        // new order's row keeps. The mark ends, told, and the new order gets
        // its mail.
        {.name = "fullWidth_onlyOrderCancelled_reorderedUnderTheNextNumber",
         .list = "fullWidth",
         .runs = {openFromFirstMail,
                  {"like('Ｐ１００２', {'order': 'Ｐ１００４'}); drop('Ｐ１００２')", 0, 0,
                   "送信時の「order」の値「Ｐ１００２」が「Ｐ１００４」になっており"}},
         .mails = "Ｐ１００１ Ｐ１００２ Ｐ１００３ Ｐ１００４",
         .marks = "Ｐ１００１=X Ｐ１００３=X Ｐ１００４=X"},
        {.name = "customerNoOrders_onlyOrderCancelled_reorderedUnderTheNextNumber",
         .list = "customerNoOrders",
         .runs = {openFromFirstMail,
                  {"like('ORD1002', {'order': 'ORD1004'}); drop('ORD1002')", 0, 0, ended}},
         .mails = "ORD1001 ORD1002 ORD1003 ORD1004",
         .marks = "ORD1001=X ORD1003=X ORD1004=X"},
        // What no cells can tell, as it comes out: a phone order given its
        // number after the send reads as a new order (so does an amount
        // raised above any the list held, where every amount differs; and an
        // order of a one-row customer edited in its name, item and status,
        // its order number kept, shares no more than half of its cells, as
        // perCustomer_nameItemAndStatusEdited_orderNumberKept_mailedAgain
        // shows). The mark ends, told, and the order is mailed again.
        {.name = "phoneOrder_numberGivenAfterTheSend_mailedAgain",
         .list = "phoneOrder",
         .runs = {openFromFirstMail,
                  {"put('田中', 'order', 1004)", 0, 0, "新しい注文とみなします"}},
         .mails = "青木/1001 馬場/1002 千葉/1003 田中/ 田中/1004",
         .marks = "青木/1001=X 馬場/1002=X 千葉/1003=X 田中/1004=X"},
        {.name = "priced_amountRaisedAboveAny_mailedAgain",
         .list = "priced",
         .runs = {openFromFirstMail,
                  {"put('ORD04', 'amount', 3300)", 0, 0, "新しい注文とみなします"}},
         .mails = "ORD01 ORD02 ORD03 ORD04 ORD05 ORD06 ORD07 ORD08 ORD04",
         .marks = "ORD01=X ORD02=X ORD03=X ORD04=X ORD05=X ORD06=X ORD07=X ORD08=X"},
        // A send of one phone order without a number (the order column empty
        // on every row mailed), then that one-row customer's order cancelled
        // and ordered again under a number: her row deleted and the new order
        // added, or her row typed over with it, also beside a customer number
        // the row keeps. The number is no cell filled in after the send but a
        // new order: the mark ends, told, and the new order gets its mail.
        {.name = "phoneSend_onlyOrderDeleted_reorderedUnderANumber",
         .list = "phoneSend",
         .runs = {openFromFirstMail,
                  {"drop('田中'); "
                   "add('q04@example.jp', '田中', '090-1111-0004', 'ORD1004', 'B', 800)",
                   0, 0, phoneOrderNumbered}},
         .mails = "田中/ 田中/ORD1004",
         .marks = phoneSendMarked},
        {.name = "phoneSend_onlyOrderTypedOverUnderANumber",
         .list = "phoneSend",
         .runs = {openFromFirstMail,
                  {"put('田中', 'order', 'ORD1004'); put('田中', 'item', 'B'); "
                   "put('田中', 'amount', 800)",
                   0, 0, phoneOrderNumbered}},
         .mails = "田中/ 田中/ORD1004",
         .marks = phoneSendMarked},
        {.name = "phoneSendCustomerNo_onlyOrderTypedOverUnderANumber",
         .list = "phoneSendCustomerNo",
         .runs = {openFromFirstMail,
                  {"put('田中', 'order', 'ORD1004'); put('田中', 'item', 'B'); "
                   "put('田中', 'amount', 800)",
                   0, 0, phoneOrderNumbered}},
         .mails = "田中/ 田中/ORD1004",
         .marks = phoneSendMarked},
        // A send of one mail, then that one-row customer's order typed over
        // with her next order (or deleted and the next order added) and the
        // order number's header renamed: the column in its place holds an
        // order number of the same kind, so it is that column, and the row
        // is a re-order. The mark ends, told, and the new order gets its
        // mail.
        {.name = "oneMail_orderTypedOverWithTheNextOrder_orderHeaderRenamed",
         .list = "oneMail",
         .runs = {openFromFirstMail,
                  {"put('ORD1004', 'item', 'B'); put('ORD1004', 'amount', 800); "
                   "put('ORD1004', 'order', 'ORD1005'); hd[hd.index('order')] = '注文番号'",
                   0, 0, ord1004Reordered1005}},
         .mails = "田中/A 田中/B",
         .marks = "青木/A=X 馬場/B=X 千葉/C=X 田中/B=X"},
        {.name = "oneMail_orderDeletedAndTheNextOrderAdded_orderHeaderRenamed",
         .list = "oneMail",
         .runs = {openFromFirstMail,
                  {"drop('ORD1004'); "
                   "add('q04@example.jp', '田中', '090-1111-0004', 'ORD1005', 'B', 800); "
                   "hd[hd.index('order')] = '注文番号'",
                   0, 0, ord1004Reordered1005}},
         .mails = "田中/A 田中/B",
         .marks = "青木/A=X 馬場/B=X 千葉/C=X 田中/B=X"},
        // A one-row customer told by a customer number and a name, her row
        // typed over with her new order: both kept, the item, the amount and
        // the status changed. The row holds every identifying cell but no
        // more than half of the cells: the mark ends, told with what the
        // closest row holds, and the new order gets its mail.
        {.name = "customerNoNames_rowTypedOverWithANewOrder",
         .list = "customerNoNames",
         .runs = {openFromFirstMail,
                  {"put('C-0102', 'item', 'A'); put('C-0102', 'amount', 1200); "
                   "put('C-0102', 'status', '入金待ち')",
                   0, 0,
                   "最も近い行(今の3行目)は、送信時の「custno」の値「C-0102」、「name」の値「馬場」"
                   "を持ちますが、送信時の内容の半分を超えて同じではないため"}},
         .mails = "C-0101/B C-0102/C C-0103/A C-0104/B C-0105/C C-0106/A C-0107/B C-0108/C "
                  "C-0109/A C-0110/B C-0111/C C-0112/A C-0113/B C-0114/C C-0115/A C-0116/B "
                  "C-0117/C C-0118/A C-0119/B C-0120/C C-0102/A",
         .marks = "C-0101/B=X C-0102/A=X C-0103/A=X C-0104/B=X C-0105/C=X C-0106/A=X C-0107/B=X "
                  "C-0108/C=X C-0109/A=X C-0110/B=X C-0111/C=X C-0112/A=X C-0113/B=X C-0114/C=X "
                  "C-0115/A=X C-0116/B=X C-0117/C=X C-0118/A=X C-0119/B=X C-0120/C=X"},
        // A zip of seven digits that alone tells the rows, retyped with its
        // hyphen: the same zip. The mark goes onto its row; nothing is mailed
        // again.
        {.name = "zips_zipRetypedWithAHyphen",
         .list = "zips",
         .runs = {openFromFirstMail, {"put('2200011', 'zip', '220-0011')", 0, 0, notEnded}},
         .mails = "1120011 1240011 1360011 1480011 1600011 1720011 1840011 1960011 2080011 "
                  "2200011 2320011 2440011 2560011 2680011 2800011 2920011 3040011 3160011 "
                  "3280011 3400011",
         .marks = "1120011=X 1240011=X 1360011=X 1480011=X 1600011=X 1720011=X 1840011=X "
                  "1960011=X 2080011=X 220-0011=X 2320011=X 2440011=X 2560011=X 2680011=X "
                  "2800011=X 2920011=X 3040011=X 3160011=X 3280011=X 3400011=X"},
        // Twins both mailed and a third row alike pasted: both marks held,
        // the rows named. The mark typed into one row ends one hold only; the
        // other stays held, also at a later send with nothing changed. The
        // mark typed into a second row ends it, and the row left, the copy,
        // gets its own mail.
        {.name = "twins_copyPasted_markTypedIntoOne_otherStaysHeld_thenIntoASecond",
         .list = "twins",
         .runs = {openFromFirstMail,
                  {"copy('青木')", 0, 1, copyParagraph},
                  {"put('青木', 'done', 'X')", 0, 1, held},
                  {"", 0, 1, copyParagraph},
                  {"put('青木', 'done', 'X', 1)", 0, 0,
                   "保留の後、この宛先の行に印が入力されました。"}},
         .mails = "青木/A 青木/A 青木/A 馬場/B 千葉/C",
         .marks = "青木/A=X 青木/A=X 青木/A=X 馬場/B=X 千葉/C=X"},
        // What no cells can tell, as it comes out: a tracking number typed
        // after the send into the rows of one-row customers that keep their
        // order numbers holds what a phone order ordered again under a
        // number holds. It reads as a new order: the marks end, told, and
        // the orders are mailed again, none lost.
        {.name = "trackedOnce_trackingTypedAfterTheSend_mailedAgain",
         .list = "trackedOnce",
         .runs = {openFromFirstMail,
                  {"put('ORD1007', 'tracking', 'TRK-5007'); "
                   "put('ORD1008', 'tracking', 'TRK-5008')",
                   0, 0,
                   "送信時に空欄だった「tracking」に「TRK-5007」が入力されており、新しい注文とみな"
                   "します。"}},
         .mails = "ORD1007 ORD1007 ORD1008 ORD1008",
         .marks = "ORD1001=X ORD1002=X ORD1003=X ORD1004=X ORD1005=X ORD1006=X ORD1007=X "
                  "ORD1008=X"},
        // What no cells can tell, as it comes out: a one-row customer's order
        // with an order number and a name, edited in its name, item and
        // status, shares no more than half of its cells. The mark ends, told,
        // and the order is mailed again.
        {.name = "named_nameItemAndStatusEdited_mailedAgain",
         .list = "named",
         .runs = {openFromFirstMail,
                  {"put('ORD1004', 'name', '鈴木 花子'); put('ORD1004', 'item', 'C'); "
                   "put('ORD1004', 'status', '発送済')",
                   0, 0,
                   "最も近い行(今の5行目)は、送信時の「order」の値「ORD1004」を持ちますが、「name」"
                   "の値「鈴木」を持たないため"}},
         .mails = "ORD1001 ORD1002 ORD1003 ORD1004 ORD1004 ORD1005 ORD1006 ORD1007 ORD1008 "
                  "ORD1009 ORD1010",
         .marks = named10Marked},
        // A one-row customer's phone order without a number, the one mail,
        // then cancelled: her row deleted and her new phone order of another
        // item added, again without a number, with her zip and phone retyped
        // with hyphens or as on file, or her row typed over with it. The new
        // row holds whose order it is but none of the order's own cells: the
        // mark ends, told, and the new order gets its mail.
        {.name = "phoneDigits_onlyOrderDeleted_newPhoneOrderAdded_zipAndPhoneRetyped",
         .list = "phoneDigits",
         .runs = {openFromFirstMail,
                  {"drop('田中'); "
                   "add('q04@example.jp', '田中', '330-0063', '090-1396-2624', None, 'B', 800)",
                   0, 0, itemA1200Lacked}},
         .mails = "田中/A 田中/B",
         .marks = phoneDigitsReordered},
        {.name = "phoneDigits_onlyOrderDeleted_newPhoneOrderAdded",
         .list = "phoneDigits",
         .runs = {openFromFirstMail,
                  {"drop('田中'); "
                   "add('q04@example.jp', '田中', '3300063', '09013962624', None, 'B', 800)",
                   0, 0, itemA1200Lacked}},
         .mails = "田中/A 田中/B",
         .marks = phoneDigitsReordered},
        {.name = "phoneDigits_onlyRowTypedOverWithHerNewPhoneOrder",
         .list = "phoneDigits",
         .runs = {openFromFirstMail,
                  {"put('田中', 'item', 'B'); put('田中', 'amount', 800)", 0, 0, itemA1200Lacked}},
         .mails = "田中/A 田中/B",
         .marks = phoneDigitsReordered},
        // The same where each customer has a row, with a zip, a phone and a
        // status: a row typed over with the customer's new order (item,
        // amount and status). The mark ends, told, and the new order gets
        // its mail.
        {.name = "customersContact_onlyRowTypedOverWithANewOrder",
         .list = "customersContact",
         .runs = {openFromFirstMail,
                  {"put('鈴木', 'item', 'C'); put('鈴木', 'amount', 3000); "
                   "put('鈴木', 'status', '入金待ち')",
                   0, 0, "「item」の値「B」、「amount」の値「800」を持たないため"}},
         .mails = customers10Reordered,
         .marks = "青木/B=X 馬場/C=X 千葉/A=X 鈴木/C=X 土井/C=X 江藤/A=X 石井/B=X 福井/C=X "
                  "後藤/A=X 小林/B=X"},
        // A send of one mail, then her row typed over with her next order and
        // the order number's header renamed, where the numbers are written
        // 1004-A: the column in its place is not told as that column, and the
        // row holds none of the order's own cells. The mark ends, told, and
        // the new order gets its mail.
        {.name = "oneMailSuffixed_orderTypedOverWithTheNextOrder_orderHeaderRenamed",
         .list = "oneMailSuffixed",
         .runs = {openFromFirstMail,
                  {"put('1004-A', 'item', 'B'); put('1004-A', 'amount', 800); "
                   "put('1004-A', 'order', '1005-A'); hd[hd.index('order')] = '注文番号'",
                   0, 0, ended}},
         .mails = "田中/A 田中/B",
         .marks = phoneDigitsReordered},
        // A one-row customer beside her customer number (custno, or
        // 顧客番号): her order cancelled, her row deleted and her new order
        // added with her customer number, name, zip and address, or her row
        // typed over with it. The customer number says whose order a row is,
        // not which: the mark ends, told, and the new order gets its mail.
        {.name = "custNo_onlyOrderDeleted_newOrderAddedWithHerCustomerNumber",
         .list = "custNo",
         .runs = {openFromFirstMail,
                  {"like('K0103', {'item': 'E', 'amount': 800}); drop('K0103')", 0, 0,
                   itemC3000Lacked}},
         .mails = custNoReordered,
         .marks = "K0101/A=X K0102/B=X K0104/A=X K0105/B=X K0103/E=X"},
        {.name = "custNo_onlyRowTypedOverWithHerNewOrder",
         .list = "custNo",
         .runs = {openFromFirstMail,
                  {"put('K0103', 'item', 'E'); put('K0103', 'amount', 800)", 0, 0,
                   itemC3000Lacked}},
         .mails = custNoReordered,
         .marks = "K0101/A=X K0102/B=X K0103/E=X K0104/A=X K0105/B=X"},
        {.name = "custNoKanji_onlyOrderDeleted_newOrderAddedWithHerCustomerNumber",
         .list = "custNoKanji",
         .runs = {openFromFirstMail,
                  {"like('K0103', {'item': 'E', 'amount': 800}); drop('K0103')", 0, 0,
                   itemC3000Lacked}},
         .mails = custNoReordered,
         .marks = "K0101/A=X K0102/B=X K0104/A=X K0105/B=X K0103/E=X"},
        {.name = "custNoKanji_onlyRowTypedOverWithHerNewOrder",
         .list = "custNoKanji",
         .runs = {openFromFirstMail,
                  {"put('K0103', 'item', 'E'); put('K0103', 'amount', 800)", 0, 0,
                   itemC3000Lacked}},
         .mails = custNoReordered,
         .marks = "K0101/A=X K0102/B=X K0103/E=X K0104/A=X K0105/B=X"},
        // Customers on two or three rows each, their customer number, name,
        // zip and address repeating and every item on two rows or more, so
        // that no cell tells a row: a mailed row typed over with the
        // customer's new order keeps only her cells. The mark ends, told,
        // and the new order gets its mail.
        {.name = "custNoRepeating_rowTypedOverWithHerNewOrder",
         .list = "custNoRepeating",
         .runs = {openFromFirstMail,
                  {"put('K0103', 'item', 'B'); put('K0103', 'amount', 2400)", 0, 0,
                   itemC3000Lacked}},
         .mails = "K0101/A K0101/B K0102/A K0102/C K0102/B K0103/C K0103/A K0103/B",
         .marks = "K0101/A=X K0101/B=X K0102/A=X K0102/C=X K0102/B=X K0103/B=X K0103/A=X"},
        // What no cells can tell, as it comes out: that one-row customer's
        // phone order, whose own cells are two (item and amount), its amount
        // corrected. The row keeps half of them: the mark ends, told, and the
        // order is mailed again.
        {.name = "phoneDigits_amountCorrected_mailedAgain",
         .list = "phoneDigits",
         .runs = {openFromFirstMail,
                  {"put('田中', 'amount', 1100)", 0, 0, "「amount」の値「1200」を持たないため"}},
         .mails = "田中/A 田中/A",
         .marks = "青木/A=済 馬場/B=済 千葉/C=済 田中/A=X"},
        // A tracking number typed into the orders mailed once they are
        // shipped, where the earlier orders have theirs, and the order
        // numbers lie far apart or are no numbers: eight random digits, the
        // order date and a count, cart ids, or an order time in their place.
        // The row keeps the order's own number (or time), so the tracking
        // number is no new order: each mark goes onto its order, mailed once.
        {.name = "tracked1001Random_trackingTypedAfterTheSend",
         .list = "tracked1001Random",
         .runs = {openFromFirstMail, {typedTrk5007And5008, 0, 0, notEnded}},
         .mails = "青木/C 馬場/C",
         .marks = tracked1001Marked},
        {.name = "tracked1001Dated_trackingTypedAfterTheSend",
         .list = "tracked1001Dated",
         .runs = {openFromFirstMail, {typedTrk5007And5008, 0, 0, notEnded}},
         .mails = "青木/C 馬場/C",
         .marks = tracked1001Marked},
        {.name = "tracked1001Carts_trackingTypedAfterTheSend",
         .list = "tracked1001Carts",
         .runs = {openFromFirstMail, {typedTrk5007And5008, 0, 0, notEnded}},
         .mails = "青木/C 馬場/C",
         .marks = tracked1001Marked},
        {.name = "tracked1001Timed_trackingTypedAfterTheSend",
         .list = "tracked1001Timed",
         .runs = {openFromFirstMail, {typedTrk5007And5008, 0, 0, notEnded}},
         .mails = "青木/C 馬場/C",
         .marks = tracked1001Marked},
        // Order numbers 1001 ... 1004 as numbers, the last two mailed; the
        // order column deleted and tracking numbers of twelve digits, or a
        // shipping date 20261220, put in its place. That column is no order
        // number renamed: every mark goes onto its row, nothing is mailed
        // again.
        {.name = "fourNumbered_orderColumnReplacedByTrackingNumbers",
         .list = "fourNumbered",
         .runs = {openFromFirstMail,
                  {"i = hd.index('order'); delcol('order'); hd.insert(i, '追跡番号'); "
                   "[r.insert(i, 368744022201 + n) for n, r in enumerate(rows)]",
                   0, 0, notEnded}},
         .mails = "千葉/C 田中/A",
         .marks = fourNumberedMarked},
        {.name = "fourNumbered_orderColumnReplacedByAShippingDate",
         .list = "fourNumbered",
         .runs = {openFromFirstMail,
                  {"i = hd.index('order'); delcol('order'); hd.insert(i, '追跡番号'); "
                   "[r.insert(i, 20261220) for r in rows]",
                   0, 0, notEnded}},
         .mails = "千葉/C 田中/A",
         .marks = fourNumberedMarked},
        // A zip of seven digits that alone tells the rows, retyped with 〒
        // and its hyphen, or with a slash: the same zip. The mark goes onto
        // its row; nothing is mailed again.
        {.name = "zips4877778_zipRetypedWithAPostalMark",
         .list = "zips4877778",
         .runs = {openFromFirstMail, {"put('4877778', 'zip', '〒487-7778')", 0, 0, notEnded}},
         .mails = zips4877778,
         .marks = "1120011=X 1240011=X 1360011=X 1480011=X 1600011=X 1720011=X 1840011=X "
                  "1960011=X 2080011=X 〒487-7778=X 2320011=X 2440011=X 2560011=X 2680011=X "
                  "2800011=X 2920011=X 3040011=X 3160011=X 3280011=X 3400011=X"},
        {.name = "zips4877778_zipRetypedWithASlash",
         .list = "zips4877778",
         .runs = {openFromFirstMail, {"put('4877778', 'zip', '487/7778')", 0, 0, notEnded}},
         .mails = zips4877778,
         .marks = "1120011=X 1240011=X 1360011=X 1480011=X 1600011=X 1720011=X 1840011=X "
                  "1960011=X 2080011=X 487/7778=X 2320011=X 2440011=X 2560011=X 2680011=X "
                  "2800011=X 2920011=X 3040011=X 3160011=X 3280011=X 3400011=X"},
        // Twins mailed where the customer's earlier order is marked X, then
        // a status set on both: held, told to type the mark into one of
        // them. X typed into one twin ends the hold; the other twin takes
        // the other mark.
        {.name = "twinsAfterAMarkedOrder_statusSetOnBoth_held_thenMarkTypedIntoOne",
         .list = "twinsAfterAMarkedOrder",
         .runs = {openFromFirstMail,
                  {"put('A', 'status', '発送済'); put('A', 'status', '発送済', 1)", 0, 1,
                   "一方の行に印(X)を入力すると保留を終え"},
                  {"put('A', 'done', 'X')", 0, 0, "保留の後、この宛先の行に印が入力されました。"}},
         .mails = "青木/A 青木/A 馬場/B",
         .marks = "青木/C=X 青木/A=X 青木/A=X 馬場/B=X"},
        // Twins both mailed and a copy pasted, then the mark typed into one
        // row: the hold says how many more rows need it.
        {.name = "twins_copyPasted_markTypedIntoOne_toldHowManyMore",
         .list = "twins",
         .runs = {openFromFirstMail,
                  {"copy('青木')", 0, 1, copyParagraph},
                  {"put('青木', 'done', 'X')", 0, 1,
                   "同じ内容の行のうち、印を入力した1行のほかに、あと1行に印を入力すると保留を終え"
                   "ます。"}},
         .mails = "青木/A 青木/A 馬場/B 千葉/C",
         .marks = "青木/A=X 青木/A= 青木/A= 馬場/B=X 千葉/C=X"},
        // What no cells can tell, as it comes out: in a list of several
        // orders per customer, the status of the one order awaiting payment
        // set and the order column replaced by a count of parcels (1 or 2).
        // The column is told as gone, not the rows as deleted; that order's
        // mark ends and it is mailed again, the others take theirs.
        {.name = "orders1001Items_statusSet_orderColumnReplacedByParcelCounts_mailedAgain",
         .list = "orders1001Items",
         .runs = {openFromFirstMail,
                  {"put(1009, 'status', '発送済'); i = hd.index('order'); delcol('order'); "
                   "hd.insert(i, '個口'); "
                   "[r.insert(i, 1 + n % 2) for n, r in enumerate(rows)]",
                   0, 0,
                   "送信時の「order」の列がブックにないため、送信した行を決められません。\n"
                   "!を持つ行がないため、送信した行は削除されたものとします"}},
         .mails =
             "青木/A 馬場/B 千葉/C 青木/B 土井/A 江藤/C 馬場/A 福井/B 千葉/A 後藤/B 青木/C 土井/B "
             "江藤/A 福井/C 後藤/A 馬場/C 千葉/B 福井/A 江藤/B 石井/A 千葉/A",
         .marks = orders20ItemsMarked},
        // A list numbered by =ROW()-1 (saved with its values) or by 1, 2, 3
        // ... typed and typed anew, without an order number: a new order
        // inserted on top, the list sorted by name, a mailed row deleted.
        // The number is the row's place, not its order: every mark goes onto
        // its order, the deleted order's mark ends, and only the new order
        // gets a mail.
        {.name = "numberedByFormula_newOrderInsertedOnTop",
         .list = "numberedByFormula",
         .runs = {openFromFirstMail, {newOrderOnTop, 0, 0, notEnded}},
         .mails = numbered10AndNewOnTop,
         .marks = numbered10AndNewOnTopMarked},
        {.name = "numberedByHand_newOrderInsertedOnTop",
         .list = "numberedByHand",
         .runs = {openFromFirstMail, {newOrderOnTop, 0, 0, notEnded}},
         .mails = numbered10AndNewOnTop,
         .marks = numbered10AndNewOnTopMarked},
        {.name = "numberedByFormula_sortedByName",
         .list = "numberedByFormula",
         .runs = {openFromFirstMail, {sortedByName, 0, 0, notEnded}},
         .mails = numbered10,
         .marks = numbered10SortedMarked},
        {.name = "numberedByHand_sortedByName",
         .list = "numberedByHand",
         .runs = {openFromFirstMail, {sortedByName, 0, 0, notEnded}},
         .mails = numbered10,
         .marks = numbered10SortedMarked},
        {.name = "numberedByFormula_mailedRowDeleted",
         .list = "numberedByFormula",
         .runs = {openFromFirstMail, {mailedRowDeleted, 0, 0, ended}},
         .mails = numbered10,
         .marks = numbered10DeletedMarked},
        {.name = "numberedByHand_mailedRowDeleted",
         .list = "numberedByHand",
         .runs = {openFromFirstMail, {mailedRowDeleted, 0, 0, ended}},
         .mails = numbered10,
         .marks = numbered10DeletedMarked},
        // A row cut and pasted at the end: it holds every compared cell of
        // its mark, so it takes the mark wherever it stands; nothing is
        // mailed again. What a row's place cannot tell, as it comes out: a
        // re-order alike in every cell to a cancelled order, standing where
        // that order stood, takes its mark and is not mailed.
        {.name = "numberedByFormula_rowMovedToTheEnd",
         .list = "numberedByFormula",
         .runs = {openFromFirstMail, {rowMovedToTheEnd, 0, 0, notEnded}},
         .mails = numbered10,
         .marks = numbered10MovedMarked},
        {.name = "numberedByHand_rowMovedToTheEnd",
         .list = "numberedByHand",
         .runs = {openFromFirstMail, {rowMovedToTheEnd, 0, 0, notEnded}},
         .mails = numbered10,
         .marks = numbered10MovedMarked},
        {.name = "numberedByFormula_reorderAlikeInTheCancelledOrdersPlace_takesItsMark",
         .list = "numberedByFormula",
         .runs = {openFromFirstMail,
                  {"del rows[4]; "
                   "rows.insert(4, ['q02@example.jp', None, '馬場', 'A', 2, 2400, '受付', None]); "
                   "rows.insert(0, ['q03@example.jp', None, '千葉', 'C', 1, 3000, '受付', None]); "
                   "renumber('No')",
                   0, 0, notEnded}},
         .mails = numbered10AndNewOnTop,
         .marks = numbered10AndNewOnTopMarked},
        // Orders told by their order time (date cells, or text): one of a
        // customer's orders cancelled and her new order added, another row
        // of hers typed over with a new order under a later time, and the
        // other customer's name given 様. A time later than any the list held
        // is a new order: both new orders get their mail, the cancelled
        // order's mark ends and the rest go onto their orders.
        {.name = "orderTimes_rowTypedOverWithANewOrderUnderALaterTime",
         .list = "orderTimes",
         .runs = {openFromFirstMail,
                  {"import datetime; t = lambda h, m: datetime.datetime(2026, 12, 16, h, m); "
                   "drop('E'); add('q01@example.jp', t(11, 12), '青木', 'D', 1, 1500, '受付'); "
                   "put('B', '注文日時', t(11, 25)); put('B', 'memo', None); "
                   "put('馬場', 'name', '馬場様')",
                   0, 0, "新しい注文とみなします"}},
         .mails = orderTimesMails,
         .marks = orderTimesMarked},
        {.name = "orderTimesText_rowTypedOverWithANewOrderUnderALaterTime",
         .list = "orderTimesText",
         .runs = {openFromFirstMail,
                  {"drop('E'); add('q01@example.jp', '2026/12/16 11:12', '青木', 'D', 1, 1500, "
                   "'受付'); put('B', '注文日時', '2026/12/16 11:25'); put('B', 'memo', None); "
                   "put('馬場', 'name', '馬場様')",
                   0, 0, "「2026/12/16 10:36」が「2026/12/16 11:25」になっており"}},
         .mails = orderTimesMails,
         .marks = orderTimesMarked},
        // What no cells can tell, as it comes out: an order time corrected to
        // later than any the list held, where the name tells the row too,
        // reads as a new order. The mark ends, told, and the order is mailed
        // again.
        {.name = "orderTimes_orderTimeCorrectedToALaterOne_mailedAgain",
         .list = "orderTimes",
         .runs = {openFromFirstMail,
                  {"import datetime; "
                   "put('馬場', '注文日時', datetime.datetime(2026, 12, 16, 10, 50))",
                   0, 0, "新しい注文とみなします"}},
         .mails = "青木/C 青木/E 馬場/A 青木/B 馬場/A",
         .marks = "青木/C=X 青木/E=X 馬場/A=X 青木/B=X"},
        // A list numbered by =ROW()-1 (saved with its values) or by 1, 2, 3
        // ... typed, one row per customer and no order number: the rows
        // moved. One customer's status set 発送済 and the list sorted by
        // status, her row to the top; with order numbers, two rows swapped;
        // with order times, a phone order typed in late at the bottom under
        // an earlier time and the list sorted by time; with the numbers
        // typed, the first row moved to the middle, two rows swapped, a row
        // moved to the end and its status set. Each row holds every cell of
        // its mark but the row number and the status every row mailed held
        // alike, so it takes the mark wherever it stands: nothing is mailed
        // again, nothing told.
        {.name = "rowNoCustomers_statusSetAndSortedByStatus",
         .list = "rowNoCustomers",
         .runs = {openFromFirstMail, {statusSetAndSorted, 0, 0, takahashiGone}},
         .mails = customers8,
         .marks = customers8SortedMarked},
        {.name = "rowNoOrders_twoRowsSwapped",
         .list = "rowNoOrders",
         .runs = {openFromFirstMail,
                  {"rows[1], rows[2] = rows[2], rows[1]; renumber('No')", 0, 0, notEnded}},
         .mails = "ORD1001 ORD1002 ORD1003 ORD1004 ORD1005 ORD1006 ORD1007 ORD1008",
         .marks = "ORD1001=X ORD1003=X ORD1002=X ORD1004=X ORD1005=X ORD1006=X ORD1007=X "
                  "ORD1008=X"},
        {.name = "rowNoTimed_latePhoneOrderSortedByTime",
         .list = "rowNoTimed",
         .runs = {openFromFirstMail,
                  {"rows.sort(key=lambda r: r[hd.index('注文日時')]); renumber('No')", 0, 0,
                   notEnded}},
         .mails = "青木 馬場 高橋 鈴木 土井 江藤 石井 福井",
         .marks = "青木=X 馬場=X 高橋=X 福井=X 鈴木=X 土井=X 江藤=X 石井=X"},
        {.name = "rowNoCustomersTyped_firstRowMovedToTheMiddle",
         .list = "rowNoCustomersTyped",
         .runs = {openFromFirstMail,
                  {"rows.insert(3, rows.pop(0)); renumber('No')", 0, 0, notEnded}},
         .mails = customers8,
         .marks = "馬場/B=X 高橋/C=X 鈴木/A=X 青木/A=X 土井/B=X 江藤/C=X 石井/A=X 福井/B=X"},
        {.name = "rowNoCustomersTyped_twoRowsSwapped",
         .list = "rowNoCustomersTyped",
         .runs = {openFromFirstMail,
                  {"rows[4], rows[5] = rows[5], rows[4]; renumber('No')", 0, 0, notEnded}},
         .mails = customers8,
         .marks = "青木/A=X 馬場/B=X 高橋/C=X 鈴木/A=X 江藤/C=X 土井/B=X 石井/A=X 福井/B=X"},
        {.name = "rowNoCustomersTyped_rowMovedToTheEndAndItsStatusSet",
         .list = "rowNoCustomersTyped",
         .runs = {openFromFirstMail,
                  {"put('馬場', 'status', '発送済'); rows.append(rows.pop(1)); renumber('No')", 0,
                   0, notEnded}},
         .mails = customers8,
         .marks = "青木/A=X 高橋/C=X 鈴木/A=X 土井/B=X 江藤/C=X 石井/A=X 福井/B=X 馬場/B=X"},
        // The same with a tracking number typed beside the status: digits
        // and hyphens typed into a column empty on every row mailed tell no
        // other order, and the row still takes its mark wherever it stands.
        {.name = "rowNoTracked_statusAndTrackingSetAndSortedByStatus",
         .list = "rowNoTracked",
         .runs = {openFromFirstMail,
                  {"put('高橋', 'tracking', '4912-0000-0003'); put('高橋', 'status', '発送済'); "
                   "rows.sort(key=lambda r: r[hd.index('status')] != '発送済'); renumber('No')",
                   0, 0, notEnded}},
         .mails = customers8,
         .marks = customers8SortedMarked},
        // An earlier order of the first (or the last) customer mailed, marked
        // X on an earlier day, comes between that row and its neighbour when
        // the list is sorted by mail: the row mailed still takes its mark,
        // and nothing is mailed again.
        {.name = "rowNoCustomers_sortedByMailPastAnEarlierMarkedRow_atTheTop",
         .list = "rowNoCustomers",
         .runs = {{"rows.append(['c01@example.jp', '=ROW()-1', '青木', 'C', 3000, '発送済', 'X'])",
                   kOpenFromFirstMail, 1},
                  {"rows.sort(key=lambda r: r[0]); renumber('No')", 0, 0, notEnded}},
         .mails = customers8,
         .marks = "青木/A=X 青木/C=X 馬場/B=X 高橋/C=X 鈴木/A=X 土井/B=X 江藤/C=X 石井/A=X "
                  "福井/B=X"},
        {.name = "rowNoCustomers_sortedByMailPastAnEarlierMarkedRow_atTheBottom",
         .list = "rowNoCustomers",
         .runs = {{"rows.insert(0, ['c08@example.jp', '=ROW()-1', '福井', 'C', 3000, '発送済', "
                   "'X'])",
                   kOpenFromFirstMail, 1},
                  {"rows.sort(key=lambda r: r[0]); renumber('No')", 0, 0, notEnded}},
         .mails = customers8,
         .marks = "青木/A=X 馬場/B=X 高橋/C=X 鈴木/A=X 土井/B=X 江藤/C=X 石井/A=X 福井/C=X "
                  "福井/B=X"},
        // Four customers mailed above an earlier order marked X: that
        // archived row deleted and the first customer's new order inserted
        // below her row; or, with order numbers, a cancelled order deleted
        // and a new order inserted below the first row. The rows mailed take
        // their marks, the cancelled order's mark ends, told, and the new
        // order gets its mail.
        {.name = "rowNoCustomers_archivedRowDeleted_newOrderInsertedBelowTheFirst",
         .list = "rowNoCustomers",
         .runs = {{"del rows[4:]; "
                   "rows.append(['c09@example.jp', '=ROW()-1', '後藤', 'C', 3000, '発送済', 'X'])",
                   kOpenFromFirstMail, 1},
                  {"del rows[-1]; "
                   "rows.insert(1, ['c01@example.jp', None, '青木', 'E', 1800, '受付', None]); "
                   "renumber('No')",
                   0, 0, notEnded}},
         .mails = "青木/A 馬場/B 高橋/C 鈴木/A 青木/E",
         .marks = "青木/A=X 青木/E=X 馬場/B=X 高橋/C=X 鈴木/A=X"},
        {.name = "rowNoOrders_cancelledOrderDeleted_newOrderInsertedBelowTheFirst",
         .list = "rowNoOrders",
         .runs = {{"del rows[5:]", kOpenFromFirstMail, 1},
                  {"drop('ORD1004'); rows.insert(1, ['c06@example.jp', None, '江藤', 'ORD1006', "
                   "'C', 3000, '受付', None]); renumber('No')",
                   0, 0, ended}},
         .mails = orders5AndNewOrder,
         .marks = orders5AndNewOrderMarked},
        // The next-to-last row of five cut and pasted at the end: both it
        // and the row now above it take their marks; nothing is mailed
        // again.
        {.name = "rowNoCustomers_nextToLastRowMovedToTheEnd",
         .list = "rowNoCustomers",
         .runs = {{"del rows[5:]", kOpenFromFirstMail, 1},
                  {"rows.append(rows.pop(3)); renumber('No')", 0, 0, notEnded}},
         .mails = "青木/A 馬場/B 高橋/C 鈴木/A 土井/B",
         .marks = "青木/A=X 馬場/B=X 高橋/C=X 土井/B=X 鈴木/A=X"},
        // Amounts written as formulas (=1200*1 ..., saved with their values)
        // do not number the rows: they are compared as the amounts typed
        // are. A cancelled order deleted and a new order inserted below the
        // first row: the rows mailed take their marks, the cancelled order's
        // mark ends, told, and the new order gets its mail.
        {.name = "amountsByFormula_cancelledOrderDeleted_newOrderInsertedBelowTheFirst",
         .list = "amountsByFormula",
         .runs = {openFromFirstMail,
                  {"drop('ORD1004'); "
                   "rows.insert(1, ['c06@example.jp', '江藤', 'ORD1006', 'C', '=3000*1', '受付', "
                   "None])",
                   0, 0, ended}},
         .mails = orders5AndNewOrder,
         .marks = orders5AndNewOrderMarked},
        {.name = "amountsTyped_cancelledOrderDeleted_newOrderInsertedBelowTheFirst",
         .list = "amountsTyped",
         .runs = {openFromFirstMail,
                  {"drop('ORD1004'); "
                   "rows.insert(1, ['c06@example.jp', '江藤', 'ORD1006', 'C', 3000, '受付', None])",
                   0, 0, ended}},
         .mails = orders5AndNewOrder,
         .marks = orders5AndNewOrderMarked},
        // Customers on two rows each, ordering the same item at the same
        // amount again, the first order of one taken by phone without a
        // number: the phone order's status set 発送済 (six customers, or
        // three), or the memo 代引き typed into it too. Its item and amount
        // stay: the row takes its mark, and nothing is mailed again.
        {.name = "repeatSix_phoneOrdersStatusSet",
         .list = "repeatSix",
         .runs = {openFromFirstMail,
                  {"put('土井', 'status', '発送済')", 0, 0, phoneRowStatusLacked}},
         .mails = repeatSixMails,
         .marks = repeatSixMarked},
        {.name = "repeatThree_phoneOrdersStatusSet",
         .list = "repeatThree",
         .runs = {openFromFirstMail,
                  {"put('馬場', 'status', '発送済')", 0, 0, phoneRowStatusLacked}},
         .mails = "青木/ORD1001 馬場/ 高橋/ORD1003 青木/ORD1004 馬場/ORD1005 高橋/ORD1006",
         .marks = "青木/ORD1001=X 馬場/=X 高橋/ORD1003=X 青木/ORD1004=X 馬場/ORD1005=X "
                  "高橋/ORD1006=X"},
        {.name = "repeatSix_phoneOrdersMemoTypedAndStatusSet",
         .list = "repeatSix",
         .runs = {openFromFirstMail,
                  {"put('土井', 'memo', '代引き'); put('土井', 'status', '発送済')", 0, 0,
                   phoneRowStatusLacked}},
         .mails = repeatSixMails,
         .marks = repeatSixMarked},
        // The same list with every status set 発送済 (the day shipped): the
        // phone order's customer's numbered order takes its own mark first,
        // and the phone order's row, the one left, takes the other; no mark
        // is held. A later run with nothing changed mails nothing again.
        {.name = "repeatSix_everyStatusSet_thenSentAgainUnchanged",
         .list = "repeatSix",
         .runs = {openFromFirstMail,
                  {"for r in rows: r[hd.index('status')] = '発送済'", 0, 0, notHeld},
                  {"", 0, 0, "!保留の後"}},
         .mails = repeatSixMails,
         .marks = repeatSixMarked},
        // Order times written without the year (12/16 10:36) are read in the
        // year of the send: a row typed over with a new order under a later
        // time is a new order. Both new orders get their mail, the cancelled
        // order's mark ends and the rest go onto their orders.
        {.name = "orderTimesNoYear_rowTypedOverWithANewOrderUnderALaterTime",
         .list = "orderTimesNoYear",
         .runs = {openFromFirstMail,
                  {"drop('E'); add('q01@example.jp', '12/16 11:12', '青木', 'D', 1, 1500, '受付'); "
                   "put('B', '注文日時', '12/16 11:25'); put('B', 'memo', None); "
                   "put('馬場', 'name', '馬場様')",
                   0, 0, "「12/16 10:36」が「12/16 11:25」になっており"}},
         .mails = orderTimesMails,
         .marks = orderTimesMarked},
        // A customer number under the header ユーザーID says whose order a
        // row is, not which: a one-row customer's row typed over with her new
        // order (item, quantity and amount). The mark ends, told, and the new
        // order gets its mail.
        {.name = "userIds_rowTypedOverWithANewOrder",
         .list = "userIds",
         .runs = {openFromFirstMail,
                  {"put('U0109', 'item', 'A'); put('U0109', 'qty', 1); "
                   "put('U0109', 'amount', 1200)",
                   0, 0, ended}},
         .mails = "U0101/A U0102/B U0103/C U0104/A U0105/B U0106/C U0107/A U0108/B U0109/C "
                  "U0110/A U0109/A",
         .marks = "U0101/A=X U0102/B=X U0103/C=X U0104/A=X U0105/B=X U0106/C=X U0107/A=X "
                  "U0108/B=X U0109/A=X U0110/A=X"},
        // What no cells can tell, as it comes out. In a list without an
        // order number where no column tells the rows apart, a one-row
        // customer's quantity and amount corrected together (the item kept):
        // her name says whose order it is, not which, and the row keeps one
        // of its three cells of the order. The mark ends, told, and the order
        // is mailed again.
        {.name = "sharedNames_qtyAndAmountCorrected_mailedAgain",
         .list = "sharedNames",
         .runs = {openFromFirstMail,
                  {"put('c03@example.jp', 'qty', 3); put('c03@example.jp', 'amount', 3600)", 0, 0,
                   ended}},
         .mails = "鈴木/B/2 高橋/C/1 田中/A/2 佐藤/B/1 鈴木/C/2 高橋/A/1 田中/B/2 佐藤/C/1 "
                  "田中/A/3",
         .marks = "鈴木/B/2=X 高橋/C/1=X 田中/A/3=X 佐藤/B/1=X 鈴木/C/2=X 高橋/A/1=X 田中/B/2=X "
                  "佐藤/C/1=X"},
        // What no cells can tell, as it comes out: the order column (1001 ...
        // as numbers) deleted while the marks wait and slip numbers 5001 ...,
        // of as many digits, put in its place. It reads as the order column
        // renamed and its rows as new orders: the marks end, told, and every
        // order waiting is mailed again.
        {.name = "fourNumbered_orderColumnReplacedBySlipNumbersOfTheSameLength_mailedAgain",
         .list = "fourNumbered",
         .runs = {openFromFirstMail,
                  {"i = hd.index('order'); delcol('order'); hd.insert(i, '伝票番号'); "
                   "[r.insert(i, 5001 + n) for n, r in enumerate(rows)]",
                   0, 0, "新しい注文とみなします"}},
         .mails = "千葉/C 田中/A 千葉/C 田中/A",
         .marks = fourNumberedMarked},
        // What a row's place cannot tell, as it comes out, in a list numbered
        // by =ROW()-1. A row cut and pasted at the end with a memo typed into
        // a column empty on every row mailed (as a cancelled order ordered
        // again alike with the memo 再注文 would be), or the first row mailed
        // with its amount corrected and cut and pasted at the end: the row no
        // longer holds every cell of its mark and lies outside its place, so
        // the mark ends, told by the row's number now and that it no longer
        // lies between the rows mailed beside it (or, the first, next to the
        // one below it), and the row is mailed again.
        {.name = "numberedByFormulaMemo_rowMovedToTheEndWithAMemoTyped_mailedAgain",
         .list = "numberedByFormulaMemo",
         .runs = {openFromFirstMail,
                  {"r = rows.pop(2); r[hd.index('memo')] = 'ギフト包装'; rows.append(r); "
                   "renumber('No')",
                   0, 0,
                   "書き込まずに終えました\n今の11行目\n"
                   "送信時に上下にあった送信した行の間にもうないため\n"
                   "もうないため、送信した行とはみなさず、新しい注文とみなします。\n"
                   "!同じ行がないため\n!を持つ行がないため"}},
         .mails = numbered10AndMovedAgain,
         .marks = numbered10MovedMarked},
        {.name = "numberedByFormula_firstRowEditedAndMovedToTheEnd_mailedAgain",
         .list = "numberedByFormula",
         .runs = {openFromFirstMail,
                  {"r = rows.pop(0); r[hd.index('amount')] = 1100; rows.append(r); "
                   "renumber('No')",
                   0, 0,
                   "書き込まずに終えました\n今の11行目\n"
                   "送信時に隣にあった送信した行の隣にもうないため\n"
                   "もうないため、送信した行とはみなさず、新しい注文とみなします。\n"
                   "!同じ行がないため\n!を持つ行がないため"}},
         .mails = "青木/A/1 馬場/B/1 千葉/A/1 青木/B/2 馬場/A/2 千葉/B/2 青木/C/1 馬場/C/1 "
                  "千葉/A/2 青木/B/1 青木/A/1",
         .marks = "馬場/B/1=X 千葉/A/1=X 青木/B/2=X 馬場/A/2=X 千葉/B/2=X 青木/C/1=X 馬場/C/1=X "
                  "千葉/A/2=X 青木/B/1=X 青木/A/1=X"},
        // A re-order alike in every cell but the row number to a cancelled
        // order, no memo typed, added at the end: it takes the cancelled
        // order's mark wherever it stands and is not mailed.
        {.name = "numberedByFormula_reorderAlikeToACancelledOrderAtTheEnd_takesItsMark",
         .list = "numberedByFormula",
         .runs = {openFromFirstMail,
                  {"del rows[4]; "
                   "rows.append(['q02@example.jp', None, '馬場', 'A', 2, 2400, '受付', None]); "
                   "renumber('No')",
                   0, 0, notEnded}},
         .mails = numbered10,
         .marks = "青木/A/1=X 馬場/B/1=X 千葉/A/1=X 青木/B/2=X 千葉/B/2=X 青木/C/1=X 馬場/C/1=X "
                  "千葉/A/2=X 青木/B/1=X 馬場/A/2=X"},
        // A copy of a row mailed pasted at the end: both rows hold every cell
        // of its mark, so the mark is held, told to type it or delete the
        // copy. The copy deleted: the mark goes onto the row mailed. The mark
        // typed into the row mailed: the hold ends there, and the copy is a
        // row of its own and gets its mail.
        {.name = "numberedByFormula_copyPastedAtTheEnd_held_thenCopyDeleted",
         .list = "numberedByFormula",
         .runs = {openFromFirstMail,
                  {copyPastedAtTheEnd, 0, 1, copyParagraph},
                  {"del rows[-1]; renumber('No')", 0, 0, notEnded}},
         .mails = numbered10,
         .marks = numbered10Marked},
        {.name = "numberedByFormula_copyPastedAtTheEnd_held_thenMarkTypedIntoTheRowMailed",
         .list = "numberedByFormula",
         .runs = {openFromFirstMail,
                  {copyPastedAtTheEnd, 0, 1, copyParagraph},
                  {"rows[2][hd.index('done')] = 'X'", 0, 0, notHeld}},
         .mails = numbered10AndMovedAgain,
         .marks = "青木/A/1=X 馬場/B/1=X 千葉/A/1=X 青木/B/2=X 馬場/A/2=X 千葉/B/2=X 青木/C/1=X "
                  "馬場/C/1=X 千葉/A/2=X 青木/B/1=X 千葉/A/1=X"},
        // Orders worked on and sorted, one row per customer in a list
        // numbered by =ROW()-1 (saved with its values) or by 1, 2, 3 ...
        // typed: r03's status set 発送済 and a word typed into a column empty
        // on every row mailed (a tracking number with letters, the status
        // itself, a carrier, a delivery date), then the list sorted so that
        // her row comes first. The row still holds the order number it was
        // mailed with, so it keeps its mark wherever it stands; nothing is
        // mailed again. So does a tracking number of digits alone.
        {.name = "worked_statusSetAndTrackingWithLettersTyped_sortedByStatus",
         .list = "worked",
         .runs = {openFromFirstMail, {workedShippedAndSorted, 0, 0, notEnded}},
         .mails = workedMails,
         .marks = workedSortedMarked},
        {.name = "worked_statusTypedIntoAColumnEmptyAtSend_sortedByStatus",
         .list = "worked",
         .runs = {{"for r in rows: r[hd.index('status')] = None", kOpenFromFirstMail, 1},
                  {workedStatusSetAndSorted, 0, 0, notEnded}},
         .mails = workedMails,
         .marks = workedSortedMarked},
        {.name = "worked_statusSetAndCarrierTyped_sortedByStatus",
         .list = "worked",
         .runs = {{"hd[hd.index('tracking')] = '配送業者'", kOpenFromFirstMail, 1},
                  {"put('高橋', 'status', '発送済'); put('高橋', '配送業者', 'ヤマト'); "
                   "rows.sort(key=lambda r: r[hd.index('status')] != '発送済'); renumber('No')",
                   0, 0, notEnded}},
         .mails = workedMails,
         .marks = workedSortedMarked},
        {.name = "worked_statusSetAndDeliveryDateTyped_sortedByStatus",
         .list = "worked",
         .runs = {{"hd[hd.index('tracking')] = 'お届け日'", kOpenFromFirstMail, 1},
                  {"put('高橋', 'status', '発送済'); put('高橋', 'お届け日', '12月18日'); "
                   "rows.sort(key=lambda r: r[hd.index('status')] != '発送済'); renumber('No')",
                   0, 0, notEnded}},
         .mails = workedMails,
         .marks = workedSortedMarked},
        {.name = "worked_statusSetAndTrackingWithLettersTyped_sortedByTracking",
         .list = "worked",
         .runs = {openFromFirstMail,
                  {"put('高橋', 'status', '発送済'); put('高橋', 'tracking', 'JP1234567890'); "
                   "rows.sort(key=lambda r: r[hd.index('tracking')] is None); renumber('No')",
                   0, 0, notEnded}},
         .mails = workedMails,
         .marks = workedSortedMarked},
        {.name = "worked_numbersTyped_statusSetAndTrackingWithLettersTyped_sortedByStatus",
         .list = "worked",
         .runs = {{"for n, r in enumerate(rows, 1): r[hd.index('No')] = n", kOpenFromFirstMail, 1},
                  {workedShippedAndSorted, 0, 0, notEnded}},
         .mails = workedMails,
         .marks = workedSortedMarked},
        {.name = "worked_statusSetAndTrackingOfDigitsTyped_sortedByStatus",
         .list = "worked",
         .runs = {openFromFirstMail,
                  {"put('高橋', 'status', '発送済'); put('高橋', 'tracking', '3847-1234-5601'); "
                   "rows.sort(key=lambda r: r[hd.index('status')] != '発送済'); renumber('No')",
                   0, 0, notEnded}},
         .mails = workedMails,
         .marks = workedSortedMarked},
        // What a row's place cannot tell, as it comes out: the same where no
        // order number names the row (no order column; the order taken by
        // phone and left without its number; an order number shared by the
        // rows of r01's order of two items; a marketplace's ids; numbers
        // lying far apart; numbers written as formulas). The row lies out
        // of its place: the mark ends, told by the row's number now and
        // why, and the order is mailed again.
        {.name = "worked_withoutTheOrderColumn_sortedByStatus_mailedAgain",
         .list = "worked",
         .runs = {{"delcol('order')", kOpenFromFirstMail, 1},
                  {workedShippedAndSorted, 0, 0, firstRowOutOfItsPlace}},
         .mails = workedMailedAgain,
         .marks = workedSortedMarked},
        {.name = "worked_phoneOrderWithoutItsNumber_sortedByStatus_mailedAgain",
         .list = "worked",
         .runs = {{"put('高橋', 'order', None)", kOpenFromFirstMail, 1},
                  {workedShippedAndSorted, 0, 0, firstRowOutOfItsPlace}},
         .mails = workedMailedAgain,
         .marks = workedSortedMarked},
        {.name = "worked_orderNumberSharedByAnOrdersRows_sortedByStatus_mailedAgain",
         .list = "worked",
         .runs = {{"rows.insert(1, ['r01@example.jp', '=ROW()-1', 'ORD1001', '青木', 'C', 3000, "
                   "'受付', None, None])",
                   kOpenFromFirstMail, 1},
                  {workedShippedAndSorted, 0, 0, firstRowOutOfItsPlace}},
         .mails = "青木 青木 馬場 高橋 高橋 鈴木",
         .marks = "高橋=X 青木=X 青木=X 馬場=X 鈴木=X"},
        {.name = "worked_marketplaceIds_sortedByStatus_mailedAgain",
         .list = "worked",
         .runs = {{"for r, o in zip(rows, ['503-2841937-4410256', '249-7730154-2208813', "
                   "'114-6093821-5572040', '702-1185436-9931607']): r[hd.index('order')] = o",
                   kOpenFromFirstMail, 1},
                  {workedShippedAndSorted, 0, 0, firstRowOutOfItsPlace}},
         .mails = workedMailedAgain,
         .marks = workedSortedMarked},
        {.name = "worked_orderNumbersFarApart_sortedByStatus_mailedAgain",
         .list = "worked",
         .runs = {{"for r, o in zip(rows, [50318274, 71942036, 28305719, 64027381]): "
                   "r[hd.index('order')] = o",
                   kOpenFromFirstMail, 1},
                  {workedShippedAndSorted, 0, 0, firstRowOutOfItsPlace}},
         .mails = workedMailedAgain,
         .marks = workedSortedMarked},
        {.name = "worked_orderNumbersByFormula_sortedByStatus_mailedAgain",
         .list = "worked",
         .runs = {{"for r, o in zip(rows, [1001, 1002, 1004, 1007]): "
                   "r[hd.index('order')] = '=%d*1' % o",
                   kOpenFromFirstMail, 1},
                  {workedShippedAndSorted, 0, 0, firstRowOutOfItsPlace}},
         .mails = workedMailedAgain,
         .marks = workedSortedMarked},
        // What an order number cannot tell, as it comes out: r03's order
        // cancelled and her re-order of the same item typed in at the end
        // under its number, with a memo: it takes the cancelled order's mark
        // and is not mailed.
        {.name = "worked_reorderTypedUnderTheCancelledOrdersNumber_takesItsMark",
         .list = "worked",
         .runs = {{"hd[hd.index('tracking')] = 'memo'", kOpenFromFirstMail, 1},
                  {"drop('高橋'); add('r03@example.jp', '=ROW()-1', 'ORD1003', '高橋', 'C', 3000, "
                   "'受付', '再注文')",
                   0, 0, notEnded}},
         .mails = workedMails,
         .marks = "青木=X 馬場=X 鈴木=X 高橋=X"},
        // The journal of a send of the builds before the sheet's columns
        // (the book held from the first mail), which recorded no column
        // numbering the rows: r03's status set 発送済 and the list sorted by
        // status, with an order number and without (eight customers). A
        // column whose value on every waiting line was its row's number then
        // less one numbers the rows: her row keeps its mark, nothing is
        // mailed again. The same where such a send was killed after two
        // marks and the next wrote them before it sent the rest with the
        // book held.
        {.name = "worked_linesWrittenBeforeTheSheetColumns_statusSetAndSortedByStatus",
         .list = "worked",
         .runs = {openFromFirstMail,
                  {workedStatusSetAndSorted, 0, 0, notEnded, linesWrittenBeforeTheSheetColumns}},
         .mails = workedMails,
         .marks = workedSortedMarked},
        {.name = "rowNoCustomers_linesWrittenBeforeTheSheetColumns_statusSetAndSortedByStatus",
         .list = "rowNoCustomers",
         .runs = {openFromFirstMail,
                  {statusSetAndSorted, 0, 0, takahashiGone, linesWrittenBeforeTheSheetColumns}},
         .mails = customers8,
         .marks = customers8SortedMarked},
        {.name = "worked_withoutTheOrderColumn_killedSendsLinesWrittenBeforeTheSheetColumns_"
                 "restSentWithTheBookHeld_statusSetAndSortedByStatus",
         .list = "worked",
         .runs = {{"delcol('order')", 2, -1},
                  {"", kOpenFromFirstMail, 1, "", linesWrittenBeforeTheSheetColumns},
                  {workedStatusSetAndSorted, 0, 0, notEnded, linesWrittenBeforeTheSheetColumns}},
         .mails = workedMails,
         .marks = workedSortedMarked},
        // A repeat customer's new order alike in every cell to her order
        // mailed, appended while her row was worked on: every status set
        // 発送済 (or hers alone), tracking numbers typed instead, the list
        // numbered by 1, 2, 3 ... typed, her row the last, or no column
        // numbering the rows. Her worked row stands at the mark's place, so
        // it keeps the mark; the new order is mailed once.
        {.name = "fiveCustomers_everyStatusSet_sameOrderOfTheThirdAppended",
         .list = "fiveCustomers",
         .runs = {openFromFirstMail, {shippedAndTakahashiAgain, 0, 0, notEnded}},
         .mails = fiveAndTakahashiAgain,
         .marks = fiveShippedAndTakahashiAgainMarked},
        {.name = "fiveCustomers_thirdStatusSet_sameOrderOfTheThirdAppended",
         .list = "fiveCustomers",
         .runs = {openFromFirstMail,
                  {"put('高橋', 'status', '発送済'); like('高橋', {'status': '受付'}); "
                   "renumber('No')",
                   0, 0, notEnded}},
         .mails = fiveAndTakahashiAgain,
         .marks = "青木/A/受付=X 馬場/B/受付=X 高橋/C/発送済=X 鈴木/A/受付=X 土井/B/受付=X "
                  "高橋/C/受付=X"},
        {.name = "fiveCustomersTracked_trackingTyped_sameOrderOfTheThirdAppended",
         .list = "fiveCustomersTracked",
         .runs =
             {openFromFirstMail,
              {"for n, r in enumerate(rows, 1): r[hd.index('tracking')] = '4401-2026-%04d' % n\n"
               "like('高橋', {'tracking': None}); renumber('No')",
               0, 0, notEnded}},
         .mails = "青木/A/ 馬場/B/ 高橋/C/ 鈴木/A/ 土井/B/ 高橋/C/",
         .marks = "青木/A/4401-2026-0001=X 馬場/B/4401-2026-0002=X 高橋/C/4401-2026-0003=X "
                  "鈴木/A/4401-2026-0004=X 土井/B/4401-2026-0005=X 高橋/C/=X"},
        {.name = "fiveCustomersTyped_everyStatusSet_sameOrderOfTheThirdAppended",
         .list = "fiveCustomersTyped",
         .runs = {openFromFirstMail, {shippedAndTakahashiAgain, 0, 0, notEnded}},
         .mails = fiveAndTakahashiAgain,
         .marks = fiveShippedAndTakahashiAgainMarked},
        {.name = "fiveCustomers_everyStatusSet_sameOrderOfTheLastAppendedBelowHerRow",
         .list = "fiveCustomers",
         .runs = {openFromFirstMail,
                  {"for r in rows: r[hd.index('status')] = '発送済'\n"
                   "like('土井', {'status': '受付'}); renumber('No')",
                   0, 0, notEnded}},
         .mails = "青木/A/受付 馬場/B/受付 高橋/C/受付 鈴木/A/受付 土井/B/受付 土井/B/受付",
         .marks = "青木/A/発送済=X 馬場/B/発送済=X 高橋/C/発送済=X 鈴木/A/発送済=X "
                  "土井/B/発送済=X 土井/B/受付=X"},
        {.name = "fiveCustomers_withoutTheNumbers_everyStatusSet_sameOrderOfTheThirdAppended",
         .list = "fiveCustomers",
         .runs = {{"delcol('No')", kOpenFromFirstMail, 1},
                  {"for r in rows: r[hd.index('status')] = '発送済'\n"
                   "like('高橋', {'status': '受付'})",
                   0, 0, notEnded}},
         .mails = fiveAndTakahashiAgain,
         .marks = fiveShippedAndTakahashiAgainMarked},
        // What a row's place cannot tell, as it comes out: her same order
        // inserted right below her worked row, not appended, takes the mark
        // and her worked row is mailed again; a copy of the last row inserted
        // above it and marked by hand leaves the row below to be mailed
        // again.
        {.name = "fiveCustomers_everyStatusSet_sameOrderInsertedBelowHerRow_workedRowMailedAgain",
         .list = "fiveCustomers",
         .runs =
             {openFromFirstMail,
              {"for r in rows: r[hd.index('status')] = '発送済'\n"
               "rows.insert(3, ['c03@example.jp', '=ROW()-1', '高橋', 'C', 3000, '受付', None])",
               0, 0}},
         .mails = "青木/A/受付 馬場/B/受付 高橋/C/受付 鈴木/A/受付 土井/B/受付 高橋/C/発送済",
         .marks = "青木/A/発送済=X 馬場/B/発送済=X 高橋/C/発送済=X 高橋/C/受付=X "
                  "鈴木/A/発送済=X 土井/B/発送済=X"},
        {.name = "fiveCustomers_lastRowCopiedAboveItAndMarkedByHand_rowBelowMailedAgain",
         .list = "fiveCustomers",
         .runs = {openFromFirstMail,
                  {"copy('土井'); rows[4][hd.index('done')] = 'X'; renumber('No')", 0, 0}},
         .mails = "青木/A/受付 馬場/B/受付 高橋/C/受付 鈴木/A/受付 土井/B/受付 土井/B/受付",
         .marks = "青木/A/受付=X 馬場/B/受付=X 高橋/C/受付=X 鈴木/A/受付=X 土井/B/受付=X "
                  "土井/B/受付=X"},
        // What a row's place cannot tell, as it comes out: the last
        // customer's same order appended while a new order was inserted
        // above her worked row takes the mark, and her worked row is mailed
        // again; the third customer's same order inserted right below her
        // row not worked on is a copy of it, so the mark is held until it is
        // typed into her row, and the copy is then mailed.
        {.name = "fiveCustomers_everyStatusSet_newOrderInsertedAboveTheLast_"
                 "sameOrderOfTheLastAppended_workedRowMailedAgain",
         .list = "fiveCustomers",
         .runs =
             {openFromFirstMail,
              {"for r in rows: r[hd.index('status')] = '発送済'\n"
               "rows.insert(4, ['c06@example.jp', '=ROW()-1', '江藤', 'C', 3000, '受付', None])\n"
               "like('土井', {'status': '受付'}); renumber('No')",
               0, 0}},
         .mails = "青木/A/受付 馬場/B/受付 高橋/C/受付 鈴木/A/受付 土井/B/受付 江藤/C/受付 "
                  "土井/B/発送済",
         .marks = "青木/A/発送済=X 馬場/B/発送済=X 高橋/C/発送済=X 鈴木/A/発送済=X "
                  "江藤/C/受付=X 土井/B/発送済=X 土井/B/受付=X"},
        {.name = "fiveCustomers_othersStatusSet_sameOrderInsertedBelowHerRowNotWorkedOn_held_"
                 "thenMarkTypedIntoHerRow",
         .list = "fiveCustomers",
         .runs = {openFromFirstMail,
                  {"for r in rows: r[hd.index('status')] = '発送済' if r[2] != '高橋' else '受付'\n"
                   "copy('高橋'); renumber('No')",
                   0, 1, copyParagraph},
                  {"put('高橋', 'done', 'X')", 0, 0,
                   "保留の後、この宛先の行に印が入力されました。"}},
         .mails = "青木/A/受付 馬場/B/受付 高橋/C/受付 鈴木/A/受付 土井/B/受付 高橋/C/受付",
         .marks = "青木/A/発送済=X 馬場/B/発送済=X 高橋/C/受付=X 高橋/C/受付=X 鈴木/A/発送済=X "
                  "土井/B/発送済=X"},
        // A one-row customer's row typed over with her new order: another
        // item and another remark (or the remark cleared), quantity and
        // amount kept. A remark is the order's, under a header with a
        // customer's word too (お客様備考 and those below), and English
        // header words name the customer only as whole words (custom_option,
        // preferred_date): the row keeps no more than half of the order's
        // cells, so the mark ends, told, and the new order gets its mail.
        // What no cells can tell, as it comes out: only the item typed over
        // is her order mailed, and takes the mark.
        {.name = "remarks_rowTypedOverWithHerNewOrder_remarkCleared",
         .list = "remarks",
         .runs = {openFromFirstMail,
                  {"put('土井', 'item', 'Z'); rows[at('土井')][6] = None", 0, 0, ended}},
         .mails = remarksReordered,
         .marks = remarksReorderedMarked},
        {.name = "remarks_onlyItemTypedOver_takesTheMark",
         .list = "remarks",
         .runs = {openFromFirstMail, {"put('土井', 'item', 'Z')", 0, 0, notEnded}},
         .mails = remarksMails,
         .marks = remarksReorderedMarked},
    };
    out.insert(out.end(), lists.begin(), lists.end());
    // The same new order typed over her row, the remarks under the list's
    // header or under another, renamed before the send.
    for (const auto& [name, header] : std::initializer_list<std::pair<const char*, const char*>>{
             {"remarks_underACustomersRemark_rowTypedOverWithHerNewOrder", ""},
             {"remarks_underACustomersComment_rowTypedOverWithHerNewOrder",
              "hd[6] = 'お客様コメント'"},
             {"remarks_underAnOrderersRemark_rowTypedOverWithHerNewOrder", "hd[6] = '注文者備考'"},
             {"remarks_underAMembersMemo_rowTypedOverWithHerNewOrder", "hd[6] = '会員メモ'"},
             {"remarks_underCustomerNote_rowTypedOverWithHerNewOrder", "hd[6] = 'customer_note'"},
             {"remarks_underCustomOption_rowTypedOverWithHerNewOrder", "hd[6] = 'custom_option'"},
             {"remarks_underPreferredDate_rowTypedOverWithHerNewOrder", "hd[6] = 'preferred_date'"},
             {"remarks_underARemark_rowTypedOverWithHerNewOrder", "hd[6] = '備考'"}})
        out.push_back({.name = name,
                       .list = "remarks",
                       .runs = {{header, kOpenFromFirstMail, 1}, {remarkTypedOver, 0, 0, ended}},
                       .mails = remarksReordered,
                       .marks = remarksReorderedMarked});

    // Names and edits put together from parts, kept as long as the table.
    static std::deque<std::string> joined;
    const auto join = [](std::string text) { return joined.emplace_back(std::move(text)).c_str(); };
    const char* const typedIntoHerRow = "保留の後、この宛先の行に印が入力されました。";

    // Twins mailed where the customer's earlier order is marked X, a
    // status set on both: held. Then the earlier order edited alike to
    // the twins (item A, 1200) and X typed into one twin as the message
    // says, in one edit, or in two with a run between them after the hold
    // was met again: the edited earlier order is still hers, none of the
    // twins, so the hold ends on the twin typed into, the other twin takes
    // the other mark, and no twin is mailed again. The same where another
    // earlier order of hers, marked X, was deleted (archived) when the
    // status was set; as it comes out there, her two earlier orders then
    // are explained by the two rows now holding X (the edited order and the
    // twin typed into, which is no row as mailed since its status was set),
    // so the other twin takes one mark and the other mark ends, told as a
    // row deleted.
    const char* const twinsHeld = "一方の行に印(X)を入力すると保留を終え";
    const char* const endedAsDeleted =
        "送信時の内容の半分を超えて同じ行がないため、送信した行は削除されたものとします。";
    const char* const earlierOrderEditedAlike =
        "put('C', 'item', 'A'); put('青木', 'amount', 1200)";
    const char* const markTypedIntoOne = "put('A', 'done', 'X', 1)";
    for (const auto& [name, list, archived, apart, mails, marks] : std::initializer_list<
             std::tuple<const char*, const char*, const char*, bool, const char*, const char*>>{
             {"twinsAfterAMarkedOrder_held_earlierOrderEditedAlike_thenMarkTypedIntoOne",
              "twinsAfterAMarkedOrder", "", false, "青木/A 青木/A 馬場/B",
              "青木/A=X 青木/A=X 青木/A=X 馬場/B=X"},
             {"twinsAfterTwoMarkedOrders_archivedRowDeleted_held_earlierOrderEditedAlike_"
              "thenMarkTypedIntoOne",
              "twinsAfterTwoMarkedOrders", "drop('E'); ", false, "青木/A 青木/A 馬場/B",
              "青木/A=X 青木/A=X 青木/A=X 馬場/B=X"},
             {"twinsOfThreeAfterAMarkedOrder_held_heldAgain_earlierOrderEditedAlike_"
              "thenMarkTypedIntoOne",
              "twinsOfThreeAfterAMarkedOrder", "", true, "青木/A 青木/A 馬場/B 千葉/C",
              "青木/A=X 青木/A=X 青木/A=X 馬場/B=X 千葉/C=X"},
             {"twinsAfterTwoMarkedOrders_archivedRowDeleted_held_heldAgain_"
              "earlierOrderEditedAlike_thenMarkTypedIntoOne",
              "twinsAfterTwoMarkedOrders", "drop('E'); ", true, "青木/A 青木/A 馬場/B",
              "青木/A=X 青木/A=X 青木/A=X 馬場/B=X"}}) {
        std::vector<ListRun> runs{
            openFromFirstMail,
            {join(std::string(archived) +
                  "put('A', 'status', '発送済'); put('A', 'status', '発送済', 1)"),
             0, 1, twinsHeld}};
        // The way out told: the hold ended by the typed mark, or, beside
        // the archived order, the other mark ended.
        const char* const wayOut = *archived ? endedAsDeleted : typedIntoHerRow;
        if (apart) {
            runs.push_back({"", 0, 1, twinsHeld});
            runs.push_back({earlierOrderEditedAlike, 0, 1, held});
            runs.push_back({markTypedIntoOne, 0, 0, wayOut});
        } else {
            runs.push_back({join(std::string(earlierOrderEditedAlike) + "; " + markTypedIntoOne), 0,
                            0, wayOut});
        }
        out.push_back({.name = name, .list = list, .runs = runs, .mails = mails, .marks = marks});
    }

    // A shop of one product, the book held from the first mail: every
    // order mailed is item A at 1200. The last customer's new order of
    // another item and amount inserted right above her row (with No, without
    // it, of eight customers; or, where the customers order items A ... D
    // each at 1200, her new order of her item at 2400); the first customer's
    // new order inserted right below her row while an earlier order marked X
    // is deleted (archived); a customer's row deleted and her new order
    // appended while another's status is set. An amount holds digits, so a
    // row with another amount is no row mailed, however alike the orders of
    // the list are: each new order is mailed once and marked, the rows
    // mailed keep their marks, and the deleted row's mark ends, told. What
    // no cells can tell, as it comes out: her new order of the one product
    // appended where her row was deleted takes its mark and is not mailed.
    for (const auto& [name, list] : std::initializer_list<std::pair<const char*, const char*>>{
             {"oneProduct_newOrderInsertedAboveHerRow", "oneProduct"},
             {"oneProductUnnumbered_newOrderInsertedAboveHerRow", "oneProductUnnumbered"}})
        out.push_back({.name = name,
                       .list = list,
                       .runs = {openFromFirstMail,
                                {"above('鈴木', {'item': 'E', 'amount': 800})", 0, 0, notEnded}},
                       .mails = "青木/A 馬場/A 高橋/A 鈴木/A 鈴木/E",
                       .marks = "青木/A=X 馬場/A=X 高橋/A=X 鈴木/E=X 鈴木/A=X"});
    const std::vector<WaitingMarks> oneProduct{
        {.name = "oneProduct8_newOrderInsertedAboveHerRow",
         .list = "oneProduct8",
         .runs = {openFromFirstMail,
                  {"above('福井', {'item': 'E', 'amount': 800})", 0, 0, notEnded}},
         .mails = "青木/A 馬場/A 高橋/A 鈴木/A 土井/A 江藤/A 石井/A 福井/A 福井/E",
         .marks = "青木/A=X 馬場/A=X 高橋/A=X 鈴木/A=X 土井/A=X 江藤/A=X 石井/A=X 福井/E=X "
                  "福井/A=X"},
        {.name = "fourItemsAt1200_newOrderOfHerItemAt2400InsertedAboveHerRow",
         .list = "fourItemsAt1200",
         .runs = {openFromFirstMail, {"above('鈴木', {'amount': 2400})", 0, 0, notEnded}},
         .mails = "青木/A/1200 馬場/B/1200 高橋/C/1200 鈴木/D/1200 鈴木/D/2400",
         .marks = "青木/A/1200=X 馬場/B/1200=X 高橋/C/1200=X 鈴木/D/2400=X 鈴木/D/1200=X"},
        {.name = "oneProduct_archivedRowDeleted_newOrderInsertedBelowTheFirst",
         .list = "oneProduct",
         .runs = {{"rows.append(['c09@example.jp', '=ROW()-1', '後藤', 'A', 1200, '発送済', 'X'])",
                   kOpenFromFirstMail, 1},
                  {"del rows[-1]; below('青木', {'item': 'E', 'amount': 800})", 0, 0, notEnded}},
         .mails = "青木/A 馬場/A 高橋/A 鈴木/A 青木/E",
         .marks = "青木/A=X 青木/E=X 馬場/A=X 高橋/A=X 鈴木/A=X"},
        {.name = "oneProduct_rowDeleted_herNewOrderAppended_anotherStatusSet",
         .list = "oneProduct",
         .runs = {openFromFirstMail,
                  {"like('馬場', {'item': 'E', 'amount': 800}); drop('馬場'); "
                   "put('鈴木', 'status', '発送済')",
                   0, 0, ended}},
         .mails = "青木/A 馬場/A 高橋/A 鈴木/A 馬場/E",
         .marks = "青木/A=X 高橋/A=X 鈴木/A=X 馬場/E=X"},
        {.name = "oneProduct_rowDeleted_herNewOrderOfTheProductAppended_takesTheMark",
         .list = "oneProduct",
         .runs = {openFromFirstMail, {"like('馬場', {}); drop('馬場')", 0, 0}},
         .mails = "青木/A 馬場/A 高橋/A 鈴木/A",
         .marks = "青木/A=X 高橋/A=X 鈴木/A=X 馬場/A=X"},
    };
    out.insert(out.end(), oneProduct.begin(), oneProduct.end());

    // One-row customers with zips of one area (100-0003, 100-0006 ...)
    // under a header that does not say it is hers (PostalCode, Shipping
    // Postcode, 配送先, delivery) or that does (郵便番号, ZipCode); with No
    // typed; with the new order on top: r03's order cancelled, her row
    // deleted, and her new order of another item, quantity and amount
    // appended. The zip looks like an order number but only says whose order
    // a row is: the new row holds none of the order's other cells, so the
    // cancelled order's mark ends, told, and the new order is mailed once.
    // The message names the new row as holding part of the mailed row's
    // values (her name, zip and status), not the values.
    const char* const herNewOrderAppended =
        "like('高橋', {'item': 'Z', 'qty': 1, 'amount': 1500}); drop('高橋')";
    const char* const herNewOrderAppendedMarked = "青木/A=X 馬場/B=X 鈴木/A=X 土井/B=X 高橋/Z=X";
    const char* const partOfTheValues =
        "書き込まずに終えました\n送信した行の値の一部を持ちますが\n!送信した行の値を持ちますが";
    for (const auto& [name, before, edit, marks] :
         std::initializer_list<std::tuple<const char*, const char*, const char*, const char*>>{
             {"postalCodes_rowDeleted_herNewOrderAppended", "", herNewOrderAppended,
              herNewOrderAppendedMarked},
             {"postalCodes_underShippingPostcode_rowDeleted_herNewOrderAppended",
              "hd[3] = 'Shipping Postcode'", herNewOrderAppended, herNewOrderAppendedMarked},
             {"postalCodes_underADeliveryAddress_rowDeleted_herNewOrderAppended",
              "hd[3] = '配送先'", herNewOrderAppended, herNewOrderAppendedMarked},
             {"postalCodes_underDelivery_rowDeleted_herNewOrderAppended", "hd[3] = 'delivery'",
              herNewOrderAppended, herNewOrderAppendedMarked},
             {"postalCodes_underAZipHeader_rowDeleted_herNewOrderAppended", "hd[3] = '郵便番号'",
              herNewOrderAppended, herNewOrderAppendedMarked},
             {"postalCodes_underZipCode_rowDeleted_herNewOrderAppended", "hd[3] = 'ZipCode'",
              herNewOrderAppended, herNewOrderAppendedMarked},
             {"postalCodes_numbersTyped_rowDeleted_herNewOrderAppended",
              "for n, r in enumerate(rows, 1): r[1] = n",
              "like('高橋', {'item': 'Z', 'qty': 1, 'amount': 1500}); drop('高橋'); "
              "renumber('No')",
              herNewOrderAppendedMarked},
             {"postalCodes_rowDeleted_herNewOrderOnTop", "",
              "r = made('高橋', {'item': 'Z', 'qty': 1, 'amount': 1500}); drop('高橋'); "
              "rows.insert(0, r)",
              "高橋/Z=X 青木/A=X 馬場/B=X 鈴木/A=X 土井/B=X"}})
        out.push_back({.name = name,
                       .list = "postalCodes",
                       .runs = {{before, kOpenFromFirstMail, 1}, {edit, 0, 0, partOfTheValues}},
                       .mails = "青木/A 馬場/B 高橋/C 鈴木/A 土井/B 高橋/Z",
                       .marks = marks});

    // r03's earlier phone order marked X and today's, both without a
    // number, the book held from the first mail; then her earlier row
    // deleted (archived) and today's order pasted again on top (or at the
    // end; without the order column; with No): held, told to type the mark
    // into the row mailed. X typed into the row mailed ends the hold there
    // and the copy is mailed once; X typed into the copy ends it there and
    // the other row is mailed once; X typed into both ends it with nothing
    // mailed.
    const char* const pastedOnTop = "r = list(rows[at('F')]); drop('G'); rows.insert(0, r)";
    const char* const pastedAtTheEnd = "drop('G'); rows.append(list(rows[at('F')]))";
    const char* const phoneArchiveOnTopMarked =
        "高橋/F=X 青木/A=X 馬場/B=X 高橋/F=X 鈴木/A=X 土井/C=X";
    const char* const phoneArchiveAtTheEndMarked =
        "青木/A=X 馬場/B=X 高橋/F=X 鈴木/A=X 土井/C=X 高橋/F=X";
    for (const auto& [name, list, paste, mailed, copy, marks] :
         std::initializer_list<std::tuple<const char*, const char*, const char*, const char*,
                                          const char*, const char*>>{
             {"phoneArchive_archivedRowDeleted_sameOrderPastedOnTop", "phoneArchive", pastedOnTop,
              "put('F', 'done', 'X', 1)", "put('F', 'done', 'X')", phoneArchiveOnTopMarked},
             {"phoneArchive_archivedRowDeleted_sameOrderPastedAtTheEnd", "phoneArchive",
              pastedAtTheEnd, "put('F', 'done', 'X')", "put('F', 'done', 'X', 1)",
              phoneArchiveAtTheEndMarked},
             {"phoneArchiveUnordered_archivedRowDeleted_sameOrderPastedOnTop",
              "phoneArchiveUnordered", pastedOnTop, "put('F', 'done', 'X', 1)",
              "put('F', 'done', 'X')", phoneArchiveOnTopMarked},
             {"phoneArchiveNumbered_archivedRowDeleted_sameOrderPastedOnTop",
              "phoneArchiveNumbered", pastedOnTop, "put('F', 'done', 'X', 1)",
              "put('F', 'done', 'X')", phoneArchiveOnTopMarked}})
        for (const auto& [into, typed, mails] :
             std::initializer_list<std::tuple<const char*, std::string, const char*>>{
                 {"_held_thenMarkTypedIntoTheRowMailed", mailed,
                  "青木/A 馬場/B 高橋/F 高橋/F 鈴木/A 土井/C"},
                 {"_held_thenMarkTypedIntoTheCopy", copy,
                  "青木/A 馬場/B 高橋/F 高橋/F 鈴木/A 土井/C"},
                 {"_held_thenMarkTypedIntoBoth", std::string(mailed) + "; " + copy,
                  "青木/A 馬場/B 高橋/F 鈴木/A 土井/C"}})
            out.push_back({.name = join(std::string(name) + into),
                           .list = list,
                           .runs = {openFromFirstMail,
                                    {paste, 0, 1, copyParagraph},
                                    {join(typed), 0, 0, typedIntoHerRow}},
                           .mails = mails,
                           .marks = marks});

    // The journal of a send of the builds before the sheet's columns, which
    // wrote a waiting mark's lines alike, with the book held from the first
    // mail: one-row customers ordering items A ... E at amounts that all
    // differ, every status 受付, no order number; then 発送済 set on r02
    // and r04. The status held one value without a digit on every waiting
    // line, so it is no cell of an order's own: both rows keep their marks
    // and nothing is mailed again. Also with a customer number or an order
    // time beside the rows, and without No.
    for (const auto& [name, list] : std::initializer_list<std::pair<const char*, const char*>>{
             {"fiveItems_linesWrittenBeforeTheSheetColumns_statusSetOnTwo", "fiveItems"},
             {"fiveItemsCustomerNo_linesWrittenBeforeTheSheetColumns_statusSetOnTwo",
              "fiveItemsCustomerNo"},
             {"fiveItemsTimed_linesWrittenBeforeTheSheetColumns_statusSetOnTwo", "fiveItemsTimed"},
             {"fiveItemsUnnumbered_linesWrittenBeforeTheSheetColumns_statusSetOnTwo",
              "fiveItemsUnnumbered"}})
        out.push_back({.name = name,
                       .list = list,
                       .runs = {openFromFirstMail,
                                {"put('馬場', 'status', '発送済'); put('鈴木', 'status', '発送済')",
                                 0, 0, "!書き込まずに終えました\n!送信した行と決められません",
                                 linesWrittenBeforeTheSheetColumns}},
                       .mails = "青木/A 馬場/B 高橋/C 鈴木/D 土井/E",
                       .marks = "青木/A=X 馬場/B=X 高橋/C=X 鈴木/D=X 土井/E=X"});

    const std::vector<WaitingMarks> costs{
        // What a row's place cannot tell, as it comes out, in a list
        // numbered by =ROW()-1: r03's row, which its order number names,
        // with its item and amount corrected (more than half of its other
        // cells), moved alone to the top by a sort. The row lies out of its
        // place: the mark ends, told, and the order is mailed again.
        {.name = "worked_itemAndAmountCorrected_sortedByItem_mailedAgain",
         .list = "worked",
         .runs = {openFromFirstMail,
                  {"put('高橋', 'item', 'D'); put('高橋', 'amount', 2000); "
                   "rows.sort(key=lambda r: r[hd.index('item')] != 'D'); renumber('No')",
                   0, 0, ended}},
         .mails = workedMailedAgain,
         .marks = workedSortedMarked},
        // Without an order number, her status set where every row held
        // 1:受付, or her date changed where every row held 12/20, and her
        // row moved alone to the top by a sort; or her status set and her
        // same order appended. A value held alike that is not a plain
        // number is set aside as a word is: her row holds every other cell
        // of the order, so it keeps its mark wherever it stands, and the
        // order appended is mailed once.
        {.name = "fiveCustomers_statusWithADigitSetAndSorted_keepsItsMark",
         .list = "fiveCustomers",
         .runs = {{"for r in rows: r[hd.index('status')] = '1:受付'", kOpenFromFirstMail, 1},
                  {"put('高橋', 'status', '2:発送済'); "
                   "rows.sort(key=lambda r: r[hd.index('status')] != '2:発送済'); renumber('No')",
                   0, 0, notEnded}},
         .mails = "青木/A/1:受付 馬場/B/1:受付 高橋/C/1:受付 鈴木/A/1:受付 土井/B/1:受付",
         .marks = "高橋/C/2:発送済=X 青木/A/1:受付=X 馬場/B/1:受付=X 鈴木/A/1:受付=X "
                  "土井/B/1:受付=X"},
        {.name = "fiveCustomers_statusWithADigitSet_sameOrderOfTheThirdAppended",
         .list = "fiveCustomers",
         .runs = {{"for r in rows: r[hd.index('status')] = '1:受付'", kOpenFromFirstMail, 1},
                  {"put('高橋', 'status', '2:発送済'); like('高橋', {'status': '1:受付'}); "
                   "renumber('No')",
                   0, 0, notEnded}},
         .mails = "青木/A/1:受付 馬場/B/1:受付 高橋/C/1:受付 鈴木/A/1:受付 土井/B/1:受付 "
                  "高橋/C/1:受付",
         .marks = "青木/A/1:受付=X 馬場/B/1:受付=X 高橋/C/2:発送済=X 鈴木/A/1:受付=X "
                  "土井/B/1:受付=X 高橋/C/1:受付=X"},
        {.name = "fiveCustomers_dateAlikeChangedAndSorted_keepsItsMark",
         .list = "fiveCustomers",
         .runs = {{"hd.append('お届け日')\nfor r in rows: r.append('12/20')", kOpenFromFirstMail,
                   1},
                  {"put('高橋', 'お届け日', '12/22'); "
                   "rows.sort(key=lambda r: r[hd.index('お届け日')] != '12/22'); renumber('No')",
                   0, 0, notEnded}},
         .mails = "青木/A/受付 馬場/B/受付 高橋/C/受付 鈴木/A/受付 土井/B/受付",
         .marks = "高橋/C/受付=X 青木/A/受付=X 馬場/B/受付=X 鈴木/A/受付=X 土井/B/受付=X"},
        // What no cells can tell, as it comes out: where the order column
        // mixes two numberings (ORD..., RE...) and a one-row customer's only
        // cell of her order's own is her status, her status set reads as
        // another order: the mark ends, told, and she is mailed again.
        {.name = "mixedNumbers_statusSet_mailedAgain",
         .list = "mixedNumbers",
         .runs = {openFromFirstMail, {"put('RE2001', 'status', '発送済')", 0, 0, ended}},
         .mails = "ORD1001 ORD1002 RE2001 ORD1003 RE2002 RE2001",
         .marks = "ORD1001=X ORD1002=X RE2001=X ORD1003=X RE2002=X"},
        // What no cells can tell, as it comes out: a copy of r03's row
        // appended with a word (入金待ち) typed into its mark cell: the row
        // mailed is mailed again.
        {.name = "fiveCustomers_copyAppendedWithAWordInItsMarkCell_mailedAgain",
         .list = "fiveCustomers",
         .runs = {openFromFirstMail, {"like('高橋', {'done': '入金待ち'})", 0, 0}},
         .mails = "青木/A/受付 馬場/B/受付 高橋/C/受付 鈴木/A/受付 土井/B/受付 高橋/C/受付",
         .marks = "青木/A/受付=X 馬場/B/受付=X 高橋/C/受付=X 鈴木/A/受付=X 土井/B/受付=X "
                  "高橋/C/受付=入金待ち"},
        // What a row's place cannot tell, as it comes out: r03's same order
        // inserted on top of a list numbered by =ROW()-1 is a copy of her
        // row: held until the mark is typed into her row; the new order is
        // then mailed.
        {.name = "fiveCustomers_sameOrderOfTheThirdOnTop_held_thenMarkTypedIntoHerRow",
         .list = "fiveCustomers",
         .runs = {openFromFirstMail,
                  {"rows.insert(0, made('高橋', {}))", 0, 1, copyParagraph},
                  {"put('高橋', 'done', 'X', 1)", 0, 0, typedIntoHerRow}},
         .mails = "青木/A/受付 馬場/B/受付 高橋/C/受付 鈴木/A/受付 土井/B/受付 高橋/C/受付",
         .marks = "高橋/C/受付=X 青木/A/受付=X 馬場/B/受付=X 高橋/C/受付=X 鈴木/A/受付=X "
                  "土井/B/受付=X"},
    };
    out.insert(out.end(), costs.begin(), costs.end());

    // A customer's earlier order, shipped and marked X, above today's orders
    // in a shop of one product, the book held from the first mail; then,
    // while the marks wait, her earlier row worked on (closed 完了, its
    // tracking number corrected, a memo 返品 typed) and today's row shipped
    // (発送済 and a tracking number), or both rows set 5:保留. Her earlier
    // row, edited, is still the earlier order that held X, not a row gone:
    // it is no row mailed, today's row keeps its mark and nothing is mailed
    // again. Also without No, sorted by status, under Japanese headers,
    // beside a customer number or zips of one area, beside a row holding
    // 入金待ち in its mark cell, with a send held between the two edits, with
    // four repeat customers, and in a list of several products where her
    // two orders are the same item and amount; and beside the lists where it
    // was right already: an order number, no tracking column, one of her
    // rows edited alone, her earlier row deleted (archived).
    const char* const riceMails = "青木/受付 鈴木/受付 高橋/受付";
    const char* const riceMarked = "鈴木/完了=X 青木/受付=X 鈴木/発送済=X 高橋/受付=X";
    const char* const riceBothShipped = "鈴木/発送済=X 青木/受付=X 鈴木/発送済=X 高橋/受付=X";
    const char* const todaysShipped =
        "put('鈴木', 'status', '発送済', 1); put('鈴木', 'tracking', '368700005002', 1)";
    const std::string earlierClosed = "put('鈴木', 'status', '完了'); ";
    const char* const earlierClosedTodaysShipped = join(earlierClosed + todaysShipped);
    // An edit over the English headers, made on the Japanese ones.
    const auto underJapaneseHeaders = [&](const std::string& edit) {
        return join(
            "en = {'氏名': 'name', '商品名': 'item', '数量': 'qty', '金額': 'amount', "
            "'状態': 'status', '追跡番号': 'tracking'}\n"
            "ja = list(hd)\nhd[:] = [en.get(h, h) for h in hd]\n" +
            edit + "\nhd[:] = ja");
    };
    for (const auto& [name, list, before, edit, mails, marks] :
         std::initializer_list<std::tuple<const char*, const char*, const char*, const char*,
                                          const char*, const char*>>{
             {"repeatRice_herEarlierRowClosed_todaysShipped", "repeatRice", "",
              earlierClosedTodaysShipped, riceMails, riceMarked},
             {"repeatRice_herEarlierTrackingCorrected_todaysShipped", "repeatRice",
              "put('鈴木', 'tracking', '1111-2222-3333')",
              join(std::string("put('鈴木', 'tracking', '1111-2222-3334'); ") + todaysShipped),
              riceMails, riceBothShipped},
             {"repeatRice_herEarlierTrackingOfLettersCorrected_todaysShipped", "repeatRice",
              "put('鈴木', 'tracking', 'TRK-100')",
              "put('鈴木', 'tracking', 'TRK-101'); put('鈴木', 'status', '発送済', 1); "
              "put('鈴木', 'tracking', 'TRK-102', 1)",
              riceMails, riceBothShipped},
             {"repeatRiceMemo_memoTypedOnHerEarlierRow_todaysShipped", "repeatRiceMemo", "",
              join(std::string("put('鈴木', 'memo', '返品'); ") + todaysShipped), riceMails,
              riceBothShipped},
             {"repeatRice_bothHerRowsOnHold", "repeatRice", "",
              "put('鈴木', 'status', '5:保留'); put('鈴木', 'status', '5:保留', 1)", riceMails,
              "鈴木/5:保留=X 青木/受付=X 鈴木/5:保留=X 高橋/受付=X"},
             {"repeatRiceUnnumbered_herEarlierRowClosed_todaysShipped", "repeatRiceUnnumbered", "",
              earlierClosedTodaysShipped, riceMails, riceMarked},
             {"repeatRice_herEarlierRowClosed_todaysShipped_sortedByStatus", "repeatRice", "",
              join(std::string(earlierClosedTodaysShipped) +
                   "; rows.sort(key=lambda r: r[hd.index('status')]); renumber('No')"),
              riceMails, "青木/受付=X 高橋/受付=X 鈴木/完了=X 鈴木/発送済=X"},
             {"repeatRiceJapanese_herEarlierRowClosed_todaysShipped", "repeatRiceJapanese", "",
              underJapaneseHeaders(earlierClosedTodaysShipped), riceMails, riceMarked},
             {"repeatRiceCustomerNo_herEarlierRowClosed_todaysShipped", "repeatRiceCustomerNo", "",
              earlierClosedTodaysShipped, riceMails, riceMarked},
             {"repeatRiceZips_herEarlierRowClosed_todaysShipped", "repeatRiceZips", "",
              earlierClosedTodaysShipped, riceMails, riceMarked},
             {"repeatRice_awaitingPaymentInAMarkCell_herEarlierRowClosed_todaysShipped",
              "repeatRice",
              "add('c04@example.jp', '=ROW()-1', '土井', 'お米 5kg', 1, 3000, '受付', None, "
              "'入金待ち')",
              earlierClosedTodaysShipped, riceMails,
              "鈴木/完了=X 青木/受付=X 鈴木/発送済=X 高橋/受付=X 土井/受付=入金待ち"},
             {"repeatRiceFour_everyEarlierRowClosed_everyTodaysShipped", "repeatRiceFour", "",
              "for r in rows[:4]: r[hd.index('status')] = '完了'\n"
              "for n, r in enumerate(rows[4:], 1):\n"
              "    r[hd.index('status')], r[hd.index('tracking')] = '発送済', '36870000500%d' % n",
              "青木/受付 鈴木/受付 高橋/受付 土井/受付",
              "青木/完了=X 鈴木/完了=X 高橋/完了=X 土井/完了=X "
              "青木/発送済=X 鈴木/発送済=X 高橋/発送済=X 土井/発送済=X"},
             {"repeatRice_severalProducts_herEarlierRowClosed_todaysShipped", "repeatRice",
              "item = {'青木': ('C', 3000), '鈴木': ('B', 2400), '高橋': ('D', 5500)}\n"
              "for r in rows:\n"
              "    r[3], r[5] = item[r[2]]",
              earlierClosedTodaysShipped, riceMails, riceMarked},
             {"repeatRiceOrdered_herEarlierRowClosed_todaysShipped", "repeatRiceOrdered", "",
              earlierClosedTodaysShipped, riceMails, riceMarked},
             {"repeatRiceUntracked_herEarlierRowClosed_todaysShipped", "repeatRiceUntracked", "",
              "put('鈴木', 'status', '完了'); put('鈴木', 'status', '発送済', 1)", riceMails,
              riceMarked},
             {"repeatRice_herEarlierRowClosedAlone", "repeatRice", "",
              "put('鈴木', 'status', '完了')", riceMails,
              "鈴木/完了=X 青木/受付=X 鈴木/受付=X 高橋/受付=X"},
             {"repeatRice_todaysShippedAlone", "repeatRice", "", todaysShipped, riceMails,
              riceBothShipped},
             {"repeatRice_herEarlierRowArchived_todaysShipped", "repeatRice", "",
              "drop('鈴木'); put('鈴木', 'status', '発送済'); "
              "put('鈴木', 'tracking', '368700005002')",
              riceMails, "青木/受付=X 鈴木/発送済=X 高橋/受付=X"}})
        out.push_back({.name = name,
                       .list = list,
                       .runs = {{before, kOpenFromFirstMail, 1}, {edit, 0, 0, notEnded}},
                       .mails = mails,
                       .marks = marks});
    // The same with a send between the two edits, the book held again: her
    // earlier row closed and another customer's new order mailed, then
    // today's row shipped.
    out.push_back(
        {.name = "repeatRice_herEarlierRowClosed_sentWithTheBookHeld_thenTodaysShipped",
         .list = "repeatRice",
         .runs = {openFromFirstMail,
                  {join(earlierClosed +
                        "add('c04@example.jp', '=ROW()-1', '土井', 'お米 5kg', 1, 3000, '受付')"),
                   kOpenFromFirstMail, 1},
                  {todaysShipped, 0, 0, notEnded}},
         .mails = "青木/受付 鈴木/受付 高橋/受付 土井/受付",
         .marks = "鈴木/完了=X 青木/受付=X 鈴木/発送済=X 高橋/受付=X 土井/受付=X"});
    out.push_back(
        {.name = "repeatRice_todaysShipped_sentWithTheBookHeld_thenHerEarlierRowClosed",
         .list = "repeatRice",
         .runs = {openFromFirstMail,
                  {join(std::string(todaysShipped) +
                        "; add('c04@example.jp', '=ROW()-1', '土井', 'お米 5kg', 1, 3000, '受付')"),
                   kOpenFromFirstMail, 1},
                  {"put('鈴木', 'status', '完了')", 0, 0, notEnded}},
         .mails = "青木/受付 鈴木/受付 高橋/受付 土井/受付",
         .marks = "鈴木/完了=X 青木/受付=X 鈴木/発送済=X 高橋/受付=X 土井/受付=X"});

    // One-row customers whose every row held a status or a date alike that
    // is not a plain number (1:受付, 01受付, 受付1, 1-received, １:受付,
    // 1 - New; a delivery date 12/20), the book held from the first mail;
    // r02's row worked on (2:発送済 ...; her date set 12/22) and her same
    // order appended (or inserted on top). The status or date is set aside
    // as a word is, so her worked row stands for the row mailed and keeps
    // its mark; the order appended is mailed once. Also without No, in a
    // shop of one product, with a tracking number typed too, beside a
    // customer number, after an earlier order marked X was deleted
    // (archived), hers or another's, and with every row set 2:発送済 before
    // the re-order.
    const auto statusWorked = [&](const std::string& from, const std::string& to,
                                  const std::string& extra, bool numbered) {
        return join("put('馬場', 'status', '" + to + "')" + extra + "; like('馬場', {'status': '" +
                    from + "'" + (extra.empty() ? "" : ", 'tracking': None") + "})" +
                    (numbered ? "; renumber('No')" : ""));
    };
    const auto statusMails = [&](const std::string& s) {
        return join("青木/" + s + " 馬場/" + s + " 高橋/" + s + " 鈴木/" + s + " 馬場/" + s);
    };
    const auto statusMarked = [&](const std::string& s, const std::string& worked) {
        return join("青木/" + s + "=X 馬場/" + worked + "=X 高橋/" + s + "=X 鈴木/" + s +
                    "=X 馬場/" + s + "=X");
    };
    for (const auto& [name, list, before, from, to, extra, numbered] :
         std::initializer_list<std::tuple<const char*, const char*, const char*, const char*,
                                          const char*, const char*, bool>>{
             {"statusCodes_statusSet_sameOrderAppended", "statusCodes", "", "1:受付", "2:発送済",
              "", true},
             {"statusCodes_zeroPaddedStatusSet_sameOrderAppended", "statusCodes", "", "01受付",
              "02発送済", "", true},
             {"statusCodes_statusNumberedAfterSet_sameOrderAppended", "statusCodes", "", "受付1",
              "発送済2", "", true},
             {"statusCodes_englishStatusSet_sameOrderAppended", "statusCodes", "", "1-received",
              "2-shipped", "", true},
             {"statusCodes_fullWidthStatusSet_sameOrderAppended", "statusCodes", "", "１:受付",
              "２:発送済", "", true},
             {"statusCodes_spacedStatusSet_sameOrderAppended", "statusCodes", "", "1 - New",
              "2 - Shipped", "", true},
             {"statusCodesUnnumbered_statusSet_sameOrderAppended", "statusCodesUnnumbered", "",
              "1:受付", "2:発送済", "", false},
             {"statusCodes_oneProduct_statusSet_sameOrderAppended", "statusCodes",
              "for r in rows: r[3:5] = ['A', 1200]", "1:受付", "2:発送済", "", true},
             {"statusCodesTracked_statusSetAndTrackingTyped_sameOrderAppended",
              "statusCodesTracked", "", "1:受付", "2:発送済",
              "; put('馬場', 'tracking', '368700005002')", true},
             {"statusCodesCustomerNo_statusSet_sameOrderAppended", "statusCodesCustomerNo", "",
              "1:受付", "2:発送済", "", true}})
        out.push_back(
            {.name = name,
             .list = list,
             .runs = {{join(std::string(before) +
                            (std::string(from) == "1:受付"
                                 ? ""
                                 : std::string("\nfor r in rows: r[hd.index('status')] = '") +
                                       from + "'")),
                       kOpenFromFirstMail, 1},
                      {statusWorked(from, to, extra, numbered), 0, 0, notEnded}},
             .mails = statusMails(from),
             .marks = statusMarked(from, to)});
    const std::vector<WaitingMarks> statusCodes{
        {.name = "statusCodesDated_dateSet_sameOrderAppended",
         .list = "statusCodesDated",
         .runs = {openFromFirstMail,
                  {"put('馬場', 'お届け日', '12/22'); like('馬場', {'お届け日': '12/20'}); "
                   "renumber('No')",
                   0, 0, notEnded}},
         .mails = "青木/12/20 馬場/12/20 高橋/12/20 鈴木/12/20 馬場/12/20",
         .marks = "青木/12/20=X 馬場/12/22=X 高橋/12/20=X 鈴木/12/20=X 馬場/12/20=X"},
        {.name = "statusCodes_statusSet_sameOrderOnTop",
         .list = "statusCodes",
         .runs = {openFromFirstMail,
                  {"put('馬場', 'status', '2:発送済'); "
                   "rows.insert(0, made('馬場', {'status': '1:受付'})); renumber('No')",
                   0, 0, notEnded}},
         .mails = statusMails("1:受付"),
         .marks = "馬場/1:受付=X 青木/1:受付=X 馬場/2:発送済=X 高橋/1:受付=X 鈴木/1:受付=X"},
        {.name = "statusCodes_anotherArchivedRowDeleted_statusSet_sameOrderAppended",
         .list = "statusCodes",
         .runs = {{"add('r05@example.jp', '=ROW()-1', '土井', 'E', 1800, '2:発送済', 'X')",
                   kOpenFromFirstMail, 1},
                  {"drop('土井'); put('馬場', 'status', '2:発送済'); "
                   "like('馬場', {'status': '1:受付'}); renumber('No')",
                   0, 0, notEnded}},
         .mails = statusMails("1:受付"),
         .marks = statusMarked("1:受付", "2:発送済")},
        {.name = "statusCodes_herArchivedRowDeleted_statusSet_sameOrderAppended",
         .list = "statusCodes",
         .runs = {{"rows.insert(0, ['r02@example.jp', '=ROW()-1', '馬場', 'E', 1800, '2:発送済', "
                   "'X'])",
                   kOpenFromFirstMail, 1},
                  {"drop('馬場'); put('馬場', 'status', '2:発送済'); "
                   "like('馬場', {'status': '1:受付'}); renumber('No')",
                   0, 0, notEnded}},
         .mails = statusMails("1:受付"),
         .marks = statusMarked("1:受付", "2:発送済")},
        {.name = "statusCodes_everyStatusSet_sameOrderAppended",
         .list = "statusCodes",
         .runs = {openFromFirstMail,
                  {"for r in rows: r[hd.index('status')] = '2:発送済'\n"
                   "like('馬場', {'status': '1:受付'}); renumber('No')",
                   0, 0, notEnded}},
         .mails = statusMails("1:受付"),
         .marks = "青木/2:発送済=X 馬場/2:発送済=X 高橋/2:発送済=X 鈴木/2:発送済=X 馬場/1:受付=X"},
    };
    out.insert(out.end(), statusCodes.begin(), statusCodes.end());

    // r03's two earlier phone orders marked X and today's, the book held
    // from the first mail; then one earlier row deleted (archived) and
    // today's order pasted again on top or at the end, while her other
    // earlier row is deleted too, left as it was or set 完了: held. X typed
    // into the row mailed ends the hold there and the copy is mailed once.
    for (const auto& [name, paste, mailed, marks] :
         std::initializer_list<std::tuple<const char*, const char*, const char*, const char*>>{
             {"phoneArchiveTwice_bothArchivedRowsDeleted_sameOrderPastedOnTop",
              "r = list(rows[at('F')]); drop('G'); drop('H'); rows.insert(0, r)",
              "put('F', 'done', 'X', 1)", phoneArchiveOnTopMarked},
             {"phoneArchiveTwice_archivedRowDeleted_otherLeft_sameOrderPastedOnTop",
              "r = list(rows[at('F')]); drop('G'); rows.insert(0, r)", "put('F', 'done', 'X', 1)",
              "高橋/F=X 青木/A=X 馬場/B=X 高橋/H=X 高橋/F=X 鈴木/A=X 土井/C=X"},
             {"phoneArchiveTwice_archivedRowDeleted_otherClosed_sameOrderPastedOnTop",
              "r = list(rows[at('F')]); drop('G'); put('H', 'status', '完了'); rows.insert(0, r)",
              "put('F', 'done', 'X', 1)",
              "高橋/F=X 青木/A=X 馬場/B=X 高橋/H=X 高橋/F=X 鈴木/A=X 土井/C=X"},
             {"phoneArchiveTwice_bothArchivedRowsDeleted_sameOrderPastedAtTheEnd",
              "drop('G'); drop('H'); rows.append(list(rows[at('F')]))", "put('F', 'done', 'X')",
              phoneArchiveAtTheEndMarked},
             {"phoneArchiveTwice_archivedRowDeleted_otherLeft_sameOrderPastedAtTheEnd",
              "drop('G'); rows.append(list(rows[at('F')]))", "put('F', 'done', 'X')",
              "青木/A=X 馬場/B=X 高橋/H=X 高橋/F=X 鈴木/A=X 土井/C=X 高橋/F=X"},
             {"phoneArchiveTwice_archivedRowDeleted_otherClosed_sameOrderPastedAtTheEnd",
              "drop('G'); put('H', 'status', '完了'); rows.append(list(rows[at('F')]))",
              "put('F', 'done', 'X')",
              "青木/A=X 馬場/B=X 高橋/H=X 高橋/F=X 鈴木/A=X 土井/C=X 高橋/F=X"}})
        out.push_back({.name = join(std::string(name) + "_held_thenMarkTypedIntoTheRowMailed"),
                       .list = "phoneArchiveTwice",
                       .runs = {openFromFirstMail,
                                {paste, 0, 1, copyParagraph},
                                {mailed, 0, 0, typedIntoHerRow}},
                       .mails = "青木/A 馬場/B 高橋/F 高橋/F 鈴木/A 土井/C",
                       .marks = marks});

    // The journal of a send of the builds before the sheet's columns, the
    // book held from the first mail: one-row customers with zips of one
    // area (100-0003 ...) under a zip's header or under another (品番, SKU,
    // tel, コード), or without a zip; numbered by =ROW()-1, by numbers typed
    // or not at all; ordering items A ... E at amounts that all differ, or
    // items A, B, C by turns. r03's order cancelled, her row deleted, and
    // her new order of another item, quantity and amount appended: a zip or
    // a code those lines recorded as numbered names no order that lost
    // every other cell, so the cancelled order's mark ends, told, and the
    // new order is mailed once.
    const std::string fiveZips = "zipsOfOneArea", fiveOrders = "fiveOrders";
    const char* const itemsByTurns =
        "\nfor n, r in enumerate(rows):\n"
        "    i = n % 3\n"
        "    r[hd.index('item'):hd.index('amount') + 1] = ['ABC'[i], 3, 3 * [1200, 800, 3000][i]]";
    for (const auto& [list, header, before] :
         std::initializer_list<std::tuple<const std::string&, const char*, const char*>>{
             {fiveZips, "_underAZipHeader", ""},
             {fiveZips, "_underPostalCode", "hd[hd.index('郵便番号')] = 'PostalCode'"},
             {fiveZips, "_underZipCode", "hd[hd.index('郵便番号')] = 'ZipCode'"},
             {fiveZips, "_underShippingPostcode", "hd[hd.index('郵便番号')] = 'Shipping Postcode'"},
             {fiveZips, "_underADeliveryAddress", "hd[hd.index('郵便番号')] = '配送先'"},
             {fiveZips, "_underDelivery", "hd[hd.index('郵便番号')] = 'delivery'"},
             {fiveZips, "_underAnItemCode", "hd[hd.index('郵便番号')] = '品番'"},
             {fiveZips, "_underSku", "hd[hd.index('郵便番号')] = 'SKU'"},
             {fiveZips, "_underTel", "hd[hd.index('郵便番号')] = 'tel'"},
             {fiveZips, "_underACode", "hd[hd.index('郵便番号')] = 'コード'"},
             {fiveOrders, "", ""}})
        for (const auto& [unnumbered, numbers, renumbered] :
             std::initializer_list<std::tuple<const char*, const char*, const char*>>{
                 {"", "", "; renumber('No')"},
                 {"", "_numbersTyped", "; renumber('No')"},
                 {"Unnumbered", "", ""}})
            for (const auto& [items, ordered, mails, marks] : std::initializer_list<
                     std::tuple<const char*, const char*, const char*, const char*>>{
                     {"", "", "青木/A 馬場/B 高橋/C 鈴木/D 土井/E 高橋/Z",
                      "青木/A=X 馬場/B=X 鈴木/D=X 土井/E=X 高橋/Z=X"},
                     {"_itemsByTurns", itemsByTurns, "青木/A 馬場/B 高橋/C 鈴木/A 土井/B 高橋/Z",
                      "青木/A=X 馬場/B=X 鈴木/A=X 土井/B=X 高橋/Z=X"}})
                out.push_back(
                    {.name = join(list + unnumbered + header + numbers + items +
                                  "_linesWrittenBeforeTheSheetColumns_rowDeleted_"
                                  "herNewOrderAppended"),
                     .list = join(list + unnumbered),
                     .runs = {{join(std::string(before) +
                                    (*numbers ? "\nfor n, r in enumerate(rows, 1): r[1] = n" : "") +
                                    ordered),
                               kOpenFromFirstMail, 1},
                              {join(std::string(herNewOrderAppended) + renumbered), 0, 0, ended,
                               linesWrittenBeforeTheSheetColumns}},
                     .mails = mails,
                     .marks = marks});

    // The same where the first or the last customer's order is cancelled
    // and her new order stands in its place (on top, or appended), with and
    // without the zips, numbered by =ROW()-1 or by numbers typed, from the
    // lines of this build and of the builds before the sheet's columns: no
    // row holds more than the customer's cells of it, so its mark ends,
    // told, and the new order is mailed once. What no cell can tell, as it
    // comes out: from this build's lines, beside her zip, where the items
    // and amounts all differ (so they identify the rows and are no cells of
    // the order's own), her new order holds more than half of the cells
    // (her address, name and zip and the status every row held) and takes
    // the mark.
    const char* const numbersTyped = "for n, r in enumerate(rows, 1): r[1] = n\n";
    const std::initializer_list<
        std::tuple<const char*, const char*, const char*, const char*, const char*>>
        replacedItems{{"", "", "青木/A 馬場/B 高橋/C 鈴木/D 土井/E",
                       "青木/A=X 馬場/B=X 高橋/C=X 鈴木/D=X 土井/Z=X",
                       "青木/Z=X 馬場/B=X 高橋/C=X 鈴木/D=X 土井/E=X"},
                      {"_itemsByTurns", itemsByTurns, "青木/A 馬場/B 高橋/C 鈴木/A 土井/B",
                       "青木/A=X 馬場/B=X 高橋/C=X 鈴木/A=X 土井/Z=X",
                       "青木/Z=X 馬場/B=X 高橋/C=X 鈴木/A=X 土井/B=X"}};
    for (const char* const list : {"zipsOfOneArea", "fiveOrders"})
        for (const auto& [lines, journal] :
             std::initializer_list<std::pair<const char*, const char*>>{
                 {"", ""},
                 {"_linesWrittenBeforeTheSheetColumns", linesWrittenBeforeTheSheetColumns}})
            for (const char* const typed : {"", "_numbersTyped"})
                for (const auto& [items, ordered, mails, lastMarks, firstMarks] : replacedItems)
                    for (const auto& [replaced, edit, newOrder, marks] : std::initializer_list<
                             std::tuple<const char*, const char*, const char*, const char*>>{
                             {"_lastRowDeleted_herNewOrderAppended",
                              "like('土井', {'item': 'Z', 'qty': 1, 'amount': 1500}); "
                              "drop('土井'); renumber('No')",
                              " 土井/Z", lastMarks},
                             {"_firstRowDeleted_herNewOrderOnTop",
                              "r = made('青木', {'item': 'Z', 'qty': 1, 'amount': 1500}); "
                              "drop('青木'); rows.insert(0, r); renumber('No')",
                              " 青木/Z", firstMarks}}) {
                        const bool takesTheMark =
                            std::string(list) == "zipsOfOneArea" && !*lines && !*items;
                        out.push_back(
                            {.name = join(std::string(list) + typed + items + lines + replaced +
                                          (takesTheMark ? "_takesTheMark" : "")),
                             .list = list,
                             .runs = {{join(std::string(*typed ? numbersTyped : "") + ordered),
                                       kOpenFromFirstMail, 1},
                                      {edit, 0, 0, takesTheMark ? notEnded : ended, journal}},
                             .mails = takesTheMark ? mails : join(std::string(mails) + newOrder),
                             .marks = marks});
                    }

    // What no cell can tell, as it comes out. In a list of one product, a
    // one-row customer's row deleted and her new order of the product
    // appended, from the lines of the builds before the sheet's columns:
    // the new order takes the mark (her new order of another item, quantity
    // and amount is mailed). In a list of one product, her amount corrected
    // and her order as mailed appended; her row set 発送済 and sorted by
    // status, then her same order appended: the order appended takes the
    // mark and her worked row is mailed again. A column of plain numbers
    // held alike on every row mailed (a flag 発送フラグ 0, a status 1, a date
    // 20261220), her value set and her same order appended: the order
    // appended takes the mark and her worked row is mailed again; her value
    // set and her row moved alone to the top by a sort: mailed again.
    const std::vector<WaitingMarks> plainNumbers{
        {.name = "zipsOfOneArea_oneProduct_linesWrittenBeforeTheSheetColumns_rowDeleted_"
                 "herNewOrderOfTheProductAppended_takesTheMark",
         .list = "zipsOfOneArea",
         .runs = {{"for r in rows: r[4:7] = ['A', 3, 3600]", kOpenFromFirstMail, 1},
                  {"like('高橋', {}); drop('高橋')", 0, 0, "", linesWrittenBeforeTheSheetColumns}},
         .mails = "青木/A 馬場/A 高橋/A 鈴木/A 土井/A",
         .marks = "青木/A=X 馬場/A=X 鈴木/A=X 土井/A=X 高橋/A=X"},
        {.name = "zipsOfOneArea_oneProduct_linesWrittenBeforeTheSheetColumns_rowDeleted_"
                 "herNewOrderAppended",
         .list = "zipsOfOneArea",
         .runs = {{"for r in rows: r[4:7] = ['A', 3, 3600]", kOpenFromFirstMail, 1},
                  {herNewOrderAppended, 0, 0, ended, linesWrittenBeforeTheSheetColumns}},
         .mails = "青木/A 馬場/A 高橋/A 鈴木/A 土井/A 高橋/Z",
         .marks = "青木/A=X 馬場/A=X 鈴木/A=X 土井/A=X 高橋/Z=X"},
        {.name = "oneProductTold_amountCorrected_orderAsMailedAppended_takesTheMark",
         .list = "oneProductTold",
         .runs = {openFromFirstMail,
                  {"put('馬場', 'amount', 1100); like('馬場', {'amount': 1200}); renumber('No')", 0,
                   0}},
         .mails = "青木/1200/受付 馬場/1200/受付 高橋/1200/受付 鈴木/1200/受付 馬場/1100/受付",
         .marks = "青木/1200/受付=X 馬場/1100/受付=X 高橋/1200/受付=X 鈴木/1200/受付=X "
                  "馬場/1200/受付=X"},
        {.name = "oneProductTold_statusSetAndSortedByStatus_sameOrderAppended_takesTheMark",
         .list = "oneProductTold",
         .runs = {openFromFirstMail,
                  {"put('馬場', 'status', '発送済'); "
                   "rows.sort(key=lambda r: r[hd.index('status')] != '発送済'); "
                   "like('馬場', {'status': '受付'}); renumber('No')",
                   0, 0}},
         .mails = "青木/1200/受付 馬場/1200/受付 高橋/1200/受付 鈴木/1200/受付 馬場/1200/発送済",
         .marks = "馬場/1200/発送済=X 青木/1200/受付=X 高橋/1200/受付=X 鈴木/1200/受付=X "
                  "馬場/1200/受付=X"},
    };
    out.insert(out.end(), plainNumbers.begin(), plainNumbers.end());
    for (const auto& [list, what, header, was, set, before] :
         std::initializer_list<std::tuple<const char*, const char*, const char*, const char*,
                                          const char*, const char*>>{
             {"shipFlags", "flag", "発送フラグ", "0", "1", ""},
             {"statusCodes", "plainNumberStatus", "status", "1", "2",
              "for r in rows: r[hd.index('status')] = 1"},
             {"statusCodesDated", "plainNumberDate", "お届け日", "20261220", "20261222",
              "for r in rows: r[hd.index('お届け日')] = 20261220"}}) {
        const std::string w(was), n(set), h(header);
        const std::string worked = "put('馬場', '" + h + "', " + n + "); ";
        const char* const mails =
            join("青木/" + w + " 馬場/" + w + " 高橋/" + w + " 鈴木/" + w + " 馬場/" + n);
        out.push_back(
            {.name = join(std::string(list) + "_" + what + "Set_sameOrderAppended_takesTheMark"),
             .list = list,
             .runs = {{before, kOpenFromFirstMail, 1},
                      {join(worked + "like('馬場', {'" + h + "': " + w + "}); renumber('No')"), 0,
                       0}},
             .mails = mails,
             .marks = join("青木/" + w + "=X 馬場/" + n + "=X 高橋/" + w + "=X 鈴木/" + w +
                           "=X 馬場/" + w + "=X")});
        out.push_back(
            {.name = join(std::string(list) + "_" + what + "SetAndSorted_mailedAgain"),
             .list = list,
             .runs = {{before, kOpenFromFirstMail, 1},
                      {join(worked + "rows.sort(key=lambda r: r[hd.index('" + h + "')] != " + n +
                            "); renumber('No')"),
                       0, 0, ended}},
             .mails = mails,
             .marks = join("馬場/" + n + "=X 青木/" + w + "=X 高橋/" + w + "=X 鈴木/" + w + "=X")});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Table, MarksWaitWhileTheListChanges,
                         ::testing::ValuesIn(waitingMarksCases()),
                         [](const ::testing::TestParamInfo<WaitingMarks>& info) {
                             const WaitingMarks& c = info.param;
                             if (*c.list) return std::string(c.name);
                             std::string name =
                                 std::string(c.customers == 30 ? "customers_" : "orders_") +
                                 (*c.op ? c.op : "unchanged") +
                                 (c.bookOpen ? "_bookOpen" : "_killed");
                             if (*c.wayOut) name += std::string("_then_") + c.wayOut;
                             if (c.dateMark) name += "_dateMark";
                             if (c.refused) name += "_refused";
                             return name;
                         });

// A mark held from a journal of the version before (its row's cells were
// not recorded, so no row can be told for it): the operator types the mark
// into the row mailed. The hold ends, told once; the customer's other order,
// the one row of that address left without the mark, is not marked but
// mailed.
TEST_F(RunnerSendOrders, AHeldMarkEndsWhenItsMarkIsTypedInAndMarksNoOtherOrder) {
    useAccount();
    const std::string book = orderList(20, 10);  // q05: ORD05 and ORD15
    Outcome r = runProgram("/st orders", "ORVX_FAULT_POINT=mail-marked@10");
    EXPECT_EQ(r.status, -1) << r.err;
    ASSERT_EQ(journals().size(), 1u);
    const std::string journal = sendBox + "/" + journals().front();
    {
        // ORD05's line as the version before wrote it: address, no cells.
        std::istringstream in(readFile(journal));
        std::string out;
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> f;
            std::istringstream fields(line);
            for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
            if (f.size() > 6 && f[5] == customer(5)) {
                line.clear();
                for (std::size_t i = 0; i < 6; ++i) line += (i ? "\t" : "") + f[i];
            }
            out += line + "\n";
        }
        std::ofstream(journal, std::ios::trunc) << out;
    }
    editOrders(book, "sort", "");
    r = runProgram("/st orders");
    EXPECT_EQ(r.status, kExitJobFailed) << r.err;
    EXPECT_NE(r.err.find(customer(5) + "(送信時の6行目): "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("送信した行に印(済)を入力するか"), std::string::npos) << r.err;
    EXPECT_EQ(mailsPerOrder().count(order(15)), 0u);

    editOrders(book, "mark", order(5), "済");
    r = runProgram("/st orders");
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_NE(
        r.err.find(customer(5) + "(送信時の6行目): 保留の後、この宛先の行に印が入力されました。"),
        std::string::npos)
        << r.err;
    expectOrdersMarkedAsMailed(book, "typed in");
    EXPECT_EQ(mailsPerOrder().size(), 20u);
    EXPECT_EQ(journals(), std::vector<std::string>{});

    r = runProgram("/st orders");
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.err.find(customer(5)), std::string::npos) << r.err;
}

}  // namespace
}  // namespace orvx::test
