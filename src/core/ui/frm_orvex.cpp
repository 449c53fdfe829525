/*
 * Builds and runs the main window: a side menu panel, a work area that hosts the work windows, a
 * page scroll bar, the menus, the tool bar and a status line with a meter. Work windows are made
 * on first use by factories registered per FormId, and are tracked in subWindows_ and in the
 * shared bytFormOpen table; both are cleared again when a window closes or is destroyed. Typed
 * accessors such as getMail() return the open window or, when it is not open, a static fallback
 * object of that type. The Edit menu acts on the focused control of the active work window. Exit
 * and close are refused while F_Busy reports a running job or the mail check runs.
 */
#include "core/ui/frm_orvex.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include "base/paths.h"
#include "core/ui/control_helpers.h"
#include "core/ui/splash_about.h"

namespace orvx::core::ui {

// Set by the constructor; the destructor resets it only if it still points at that window.
frmOrvex* gMainForm = nullptr;
// Indexed by the FormId value: 1 while that work window is loaded, 0 otherwise. The accessors are
// only called on windows marked 1 here, so a closed window is never queried through its fallback.
std::array<std::uint8_t, kFormCount> bytFormOpen{};

namespace {

// Every side-menu index; S_LabelForeColorEdit turns each of these labels black before it
// highlights one. It holds the same indexes as kSideMenu.
constexpr int kMenuIndexes[] = {1, 2, 3, 4, 5, 99};

// The index names the label "lblMenu_<index>" and is what lblMenu_Click switches on; the hint goes
// to the status line while the pointer is over the label.
struct SideMenuEntry {
    int index;
    const char* caption;
    const char* hint;
};
// Order matters: buildSidePanel takes the entries by position 0 to 5 to place them under their
// group titles.
constexpr SideMenuEntry kSideMenu[] = {
    {1, "受信・仕訳設定", "仕訳を設定します"},
    {2, "ﾒｰﾙ受信・仕訳", "メールサーバーからメールを受信し、仕訳を行います"},
    {3, "差込ﾃﾝﾌﾟﾚｰﾄ作成", "差込テンプレートを作成します"},
    {4, "差込送信", "差込送信します"},
    {5, "接続設定", "サーバー接続の設定をします"},
    {99, "終了", "終了します"},
};

// Dynamic properties set on each side-menu label; eventFilter recognises a menu label by
// kMenuIndexProperty, which the title labels do not carry.
const char kMenuIndexProperty[] = "orvxMenuIndex";
const char kHintProperty[] = "orvxHint";

// A work window's frame; tells the main window when it really closed.
class WorkSubWindow : public QMdiSubWindow {
  public:
    // With delete-on-close, a closed frame and its work widget are deleted, so the next loadForm
    // builds a new one from its factory.
    WorkSubWindow(FormId id, QWidget* parent) : QMdiSubWindow(parent), id_(id) {
        setAttribute(Qt::WA_DeleteOnClose);
    }
    std::function<void(FormId)> onClosed;

  protected:
    // The base class runs first so the event's acceptance is known; a close the work window
    // refused leaves it registered as open.
    void closeEvent(QCloseEvent* event) override {
        QMdiSubWindow::closeEvent(event);
        if (event->isAccepted() && onClosed) onClosed(id_);
    }

  private:
    FormId id_;
};

// Plain pictures for the edit buttons where the desktop has no icon theme.
enum class EditIcon { Cut, Copy, Paste };
// Draws on a transparent 32x32 pixmap; the result is used only as the fallback for a missing theme
// icon.
QIcon drawnIcon(EditIcon kind) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QPen outline(QColor(60, 60, 60), 2);
    p.setPen(outline);
    switch (kind) {
        case EditIcon::Cut:
            p.drawLine(QPointF(10, 4), QPointF(21, 21));
            p.drawLine(QPointF(22, 4), QPointF(11, 21));
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(9, 25), 4.5, 4.5);
            p.drawEllipse(QPointF(23, 25), 4.5, 4.5);
            break;
        case EditIcon::Copy:
            p.setBrush(QColor(235, 235, 235));
            p.drawRect(QRectF(5, 4, 15, 19));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(12, 10, 15, 19));
            break;
        case EditIcon::Paste:
            p.setBrush(QColor(200, 160, 100));
            p.drawRoundedRect(QRectF(5, 6, 20, 23), 2, 2);
            p.setBrush(QColor(150, 150, 150));
            p.drawRect(QRectF(10, 3, 10, 6));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(14, 13, 14, 17));
            break;
    }
    return QIcon(pm);
}

// Blue for the label under the pointer, black otherwise, set through the WindowText palette role.
void setLabelColour(QLabel* label, bool highlighted) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, highlighted ? QColor(0, 0, 255) : QColor(Qt::black));
    label->setPalette(pal);
}

}  // namespace

