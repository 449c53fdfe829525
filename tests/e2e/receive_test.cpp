// Receiving from a real Dovecot POP3 server on 127.0.0.1 into a real
// database file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <set>

#include "base/clock.h"
#include "base/interaction.h"
#include "core/schema.h"
#include "platform/db/database.h"
#include "platform/jcode/jcode.h"
#include "reception/attach_files.h"
#include "reception/receive_adapters.h"
#include "support/doubles.h"
#include "support/mail_servers.h"
#include "support/temp_dir.h"

namespace orvx::reception {
namespace {

namespace db = platform::db;

struct Row {
    std::string date, from, to, subject, body, messId, mailId, attach;
};

// A mail in code page 932 / ISO-2022-JP the way a Japanese shop receives it.
std::string jisMail(const std::string& date, const std::string& subject, const std::string& body,
                    bool withId, int k, const std::string& extra = "") {
    std::string m = extra;
    if (!date.empty()) m += "Date: " + date + "\r\n";
    m += "From: " + jcode::mimeHeaderEncode("山田 太郎") + " <taro" + std::to_string(k) +
         "@example.jp>\r\n";
    m += "To: shop@example.jp\r\n";
    m += "Subject: " + jcode::mimeHeaderEncode(subject) + "\r\n";
    if (withId) m += "Message-ID: <order" + std::to_string(k) + "@example.jp>\r\n";
    m += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=ISO-2022-JP\r\n"
         "Content-Transfer-Encoding: 7bit\r\n\r\n";
    m += jcode::utf8ToJis(body);
    return m;
}

// The mail without an archive's "From " line before its header.
std::string withoutMboxLine(std::string bytes) {
    if (bytes.rfind("From ", 0) == 0) bytes.erase(0, bytes.find('\n') + 1);
    return bytes;
}

// A scripted person who does something while the session lets events run
// between two mails.
struct HookedInteraction : ScriptedInteraction {
    std::function<void()> onPump;
    void pump() override {
        ScriptedInteraction::pump();
        if (onPump) onPump();
    }
};

class Receive : public ::testing::Test {
  protected:
    test::TempDir dir;
    test::DovecotServer server;
    db::Database database;
    FakeClock clock{std::chrono::system_clock::now()};
    ScriptedInteraction ui;
    ReceiveSettings settings;
    Pop3Account account;

    void SetUp() override {
        server.addUser("shop", "secret");
        core::createDatabaseFile(dir.file("orvx.db"));
        database = db::Database::open(dir.file("orvx.db"));
        std::filesystem::create_directories(dir.file("att"));
        settings.programFolder = dir.str();
        settings.attachPath = dir.file("att") + "/";
        settings.uidlPath = dir.file("uidl") + "/";
        settings.logPath = dir.str() + "/";
        settings.getLog = true;
        account.accountId = "shop";
        account.mailId = "shop@example.jp";
        account.server = "127.0.0.1";
        account.login = "shop";
        account.password = "secret";
    }

    void start() {
        server.start();
        dir.write("pop3_port.txt", "shop##" + std::to_string(server.port()) + "\r\n");
    }

    SessionOutcome receive() {
        return receiveAccount(database, account, ReceivePolicy::client(), settings, ui, clock);
    }

    std::vector<Row> rows() {
        std::vector<Row> out;
        db::Recordset rs = database.openRecordset("SELECT * FROM MAILDATA ORDER BY rowid");
        for (; !rs.eof(); rs.moveNext())
            out.push_back({rs.text("RECV_DATE"), rs.text("FROM_NAME"), rs.text("TO_NAME"),
                           rs.text("SUBJECT"), rs.text("BODY"), rs.text("MESS_ID"),
                           rs.text("MAIL_ID"), rs.text("ATTACH")});
        return out;
    }

    std::map<std::string, Row> rowsBySubject() {
        std::map<std::string, Row> out;
        for (auto& r : rows()) out[r.subject] = r;
        return out;
    }
};

TEST_F(Receive, RealWorldMailboxLandsDecodedAndASecondSessionFetchesNothing) {
    const char* files[] = {"14-jis-nec-special.eml",         "21-sjis-8bit-docomo.eml",
                           "23-sjis-attachment-mhonarc.eml", "26-eucjp-everywhere.eml",
                           "28-utf8-base64-nospace.eml",     "35-uuencode-plain-outlook.eml",
                           "05-jis-split-encoded-words.eml"};
    for (const char* f : files) server.addMessage("shop", withoutMboxLine(test::testMail(f)));
    server.addMessage("shop",
                      jisMail("Tue, 3 Feb 2026 9:05:07 +0900", "ご注文①㈱",
                              "ご注文ありがとうございます。\r\n.先頭の点\r\n..二つ\r\n", false, 1));
    server.addMessage("shop", jisMail("", "日付なし", "本文\r\n", true, 2));
    account.checkUidl = true;
    start();

    const SessionOutcome out = receive();
    ASSERT_EQ(out.end, SessionEnd::Finished) << (ui.messages.empty() ? "" : ui.messages[0].text);
    EXPECT_EQ(out.stored, 9);
    EXPECT_EQ(out.skipped, 0);
    auto rows = rowsBySubject();

    const Row& nec = rows.at("テスト①");
    EXPECT_EQ(nec.date, "2014-12-29 13:02:07");
    EXPECT_EQ(nec.from, "<softbank@i.softbank.jp>");
    EXPECT_EQ(nec.to, "info@jpmobile-rails.org");
    EXPECT_EQ(nec.messId, "<107E70FB-4920-45C4-B0DA-000000000000@i.softbank.jp>");
    EXPECT_EQ(nec.mailId, "shop@example.jp");

    const Row& order = rows.at("ご注文①㈱");
    EXPECT_EQ(order.date, "2026-02-03 09:05:07");
    EXPECT_EQ(order.from, "山田 太郎 <taro1@example.jp>");
    EXPECT_EQ(order.body, "ご注文ありがとうございます。\r\n.先頭の点\r\n..二つ\r\n");
    EXPECT_FALSE(order.messId.empty());  // generated for a mail without one

    const Row& noDate = rows.at("日付なし");
    EXPECT_FALSE(noDate.date.empty());
    EXPECT_EQ(noDate.from, "山田 太郎 <taro2@example.jp>");
    EXPECT_EQ(noDate.body, "本文\r\n");

    const Row& uu = rows.at("Test message from Microsoft Outlook 00");  // no MIME
    EXPECT_EQ(uu.body.rfind("\r\nThe Hare and the Tortoise\r\n", 0), 0u);
    EXPECT_NE(uu.body.find("Slow but steady wins the race.\r\n\r\n\r\nbegin 666 blueball.png\r\n"),
              std::string::npos);
    EXPECT_NE(uu.body.find("begin 666 redball.png\r\n"), std::string::npos);

    EXPECT_EQ(rows.at("test").body.rfind("あいうえお", 0), 0u);  // Shift-JIS 8 bit
    EXPECT_EQ(rows.at("iPhone au メッセージ").body.rfind("%[園児名]%の%[保護者名]% 様", 0),
              0u);  // UTF-8 base64

    const Row& euc = rows.at("エンコードテスト EUC-JP");
    EXPECT_EQ(euc.from, "システム <admin@localhost>");
    EXPECT_EQ(euc.body.rfind("エンコードテスト", 0), 0u);

    // Attachments: stored file and display name alternate.
    const Row& att = rows.at("MIME text/plain attach with Shift_JIS (CP932)");
    std::vector<std::string> parts;
    std::string rest = att.attach + ";";
    for (auto p = rest.find(';'); p != std::string::npos; p = rest.find(';')) {
        parts.push_back(rest.substr(0, p));
        rest.erase(0, p + 1);
    }
    ASSERT_EQ(parts.size(), 4u) << att.attach;
    EXPECT_EQ(parts[1], "test-sjis.txt");
    EXPECT_EQ(parts[3], "test-archive.txt");
    EXPECT_TRUE(std::filesystem::exists(parts[0]));
    EXPECT_EQ(parts[0].rfind(dir.file("att"), 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(parts[2]));

    // Everything is seen now: the next session stores nothing and fetches nothing.
    const SessionOutcome again = receive();
    EXPECT_EQ(again.end, SessionEnd::Finished);
    EXPECT_EQ(again.stored, 0);
    EXPECT_EQ(again.duplicates, 0);
    EXPECT_EQ(this->rows().size(), 9u);
    EXPECT_EQ(server.mailbox("shop").size(), 9u);  // EXPIRE 0 keeps the server copies
}

// Every real test mail served as it is kept, three of them after an
// archive's "From " line: each is stored, as the same mail without that line
// is stored, and the server is emptied.
TEST_F(Receive, EveryTestMailIsStoredAsTheMailItIs) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(ORVX_TESTDATA_DIR "/mails"))
        if (e.path().extension() == ".eml") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 39u);
    int archived = 0;
    server.addUser("plain", "secret");
    for (const auto& name : names) {
        const std::string bytes = test::testMail(name);
        archived += bytes.rfind("From ", 0) == 0;
        server.addMessage("shop", bytes);
        server.addMessage("plain", withoutMboxLine(bytes));
    }
    EXPECT_EQ(archived, 3);
    account.expire = 1;
    account.checkUidl = true;
    start();
    const SessionOutcome out = receive();
    EXPECT_EQ(out.end, SessionEnd::Finished);
    EXPECT_EQ(out.stored, 39);
    EXPECT_EQ(out.skipped, 0);
    EXPECT_TRUE(server.mailbox("shop").empty());

