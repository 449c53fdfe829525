// Sending 1,000 prepared mails of a send folder to a local SMTP server: our
// SMTP session next to a minimal client that pushes the same mail files over
// a plain socket with the same dialogue (EHLO once, then RSET, MAIL, RCPT,
// DATA and the dot-stuffed text per mail, as our session speaks). The server
// is a small sink that accepts everything, so the figures compare the two
// clients' own costs. Each step is a process of its own, so
// bench/run_sending_bench.sh can pin them and time the two clients as whole
// processes, alternated:
//   bench_smtp_send sink PORTFILE     serves until killed; writes its port
//   bench_smtp_send build FOLDER PORT builds the send folder FOLDER/sendbox
//                                     (and FOLDER/smtp_port.txt for PORT)
//   bench_smtp_send session FOLDER    our SMTP session sends the folder
//   bench_smtp_send minimal FOLDER PORT  the minimal client sends it
//   bench_smtp_send marked FOLDER     builds FOLDER/marks-table and
//                                     FOLDER/marks-sheet: the same mails from a
//                                     table and a workbook source with sent
//                                     marks (after build, for its port file)
//   bench_smtp_send unmark FOLDER     empties the table's sent column
//   bench_smtp_send marked-session FOLDER table|sheet
//                                     our session sends one of them, with the
//                                     sent mark of every mail
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/db/database.h"
#include "platform/jcode/jcode.h"
#include "platform/mail/smtp_client.h"
#include "platform/workbook/workbook.h"
#include "sending/merge_build.h"
#include "sending/smtp_session.h"
#include "support/doubles.h"

namespace {

namespace fs = std::filesystem;
using namespace orvx::sending;

constexpr int kMails = 1000;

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
    }
    int port() const { return port_; }

    // Accepts connections until the process is ended, a thread each.
    [[noreturn]] void serve() {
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
            // Commands in any letter case, as servers accept them.
            std::string verb = line.substr(0, 4);
            for (char& ch : verb) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            if (verb == "EHLO") {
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

// The folder is built here and sent by other processes: its mails are not
// those of a run that was killed, which a session would remove.
void handOver(const std::string& box) {
    std::filesystem::remove(box + "/" + std::string(kSrBuild));
}

// Builds the send folder FOLDER/sendbox with kMails prepared mails, and the
// port file that points our session at the sink.
// Builds the template's mails into the send folder `sendBox` (from the open
// table when one is given) and hands the folder over to a later process;
// true when every mail was built.
bool buildInto(TemplateRecord& t, const std::string& sendBox,
               orvx::platform::db::Database* data = nullptr,
               orvx::platform::db::Recordset* rows = nullptr) {
    BuildSettings settings;
    settings.sendBox = sendBox;
    orvx::ScriptedInteraction ui;
    orvx::FakeClock clock(orvx::fromLocal(2024, 3, 5, 9, 0, 0));
    const SendPolicy policy = SendPolicy::runner(false);
    MessageIdMaker ids;
    SendFolder box(settings.sendBox);
    BuildContext ctx{ui, clock, policy, settings, ids, nullptr};
    if (S_MakeSendMail(t, box, data, rows, ctx).built != kMails) return false;
    handOver(sendBox);
    return true;
}

int build(const std::string& folder, int port) {
    const std::string csv = folder + "/list.csv";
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
        t.BODY += "<@2@>様 ご注文の商品を発送いたしました。お届けまで今しばらくお待ち下さい。\r\n";
    if (!buildInto(t, folder + "/sendbox")) return 1;
    std::ofstream(folder + "/smtp_port.txt") << "bench##" << port << "\r\n";
    return 0;
}

// Our SMTP session sends the prepared mails of `sendBox` for the template,
// with their sent marks when `marks` (the whole send of a template), else the
// mails alone.
SendOutcome sendWithOurSession(const std::string& folder, const std::string& sendBox,
                               const TemplateRecord& t, bool marks) {
    SessionSettings settings;
    settings.sendBox = sendBox;
    settings.programFolder = folder;
    orvx::ScriptedInteraction ui;
    orvx::SystemClock clock;
    const SendPolicy policy = SendPolicy::runner(false);
    orvx::platform::mail::SmtpClient client;
    SmtpClientLink link(client);
    SmtpSession s(link, pop3ClientLinks(ui), ui, clock, policy, settings);
    return marks ? s.sendTemplate(t, {}) : s.S_SMTP(t, {});
}

// Our SMTP session sends every prepared mail of the folder.
int session(const std::string& folder) {
    TemplateRecord t;
    t.TEMPLATE_ID = "bench";
    t.ACCOUNT_ID = "bench";
    t.SMTP_SERVER = "127.0.0.1";
    t.SENDMAIL_ID = "shop@example.jp";
    return sendWithOurSession(folder, folder + "/sendbox", t, false).sent == kMails ? 0 : 1;
}

// The smallest client that sends the same files with the same dialogue: one
// login, then per mail the reset, the envelope, the dot-stuffed text and the
// end of data.
int minimal(const std::string& folder, int port) {
    const std::string box = folder + "/sendbox";
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 1;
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
            if (n <= 0) std::exit(1);
            in.append(chunk, static_cast<std::size_t>(n));
        }
    };
    auto say = [&](const std::string& s) {
        if (::write(fd, s.data(), s.size()) != static_cast<ssize_t>(s.size())) std::exit(1);
        reply();
    };
    reply();
    say("EHLO bench\r\n");
    for (int i = 1; i <= kMails; ++i) {
        std::ifstream f(box + "/sr_" + std::to_string(i) + ".ovb", std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(f), {}};
        say("RSET\r\n");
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
    return 0;
}

// The template of a source with marks: a table "ORDERS" (ID key, MAIL, NAME,
// SENT) or a sheet "宛先" (mail, name, sent), kMails customers each.
TemplateRecord markedTemplate(const std::string& folder, bool sheet) {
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
        t.SEND_DATA = folder + "/marks.xlsx";
        t.SEND_TABLE = "宛先";
        t.TO_ITEM = "1";
        t.SENT_FLD = "3";
    } else {
        t.DB_OR_CSV = kSourceTable;
        t.SEND_DATA = folder + "/marks.db";
        t.SEND_TABLE = "ORDERS";
        t.TO_ITEM = "MAIL";
        t.SENT_FLD = "SENT";
    }
    return t;
}

