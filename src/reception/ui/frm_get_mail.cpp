/*
 * Implements the stored-mail window: a list of received mail with a details panel, buttons that
 * receive, receive then sort, sort, delete and close, and a popup that gains one item per
 * attachment. A receive goes through receiveRun, which gives a Host to the receive loop; the Host
 * sends each account to a LAN or dial-up session and sets bytBeep when new mail arrives. The flags
 * bytPop3Active and bytUpdate mark a running receive or sort. While either is set, the commands,
 * the close button and the close event refuse to act, and the main window's bytMailCheck also
 * blocks or defers them. After a run that changed the stored mail, S_Display_Mail reloads the list
 * and sprMail_Click(1, 1) shows its first row.
 */
#include "reception/ui/frm_get_mail.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "core/command_line.h"
#include "core/settings.h"
#include "core/ui/control_helpers.h"
#include "core/ui/frm_orvex.h"
#include "core/ui/shell.h"
#include "reception/receive_adapters.h"
#include "reception/ui/mail_list_model.h"
#include "sorting/sort_policy.h"
#include "sorting/workbook_control.h"

namespace orvx::reception::ui {

using core::ui::bytFormOpen;
using core::ui::FormId;
using core::ui::WaitCursor;

namespace {

// The constructor sets this window's entry to 1 and closeEvent sets it back to 0.
bool formOpen(FormId id) { return bytFormOpen[static_cast<int>(id)] == 1; }

// Popup indexes 0 to 4 belong to these designed items. Each added item's index continues from 5
// upward, and mnuSiwakeSub_Click subtracts this count to find the item.
constexpr int kFixedItems = 5;  // the popup's designed items (with one separator)

// The list of stored mail. A key that moves the current row selects the row
// it moves to and only that row, also with Ctrl held (where a plain view
// leaves the selection as it was): the mail shown, the rows highlighted and
// the mails a command acts on stay the same. With Shift held (Ctrl or not)
// the key extends the selection from its anchor, the row last clicked or
// moved to without Shift, to the row it reaches, as in every list.
class MailTable : public QTableView {
  public:
    using QTableView::QTableView;

  protected:
    // Changes the base behaviour only when the base returns NoUpdate for a key press, as it does
    // for a Ctrl-held arrow key. Every other event keeps the flags the base chose.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override {
        const QItemSelectionModel::SelectionFlags flags =
            QTableView::selectionCommand(index, event);
        if (flags != QItemSelectionModel::NoUpdate || !event ||
            event->type() != QEvent::KeyPress)
            return flags;
        const auto* key = static_cast<const QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Tab:
                // SelectCurrent replaces the range that runs from the anchor, so the selection can
                // also shrink again.
                if (key->modifiers() & Qt::ShiftModifier)
                    return QItemSelectionModel::SelectCurrent | QItemSelectionModel::Rows;
                return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
            case Qt::Key_Backtab:  // Shift is part of the key, not an extension
                return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
            default:
                return flags;
        }
    }
};

}  // namespace

// The sessions of a run as this window carries them out.
class frmGetMail::Host : public ReceiveHost {
  public:
    explicit Host(frmGetMail& w) : w_(w) {}
    // mbytCheckUidl is set before the session so that the session uses this account's UIDL check
    // setting.
    AccountReceive receiveLan(const ReceiveAccount& a) override {
        w_.mbytCheckUidl = a.uidlCheck;
        AccountReceive r = w_.lanSession(a);
        if (r.newMail) w_.bytBeep = 1;
        return r;
    }
    AccountReceive receiveDialUp(const ReceiveAccount& a) override {
        w_.mbytCheckUidl = a.uidlCheck;
        // dialError starts at 1, so a window with no dialUpReceive set reports the account as
        // failing to dial rather than as received.
        AccountReceive r;
        r.dialError = 1;
        if (w_.dialUpReceive) r = w_.dialUpReceive(a);
        if (r.newMail) w_.bytBeep = 1;
        return r;
    }
    void setAccountId(const std::string& id) override { w_.pstrAccountId = id; }
    // The flag read here is the one that Escape sets in eventFilter.
    bool cancelRequested() override { return w_.pbytCancel() != 0; }
    // Lets events such as an Escape key press be handled between the steps of a run.
    void pump() override { w_.ui_.pump(); }

