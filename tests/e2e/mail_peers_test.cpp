// The POP3 and SMTP clients against real servers on 127.0.0.1: Dovecot and
// aiosmtpd, each started and stopped by the test.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/mail/mail_message.h"
#include "platform/mail/pop3_client.h"
#include "platform/mail/smtp_client.h"
#include "support/mail_servers.h"
#include "support/temp_dir.h"

namespace mail = orvx::platform::mail;

namespace {

// Encodes three input bytes at a time as four characters of the standard base64 alphabet, then
// pads a remainder of one byte with "==" and of two bytes with "="; empty input gives an empty
// string. For example, "shop" is four bytes, so one full group is encoded and the last byte ends
// in "==", giving eight characters.
std::string base64(const std::string& in) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // The condition i + 2 < size admits only complete groups. With a size of 4 the loop runs for i
    // = 0 and stops at i = 3, which leaves one byte for the tail below.
    for (; i + 2 < in.size(); i += 3) {
        // Each byte is cast to unsigned char before shifting so that bytes above 0x7F do not
        // sign-extend into the 24-bit value.
        const unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                           (static_cast<unsigned char>(in[i + 1]) << 8) |
                           static_cast<unsigned char>(in[i + 2]);
        // Each character takes one 6-bit slice of v, from the high bits to the low bits.
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
    }
    // One byte left gives two characters. The zero bits shifted in fill the second of them.
    if (i + 1 == in.size()) {
        const unsigned v = static_cast<unsigned char>(in[i]) << 16;
        out += {t[v >> 18], t[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        const unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                           (static_cast<unsigned char>(in[i + 1]) << 8);
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
    }
    return out;
}

const std::string kMsg1 = "From: a@example.jp\r\nSubject: one\r\n\r\nfirst\r\n";
// Holds lines that start with a dot and a line that is a lone ".". RETR must return these exactly
// as stored, so the client has to undo the server's dot-stuffing, and the lone "." must not be
// taken as the end of the reply.
const std::string kMsg2 =
    "From: b@example.jp\r\nSubject: two\r\n\r\n.leading dot\r\n.\r\n..two dots\r\nend\r\n";
const std::string kMsg3 = "From: c@example.jp\r\nSubject: three\r\n\r\nthird\r\n";

}  // namespace

TEST(MailPeers, Pop3SessionAgainstDovecot) {
    orvx::test::DovecotServer server;
    server.addUser("shop", "secret");
    for (const auto& m : {kMsg1, kMsg2, kMsg3}) server.addMessage("shop", m);
    server.start();

    mail::Pop3Client pop;
    pop.setTimeout(10000);
    pop.login("127.0.0.1", "shop", "secret", server.port());
    EXPECT_EQ(pop.count(), 3);

    std::string uidl;
    // The third argument is true for the multi-line replies (UIDL, TOP, RETR) and false for the
    // single-line ones (DELE, "UIDL 2").
    pop.command("UIDL", uidl, true);
    ASSERT_EQ(uidl.rfind("+OK", 0), 0u) << uidl;
    // Status line, then "n uid" for each message, each line with CR LF.
    std::vector<std::string> lines;
    // Parsing starts after the status line. Every listed line is expected to end with CR LF, and
    // the ".\r\n" terminator must already be stripped, or lines would hold four entries.
    for (std::size_t pos = uidl.find("\r\n") + 2; pos < uidl.size();) {
        const std::size_t end = uidl.find("\r\n", pos);
        lines.push_back(uidl.substr(pos, end - pos));
        pos = end + 2;
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 2), "1 ");
    // substr(2) skips "3 ", which works only because the message number is one digit.
    const std::string uid3 = lines[2].substr(2);

