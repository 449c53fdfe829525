#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QObject>
#include <QUrl>

#include "core/ui/frm_orvex.h"
#include "qt_app.h"

namespace orvx::core::ui {
namespace {

// Stands in for the desktop's browser: records the address it was handed.
class OpenRecorder : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

TEST(HelpPage, HelpCommandsOpenThePageBesideTheProgram) {
    test::qtApp();
    // The build puts the page next to the programs, this test among them.
    const QString page = QCoreApplication::applicationDirPath() + QStringLiteral("/Orvx40.html");
    ASSERT_TRUE(QFileInfo::exists(page)) << page.toStdString();

    OpenRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    {
        frmOrvex main;
        EXPECT_EQ(main.helpFile, page);
        main.mnuHelpContents_Click();
        main.mnuHelpSearch_Click();
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    ASSERT_EQ(recorder.opened.size(), 2);
    for (const QUrl& url : recorder.opened) {
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_EQ(url.toLocalFile(), page);
    }
}

}  // namespace
}  // namespace orvx::core::ui

#include "help_page_test.moc"
