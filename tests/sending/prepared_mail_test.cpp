// The prepared mail message: golden files for a single-part and a multipart
// mail, each also read back by Python's email package, the Message-ID, the
// From rule, refused addresses and the Bcc removal.
#include "sending/prepared_mail.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

#include "fixture.h"
#include "platform/mail/mail_message.h"
#include "sending/send_errors.h"

namespace orvx::sending {
namespace {

const std::string kGolden = ORVX_SOURCE_DIR "/tests/sending/golden/";

// Local time in Japan for the length of a test, so stamps and dates are fixed.
class JapanTime : public orvx::test::ScopedTimeZone {
  public:
    // "JST-9" is a POSIX TZ string: the zone is named JST and local time is nine hours ahead of
    // UTC, because POSIX counts the offset westward.
    JapanTime() : ScopedTimeZone("JST-9") {}
};

// Several tests build on this template. Its sender name holds a circled digit, and its Bcc field
// mixes a Japanese display name with a bare address. The read-back expectations show both coming
// out unchanged.
TemplateRecord shopTemplate() {
    TemplateRecord t;
    t.TEMPLATE_ID = "お礼";
    t.SENDMAIL_ID = "shop@example.jp";
    t.SIMEI = "ショップ①";
    t.CC_ADDRESS = "cc@example.jp";
    t.BCC_ADDRESS = "経理 <bcc@example.jp>, audit@example.jp";
    t.REPLY_ADDRESS = "support@example.jp";
    return t;
}

// Runs Python's email package on a message file and returns what it printed.
std::string pythonRead(const std::string& path) {
    // Stdout and stderr both go to one file. A failing script's message is then shown with the
    // EXPECT_EQ that checks the exit status.
    orvx::test::TempDir dir;
    const std::string out = dir.file("out.txt");
    const std::string cmd = "/usr/bin/python3 " ORVX_SOURCE_DIR "/tests/sending/read_mail.py '" +
                            path + "' > " + out + " 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << orvx::test::readFile(out);
    return orvx::test::readFile(out);
}

class PreparedMail : public test::SendingTest {
  protected:
    JapanTime japan;
    // The fixed instant is 2024-03-05 09:07:02.123 in Japan. Its milliseconds appear in the
    // Message-ID as "20240305090702.123".
    Clock::time_point at = fromLocal(2024, 3, 5, 9, 7, 2) + std::chrono::milliseconds(123);