frmOrvex::frmOrvex(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmOrvex"));
    setWindowTitle(QStringLiteral("Orvelle4"));
    // The main window is not maximized.
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    // The table is shared, so a new main window starts with every work window marked closed.
    bytFormOpen.fill(0);
    gMainForm = this;

    mdiArea = new QMdiArea(this);
    mdiArea->setObjectName(QStringLiteral("mdiArea"));
    // Mouse tracking plus the filter deliver moves over the work area without a pressed button;
    // eventFilter uses them to clear a side-menu hint.
    mdiArea->viewport()->setMouseTracking(true);
    mdiArea->viewport()->installEventFilter(this);

    buildSidePanel();
    picScrollBar = new QWidget(this);
    picScrollBar->setObjectName(QStringLiteral("picScrollBar"));
    vsbScroll = new QScrollBar(Qt::Vertical, picScrollBar);
    vsbScroll->setObjectName(QStringLiteral("vsbScroll"));
    // Three positions, 0, 1 and 2, each a case in S_PageSwitch; a page step of 1 makes a click on
    // the track move one position.
    vsbScroll->setRange(0, 2);
    vsbScroll->setPageStep(1);
    auto* scrollLayout = new QVBoxLayout(picScrollBar);
    scrollLayout->setContentsMargins(0, 0, 0, 0);
    scrollLayout->addWidget(vsbScroll);
    // Every value change, by dragging or by the arrows, runs S_PageSwitch at once.
    connect(vsbScroll, &QScrollBar::valueChanged, this, &frmOrvex::S_PageSwitch);
    // Only an editor page shows its page scroll bar.
    picScrollBar->hide();
    picScrollBar->setEnabled(false);

    // The side panel and scroll bar keep their size hints; the work area takes all the extra width
    // through its stretch factor of 1.
    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Picture1);
    layout->addWidget(mdiArea, 1);
    layout->addWidget(picScrollBar);
    setCentralWidget(central);

    buildMenus();
    buildToolBar();
    buildStatusBar();

    // The automatic new-mail check counts minutes.
    tmrMail_check = new QTimer(this);
    tmrMail_check->setObjectName(QStringLiteral("tmrMail_check"));
    // One minute per tick; the timer is not started here, and each tick only calls mailCheckTick
    // when that hook is set.
    tmrMail_check->setInterval(60 * 1000);
    connect(tmrMail_check, &QTimer::timeout, this, [this] {
        if (mailCheckTick) mailCheckTick();
    });
    bytLabelForeColor = bytBatch = bytCount = bytMailCheck = 0;

    // helpFile is set only when the page exists beside the executable; otherwise it stays empty
    // and openHelp shows a message.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/Orvx40.html");
    if (QFileInfo::exists(beside)) helpFile = beside;
}

frmOrvex::~frmOrvex() {
    // The work windows go with the work area after this body; they must not
    // report back to a main window that is being taken apart. That includes
    // windows already closed whose deletion is still pending.
    for (auto* sub : mdiArea->findChildren<WorkSubWindow*>()) {
        // Removes every connection from the frame to this window, including the destroyed handler
        // that loadForm installed.
        QObject::disconnect(sub, nullptr, this, nullptr);
        sub->onClosed = nullptr;
    }
    // Accessors and isActiveForm now find no window for the rest of the teardown.
    subWindows_.fill(nullptr);
    bytFormOpen.fill(0);
    if (gMainForm == this) gMainForm = nullptr;
}

// --- building ---------------------------------------------------------------

