// A template saved by the editor is built by the merge build and sent to the
// aiosmtpd fixture: the saved columns are the ones the build and the session
// read (source, recipient column, condition, texts, account, copy address).
#include <gtest/gtest.h>

#include <filesystem>

#include "core/schema.h"
#include "platform/mail/mail_message.h"
#include "platform/mail/smtp_client.h"
#include "sending/merge_build.h"
#include "sending/smtp_session.h"
#include "support/doubles.h"
#include "support/mail_servers.h"
#include "support/settings_home.h"
#include "template_editor/template_store.h"

namespace orvx::template_editor {
namespace {

namespace fs = std::filesystem;

TEST(TemplateSend, ASavedTemplateIsBuiltAndSent) {
    test::SettingsHome home;
    const std::string dbPath = home.dir().file("orvx.db");
    core::createDatabaseFile(dbPath);
    platform::db::Database db = platform::db::Database::open(dbPath);
    db.execute(
        "UPDATE ACCOUNT SET MODE = 2, SMTP_SERVER = '127.0.0.1', SENDMAIL_ID = 'shop@example.jp', "
        "SIMEI = 'ショップ', RAS_OR_LAN = 2 WHERE ACCOUNT_ID = '_main'");
    test::SmtpServer smtp;
    smtp.start();
    home.dir().write("prog/smtp_port.txt", "_main##" + std::to_string(smtp.port()) + "\r\n");

    // 氏名,mail,地域 in code page 932; the second record is outside the
    // condition.
    const std::string csv =
        home.dir().write("list.csv",
                         "\x8e\x81\x96\xbc,mail,\x92n\x88\xe6\r\n"
                         "\x8eR\x93\x63,taro@example.jp,\x93\x8c\x8b\x9e\r\n"
                         "\x8d\xb2\x93\xa1,jiro@example.jp,\x91\xe5\x8d\xe3\r\n"
                         "\x97\xe9\x96\xd8,hanako@example.jp,\x93\x8c\x8b\x9e\r\n");

    TemplateValues v = newTemplateValues();
    PatternValues& p = v.pattern;
    p.templateId = "東京のお客様";
    p.kind = kCsv;
    p.dataPath = csv;
    p.tout = true;
    p.items = {"氏名", "mail", "地域"};
    p.to = {1, "mail"};
    p.extrItem[0] = {2, "地域"};
    p.extrOpe[0] = "同じ";
    p.extrData[0] = "東京";
    p.extrType[0] = 0;
    v.text.subject = "<@氏名@>様へのご案内";
    v.text.body = "<@氏名@>様\r\nいつもありがとうございます。\r\n";
    v.option.cc = "cc@example.jp";
    ASSERT_TRUE(saveTemplate(db, v));

    ScriptedInteraction ui;
    FakeClock clock(fromLocal(2026, 1, 6, 10, 0, 0));
    const sending::SendPolicy policy = sending::SendPolicy::client();
    sending::BuildSettings build;
    build.sendBox = home.dir().file("sendbox");
    sending::MessageIdMaker ids;
    sending::BuildContext ctx{ui, clock, policy, build, ids, nullptr};
    sending::TemplateRecord record;
    const sending::BuildResult built = sending::buildTemplate(db, p.templateId, record, ctx);
    ASSERT_EQ(built.built, 2) << ::testing::PrintToString(ui.texts());

    sending::SessionSettings settings;
    settings.sendBox = build.sendBox;
    settings.timeoutMs = 5000;
    settings.programFolder = home.programFolder();
    platform::mail::SmtpClient client(&ui);
    sending::SmtpClientLink link(client);
    sending::SmtpSession session(link, sending::pop3ClientLinks(ui), ui, clock, policy, settings);
    const sending::SendOutcome out = session.sendTemplate(record, {});
    EXPECT_EQ(out.sent, 2) << ::testing::PrintToString(ui.texts()) << smtp.log();

    const auto got = smtp.received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].mailFrom, "shop@example.jp");
    EXPECT_EQ(got[0].rcptTo, (std::vector<std::string>{"taro@example.jp", "cc@example.jp"}));
    EXPECT_EQ(got[1].rcptTo, (std::vector<std::string>{"hanako@example.jp", "cc@example.jp"}));
    test::TempDir saved;
    const auto m = platform::mail::MailMessage::parse(got[1].data, saved.str());
    EXPECT_EQ(m.subject(), "鈴木様へのご案内");
    EXPECT_NE(m.text().find("鈴木様\r\nいつもありがとうございます。"), std::string::npos);
    db.close();
}

}  // namespace
}  // namespace orvx::template_editor
