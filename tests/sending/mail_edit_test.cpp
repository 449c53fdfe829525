// The prepared mail as the preview and the mail editor read it, and the
// editor's save: the message written anew from the fields, the mail's line of
// the attachment list file, the checks before it and what a failure leaves.
#include "sending/mail_edit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fixture.h"
#include "platform/jcode/jcode.h"
#include "platform/mail/mail_message.h"
#include "sending/send_errors.h"
#include "sending/send_folder.h"

namespace orvx::sending {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh send box under the temp dir, and atc is the attachment list file inside
// it. buildMail, editOf and save all use that box and list, so a mail and its line of the list are
// read and written in the same place.
class MailEditTest : public test::SendingTest {
  protected:
    MailEditTest() {
        box = dir.file("sendbox");
        // The folder must exist before buildMail writes a mail into it.
        fs::create_directories(box);
        atc = box + "/sratc.ovc";
    }

    // A prepared mail as the build writes it.
    std::string buildMail(int n, const std::string& attachFile = "") {
        TemplateRecord t;
        t.SENDMAIL_ID = "shop@example.jp";
        t.SIMEI = "店";
        t.CC_ADDRESS = "cc@example.jp";
        // The template carries the file in the attach field's list form, with a trailing ";". The
        // draft lists it bare. With no file, both are left empty.
        t.ATTACH_FILE = attachFile.empty() ? "" : attachFile + ";";
        MailDraft d{"客" + std::to_string(n) + " <c" + std::to_string(n) + "@example.jp>",
                    "ご注文",
                    "本文です",
                    {}};
        if (!attachFile.empty()) d.attachments = {attachFile};
        // mailFileName(n) gives the name that the list lines key on. For n = 1 that is sr_1.ovb,
        // as the adding test's check of atc shows.
        const std::string path = box + "/" + mailFileName(n);
        S_MakeMimeMessage(path, t, d, "Orvelle4", ids, clock);
        return path;
    }

    // The attach field comes from the mail's own line of the list, not from the mail's parts. The
    // other fields come in MailEdit's order: from, to, cc, bcc, reply-to, subject, body.
    MailEdit editOf(const std::string& path) {
        const PreparedMailView v = readPreparedMail(path);
        MailEdit e{v.from, v.to, v.cc, v.bcc, v.replyTo, v.subject, v.body, ""};
        e.attach = F_ReadAttachLine(atc, path);
        return e;
    }

    void save(const std::string& path, const MailEdit& e) {
        std::vector<std::string> files;
        // The check must pass, and it fills files with the attachment paths it accepted; the
        // rebuild takes those paths.
        ASSERT_FALSE(checkMailEdit(e, files));
        // The fake clock moves on so the rebuild reads a later time than the build did.
        clock.advance(std::chrono::milliseconds(1));
        S_RebuildMail(path, atc, e, files, false, "Orvelle4", ids, clock);
    }

    std::string messageId(const std::string& path) {
        return platform::mail::MailMessage::load(path).header("Message-ID");
    }