    // A fresh MessageIdMaker on every call keeps the within-millisecond counter from one compose
    // out of the next. The sender is copied because F_MakeMessageId rewrites its argument into the
    // id's host part (see MessageIdsWithinOneMillisecond).
    std::string compose(const TemplateRecord& t, const MailDraft& d) {
        MessageIdMaker ids;
        std::string sender = t.SENDMAIL_ID;
        return composeMessage(t, d, "Orvelle4", ids.F_MakeMessageId(sender, at), at);
    }
    void expectGolden(const std::string& name, const std::string& bytes) {
        const std::string path = kGolden + name;
        // With ORVX_UPDATE_GOLDEN set, the golden file is first overwritten with the current
        // bytes. The comparison then checks the message against itself.
        if (std::getenv("ORVX_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << bytes;
        EXPECT_EQ(bytes, orvx::test::readFile(path)) << name;
    }
};

TEST_F(PreparedMail, SinglePartGoldenAndReadBack) {
    MailDraft d;
    d.to = "山田 太郎 <taro@example.jp>";
    // The half-width katakana ｶﾞｲﾄﾞ is read back by Python as full-width ガイド. The circled digit
    // and ㈱ survive unchanged.
    d.subject = "ご注文①㈱ ｶﾞｲﾄﾞ";
    // Lines holding only "." or starting with "." must come back as written. Python prints each
    // line end as "|".
    d.body = "山田様\r\nご注文ありがとうございます。①㈱ ｶﾀｶﾅ\r\n.\r\n.x\r\n";
    const std::string bytes = compose(shopTemplate(), d);
    expectGolden("single.eml", bytes);
    const std::string path = dir.write("single.eml", bytes);
    EXPECT_EQ(pythonRead(path),
              "subject=ご注文①㈱ ガイド\n"
              "from=ショップ① <shop@example.jp>\n"
              "to=山田 太郎 <taro@example.jp>\n"
              "bcc=経理 <bcc@example.jp>, audit@example.jp\n"
              "msgid=<20240305090702.123.Orvelle4@shop-example.jp>\n"
              "date=2024-03-05T09:07:02+09:00\n"
              "body=山田様|ご注文ありがとうございます。①㈱ カタカナ|.|.x|\n");
}

TEST_F(PreparedMail, MultipartGoldenWithAJapaneseAttachmentName) {
    TemplateRecord t = shopTemplate();
    t.BCC_ADDRESS.clear();
    // A template whose ATTACH_FILE is set counts as a template with attachments. The multipart
    // structure depends on this, not on the draft having files.
    t.ATTACH_FILE = "<@3@>;";
    std::string pdf = "%PDF-1.4\n";
    // The file is the 9-byte "%PDF-1.4\n" plus bytes 0 to 199, so 209 bytes. Python reports that
    // size and the first six bytes in hex, 255044462d31, which is "%PDF-1".
    for (int i = 0; i < 200; ++i) pdf += static_cast<char>(i);
    MailDraft d;
    d.to = "taro@example.jp";
    d.subject = "請求書";
    d.body = "添付をご確認下さい。";
    d.attachments = {dir.write("請求書①.pdf", pdf)};
    const std::string bytes = compose(t, d);
    expectGolden("multipart.eml", bytes);
    const std::string path = dir.write("multipart.eml", bytes);
    EXPECT_EQ(pythonRead(path),
              "subject=請求書\n"
              "from=ショップ① <shop@example.jp>\n"
              "to=taro@example.jp\n"
              "bcc=None\n"
              "msgid=<20240305090702.123.Orvelle4@shop-example.jp>\n"
              "date=2024-03-05T09:07:02+09:00\n"
              "body=添付をご確認下さい。\n"
              "attach=請求書①.pdf 209 255044462d31\n");
    // Our own reader finds the name too; a template with attachments gives a
    // multipart message also to a mail without a file.
    std::vector<std::string> names;
    ASSERT_TRUE(F_GetMailAttachNames(platform::mail::MailMessage::load(path), names));
    EXPECT_EQ(names, std::vector<std::string>{"請求書①.pdf"});
    d.attachments.clear();
    const std::string none = compose(t, d);
    EXPECT_NE(none.find("This is a multi-part message in MIME format.\r\n"), std::string::npos);
    // Without a file the preamble is still written, yet the reader finds no attachment name and
    // returns false.
    EXPECT_FALSE(F_GetMailAttachNames(platform::mail::MailMessage::parse(none), names));
}

TEST_F(PreparedMail, ShortBodiesWithAnAttachmentKeepTheBoundaryOnItsOwnLine) {
    TemplateRecord t = shopTemplate();
    t.BCC_ADDRESS.clear();
    t.ATTACH_FILE = "<@3@>;";
    MailDraft d;
    d.to = "taro@example.jp";
    d.attachments = {dir.write("a.txt", "A")};
    // The body and the text read back up to the line end before the boundary.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"x", "x"}, {"\r", ""}, {"\n", ""}, {"xy", "xy"}, {"x\r\n", "x"}};
    for (const auto& [body, text] : cases) {
        d.body = body;
        const std::string bytes = compose(t, d);
        const auto m = platform::mail::MailMessage::parse(bytes);
        std::string got = m.text();
        // The reader's text may end with the line end that precedes the boundary. One trailing CR
        // LF is dropped, so a lone "\r" or "\n" body compares as empty.
        if (got.ends_with("\r\n")) got.resize(got.size() - 2);
        EXPECT_EQ(got, text) << body;
        std::vector<std::string> names;
        ASSERT_TRUE(F_GetMailAttachNames(m, names)) << body;
        EXPECT_EQ(names, std::vector<std::string>{"a.txt"});
    }
}

TEST_F(PreparedMail, MessageIdsWithinOneMillisecond) {
    MessageIdMaker ids;
    // Each call rewrites its argument, so every id gets its own copy of the address.
    std::string a = "shop@example.jp", b = a, c = a, d = a;
    EXPECT_EQ(ids.F_MakeMessageId(a, at), "<20240305090702.123.Orvelle4@shop-example.jp>");
    EXPECT_EQ(a, "shop-example.jp");
    // Within the same millisecond a counter digit is appended: the second id gets .1230 and the
    // third .1231. One millisecond later the id is plain .124 again.
    EXPECT_EQ(ids.F_MakeMessageId(b, at), "<20240305090702.1230.Orvelle4@shop-example.jp>");
    EXPECT_EQ(ids.F_MakeMessageId(c, at), "<20240305090702.1231.Orvelle4@shop-example.jp>");
    EXPECT_EQ(ids.F_MakeMessageId(d, at + std::chrono::milliseconds(1)),
              "<20240305090702.124.Orvelle4@shop-example.jp>");
}

TEST_F(PreparedMail, FromRuleHtmlAndRefusedAddresses) {
    // With no name the From is the bare address. A name is wrapped in double quotes, or in single
    // quotes when it holds a double quote itself.
    EXPECT_EQ(fromText("", "shop@example.jp"), "shop@example.jp");
    EXPECT_EQ(fromText("Shop", "s@x.jp"), "\"Shop\" <s@x.jp>");
    EXPECT_EQ(fromText("The \"Best\" Shop", "s@x.jp"), "'The \"Best\" Shop' <s@x.jp>");

    TemplateRecord t = shopTemplate();
    // HTML_MAIL 1 gives a single-part text/html message in ISO-2022-JP, 7bit, with no multipart
    // wrapper.
    t.HTML_MAIL = 1;
    MailDraft d;
    d.to = "taro@example.jp";
    d.body = "<p>こんにちは</p>";
    const std::string html = compose(t, d);
    EXPECT_NE(html.find("\r\nContent-Type: text/html; charset=\"ISO-2022-JP\"\r\n"
                        "Content-Transfer-Encoding: 7bit\r\n\r\n"),
              std::string::npos);
    EXPECT_EQ(html.find("multipart"), std::string::npos);
    // A subject from data loses its line breaks.
    d.subject = "a\r\nBcc: evil@example.jp";
    // The CR LF is removed rather than folded, so the text after it stays inside the Subject
    // field.
    EXPECT_NE(compose(t, d).find("\r\nSubject: aBcc: evil@example.jp\r\n"), std::string::npos);

    // Each of these To values must throw Error with kErrAddressRefused: an embedded line break, no
    // @, a blank in the local part, an unclosed angle bracket, a trailing tab, and an empty
    // domain.
    const char* refused[] = {"taro@example.jp\r\nBcc: evil@example.jp",
                             "山田",
                             "a b@x.jp",
                             "<a@x.jp",
                             "a@x.jp\t",
                             "taro@"};
    for (const char* to : refused) {
        d.to = to;
        try {
            compose(t, d);
            ADD_FAILURE() << to;
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), kErrAddressRefused) << to;
        }
    }
    d.to = "";
    // An empty To is accepted.
    EXPECT_NO_THROW(compose(t, d));
    t.CC_ADDRESS = "not an address";
    d.to = "taro@example.jp";
    // The Cc address is checked as well.
    EXPECT_THROW(compose(t, d), Error);
}

// The longest line of a message, CR LF not counted.
std::size_t longestLine(const std::string& m) {
    std::size_t longest = 0;
    for (std::size_t pos = 0; pos < m.size();) {
        std::size_t end = m.find("\r\n", pos);
        if (end == std::string::npos) end = m.size();
        longest = std::max(longest, end - pos);
        // Skipping two bytes steps over the CR LF. On the last piece end equals the size, so pos
        // passes it and the loop stops. A bare LF stays inside its line.
        pos = end + 2;
    }
    return longest;
}

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST_F(PreparedMail, EveryLineFitsAMailLineAndReadsBackAsWritten) {
    // At three bytes per character in UTF-8 this one line is 1500 bytes, beyond 998, so the cases
    // below expect base64.
    const std::string paragraph = repeated("あいうえお", 100);  // 500 full-width characters
    const std::string html =
        "<html><body>" + repeated("<p>ご注文ありがとうございます。</p>", 200) + "</body></html>";
    struct Case {
        std::string subject, body;
        bool html, attach;
        const char* encoding;  // of the text part
    } cases[] = {
        {"ご案内", "山田様\r\n" + paragraph + "\r\n", false, false, "base64"},
        {"ご案内", html, true, false, "base64"},
        {"ご案内", html, true, true, "base64"},
        {"ご案内", "short\r\nlines\r\n", false, true, "7bit"},
        // ASCII subjects: folded at blanks, or encoded where a word is too long
        {repeated("Order ", 199) + "Thanks", "x\r\n", false, false, "7bit"},
        {repeated("x", 1200), "x\r\n", false, false, "7bit"},
        {repeated("注文", 300) + " " + repeated("y", 950), "x\r\n", false, false, "7bit"},
        // the subject keeps its quotes; signs go as their full-width forms
        {"\"引用\" のご案内 <例>", "¥1,000 ‾ ¢£¬\r\n", false, false, "7bit"},
    };
    for (const auto& c : cases) {
        TemplateRecord t = shopTemplate();
        t.HTML_MAIL = c.html ? 1 : 0;
        if (c.attach) t.ATTACH_FILE = "a.pdf";
        MailDraft d;
        d.to = "taro@example.jp";
        d.subject = c.subject;
        d.body = c.body;
        const std::string bytes = compose(t, d);
        const std::string label = c.subject.substr(0, 20) + " / " + c.body.substr(0, 20);
        // 998 is the RFC 5322 limit on a line's length, CR LF not counted.
        EXPECT_LE(longestLine(bytes), 998u) << label;
        EXPECT_NE(bytes.find(std::string("Content-Transfer-Encoding: ") + c.encoding + "\r\n"),
                  std::string::npos)
            << label;
        // Our reader and Python's both read what was written.
        const auto m = platform::mail::MailMessage::parse(bytes);
        std::string subject = c.subject, body = c.body;
        // The signs ¥ ‾ ¢ £ ¬ are read back as their full-width forms ￥ ￣ ￠ ￡ ￢.
        if (body.starts_with("¥")) body = "￥1,000 ￣ ￠￡￢\r\n";
        EXPECT_EQ(m.subject(), subject) << label;
        EXPECT_EQ(m.text(), body) << label;
        std::string piped = body;
        // Python's reader prints each line end as "|", so the expected body is converted the same
        // way.
        for (std::size_t at; (at = piped.find("\r\n")) != std::string::npos;)
            piped.replace(at, 2, "|");
        const std::string py = pythonRead(dir.write("long.eml", bytes));
        EXPECT_NE(py.find("subject=" + subject + "\n"), std::string::npos) << label << py;
        EXPECT_NE(py.find("body=" + piped + "\n"), std::string::npos) << label;
    }
}

// Both a folded continuation line and an upper-case BCC name are removed. A "Bcc:" after the blank
// line is body text and stays.
TEST(RemoveBccLine, WholeFieldFromTheHeaderOnly) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"To: a@x\r\nBcc: b@x,\r\n c@x\r\nSubject: s\r\n\r\nBcc: body\r\n",
         "To: a@x\r\nSubject: s\r\n\r\nBcc: body\r\n"},
        {"To: a@x\r\n\r\nBcc: body stays\r\n", "To: a@x\r\n\r\nBcc: body stays\r\n"},
        {"BCC: b@x\r\nTo: a@x\r\n\r\nx", "To: a@x\r\n\r\nx"},
    };
    for (const auto& c : cases) {
        std::string t = c.in;
        S_RemoveBccLine(t);
        EXPECT_EQ(t, c.out);
    }
}

}  // namespace
}  // namespace orvx::sending
