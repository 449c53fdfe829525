// The POP3 and SMTP clients inside TLS against real servers on 127.0.0.1:
// Dovecot and aiosmtpd with certificates of an authority made for the test,
// which the client trusts through SSL_CERT_FILE for the length of each test.
#include <gtest/gtest.h>

#include <functional>

#include "platform/jcode/jcode.h"
#include "platform/mail/pop3_client.h"
#include "platform/mail/smtp_client.h"
#include "support/mail_servers.h"
#include "support/settings_home.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"

namespace mail = orvx::platform::mail;
using orvx::test::CertValidity;
using orvx::test::ServerCert;

namespace {

const std::string kMsg1 = "From: a@example.jp\r\nSubject: one\r\n\r\nfirst\r\n";
// The ".dot" line checks that unstuffing still works inside TLS.
const std::string kMsg2 = "From: b@example.jp\r\nSubject: two\r\n\r\n.dot\r\nsecond\r\n";

// How often `needle` occurs in `text`.
std::size_t occurrences(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t pos = text.find(needle); pos != std::string::npos;
         pos = text.find(needle, pos + 1))
        ++n;
    return n;
}

class MailTls : public ::testing::Test {
  protected:
    orvx::test::TestCa ca;
    // Members are built in declaration order, so `ca` exists before its file is named here. Every
    // client in the test trusts only this authority.
    orvx::test::ScopedEnv trust{"SSL_CERT_FILE", ca.caFile()};
    orvx::test::TempDir dir;

    // The certificates a client must refuse, each with the reason its
    // message gives.
    struct BadCert {
        const char* what;
        ServerCert cert;
        const char* reason;
    };
    // A second authority that is not in SSL_CERT_FILE, so the certificates it issues fail chain
    // verification.
    orvx::test::TestCa stranger;
    std::vector<BadCert> badCerts() {
        return {
            {"another name", ca.issue({"mail.example.jp"}), "別のサーバー名"},
            {"expired", ca.issue({"127.0.0.1"}, CertValidity::Expired), "有効期限が切れて"},
            {"unknown authority", stranger.issue({"127.0.0.1"}), "発行元が信頼されていません"},
        };
    }

    // The error a login raises: its number, after checking that its text
    // names the server and `reason`.
    static int refusal(const std::function<void()>& login, const char* reason) {
        // Returns 0 when the login does not throw, which fails the caller's comparison with
        // kErrTlsCertificate. Exceptions of other types propagate.
        try {
            login();
        } catch (const orvx::Error& e) {
            EXPECT_NE(e.description().find("「127.0.0.1」"), std::string::npos) << e.description();
            EXPECT_NE(e.description().find(reason), std::string::npos) << e.description();
            return e.number();
        }
        return 0;
    }
};

}  // namespace

TEST_F(MailTls, Pop3ReceivesThroughStlsAndFromTheStart) {
    orvx::test::DovecotServer server;
    server.addUser("shop", "secret");
    server.addMessage("shop", kMsg1);
    server.addMessage("shop", kMsg2);
    server.useTls(ca.issue({"127.0.0.1", "localhost"}));
    server.start();

    // STLS on the ordinary port.
    mail::Pop3Client pop;
    pop.setTimeout(10000);
    pop.trace(dir.file("pop3.log"), true, true, "Send: ", "Recv: ");
    pop.login("127.0.0.1", "shop", "secret", server.port());
    EXPECT_EQ(pop.count(), 2);
    std::string reply;
    pop.command("RETR 1", reply, true);
    EXPECT_EQ(reply.substr(reply.find("\r\n") + 2), kMsg1);
    pop.command("DELE 1", reply, false);
    EXPECT_EQ(reply.rfind("+OK", 0), 0u);
    pop.logout();

    // TLS from the start on a port of its own, verified against the name.
    pop.setTlsMode(mail::TlsMode::Implicit);
    pop.login("localhost", "shop", "secret", server.tlsPort());
    EXPECT_EQ(pop.count(), 1);
    pop.retrieveToFile(1, dir.file("m.eml"));
    EXPECT_EQ(orvx::test::readFile(dir.file("m.eml")), kMsg2);
    pop.logout();
    // The DELE from the first session took effect at its logout, so one message remains.
    EXPECT_EQ(server.mailbox("shop").size(), 1u);

    const std::string trace = orvx::test::readFile(dir.file("pop3.log"));
    EXPECT_NE(trace.find("Send: STLS\r\n"), std::string::npos) << trace;
    // One "TLS started: " entry for each login, whether reached through STLS or from the start.
    EXPECT_EQ(occurrences(trace, "TLS started: "), 2u) << trace;
    EXPECT_NE(trace.find("Send: PASS ****\r\n"), std::string::npos);
    EXPECT_EQ(trace.find("secret"), std::string::npos);

    // Both logins reached the server inside TLS.
    server.stop();
    const std::string log = server.log();
    EXPECT_EQ(occurrences(log, "Login: user=<shop>"), 2u) << log;
    // Each login line in the server log also carries ", TLS", so the two counts match only if no
    // login happened in plain text.
    EXPECT_EQ(occurrences(log, "Login: user=<shop>"), occurrences(log, ", TLS")) << log;
}