  private:
    frmGetMail& w_;
};

frmGetMail::frmGetMail(core::ui::frmOrvex& main, platform::db::Database& db, Interaction& ui,
                       Clock& clock, QWidget* parent)
    : QWidget(parent), main_(main), db_(db), ui_(ui), clock_(clock) {
    setObjectName(QStringLiteral("frmGetMail"));
    // The popup belongs to the main window and outlives this one. That is why the items added to
    // it are taken out again in the destructor and in closeEvent.
    menu_ = main_.mnuSiwakeSub;
    setWindowTitle(QString::fromUtf8(kCaption));
    buildControls();

    // Load.
    bytFormOpen[static_cast<int>(FormId::GetMail)] = 1;
    // The wait cursor shows only when no automatic check is running.
    WaitCursor wait(main_.bytMailCheck == 0);
    mstrUidlPath = core::F_GetSetting(core::SettingKind::UidlPath, "");
    traceSessions_ = main_.switches.gbytTracePop3 != 0;  // "-rl", read once
    bytPop3Active = bytUpdate = bytBeep = bytHangUp = 0;
    mbytGetSiwake = 0;
    // Loads the list and shows its first row, so the details panel is filled from the start.
    S_Display_Mail();
    sprMail_Click(1, 1);
}

frmGetMail::~frmGetMail() {
    // No activation reaches a window that is being taken apart.
    if (core::ui::gMainForm == &main_ && main_.mdiArea)
        QObject::disconnect(main_.mdiArea, nullptr, this, nullptr);
    // Takes the added attachment items off the main window's popup.
    removeAddedItems();
}

