// SMTP client against the scripted server: greeting and EHLO/HELO, the
// extension list, whole replies, message data, refusals at each step.
#include "platform/mail/smtp_client.h"

#include <gtest/gtest.h>

#include "support/error_of.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

namespace mail = orvx::platform::mail;
using orvx::test::errorOf;
using orvx::test::ScriptedServer;

namespace {

// Greets, then answers EHLO with five lines: the first is the server's hello and the other four
// are extensions, with AUTH listed twice, once as AUTH=LOGIN and once as AUTH PLAIN LOGIN.
ScriptedServer& ehloScript(ScriptedServer& s) {
    return s.send("220 mail.test ESMTP\r\n")
        .expect("EHLO shop-pc")
        .send(
            "250-mail.test hello\r\n250-SIZE 1000000\r\n250-AUTH=LOGIN\r\n"
            "250-AUTH PLAIN LOGIN\r\n250 8BITMIME\r\n");
}

}  // namespace

// The client sends seven lines in this order: EHLO, AUTH, MAIL, RCPT, DATA, the message block and
// QUIT, which is why received() later holds seven entries with the block at index 5.
TEST(SmtpClient, EhloCapabilitiesRepliesAndData) {
    orvx::test::TempDir dir;
    ScriptedServer s;
    ehloScript(s)
        .expect("AUTH PLAIN AHNob3AAc2VjcmV0")
        .send("235 ok\r\n")
        .expect("MAIL FROM: <shop@example.jp>")
        .send("250 ok\r\n")
        .expect("RCPT TO: <buyer@example.jp>")
        .send("250-first line\r\n250 second line\r\n")
        .expect("DATA")
        .send("354 go ahead\r\n")
        .expectData()
        .send("250 queued\r\n")
        .expect("QUIT")
        .send("221 bye\r\n");
    s.start();

    mail::SmtpClient smtp;
    smtp.setTimeout(5000);
    smtp.setHelloName("shop-pc");
    smtp.trace(dir.file("smtp.log"), true, true, "Send: ", "Recv: ");
    // SMTP login takes no credentials: it reads the greeting and sends EHLO, and authentication is
    // an ordinary command() afterwards.
    smtp.login("127.0.0.1", s.port());
    EXPECT_EQ(smtp.state(), mail::kStateConnected);
    auto& caps = smtp.capabilities();
    // Four, not five: the hello line of the EHLO reply is not counted as an extension.
    EXPECT_EQ(caps.count(), 4);
    // The lookup ignores case and finds a keyword followed by '=' as well as one followed by a
    // space; of the two AUTH lines the first one listed is returned.
    EXPECT_EQ(caps.entry("auth"), "AUTH=LOGIN");
    EXPECT_EQ(caps.entry("SIZE"), "SIZE 1000000");
    // An extension the server did not list gives an empty string, not an error.
    EXPECT_EQ(caps.entry("STARTTLS"), "");

    EXPECT_EQ(smtp.command("AUTH PLAIN AHNob3AAc2VjcmV0"), "235 ok");
    EXPECT_EQ(smtp.command("MAIL FROM: <shop@example.jp>"), "250 ok");
    // A multi-line reply comes back as one string, its lines kept whole with their codes and
    // joined by a single space.
    EXPECT_EQ(smtp.command("RCPT TO: <buyer@example.jp>"), "250-first line 250 second line");
    EXPECT_EQ(smtp.command("DATA"), "354 go ahead");
    // Sent after the 354, this text goes out as the message block: the lone line "." and the line
    // ".x" get a second dot, the bare LF and bare CR become CRLF, and the final "." is taken as
    // the end mark (see got[5]).
    EXPECT_EQ(smtp.command("Subject: t\r\n\r\n.\r\n.x\nbare\rend\r\n."), "250 queued");
    smtp.logout();
    EXPECT_EQ(smtp.state(), mail::kStateClosed);
    // The extension list is refilled on every login; clear() empties it.
    caps.clear();
    EXPECT_EQ(caps.count(), 0);

    ASSERT_TRUE(s.finish());
    EXPECT_EQ(s.error(), "");
    const auto got = s.received();
    ASSERT_EQ(got.size(), 7u);
    // The server sees the doubled dots undone only by itself: it reads the
    // raw lines, so the stuffing is visible here.
    EXPECT_EQ(got[5], "Subject: t\r\n\r\n..\r\n..x\r\nbare\r\nend\r\n");
    const std::string trace = orvx::test::readFile(dir.file("smtp.log"));
    EXPECT_NE(trace.find("Send: AUTH PLAIN ****\r\n"), std::string::npos);
    EXPECT_EQ(trace.find("AHNob3AAc2VjcmV0"), std::string::npos);
    EXPECT_NE(trace.find("Recv: 250 queued\r\n"), std::string::npos);
}

// A 502 to EHLO makes the client fall back to HELO, which carries no extensions, so the list stays
// empty.
TEST(SmtpClient, HeloAfterRefusedEhlo) {
    ScriptedServer s;
    s.send("220 old server\r\n")
        .expect("EHLO")
        .send("502 not implemented\r\n")
        .expect("HELO")
        .send("250 hello\r\n")
        .expect("QUIT")
        .send("221 bye\r\n");
    s.start();
    mail::SmtpClient smtp;
    smtp.setTimeout(5000);
    smtp.login("127.0.0.1", s.port());
    EXPECT_EQ(smtp.capabilities().count(), 0);
    smtp.logout();
    ASSERT_TRUE(s.finish());
    EXPECT_EQ(s.error(), "");
}

