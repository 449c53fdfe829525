/*
 * Implements the connection account settings window: a combo box of account names above fields and
 * options that load from and save to the database through loadAccount, saveAccount and
 * deleteAccount. The constructor builds the controls, wires their signals to the *_Click handlers,
 * fills the account list and selects its first name. The handlers share bytNo_check, which
 * silences their reactions while code fills controls, and bytChangeData, which marks unsaved edits
 * that F_Update_batch and settlePendingEdits ask about before a save or a close. bytUpdate_
 * refuses a second save while one runs, and the toolbar's Save follows whether this window is the
 * active MDI subwindow.
 */
#include "core/ui/frm_login.h"

#include <QCloseEvent>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <iterator>

#include "core/db_helpers.h"
#include "core/password_crypt.h"
#include "core/settings.h"
#include "base/text.h"
#include "core/ui/control_helpers.h"
#include "core/ui/frm_orvex.h"
#include "core/ui/frm_ras.h"

namespace orvx::core::ui {

namespace {

// Used as the window title and as the caption of this window's dialogs and messages.
const QString kTitle = QStringLiteral("接続設定");

// Both conversions go through QString's std::string functions, which use UTF-8.
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& q) { return q.toStdString(); }

// Holds bytNo_check at 1 and restores its former value.
class NoCheck {
  public:
    // Restoring the former value instead of 0 keeps an outer hold in force when holds nest.
    explicit NoCheck(std::uint8_t& flag) : flag_(flag), old_(flag) { flag_ = 1; }
    ~NoCheck() { flag_ = old_; }

  private:
    std::uint8_t& flag_;
    std::uint8_t old_;
};

// The byteLimit property set here is turned into a code page 932 limit only later, when the
// constructor calls S_SetByteLimits; each box also selects all of its text whenever it gets the
// focus.
QLineEdit* lineEdit(QWidget* parent, const char* name, int limit) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setProperty(kByteLimitProperty, limit);
    e->setMinimumWidth(60);
    selectAllOnFocus(e);
    return e;
}

// F_ComboMatch that leaves a typed text in the box when no item matches.
bool comboMatchKeep(QComboBox* combo) {
    // Kept so the typed text can be put back when no item matches.
    const QString text = combo->currentText();
    if (F_ComboMatch(combo)) return true;
    combo->setEditText(text);
    return false;
}

}  // namespace

// The three dialogs are held as callbacks that return nullopt when the operator cancels;
// cmdNew_Click, cmdWaveFile_Click and cboAccount's dial-up choice call them.
frmLogin::frmLogin(frmOrvex& main, platform::db::Database& db, Interaction& ui, QWidget* parent)
    : QWidget(parent), main_(main), db_(db), ui_(ui) {
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(kTitle);
    setMouseTracking(true);
    // Cancel gives nullopt, while OK on an empty box gives an empty string; cmdNew_Click treats
    // both as a stop.
    inputBox = [this](const std::string& def) -> std::optional<std::string> {
        bool ok = false;
        const QString text = QInputDialog::getText(
            this, kTitle, QStringLiteral("新しく登録する接続アカウント名を入力してください。"),
            QLineEdit::Normal, q(def), &ok);
        if (!ok) return std::nullopt;
        return s(text);
    };
    chooseWaveFile = [this](const std::string& folder,
                            const std::string& file) -> std::optional<std::string> {
        // Without a folder the dialog starts in the current directory; otherwise it starts on the
        // previous file, e.g. folder "C:/snd" and file "a.wav" give "C:/snd/a.wav".
        const QString start = folder.empty() ? QDir::currentPath() : q(folder + "/" + file);
        const QString path = QFileDialog::getOpenFileName(
            this, QStringLiteral("Waveファイル指定"), start,
            QStringLiteral("waveﾌｧｲﾙ (*.wav)"), nullptr, QFileDialog::ReadOnly);
        if (path.isEmpty()) return std::nullopt;
        return s(path);
    };
    chooseEntry = [this](const std::string& entry) -> std::optional<std::string> {
        // The entry choice is a connector of its own, never the one a running
        // receive or send is using.
        auto backend = dialUpBackendFromSettings();
        frmRas dialog(*backend, ui_, main_.bytMailCheck, this);
        dialog.connector().Mode = 0;
        dialog.connector().Ras_entry = entry;
        dialog.loadWindow();
        dialog.exec();
        // A cancelled dialog returns nullopt, so the caller keeps its previous entry.
        if (dialog.connector().pCancel != 0) return std::nullopt;
        return dialog.connector().Ras_entry;
    };

    // Wiring comes before the list is filled: S_ComboSelectText emits activated, so
    // cboAccount_Click is already connected and loads the first account's fields.
    build();
    wire();

    // Opening.
    bytFormOpen[static_cast<int>(FormId::Login)] = 1;
    // Runs after build, so every byteLimit property that lineEdit set, and cboAccount's "50",
    // becomes a byte limit.
    S_SetByteLimits(this);
    bytChangeData = 0;
    bytUpdate_ = 0;
    mstrAccount.clear();
    try {
        // The list starts with an empty edit text; selecting its first name loads that account. A
        // failure is reported, and the window stays open with the controls' default values.
        fillAccountList({});
        if (cboAccount->count() > 0) S_ComboSelectText(cboAccount, cboAccount->itemText(0));
    } catch (const std::exception& e) {
        ui_.notify(e.what(), s(kTitle), Icon::Critical);
    }
    // The wave file is a program setting, not part of an account; save writes it back only when it
    // changed.
    mstrWaveFile = F_GetSetting(SettingKind::WaveFile, "");
    // Sets the enabled state of the dial-up options, the minutes box and the day box from the
    // current choices, whether or not an account was loaded.
    reapplyEnabling();
}

frmLogin::~frmLogin() {
    // While the main window itself goes, its toolbar may be gone already.
    if (gMainForm != &main_) return;
    // Save is turned off only when this window was the active one and had turned it on in
    // activated.
    if (active_ && main_.toolButton(QStringLiteral("Save")))
        main_.toolButton(QStringLiteral("Save"))->setEnabled(false);
}