void frmGetMail::buildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    auto button = [&](QPushButton*& b, const char* name, const char* caption) {
        b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
    };
    button(cmdGet, "cmdGet", "ﾒｰﾙ受信");
    button(cmdGetSiwake, "cmdGetSiwake", "受信＆仕訳");
    button(cmdSiwake, "cmdSiwake", "ﾒｰﾙ仕訳");
    button(cmdRowDelete, "cmdRowDelete", "削除");
    buttons->addStretch();
    button(cmdClose, "cmdClose", "閉じる");
    layout->addLayout(buttons);

    model_ = new MailListModel(this);
    sprMail = new MailTable(this);
    sprMail->setObjectName(QStringLiteral("sprMail"));
    sprMail->setModel(model_);
    sprMail->setSelectionBehavior(QAbstractItemView::SelectRows);
    sprMail->setSelectionMode(QAbstractItemView::ExtendedSelection);
    sprMail->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sprMail->setContextMenuPolicy(Qt::CustomContextMenu);
    sprMail->setCursor(Qt::ArrowCursor);
    sprMail->horizontalHeader()->setHighlightSections(false);
    // The operator sizes the columns; the last one takes the spare width.
    sprMail->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    sprMail->horizontalHeader()->setStretchLastSection(true);
    sprMail->verticalHeader()->setDefaultSectionSize(sprMail->fontMetrics().height() + 6);
    // The model's column numbers start at 1 and the view's start at 0, so each hidden key column
    // is c - 1 in the view.
    for (int c = MailListModel::kMessId; c <= MailListModel::kToKey; ++c)
        sprMail->setColumnHidden(c - 1, true);
    sprMail->setColumnWidth(0, 140);
    sprMail->setColumnWidth(1, 130);
    sprMail->setColumnWidth(2, 130);
    sprMail->setColumnWidth(3, 240);
    sprMail->setColumnWidth(4, 40);
    sprMail->setColumnWidth(5, 50);
    layout->addWidget(sprMail, 3);

    auto* fraMail = new QGroupBox(this);
    fraMail->setObjectName(QStringLiteral("fraMail"));
    auto* grid = new QGridLayout(fraMail);
    QFont mincho(QStringLiteral("IPAMincho"));
    // Entry 0 is empty so that each label's index matches its txtMail_data index from 1 to 7.
    const char* labels[8] = {nullptr,  "送信日時：", "送信者：", "あて先：",
                             "件名：", "本文：",     "仕訳",     "添付"};
    for (int i = 1; i <= 7; ++i) {
        // Index 5 is the body, a multi-line box kept in txtBody; setDetail sends index 5 there.
        if (i == 5) continue;
        auto* edit = new QLineEdit(fraMail);
        edit->setObjectName(QStringLiteral("txtMail_data_%1").arg(i));
        edit->setReadOnly(true);
        edit->setFont(mincho);
        txtMail_data[static_cast<std::size_t>(i)] = edit;
    }
    txtBody = new QPlainTextEdit(fraMail);
    txtBody->setObjectName(QStringLiteral("txtMail_data_5"));
    txtBody->setReadOnly(true);
    txtBody->setFont(mincho);
    auto label = [&](int i) { return new QLabel(QString::fromUtf8(labels[i]), fraMail); };
    grid->addWidget(label(1), 0, 0);
    grid->addWidget(txtMail_data[1], 0, 1);
    grid->addWidget(label(6), 0, 2);
    grid->addWidget(txtMail_data[6], 0, 3);
    grid->addWidget(label(7), 0, 4);
    grid->addWidget(txtMail_data[7], 0, 5);
    grid->addWidget(label(2), 1, 0);
    grid->addWidget(txtMail_data[2], 1, 1, 1, 5);
    grid->addWidget(label(3), 2, 0);
    grid->addWidget(txtMail_data[3], 2, 1, 1, 5);
    grid->addWidget(label(4), 3, 0);
    grid->addWidget(txtMail_data[4], 3, 1, 1, 5);
    grid->addWidget(label(5), 4, 0, Qt::AlignTop);
    grid->addWidget(txtBody, 4, 1, 1, 5);
    txtMail_data[6]->setMaximumWidth(60);
    txtMail_data[7]->setMaximumWidth(40);
    layout->addWidget(fraMail, 4);

    connect(cmdGet, &QPushButton::clicked, this, [this] { cmdGet_Click(); });
    connect(cmdGetSiwake, &QPushButton::clicked, this, [this] { cmdGetSiwake_Click(); });
    connect(cmdSiwake, &QPushButton::clicked, this, [this] { cmdSiwake_Click(); });
    connect(cmdRowDelete, &QPushButton::clicked, this,
            [this] { commands->cmdRowDelete_Click(*this); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
    // A click and a double click both pass the 1-based column and row to sprMail_Click.
    connect(sprMail, &QTableView::clicked, this,
            [this](const QModelIndex& i) { sprMail_Click(i.column() + 1, i.row() + 1); });
    connect(sprMail, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { sprMail_Click(i.column() + 1, i.row() + 1); });
    // The details follow the current row however it moves: keys such as
    // PageDown, a mouse drag, a click.
    connect(sprMail->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // settingCurrent_ is set while sprMail_Click moves the current row itself; that
                // function then calls showRow once on its own, so the row is not shown here as
                // well.
                if (settingCurrent_ || !current.isValid() || current.row() >= model_->rowCount())
                    return;
                showRow(current.row());
            });
    // A header click has row 0, which sprMail_Click treats as a sort request.
    connect(sprMail->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { sprMail_Click(section + 1, 0); });
    connect(sprMail, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex i = sprMail->indexAt(pos);
        if (!i.isValid()) return;
        // A right click outside every row opens no popup.
        sprMail_RightClick(i.column() + 1, i.row() + 1, sprMail->viewport()->mapToGlobal(pos));
    });
    sprMail->installEventFilter(this);
    // The filter is on every child so that Escape stops a run whichever control has the focus.
    // Delete acts only on the list.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
    if (main_.mdiArea)
        connect(main_.mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
            if (core::ui::gMainForm != &main_) return;  // the main window is going
            activated(sub && sub->widget() == this);
        });
}

// --- the list -----------------------------------------------------------------

bool frmGetMail::listEmpty() const { return model_->rowCount() == 0; }

void frmGetMail::clearDetails() {
    for (int i = 1; i <= 7; ++i) setDetail(i, "");
    // With an empty key, no mail counts as shown: marking leaves the details alone and the popup
    // reads no attachments.
    shown_ = MailKey{};
}