void frmOrvex::buildMenus() {
    QMenuBar* bar = menuBar();

    QMenu* file = bar->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    file->setObjectName(QStringLiteral("mnuFile"));
    mnuSaveFiles = file->addAction(QStringLiteral("添付ﾌｧｲﾙの保存(&S)..."));
    mnuSaveFiles->setObjectName(QStringLiteral("mnuSaveFiles"));
    mnuSaveFiles->setEnabled(false);
    // Acts only while the receive window is the active one and its attachment text is not blank.
    connect(mnuSaveFiles, &QAction::triggered, this, [this] {
        if (!isActiveForm(FormId::GetMail)) return;
        ReceiveWindow& rw = getMail();
        if (QString::fromStdString(rw.attachmentText()).trimmed().isEmpty()) return;
        rw.S_SaveAll_Attach();
    });
    mnuMailPrint = file->addAction(QStringLiteral("印刷(&P)..."));
    mnuMailPrint->setObjectName(QStringLiteral("mnuMailPrint"));
    mnuMailPrint->setEnabled(false);
    // 4 is the position of "印刷..." in the popup list built below, so both print commands run the
    // same handler.
    connect(mnuMailPrint, &QAction::triggered, this, [this] { getMail().mnuSiwakeSub_Click(4); });
    file->addSeparator();
    QMenu* backup = file->addMenu(QStringLiteral("ﾊﾞｯｸｱｯﾌﾟ(&B)"));
    // The two backup items pass 0 and 1 to the backUpSub hook; without a hook they do nothing.
    connect(backup->addAction(QStringLiteral("退避(&E)...")), &QAction::triggered, this, [this] {
        if (backUpSub) backUpSub(0);
    });
    connect(backup->addAction(QStringLiteral("復元(&R)...")), &QAction::triggered, this, [this] {
        if (backUpSub) backUpSub(1);
    });
    file->addSeparator();
    connect(file->addAction(QStringLiteral("ｴｸｽﾎﾟｰﾄ(&E)...")), &QAction::triggered, this, [this] {
        if (showExport) showExport();
    });
    connect(file->addAction(QStringLiteral("ｲﾝﾎﾟｰﾄ(&I)...")), &QAction::triggered, this, [this] {
        if (showImport) showImport();
    });
    file->addSeparator();
    connect(file->addAction(QStringLiteral("終了(&X)")), &QAction::triggered, this,
            &frmOrvex::mnuFileExit_Click);

    QMenu* edit = bar->addMenu(QStringLiteral("編集(&E)"));
    edit->setObjectName(QStringLiteral("mnuEdit"));
    connect(edit->addAction(QStringLiteral("切り取り(&T)")), &QAction::triggered, this,
            &frmOrvex::mnuEditCut_Click);
    connect(edit->addAction(QStringLiteral("ｺﾋﾟｰ(&C)")), &QAction::triggered, this,
            &frmOrvex::mnuEditCopy_Click);
    connect(edit->addAction(QStringLiteral("貼り付け(&P)")), &QAction::triggered, this,
            &frmOrvex::mnuEditPaste_Click);
    connect(edit->addAction(QStringLiteral("削除(&D)")), &QAction::triggered, this,
            &frmOrvex::mnuEditDelete_Click);

    QMenu* view = bar->addMenu(QStringLiteral("表示(&V)"));
    view->setObjectName(QStringLiteral("mnuView"));
    mnuViewToolBar_ = view->addAction(QStringLiteral("ﾂｰﾙ ﾊﾞｰ(&T)"));
    mnuViewToolBar_->setCheckable(true);
    mnuViewToolBar_->setChecked(true);
    // The check marks start on, matching the tool bar and status bar being visible at start.
    connect(mnuViewToolBar_, &QAction::toggled, this,
            [this](bool on) { tbToolBar->setVisible(on); });
    mnuViewStatusBar_ = view->addAction(QStringLiteral("ｽﾃｰﾀｽ ﾊﾞｰ(&B)"));
    mnuViewStatusBar_->setCheckable(true);
    mnuViewStatusBar_->setChecked(true);
    connect(mnuViewStatusBar_, &QAction::toggled, this,
            [this](bool on) { statusBar()->setVisible(on); });
    view->addSeparator();
    // These reuse the side-menu indexes, so they open windows exactly as clicking the side labels
    // 2 and 4 does.
    connect(view->addAction(QStringLiteral("ﾒｰﾙ受信・仕訳...")), &QAction::triggered, this,
            [this] { lblMenu_Click(2); });
    connect(view->addAction(QStringLiteral("差込送信...")), &QAction::triggered, this,
            [this] { lblMenu_Click(4); });

    QMenu* settings = bar->addMenu(QStringLiteral("設定(&S)"));
    settings->setObjectName(QStringLiteral("mnuSettings"));
    connect(settings->addAction(QStringLiteral("受信・仕訳設定...")), &QAction::triggered, this,
            [this] { lblMenu_Click(1); });
    connect(settings->addAction(QStringLiteral("差込ﾃﾝﾌﾟﾚｰﾄ作成...")), &QAction::triggered, this,
            [this] { lblMenu_Click(3); });
    connect(settings->addAction(QStringLiteral("接続設定...")), &QAction::triggered, this,
            [this] { lblMenu_Click(5); });
    connect(settings->addAction(QStringLiteral("ｵﾌﾟｼｮﾝ...")), &QAction::triggered, this, [this] {
        if (showOptions) showOptions();
    });

    mnuWindow_ = bar->addMenu(QStringLiteral("ｳｨﾝﾄﾞｳ(&W)"));
    mnuWindow_->setObjectName(QStringLiteral("mnuWindow"));
    // The list is rebuilt each time the menu opens, so it always reflects the current work
    // windows.
    connect(mnuWindow_, &QMenu::aboutToShow, this, &frmOrvex::rebuildWindowMenu);

    QMenu* help = bar->addMenu(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    connect(help->addAction(QStringLiteral("目次(&C)...")), &QAction::triggered, this,
            &frmOrvex::mnuHelpContents_Click);
    connect(help->addAction(QStringLiteral("ﾄﾋﾟｯｸの検索(&S)...")), &QAction::triggered, this,
            &frmOrvex::mnuHelpSearch_Click);
    help->addSeparator();
    connect(help->addAction(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&A)...")), &QAction::triggered, this,
            &frmOrvex::mnuHelpAbout_Click);

    // Popup menus the work windows show.
    mnuSiwakeSub = new QMenu(QStringLiteral("仕訳"), this);
    mnuSiwakeSub->setObjectName(QStringLiteral("mnuSiwakeSub"));
    // Five slots where nullptr stands for a separator; the handler receives the slot position, so
    // the items send 0, 1, 2 and 4, and 3 is never sent.
    const char* siwakeItems[] = {"未仕訳にする", "仕訳済みにする", "削除", nullptr, "印刷..."};
    for (int i = 0; i < 5; ++i) {
        if (!siwakeItems[i]) {
            mnuSiwakeSub->addSeparator();
            continue;
        }
        connect(mnuSiwakeSub->addAction(QString::fromUtf8(siwakeItems[i])), &QAction::triggered,
                this, [this, i] { getMail().mnuSiwakeSub_Click(i); });
    }

    mnuFieldSub = new QMenu(QStringLiteral("項目"), this);
    mnuFieldSub->setObjectName(QStringLiteral("mnuFieldSub"));
    // The row commands act only while the item window is the active one.
    connect(mnuFieldSub->addAction(QStringLiteral("行挿入")), &QAction::triggered, this, [this] {
        if (isActiveForm(FormId::Field)) field().S_InsertRow();
    });
    connect(mnuFieldSub->addAction(QStringLiteral("行削除")), &QAction::triggered, this, [this] {
        if (isActiveForm(FormId::Field)) field().cmdRowDelete_Click();
    });

    // The merge-field items and their handler belong to the template editor.
    mnuSasikomiSub = new QMenu(QStringLiteral("差し込み"), this);
    mnuSasikomiSub->setObjectName(QStringLiteral("mnuSasikomiSub"));
    mnuSasikomiSub->addAction(QStringLiteral("ﾌｨｰﾙﾄﾞ名"));

    mnuMailEditSub = new QMenu(QStringLiteral("ﾒｰﾙ編集"), this);
    mnuMailEditSub->setObjectName(QStringLiteral("mnuMailEditSub"));
    // Opens the send grid's active cell as a double-click on it would. If the send window is not
    // open, sendMail() gives the fallback object.
    connect(mnuMailEditSub->addAction(QStringLiteral("編集...")), &QAction::triggered, this,
            [this] {
                SendMailWindow& send = sendMail();
                const auto [col, row] = send.activeCell();
                send.sprSendMail_DblClick(col, row);
            });
}

void frmOrvex::buildToolBar() {
    tbToolBar = addToolBar(QStringLiteral("tbToolBar"));
    tbToolBar->setObjectName(QStringLiteral("tbToolBar"));
    tbToolBar->setMovable(false);
    tbToolBar->setFloatable(false);
    tbToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QStyle* st = style();
    // Creates the action and names it by key so toolButton(key) can find it later; it returns the
    // action so the caller can adjust it further.
    auto add = [this](const char* key, const QString& tip, const QIcon& icon, auto slot) {
        QAction* a = tbToolBar->addAction(icon, tip);
        a->setObjectName(QString::fromLatin1(key));
        a->setToolTip(tip);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // Uses the desktop theme's icon when there is one, else the style's standard pixmap.
    auto themed = [st](const char* name, QStyle::StandardPixmap fallback) {
        return QIcon::fromTheme(QString::fromLatin1(name), st->standardIcon(fallback));
    };
    // The editors and the account window turn Save on while they are the
    // active window and off again when they leave it; with none of them
    // active there is nothing to save.
    add("Save", QStringLiteral("登録"), themed("document-save", QStyle::SP_DialogSaveButton),
        &frmOrvex::S_ToolBarSave)
        ->setEnabled(false);
    tbToolBar->addSeparator();
    add("Cut", QStringLiteral("切り取り"),
        QIcon::fromTheme(QStringLiteral("edit-cut"), drawnIcon(EditIcon::Cut)),
        &frmOrvex::mnuEditCut_Click);
    add("Copy", QStringLiteral("ｺﾋﾟｰ"),
        QIcon::fromTheme(QStringLiteral("edit-copy"), drawnIcon(EditIcon::Copy)),
        &frmOrvex::mnuEditCopy_Click);
    add("Paste", QStringLiteral("貼り付け"),
        QIcon::fromTheme(QStringLiteral("edit-paste"), drawnIcon(EditIcon::Paste)),
        &frmOrvex::mnuEditPaste_Click);
    tbToolBar->addSeparator();
    add("Get", QStringLiteral("受信"), themed("mail-receive", QStyle::SP_ArrowDown),
        &frmOrvex::tbToolBar_Get);
    add("Send", QStringLiteral("送信"), themed("mail-send", QStyle::SP_ArrowUp),
        &frmOrvex::tbToolBar_Send);
}

void frmOrvex::buildSidePanel() {
    // A white sunken panel holding the side menu. With mouse tracking and this window as filter,
    // moves over its background clear a hint in eventFilter.
    Picture1 = new QFrame(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    Picture1->setAutoFillBackground(true);
    Picture1->setMouseTracking(true);
    Picture1->installEventFilter(this);
    QPalette pal = Picture1->palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 255));
    Picture1->setPalette(pal);
    auto* layout = new QVBoxLayout(Picture1);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    // Group titles are bold and one point larger. They get no filter and no index property, so
    // they never highlight or react to clicks.
    auto title = [this, layout](int index, const QString& text) {
        auto* t = new QLabel(text, Picture1);
        t->setObjectName(QStringLiteral("lblTitle_%1").arg(index));
        QFont f = t->font();
        f.setBold(true);
        f.setPointSize(f.pointSize() + 1);
        t->setFont(f);
        t->setMouseTracking(true);
        layout->addWidget(t);
    };
    auto line = [this, layout] {
        auto* l = new QFrame(Picture1);
        l->setFrameShape(QFrame::HLine);
        l->setFrameShadow(QFrame::Sunken);
        layout->addWidget(l);
    };
    // A menu label three points larger than the default, with a hand cursor and the filter; it
    // starts black.
    auto entry = [this, layout](const SideMenuEntry& e) {
        auto* label = new QLabel(QString::fromUtf8(e.caption), Picture1);
        label->setObjectName(QStringLiteral("lblMenu_%1").arg(e.index));
        label->setProperty(kMenuIndexProperty, e.index);
        label->setProperty(kHintProperty, QString::fromUtf8(e.hint));
        QFont f = label->font();
        f.setPointSize(f.pointSize() + 3);
        label->setFont(f);
        label->setCursor(Qt::PointingHandCursor);
        label->setMouseTracking(true);
        label->installEventFilter(this);
        label->setContentsMargins(8, 0, 0, 0);
        setLabelColour(label, false);
        layout->addWidget(label);
    };
    // Groups: receive holds entries 0 and 1, send holds 2 and 3, connection setup is 4 and exit is
    // 5, each group separated by a line; the stretch keeps them at the top.
    title(1, QStringLiteral("受信"));
    entry(kSideMenu[0]);
    entry(kSideMenu[1]);
    line();
    title(2, QStringLiteral("送信"));
    entry(kSideMenu[2]);
    entry(kSideMenu[3]);
    line();
    entry(kSideMenu[4]);
    line();
    entry(kSideMenu[5]);
    layout->addStretch(1);
}

void frmOrvex::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("picStatusBar"));
    bar->setSizeGripEnabled(false);
    // The status text takes the remaining width. The meter sits at the right as a permanent
    // widget, so status messages never cover it.
    lblStatus = new QLabel(bar);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    bar->addWidget(lblStatus, 1);
    lblProgress = new QProgressBar(bar);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->setTextVisible(false);
    lblProgress->setFixedWidth(160);
    // An empty 0 to 1 meter, hidden until S_Meter_Reset(true).
    lblProgress->setRange(0, 1);
    lblProgress->setValue(0);
    lblProgress->setVisible(false);
    bar->addPermanentWidget(lblProgress);
}

