// The SMTP session against a scripted server for what a real server cannot
// be made to do on purpose: refusals at each step, time-outs before and
// after the message data, a dropped connection and a login that times out.
// No mail is lost or sent twice.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fixture.h"
#include "platform/jcode/jcode.h"
#include "platform/mail/smtp_client.h"
#include "sending/merge_build.h"
#include "sending/smtp_session.h"
#include "support/scripted_server.h"

namespace orvx::sending {
namespace {

namespace fs = std::filesystem;
using orvx::test::ScriptedServer;

// Each connection the session opens is scripted with this greeting and EHLO exchange, so a test
// that scripts a second connection calls it again after nextConnection.
ScriptedServer& greet(ScriptedServer& s) {
    return s.send("220 ready\r\n").expect("EHLO").send("250 ok\r\n");
}

// One accepted mail from MAIL FROM to the reply after its data.
// One mail's commands up to the end of its data, before the server's reply.
ScriptedServer& upToTheEndOfTheMail(ScriptedServer& s) {
    // The script begins each mail with RSET and stops after the data block, before the reply. The
    // caller then picks what the server does next: accept, refuse, close or pause.
    return s.expect("RSET")
        .send("250 ok\r\n")
        .expect("MAIL FROM:")
        .send("250 ok\r\n")
        .expect("RCPT TO:")
        .send("250 ok\r\n")
        .expect("DATA")
        .send("354 go\r\n")
        .expectData();
}

// A 250 after the data is what makes the session count the mail as sent.
ScriptedServer& accepted(ScriptedServer& s) {
    return upToTheEndOfTheMail(s).send("250 queued\r\n");
}

ScriptedServer& quit(ScriptedServer& s) { return s.expect("QUIT").send("221 bye\r\n"); }

class SmtpScripted : public test::SendingTest {
  protected:
    SmtpScripted() {
        box = dir.file("sendbox");
        settings.sendBox = box;
        settings.programFolder = home.programFolder();
        // The time-out is kept short so that scripts which wait for the client to give up finish
        // quickly; the late-reply test pauses four times this, 1200 ms.
        settings.timeoutMs = 300;
        addAccount("_main", "127.0.0.1", "shop@example.jp");
        auto t = sourceTemplate(
            "t", kSourceCsv,
            test::writeCsvLines(dir, "l.csv", {"m", "first@example.jp", "second@example.jp"}), "",
            "1");
        addTemplate(t);
        BuildSettings b;
        b.sendBox = box;
        BuildContext ctx{ui, clock, policy, b, ids, nullptr};
        // The tests below rely on exactly two mails having been built.
        EXPECT_EQ(buildTemplate(gDB, "t", record, ctx).built, 2);
    }

    // The server is started first because its port is only known then; smtp_port.txt points
    // account _main at that port before the session reads it.
    SendOutcome send(ScriptedServer& server, const SendRequest& request = {}) {
        server.start();
        programFile("smtp_port.txt", "_main##" + std::to_string(server.port()) + "\r\n");
        platform::mail::SmtpClient client(&ui);
        SmtpClientLink link(client);
        SmtpSession session(link, pop3ClientLinks(ui), ui, clock, policy, settings);
        const SendOutcome out = session.S_SMTP(record, request);
        // The server must have played its whole script, each expected command in order, or the
        // test fails with the server's own error text.
        EXPECT_TRUE(server.finish()) << server.error();
        EXPECT_EQ(server.error(), "");
        return out;
    }

    // The message data blocks the server received, by their To line.
    static std::vector<std::string> dataTo(const ScriptedServer& s) {
        std::vector<std::string> out;
        for (const std::string& r : s.received()) {
            const std::size_t to = r.find("To: ");
            if (r.find("\r\n") != std::string::npos && to != std::string::npos)
                out.push_back(r.substr(to + 4, r.find("\r\n", to) - to - 4));
        }
        return out;
    }

