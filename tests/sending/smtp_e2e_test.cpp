// The SMTP session end to end: prepared mails built from a template and
// sent to the aiosmtpd fixture (AUTH PLAIN and LOGIN, refused recipients),
// POP before SMTP against the Dovecot fixture, the logs, and the sent marks
// written back into a SQLite table and an .xlsx sheet.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "base/utf8.h"
#include "fixture.h"
#include "platform/jcode/jcode.h"
#include "platform/mail/mail_message.h"
#include "platform/mail/smtp_client.h"
#include "platform/workbook/workbook.h"
#include "sending/merge_build.h"
#include "sending/send_log.h"
#include "sending/smtp_session.h"
#include "support/mail_servers.h"

namespace orvx::sending {
namespace {

namespace fs = std::filesystem;
namespace db = platform::db;
using orvx::test::readFile;

// Fixture shared by the end-to-end tests. Each test prepares mails into `box` with `build` and
// sends them in one SmtpSession with `send`. The SMTP fixture records what it received, and
// `logLines` reads the CSV send log. `start` must run before `send`, because the port file it
// writes only exists once the server is up.
class SmtpEndToEnd : public test::SendingTest {
  protected:
    // The user registered here matches the login "shop" and the default password of `account`, so
    // AUTH succeeds unless a test passes another password.
    SmtpEndToEnd() {
        smtp.addUser("shop", "secret");
        box = dir.file("sendbox");
        logs = dir.file("logs");
        // The send log is read back from `logs + "/smtp.csv"`, so the folder is created before any
        // session runs.
        fs::create_directories(logs);
        settings.sendBox = box;
        settings.logPath = logs;
        settings.sendLog = true;
        settings.timeoutMs = 5000;
        settings.programFolder = home.programFolder();
    }

    // The server's port is known only after it starts. It is then written to the program folder as
    // "_main##port\r\n", the "id##port" form that F_GetPortNo parses (see PortFiles at the end of
    // this file).
    void start() {
        smtp.start();
        programFile("smtp_port.txt", "_main##" + std::to_string(smtp.port()) + "\r\n");
    }

    // The account: SMTP on 127.0.0.1 with AUTH, login "shop".
    void account(const std::string& password = "secret", bool popBeforeSmtp = false) {
        // The display name "ショップ" ends up in the encoded From that the send log records in
        // EveryRecipientContentAttachmentAndLogs.
        addAccount("_main", "127.0.0.1", "shop@example.jp", "ショップ");
        // Turns on SMTP AUTH for "_main" and sets the login, the given password and the POP3 host.
        // `popBeforeSmtp` is stored as 1 or 0 through parameter ?2.
        gDB.execute(
            "UPDATE [ACCOUNT] SET [SMTP_AUTH] = 1, [LOGIN_NAME] = 'shop', [PASSWD] = ?1, "
            "[POP3_SERVER] = '127.0.0.1', [POP_BEFORE_SMTP] = ?2 WHERE [ACCOUNT_ID] = '_main'",
            {password, popBeforeSmtp ? 1 : 0});
    }

    // The template writes "済" into the field SENT of each sent record.
    static void markSent(core::SendTmplRow& t) {
        // Type 1 writes SENT_VALUE as text, unchanged; in SentMarksInATable, "送信済'" is stored
        // exactly as given.
        t.SENT_FLD = "SENT";
        t.SENT_TYPE = 1;
        t.SENT_VALUE = "済";
    }

    // The template row must be in gDB before buildTemplate looks it up by TEMPLATE_ID. The build
    // writes into the same `box` the session reads through `settings.sendBox`. `ids` and `record`
    // are fields, so they carry over from the build to the later send.
    BuildResult build(const core::SendTmplRow& t) {
        addTemplate(t);
        BuildSettings b;
        b.sendBox = box;
        BuildContext ctx{ui, clock, policy, b, ids, nullptr};
        return buildTemplate(gDB, t.TEMPLATE_ID, record, ctx);
    }

    // A new client and session are made on every call, so each call logs in afresh. Tests that
    // send more than once count received mails from the size they had before.
    SendOutcome send() {
        platform::mail::SmtpClient client(&ui);
        SmtpClientLink link(client);
        SmtpSession session(link, pop3ClientLinks(ui), ui, clock, policy, settings);
        return session.sendTemplate(record, {});
    }

    // The log is stored in code page 932 and is converted to UTF-8 before comparing. Lines are
    // split on CRLF. For "a\r\nb\r\n", p goes 0→3→6 and yields {"a","b"}, with no empty entry
    // after the final CRLF.
    std::vector<std::string> logLines() {
        std::vector<std::string> out;
        const std::string text = jcode::cp932ToUtf8(readFile(logs + "/smtp.csv"));
        for (std::size_t p = 0; p < text.size();) {
            const std::size_t e = text.find("\r\n", p);
            out.push_back(text.substr(p, e - p));
            p = e + 2;
        }
        return out;
    }

