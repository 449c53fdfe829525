// The runner's POP3 and SMTP objects against real servers on 127.0.0.1:
// the members the runner's jobs call, and failures that reach the caller
// with their numbers.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "AutoExec/mail_wrappers.h"
#include "platform/mail/mail_error.h"
#include "support/mail_servers.h"
#include "support/temp_dir.h"

namespace orvx::autoexec {
namespace {

namespace mail = platform::mail;

// The stored message uses CRLF line ends throughout, so the file MailGet writes can be compared
// with it byte for byte.
const std::string kMsg =
    "From: shop@example.jp\r\nTo: orders@example.jp\r\nSubject: one\r\n"
    "Message-ID: <w1@example.jp>\r\n\r\nfirst line\r\n";

// A loopback port that nothing listens on.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // sin_port stays 0 from the value-initialisation, so bind lets the kernel pick a free loopback
    // port, which getsockname then reads back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    // The socket is closed before the port is returned, so nothing listens there and a connect to
    // it is refused.
    return ntohs(a.sin_port);
}

// The trace, preview, timeout and attachment directory are all set before Login. State is 0 until
// Login, kStateConnected after it, and 0 again after Logout.
TEST(RunnerMailObjects, PopMailForwardsToTheServer) {
    test::DovecotServer server;
    server.addUser("shop", "secret");
    server.addMessage("shop", kMsg);
    server.start();
    test::TempDir dir;

    cPopMail pop;
    std::string trace = dir.file("pop3.log");
    pop.Trace(trace, true, true, "Send:", "Recv:");
    pop.Preview(0);
    pop.Timeout(10000);
    pop.AttachmentDirectory(dir.path());
    EXPECT_EQ(pop.AttachmentDirectory(), dir.path());
    EXPECT_EQ(pop.State(), 0);
    // Count reports the single message added to the mailbox before the server started.
    pop.Login("127.0.0.1", "shop", "secret", server.port());
    EXPECT_EQ(pop.Count(), 1);
    EXPECT_EQ(pop.State(), mail::kStateConnected);

    std::string reply;
    pop.Command("UIDL", reply, true);
    // rfind with start position 0 only matches at the beginning, so this checks that the reply
    // starts with +OK.
    EXPECT_EQ(reply.rfind("+OK", 0), 0u) << reply;
    std::string set = "1";
    // MailGet takes the message number as a string and writes the raw message to the named file.
    pop.MailGet(0, set, dir.file("m.eml"));
    EXPECT_EQ(test::readFile(dir.file("m.eml")), kMsg);
    mail::MailMessage msg;
    pop.MailGetMsg(0, set, msg);
    EXPECT_EQ(msg.subject(), "one");
    EXPECT_EQ(msg.header("Message-ID"), "<w1@example.jp>");

    set = "7";  // no such message: the server's refusal reaches the caller
    EXPECT_THROW(pop.MailGet(0, set, dir.file("none.eml")), orvx::Error);
    pop.Logout();
    EXPECT_EQ(pop.State(), 0);
    // The log records both directions, yet the password given to Login must not appear anywhere in
    // it.
    EXPECT_EQ(test::readFile(trace).find("secret"), std::string::npos);
}

// Reaching FAIL means Login returned instead of throwing. Both objects must report the refusal as
// kErrConnRefused through number().
TEST(RunnerMailObjects, FailuresKeepTheirSocketNumbers) {
    cPopMail pop;
    pop.Timeout(5000);
    try {
        pop.Login("127.0.0.1", "shop", "secret", closedPort());
        FAIL() << "login succeeded";
    } catch (const orvx::Error& e) {
        EXPECT_EQ(e.number(), mail::kErrConnRefused);
    }
    cSmtpMail smtp;
    try {
        smtp.Login("127.0.0.1", "", "", 0, closedPort());
        FAIL() << "login succeeded";
    } catch (const orvx::Error& e) {
        EXPECT_EQ(e.number(), mail::kErrConnRefused);
    }
}

TEST(RunnerMailObjects, SmtpMailTakesTheServersExtensionsAtLogin) {
    test::SmtpServer server;
    server.addUser("shop", "secret");
    server.start();

    cSmtpMail smtp;
    // Capabilities starts empty and is filled from the server's extension list during Login.
    EXPECT_EQ(smtp.Capabilities.count(), 0);
    smtp.Timeout(10000);
    smtp.Login("127.0.0.1", "shop", "secret", 0, server.port());
    EXPECT_NE(smtp.Capabilities.entry("AUTH").find("PLAIN"), std::string::npos);
    std::string reply;
    smtp.Command("MAIL FROM:<shop@example.jp>", reply);
    EXPECT_EQ(reply.substr(0, 1), "2") << reply;
    smtp.Command("RCPT TO:<orders@example.jp>", reply);
    EXPECT_EQ(reply.substr(0, 1), "2") << reply;
    smtp.Command("DATA", reply);
    EXPECT_EQ(reply.substr(0, 3), "354") << reply;
    // The body line starts with a dot. The server's received data must still hold it with a single
    // dot, so a dot-led line survives DATA unchanged.
    smtp.Command("Subject: hi\r\n\r\n.dot line\r\n", reply);
    EXPECT_EQ(reply.substr(0, 1), "2") << reply;
    smtp.Logout();
    EXPECT_EQ(smtp.State(), 0);
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_NE(server.received()[0].data.find("\n.dot line"), std::string::npos);
}

}  // namespace
}  // namespace orvx::autoexec
