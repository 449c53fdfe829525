// The unattended runner end to end: a set-up installation, an account on a
// real Dovecot server on 127.0.0.1, and sorting formats that write into a
// database table, a CSV file and a workbook, each read back independently.
#include "AutoExec/runner.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "base/clock.h"
#include "core/backup.h"
#include "core/db_helpers.h"
#include "core/fake_client_host.h"
#include "core/password_crypt.h"
#include "core/pending_outputs.h"
#include "core/setup.h"
#include "e2e/sorting_fixture.h"
#include "platform/db/database.h"
#include "platform/files/replace_file.h"
#include "platform/jcode/jcode.h"
#include "platform/mail/connection.h"
#include "platform/workbook/workbook.h"
#include "sorting/siwake_command.h"
#include "sorting/workbook_control.h"
#include "support/doubles.h"
#include "support/mail_servers.h"
#include "support/nested_mails.h"
#include "support/settings_home.h"
#include "support/temp_dir.h"

namespace orvx::test {
namespace {

namespace db = platform::db;
namespace mail = platform::mail;
namespace fs = std::filesystem;
using autoexec::kExitJobFailed;
using autoexec::kExitOk;

std::string orderMail(const std::string& id, const std::string& subject, const std::string& body) {
    return "From: Shop <shop@example.jp>\r\n"
           "To: orders@example.jp\r\n"
           "Subject: " +
           subject +
           "\r\n"
           "Date: Mon, 05 Jan 2026 10:00:00 +0900\r\n"
           "Message-ID: <" +
           id +
           "@example.jp>\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=UTF-8\r\n"
           "Content-Transfer-Encoding: 8bit\r\n"
           "\r\n" +
           body;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> outputLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// Rows of a CSV file (code page 932) as Python's csv module reads them.
std::vector<std::string> csvRows(const std::string& path) {
    return outputLines(
        runPython("import csv,sys\n"
                  "with open(sys.argv[1], encoding='cp932', newline='') as f:\n"
                  "    for r in csv.reader(f):\n"
                  "        sys.stdout.buffer.write(('|'.join(r)).encode('utf-8') + b'\\n')\n",
                  {path}));
}

// Rows of a sheet as openpyxl reads them.
std::vector<std::string> sheetRows(const std::string& path, const std::string& sheet) {
    return outputLines(
        runPython("import sys, openpyxl\n"
                  "ws = openpyxl.load_workbook(sys.argv[1])[sys.argv[2]]\n"
                  "for row in ws.iter_rows(values_only=True):\n"
                  "    vals = ['' if v is None else (str(int(v)) if isinstance(v, float) and v == "
                  "int(v) else str(v)) for v in row]\n"
                  "    sys.stdout.buffer.write(('|'.join(vals)).encode('utf-8') + b'\\n')\n",
                  {path, sheet}));
}

// The operator's own order X-1 (x, 9) typed into row `row` (from 0) of the
// sheet 注文 and saved, as an office program would.
void addOperatorRow(const std::string& path, std::int32_t row) {
    platform::workbook::Workbook book;
    book.openForUpdate(path);
    book.setCurrentSheet(book.sheetIndex("注文"));
    book.setCellText(0, row, "X-1");
    book.setCellText(1, row, "x");
    book.setCellNumber(2, row, 9);
    book.close(true);
}

struct Outcome {
    int status = -1;
    std::string err;
};


// A loopback port in front of a POP3 server that takes the first connection
// and holds it, unanswered, until release(); then the connection goes
// through to the server. A runner that connects is thereby kept in the
// middle of its run, with its data store open.
class HeldPort {
  public:
    explicit HeldPort(int serverPort) : serverPort_(serverPort) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
            ::listen(listen_, 4) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("no loopback port");
        port_ = ntohs(a.sin_port);
    }
    ~HeldPort() {
        release();
        if (thread_.joinable()) thread_.join();
        ::close(listen_);
    }
    int port() const { return port_; }
    // Starts taking the connection (after any fork: the thread is not copied).
    void start() {
        thread_ = std::thread([this] { run(); });
    }
    // True once a client has connected (waits up to `ms`).
    bool waitForClient(int ms) {
        for (int waited = 0; !connected_ && waited < ms; waited += 10) ::usleep(10000);
        return connected_;
    }
    void release() { released_ = true; }

  private:
    void run() {
        pollfd p{listen_, POLLIN, 0};
        if (::poll(&p, 1, 30000) <= 0) return;
        const int client = ::accept(listen_, nullptr, nullptr);
        if (client < 0) return;
        connected_ = true;
        while (!released_) ::usleep(10000);
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(serverPort_));
        if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            pollfd both[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            char buf[16384];
            for (bool open = true; open;) {
                if (::poll(both, 2, 30000) <= 0) break;
                for (int i = 0; i < 2 && open; ++i) {
                    if (!(both[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                    const ssize_t n = ::read(both[i].fd, buf, sizeof buf);
                    open = n > 0 && ::write(both[1 - i].fd, buf, n) == n;
                }
            }
        }
        ::close(server);
        ::close(client);
    }

    int serverPort_;
    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> connected_{false};
    std::atomic<bool> released_{false};
};

class RunnerEndToEnd : public ::testing::Test {
  protected:
    RunnerEndToEnd() {
        // The installation as an operator makes it: the set-up program.
        const int rc =
            std::system((std::string(ORVX_BINARY_DIR) + "/orvx-setup >/dev/null").c_str());
        EXPECT_EQ(WEXITSTATUS(rc), 0);
        dbPath = core::setupDefaults(home.programFolder()).dbPath;
        data = db::Database::open(dbPath);
        pop.addUser("shop", "secret");
    }

    // The main account receives from the Dovecot server.
    void useAccount() {
        pop.start();
        data.execute(
            "UPDATE [ACCOUNT] SET [MAIL_ID] = 'orders@example.jp', [POP3_SERVER] = '127.0.0.1', "
            "[LOGIN_NAME] = 'shop', [PASSWD] = ?1, [EXPIRE] = 0, [UIDL_CHECK] = 1 "
            "WHERE [ACCOUNT_ID] = '_main'",
            {db::Value(core::encryptPassword("secret"))});
    }

    void addFormat(const std::string& name, int kind, const std::string& dbPath,
                   const std::string& table, const std::string& csvPath, const std::string& subject,
                   int enabled = 1) {
        data.execute(
            "INSERT INTO SIWAKE (FMT_NAME, ENABLED, DB_OR_CSV, DB_PATH, TBL_NAME, OVERWRITE, "
            "CSV_PATH, CSV_TOUT, CSV_APPEND, SPLIT_CHAR, COND_SUBJECT, OPE_SUBJECT) "
            "VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6, 1, 1, '：', ?7, '=')",
            {db::Value(name), db::Value(enabled), db::Value(kind), db::Value(dbPath),
             db::Value(table), db::Value(csvPath), db::Value(subject)});
        int ord = 0;
        for (const auto& [item, column, type] :
             std::vector<std::tuple<std::string, std::string, int>>{
                 {"注文番号", "ORDER_NO", 1}, {"氏名", "NAME", 1}, {"金額", "PRICE", 2}})
            data.execute(
                "INSERT INTO FIELD (ITEM_NAME, DB_ITEM_NAME, ITEM_TYPE, FMT_NAME, MULTILINE, "
                "SECTION, ORD) VALUES (?1, ?2, ?3, ?4, 0, '#NOTHING#', ?5)",
                {db::Value(item), db::Value(column), db::Value(type), db::Value(name),
                 db::Value(++ord)});
    }

    std::string makeOrdersDb() {
        const std::string path = dir.file("out.db");
        db::Database out = db::Database::create(path);
        out.execute(
            "CREATE TABLE ORDERS (ORDER_NO TEXT(20) NOT NULL, NAME TEXT(10), PRICE LONG, "
            "PRIMARY KEY (ORDER_NO))");
        out.close();
        return path;
    }

    Outcome run(const std::string& line, const std::string& input = "", bool terminal = false) {
        std::istringstream in(input);
        std::ostringstream out, err;
        SystemClock clock;
        Outcome o;
        o.status = autoexec::Main(line, {in, out, err, terminal}, clock, pop.port());
        o.err = err.str();
        return o;
    }

    std::vector<std::string> rows(const std::string& path, const std::string& sql) {
        db::Database d = db::Database::open(path);
        db::Recordset rs = d.openRecordset(sql);
        std::vector<std::string> out;
        for (; !rs.eof(); rs.moveNext()) {
            std::string line;
            for (int i = 0; i < rs.fieldCount(); ++i) line += (i ? "|" : "") + rs.field(i).text();
            out.push_back(line);
        }
        return out;
    }

    // Unsorted order mails PREFIX-from to PREFIX-to for the format "out"
    // (subject "order", or another format's subject), received in that
    // order after every earlier one.
    void addOrders(const std::string& prefix, int from, int to,
                   const std::string& subject = "order") {
        for (int i = from; i <= to; ++i) {
            char date[32];
            std::snprintf(date, sizeof date, "2026-01-05 10:%02d:%02d", orderCount / 60,
                          orderCount % 60);
            ++orderCount;
            data.execute(
                "INSERT INTO MAILDATA (RECV_DATE, FROM_NAME, TO_NAME, SUBJECT, BODY, MESS_ID, "
                "MAIL_ID, JRNL_FLG) VALUES (?1, 'shop@example.jp', 'o@example.jp', ?4, "
                "?2, ?3, 'o@example.jp', 0)",
                {db::Value(date),
                 db::Value("注文番号：" + prefix + "-" + std::to_string(i) +
                           "\r\n氏名：森\r\n金額：" + std::to_string(i) + "\r\n"),
                 db::Value("<" + prefix + std::to_string(i) + "@x>"), db::Value(subject)});
        }
    }

    // "Orvx4C /rf out" (or another format) as a process of its own, killed
    // at `fault` when given.
    Outcome runOut(const std::string& fault = "", const std::string& format = "out") {
        const std::string env = fault.empty() ? "" : "ORVX_FAULT_POINT=" + fault + " ";
        const std::string errFile = runtime.file("stderr.txt");
        Outcome o;
        o.status = std::system((env + "exec " + std::string(ORVX_BINARY_DIR) + "/Orvx4C /rf " +
                                format + " 2>" + errFile)
                                   .c_str());
        o.err = fileBytes(errFile);
        return o;
    }

    // "Orvx4C /rf out" started with `env` before it, not waited for.
    pid_t startOut(const std::string& env) {
        const std::string cmd = env + " exec " + std::string(ORVX_BINARY_DIR) +
                                "/Orvx4C /rf out </dev/null 2>" + runtime.file("stderr.txt");
        const char* argv[] = {"/bin/sh", "-c", cmd.c_str(), nullptr};
        pid_t pid = -1;
        EXPECT_EQ(
            ::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        return pid;
    }
    // How a program started by startOut ended.
    Outcome waitOut(pid_t pid) {
        Outcome o;
        ::waitpid(pid, &o.status, 0);
        o.err = fileBytes(runtime.file("stderr.txt"));
        return o;
    }

    // Only the format "out", of this kind and file, and no mail yet.
    void onlyFormatOut(int kind, const std::string& path) {
        data.execute("UPDATE [ACCOUNT] SET [ENABLED] = 0");
        data.execute("DELETE FROM SIWAKE");
        data.execute("DELETE FROM FIELD");
        data.execute("DELETE FROM MAILDATA");
        addFormat("out", kind, kind == 3 ? path : "", "注文", kind == 2 ? path : "", "order");
    }

    std::size_t pendingRecords() { return rows(dbPath, "SELECT * FROM MSysPendingOutput").size(); }

    // Subject and sorted mark of every received mail, by subject.
    std::vector<std::string> received() {
        return rows(dbPath, "SELECT SUBJECT, JRNL_FLG, MAIL_ID FROM MAILDATA ORDER BY SUBJECT");
    }

    SettingsHome home;
    TempDir dir;
    TempDir runtime;
    ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", runtime.path()};
    std::string dbPath;
    db::Database data;
    DovecotServer pop;
    int orderCount = 0;
};

bool killed(const Outcome& o) { return WIFSIGNALED(o.status) && WTERMSIG(o.status) == SIGKILL; }
int exitCode(const Outcome& o) { return WIFEXITED(o.status) ? WEXITSTATUS(o.status) : -1; }

// Staging copies (and their names) in a folder.
std::vector<std::string> stagingCopies(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (core::isStagingCopyName(e.path().filename().string()))
            names.push_back(e.path().filename().string());
    return names;
}

std::vector<std::string> orderRows(const std::string& prefix, int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i)
        out.push_back(prefix + "-" + std::to_string(i) + "|森|" + std::to_string(i));
    return out;
}

std::vector<std::string> titled(std::vector<std::string> rows) {
    rows.insert(rows.begin(), "ORDER_NO|NAME|PRICE");
    return rows;
}

TEST_F(RunnerEndToEnd, ReceivesAndSortsIntoTableCsvAndWorkbookOnceOnly) {
    const std::string out = makeOrdersDb();
    const std::string csv = dir.file("orders.csv");
    const std::string book = dir.file("orders.xlsx");
    const std::string offCsv = dir.file("off.csv");
    addFormat("db", 1, out, "ORDERS", "", "order db");
    addFormat("csv", 2, "", "", csv, "order csv");
    addFormat("book", 3, book, "注文", "", "order book");
    addFormat("off", 2, "", "", offCsv, "order off", 0);
    pop.addMessage("shop",
                   orderMail("m1", "order db", "注文番号：D-1\r\n氏名：山田\r\n金額：1,280円\r\n"));
    pop.addMessage("shop",
                   orderMail("m2", "order csv", "注文番号：C-1\r\n氏名：佐藤\r\n金額：500\r\n"));
    pop.addMessage(
        "shop", orderMail("m3", "order book", "注文番号：B-1\r\n氏名：鈴木\r\n金額：７００\r\n"));
    pop.addMessage("shop",
                   orderMail("m4", "order off", "注文番号：O-1\r\n氏名：田中\r\n金額：1\r\n"));
    useAccount();

    // The summary is written under "/ms" only.
    Outcome r = run("/r /rfa /ms");
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_NE(r.err.find("を仕訳しました。"), std::string::npos) << r.err;
    EXPECT_EQ(received(), (std::vector<std::string>{
                              "order book|1|orders@example.jp", "order csv|1|orders@example.jp",
                              "order db|1|orders@example.jp", "order off|0|orders@example.jp"}));
    EXPECT_EQ(rows(out, "SELECT * FROM ORDERS"), (std::vector<std::string>{"D-1|山田|1280"}));
    EXPECT_EQ(csvRows(csv), (std::vector<std::string>{"ORDER_NO|NAME|PRICE", "C-1|佐藤|500"}));
    EXPECT_EQ(sheetRows(book, "注文"),
              (std::vector<std::string>{"ORDER_NO|NAME|PRICE", "B-1|鈴木|700"}));
    EXPECT_FALSE(fs::exists(offCsv));
    EXPECT_EQ(pop.mailbox("shop").size(), 4u);  // EXPIRE 0 keeps the server copies

    // A second run finds nothing new: no row, no line, no workbook row.
    const std::string csvBefore = fileBytes(csv);
    r = run("/r /rfa");
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.err.find("を仕訳しました。"), std::string::npos) << r.err;
    EXPECT_EQ(received().size(), 4u);
    EXPECT_EQ(rows(out, "SELECT * FROM ORDERS").size(), 1u);
    EXPECT_EQ(fileBytes(csv), csvBefore);
    EXPECT_EQ(sheetRows(book, "注文").size(), 2u);

    // The program itself, by name of a disabled format ("/rf" runs it all
    // the same); with the account out of use it receives nothing.
    data.execute("UPDATE [ACCOUNT] SET [ENABLED] = 0");
    const std::string cmd = std::string(ORVX_BINARY_DIR) + "/Orvx4C /rf off 2>/dev/null";
    const int rc = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(rc), 0);
    EXPECT_EQ(csvRows(offCsv), (std::vector<std::string>{"ORDER_NO|NAME|PRICE", "O-1|田中|1"}));
    EXPECT_EQ(received().back(), "order off|1|orders@example.jp");
}

TEST_F(RunnerEndToEnd, PoisonMailRollsTheSortingJobBackWithFailureStatus) {
    const std::string out = makeOrdersDb();
    const std::string csv =
        dir.write("orders.csv", "\"ORDER_NO\",\"NAME\",\"PRICE\"\r\n\"OLD\",\"x\",1\r\n");
    // "a" runs before "b": its lines are staged when "b" fails.
    addFormat("a", 2, "", "", csv, "order csv");
    addFormat("b", 1, out, "ORDERS", "", "order db");
    pop.addMessage("shop",
                   orderMail("p1", "order csv", "注文番号：C-2\r\n氏名：佐藤\r\n金額：5\r\n"));
    // No order number: the output table's key would be Null.
    pop.addMessage("shop", orderMail("p2", "order db", "氏名：山田\r\n金額：9\r\n"));
    useAccount();

    const Outcome r = run("/r /rfa");
    EXPECT_EQ(r.status, kExitJobFailed);
    EXPECT_NE(r.err.find("仕訳: "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("を仕訳しました。"), std::string::npos) << r.err;
    // The receive stands; the sorting of both formats is undone.
    EXPECT_EQ(received(), (std::vector<std::string>{"order csv|0|orders@example.jp",
                                                    "order db|0|orders@example.jp"}));
    EXPECT_TRUE(rows(out, "SELECT * FROM ORDERS").empty());
    EXPECT_EQ(fileBytes(csv), "\"ORDER_NO\",\"NAME\",\"PRICE\"\r\n\"OLD\",\"x\",1\r\n");

    // With "/ms" but nobody at a terminal the same fixed answers hold.
    const Outcome again = run("/rfa /ms");
    EXPECT_EQ(again.status, kExitJobFailed);
    EXPECT_EQ(fileBytes(csv), "\"ORDER_NO\",\"NAME\",\"PRICE\"\r\n\"OLD\",\"x\",1\r\n");
}

TEST_F(RunnerEndToEnd, DuplicateKeyQuestionGoesToAPersonOnlyAtATerminal) {
    const std::string out = makeOrdersDb();
    {
        db::Database d = db::Database::open(out);
        d.execute("INSERT INTO ORDERS VALUES ('D-9', '旧', 1)");
    }
    addFormat("b", 1, out, "ORDERS", "", "order db");
    pop.addMessage("shop", orderMail("k1", "order db", "注文番号：D-9\r\n氏名：新\r\n金額：2\r\n"));
    pop.addMessage("shop",
                   orderMail("k2", "order db", "注文番号：D-10\r\n氏名：次\r\n金額：3\r\n"));
    useAccount();

    // "/ms" with someone at the terminal: asked, and No ends the job.
    const Outcome asked = run("/r /rfa /ms", "n\n", true);
    EXPECT_EQ(asked.status, kExitJobFailed);
    EXPECT_NE(asked.err.find("仕訳を続けますか？"), std::string::npos) << asked.err;
    EXPECT_EQ(rows(out, "SELECT * FROM ORDERS"), (std::vector<std::string>{"D-9|旧|1"}));
    EXPECT_EQ(received(), (std::vector<std::string>{"order db|0|orders@example.jp",
                                                    "order db|0|orders@example.jp"}));

    // Unattended: the fixed answer goes on; the duplicate keeps the old
    // record and its mail counts as sorted.
    const Outcome fixed = run("/rfa");
    EXPECT_EQ(fixed.status, kExitOk) << fixed.err;
    EXPECT_EQ(rows(out, "SELECT * FROM ORDERS ORDER BY ORDER_NO"),
              (std::vector<std::string>{"D-10|次|3", "D-9|旧|1"}));
    EXPECT_EQ(received(), (std::vector<std::string>{"order db|1|orders@example.jp",
                                                    "order db|1|orders@example.jp"}));
}

// Hostile mails between two order mails (parts nested thousands of levels
// deep, a line longer than any mail line kept): every receive ends without
// a signal, the order mails are stored once and the hostile mails stay on
// the server, reported as unreadable.
TEST_F(RunnerEndToEnd, HostileMailsNeverStopTheReceive) {
    pop.addMessage("shop", orderMail("n1", "order before", "注文番号：N-1\r\n"));
    pop.addMessage("shop", nestedEnclosedMessages(18000));
    pop.addMessage("shop", nestedMultiparts(30000));
    pop.addMessage("shop", orderMail("n3", "long line", std::string(mail::kMaxDataLine + 1, 'x')));
    pop.addMessage("shop", orderMail("n2", "order after", "注文番号：N-2\r\n"));
    useAccount();
    for (int k = 0; k < 2; ++k) {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(run("/r").status);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "run " << k << " ended by signal " << WTERMSIG(status);
    }
    EXPECT_EQ(received(), (std::vector<std::string>{"order after|0|orders@example.jp",
                                                    "order before|0|orders@example.jp"}));
    EXPECT_EQ(pop.mailbox("shop").size(), 5u);
}

TEST_F(RunnerEndToEnd, RefusedLoginGivesFailureStatusAndTheMessage) {
    useAccount();
    data.execute("UPDATE [ACCOUNT] SET [PASSWD] = ?1", {db::Value(core::encryptPassword("wrong"))});
    const Outcome r = run("/r /rl");
    EXPECT_EQ(r.status, kExitJobFailed);
    EXPECT_EQ(r.err.rfind("Orvelle4: ", 0), 0u) << r.err;
    EXPECT_TRUE(received().empty());
    // The protocol trace was asked for; it holds no password.
    const std::string trace = fileBytes(home.programFolder() + "/pop3.log");
    EXPECT_NE(trace.find("USER shop"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("wrong"), std::string::npos) << trace;
}

TEST_F(RunnerEndToEnd, UnreadablePasswordFailsOnlyItsAccountAndClearOnesGetEncrypted) {
    // The key file was lost after the main account's password was stored;
    // a second account still holds its password in the clear.
    pop.addUser("sub", "secret2");
    pop.addMessage("shop", orderMail("m1", "main order", "x\r\n"));
    pop.addMessage("sub", orderMail("s1", "sub order", "y\r\n"));
    useAccount();
    ASSERT_TRUE(fs::remove(core::passwordKeyPath()));
    data.execute(
        "INSERT INTO [ACCOUNT] ([ACCOUNT_ID], [ENABLED], [MODE], [MAIL_ID], [POP3_SERVER], "
        "[LOGIN_NAME], [PASSWD], [EXPIRE], [UIDL_CHECK]) "
        "VALUES ('sub', 1, 1, 'sub@example.jp', '127.0.0.1', 'sub', 'secret2', 0, 0)");

    const Outcome r = run("/r");
    EXPECT_EQ(r.status, kExitJobFailed);
    EXPECT_NE(r.err.find("保存されたパスワードを復号できません。"), std::string::npos) << r.err;
    // The account after the failed one was received, with the password the
    // runner encrypted on opening the data store.
    EXPECT_EQ(received(), (std::vector<std::string>{"sub order|0|sub@example.jp"}));
    const std::string stored =
        rows(dbPath, "SELECT PASSWD FROM ACCOUNT WHERE ACCOUNT_ID = 'sub'").at(0);
    EXPECT_TRUE(core::isEncryptedPassword(stored)) << stored;
    EXPECT_EQ(core::decryptPassword(stored), "secret2");
    EXPECT_EQ(pop.mailbox("shop").size(), 1u);
}

}  // namespace
}  // namespace orvx::test

namespace orvx::test {
namespace {

TEST_F(RunnerEndToEnd, SkippedMailLeavesNoEmptyRowInTheWorkbook) {
    const std::string book = dir.file("orders.xlsx");
    addFormat("book", 3, book, "注文", "", "order book");
    // The middle mail has no item line: it is skipped and stays unsorted.
    pop.addMessage("shop", orderMail("s1", "order book", "注文番号：B-1\r\n氏名：鈴木\r\n"));
    pop.addMessage("shop", orderMail("s2", "order book", "ご注文ありがとうございます\r\n"));
    pop.addMessage("shop", orderMail("s3", "order book", "注文番号：B-2\r\n氏名：高橋\r\n"));
    useAccount();

    const Outcome r = run("/r /rfa");
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(sheetRows(book, "注文"),
              (std::vector<std::string>{"ORDER_NO|NAME|PRICE", "B-1|鈴木|0", "B-2|高橋|0"}));
    EXPECT_EQ(rows(dbPath, "SELECT JRNL_FLG FROM MAILDATA ORDER BY MESS_ID"),
              (std::vector<std::string>{"1", "0", "1"}));
    // The skip was not silent: the question and the answer taken are told.
    EXPECT_NE(r.err.find("区切り文字が判定できないメール"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("-> はい"), std::string::npos) << r.err;
}

// A scheduled run over order mails with Japanese date texts and Yahoo mails:
// every order is sorted (the dates into a date column), the cancellation
// notice (no goods table) is told and stays unsorted, and the job succeeds.
TEST_F(RunnerEndToEnd, JapaneseDatesAndAYahooCancellationNoticeLeaveNoOrderUnsorted) {
    const std::string csv = dir.file("yahoo.csv");
    const std::string out = dir.file("dated.db");
    {
        db::Database o = db::Database::create(out);
        o.execute("CREATE TABLE ORDERS (ORDER_NO TEXT(20) NOT NULL, ORDERED DATETIME, "
                  "PRIMARY KEY (ORDER_NO))");
    }
    data.execute(
        "INSERT INTO SIWAKE (FMT_NAME, ENABLED, DB_OR_CSV, DB_PATH, TBL_NAME, OVERWRITE, "
        "CSV_PATH, CSV_TOUT, CSV_APPEND, SPLIT_CHAR, COND_FROM, OPE_FROM) VALUES "
        "('dated', 1, 1, ?1, 'ORDERS', 0, '', 1, 1, '：', 'shop@example.jp', '*'), "
        "('yahoo', 1, 2, '', '', 0, ?2, 1, 1, '13', 'store@yahoo-shop.example', '*')",
        {db::Value(out), db::Value(csv)});
    for (const auto& [format, item, column, ord] :
         std::vector<std::tuple<std::string, std::string, std::string, int>>{
             {"dated", "注文番号", "ORDER_NO", 1},
             {"dated", "注文日", "ORDERED", 2},
             {"yahoo", "注文番号", "ORDER_NO", 1},
             {"yahoo", "#SUBJECT", "SUBJECT", 2},
             {"yahoo", "合計", "TOTAL", 3}})
        data.execute(
            "INSERT INTO FIELD (ITEM_NAME, DB_ITEM_NAME, ITEM_TYPE, FMT_NAME, MULTILINE, SECTION, "
            "ORD) VALUES (?1, ?2, 1, ?3, 0, '#NOTHING#', ?4)",
            {db::Value(item), db::Value(column), db::Value(format), db::Value(ord)});
    pop.addMessage("shop",
                   orderMail("d1", "注文A", "注文番号：A-1\r\n注文日：2024年03月05日 10:31\r\n"));
    pop.addMessage("shop",
                   orderMail("d2", "注文B", "注文番号：A-2\r\n注文日：２０２４/０３/０５ 10:32\r\n"));
    auto yahooMail = [](const std::string& id, const std::string& subject,
                        const std::string& body) {
        std::string m = orderMail(id, subject, body);
        m.replace(m.find("Shop <shop@example.jp>"), 22, "store@yahoo-shop.example");
        return m;
    };
    pop.addMessage("shop", yahooMail("y1", "ご注文確認",
                                     "ご注文日 2026年1月7日 9時5分\r\n注文番号 shop-10001\r\n"
                                     "\r\n商品名  商品コード  数量  単価\r\n-----\r\n"
                                     "緑茶  tea-01  2  1,000\r\n\r\n合計 2,000円\r\n"));
    pop.addMessage("shop", yahooMail("y2", "ご注文キャンセルのお知らせ",
                                     "ご注文日 2026年1月8日 10時0分\r\n注文番号 shop-10002\r\n"
                                     "ご注文はキャンセルされました。\r\n"));
    useAccount();

    // "/ms" for the summary; without a terminal the fixed answers are taken.
    const Outcome r = run("/r /rfa /ms");
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(rows(out, "SELECT * FROM ORDERS ORDER BY ORDER_NO"),
              (std::vector<std::string>{"A-1|2024-03-05 10:31:00", "A-2|2024-03-05 10:32:00"}));
    EXPECT_EQ(csvRows(csv), (std::vector<std::string>{"ORDER_NO|SUBJECT|TOTAL",
                                                      "shop-10001|ご注文確認|2,000円"}));
    EXPECT_EQ(received(), (std::vector<std::string>{"ご注文キャンセルのお知らせ|0|orders@example.jp",
                                                    "ご注文確認|1|orders@example.jp",
                                                    "注文A|1|orders@example.jp",
                                                    "注文B|1|orders@example.jp"}));
    EXPECT_NE(r.err.find("区切り文字が判定できないメール"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ご注文キャンセルのお知らせ"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("を仕訳しました。"), std::string::npos) << r.err;
}

TEST_F(RunnerEndToEnd, WorkbookLeftEmptyByAnEarlierRunGetsItsHeader) {
    const std::string book = dir.file("orders.xlsx");
    addFormat("book", 3, book, "注文", "", "order book");
    // The first run only meets a mail without items: the book is made, empty.
    pop.addMessage("shop", orderMail("e1", "order book", "ご注文ありがとうございます\r\n"));
    useAccount();
    Outcome r = run("/r /rfa");
    ASSERT_EQ(r.status, kExitOk) << r.err;

    pop.addMessage("shop", orderMail("e2", "order book", "注文番号：B-3\r\n氏名：伊藤\r\n"));
    r = run("/r /rfa");
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(sheetRows(book, "注文"),
              (std::vector<std::string>{"ORDER_NO|NAME|PRICE", "B-3|伊藤|0"}));
}

TEST_F(RunnerEndToEnd, OutputErrorNamesTheOperatorsFileNotAWorkFile) {
    const std::string book = dir.file("orders.xlsx");
    addFormat("book", 3, book, "注文", "", "order book");
    pop.addMessage("shop", orderMail("w1", "order book", "注文番号：B-4\r\n氏名：小林\r\n"));
    useAccount();
    ASSERT_EQ(run("/r /rfa").status, kExitOk);

    // The sheet the format names is not in the book any more.
    data.execute("UPDATE SIWAKE SET TBL_NAME = '別シート'");
    data.execute("UPDATE MAILDATA SET JRNL_FLG = 0");
    const Outcome r = run("/rfa");
    EXPECT_EQ(r.status, kExitJobFailed);
    EXPECT_NE(r.err.find("\"" + book + "\""), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(".~"), std::string::npos) << r.err;
    EXPECT_EQ(sheetRows(book, "注文"),
              (std::vector<std::string>{"ORDER_NO|NAME|PRICE", "B-4|小林|0"}));
}

// A format whose workbook is a damaged .xls: the program itself ends with a
// message naming the file and a failure status, never with a signal.
TEST_F(RunnerEndToEnd, DamagedXlsOutputEndsWithAMessageNotACrash) {
    pop.addMessage("shop", orderMail("x1", "order book", "注文番号：X-1\r\n氏名：森\r\n"));
    useAccount();
    ASSERT_EQ(run("/r").status, kExitOk);
    data.execute("UPDATE [ACCOUNT] SET [ENABLED] = 0");
    for (const char* name : {"xls-freexl-segv.xls", "xls-freexl-iconv-oob.xls"}) {
        const std::string book = dir.file(name);
        fs::copy_file(std::string(ORVX_TESTDATA_DIR) + "/crashes/" + name, book,
                      fs::copy_options::overwrite_existing);
        data.execute("DELETE FROM SIWAKE");
        data.execute("DELETE FROM FIELD");
        addFormat("book", 3, book, "注文", "", "order book");
        const std::string err = dir.file("stderr.txt");
        const int rc = std::system(
            ("exec " + std::string(ORVX_BINARY_DIR) + "/Orvx4C /rf book 2>" + err).c_str());
        ASSERT_TRUE(WIFEXITED(rc)) << name << " ended by signal " << WTERMSIG(rc);
        EXPECT_EQ(WEXITSTATUS(rc), kExitJobFailed) << name;
        EXPECT_NE(fileBytes(err).find("\"" + book + "\""), std::string::npos) << fileBytes(err);
        EXPECT_EQ(received(), std::vector<std::string>{"order book|0|orders@example.jp"});
    }
}

// The program killed on either side of the sorting commit, or while the
// workbook writer saves the staged book: after the next start every mail is
// sorted once, its line or row is in the output once, and neither a staging
// copy, nor the writer's file, nor a record of one is left.
// The client makes the password key in an ordinary environment (HOME set,
// no XDG_CONFIG_HOME). The runner started with a relative XDG_CONFIG_HOME, or
// without HOME (a service without a user), finds the same key and receives.
TEST_F(RunnerEndToEnd, ReceivesWithTheClientsKeyWithoutHomeOrWithARelativeConfigFolder) {
    TempDir user;  // the user's home, as the password database names it
    std::optional<ScopedEnv> homeEnv(std::in_place, "HOME", user.str());
    std::optional<ScopedEnv> configEnv(std::in_place, "XDG_CONFIG_HOME", std::nullopt);
    useAccount();
    ASSERT_TRUE(fs::exists(user.file(".config/Marlowan/Orvex4.key")));

    pop.addMessage("shop", orderMail("m1", "first", "1"));
    configEnv.emplace("XDG_CONFIG_HOME", "Marlowan-relative");
    Outcome r = run("/r");
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(received().size(), 1u);

    pop.addMessage("shop", orderMail("m2", "second", "2"));
    configEnv.emplace("XDG_CONFIG_HOME", std::nullopt);
    homeEnv.emplace("HOME", std::nullopt);
    std::istringstream in;
    std::ostringstream out, err;
    SystemClock clock;
    const Folders folders = Folders::fromEnvironment(
        [](const char* name) -> std::optional<std::string> {
            const char* v = std::getenv(name);
            return v ? std::optional<std::string>(v) : std::nullopt;
        },
        user.str());
    EXPECT_EQ(autoexec::Main(folders, "/r", {in, out, err, false}, clock, pop.port()), kExitOk)
        << err.str();
    EXPECT_EQ(received().size(), 2u);
}

TEST_F(RunnerEndToEnd, KilledSortingRunLosesNoOutputAndLeavesNoCopies) {
    data.execute("UPDATE [ACCOUNT] SET [ENABLED] = 0");
    const std::string csv = dir.file("orders.csv");
    const std::string book = dir.file("orders.xlsx");
    auto copies = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (core::isStagingCopyName(e.path().filename().string())) ++n;
        return n;
    };
    auto saveFiles = [&] {
        int n = 0;
        std::string book;
        for (const auto& e : fs::directory_iterator(dir.path()))
            n += platform::workbook::isSaveTemporaryName(e.path().filename().string(), book);
        return n;
    };
    auto records = [&] { return rows(dbPath, "SELECT * FROM MSysPendingOutput").size(); };
    auto runProgram = [&](const std::string& fault) {
        const std::string env = fault.empty() ? "" : "ORVX_FAULT_POINT=" + fault + " ";
        return std::system(
            (env + "exec " + std::string(ORVX_BINARY_DIR) + "/Orvx4C /rf out 2>/dev/null").c_str());
    };
    struct Case {
        int kind;
        const char* fault;
        bool committed;
    };
    const Case cases[] = {{2, "sort-before-commit", false},
                          {2, "sort-after-commit", true},
                          {3, "sort-before-commit", false},
                          {3, "sort-after-commit", true},
                          {3, "workbook-save", false}};
    for (const auto& [kind, fault, committed] : cases) {
        const std::string what = std::string(kind == 2 ? "csv " : "book ") + fault;
        fs::remove(csv);
        fs::remove(book);
        data.execute("DELETE FROM SIWAKE");
        data.execute("DELETE FROM FIELD");
        data.execute("DELETE FROM MAILDATA");
        addFormat("out", kind, kind == 3 ? book : "", "注文", kind == 2 ? csv : "", "order");
        for (int i = 1; i <= 3; ++i)
            data.execute(
                "INSERT INTO MAILDATA (RECV_DATE, FROM_NAME, TO_NAME, SUBJECT, BODY, MESS_ID, "
                "MAIL_ID, JRNL_FLG) VALUES (?1, 'shop@example.jp', 'o@example.jp', 'order', "
                "?2, ?3, 'o@example.jp', 0)",
                {db::Value("2026-01-05 10:00:0" + std::to_string(i)),
                 db::Value("注文番号：K-" + std::to_string(i) + "\r\n氏名：森\r\n金額：" +
                           std::to_string(i) + "\r\n"),
                 db::Value("<k" + std::to_string(i) + "@x>")});

        const int killed = runProgram(fault);
        ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << what;
        const std::string mark = committed ? "1" : "0";
        EXPECT_EQ(rows(dbPath, "SELECT JRNL_FLG FROM MAILDATA"),
                  (std::vector<std::string>{mark, mark, mark}))
            << what;
        EXPECT_FALSE(fs::exists(kind == 2 ? csv : book)) << what;
        EXPECT_EQ(copies(), 1) << what;
        EXPECT_EQ(saveFiles(), std::string(fault) == "workbook-save" ? 1 : 0) << what;
        EXPECT_EQ(records(), committed ? 1u : 0u) << what;

        const int again = runProgram("");
        ASSERT_TRUE(WIFEXITED(again) && WEXITSTATUS(again) == 0) << what;
        EXPECT_EQ(rows(dbPath, "SELECT JRNL_FLG FROM MAILDATA"),
                  (std::vector<std::string>{"1", "1", "1"}))
            << what;
        const std::vector<std::string> expected{"ORDER_NO|NAME|PRICE", "K-1|森|1", "K-2|森|2",
                                                "K-3|森|3"};
        EXPECT_EQ(kind == 2 ? csvRows(csv) : sheetRows(book, "注文"), expected) << what;
        EXPECT_EQ(copies(), 0) << what;
        EXPECT_EQ(saveFiles(), 0) << what;
        EXPECT_EQ(records(), 0u) << what;
    }
}

// A runner killed after its commit leaves its output pending. Neither the
// client, open all along, that sorts into the same file meanwhile, nor a row
// the operator adds, is lost when it is completed: the client's staging
// finishes it first, and a file that changed otherwise gets its rows added.
TEST_F(RunnerEndToEnd, PendingOutputOfAKilledRunNeverReplacesANewerFile) {
    data.execute("UPDATE [ACCOUNT] SET [ENABLED] = 0");
    auto addOrders = [&](const std::string& prefix, int from, int to) {
        for (int i = from; i <= to; ++i)
            data.execute(
                "INSERT INTO MAILDATA (RECV_DATE, FROM_NAME, TO_NAME, SUBJECT, BODY, MESS_ID, "
                "MAIL_ID, JRNL_FLG) VALUES (?1, 'shop@example.jp', 'o@example.jp', 'order', "
                "?2, ?3, 'o@example.jp', 0)",
                {db::Value("2026-01-05 10:0" + std::string(prefix == "K" ? "0" : "1") + ":1" +
                           std::to_string(i)),
                 db::Value("注文番号：" + prefix + "-" + std::to_string(i) + "\r\n氏名：森\r\n金額：" +
                           std::to_string(i) + "\r\n"),
                 db::Value("<" + prefix + std::to_string(i) + "@x>")});
    };
    auto runner = [&](const std::string& fault) {
        const std::string env = fault.empty() ? "" : "ORVX_FAULT_POINT=" + fault + " ";
        return std::system(
            (env + "exec " + std::string(ORVX_BINARY_DIR) + "/Orvx4C /rf out 2>/dev/null").c_str());
    };
    for (const int kind : {2, 3}) {
        SCOPED_TRACE(kind);
        const std::string path = dir.file(kind == 2 ? "orders.csv" : "orders.xlsx");
        data.execute("DELETE FROM SIWAKE");
        data.execute("DELETE FROM FIELD");
        data.execute("DELETE FROM MAILDATA");
        addFormat("out", kind, kind == 3 ? path : "", "注文", kind == 2 ? path : "", "order");
        auto output = [&] { return kind == 2 ? csvRows(path) : sheetRows(path, "注文"); };

        addOrders("K", 1, 3);
        const int killed = runner("sort-after-commit");
        ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL);
        ASSERT_FALSE(fs::exists(path));

        addOrders("C", 1, 3);
        sorting::WorkbookControl excel;
        sorting::SortCommandOptions options;
        options.excel = &excel;
        ScriptedInteraction ui;
        SystemClock clock;
        const auto r =
            sorting::runSortingCommand(data, ui, sorting::SortPolicy::client(), clock, options);
        ASSERT_TRUE(r.committed && !r.failed);
        const int again = runner("");
        ASSERT_TRUE(WIFEXITED(again) && WEXITSTATUS(again) == 0);
        std::vector<std::string> expected{"ORDER_NO|NAME|PRICE", "K-1|森|1", "K-2|森|2",
                                          "K-3|森|3",           "C-1|森|1", "C-2|森|2",
                                          "C-3|森|3"};
        EXPECT_EQ(output(), expected);

        // Killed again; the operator adds a row before the next open.
        addOrders("K", 4, 4);
        ASSERT_TRUE(WIFSIGNALED(runner("sort-after-commit")));
        if (kind == 2) {
            std::ofstream(path, std::ios::binary | std::ios::app) << "\"X-1\",\"x\",9\r\n";
        } else {
            addOperatorRow(path, 7);
        }
        ASSERT_EQ(WEXITSTATUS(runner("")), 0);
        expected.push_back("X-1|x|9");
        expected.push_back("K-4|森|4");
        EXPECT_EQ(output(), expected);
        EXPECT_EQ(rows(dbPath, "SELECT * FROM MSysPendingOutput").size(), 0u);
        EXPECT_EQ(rows(dbPath, "SELECT COUNT(*) FROM MAILDATA WHERE JRNL_FLG = 1"),
                  std::vector<std::string>{"7"});
    }
}

// An output an office program has open (its lock file beside it, in any of
// the forms the send side knows, the short one cut by characters): the
// formats writing into it sort nothing and write nothing into it, the run
// names it and fails, the other output goes on; once it is closed the next
// run sorts what was left, so no order is lost.
TEST_F(RunnerEndToEnd, OutputOpenInAnOfficeProgramIsNotWrittenAndItsOrdersWait) {
    data.execute("UPDATE [ACCOUNT] SET [ENABLED] = 0");
    struct Case {
        const char* csv;
        const char* book;
        const char* lock;
        bool bookLocked;
    };
    const Case cases[] = {
        {"orders.csv", "orders.xlsx", ".~lock.orders.xlsx#", true},
        {"orders.csv", "orders.xlsx", ".~lock.orders.csv#", false},
        {"orders.csv", "orders.xlsx", "~$orders.xlsx", true},
        {"orders.csv", "orders.xlsx", "~$ders.xlsx", true},
        {"受注リスト.csv", "受注リスト.xlsx", "~$リスト.xlsx", true},
        {"お客様一覧2024.csv", "a顧客名簿.xlsx", "~$様一覧2024.csv", false},
    };
    int mail = 0;
    auto addOrder = [&](const std::string& subject, const std::string& no) {
        ++mail;
        data.execute(
            "INSERT INTO MAILDATA (RECV_DATE, FROM_NAME, TO_NAME, SUBJECT, BODY, MESS_ID, MAIL_ID, "
            "JRNL_FLG) VALUES (?1, 'shop@example.jp', 'o@example.jp', ?2, ?3, ?4, "
            "'o@example.jp', 0)",
            {db::Value("2026-01-05 10:00:" + std::to_string(10 + mail)), db::Value(subject),
             db::Value("注文番号：" + no + "\r\n氏名：森\r\n金額：1\r\n"),
             db::Value("<l" + std::to_string(mail) + "@x>")});
    };
    auto runProgram = [&](Outcome& o) {
        const std::string err = dir.file("stderr.txt");
        const int rc =
            std::system(("exec " + std::string(ORVX_BINARY_DIR) + "/Orvx4C /rfa 2>" + err).c_str());
        o.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        o.err = fileBytes(err);
    };
    auto unsorted = [&] {
        return rows(dbPath, "SELECT SUBJECT FROM MAILDATA WHERE JRNL_FLG = 0 ORDER BY SUBJECT");
    };
    for (const auto& [csvName, bookName, lockName, bookLocked] : cases) {
        SCOPED_TRACE(lockName);
        const std::string csv = dir.file(csvName);
        const std::string book = dir.file(bookName);
        data.execute("DELETE FROM SIWAKE");
        data.execute("DELETE FROM FIELD");
        data.execute("DELETE FROM MAILDATA");
        fs::remove(csv);
        fs::remove(book);
        addFormat("csv", 2, "", "", csv, "order csv");
        addFormat("book", 3, book, "注文", "", "order book");
        addOrder("order csv", "C-1");
        addOrder("order book", "B-1");
        Outcome r;
        runProgram(r);
        ASSERT_EQ(r.status, kExitOk) << r.err;

        addOrder("order csv", "C-2");
        addOrder("order book", "B-2");
        const std::string locked = bookLocked ? book : csv;
        const std::string lock = dir.write(lockName, "office");
        const std::string lockedBytes = fileBytes(locked);
        runProgram(r);
        EXPECT_EQ(r.status, kExitJobFailed) << r.err;
        EXPECT_NE(r.err.find("出力ファイル(" + locked + ")は他のプログラムで開かれています。(" +
                             lock + ")"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(fileBytes(locked) == lockedBytes) << "the locked output changed";
        EXPECT_EQ(unsorted(), std::vector<std::string>{bookLocked ? "order book" : "order csv"});
        const std::vector<std::string> csvBoth{"ORDER_NO|NAME|PRICE", "C-1|森|1", "C-2|森|1"};
        const std::vector<std::string> bookBoth{"ORDER_NO|NAME|PRICE", "B-1|森|1", "B-2|森|1"};
        if (bookLocked)
            EXPECT_EQ(csvRows(csv), csvBoth);
        else
            EXPECT_EQ(sheetRows(book, "注文"), bookBoth);

        // Closed: the orders left waiting go in, nothing twice.
        fs::remove(lock);
        runProgram(r);
        EXPECT_EQ(r.status, kExitOk) << r.err;
        EXPECT_EQ(unsorted(), std::vector<std::string>{});
        EXPECT_EQ(csvRows(csv), csvBoth);
        EXPECT_EQ(sheetRows(book, "注文"), bookBoth);
    }
}

// A format may name its folder through a link, or with "." in it, whose
// spelling sorts before the folder's own: the output of a run killed after
// its commit still reaches the file at the next opening, once.
TEST_F(RunnerEndToEnd, PendingOutputOfAFolderNamedThroughALinkReachesItsFile) {
    fs::create_directory(dir.file("real"));
    fs::create_directory_symlink(dir.file("real"), dir.file("a-link"));
    const std::string file = dir.file("real/orders.csv");
    for (const std::string& spelled :
         {dir.file("a-link/orders.csv"), dir.str() + "/./real/orders.csv"}) {
        SCOPED_TRACE(spelled);
        fs::remove(file);
        onlyFormatOut(2, spelled);
        addOrders("K", 1, 3);
        ASSERT_TRUE(killed(runOut("sort-after-commit")));
        EXPECT_EQ(stagingCopies(dir.file("real")).size(), 1u);

        const Outcome again = runOut();
        EXPECT_EQ(exitCode(again), 0) << again.err;
        EXPECT_EQ(csvRows(file), titled(orderRows("K", 1, 3)));
        EXPECT_TRUE(stagingCopies(dir.file("real")).empty());
        EXPECT_EQ(pendingRecords(), 0u);
        EXPECT_EQ(rows(dbPath, "SELECT COUNT(*) FROM MAILDATA WHERE JRNL_FLG = 1"),
                  std::vector<std::string>{"3"});
    }
}

// After a run killed after its commit the operator took the output away (to
// import it) or emptied it: the next opening writes only the killed run's
// orders, the title row first, as a run into a new file does; what the
// operator took never comes back.
TEST_F(RunnerEndToEnd, PendingOutputGetsOnlyItsOwnOrdersIntoAMovedOrEmptiedFile) {
    struct Case {
        int kind;
        bool moved;  // else emptied
    };
    for (const auto& [kind, moved] :
         {Case{2, true}, Case{2, false}, Case{3, true}, Case{3, false}}) {
        SCOPED_TRACE(std::to_string(kind) + (moved ? " moved" : " emptied"));
        const std::string name = kind == 2 ? "orders.csv" : "orders.xlsx";
        const std::string path = dir.file(name);
        const std::string imported = dir.file("imported/" + name);
        auto output = [&, csv = kind == 2](const std::string& p) {
            return csv ? csvRows(p) : sheetRows(p, "注文");
        };
        fs::remove(path);
        fs::remove_all(dir.file("imported"));
        onlyFormatOut(kind, path);
        addOrders("A", 1, 2);
        ASSERT_EQ(exitCode(runOut()), 0);
        addOrders("K", 1, 3);
        ASSERT_TRUE(killed(runOut("sort-after-commit")));

        if (moved) {
            fs::create_directory(dir.file("imported"));
            fs::rename(path, imported);
        } else if (kind == 2) {
            std::ofstream(path, std::ios::binary | std::ios::trunc);
        } else {
            platform::workbook::Workbook book;
            book.create(path);
            book.setCurrentSheetName("注文");
            book.close(true);
        }
        const Outcome again = runOut();
        EXPECT_EQ(exitCode(again), 0) << again.err;
        EXPECT_EQ(output(path), titled(orderRows("K", 1, 3)));
        if (moved) {
            EXPECT_EQ(output(imported), titled(orderRows("A", 1, 2)));
        }
        EXPECT_TRUE(stagingCopies(dir.str()).empty());
        EXPECT_EQ(pendingRecords(), 0u);
    }
}

// After a run killed after its commit an office program opened the output:
// the next opening leaves the file as the program has it (its later save
// would remove what was added), keeps the record and its copy, names the
// file and fails the run, though the run sorts with no format of that file.
// A client command the operator lets go on into the open file sorts its
// mails, and its output waits as well. Once the file is closed the next
// opening puts both in, in the order they were sorted, every order once.
TEST_F(RunnerEndToEnd, PendingOutputWaitsWhileAnOfficeProgramHasItsFileOpen) {
    struct Case {
        int kind;
        const char* lock;
    };
    for (const auto& [kind, lockName] :
         {Case{2, ".~lock.orders.csv#"}, Case{3, "~$orders.xlsx"}, Case{3, "~$ders.xlsx"}}) {
        SCOPED_TRACE(lockName);
        const std::string name = kind == 2 ? "orders.csv" : "orders.xlsx";
        const std::string path = dir.file(name);
        auto output = [&, csv = kind == 2] { return csv ? csvRows(path) : sheetRows(path, "注文"); };
        fs::remove(path);
        onlyFormatOut(kind, path);
        addOrders("A", 1, 2);
        ASSERT_EQ(exitCode(runOut()), 0);
        addOrders("K", 1, 3);
        ASSERT_TRUE(killed(runOut("sort-after-commit")));
        const std::vector<std::string> copy = stagingCopies(dir.str());
        ASSERT_EQ(copy.size(), 1u);
        const std::string copyBytes = fileBytes(dir.file(copy.front()));

        const std::string lock = dir.write(lockName, "office");
        const std::string held = fileBytes(path);
        const Outcome open = runOut("", "none");
        EXPECT_EQ(exitCode(open), kExitJobFailed) << open.err;
        EXPECT_NE(open.err.find("出力ファイル(" + fs::canonical(path).string() +
                                ")は他のプログラムで開かれています。(" +
                                fs::canonical(lock).string() + ")"),
                  std::string::npos)
            << open.err;
        EXPECT_TRUE(fileBytes(path) == held) << "the open output changed";
        EXPECT_EQ(stagingCopies(dir.str()), copy);
        EXPECT_TRUE(fileBytes(dir.file(copy.front())) == copyBytes) << "the copy changed";
        EXPECT_EQ(pendingRecords(), 1u);

        addOrders("C", 1, 2);
        sorting::WorkbookControl excel;
        sorting::SortCommandOptions options;
        options.excel = &excel;
        ScriptedInteraction ui;
        ui.answers = {kYes};  // sort into the open file all the same
        SystemClock clock;
        const auto r =
            sorting::runSortingCommand(data, ui, sorting::SortPolicy::client(), clock, options);
        ASSERT_TRUE(r.committed);
        EXPECT_TRUE(r.failed);
        EXPECT_TRUE(fileBytes(path) == held) << "the open output changed";
        EXPECT_EQ(stagingCopies(dir.str()).size(), 2u);
        EXPECT_EQ(pendingRecords(), 2u);

        fs::remove(lock);
        const Outcome closed = runOut("", "none");
        EXPECT_EQ(exitCode(closed), 0) << closed.err;
        std::vector<std::string> expected = titled(orderRows("A", 1, 2));
        for (const auto& row : orderRows("K", 1, 3)) expected.push_back(row);
        for (const auto& row : orderRows("C", 1, 2)) expected.push_back(row);
        EXPECT_EQ(output(), expected);
        EXPECT_TRUE(stagingCopies(dir.str()).empty());
        EXPECT_EQ(pendingRecords(), 0u);
        EXPECT_EQ(rows(dbPath, "SELECT COUNT(*) FROM MAILDATA WHERE JRNL_FLG = 0"),
                  std::vector<std::string>{"0"});
    }
}

// The operator renamed the output folder after a run killed after its
// commit and made a new one of that name: the killed run's orders are only
// in the copy in the renamed folder. The next run says so, naming the file
// and the copy, and fails; the run after it is quiet. The record stays:
// once the folder has its name again, the orders go in.
TEST_F(RunnerEndToEnd, PendingOutputWhoseCopyWentWithItsFolderIsToldAndFailsTheRun) {
    fs::create_directory(dir.file("out"));
    for (const int kind : {2, 3}) {
        SCOPED_TRACE(kind);
        const std::string name = kind == 2 ? "orders.csv" : "orders.xlsx";
        fs::remove_all(dir.file("out.old"));
        onlyFormatOut(kind, dir.file("out/" + name));
        addOrders("K", 1, 3);
        ASSERT_TRUE(killed(runOut("sort-after-commit")));
        const std::string real = fs::canonical(dir.file("out")).string();
        fs::rename(dir.file("out"), dir.file("out.old"));
        fs::create_directory(dir.file("out"));
        const std::vector<std::string> copy = stagingCopies(dir.file("out.old"));
        ASSERT_EQ(copy.size(), 1u);

        const Outcome told = runOut();
        EXPECT_EQ(exitCode(told), kExitJobFailed) << told.err;
        EXPECT_NE(told.err.find(real + "/" + name + " "), std::string::npos) << told.err;
        EXPECT_NE(told.err.find(real + "/" + copy.front()), std::string::npos) << told.err;
        EXPECT_EQ(pendingRecords(), 1u);
        EXPECT_TRUE(fs::exists(dir.file("out.old/" + copy.front())));

        const Outcome after = runOut();
        EXPECT_EQ(exitCode(after), 0) << after.err;
        EXPECT_EQ(after.err.find(copy.front()), std::string::npos) << after.err;
        EXPECT_EQ(pendingRecords(), 1u);

        fs::remove_all(dir.file("out"));
        fs::rename(dir.file("out.old"), dir.file("out"));
        const Outcome back = runOut();
        EXPECT_EQ(exitCode(back), 0) << back.err;
        const std::string path = dir.file("out/" + name);
        EXPECT_EQ(kind == 2 ? csvRows(path) : sheetRows(path, "注文"),
                  titled(orderRows("K", 1, 3)));
        EXPECT_EQ(pendingRecords(), 0u);
        EXPECT_TRUE(stagingCopies(dir.file("out")).empty());
        fs::remove_all(dir.file("out"));
        fs::create_directory(dir.file("out"));
    }
}

// After a run killed after its commit the operator renamed the output's
// sheet. Every opening, and once more every sorting command that runs a
// format, names the output, its copy and the missing sheet, keeps both and
// fails the run; the command's own run into the book fails as any run into a
// book without its sheet does. Once the sheet is back the orders go in once.
TEST_F(RunnerEndToEnd, PendingOutputIntoARenamedSheetIsToldAndKeptUntilTheSheetIsBack) {
    const std::string book = dir.file("orders.xlsx");
    auto renameSheet = [&](const std::string& from, const std::string& to) {
        runPython(
            "import sys, openpyxl\n"
            "wb = openpyxl.load_workbook(sys.argv[1])\n"
            "wb[sys.argv[2]].title = sys.argv[3]\n"
            "wb.save(sys.argv[1])\n",
            {book, from, to});
    };
    auto unsorted = [&] {
        return rows(dbPath, "SELECT COUNT(*) FROM MAILDATA WHERE JRNL_FLG = 0");
    };
    onlyFormatOut(3, book);
    addOrders("A", 1, 2);
    ASSERT_EQ(exitCode(runOut()), 0);
    addOrders("K", 1, 3);
    ASSERT_TRUE(killed(runOut("sort-after-commit")));
    const std::vector<std::string> copy = stagingCopies(dir.str());
    ASSERT_EQ(copy.size(), 1u);
    const std::string copyBytes = fileBytes(dir.file(copy.front()));
    // The message as the runner writes it: one line each for the output,
    // the reason, and the copy that holds the orders.
    const std::string real = fs::canonical(book).string();
    const std::string told = "出力ファイル(" + real +
                             ")に仕訳したメールのデータを出力できませんでした。\n" +
                             "シート \"注文\" が \"" + real + "\" にありません。\n" +
                             "仕訳したメールのデータはまだ出力していません。作業ファイル(" +
                             fs::canonical(dir.file(copy.front())).string() + ")に残っています。";
    renameSheet("注文", "受注");
    const std::string renamed = fileBytes(book);

    addOrders("C", 1, 1);
    for (const std::string format : {"none", "none", "out"}) {
        SCOPED_TRACE(format);
        const Outcome o = runOut("", format);
        EXPECT_EQ(exitCode(o), kExitJobFailed) << o.err;
        // Told by the opening, and again (once) by the sorting command.
        std::size_t times = 0;
        for (std::size_t at = o.err.find(told); at != std::string::npos;
             at = o.err.find(told, at + 1))
            ++times;
        EXPECT_EQ(times, format == "out" ? 2u : 1u) << o.err;
        EXPECT_TRUE(fileBytes(book) == renamed) << "the book changed";
        EXPECT_EQ(stagingCopies(dir.str()), copy);
        EXPECT_TRUE(fileBytes(dir.file(copy.front())) == copyBytes) << "the copy changed";
        EXPECT_EQ(pendingRecords(), 1u);
        EXPECT_EQ(unsorted(), std::vector<std::string>{"1"});
    }

    renameSheet("受注", "注文");
    const Outcome back = runOut();
    EXPECT_EQ(exitCode(back), 0) << back.err;
    std::vector<std::string> expected = titled(orderRows("A", 1, 2));
    for (const auto& row : orderRows("K", 1, 3)) expected.push_back(row);
    expected.push_back("C-1|森|1");
    EXPECT_EQ(sheetRows(book, "注文"), expected);
    const Outcome after = runOut("", "none");
    EXPECT_EQ(exitCode(after), 0) << after.err;
    EXPECT_EQ(sheetRows(book, "注文"), expected);
    EXPECT_TRUE(stagingCopies(dir.str()).empty());
    EXPECT_EQ(pendingRecords(), 0u);
    EXPECT_EQ(unsorted(), std::vector<std::string>{"0"});
}

// The output folder is on a share that is away at the opening after a run
// killed after its commit: the opening says the folder is missing and the
// orders wait, fails the run and keeps the record. When the share is back
// its copy is no stray: the next opening puts the orders in, once.
TEST_F(RunnerEndToEnd, PendingOutputWaitsWhileItsFolderIsAway) {
    for (const int kind : {2, 3}) {
        SCOPED_TRACE(kind);
        const std::string name = kind == 2 ? "orders.csv" : "orders.xlsx";
        const std::string share = dir.file("share"), away = dir.file("share.away");
        fs::remove_all(share);
        fs::create_directories(share + "/out");
        const std::string path = share + "/out/" + name;
        auto output = [&, csv = kind == 2] {
            return csv ? csvRows(path) : sheetRows(path, "注文");
        };
        onlyFormatOut(kind, path);
        addOrders("A", 1, 1);
        ASSERT_EQ(exitCode(runOut()), 0);
        addOrders("K", 1, 3);
        ASSERT_TRUE(killed(runOut("sort-after-commit")));
        const std::string real = fs::canonical(path).string();
        const std::vector<std::string> copy = stagingCopies(share + "/out");
        ASSERT_EQ(copy.size(), 1u);

        fs::rename(share, away);
        const Outcome o = runOut("", "none");
        EXPECT_EQ(exitCode(o), kExitJobFailed) << o.err;
        EXPECT_NE(o.err.find("出力ファイル(" + real + ")のフォルダーが見つかりません。"),
                  std::string::npos)
            << o.err;
        EXPECT_NE(o.err.find(copy.front()), std::string::npos) << o.err;
        EXPECT_EQ(pendingRecords(), 1u);

        fs::rename(away, share);
        EXPECT_EQ(stagingCopies(share + "/out"), copy);
        const Outcome back = runOut("", "none");
        EXPECT_EQ(exitCode(back), 0) << back.err;
        std::vector<std::string> expected = titled(orderRows("A", 1, 1));
        for (const auto& row : orderRows("K", 1, 3)) expected.push_back(row);
        EXPECT_EQ(output(), expected);
        EXPECT_TRUE(stagingCopies(share + "/out").empty());
        EXPECT_EQ(pendingRecords(), 0u);
    }
}

// An office program opens the output while a run works, after the run's
// start looked for its lock file: stopped right before it publishes (after
// its commit), the lock file made, the run let go on. The file is left as
// the office program has it, the run names the file and the lock and fails,
// the output waits with its record and copy, also through a run while the
// file is still open; the first run after the file is closed puts the
// orders in, once.
TEST_F(RunnerEndToEnd, OutputOpenedInAnOfficeProgramDuringTheRunWaitsUntilItIsClosed) {
    struct Case {
        int kind;
        const char* lock;
    };
    for (const auto& [kind, lockName] : {Case{2, ".~lock.orders.csv#"}, Case{3, "~$orders.xlsx"},
                                         Case{3, ".~lock.orders.xlsx#"}}) {
        SCOPED_TRACE(lockName);
        const std::string path = dir.file(kind == 2 ? "orders.csv" : "orders.xlsx");
        auto output = [&, csv = kind == 2] {
            return csv ? csvRows(path) : sheetRows(path, "注文");
        };
        fs::remove(path);
        onlyFormatOut(kind, path);
        addOrders("A", 1, 2);
        ASSERT_EQ(exitCode(runOut()), 0);
        addOrders("K", 1, 3);

        const pid_t pid = startOut("ORVX_FAULT_STOP=sort-after-commit");
        int st = 0;
        ASSERT_EQ(::waitpid(pid, &st, WUNTRACED), pid);
        ASSERT_TRUE(WIFSTOPPED(st));
        const std::string lock = dir.write(lockName, "office");
        const std::string held = fileBytes(path);
        ::kill(pid, SIGCONT);
        const Outcome during = waitOut(pid);
        EXPECT_EQ(exitCode(during), kExitJobFailed) << during.err;
        const std::string told = "出力ファイル(" + fs::canonical(path).string() +
                                 ")は他のプログラムで開かれています。(" +
                                 fs::canonical(lock).string() + ")";
        EXPECT_NE(during.err.find(told), std::string::npos) << during.err;
        EXPECT_TRUE(fileBytes(path) == held) << "the open output changed";
        const std::vector<std::string> copy = stagingCopies(dir.str());
        EXPECT_EQ(copy.size(), 1u);
        EXPECT_EQ(pendingRecords(), 1u);
        EXPECT_EQ(rows(dbPath, "SELECT COUNT(*) FROM MAILDATA WHERE JRNL_FLG = 0"),
                  std::vector<std::string>{"0"});

        const Outcome open = runOut("", "none");
        EXPECT_EQ(exitCode(open), kExitJobFailed) << open.err;
        EXPECT_NE(open.err.find(told), std::string::npos) << open.err;
        EXPECT_TRUE(fileBytes(path) == held) << "the open output changed";
        EXPECT_EQ(stagingCopies(dir.str()), copy);

        fs::remove(lock);
        const Outcome closed = runOut("", "none");
        EXPECT_EQ(exitCode(closed), 0) << closed.err;
        std::vector<std::string> expected = titled(orderRows("A", 1, 2));
        for (const auto& row : orderRows("K", 1, 3)) expected.push_back(row);
        EXPECT_EQ(output(), expected);
        EXPECT_TRUE(stagingCopies(dir.str()).empty());
        EXPECT_EQ(pendingRecords(), 0u);
    }
}

// Two formats write to two sheets of the operator's book; a run is killed
// after its commit and the operator moves the book away (to import it): the
// next opening makes a new book of those two sheets, each with its title row
// and that run's orders only; the moved book keeps the earlier orders, which
// do not come back.
TEST_F(RunnerEndToEnd, PendingOutputGetsOnlyItsOwnRowsOnEverySheetOfAMovedBook) {
    const std::string book = dir.file("orders.xlsx");
    const std::string imported = dir.file("imported/orders.xlsx");
    onlyFormatOut(3, book);
    addFormat("q", 3, book, "返品", "", "return");
    runPython(
        "import sys, openpyxl\n"
        "wb = openpyxl.Workbook()\n"
        "wb.active.title = '注文'\n"
        "wb.create_sheet('返品')\n"
        "wb.save(sys.argv[1])\n",
        {book});
    addOrders("P", 1, 1);
    addOrders("Q", 1, 1, "return");
    ASSERT_EQ(exitCode(runOut("", "out,q")), 0);
    addOrders("K", 1, 2);
    addOrders("R", 1, 3, "return");
    ASSERT_TRUE(killed(runOut("sort-after-commit", "out,q")));
    fs::create_directory(dir.file("imported"));
    fs::rename(book, imported);

    const Outcome again = runOut("", "none");
    EXPECT_EQ(exitCode(again), 0) << again.err;
    EXPECT_EQ(
        outputLines(runPython("import sys, openpyxl\n"
                              "print('\\n'.join(openpyxl.load_workbook(sys.argv[1]).sheetnames))\n",
                              {book})),
        (std::vector<std::string>{"注文", "返品"}));
    EXPECT_EQ(sheetRows(book, "注文"), titled(orderRows("K", 1, 2)));
    EXPECT_EQ(sheetRows(book, "返品"), titled(orderRows("R", 1, 3)));
    EXPECT_EQ(sheetRows(imported, "注文"), titled(orderRows("P", 1, 1)));
    EXPECT_EQ(sheetRows(imported, "返品"), titled(orderRows("Q", 1, 1)));
    EXPECT_TRUE(stagingCopies(dir.str()).empty());
    EXPECT_EQ(pendingRecords(), 0u);
}

// A completion that adds its rows to a book the operator changed, killed
// inside its save (of the book's new version beside it), leaves the save's
// file beside the book; the next completion removes it and adds the rows
// once.
TEST_F(RunnerEndToEnd, CompletionKilledInsideItsWorkbookSaveLeavesNoSaveFile) {
    const std::string book = dir.file("orders.xlsx");
    auto saveFiles = [&] {
        int n = 0;
        std::string of;
        for (const auto& e : fs::directory_iterator(dir.path()))
            n += platform::workbook::isSaveTemporaryName(e.path().filename().string(), of) &&
                 of.ends_with("orders.xlsx");
        return n;
    };
    onlyFormatOut(3, book);
    addOrders("A", 1, 1);
    ASSERT_EQ(exitCode(runOut()), 0);
    addOrders("K", 1, 3);
    ASSERT_TRUE(killed(runOut("sort-after-commit")));
    addOperatorRow(book, 2);
    ASSERT_TRUE(killed(runOut("workbook-save")));
    ASSERT_EQ(saveFiles(), 1);

    const Outcome again = runOut();
    EXPECT_EQ(exitCode(again), 0) << again.err;
    EXPECT_EQ(saveFiles(), 0);
    std::vector<std::string> expected = titled(orderRows("A", 1, 1));
    expected.push_back("X-1|x|9");
    for (const auto& row : orderRows("K", 1, 3)) expected.push_back(row);
    EXPECT_EQ(sheetRows(book, "注文"), expected);
    EXPECT_EQ(pendingRecords(), 0u);
}

// The operator's last line without its line end: the next order goes on a
// line of its own, by an ordinary run and by the completion of a killed one.
TEST_F(RunnerEndToEnd, AnOrderNeverJoinsTheOperatorsLastLine) {
    const std::string path = dir.file("orders.csv");
    const std::string title = "\"ORDER_NO\",\"NAME\",\"PRICE\"\r\n";
    auto operatorLine = [](const std::string& no) {
        return jcode::utf8ToCp932("\"" + no + "\",\"操作者\",9");
    };
    for (const bool completion : {false, true}) {
        SCOPED_TRACE(completion ? "completion" : "ordinary run");
        fs::remove(path);
        onlyFormatOut(2, path);
        std::vector<std::string> expected{"ORDER_NO|NAME|PRICE", "OP-1|操作者|9"};
        if (!completion) {
            dir.write("orders.csv", title + operatorLine("OP-1"));
            addOrders("K", 1, 2);
            ASSERT_EQ(exitCode(runOut()), 0);
        } else {
            dir.write("orders.csv", title + operatorLine("OP-1") + "\r\n");
            addOrders("K", 1, 2);
            ASSERT_TRUE(killed(runOut("sort-after-commit")));
            std::ofstream(path, std::ios::binary | std::ios::app) << operatorLine("OP-2");
            expected.push_back("OP-2|操作者|9");
            ASSERT_EQ(exitCode(runOut()), 0);
        }
        for (const auto& row : orderRows("K", 1, 2)) expected.push_back(row);
        EXPECT_EQ(csvRows(path), expected);
        EXPECT_EQ(pendingRecords(), 0u);
    }
}

// The job's status is the sorting command's own result: notices of a
// command that went through (a column the table lacks) do not fail it.
TEST_F(RunnerEndToEnd, SortingStatusIsTheCommandsResultNotItsNotices) {
    const std::string out = makeOrdersDb();
    addFormat("db", 1, out, "ORDERS", "", "order db");
    data.execute(
        "INSERT INTO FIELD (ITEM_NAME, DB_ITEM_NAME, ITEM_TYPE, FMT_NAME, MULTILINE, SECTION, "
        "ORD) VALUES ('備考', 'NOTE', 1, 'db', 0, '#NOTHING#', 4)");
    pop.addMessage("shop", orderMail("n1", "order db",
                                     "注文番号：D-1\r\n氏名：山田\r\n金額：5\r\n備考：至急\r\n"));
    useAccount();

    const Outcome r = run("/r /rfa");
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_NE(r.err.find("NOTE"), std::string::npos) << r.err;
    EXPECT_EQ(rows(out, "SELECT * FROM ORDERS"), (std::vector<std::string>{"D-1|山田|5"}));
    EXPECT_EQ(received(), (std::vector<std::string>{"order db|1|orders@example.jp"}));
}

// The runner keeps the data store open for its whole run. A restore asked for
// in the client meanwhile is refused, so every mail the runner takes from the
// server (and deletes there) is in the data store afterwards.
TEST_F(RunnerEndToEnd, RestoreWhileTheRunnerReceivesIsRefusedAndLosesNoMail) {
    const std::string backup = dir.file("before.dat");
    data.backupTo(backup);
    for (int i = 1; i <= 3; ++i)
        pop.addMessage("shop", orderMail("r" + std::to_string(i), "order " + std::to_string(i),
                                         "注文番号：R-" + std::to_string(i) + "\r\n"));
    useAccount();
    data.execute("UPDATE [ACCOUNT] SET [EXPIRE] = 1");
    data.close();  // the runner's process is to hold only its own connection

    HeldPort held(pop.port());
    std::cout.flush();
    std::cerr.flush();
    const pid_t runner = ::fork();
    ASSERT_GE(runner, 0);
    if (runner == 0) {
        std::istringstream in;
        std::ostringstream out, err;
        SystemClock clock;
        ::_exit(autoexec::Main("/r", {in, out, err, false}, clock, held.port()));
    }
    struct Reap {
        pid_t pid;
        ~Reap() {  // a test that ends early leaves no runner behind
            if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } reap{runner};
    held.start();
    ASSERT_TRUE(held.waitForClient(20000));

    db::Database gDB = db::Database::open(dbPath);
    ScriptedInteraction ui;
    ui.answers = {kYes, kCancel};  // restore Yes; in use: Cancel
    FakeClientHost host(ui);
    FakeFileDialog dialog;
    dialog.paths = {backup};
    core::mnuBackUpSub_Click(1, host, gDB, dialog, ui);
    EXPECT_EQ(ui.messages.size(), 2u) << ::testing::PrintToString(ui.texts());
    EXPECT_NE(ui.messages.back().text.find("使用中"), std::string::npos)
        << ui.messages.back().text;
    EXPECT_EQ(host.unloads, 0);
    gDB.close();

    held.release();
    int status = 0;
    ASSERT_EQ(::waitpid(runner, &status, 0), runner);
    reap.pid = -1;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kExitOk);
    EXPECT_TRUE(pop.mailbox("shop").empty());  // EXPIRE 1: gone from the server
    EXPECT_EQ(rows(dbPath, "SELECT SUBJECT FROM MAILDATA ORDER BY SUBJECT"),
              (std::vector<std::string>{"order 1", "order 2", "order 3"}));
}

// Completions killed at random steps, over 30 rounds into a CSV file and a
// book in one folder: each round's run is killed after its commit, so its
// orders wait; then, until a run goes through, the operator may add an
// order to either file (so the completion adds to a changed file, else its
// copy replaces the file) and a run is killed at a step of the completion
// chosen at random (inside the book's save too), at its first or second
// pass there. After each round every order is in its file exactly once,
// under the title row, and nothing of a completion is left beside them.
// The seed is fixed and printed; the trace names each round's kills.
TEST_F(RunnerEndToEnd, RandomKillsInsideCompletionsLeaveEveryOrderOnce) {
    const unsigned seed = 7302;
    std::cout << "random kills inside completions: seed " << seed << std::endl;
    std::mt19937 random(seed);
    const std::vector<std::string> points = {
        "output-new-written", "output-marked", "output-replaced", "output-copy-removed",
        "output-renamed",     "workbook-save", "workbook-replace"};
    const std::string folder = dir.file("kills");
    fs::create_directory(folder);
    const std::string csv = folder + "/orders.csv", book = folder + "/orders.xlsx";
    data.execute("UPDATE [ACCOUNT] SET [ENABLED] = 0");
    addFormat("out", 2, "", "", csv, "order");
    addFormat("bk", 3, book, "注文", "", "border");
    std::vector<std::string> inCsv, inBook;
    int operatorOrders = 0;
    for (int round = 0; round < 30; ++round) {
        std::string trace = "seed " + std::to_string(seed) + " round " + std::to_string(round);
        SCOPED_TRACE(trace);
        const std::string c = "C" + std::to_string(round), b = "B" + std::to_string(round);
        addOrders(c, 1, 2, "order");
        addOrders(b, 1, 2, "border");
        for (const auto& row : orderRows(c, 1, 2)) inCsv.push_back(row);
        for (const auto& row : orderRows(b, 1, 2)) inBook.push_back(row);
        ASSERT_TRUE(killed(runOut("sort-after-commit", "out,bk")));
        for (int attempt = 0;; ++attempt) {
            ASSERT_LT(attempt, 12);
            if (random() % 2 && fs::exists(csv)) {
                const std::string id = "OP-" + std::to_string(++operatorOrders);
                std::ofstream(csv, std::ios::binary | std::ios::app)
                    << jcode::utf8ToCp932(id + ",森,1\r\n");
                inCsv.push_back(id + "|森|1");
            }
            if (random() % 2 && fs::exists(book)) {
                const std::string id = "OQ-" + std::to_string(++operatorOrders);
                platform::workbook::Workbook wb;
                wb.openForUpdate(book);
                wb.setCurrentSheet(wb.sheetIndex("注文"));
                const std::int32_t row = wb.usedRange().lastRow + 1;
                wb.setCellText(0, row, id);
                wb.setCellText(1, row, "森");
                wb.setCellNumber(2, row, 1);
                wb.close(true);
                inBook.push_back(id + "|森|1");
            }
            std::string fault;
            if (attempt < 8)
                fault = points[random() % points.size()] + "@" + std::to_string(1 + random() % 2);
            trace += " " + (fault.empty() ? std::string("none") : fault);
            const Outcome o = runOut(fault, "none");
            if (killed(o)) continue;
            ASSERT_EQ(exitCode(o), 0) << trace << "\n" << o.err;
            break;
        }
        SCOPED_TRACE(trace);
        for (const auto& [path, expected] : {std::pair{csv, inCsv}, std::pair{book, inBook}}) {
            std::vector<std::string> got = path == csv ? csvRows(csv) : sheetRows(book, "注文");
            ASSERT_FALSE(got.empty()) << path;
            EXPECT_EQ(got.front(), "ORDER_NO|NAME|PRICE") << path;
            got.erase(got.begin());
            std::vector<std::string> want = expected;
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want) << path;
        }
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(folder))
            files.push_back(e.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"orders.csv", "orders.xlsx"}));
        EXPECT_EQ(pendingRecords(), 0u);
        if (::testing::Test::HasFailure()) break;
    }
}

// ---- the output of a killed run, whatever happens to its file meanwhile ----

// Where the formats write: a table, a CSV file, a book of one sheet, or a
// book of two sheets that bear the default names, one sheet per format
// ("Sheet2" by the format that runs first).
enum class Into { Table, Csv, Book, DefaultSheets };
// What the operator does while the orders of a run killed after its commit
// wait for their file: also the folder swapped for an empty one of its name
// (a share's mount point left behind) and back, another installation's
// command of the same kind as the next one in the same folder, and a
// completion, after the operator added an order, killed at one of its
// steps before the operator adds another.
enum class Meanwhile {
    Nothing,
    Open,
    Moved,
    SheetRenamed,
    FolderAway,
    FolderUnreadable,
    Emptied,
    FolderAwayAndBack,
    OtherInstallation,
    CompletionKilled,
};
// The program that comes next: the runner starting, the client opening the
// data store, or the client's sorting command (the client open all along)
// without or with new mail for the output.
enum class Next { RunnerStart, ClientOpening, ClientSort, ClientSortWithMail };

struct WaitCase {
    Into into;
    Meanwhile meanwhile;
    // CompletionKilled: the fault point it is killed at.
    std::string point = "";
    // The output's file name, when not orders.csv (orders.xlsx).
    std::string name = "";
};

// The steps of a completion: those that add to a changed file, and the
// rename of the copy over a file unchanged since it was made (the operator
// adds nothing before that completion). Those before a new version replaces
// the file leave the orders to go in after what the operator adds next.
const char* const kCompletionSteps[] = {"output-new-written", "output-marked", "output-replaced",
                                        "output-copy-removed", "output-renamed"};
bool beforeReplace(const std::string& point) {
    return point == "output-new-written" || point == "output-marked";
}
bool intoUnchanged(const std::string& point) { return point == "output-renamed"; }

// Output names near the limit of a name (255 bytes) that earlier versions
// sorted into: a CSV file of 240 bytes and one of 76 kana, a book of 235
// bytes and one of 226, whose work copy fits but not the name the workbook
// writer would save a copy named in full through.
std::vector<std::pair<Into, std::string>> longOutputNames() {
    std::string kana;
    for (int i = 0; i < 76; ++i) kana += "ア";
    return {{Into::Csv, std::string(236, 'o') + ".csv"},
            {Into::Csv, kana + ".csv"},
            {Into::Book, std::string(230, 'o') + ".xlsx"},
            {Into::Book, std::string(221, 'o') + ".xlsx"}};
}

// Every output with every event that can befall it: a table never waits
// (its records are in the command's transaction), only a book has sheets.
std::vector<WaitCase> waitCases() {
    std::vector<WaitCase> cases{{Into::Table, Meanwhile::Nothing}};
    for (const Into into : {Into::Csv, Into::Book, Into::DefaultSheets}) {
        for (const Meanwhile m :
             {Meanwhile::Nothing, Meanwhile::Open, Meanwhile::Moved, Meanwhile::SheetRenamed,
              Meanwhile::FolderAway, Meanwhile::FolderUnreadable, Meanwhile::Emptied,
              Meanwhile::FolderAwayAndBack, Meanwhile::OtherInstallation})
            if (m != Meanwhile::SheetRenamed || into != Into::Csv) cases.push_back({into, m});
        for (const char* point : kCompletionSteps)
            cases.push_back({into, Meanwhile::CompletionKilled, point});
    }
    for (const auto& [into, name] : longOutputNames()) {
        cases.push_back({into, Meanwhile::Nothing, "", name});
        for (const char* point : kCompletionSteps)
            cases.push_back({into, Meanwhile::CompletionKilled, point, name});
    }
    return cases;
}

std::string caseName(const WaitCase& c) {
    static const char* const into[] = {"Table", "Csv", "Book", "DefaultSheets"};
    static const char* const meanwhile[] = {"Nothing",
                                            "Open",
                                            "Moved",
                                            "SheetRenamed",
                                            "FolderAway",
                                            "Unreadable",
                                            "Emptied",
                                            "FolderAwayAndBack",
                                            "OtherInstallation",
                                            "CompletionKilledAt"};
    std::string point = c.point;
    for (char& ch : point)
        if (ch == '-') ch = '_';
    std::string name;
    if (!c.name.empty()) {
        const bool ascii =
            std::all_of(c.name.begin(), c.name.end(), [](char ch) { return (ch & 0x80) == 0; });
        name = (ascii ? "" : "Kana") + std::to_string(c.name.size()) + "Bytes";
    }
    return std::string(into[static_cast<int>(c.into)]) + name + "_" +
           meanwhile[static_cast<int>(c.meanwhile)] + (point.empty() ? "" : "_" + point);
}
void PrintTo(const WaitCase& c, std::ostream* os) { *os << caseName(c); }

// One format and its orders: those sorted before, those of the killed run,
// and new mail.
struct FormatOrders {
    std::string format, subject, sheet;
    std::string earlier, killed, fresh;  // order number prefixes
};

// A folder of its own right in /tmp: a format stores its output's whole
// path in 255 bytes, which leaves room for a name near the limit of a name
// only in a folder of a short path.
struct ShortFolder {
    std::string path;
    ShortFolder() {
        std::string name = "/tmp/oXXXXXX";
        if (::mkdtemp(name.data())) path = name;
    }
    ~ShortFolder() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    ShortFolder(const ShortFolder&) = delete;
    ShortFolder& operator=(const ShortFolder&) = delete;
};

class KilledRunOutput : public RunnerEndToEnd, public ::testing::WithParamInterface<WaitCase> {
  protected:
    std::vector<FormatOrders> formats() const {
        switch (GetParam().into) {
            case Into::Table:
            case Into::Csv:
                return {{"out", "order", "", "A", "K", "N"}};
            case Into::Book:
                return {{"out", "order", "注文", "A", "K", "N"}};
            case Into::DefaultSheets:
                break;
        }
        return {{"out", "order", "Sheet2", "A", "K", "N"},
                {"q", "return", "Sheet1", "B", "R", "M"}};
    }
    std::unique_ptr<ShortFolder> shortFolder =
        GetParam().name.empty() ? nullptr : std::make_unique<ShortFolder>();
    std::string folder() const { return shortFolder ? shortFolder->path : dir.file("out"); }
    TempDir other;  // the other installation's folders
    std::string file() const {
        const Into into = GetParam().into;
        if (!GetParam().name.empty()) return folder() + "/" + GetParam().name;
        return folder() + (into == Into::Table ? "/orders.db"
                           : into == Into::Csv ? "/orders.csv"
                                               : "/orders.xlsx");
    }
    // A book as an office program saves it, with these sheets and no row.
    static void emptyBook(const std::string& path, const std::vector<std::string>& sheets) {
        std::vector<std::string> args{path};
        args.insert(args.end(), sheets.begin(), sheets.end());
        runPython(
            "import sys, openpyxl\n"
            "wb = openpyxl.Workbook()\n"
            "wb.active.title = sys.argv[2]\n"
            "for name in sys.argv[3:]:\n"
            "    wb.create_sheet(name)\n"
            "wb.save(sys.argv[1])\n",
            args);
    }
    void renameSheet(const std::string& from, const std::string& to) {
        runPython(
            "import sys, openpyxl\n"
            "wb = openpyxl.load_workbook(sys.argv[1])\n"
            "wb[sys.argv[2]].title = sys.argv[3]\n"
            "wb.save(sys.argv[1])\n",
            {file(), from, to});
    }