    std::string reply;
    // TOP with 0 asks for the header alone, so the reply ends at the blank line that separates the
    // header from the body.
    pop.command("TOP 2 0", reply, true);
    EXPECT_EQ(reply.substr(reply.find("\r\n") + 2), "From: b@example.jp\r\nSubject: two\r\n\r\n");
    pop.command("RETR 2", reply, true);
    EXPECT_EQ(reply.substr(reply.find("\r\n") + 2), kMsg2);

    pop.command("DELE 1", reply, false);
    EXPECT_EQ(reply.rfind("+OK", 0), 0u);
    // Deleting an already deleted message comes back as a "-ERR" reply in `reply` rather than as
    // an exception.
    pop.command("DELE 1", reply, false);
    EXPECT_EQ(reply.rfind("-ERR", 0), 0u) << "a deleted message is refused, not raised";
    // QUIT in logout is what makes the server carry out the deletion, which the mailbox count
    // below checks.
    pop.logout();
    EXPECT_EQ(pop.state(), mail::kStateClosed);

    // After QUIT the server renumbers: the old message 3 is now number 2.
    const auto left = server.mailbox("shop");
    ASSERT_EQ(left.size(), 2u);
    pop.login("127.0.0.1", "shop", "secret", server.port());
    EXPECT_EQ(pop.count(), 2);
    // The single-line UIDL reply for the new number 2 must carry the unique id that message 3 had,
    // which shows the ids survive renumbering.
    pop.command("UIDL 2", reply, false);
    EXPECT_EQ(reply, "+OK 2 " + uid3);
    orvx::test::TempDir dir;
    // The file must hold the message as stored, with no status line and no terminator.
    pop.retrieveToFile(2, dir.file("m.eml"));
    EXPECT_EQ(orvx::test::readFile(dir.file("m.eml")), kMsg3);
    pop.logout();
}

TEST(MailPeers, Pop3WrongPasswordIsRefusedWithTheServersReply) {
    orvx::test::DovecotServer server;
    server.addUser("shop", "secret");
    server.start();
    mail::Pop3Client pop;
    pop.setTimeout(10000);
    // A wrong password must throw orvx::Error. If no exception is thrown, FAIL ends the test, and
    // any other exception type propagates.
    try {
        pop.login("127.0.0.1", "shop", "wrong", server.port());
        FAIL() << "login succeeded";
    } catch (const orvx::Error& e) {
        EXPECT_EQ(e.number(), mail::kErrLoginRefused);
        EXPECT_EQ(e.description().rfind("-ERR", 0), 0u) << e.description();
    }
    EXPECT_EQ(pop.state(), mail::kStateClosed);
}

