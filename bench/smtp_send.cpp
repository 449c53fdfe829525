// Sending 1,000 prepared mails of a send folder to a local SMTP server: our
// SMTP session (BM_Session) next to a minimal client that pushes the same
// mail files over a plain socket (BM_MinimalClient: EHLO once, then MAIL,
// RCPT, DATA and the dot-stuffed text per mail). The server is a small sink
// in this process that accepts everything, so the figures compare the two
// clients' own costs. bench/smtp_send.sh alternates the two and prints the
// ratio. BM_SessionMarks sends the same mails built from a table (0) or a
// workbook (1) source, with the sent mark of every mail: what a mark costs
// per mail, and the workbook's against the table's.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "bench_scratch.h"
#include "platform/jcode/jcode.h"
#include "platform/db/database.h"
#include "platform/mail/smtp_client.h"
#include "platform/workbook/workbook.h"
#include "sending/merge_build.h"
#include "sending/smtp_session.h"
#include "support/doubles.h"

namespace {

namespace fs = std::filesystem;
using namespace orvx::sending;

constexpr int kMails = 1000;

using orvx::bench::scratchDir;

// A line-based SMTP sink on 127.0.0.1 that accepts every command and mail.
class Sink {
  public:
    Sink() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0)
            std::abort();
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        std::thread([this] { serve(); }).detach();
    }
    int port() const { return port_; }

  private:
    void serve() {
        for (;;) {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            const int on = 1;
            ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            std::thread([c] { session(c); }).detach();
        }
    }
    static void put(int c, std::string_view s) {
        while (!s.empty()) {
            const ssize_t n = ::write(c, s.data(), s.size());
            if (n <= 0) return;
            s.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    static void session(int c) {
        put(c, "220 sink\r\n");
        std::string buf;
        bool data = false;
        char chunk[65536];
        for (;;) {
            std::size_t eol;
            while ((eol = buf.find("\r\n")) == std::string::npos) {
                const ssize_t n = ::read(c, chunk, sizeof chunk);
                if (n <= 0) {
                    ::close(c);
                    return;
                }
                buf.append(chunk, static_cast<std::size_t>(n));
            }
            const std::string line = buf.substr(0, eol);
            buf.erase(0, eol + 2);
            if (data) {
                if (line == ".") {
                    data = false;
                    put(c, "250 queued\r\n");
                }
                continue;
            }
            const std::string verb = line.substr(0, 4);
            if (verb == "EHLO" || verb == "ehlo") {
                put(c, "250-sink\r\n250 8BITMIME\r\n");
            } else if (verb == "DATA") {
                data = true;
                put(c, "354 go\r\n");
            } else if (verb == "QUIT") {
                put(c, "221 bye\r\n");
                ::close(c);
                return;
            } else {
                put(c, "250 ok\r\n");
            }
        }
    }
    int fd_ = -1;
    int port_ = 0;
};

Sink& sink() {
    static Sink s;
    return s;
}

// Builds the kMails prepared mails of `t` into `box` as the runner does.
void buildMails(TemplateRecord& t, const std::string& box, orvx::platform::db::Database* source,
                orvx::platform::db::Recordset* records) {
    BuildSettings settings;
    settings.sendBox = box;
    orvx::ScriptedInteraction ui;
    orvx::FakeClock clock(orvx::fromLocal(2024, 3, 5, 9, 0, 0));
    const SendPolicy policy = SendPolicy::runner(false);
    MessageIdMaker ids;
    SendFolder folder(settings.sendBox);
    BuildContext ctx{ui, clock, policy, settings, ids, nullptr};
    if (S_MakeSendMail(t, folder, source, records, ctx).built != kMails) std::abort();
}

// The send folder with kMails prepared mails, built once by the merge build.
const std::string& sendBox() {
    static const std::string box = [] {
        const std::string csv = scratchDir() + "/list.csv";
        {
            std::ofstream out(csv, std::ios::binary);
            out << "mail,name\r\n";
            for (int i = 0; i < kMails; ++i)
                out << "customer" << i << "@example.jp,"
                    << orvx::jcode::utf8ToCp932("山田 太郎" + std::to_string(i)) << "\r\n";
        }
        TemplateRecord t;
        t.TEMPLATE_ID = "bench";
        t.ACCOUNT_ID = "bench";
        t.DB_OR_CSV = kSourceCsv;
        t.SEND_DATA = csv;
        t.CSV_TOUT = 1;
        t.TO_ITEM = "1";
        t.SENDMAIL_ID = "shop@example.jp";
        t.SIMEI = "ショップ";
        t.CC_ADDRESS = "copy@example.jp";
        t.SUBJECT = "ご注文ありがとうございます <@2@>様";
        t.BODY.clear();
        for (int l = 0; l < 40; ++l)
            t.BODY +=
                "<@2@>様 ご注文の商品を発送いたしました。お届けまで今しばらくお待ち下さい。\r\n";
        const std::string folder = scratchDir() + "/sendbox";
        buildMails(t, folder, nullptr, nullptr);
        std::ofstream(scratchDir() + "/smtp_port.txt") << "bench##" << sink().port() << "\r\n";
        return folder;
    }();
    return box;
}

void BM_Session(benchmark::State& state) {
    SessionSettings settings;
    settings.sendBox = sendBox();
    settings.programFolder = scratchDir();
    TemplateRecord t;
    t.TEMPLATE_ID = "bench";
    t.ACCOUNT_ID = "bench";
    t.SMTP_SERVER = "127.0.0.1";
    t.SENDMAIL_ID = "shop@example.jp";
    orvx::ScriptedInteraction ui;
    orvx::SystemClock clock;
    const SendPolicy policy = SendPolicy::runner(false);
    for (auto _ : state) {
        orvx::platform::mail::SmtpClient client;
        SmtpClientLink link(client);
        SmtpSession session(link, pop3ClientLinks(ui), ui, clock, policy, settings);
        if (session.S_SMTP(t, {}).sent != kMails) state.SkipWithError("not every mail was sent");
    }
    state.SetItemsProcessed(state.iterations() * kMails);
}
BENCHMARK(BM_Session)->Unit(benchmark::kMillisecond)->UseRealTime();

// The template of a source with marks: a table "ORDERS" (ID key, MAIL, NAME,
// SENT) or a sheet "宛先" (mail, name, sent), kMails customers each.
TemplateRecord markedTemplate(bool sheet) {
    TemplateRecord t;
    t.TEMPLATE_ID = sheet ? "sheet" : "table";
    t.ACCOUNT_ID = "bench";
    t.SMTP_SERVER = "127.0.0.1";
    t.SENDMAIL_ID = "shop@example.jp";
    t.SIMEI = "ショップ";
    t.CSV_TOUT = 1;
    t.EXCEL_AUTO = 1;
    t.SUBJECT = "ご注文ありがとうございます";
    t.BODY = "ご注文の商品を発送いたしました。\r\n";
    t.SENT_TYPE = 1;
    t.SENT_VALUE = "済";
    if (sheet) {
        t.DB_OR_CSV = kSourceSheet;
        t.SEND_DATA = scratchDir() + "/marks.xlsx";
        t.SEND_TABLE = "宛先";
        t.TO_ITEM = "1";
        t.SENT_FLD = "3";
    } else {
        t.DB_OR_CSV = kSourceTable;
        t.SEND_DATA = scratchDir() + "/marks.db";
        t.SEND_TABLE = "ORDERS";
        t.TO_ITEM = "MAIL";
        t.SENT_FLD = "SENT";
    }
    return t;
}

// The send folder of markedTemplate(sheet), built once.
const std::string& markedBox(bool sheet) {
    static std::string boxes[2];
    std::string& box = boxes[sheet ? 1 : 0];
    if (!box.empty()) return box;
    namespace db = orvx::platform::db;
    TemplateRecord t = markedTemplate(sheet);
    if (sheet) {
        orvx::platform::workbook::Workbook book;
        book.create(t.SEND_DATA);
        book.setCurrentSheetName(t.SEND_TABLE);
        book.setCellText(0, 0, "mail");
        book.setCellText(1, 0, "name");
        book.setCellText(2, 0, "sent");
        for (int i = 1; i <= kMails; ++i) {
            book.setCellText(0, i, "customer" + std::to_string(i) + "@example.jp");
            book.setCellText(1, i, "山田 太郎" + std::to_string(i));
        }
        book.close(true);
    } else {
        db::Database d = db::Database::create(t.SEND_DATA);
        d.execute(
            "CREATE TABLE ORDERS (ID LONG NOT NULL, MAIL TEXT(100), NAME TEXT(50), SENT TEXT(10), "
            "PRIMARY KEY (ID))");
        d.execute("BEGIN");
        for (int i = 1; i <= kMails; ++i)
            d.execute("INSERT INTO ORDERS (ID, MAIL, NAME) VALUES (?1, ?2, ?3)",
                      {db::Value(i), db::Value("customer" + std::to_string(i) + "@example.jp"),
                       db::Value("山田 太郎" + std::to_string(i))});
        d.execute("COMMIT");
    }
    const std::string folder = scratchDir() + (sheet ? "/sendbox-sheet" : "/sendbox-table");
    if (sheet) {
        buildMails(t, folder, nullptr, nullptr);
    } else {
        db::Database d = db::Database::open(t.SEND_DATA);
        db::Recordset rs = d.openRecordset("SELECT * FROM ORDERS ORDER BY ID");
        buildMails(t, folder, &d, &rs);
    }
    sendBox();  // the port file
    box = folder;
    return box;
}

void BM_SessionMarks(benchmark::State& state) {
    const bool sheet = state.range(0) == 1;
    SessionSettings settings;
    settings.sendBox = markedBox(sheet);
    settings.programFolder = scratchDir();
    const TemplateRecord t = markedTemplate(sheet);
    orvx::ScriptedInteraction ui;
    orvx::SystemClock clock;
    const SendPolicy policy = SendPolicy::runner(false);
    for (auto _ : state) {
        if (!sheet) {
            // Every round marks rows that are not marked yet.
            state.PauseTiming();
            orvx::platform::db::Database::open(t.SEND_DATA).execute("UPDATE ORDERS SET SENT = NULL");
            state.ResumeTiming();
        }
        orvx::platform::mail::SmtpClient client;
        SmtpClientLink link(client);
        SmtpSession session(link, pop3ClientLinks(ui), ui, clock, policy, settings);
        const SendOutcome out = session.sendTemplate(t, {});
        if (out.sent != kMails || out.markFailures != 0)
            state.SkipWithError("not every mail was sent and marked");
    }
    state.SetItemsProcessed(state.iterations() * kMails);
}
BENCHMARK(BM_SessionMarks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The smallest client that sends the same files: one login, then the
// envelope, the dot-stuffed text and the end of data per mail.
void BM_MinimalClient(benchmark::State& state) {
    const std::string box = sendBox();
    for (auto _ : state) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(sink().port()));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::string in;
        auto reply = [&] {
            char chunk[4096];
            for (;;) {
                const std::size_t eol = in.find("\r\n");
                if (eol != std::string::npos) {
                    const bool more = eol > 3 && in[3] == '-';
                    in.erase(0, eol + 2);
                    if (!more) return;
                    continue;
                }
                const ssize_t n = ::read(fd, chunk, sizeof chunk);
                if (n <= 0) std::abort();
                in.append(chunk, static_cast<std::size_t>(n));
            }
        };
        auto say = [&](const std::string& s) {
            if (::write(fd, s.data(), s.size()) != static_cast<ssize_t>(s.size())) std::abort();
            reply();
        };
        reply();
        say("EHLO bench\r\n");
        for (int i = 1; i <= kMails; ++i) {
            std::ifstream f(box + "/sr_" + std::to_string(i) + ".ovb", std::ios::binary);
            const std::string text{std::istreambuf_iterator<char>(f), {}};
            say("MAIL FROM:<shop@example.jp>\r\n");
            say("RCPT TO:<customer" + std::to_string(i - 1) + "@example.jp>\r\n");
            say("RCPT TO:<copy@example.jp>\r\n");
            say("DATA\r\n");
            std::string data;
            data.reserve(text.size() + 16);
            bool lineStart = true;
            for (char c : text) {
                if (lineStart && c == '.') data += '.';
                data += c;
                lineStart = c == '\n';
            }
            say(data + ".\r\n");
        }
        say("QUIT\r\n");
        ::close(fd);
    }
    state.SetItemsProcessed(state.iterations() * kMails);
}
BENCHMARK(BM_MinimalClient)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