    // The formats of the case, each with its output; no mail yet.
    void prepare() {
        for (const char* f : {"out", "out.away", "out.standin", "moved"}) {
            if (fs::exists(dir.file(f))) fs::permissions(dir.file(f), fs::perms::owner_all);
            fs::remove_all(dir.file(f));
        }
        if (shortFolder)
            for (const auto& e : fs::directory_iterator(folder())) fs::remove_all(e.path());
        fs::create_directory(folder());
        data.execute("UPDATE [ACCOUNT] SET [ENABLED] = 0");
        data.execute("DELETE FROM SIWAKE");
        data.execute("DELETE FROM FIELD");
        data.execute("DELETE FROM MAILDATA");
        data.execute("DELETE FROM MSysPendingOutput");
        const Into into = GetParam().into;
        if (into == Into::Table) {
            db::Database out = db::Database::create(file());
            out.execute(
                "CREATE TABLE ORDERS (ORDER_NO TEXT(20) NOT NULL, NAME TEXT(10), PRICE LONG, "
                "PRIMARY KEY (ORDER_NO))");
            out.close();
        }
        if (into == Into::DefaultSheets) emptyBook(file(), {"Sheet1", "Sheet2"});
        for (const auto& f : formats()) {
            const int kind = into == Into::Table ? 1 : into == Into::Csv ? 2 : 3;
            addFormat(f.format, kind, kind == 2 ? "" : file(), kind == 1 ? "ORDERS" : f.sheet,
                      kind == 2 ? file() : "", f.subject);
        }
    }