    // The same mails without the archive lines, into a database of their own.
    core::createDatabaseFile(dir.file("plain.db"));
    db::Database plain = db::Database::open(dir.file("plain.db"));
    Pop3Account other = account;
    other.login = "plain";
    ReceiveSettings cfg = settings;
    cfg.attachPath = dir.file("plain-att") + "/";
    ASSERT_EQ(receiveAccount(plain, other, ReceivePolicy::client(), cfg, ui, clock).stored, 39);
    auto content = [](db::Database& d) {
        std::vector<std::string> out;
        db::Recordset rs = d.openRecordset(
            "SELECT RECV_DATE, FROM_NAME, TO_NAME, SUBJECT, BODY, MESS_ID, ATTACH FROM MAILDATA "
            "ORDER BY rowid");
        for (; !rs.eof(); rs.moveNext()) {
            std::string row;
            for (const char* c : {"RECV_DATE", "FROM_NAME", "TO_NAME", "SUBJECT", "BODY"})
                row += rs.text(c) + "|";
            // An id generated for a mail without one is made from the login.
            const std::string id = rs.text("MESS_ID");
            row += (id.ends_with(".uid@localhost>") ? "(generated)" : id) + "|";
            for (const auto& e : splitAttachList(rs.text("ATTACH"))) row += e.displayName + ";";
            out.push_back(row);
        }
        return out;
    };
    EXPECT_EQ(content(database), content(plain));
}

TEST_F(Receive, DeletionRulesRemoveTheRightServerCopies) {
    const auto now = std::chrono::system_clock::now();
    auto mailDate = [&](int daysAgo) {
        const std::time_t t =
            std::chrono::system_clock::to_time_t(now - std::chrono::hours(24 * daysAgo));
        std::tm tm{};
        localtime_r(&t, &tm);
        char buf[64];
        std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0900", &tm);
        return std::string(buf);
    };
    server.addMessage("shop", jisMail(mailDate(10), "古い", "a\r\n", true, 1));
    server.addMessage("shop", jisMail(mailDate(1), "新しい", "b\r\n", true, 2));
    server.addMessage("shop",
                      jisMail("Tue, 3 Foo 2026 09:05:07 +0900", "日付不正", "c\r\n", true, 3,
                              "Received: from a by b; Tue, 3 Feb 2026 10:00:00 +0900\r\n"));
    start();

    account.expire = 2;
    account.expireDay = 7;
    EXPECT_EQ(receive().stored, 3);
    auto left = server.mailbox("shop");
    // The old mail went; the new one stays, and so does the mail whose Date
    // could not be read (stored with the date of its Received field).
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(rowsBySubject().at("日付不正").date, "2026-02-03 10:00:00");

    account.expire = 1;
    const SessionOutcome out = receive();
    EXPECT_EQ(out.duplicates, 2);
    left = server.mailbox("shop");
    ASSERT_EQ(left.size(), 1u);  // a mail whose date could not be read is never deleted
    EXPECT_NE(left[0].find("Foo"), std::string::npos);
}

TEST_F(Receive, SessionSplitWithDeletionLosesNothing) {
    for (int k = 1; k <= 5; ++k)
        server.addMessage("shop", jisMail("Tue, 3 Feb 2026 9:05:0" + std::to_string(k) + " +0900",
                                          "注文" + std::to_string(k), "x\r\n", true, k));
    start();
    account.expire = 1;
    settings.pop3SessCnt = 2;
    const SessionOutcome out = receive();
    EXPECT_EQ(out.end, SessionEnd::Finished);
    EXPECT_EQ(out.stored, 5);
    std::vector<std::string> subjects;
    for (const auto& r : rows()) subjects.push_back(r.subject);
    EXPECT_EQ(subjects, (std::vector<std::string>{"注文1", "注文2", "注文3", "注文4", "注文5"}));
    EXPECT_TRUE(server.mailbox("shop").empty());
}

