/*
 * Builds the start-up splash window and the about window. Both use the same bold title label, the
 * platform line and the version line from versionText. The splash is a frameless window whose
 * raised box frame fills it. The about dialog deletes itself when closed and sets its minimum
 * width so its caption fits in the title bar.
 */
#include "core/ui/splash_about.h"

#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace orvx::core::ui {

namespace {
constexpr int kVersionMajor = 4;
constexpr int kVersionMinor = 0;
constexpr int kVersionRevision = 0;
// The system the program runs on, under the product name.
constexpr char kPlatformText[] = "For Linux";

QLabel* titleLabel(QWidget* parent, int pointSize) {
    auto* label = new QLabel(QStringLiteral("Orvelle4"), parent);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(true);
    label->setFont(font);
    return label;
}
}  // namespace

// With the constants 4, 0 and 0 this reads "Version 4.0.0".
QString versionText() {
    return QStringLiteral("Version %1.%2.%3")
        .arg(kVersionMajor)
        .arg(kVersionMinor)
        .arg(kVersionRevision);
}

frmSplash::frmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmSplash"));
    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Box | QFrame::Raised);
    auto* outer = new QVBoxLayout(this);
    // With no outer margins, the raised box frame fills the whole splash window.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->addWidget(titleLabel(frame, 28));
    layout->addWidget(new QLabel(QStringLiteral("業務用メールソフト"), frame));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QString::fromLatin1(kPlatformText), frame));
    // The stretch pushes the version label to the right edge and keeps the platform text at the
    // left.
    bottom->addStretch();
    bottom->addWidget(new QLabel(versionText(), frame));
    layout->addLayout(bottom);
    resize(420, 200);
}

frmAbout::frmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報 Orvelle4"));
    // The dialog deletes itself when closed, so a caller must not use or delete its pointer after
    // closing.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(titleLabel(this, 20));
    layout->addWidget(new QLabel(QString::fromLatin1(kPlatformText), this));
    layout->addWidget(new QLabel(versionText(), this));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    layout->addLayout(row);
    // The frame's title bar shows the caption whole: room for the caption in
    // a bold title font and for the frame's icon and buttons beside it.
    QFont title = font();
    title.setBold(true);
    const int bar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    // For example, a caption 200 pixels wide in the bold font with a 24-pixel title bar gives a
    // minimum width of 200 + 5 × 24 = 320.
    setMinimumWidth(QFontMetrics(title).horizontalAdvance(windowTitle()) + 5 * bar);
}

}  // namespace orvx::core::ui