    // The SMTP fixture records each received mail's MAIL FROM, RCPT TO list, AUTH login and DATA.
    orvx::test::SmtpServer smtp;
    std::string box, logs;
    SendPolicy policy = SendPolicy::client();
    SessionSettings settings;
    // Shared by every build in a test, so the Message-IDs it makes come from one maker.
    MessageIdMaker ids;
    // The same record is filled by buildTemplate and then read by sendTemplate;
    // `sourceLead(record)` also builds expected message text from it.
    TemplateRecord record;
};

TEST_F(SmtpEndToEnd, EveryRecipientContentAttachmentAndLogs) {
    start();
    account();
    // "%PDF" followed by 300 bytes of i*7 truncated to char spans many non-text byte values. The
    // attachment is then compared byte for byte after parsing.
    std::string pdf = "%PDF";
    for (int i = 0; i < 300; ++i) pdf += static_cast<char>(i * 7);
    dir.write("請求書.pdf", pdf);
    // The first row has two To addresses, one with a display name. The second row's name contains
    // a comma, so it is quoted in the CSV.
    const std::string csv = test::writeCsvLines(
        dir, "list.csv",
        {"mail,name,file", "\"山田 太郎 <taro@example.jp>, hanako@example.jp\",山田,請求書.pdf",
         "jiro@example.jp,\"佐藤, 次郎\","});
    // The last argument names the address column, here by number, where the table tests give the
    // field name "MAIL".
    auto t = sourceTemplate("お礼", kSourceCsv, csv, "", "1");
    t.SUBJECT = "<@name@>様 ご注文①㈱";
    // The lines "." and ".x" need dot handling in SMTP DATA, and "Bcc:" inside the body must not
    // be taken as a header.
    t.BODY = "<@name@>様\r\n.\r\n.x\r\nBcc: in the body stays\r\n";
    t.CC_ADDRESS = "cc@example.jp";
    t.BCC_ADDRESS = "経理 <bcc1@example.jp>, bcc2@example.jp";
    // The file name is merged per row. The second row's file column is empty.
    t.ATTACH_FILE = "<@file@>;";
    ASSERT_EQ(build(t).built, 2);

    settings.traceSmtp = true;
    const SendOutcome out = send();
    // On failure, prints the UI texts and the server log to help locate the step that went wrong.
    EXPECT_EQ(out.end, SessionEnd::Finished) << ::testing::PrintToString(ui.texts()) << smtp.log();
    EXPECT_EQ(out.sent, 2);
    EXPECT_EQ(out.notSent, 0);

    const auto got = smtp.received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].mailFrom, "shop@example.jp");
    // Recipients go in the order To, then Cc, then Bcc, with display names dropped. Only the first
    // mail carries two To addresses.
    EXPECT_EQ(got[0].rcptTo,
              (std::vector<std::string>{"taro@example.jp", "hanako@example.jp", "cc@example.jp",
                                        "bcc1@example.jp", "bcc2@example.jp"}));
    EXPECT_EQ(got[1].rcptTo, (std::vector<std::string>{"jiro@example.jp", "cc@example.jp",
                                                       "bcc1@example.jp", "bcc2@example.jp"}));
    EXPECT_EQ(got[0].authLogin, "shop");
    EXPECT_NE(readFile(home.programFolder() + "/smtp.log").find("Send: AUTH PLAIN ****"),
              std::string::npos);

    const std::string data = got[0].data;
    // Keeps the header up to and including the CRLF that ends its last line. Bcc addresses were
    // given to RCPT but must not appear there.
    const std::string header = data.substr(0, data.find("\r\n\r\n") + 2);
    EXPECT_EQ(header.find("Bcc"), std::string::npos);
    EXPECT_NE(data.find("Bcc: in the body stays"), std::string::npos);
    // This checks that the lines "." and ".x" reach the server intact.
    EXPECT_NE(data.find("\r\n.\r\n.x\r\n"), std::string::npos);
    // MailMessage::parse stores attachments into this folder, and storedFiles lists them.
    orvx::test::TempDir saved;
    const auto m = platform::mail::MailMessage::parse(data, saved.str());
    EXPECT_EQ(m.subject(), "山田様 ご注文①㈱");
    EXPECT_TRUE(std::regex_match(m.header("Message-ID"),
                                 std::regex(R"(<\d{14}\.\d{3}\d*\.Orvelle4@shop-example\.jp>)")))
        << m.header("Message-ID");
    ASSERT_EQ(m.storedFiles().size(), 1u);
    EXPECT_EQ(readFile(m.storedFiles()[0]), pdf);
    EXPECT_NE(m.text().find("山田様\r\n.\r\n.x\r\n"), std::string::npos);

    // One header line, then one line per sent mail.
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Template,From,To,Subject,Date,Status");
    // The log records From in its header-encoded form, not the decoded display text.
    const std::string rawFrom = jcode::mimeHeaderEncode("\"ショップ\" <shop@example.jp>");
    // Only the first To address is logged (taro, not hanako). The Status field is empty for a mail
    // that went.
    EXPECT_EQ(lines[1],
              "お礼," + rawFrom + ",taro@example.jp,山田様 ご注文①㈱,2024/03/05 09:07:02,");
    // The merged subject contains a comma, so logField quotes it.
    EXPECT_EQ(lines[2], "お礼," + rawFrom +
                            ",jiro@example.jp,\"佐藤, 次郎様 ご注文①㈱\",2024/03/05 09:07:02,");
    // No address was refused, so no erraddr.txt is written.
    EXPECT_FALSE(fs::exists(home.programFolder() + "/erraddr.txt"));
}

