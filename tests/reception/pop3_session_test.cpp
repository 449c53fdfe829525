// The receive session against an in-memory POP3 server that can be made to
// fail at any step, an in-memory mail store and a small header parser.
#include "reception/pop3_session.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "reception/header_decoding.h"
#include "reception/receive_adapters.h"
#include "support/doubles.h"
#include "support/temp_dir.h"

namespace orvx::reception {
namespace {

struct FakeMail {
    std::string uid;
    std::string bytes;  // CR LF line ends
};

// A mailbox with POP3 numbering: deletions are committed at logout, after
// which the remaining messages are numbered again from 1.
class FakePop : public PopConnection {
  public:
    std::vector<FakeMail> box;
    std::vector<bool> marked;
    int stateValue = kPopClosed;
    int logins = 0;
    int logouts = 0;
    int timeoutMs = -1;
    int port = 0;
    std::vector<std::string> commands;  // every command sent
    // Failures: a command text (or "LOGIN") mapped to the numbers to raise,
    // one per attempt; 0 lets the attempt through.
    std::map<std::string, std::vector<int>> failures;
    // Replies that replace the normal answer to a command.
    std::map<std::string, std::string> replies;
    // After a failure with this number the connection is gone.
    bool dropOnFailure = true;
    // A time-out leaves the connection closed too.
    bool timeoutDrops = false;

    void setTimeout(int ms) override { timeoutMs = ms; }
    void login(const std::string&, const std::string&, const std::string&, int p) override {
        failIfScripted("LOGIN");
        ++logins;
        port = p;
        marked.assign(box.size(), false);
        stateValue = kPopConnected;
    }
    long count() override { return static_cast<long>(box.size()); }
    std::string command(const std::string& text, bool) override {
        if (stateValue != kPopConnected) throw orvx::Error(10057, "not connected");
        commands.push_back(text);
        failIfScripted(text);
        if (auto it = replies.find(text); it != replies.end()) return it->second;
        std::istringstream in(text);
        std::string verb;
        long n = 0;
        in >> verb >> n;
        if (verb == "UIDL" && n > 0) {
            if (n > static_cast<long>(box.size())) return "-ERR no such message";
            return "+OK " + std::to_string(n) + " " + box[n - 1].uid;
        }
        if (verb == "UIDL") {
            std::string r = "+OK\r\n";
            for (std::size_t k = 0; k < box.size(); ++k)
                r += std::to_string(k + 1) + " " + box[k].uid + "\r\n";
            return r;
        }
        if (verb == "RSET") {
            marked.assign(box.size(), false);
            return "+OK";
        }
        if (n < 1 || n > static_cast<long>(box.size()) || marked[n - 1])
            return "-ERR no such message";
        const std::string& bytes = box[n - 1].bytes;
        if (verb == "TOP") {
            const auto end = bytes.find("\r\n\r\n");
            return "+OK\r\n" + (end == std::string::npos ? bytes : bytes.substr(0, end + 2));
        }
        if (verb == "RETR") return "+OK\r\n" + bytes;
        if (verb == "DELE") {
            marked[n - 1] = true;
            return "+OK deleted";
        }
        return "-ERR unknown";
    }
    int state() override { return stateValue; }
    // Pipelining: commands are taken at once, answered when read.
    bool piped = false;
    std::deque<std::pair<std::string, bool>> inFlight;
    bool pipelining() override { return piped; }
    void write(const std::string& text) override { inFlight.emplace_back(text, false); }
    std::string read(bool multiline) override {
        const auto [text, unused] = inFlight.front();
        inFlight.pop_front();
        return command(text, multiline);
    }
    void drop() override {
        inFlight.clear();
        stateValue = kPopClosed;
    }
    std::vector<std::string>* events = nullptr;
    // The connection is cut at QUIT: the deletions of the login are not made.
    bool quitCut = false;
    bool logout() override {
        if (events) events->push_back("logout");
        ++logouts;
        if (quitCut) {
            marked.assign(box.size(), false);
            stateValue = kPopClosed;
            return false;
        }
        std::vector<FakeMail> keep;
        for (std::size_t k = 0; k < box.size(); ++k)
            if (!marked[k]) keep.push_back(box[k]);
        box = keep;
        marked.assign(box.size(), false);
        stateValue = kPopClosed;
        return true;
    }

