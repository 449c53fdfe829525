// The received-message object on real Japanese mails and on mails with
// hostile attachment names.
#include "platform/mail/mail_message.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "base/utf8.h"
#include "platform/jcode/jcode.h"
#include "platform/mail/mail_error.h"
#include "platform/mail/mime_reader.h"
#include "support/mail_servers.h"
#include "support/nested_mails.h"
#include "support/temp_dir.h"

namespace mail = orvx::platform::mail;
namespace fs = std::filesystem;

namespace {

bool contains(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}

// A multipart message with one text part and one attachment whose
// Content-Disposition parameters are `dispositionParams`.
std::string withAttachment(const std::string& dispositionParams, const std::string& data = "QUJD") {
    return "From: shop@example.jp\r\nTo: buyer@example.jp\r\nSubject: att\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
           "--b1\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nhello\r\n"
           "--b1\r\nContent-Type: application/octet-stream\r\n"
           "Content-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; " +
           dispositionParams + "\r\n\r\n" + data + "\r\n--b1--\r\n";
}

}  // namespace

TEST(MailMessage, RealJapaneseMails) {
    struct Case {
        const char* file;
        const char* subject;
        const char* from;
        const char* firstTo;
        const char* textHas;
        std::vector<std::string> mediaTypes;  // of the leaf parts
        std::vector<std::string> fileNames;   // of the attachments
    };
    const Case cases[] = {
        // ISO-2022-JP encoded word with a NEC special character.
        {"14-jis-nec-special.eml",
         "テスト①",
         "<softbank@i.softbank.jp>",
         "info@jpmobile-rails.org",
         "丸数字のテストです②ⅱ",
         {},
         {}},
        // Raw ISO-2022-JP in the Subject line.
        {"20-jis-raw-subject.eml",
         "空メールアドレス作成完了",
         "",
         "elena-admin@fml.org",
         "上記アドレスに空メールを送信すると",
         {},
         {}},
        // Raw EUC-JP header and body without MIME.
        {"27-eucjp-raw-no-mime.eml",
         "メール配信サーバ障害（２月２２日）のご連絡",
         "admin@umin.ac.jp",
         "fml-help-admin@ffs.fml.org",
         "fml-help-admin@ffs.fml.org 様",
         {},
         {}},
        // UTF-8 in base64, headers without a blank after the colon.
        {"28-utf8-base64-nospace.eml",
         "iPhone au メッセージ",
         "au@ezweb.ne.jp",
         "ogawa@jpmobile.jp",
         "施設に送信。",
         {},
         {}},
        // multipart/mixed holding multipart/alternative, Shift_JIS.
        {"25-sjis-docomo-emoji-alt.eml",
         nullptr,
         "docomo@docomo.ne.jp",
         "info@jpm-rails.org",
         "テストです",
         {"text/plain", "text/html"},
         {}},
        // Encoded words inside quoted file names, Shift_JIS and ISO-2022-JP.
        {"24-sjis-everywhere.eml",
         "エンコードテスト Shift_JIS",
         "システム <admin@localhost>",
         "システム <admin@localhost>",
         "エンコードテスト",
         {"text/plain", "application/octet-stream", "application/octet-stream"},
         {"エンコードテスト.txt", "エンコードテスト.txt"}},
        {"39-jis-rfc2231-filename.eml",
         "エンコードテスト ISO-2022-JP",
         "システム <admin@localhost>",
         "システム <admin@localhost>",
         "エンコードテスト",
         {"text/plain", "application/octet-stream", "application/octet-stream"},
         {"エンコードテスト.txt", "エンコードテスト.txt"}},
        // Extended parameters: a long UTF-8 name, and a name in two pieces.
        {"32-utf8-rfc2231-longname.eml",
         nullptr,
         "Mikel Lindsaar <mikel@test.lindsaar.net>",
         "Mikel Lindsaar <raasdnil@gmail.com>",
         "",
         {"text/plain"},
         {"かきくけこかきくけこかきくけこかきくけこかきくけこ.txt"}},
        {"33-rfc2231-continuation.eml",
         "test",
         "webmail-imap <user5@example.jp>",
         "user5@example.jp",
         "test",
         {"text/plain", "text/plain"},
         {"テストあいう.txt"}},
        // Mails kept in an archive begin with its "From sender date" line:
        // the header starts after it.
        {"06-jis-odd-folding.eml",
         nullptr,
         "Atsushi Yoshida <atsushi@example.com>",
         "rudeboyjet@gmail.com",
         "",
         {},
         {}},
        {"19-jis-raw-subject-no-mime.eml",
         nullptr,
         "support@freeserve.ne.jp",
         "elena-admin@nuinui.net",
         "",
         {},
         {}},
        {"23-sjis-attachment-mhonarc.eml",
         "MIME text/plain attach with Shift_JIS (CP932)",
         "Shinichiro HIDA <shinichiro@stained-g.net>",
         "mhonarc-users@mhonarc.org",
         "",
         {"text/plain", "text/plain", "text/plain", "text/plain", "text/plain"},
         {"test-sjis.txt", "test-archive.txt"}},
        // An enclosed message is one attachment.
        {"02-jis-message-rfc822.eml",
         nullptr,
         "Shin-ichiro OGAWA <info@jpmobile.jp>",
         "info+to@jp.mobile",
         "本文です",
         {"text/plain", "message/rfc822"},
         {"pc-mail.eml"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        orvx::test::TempDir dir;
        const auto m = mail::MailMessage::parse(orvx::test::testMail(c.file), dir.str());
        if (c.subject) {
            EXPECT_EQ(m.subject(), c.subject);
        }
        EXPECT_EQ(m.from(), c.from);
        ASSERT_FALSE(m.to().empty());
        EXPECT_EQ(m.to()[0], c.firstTo);
        EXPECT_TRUE(contains(m.text(), c.textHas)) << m.text();
        EXPECT_TRUE(orvx::isValidUtf8(m.text()));
        EXPECT_NE(m.rawHeader().rfind("From ", 0), 0u);
        std::vector<std::string> types, names;
        for (const auto& p : m.parts()) {
            types.push_back(p.mediaType);
            if (!p.attachment) continue;
            names.push_back(p.fileName);
            ASSERT_FALSE(p.storedFile.empty());
            EXPECT_EQ(fs::path(p.storedFile).parent_path(), dir.path());
            struct stat st {};
            ASSERT_EQ(::stat(p.storedFile.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
        EXPECT_EQ(types, c.mediaTypes);
        EXPECT_EQ(names, c.fileNames);
        EXPECT_EQ(m.attachmentCount(), static_cast<long>(c.fileNames.size()));
        // Two attachments with the same name never share a file.
        const auto stored = m.storedFiles();
        EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()).size(), stored.size());
    }
}

TEST(MailMessage, HeadersByNameAndRawHeader) {
    const auto m = mail::MailMessage::parse(orvx::test::testMail("20-jis-raw-subject.eml"));
    EXPECT_EQ(m.header("date"), "26 Mar 2003 00:14:50 +0900");
    EXPECT_EQ(m.header("Message-ID"), "<20030325151450.6559.qmail@mail1.karame.net>");
    EXPECT_EQ(m.header("MIME-Version"), "1.0");
    EXPECT_EQ(m.header("Content-Type"), "text/plain;charset=\"ISO-2022-JP\"");
    EXPECT_EQ(m.header("Content-Disposition"), "");
    // The topmost Received field, unfolded.
    EXPECT_EQ(m.header("Received"),
              "by ahodori.fml.org (Postfix)\tid E9AA7867BD; Wed, 26 Mar 2003 00:05:38 +0900 (JST)");
    // The raw block keeps the ISO-2022-JP Subject as it came, ends before
    // the body and uses CR LF.
    EXPECT_EQ(m.rawHeader().rfind("Return-Path: <mailer-daemon@bn.to>\r\nReceived: by ahodori", 0),
              0u);
    EXPECT_TRUE(contains(m.rawHeader(), "Subject: \x1b$B6u%a!<%k%\"%I%l%9:n@.40N;\x1b(B\r\n"));
    EXPECT_FALSE(contains(m.rawHeader(), "fml results"));
    // A message without parts has an empty part list.
    EXPECT_TRUE(m.parts().empty());
}

TEST(MailMessage, RawShiftJisHeaderAndBody) {
    using orvx::jcode::utf8ToCp932;
    const std::string bytes = "From: " + utf8ToCp932("山田　太郎") + " <yamada@example.jp>\r\n" +
                              "To: " + utf8ToCp932("店長") +
                              " <shop@example.jp>, b@example.jp\r\n" +
                              "Subject: " + utf8ToCp932("ご注文確認①㈱ﾃｽﾄ") + "\r\n\r\n" +
                              utf8ToCp932("ご注文ありがとうございます。～\r\n");
    const auto m = mail::MailMessage::parse(bytes);
    EXPECT_EQ(m.from(), "山田　太郎 <yamada@example.jp>");
    EXPECT_EQ(m.subject(), "ご注文確認①㈱ﾃｽﾄ");
    EXPECT_EQ(m.to(), (std::vector<std::string>{"店長 <shop@example.jp>", "b@example.jp"}));
    EXPECT_EQ(m.text(), "ご注文ありがとうございます。～\r\n");
    EXPECT_TRUE(contains(m.rawHeader(), "Subject: ご注文確認①㈱ﾃｽﾄ\r\n"));
}

TEST(MailMessage, ToListSplitsOnlyBetweenAddresses) {
    const std::string bytes =
        "To: \"Sato, Hanako\" <h@example.jp>, =?ISO-2022-JP?B?GyRCOzNFRBsoQg==?= "
        "<y@example.jp>,\r\n"
        " c@example.jp (Mr. C, sales), <d@example.jp>\r\nTo: e@example.jp\r\nSubject: "
        "x\r\n\r\nbody\r\n";
    const auto m = mail::MailMessage::parse(bytes);
    EXPECT_EQ(m.to(), (std::vector<std::string>{
                          "\"Sato, Hanako\" <h@example.jp>", "山田 <y@example.jp>",
                          "c@example.jp (Mr. C, sales)", "<d@example.jp>", "e@example.jp"}));
}

TEST(MailMessage, HostileAttachmentNamesStayInTheFolder) {
    struct Case {
        std::string params;
        std::string storedName;
    };
    const Case cases[] = {
        {"filename=\"../../etc/passwd\"", "passwd"},
        {"filename=\"..\\\\..\\\\Windows\\\\evil.exe\"", "evil.exe"},
        {"filename=\"/etc/shadow\"", "shadow"},
        {"filename=\"..\"", "attachment"},
        {"filename=\".bashrc\"", "bashrc"},
        {"filename*=utf-8''%2E%2E%2Fx%0D%0Ay%00.txt", "xy.txt"},
        {"filename=\"=?UTF-8?B?Li4vLi4vZXZpbC50eHQ=?=\"", "evil.txt"},
        {"filename=\"a..b...txt\"", "a.b.txt"},
        {"filename=\"con:*?<>|.txt\"", "con______.txt"},
        {"filename=\"\"", "attachment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        orvx::test::TempDir dir;
        const auto m = mail::MailMessage::parse(withAttachment(c.params), dir.str());
        ASSERT_EQ(m.storedFiles().size(), 1u);
        EXPECT_EQ(m.storedFiles()[0], dir.file(c.storedName));
        EXPECT_EQ(orvx::test::readFile(m.storedFiles()[0]), "ABC");
        // Nothing else was written anywhere in or above the folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
}

TEST(MailMessage, AttachmentsNeverReplaceOrFollowExistingFiles) {
    orvx::test::TempDir dir;
    orvx::test::TempDir outside;
    dir.write("report.pdf", "keep");
    const std::string target = outside.write("target.txt", "untouched");
    fs::create_symlink(target, dir.file("link.txt"));

    auto m = mail::MailMessage::parse(withAttachment("filename=\"report.pdf\""), dir.str());
    EXPECT_EQ(m.storedFiles(), std::vector<std::string>{dir.file("report(1).pdf")});
    m = mail::MailMessage::parse(withAttachment("filename=\"link.txt\""), dir.str());
    EXPECT_EQ(m.storedFiles(), std::vector<std::string>{dir.file("link(1).txt")});
    EXPECT_EQ(orvx::test::readFile(dir.file("report.pdf")), "keep");
    EXPECT_EQ(orvx::test::readFile(target), "untouched");

    // Without an attachment folder nothing is written; the parts still tell
    // the names.
    const auto plain = mail::MailMessage::parse(withAttachment("filename=\"x.bin\""));
    ASSERT_EQ(plain.parts().size(), 2u);
    EXPECT_EQ(plain.parts()[1].fileName, "x.bin");
    EXPECT_EQ(plain.parts()[1].storedFile, "");
    EXPECT_TRUE(plain.parts()[1].attachment);
    EXPECT_EQ(plain.parts()[1].header("Content-Disposition"), "attachment; filename=\"x.bin\"");
}

TEST(MailMessage, SafeAttachmentNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"invoice.pdf", "invoice.pdf"},
        {"注文書①.xlsx", "注文書①.xlsx"},
        {"dir/sub\\file.txt", "file.txt"},
        {"...", ""},
        {" .hidden ", "hidden"},
        {"tab\there\x7f.txt", "tabhere.txt"},
        {"mitsumori;2026.pdf", "mitsumori；2026.pdf"},
        {std::string(300, 'a') + ".csv", std::string(196, 'a') + ".csv"},
        {std::string(150, '\xe3'), ""},  // bytes that are no text
        // The cut lands just after a dot or a blank of the stem.
        {std::string(195, 'a') + ".bbbbbbbbbb.txt", std::string(195, 'a') + ".txt"},
        {std::string(194, 'a') + " .bbbbbbbbbb.txt", std::string(194, 'a') + ".txt"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(mail::safeAttachmentName(in), out) << in;
    // A cut never splits a character.
    std::string longJapanese;
    for (int i = 0; i < 100; ++i) longJapanese += "あ";
    const std::string cut = mail::safeAttachmentName(longJapanese + ".txt");
    EXPECT_LE(cut.size(), 200u);
    EXPECT_TRUE(orvx::isValidUtf8(cut));
    EXPECT_EQ(cut.substr(cut.size() - 4), ".txt");
}

TEST(MailMessage, InputsThatOnceBrokeIt) {
    const std::string dir = std::string(ORVX_TESTDATA_DIR) + "/crashes/";
    // A charset name iconv would read loosely as UTF-8, over bytes that are
    // no UTF-8: the text comes out as valid UTF-8.
    const auto loose = mail::MailMessage::load(dir + "mail-iconv-fallback-invalid-utf8.eml");
    EXPECT_FALSE(loose.text().empty());
    EXPECT_TRUE(orvx::isValidUtf8(loose.text()));
    // A long attachment name cut right after a dot of its stem.
    orvx::test::TempDir attachments;
    const auto dotted =
        mail::MailMessage::load(dir + "mail-safe-name-dotdot.eml", attachments.str());
    ASSERT_EQ(dotted.storedFiles().size(), 1u);
    const std::string stored = fs::path(dotted.storedFiles()[0]).filename().string();
    EXPECT_EQ(stored.find(".."), std::string::npos) << stored;
    EXPECT_EQ(stored.substr(stored.size() - 4), ".txt");
}

// Parts nested far deeper than any real mail, as a hostile sender builds
// them: the mail is reported unreadable, never a crash (the nesting is read
// without using more stack than the bound allows). Nesting up to the bound
// reads.
TEST(MailMessage, DeepNestingIsUnreadableNotACrash) {
    using orvx::test::nestedEnclosedMessages;
    using orvx::test::nestedMultiparts;
    using orvx::test::nestedMultipartsOfMessages;
    const int bound = mail::mime::kMaxNesting;
    struct Case {
        const char* what;
        std::string bytes;
        bool readable;
    };
    const Case cases[] = {
        {"9,000 enclosed messages", nestedEnclosedMessages(9000), false},
        {"18,000 enclosed messages", nestedEnclosedMessages(18000), false},
        {"30,000 multiparts", nestedMultiparts(30000), false},
        {"10,000 multiparts of enclosed messages", nestedMultipartsOfMessages(10000), false},
        {"enclosed messages one beyond the bound", nestedEnclosedMessages(bound + 1), false},
        {"multiparts one beyond the bound", nestedMultiparts(bound + 1), false},
        {"enclosed messages up to the bound", nestedEnclosedMessages(bound), true},
        {"multiparts up to the bound", nestedMultiparts(bound), true},
        {"both up to the bound", nestedMultipartsOfMessages(bound / 2), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            const auto m = mail::MailMessage::parse(c.bytes);
            EXPECT_TRUE(c.readable);
            EXPECT_EQ(m.parts().size(), 1u);
        } catch (const orvx::Error& e) {
            EXPECT_FALSE(c.readable);
            EXPECT_EQ(e.number(), mail::kErrMessageUnreadable);
        }
    }
}

TEST(MailMessage, UnreadableInput) {
    try {
        mail::MailMessage::parse("");
        FAIL();
    } catch (const orvx::Error& e) {
        EXPECT_EQ(e.number(), mail::kErrMessageUnreadable);
    }
    try {
        mail::MailMessage::load("/nonexistent/file.eml");
        FAIL();
    } catch (const orvx::Error& e) {
        EXPECT_EQ(e.number(), mail::kErrLocalFile);
    }
}

TEST(MailMessage, SinglePartAttachmentKeepsAnUnencodedBodyAsText) {
    const std::string uu = "begin 644 a.txt\r\n#86)C\r\n`\r\nend\r\n";
    orvx::test::TempDir dir;
    const auto m = mail::MailMessage::parse(
        "Subject: uu\r\nMIME-Version: 1.0\r\nContent-Type: application/octet-stream; "
        "name=\"a.txt\"\r\n"
        "\r\n" +
            uu,
        dir.str());
    ASSERT_EQ(m.parts().size(), 1u);
    EXPECT_TRUE(m.parts()[0].attachment);
    EXPECT_EQ(m.storedFiles(), std::vector<std::string>{dir.file("a.txt")});
    EXPECT_EQ(m.text(), uu);
    // A base64 body is no text.
    const auto b = mail::MailMessage::parse(
        "Subject: b\r\nMIME-Version: 1.0\r\nContent-Type: image/png\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\niVBORw0KGgo=\r\n");
    EXPECT_EQ(b.text(), "");
    EXPECT_EQ(b.attachmentCount(), 1);
}

TEST(MailMessage, UuencodedPartsDecodeAlsoWithAFoldedBeginLine) {
    // Three x-uuencode parts of five zero bytes; the begin lines of the last
    // two are folded onto a second line.
    orvx::test::TempDir dir;
    const auto m =
        mail::MailMessage::parse(orvx::test::testMail("37-uuencode-japanese-names.eml"), dir.str());
    const auto stored = m.storedFiles();
    ASSERT_EQ(stored.size(), 3u);
    for (const auto& f : stored) EXPECT_EQ(orvx::test::readFile(f), std::string(5, '\0')) << f;

    // A short data line reads as zero bits; a block that cannot be decoded
    // is reported and not stored, and the rest of the message is read.
    auto uuPart = [](const std::string& block) {
        return "Subject: uu\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
               "boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nhi\r\n"
               "--b\r\nContent-Type: application/octet-stream\r\n"
               "Content-Transfer-Encoding: x-uuencode\r\n"
               "Content-Disposition: attachment; filename=\"a.txt\"\r\n\r\n" +
               block + "\r\n--b--\r\n";
    };
    orvx::test::TempDir other;
    const auto shortLine =
        mail::MailMessage::parse(uuPart("begin 644 a.txt\r\n#86)\r\n`\r\nend"), other.str());
    ASSERT_EQ(shortLine.storedFiles().size(), 1u);
    EXPECT_EQ(orvx::test::readFile(shortLine.storedFiles()[0]), "ab@");
    for (const char* bad :
         {"no begin line\r\n#86)C\r\n`\r\nend", "begin 644 a.txt\r\n#8{)C\r\nend"}) {
        orvx::test::TempDir empty;
        const auto m = mail::MailMessage::parse(uuPart(bad), empty.str());
        EXPECT_EQ(m.text(), "hi") << bad;
        ASSERT_EQ(m.problems().size(), 1u) << bad;
        EXPECT_TRUE(contains(m.problems()[0], "a.txt")) << m.problems()[0];
        EXPECT_TRUE(m.storedFiles().empty()) << bad;
        EXPECT_TRUE(fs::is_empty(empty.path())) << bad;
    }
}

TEST(MailMessage, MessagesOfEverySizeInTurnDecodeTheirOwnContent) {
    // Large and small messages one after the other: each attachment holds
    // exactly its own bytes.
    const auto base64 = [](std::size_t bytes, char fill) {
        // "QQQQ" decodes to 41 04 10, "UUUU" to 51 45 14.
        std::string line(76, fill), out;
        for (std::size_t n = 0; n < bytes / 57; ++n) out += line + "\r\n";
        return out;
    };
    for (const std::size_t size : {std::size_t{6} << 20, std::size_t{570}, std::size_t{5700}}) {
        orvx::test::TempDir dir;
        const char fill = size > 4096 ? 'Q' : 'U';
        const auto m = mail::MailMessage::parse(
            withAttachment("filename=\"a.bin\"", base64(size, fill)), dir.str());
        ASSERT_EQ(m.storedFiles().size(), 1u) << size;
        EXPECT_EQ(fs::file_size(m.storedFiles()[0]), size / 57 * 57) << size;
        std::ifstream in(m.storedFiles()[0], std::ios::binary);
        std::string head(3, '\0');
        in.read(head.data(), 3);
        EXPECT_EQ(head, fill == 'Q' ? "\x41\x04\x10" : "\x51\x45\x14") << size;
        EXPECT_EQ(m.text(), "hello");
    }
}