// Prepared mails that cannot go at all (cut to nothing, damaged, without a
// recipient) are not sent, and both the send log and the totals name each
// file with its reason; the mail after them goes.
TEST_F(SmtpEndToEnd, MailThatCannotBeReadOrHasNoRecipientIsLoggedAndNamed) {
    start();
    account();
    const std::string csv = test::writeCsvLines(
        dir, "list.csv", {"mail", "a@example.jp", "b@example.jp", "c@example.jp", "d@example.jp"});
    // The four mails are written as sr_1.ovb to sr_4.ovb in row order. The next lines replace the
    // first three so that each fails a different way.
    ASSERT_EQ(build(sourceTemplate("t", kSourceCsv, csv, "", "1")).built, 4);
    { std::ofstream(box + "/sr_1.ovb", std::ios::trunc); }
    // The length 4 keeps the leading NUL byte; built from the literal alone, the string would stop
    // at "\x00" and be empty.
    std::ofstream(box + "/sr_2.ovb", std::ios::trunc) << std::string("\x00\x01\xff\xfe", 4);
    // A readable mail with From and Subject but no recipient header.
    std::ofstream(box + "/sr_3.ovb", std::ios::trunc)
        << "From: shop@example.jp\r\nSubject: no one\r\n\r\nbody\r\n";

    const SendOutcome out = send();
    EXPECT_EQ(out.end, SessionEnd::Finished);
    EXPECT_EQ(out.sent, 1);
    EXPECT_EQ(out.notSent, 3);
    ASSERT_EQ(smtp.received().size(), 1u);
    // Only the untouched fourth mail reaches the server.
    EXPECT_EQ(smtp.received()[0].rcptTo, std::vector<std::string>{"d@example.jp"});
    const std::vector<std::string> named{"テンプレート(t)の sr_1.ovb: メールファイルが空です。",
                                         "テンプレート(t)の sr_2.ovb: 宛先がありません。",
                                         "テンプレート(t)の sr_3.ovb: 宛先がありません。"};
    EXPECT_EQ(out.unsendable, named);
    // The summary joins the counts, the reason line and each named file with CRLF.
    EXPECT_EQ(sendResultText(out.sent, out.notSent, out.possiblyDelivered, out.unsendable),
              "1件のメールを送信しました。\r\n3件のメールを送信できませんでした。\r\n"
              "そのうち3件は、メールファイルを読めないか宛先がないため、送信していません。\r\n" +
                  named[0] + "\r\n" + named[1] + "\r\n" + named[2]);

    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 5u);
    const std::regex date(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})");
    // Each timestamp is replaced by "D" so the lines compare without it.
    auto withoutDate = [&](const std::string& line) { return std::regex_replace(line, date, "D"); };
    EXPECT_EQ(withoutDate(lines[1]), "t,,,,D,sr_1.ovb: メールファイルが空です。");
    EXPECT_EQ(withoutDate(lines[2]), "t,,,,D,sr_2.ovb: 宛先がありません。");
    // Unlike the unreadable files, sr_3 still gives its From and Subject to the log.
    EXPECT_EQ(withoutDate(lines[3]), "t,shop@example.jp,,no one,D,sr_3.ovb: 宛先がありません。");
    EXPECT_NE(lines[4].find(",d@example.jp,"), std::string::npos) << lines[4];
}

TEST_F(SmtpEndToEnd, LongLinesAndSubjectsReachAStrictServerAsMerged) {
    // aiosmtpd refuses a line longer than 1,000 bytes with "500 Line too long".
    start();
    account();
    // Each merged value is longer than 1,000 bytes. The mail must stay within the line limit yet
    // parse back to exactly the merged text.
    std::string jaLine, asciiLine, words, x;
    // Each repeat is "ご注文の品は" (6 code points) + one digit + "abc", 10 code points in all. 126
    // repeats make the 1,260 asserted below.
    for (int i = 0; i < 126; ++i) jaLine += "ご注文の品は" + std::to_string(i % 10) + "abc";
    for (int i = 0; i < 1260; ++i) asciiLine += static_cast<char>('a' + i % 26);
    // 199 × "Order " (6 bytes) = 1,194, plus "Thanks" = 1,200 bytes. It is a subject with spaces
    // to break at.
    for (int i = 0; i < 199; ++i) words += "Order ";
    words += "Thanks";
    x.assign(1200, 'x');
    ASSERT_EQ(codePointCount(jaLine), 1260u);
    ASSERT_EQ(words.size(), 1200u);
    const std::string csv = test::writeCsvLines(
        dir, "l.csv", {"mail,text,subject", "a@example.jp," + jaLine + "," + words,
                       "b@example.jp," + asciiLine + "," + x});
    // The same data is sent once as plain text and once as HTML; "<@2@>" merges the text column
    // and "<@3@>" the subject column.
    struct Case {
        const char* id;
        std::int64_t html;
        const char* body;
    } cases[] = {{"plain", 0, "<@2@>\r\nご確認下さい。\r\n"},
                 {"html", 1, "<html><body><p><@2@></p><p>ご確認下さい。</p></body></html>"}};
    for (const auto& c : cases) {
        auto t = sourceTemplate(c.id, kSourceCsv, csv, "", "1");
        t.HTML_MAIL = c.html;
        t.SUBJECT = "<@3@>";
        t.BODY = c.body;
        ASSERT_EQ(build(t).built, 2) << c.id;
        // The server's list grows across both cases, so this case's mails are read from index
        // `before` on.
        const std::size_t before = smtp.received().size();
        const SendOutcome out = send();
        EXPECT_EQ(out.sent, 2) << c.id << smtp.log();
        EXPECT_EQ(out.notSent, 0) << c.id;
        const auto got = smtp.received();
        ASSERT_EQ(got.size(), before + 2) << c.id;
        const std::pair<std::string, std::string> merged[] = {{jaLine, words},
                                                              {asciiLine, x}};
        for (std::size_t i = 0; i < 2; ++i) {
            const auto m = platform::mail::MailMessage::parse(got[before + i].data);
            std::string body = c.body;
            // The expected body is the template with the 5-character field "<@2@>" replaced by
            // that row's merged text.
            body.replace(body.find("<@2@>"), 5, merged[i].first);
            EXPECT_EQ(m.subject(), merged[i].second) << c.id << i;
            EXPECT_EQ(m.text(), body) << c.id << i;
        }
    }
    // An erraddr.txt holding only "\r\n" names no address, as in RefusedAuthSendsNothing, so it
    // counts as none.
    EXPECT_FALSE(fs::exists(home.programFolder() + "/erraddr.txt") &&
                 readFile(home.programFolder() + "/erraddr.txt") != "\r\n");
}