    // Another installation, with its own program folder and data store, and
    // a format "b" writing b-orders.csv into the same folder as this one's.
    struct Installation {
        std::string prog, config, dbPath;
    };
    Installation otherInstallation() {
        Installation b{other.file("prog"), other.file("config"), ""};
        fs::remove_all(b.prog);
        fs::remove_all(b.config);
        const int rc = std::system(("ORVX_HOME=" + b.prog + " XDG_CONFIG_HOME=" + b.config + " " +
                                    std::string(ORVX_BINARY_DIR) + "/orvx-setup >/dev/null")
                                       .c_str());
        EXPECT_EQ(WEXITSTATUS(rc), 0);
        b.dbPath = core::setupDefaults(b.prog).dbPath;
        db::Database ours = data;
        data = db::Database::open(b.dbPath);
        data.execute("UPDATE [ACCOUNT] SET [ENABLED] = 0");
        addFormat("b", 2, "", "", folder() + "/b-orders.csv", "border");
        addOrders("Z", 1, 1, "border");
        data.close();
        data = ours;
        return b;
    }

    // The operator's own order OP-n (森, n) added at the end of the file, on
    // every sheet the formats write.
    void operatorOrder(int n) {
        const std::string id = "OP-" + std::to_string(n);
        if (GetParam().into == Into::Csv) {
            std::ofstream(file(), std::ios::binary | std::ios::app)
                << jcode::utf8ToCp932(id + ",森," + std::to_string(n) + "\r\n");
            return;
        }
        platform::workbook::Workbook book;
        book.openForUpdate(file());
        for (const auto& f : formats()) {
            book.setCurrentSheet(book.sheetIndex(f.sheet));
            const std::int32_t row = book.usedRange().lastRow + 1;
            book.setCellText(0, row, id);
            book.setCellText(1, row, "森");
            book.setCellNumber(2, row, n);
        }
        book.close(true);
    }