TEST_F(Receive, TwoMailsSharingOneKeyAreBothStoredBeforeTheirServerCopiesGo) {
    // The same Date, From and Message-ID; the second one carries a picture.
    const std::string first = test::testMail("02-jis-message-rfc822.eml");
    const std::string second = test::testMail("03-jis-empty-subject-gif.eml");
    server.addMessage("shop", first);
    server.addMessage("shop", second);
    account.expire = 1;
    start();
    SessionOutcome out = receive();
    EXPECT_EQ(out.stored, 2);
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].messId, "<4D33F300.8050702@jpmobile.jp>");
    EXPECT_EQ(stored[1].messId.rfind("<4D33F300.8050702@jpmobile.jp>#", 0), 0u);
    EXPECT_NE(stored[1].attach.find("Transparent.gif"), std::string::npos);
    EXPECT_TRUE(server.mailbox("shop").empty());

    // Both delivered again: both are known, nothing is stored twice.
    server.addMessage("shop", second);
    server.addMessage("shop", first);
    out = receive();
    EXPECT_EQ(out.stored, 0);
    EXPECT_EQ(out.duplicates, 2);
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_TRUE(server.mailbox("shop").empty());
    // The attachments of the copies (read before they were known) are not
    // kept: the folder holds the stored mails' files alone.
    std::set<std::string> listed, files;
    for (const auto& r : rows())
        for (const auto& e : splitAttachList(r.attach)) listed.insert(e.storedFile);
    for (const auto& e : std::filesystem::recursive_directory_iterator(settings.attachPath))
        if (e.is_regular_file() && e.path().filename() != ".lock") files.insert(e.path().string());
    EXPECT_EQ(files, listed);
    EXPECT_EQ(files.size(), 2u);
}

TEST_F(Receive, UuencodedPartsWithAFoldedBeginLineKeepTheirBytes) {
    server.addMessage("shop", test::testMail("37-uuencode-japanese-names.eml"));
    start();
    ASSERT_EQ(receive().stored, 1);
    const auto entries = splitAttachList(rows().at(0).attach);
    ASSERT_EQ(entries.size(), 3u);
    for (const auto& e : entries)
        EXPECT_EQ(test::readFile(e.storedFile), std::string(5, '\0')) << e.displayName;
    EXPECT_EQ(entries[1].displayName, "uuencode日本語");
}

// A receive killed at a marked point, then run again: every mail stored
// once (also those without a date), every attachment file listed by its
// mail and no other file, in every seen-list mode.
TEST_F(Receive, KilledSessionLeavesNoDuplicateRowsAndNoStrayFiles) {
    struct Case {
        const char* point;  // where the first run is killed
        int nth;            // at the nth time it gets there
        bool seenList;      // UIDL_CHECK with a seen-mail list, else no list at all
        int expire;
    } cases[] = {
        {"batch-committed", 2, true, 0},  // rows in, files still pending
        {"batch-committed", 2, false, 0},
        {"mail-stored", 6, true, 1},  // rows of the open batch lost
        {"mail-stored", 6, false, 1},
    };
    const std::vector<std::string> mailbox = {
        test::testMail("03-jis-empty-subject-gif.eml"),  // one attachment
        jisMail("", "日付なし1", "a\r\n", true, 1),
        test::testMail("24-sjis-everywhere.eml"),  // two of one name
        jisMail("Tue, 3 Feb 2026 9:05:07 +0900", "日付あり", "b\r\n", true, 2),
        jisMail("", "日付なし2", "c\r\n", false, 3),
        test::testMail("34-jis-jpeg-attachment.eml"),
        test::testMail("39-jis-rfc2231-filename.eml"),  // two of one name
        jisMail("Tue, 3 Feb 2026 9:05:09 +0900", "日付あり2", "d\r\n", true, 4),
    };
    const std::size_t kFiles = 6;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.point) + (c.seenList ? " with the list" : " without"));
        test::TempDir home;
        test::DovecotServer pop;
        pop.addUser("shop", "secret");
        for (const auto& m : mailbox) pop.addMessage("shop", m);
        pop.start();
        const std::string dbPath = home.file("orvx.db");
        core::createDatabaseFile(dbPath);
        ReceiveSettings cfg = settings;
        cfg.programFolder = home.str();
        cfg.attachPath = home.file("att") + "/";
        cfg.uidlPath = c.seenList ? home.file("uidl") + "/" : "";
        home.write("pop3_port.txt", "shop##" + std::to_string(pop.port()) + "\r\n");
        Pop3Account acc = account;
        acc.checkUidl = c.seenList;
        acc.expire = c.expire;
        const int batchRows = 3;

        const pid_t child = ::fork();
        if (child == 0) {
            db::Database d = db::Database::open(dbPath);
            ::setenv("ORVX_FAULT_POINT", (c.point + ("@" + std::to_string(c.nth))).c_str(), 1);
            receiveAccount(d, acc, ReceivePolicy::client(), cfg, ui, clock, false, batchRows);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        db::Database d = db::Database::open(dbPath);
        auto storedRows = [&] {
            std::vector<std::string> subjects, files;
            db::Recordset rs = d.openRecordset("SELECT SUBJECT, ATTACH FROM MAILDATA");
            for (; !rs.eof(); rs.moveNext()) {
                subjects.push_back(rs.text("SUBJECT"));
                for (const auto& e : splitAttachList(rs.text("ATTACH")))
                    files.push_back(e.storedFile);
            }
            return std::make_pair(subjects, files);
        };
        auto folderFiles = [&](const std::string& folder) {
            std::set<std::string> out;
            for (const auto& e : std::filesystem::directory_iterator(folder))
                if (e.is_regular_file() && e.path().filename() != ".lock")
                    out.insert(e.path().string());
            return out;
        };
        // Whatever the kill left: no file in the folder that no mail lists,
        // and a seen list that never runs ahead of the stored mails.
        const auto [killedRows, killedFiles] = storedRows();
        EXPECT_LT(killedRows.size(), mailbox.size());
        for (const auto& f : folderFiles(home.file("att")))
            EXPECT_NE(std::find(killedFiles.begin(), killedFiles.end(), f), killedFiles.end()) << f;
        if (c.seenList) {
            const std::string list = test::readFile(home.file("uidl/shop@127.0.0.1.uidl"));
            const auto seen = static_cast<std::size_t>(std::count(list.begin(), list.end(), '\n'));
            // Mails to be deleted never count as seen before the server made
            // their deletion final.
            if (c.expire == 0) {
                EXPECT_GT(seen, 0u);
            } else {
                EXPECT_EQ(seen, 0u);
            }
            EXPECT_LE(seen, killedRows.size());
        }

        // Run again a minute later; then once more without any seen list.
        // (A mail without a date is stored with the time it arrived.)
        ScriptedInteraction quiet;
        clock.advance(std::chrono::minutes(1));
        SessionOutcome out = receiveAccount(d, acc, ReceivePolicy::client(), cfg, quiet, clock);
        EXPECT_EQ(out.end, SessionEnd::Finished);
        cfg.uidlPath.clear();
        clock.advance(std::chrono::minutes(1));
        out = receiveAccount(d, acc, ReceivePolicy::client(), cfg, quiet, clock);
        EXPECT_EQ(out.stored, 0);

        const auto [subjects, files] = storedRows();
        EXPECT_EQ(subjects.size(), mailbox.size());
        EXPECT_EQ(std::set<std::string>(subjects.begin(), subjects.end()).size(), mailbox.size());
        EXPECT_EQ(files.size(), kFiles);
        EXPECT_EQ(folderFiles(home.file("att")), std::set<std::string>(files.begin(), files.end()));
        EXPECT_TRUE(folderFiles(home.file("att/.pending")).empty());
        EXPECT_EQ(pop.mailbox("shop").size(), c.expire == 1 ? 0u : mailbox.size());
    }
}