TEST_F(SmtpEndToEnd, AuthLoginWhenTheServerOffersNoPlain) {
    // With PLAIN withheld, the server offers only LOGIN, and the client must choose it.
    smtp.excludeAuth("PLAIN");
    start();
    account();
    auto t = sourceTemplate("t", kSourceCsv,
                            test::writeCsvLines(dir, "l.csv", {"m", "a@example.jp"}), "", "1");
    ASSERT_EQ(build(t).built, 1);
    settings.traceSmtp = true;
    EXPECT_EQ(send().sent, 1);
    const std::string trace = readFile(home.programFolder() + "/smtp.log");
    EXPECT_NE(trace.find("Send: AUTH LOGIN"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("AUTH PLAIN"), std::string::npos);
    // AUTH LOGIN sends the password as a base64 line; the trace must not show it in that form
    // either.
    EXPECT_EQ(trace.find(jcode::base64Encode("secret")), std::string::npos);
    ASSERT_EQ(smtp.received().size(), 1u);
    EXPECT_EQ(smtp.received()[0].authLogin, "shop");
}

TEST_F(SmtpEndToEnd, RefusedAuthSendsNothing) {
    start();
    account("wrong");
    auto t = sourceTemplate(
        "t", kSourceCsv, test::writeCsvLines(dir, "l.csv", {"m", "a@example.jp", "b@example.jp"}),
        "", "1");
    ASSERT_EQ(build(t).built, 2);
    const SendOutcome out = send();
    // Both prepared mails count as not sent, and the server receives no DATA.
    EXPECT_EQ(out.end, SessionEnd::AuthRefused);
    EXPECT_EQ(out.sent, 0);
    EXPECT_EQ(out.notSent, 2);
    EXPECT_TRUE(smtp.received().empty());
    ASSERT_EQ(ui.messages.size(), 1u);
    // The server's 535 reply is shown to the user under the title "差込送信".
    EXPECT_EQ(ui.messages[0].text.substr(0, 3), "535");
    EXPECT_EQ(ui.messages[0].title, "差込送信");
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    // `rfind(..., 0) == 0` is a prefix check. The reply code follows the empty From, To and
    // Subject fields.
    EXPECT_EQ(lines[1].rfind("t,,,,2024/03/05 09:07:02,535", 0), 0u) << lines[1];
    // The file is written but names no address, only a CRLF.
    EXPECT_EQ(readFile(home.programFolder() + "/erraddr.txt"), "\r\n");
}

TEST_F(SmtpEndToEnd, RefusedCcGivesUpTheMailWithoutData) {
    // Only the Cc is refused, yet each mail is given up before DATA.
    smtp.refuseRecipient("cc@example.jp");
    start();
    account();
    const std::string src = test::writeSourceDb(
        dir, "src.db", {{"1", "a", "a@example.jp", "10"}, {"2", "b", "b@example.jp", "20"}});
    auto t = sourceTemplate("t", kSourceTable, src, "ORDERS", "MAIL");
    t.CC_ADDRESS = "cc@example.jp";
    markSent(t);
    ASSERT_EQ(build(t).built, 2);
    const SendOutcome out = send();
    EXPECT_EQ(out.sent, 0);
    EXPECT_EQ(out.notSent, 2);
    EXPECT_TRUE(smtp.received().empty());
    // Each mail is named by its To, even though the Cc was the address refused.
    EXPECT_EQ(readFile(home.programFolder() + "/erraddr.txt"), "a@example.jp\r\nb@example.jp\r\n");
    // The totals name the address refused, here the Cc, beside the mail it
    // stopped (its To), and the server's reply; the log and "erraddr.txt"
    // name each mail by its To.
    const std::vector<std::string> refused{
        "a@example.jp(Cc cc@example.jp): 550 5.1.1 <cc@example.jp>: Recipient address rejected",
        "b@example.jp(Cc cc@example.jp): 550 5.1.1 <cc@example.jp>: Recipient address rejected"};
    EXPECT_EQ(out.refused, refused);
    EXPECT_EQ(sendResultText(out.sent, out.notSent, {}, {}, out.refused),
              "0件のメールを送信しました。\r\n2件のメールを送信できませんでした。\r\n"
              "そのうち2件は、サーバーに受け取りを断られました。\r\n" +
                  refused[0] + "\r\n" + refused[1]);
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find(",a@example.jp,ご注文,2024/03/05 09:07:02,550"), std::string::npos)
        << lines[1];
    db::Database d = db::Database::open(src);
    // Both rows keep SENT NULL, so neither customer counts as mailed.
    auto rs = d.openRecordset("SELECT COUNT(*) AS N FROM ORDERS WHERE SENT IS NULL");
    EXPECT_EQ(rs.field("N").integer(), 2);
}

TEST_F(SmtpEndToEnd, SessionSplitLogsInAgainAfterEveryTwoMails) {
    start();
    account();
    auto t = sourceTemplate(
        "t", kSourceCsv,
        test::writeCsvLines(dir, "l.csv",
                            {"m", "a@example.jp", "b@example.jp", "c@example.jp", "d@example.jp"}),
        "", "1");
    ASSERT_EQ(build(t).built, 4);
    settings.traceSmtp = true;
    // After every 2 mails the session is expected to log out, wait and log in again, so 4 mails
    // give 2 logins. Each login starts with EHLO.
    settings.waitMailCount = 2;
    settings.waitTime = 5;
    const auto before = clock.now();
    EXPECT_EQ(send().sent, 4);
    EXPECT_EQ(smtp.received().size(), 4u);
    const std::string trace = readFile(home.programFolder() + "/smtp.log");
    std::size_t logins = 0;
    // `++p` moves the search past each match, so every EHLO is counted once.
    for (std::size_t p = 0; (p = trace.find("Send: EHLO", p)) != std::string::npos; ++p) ++logins;
    EXPECT_EQ(logins, 2u);
    // The waiting is measured on the test clock, not in real time.
    EXPECT_GE(clock.now() - before, std::chrono::seconds(4));
}

