// The receive session over the real POP3 client against a scripted server on
// 127.0.0.1: what real servers cannot be made to do on purpose.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/mail/pop3_client.h"
#include "reception/header_decoding.h"
#include "reception/receive_adapters.h"
#include "support/doubles.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

namespace orvx::reception {
namespace {

// Records every row the session adds and answers that no mail is stored yet, so each retrieved
// mail is kept and the tests can count and read what reached the store.
class Rows : public MailStore {
  public:
    std::vector<core::MailDataRow> rows;
    bool exists(const std::string&, const std::string&, const std::string&) override {
        return false;
    }
    void add(const core::MailDataRow& row, const MailIdentity&) override { rows.push_back(row); }
};

// Splits the retrieved bytes at the first blank line: the header keeps its last CR LF (end + 2)
// and the body starts after the four separator bytes. For example, "A: b\r\n\r\nx" gives end 4,
// header "A: b\r\n" and body "x". Without a blank line, everything is header and the body stays
// empty. The attachment sink is ignored.
ParsedMail headerOnly(std::string_view bytes, platform::mail::AttachmentSink*) {
    ParsedMail out;
    const auto end = bytes.find("\r\n\r\n");
    out.rawHeader =
        std::string(bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 2));
    if (end != std::string_view::npos) out.body.messageText = std::string(bytes.substr(end + 4));
    std::string h = out.rawHeader;
    out.date = F_GetHeaderField(h, "Date: ");
    out.messageId = F_GetHeaderField(h, "Message-ID: ");
    out.from = F_GetHeaderField(h, "From: ");
    out.subject = F_GetHeaderField(h, "Subject: ");
    return out;
}

// Holds the four fields headerOnly reads and ends in a single CR LF, so each script adds the blank
// line that separates it from the body.
const std::string kHeader =
    "Date: Tue, 3 Feb 2026 09:05:07 +0900\r\nFrom: a@example.jp\r\nSubject: s\r\n"
    "Message-ID: <a@x>\r\n";

// Bundles one session's scripted server, interaction, fixed clock, store, settings and account;
// tests change settings or account before run().
struct Wire {
    test::TempDir dir;
    test::ScriptedServer server;
    ScriptedInteraction ui;
    FakeClock clock{fromLocal(2026, 2, 10, 12, 0, 0)};
    Rows store;
    ReceiveSettings settings;
    Pop3Account account;

