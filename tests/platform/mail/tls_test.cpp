// How the clients come to TLS: the mode each port stands for, and servers
// that spoil the upgrade, which end the login before any credential is sent.
#include <gtest/gtest.h>

#include "platform/mail/pop3_client.h"
#include "platform/mail/smtp_client.h"
#include "support/scripted_server.h"

namespace mail = orvx::platform::mail;
using mail::TlsMode;
using orvx::test::ScriptedServer;

TEST(MailTls, PortDecidesTheMode) {
    struct Case {
        bool pop3;
        int port;
        TlsMode mode;
    };
    // POP3 uses implicit TLS only on 995 and SMTP only on 465; every other port here, including
    // the other protocol's implicit port and 587, means an upgrade inside the session.
    const Case cases[] = {
        {true, 110, TlsMode::Upgrade},   {true, 995, TlsMode::Implicit},
        {true, 465, TlsMode::Upgrade},   {true, 10110, TlsMode::Upgrade},
        {false, 25, TlsMode::Upgrade},   {false, 587, TlsMode::Upgrade},
        {false, 465, TlsMode::Implicit}, {false, 995, TlsMode::Upgrade},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.pop3 ? mail::pop3TlsMode(c.port) : mail::smtpTlsMode(c.port), c.mode)
            << (c.pop3 ? "POP3 " : "SMTP ") << c.port;
    }
}

TEST(MailTls, SpoiledUpgradeEndsTheLogin) {
    // Each script spoils the upgrade in its own way; the client must stop
    // with kErrTlsFailed and send no user name, password or mail after it.
    struct Case {
        const char* what;
        bool pop3;
        std::function<void(ScriptedServer&)> script;
    };
    const Case cases[] = {
        {"STARTTLS offered, then refused", false,
         [](ScriptedServer& s) {
             s.send("220 mail.test ESMTP\r\n")
                 .expect("EHLO")
                 .send("250-mail.test\r\n250-STARTTLS\r\n250 AUTH PLAIN\r\n")
                 .expect("STARTTLS")
                 .send("454 TLS not available\r\n");
         }},
        {"clear text after the go-ahead", true,
         [](ScriptedServer& s) {
             // The server agrees to STLS and then sends a clear-text line where the handshake
             // should begin; the client must count this as a failed handshake, not read it as a
             // reply.
             s.send("+OK ready\r\n").expect("STLS").send("+OK begin TLS\r\n+OK injected\r\n");
         }},
        {"connection closed in the handshake", true,
         [](ScriptedServer& s) {
             s.send("+OK ready\r\n").expect("STLS").send("+OK begin TLS\r\n").close();
         }},
    };
    for (const auto& c : cases) {
        ScriptedServer s;
        c.script(s);
        // The script then waits for the client to drop the connection, so it ends only once the
        // failed login has closed it.
        s.waitForClose();
        s.start();
        // Stays 0 if the login succeeds, which makes the check below fail.
        int number = 0;
        std::string description;
        try {
            if (c.pop3) {
                mail::Pop3Client pop;
                pop.setTimeout(5000);
                pop.login("127.0.0.1", "shop", "secret", s.port());
            } else {
                mail::SmtpClient smtp;
                smtp.setTimeout(5000);
                smtp.login("127.0.0.1", s.port());
            }
        } catch (const orvx::Error& e) {
            number = e.number();
            description = e.description();
        }
        EXPECT_EQ(number, mail::kErrTlsFailed) << c.what;
        // The description names the host, in corner brackets.
        EXPECT_NE(description.find("「127.0.0.1」"), std::string::npos) << description;
        ASSERT_TRUE(s.finish()) << c.what;
        // No line the server received may carry USER or AUTH, even though the SMTP server
        // advertised AUTH PLAIN.
        for (const auto& line : s.received()) {
            EXPECT_EQ(line.find("USER"), std::string::npos) << c.what;
            EXPECT_EQ(line.find("AUTH"), std::string::npos) << c.what;
        }
    }
}