// Each mark type into a SQLite table; a keyword in the wrong case fails the
// mark (counted and logged) but not the mail.
TEST_F(SmtpEndToEnd, SentMarksInATable) {
    start();
    account();
    const std::string src = test::writeSourceDb(dir, "src.db", {{"1", "a", "a@example.jp", "10"}});
    struct Case {
        const char* field;
        std::int64_t type;
        const char* value;
        // A fresh template id per case (t1, t2, …) keeps each case's template separate in gDB.
        const char* stored;  // nullptr: the mark fails
    } cases[] = {
        {"SENT", 1, "送信済'", "送信済'"},
        {"AMOUNT", 2, "77", "77"},
        {"AMOUNT", 2, "", ""},
        {"DONE", 3, "Yes", "-1"},
        {"DONE", 3, "off", "0"},
        {"DAY", 4, "#OVL_TODAY#", "2024-03-05 00:00:00"},
        {"DAY", 4, "#OVL_TOMORROW#", "2024-03-06 00:00:00"},
        {"DAY", 4, "#ovl_today#", nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        auto t = sourceTemplate("t" + std::to_string(++n), kSourceTable, src, "ORDERS", "MAIL");
        t.SENT_FLD = c.field;
        t.SENT_TYPE = c.type;
        t.SENT_VALUE = c.value;
        ASSERT_EQ(build(t).built, 1);
        const SendOutcome out = send();
        // A value the table refuses is found by a trial mark before any mail goes.
        EXPECT_EQ(out.sent, c.stored ? 1 : 0) << c.field << c.value;
        EXPECT_EQ(out.markFailures, 0) << c.field << c.value;
        // The refusal is recognized by its prefix, which names the source and the database, and by
        // its closing sentence.
        const bool refused =
            !ui.messages.empty() &&
            ui.messages.back().text.find(sourceLead(record) + "データベース(" + src +
                                         ")に送信済みの印を書き込めません。") == 0 &&
            ui.messages.back().text.ends_with("メールは送信していません。");
        EXPECT_EQ(refused, !c.stored) << c.field << c.value;
        ui.messages.clear();
        db::Database d = db::Database::open(src);
        auto rs = d.openRecordset(std::string("SELECT ") + c.field + " AS V FROM ORDERS");
        if (c.stored) {
            EXPECT_EQ(rs.text("V"), c.stored) << c.field << " " << c.value;
        }
    }
    // Seven of the eight cases sent their one mail.
    EXPECT_EQ(smtp.received().size(), 7u);
}

// Prepared mails a killed run left behind are not sent by the next session
// of the folder: they go, with the customer data they hold.
TEST_F(SmtpEndToEnd, PreparedMailsOfAKilledRunAreRemovedNotSent) {
    start();
    account();
    const std::string csv = test::writeCsvLines(dir, "l.csv", {"mail", "a@example.jp"});
    ASSERT_EQ(build(sourceTemplate("t", kSourceCsv, csv, "", "1")).built, 1);
    // The builder was a process that has ended.
    pid_t pid = -1;
    const char* argv[] = {"/bin/true", nullptr};
    // The child is started and reaped, so its pid names a process that has ended.
    ASSERT_EQ(::posix_spawn(&pid, "/bin/true", nullptr, nullptr, const_cast<char**>(argv), environ),
              0);
    ::waitpid(pid, nullptr, 0);
    // "srbuild" records the builder's pid. A pid whose process has ended leaves the prepared mails
    // as orphans, which the session removes without sending.
    std::ofstream(box + "/srbuild", std::ios::binary) << pid << "\r\n";
    const SendOutcome out = send();
    EXPECT_EQ(out.targets, 0);
    EXPECT_TRUE(smtp.received().empty());
    // The folder is left empty, prepared mail included.
    EXPECT_TRUE(fs::is_empty(box));
}

// Keys that code page 932 cannot hold, or holds under another character,
// mark their own row and no other.
TEST_F(SmtpEndToEnd, TextKeysEveryCharacterMarkTheirOwnRow) {
    // The refused address belongs to the literal "?田" row. Because that row must stay unmarked, a
    // mark landing there under "𠮷田" would show up.
    smtp.refuseRecipient("d@example.jp");
    start();
    account();
    const std::string src = dir.file("keys.db");
    {
        db::Database d = db::Database::create(src);
        // CODE is the key that the mark uses to find each row; its values are chosen to differ
        // only in characters that are hard to carry through the code page.
        d.createTable("T",
                      {test::fieldDef("CODE", "TEXT(20)"), test::fieldDef("MAIL", "TEXT(50)"),
                       test::fieldDef("SENT", "TEXT(10)")},
                      {"CODE"});
        for (const auto& [code, mail] :
             std::vector<std::pair<std::string, std::string>>{{"山田〜商店", "a@example.jp"},
                                                              {"A−100", "b@example.jp"},
                                                              {"𠮷田", "c@example.jp"},
                                                              {"?田", "d@example.jp"}})
            d.execute("INSERT INTO T (CODE, MAIL) VALUES (?1, ?2)", {code, mail});
    }
    auto t = sourceTemplate("t", kSourceTable, src, "T", "MAIL");
    markSent(t);
    ASSERT_EQ(build(t).built, 4);
    const SendOutcome out = send();
    EXPECT_EQ(out.sent, 3);
    EXPECT_EQ(out.markFailures, 0);
    db::Database d = db::Database::open(src);
    std::vector<std::string> got;
    for (auto rs = d.openRecordset("SELECT CODE, SENT FROM T ORDER BY MAIL"); !rs.eof();
         rs.moveNext())
        got.push_back(rs.text("CODE") + "|" + rs.text("SENT"));
    // ORDER BY MAIL gives the rows in a, b, c, d order. Only d, whose mail was refused, stays
    // unmarked.
    EXPECT_EQ(got, (std::vector<std::string>{"山田〜商店|済", "A−100|済", "𠮷田|済", "?田|"}));
}

// A mark whose row is gone meanwhile is a failed mark of that mail:
// counted, logged and reported, and the send goes on.
TEST_F(SmtpEndToEnd, MarkWhoseRowIsGoneIsAFailedMarkOfThatMail) {
    start();
    account();
    const std::string src = test::writeSourceDb(
        dir, "src.db", {{"1", "a", "a@example.jp", "1000"}, {"2", "b", "b@example.jp", "1000"}});
    auto t = sourceTemplate("t", kSourceTable, src, "ORDERS", "MAIL");
    markSent(t);
    ASSERT_EQ(build(t).built, 2);
    // The row is deleted after the mail was built, so its mark finds nothing to update.
    db::Database::open(src).execute("DELETE FROM ORDERS WHERE ID = 1");
    const SendOutcome out = send();
    EXPECT_EQ(out.end, SessionEnd::Finished);
    EXPECT_EQ(out.sent, 2);
    EXPECT_EQ(out.markFailures, 1);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().text.find(
                  "1件のメールは送信しましたが、送信済みの印を書き込めませんでした。\r\na@example.jp: "),
              0u)
        << ui.messages.back().text;
    const std::vector<std::string> log = logLines();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) {
                                return l.find("a@example.jp") != std::string::npos &&
                                       l.find("sent mark failed") != std::string::npos;
                            }),
              1);
    db::Database d = db::Database::open(src);
    // The other row's mark is still written.
    EXPECT_EQ(d.openRecordset("SELECT SENT FROM ORDERS WHERE ID = 2").text("SENT"), "済");
}