  private:
    void failIfScripted(const std::string& key) {
        auto it = failures.find(key);
        if (it == failures.end() || it->second.empty()) return;
        const int number = it->second.front();
        it->second.erase(it->second.begin());
        if (number == 0) return;
        // A reply read to its end but unreadable (11102) leaves the
        // connection as it was.
        if ((dropOnFailure && number != 10060 && number != 11102) ||
            (timeoutDrops && number == 10060))
            stateValue = kPopClosed;
        throw orvx::Error(number, "failure " + std::to_string(number));
    }
};

class MemStore : public MailStore {
  public:
    std::vector<core::MailDataRow> rows;
    // The identity kept with each row, by message id.
    std::map<std::string, MailIdentity> identities;
    bool exists(const std::string& d, const std::string& f, const std::string& m) override {
        return find(d, f, m) != nullptr;
    }
    void add(const core::MailDataRow& row, const MailIdentity& identity) override {
        if (row.SUBJECT == failSubject) throw orvx::Error(3261, "locked");
        (batching ? pendingRows : rows).push_back(row);
        identities[row.MESS_ID] = identity;
    }
    std::optional<MailIdentity> identityOf(const std::string& d, const std::string& f,
                                           const std::string& m) override {
        if (!find(d, f, m) || !identities.count(m)) return std::nullopt;
        return identities[m];
    }
    std::vector<StoredMailKey> findByUid(const std::string& uidKey) override {
        return findBy([&](const MailIdentity& i) { return i.uidKey == uidKey; });
    }
    std::vector<StoredMailKey> findByDigest(const std::string& digest) override {
        return findBy([&](const MailIdentity& i) { return i.digest == digest; });
    }
    bool sameAsStored(const core::MailDataRow& row, const MailIdentity& identity) override {
        const core::MailDataRow* r = find(row.RECV_DATE, row.FROM_NAME, row.MESS_ID);
        if (!r || r->BODY != row.BODY) return false;
        identities.emplace(row.MESS_ID, identity);  // one kept before stays
        return true;
    }
    std::string failSubject;
    std::vector<std::string>* events = nullptr;
    void flush() override {
        if (events) events->push_back("flush");
        if (failFlush && !pendingRows.empty()) {
            pendingRows.clear();  // the commit failed: the batch is rolled back
            throw orvx::Error(3261, "locked");
        }
        rows.insert(rows.end(), pendingRows.begin(), pendingRows.end());
        pendingRows.clear();
    }
    bool pending() const override { return !pendingRows.empty(); }

    const core::MailDataRow* find(const std::string& d, const std::string& f,
                                  const std::string& m) const {
        for (const auto* list : {&rows, &pendingRows})
            for (const auto& r : *list)
                if (r.RECV_DATE == d && r.FROM_NAME == f && r.MESS_ID == m) return &r;
        return nullptr;
    }
    template <class Pred>
    std::vector<StoredMailKey> findBy(Pred pred) const {
        std::vector<StoredMailKey> out;
        for (const auto& r : rows) {
            auto it = identities.find(r.MESS_ID);
            if (it != identities.end() && pred(it->second))
                out.push_back({r.RECV_DATE, r.FROM_NAME, r.MESS_ID, it->second.uidKey});
        }
        return out;
    }
    // Rows wait for flush() like the database store's batches.
    bool batching = false;
    bool failFlush = false;
    std::vector<core::MailDataRow> pendingRows;
};

// A small parser: unfolded header fields, the body as the message text.
ParsedMail fakeParse(std::string_view bytes, platform::mail::AttachmentSink*) {
    if (bytes.find("UNREADABLE") != std::string_view::npos) throw orvx::Error(11102, "unreadable");
    ParsedMail out;
    const auto end = bytes.find("\r\n\r\n");
    out.rawHeader = std::string(end == std::string_view::npos ? bytes : bytes.substr(0, end + 2));
    if (end != std::string_view::npos) out.body.messageText = std::string(bytes.substr(end + 4));
    std::string header = out.rawHeader;
    out.date = F_GetHeaderField(header, "Date: ");
    out.messageId = F_GetHeaderField(header, "Message-ID: ");
    out.received = F_GetHeaderField(header, "Received: ");
    out.from = F_GetHeaderField(header, "From: ");
    out.subject = F_GetHeaderField(header, "Subject: ");
    const std::string to = F_GetHeaderField(header, "To: ");
    if (!to.empty()) out.to.push_back(to);
    out.body.mime = !F_GetHeaderField(header, "MIME-Version: ").empty();
    return out;
}

HeaderDecoders plainDecoders() {
    HeaderDecoders d;
    d.convertJapanese = [](std::string_view t) { return std::string(t); };
    d.mimeHeaderDecode = [](std::string_view t) {
        std::string s(t);
        if (s == "=?UTF-8?B?5pel5pys?=") return std::string("日本");
        return s;
    };
    d.stripByWayOf = [](std::string_view t) {
        const auto p = t.find("(by way of");
        std::string s(t.substr(0, p));
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return p == std::string_view::npos ? std::string(t) : s;
    };
    return d;
}

std::string mailText(int k, const std::string& date = "Tue, 3 Feb 2026 09:05:07 +0900",
                     bool withId = true) {
    std::string m;
    if (!date.empty()) m += "Date: " + date + "\r\n";
    m += "From: sender" + std::to_string(k) + "@example.jp\r\n";
    m += "To: shop@example.jp\r\n";
    m += "Subject: order " + std::to_string(k) + "\r\n";
    if (withId) m += "Message-ID: <m" + std::to_string(k) + "@example.jp>\r\n";
    m += "\r\nbody " + std::to_string(k) + "\r\n";
    return m;
}

struct Harness {
    test::TempDir dir;
    FakePop pop;
    MemStore store;
    ScriptedInteraction ui;
    FakeClock clock{fromLocal(2026, 2, 10, 12, 0, 0)};
    ReceiveSettings settings;
    Pop3Account account;