void frmGetMail::setDetail(int index, const std::string& text) {
    const QString t = QString::fromStdString(text);
    if (index == 5) {
        txtBody->setPlainText(t);
        return;
    }
    QLineEdit* box = txtMail_data[static_cast<std::size_t>(index)];
    box->setText(t);
    box->setCursorPosition(0);  // a long subject or sender shows its beginning
}

// Replaces the rows from the database and sorts them by date, newest first, with From and Subject
// breaking ties. Recording column 1 as descending means the next click on that header switches to
// ascending. Updates stay off while the rows change and are turned back on in both paths.
void frmGetMail::S_Display_Mail() {
    try {
        std::vector<MailListRow> rows = loadMailList(db_);
        sprMail->setUpdatesEnabled(false);
        model_->setRows(std::move(rows));
        clearDetails();
        model_->sortBy(MailListModel::kDate, MailListModel::kFrom, MailListModel::kSubject,
                       Qt::DescendingOrder);
        mlngSortCol = 1;
        sortOrder_ = Qt::DescendingOrder;
        sprMail->setUpdatesEnabled(true);
    } catch (const std::exception& e) {
        sprMail->setUpdatesEnabled(true);
        ui_.notify(e.what(), kCaption, Icon::Critical);
    }
}

// col and row start at 1. A row above 0 selects that row and is ignored past the end; a negative
// row takes the first row; row 0 is a header click. There, column 0 (the corner) selects every row
// and any other column sorts by that column, keeping the current row. For example, a click at row
// 3, column 2 makes row index 2 current and shows it.
void frmGetMail::sprMail_Click(std::int32_t col, std::int32_t row) {
    if (listEmpty()) return;
    const int rows = model_->rowCount();
    int current = 0;  // from 0
    if (row < 0) {
        current = 0;
    } else if (row > 0) {
        if (row > rows) return;
        current = row - 1;
    } else {
        if (col == 0) {
            sprMail->setUpdatesEnabled(false);
            sprMail->selectAll();
            sprMail->setUpdatesEnabled(true);
            return;
        }
        S_SortSpread(col);
        const QModelIndex active = sprMail->currentIndex();
        current = active.isValid() ? active.row() : 0;
    }
    // For col 0, max and modulo give column 0, so the index always lies inside the model.
    const QModelIndex index =
        model_->index(current, std::max(0, col - 1) % MailListModel::kColumns);
    {
        // The row is shown below, also when it already was the current one.
        const bool wasSetting = settingCurrent_;
        settingCurrent_ = true;
        // Select with Rows adds the row without clearing any rows that are already selected.
        sprMail->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        settingCurrent_ = wasSetting;
    }
    // A header click re-sorted the list: the mail shown stays in sight.
    if (row == 0) sprMail->scrollTo(index);
    showRow(current);
}

// Fills fields 1 to 4 from the list and reads the body from the database, showing at most
// kBodyShowLimit characters of it. shown_ is set before that read, so the right-click popup and
// the marking still know the mail when the read fails. Field 7 is filled before
// setSaveFilesEnabled reads it.
void frmGetMail::showRow(int current) {
    const MailListRow& mail = model_->row(current);
    for (int c = 1; c <= 4; ++c) setDetail(c, model_->text(current, c).toStdString());
    shown_ = mail.key;
    try {
        if (auto body = readMailBody(db_, mail.key))
            setDetail(5, firstCharacters(*body, kBodyShowLimit));
    } catch (const std::bad_alloc&) {
        // A body too large to show is passed over; the rest is shown.
    } catch (const std::exception& e) {
        ui_.notify(e.what(), kCaption, Icon::Critical);
    }
    setDetail(7, model_->text(current, MailListModel::kAttach).toStdString());
    setDetail(6, model_->text(current, MailListModel::kJrnl).toStdString());
    // A list refreshed behind another window (an automatic check) leaves the
    // File menu to that window.
    if (active_) setSaveFilesEnabled();
}

void frmGetMail::setSaveFilesEnabled() {
    // The main window's "添付ﾌｧｲﾙの保存(&S)..." follows the attachment mark.
    if (main_.mnuSaveFiles)
        main_.mnuSaveFiles->setEnabled(!txtMail_data[7]->text().trimmed().isEmpty());
}

