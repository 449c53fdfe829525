#include "sending/ui/frm_send_mail.h"

#include <QCloseEvent>
#include <QComboBox>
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
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <optional>

#include "base/paths.h"
#include "base/text.h"
#include "core/command_line.h"
#include "core/db_helpers.h"
#include "core/settings.h"
#include "core/ui/control_helpers.h"
#include "core/ui/editor_text.h"
#include "core/ui/frm_orvex.h"
#include "platform/mail/smtp_client.h"
#include "sending/mail_edit.h"
#include "sending/mark_journal.h"
#include "sending/merge_build.h"
#include "sending/send_errors.h"
#include "sending/send_folder.h"
#include "sending/send_log.h"
#include "sending/ui/frm_mail_edit.h"
#include "sending/ui/send_list_model.h"

namespace orvx::sending::ui {

using core::ui::bytFormOpen;
using core::ui::FormId;
using core::ui::WaitCursor;
using core::ui::editor::q;
using core::ui::editor::s;

namespace {

bool formOpen(FormId id) { return bytFormOpen[static_cast<int>(id)] == 1; }

// What a send command says when it built the list again before sending and
// so dropped the operator's edits of `edited` prepared mails.
std::string editsLostText(int edited) {
    return "送信済みの印を書き込んだため、送信するメールを作り直しました。編集したメール(" +
           std::to_string(edited) +
           "件)の変更は失われました。内容を確かめてから、もう一度送信してください。";
}

}  // namespace

// The messages of a command or a build as the person has them: each is
// told once, and one the person had before (`heard`) not at all. Questions
// pass on.
class frmSendMail::MessagesOnce : public ForwardingInteraction {
  public:
    explicit MessagesOnce(Interaction& ui, std::vector<Told> heard = {})
        : ForwardingInteraction(ui), heard_(std::move(heard)) {}
    void notify(const std::string& text, const std::string& title, Icon icon) override {
        if (leftOut(text, title)) return;
        inner_.notify(text, title, icon);
    }
    void notifyRows(const RowsMessage& text, const std::string& title, Icon icon) override {
        if (leftOut(text(RowCut{}), title)) return;
        inner_.notifyRows(text, title, icon);
    }
    // Every message that came through, told or left out.
    const std::vector<Told>& messages() const { return messages_; }

  private:
    // True for a message told already, through this filter or before it
    // (`heard`); each message is noted once.
    bool leftOut(const std::string& text, const std::string& title) {
        Told t{text, title};
        if (std::find(messages_.begin(), messages_.end(), t) != messages_.end()) return true;
        const bool heard = std::find(heard_.begin(), heard_.end(), t) != heard_.end();
        messages_.push_back(std::move(t));
        return heard;
    }
    std::vector<Told> heard_;
    std::vector<Told> messages_;
};

// The person as one send command meets them: a question the command has put
// once is answered as it was then, without asking again. The session asks
// about a book another program holds open; the list built after the send
// takes that answer. A message the operator has read in this command (the
// send's own, then the same from the list built after it) is not shown
// again.
class frmSendMail::OneAnswerPerQuestion : public MessagesOnce {
  public:
    explicit OneAnswerPerQuestion(Interaction& ui) : MessagesOnce(ui) {}
    int ask(const std::string& text, const std::string& title, Buttons buttons, int defaultButton,
            Icon icon) override {
        for (const Asked& a : asked_)
            if (a.text == text && a.title == title && a.buttons == buttons) return a.answer;
        const int answer = inner_.ask(text, title, buttons, defaultButton, icon);
        asked_.push_back(Asked{text, title, buttons, answer});
        return answer;
    }