    Harness() {
        settings.getLog = true;
        settings.logPath = dir.str() + "/";
        settings.uidlPath = dir.str() + "/uidl/";
        settings.programFolder = dir.str();
        settings.attachPath = dir.str();
        account.accountId = "shop";
        account.mailId = "shop@example.jp";
        account.server = "pop.example.jp";
        account.login = "user";
        account.password = "secret";
    }
    void fill(int n) {
        for (int k = 1; k <= n; ++k) pop.box.push_back({"uid" + std::to_string(k), mailText(k)});
    }
    SessionOutcome run(const ReceivePolicy& policy = ReceivePolicy::client()) {
        Pop3Session session(pop, store, fakeParse, plainDecoders(), ui, clock, policy, settings);
        return session.S_POP3(account);
    }
    std::string uidlFile() const {
        return test::readFile(dir.file("uidl/user@pop.example.jp.uidl"));
    }
    std::string logText() const { return test::readFile(dir.file("pop3.csv")); }
    std::vector<std::string> subjects() const {
        std::vector<std::string> out;
        for (const auto& r : store.rows) out.push_back(r.SUBJECT);
        return out;
    }
};

int countOf(const std::vector<std::string>& items, const std::string& prefix) {
    int n = 0;
    for (const auto& i : items)
        if (i.rfind(prefix, 0) == 0) ++n;
    return n;
}

int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(Pop3Session, StoresNewMailAndASecondSessionFetchesNothing) {
    Harness h;
    h.fill(3);
    h.account.checkUidl = true;
    const auto out = h.run();
    EXPECT_EQ(out.end, SessionEnd::Finished);
    EXPECT_EQ(out.stored, 3);
    ASSERT_EQ(h.store.rows.size(), 3u);
    const core::MailDataRow& r = h.store.rows[0];
    EXPECT_EQ(r.RECV_DATE, "2026/02/03 09:05:07");
    EXPECT_EQ(r.FROM_NAME, "sender1@example.jp");
    EXPECT_EQ(r.TO_NAME, "shop@example.jp");
    EXPECT_EQ(r.SUBJECT, "order 1");
    EXPECT_EQ(r.BODY, "body 1\r\n");
    EXPECT_EQ(r.MESS_ID, "<m1@example.jp>");
    EXPECT_EQ(r.MAIL_ID, "shop@example.jp");
    EXPECT_EQ(r.DL_DATE, 20260210);
    EXPECT_EQ(h.uidlFile(), "uid1\r\nuid2\r\nuid3\r\n\r\n");
    EXPECT_EQ(h.pop.box.size(), 3u);  // EXPIRE 0 keeps the server copies
    EXPECT_EQ(h.pop.port, 110);
    EXPECT_EQ(h.logText(),
              "Account,Date,SentDate,From,Subject,Status\r\n"
              "shop,2026/02/10 12:00:00,2026/02/03 09:05:07,sender1@example.jp,order 1,\r\n"
              "shop,2026/02/10 12:00:00,2026/02/03 09:05:07,sender2@example.jp,order 2,\r\n"
              "shop,2026/02/10 12:00:00,2026/02/03 09:05:07,sender3@example.jp,order 3,\r\n");
    EXPECT_EQ(h.ui.messages.size(), 0u);
    EXPECT_EQ(countOf(h.ui.statuses, "ｱｶｳﾝﾄ：shop  pop.example.jp から受信中．．．(1/3)"), 1);

    h.pop.commands.clear();
    const auto again = h.run();
    EXPECT_EQ(again.stored, 0);
    EXPECT_EQ(h.pop.commands, (std::vector<std::string>{"UIDL"}));
    EXPECT_EQ(h.pop.logins, 2);
    EXPECT_EQ(h.pop.logouts, 2);
}

TEST(Pop3Session, DuplicatesAreFoundWithoutTheSeenList) {
    Harness h;
    h.fill(2);
    h.pop.box.push_back({"uid3", mailText(3, "Tue, 3 Feb 2026 09:05:07 +0900", false)});
    h.pop.box.push_back({"uid4", mailText(3, "Tue, 3 Feb 2026 09:05:07 +0900", false)});
    EXPECT_EQ(h.run().stored, 4);  // two mails without Message-ID stay apart
    EXPECT_NE(h.store.rows[2].MESS_ID, h.store.rows[3].MESS_ID);
    const auto again = h.run();
    EXPECT_EQ(again.stored, 0);
    EXPECT_EQ(again.duplicates, 4);  // the generated ids are stable
    EXPECT_EQ(countOf({h.logText()}, "Account"), 1);
}

TEST(Pop3Session, AMailSharingAStoredMailsKeyIsStoredUnderAKeyOfItsOwn) {
    // Same date, sender and Message-ID, different content (a sender that
    // reuses its ids); and the first mail delivered twice.
    const std::string first = mailText(1);
    std::string second = first;
    second.replace(second.find("body 1"), 6, "body 2");
    struct Case {
        bool seenList;  // unique ids known: stored mails need no fetching
    } cases[] = {{true}, {false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seenList);
        Harness h;
        if (!c.seenList) h.settings.uidlPath.clear();
        h.account.expire = 1;
        const auto load = [&] { h.pop.box = {{"a1", first}, {"a2", second}, {"a3", first}}; };
        load();
        auto out = h.run();
        EXPECT_EQ(out.stored, 2);
        EXPECT_EQ(out.duplicates, 1);
        ASSERT_EQ(h.store.rows.size(), 2u);
        EXPECT_EQ(h.store.rows[0].MESS_ID, "<m1@example.jp>");
        EXPECT_EQ(h.store.rows[1].MESS_ID.rfind("<m1@example.jp>#", 0), 0u);
        EXPECT_EQ(h.store.rows[1].MESS_ID.size(), 15u + 17u);
        EXPECT_EQ(h.store.rows[1].BODY, "body 2\r\n");
        EXPECT_TRUE(h.pop.box.empty());  // each one stored (or the same as one stored)

        // The same three fetched again are all known by their unique ids
        // (asked also without a seen-mail list); only the second delivery,
        // whose id no stored mail carries, is fetched whole.
        load();
        h.pop.commands.clear();
        out = h.run();
        EXPECT_EQ(out.stored, 0);
        EXPECT_EQ(out.duplicates, 3);
        EXPECT_EQ(h.store.rows.size(), 2u);
        EXPECT_EQ(countOf(h.pop.commands, "RETR"), 1);
    }
}

TEST(Pop3Session, PipelinedBatchesHandleEveryMailOnce) {
    {
        // More mails than one batch; a time-out with replies on their way
        // drops the connection, and the batch is taken up after a new login.
        Harness h;
        h.pop.piped = true;
        h.fill(40);
        h.account.expire = 1;
        h.pop.failures["RETR 5"] = {10060};
        const auto out = h.run();
        EXPECT_EQ(out.end, SessionEnd::Finished);
        EXPECT_EQ(out.stored, 40);
        EXPECT_EQ(h.pop.logins, 2);
        EXPECT_TRUE(h.pop.box.empty());
        std::set<std::string> subjects;
        for (const auto& r : h.store.rows) subjects.insert(r.SUBJECT);
        EXPECT_EQ(subjects.size(), 40u);
        std::string seen;
        for (int k = 1; k <= 40; ++k) seen += "uid" + std::to_string(k) + "\r\n";
        EXPECT_EQ(h.uidlFile(), seen + "\r\n");  // every mail seen
    }
    {
        // Esc in the middle of a batch: the mails before it are deleted as
        // the rule says, the one in hand and the rest stay.
        Harness h;
        h.pop.piped = true;
        h.fill(10);
        h.account.expire = 1;
        h.ui.cancelAfterPumps = 4;
        const auto out = h.run();
        EXPECT_EQ(out.end, SessionEnd::Cancelled);
        EXPECT_EQ(out.stored, 4);
        EXPECT_EQ(h.pop.box.size(), 7u);
        EXPECT_EQ(h.pop.logouts, 1);
    }
    {
        // Session splits every three mails, each batch ending at a split.
        Harness h;
        h.pop.piped = true;
        h.fill(10);
        h.account.expire = 1;
        h.settings.pop3SessCnt = 3;
        const auto out = h.run();
        EXPECT_EQ(out.stored, 10);
        EXPECT_EQ(h.pop.logins, 4);
        EXPECT_TRUE(h.pop.box.empty());
    }
}

TEST(Pop3Session, MailStoredBeforeIdentitiesWereKeptIsComparedByItsText) {
    for (const char* body : {"body 1\r\n", "other\r\n"}) {
        Harness h;
        h.fill(1);
        core::MailDataRow old;
        old.RECV_DATE = "2026/02/03 09:05:07";
        old.FROM_NAME = "sender1@example.jp";
        old.MESS_ID = "<m1@example.jp>";
        old.BODY = body;
        h.store.rows.push_back(old);
        const auto out = h.run();
        const bool same = std::string(body) == "body 1\r\n";
        EXPECT_EQ(out.duplicates, same ? 1 : 0);
        EXPECT_EQ(h.store.rows.size(), same ? 1u : 2u);
        // The identity is kept from now on.
        EXPECT_EQ(h.store.identities.size(), 1u);
    }
}

TEST(Pop3Session, GeneratedIdDoesNotDependOnTheSeenList) {
    Harness h;
    h.pop.box.push_back({"uid1", mailText(1, "Tue, 3 Feb 2026 09:05:07 +0900", false)});
    h.pop.box.push_back({"uid2", mailText(1, "Tue, 3 Feb 2026 09:05:07 +0900", false)});
    h.settings.uidlPath.clear();
    EXPECT_EQ(h.run().stored, 2);  // same header, told apart by their ids
    h.settings.uidlPath = h.dir.str() + "/uidl/";
    const auto again = h.run();
    EXPECT_EQ(again.stored, 0);
    EXPECT_EQ(again.duplicates, 2);
}

TEST(Pop3Session, DeletionRules) {
    {
        Harness h;
        h.fill(3);
        h.account.expire = 1;
        h.pop.box[1].bytes = mailText(2, "Tue, 3 Foo 2026 09:05:07 +0900");  // unreadable date
        h.pop.box[1].bytes.insert(0, "Received: from a by b; Tue, 3 Feb 2026 10:00:00 +0900\r\n");
        EXPECT_EQ(h.run().stored, 3);
        EXPECT_EQ(h.store.rows[1].RECV_DATE, "2026/02/03 10:00:00");  // from Received
        ASSERT_EQ(h.pop.box.size(), 1u);  // only the mail with the bad date stays
        EXPECT_EQ(h.pop.box[0].uid, "uid2");
    }
    {
        Harness h;
        h.account.expire = 2;
        h.account.expireDay = 7;
        h.pop.box.push_back({"old", mailText(1, "3 Feb 2026 23:59:00 +0900")});  // 7 days
        h.pop.box.push_back({"new", mailText(2, "4 Feb 2026 00:00:01 +0900")});  // 6 days
        h.run();
        ASSERT_EQ(h.pop.box.size(), 1u);
        EXPECT_EQ(h.pop.box[0].uid, "new");
        h.clock.advance(std::chrono::hours(24));
        h.run();  // already stored, deleted all the same
        EXPECT_TRUE(h.pop.box.empty());
        EXPECT_EQ(h.store.rows.size(), 2u);
    }
}

TEST(Pop3Session, RefusedFetchIsSkippedLoggedAndKept) {
    // With unique ids a new mail is fetched whole at once; without them its
    // header comes first, and a refused TOP is followed by RETR.
    for (bool ids : {true, false}) {
        Harness h;
        h.fill(2);
        h.account.expire = 1;
        if (!ids) h.pop.replies["UIDL"] = "-ERR no ids";
        h.pop.replies["TOP 1 0"] = "-ERR busy";
        h.pop.replies["RETR 1"] = "-ERR locked";
        const auto out = h.run();
        EXPECT_EQ(out.skipped, 1);
        EXPECT_EQ(out.stored, 1);
        EXPECT_EQ(h.pop.box.size(), 1u);  // the skipped mail is not deleted
        EXPECT_EQ(h.ui.texts(),
                  (std::vector<std::string>{"メールを受信できません。スキップします。"}));
        EXPECT_EQ(h.ui.messages[0].title, "ﾒｰﾙ受信・仕訳");
        // Named by its unique id, where the server gave one.
        EXPECT_NE(h.logText().find(ids ? "shop,2026/02/10 12:00:00,,,,1  UID uid1  -ERR locked\r\n"
                                       : "shop,2026/02/10 12:00:00,,,,1  -ERR locked\r\n"),
                  std::string::npos)
            << h.logText();
        EXPECT_EQ(countOf(h.pop.commands, "TOP"), ids ? 0 : 2);
    }
}

TEST(Pop3Session, UnreadableMailIsSkippedAndKept) {
    Harness h;
    h.fill(3);
    h.account.expire = 1;
    h.pop.box[1].bytes = "Date: Tue, 3 Feb 2026 09:05:07 +0900\r\nX: UNREADABLE\r\n\r\nx\r\n";
    const auto out = h.run();
    EXPECT_EQ(out.end, SessionEnd::Finished);
    EXPECT_EQ(out.stored, 2);
    ASSERT_EQ(h.pop.box.size(), 1u);
    EXPECT_EQ(h.pop.box[0].bytes.find("UNREADABLE") != std::string::npos, true);
    // Reported for that mail, not passed over in silence.
    EXPECT_EQ(h.ui.texts(),
              (std::vector<std::string>{"メールを受信できませんでした。スキップします。"}));
    EXPECT_NE(h.logText().find(",,,2  UID uid2  unreadable\r\n"), std::string::npos)
        << h.logText();
}

// A mail left on the server because it could not be read stays out of the
// seen-mail list: the next session tries it (and reports it) again.
TEST(Pop3Session, UnreadableMailIsTriedAgainNextSession) {
    Harness h;
    h.fill(3);
    h.account.checkUidl = true;
    h.pop.box[1].bytes = "Date: Tue, 3 Feb 2026 09:05:07 +0900\r\nX: UNREADABLE\r\n\r\nx\r\n";
    EXPECT_EQ(h.run().stored, 2);
    EXPECT_EQ(h.uidlFile(), "uid1\r\n");
    const auto again = h.run();
    EXPECT_EQ(again.stored, 0);
    EXPECT_EQ(again.skipped, 1);
    EXPECT_EQ(occurrences(h.logText(), "2  unreadable"), 2);
    EXPECT_EQ(h.uidlFile(), "uid1\r\n");
}

// A reply the client read to its end but could not keep (a line far too
// long): that mail is reported and left on the server, the others are stored
// and deleted, with commands sent one by one or several at once.
TEST(Pop3Session, ReplyTooLongToKeepSkipsOnlyItsMail) {
    for (const bool piped : {false, true}) {
        SCOPED_TRACE(piped ? "piped" : "one by one");
        Harness h;
        h.fill(3);
        h.pop.piped = piped;
        h.account.expire = 1;
        h.pop.failures["RETR 2"] = {11102};
        const auto out = h.run();
        EXPECT_EQ(out.end, SessionEnd::Finished);
        EXPECT_EQ(out.stored, 2);
        EXPECT_EQ(out.skipped, 1);
        ASSERT_EQ(h.pop.box.size(), 1u);
        EXPECT_EQ(h.pop.box[0].uid, "uid2");
        EXPECT_NE(h.logText().find(",2  UID uid2  failure 11102\r\n"), std::string::npos)
            << h.logText();
        ASSERT_EQ(h.ui.messages.size(), 1u);
        EXPECT_EQ(h.ui.messages[0].text, "メールを受信できませんでした。スキップします。");
    }
}

TEST(Pop3Session, RawHeaderRoadWhenNoDateCanBeRead) {
    Harness h;
    h.pop.box.push_back({"u1",
                         "From: a@example.jp (by way of relay)\r\nSubject: =?UTF-8?B?5pel5pys?=\r\n"
                         "\r\nplain body\r\n"});
    const auto out = h.run();
    ASSERT_EQ(out.stored, 1);
    const core::MailDataRow& r = h.store.rows[0];
    EXPECT_EQ(r.RECV_DATE, "2026/02/10 12:00:00");  // the current time
    EXPECT_EQ(r.FROM_NAME, "a@example.jp");
    EXPECT_EQ(r.SUBJECT, "日本");
    EXPECT_EQ(r.TO_NAME, ";Unknown");
    EXPECT_EQ(r.BODY, "plain body\r\n");
    EXPECT_FALSE(r.MESS_ID.empty());
}

TEST(Pop3Session, LongHeaderTextsAreCutByCodePage932Bytes) {
    Harness h;
    std::string m = mailText(1);
    const std::string wide(200 * 3, 'x');
    std::string jp;
    for (int k = 0; k < 200; ++k) jp += "あ";
    m.replace(m.find("order 1"), 7, jp);
    m.replace(m.find("sender1@example.jp"), 18, std::string(300, 's'));
    h.pop.box.push_back({"u", m});
    h.run();
    ASSERT_EQ(h.store.rows.size(), 1u);
    EXPECT_EQ(h.store.rows[0].SUBJECT.size(), 127u * 3);  // 254 bytes of code page 932
    EXPECT_EQ(h.store.rows[0].FROM_NAME, std::string(255, 's'));
}

TEST(Pop3Session, MeterStartsEmptyForEachAccount) {
    Harness h;
    h.fill(2);
    h.run();
    EXPECT_EQ(h.ui.meterValue, 2);  // full after the first account
    h.pop.failures["LOGIN"] = {10061};
    h.run();  // the next account's login fails
    EXPECT_EQ(h.ui.meterValue, 0);
    EXPECT_GT(h.ui.meterMax, 0);  // empty, not hidden
}

TEST(Pop3Session, LoginRetriesOnceAfterATimeOut) {
    Harness h;
    h.fill(1);
    h.pop.failures["LOGIN"] = {10060};
    const auto start = h.clock.now();
    EXPECT_EQ(h.run().stored, 1);
    EXPECT_GE(h.clock.now() - start, std::chrono::seconds(2));
}

TEST(Pop3Session, FailedLoginMessagesAndLogByPolicy) {
    struct Case {
        std::vector<int> failures;
        ReceivePolicy policy;
        int rasOrLan;
        std::vector<std::string> texts;
        bool unreadablePassword = false;
    } cases[] = {
        {{10060, 10060}, ReceivePolicy::client(), 2, {"10060  タイムアウトが発生しました。"}},
        {{10061},
         ReceivePolicy::client(),
         1,
         {"10061  サーバーが接続を拒否しました。", "ダイヤルアップ接続を切断しますか？"}},
        {{10061}, ReceivePolicy::runner(true), 1, {"10061  サーバーが接続を拒否しました。"}},
        {{20001}, ReceivePolicy::runner(false), 2, {}},
        // A stored password that cannot be decrypted (no key, or another
        // computer's): no login is tried, and the operator is told what to do.
        {{},
         ReceivePolicy::client(),
         2,
         {"接続アカウント shop の保存されたパスワードを復号できません。\r\n"
          "接続設定でパスワードを入力し直して下さい。"},
         true},
    };
    for (auto& c : cases) {
        Harness h;
        h.fill(1);
        h.account.rasOrLan = c.rasOrLan;
        h.pop.failures["LOGIN"] = c.failures;
        h.ui.answers = {kYes};
        bool hungUp = false;
        Pop3Session session(h.pop, h.store, fakeParse, plainDecoders(), h.ui, h.clock, c.policy,
                            h.settings);
        session.hangUp = [&] { hungUp = true; };
        session.revealPassword = [&](const std::string& stored) {
            if (c.unreadablePassword)
                throw orvx::Error(30003, "鍵ファイル /k を読めません。");
            return stored;
        };
        const auto out = session.S_POP3(h.account);
        EXPECT_EQ(out.end, SessionEnd::LoginFailed);
        EXPECT_EQ(h.pop.logins, 0);
        EXPECT_EQ(h.ui.texts(), c.texts);
        EXPECT_EQ(hungUp, c.texts.size() == 2);
        if (!c.texts.empty()) {
            EXPECT_EQ(h.ui.messages[0].title, c.policy.sessionTitle);
        }
        EXPECT_NE(h.logText().find(",,,,unable to login\r\n"), std::string::npos);
        EXPECT_TRUE(h.store.rows.empty());
        EXPECT_EQ(h.uidlFile(), "");  // nothing written
    }
}

TEST(Pop3Session, LostConnectionSavesTheListUpToTheLastMailHandled) {
    Harness h;
    h.fill(4);
    h.account.checkUidl = true;
    h.pop.failures["RETR 3"] = {10053};
    const auto out = h.run();
    EXPECT_EQ(out.end, SessionEnd::Failed);
    EXPECT_EQ(out.errorNumber, 10053);
    EXPECT_EQ(out.stored, 2);
    EXPECT_EQ(h.uidlFile(), "uid1\r\nuid2\r\n");  // not the failed mail
    EXPECT_EQ(h.pop.logouts, 0);                  // the connection was gone
    ASSERT_EQ(h.ui.messages.size(), 1u);
    EXPECT_EQ(h.ui.messages[0].text, "10053  failure 10053");
    EXPECT_EQ(h.ui.messages[0].icon, Icon::None);
    EXPECT_EQ(h.ui.messages[0].title, "メール受信");

    // The next session starts at the failed mail, a new one: fetched
    // whole at once.
    h.pop.commands.clear();
    EXPECT_EQ(h.run().stored, 2);
    EXPECT_EQ(h.pop.commands[1], "RETR 3");
}

// A session that stored mails to be deleted but ended before the server made
// the deletions final: the seen-mail list does not count those mails as
// seen, so the next session deletes them (and stores nothing twice).
TEST(Pop3Session, DeletionsNotMadeFinalAreMadeByTheNextSession) {
    struct Case {
        const char* what;
        std::function<void(Harness&)> fault;
    };
    const Case cases[] = {
        {"connection cut at QUIT", [](Harness& h) { h.pop.quitCut = true; }},
        {"connection lost after two mails", [](Harness& h) { h.pop.failures["RETR 3"] = {10053}; }},
        {"DELE refused", [](Harness& h) { h.pop.replies["DELE 2"] = "-ERR busy"; }},
        {"split session cut at QUIT",
         [](Harness& h) {
             h.settings.pop3SessCnt = 2;
             h.pop.quitCut = true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        h.fill(4);
        h.account.checkUidl = true;
        h.account.expire = 1;
        c.fault(h);
        h.run();
        EXPECT_FALSE(h.pop.box.empty());
        h.pop.quitCut = false;
        h.pop.failures.clear();
        h.pop.replies.clear();
        h.run();
        EXPECT_TRUE(h.pop.box.empty());
        EXPECT_EQ(h.subjects(),
                  (std::vector<std::string>{"order 1", "order 2", "order 3", "order 4"}));
    }
}

TEST(Pop3Session, ErrorBeforeTheFirstMailKeepsTheOldList) {
    Harness h;
    h.fill(2);
    h.account.checkUidl = true;
    h.dir.write("uidl/user@pop.example.jp.uidl", "old\r\n");
    h.pop.failures["RETR 1"] = {10053};
    EXPECT_EQ(h.run().end, SessionEnd::Failed);
    EXPECT_EQ(h.uidlFile(), "old\r\n");
}

TEST(Pop3Session, TimeOutsInTheMailPhaseAreRetriedThreeTimes) {
    Harness h;
    h.fill(2);
    h.pop.failures["RETR 1"] = {10060, 10060};
    h.pop.failures["RETR 2"] = {10060, 10060};
    const auto out = h.run();
    EXPECT_EQ(out.end, SessionEnd::Failed);  // the fourth time-out ends the session
    EXPECT_EQ(out.errorNumber, 10060);
    EXPECT_EQ(out.stored, 1);
    EXPECT_EQ(h.pop.logouts, 1);  // still connected: logged out
}

TEST(Pop3Session, TimeOutWithTheConnectionGoneLogsInAgain) {
    Harness h;
    h.fill(2);
    h.pop.timeoutDrops = true;
    h.pop.failures["RETR 2"] = {10060};
    const auto out = h.run();
    EXPECT_EQ(out.end, SessionEnd::Finished);
    EXPECT_EQ(out.stored, 2);
    EXPECT_EQ(h.pop.logins, 2);
}

TEST(Pop3Session, EscEndsAfterTheMailInHand) {
    Harness h;
    h.fill(4);
    h.account.expire = 1;
    h.ui.cancelAfterPumps = 2;
    const auto out = h.run();
    EXPECT_EQ(out.end, SessionEnd::Cancelled);
    EXPECT_EQ(out.stored, 2);
    EXPECT_EQ(h.pop.box.size(), 3u);  // no deletion for the mail in hand at Esc
    EXPECT_EQ(h.uidlFile(), "uid1\r\nuid2\r\n");
    EXPECT_EQ(h.pop.logouts, 1);

    Harness r;
    r.fill(4);
    r.ui.cancelAfterPumps = 2;
    EXPECT_EQ(r.run(ReceivePolicy::runner(false)).stored, 4);  // the runner has no Esc
}

TEST(Pop3Session, EscDuringATransferEndsQuietly) {
    Harness h;
    h.fill(3);
    h.ui.cancel = true;  // Esc already pressed when the transfer was aborted
    h.pop.failures["RETR 1"] = {10057};
    const auto out = h.run();
    EXPECT_EQ(out.end, SessionEnd::Aborted);
    EXPECT_TRUE(h.ui.messages.empty());
    EXPECT_EQ(h.uidlFile(), "");
    EXPECT_EQ(h.pop.logouts, 0);
}

TEST(Pop3Session, SessionSplitFollowsTheServersNewNumbering) {
    for (bool withUidl : {true, false}) {
        Harness h;
        h.fill(5);
        h.account.expire = 1;
        h.settings.pop3SessCnt = 2;
        if (!withUidl) {
            h.settings.uidlPath.clear();
        }
        const auto out = h.run();
        EXPECT_EQ(out.end, SessionEnd::Finished) << withUidl;
        EXPECT_EQ(h.subjects(),
                  (std::vector<std::string>{"order 1", "order 2", "order 3", "order 4", "order 5"}))
            << withUidl;
        EXPECT_TRUE(h.pop.box.empty()) << withUidl;
        EXPECT_EQ(h.pop.logins, 3) << withUidl;  // again after mails 2 and 4
        EXPECT_EQ(out.skipped, 0);
    }
}

TEST(Pop3Session, RowsAreMadeDurableBeforeEveryLogout) {
    Harness h;
    h.fill(3);
    h.account.expire = 1;
    h.settings.pop3SessCnt = 2;
    std::vector<std::string> events;
    h.pop.events = &events;
    h.store.events = &events;
    h.run();
    EXPECT_EQ(events, (std::vector<std::string>{"flush", "logout", "flush", "logout"}));
}

TEST(Pop3Session, MailThatCannotBeStoredStaysOnTheServer) {
    Harness h;
    h.fill(3);
    h.account.expire = 1;
    h.account.checkUidl = true;
    h.store.failSubject = "order 2";
    const auto out = h.run();
    EXPECT_EQ(out.end, SessionEnd::Failed);
    EXPECT_EQ(out.errorNumber, 3261);
    ASSERT_EQ(h.pop.box.size(), 2u);  // the stored mail went, the failed one stays
    EXPECT_EQ(h.pop.box[0].uid, "uid2");
    EXPECT_EQ(h.uidlFile(), "uid1\r\n");
    EXPECT_EQ(h.ui.texts(), (std::vector<std::string>{"3261  locked"}));
}

TEST(Pop3Session, FailedCommitKeepsTheServerCopiesAndTheListOpen) {
    Harness h;
    h.fill(3);
    h.account.expire = 1;
    h.account.checkUidl = true;
    h.store.batching = true;
    h.store.failFlush = true;
    const auto out = h.run();
    EXPECT_EQ(out.end, SessionEnd::Failed);
    EXPECT_EQ(out.errorNumber, 3261);
    EXPECT_TRUE(h.store.rows.empty());
    // The rows were lost: no server copy went and no mail counts as seen.
    EXPECT_EQ(h.pop.box.size(), 3u);
    EXPECT_EQ(h.uidlFile().find("uid"), std::string::npos) << h.uidlFile();

    // The receive log says nothing of mails whose rows were lost.
    EXPECT_EQ(h.logText().find("order"), std::string::npos) << h.logText();

    // Once the data store takes rows again every mail arrives.
    h.store.failFlush = false;
    EXPECT_EQ(h.run().stored, 3);
    EXPECT_EQ(occurrences(h.logText(), "order"), 3);
    EXPECT_EQ(h.store.rows.size(), 3u);
    EXPECT_TRUE(h.pop.box.empty());
}

TEST(Pop3Session, UidlFailureByPolicy) {
    Harness c;
    c.fill(2);
    c.pop.failures["UIDL"] = {10053};
    c.pop.dropOnFailure = false;
    EXPECT_EQ(c.run().stored, 2);  // the client goes on
    EXPECT_EQ(c.uidlFile(), "\r\n");

    Harness r;
    r.fill(2);
    r.pop.failures["UIDL"] = {10053};
    r.pop.dropOnFailure = false;
    const auto out = r.run(ReceivePolicy::runner(false));
    EXPECT_EQ(out.end, SessionEnd::Failed);  // the runner ends the session
    EXPECT_TRUE(r.store.rows.empty());
}

TEST(Pop3Session, PortFileOnlyForTheClient) {
    Harness h;
    h.dir.write("pop3_port.txt", "shop##1110\r\n");
    h.run();
    EXPECT_EQ(h.pop.port, 1110);
    h.run(ReceivePolicy::runner(false));
    EXPECT_EQ(h.pop.port, 110);
}

}  // namespace
}  // namespace orvx::reception

namespace orvx::reception {
namespace {

TEST(Pop3Session, FoldedIso2022JpSubjectIsJoinedWithoutABlank) {
    // A subject in raw ISO-2022-JP folded over two lines: the fold adds no
    // blank inside the Japanese text, on both programs.
    for (bool runner : {false, true}) {
        Harness h;
        std::string m = mailText(1);
        m.replace(m.find("Subject: order 1"), 16,
                  "Subject: \x1b$B$4CmJ8\x1b(B\r\n \x1b$B3NG'\x1b(B");  // ご注文 / 確認
        h.pop.box.push_back({"u1", m});
        const ReceivePolicy policy =
            runner ? ReceivePolicy::runner(false) : ReceivePolicy::client();
        Pop3Session session(h.pop, h.store, parseMailMessage, standardDecoders(), h.ui, h.clock,
                            policy, h.settings);
        session.S_POP3(h.account);
        ASSERT_EQ(h.store.rows.size(), 1u);
        EXPECT_EQ(h.store.rows[0].SUBJECT, "ご注文確認") << runner;
    }
}

TEST(Pop3Session, RunnerConvertsTheRecipientListOnceMore) {
    for (bool runner : {false, true}) {
        Harness h;
        h.fill(1);
        HeaderDecoders d = plainDecoders();
        d.convertJapanese = [](std::string_view t) { return "[" + std::string(t) + "]"; };
        const ReceivePolicy policy =
            runner ? ReceivePolicy::runner(false) : ReceivePolicy::client();
        Pop3Session session(h.pop, h.store, fakeParse, d, h.ui, h.clock, policy, h.settings);
        session.S_POP3(h.account);
        ASSERT_EQ(h.store.rows.size(), 1u);
        EXPECT_EQ(h.store.rows[0].TO_NAME, runner ? "[shop@example.jp]" : "shop@example.jp");
        EXPECT_EQ(h.store.rows[0].BODY, "[body 1\r\n]");  // the body is converted on both
    }
}

}  // namespace
}  // namespace orvx::reception