// A mail whose one attachment is named by `disposition` (the parameters of
// its Content-Disposition) and holds "PDF" + k.
std::string attachmentMail(int k, const std::string& disposition) {
    return "Date: Tue, 3 Feb 2026 9:05:0" + std::to_string(k) +
           " +0900\r\nFrom: a@example.jp\r\nTo: shop@example.jp\r\nSubject: mitsumori" +
           std::to_string(k) + "\r\nMessage-ID: <m" + std::to_string(k) +
           "@example.jp>\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
           "--b\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nbody\r\n"
           "--b\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; " +
           disposition + "\r\n\r\n" + (k == 1 ? "UERGMQ==" : "UERGMg==") + "\r\n--b--\r\n";
}

// Attachment names holding ";" (plain or RFC 2231 encoded): the file the
// row lists is the file on disk. A file that cannot be moved in after its
// row is committed keeps its mail on the server; the next session moves the
// file in and then deletes the mail.
TEST_F(Receive, AttachmentNamesWithSemicolonsKeepTheirFiles) {
    server.addMessage("shop", attachmentMail(1, "filename=\"mitsumori;2026.pdf\""));
    server.addMessage("shop", attachmentMail(2, "filename*=UTF-8''mitsumori%3Bb.pdf"));
    start();
    account.expire = 1;
    // Once the first file waits to be moved in, something takes its place.
    HookedInteraction hooked;
    hooked.onPump = [&] {
        if (std::filesystem::exists(dir.file("att/.pending/mitsumori；2026.pdf")))
            std::filesystem::create_directory(dir.file("att/mitsumori；2026.pdf"));
    };
    SessionOutcome out =
        receiveAccount(database, account, ReceivePolicy::client(), settings, hooked, clock);
    EXPECT_EQ(out.end, SessionEnd::Failed);
    EXPECT_EQ(server.mailbox("shop").size(), 2u);
    std::filesystem::remove(dir.file("att/mitsumori；2026.pdf"));

    out = receive();
    EXPECT_EQ(out.end, SessionEnd::Finished);
    EXPECT_TRUE(server.mailbox("shop").empty());
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 2u);
    const std::pair<std::string, std::string> want[] = {{"mitsumori；2026.pdf", "PDF1"},
                                                         {"mitsumori；b.pdf", "PDF2"}};
    for (std::size_t k = 0; k < 2; ++k) {
        const auto entries = splitAttachList(stored[k].attach);
        ASSERT_EQ(entries.size(), 1u) << stored[k].attach;
        EXPECT_EQ(entries[0].displayName, want[k].first);
        EXPECT_EQ(entries[0].storedFile, dir.file("att/" + want[k].first));
        EXPECT_EQ(test::readFile(entries[0].storedFile), want[k].second);
    }
    for (const auto& e : std::filesystem::directory_iterator(dir.file("att/.pending")))
        EXPECT_EQ(e.path().filename(), ".lock");

    // An attachment folder whose path holds ";" could never be listed: the
    // session ends with a message naming it, and the mail stays.
    server.addMessage("shop", attachmentMail(3, "filename=\"c.pdf\""));
    settings.attachPath = dir.file("a;b") + "/";
    out = receive();
    EXPECT_EQ(out.end, SessionEnd::Failed);
    EXPECT_EQ(server.mailbox("shop").size(), 1u);
    EXPECT_EQ(rows().size(), 2u);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_NE(ui.messages.back().text.find("a;b"), std::string::npos) << ui.messages.back().text;
}

// Mails whose text was stored empty or garbled: each one's body is its text.
TEST_F(Receive, EveryMailIsStoredWithItsText) {
    const std::string sjis = "\x92\x8D\x95\xB6\x82\xA0\x82\xE8\x82\xAA\x82\xC6\x82\xA4";
    const std::string utf8 = "注文ありがとう";
    const std::string mp = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n";
    const std::string order = "Content-Type: text/plain; charset=us-ascii; name=\"order.txt\"\r\n";
    const std::pair<std::string, std::string> cases[] = {  // the rest of the mail, its body
        {mp + "--b\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n--b\r\n" + order +
             "Content-Disposition: attachment; filename=\"order.txt\"\r\n\r\nK-1\r\n--b--\r\n",
         "<p>html</p>"},
        {mp + "--b\r\n" + order + "\r\nK-1\r\n--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n--b--\r\n",
         "body"},
        {"MIME-Version: 1.0\r\n" + order + "\r\nK-1001\r\n", "K-1001\r\n"},
        {mp + "--b\r\n\r\nno type\r\n--b\r\nContent-Type: text/html\r\n\r\n<p>h\r\n--b--\r\n",
         "no type"},
        {"MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n\xEF\xBB\xBF" + utf8 +
             "\r\n",
         utf8 + "\r\n"},
        {"MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + sjis + "\r\n",
         utf8 + "\r\n"},
        {"MIME-Version: 1.0\r\nContent-Type: text/plain; charset=shift_jis\r\n\r\n" + utf8 +
             "\r\n",
         utf8 + "\r\n"},
        {"MIME-Version: 1.0\r\nContent-Type: text/plain; charset=iso-8859-1\r\n\r\n" + sjis +
             "\r\n",
         utf8 + "\r\n"},
        {"MIME-Version: 1.0\r\nContent-Type: text/plain; charset=euc-jp\r\n\r\n" + sjis + "\r\n",
         utf8 + "\r\n"},
    };
    int k = 0;
    for (const auto& [rest, body] : cases) {
        const std::string n = std::to_string(++k);
        server.addMessage("shop", "Date: Tue, 3 Feb 2026 9:05:07 +0900\r\nFrom: a@example.jp\r\n"
                                  "Subject: case" + n + "\r\nMessage-ID: <c" + n +
                                      "@example.jp>\r\n" + rest);
    }
    start();
    ASSERT_EQ(receive().stored, k);
    const auto stored = rowsBySubject();
    k = 0;
    for (const auto& [rest, body] : cases)
        EXPECT_EQ(stored.at("case" + std::to_string(++k)).body, body) << k;
}