void frmOrvex::rebuildWindowMenu() {
    mnuWindow_->clear();
    QMdiSubWindow* active = mdiArea->activeSubWindow();
    for (QMdiSubWindow* sub : mdiArea->subWindowList()) {
        // A window kept out of sight (the receive window during an automatic
        // check) cannot be brought forward from here.
        if (sub->isHidden()) continue;
        QAction* a = mnuWindow_->addAction(sub->windowTitle());
        a->setCheckable(true);
        a->setChecked(sub == active);
        // Each action captures its frame; since the menu is cleared and rebuilt on every opening,
        // the list is never older than the last time it was shown.
        connect(a, &QAction::triggered, this, [this, sub] { mdiArea->setActiveSubWindow(sub); });
    }
}

// --- work windows -----------------------------------------------------------

void frmOrvex::registerForm(FormId id, FormFactory factory) {
    // One factory per FormId; a later registration replaces the earlier one.
    factories_[static_cast<int>(id)] = std::move(factory);
}

// Null when that work window is not loaded.
QMdiSubWindow* frmOrvex::subWindow(FormId id) const { return subWindows_[static_cast<int>(id)]; }

QWidget* frmOrvex::form(FormId id) const {
    QMdiSubWindow* sub = subWindow(id);
    return sub ? sub->widget() : nullptr;
}

