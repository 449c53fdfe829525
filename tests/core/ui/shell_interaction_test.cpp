#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "core/settings.h"
#include "core/ui/frm_orvex.h"
#include "core/ui/qt_interaction.h"
#include "core/ui/shell.h"
#include "platform/jcode/jcode.h"
#include "qt_app.h"
#include "support/settings_home.h"
#include "support/temp_dir.h"

namespace orvx::core::ui {
namespace {

TEST(ShellOpen, RefusesProgramsAndMissingFiles) {
    test::TempDir dir;
    const std::string tool = dir.write("tool.txt", "#!/bin/sh\necho hi\n");
    ::chmod(tool.c_str(), 0700);
    const std::string launcher = dir.write("app.Desktop", "[Desktop Entry]\nExec=sh\n");
    const std::string alias = dir.file("notes.txt");
    std::filesystem::create_symlink(launcher, alias);
    struct Case {
        std::string path;
        std::int32_t code;
    };
    const Case cases[] = {
        {"", 2}, {dir.file("missing.pdf"), 2}, {tool, 5}, {launcher, 5}, {alias, 5}};
    for (const Case& c : cases) EXPECT_EQ(F_ShellOpen(c.path), c.code) << c.path;
}

TEST(Beep, PlanFollowsFlagOutputAndWaveFile) {
    test::TempDir dir;
    const std::string wave = dir.write("new.wav", "RIFF");
    EXPECT_EQ(beepPlan(0, true, wave), BeepKind::None);
    EXPECT_EQ(beepPlan(1, false, wave), BeepKind::None);
    EXPECT_EQ(beepPlan(1, true, wave), BeepKind::Wave);
    EXPECT_EQ(beepPlan(1, true, dir.file("gone.wav")), BeepKind::Simple);
    EXPECT_EQ(beepPlan(1, true, ""), BeepKind::Simple);
}

// Answers the next message box by a key and records what it showed.
struct BoxWatch {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString defaultText;
    void answerWith(Qt::Key key) {
        QTimer::singleShot(0, [this, key] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            if (box->defaultButton()) defaultText = box->defaultButton()->text();
            QTest::keyClick(box, key);
        });
    }
};

TEST(QtInteraction, MessageBoxesStatusMeterAndEsc) {
    test::qtApp();
    frmOrvex main;
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QtInteraction ui;

    BoxWatch watch;
    watch.answerWith(Qt::Key_Return);
    EXPECT_EQ(ui.ask("未更新のデータを更新しますか？", "未更新データ", Buttons::YesNoCancel, kNo),
              kNo);
    EXPECT_EQ(watch.title, QStringLiteral("未更新データ"));
    EXPECT_EQ(watch.text, QStringLiteral("未更新のデータを更新しますか？"));
    EXPECT_EQ(watch.icon, QMessageBox::Question);

    watch.answerWith(Qt::Key_Escape);  // Esc in a box answers Cancel only
    EXPECT_EQ(ui.ask("q", "t", Buttons::OKCancel, kOK, Icon::Exclamation), kCancel);
    EXPECT_EQ(watch.icon, QMessageBox::Warning);
    EXPECT_FALSE(ui.cancelRequested());

    watch.answerWith(Qt::Key_Return);
    ui.notify("データベースが見つかりません。", "Orvelle4", Icon::Critical);
    EXPECT_EQ(watch.icon, QMessageBox::Critical);

    ui.status("受信中．．．");
    EXPECT_EQ(main.lblStatus->text(), QStringLiteral("受信中．．．"));
    ui.meter(3, 4);
    EXPECT_TRUE(main.lblProgress->isVisibleTo(&main));
    EXPECT_EQ(main.lblProgress->value(), 3);
    ui.meter(0, 0);
    EXPECT_FALSE(main.lblProgress->isVisibleTo(&main));

    // Without a help page the Help menu says so.
    main.helpFile.clear();
    watch.answerWith(Qt::Key_Return);
    main.mnuHelpContents_Click();
    EXPECT_EQ(watch.title, QStringLiteral("Orvelle4"));
    EXPECT_EQ(watch.icon, QMessageBox::Information);
    EXPECT_TRUE(watch.text.startsWith(QStringLiteral("ﾍﾙﾌﾟの目次を表示できません。")));

    QTest::keyClick(&main, Qt::Key_Escape);
    EXPECT_TRUE(ui.cancelRequested());
    ui.setCancelRequested(false);
    EXPECT_FALSE(ui.cancelRequested());
}

// A file name too long for one line of the box (a path of 170 characters
// without a space) wraps inside it, in an error and in a question alike:
// the box stays on the screen, each piece of the text that cannot break
// fits the width of its label and every line fits its height, all of the
// name is there, and what is copied from the text is the text as written.
TEST(QtInteraction, LongFileNamesWrapInsideTheBoxAndCopyAsWritten) {
    test::qtApp();
    frmOrvex main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QtInteraction ui;
    const std::string folders =
        "/srv/orders/2024_summer_campaign_orders_from_the_online_shop_and_the_marketplace_"
        "exported_by_the_order_system_every_morning_for_the_mail_merge/list_of_orders.xlsx";
    const std::string oneName = "/tmp/" + std::string(160, 'x') + ".csv";
    struct Case {
        std::string text;
        bool question;
    } cases[] = {
        {folders + " が見つかりません。", false},
        {"ブック(" + oneName + ")は他のプログラムで開かれています。\r\nこのまま続けますか？", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromStdString(c.text);
        // The first line as written, selected in the box and copied.
        const QString firstLine = text.left(text.indexOf(QLatin1Char('\r')));
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            seen = label != nullptr;
            if (label) {
                EXPECT_TRUE(box->screen()->availableGeometry().contains(box->frameGeometry()));
                EXPECT_LE(label->minimumSizeHint().width(), label->contentsRect().width());
                EXPECT_LE(label->heightForWidth(label->width()), label->height());
                EXPECT_EQ(QString(label->text()).remove(QChar(0x200B)).toStdString(), c.text);

                QGuiApplication::clipboard()->clear();
                const qsizetype lineEnd = label->text().indexOf(QLatin1Char('\r'));
                label->setSelection(0,
                                    static_cast<int>(lineEnd < 0 ? label->text().size() : lineEnd));
                label->setFocus();
                QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
                EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
                          firstLine.toStdString());
            }
            QTest::keyClick(box, Qt::Key_Return);
        });
        if (c.question)
            ui.ask(c.text, "Orvelle4", Buttons::YesNo, kNo, Icon::Exclamation);
        else
            ui.notify(c.text, "Orvelle4", Icon::Critical);
        EXPECT_TRUE(seen);
    }
}