// One bad character in a uuencoded block: the mail is stored with its text
// and its good attachment, the broken block is reported for it, and the
// mail is not fetched again.
TEST_F(Receive, ABrokenUuencodedBlockLeavesTheRestOfTheMailStored) {
    server.addMessage(
        "shop",
        "Date: Tue, 3 Feb 2026 9:05:07 +0900\r\nFrom: a@example.jp\r\nSubject: uu\r\n"
        "Message-ID: <uu@example.jp>\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\nK-1001\r\n"
        "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: x-uuencode\r\n"
        "Content-Disposition: attachment; filename=\"bad.bin\"\r\n\r\n"
        "begin 644 bad.bin\r\n#8{)C\r\n`\r\nend\r\n"
        "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
        "Content-Disposition: attachment; filename=\"good.bin\"\r\n\r\nZ29vZA==\r\n--b--\r\n");
    start();
    account.checkUidl = true;
    SessionOutcome out = receive();
    EXPECT_EQ(out.stored, 1);
    auto stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].body, "K-1001");
    const auto entries = splitAttachList(stored[0].attach);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].displayName, "good.bin");
    EXPECT_EQ(test::readFile(entries[0].storedFile), "good");
    const std::string log = jcode::cp932ToUtf8(test::readFile(dir.file("pop3.csv")));
    EXPECT_NE(log.find("1  添付ファイル「bad.bin」のuuencodeを復号できません。"), std::string::npos)
        << log;
    out = receive();
    EXPECT_EQ(out.stored + out.duplicates + out.skipped, 0);
}

// One order mail delivered twice (redelivered, or to two polled mailboxes):
// the copies differ only in their trace lines. The second is known as
// stored, and deleted as a stored mail is.
TEST_F(Receive, TheSameMailDeliveredTwiceIsStoredOnce) {
    const std::string date = "Tue, 3 Feb 2026 9:05:07 +0900";
    server.addMessage("shop", jisMail(date, "注文 K-1001", "K-1001\r\n", true, 1,
                                      "Return-Path: <a@example.jp>\r\nDelivered-To: shop@example.jp\r\n"
                                      "Received: from mx1 by pop; Tue, 3 Feb 2026 09:05:08 +0900\r\n"));
    server.addMessage("shop",
                      jisMail(date, "注文 K-1001", "K-1001\r\n", true, 1,
                              "Return-Path: <a@example.jp>\r\nX-Original-To: order@example.jp\r\n"
                              "Delivered-To: order@example.jp\r\nReceived: from mx2\r\n"
                              " by pop; Tue, 3 Feb 2026 09:06:00 +0900\r\n"));
    account.expire = 1;
    start();
    const SessionOutcome out = receive();
    EXPECT_EQ(out.stored, 1);
    EXPECT_EQ(out.duplicates, 1);
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_TRUE(server.mailbox("shop").empty());
}

// Between two mails (where the session waits on the server) the database
// is free for another writer, such as the client or another job.
TEST_F(Receive, AnotherWriterIsNotLockedOutWhileMailArrives) {
    for (int k = 1; k <= 2; ++k)
        server.addMessage("shop", jisMail("Tue, 3 Feb 2026 9:05:0" + std::to_string(k) + " +0900",
                                          "注文" + std::to_string(k), "x\r\n", true, k));
    start();
    db::OpenOptions quick;
    quick.busyTimeoutMs = 200;
    db::Database other = db::Database::open(dir.file("orvx.db"), quick);
    std::vector<std::string> failures;
    HookedInteraction hooked;
    int tries = 0;
    hooked.onPump = [&] {
        ++tries;
        try {
            other.execute("UPDATE [ACCOUNT] SET [ENABLED] = [ENABLED]");
        } catch (const std::exception& e) {
            failures.push_back(e.what());
        }
    };
    const SessionOutcome out = receiveAccount(database, account, ReceivePolicy::client(), settings,
                                              hooked, clock, false, /*batchRows=*/10);
    EXPECT_GE(tries, 2);
    EXPECT_EQ(out.stored, 2);
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_TRUE(failures.empty()) << failures.front();
}

// Deleting every mail received, with a seen-mail list: a session killed,
// or cut off from the server, after its first committed batch (rows stored
// and the list moved on, the deletions not yet made final by the server),
// then two normal runs: the server is empty and nothing is stored twice.
TEST_F(Receive, DeletionsLostWithTheSessionAreMadeByTheNextOnes) {
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed" : "cut off");
        test::TempDir home;
        test::DovecotServer pop;
        pop.addUser("shop", "secret");
        const int kMails = 8;
        for (int k = 1; k <= kMails; ++k)
            pop.addMessage("shop", jisMail("Tue, 3 Feb 2026 9:05:0" + std::to_string(k) + " +0900",
                                           "注文" + std::to_string(k), "x\r\n", true, k));
        pop.start();
        const std::string dbPath = home.file("orvx.db");
        core::createDatabaseFile(dbPath);
        ReceiveSettings cfg = settings;
        cfg.programFolder = home.str();
        cfg.attachPath = home.file("att") + "/";
        cfg.uidlPath = home.file("uidl") + "/";
        const auto portFile = [&] {
            home.write("pop3_port.txt", "shop##" + std::to_string(pop.port()) + "\r\n");
        };
        portFile();
        Pop3Account acc = account;
        acc.checkUidl = true;
        acc.expire = 1;
        const int batchRows = 3;
        if (killed) {
            const pid_t child = ::fork();
            if (child == 0) {
                db::Database d = db::Database::open(dbPath);
                // The list moved on with the first batch; killed at the second.
                ::setenv("ORVX_FAULT_POINT", "batch-committed@2", 1);
                receiveAccount(d, acc, ReceivePolicy::client(), cfg, ui, clock, false, batchRows);
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        } else {
            db::Database d = db::Database::open(dbPath);
            // Cut off once the first batch is committed.
            HookedInteraction hooked;
            bool cut = false;
            hooked.onPump = [&] {
                if (cut) return;
                db::Recordset rs = d.openRecordset("SELECT COUNT(*) AS N FROM MAILDATA");
                if (rs.field("N").integer() >= batchRows) {
                    pop.cut();
                    cut = true;
                }
            };
            const SessionOutcome out =
                receiveAccount(d, acc, ReceivePolicy::client(), cfg, hooked, clock, false, batchRows);
            EXPECT_TRUE(cut);
            EXPECT_EQ(out.end, SessionEnd::Failed);
            pop.start();
            portFile();
        }
        EXPECT_EQ(pop.mailbox("shop").size(), static_cast<std::size_t>(kMails));

        db::Database d = db::Database::open(dbPath);
        ScriptedInteraction quiet;
        for (int run = 0; run < 2; ++run)
            EXPECT_EQ(receiveAccount(d, acc, ReceivePolicy::client(), cfg, quiet, clock).end,
                      SessionEnd::Finished);
        EXPECT_TRUE(pop.mailbox("shop").empty());
        std::set<std::string> subjects;
        db::Recordset rs = d.openRecordset("SELECT SUBJECT FROM MAILDATA");
        int rows = 0;
        for (; !rs.eof(); rs.moveNext(), ++rows) subjects.insert(rs.text("SUBJECT"));
        EXPECT_EQ(rows, kMails);
        EXPECT_EQ(subjects.size(), static_cast<std::size_t>(kMails));
    }
}

TEST_F(Receive, WrongPasswordIsALoginFailure) {
    start();
    account.password = "wrong";
    const SessionOutcome out = receive();
    EXPECT_EQ(out.end, SessionEnd::LoginFailed);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "メール受信");
    EXPECT_NE(test::readFile(dir.file("pop3.csv")).find("unable to login"), std::string::npos);
}