std::string markedBox(const std::string& folder, bool sheet) {
    return folder + (sheet ? "/marks-sheet" : "/marks-table");
}

// The two marked sources and their send folders.
int marked(const std::string& folder) {
    namespace db = orvx::platform::db;
    for (const bool sheet : {false, true}) {
        TemplateRecord t = markedTemplate(folder, sheet);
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
                "CREATE TABLE ORDERS (ID LONG NOT NULL, MAIL TEXT(100), NAME TEXT(50), "
                "SENT TEXT(10), PRIMARY KEY (ID))");
            d.execute("BEGIN");
            for (int i = 1; i <= kMails; ++i)
                d.execute("INSERT INTO ORDERS (ID, MAIL, NAME) VALUES (?1, ?2, ?3)",
                          {db::Value(i), db::Value("customer" + std::to_string(i) + "@example.jp"),
                           db::Value("山田 太郎" + std::to_string(i))});
            d.execute("COMMIT");
        }
        bool built = false;
        if (sheet) {
            built = buildInto(t, markedBox(folder, sheet));
        } else {
            db::Database d = db::Database::open(t.SEND_DATA);
            db::Recordset rs = d.openRecordset("SELECT * FROM ORDERS ORDER BY ID");
            built = buildInto(t, markedBox(folder, sheet), &d, &rs);
        }
        if (!built) return 1;
    }
    return 0;
}

int unmark(const std::string& folder) {
    orvx::platform::db::Database::open(markedTemplate(folder, false).SEND_DATA)
        .execute("UPDATE ORDERS SET SENT = NULL");
    return 0;
}

// Our session sends a marked folder: every mail gets its sent mark.
int markedSession(const std::string& folder, bool sheet) {
    const SendOutcome out =
        sendWithOurSession(folder, markedBox(folder, sheet), markedTemplate(folder, sheet), true);
    return out.sent == kMails && out.markFailures == 0 ? 0 : 1;
}

int usage() {
    std::fputs("usage: bench_smtp_send sink PORTFILE | build FOLDER PORT | session FOLDER | "
               "minimal FOLDER PORT | marked FOLDER | unmark FOLDER | "
               "marked-session FOLDER table|sheet\n(bench/run_sending_bench.sh runs it)\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "sink" && argc == 3) {
        Sink sink;
        std::ofstream(argv[2]) << sink.port() << "\n";
        sink.serve();
    }
    if (mode == "build" && argc == 4) return build(argv[2], std::atoi(argv[3]));
    if (mode == "session" && argc == 3) return session(argv[2]);
    if (mode == "minimal" && argc == 4) return minimal(argv[2], std::atoi(argv[3]));
    if (mode == "marked" && argc == 3) return marked(argv[2]);
    if (mode == "unmark" && argc == 3) return unmark(argv[2]);
    if (mode == "marked-session" && argc == 4)
        return markedSession(argv[2], std::string(argv[3]) == "sheet");
    return usage();
}