QWidget* frmOrvex::loadForm(FormId id) { return loadForm(id, true); }
QWidget* frmOrvex::loadFormHidden(FormId id) { return loadForm(id, false); }

// Returns the existing widget when the window is already loaded; returns null when no factory is
// registered or the factory gives none. Otherwise it wraps the widget in a WorkSubWindow that
// takes its title and marks it open.
QWidget* frmOrvex::loadForm(FormId id, bool show) {
    const int i = static_cast<int>(id);
    if (subWindows_[i]) return subWindows_[i]->widget();
    if (!factories_[i]) return nullptr;
    QWidget* w = factories_[i]();
    if (!w) return nullptr;
    auto* sub = new WorkSubWindow(id, mdiArea);
    sub->setWidget(w);
    sub->setWindowTitle(w->windowTitle());
    sub->setOption(QMdiSubWindow::RubberBandResize, false);
    // A real close clears the slot and the open flag for that id.
    sub->onClosed = [this](FormId closed) {
        const int k = static_cast<int>(closed);
        subWindows_[k] = nullptr;
        bytFormOpen[k] = 0;
    };
    // A window that is deleted without closing is no longer open either.
    connect(sub, &QObject::destroyed, this, [this, i, sub] {
        // The pointer comparison keeps a late destruction of an old frame from clearing a newer
        // window already loaded for the same id.
        if (subWindows_[i] == sub) {
            subWindows_[i] = nullptr;
            bytFormOpen[i] = 0;
        }
    });
    mdiArea->addSubWindow(sub);
    subWindows_[i] = sub;
    bytFormOpen[i] = 1;
    // Shown, the work area makes it the active window, maximized when the
    // window active before was.
    if (show) sub->show();
    return w;
}

QWidget* frmOrvex::activeForm() const {
    QMdiSubWindow* sub = mdiArea->activeSubWindow();
    return sub ? sub->widget() : nullptr;
}

// False when the window is not loaded, because form() then gives null.
bool frmOrvex::isActiveForm(FormId id) const {
    QWidget* w = form(id);
    return w && w == activeForm();
}

namespace {
// One static fallback per type T, shared by every call. It is returned when the widget is null or
// not a T, so callers always get an object; any state written into the fallback stays there
// between calls.
template <class T>
T& serviceOf(QWidget* w) {
    static T fallback;
    if (auto* s = dynamic_cast<T*>(w)) return *s;
    return fallback;
}
}  // namespace

FormatConditionPage& frmOrvex::siwake() {
    return serviceOf<FormatConditionPage>(form(FormId::Siwake));
}
FormatItemPage& frmOrvex::field() { return serviceOf<FormatItemPage>(form(FormId::Field)); }
TemplatePatternPage& frmOrvex::patern() {
    return serviceOf<TemplatePatternPage>(form(FormId::Patern));
}
TemplateTextPage& frmOrvex::templateText() {
    return serviceOf<TemplateTextPage>(form(FormId::Template));
}
TemplateOptionPage& frmOrvex::templateOption() {
    return serviceOf<TemplateOptionPage>(form(FormId::TemplateOption));
}
SendMailWindow& frmOrvex::sendMail() { return serviceOf<SendMailWindow>(form(FormId::SendMail)); }
ReceiveWindow& frmOrvex::getMail() { return serviceOf<ReceiveWindow>(form(FormId::GetMail)); }
// The connector the program set in rasConnector, else a static fallback shared by all calls.
DialUpConnector& frmOrvex::ras() {
    static DialUpConnector fallback;
    return rasConnector ? *rasConnector : fallback;
}
AccountWindow& frmOrvex::login() { return serviceOf<AccountWindow>(form(FormId::Login)); }

void frmOrvex::S_FormShow(FormId id) {
    // Nothing to do when the window is already the active one; a window that cannot be loaded is
    // not shown.
    if (isActiveForm(id)) return;
    if (!loadForm(id)) return;
    QMdiSubWindow* sub = subWindow(id);
    // Lowering, hiding and showing again makes the work area treat the frame as newly shown before
    // it is explicitly activated and raised.
    sub->lower();
    sub->hide();
    sub->show();
    mdiArea->setActiveSubWindow(sub);
    sub->raise();
    sub->update();
}