// Marks written nowhere (their rows gone meanwhile) are named one by one
// with their addresses, however many there are, so the person can mark
// them before the next send mails those customers again.
TEST_F(SmtpEndToEnd, EveryMarkWrittenNowhereIsNamedWithItsAddress) {
    start();
    account();
    test::Table rows;
    for (int i = 1; i <= 13; ++i)
        rows.push_back({std::to_string(i), "c" + std::to_string(i),
                        "c" + std::to_string(i) + "@example.jp", "1000"});
    const std::string src = test::writeSourceDb(dir, "src.db", rows);
    auto t = sourceTemplate("t", kSourceTable, src, "ORDERS", "MAIL");
    markSent(t);
    ASSERT_EQ(build(t).built, 13);
    // Rows 1 to 12 vanish before sending, while row 13 stays and takes its mark.
    db::Database::open(src).execute("DELETE FROM ORDERS WHERE ID <= 12");
    const SendOutcome out = send();
    EXPECT_EQ(out.sent, 13);
    EXPECT_EQ(out.markFailures, 12);
    ASSERT_FALSE(ui.messages.empty());
    const std::string text = ui.messages.back().text;
    EXPECT_EQ(text.find("12件のメールは送信しましたが、送信済みの印を書き込めませんでした。"), 0u)
        << text;
    for (int i = 1; i <= 12; ++i)
        EXPECT_NE(text.find("\r\nc" + std::to_string(i) + "@example.jp: "), std::string::npos)
            << i << text;
    // All 12 addresses are listed, none cut off with "…", and c13 is absent because its mark
    // succeeded.
    EXPECT_EQ(text.find("…"), std::string::npos) << text;
    EXPECT_EQ(text.find("c13@example.jp"), std::string::npos) << text;
}

