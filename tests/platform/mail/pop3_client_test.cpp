// POP3 client against the scripted server: reply shapes, errors, abort,
// time-outs, retrieval into a file and the trace.
#include "platform/mail/pop3_client.h"

#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/interaction.h"
#include "support/error_of.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "support/doubles.h"

namespace mail = orvx::platform::mail;
using orvx::test::errorOf;
using orvx::test::ScriptedServer;

namespace {

// The greeting of a server without TLS, which refuses STLS.
ScriptedServer& clearGreeting(ScriptedServer& s) {
    return s.send("+OK ready\r\n").expect("STLS").send("-ERR TLS support isn't enabled.\r\n");
}

// The usual start of a session: greeting, USER, PASS and STAT with `count`.
ScriptedServer& loginScript(ScriptedServer& s, int count = 2) {
    return clearGreeting(s)
        .expect("USER shop")
        .send("+OK\r\n")
        .expect("PASS secret")
        .send("+OK logged in\r\n")
        .expect("STAT")
        .send("+OK " + std::to_string(count) + " 320\r\n");
}

// An interaction whose pump runs a hook, as the client's Esc handling does.
class HookInteraction : public orvx::ScriptedInteraction {
  public:
    std::function<void()> onPump;
    void pump() override {
        ScriptedInteraction::pump();
        if (onPump) onPump();
    }
};

}  // namespace

TEST(Pop3Client, SessionRepliesAndDotUnstuffing) {
    ScriptedServer s;
    loginScript(s)
        .expect("TOP 1 0")
        .send("+OK top\r\nSubject: a\r\n\r\n.\r\n")
        .expect("RETR 2")
        .send("+OK 40 octets\r\nSubject: b\r\n\r\n..leading dot\r\n...\r\nend\r\n.\r\n")
        .expect("UIDL")
        .send("-ERR command not implemented\r\n")
        .expect("DELE 1")
        .send("+OK deleted\r\n")
        .expect("QUIT")
        .send("+OK bye\r\n");
    s.start();

    mail::Pop3Client pop;
    pop.setTimeout(5000);
    pop.login("127.0.0.1", "shop", "secret", s.port());
    EXPECT_EQ(pop.count(), 2);
    EXPECT_EQ(pop.state(), mail::kStateConnected);

    std::string reply;
    pop.command("TOP 1 0", reply, true);
    EXPECT_EQ(reply, "+OK top\r\nSubject: a\r\n\r\n");
    pop.command("RETR 2", reply, true);
    EXPECT_EQ(reply, "+OK 40 octets\r\nSubject: b\r\n\r\n.leading dot\r\n..\r\nend\r\n");
    // A refused multi-line command returns its status line and nothing more.
    pop.command("UIDL", reply, true);
    EXPECT_EQ(reply, "-ERR command not implemented");
    pop.command("DELE 1", reply, false);
    EXPECT_EQ(reply, "+OK deleted");
    pop.logout();
    EXPECT_EQ(pop.state(), mail::kStateClosed);
    ASSERT_TRUE(s.finish());
    EXPECT_EQ(s.error(), "");
}

// Lines are bounded: a mail line beyond the bound makes that mail unreadable
// (its answer is read to its end without being kept, and the session goes
// on in step); a reply line beyond a few KB is a protocol error.
TEST(Pop3Client, OverlongLinesAreBounded) {
    const std::string longest(mail::kMaxDataLine, 'x');
    ScriptedServer s;
    loginScript(s)
        .expect("RETR 1")
        .send("+OK\r\nSubject: a\r\n\r\n" + longest + "x\r\n" + longest + "\r\n.\r\n")
        .expect("RETR 2")
        .send("+OK\r\nSubject: b\r\n\r\n" + longest + "\r\n.\r\n")
        .expect("DELE 2")
        .send("+OK " + std::string(mail::kMaxReplyLine + 1, 'y') + "\r\n")
        .waitForClose();
    s.start();

    mail::Pop3Client pop;
    pop.setTimeout(5000);
    pop.login("127.0.0.1", "shop", "secret", s.port());
    std::string reply;
    EXPECT_EQ(errorOf([&] { pop.command("RETR 1", reply, true); }), mail::kErrMessageUnreadable);
    pop.command("RETR 2", reply, true);
    EXPECT_EQ(reply.size(), std::string("+OK\r\nSubject: b\r\n\r\n").size() + longest.size() + 2);
    EXPECT_EQ(errorOf([&] { pop.command("DELE 2", reply, false); }), mail::kErrProtocol);
    EXPECT_EQ(pop.state(), mail::kStateClosed);
    ASSERT_TRUE(s.finish());
    EXPECT_EQ(s.error(), "");
}