void frmOrvex::S_FormShowInPlaceOf(FormId id, const QWidget* before) {
    // The new window is loaded hidden so its place can be set before it appears.
    if (!loadFormHidden(id)) return;
    QMdiSubWindow* sub = subWindow(id);
    auto* old = before ? qobject_cast<const QMdiSubWindow*>(before->parentWidget()) : nullptr;
    // Without a frame to copy, with the same frame, or with a minimised one, it is a plain show.
    if (!old || old == sub || old->isMinimized()) {
        S_FormShow(id);
        return;
    }
    const bool maximized = old->isMaximized();
    if (!maximized) {
        // A maximised frame must be restored first, or the copied geometry would not apply.
        if (sub->isMaximized()) sub->showNormal();
        sub->setGeometry(old->geometry());
    }
    S_FormShow(id);
    // The work area maximizes the window it activates after a maximized
    // one; it stays so also when it was active already.
    if (maximized && !sub->isMaximized()) sub->showMaximized();
}

void frmOrvex::S_FormUnload(FormId id) {
    // Does nothing for a window that is not loaded.
    QMdiSubWindow* sub = subWindow(id);
    if (!sub) return;
    // Hidden and lowered before the close, with the new active window repainted. If the work
    // window refuses the close, its frame stays registered but hidden.
    sub->hide();
    sub->lower();
    if (QMdiSubWindow* active = mdiArea->activeSubWindow()) active->update();
    sub->close();
}

// --- side menu --------------------------------------------------------------

QLabel* frmOrvex::lblMenu(int index) const {
    return Picture1->findChild<QLabel*>(QStringLiteral("lblMenu_%1").arg(index));
}

// Turns every menu label black, then highlights the one for index and shows its hint. Index 0 only
// clears the hint. While a job runs, the status line is left alone. For example, with the receive
// window open and POP3 active, hovering "差込送信" turns it blue but keeps the progress text.
void frmOrvex::S_LabelForeColorEdit(const QString& hint, int index) {
    for (int i : kMenuIndexes)
        if (QLabel* l = lblMenu(i)) setLabelColour(l, false);
    const bool jobRuns =
        bytMailCheck == 1 ||
        (bytFormOpen[static_cast<int>(FormId::GetMail)] && getMail().bytPop3Active == 1) ||
        (bytFormOpen[static_cast<int>(FormId::SendMail)] && sendMail().bytSmtpActive() == 1);
    if (index == 0) {
        if (!jobRuns) lblStatus->clear();
        // bytLabelForeColor is 1 while some label may be highlighted; callers check it to clear
        // only when needed.
        bytLabelForeColor = 0;
        return;
    }
    // While a job runs the status line shows its progress, and the exit is
    // not offered.
    if (jobRuns && index == 99) return;
    if (QLabel* l = lblMenu(index)) setLabelColour(l, true);
    if (!jobRuns) lblStatus->setText(hint);
    bytLabelForeColor = 1;
}

void frmOrvex::lblMenu_Click(int index) {
    // The hint described the label; what the click opens replaces it.
    if (bytLabelForeColor) S_LabelForeColorEdit(QString(), 0);
    // The cases match the indexes of kSideMenu and of the menu bar items; an unknown index does
    // nothing.
    switch (index) {
        case 1:
            S_FormShow(FormId::Siwake);
            break;
        case 2:
            S_FormShow(FormId::GetMail);
            break;
        case 3:
            S_FormShow(FormId::Patern);
            break;
        case 4:
            S_FormShow(FormId::SendMail);
            break;
        case 5:
            S_FormShow(FormId::Login);
            break;
        case 99:
            mnuFileExit_Click();
            break;
        default:
            break;
    }
}

bool frmOrvex::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Only labels with a menu index are handled here; everything else goes to the panel and
    // base-class handling below.
    if (auto* label = qobject_cast<QLabel*>(watched);
        label && label->property(kMenuIndexProperty).isValid()) {
        const int index = label->property(kMenuIndexProperty).toInt();
        if (type == QEvent::MouseMove || type == QEvent::Enter) {
            S_LabelForeColorEdit(label->property(kHintProperty).toString(), index);
            // The move is the label's: the panel beneath must not clear it.
            return type == QEvent::MouseMove;
        }
        // Leaving the label for a work window or another program ends its hint.
        if (type == QEvent::Leave && bytLabelForeColor) S_LabelForeColorEdit(QString(), 0);
        // A click counts only on a left release inside the label, so pressing and then moving off
        // the label cancels it.
        if (type == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            label->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
            lblMenu_Click(index);
        return false;
    }
    // Moves over the panel background or the work area end any hint; moves over a label never
    // reach here, because the filter consumed them.
    if ((watched == Picture1 || watched == mdiArea->viewport()) && type == QEvent::MouseMove)
        S_LabelForeColorEdit(QString(), 0);
    return QMainWindow::eventFilter(watched, event);
}

// --- status line and meter --------------------------------------------------

void frmOrvex::S_Meter_Display(std::int32_t current, std::int32_t total) {
    // A non-positive total is ignored, so the meter never gets an empty range. The value is
    // clamped: current 7 of total 5 shows 5, and current -1 shows 0.
    if (total <= 0) return;
    lblProgress->setRange(0, total);
    lblProgress->setValue(std::clamp(current, 0, total));
}

// The 0 to 1 range with value 0 shows an empty meter, whether or not it is visible.
void frmOrvex::S_Meter_Reset(bool visible) {
    lblProgress->setRange(0, 1);
    lblProgress->setValue(0);
    lblProgress->setVisible(visible);
}

// --- controls of a window -----------------------------------------------------

namespace {
// True when a work window's frame stands between the control and `window`.
bool insideWorkWindow(const QWidget* control, const QWidget* window) {
    // Walks from the control's parent up to `window`, exclusive; any frame met on the way means
    // the control is inside a work window. If `window` is never met, the walk stops at the top.
    for (const QWidget* p = control->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QMdiSubWindow*>(p)) return true;
    return false;
}
}  // namespace