// A view, or a table without a key, can never take the mark: that is known
// before any mail goes; the client asks whether to send without marks.
TEST_F(SmtpEndToEnd, SourceThatCanNeverTakeTheMarkIsKnownBeforeAnyMail) {
    start();
    account();
    const std::string src =
        test::writeSourceDb(dir, "src.db", {{"1", "a", "a@example.jp", "1000"}});
    {
        db::Database d = db::Database::open(src);
        // A table with no primary key, so there is no key to find the row by.
        d.execute("CREATE TABLE NOKEY (MAIL TEXT(50), SENT TEXT(10))");
        d.execute("INSERT INTO NOKEY (MAIL) VALUES ('a@example.jp')");
    }
    struct Case {
        const char* table;
        const char* reason;
    } cases[] = {
        {"BIG_ORDERS", "(BIG_ORDERS)はテーブルではなくクエリのため、送信済みの印を書き込めません。"},
        {"NOKEY", "テーブル(NOKEY)に主キーがないため、送信済みの印を書き込めません。"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each source is tried with both answers: kNo sends nothing, and kYes sends the mail
        // without writing a mark.
        for (const int answer : {kNo, kYes}) {
            const std::string id = "t" + std::to_string(++n);
            auto t = sourceTemplate(id, kSourceTable, src, c.table, "MAIL");
            markSent(t);
            ASSERT_EQ(build(t).built, 1) << c.table;
            ui.messages.clear();
            // The queued answer is consumed by the question the session asks before sending.
            ui.answers = {answer};
            const std::size_t before = smtp.received().size();
            const SendOutcome out = send();
            ASSERT_FALSE(ui.messages.empty()) << c.table;
            EXPECT_TRUE(ui.messages.front().question) << c.table;
            // Named with the template and the file, among all templates.
            EXPECT_EQ(ui.messages.front().text, "テンプレート(" + id + ")、データ(" + src +
                                                    ")\r\n" + c.reason +
                                                    "\r\n送信済みの印を書き込まずに送信しますか？");
            EXPECT_EQ(smtp.received().size() - before, answer == kYes ? 1u : 0u) << c.table;
            EXPECT_EQ(out.sent, answer == kYes ? 1 : 0) << c.table;
            EXPECT_EQ(out.markFailures, 0) << c.table;
        }
    }
}

// Another program holding the database's write lock when the send starts
// (an editor with unsaved changes): nothing is sent, the database is named;
// once it lets go, every customer gets one mail.
TEST_F(SmtpEndToEnd, TableLockedWhenTheSendStartsSendsNothing) {
    start();
    account();
    const std::string src = test::writeSourceDb(
        dir, "src.db", {{"1", "a", "a@example.jp", "10"}, {"2", "b", "b@example.jp", "10"}});
    auto t = sourceTemplate("t", kSourceTable, src, "ORDERS", "MAIL");
    markSent(t);
    // Only rows whose SENT is "未" are built, so marked rows drop out of later builds.
    t.EXTR_ITEM = "SENT";
    t.EXTR_OPE = "=";
    t.EXTR_DATA = "未";
    t.EXTR_TYPE = 1;
    addTemplate(t);
    db::Database::open(src).execute("UPDATE ORDERS SET SENT = '未'");
    // Builds again and sends, so each call picks up only rows still marked "未".
    auto again = [&] {
        BuildSettings b;
        b.sendBox = box;
        BuildContext ctx{ui, clock, policy, b, ids, nullptr};
        buildTemplate(gDB, "t", record, ctx);
        return send();
    };
    db::Database editor = db::Database::open(src);
    // BEGIN IMMEDIATE takes SQLite's write lock at once and holds it until ROLLBACK, so the
    // session cannot write marks.
    editor.execute("BEGIN IMMEDIATE");
    SendOutcome out = again();
    EXPECT_EQ(out.end, SessionEnd::SourceUnavailable);
    EXPECT_EQ(out.sent, 0);
    EXPECT_TRUE(smtp.received().empty());
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(
        ui.messages.back().text.find("テンプレート(t)、データ(" + src + ")\r\nデータベース(" + src +
                                     ")に送信済みの印を書き込めません。テーブルは、"
                                     "別のユーザーまたはプロセスによってロックされています。"),
        0u)
        << ui.messages.back().text;
    editor.execute("ROLLBACK");
    editor.close();
    out = again();
    EXPECT_EQ(out.end, SessionEnd::Finished) << ui.texts().back();
    // After the second call both rows are marked, so the third call builds nothing and sends
    // nothing.
    out = again();
    EXPECT_EQ(out.targets, 0);
    std::map<std::string, int> got;
    // Keyed by first recipient, each address must appear exactly once over all three calls.
    for (const auto& m : smtp.received()) ++got[m.rcptTo.at(0)];
    EXPECT_EQ(got, (std::map<std::string, int>{{"a@example.jp", 1}, {"b@example.jp", 1}}));
}

// With TO_DISTINCT, the one mail of an address stands for every row of it
// (addresses that differ only in letter case): all of them get the mark.
TEST_F(SmtpEndToEnd, OneMailPerAddressMarksEveryTableRowItStoodFor) {
    start();
    account();
    // Rows 1, 3 and 4 share one address when letter case is ignored, so TO_DISTINCT builds 2 mails
    // from 4 rows.
    const std::string src = test::writeSourceDb(dir, "src.db",
                                                {{"1", "a", "a@example.jp", "10"},
                                                 {"2", "b", "b@example.jp", "10"},
                                                 {"3", "a2", "A@Example.JP", "10"},
                                                 {"4", "a3", "a@example.jp", "10"}});
    auto t = sourceTemplate("t", kSourceTable, src, "ORDERS", "MAIL");
    t.TO_DISTINCT = 1;
    markSent(t);
    ASSERT_EQ(build(t).built, 2);
    const SendOutcome out = send();
    EXPECT_EQ(out.sent, 2);
    EXPECT_EQ(out.markFailures, 0);
    db::Database d = db::Database::open(src);
    std::vector<std::string> got;
    for (auto rs = d.openRecordset("SELECT ID, SENT FROM ORDERS ORDER BY ID"); !rs.eof();
         rs.moveNext())
        got.push_back(rs.text("ID") + "|" + rs.text("SENT"));
    EXPECT_EQ(got, (std::vector<std::string>{"1|済", "2|済", "3|済", "4|済"}));
}

// Each mark type into a sheet, the duplicate rows of the address included.
TEST_F(SmtpEndToEnd, SentMarksInASheetWithDuplicateRows) {
    start();
    account();
    struct Case {
        std::int64_t type;
        const char* value;
        const char* cell;
    } cases[] = {{1, "済", "済"},
                 {2, "12.5", "12.5"},
                 {3, "yes", "1"},
                 {3, "7", "7"},
                 {4, "#OVL_YESTERDAY#", "2024/03/04"}};
    int n = 0;
    for (const auto& c : cases) {
        // A new workbook per case, so earlier marks do not show.
        const std::string path = test::writeXlsx(
            dir, "s" + std::to_string(++n) + ".xlsx", "S",
            {{"mail", "mark"}, {"a@example.jp", ""}, {"b@example.jp", ""}, {"A@Example.jp", ""}});
        auto t = sourceTemplate("t" + std::to_string(n), kSourceSheet, path, "S", "1");
        t.TO_DISTINCT = 1;
        // The mark column is given by number; "2" is the second column, "mark".
        t.SENT_FLD = "2";
        t.SENT_TYPE = c.type;
        t.SENT_VALUE = c.value;
        ASSERT_EQ(build(t).built, 2);
        EXPECT_EQ(send().sent, 2);
        platform::workbook::Workbook book;
        book.openReadOnly(path);
        book.setCurrentSheet(0);
        EXPECT_EQ(book.cellText(1, 1), c.cell) << c.value;
        EXPECT_EQ(book.cellText(1, 2), c.cell) << c.value;
        EXPECT_EQ(book.cellText(1, 3), c.cell) << c.value;
    }
}

// A send folder an earlier version built, its "srdef.ovd" naming only the
// row that got the mail and its address: nothing tells that row now, so its
// mark is held, and so are those of the rows it skipped as duplicates of
// that address ("xlsaddr"); each is named, none is written by a guess.
TEST_F(SmtpEndToEnd, SentMarksOfASendFolderAnEarlierVersionBuiltAreHeldForEveryRow) {
    start();
    account();
    const std::string path = test::writeXlsx(
        dir, "s.xlsx", "S",
        {{"mail", "mark"}, {"a@example.jp", ""}, {"b@example.jp", ""}, {"A@Example.jp", ""}});
    auto t = sourceTemplate("t", kSourceSheet, path, "S", "1");
    t.TO_DISTINCT = 1;
    t.SENT_FLD = "2";
    t.SENT_TYPE = 1;
    t.SENT_VALUE = "済";
    ASSERT_EQ(build(t).built, 2);
    // Replaced with the older form, each line reading "file\trow\taddress" with no row content.
    // The session then has nothing to match each row against.
    std::ofstream(box + "/srdef.ovd", std::ios::trunc)
        << "sr_1.ovb\t2\ta@example.jp\r\nsr_2.ovb\t3\tb@example.jp\r\n";
    ASSERT_EQ(readFile(box + "/xlsaddr"), "A@Example.jp\t4\r\n");
    const SendOutcome out = send();
    EXPECT_EQ(out.sent, 2);
    // The three held marks are the two mailed rows plus the skipped duplicate. Each is named with
    // its sheet row, and no cell is written.
    EXPECT_EQ(out.marksHeld, 3);
    const std::string told = ui.messages.back().text;
    for (const char* row : {"a@example.jp(送信時の2行目)", "b@example.jp(送信時の3行目)",
                            "a@example.jp(送信時の4行目)"})
        EXPECT_NE(told.find(std::string(row) + ": 送信時の行の内容が記録されていないため"),
                  std::string::npos)
            << told;
    platform::workbook::Workbook book;
    book.openReadOnly(path);
    book.setCurrentSheet(0);
    for (std::int32_t row = 1; row <= 3; ++row) EXPECT_EQ(book.cellText(1, row), "") << row;
}

TEST_F(SmtpEndToEnd, PopBeforeSmtpAgainstDovecot) {
    orvx::test::DovecotServer pop;
    pop.addUser("shop", "secret");
    pop.start();
    start();
    // POP3 gets its own port file, in the same "id##port" form as SMTP.
    programFile("pop3_port.txt", "_main##" + std::to_string(pop.port()) + "\r\n");
    account("secret", true);
    auto t = sourceTemplate("t", kSourceCsv,
                            test::writeCsvLines(dir, "l.csv", {"m", "a@example.jp"}), "", "1");
    ASSERT_EQ(build(t).built, 1);
    settings.tracePop3 = true;
    EXPECT_EQ(send().sent, 1);
    const std::string trace = readFile(home.programFolder() + "/pop3.log");
    // The POP3 trace shows the login and the QUIT that end the POP before SMTP step.
    EXPECT_NE(trace.find("Sent: USER shop"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Sent: QUIT"), std::string::npos);

    // A refused POP3 login ends the session before anything is sent.
    account("wrong", true);
    addAccount("_main", "127.0.0.1", "shop@example.jp");
    // This UPDATE has no WHERE clause, so every account row gets the wrong POP3 password with POP
    // before SMTP turned on.
    gDB.execute(
        "UPDATE [ACCOUNT] SET [LOGIN_NAME] = 'shop', [PASSWD] = 'wrong', "
        "[POP3_SERVER] = '127.0.0.1', [POP_BEFORE_SMTP] = 1");
    // A second template reads the same CSV as the first.
    ASSERT_EQ(build(sourceTemplate("u", kSourceCsv, t.SEND_DATA, "", "1")).built, 1);
    ui.messages.clear();
    const SendOutcome out = send();
    EXPECT_EQ(out.end, SessionEnd::PopBeforeSmtpFailed);
    EXPECT_EQ(out.notSent, 1);
    // The server still holds only the mail from the first part.
    EXPECT_EQ(smtp.received().size(), 1u);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "127.0.0.1 にﾛｸﾞｲﾝできませんでした。");
}

TEST(SendLogFields, QuotedWhenTheyHoldACommaQuoteOrLineBreak) {
    EXPECT_EQ(logField("plain"), "plain");
    EXPECT_EQ(logField("a,b"), "\"a,b\"");
    // Inner quotes are doubled inside the quoted field.
    EXPECT_EQ(logField("say \"hi\""), "\"say \"\"hi\"\"\"");
    // CRLF and a lone LF each become one space, and the field is quoted.
    EXPECT_EQ(logField("one\r\ntwo\nthree"), "\"one two three\"");
}

}  // namespace
}  // namespace orvx::sending