void frmGetMail::setFileMenuOff() {
    if (main_.mnuSaveFiles) main_.mnuSaveFiles->setEnabled(false);
    if (main_.mnuMailPrint) main_.mnuMailPrint->setEnabled(false);
}

// Clicking the sorted column again reverses its order, while a new column starts descending. For
// example, with column 1 descending, clicking 1 gives ascending, and then clicking 3 gives
// descending.
void frmGetMail::S_SortSpread(std::int32_t col) {
    WaitCursor wait;
    sprMail->setUpdatesEnabled(false);
    Qt::SortOrder order = Qt::DescendingOrder;
    if (col == mlngSortCol)
        order = sortOrder_ == Qt::DescendingOrder ? Qt::AscendingOrder : Qt::DescendingOrder;
    model_->sortBy(col, MailListModel::kFrom, MailListModel::kSubject, order);
    sortOrder_ = order;
    mlngSortCol = col;
    sprMail->setUpdatesEnabled(true);
}

std::vector<MailKey> frmGetMail::S_GetMultiSelItem() const {
    std::vector<MailKey> keys;
    QModelIndexList rows = sprMail->selectionModel()->selectedRows();
    // Sorting by row number yields the keys in list order, from top to bottom.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& i : rows) keys.push_back(model_->row(i.row()).key);
    return keys;
}

std::string frmGetMail::attachmentText() const { return txtMail_data[7]->text().toStdString(); }

void frmGetMail::S_SaveAll_Attach() { commands->S_SaveAll_Attach(*this); }

// --- pending edits ----------------------------------------------------------

int frmGetMail::F_Update_batch(int answer) {
    // The answer is returned unchanged when the sorting window is closed or has no unsaved
    // changes. An answer passed in is used instead of asking, so the operator is asked at most
    // once for both windows.
    if (!formOpen(FormId::Siwake) || main_.siwake().bytChangeData() == 0) return answer;
    if (answer == core::ui::kNotAsked)
        answer = ui_.ask("未更新のデータを更新しますか？", "未更新データ", Buttons::YesNoCancel,
                         kYes, Icon::Question);
    if (answer != kYes) return answer;
    // The main window stays disabled with bytBatch set while the field window saves. No return
    // comes before the reset at the end, so it is always enabled again.
    main_.S_Enabled(&main_, false);
    main_.bytBatch = 1;
    main_.field().cmdUpdate_Click();
    // If either window reports bytNo_enter, it is brought forward and the answer becomes kCancel,
    // which stops the command that asked.
    if (main_.siwake().bytNo_enter() == 1) {
        main_.S_FormShow(FormId::Siwake);
        answer = kCancel;
    }
    if (main_.field().bytNo_enter() == 1) {
        main_.S_FormShow(FormId::Field);
        answer = kCancel;
    }
    // A save that failed (its message shown) keeps the edits: nothing goes on.
    if (answer == kYes && main_.siwake().bytChangeData() == 1) {
        main_.S_FormShow(FormId::Field);
        answer = kCancel;
    }
    main_.bytBatch = 0;
    main_.S_Enabled(&main_, true);
    return answer;
}

// --- receiving ------------------------------------------------------------------

AccountReceive frmGetMail::lanSession(const ReceiveAccount& a) {
    // When set, lanReceive replaces the built-in LAN session.
    if (lanReceive) return lanReceive(a);
    AccountReceive r;
    // The settings used here were read once by receiveRun or by S_GetMail before the sessions
    // began.
    r.newMail =
        receiveClientAccount(db_, a, sessionSettings_, ui_, clock_, traceSessions_).newMail();
    return r;
}

std::uint8_t frmGetMail::pbytCancel() const { return ui_.cancelRequested() ? 1 : 0; }
void frmGetMail::setPbytCancel(std::uint8_t on) { ui_.setCancelRequested(on != 0); }