  private:
    struct Asked {
        std::string text, title;
        Buttons buttons;
        int answer;
    };
    std::vector<Asked> asked_;
};

Interaction& frmSendMail::dialog() {
    if (command_) return *command_;
    return ui_;
}

frmSendMail::frmSendMail(core::ui::frmOrvex& main, platform::db::Database& db, Interaction& ui,
                         Clock& clock, QWidget* parent)
    : QWidget(parent), main_(main), db_(db), ui_(ui), clock_(clock) {
    setObjectName(QStringLiteral("frmSendMail"));
    setWindowTitle(QString::fromUtf8(kCaption));
    buildControls();

    // Load.
    bytFormOpen[static_cast<int>(FormId::SendMail)] = 1;
    WaitCursor wait(main_.bytMailCheck == 0);
    XMailer = core::F_GetSetting(core::SettingKind::Named, std::string(core::kDefaultXMailer),
                                 std::string(core::kKeyXMailer));
    sendBox_ = core::F_GetSetting(core::SettingKind::SendBox, "");
    S_ClearTemplateRecord(record_);
    fillTemplateList();
    lblCount->setText(q(countLabel(0)));
}

frmSendMail::~frmSendMail() {
    // No activation reaches a window that is being taken apart.
    if (core::ui::gMainForm == &main_ && main_.mdiArea)
        QObject::disconnect(main_.mdiArea, nullptr, this, nullptr);
}

void frmSendMail::buildControls() {
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    lblTemplate_id = new QLabel(QStringLiteral("ﾃﾝﾌﾟﾚｰﾄ"), this);
    lblTemplate_id->setObjectName(QStringLiteral("lblTemplate_id"));
    cboTemplate_ = new QComboBox(this);
    cboTemplate_->setObjectName(QStringLiteral("cboTemplate_id"));
    cboTemplate_->setMinimumWidth(220);
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    QFont fixed(QStringLiteral("IPAGothic"));
    lblCount->setFont(fixed);
    top->addWidget(lblTemplate_id);
    top->addWidget(cboTemplate_);
    top->addStretch();
    top->addWidget(lblCount);
    layout->addLayout(top);

    model_ = new SendListModel(this);
    sprSendMail = new QTableView(this);
    sprSendMail->setObjectName(QStringLiteral("sprSendMail"));
    sprSendMail->setModel(model_);
    sprSendMail->setSelectionBehavior(QAbstractItemView::SelectRows);
    sprSendMail->setSelectionMode(QAbstractItemView::SingleSelection);
    sprSendMail->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sprSendMail->setContextMenuPolicy(Qt::CustomContextMenu);
    sprSendMail->setCursor(Qt::ArrowCursor);
    sprSendMail->horizontalHeader()->setHighlightSections(false);
    sprSendMail->horizontalHeader()->setStretchLastSection(true);
    sprSendMail->verticalHeader()->setDefaultSectionSize(sprSendMail->fontMetrics().height() + 6);
    sprSendMail->setColumnWidth(0, 44);
    sprSendMail->setColumnWidth(1, 240);
    layout->addWidget(sprSendMail, 4);

    auto* fraMail = new QGroupBox(this);
    fraMail->setObjectName(QStringLiteral("fraMail"));
    auto* grid = new QGridLayout(fraMail);
    grid->setVerticalSpacing(2);
    grid->setContentsMargins(8, 4, 8, 4);
    QFont mincho(QStringLiteral("IPAMincho"));
    // Top to bottom: From, To, Cc, Bcc, Reply-To, Subject, body, attachments.
    struct Box {
        int index;
        const char* label;
    } boxes[] = {{5, "送信者："}, {1, "あて先："}, {6, "Cc："},   {7, "Bcc："},
                 {8, "返信先："}, {2, "件名："},   {3, "本文："}, {4, "添付ﾌｧｲﾙ："}};
    int line = 0;
    for (const Box& b : boxes) {
        auto* label = new QLabel(QString::fromUtf8(b.label), fraMail);
        QWidget* box;
        if (b.index == 3) {
            txtBody = new QPlainTextEdit(fraMail);
            txtBody->setReadOnly(true);
            txtBody->setLineWrapMode(QPlainTextEdit::NoWrap);
            box = txtBody;
        } else {
            auto* edit = new QLineEdit(fraMail);
            edit->setReadOnly(true);
            txtMail_data[static_cast<std::size_t>(b.index)] = edit;
            box = edit;
        }
        box->setObjectName(QStringLiteral("txtMail_data_%1").arg(b.index));
        box->setFont(mincho);
        grid->addWidget(label, line, 0, b.index == 3 ? Qt::AlignTop : Qt::Alignment());
        grid->addWidget(box, line, 1);
        if (b.index == 3) grid->setRowStretch(line, 1);
        ++line;
    }
    layout->addWidget(fraMail, 5);

    auto* buttons = new QHBoxLayout;
    auto button = [&](QPushButton*& b, const char* name, const char* caption) {
        b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
    };
    button(cmdSend, "cmdSend", "全送信");
    button(cmdSelect, "cmdSelect", "選択送信");
    buttons->addSpacing(16);
    button(cmdAll, "cmdAll", "全選択");
    button(cmdNoAll, "cmdNoAll", "全解除");
    buttons->addStretch();
    button(cmdClose, "cmdClose", "閉じる");
    layout->addLayout(buttons);

    connect(cboTemplate_, &QComboBox::activated, this, [this] { cboTemplate_id_Click(); });
    connect(cmdSend, &QPushButton::clicked, this, [this] { cmdSend_Click(); });
    connect(cmdSelect, &QPushButton::clicked, this, [this] { cmdSelect_Click(); });
    connect(cmdAll, &QPushButton::clicked, this, [this] { cmdAll_Click(); });
    connect(cmdNoAll, &QPushButton::clicked, this, [this] { cmdNoAll_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
    connect(sprSendMail, &QTableView::clicked, this,
            [this](const QModelIndex& i) { sprSendMail_Click(i.column() + 1, i.row() + 1); });
    connect(sprSendMail, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { sprSendMail_DblClick(i.column() + 1, i.row() + 1); });
    connect(sprSendMail, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The main window's popup "ﾒｰﾙ編集" acts on the current row.
        if (model_->rowCount() == 0 || !main_.mnuMailEditSub) return;
        main_.mnuMailEditSub->exec(sprSendMail->viewport()->mapToGlobal(pos));
    });
    sprSendMail->viewport()->installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
    if (main_.mdiArea)
        connect(main_.mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
            if (core::ui::gMainForm != &main_) return;  // the main window is going
            activated(sub && sub->widget() == this);
        });
}

void frmSendMail::fillTemplateList() {
    cboTemplate_->clear();
    for (const std::string& id : core::S_SetTemplateList(db_, true, ui_))
        cboTemplate_->addItem(q(id));
    cboTemplate_->setCurrentIndex(-1);
}

std::string frmSendMail::mailFile(std::int32_t row) const {
    return joinFolder(sendBox_, mailFileName(row));
}

// --- the list and the preview -----------------------------------------------------

void frmSendMail::clearPreview() {
    for (int i = 1; i <= 8; ++i) setPreview(i, "");
}

void frmSendMail::setPreview(int index, const std::string& text) {
    if (index == 3)
        txtBody->setPlainText(q(text));
    else
        txtMail_data[static_cast<std::size_t>(index)]->setText(q(text));
}

void frmSendMail::sprSendMail_Click(std::int32_t col, std::int32_t row) {
    if (row < 1 || row > model_->rowCount()) return;
    // The given row becomes the current one, so the mail shown, the row
    // highlighted and the row rewritten are the same.
    const QModelIndex index = model_->index(row - 1, std::clamp(col - 1, 0, 2));
    sprSendMail->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    sprSendMail->scrollTo(index);
    try {
        const PreparedMailView v = readPreparedMail(mailFile(row));
        setPreview(1, v.to);
        setPreview(2, v.subject);
        setPreview(5, v.from);
        setPreview(6, v.cc);
        setPreview(7, v.bcc);
        setPreview(8, v.replyTo);
        setPreview(3, v.body);
        setPreview(4, attachNamesText(v.attachNames));
        model_->setMail(row, q(v.to), q(v.subject));
    } catch (const std::exception&) {
        clearPreview();
    }
}

std::pair<std::int32_t, std::int32_t> frmSendMail::activeCell() const {
    const QModelIndex i = sprSendMail->currentIndex();
    if (!i.isValid()) return {0, 0};
    return {i.column() + 1, i.row() + 1};
}

void frmSendMail::sprSendMail_DblClick(std::int32_t /*col*/, std::int32_t row) {
    if (row < 1 || row > model_->rowCount()) return;
    // The mails stay as they are while a build or a send works on them.
    if (busy()) return;
    if (activeCell().second != row) sprSendMail_Click(1, row);
    frmMailEdit editor(ui_, clock_, ids_, XMailer, fileDialog, &main_);
    editor.pstrMailFile = mailFile(row);
    editor.pstrAttachFile = joinFolder(sendBox_, kSrAtc);
    editor.pbytHtml_mail = static_cast<std::uint8_t>(record_.HTML_MAIL);
    if (!editor.loadMail()) return;
    if (editor.exec() == QDialog::Accepted) {
        if (editor.changed()) model_->setEdited(row);
        sprSendMail_Click(1, activeCell().second);
    } else {
        const auto [c, r] = activeCell();
        if (r >= 1)
            sprSendMail->selectionModel()->setCurrentIndex(
                model_->index(r - 1, c - 1),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void frmSendMail::cmdAll_Click() { model_->checkAll(true); }
void frmSendMail::cmdNoAll_Click() { model_->checkAll(false); }

frmSendMail::MarksPlaced frmSendMail::placeWaitingMarks() {
    if (record_.DB_OR_CSV != kSourceSheet && record_.DB_OR_CSV != kSourceTable)
        return MarksPlaced::None;
    // While an office program holds the book open nothing can be placed:
    // the send asks about the book and says so.
    if (record_.DB_OR_CSV == kSourceSheet && officeLockFile(record_.SEND_DATA))
        return MarksPlaced::None;
    std::optional<SendFolder> folder;
    try {
        folder.emplace(sendBox_);
    } catch (const std::exception&) {
        // The folder is not to be had (another build or send holds it):
        // the send reports it.
        return MarksPlaced::None;
    }
    const std::string journal = markJournalPath(*folder, record_.SEND_DATA);
    if (!F_FileExists(journal)) return MarksPlaced::None;
    SendDialog sourceDialog(dialog(), policy_, sourceLead(record_));
    try {
        const AppliedJournal applied = applyMarkJournal(journal);
        applied.tell(sourceDialog, kCaption);
        return applied.written > 0 || !applied.ended.empty() ? MarksPlaced::BookChanged
                                                             : MarksPlaced::None;
    } catch (const std::exception& ex) {
        const ErrorInfo e = errorInfo(ex);
        sourceDialog.notify(e.description, kCaption, errorIcon(e));
        return MarksPlaced::Failed;
    }
}

bool frmSendMail::F_HasUncheckedRow() const {
    for (bool on : model_->checks())
        if (!on) return true;
    return false;
}

// --- choosing a template ----------------------------------------------------------

void frmSendMail::cboTemplate_id_Click() {
    if (busy()) return;
    buildList(bytNo_check == 1);
}

BuildResult frmSendMail::buildList(bool quietMissingSource, bool afterSend) {
    building_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{building_};
    // Right after a send whose marks wait, the list is the one the send
    // went from, less what it sent: what its build told (a missing
    // attachment, say) the operator had when it was built.
    std::vector<Told> heard;
    if (afterSend && marksWait_) heard = std::move(listMessages_);
    listMessages_.clear();
    model_->clear();
    builtMails_ = 0;
    clearPreview();
    lblCount->setText(q(countLabel(0)));
    if (cboTemplate_->currentIndex() < 0) return {};

    WaitCursor wait(main_.bytMailCheck == 0);
    sprSendMail->setUpdatesEnabled(false);
    BuildSettings settings = BuildSettings::read();
    settings.sendBox = sendBox_;
    settings.xMailer = XMailer;
    MessagesOnce messages(dialog(), std::move(heard));
    BuildContext ctx{messages, clock_, policy_, settings, ids_, model_, afterSend};
    const BuildResult r =
        buildTemplate(db_, s(cboTemplate_->currentText()), record_, ctx, quietMissingSource);
    builtMails_ = r.built;
    listMessages_ = messages.messages();
    if (r.found) lblCount->setText(q(countLabel(r.total)));
    sprSendMail->setUpdatesEnabled(true);
    if (model_->rowCount() > 0) {
        sprSendMail_Click(1, 1);
        sprSendMail->setFocus();
    }
    return r;
}

void frmSendMail::S_SetTemplate() {
    // A running send or build keeps its send folder.
    if (busy()) return;
    bytNo_check = 1;
    bool found = false;
    for (int i = 0; i < cboTemplate_->count() && !found; ++i) {
        cboTemplate_->setCurrentIndex(i);
        cboTemplate_id_Click();
        found = model_->rowCount() > 0;
    }
    if (!found) cboTemplate_->setCurrentIndex(-1);
    bytNo_check = 0;
    main_.S_FormShow(FormId::SendMail);
}

// --- pending edits ----------------------------------------------------------------

int frmSendMail::F_Update_batch(int answer) {
    if (!formOpen(FormId::Patern) || main_.patern().bytChangeData() == 0) return answer;
    // The template editor asks and saves; a refused or failed save answers 2.
    answer = main_.templateOption().F_Update_batch(answer);
    main_.bytBatch = 0;
    return answer;
}

// --- sending ----------------------------------------------------------------------

void frmSendMail::cmdSend_Click() { sendCommand(false); }
void frmSendMail::cmdSelect_Click() { sendCommand(true); }

void frmSendMail::sendCommand(bool selectSend) {
    const std::string title = kCaption;
    ui_.setCancelRequested(false);
    if (main_.bytMailCheck != 0 || (formOpen(FormId::GetMail) && main_.getMail().bytPop3Active)) {
        ui_.notify("新着メールをチェック中です。\r\nチェックが終了してから送信してください。",
                   title, Icon::None);
        return;
    }
    if (busy()) return;
    // The questions of this command, the session's and those of the list
    // built after it, are put once each.
    OneAnswerPerQuestion once(ui_);
    command_ = &once;
    struct Done {
        OneAnswerPerQuestion*& command;
        ~Done() { command = nullptr; }
    } done{command_};
    int answer = core::ui::kNotAsked;
    if (formOpen(FormId::Patern)) {
        answer = F_Update_batch(answer);
        // Saved: the template editor's save has closed this window.
        if (answer == kCancel || answer == kYes) return;
    }
    if (formOpen(FormId::Login) && main_.login().F_Update_batch(answer) == kCancel) return;
    if (cboTemplate_->count() == 0) {
        ui_.notify("有効なテンプレートIDがありません。", title, Icon::Information);
        return;
    }
    if (cboTemplate_->currentIndex() < 0) {
        ui_.notify("テンプレートIDを選択してください。", title, Icon::Information);
        cboTemplate_->setFocus();
        return;
    }
    if (record_.SENDMAIL_ID.empty() && record_.SMTP_SERVER.empty() && record_.RAS_OR_LAN == 0) {
        ui_.notify("接続設定を先に登録してください。", title, Icon::Information);
        return;
    }
    if (!F_FileExists(record_.SEND_DATA)) {
        ui_.notify("データベースファイルまたはCSVファイルが見つかりません。", title,
                   Icon::Information);
        main_.S_FormShow(FormId::Patern);
        return;
    }
    if (!selectSend) {
        if (F_HasUncheckedRow() && ui_.ask("送信対象にないデータがありますが、全送信しますか？",
                                           title, Buttons::YesNo, kNo, Icon::Question) != kYes)
            return;
    } else {
        const std::vector<bool> checks = model_->checks();
        if (std::find(checks.begin(), checks.end(), true) == checks.end()) {
            ui_.notify("送信対象を選択して下さい。", title, Icon::Information);
            return;
        }
        if (ui_.ask("チェックされた対象データを送信しますか？", "選択送信", Buttons::YesNo, kYes,
                    Icon::Question) != kYes)
            return;
    }

    // The rows to send are taken now: checks changed during the send change
    // nothing of it.
    bytSelectSend = selectSend ? 1 : 0;
    request_ = SendRequest{selectSend, selectSend ? model_->checks() : std::vector<bool>{}};
    lngSendCount = lngErrCount = 0;
    marksWait_ = false;
    totals_ = {};
    if (!selectSend) {
        // The send goes with the template as stored.
        auto readTemplate = [&] {
            if (S_ReadTemplateRecord(db_, s(cboTemplate_->currentText()), record_,
                                     policy_.expandSendData))
                return true;
            ui_.notify("テンプレートIDが見つかりません。", title, Icon::Critical);
            return false;
        };
        if (!readTemplate()) return;
        // Marks an earlier send left waiting are placed now. Where one went
        // into its row or ended, the book has changed since the list was
        // built: the list is built again first, so this click sends all the
        // book has left to send. Marks that stay held change nothing there:
        // the prepared mails go as they stand, with the operator's edits.
        switch (placeWaitingMarks()) {
            case MarksPlaced::Failed:
                return;
            case MarksPlaced::BookChanged: {
                // The list built again drops the operator's edits of its
                // mails: where there were any, nothing goes in this click,
                // so the operator sees the new list before it is sent.
                const int edited = model_->editedCount();
                const BuildResult built = buildList(true);
                if (edited > 0) {
                    ui_.notify(editsLostText(edited), title, Icon::Exclamation);
                    return;
                }
                if (!built.found || built.failed || !readTemplate()) return;
                break;
            }
            case MarksPlaced::None:
                break;
        }
    }

    // Every prepared mail of the list takes part, also one whose file has
    // gone since the list was built.
    request_.built = builtMails_;
    WaitCursor wait;
    try {
        if (selectSend) {
            auto rs =
                db_.openRecordset("SELECT [ACCOUNT_ID] FROM [SENDTMPL] WHERE [TEMPLATE_ID] = ?1",
                                  {record_.TEMPLATE_ID});
            if (rs.eof()) throw Error(0, "テンプレートIDが見つかりません。");
            strAccountId = rs.text("ACCOUNT_ID");
        } else {
            strAccountId = record_.ACCOUNT_ID;
        }
        main_.S_Enabled(this, false);
        bytSmtpActive_ = 1;
        sourceRefused_ = false;
        // An automatic check that started during the questions ends first.
        while (main_.bytMailCheck != 0) ui_.pump();
        if (!selectSend) S_DeleteErrAddr(core::programFolder());
        hangUp_ = false;
        sendTemplate();
        if (hangUp_) main_.ras().S_HangUp();
        main_.S_Meter_Reset(false);
        bytSmtpActive_ = 0;
        main_.S_Enabled(this, true);
    } catch (const std::exception& e) {
        bytSmtpActive_ = 0;
        wait.release();
        ui_.notify(errorInfo(e).description, title, Icon::Critical);
        main_.S_Enabled(this, true);
        return;
    }
    wait.release();
    // The session sent nothing from its source (the operator declined it, or
    // was told why it cannot be used): the list stays as it was, and no sent
    // count is shown for a send that did not happen.
    if (sourceRefused_) return;

    // The list shows what is still to send.
    buildList(true, true);
    // A mail that did not go, or may have gone unmarked, is a warning.
    totals_.sent = lngSendCount;
    totals_.notSent = lngErrCount;
    const bool missed = lngErrCount != 0 || !totals_.possiblyDelivered.empty() ||
                        !totals_.notBuilt.empty() || !totals_.withoutAddress.empty() ||
                        !totals_.refused.empty();
    ui_.notifyRows([&](const RowCut& cut) { return sendTotalsText(totals_, cut); }, title,
                   missed ? Icon::Exclamation : Icon::Information);
}

void frmSendMail::sendTemplate() {
    if (record_.ACC_ENABLED == 0 &&
        ui_.ask("ｱｶｳﾝﾄ：" + strAccountId + " が有効になっていません。\r\n送信しますか？", kCaption,
                Buttons::YesNo, kYes, Icon::Question) != kYes)
        return;
    if (bytSelectSend) S_DeleteErrAddr(core::programFolder());
    if (record_.RAS_HANGUP == 1) hangUp_ = true;
    if (record_.RAS_OR_LAN == 1) {
        if (dialUpSend) dialUpSend(record_);
        return;
    }
    std::string smtp = record_.SMTP_SERVER, login = record_.LOGIN_NAME, pass = record_.PASSWD,
                pop3 = record_.POP3_SERVER;
    S_SMTP(smtp, login, pass, static_cast<std::uint8_t>(record_.RAS_OR_LAN), pop3);
}

void frmSendMail::S_SMTP(std::string& smtpServer, std::string& loginName, std::string& password,
                         std::uint8_t /*dialUp*/, std::string& pop3Server) {
    TemplateRecord t = record_;
    t.SMTP_SERVER = smtpServer;
    t.LOGIN_NAME = loginName;
    t.PASSWD = password;
    t.POP3_SERVER = pop3Server;
    SessionSettings settings =
        SessionSettings::read(main_.switches.gbytTraceSmtp != 0, main_.switches.gbytTracePop3 != 0);
    settings.sendBox = sendBox_;
    platform::mail::SmtpClient client(&ui_);
    SmtpClientLink link(client);
    SmtpSession session(link, pop3ClientLinks(ui_), dialog(), clock_, policy_, settings);
    session.hangUp = [this] { main_.ras().S_HangUp(); };
    const SendOutcome out = session.sendTemplate(t, request_);
    if (out.end == SessionEnd::SourceUnavailable) sourceRefused_ = true;
    if (out.marksKept) marksWait_ = true;
    lngSendCount += out.sent;
    lngErrCount += out.notSent;
    // The mails are named from the list as it stands now, before it is
    // built again.
    auto append = [](std::vector<std::string>& to, const std::vector<std::string>& from) {
        to.insert(to.end(), from.begin(), from.end());
    };
    append(totals_.possiblyDelivered, out.possiblyDelivered);
    append(totals_.refused, out.refused);
    for (const UnsendableMail& m : out.unsendableMails) {
        if (m.why == MailUnsent::NoAddress)
            totals_.withoutAddress.push_back(mailName(m));
        else
            totals_.notBuilt.push_back(mailName(m) + ": " + unsentReasonText(m.why));
    }
    if (out.end == SessionEnd::Cancelled) totals_.left += out.notReached;
}

std::string frmSendMail::mailName(const UnsendableMail& mail) const {
    std::string to = mail.to, subject = mail.subject;
    if (mail.number >= 1 && mail.number <= model_->rowCount()) {
        const int row = static_cast<int>(mail.number);
        to = s(model_->to(row));
        subject = s(model_->subject(row));
    } else if (to.empty() && subject.empty()) {
        return "一覧にない" + std::to_string(mail.number) + "通目のメール";
    }
    std::string name = to.empty() ? std::string("(宛先なし)") : to;
    if (!subject.empty()) name += "(件名「" + subject + "」)";
    return name;
}

// --- window events ----------------------------------------------------------------

void frmSendMail::cmdClose_Click() { main_.S_FormUnload(FormId::SendMail); }

void frmSendMail::closeEvent(QCloseEvent* event) {
    // A build or a send works on the send folder: the window stays. The
    // person closing it (the window still showing; an unload by the program
    // hides it first) stops the send as Esc does: after the mail in hand,
    // with the sent marks written.
    if (busy()) {
        if (bytSmtpActive_ != 0 && isVisible()) ui_.setCancelRequested(true);
        event->ignore();
        return;
    }
    sprSendMail->setUpdatesEnabled(false);
    model_->clear();
    sprSendMail->setUpdatesEnabled(true);
    strAccountId.clear();
    // The prepared mails never outlive the window. A folder another build
    // or send (the runner) holds is left to it.
    std::error_code ec;
    if (!trimBlanks(sendBox_).empty() && std::filesystem::is_directory(toSlashes(sendBox_), ec)) {
        try {
            SendFolder(sendBox_).clear();
        } catch (const std::exception&) {
        }
    }
    bytFormOpen[static_cast<int>(FormId::SendMail)] = 0;
    event->accept();
}

void frmSendMail::activated(bool on) {
    if (on) {
        if (main_.picScrollBar) main_.picScrollBar->hide();
        // Without a list the template comes first (after the frame has
        // given the focus to a control of its own choice).
        QTimer::singleShot(0, this, [this] {
            if (active_ && model_->rowCount() == 0) cboTemplate_->setFocus();
        });
    } else if (active_) {
        bytNo_check = 1;
    }
    active_ = on;
}

void frmSendMail::gridKey(int key) {
    const int row = activeCell().second;
    if (key == Qt::Key_Up) {
        if (row > 1) sprSendMail_Click(1, row - 1);
    } else if (key == Qt::Key_Down) {
        if (row < model_->rowCount()) sprSendMail_Click(1, row + 1);
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (row >= 1) sprSendMail_DblClick(activeCell().first, row);
    }
}

bool frmSendMail::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape) ui_.setCancelRequested(true);
            if (watched == sprSendMail && key != Qt::Key_Tab && key != Qt::Key_Backtab) {
                // The list moves only through its own handler.
                gridKey(key);
                return true;
            }
            break;
        }
        case QEvent::MouseMove: {
            if (main_.bytLabelForeColor != 0) main_.S_LabelForeColorEdit(QString(), 0);
            auto* me = static_cast<QMouseEvent*>(event);
            if (watched == sprSendMail->viewport() && me->buttons() == Qt::LeftButton) {
                const QModelIndex i = sprSendMail->indexAt(me->position().toPoint());
                if (i.isValid() && i.row() + 1 != activeCell().second)
                    sprSendMail_Click(i.column() + 1, i.row() + 1);
                return true;
            }
            break;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace orvx::sending::ui