TEST_F(MailTls, SmtpSendsThroughStartTlsAndFromTheStart) {
    const ServerCert cert = ca.issue({"127.0.0.1"});
    // false uses STARTTLS on the ordinary port, and true uses TLS from the first byte.
    for (const bool implicit : {false, true}) {
        SCOPED_TRACE(implicit ? "implicit" : "STARTTLS");
        orvx::test::SmtpServer server;
        server.addUser("shop", "secret");
        server.requireAuth(true);
        server.useTls(cert, implicit);
        server.start();

        mail::SmtpClient smtp;
        smtp.setTimeout(10000);
        smtp.setHelloName("shop-pc");
        if (implicit) smtp.setTlsMode(mail::TlsMode::Implicit);
        smtp.trace(dir.file("smtp.log"), true, true, "Send: ", "Recv: ");
        smtp.login("127.0.0.1", server.port());
        // The server announces AUTH only inside TLS: the list is the one
        // given after the upgrade.
        EXPECT_NE(smtp.capabilities().entry("AUTH").find("PLAIN"), std::string::npos);
        // After the upgrade STARTTLS is no longer announced. An empty entry shows that the
        // capability list is the one re-read inside TLS.
        EXPECT_EQ(smtp.capabilities().entry("STARTTLS"), "");
        // Empty authorization id. The length of 12 keeps both NULs.
        const std::string auth = orvx::jcode::base64Encode(std::string("\0shop\0secret", 12));
        EXPECT_EQ(smtp.command("AUTH PLAIN " + auth).substr(0, 3), "235");
        EXPECT_EQ(smtp.command("MAIL FROM: <shop@example.jp>").substr(0, 3), "250");
        EXPECT_EQ(smtp.command("RCPT TO: <buyer@example.jp>").substr(0, 3), "250");
        EXPECT_EQ(smtp.command("DATA").substr(0, 3), "354");
        EXPECT_EQ(smtp.command("Subject: tls\r\n\r\n.dot\r\nbody\r\n.").substr(0, 3), "250");
        smtp.logout();

        const auto got = server.received();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(got[0].tls);
        EXPECT_EQ(got[0].authLogin, "shop");
        EXPECT_EQ(got[0].data, "Subject: tls\r\n\r\n.dot\r\nbody\r\n");
    }
    // One log file is shared by both runs: STARTTLS is sent only in the first run, while the
    // handshake succeeds in both.
    const std::string trace = orvx::test::readFile(dir.file("smtp.log"));
    EXPECT_EQ(occurrences(trace, "Send: STARTTLS\r\n"), 1u) << trace;
    EXPECT_EQ(occurrences(trace, "TLS started: "), 2u) << trace;
    EXPECT_NE(trace.find("Send: AUTH PLAIN ****\r\n"), std::string::npos);
}

// One server is reused. For each bad certificate it is stopped, given the certificate and
// restarted, then tried in two modes, which makes 3 × 2 = 6 refused handshakes.
TEST_F(MailTls, Pop3RefusesABadCertificateBeforeThePassword) {
    orvx::test::DovecotServer server;
    server.addUser("shop", "secret");
    server.addMessage("shop", kMsg1);
    for (const auto& bad : badCerts()) {
        SCOPED_TRACE(bad.what);
        server.stop();
        server.useTls(bad.cert);
        server.start();
        for (const bool implicit : {false, true}) {
            mail::Pop3Client pop;
            pop.setTimeout(10000);
            pop.trace(dir.file("pop3.log"), true, true, "Send: ", "Recv: ");
            if (implicit) pop.setTlsMode(mail::TlsMode::Implicit);
            const int port = implicit ? server.tlsPort() : server.port();
            EXPECT_EQ(refusal([&] { pop.login("127.0.0.1", "shop", "secret", port); }, bad.reason),
                      mail::kErrTlsCertificate);
            // A failed handshake leaves the client closed, not half-connected.
            EXPECT_EQ(pop.state(), mail::kStateClosed);
        }
    }
    server.stop();
    // Dovecot saw six connections end in the handshake and not one login
    // attempt; the mail is still there.
    const std::string log = server.log();
    // Every disconnect the server logged came before any authentication attempt.
    EXPECT_EQ(occurrences(log, "(no auth attempts in"), occurrences(log, "Disconnected")) << log;
    EXPECT_EQ(occurrences(log, "TLS handshaking: SSL_accept() failed"), 6u) << log;
    EXPECT_EQ(log.find("user=<shop>"), std::string::npos) << log;
    EXPECT_EQ(server.mailbox("shop").size(), 1u);
    const std::string trace = orvx::test::readFile(dir.file("pop3.log"));
    EXPECT_EQ(occurrences(trace, "TLS failed: "), 6u) << trace;
    // USER never appears in the trace, so the password was never sent on any of the six
    // connections.
    EXPECT_EQ(trace.find("USER"), std::string::npos) << trace;
}

TEST_F(MailTls, SmtpRefusesABadCertificateBeforeAnyMail) {
    for (const auto& bad : badCerts()) {
        SCOPED_TRACE(bad.what);
        orvx::test::SmtpServer server;
        server.addUser("shop", "secret");
        // Only STARTTLS mode is tried, on a fresh server for each certificate, so the server's
        // records below belong to that certificate alone.
        server.useTls(bad.cert, false);
        server.start();
        mail::SmtpClient smtp;
        smtp.setTimeout(10000);
        EXPECT_EQ(refusal([&] { smtp.login("127.0.0.1", server.port()); }, bad.reason),
                  mail::kErrTlsCertificate);
        EXPECT_EQ(smtp.state(), mail::kStateClosed);
        server.stop();
        // No authentication attempt and no message reached the server before the refusal.
        EXPECT_TRUE(server.authAttempts().empty());
        EXPECT_TRUE(server.received().empty());
    }
}