ReceiveRunResult frmGetMail::receiveRun(const std::vector<ReceiveAccount>& accounts,
                                        const ReceiveLoopOptions& options) {
    sessionSettings_ = ReceiveSettings::read();  // once for every account of the run
    Host host(*this);
    ReceiveRunResult run = receiveAccounts(accounts, host, options);
    // The run's results are folded into window flags, which cmdGet_Click reads after the run.
    if (run.hangUp) bytHangUp = 1;
    if (run.newMail) bytBeep = 1;
    return run;
}

// Receives a single account outside receiveRun, using the current mbytCheckUidl for its UIDL
// check.
void frmGetMail::S_GetMail(const core::AccountRow& row) {
    ReceiveAccount a = receiveAccountOf(row);
    a.uidlCheck = mbytCheckUidl;
    sessionSettings_ = ReceiveSettings::read();
    Host host(*this);
    ReceiveRunResult run;
    reception::S_GetMail(a, host, run);
    if (run.hangUp) bytHangUp = 1;
    if (run.newMail) bytBeep = 1;
}

// Returns false when the receive is refused. It returns true once the receive has started, even
// when an exception was reported.
bool frmGetMail::cmdGet_Click() {
    // A refused command leaves the running job and its cancel flag alone.
    if (bytUpdate != 0 || bytPop3Active != 0) return false;
    if (main_.bytMailCheck != 0) {
        ui_.notify("新着メールをチェック中です。\r\nチェックが終了してから受信してください。",
                   kCaption, Icon::None);
        return false;
    }
    // The sorting window's answer is passed on to the login window, so one question serves both.
    int answer = core::ui::kNotAsked;
    if (formOpen(FormId::Siwake)) {
        answer = F_Update_batch(answer);
        if (answer == kCancel) return false;
    }
    if (formOpen(FormId::Login) && main_.login().F_Update_batch(answer) == kCancel) return false;

    // The cancel flag is cleared only when the receive goes ahead.
    setPbytCancel(0);
    WaitCursor wait;
    try {
        bytPop3Active = 1;
        bytHangUp = 0;
        bytBeep = 0;
        while (main_.bytMailCheck != 0) ui_.pump();
        const std::vector<ReceiveAccount> accounts = loadReceiveAccounts(db_, kReceiveAccountsSql);
        main_.S_Meter_Reset(true);
        receiveRun(accounts, ReceiveLoopOptions{});
        // The line is hung up only when the run asked for it.
        if (bytHangUp != 0) main_.ras().S_HangUp();
        main_.S_Meter_Reset(false);
        main_.bytCount = 0;
        bytPop3Active = 0;
        main_.bytMailCheck = 0;
        // During receive and sort, mbytGetSiwake leaves refreshing the list to the sorting.
        if (mbytGetSiwake == 0 && bytBeep != 0) {
            S_Display_Mail();
            sprMail_Click(1, 1);
        }
        if (bytBeep != 0) {
            core::ui::S_Beep(main_.bytBeep);
            if (bytToolBar != 0) main_.S_FormShow(FormId::GetMail);
        }
    } catch (const std::exception& e) {
        pstrAccountId.clear();
        bytPop3Active = 0;
        main_.bytMailCheck = 0;
        bytBeep = 0;
        wait.release();
        ui_.notify(e.what(), kCaption, Icon::Critical);
        main_.S_Meter_Reset(false);
    }
    return true;
}

// mbytGetSiwake stays set through both steps and is cleared afterwards.
void frmGetMail::cmdGetSiwake_Click() {
    mbytGetSiwake = 1;
    // A refused receive sorts nothing either: its reason (a running job, a
    // running check, a cancelled question) holds for the sorting too.
    const bool received = cmdGet_Click();
    bool listed = false;
    // The sort runs only when the receive ran and Escape was not pressed.
    if (received && pbytCancel() == 0) listed = cmdSiwake_Click();
    mbytGetSiwake = 0;
    // The receive left the list to the sorting; when the sorting did not
    // refill it (no enabled format, nothing sorted, or Esc stopped the run
    // before it), new mail is listed here so that it is never missing.
    if (received && bytBeep != 0 && !listed) {
        S_Display_Mail();
        sprMail_Click(1, 1);
    }
}

// --- sorting --------------------------------------------------------------------