TEST(Pop3Client, RefusedLoginCarriesTheServersReply) {
    ScriptedServer s;
    clearGreeting(s)
        .expect("USER shop")
        .send("+OK\r\n")
        .expect("PASS wrong")
        .send("-ERR [AUTH] Authentication failed.\r\n")
        .waitForClose();
    s.start();
    mail::Pop3Client pop;
    pop.setTimeout(5000);
    try {
        pop.login("127.0.0.1", "shop", "wrong", s.port());
        FAIL() << "login succeeded";
    } catch (const orvx::Error& e) {
        EXPECT_EQ(e.number(), mail::kErrLoginRefused);
        EXPECT_EQ(e.description(), "-ERR [AUTH] Authentication failed.");
    }
    EXPECT_EQ(pop.state(), mail::kStateClosed);
}

TEST(Pop3Client, NetworkFailuresCarryTheClassicNumbers) {
    // Nothing listens on the port.
    {
        mail::Pop3Client pop;
        pop.setTimeout(5000);
        const int port = orvx::test::freeLoopbackPort();
        EXPECT_EQ(errorOf([&] { pop.login("127.0.0.1", "shop", "secret", port); }),
                  mail::kErrConnRefused);
    }
    // The server stays silent past the time-out; the connection is dropped.
    {
        ScriptedServer s;
        s.pause(3000);
        s.start();
        mail::Pop3Client pop;
        pop.setTimeout(200);
        EXPECT_EQ(errorOf([&] { pop.login("127.0.0.1", "shop", "secret", s.port()); }),
                  mail::kErrTimedOut);
        EXPECT_EQ(pop.state(), mail::kStateClosed);
    }
    // The connection drops in the middle of RETR.
    {
        ScriptedServer s;
        loginScript(s).expect("RETR 1").send("+OK\r\nSubject: cut\r\n\r\nfirst half").close();
        s.start();
        mail::Pop3Client pop;
        pop.setTimeout(5000);
        pop.login("127.0.0.1", "shop", "secret", s.port());
        std::string reply;
        EXPECT_EQ(errorOf([&] { pop.command("RETR 1", reply, true); }), mail::kErrConnAborted);
        EXPECT_EQ(pop.state(), mail::kStateClosed);
        // Any later command finds no connection.
        EXPECT_EQ(errorOf([&] { pop.command("NOOP", reply, false); }), mail::kErrNotConnected);
    }
}

TEST(Pop3Client, ErrorNumberMapping) {
    struct Case {
        int number;
        orvx::Error error;
    };
    const Case cases[] = {
        {10051, mail::socketError(ENETUNREACH)},  {10051, mail::socketError(EHOSTUNREACH)},
        {10052, mail::socketError(ENETRESET)},    {10053, mail::socketError(ECONNRESET)},
        {10053, mail::socketError(EPIPE)},        {10057, mail::socketError(ENOTCONN)},
        {10060, mail::socketError(ETIMEDOUT)},    {10061, mail::socketError(ECONNREFUSED)},
        {11001, mail::resolverError(EAI_NONAME)}, {11001, mail::resolverError(EAI_AGAIN)},
        {11004, mail::resolverError(EAI_NODATA)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.number(), c.number);
        EXPECT_FALSE(c.error.description().empty()) << c.number;
    }
}

TEST(Pop3Client, AbortMakesTheRunningCommandFail) {
    // From the progress callback while a message comes in.
    {
        ScriptedServer s;
        loginScript(s)
            .expect("RETR 1")
            .send("+OK\r\nSubject: big\r\n\r\nline\r\n")
            .pause(3000)
            .send(".\r\n");
        s.start();
        mail::Pop3Client pop;
        pop.setTimeout(10000);
        pop.login("127.0.0.1", "shop", "secret", s.port());
        int calls = 0;
        pop.setProgress([&](int code, std::int64_t, const std::string&) {
            if (code == mail::kProgressTransfer && ++calls == 1) pop.abort();
        });
        std::string reply;
        EXPECT_EQ(errorOf([&] { pop.command("RETR 1", reply, true); }), mail::kErrNotConnected);
        EXPECT_EQ(pop.state(), mail::kStateClosed);
    }
    // From the event pump while waiting for an answer (Esc in the client).
    {
        ScriptedServer s;
        loginScript(s).expect("RETR 1").pause(3000).send("+OK\r\n.\r\n");
        s.start();
        HookInteraction ui;
        mail::Pop3Client pop(&ui);
        pop.setTimeout(10000);
        pop.login("127.0.0.1", "shop", "secret", s.port());
        ui.onPump = [&] { pop.abort(); };
        std::string reply;
        EXPECT_EQ(errorOf([&] { pop.command("RETR 1", reply, true); }), mail::kErrNotConnected);
        EXPECT_GT(ui.pumps, 0);
    }
}