// Lays the window out top to bottom: the account row, the mode row with the Update and Close
// buttons, eight fields two to a row, then the dial-up box and the general box side by side. The
// chkOption indexes do not follow the screen: 5, 4 and 3 sit in the dial-up box, and 0, 1 and 2 in
// the general box.
void frmLogin::build() {
    auto* top = new QVBoxLayout(this);
    top->setSpacing(4);
    top->setContentsMargins(6, 6, 6, 6);
    auto* head = new QGridLayout;
    top->addLayout(head);
    head->addWidget(new QLabel(QStringLiteral("接続ｱｶｳﾝﾄ名"), this), 0, 0);
    cboAccount = new QComboBox(this);
    cboAccount->setObjectName(QStringLiteral("cboAccount"));
    cboAccount->setEditable(true);
    // A typed name is never added to the list by Enter; only fillAccountList adds items.
    cboAccount->setInsertPolicy(QComboBox::NoInsert);
    // A typed name stays as typed: completing it to a listed name would load
    // that account instead of offering a new one.
    cboAccount->setCompleter(nullptr);
    // Given as text, which the byte limit property accepts as well as a number.
    cboAccount->setProperty(kByteLimitProperty, QStringLiteral("50"));
    cboAccount->setMinimumWidth(160);
    head->addWidget(cboAccount, 0, 1);
    cmdNew = new QPushButton(QStringLiteral("新規"), this);
    cmdNew->setObjectName(QStringLiteral("cmdNew"));
    cmdDelete = new QPushButton(QStringLiteral("削除"), this);
    cmdDelete->setObjectName(QStringLiteral("cmdDelete"));
    head->addWidget(cmdNew, 0, 2);
    head->addWidget(cmdDelete, 0, 3);
    chkEnabled = new QCheckBox(QStringLiteral("有効"), this);
    chkEnabled->setObjectName(QStringLiteral("chkEnabled"));
    head->addWidget(chkEnabled, 0, 4);

    auto* modeRow = new QHBoxLayout;
    auto* modeGroup = new QButtonGroup(this);
    const char* modeCaptions[] = {"両方", "受信のみ", "送信のみ"};
    for (int i = 0; i < 3; ++i) {
        optMode[i] = new QRadioButton(QString::fromUtf8(modeCaptions[i]), this);
        optMode[i]->setObjectName(QStringLiteral("optMode_%1").arg(i));
        // The button ids 0 to 2 match the index that currentForm stores as the mode.
        modeGroup->addButton(optMode[i], i);
        modeRow->addWidget(optMode[i]);
    }
    modeRow->addStretch();
    cmdUpdate = new QPushButton(QStringLiteral("登録"), this);
    cmdUpdate->setObjectName(QStringLiteral("cmdUpdate"));
    cmdClose = new QPushButton(QStringLiteral("閉じる"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    modeRow->addWidget(cmdUpdate);
    modeRow->addWidget(cmdClose);
    top->addLayout(modeRow);

    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(4);
    top->addLayout(grid);
    txtMail_id = lineEdit(this, "txtMail_id", 255);
    txtSendMail_id = lineEdit(this, "txtSendMail_id", 255);
    txtSimei = lineEdit(this, "txtSimei", 20);
    txtPop3_server = lineEdit(this, "txtPop3_server", 50);
    txtSmtp_server = lineEdit(this, "txtSmtp_server", 50);
    txtLogin_name = lineEdit(this, "txtLogin_name", 64);
    txtPasswd = lineEdit(this, "txtPasswd", 32);
    txtPasswd->setEchoMode(QLineEdit::Password);
    // Each typed character shows as "*", whatever the style would use.
    txtPasswd->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    cboRas_or_lan = new QComboBox(this);
    cboRas_or_lan->setObjectName(QStringLiteral("cboRas_or_lan"));
    cboRas_or_lan->addItem(QStringLiteral("ﾀﾞｲﾔﾙｱｯﾌﾟ"));
    cboRas_or_lan->addItem(QStringLiteral("LAN"));
    // No method is chosen until an account loads or the operator picks one; currentForm then
    // passes -1 on as rasOrLan.
    cboRas_or_lan->setCurrentIndex(-1);
    struct Cell {
        const char* label;
        QWidget* field;
    } cells[] = {{"受信ﾒｰﾙｱﾄﾞﾚｽ", txtMail_id},
                 {"送信ﾒｰﾙｱﾄﾞﾚｽ", txtSendMail_id},
                 {"POP3(受信)\nﾒｰﾙｻｰﾊﾞｰ", txtPop3_server},
                 {"SMTP(送信)\nﾒｰﾙｻｰﾊﾞｰ", txtSmtp_server},
                 {"氏名", txtSimei},
                 {"ﾒｰﾙｱｶｳﾝﾄ", txtLogin_name},
                 {"ﾒｰﾙﾊﾟｽﾜｰﾄﾞ", txtPasswd},
                 {"接続方法", cboRas_or_lan}};
    // Two fields to a row.
    int r = 0;
    // i = 0 and 1 fill row 0 at columns 0–1 and 2–3, i = 2 and 3 fill row 1, and so on, so the
    // eighth field ends on row 3.
    for (int i = 0; i < 8; ++i) {
        const int col = (i % 2) * 2;
        grid->addWidget(new QLabel(QString::fromUtf8(cells[i].label), this), r, col);
        grid->addWidget(cells[i].field, r, col + 1);
        if (i % 2 == 1) ++r;
    }
    auto* options = new QHBoxLayout;
    top->addLayout(options);

    // Dial-up options.
    auto* ras = new QGroupBox(QStringLiteral("ﾀﾞｲﾔﾙｱｯﾌﾟ"), this);
    auto* rasLayout = new QVBoxLayout(ras);
    const char* optionCaptions[] = {"新着ﾒｰﾙをﾁｪｯｸする",
                                    "ﾒｯｾｰｼﾞが届いたら音を鳴らす",
                                    "POP before SMTP",
                                    "接続を切り替える前に警告する",
                                    "送受信が終了したら切断する",
                                    "新着ﾒｰﾙをﾁｪｯｸする時、自動的に接続する"};
    // All six are created first because the two boxes below place them out of index order.
    for (int i = 0; i < 6; ++i) {
        chkOption[i] = new QCheckBox(QString::fromUtf8(optionCaptions[i]), this);
        chkOption[i]->setObjectName(QStringLiteral("chkOption_%1").arg(i));
    }
    rasLayout->addWidget(chkOption[5]);
    auto* startBox = new QGroupBox(QStringLiteral("起動時"), ras);
    auto* startLayout = new QVBoxLayout(startBox);
    auto* startGroup = new QButtonGroup(this);
    const char* startCaptions[] = {"ﾀﾞｲﾔﾙしない", "ﾀﾞｲﾔﾙする", "ﾀﾞｲﾔﾙを確認する"};
    for (int i = 0; i < 3; ++i) {
        optStartUp[i] = new QRadioButton(QString::fromUtf8(startCaptions[i]), startBox);
        optStartUp[i]->setObjectName(QStringLiteral("optStartUp_%1").arg(i));
        startGroup->addButton(optStartUp[i], i);
        startLayout->addWidget(optStartUp[i]);
    }
    rasLayout->addWidget(startBox);
    rasLayout->addWidget(chkOption[4]);
    rasLayout->addWidget(chkOption[3]);
    rasLayout->addStretch();
    options->addWidget(ras);

    // General options.
    auto* general = new QGroupBox(QStringLiteral("全般"), this);
    auto* gl = new QGridLayout(general);
    txtMinutes = lineEdit(this, "txtMinutes", 2);
    // maxLength 2 and the digit filter in eventFilter keep typed input between 0 and 99.
    txtMinutes->setMaxLength(2);
    txtMinutes->setAlignment(Qt::AlignRight);
    txtMinutes->setMaximumWidth(40);
    gl->addWidget(chkOption[0], 0, 0);
    auto* minutesRow = new QHBoxLayout;
    minutesRow->addWidget(txtMinutes);
    minutesRow->addWidget(new QLabel(QStringLiteral("分ごと"), general));
    minutesRow->addStretch();
    gl->addLayout(minutesRow, 0, 1);
    cmdWaveFile = new QPushButton(QStringLiteral("参照"), general);
    cmdWaveFile->setObjectName(QStringLiteral("cmdWaveFile"));
    gl->addWidget(chkOption[1], 1, 0);
    gl->addWidget(cmdWaveFile, 1, 1, Qt::AlignLeft);
    gl->addWidget(chkOption[2], 2, 0);
    gl->setVerticalSpacing(2);
    chkSmtp_auth = new QCheckBox(QStringLiteral("メール送信時に認証が必要"), general);
    chkSmtp_auth->setObjectName(QStringLiteral("chkSmtp_auth"));
    gl->addWidget(chkSmtp_auth, 3, 0, 1, 2);
    auto* expireBox = new QGroupBox(QStringLiteral("ﾒｰﾙ受信後"), general);
    auto* el = new QGridLayout(expireBox);
    el->setVerticalSpacing(2);
    auto* expireGroup = new QButtonGroup(this);
    const char* expireCaptions[] = {"削除しない", "削除する", "削除する"};
    for (int i = 0; i < 3; ++i) {
        optExpire[i] = new QRadioButton(QString::fromUtf8(expireCaptions[i]), expireBox);
        optExpire[i]->setObjectName(QStringLiteral("optExpire_%1").arg(i));
        expireGroup->addButton(optExpire[i], i);
        // Button 0 goes to row 0 column 0, button 1 to row 0 column 1 and button 2 to row 1 column
        // 0, so the day box added at row 1 column 1 sits beside the third button.
        el->addWidget(optExpire[i], i / 2, i % 2);
    }
    txtExpire_day = lineEdit(this, "txtExpire_day", 2);
    txtExpire_day->setMaxLength(2);
    txtExpire_day->setAlignment(Qt::AlignRight);
    txtExpire_day->setMaximumWidth(40);
    auto* daysRow = new QHBoxLayout;
    daysRow->addWidget(txtExpire_day);
    daysRow->addWidget(new QLabel(QStringLiteral("日後"), expireBox));
    daysRow->addStretch();
    el->addLayout(daysRow, 1, 1);
    gl->addWidget(expireBox, 4, 0, 1, 2);
    chkUidl = new QCheckBox(QStringLiteral("未読ﾒｰﾙのみ受信する"), general);
    chkUidl->setObjectName(QStringLiteral("chkUidl"));
    gl->addWidget(chkUidl, 5, 0, 1, 2);
    options->addWidget(general);

    // Each group starts with one checked button, so the selected helper in currentForm finds a
    // choice in each.
    optMode[0]->setChecked(true);
    optStartUp[0]->setChecked(true);
    optExpire[0]->setChecked(true);

    // Tab follows the layout row by row: the head, the mode row, the fields
    // two to a row, then the dial-up box and the general box top down.
    QWidget* const order[] = {
        cboAccount,     cmdNew,        cmdDelete,     chkEnabled,   optMode[0],     optMode[1],
        optMode[2],     cmdUpdate,     cmdClose,      txtMail_id,   txtSendMail_id, txtPop3_server,
        txtSmtp_server, txtSimei,      txtLogin_name, txtPasswd,    cboRas_or_lan,  chkOption[5],
        optStartUp[0],  optStartUp[1], optStartUp[2], chkOption[4], chkOption[3],   chkOption[0],
        txtMinutes,     chkOption[1],  cmdWaveFile,   chkOption[2], chkSmtp_auth,   optExpire[0],
        optExpire[1],   optExpire[2],  txtExpire_day, chkUidl};
    // Each widget is linked to the next one in the list, so Tab visits them in list order.
    for (std::size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

// Connects the buttons and combo boxes to their handlers. A radio button's toggled signal fires
// both for the button turned off and for the one turned on, so only on == true counts. Text
// changes and the remaining toggles go through markChanged, which does nothing while bytNo_check
// is held.
void frmLogin::wire() {
    // activated, not a change of index, so only an operator's choice or S_ComboSelectText loads an
    // account; clear and setCurrentIndex(-1) in fillAccountList do not.
    connect(cboAccount, &QComboBox::activated, this, [this] { cboAccount_Click(); });
    // The filter records the name as it stands when the box gets the focus, for
    // cboAccount_LostFocus to compare against.
    cboAccount->installEventFilter(this);
    setLeaveCheck(cboAccount, [this] { return cboAccount_LostFocus(); });
    connect(cmdNew, &QPushButton::clicked, this, [this] { cmdNew_Click(); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(cmdUpdate, &QPushButton::clicked, this, [this] { cmdUpdate_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
    connect(cmdWaveFile, &QPushButton::clicked, this, [this] { cmdWaveFile_Click(); });
    // Fires for changes made by code too; chkEnabled_Click returns at once while bytNo_check is
    // held.
    connect(chkEnabled, &QCheckBox::toggled, this, [this] { chkEnabled_Click(); });
    connect(cboRas_or_lan, &QComboBox::activated, this, [this] { cboRas_or_lan_Click(); });
    for (int i = 0; i < 6; ++i)
        connect(chkOption[i], &QCheckBox::toggled, this, [this, i] { chkOption_Click(i); });
    for (int i = 0; i < 3; ++i) {
        connect(optExpire[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) optExpire_Click(i);
        });
        connect(optMode[i], &QRadioButton::toggled, this, [this](bool on) {
            if (on) markChanged();
        });
        connect(optStartUp[i], &QRadioButton::toggled, this, [this](bool on) {
            if (on) markChanged();
        });
    }
    connect(chkSmtp_auth, &QCheckBox::toggled, this, [this] { markChanged(); });
    connect(chkUidl, &QCheckBox::toggled, this, [this] { markChanged(); });
    for (QLineEdit* e : {txtMail_id, txtSendMail_id, txtSimei, txtPop3_server, txtSmtp_server,
                         txtLogin_name, txtPasswd, txtMinutes, txtExpire_day}) {
        connect(e, &QLineEdit::textChanged, this, [this] { markChanged(); });
        // The filter trims these boxes when they lose the focus and lets only digits be typed into
        // the two number boxes.
        e->installEventFilter(this);
    }
    // Follows the MDI area's active window, so activated can switch Save on and off.
    if (main_.mdiArea)
        connect(main_.mdiArea, &QMdiArea::subWindowActivated, this,
                [this](QMdiSubWindow* sub) { activated(sub && sub->widget() == this); });
}

void frmLogin::markChanged() {
    // Changes made while code fills the controls (bytNo_check set) do not count as edits.
    if (bytNo_check == 0) bytChangeData = 1;
}

bool frmLogin::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cboAccount && event->type() == QEvent::FocusIn) {
        // When the operator leaves without typing a different name, cboAccount_LostFocus sees this
        // same name and skips its checks.
        mstrAccount = s(cboAccount->currentText());
    } else if ((watched == txtMinutes || watched == txtExpire_day) &&
               event->type() == QEvent::KeyPress) {
        // Only digits and Backspace are typed into the number boxes.
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Any other key that produces text, such as a letter or '-', is swallowed by returning
        // true; keys with empty text, such as the arrows, still pass.
        if (!text.isEmpty() && key->key() != Qt::Key_Backspace &&
            !(text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9')))
            return true;
    } else if (event->type() == QEvent::FocusOut) {
        // Every other line edit is trimmed when it loses the focus. setText emits textChanged, so
        // a trim counts as an edit through markChanged.
        if (auto* e = qobject_cast<QLineEdit*>(watched);
            e && e != txtMinutes && e != txtExpire_day) {
            const QString trimmed = q(trimBlanks(s(e->text())));
            if (trimmed != e->text()) e->setText(trimmed);
            // An empty send address takes the receive address, e.g. leaving txtMail_id holding
            // "a@b" fills an empty txtSendMail_id with "a@b"; the SMTP server is filled from the
            // POP3 server in the same way.
            if (e == txtMail_id && txtSendMail_id->text().isEmpty())
                txtSendMail_id->setText(txtMail_id->text());
            if (e == txtPop3_server && txtSmtp_server->text().isEmpty())
                txtSmtp_server->setText(txtPop3_server->text());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmLogin::closeEvent(QCloseEvent* event) {
    // The frame's own close box asks about pending edits exactly as the close
    // button does, so unsaved account settings are never dropped unasked.
    // When the program closes every window after settling the edits (exit,
    // restore), the answer given then stands.
    if (!main_.unloadingAll && !settlePendingEdits()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void frmLogin::mouseMoveEvent(QMouseEvent* event) {
    if (main_.bytLabelForeColor == 1) main_.S_LabelForeColorEdit(QString(), 0);
    QWidget::mouseMoveEvent(event);
}

void frmLogin::activated(bool on) {
    // Does nothing once main_ is no longer the window gMainForm points to, as in the destructor.
    if (gMainForm != &main_) return;
    QAction* save = main_.toolButton(QStringLiteral("Save"));
    if (on) {
        if (save) save->setEnabled(true);
        if (main_.picScrollBar) main_.picScrollBar->hide();
        // When the method is not index 0, this also unchecks the dial-up options under NoCheck, as
        // S_RasEnabled(false) does.
        S_RasEnabled(cboRas_or_lan->currentIndex() == 0);
        txtExpire_day->setEnabled(optExpire[2]->isChecked());
    } else if (active_) {
        if (save) save->setEnabled(false);
    }
    active_ = on;
}

// --- the list of accounts -----------------------------------------------------

void frmLogin::fillAccountList(const std::string& select) {
    // The list kind 0 is this window's list; S_ReloadAccountLists asks for kind 2 to fill the
    // template editor's list.
    std::vector<std::string> names = S_SetAccountList(db_, 0);
    // Sorted ignoring case, e.g. "abc" before "Bcd", the same way S_ComboSelectText matches names.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return QString::compare(q(a), q(b), Qt::CaseInsensitive) < 0;
    });
    cboAccount->clear();
    for (const std::string& n : names) cboAccount->addItem(q(n));
    // Nothing is selected and the box shows `select` (empty on the first fill), so a refill keeps
    // the text without loading an account.
    cboAccount->setCurrentIndex(-1);
    cboAccount->setEditText(q(select));
}

void frmLogin::cboAccount_Click() {
    // Index -1 means no listed item is chosen, so there is nothing to load.
    if (cboAccount->currentIndex() < 0) return;
    // The hourglass is shown only when no mail check is running.
    WaitCursor pointer(main_.bytMailCheck == 0);  // a check sets its own
    try {
        // Held by hand rather than with NoCheck, so the catch below sets it back to 0 itself.
        bytNo_check = 1;
        S_DisplayAccount(s(cboAccount->currentText()));
        bytNo_check = 0;
        // Taking the loaded name lets a later leave of the box pass without its checks.
        mstrAccount = s(cboAccount->currentText());
        pointer.release();
        // The freshly loaded account has no unsaved edits.
        bytChangeData = 0;
    } catch (const std::exception& e) {
        pointer.release();
        bytNo_check = 0;
        ui_.notify(e.what(), s(kTitle), Icon::Critical);
    }
}

// Loads the named account and copies every field into the controls; an unknown name leaves the
// controls as they are. The caller holds bytNo_check, so the signals this raises neither mark
// edits nor run the option handlers' questions.
void frmLogin::S_DisplayAccount(const std::string& name) {
    std::optional<AccountForm> f = loadAccount(db_, name);
    if (!f) return;
    // Throws Error for a stored choice outside 0 to 2, e.g. MODE 3; the fields after that one stay
    // unloaded, and cboAccount_Click reports the error.
    auto option = [](auto& buttons, int n, const char* column) {
        if (n < 0 || n > 2)
            throw Error(kErrAccountOption, std::string(column) + " の値 " + std::to_string(n) +
                                               " に当たる選択肢がありません。");
        buttons[n]->setChecked(true);
    };
    chkEnabled->setChecked(f->enabled);
    option(optMode, f->mode, "MODE");
    txtMail_id->setText(q(f->mailId));
    txtSendMail_id->setText(q(f->sendMailId));
    txtSimei->setText(q(f->simei));
    txtPop3_server->setText(q(f->pop3Server));
    txtSmtp_server->setText(q(f->smtpServer));
    txtLogin_name->setText(q(f->loginName));
    // A stored password is not shown: the box stays empty and the stored
    // value is kept until a new one is typed. The box hints at a stored one
    // only when it opens here; one that does not (a data store restored on
    // another computer) is to be entered again.
    storedPasswd_ = f->keptPasswd;
    txtPasswd->clear();
    txtPasswd->setPlaceholderText(storedPasswd_ && storedPasswordOpens(*storedPasswd_)
                                      ? QStringLiteral("********")
                                      : QString());
    // A stored value other than 0 or 1 shows no method. This runs before the dial-up options below
    // are set, so their stored values are shown even while S_RasEnabled has disabled them.
    cboRas_or_lan->setCurrentIndex(f->rasOrLan >= 0 && f->rasOrLan <= 1 ? f->rasOrLan : -1);
    S_RasEnabled(cboRas_or_lan->currentIndex() == 0);
    mstrRasEntry = f->rasEntry;
    chkOption[0]->setChecked(f->mailCheck);
    txtMinutes->setText(q(f->minutes));
    // The minutes box is enabled only while the mail check option is on.
    txtMinutes->setEnabled(f->mailCheck);
    chkOption[1]->setChecked(f->beep);
    // The expire choice is set before the day text, so a stored day count replaces the average
    // that optExpire_Click writes for the third choice.
    option(optExpire, f->expire, "EXPIRE");
    txtExpire_day->setText(q(f->expireDay));
    chkOption[2]->setChecked(f->popBeforeSmtp);
    chkOption[3]->setChecked(f->rasCaution);
    chkOption[4]->setChecked(f->rasHangUp);
    chkOption[5]->setChecked(f->rasAuto);
    option(optStartUp, f->startUp, "STARTUP");
    chkSmtp_auth->setChecked(f->smtpAuth);
    chkUidl->setChecked(f->uidl);
}

// Resets every control to a new account's defaults: enabled, mode 0, empty texts, no stored
// password, no connection method and no options. The callers set bytChangeData themselves
// afterwards.
void frmLogin::S_ClearAccount() {
    chkEnabled->setChecked(true);
    optMode[0]->setChecked(true);
    for (QLineEdit* e : {txtMail_id, txtSendMail_id, txtSimei, txtPop3_server, txtSmtp_server,
                         txtLogin_name, txtPasswd})
        e->clear();
    storedPasswd_.reset();
    txtPasswd->setPlaceholderText(QString());
    cboRas_or_lan->setCurrentIndex(-1);
    S_RasEnabled(false);
    mstrRasEntry.clear();
    chkOption[0]->setChecked(false);
    txtMinutes->clear();
    chkOption[1]->setChecked(false);
    optExpire[0]->setChecked(true);
    txtExpire_day->clear();
    // Options 2 to 5; options 0 and 1 are cleared above.
    for (int i = 2; i < 6; ++i) chkOption[i]->setChecked(false);
    optStartUp[0]->setChecked(true);
    chkUidl->setChecked(false);
    chkSmtp_auth->setChecked(false);
}

// Enables or disables the dial-up-only controls. Disabling also unchecks them and selects the
// first start-up choice, under NoCheck, so these changes neither mark edits nor run
// chkOption_Click.
void frmLogin::S_RasEnabled(bool flag) {
    for (QWidget* w : {static_cast<QWidget*>(chkOption[3]), static_cast<QWidget*>(chkOption[4]),
                       static_cast<QWidget*>(chkOption[5]), static_cast<QWidget*>(optStartUp[0]),
                       static_cast<QWidget*>(optStartUp[1]), static_cast<QWidget*>(optStartUp[2])})
        w->setEnabled(flag);
    if (!flag) {
        NoCheck hold(bytNo_check);
        chkOption[3]->setChecked(false);
        chkOption[4]->setChecked(false);
        chkOption[5]->setChecked(false);
        optStartUp[0]->setChecked(true);
    }
}

void frmLogin::reapplyEnabling() {
    S_RasEnabled(cboRas_or_lan->currentIndex() == 0);
    txtMinutes->setEnabled(chkOption[0]->isChecked());
    txtExpire_day->setEnabled(optExpire[2]->isChecked());
}

// Refills both account lists after a save or a delete: first the template option page's list when
// the template editor is open, then this window's own list.
void frmLogin::S_ReloadAccountLists() {
    if (bytFormOpen[static_cast<int>(FormId::Patern)]) {
        if (QComboBox* other = main_.templateOption().cboAccount()) {
            // The refill re-selects the same name: the template is not edited
            // by it.
            TemplatePatternPage& editor = main_.patern();
            const std::uint8_t changed = editor.bytChangeData();
            const QString was = other->currentText();
            other->clear();
            // List kind 2 is the one the template editor's option page shows.
            for (const std::string& n : S_SetAccountList(db_, 2)) other->addItem(q(n));
            S_ComboSelectText(other, was);
            editor.setBytChangeData(changed);
        }
    }
    const QString was = cboAccount->currentText();
    // The refill leaves nothing selected; S_ComboSelectText then selects the same name again if it
    // is still listed, which emits activated and reloads that account from the database through
    // cboAccount_Click. After a delete the name is gone, so nothing is selected.
    fillAccountList(s(was));
    S_ComboSelectText(cboAccount, was);
}

// --- the account box ----------------------------------------------------------

bool frmLogin::cboAccount_LostFocus() {
    const QString text = cboAccount->currentText();
    if (text.isEmpty()) {
        mstrAccount.clear();
        return true;
    }
    const int index = cboAccount->currentIndex();
    // E.g. the item "main" is selected but its text was edited to "main2", so it counts as typed;
    // index -1 with any text counts too.
    const bool typed = index < 0 || cboAccount->itemText(index) != text;
    if (!typed || s(text) == mstrAccount) return true;
    try {
        // When F_MainCheck refuses, the box shows kMainAccount with nothing selected and the focus
        // stays in the box.
        if (!F_MainCheck(db_, ui_)) {
            cboAccount->setCurrentIndex(-1);
            cboAccount->setEditText(q(std::string(kMainAccount)));
            return false;
        }
    } catch (const std::exception& e) {
        ui_.notify(e.what(), s(kTitle), Icon::Critical);
        return false;
    }
    // A case-insensitive match selects the listed name, which emits activated and loads that
    // account; otherwise the operator is asked whether to create the typed one.
    if (!comboMatchKeep(cboAccount)) {
        if (ui_.ask(s(text) + " がありません。新規作成しますか？", s(kTitle), Buttons::YesNo, kYes,
                    Icon::Question) != kYes) {
            cboAccount->setCurrentIndex(-1);
            cboAccount->setEditText(QString());
            return false;
        }
        // Marks an unsaved account so that closing or a batch save asks about it, then moves on to
        // the mode buttons.
        bytChangeData = 1;
        optMode[0]->setFocus();
    }
    mstrAccount = s(cboAccount->currentText());
    return true;
}

// Asks for a new name until one is not yet listed. Cancel or an empty answer ends the loop; a
// listed name gets a notice, and the question comes again with that name as its default.
void frmLogin::cmdNew_Click() {
    try {
        if (!F_MainCheck(db_, ui_)) {
            cboAccount->setCurrentIndex(-1);
            cboAccount->setEditText(q(std::string(kMainAccount)));
            return;
        }
    } catch (const std::exception& e) {
        ui_.notify(e.what(), s(kTitle), Icon::Critical);
        return;
    }
    std::string name;
    for (;;) {
        std::optional<std::string> answer = inputBox(name);
        if (!answer || answer->empty()) return;
        name = *answer;
        // A name longer than 50 by F_LenB keeps its first 50 by F_LeftB, matching the account
        // box's byte limit.
        if (F_LenB(name) > 50) name = F_LeftB(name, 50);
        cboAccount->setCurrentIndex(-1);
        cboAccount->setEditText(q(name));
        // On a match, comboMatchKeep has selected the listed account (loading it through
        // activated), and the loop asks again.
        if (!comboMatchKeep(cboAccount)) {
            S_ClearAccount();
            bytChangeData = 1;
            mstrAccount = name;
            optMode[0]->setFocus();
            return;
        }
        ui_.notify("既に登録されています。", "新規", Icon::Information);
    }
}

// deleteAccount gets the listed names along with the one to delete; any outcome but Deleted leaves
// the window unchanged.
void frmLogin::cmdDelete_Click() {
    const std::string name = s(cboAccount->currentText());
    std::vector<std::string> listed;
    for (int i = 0; i < cboAccount->count(); ++i) listed.push_back(s(cboAccount->itemText(i)));
    try {
        if (deleteAccount(db_, name, listed, ui_) != DeleteOutcome::Deleted) return;
        // Lists are refilled before the box is emptied; the deleted name no longer matches, so
        // nothing gets reloaded.
        S_ReloadAccountLists();
        cboAccount->setCurrentIndex(-1);
        cboAccount->setEditText(QString());
        mstrAccount.clear();
        S_ClearAccount();
        bytChangeData = 0;
        // The mail check timer's setting is read again from the database after the delete.
        setMailCheckInterval();
    } catch (const std::exception& e) {
        ui_.notify(e.what(), s(kTitle), Icon::Critical);
    }
}

// --- click steps ----------------------------------------------------------------

void frmLogin::chkEnabled_Click() {
    // Toggles made by code (bytNo_check held) are ignored.
    if (bytNo_check) return;
    // Unchecking the main account is refused and the box is checked again under NoCheck, so this
    // handler does not run a second time; the main account never marks a change here.
    if (isMainAccountName(s(cboAccount->currentText()))) {
        if (!chkEnabled->isChecked()) {
            ui_.notify(std::string(kMainAccount) + " は無効にできません。", s(kTitle),
                       Icon::Exclamation);
            NoCheck hold(bytNo_check);
            chkEnabled->setChecked(true);
        }
        return;
    }
    if (!chkEnabled->isChecked())
        ui_.notify("無効に設定すると、メール受信や送信に使用されません。", s(kTitle),
                   Icon::Information);
    bytChangeData = 1;
}

void frmLogin::cboRas_or_lan_Click() {
    if (bytNo_check) return;
    const int pos = cboRas_or_lan->currentIndex();
    try {
        // Choosing index 0 asks first. A no clears the choice; a yes opens the entry dialog, keeps
        // the previous entry when that dialog is cancelled, and fills options 3 and 4 from the
        // database.
        if (pos == 0) {
            if (ui_.ask(
                    "エントリの設定をしますか？\nダイヤルアップ ネットワークがインストールされてい"
                    "ない場合、\n異常終了する場合があります。",
                    s(kTitle), Buttons::YesNo, kYes, Icon::Question) != kYes) {
                cboRas_or_lan->setCurrentIndex(-1);
                S_RasEnabled(false);
            } else {
                if (std::optional<std::string> entry = chooseEntry(mstrRasEntry))
                    mstrRasEntry = *entry;
                S_RasEnabled(true);
                // Held so these toggles do not show chkOption_Click's notice for options 3 and 4.
                NoCheck hold(bytNo_check);
                chkOption[3]->setChecked(core::F_Ras_Caution(db_) != 0);
                chkOption[4]->setChecked(core::F_Ras_HangUp(db_) != 0);
            }
        } else if (pos == 1) {
            mstrRasEntry.clear();
            S_RasEnabled(false);
        }
        // Both choices mark a change, including a no that cleared index 0.
        if (pos == 0 || pos == 1) bytChangeData = 1;
    } catch (const std::exception& e) {
        bytNo_check = 0;
        ui_.notify(e.what(), s(kTitle), Icon::Critical);
    }
}

// Reacts to an operator's toggle of option `index`; toggles made by code are ignored. Option 0
// enables the minutes box and fills it, options 3 and 4 show a notice, and every option marks a
// change.
void frmLogin::chkOption_Click(int index) {
    if (bytNo_check) return;
    try {
        if (index == 0) {
            if (chkOption[0]->isChecked()) {
                txtMinutes->setEnabled(true);
                // The box is filled from F_GetMaxMailCheck; a result of 0 leaves it empty.
                const std::uint8_t m = F_GetMaxMailCheck(db_);
                txtMinutes->setText(m ? QString::number(m) : QString());
            } else {
                txtMinutes->setEnabled(false);
                txtMinutes->clear();
            }
        } else if (index == 3 || index == 4) {
            ui_.notify("他のダイヤルアップ接続の設定も変更されます。", s(kTitle),
                       Icon::Information);
        }
        // index 1: no system sound scheme to take a default file from here.
        bytChangeData = 1;
    } catch (const std::exception& e) {
        ui_.notify(e.what(), s(kTitle), Icon::Critical);
        // When the box was checked, unchecking it runs this handler again for index 0, which
        // disables and empties the minutes box.
        chkOption[0]->setChecked(false);
    }
}

// Only the third choice uses a day count: the others empty and disable the day box. Choosing the
// third fills the box with averageExpireDay's value when there is one, and otherwise keeps what
// the box already holds.
void frmLogin::optExpire_Click(int index) {
    markChanged();
    if (index < 2) {
        txtExpire_day->clear();
        txtExpire_day->setEnabled(false);
        return;
    }
    try {
        const std::string avg = averageExpireDay(db_);
        if (!avg.empty()) txtExpire_day->setText(q(avg));
    } catch (const std::exception& e) {
        ui_.notify(e.what(), s(kTitle), Icon::Critical);
    }
    txtExpire_day->setEnabled(true);
}

// Opens the file dialog on the current wave file, split into folder and name. A chosen file also
// checks the beep option, which runs chkOption_Click(1); a change is marked even when the dialog
// is cancelled.
void frmLogin::cmdWaveFile_Click() {
    const std::string path = mstrWaveFile;
    std::string folder, file;
    if (!path.empty()) {
        const std::filesystem::path p(path);
        folder = p.parent_path().string();
        file = p.filename().string();
    }
    if (std::optional<std::string> chosen = chooseWaveFile(folder, file)) {
        mstrWaveFile = *chosen;
        if (!chkOption[1]->isChecked()) chkOption[1]->setChecked(true);
    }
    bytChangeData = 1;
}

// --- save and close -------------------------------------------------------------

AccountForm frmLogin::currentForm() const {
    AccountForm f;
    f.accountId = s(cboAccount->currentText());
    f.enabled = chkEnabled->isChecked();
    // Returns the index of the checked button of three, or -1 when none is checked.
    auto selected = [](const auto& buttons) {
        for (int i = 0; i < 3; ++i)
            if (buttons[i]->isChecked()) return i;
        return -1;
    };
    f.mode = selected(optMode);
    f.mailId = s(txtMail_id->text());
    f.sendMailId = s(txtSendMail_id->text());
    f.simei = s(txtSimei->text());
    f.pop3Server = s(txtPop3_server->text());
    f.smtpServer = s(txtSmtp_server->text());
    f.loginName = s(txtLogin_name->text());
    f.passwd = s(txtPasswd->text());
    if (f.passwd.empty()) f.keptPasswd = storedPasswd_;
    f.rasOrLan = cboRas_or_lan->currentIndex();
    f.rasEntry = mstrRasEntry;
    f.mailCheck = chkOption[0]->isChecked();
    f.minutes = s(txtMinutes->text());
    f.beep = chkOption[1]->isChecked();
    f.expire = selected(optExpire);
    f.expireDay = s(txtExpire_day->text());
    f.popBeforeSmtp = chkOption[2]->isChecked();
    f.smtpAuth = chkSmtp_auth->isChecked();
    f.rasCaution = chkOption[3]->isChecked();
    f.rasHangUp = chkOption[4]->isChecked();
    f.rasAuto = chkOption[5]->isChecked();
    f.startUp = selected(optStartUp);
    f.uidl = chkUidl->isChecked();
    return f;
}

// Moves the focus to the field F_HissuCheck named; None and disabled fields are skipped.
void frmLogin::focusField(AccountField field) {
    QWidget* w = nullptr;
    switch (field) {
        case AccountField::Account:
            w = cboAccount;
            break;
        case AccountField::MailId:
            w = txtMail_id;
            break;
        case AccountField::SendMailId:
            w = txtSendMail_id;
            break;
        case AccountField::Pop3Server:
            w = txtPop3_server;
            break;
        case AccountField::SmtpServer:
            w = txtSmtp_server;
            break;
        case AccountField::LoginName:
            w = txtLogin_name;
            break;
        case AccountField::Passwd:
            w = txtPasswd;
            break;
        case AccountField::RasOrLan:
            w = cboRas_or_lan;
            break;
        case AccountField::Minutes:
            w = txtMinutes;
            break;
        case AccountField::ExpireDay:
            w = txtExpire_day;
            break;
        case AccountField::None:
            break;
    }
    if (w && w->isEnabled()) w->setFocus();
}

// Reads the interval from the database and changes main_.bytCheck only when it differs; the main
// window's timer then fires every 60000 ms (one minute) while the value is nonzero and stops at 0.
void frmLogin::setMailCheckInterval() {
    const std::uint8_t m = mailCheckInterval(db_);
    if (m == main_.bytCheck) return;
    main_.bytCheck = m;
    if (!main_.tmrMail_check) return;
    if (m == 0)
        main_.tmrMail_check->stop();
    else
        main_.tmrMail_check->start(60000);
}

void frmLogin::cmdUpdate_Click() { save(); }

// Returns true only when saveAccount succeeded. Refuses while a save is running or a mail check is
// in progress; otherwise it checks the required fields, disables the window unless in a batch,
// waits for any mail check to end, saves, and refills the lists.
bool frmLogin::save() {
    if (bytUpdate_ == 1) return false;
    if (main_.bytMailCheck == 1) {
        ui_.notify("新着メールをチェック中です。\nチェックが終了してから更新してください。",
                   s(kTitle), Icon::None);
        return false;
    }
    bytNo_enter = 1;
    const HissuResult check = F_HissuCheck(currentForm());
    if (!check.ok) {
        ui_.notify(check.message, s(kTitle), Icon::Information);
        focusField(check.focus);
        return false;
    }
    bytNo_enter = 0;
    WaitCursor pointer(main_.bytMailCheck == 0);  // a check sets its own
    // In a batch (bytBatch set by F_Update_batch) the window is neither disabled nor enabled
    // again.
    const bool batch = main_.bytBatch == 1;
    if (!batch) main_.S_Enabled(this, false);
    bytUpdate_ = 1;
    while (main_.bytMailCheck == 1) ui_.pump();
    try {
        saveAccount(db_, currentForm());
        setMailCheckInterval();
        // The wave file setting is written only when it differs from the stored one.
        if (F_GetSetting(SettingKind::WaveFile, "") != mstrWaveFile)
            S_SaveSetting(SettingKind::WaveFile, mstrWaveFile);
        if (!batch) {
            main_.S_Enabled(this, true);
            // Re-applied after S_Enabled, so the dial-up, minutes and day boxes follow the current
            // choices again.
            reapplyEnabling();
        }
        // Reselecting the saved name reloads it from the database through cboAccount_Click, which
        // also clears bytChangeData.
        S_ReloadAccountLists();
        bytChangeData = 0;
        bytUpdate_ = 0;
        return true;
    } catch (const std::exception& e) {
        bytUpdate_ = 0;
        pointer.release();
        ui_.notify(e.what(), s(kTitle), Icon::Critical);
        if (!batch) {
            main_.S_Enabled(this, true);
            reapplyEnabling();
        }
        return false;
    }
}

// Settles unsaved edits for a batch over several windows: `answer` carries an answer already
// given, and kNotAsked makes this window ask. A yes settles a typed name and then saves; when that
// fails, this window is shown and kCancel is returned. Without changes the answer comes back as it
// was.
int frmLogin::F_Update_batch(int answer) {
    if (bytChangeData == 0) return answer;
    if (answer == kNotAsked)
        answer = ui_.ask("未更新のデータを更新しますか？", "未更新データ", Buttons::YesNoCancel,
                         kYes, Icon::Question);
    if (answer == kYes) {
        main_.bytBatch = 1;
        // A typed name is settled first, as leaving the box would: a new
        // account is created only after its question.
        const std::string before = s(cboAccount->currentText());
        // Also fails when the leave check changed the text, e.g. typed "abc" matching the item
        // "ABC", or the box being reset to kMainAccount.
        const bool nameOk = cboAccount_LostFocus() && s(cboAccount->currentText()) == before;
        const bool saved = nameOk && save();
        if (!saved) {
            main_.S_FormShow(FormId::Login);
            answer = kCancel;
        }
        main_.bytBatch = 0;
    }
    return answer;
}

// Returns true when the window may close: there are no edits, a yes saved them, or a no dropped
// them. Cancel, a failed save or a save still running returns false.
bool frmLogin::settlePendingEdits() {
    if (bytUpdate_ == 1) return false;
    if (bytChangeData == 1) {
        const int answer = ui_.ask("未更新のデータを更新しますか？", s(kTitle),
                                   Buttons::YesNoCancel, kYes, Icon::Question);
        if (answer == kCancel) return false;
        if (answer == kYes && !save()) return false;
        if (answer == kNo) bytChangeData = 0;
    }
    return true;
}

void frmLogin::cmdClose_Click() {
    // Unloads the window only after its edits are settled.
    if (settlePendingEdits()) main_.S_FormUnload(FormId::Login);
}

// Reads the hang-up setting from this window's database.
std::uint8_t frmLogin::F_Ras_HangUp() { return core::F_Ras_HangUp(db_); }

}  // namespace orvx::core::ui