    std::string box, atc;
    MessageIdMaker ids;
};

TEST_F(MailEditTest, PreviewShowsTheHeadersDecodedAndTheAttachmentNames) {
    const std::string file = dir.write("請求書①.txt", "bill");
    const std::string path = buildMail(1, file);
    const PreparedMailView v = readPreparedMail(path);
    EXPECT_EQ(v.from, "店 <shop@example.jp>");
    EXPECT_EQ(v.to, "客1 <c1@example.jp>");
    EXPECT_EQ(v.cc, "cc@example.jp");
    EXPECT_EQ(v.subject, "ご注文");
    EXPECT_EQ(v.body, "本文です");
    // attachNamesText ends each name with "; ", the last one included.
    EXPECT_EQ(attachNamesText(v.attachNames), "請求書①.txt; ");

    // The inner catch checks the error number and rethrows, so EXPECT_THROW still sees an Error.
    EXPECT_THROW(
        {
            try {
                readPreparedMail(box + "/sr_9.ovb");
            } catch (const Error& e) {
                EXPECT_EQ(e.number(), kErrMailUnreadable);
                throw;
            }
        },
        Error);
}

TEST_F(MailEditTest, AddingAnAttachmentMakesAMultipartMailWithANewId) {
    const std::string path = buildMail(1);
    const std::string oldId = messageId(path);
    const std::string file = dir.write("案内.pdf", "%PDF");
    MailEdit e = editOf(path);
    // buildMail(1) attached nothing, so the edit starts with an empty attach field.
    EXPECT_EQ(e.attach, "");
    e.to = "新しい客 <new@example.jp>, second@example.jp";
    e.subject = "件名を直しました";
    e.body = "一行目\n二行目";
    e.attach = file + ";";
    save(path, e);

    const platform::mail::MailMessage m = platform::mail::MailMessage::load(path);
    EXPECT_NE(messageId(path), oldId);
    // The expected suffix carries the program name passed to the rebuild and the sender address
    // with its @ written as -.
    EXPECT_NE(messageId(path).find(".Orvelle4@shop-example.jp>"), std::string::npos);
    EXPECT_NE(m.header("Content-Type").find("multipart/mixed"), std::string::npos);
    const PreparedMailView v = readPreparedMail(path);
    // Every recipient of the field stays.
    EXPECT_EQ(v.to, "新しい客 <new@example.jp>, second@example.jp");
    EXPECT_EQ(v.cc, "cc@example.jp");
    EXPECT_EQ(v.subject, "件名を直しました");
    // The rebuild writes the body's LF line end back as CR LF.
    EXPECT_EQ(v.body, "一行目\r\n二行目");
    EXPECT_EQ(v.attachNames, std::vector<std::string>{"案内.pdf"});
    // A list line is the mail's file name, a tab, the attach field as given, then CR LF.
    EXPECT_EQ(orvx::test::readFile(atc), "sr_1.ovb\t" + file + ";\r\n");
    EXPECT_EQ(F_ReadAttachLine(atc, path), file + ";");
}

TEST_F(MailEditTest, AnEditedLongLineGoesOutAsTheBuildWritesIt) {
    const std::string path = buildMail(1);
    MailEdit e = editOf(path);
    std::string line;
    for (int i = 0; i < 600; ++i) line += "長";
    e.subject = "\"至急\" " + std::string(1000, 'x');
    e.body = line + "\r\n";
    save(path, e);
    const std::string bytes = orvx::test::readFile(path);
    EXPECT_NE(bytes.find("Content-Transfer-Encoding: base64\r\n"), std::string::npos);
    // The loop walks the file one CR LF line at a time, and end + 2 steps over the CR LF. When no
    // CR LF is left, the last piece runs to the file's end, and pos then passes size(), which
    // stops the loop.
    for (std::size_t pos = 0, end; pos < bytes.size(); pos = end + 2) {
        end = bytes.find("\r\n", pos);
        if (end == std::string::npos) end = bytes.size();
        EXPECT_LE(end - pos, 998u);
    }
    const PreparedMailView v = readPreparedMail(path);
    EXPECT_EQ(v.subject, e.subject);
    EXPECT_EQ(v.body, e.body);
}

TEST_F(MailEditTest, EachMailKeepsItsOwnAttachmentLine) {
    // sr_1 is the beginning of sr_10: neither takes the other's line.
    const std::string one = buildMail(1), ten = buildMail(10);
    const std::string a = dir.write("a.txt", "a"), b = dir.write("b.txt", "b");
    MailEdit e10 = editOf(ten);
    e10.attach = b + ";";
    save(ten, e10);
    // Saving sr_10's line gives sr_1 no line. A lookup must match the whole name before the tab,
    // not a name that only begins it.
    EXPECT_EQ(F_ReadAttachLine(atc, one), "");
    MailEdit e1 = editOf(one);
    e1.attach = a + ";";
    save(one, e1);
    EXPECT_EQ(F_ReadAttachLine(atc, one), a + ";");
    EXPECT_EQ(F_ReadAttachLine(atc, ten), b + ";");
    EXPECT_EQ(readPreparedMail(one).attachNames, std::vector<std::string>{"a.txt"});
    EXPECT_EQ(readPreparedMail(ten).attachNames, std::vector<std::string>{"b.txt"});

    // Clearing the list writes a single-part mail and keeps an empty line.
    e1 = editOf(one);
    e1.attach.clear();
    save(one, e1);
    EXPECT_EQ(platform::mail::MailMessage::load(one).header("Content-Type").find("multipart"),
              std::string::npos);
    // sr_1's line keeps its place after sr_10's, with nothing after its tab.
    EXPECT_EQ(orvx::test::readFile(atc),
              "sr_10.ovb\t" + b + ";\r\nsr_1.ovb\t\r\n");
    // Rewriting the list leaves no temporary file next to it.
    EXPECT_FALSE(fs::exists(atc + ".tmp"));
}

TEST_F(MailEditTest, ChecksRefuseInTheirOrder) {
    const std::string file = dir.write("f.txt", "x");
    struct Case {
        MailEdit edit;
        std::string message;
        MailEditField field;
    } cases[] = {
        {{" ", "to@x.jp", "", "", "", "s", "", ""},
         "送信者アドレスを入力して下さい。",
         MailEditField::From},
        {{"a@x.jp", "", "", "", "", "", "", ""},
         "あて先アドレスを入力して下さい。",
         MailEditField::To},
        {{"a@x.jp", "to@x.jp", "", "", "", "", "", ""},
         "件名を入力して下さい。",
         MailEditField::Subject},
        {{"a@x.jp", "to@x.jp", "", "", "", "s", "", ";" + file + ";"},
         "添付ファイルが不正です。",
         MailEditField::Attach},
        {{"a@x.jp", "to@x.jp", "", "", "", "s", "", file + ";/nowhere/x.pdf;"},
         "添付ファイルが見つかりません。",
         MailEditField::Attach},
        // A merge field the build left in the line names no file.
        {{"a@x.jp", "to@x.jp", "", "", "", "s", "", "<@file@>;"},
         "添付ファイルが見つかりません。",
         MailEditField::Attach},
    };
    for (const Case& c : cases) {
        std::vector<std::string> files;
        const auto refusal = checkMailEdit(c.edit, files);
        ASSERT_TRUE(refusal) << c.message;
        EXPECT_EQ(refusal->message, c.message);
        EXPECT_EQ(refusal->field, c.field);
    }
    std::vector<std::string> files;
    EXPECT_FALSE(checkMailEdit({"a@x.jp", "to@x.jp", "", "", "", "s", "", file + ";"}, files));
    // When the check passes it returns no refusal, and the trailing ";" adds no empty entry to
    // files.
    EXPECT_EQ(files, std::vector<std::string>{file});
}

TEST_F(MailEditTest, AFailedSaveLeavesTheMailAndTheListAsTheyWere) {
    const std::string path = buildMail(1);
    const std::string before = orvx::test::readFile(path);
    // A line for another mail makes atc exist, so its bytes can be compared after the failed
    // saves.
    replaceAttachLine(atc, "sr_2.ovb", "x.txt;");
    const std::string atcBefore = orvx::test::readFile(atc);
    std::vector<std::string> none;

    // A recipient that is no address, a header broken into two lines.
    MailEdit e = editOf(path);
    // The CR LF would start a Bcc header of its own, and the rebuild throws instead.
    e.to = "to@x.jp\r\nBcc: all@x.jp";
    EXPECT_THROW(S_RebuildMail(path, atc, e, none, false, "Orvelle4", ids, clock), Error);
    e = editOf(path);
    e.from = "送信者";
    EXPECT_THROW(S_RebuildMail(path, atc, e, none, false, "Orvelle4", ids, clock), Error);

    // The new file cannot be written.
    fs::create_directory(path + ".tmp");
    e = editOf(path);
    EXPECT_THROW(S_RebuildMail(path, atc, e, none, false, "Orvelle4", ids, clock), Error);
    fs::remove(path + ".tmp");

    // Another build or send holds the folder.
    {
        // While this SendFolder is alive, the rebuild is refused with kErrSendBoxBusy. The block
        // ends it before the clear further down.
        SendFolder busy(box);
        try {
            S_RebuildMail(path, atc, e, none, false, "Orvelle4", ids, clock);
            ADD_FAILURE();
        } catch (const Error& err) {
            EXPECT_EQ(err.number(), kErrSendBoxBusy);
        }
    }
    // After all four failures, the mail and the list are byte for byte as they were.
    EXPECT_EQ(orvx::test::readFile(path), before);
    EXPECT_EQ(orvx::test::readFile(atc), atcBefore);

    // Emptying the folder takes a temporary file left behind too.
    std::ofstream(path + ".tmp") << "half";
    // Clearing removes the leftover .tmp file along with the mail and the list, leaving the box
    // empty.
    SendFolder(box).clear();
    EXPECT_TRUE(fs::is_empty(box));
}

}  // namespace
}  // namespace orvx::sending