// A mail without a Message-ID of its own fetched again under another unique
// id (the server written another way, Dovecot's ids made anew) is the mail
// stored, with and without a seen-mail list, and is deleted as a stored
// mail is; two different mails without one stay two.
TEST_F(Receive, AMailWithoutMessageIdIsKnownWhateverItsUniqueId) {
    const std::string date = "Tue, 3 Feb 2026 9:05:07 +0900";
    const std::vector<std::string> mailbox = {
        jisMail(date, "注文A", "A-1\r\n", false, 1),
        jisMail(date, "注文A", "A-2\r\n", false, 1),  // same header, another text
        jisMail("", "日付なし", "B\r\n", false, 2),   // neither a date nor an id
        jisMail(date, "注文C", "C\r\n", true, 3),
    };
    for (const bool seenList : {false, true}) {
        SCOPED_TRACE(seenList ? "with the seen-mail list" : "without");
        test::TempDir home;
        test::DovecotServer pop;
        pop.addUser("shop", "secret");
        for (const auto& m : mailbox) pop.addMessage("shop", m);
        const auto up = [&] {
            pop.start();
            home.write("pop3_port.txt", "shop##" + std::to_string(pop.port()) + "\r\n");
        };
        up();
        core::createDatabaseFile(home.file("orvx.db"));
        db::Database d = db::Database::open(home.file("orvx.db"));
        ReceiveSettings cfg = settings;
        cfg.programFolder = home.str();
        cfg.attachPath = home.file("att") + "/";
        cfg.uidlPath = seenList ? home.file("uidl") + "/" : "";
        Pop3Account acc = account;
        acc.checkUidl = seenList;
        const auto run = [&] {
            clock.advance(std::chrono::minutes(1));
            return receiveAccount(d, acc, ReceivePolicy::client(), cfg, ui, clock);
        };
        EXPECT_EQ(run().stored, 4);

        acc.server = "localhost";
        SessionOutcome out = run();
        EXPECT_EQ(out.end, SessionEnd::Finished);
        EXPECT_EQ(out.stored, 0);
        EXPECT_EQ(out.duplicates, 4);

        const std::string listBefore =
            seenList ? test::readFile(home.file("uidl/shop@localhost.uidl")) : "";
        // Now with every mail received deleted: the mails found stored go.
        pop.stop();
        pop.rebuildIndex("shop");
        up();
        acc.expire = 1;
        out = run();
        EXPECT_EQ(out.stored, 0);
        EXPECT_EQ(out.duplicates, 4);
        if (seenList) {
            EXPECT_NE(test::readFile(home.file("uidl/shop@localhost.uidl")), listBefore);
        }
        EXPECT_TRUE(pop.mailbox("shop").empty());

        std::multiset<std::string> bodies;
        db::Recordset rs = d.openRecordset("SELECT BODY FROM MAILDATA");
        for (; !rs.eof(); rs.moveNext()) bodies.insert(rs.text("BODY"));
        EXPECT_EQ(bodies, (std::multiset<std::string>{"A-1\r\n", "A-2\r\n", "B\r\n", "C\r\n"}));
    }
}

// One order delivered twice through two servers: the copies differ only in
// the lines the servers and their filters add (trace, spam and virus
// marks, authentication results, signatures made anew). The second copy is
// the mail stored, whether it comes in the same session or a later one; a
// mail that shares the key but not the attachment is kept as one of its own.
TEST_F(Receive, OneOrderDeliveredThroughTwoServersIsStoredOnce) {
    const auto copy = [](const std::string& via, const std::string& pdf) {
        return "Received: from " + via + ".example.net by pop; Tue, 3 Feb 2026 09:05:08 +0900\r\n"
               "Delivered-To: shop@example.jp\r\n"
               "X-Spam-Status: No, score=0." + std::to_string(via.size()) + "\r\n"
               "X-Spam-Score: " + via + "\r\n"
               "X-Virus-Scanned: amavisd-new at " + via + ".example.net\r\n"
               "Authentication-Results: " + via + ".example.net; dkim=pass\r\n"
               "ARC-Seal: i=1; a=rsa-sha256; d=" + via + ".example.net; b=" + via + "\r\n"
               "ARC-Authentication-Results: i=1; " + via + ".example.net; dkim=pass\r\n"
               "DKIM-Signature: v=1; a=rsa-sha256; d=example.jp; b=" + via + "\r\n"
               "Date: Tue, 3 Feb 2026 9:05:07 +0900\r\nFrom: order@example.jp\r\n"
               "To: shop@example.jp\r\nSubject: K-1007\r\nMessage-ID: <k1007@example.jp>\r\n"
               "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
               "--b\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nK-1007\r\n"
               "--b\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n"
               "Content-Disposition: attachment; filename=\"order.pdf\"\r\n\r\n" + pdf +
               "\r\n--b--\r\n";
    };
    const std::string first = copy("mx1", "UERGLUE="), second = copy("relay2", "UERGLUE=");
    const std::string other = copy("mx1", "UERGLUI=");  // another attachment
    for (const bool together : {true, false}) {
        SCOPED_TRACE(together ? "in one session" : "in two sessions");
        test::TempDir home;
        test::DovecotServer pop;
        pop.addUser("shop", "secret");
        pop.addMessage("shop", first);
        if (together) {
            pop.addMessage("shop", second);
            pop.addMessage("shop", other);
        }
        pop.start();
        home.write("pop3_port.txt", "shop##" + std::to_string(pop.port()) + "\r\n");
        core::createDatabaseFile(home.file("orvx.db"));
        db::Database d = db::Database::open(home.file("orvx.db"));
        ReceiveSettings cfg = settings;
        cfg.programFolder = home.str();
        cfg.attachPath = home.file("att") + "/";
        Pop3Account acc = account;
        acc.expire = 1;
        int stored = receiveAccount(d, acc, ReceivePolicy::client(), cfg, ui, clock).stored;
        if (!together) {
            pop.addMessage("shop", second);
            pop.addMessage("shop", other);
            stored += receiveAccount(d, acc, ReceivePolicy::client(), cfg, ui, clock).stored;
        }
        EXPECT_EQ(stored, 2);
        EXPECT_TRUE(pop.mailbox("shop").empty());
        std::map<std::string, std::string> pdfById;
        db::Recordset rs = d.openRecordset("SELECT MESS_ID, ATTACH FROM MAILDATA");
        for (; !rs.eof(); rs.moveNext()) {
            const auto entries = splitAttachList(rs.text("ATTACH"));
            ASSERT_EQ(entries.size(), 1u);
            const std::string id = rs.text("MESS_ID");
            pdfById[id.rfind("<k1007@example.jp>#", 0) == 0 ? "derived" : id] =
                test::readFile(entries[0].storedFile);
        }
        EXPECT_EQ(pdfById, (std::map<std::string, std::string>{{"<k1007@example.jp>", "PDF-A"},
                                                                {"derived", "PDF-B"}}));
    }
}