// Enables or disables the input controls of `window`: line edits (except a combo box's own edit,
// which goes with its combo), combo boxes, text editors and item views. Other widgets are left as
// they are.
void frmOrvex::S_Enabled(QWidget* window, bool flag) {
    if (!window) return;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const bool input =
            (qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w->parentWidget())) ||
            qobject_cast<QComboBox*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
            qobject_cast<QTextEdit*>(w) || qobject_cast<QAbstractItemView*>(w);
        if (!input) continue;
        // The list of a combo box's popup belongs to the combo box.
        if (w->window() != window->window()) continue;
        // The controls of the work windows inside the main window are theirs,
        // not the main window's: their own rules keep some disabled.
        if (insideWorkWindow(w, window)) continue;
        w->setEnabled(flag);
        w->update();
    }
}

// Sets busy rather than adding to it: true when a backup runs, when an open item, template option
// or account window is updating, when the receive window is receiving or updating, or when the
// send window is sending.
void frmOrvex::F_Busy(bool& busy) {
    auto open = [](FormId id) { return bytFormOpen[static_cast<int>(id)] == 1; };
    busy = bytBackup_ == 1 || (open(FormId::Field) && field().bytUpdate() == 1) ||
           (open(FormId::GetMail) && (getMail().bytPop3Active == 1 || getMail().bytUpdate == 1)) ||
           (open(FormId::TemplateOption) && templateOption().bytUpdate() == 1) ||
           (open(FormId::SendMail) && sendMail().bytSmtpActive() == 1) ||
           (open(FormId::Login) && login().bytUpdate() == 1);
}

// --- toolbar ----------------------------------------------------------------

QAction* frmOrvex::toolButton(const QString& key) const {
    // Finds a tool-bar action by the key buildToolBar gave it, such as "Save".
    return tbToolBar->findChild<QAction*>(key);
}

void frmOrvex::S_ToolBarSave() {
    // With no active work window there is nothing to save.
    if (!activeForm()) return;
    auto open = [](FormId id) { return bytFormOpen[static_cast<int>(id)] == 1; };
    // One flag shared by the three groups. Each group passes it to S_CommitEdit before saving, and
    // saves only when it is nonzero afterwards.
    std::uint8_t ok = 1;
    // The item page's save also serves the condition page; template, pattern and option pages
    // share the template option save.
    if (open(FormId::Siwake) && (isActiveForm(FormId::Siwake) || isActiveForm(FormId::Field))) {
        S_CommitEdit(ok);
        if (ok) field().cmdUpdate_Click();
    }
    if (open(FormId::Patern) && (isActiveForm(FormId::Patern) || isActiveForm(FormId::Template) ||
                                 isActiveForm(FormId::TemplateOption))) {
        S_CommitEdit(ok);
        if (ok) templateOption().cmdUpdate_Click();
    }
    if (open(FormId::Login) && isActiveForm(FormId::Login)) {
        S_CommitEdit(ok);
        if (ok) login().cmdUpdate_Click();
    }
}

void frmOrvex::tbToolBar_Get() {
    // Remembers whether this call opens the receive window, so it can close it again afterwards.
    const bool wasOpen = form(FormId::GetMail) != nullptr;
    if (!wasOpen && !loadForm(FormId::GetMail)) return;
    ReceiveWindow& rw = getMail();
    // bytToolBar is 1 only for the length of this receive started from the tool bar.
    rw.bytToolBar = 1;
    rw.cmdGetSiwake_Click();
    // The receive may have closed the window meanwhile.
    ReceiveWindow& after = getMail();
    after.bytToolBar = 0;
    // A window this call opened is closed again unless the receive set bytBeep.
    if (after.bytBeep == 0 && !wasOpen) S_FormUnload(FormId::GetMail);
}

void frmOrvex::tbToolBar_Send() {
    // The send window loads itself before it chooses a template.
    loadForm(FormId::SendMail);
    // Runs on the send window just loaded, or on the fallback object if loading failed.
    sendMail().S_SetTemplate();
}

// --- page switch ------------------------------------------------------------

void frmOrvex::S_PageSwitch(int value) {
    auto open = [](FormId id) { return bytFormOpen[static_cast<int>(id)] == 1; };
    try {
        switch (value) {
            case 0:
                if (open(FormId::Field) && isActiveForm(FormId::Field)) field().cmdUp_Click();
                if (open(FormId::Template) &&
                    (isActiveForm(FormId::Template) || isActiveForm(FormId::TemplateOption)))
                    templateText().cmdUp_Click();
                break;
            case 1:
                if (open(FormId::Siwake) && isActiveForm(FormId::Siwake)) siwake().cmdDown_Click();
                if (open(FormId::Patern) &&
                    (isActiveForm(FormId::Patern) || isActiveForm(FormId::TemplateOption)))
                    patern().cmdDown_Click();
                break;
            case 2:
                if (open(FormId::TemplateOption) &&
                    (isActiveForm(FormId::Patern) || isActiveForm(FormId::Template)))
                    templateText().cmdDown_Click();
                break;
            default:
                break;
        }
    } catch (...) {
        // A failed page switch leaves the page as it is.
    }
}

// --- Edit menu --------------------------------------------------------------

QWidget* frmOrvex::activeControl() const {
    // The focused control of the active work window; null when no work window is active or nothing
    // in it has focus.
    QWidget* active = activeForm();
    if (!active) return nullptr;
    QWidget* focus = active->focusWidget();
    if (!focus) return nullptr;
    if (auto* combo = qobject_cast<QComboBox*>(focus)) return combo->lineEdit();  // may be null
    return focus;
}

