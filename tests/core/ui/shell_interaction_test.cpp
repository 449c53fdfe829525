#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "core/ui/frm_orvex.h"
#include "core/ui/qt_interaction.h"
#include "core/ui/shell.h"
#include "qt_app.h"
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

}  // namespace
}  // namespace orvx::core::ui