TEST(MailPeers, SmtpAuthAndDataAgainstAiosmtpd) {
    orvx::test::SmtpServer server;
    server.addUser("shop", "secret");
    server.refuseRecipient("refused@example.jp");
    server.requireAuth(true);
    server.start();

    struct AuthCase {
        std::string mechanism;
        std::string password;
        bool accepted;
    };
    // Only the two cases with the right password are accepted, so the server receives exactly two
    // messages.
    const AuthCase cases[] = {
        {"PLAIN", "secret", true},
        {"LOGIN", "secret", true},
        {"PLAIN", "wrong", false},
        {"LOGIN", "wrong", false},
    };
    orvx::test::TempDir dir;
    for (const auto& c : cases) {
        mail::SmtpClient smtp;
        smtp.setTimeout(10000);
        smtp.setHelloName("shop-pc");
        // This trace file is checked at the end to show that credentials never reach it.
        smtp.trace(dir.file("smtp.log"), true, true, "Send: ", "Recv: ");
        smtp.login("127.0.0.1", server.port());
        const std::string auth = smtp.capabilities().entry("AUTH");
        EXPECT_NE(auth.find("PLAIN"), std::string::npos) << auth;
        EXPECT_NE(auth.find("LOGIN"), std::string::npos) << auth;
        std::string reply;
        if (c.mechanism == "PLAIN") {
            reply =
                smtp.command("AUTH PLAIN " + base64(std::string("shop\0shop\0", 10) + c.password));
        } else {
            // AUTH LOGIN prompts with 334 twice: once for the base64 user name and once for the
            // base64 password.
            reply = smtp.command("AUTH LOGIN");
            EXPECT_EQ(reply.substr(0, 3), "334");
            reply = smtp.command(base64("shop"));
            EXPECT_EQ(reply.substr(0, 3), "334");
            reply = smtp.command(base64(c.password));
        }
        // Success is a 2xx reply (235) and refusal is a 5xx reply.
        EXPECT_EQ(reply[0], c.accepted ? '2' : '5') << c.mechanism << " " << reply;
        if (c.accepted) {
            EXPECT_EQ(smtp.command("MAIL FROM: <shop@example.jp>").substr(0, 3), "250");
            EXPECT_EQ(smtp.command("RCPT TO: <refused@example.jp>").substr(0, 3), "550");
            EXPECT_EQ(smtp.command("RCPT TO: <buyer@example.jp>").substr(0, 3), "250");
            EXPECT_EQ(smtp.command("DATA").substr(0, 3), "354");
            const std::string body =
                "Subject: dots " + c.mechanism + "\r\n\r\n.\r\n.x\r\n..y\r\nlast line\r\n";
            // The trailing "." is the end-of-data line. The body's own lines that start with a
            // dot, including a lone ".", must reach the server unchanged, as got[...].data shows.
            EXPECT_EQ(smtp.command(body + ".").substr(0, 3), "250");
        } else {
            // The server requires authentication, so after a failed AUTH it refuses the
            // transaction with a 5xx reply.
            EXPECT_EQ(smtp.command("MAIL FROM: <shop@example.jp>")[0], '5');
        }
        smtp.logout();
    }

    const auto got = server.received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].mailFrom, "shop@example.jp");
    EXPECT_EQ(got[0].rcptTo, std::vector<std::string>{"buyer@example.jp"});
    EXPECT_EQ(got[0].authLogin, "shop");
    EXPECT_EQ(got[0].data, "Subject: dots PLAIN\r\n\r\n.\r\n.x\r\n..y\r\nlast line\r\n");
    EXPECT_EQ(got[1].data, "Subject: dots LOGIN\r\n\r\n.\r\n.x\r\n..y\r\nlast line\r\n");

    const std::string trace = orvx::test::readFile(dir.file("smtp.log"));
    // Neither the password nor the base64 forms of the password or user name appear in the trace,
    // yet the AUTH LOGIN command itself is logged.
    EXPECT_EQ(trace.find("secret"), std::string::npos);
    EXPECT_EQ(trace.find(base64("secret")), std::string::npos);
    EXPECT_EQ(trace.find(base64("shop")), std::string::npos);
    EXPECT_NE(trace.find("Send: AUTH LOGIN\r\n"), std::string::npos);
}

TEST(MailPeers, Pop3RetrievesAParsedMessageWithAttachments) {
    orvx::test::DovecotServer server;
    server.addUser("shop", "secret");
    server.addMessage("shop", orvx::test::testMail("39-jis-rfc2231-filename.eml"));
    server.start();

    orvx::test::TempDir attach;
    mail::Pop3Client pop;
    pop.setTimeout(10000);
    // Set before retrieval, so that every stored attachment file lands in this folder.
    pop.setAttachmentDirectory(attach.str());
    pop.login("127.0.0.1", "shop", "secret", server.port());
    ASSERT_EQ(pop.count(), 1);
    const mail::MailMessage m = pop.retrieveMessage(1);
    pop.logout();
    EXPECT_EQ(m.subject(), "エンコードテスト ISO-2022-JP");
    EXPECT_EQ(m.text(), "エンコードテスト");
    ASSERT_EQ(m.storedFiles().size(), 2u);
    for (const auto& f : m.storedFiles()) {
        EXPECT_EQ(std::filesystem::path(f).parent_path(), attach.path());
    }
}