bool frmGetMail::cmdSiwake_Click() {
    // Returns true only when the sort handled some mail. cmdGetSiwake_Click relies on that to know
    // the list was refilled.
    if (bytPop3Active != 0 || bytUpdate != 0) return false;
    if (main_.bytMailCheck != 0) {
        ui_.notify("新着メールをチェック中です。\r\nチェックが終了してから仕訳してください。",
                   kCaption, Icon::None);
        return false;
    }
    if (formOpen(FormId::Siwake) && F_Update_batch(core::ui::kNotAsked) == kCancel) return false;

    WaitCursor wait;
    bytUpdate = 1;
    sorting::SortPolicy policy = sorting::SortPolicy::client();
    // A check that started meanwhile ends before the sorting transaction
    // begins.
    policy.mailCheckRunning = [this] { return main_.bytMailCheck != 0; };
    sorting::SortCommandOptions options;
    // When set, the sortOptions hook supplies the options; otherwise the defaults apply.
    if (sortOptions) options = sortOptions();
    sorting::WorkbookControl workbook;
    // The local workbook lasts until this function returns, so it covers the whole run.
    if (!options.excel) options.excel = &workbook;
    // An excelVersion of 0 means the version comes from the command-line switches.
    if (options.excelVersion == 0) options.excelVersion = main_.switches.gintExcelVersion;
    options.multiSend = main_.switches.multiSend;
    const sorting::SortCommandResult result =
        sorting::runSortingCommand(db_, ui_, policy, clock_, options);
    if (result.total != 0) {
        S_Display_Mail();
        sprMail_Click(1, 1);
    }
    bytUpdate = 0;
    return result.total != 0;
}

// --- the list popup ---------------------------------------------------------------

std::vector<std::string> frmGetMail::popupAddedItems() const { return addedCaptions_; }

// QPointer skips any action already deleted elsewhere. Each action that remains is taken off the
// shared popup and then deleted.
void frmGetMail::removeAddedItems() {
    for (const QPointer<QAction>& a : addedItems_) {
        if (!a) continue;
        if (menu_) menu_->removeAction(a);
        delete a.data();
    }
    addedItems_.clear();
    addedCaptions_.clear();
}

// Clicking the row first makes shown_ the mail under the pointer. The added items are rebuilt only
// when an attachment value was read; an empty value removes them and adds none. A separator takes
// a slot without a handler, so the first attachment name gets index 5 + 1 = 6, which
// mnuSiwakeSub_Click maps back to addedCaptions_[1]. With exec false, the items are built but the
// popup is not shown.
void frmGetMail::sprMail_RightClick(std::int32_t col, std::int32_t row, const QPoint& globalPos,
                                    bool exec) {
    if (listEmpty()) return;
    sprMail_Click(col, row);
    try {
        const std::optional<std::string> attach = readMailAttach(db_, shown_);
        if (attach) {
            removeAddedItems();
            const std::vector<std::string> names = attachmentDisplayNames(*attach);
            if (!attach->empty() && menu_) {
                auto add = [&](const std::string& caption) {
                    QAction* a;
                    if (caption == "-") {
                        a = menu_->addSeparator();
                    } else {
                        a = menu_->addAction(QString::fromStdString(caption));
                        const int index = kFixedItems + static_cast<int>(addedItems_.size());
                        connect(a, &QAction::triggered, this,
                                [this, index] { mnuSiwakeSub_Click(index); });
                    }
                    addedItems_.push_back(a);
                    addedCaptions_.push_back(caption);
                };
                add("-");
                for (const std::string& n : names) add(n);
                add("-");
                add("添付ﾌｧｲﾙの保存...");
            }
        }
    } catch (const std::exception&) {
        // The menu still shows with the items it has.
    }
    if (exec && menu_) menu_->exec(globalPos);
}