// One order delivered through two mailboxes, each with a filter that marks
// it its own way (authentication results, ARC and DKIM lines, spam and virus
// marks, trace lines), received from both: with or without a Message-ID, in
// one run or in two and in either order, it is stored once, with its
// invoice once. Mails that share only the text (another subject, sender,
// date or attachment) stay apart.
TEST_F(Receive, OneOrderThroughTwoFilteredMailboxesIsStoredOnce) {
    struct Order {
        std::string subject = "=?UTF-8?B?5rOo5paH?= K-2001";  // 注文 K-2001
        std::string from = "order@example.jp";
        std::string date = "Tue, 3 Feb 2026 9:05:07 +0900";
        std::string pdf = "UERGLUE=";  // PDF-A
        bool withId = false;
    };
    const auto delivered = [](const std::string& via, const Order& o) {
        std::string m = "Return-Path: <" + o.from + ">\r\n"
                        "Received: from " + via + ".example.net by pop; Tue, 3 Feb 2026 09:05:0" +
                        std::to_string(via.size()) + " +0900\r\n"
                        "Delivered-To: " + via + "@example.jp\r\n";
        if (via == "mx1")
            m += "X-Spam-Status: No, score=0.1\r\nX-Spam-Flag: NO\r\n"
                 "X-Virus-Scanned: amavisd-new at mx1.example.net\r\n";
        else
            m += "Authentication-Results: relay2.example.net; dkim=pass header.d=example.jp\r\n"
                 "ARC-Seal: i=1; a=rsa-sha256; d=relay2.example.net; b=c2VhbA==\r\n"
                 "ARC-Message-Signature: i=1; a=rsa-sha256; d=relay2.example.net; b=bXNn\r\n"
                 "ARC-Authentication-Results: i=1; relay2.example.net; spf=pass\r\n"
                 "DKIM-Signature: v=1; a=rsa-sha256; d=relay2.example.net;\r\n b=ZGtpbQ==\r\n";
        m += "Date: " + o.date + "\r\nFrom: " + o.from + "\r\nTo: shop@example.jp\r\nSubject: " +
             o.subject + "\r\n";
        if (o.withId) m += "Message-ID: <k2001@example.jp>\r\n";
        return m + "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                   "--b\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nK-2001 x 1\r\n"
                   "--b\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n"
                   "Content-Disposition: attachment; filename=\"invoice.pdf\"\r\n\r\n" +
               o.pdf + "\r\n--b--\r\n";
    };
    enum class Runs { OneRun, FirstThenSecond, SecondThenFirst };
    struct Case {
        std::string what;
        bool withId;
        Runs runs;
        std::function<void(Order&)> second;  // how the second mailbox's mail differs
        std::size_t rows;
    };
    const auto same = [](Order&) {};
    std::vector<Case> cases;
    for (const bool withId : {false, true})
        for (const Runs runs : {Runs::OneRun, Runs::FirstThenSecond, Runs::SecondThenFirst})
            cases.push_back({"the same order", withId, runs, same, 1});
    cases.push_back({"another subject", false, Runs::FirstThenSecond,
                     [](Order& o) { o.subject = "K-2002"; }, 2});
    cases.push_back({"another sender", false, Runs::FirstThenSecond,
                     [](Order& o) { o.from = "other@example.jp"; }, 2});
    cases.push_back({"another date", false, Runs::FirstThenSecond,
                     [](Order& o) { o.date = "Tue, 3 Feb 2026 9:05:08 +0900"; }, 2});
    cases.push_back({"another attachment", false, Runs::FirstThenSecond,
                     [](Order& o) { o.pdf = "UERGLUI="; }, 2});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what + (c.withId ? ", with a Message-ID" : ", without a Message-ID") +
                     (c.runs == Runs::OneRun            ? ", one run"
                      : c.runs == Runs::FirstThenSecond ? ", first mailbox first"
                                                        : ", second mailbox first"));
        Order first, second;
        first.withId = second.withId = c.withId;
        c.second(second);
        test::TempDir home;
        test::DovecotServer pop;
        pop.addUser("mx1", "secret");
        pop.addUser("relay2", "secret");
        pop.addMessage("mx1", delivered("mx1", first));
        pop.addMessage("relay2", delivered("relay2", second));
        pop.start();
        home.write("pop3_port.txt", "mx1##" + std::to_string(pop.port()) + "\r\nrelay2##" +
                                        std::to_string(pop.port()) + "\r\n");
        core::createDatabaseFile(home.file("orvx.db"));
        db::Database d = db::Database::open(home.file("orvx.db"));
        ReceiveSettings cfg = settings;
        cfg.programFolder = home.str();
        cfg.attachPath = home.file("att") + "/";
        cfg.uidlPath = home.file("uidl") + "/";
        std::vector<Pop3Account> accounts(2, account);
        accounts[0].accountId = accounts[0].login = "mx1";
        accounts[1].accountId = accounts[1].login = "relay2";
        for (Pop3Account& acc : accounts) acc.expire = 1;
        if (c.runs == Runs::SecondThenFirst) std::swap(accounts[0], accounts[1]);
        int stored = 0;
        if (c.runs == Runs::OneRun) {
            for (const Pop3Account& acc : accounts)
                stored += receiveAccount(d, acc, ReceivePolicy::client(), cfg, ui, clock).stored;
        } else {
            for (const Pop3Account& acc : accounts) {
                db::Database run = db::Database::open(home.file("orvx.db"));
                clock.advance(std::chrono::minutes(10));
                stored += receiveAccount(run, acc, ReceivePolicy::client(), cfg, ui, clock).stored;
            }
        }
        EXPECT_EQ(stored, static_cast<int>(c.rows));
        // The copy found stored goes from its server as a stored mail does.
        EXPECT_TRUE(pop.mailbox("mx1").empty());
        EXPECT_TRUE(pop.mailbox("relay2").empty());
        db::Recordset rs = d.openRecordset("SELECT ATTACH FROM MAILDATA");
        std::size_t rows = 0;
        for (; !rs.eof(); rs.moveNext(), ++rows) {
            const auto entries = splitAttachList(rs.text("ATTACH"));
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].displayName, "invoice.pdf");
        }
        EXPECT_EQ(rows, c.rows);
        std::size_t files = 0;
        for (const auto& e : std::filesystem::directory_iterator(home.file("att")))
            files += e.is_regular_file();
        EXPECT_EQ(files, c.rows);
    }
}