namespace orvx::sending {
namespace {

TEST(PortFiles, SmtpPortPerAccount) {
    orvx::test::TempDir dir;
    // With no smtp_port.txt, the port is 25.
    EXPECT_EQ(F_GetPortNo(dir.str(), "shop"), 25);
    dir.write("smtp_port.txt",
              "other##2525\r\nSHOP##587\r\nshop##465\r\na##b##1025\r\nzero##0\r\nword##abc\r\n");
    // "SHOP##587" comes before "shop##465" and wins, so the id is matched without regard to letter
    // case and the first matching line is used.
    EXPECT_EQ(F_GetPortNo(dir.str(), "shop"), 587);
    // The port follows the last "##", so the id itself may contain "##".
    EXPECT_EQ(F_GetPortNo(dir.str(), "a##b"), 1025);
    // A port of 0, text that is not a number, or an id with no line all fall back to 25.
    EXPECT_EQ(F_GetPortNo(dir.str(), "zero"), 25);
    EXPECT_EQ(F_GetPortNo(dir.str(), "word"), 25);
    EXPECT_EQ(F_GetPortNo(dir.str(), "none"), 25);
    // The POP3 lookup has its own default of 110.
    EXPECT_EQ(F_GetPOP3PortNo(dir.str(), "shop"), 110);
}

}  // namespace
}  // namespace orvx::sending