// Does nothing while the main window is busy, a check is running, another window is active, or the
// list is empty. Indexes 0 and 1 are the flag values given to markSelected. Index 3 has no case
// here and is dropped by the range check below.
void frmGetMail::mnuSiwakeSub_Click(int index) {
    bool busy = false;
    main_.F_Busy(busy);
    if (busy || main_.bytMailCheck != 0) return;
    if (main_.activeForm() != this || listEmpty()) return;
    switch (index) {
        case 0:
        case 1:
            markSelected(index);
            return;
        case 2:
            commands->cmdRowDelete_Click(*this);
            return;
        case 4:
            commands->S_PrintMail(*this);
            return;
        default:
            break;
    }
    const int added = index - kFixedItems;
    if (added < 0 || added >= static_cast<int>(addedCaptions_.size())) return;
    const std::string& caption = addedCaptions_[static_cast<std::size_t>(added)];
    if (caption == "-") return;
    if (caption == "添付ﾌｧｲﾙの保存...")
        commands->S_SaveAll_Attach(*this);
    else
        commands->S_SaveAttach(*this, caption);
}

// found[i] tells whether the row for keys[i] was found. Only those rows are updated in the list,
// and the details are updated when the shown mail is among them.
void frmGetMail::markSelected(int flag) {
    WaitCursor wait;
    const std::vector<MailKey> keys = S_GetMultiSelItem();
    if (keys.empty()) return;
    try {
        const std::vector<bool> found = setJrnlFlag(db_, keys, flag);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (!found[i]) continue;
            model_->setJrnl(model_->rowOf(keys[i]), flag);
            if (keys[i] == shown_) setDetail(6, jrnlText(flag));
        }
    } catch (const std::exception& e) {
        wait.release();
        ui_.notify(e.what(), kCaption, Icon::Information);
    }
}

// --- window events ----------------------------------------------------------------

void frmGetMail::cmdClose_Click() {
    // Refused while receiving. During an automatic check the window is only hidden, and it unloads
    // only when no sort is running.
    if (bytPop3Active != 0) return;
    if (main_.bytMailCheck != 0) {
        hideFrame();
        return;
    }
    if (bytUpdate == 0) main_.S_FormUnload(FormId::GetMail);
}

void frmGetMail::hideFrame() {
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!sub) {
        hide();
        return;
    }
    sub->hide();
    // A hidden frame must not stay the active one, or bringing the window
    // up would take it as already in front.
    if (main_.mdiArea && main_.mdiArea->activeSubWindow() == sub)
        main_.mdiArea->setActiveSubWindow(nullptr);
}

void frmGetMail::closeEvent(QCloseEvent* event) {
    // The window stays while it receives or sorts; during an automatic check
    // it is only hidden, so the check can still use it.
    if (bytPop3Active != 0 || bytUpdate != 0) {
        event->ignore();
        return;
    }
    if (main_.bytMailCheck != 0) {
        event->ignore();
        hideFrame();
        return;
    }
    // Clears the list, the popup items and the File menu, and marks the window closed so that
    // formOpen sees it gone.
    sprMail->setUpdatesEnabled(false);
    model_->clear();
    pstrAccountId.clear();
    removeAddedItems();
    setFileMenuOff();
    bytFormOpen[static_cast<int>(FormId::GetMail)] = 0;
    event->accept();
}

void frmGetMail::activated(bool on) {
    if (on) {
        // The File menu's printing and attachment saving act on this window
        // only while it is the active one.
        setSaveFilesEnabled();
        if (main_.mnuMailPrint) main_.mnuMailPrint->setEnabled(true);
        if (main_.picScrollBar) main_.picScrollBar->hide();
    } else if (active_) {
        setFileMenuOff();
    }
    active_ = on;
}

bool frmGetMail::eventFilter(QObject* watched, QEvent* event) {
    // Escape sets the cancel flag and still passes the key on. Delete on the list deletes the
    // selected rows and is consumed.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        try {
            if (key == Qt::Key_Escape) {
                setPbytCancel(1);
            } else if (key == Qt::Key_Delete) {
                if (watched == sprMail) {
                    commands->cmdRowDelete_Click(*this);
                    return true;
                }
            }
        } catch (const std::exception& e) {
            ui_.notify(e.what(), kCaption, Icon::Critical);
        }
    } else if (event->type() == QEvent::MouseMove && main_.bytLabelForeColor != 0) {
        // Moving the mouse resets the main window's label colour while bytLabelForeColor is set.
        main_.S_LabelForeColorEdit(QString(), 0);
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace orvx::reception::ui