TEST(Pop3Client, WaitsPumpEventsAndZeroTimeoutIsNotImmediate) {
    ScriptedServer s;
    s.pause(300);
    loginScript(s, 0).expect("QUIT").send("+OK\r\n");
    s.start();
    orvx::ScriptedInteraction ui;
    mail::Pop3Client pop(&ui);
    pop.setTimeout(0);
    pop.login("127.0.0.1", "shop", "secret", s.port());
    EXPECT_EQ(pop.count(), 0);
    EXPECT_GT(ui.pumps, 0);
    pop.logout();
}

TEST(Pop3Client, TlsHandshakeWaitsLikeAnyOtherWait) {
    // The server agrees to STLS and then stays silent in the handshake: the
    // wait pumps events and ends on the time-out, or on abort from the pump.
    for (const bool abort : {false, true}) {
        ScriptedServer s;
        // The silence outlasts the client's TLS set-up, which takes seconds
        // on a loaded machine under the sanitizers; the server stops with the test.
        s.send("+OK ready\r\n").expect("STLS").send("+OK begin TLS\r\n").pause(60000);
        s.start();
        orvx::test::TempDir dir;
        HookInteraction ui;
        mail::Pop3Client pop(&ui);
        pop.setTimeout(abort ? 10000 : 300);
        pop.trace(dir.file("pop3.log"), false, true, "", "Recv:");
        // Esc once the go-ahead has come, that is inside the handshake.
        int handshakePumps = 0;
        ui.onPump = [&] {
            if (orvx::test::readFile(dir.file("pop3.log")).find("begin TLS") == std::string::npos)
                return;
            ++handshakePumps;
            if (abort) pop.abort();
        };
        EXPECT_EQ(errorOf([&] { pop.login("127.0.0.1", "shop", "secret", s.port()); }),
                  abort ? mail::kErrNotConnected : mail::kErrTimedOut);
        EXPECT_GT(handshakePumps, 0);
        EXPECT_EQ(pop.state(), mail::kStateClosed);
    }
}

TEST(Pop3Client, RetrieveToFileAndMaskedTrace) {
    orvx::test::TempDir dir;
    ScriptedServer s;
    loginScript(s)
        .expect("RETR 1")
        .send("+OK\r\nSubject: x\r\n\r\n..dot\r\nbody\r\n.\r\n")
        .expect("RETR 2")
        .send("-ERR no such message\r\n")
        .expect("QUIT")
        .send("+OK\r\n");
    s.start();
    mail::Pop3Client pop;
    pop.setTimeout(5000);
    const std::string tracePath = dir.file("pop3.log");
    pop.trace(tracePath, true, true, "Send:", "Recv:");
    pop.login("127.0.0.1", "shop", "secret", s.port());
    const std::string msgPath = dir.file("m1.eml");
    pop.retrieveToFile(1, msgPath);
    EXPECT_EQ(orvx::test::readFile(msgPath), "Subject: x\r\n\r\n.dot\r\nbody\r\n");
    try {
        pop.retrieveToFile(2, dir.file("m2.eml"));
        FAIL();
    } catch (const orvx::Error& e) {
        EXPECT_EQ(e.description(), "-ERR no such message");
    }
    pop.logout();

    struct stat st {};
    ASSERT_EQ(::stat(msgPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(tracePath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string trace = orvx::test::readFile(tracePath);
    EXPECT_NE(trace.find("Send:USER shop\r\n"), std::string::npos);
    EXPECT_NE(trace.find("Send:PASS ****\r\n"), std::string::npos);
    EXPECT_NE(trace.find("Recv:+OK ready\r\n"), std::string::npos);
    EXPECT_EQ(trace.find("secret"), std::string::npos);
}

TEST(Pop3Client, LineBreaksInCommandsAreRefused) {
    ScriptedServer s;
    loginScript(s).expect("QUIT").send("+OK\r\n");
    s.start();
    mail::Pop3Client pop;
    pop.setTimeout(5000);
    EXPECT_EQ(errorOf([&] { pop.login("127.0.0.1", "shop\r\nDELE 1", "x", s.port()); }),
              mail::kErrProtocol);
    pop.login("127.0.0.1", "shop", "secret", s.port());
    std::string reply;
    EXPECT_EQ(errorOf([&] { pop.command("DELE 1\r\nDELE 2", reply, false); }), mail::kErrProtocol);
    pop.logout();
    ASSERT_TRUE(s.finish());
    EXPECT_EQ(s.error(), "");
}