// A message naming rows shows whole where its box fits the screen, and no
// log is written. Sixty rows of several lines each are more than the screen
// holds: the box names the first rows that fit, at most ten, then how many
// more and the log, which has the message whole; the box stays on the
// screen with its text after the rows and its OK button in view.
TEST(QtInteraction, AMessageNamingMoreRowsThanTheScreenHoldsNamesTheFirstAndTheLog) {
    test::qtApp();
    test::SettingsHome home;
    test::TempDir dir;
    S_SaveSetting(SettingKind::LogPath, dir.file("log"));
    std::filesystem::create_directory(dir.file("log"));
    const std::string log = dir.file("log/messages.log");
    frmOrvex main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QtInteraction ui;
    struct Case {
        int rows;
        int repeats;  // of the reason in each row
        bool cut;
    } cases[] = {{3, 1, false}, {60, 8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        std::vector<std::string> rows;
        for (int i = 1; i <= c.rows; ++i) {
            std::string row = "row" + std::to_string(i) + ": ";
            for (int r = 0; r < c.repeats; ++r) row += "送信時と同じ内容の印のない行が複数あり、";
            rows.push_back(row);
        }
        const RowsMessage text = [&](const RowCut& cut) {
            return "保留:" + listRows(rows, cut) + "\r\n印を入力してください。";
        };
        QString shown;
        QRect frame, ok, screen;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown = box->text().remove(QChar(0x200B));
            frame = box->frameGeometry();
            QAbstractButton* button = box->button(QMessageBox::Ok);
            ASSERT_NE(button, nullptr);
            ok = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
            screen = box->screen()->availableGeometry();
            button->click();
        });
        ui.notifyRows(text, "差込送信", Icon::Exclamation);
        EXPECT_TRUE(screen.contains(frame)) << frame.height() << " > " << screen.height();
        EXPECT_TRUE(screen.contains(ok));
        if (!c.cut) {
            EXPECT_EQ(shown.toStdString(), text(RowCut{}));
            EXPECT_FALSE(std::filesystem::exists(log));
            continue;
        }
        EXPECT_TRUE(shown.startsWith(QStringLiteral("保留:\r\nrow1: ")));
        EXPECT_TRUE(shown.endsWith(QString::fromStdString(
            "件。すべてをログ(" + log + ")に記録しました。\r\n印を入力してください。")))
            << shown.toStdString();
        const qsizetype listed = shown.count(QStringLiteral("\r\nrow"));
        EXPECT_GE(listed, 1);
        EXPECT_LE(listed, 10);
        EXPECT_TRUE(shown.contains(QStringLiteral("\r\n…ほか%1件").arg(c.rows - listed)))
            << shown.toStdString();
        const std::string logged = jcode::cp932ToUtf8(test::readFile(log));
        EXPECT_NE(logged.find(" 差込送信\r\n保留:\r\nrow1: "), std::string::npos);
        EXPECT_NE(logged.find("\r\nrow60: "), std::string::npos);
        EXPECT_NE(logged.find("\r\n印を入力してください。\r\n\r\n"), std::string::npos);
    }
}

}  // namespace
}  // namespace orvx::core::ui