TEST(SmtpClient, RefusalsAtEachStep) {
    // At the greeting and at EHLO the login fails with the server's reply.
    struct LoginCase {
        const char* greeting;
        const char* ehloReply;
        const char* description;
    };
    const LoginCase loginCases[] = {
        {"421 too busy\r\n", nullptr, "421 too busy"},
        {"220 ok\r\n", "421 closing\r\n", "421 closing"},
    };
    for (const auto& c : loginCases) {
        ScriptedServer s;
        s.send(c.greeting);
        if (c.ehloReply) s.expect("EHLO").send(c.ehloReply);
        s.waitForClose();
        s.start();
        mail::SmtpClient smtp;
        smtp.setTimeout(5000);
        try {
            smtp.login("127.0.0.1", s.port());
            // ADD_FAILURE rather than FAIL, so a login that wrongly succeeds still lets the loop
            // go on to the other case.
            ADD_FAILURE() << c.description;
        } catch (const orvx::Error& e) {
            EXPECT_EQ(e.number(), mail::kErrLoginRefused);
            EXPECT_EQ(e.description(), c.description);
        }
        EXPECT_EQ(smtp.state(), mail::kStateClosed);
    }
    // Later refusals are replies for the caller to judge, never errors.
    ScriptedServer s;
    // Each refusal is followed by a retry of the same step, showing that a refused command leaves
    // the session usable; the script ends by closing the connection.
    ehloScript(s)
        .expect("MAIL FROM")
        .send("451 try later\r\n")
        .expect("RSET")
        .send("250 ok\r\n")
        .expect("MAIL FROM")
        .send("250 ok\r\n")
        .expect("RCPT TO")
        .send("450 mailbox busy\r\n")
        .expect("RCPT TO")
        .send("250 ok\r\n")
        .expect("DATA")
        .send("451 no data now\r\n")
        .expect("DATA")
        .send("354 go\r\n")
        .expectData()
        .send("452 no space\r\n")
        .close();
    s.start();
    mail::SmtpClient smtp;
    smtp.setTimeout(5000);
    smtp.setHelloName("shop-pc");
    smtp.login("127.0.0.1", s.port());
    EXPECT_EQ(smtp.command("MAIL FROM: <a@example.jp>"), "451 try later");
    EXPECT_EQ(smtp.command("RSET"), "250 ok");
    EXPECT_EQ(smtp.command("MAIL FROM: <a@example.jp>"), "250 ok");
    EXPECT_EQ(smtp.command("RCPT TO: <b@example.jp>"), "450 mailbox busy");
    EXPECT_EQ(smtp.command("RCPT TO: <b@example.jp>"), "250 ok");
    EXPECT_EQ(smtp.command("DATA"), "451 no data now");
    EXPECT_EQ(smtp.command("DATA"), "354 go");
    // Even a refusal after the message block is a plain reply.
    EXPECT_EQ(smtp.command("Subject: x\r\n\r\nbody\r\n."), "452 no space");
    // The server has closed: a command raises instead of giving an empty reply.
    std::string reply = "stale";
    // The first command after the close fails as an aborted connection and empties the caller's
    // reply string; the one after it finds no connection at all.
    EXPECT_EQ(errorOf([&] { smtp.command("RSET", reply); }), mail::kErrConnAborted);
    EXPECT_EQ(reply, "");
    EXPECT_EQ(errorOf([&] { smtp.command("RSET", reply); }), mail::kErrNotConnected);
}

TEST(SmtpClient, TimeOutAndInjectedLineBreaks) {
    ScriptedServer s;
    ehloScript(s).expect("MAIL FROM").pause(3000);
    s.start();
    mail::SmtpClient smtp;
    smtp.setTimeout(300);
    smtp.setHelloName("shop-pc");
    smtp.login("127.0.0.1", s.port());
    // A command holding a line break is refused with kErrProtocol and leaves the session open: the
    // next command still goes out and waits for its answer.
    EXPECT_EQ(errorOf([&] { smtp.command("RCPT TO: <a@b.jp>\r\nRCPT TO: <c@d.jp>"); }),
              mail::kErrProtocol);
    // The server pauses 3000 ms against a 300 ms time-out, so this command times out and the
    // connection is closed.
    EXPECT_EQ(errorOf([&] { smtp.command("MAIL FROM: <a@b.jp>"); }), mail::kErrTimedOut);
    EXPECT_EQ(smtp.state(), mail::kStateClosed);
}

TEST(SmtpClient, DataBlockForms) {
    struct Case {
        const char* text;
        const char* block;
    };
    // A final lone "." is the caller's end mark and is dropped, any line starting with a dot gets
    // one more, bare CR and LF become CRLF, and a "." line ends the block; e.g. ".x\n..y\n." gives
    // "..x", "...y", then ".".
    const Case cases[] = {
        {"a\r\nb\r\n.", "a\r\nb\r\n.\r\n"},        // the caller's end dot
        {"a\r\nb", "a\r\nb\r\n.\r\n"},             // no end dot, no final line end
        {".", ".\r\n"},                            // empty message
        {"x\r\n.\r\n.", "x\r\n..\r\n.\r\n"},       // a body line "."
        {".x\n..y\n.", "..x\r\n...y\r\n.\r\n"},    // bare LF, leading dots
        {"a\rb\r\n\r\n.", "a\r\nb\r\n\r\n.\r\n"},  // bare CR, empty last line
    };
    for (const auto& c : cases) EXPECT_EQ(mail::smtpDataBlock(c.text), c.block) << c.text;
}
