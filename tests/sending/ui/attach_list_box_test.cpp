#include "sending/ui/attach_list_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "core/ui/qt_app.h"

namespace orvx::sending::ui {
namespace {

// A box and a picker button as both editors hold them, the box's events fed
// to the tracker.
struct Editor : QWidget {
    Editor() {
        auto* row = new QHBoxLayout(this);
        row->addWidget(box);
        row->addWidget(button);
        box->installEventFilter(this);
        connect(button, &QPushButton::clicked, this, [this] {
            tracker.restoreChoice(box);
            box->insert(QStringLiteral("/c/1.pdf;"));
        });
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == box)
            tracker.handle(box, event, this, [this](int caret) { selectAttachEntry(box, caret); });
        return QWidget::eventFilter(watched, event);
    }
    QLineEdit* box = new QLineEdit(this);
    QPushButton* button = new QPushButton(QStringLiteral("参照"), this);
    AttachListTracker tracker;
};

TEST(AttachListTracker, ThePickerReplacesTheEntryChosenBeforeItsButtonTookTheFocus) {
    test::qtApp();
    Editor e;
    e.show();
    e.activateWindow();
    e.box->setText(QStringLiteral("/a/x.pdf;/a/yy.pdf;/b/z.pdf;"));
    e.box->setFocus();
    QTest::qWait(0);
    selectAttachEntry(e.box, 12);
    ASSERT_EQ(e.box->selectedText(), QStringLiteral("/a/yy.pdf;"));
    QTest::mouseClick(e.button, Qt::LeftButton);
    EXPECT_EQ(e.box->text().toStdString(), "/a/x.pdf;/c/1.pdf;/b/z.pdf;");

    // A list changed since the focus left it is not touched: the files go in
    // at the caret.
    e.box->setFocus();
    QTest::qWait(0);
    selectAttachEntry(e.box, 0);
    e.button->setFocus();
    e.box->setText(QStringLiteral("/d/w.pdf;"));
    e.box->setCursorPosition(0);
    QTest::mouseClick(e.button, Qt::LeftButton);
    EXPECT_EQ(e.box->text().toStdString(), "/c/1.pdf;/d/w.pdf;");
}

}  // namespace
}  // namespace orvx::sending::ui