    std::string box;
    SendPolicy policy = SendPolicy::client();
    SessionSettings settings;
    MessageIdMaker ids;
    TemplateRecord record;
};

// Each case refuses the first mail at one step; the second mail must still go. Only the refusal
// after the end of data has seen the first mail's data, so that case expects one extra block.
TEST_F(SmtpScripted, RefusalAtEachStepGivesUpThatMailOnly) {
    struct Case {
        const char* name;
        std::function<void(ScriptedServer&)> refuse;
        std::size_t dataBlocks;  // data the server received for the refused mail
    } cases[] = {
        {"MAIL",
         [](ScriptedServer& s) {
             s.expect("RSET").send("250 ok\r\n").expect("MAIL FROM:").send("550 no\r\n");
         },
         0},
        {"RCPT",
         [](ScriptedServer& s) {
             s.expect("RSET")
                 .send("250 ok\r\n")
                 .expect("MAIL FROM:")
                 .send("250 ok\r\n")
                 .expect("RCPT TO:")
                 .send("450 later\r\n");
         },
         0},
        {"DATA",
         [](ScriptedServer& s) {
             s.expect("RSET")
                 .send("250 ok\r\n")
                 .expect("MAIL FROM:")
                 .send("250 ok\r\n")
                 .expect("RCPT TO:")
                 .send("250 ok\r\n");
             s.expect("DATA").send("554 no\r\n");
         },
         0},
        {"end of data",
         [](ScriptedServer& s) {
             s.expect("RSET")
                 .send("250 ok\r\n")
                 .expect("MAIL FROM:")
                 .send("250 ok\r\n")
                 .expect("RCPT TO:")
                 .send("250 ok\r\n");
             s.expect("DATA").send("354 go\r\n").expectData().send("452 full\r\n");
         },
         1},
    };
    for (const auto& c : cases) {
        // The refused address file is removed first so that each case reads only the address it
        // wrote.
        fs::remove(home.programFolder() + "/erraddr.txt");
        ScriptedServer s;
        greet(s);
        c.refuse(s);
        // After a refusal the session resets with RSET before the second mail; the script expects
        // it here, then the second mail's own RSET inside accepted.
        s.expect("RSET").send("250 ok\r\n");
        accepted(s);
        quit(s);
        const SendOutcome out = send(s);
        EXPECT_EQ(out.sent, 1) << c.name;
        EXPECT_EQ(out.notSent, 1) << c.name;
        std::vector<std::string> expected(c.dataBlocks, "first@example.jp");
        expected.push_back("second@example.jp");
        EXPECT_EQ(dataTo(s), expected) << c.name;
        EXPECT_EQ(orvx::test::readFile(home.programFolder() + "/erraddr.txt"),
                  "first@example.jp\r\n")
            << c.name;
    }
}

// The server never answers RCPT TO, so the client times out and closes. No data went out, so on
// the new connection the first mail is sent again, followed by the second, and both count as sent.
TEST_F(SmtpScripted, TimeOutBeforeTheDataStartsTheMailAgainOnANewLogin) {
    ScriptedServer s;
    greet(s).expect("RSET").send("250 ok\r\n").expect("MAIL FROM:").send("250 ok\r\n");
    s.expect("RCPT TO:").waitForClose().nextConnection();
    greet(s);
    accepted(s);
    accepted(s);
    quit(s);
    const SendOutcome out = send(s);
    EXPECT_EQ(out.sent, 2);
    EXPECT_EQ(dataTo(s), (std::vector<std::string>{"first@example.jp", "second@example.jp"}));
}

// Here the time-out falls after the data went out. The first mail is counted as not sent and is
// not repeated on the new connection, so its data appears only once.
TEST_F(SmtpScripted, TimeOutAfterTheDataNeverSendsTheMailAgain) {
    ScriptedServer s;
    upToTheEndOfTheMail(greet(s));
    s.waitForClose().nextConnection();
    greet(s);
    accepted(s);
    quit(s);
    const SendOutcome out = send(s);
    EXPECT_EQ(out.sent, 1);
    EXPECT_EQ(out.notSent, 1);
    EXPECT_EQ(dataTo(s), (std::vector<std::string>{"first@example.jp", "second@example.jp"}));
}

TEST_F(SmtpScripted, DroppedConnectionGivesUpTheMailAndTheNextOneLogsInAgain) {
    ScriptedServer s;
    // The server drops the line before it answers MAIL FROM. The first mail is given up without
    // data, and the second goes on a fresh login.
    greet(s).expect("RSET").send("250 ok\r\n").expect("MAIL FROM:").close().nextConnection();
    greet(s);
    accepted(s);
    quit(s);
    const SendOutcome out = send(s);
    EXPECT_EQ(out.sent, 1);
    EXPECT_EQ(out.notSent, 1);
    EXPECT_EQ(dataTo(s), std::vector<std::string>{"second@example.jp"});
}

TEST_F(SmtpScripted, ConnectionClosedWhileIdleSendsTheNextMailOnANewLogin) {
    ScriptedServer s;
    greet(s);
    accepted(s);
    // The line closes as the second mail's RSET arrives, before any of its commands is answered.
    // That mail is sent on a new login and nothing counts as not sent.
    s.expect("RSET").close().nextConnection();
    greet(s);
    accepted(s);
    quit(s);
    const SendOutcome out = send(s);
    EXPECT_EQ(out.sent, 2);
    EXPECT_EQ(out.notSent, 0);
    EXPECT_EQ(dataTo(s), (std::vector<std::string>{"first@example.jp", "second@example.jp"}));
}

// Neither connection gets a greeting. Two failed logins end the session with both mails not sent,
// the error number in the last message, and a send-log line saying it could not log in.
TEST_F(SmtpScripted, LoginTimingOutTwiceEndsTheSession) {
    settings.sendLog = true;
    settings.logPath = dir.str();
    ScriptedServer s;
    s.waitForClose().nextConnection().waitForClose();
    const SendOutcome out = send(s);
    EXPECT_EQ(out.end, SessionEnd::LoginFailed);
    EXPECT_EQ(out.errorNumber, 10060);
    EXPECT_EQ(out.notSent, 2);
    std::vector<std::string> texts = ui.texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "10060  タイムアウトが発生しました。");
    EXPECT_EQ(ui.messages.back().title, "メール送信");
    const std::string log = orvx::test::readFile(dir.file("smtp.csv"));
    EXPECT_NE(log.find("t,shop@example.jp,,,2024/03/05 09:07:0"), std::string::npos) << log;
    EXPECT_NE(log.find(",unable to login\r\n"), std::string::npos);
}

// Also in a session split after every mail: a stop skips the pause and the
// new login.
TEST_F(SmtpScripted, EscAfterAMailLogsOutAndCountsTheRest) {
    // With split 0 and with split 1, the stop comes at the first pump after the first mail. The
    // script holds only one mail and QUIT, so any pause or second login would break it.
    for (const std::int64_t split : {0, 1}) {
        settings.waitMailCount = split;
        settings.waitTime = 30;
        ui.cancel = false;
        ui.pumps = 0;
        ui.cancelAfterPumps = 1;
        ScriptedServer s;
        greet(s);
        accepted(s);
        quit(s);
        const SendOutcome out = send(s);
        EXPECT_EQ(out.end, SessionEnd::Cancelled) << split;
        EXPECT_EQ(out.sent, 1) << split;
        EXPECT_EQ(out.notSent, 1) << split;
    }
}

// The reply to the end of the mail comes after the Timeout setting (a
// server that filters or queues first): it is waited for, and the mail is
// sent once. The other replies keep the Timeout.
TEST_F(SmtpScripted, LateReplyToTheEndOfTheMailIsWaitedFor) {
    ScriptedServer s;
    upToTheEndOfTheMail(greet(s));
    // The reply comes 1200 ms after the data, well past the 300 ms time-out, yet the mail counts
    // as sent once.
    s.pause(settings.timeoutMs * 4).send("250 queued at last\r\n");
    accepted(s);
    quit(s);
    const SendOutcome out = send(s);
    EXPECT_EQ(out.sent, 2);
    EXPECT_EQ(out.notSent, 0);
    EXPECT_EQ(dataTo(s), (std::vector<std::string>{"first@example.jp", "second@example.jp"}));
}

// The connection lost after the end of the mail went out, before its reply:
// the mail stays unmarked and counts as not sent, and the send log and the
// totals name it as possibly delivered.
TEST_F(SmtpScripted, ConnectionLostBeforeTheReplyToTheEndNamesTheMailPossiblyDelivered) {
    // The line closes after the data but before the reply. The mail cannot be known to have
    // arrived, so it is neither marked nor resent, and it is reported as possibly delivered.
    settings.sendLog = true;
    settings.logPath = dir.str();
    ScriptedServer s;
    upToTheEndOfTheMail(greet(s));
    s.close().nextConnection();
    greet(s);
    accepted(s);
    quit(s);
    const SendOutcome out = send(s);
    EXPECT_EQ(out.sent, 1);
    EXPECT_EQ(out.notSent, 1);
    EXPECT_EQ(out.possiblyDelivered, std::vector<std::string>{"first@example.jp"});
    EXPECT_EQ(dataTo(s), (std::vector<std::string>{"first@example.jp", "second@example.jp"}));
    const std::string log = jcode::cp932ToUtf8(orvx::test::readFile(dir.file("smtp.csv")));
    EXPECT_NE(log.find("first@example.jp,ご注文,2024/03/05 09:07:02,メールの終わりまで送った後に"
                       "サーバーの応答がなく、届いている可能性があります。(20004 "),
              std::string::npos)
        << log;
    EXPECT_EQ(sendResultText(out.sent, out.notSent, out.possiblyDelivered),
              "1件のメールを送信しました。\r\n1件のメールを送信できませんでした。\r\n"
              "そのうち1件は、メールの終わりまで送った後にサーバーの応答がなかったため、"
              "届いている可能性があります(送信済みの印は書き込んでいません)。\r\n"
              "first@example.jp");
}

// A stop asked for while the session pauses between logins ends the pause
// at once, without a new login.
TEST_F(SmtpScripted, StopDuringThePauseEndsItWithoutANewLogin) {
    // This operator asks to stop once the fake clock has moved two seconds past its start. That
    // happens during the 30-second pause after the first mail.
    struct StopLater : ScriptedInteraction {
        FakeClock* clock = nullptr;
        Clock::time_point from;
        void pump() override {
            ScriptedInteraction::pump();
            if (clock->now() - from >= std::chrono::seconds(2)) cancel = true;
        }
    } stopLater;
    stopLater.clock = &clock;
    stopLater.from = clock.now();
    settings.waitMailCount = 1;
    settings.waitTime = 30;
    ScriptedServer s;
    greet(s);
    accepted(s);
    quit(s);
    s.start();
    programFile("smtp_port.txt", "_main##" + std::to_string(s.port()) + "\r\n");
    platform::mail::SmtpClient client(&stopLater);
    SmtpClientLink link(client);
    SmtpSession session(link, pop3ClientLinks(stopLater), stopLater, clock, policy, settings);
    const SendOutcome out = session.S_SMTP(record, {});
    EXPECT_TRUE(s.finish()) << s.error();
    EXPECT_EQ(s.error(), "");
    EXPECT_EQ(out.end, SessionEnd::Cancelled);
    EXPECT_EQ(out.sent, 1);
    EXPECT_EQ(out.notSent, 1);
    // The session must have left the pause early, well short of the 30 seconds waitTime gives.
    EXPECT_LT(clock.now() - stopLater.from, std::chrono::seconds(settings.waitTime));
    // No message box may come up for the stop.
    EXPECT_TRUE(stopLater.messages.empty()) << stopLater.texts().front();
}

TEST_F(SmtpScripted, UnreadableMailIsNotSentAndTheNextCarriesOnlyItsOwnText) {
    // The first prepared mail was cut to nothing (a full disk, say).
    { std::ofstream(box + "/sr_1.ovb", std::ios::trunc); }
    ScriptedServer s;
    greet(s);
    accepted(s);
    quit(s);
    const SendOutcome out = send(s);
    EXPECT_EQ(out.end, SessionEnd::Finished);
    EXPECT_EQ(out.targets, 2);
    EXPECT_EQ(out.sent, 1);
    EXPECT_EQ(out.notSent, 1);
    EXPECT_EQ(dataTo(s), std::vector<std::string>{"second@example.jp"});
    // Nothing for the unreadable mail reaches the server, neither commands nor data.
    for (const std::string& r : s.received())
        EXPECT_EQ(r.find("first@example.jp"), std::string::npos) << r;
}

TEST_F(SmtpScripted, CheckedRowsOnly) {
    ScriptedServer s;
    greet(s);
    accepted(s);
    quit(s);
    SendRequest request;
    request.selectSend = true;
    // Only the second row is checked, so only one mail is a target.
    request.checkedRows = {false, true};
    const SendOutcome out = send(s, request);
    EXPECT_EQ(out.targets, 1);
    EXPECT_EQ(out.sent, 1);
    EXPECT_EQ(dataTo(s), std::vector<std::string>{"second@example.jp"});
}

}  // namespace
}  // namespace orvx::sending