// Mails as some servers hand them over: an escaped archive line, a blank
// line or a stray line before the header, lines ended by CR alone. Each is
// stored with its sender, subject and text, none is reported, and none is
// fetched again.
TEST_F(Receive, EveryMailTheServerHandsOverIsRead) {
    const auto mail = [](int k, const std::string& eol) {
        const std::string n = std::to_string(k);
        return "Date: Tue, 3 Feb 2026 9:05:0" + n + " +0900" + eol + "From: a" + n +
               "@example.jp" + eol + "To: shop@example.jp" + eol + "Subject: case" + n + eol +
               "Message-ID: <case" + n + "@example.jp>" + eol + eol + "K-100" + n + eol;
    };
    server.addMessage("shop", ">From a1@example.jp Tue Feb  3 09:05:01 2026\r\n" + mail(1, "\r\n"));
    server.addMessage("shop", "\r\n" + mail(2, "\r\n"));
    server.addMessage("shop", "\r\n\r\n" + mail(3, "\r\n"));
    server.addMessage("shop", "a stray line\r\n" + mail(4, "\r\n"));
    std::string crOnly = mail(5, "\r");
    crOnly.pop_back();  // the server ends the last line
    server.addMessage("shop", crOnly);
    account.checkUidl = true;
    start();
    SessionOutcome out = receive();
    EXPECT_EQ(out.stored, 5);
    EXPECT_EQ(out.skipped, 0);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
    const auto stored = rowsBySubject();
    for (int k = 1; k <= 5; ++k) {
        const std::string n = std::to_string(k);
        ASSERT_TRUE(stored.count("case" + n)) << k;
        const Row& r = stored.at("case" + n);
        EXPECT_EQ(r.from, "a" + n + "@example.jp");
        EXPECT_EQ(r.messId, "<case" + n + "@example.jp>");
        EXPECT_EQ(r.body, "K-100" + n + "\r\n");
    }
    out = receive();
    EXPECT_EQ(out.stored + out.duplicates + out.skipped, 0);
}

// Control characters a mail brings (a quoted-printable =00 in its text, a
// NUL in the sender, one in an attachment's name) stay out of the stored
// texts, so SQL sees each text whole; TAB and line ends stay in the text,
// and the attachment keeps its bytes, NUL included.
TEST_F(Receive, StoredTextsHoldNoControlCharacters) {
    server.addMessage(
        "shop",
        "Date: Tue, 3 Feb 2026 9:05:07 +0900\r\nFrom: =?UTF-8?Q?Taro=00Yamada?= <a@example.jp>\r\n"
        "To: shop@example.jp\r\nSubject: =?UTF-8?Q?K-1=07008?=\r\nMessage-ID: <nul@example.jp>\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: text/plain; charset=utf-8\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
        "before=00after=09tab=0D=0Asecond line=1B\r\n"
        "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
        "Content-Disposition: attachment; filename*=UTF-8''a%00b.bin\r\n\r\nQQBC\r\n--b--\r\n");
    start();
    ASSERT_EQ(receive().stored, 1);
    const Row r = rows().at(0);
    EXPECT_EQ(r.from, "TaroYamada <a@example.jp>");
    EXPECT_EQ(r.subject, "K-1008");
    EXPECT_EQ(r.body, "beforeafter\ttab\r\nsecond line");
    const auto entries = splitAttachList(r.attach);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].displayName, "ab.bin");
    EXPECT_EQ(test::readFile(entries[0].storedFile), std::string("A\0B", 3));
    db::Recordset rs = database.openRecordset(
        "SELECT COUNT(*) AS N FROM MAILDATA WHERE BODY LIKE '%after%' AND "
        "FROM_NAME LIKE '%Yamada%' AND ATTACH LIKE '%b.bin'");
    EXPECT_EQ(rs.number("N"), 1);
}

// DEL goes out of stored texts where the other control characters go: from
// the subject and the text, also of a mail in ISO-2022-JP that holds DEL
// bytes. An attachment is listed under the name its file was given, both
// cleaned of control characters alike.
TEST_F(Receive, StoredTextsHoldNoDelAndAttachmentsAreListedAsTheirFiles) {
    server.addMessage(
        "shop",
        "Date: Tue, 3 Feb 2026 9:05:07 +0900\r\nFrom: a@example.jp\r\nTo: shop@example.jp\r\n"
        "Subject: =?UTF-8?Q?K-1=7F009?=\r\nMessage-ID: <del1@example.jp>\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: text/plain; charset=utf-8\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
        "before=7Fafter=09tab\r\n"
        "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
        "Content-Disposition: attachment; filename*=UTF-8''q%00p%0A%0Dx%09.bin\r\n\r\n"
        "QQBC\r\n--b--\r\n");
    server.addMessage("shop", "Date: Tue, 3 Feb 2026 9:05:08 +0900\r\nFrom: b@example.jp\r\n"
                              "To: shop@example.jp\r\nSubject: \x1b$BCmJ8\x1b(B K-\x7F" "1010\r\n"
                              "Message-ID: <del2@example.jp>\r\nMIME-Version: 1.0\r\n"
                              "Content-Type: text/plain; charset=ISO-2022-JP\r\n\r\n"
                              "\x1b$BCmJ8\x1b(B K-\x7F" "1010\r\n\x7Fnext\x7F line\r\n");
    start();
    ASSERT_EQ(receive().stored, 2);
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].subject, "K-1009");
    EXPECT_EQ(stored[0].body, "beforeafter\ttab");
    EXPECT_EQ(stored[1].subject, "注文 K-1010");
    EXPECT_EQ(stored[1].body, "注文 K-1010\r\nnext line\r\n");
    const auto entries = splitAttachList(stored[0].attach);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].displayName, "qpx.bin");
    EXPECT_EQ(entries[0].storedFile, dir.file("att/qpx.bin"));
    EXPECT_EQ(test::readFile(entries[0].storedFile), std::string("A\0B", 3));
    db::Recordset rs = database.openRecordset(
        "SELECT COUNT(*) AS N FROM MAILDATA WHERE "
        "instr(SUBJECT || BODY || coalesce(ATTACH, ''), char(127)) > 0");
    EXPECT_EQ(rs.number("N"), 0);
}

// The receive log begins with its header line, also where an earlier run
// left the file empty; a mail that fails before its header is read is
// named in it by its unique id.
TEST_F(Receive, TheReceiveLogIsWholeAndNamesAMailNotReadByItsUniqueId) {
    dir.write("pop3.csv", "");
    server.addMessage("shop", jisMail("Tue, 3 Feb 2026 9:05:07 +0900", "注文1", "x\r\n", true, 1));
    server.addMessage("shop", jisMail("Tue, 3 Feb 2026 9:05:08 +0900", "注文2", "y\r\n", true, 2));
    start();
    // The second mail goes from the server (another client took it) while
    // the session logs in anew after the first one.
    settings.pop3SessCnt = 1;
    HookedInteraction hooked;
    bool taken = false;
    hooked.onPump = [&] {
        if (taken || rows().empty()) return;
        server.removeMessage("shop", 1);
        taken = true;
    };
    const SessionOutcome out =
        receiveAccount(database, account, ReceivePolicy::client(), settings, hooked, clock);
    EXPECT_EQ(out.stored, 1);
    EXPECT_EQ(out.skipped, 1);
    const std::string log = test::readFile(dir.file("pop3.csv"));
    EXPECT_EQ(log.rfind("Account,Date,SentDate,From,Subject,Status\r\n", 0), 0u) << log;
    const std::regex failed(R"(\nshop,[0-9/: ]+,,,,2  UID 00000002[0-9a-fA-F]{8}  -ERR [^\r]*\r\n)");
    EXPECT_TRUE(std::regex_search(log, failed)) << log;
}

}  // namespace
}  // namespace orvx::reception