    // Runs one step in a process of its own, as the unprivileged user "nobody"
    // when asked and the test runs as root (which no folder mode keeps out):
    // everything of the installation is handed to that user first. `body`
    // writes what the person was told to its descriptor and gives the exit
    // status.
    Outcome inProcess(bool unprivileged, const std::function<int(int fd)>& body) {
        const passwd* user = ::getpwnam("nobody");
        const bool drop = unprivileged && ::geteuid() == 0 && user;
        const uid_t uid = user ? user->pw_uid : 0;
        const gid_t gid = user ? user->pw_gid : 0;
        if (drop)
            for (const fs::path& root : {home.dir().path(), dir.path(), runtime.path()}) {
                EXPECT_EQ(::lchown(root.c_str(), uid, gid), 0);
                for (const auto& e : fs::recursive_directory_iterator(root))
                    EXPECT_EQ(::lchown(e.path().c_str(), uid, gid), 0) << e.path();
            }
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return {};
        std::cout.flush();
        std::cerr.flush();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            if (drop && (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                         ::setresuid(uid, uid, uid) != 0))
                ::_exit(99);
            ::_exit(body(fds[1]));
        }
        ::close(fds[1]);
        Outcome o;
        char buf[4096];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            o.err.append(buf, static_cast<std::size_t>(n));
        }
        ::close(fds[0]);
        ::waitpid(pid, &o.status, 0);
        return o;
    }