namespace {
// Every echo mode other than Normal counts, so copy and cut never put hidden text on the
// clipboard.
bool isPassword(const QLineEdit* e) { return e->echoMode() != QLineEdit::Normal; }

// Null for anything that is not a table, or for a table with no item at its current position.
QTableWidgetItem* currentCell(QWidget* w) {
    auto* grid = qobject_cast<QTableWidget*>(w);
    return grid ? grid->currentItem() : nullptr;
}
}  // namespace

// Line and text editors copy their selection; a table copies the whole current cell when it is not
// empty. A password field copies nothing.
void frmOrvex::mnuEditCopy_Click() {
    QWidget* w = activeControl();
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (!isPassword(e) && e->hasSelectedText())
            QApplication::clipboard()->setText(e->selectedText());
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        if (p->textCursor().hasSelection()) p->copy();
    } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
        if (t->textCursor().hasSelection()) t->copy();
    } else if (QTableWidgetItem* cell = currentCell(w)) {
        if (!cell->text().isEmpty()) QApplication::clipboard()->setText(cell->text());
    }
}

// Like copy, then removes what was copied. Read-only and password line edits are refused, and a
// table cell is emptied.
void frmOrvex::mnuEditCut_Click() {
    QWidget* w = activeControl();
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (isPassword(e) || !e->hasSelectedText() || e->isReadOnly()) return;
        QApplication::clipboard()->setText(e->selectedText());
        e->del();
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        if (p->textCursor().hasSelection()) p->cut();
    } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
        if (t->textCursor().hasSelection()) t->cut();
    } else if (QTableWidgetItem* cell = currentCell(w)) {
        if (cell->text().isEmpty()) return;
        QApplication::clipboard()->setText(cell->text());
        cell->setText(QString());
    }
}

// Inserts the clipboard text at the focused control. A table replaces the current cell's text, or
// creates an item when the current position has none yet.
void frmOrvex::mnuEditPaste_Click() {
    QWidget* w = activeControl();
    const QString text = QApplication::clipboard()->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (e->isReadOnly()) return;
        e->setProperty(kUserInputProperty, true);  // the byte limit applies
        e->insert(text);
        // An invalid value removes the property again, so later programmatic changes are not
        // treated as typing.
        e->setProperty(kUserInputProperty, QVariant());
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        p->paste();
    } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
        t->paste();
    } else if (auto* grid = qobject_cast<QTableWidget*>(w)) {
        if (QTableWidgetItem* cell = grid->currentItem())
            cell->setText(text);
        else if (grid->currentRow() >= 0 && grid->currentColumn() >= 0)
            grid->setItem(grid->currentRow(), grid->currentColumn(), new QTableWidgetItem(text));
    }
}

// Deletes the selection, or empties the current table cell. Only editable controls qualify.
void frmOrvex::mnuEditDelete_Click() {
    QWidget* w = activeControl();
    if (!w) return;
    const bool editable = qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                          qobject_cast<QTextEdit*>(w) || qobject_cast<QTableWidget*>(w);
    if (!editable) return;
    // The active work window is marked changed before anything is removed, even when nothing turns
    // out to be selected.
    if (auto* ww = dynamic_cast<WorkWindow*>(activeForm())) ww->setChangeData();
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (e->hasSelectedText() && !e->isReadOnly()) e->del();
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        // The cursor is a copy, but it edits the same document, so the selection really goes.
        p->textCursor().removeSelectedText();
    } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
        t->textCursor().removeSelectedText();
    } else if (QTableWidgetItem* cell = currentCell(w)) {
        cell->setText(QString());
    }
}

// --- Help menu --------------------------------------------------------------

void frmOrvex::openHelp() {
    // Also checked at each call, since the file may have been removed after start.
    if (helpFile.isEmpty() || !QFileInfo::exists(helpFile)) {
        QMessageBox::information(
            this, windowTitle(),
            QStringLiteral("ﾍﾙﾌﾟの目次を表示できません。 "
                           "このﾌﾟﾛｼﾞｪｸﾄに関連付けられたﾍﾙﾌﾟが存在しません。"));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(helpFile)))
        QMessageBox::information(this, windowTitle(), QString::fromStdString(F_ShellErrorText(31)));
}

void frmOrvex::mnuHelpContents_Click() { openHelp(); }
// The contents and the topic search both open the same help page.
void frmOrvex::mnuHelpSearch_Click() { openHelp(); }

void frmOrvex::mnuHelpAbout_Click() {
    // Created with the main window as parent and run modally; a new dialog is made on each call.
    auto* about = new frmAbout(this);
    about->exec();
}

// --- exit -------------------------------------------------------------------

void frmOrvex::mnuFileExit_Click() {
    // Refuses silently while a job runs or the mail check runs. The pendingEdits hook, when set,
    // can cancel the exit.
    bool busy = false;
    F_Busy(busy);
    if (busy || bytMailCheck == 1) return;
    if (pendingEdits && !pendingEdits()) return;
    // The flag is true only during close(), telling closeEvent and exitRoad that the program asked
    // for the exit.
    closingByProgram_ = true;
    close();
    closingByProgram_ = false;
}

void frmOrvex::closeEvent(QCloseEvent* event) {
    // Repeats the busy test, because closing from the title bar bypasses the menu. exitRoad is
    // told whether the close came from the program.
    bool busy = false;
    F_Busy(busy);
    if (busy || bytMailCheck == 1) {
        event->ignore();
        return;
    }
    if (exitRoad && !exitRoad(closingByProgram_)) {
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace orvx::core::ui