    Wire() {
        settings.programFolder = dir.str();
        // A 300 ms reply time-out keeps the silent-server case short.
        settings.timeoutMs = 300;
        account.accountId = "shop";
        account.server = "127.0.0.1";
        account.login = "user";
        account.password = "pw";
    }
    SessionOutcome run() {
        server.start();
        // The port is known only after start(), so the port file is written then; its line ties
        // the account id "shop" to that port.
        dir.write("pop3_port.txt", "shop##" + std::to_string(server.port()) + "\r\n");
        platform::mail::Pop3Client client(&ui);
        Pop3ClientConnection conn(client, ui, ReceivePolicy::client(), account.accountId);
        Pop3Session session(conn, store, headerOnly, standardDecoders(), ui, clock,
                            ReceivePolicy::client(), settings);
        return session.S_POP3(account);
    }
    // Greeting, a refused STLS so the session goes on without TLS, USER and PASS, then the
    // caller's STAT reply, such as "+OK 1 100".
    void loginScript(const char* stat) {
        server.send("+OK ready\r\n").expect("STLS").send("-ERR no TLS\r\n");
        server.expect("USER user").send("+OK\r\n").expect("PASS pw");
        server.send("+OK\r\n").expect("STAT").send(std::string(stat) + "\r\n");
    }
    // The unique ids (asked also without a seen-mail list), then the
    // capabilities, asked before the first mail.
    void listScript(const std::string& uidl) {
        // Each uidl line is "number id\r\n"; the list ends with a line holding a single dot.
        server.expect("UIDL").send("+OK\r\n" + uidl + ".\r\n");
        server.expect("CAPA").send("-ERR\r\n");
    }
};

TEST(Pop3Wire, SilentServerAtLoginIsTriedOnceMore) {
    Wire w;
    // The first connection never greets, so the client gives up after its time-out and the server
    // then serves the next connection, which gets the full script.
    w.server.waitForClose(5000).nextConnection();  // no greeting: a time-out
    w.loginScript("+OK 1 100");
    w.listScript("1 first\r\n");
    // "..dot" is dot-stuffed: the stored body must read ".dot", and the closing "." line must not
    // be part of it.
    w.server.expect("RETR 1").send("+OK\r\n" + kHeader + "\r\nbody\r\n..dot\r\n.\r\n");
    w.server.expect("QUIT").send("+OK bye\r\n").waitForClose();
    const SessionOutcome out = w.run();
    EXPECT_TRUE(w.server.finish());
    EXPECT_EQ(w.server.error(), "");
    EXPECT_EQ(out.end, SessionEnd::Finished);
    ASSERT_EQ(w.store.rows.size(), 1u);
    EXPECT_EQ(w.store.rows[0].BODY, "body\r\n.dot\r\n");
}

TEST(Pop3Wire, ConnectionLostInTheMiddleKeepsTheSeenListOfHandledMail) {
    Wire w;
    w.settings.uidlPath = w.dir.str() + "/";
    w.account.checkUidl = true;
    w.loginScript("+OK 2 200");
    w.listScript("1 first\r\n2 second\r\n");
    w.server.expect("RETR 1").send("+OK\r\n" + kHeader + "\r\nbody\r\n.\r\n");
    // The server closes in the middle of the second mail's header, so only the first mail is
    // handled.
    w.server.expect("RETR 2").send("+OK\r\nDate: Tue,").close();
    const SessionOutcome out = w.run();
    EXPECT_TRUE(w.server.finish());
    EXPECT_EQ(out.end, SessionEnd::Failed);
    EXPECT_EQ(out.stored, 1);
    // The seen list is named after login and server, and it holds only the id of the mail that was
    // stored.
    EXPECT_EQ(test::readFile(w.dir.file("user@127.0.0.1.uidl")), "first\r\n");
    ASSERT_EQ(w.ui.messages.size(), 1u);
    // The message starts with the error number and two spaces; a seven-character prefix matches
    // only if the number has five digits.
    EXPECT_EQ(w.ui.messages[0].text.substr(0, 7), std::to_string(out.errorNumber) + "  ");
    EXPECT_EQ(w.ui.messages[0].title, "メール受信");
}

TEST(Pop3Wire, EscDuringATransferAbortsItAndEndsQuietly) {
    Wire w;
    w.settings.uidlPath = w.dir.str() + "/";
    w.loginScript("+OK 1 100");
    w.listScript("1 first\r\n");
    // The transfer stays open for three seconds, so the abort has to come from the cancel request.
    w.server.expect("RETR 1").send("+OK\r\nDate: Tue, 3 Feb").pause(3000);
    // Esc is pressed once the mails are being received, while one streams in.
    struct EscWhileReceiving : ScriptedInteraction {
        void status(const std::string& text) override {
            ScriptedInteraction::status(text);
            if (text.find(" から受信中") != std::string::npos) cancel = true;
        }
    } ui;
    w.server.start();
    w.dir.write("pop3_port.txt", "shop##" + std::to_string(w.server.port()) + "\r\n");
    platform::mail::Pop3Client client(&ui);
    Pop3ClientConnection conn(client, ui, ReceivePolicy::client(), w.account.accountId);
    Pop3Session session(conn, w.store, headerOnly, standardDecoders(), ui, w.clock,
                        ReceivePolicy::client(), w.settings);
    const SessionOutcome out = session.S_POP3(w.account);
    EXPECT_EQ(out.end, SessionEnd::Aborted);
    // An abort shows no message, stores nothing and writes no seen-list file.
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(w.store.rows.empty());
    EXPECT_FALSE(std::filesystem::exists(w.dir.file("user@127.0.0.1.uidl")));
}

// Login fails at PASS, so no STAT or list is ever requested.
TEST(Pop3Wire, RefusedLoginIsReportedWithTheServersReply) {
    Wire w;
    w.server.send("+OK ready\r\n").expect("STLS").send("-ERR no TLS\r\n");
    w.server.expect("USER").send("+OK\r\n").expect("PASS");
    w.server.send("-ERR [AUTH] Authentication failed.\r\n").waitForClose();
    const SessionOutcome out = w.run();
    EXPECT_EQ(out.end, SessionEnd::LoginFailed);
    ASSERT_EQ(w.ui.messages.size(), 1u);
    // The server's own reply text must reach the message shown.
    EXPECT_NE(w.ui.messages[0].text.find("Authentication failed"), std::string::npos);
}

}  // namespace
}  // namespace orvx::reception