    // The step: its exit status 0 when it went through (the client's: 1 when
    // it told of orders that did not reach their file, or failed).
    Outcome step(Next next, bool unprivileged, const Installation* of = nullptr) {
        const std::string store = of ? of->dbPath : dbPath;
        auto installation = [of] {
            if (!of) return;
            ::setenv("ORVX_HOME", of->prog.c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", of->config.c_str(), 1);
        };
        if (next == Next::RunnerStart)
            return inProcess(unprivileged, [this, installation](int fd) {
                installation();
                ::dup2(fd, 2);
                const std::string program = std::string(ORVX_BINARY_DIR) + "/Orvx4C";
                if (::access(program.c_str(), X_OK) == 0)
                    ::execl(program.c_str(), "Orvx4C", "/rfa", static_cast<char*>(nullptr));
                // A build folder the unprivileged user cannot reach: the
                // program's entry in this process instead.
                const Outcome o = run("/rfa");
                platform::files::writeAll(2, o.err);
                return o.status;
            });
        auto tell = [](int fd, const ScriptedInteraction& ui) {
            std::string text;
            for (const auto& m : ui.messages) text += (m.question ? "? " : "") + m.text + "\n";
            platform::files::writeAll(fd, text);
        };
        if (next == Next::ClientOpening)
            return inProcess(unprivileged, [&](int fd) {
                installation();
                db::Database gDB;
                ScriptedInteraction ui;
                std::size_t lost = 0;
                const bool opened = core::F_OpenAccess(gDB, store, ui, &lost);
                tell(fd, ui);
                return !opened ? 2 : lost != 0 ? 1 : 0;
            });
        return inProcess(unprivileged, [&](int fd) {
            installation();
            db::Database d = db::Database::open(store);
            ScriptedInteraction ui;
            ui.answers = {kYes, kYes};  // sort into an open file all the same
            sorting::WorkbookControl excel;
            sorting::SortCommandOptions options;
            options.excel = &excel;
            SystemClock clock;
            const auto r =
                sorting::runSortingCommand(d, ui, sorting::SortPolicy::client(), clock, options);
            tell(fd, ui);
            return r.failed ? 1 : 0;
        });
    }
};

// A run is killed after its commit; meanwhile the operator opens, moves or
// empties its output, renames its sheet, or its folder is away or cannot be
// read, or is swapped for an empty one and back; or another installation
// runs a command in the same folder; or the operator adds an order (none
// when the copy is renamed over the file), a completion is killed at one of
// its steps and the operator adds another; then a program comes. Outputs
// named near the limit of a name go the same way. Every order ends up in
// its output once (the orders of the killed run only, title row first, in
// a file moved away or emptied); every program before that puts them in,
// or names the output, its copy and why, and fails. Another installation
// leaves the copy alone and says nothing of it. The client's sorting
// command puts them in even without new mail for the output; its count says
// when a format's orders wait, and its question says what going on into an
// open file does.
TEST_P(KilledRunOutput, EveryOrderGoesInOnceAndEveryProgramBeforeNamesItAndFails) {
    const Meanwhile meanwhile = GetParam().meanwhile;
    const Into into = GetParam().into;
    const std::string point = GetParam().point;
    const bool unprivileged = meanwhile == Meanwhile::FolderUnreadable;
    if (shortFolder) {
        ASSERT_FALSE(shortFolder->path.empty()) << "no folder made in /tmp";
    }
    if (unprivileged && ::geteuid() == 0 && !::getpwnam("nobody"))
        GTEST_SKIP() << "no unprivileged user to run as";
    const bool blocks = meanwhile == Meanwhile::Open || meanwhile == Meanwhile::SheetRenamed ||
                        meanwhile == Meanwhile::FolderAway ||
                        meanwhile == Meanwhile::FolderUnreadable ||
                        meanwhile == Meanwhile::FolderAwayAndBack;
    const bool afresh = meanwhile == Meanwhile::Moved || meanwhile == Meanwhile::Emptied;
    std::string names;
    for (const auto& f : formats()) names += (names.empty() ? "" : ",") + f.format;
    const std::string lockName = into == Into::Csv ? ".~lock.orders.csv#" : "~$orders.xlsx";
    const std::string moved = dir.file("moved/" + fs::path(file()).filename().string());

    for (const Next next :
         {Next::RunnerStart, Next::ClientOpening, Next::ClientSort, Next::ClientSortWithMail}) {
        static const char* const nextName[] = {"runner start", "client opening", "client sort",
                                               "client sort with new mail"};
        SCOPED_TRACE(nextName[static_cast<int>(next)]);
        const bool client = next == Next::ClientSort || next == Next::ClientSortWithMail;
        prepare();
        for (const auto& f : formats()) addOrders(f.earlier, 1, 2, f.subject);
        const Outcome sorted = runOut("", names);
        ASSERT_EQ(exitCode(sorted), 0) << sorted.err;
        for (const auto& f : formats()) addOrders(f.killed, 1, 3, f.subject);
        ASSERT_TRUE(killed(runOut("sort-after-commit", names)));
        const std::vector<std::string> copy = stagingCopies(folder());
        ASSERT_EQ(copy.size(), into == Into::Table ? 0u : 1u);
        const std::string real = fs::canonical(file()).string();

        std::function<void()> undo;
        std::string why;
        switch (meanwhile) {
            case Meanwhile::Nothing:
                break;
            case Meanwhile::Open: {
                const std::string lock = dir.write("out/" + lockName, "office");
                undo = [lock] { fs::remove(lock); };
                why = "は他のプログラムで開かれています。";
                break;
            }
            case Meanwhile::Moved:
                fs::create_directory(dir.file("moved"));
                fs::rename(file(), moved);
                break;
            case Meanwhile::SheetRenamed: {
                const std::string sheet = formats().front().sheet;
                renameSheet(sheet, "受注");
                undo = [this, sheet] { renameSheet("受注", sheet); };
                why = "シート \"" + sheet + "\" が";
                break;
            }
            case Meanwhile::FolderAway:
                fs::rename(folder(), dir.file("out.away"));
                undo = [this] { fs::rename(dir.file("out.away"), folder()); };
                why = "のフォルダーが見つかりません。";
                break;
            case Meanwhile::FolderUnreadable:
                ASSERT_EQ(::chmod(folder().c_str(), 0), 0);
                undo = [this] { ::chmod(folder().c_str(), 0755); };
                why = std::strerror(EACCES);
                break;
            case Meanwhile::Emptied:
                if (into == Into::Csv)
                    std::ofstream(file(), std::ios::binary | std::ios::trunc);
                else if (into == Into::Book)
                    emptyBook(file(), {"注文"});
                else
                    emptyBook(file(), {"Sheet1", "Sheet2"});
                break;
            case Meanwhile::FolderAwayAndBack:
                fs::rename(folder(), dir.file("out.away"));
                fs::create_directory(folder());
                undo = [this] {
                    fs::rename(folder(), dir.file("out.standin"));
                    fs::rename(dir.file("out.away"), folder());
                };
                why = "が見つからないため";
                break;
            case Meanwhile::OtherInstallation: {
                const Installation b = otherInstallation();
                const Outcome theirs = step(next, false, &b);
                EXPECT_EQ(exitCode(theirs), 0) << theirs.err;
                EXPECT_EQ(theirs.err.find(copy.front()), std::string::npos) << theirs.err;
                EXPECT_EQ(stagingCopies(folder()), copy);
                if (client) {
                    EXPECT_NE(theirs.err.find("b  1件\r\n"), std::string::npos) << theirs.err;
                }
                if (next != Next::ClientOpening) {
                    EXPECT_EQ(csvRows(folder() + "/b-orders.csv"), titled(orderRows("Z", 1, 1)));
                }
                break;
            }
            case Meanwhile::CompletionKilled: {
                if (!intoUnchanged(point)) operatorOrder(1);
                const Outcome cut = runOut(point, names);
                ASSERT_TRUE(killed(cut)) << cut.err;
                operatorOrder(2);
                break;
            }
        }
        if (next == Next::ClientSortWithMail)
            for (const auto& f : formats()) addOrders(f.fresh, 1, 1, f.subject);

        // A format's count line in the client's result message: "(出力待ち)"
        // after it while orders wait for its file.
        auto countLine = [](const std::string& format, const std::string& count, bool waits) {
            return format + "  " + count + "件" + (waits ? "(出力待ち)" : "") + "\r\n";
        };
        const Outcome first = step(next, unprivileged);
        if (blocks) {
            EXPECT_EQ(exitCode(first), 1) << first.err;
            EXPECT_NE(first.err.find(real), std::string::npos) << first.err;
            EXPECT_NE(first.err.find(copy.front()), std::string::npos) << first.err;
            EXPECT_NE(first.err.find(why), std::string::npos) << first.err;
            if (client) {
                for (const auto& f : formats())
                    EXPECT_FALSE(
                        std::regex_search(first.err, std::regex(f.format + "  [0-9,]+件\r\n")))
                        << "a count that does not say its orders wait\n"
                        << first.err;
            }
            if (next == Next::ClientSortWithMail && meanwhile == Meanwhile::Open) {
                EXPECT_NE(first.err.find("このまま仕訳すると、仕訳したメールのデータはファイルを"
                                         "閉じるまで作業ファイルに残り"),
                          std::string::npos)
                    << first.err;
                for (const auto& f : formats())
                    EXPECT_NE(first.err.find(countLine(f.format, "1", true)), std::string::npos)
                        << first.err;
            }
            undo();
            const Outcome second = step(next, unprivileged);
            EXPECT_EQ(exitCode(second), 0) << second.err;
        } else {
            EXPECT_EQ(exitCode(first), 0) << first.err;
            if (client) {
                for (const auto& f : formats())
                    EXPECT_NE(first.err.find(countLine(
                                  f.format, next == Next::ClientSortWithMail ? "1" : "0", false)),
                              std::string::npos)
                        << first.err;
            }
        }

        // The client's new mail went into the empty folder that stood in
        // (but for a book of two formats: the first starts a book without
        // the second's sheet, so that command fails and its mail waits).
        const bool freshElsewhere = meanwhile == Meanwhile::FolderAwayAndBack &&
                                    next == Next::ClientSortWithMail && into != Into::DefaultSheets;
        for (const auto& f : formats()) {
            SCOPED_TRACE(f.format);
            std::vector<std::string> expected;
            if (!afresh) expected = orderRows(f.earlier, 1, 2);
            if (meanwhile == Meanwhile::CompletionKilled) {
                if (!intoUnchanged(point)) expected.push_back("OP-1|森|1");
                if (beforeReplace(point)) expected.push_back("OP-2|森|2");
            }
            for (const auto& row : orderRows(f.killed, 1, 3)) expected.push_back(row);
            if (meanwhile == Meanwhile::CompletionKilled && !beforeReplace(point))
                expected.push_back("OP-2|森|2");
            if (next == Next::ClientSortWithMail && !freshElsewhere)
                expected.push_back(orderRows(f.fresh, 1, 1)[0]);
            if (freshElsewhere) {
                const std::string standIn =
                    dir.file("out.standin/" + fs::path(file()).filename().string());
                EXPECT_EQ(into == Into::Csv ? csvRows(standIn) : sheetRows(standIn, f.sheet),
                          titled(orderRows(f.fresh, 1, 1)));
            }
            if (into == Into::Table)
                EXPECT_EQ(
                    rows(file(), "SELECT ORDER_NO, NAME, PRICE FROM ORDERS ORDER BY ORDER_NO"),
                    expected);
            else if (into == Into::Csv)
                EXPECT_EQ(csvRows(file()), titled(expected));
            else
                EXPECT_EQ(sheetRows(file(), f.sheet), titled(expected));
            if (meanwhile == Meanwhile::Moved) {
                EXPECT_EQ(into == Into::Csv ? csvRows(moved) : sheetRows(moved, f.sheet),
                          titled(orderRows(f.earlier, 1, 2)));
            }
        }
        EXPECT_EQ(rows(dbPath, "SELECT COUNT(*) FROM MAILDATA WHERE JRNL_FLG = 0"),
                  std::vector<std::string>{"0"});
        EXPECT_EQ(pendingRecords(), 0u);
        EXPECT_TRUE(stagingCopies(folder()).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(EveryOutputAndEvent, KilledRunOutput, ::testing::ValuesIn(waitCases()),
                         [](const auto& info) { return caseName(info.param); });

}  // namespace
}  // namespace orvx::test
