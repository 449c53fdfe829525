/*
 * Drives the first page of a mail-merge template editor: the template ID, the data source
 * (database table, CSV file or Excel sheet), the recipient column, three AND-joined extraction
 * conditions and the sent-mark column. The constructor builds the widgets, connects them, then
 * open() loads the hidden text and option pages, the template list and the last used template.
 * bytNo_check_ is raised while code fills controls so handlers don't count the change;
 * bytChangeData_ records unsaved edits, and settleEdits saves them through the option page or
 * drops them. The mbyt*Edit flags mark a path box typed into since its list was read, so its leave
 * check reads again. S_LoadTemplate clears the page, picks the kind, reads lists and fills items
 * before the stored conditions; currentValues and allValues gather everything for checks and
 * saving.
 */
#include "template_editor/ui/frm_patern.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <tuple>
#include <utility>

#include "base/paths.h"
#include "base/text.h"
#include "core/accounts.h"
#include "core/db_helpers.h"
#include "core/settings.h"
#include "core/spreadsheet.h"
#include "core/ui/control_helpers.h"
#include "core/ui/frm_orvex.h"
#include "sending/send_errors.h"
#include "core/condition.h"
#include "template_editor/template_sources.h"
#include "template_editor/template_store.h"
#include "template_editor/ui/editor_pages.h"
#include "template_editor/ui/frm_template.h"
#include "template_editor/ui/frm_template_option.h"

namespace orvx::template_editor::ui {

using core::ui::FormId;
using core::ui::WaitCursor;

namespace {

const std::string kCaption(kPaternCaption);
const std::string kTitle(kEditorTitle);

// A positive limit becomes the byte-limit property of the box; zero or less sets none.
QLineEdit* lineEdit(QWidget* parent, const char* name, int limit) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    if (limit > 0) e->setProperty(core::ui::kByteLimitProperty, limit);
    core::ui::selectAllOnFocus(e);
    return e;
}

// Editable combo for column names. NoInsert keeps typed text out of the list, so chosenIndex can
// tell a picked entry from a typed column.
QComboBox* itemBox(QWidget* parent, const QString& name, int limit) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    // A typed item stays as typed: completing it would choose another one.
    c->setCompleter(nullptr);
    c->setProperty(core::ui::kByteLimitProperty, limit);
    c->setMinimumWidth(120);
    return c;
}

// Non-editable combo; only listed entries can be chosen.
QComboBox* listBox(QWidget* parent, const QString& name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    return c;
}

// The type list of a condition for a source kind.
std::vector<std::string> typeList(int kind) {
    std::vector<std::string> out;
    // Every kind's list is the first typeCount(kind) labels of the same kTypeLabels, so a type
    // index kept across kinds means the same label whenever it fits.
    for (int i = 0; i < typeCount(kind); ++i) out.emplace_back(kTypeLabels[i]);
    return out;
}

}  // namespace

frmPatern::frmPatern(core::ui::frmOrvex& main, platform::db::Database& db, Interaction& ui,
                     core::FileDialog& fileDialog, QWidget* parent)
    : QWidget(parent), main_(main), db_(db), ui_(ui), fileDialog_(fileDialog) {
    setObjectName(QStringLiteral("frmPatern"));
    setWindowTitle(q(kPaternCaption));
    setMouseTracking(true);
    // def is the proposed text; cmdNew_Click passes the last name tried, so a retry after a clash
    // shows it again.
    inputBox = [this](const std::string& def) -> std::optional<std::string> {
        bool ok = false;
        const QString text = QInputDialog::getText(
            this, q(kEditorTitle),
            QStringLiteral("新しく登録するテンプレートIDを入力してください。"), QLineEdit::Normal,
            q(def), &ok);
        if (!ok) return std::nullopt;
        return s(text);
    };
    // build creates the widgets that wire connects; open comes last because it loads data through
    // the same handlers.
    build();
    wire();
    open();
}

frmPatern::~frmPatern() {
    // Editor controls are hidden only while this page is the active one and main_ is still the
    // global main form.
    if (core::ui::gMainForm == &main_ && active_) hideEditorControls(main_);
}

// --- building -------------------------------------------------------------------

void frmPatern::build() {
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(6, 6, 6, 6);
    top->setSpacing(4);

    auto* head = new QHBoxLayout;
    top->addLayout(head);
    head->addWidget(new QLabel(QStringLiteral("ﾃﾝﾌﾟﾚｰﾄ"), this));
    // The template ID may not exceed kTemplateIdBytes bytes.
    cboTemplate_id = itemBox(this, QStringLiteral("cboTemplate_id"), kTemplateIdBytes);
    cboTemplate_id->setMinimumWidth(180);
    head->addWidget(cboTemplate_id);
    cmdNew = new QPushButton(QStringLiteral("新規"), this);
    cmdNew->setObjectName(QStringLiteral("cmdNew"));
    head->addWidget(cmdNew);
    chkEnabled = new QCheckBox(QStringLiteral("有効"), this);
    chkEnabled->setObjectName(QStringLiteral("chkEnabled"));
    chkEnabled->setChecked(true);
    head->addWidget(chkEnabled);
    head->addStretch(1);

    // The data source.
    auto* source = new QGroupBox(QStringLiteral("入力ﾌｧｲﾙ"), this);
    top->addWidget(source);
    auto* sl = new QVBoxLayout(source);
    auto* kinds = new QHBoxLayout;
    sl->addLayout(kinds);
    // Button ids equal the kind numbers 1 to 3, and optOutput is indexed the same way; the empty
    // caption at 0 is never used.
    auto* group = new QButtonGroup(this);
    const char* kindCaptions[] = {"", "ﾃﾞｰﾀﾍﾞｰｽ(MDB)", "CSVﾌｧｲﾙ", "Excelﾌｧｲﾙ"};
    for (int i = 1; i <= 3; ++i) {
        optOutput[i] = new QRadioButton(QString::fromUtf8(kindCaptions[i]), source);
        optOutput[i]->setObjectName(QStringLiteral("optOutput_%1").arg(i));
        group->addButton(optOutput[i], i);
        kinds->addWidget(optOutput[i]);
    }
    kinds->addStretch(1);
    cmdGetFilePath = new QPushButton(QStringLiteral("参照"), source);
    cmdGetFilePath->setObjectName(QStringLiteral("cmdGetFilePath"));
    kinds->addWidget(cmdGetFilePath);

    auto* frames = new QGridLayout;
    sl->addLayout(frames);
    // A frame of one source kind: its label and path box on the first row.
    auto frame = [source](const char* name, QLabel*& label, const char* caption, QLineEdit*& box,
                          const char* boxName, int pathSpan) {
        auto* f = new QWidget(source);
        f->setObjectName(QLatin1String(name));
        auto* g = new QGridLayout(f);
        g->setContentsMargins(0, 0, 0, 0);
        label = new QLabel(QString::fromUtf8(caption), f);
        // Path boxes hold at most 255 bytes.
        box = lineEdit(f, boxName, 255);
        g->addWidget(label, 0, 0);
        g->addWidget(box, 0, 1, 1, pathSpan);
        g->setColumnStretch(pathSpan, 1);
        return std::pair{f, g};
    };
    auto check = [](QWidget* parent, const char* name, const char* caption) {
        auto* c = new QCheckBox(QString::fromUtf8(caption), parent);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    QGridLayout* g = nullptr;
    // The returned grid is kept in g so each frame's extra rows go under its path row.
    std::tie(fraMdb, g) =
        frame("fraMdb", lblDb_path, "ﾃﾞｰﾀﾍﾞｰｽ名", txtSend_data_mdb, "txtSend_data_mdb", 1);
    lblTbl_name = new QLabel(QStringLiteral("ﾃｰﾌﾞﾙ名"), fraMdb);
    cboSend_table = listBox(fraMdb, QStringLiteral("cboSend_table"));
    g->addWidget(lblTbl_name, 1, 0);
    g->addWidget(cboSend_table, 1, 1);

    std::tie(fraCsv, g) =
        frame("fraCsv", lblCsv_path, "CSVﾌｧｲﾙ名", txtSend_data_csv, "txtSend_data_csv", 1);
    chkCsv_tout = check(fraCsv, "chkCsv_tout", "先頭行に項目名がある");
    g->addWidget(chkCsv_tout, 1, 1);

    std::tie(fraExcel, g) = frame("fraExcel", lblExcel_path, "Excelﾌｧｲﾙ名", txtSend_data_excel,
                                  "txtSend_data_excel", 5);
    lblSheet_name = new QLabel(QStringLiteral("ｼｰﾄ名"), fraExcel);
    cboSheet_name = listBox(fraExcel, QStringLiteral("cboSheet_name"));
    chkExcel_tout = check(fraExcel, "chkExcel_tout", "先頭行に項目名がある");
    chkExcel_auto = check(fraExcel, "chkExcel_auto", "自動");
    // The row range boxes hold at most 5 bytes each.
    txtStart_row = lineEdit(fraExcel, "txtStart_row", 5);
    txtEnd_row = lineEdit(fraExcel, "txtEnd_row", 5);
    for (QLineEdit* e : {txtStart_row, txtEnd_row}) {
        e->setAlignment(Qt::AlignRight);
        e->setMaximumWidth(60);
    }
    g->addWidget(lblSheet_name, 1, 0);
    g->addWidget(cboSheet_name, 1, 1);
    g->addWidget(chkExcel_tout, 1, 2, 1, 4);
    g->addWidget(new QLabel(QStringLiteral("行"), fraExcel), 2, 0);
    g->addWidget(chkExcel_auto, 2, 1);
    g->addWidget(txtStart_row, 2, 2);
    g->addWidget(new QLabel(QStringLiteral("～"), fraExcel), 2, 3);
    g->addWidget(txtEnd_row, 2, 4);
    // The three frames lie on the same place; only one shows.
    frames->addWidget(fraMdb, 0, 0);
    frames->addWidget(fraCsv, 0, 0);
    frames->addWidget(fraExcel, 0, 0);

    // The recipient.
    auto* to = new QGridLayout;
    top->addLayout(to);
    to->addWidget(new QLabel(QStringLiteral(" あて先ﾒｰﾙｱﾄﾞﾚｽ   の項目名"), this), 0, 0);
    cboTo_item = itemBox(this, QStringLiteral("cboTo_item"), 64);
    to->addWidget(cboTo_item, 0, 1);
    chkTo_distinct = new QCheckBox(QStringLiteral("ﾒｰﾙｱﾄﾞﾚｽ重複は送信しない"), this);
    chkTo_distinct->setObjectName(QStringLiteral("chkTo_distinct"));
    to->addWidget(chkTo_distinct, 0, 2);
    to->setColumnStretch(1, 1);

    // The conditions.
    auto* cond = new QGroupBox(QStringLiteral("抽出条件"), this);
    top->addWidget(cond);
    auto* cg = new QGridLayout(cond);
    const char* heads[] = {"項目名", "比較", "比較ﾃﾞｰﾀ", "ﾃﾞｰﾀ型"};
    for (int c = 0; c < 4; ++c)
        cg->addWidget(new QLabel(QString::fromUtf8(heads[c]), cond), 0, c + 1);
    // Arrays run 0 to 2 while object names run 1 to 3, so row i is cboExtr_item_(i+1).
    for (int i = 0; i < 3; ++i) {
        const int row = 1 + i;
        cboExtr_item[i] = itemBox(cond, QStringLiteral("cboExtr_item_%1").arg(i + 1), 64);
        cboExtr_ope[i] = listBox(cond, QStringLiteral("cboExtr_ope_%1").arg(i + 1));
        for (std::string_view label : kOperatorLabels) cboExtr_ope[i]->addItem(q(label));
        // Each condition starts with no operator chosen.
        cboExtr_ope[i]->setCurrentIndex(-1);
        txtExtr_data[i] = new QLineEdit(cond);
        txtExtr_data[i]->setObjectName(QStringLiteral("txtExtr_data_%1").arg(i + 1));
        // The comparison value is limited to 50 bytes.
        txtExtr_data[i]->setProperty(core::ui::kByteLimitProperty, 50);
        core::ui::selectAllOnFocus(txtExtr_data[i]);
        cboExtr_type[i] = listBox(cond, QStringLiteral("cboExtr_type_%1").arg(i + 1));
        // The rows are joined by "AND".
        if (i > 0) cg->addWidget(new QLabel(QStringLiteral("AND"), cond), row, 0);
        cg->addWidget(cboExtr_item[i], row, 1);
        cg->addWidget(cboExtr_ope[i], row, 2);
        cg->addWidget(txtExtr_data[i], row, 3);
        cg->addWidget(cboExtr_type[i], row, 4);
    }
    cg->setColumnStretch(1, 1);
    cg->setColumnStretch(3, 1);

    // The sent mark.
    auto* sent = new QGroupBox(QStringLiteral("送信済み設定"), this);
    top->addWidget(sent);
    auto* sg = new QGridLayout(sent);
    sg->addWidget(new QLabel(QStringLiteral("項目名"), sent), 0, 0);
    sg->addWidget(new QLabel(QStringLiteral("ﾃﾞｰﾀ型"), sent), 0, 1);
    sg->addWidget(new QLabel(QStringLiteral("値"), sent), 0, 2);
    cboSent_fld = itemBox(sent, QStringLiteral("cboSent_fld"), 64);
    cboSent_type = listBox(sent, QStringLiteral("cboSent_type"));
    // Each sent type keeps its itemData; currentValues and loading go by that data, not by the
    // row's position in the list.
    for (const SentTypeEntry& e : kSentTypes) cboSent_type->addItem(q(e.label), e.itemData);
    cboSent_type->setCurrentIndex(-1);
    txtSent_value = lineEdit(sent, "txtSent_value", 255);
    sg->addWidget(cboSent_fld, 1, 0);
    sg->addWidget(cboSent_type, 1, 1);
    sg->addWidget(txtSent_value, 1, 2);
    sg->setColumnStretch(0, 1);
    sg->setColumnStretch(2, 1);
    top->addStretch(1);

    // The MDB frame starts visible, matching the kTable kind that open selects.
    fraCsv->hide();
    fraExcel->hide();
}

void frmPatern::wire() {
    // activated fires only on a user choice, so code that sets the index does not load a template.
    connect(cboTemplate_id, &QComboBox::activated, this, [this] { cboTemplate_id_Click(); });
    // The event filter records the ID on focus-in; restoring the box and the leave check compare
    // against it.
    cboTemplate_id->installEventFilter(this);
    // cboTemplate_id_Validate runs when the box is left and may decline the move.
    core::ui::setLeaveCheck(cboTemplate_id, [this] { return cboTemplate_id_Validate(); });
    connect(cmdNew, &QPushButton::clicked, this, [this] { cmdNew_Click(); });
    // A toggle made while bytNo_check_ is set, during a load, neither warns nor counts as an edit.
    connect(chkEnabled, &QCheckBox::toggled, this, [this](bool on) {
        if (bytNo_check_) return;
        if (!on)
            ui_.notify("無効に設定すると、差込送信に使用されません。", kCaption, Icon::Information);
        bytChangeData_ = 1;
    });
    for (int i = 1; i <= 3; ++i)
        connect(optOutput[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) optOutput_Click(i);
        });
    connect(cmdGetFilePath, &QPushButton::clicked, this, [this] { cmdGetFilePath_Click(); });

    // textChanged fires for code's setText too; pathChanged only flags an edit when bytNo_check_
    // is 0 but always empties the lists that hang on the path.
    connect(txtSend_data_mdb, &QLineEdit::textChanged, this, [this] { pathChanged(kTable); });
    connect(txtSend_data_csv, &QLineEdit::textChanged, this, [this] { pathChanged(kCsv); });
    connect(txtSend_data_excel, &QLineEdit::textChanged, this, [this] { pathChanged(kSheet); });
    core::ui::setLeaveCheck(txtSend_data_mdb, [this] { return txtSend_data_mdb_Validate(); });
    core::ui::setLeaveCheck(txtSend_data_csv, [this] { return txtSend_data_csv_Validate(); });
    core::ui::setLeaveCheck(txtSend_data_excel, [this] { return txtSend_data_excel_Validate(); });
    connect(cboSend_table, &QComboBox::activated, this, [this] { cboSend_table_Click(); });
    connect(cboSheet_name, &QComboBox::activated, this, [this] { cboSheet_name_Click(); });
    connect(chkCsv_tout, &QCheckBox::toggled, this, [this] { markChanged(); });
    connect(chkExcel_tout, &QCheckBox::toggled, this, [this] { chkExcel_tout_Click(); });
    connect(chkExcel_auto, &QCheckBox::toggled, this, [this] { chkExcel_auto_Click(); });

    connect(cboTo_item, &QComboBox::activated, this, [this] { markChanged(); });
    connect(cboTo_item, &QComboBox::editTextChanged, this, [this] { markChanged(); });
    core::ui::setLeaveCheck(cboTo_item,
                            [this] { return validateItem(cboTo_item, kToItemMessage); });
    connect(chkTo_distinct, &QCheckBox::toggled, this, [this] { markChanged(); });
    for (int i = 0; i < 3; ++i) {
        connect(cboExtr_item[i], &QComboBox::activated, this, [this, i] { cboExtr_item_Click(i); });
        // Emptying a condition column also clears its type, operator and value quietly, so no half
        // condition stays behind.
        connect(cboExtr_item[i], &QComboBox::editTextChanged, this, [this, i](const QString& t) {
            markChanged();
            if (!t.isEmpty()) return;
            setIndexQuietly(cboExtr_type[i], -1);
            setIndexQuietly(cboExtr_ope[i], -1);
            txtExtr_data[i]->clear();
        });
        core::ui::setLeaveCheck(
            cboExtr_item[i], [this, i] { return validateItem(cboExtr_item[i], kExtrItemMessage); });
        connect(cboExtr_ope[i], &QComboBox::activated, this, [this] { markChanged(); });
        connect(cboExtr_type[i], &QComboBox::activated, this, [this, i] { cboExtr_type_Click(i); });
        connect(txtExtr_data[i], &QLineEdit::textChanged, this, [this] { markChanged(); });
        core::ui::setLeaveCheck(txtExtr_data[i], [this, i] { return txtExtr_data_Validate(i); });
    }
    connect(cboSent_fld, &QComboBox::activated, this, [this] { cboSent_fld_Click(); });
    // Emptying the sent-mark column also clears its type and value.
    connect(cboSent_fld, &QComboBox::editTextChanged, this, [this](const QString& t) {
        markChanged();
        if (!t.isEmpty()) return;
        setIndexQuietly(cboSent_type, -1);
        txtSent_value->clear();
    });
    core::ui::setLeaveCheck(cboSent_fld, [this] { return cboSent_fld_Validate(); });
    connect(cboSent_type, &QComboBox::activated, this, [this] { cboSent_type_Click(); });
    connect(txtSent_value, &QLineEdit::textChanged, this, [this] { markChanged(); });
    core::ui::setLeaveCheck(txtSent_value, [this] { return txtSent_value_Validate(); });

    // With no MDI area, activation is never followed.
    if (main_.mdiArea)
        connect(main_.mdiArea, &QMdiArea::subWindowActivated, this,
                [this](QMdiSubWindow* sub) { activated(sub); });
}

// --- opening --------------------------------------------------------------------

void frmPatern::open() {
    // A page move is not in progress while opening.
    mbytPageMove = 0;
    // The wait cursor shows only when main_.bytMailCheck is 0.
    WaitCursor pointer(main_.bytMailCheck == 0);
    core::ui::S_SetByteLimits(this);
    // Both open out of sight; the page bar brings them up.
    text_ = dynamic_cast<frmTemplate*>(main_.loadFormHidden(FormId::Template));
    option_ = dynamic_cast<frmTemplate_option*>(main_.loadFormHidden(FormId::TemplateOption));
    if (text_) text_->attachPattern(this);
    if (option_) option_->attachPattern(this);
    try {
        // Filling the account list and choosing the default kind run under bytNo_check_, so they
        // count as no edit.
        FlagHold hold(bytNo_check_);
        if (option_) {
            option_->fillAccountList();
            core::ui::S_ComboSelectText(option_->cboAccount(), q(core::kMainAccount));
        }
        // Set before selectKind, so the table kind starts from 2 rather than the view kind 1 that
        // refuses a sent mark.
        mintTableKind = 2;
        selectKind(kTable);
    } catch (const std::exception& e) {
        ui_.notify(e.what(), kCaption, Icon::Critical);
    }
    setList(cboTemplate_id, core::S_SetTemplateList(db_, false, ui_));
    if (cboTemplate_id->count() > 0) {
        const std::string prev = core::F_GetSetting(core::SettingKind::PrevTemplate, "");
        // MatchFixedString ignores case; a stored ID not in the list, or none stored, falls back
        // to the first template.
        int index = prev.empty() ? -1 : cboTemplate_id->findText(q(prev), Qt::MatchFixedString);
        if (index < 0) index = 0;
        setIndexQuietly(cboTemplate_id, index);
        // The cursor is released before cboTemplate_id_Click, which sets its own and may show
        // messages.
        pointer.release();
        cboTemplate_id_Click();
    }
    // Whatever loading did, the page opens with no unsaved edits.
    bytChangeData_ = 0;
}

// --- flags and activation -------------------------------------------------------

void frmPatern::markChanged() {
    // Changes made while bytNo_check_ is set are code's own and are not counted.
    if (bytNo_check_ == 0) bytChangeData_ = 1;
}

void frmPatern::cmdDown_Click() {
    // The flag is set before showing the template page and is passed to followActivation through
    // activated.
    mbytPageMove = 1;
    main_.S_FormShowInPlaceOf(FormId::Template, this);
}

void frmPatern::activated(QMdiSubWindow* sub) {
    // Nothing is redone unless followActivation accepts this activation.
    if (!followActivation(main_, this, 0, kLastTemplatePage, sub, active_, {&mbytPageMove})) return;
    // The source frames and lists follow the chosen kind again.
    FlagHold hold(bytNo_check_);
    // Rerunning optOutput_Click under bytNo_check_ shows the right frame and rebuilds the type
    // lists without counting an edit.
    if (const int kind = outputKind()) optOutput_Click(kind);
}

void frmPatern::mouseMoveEvent(QMouseEvent* event) {
    // Moving over the page resets the label colour only when main_.bytLabelForeColor is 1.
    if (main_.bytLabelForeColor == 1) main_.S_LabelForeColorEdit(QString(), 0);
    QWidget::mouseMoveEvent(event);
}

bool frmPatern::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cboTemplate_id && event->type() == QEvent::FocusIn)
        mstrTemplate_id = s(cboTemplate_id->currentText());
    return QWidget::eventFilter(watched, event);
}

void frmPatern::closeEvent(QCloseEvent* event) {
    // closing_ keeps the second close, from closeEditor, and closes during a full unload from
    // asking again.
    if (!closing_ && !main_.unloadingAll) {
        // The frame's close box closes the whole editor, as "閉じる" does.
        if (option_ && !option_->settlePendingEdits()) {
            event->ignore();
            return;
        }
        closing_ = true;
        if (option_) {
            QPointer<frmTemplate_option> option = option_;
            // closeEditor runs after this event returns; the QPointer skips it if the option form
            // is gone by then.
            QTimer::singleShot(0, option, [option] {
                if (option) option->closeEditor();
            });
        }
    }
    mstrTemplate_id.clear();
    // Editor controls are hidden only when main_ is the global main form.
    if (core::ui::gMainForm == &main_) hideEditorControls(main_);
    QWidget::closeEvent(event);
}

// --- template choice ------------------------------------------------------------

void frmPatern::restoreTemplateBox() {
    // Signals are blocked so showing the old ID does not load it; an ID not listed, a new unsaved
    // one, goes back as edit text.
    const QSignalBlocker block(cboTemplate_id);
    const int index = cboTemplate_id->findText(q(mstrTemplate_id), Qt::MatchExactly);
    cboTemplate_id->setCurrentIndex(index);
    if (index < 0) cboTemplate_id->setEditText(q(mstrTemplate_id));
}

bool frmPatern::settleEdits() {
    // Yes succeeds only if there is an option page and its save succeeds; No drops the edits;
    // Cancel, or closing the question, keeps them and returns false.
    if (bytChangeData_ == 0) return true;
    switch (ui_.ask("未更新のデータを更新しますか？", kTitle, Buttons::YesNoCancel, kYes,
                    Icon::Question)) {
        case kYes:
            return option_ && option_->save();
        case kNo:
            bytChangeData_ = 0;
            return true;
        default:
            return false;
    }
}

void frmPatern::cboTemplate_id_Click() {
    const int chosen = cboTemplate_id->currentIndex();
    if (chosen < 0) return;
    const QString id = cboTemplate_id->itemText(chosen);
    // Unsaved edits of the template shown are settled first; a save chooses
    // its own entry again and must not ask.
    if (bytChangeData_ == 1 && (!option_ || option_->bytUpdate() == 0)) {
        // The previous ID is shown again first, so the save question refers to the template the
        // edits belong to.
        restoreTemplateBox();
        if (!settleEdits()) return;
        // A save may change the list, so the chosen ID is found again by its text; if it is gone,
        // nothing loads.
        const int again = cboTemplate_id->findText(id, Qt::MatchExactly);
        if (again < 0) return;
        setIndexQuietly(cboTemplate_id, again);
    }
    WaitCursor pointer(main_.bytMailCheck == 0);
    try {
        // A missing row loads nothing, yet the ID is still stored as the previous template.
        if (std::optional<core::SendTmplRow> row = readTemplateRow(db_, s(id)))
            S_LoadTemplate(std::move(*row));
        core::S_SaveSetting(core::SettingKind::PrevTemplate, s(id));
    } catch (const std::exception& e) {
        bytNo_check_ = 0;
        // The cursor is released before the error message is shown.
        pointer.release();
        ui_.notify(e.what(), kCaption, Icon::Critical);
    }
    // The flag is cleared whether the load succeeded or failed.
    bytChangeData_ = 0;
}

bool frmPatern::cboTemplate_id_Validate() {
    const QString text = cboTemplate_id->currentText();
    // An emptied box forgets the remembered ID and may be left.
    if (text.isEmpty()) {
        mstrTemplate_id.clear();
        return true;
    }
    if (chosenIndex(cboTemplate_id) >= 0) return true;
    // Text equal to the remembered ID, such as a new ID not yet saved, is accepted without asking.
    if (s(text) == mstrTemplate_id) return true;
    // Case is ignored: typing "abc" when "ABC" is listed selects "ABC" and loads it.
    const int match = cboTemplate_id->findText(text, Qt::MatchFixedString);
    if (match >= 0) {
        setIndexQuietly(cboTemplate_id, match);
        cboTemplate_id_Click();
    } else {
        // For an unknown ID, No clears the selection and keeps focus in the box; Yes keeps the
        // typed ID as a new template, counts it as an edit and moves focus to the first kind
        // button.
        if (ui_.ask(s(text) + " が見つかりません。新規作成しますか？", kCaption, Buttons::YesNo,
                    kYes, Icon::Question) != kYes) {
            setIndexQuietly(cboTemplate_id, -1);
            return false;
        }
        bytChangeData_ = 1;
        optOutput[1]->setFocus();
    }
    mstrTemplate_id = s(cboTemplate_id->currentText());
    return true;
}

void frmPatern::cmdNew_Click() {
    std::string name;
    // Asks until a name not yet listed is given; Cancel or an empty answer ends with nothing
    // changed.
    for (;;) {
        std::optional<std::string> answer = inputBox(name);
        if (!answer || answer->empty()) return;
        name = *answer;
        // A name longer than kTemplateIdBytes bytes keeps only its first kTemplateIdBytes bytes.
        if (F_LenB(name) > kTemplateIdBytes) name = F_LeftB(name, kTemplateIdBytes);
        // The clash test ignores case, so "abc" clashes with a listed "ABC".
        const int match = cboTemplate_id->findText(q(name), Qt::MatchFixedString);
        if (match < 0) break;
        // An existing template is shown (after its question about pending
        // edits) and another name is asked for.
        setIndexQuietly(cboTemplate_id, match);
        cboTemplate_id_Click();
        ui_.notify("既に登録されています。", "新規", Icon::Information);
    }
    // The edits of the template shown are settled before the pages empty.
    if (!settleEdits()) return;
    // The new ID is edit text, not a list entry, until templateSaved adds it.
    setIndexQuietly(cboTemplate_id, -1);
    cboTemplate_id->setEditText(q(name));
    S_ClearField();
    bytChangeData_ = 1;
    // Remembered so the leave check accepts it without asking again.
    mstrTemplate_id = name;
    optOutput[1]->setFocus();
}

void frmPatern::templateSaved(bool isNew, const std::string& templateId) {
    // After a save of an existing template only the remembered ID is refreshed.
    if (!isNew) {
        mstrTemplate_id = s(cboTemplate_id->currentText());
        return;
    }
    {
        // The new ID is added with signals blocked, then chosen by text.
        const QSignalBlocker block(cboTemplate_id);
        cboTemplate_id->addItem(q(templateId));
    }
    core::ui::S_ComboSelectText(cboTemplate_id, q(templateId));
}

void frmPatern::templateDeleted() {
    // The entry matching the shown text is removed; if none matches, the list stays as it is.
    const int index = cboTemplate_id->findText(cboTemplate_id->currentText(), Qt::MatchExactly);
    {
        const QSignalBlocker block(cboTemplate_id);
        if (index >= 0) cboTemplate_id->removeItem(index);
        cboTemplate_id->setCurrentIndex(-1);
        cboTemplate_id->setEditText(QString());
    }
    mstrTemplate_id.clear();
    // The page and the other pages go back to the defaults of a new template.
    S_ClearField();
}

// --- source kind ----------------------------------------------------------------

int frmPatern::outputKind() const {
    // The first checked button gives the kind; with none checked, kNoSource.
    for (int i = 1; i <= 3; ++i)
        if (optOutput[i]->isChecked()) return i;
    return kNoSource;
}

QLineEdit* frmPatern::pathBox(int kind) const {
    // Any value other than kCsv or kSheet, kNoSource included, gives the database path box.
    switch (kind) {
        case kCsv:
            return txtSend_data_csv;
        case kSheet:
            return txtSend_data_excel;
        default:
            return txtSend_data_mdb;
    }
}

void frmPatern::selectKind(int kind) {
    for (int i = 1; i <= 3; ++i) {
        // Buttons change with signals blocked, so optOutput_Click runs once here, even when the
        // kind was already checked.
        const QSignalBlocker block(optOutput[i]);
        optOutput[i]->setChecked(i == kind);
    }
    optOutput_Click(kind);
}

void frmPatern::showFrame(int kind) {
    QWidget* frames[] = {nullptr, fraMdb, fraCsv, fraExcel};
    for (int i = 1; i <= 3; ++i) {
        // Hidden frames are also disabled, so focus cannot reach them; raise puts the shown one on
        // top of the shared grid cell.
        frames[i]->setVisible(i == kind);
        frames[i]->setEnabled(i == kind);
        if (i == kind) frames[i]->raise();
    }
}

void frmPatern::setSentMarkEnabled(bool on) {
    cboSent_fld->setEnabled(on);
    cboSent_type->setEnabled(on);
    txtSent_value->setEnabled(on);
    // Enabling leaves the contents alone; disabling empties the column list, type and value.
    if (on) return;
    setList(cboSent_fld, {});
    setIndexQuietly(cboSent_type, -1);
    txtSent_value->clear();
}

void frmPatern::optOutput_Click(int index) {
    // Values outside kTable to kSheet, such as kNoSource, change nothing.
    if (index < kTable || index > kSheet) return;
    // Type choices are saved before the lists are rebuilt; an index past the new list, e.g. 3 in a
    // list of 3, becomes -1.
    std::array<int, 3> types{};
    for (int i = 0; i < 3; ++i) types[i] = cboExtr_type[i]->currentIndex();
    showFrame(index);
    // Leaving the table kind clears its path and table and lets a later table take a sent mark
    // until its source says otherwise.
    if (index != kTable) {
        txtSend_data_mdb->clear();
        setIndexQuietly(cboSend_table, -1);
        sentMarkAllowed_ = true;
    }
    // Clearing another kind's box fires pathChanged for that kind, which empties the item lists
    // and flags that box as edited unless bytNo_check_ is set.
    if (index != kCsv) {
        txtSend_data_csv->clear();
        chkCsv_tout->setChecked(false);
    }
    if (index != kSheet) {
        txtSend_data_excel->clear();
        setIndexQuietly(cboSheet_name, -1);
        chkExcel_tout->setChecked(false);
        chkExcel_auto->setChecked(false);
        txtStart_row->clear();
        txtEnd_row->clear();
    }
    const std::vector<std::string> list = typeList(index);
    for (int i = 0; i < 3; ++i) {
        setList(cboExtr_type[i], list);
        const int restored = types[i] < static_cast<int>(list.size()) ? types[i] : -1;
        setIndexQuietly(cboExtr_type[i], restored);
        // cboExtr_type_Click clears that condition's value, so a switch of kind drops the values
        // of conditions that keep a type.
        if (restored >= 0) cboExtr_type_Click(i);
    }
    // A CSV source is never marked sent; a table only when it has a key.
    setSentMarkEnabled(index == kSheet || (index == kTable && sentMarkAllowed_));
    // Counts as an edit unless bytNo_check_ is set.
    markChanged();
}

// --- path boxes -------------------------------------------------------------------

void frmPatern::emptyItemLists(bool resetSentMark) {
    setList(cboTo_item, {});
    for (int i = 0; i < 3; ++i) {
        setList(cboExtr_item[i], {});
        setIndexQuietly(cboExtr_ope[i], -1);
        setIndexQuietly(cboExtr_type[i], -1);
        txtExtr_data[i]->clear();
    }
    // The CSV case passes false; there setSentMarkEnabled has already disabled and emptied the
    // sent mark.
    if (!resetSentMark) return;
    setList(cboSent_fld, {});
    setIndexQuietly(cboSent_type, -1);
    txtSent_value->clear();
}

void frmPatern::pathChanged(int kind) {
    if (bytNo_check_ == 0) {
        bytChangeData_ = 1;
        (kind == kTable ? mbytMdbEdit : kind == kCsv ? mbytCsvEdit : mbytExcelEdit) = 1;
    }
    switch (kind) {
        case kTable:
            // A new database path empties the table list and allows a sent mark again; the item
            // lists are emptied only if they were filled.
            setList(cboSend_table, {});
            sentMarkAllowed_ = true;
            if (cboTo_item->count() > 0) emptyItemLists(true);
            break;
        case kCsv:
            // A CSV path change always empties the item lists but leaves the sent mark alone.
            emptyItemLists(false);
            break;
        default:
            // Any other kind is the sheet: its list empties, and the item lists if filled.
            setList(cboSheet_name, {});
            if (cboTo_item->count() > 0) emptyItemLists(true);
            break;
    }
}

namespace {
// The path as leaving its box keeps it: without outer blanks, "/" between
// folders. False when the box now holds nothing.
bool tidyPath(QLineEdit* box) {
    const QString tidy = q(toSlashes(trimBlanks(s(box->text()))));
    if (tidy != box->text()) box->setText(tidy);
    return !tidy.isEmpty();
}
}  // namespace

bool frmPatern::readTableList(const std::string& path) {
    std::vector<std::string> tables;
    // On failure the table list is left as it was.
    if (!core::S_SetTableList(path, tables, kCaption, false, ui_)) return false;
    setList(cboSend_table, tables);
    return true;
}

bool frmPatern::readSheetList(const std::string& path) {
    std::vector<std::string> sheets;
    {
        WaitCursor pointer;
        // The wait cursor covers only the sheet read.
        sheets = core::S_SetSheetList(path);
    }
    // An empty list, no sheets or an unreadable file, is reported and fails.
    if (sheets.empty()) {
        ui_.notify(path + " にはシートが含まれていません。", kCaption, Icon::Information);
        return false;
    }
    setList(cboSheet_name, sheets);
    return true;
}

bool frmPatern::txtSend_data_mdb_Validate() {
    const bool given = tidyPath(txtSend_data_mdb);
    // Reads only after an edit; a failed read declines leaving and keeps the flag, so the next
    // leave tries again.
    if (mbytMdbEdit) {
        // An emptied box has nothing to read.
        if (given && !readTableList(s(txtSend_data_mdb->text()))) return false;
        mbytMdbEdit = 0;
    }
    // A filled list with nothing chosen takes its first table and loads its columns, e.g. tables a
    // and b give a.
    if (cboSend_table->count() > 0 && cboSend_table->currentIndex() < 0) {
        setIndexQuietly(cboSend_table, 0);
        cboSend_table_Click();
    }
    return true;
}

bool frmPatern::txtSend_data_excel_Validate() {
    const bool given = tidyPath(txtSend_data_excel);
    if (mbytExcelEdit) {
        const std::string path = s(txtSend_data_excel->text());
        if (given) {
            // A missing file is reported and declines leaving before any read.
            if (!F_FileExists(path)) {
                ui_.notify(path + " が見つかりません。", kCaption, Icon::Information);
                return false;
            }
            if (!readSheetList(path)) return false;
        }
        mbytExcelEdit = 0;
    }
    // As for tables, the first sheet is chosen when the list has no choice.
    if (cboSheet_name->count() > 0 && cboSheet_name->currentIndex() < 0) {
        setIndexQuietly(cboSheet_name, 0);
        cboSheet_name_Click();
    }
    return true;
}

bool frmPatern::txtSend_data_csv_Validate() {
    // An unedited box may always be left; an emptied one clears its flag and may be left.
    if (!mbytCsvEdit) return true;
    if (!tidyPath(txtSend_data_csv)) {
        mbytCsvEdit = 0;
        return true;
    }
    // Leaving needs the columns read and a non-empty recipient list.
    return S_SetCsvFieldList(s(txtSend_data_csv->text())) && cboTo_item->count() > 0;
}

void frmPatern::cmdGetFilePath_Click() {
    const int kind = outputKind();
    if (kind == kNoSource) return;
    QLineEdit* box = pathBox(kind);
    try {
        // The dialog opens in the folder of the current path with its file name, else in the
        // process's current folder.
        core::FileDialogRequest r;
        r.hideReadOnly = true;
        r.overwritePrompt = true;
        r.filterIndex = 1;
        const std::string current = s(box->text());
        if (!current.empty()) {
            r.fileName = F_GetFileName(current);
            r.initDir = F_GetFolderName(current);
        } else {
            r.initDir = s(QDir::currentPath());
        }
        switch (kind) {
            case kCsv:
                // Each filter is caption and pattern pairs separated by "|".
                r.filter = "CSVﾌｧｲﾙ (*.csv) |*.csv|ﾃｷｽﾄﾌｧｲﾙ (*.txt) |*.txt|全て (*.*) |*.*";
                r.title = s(lblCsv_path->text());
                break;
            case kSheet:
                r.filter = "Excelﾌｧｲﾙ (*.xlsx *.xls) |*.xlsx *.xls";
                r.title = s(lblExcel_path->text());
                break;
            default:
                r.filter =
                    "ﾃﾞｰﾀﾍﾞｰｽ (*.db *.sqlite *.sqlite3) |*.db *.sqlite *.sqlite3|全て (*.*) |*.*";
                r.title = s(lblDb_path->text());
                break;
        }
        // The chosen path is used as it is.
        const std::string path = fileDialog_.showOpen(r);
        repaint();
        // An empty result means the dialog was cancelled; nothing changes.
        if (path.empty()) return;
        // Lists are emptied before the new path goes in; setText then fires pathChanged, whose
        // edit flag is cleared below for tables and sheets since their lists are read here.
        setList(cboSend_table, {});
        emptyItemLists(true);
        switch (kind) {
            case kCsv:
                box->setText(q(path));
                // On success S_SetCsvFieldList clears the CSV edit flag itself.
                S_SetCsvFieldList(path);
                if (cboTo_item->count() > 0)
                    chkCsv_tout->setFocus();
                else
                    box->setFocus();
                break;
            case kSheet:
                box->setText(q(path));
                mbytExcelEdit = 0;
                // A failed sheet read returns before counting the choice as an edit.
                if (!readSheetList(path)) return;
                setIndexQuietly(cboSheet_name, 0);
                cboSheet_name_Click();
                cboSheet_name->setFocus();
                break;
            default:
                box->setText(q(path));
                mbytMdbEdit = 0;
                // The first table is chosen only when the read worked and found tables.
                if (readTableList(path) && cboSend_table->count() > 0) {
                    setIndexQuietly(cboSend_table, 0);
                    cboSend_table_Click();
                }
                cboSend_table->setFocus();
                break;
        }
        bytChangeData_ = 1;
    } catch (const std::exception&) {
        // Errors from the dialog or the reads put focus back in the path box without a message.
        box->setFocus();
    }
}

// --- item lists -------------------------------------------------------------------

void frmPatern::fillItemLists(const std::vector<std::string>& items, bool sentField) {
    // The same column list goes to the recipient, the three conditions, the sent mark when asked,
    // and the merge menu.
    setList(cboTo_item, items);
    for (QComboBox* c : cboExtr_item) setList(c, items);
    if (sentField) setList(cboSent_fld, items);
    S_SetSasikomiMenu(items);
}

void frmPatern::S_SetSasikomiMenu(const std::vector<std::string>& items) {
    QMenu* menu = main_.mnuSasikomiSub;
    if (!menu) return;
    menu->clear();
    // No columns gives one disabled placeholder entry.
    if (items.empty()) {
        menu->addAction(QString::fromUtf8(kMergeMenuPlaceholder))->setEnabled(false);
        return;
    }
    for (const std::string& item : items) {
        const QString caption = q(item);
        // Each action passes its own caption copy to the text page, if there is one.
        connect(menu->addAction(caption), &QAction::triggered, this, [this, caption] {
            if (text_) text_->mnuSasikomiSub_Click(caption);
        });
    }
}

bool frmPatern::S_SetCsvFieldList(const std::string& path) {
    // Lists are emptied first, so a failed read leaves them empty.
    setList(cboTo_item, {});
    for (QComboBox* c : cboExtr_item) setList(c, {});
    std::vector<std::string> items;
    std::string problem;
    try {
        items = csvItems(path);
    } catch (const std::exception& e) {
        const sending::ErrorInfo info = sending::errorInfo(e);
        // Only a missing or unreadable source keeps its own description; other errors get the
        // general message.
        if (info.number == sending::kErrSourceMissing ||
            info.number == sending::kErrSourceUnreadable)
            problem = info.description;
    }
    if (items.empty()) {
        if (problem.empty()) problem = "項目名を取得できないか、またはファイル名が不正です。";
        ui_.notify(problem + "\r\n再度参照する場合は、入力欄を空白にして下さい。", kCaption,
                   Icon::Information);
        // Focus returns to the CSV box so the path can be changed.
        txtSend_data_csv->setFocus();
        return false;
    }
    setList(cboTo_item, items);
    for (QComboBox* c : cboExtr_item) setList(c, items);
    S_SetSasikomiMenu(items);
    // Success clears the edit flag, so leaving the box does not read again.
    mbytCsvEdit = 0;
    return true;
}

void frmPatern::cboSend_table_Click() {
    if (cboSend_table->currentIndex() < 0) return;
    const std::string table = s(cboSend_table->currentText());
    // Table names over 50 bytes are refused and nothing loads.
    if (F_LenB(table) > 50) {
        ui_.notify("テーブル名は50バイトまでのものを選択してください。", kCaption,
                   Icon::Information);
        cboSend_table->setFocus();
        return;
    }
    try {
        // The source gives the table kind, its columns and whether it can take a sent mark.
        const TableSource source = readTableSource(s(txtSend_data_mdb->text()), table);
        mintTableKind = source.tableKind;
        fillItemLists(source.fields, true);
        // New columns make the old conditions and sent type meaningless, so they are cleared.
        for (int i = 0; i < 3; ++i) {
            setIndexQuietly(cboExtr_ope[i], -1);
            setIndexQuietly(cboExtr_type[i], -1);
            txtExtr_data[i]->clear();
        }
        setIndexQuietly(cboSent_type, -1);
        txtSent_value->clear();
        sentMarkAllowed_ = source.sentMarkAllowed;
        setSentMarkEnabled(sentMarkAllowed_);
        markChanged();
    } catch (const std::exception& e) {
        ui_.notify(e.what(), kCaption, Icon::Critical);
    }
}

void frmPatern::cboSheet_name_Click() {
    if (cboSheet_name->currentIndex() < 0) return;
    const std::string sheet = s(cboSheet_name->currentText());
    // Sheet names over 50 bytes are refused, as for tables.
    if (F_LenB(sheet) > 50) {
        ui_.notify(s(lblSheet_name->text()) + "は50バイトまでのものを選択して下さい。", kCaption,
                   Icon::Information);
        cboSheet_name->setFocus();
        return;
    }
    // Sheets use kind 2, never the view kind 1 that refuses a sent mark.
    mintTableKind = 2;
    try {
        std::optional<SheetSource> source =
            readSheetSource(s(txtSend_data_excel->text()), sheet, ui_);
        // With no source the condition and sent lists empty; the reader has already reported why.
        if (!source) {
            for (QComboBox* c : cboExtr_item) setList(c, {});
            setList(cboSent_fld, {});
            return;
        }
        // The titles are kept so chkExcel_tout_Click can rebuild the lists without reading again.
        mstrSheetTitle = source->titles;
        sheetRead_ = true;
        {
            // The row range of a sheet just read is its used part.
            FlagHold hold(mbytSheetLoad);
            // Checked under mbytSheetLoad so chkExcel_auto_Click does not read the sheet a second
            // time.
            chkExcel_auto->setChecked(true);
        }
        if (source->empty()) {
            txtStart_row->clear();
            txtEnd_row->clear();
            for (QComboBox* c : cboExtr_item) setList(c, {});
            setList(cboSent_fld, {});
            ui_.notify("データがありません。", kCaption, Icon::Information);
            return;
        }
        txtStart_row->setText(QStringLiteral("1"));
        // The range is 1 to the last used row, e.g. a last row of 120 shows 1 ~ 120.
        txtEnd_row->setText(QString::number(source->lastRow));
        // Column names come from sheetItems, from the first row or not per the header box.
        fillItemLists(sheetItems(mstrSheetTitle, chkExcel_tout->isChecked()), true);
        for (int i = 0; i < 3; ++i) {
            setIndexQuietly(cboExtr_ope[i], -1);
            setIndexQuietly(cboExtr_type[i], -1);
            txtExtr_data[i]->clear();
        }
        setIndexQuietly(cboSent_type, -1);
        txtSent_value->clear();
        markChanged();
    } catch (const std::exception& e) {
        ui_.notify(e.what(), kCaption, Icon::Critical);
    }
}

void frmPatern::chkExcel_tout_Click() {
    // A toggle during a load is not an edit and rebuilds nothing.
    if (bytNo_check_) return;
    bytChangeData_ = 1;
    if (!optOutput[kSheet]->isChecked()) return;
    // Without a sheet read there is no column list to rebuild.
    if (!sheetRead_ || mstrSheetTitle.empty()) return;
    // All five boxes keep their chosen position and text across the rebuild.
    QComboBox* items[] = {cboTo_item, cboExtr_item[0], cboExtr_item[1], cboExtr_item[2],
                          cboSent_fld};
    int positions[5];
    QString texts[5];
    for (int i = 0; i < 5; ++i) {
        positions[i] = chosenIndex(items[i]);
        texts[i] = items[i]->currentText();
    }
    fillItemLists(sheetItems(mstrSheetTitle, chkExcel_tout->isChecked()), true);
    for (int i = 0; i < 5; ++i) {
        const QSignalBlocker block(items[i]);
        // Restored with signals blocked, so no click handler clears conditions.
        items[i]->setCurrentIndex(positions[i]);
        // A chosen entry shows its new name; a typed column stays as typed.
        if (positions[i] < 0) items[i]->setEditText(texts[i]);
    }
}

void frmPatern::chkExcel_auto_Click() {
    const bool on = chkExcel_auto->isChecked();
    // Turning auto off enables the row boxes for a typed range.
    txtStart_row->setEnabled(!on);
    txtEnd_row->setEnabled(!on);
    // Turning auto on during a sheet load (mbytSheetLoad) reads nothing, since the load sets the
    // range itself.
    if (!on || mbytSheetLoad) return;
    const std::string path = s(txtSend_data_excel->text());
    // With no path or no sheet chosen there is nothing to measure.
    if (path.empty() || cboSheet_name->currentIndex() < 0) return;
    try {
        std::optional<SheetSource> source =
            readSheetSource(path, s(cboSheet_name->currentText()), ui_);
        if (!source) return;
        if (source->empty()) {
            txtStart_row->clear();
            txtEnd_row->clear();
            ui_.notify("データがありません。", kCaption, Icon::Information);
            return;
        }
        txtStart_row->setText(QStringLiteral("1"));
        txtEnd_row->setText(QString::number(source->lastRow));
    } catch (const std::exception& e) {
        // Read errors here are shown as information only.
        ui_.notify(e.what(), kCaption, Icon::Information);
    }
}

// --- recipient, conditions, sent mark ---------------------------------------------

bool frmPatern::validateItem(QComboBox* combo, std::string_view message) {
    const QString text = combo->currentText();
    if (text.isEmpty()) {
        // An emptied sent-mark column also clears its type.
        if (combo == cboSent_fld) setIndexQuietly(cboSent_type, -1);
        return true;
    }
    // A listed entry is accepted as it is.
    if (chosenIndex(combo) >= 0) return true;
    // checkItemBox judges typed text against the kind and the list: refused, matched to an entry,
    // or kept as a typed column in its returned form.
    const ItemCheck r = checkItemBox(outputKind(), s(text), listOf(combo));
    if (!r.ok) {
        ui_.notify(std::string(message), kCaption, Icon::Information);
        return false;
    }
    if (r.select >= 0) {
        setIndexQuietly(combo, r.select);
        // Emitting activated runs the box's click handler as if the entry had been chosen.
        Q_EMIT combo->activated(r.select);
    } else {
        // A typed column is no entry of the list.
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(-1);
        combo->setEditText(q(r.text));
    }
    return true;
}

bool frmPatern::validateValue(QLineEdit* box, const QString& typeLabel) {
    const QString trimmed = q(trimBlanks(s(box->text())));
    // The trimmed value is written back only when it differs.
    if (trimmed != box->text()) box->setText(trimmed);
    if (trimmed.isEmpty()) return true;
    // A message from F_CheckDataType means the value does not fit the type; leaving is declined.
    if (std::optional<std::string> message = F_CheckDataType(s(typeLabel), s(trimmed))) {
        ui_.notify(*message, kCaption, Icon::Information);
        return false;
    }
    return true;
}

bool frmPatern::txtExtr_data_Validate(int index) {
    return validateValue(txtExtr_data[index], cboExtr_type[index]->currentText());
}

bool frmPatern::txtSent_value_Validate() {
    return validateValue(txtSent_value, cboSent_type->currentText());
}

void frmPatern::cboExtr_item_Click(int index) {
    // A condition with no operator gets the first one.
    if (cboExtr_ope[index]->currentIndex() < 0) setIndexQuietly(cboExtr_ope[index], 0);
    int type = 0;
    // Only a table source gives a type per field; other kinds use type 0.
    if (outputKind() == kTable)
        type = conditionTypeOfField(s(txtSend_data_mdb->text()), s(cboSend_table->currentText()),
                                    s(cboExtr_item[index]->currentText()));
    // The type changes only if it differs and fits the list; the change clears the condition's
    // value.
    if (cboExtr_type[index]->currentIndex() != type && type < cboExtr_type[index]->count()) {
        setIndexQuietly(cboExtr_type[index], type);
        cboExtr_type_Click(index);
    }
    markChanged();
}

void frmPatern::cboExtr_type_Click(int index) {
    if (bytNo_check_) return;
    bytChangeData_ = 1;
    txtExtr_data[index]->clear();
}

namespace {
bool viewRefusesSentMark(int tableKind, Interaction& ui) {
    // Only table kind 1 refuses a sent mark; the caller then disables and empties it.
    if (tableKind != 1) return false;
    ui.notify("クエリーには更新できません。", kCaption, Icon::Exclamation);
    return true;
}
}  // namespace

void frmPatern::cboSent_fld_Click() {
    if (viewRefusesSentMark(mintTableKind, ui_)) {
        setSentMarkEnabled(false);
        return;
    }
    // A sent column with no type gets the first one.
    if (cboSent_type->currentIndex() < 0) {
        setIndexQuietly(cboSent_type, 0);
        cboSent_type_Click();
    }
    markChanged();
}

void frmPatern::cboSent_type_Click() {
    if (viewRefusesSentMark(mintTableKind, ui_)) {
        setSentMarkEnabled(false);
        return;
    }
    // Under bytNo_check_ the stored value is kept and nothing is counted.
    if (bytNo_check_) return;
    bytChangeData_ = 1;
    txtSent_value->clear();
}

// --- checks -------------------------------------------------------------------------

void frmPatern::focusField(PatternField field, int index) {
    QWidget* w = nullptr;
    switch (field) {
        case PatternField::TemplateId:
            w = cboTemplate_id;
            break;
        case PatternField::DbPath:
            w = txtSend_data_mdb;
            break;
        case PatternField::Table:
            w = cboSend_table;
            break;
        case PatternField::CsvPath:
            w = txtSend_data_csv;
            break;
        case PatternField::ExcelPath:
            w = txtSend_data_excel;
            break;
        case PatternField::Sheet:
            w = cboSheet_name;
            break;
        case PatternField::ToItem:
            w = cboTo_item;
            break;
        case PatternField::ExtrData:
            // index is used only for a condition value.
            w = txtExtr_data[index];
            break;
        case PatternField::SentValue:
            w = txtSent_value;
            break;
        case PatternField::None:
            break;
    }
    // PatternField::None focuses nothing.
    if (w) w->setFocus();
}

bool frmPatern::S_HissuCheck() {
    // bytNo_enter stays 1 after a failed check and is reset only on success.
    bytNo_enter = 1;
    const PatternCheck r = patternCheck(currentValues());
    if (r.ok()) {
        bytNo_enter = 0;
        return true;
    }
    ui_.notify(r.message, kCaption, Icon::Information);
    // The pattern page is brought forward so the field can take focus.
    main_.S_FormShow(FormId::Patern);
    focusField(r.field, r.index);
    return false;
}

// --- values ---------------------------------------------------------------------------

PatternValues frmPatern::currentValues() const {
    PatternValues v;
    v.templateId = s(cboTemplate_id->currentText());
    v.enabled = chkEnabled->isChecked();
    v.kind = outputKind();
    // Only the chosen kind's path is taken; with no kind the path stays empty.
    if (v.kind != kNoSource) v.dataPath = s(pathBox(v.kind)->text());
    if (v.kind == kTable) v.table = s(cboSend_table->currentText());
    // For a sheet, table holds the sheet name.
    if (v.kind == kSheet) v.table = s(cboSheet_name->currentText());
    // The header flag comes from the CSV box for CSV, otherwise from the Excel box.
    v.tout = v.kind == kCsv ? chkCsv_tout->isChecked() : chkExcel_tout->isChecked();
    v.excelAuto = chkExcel_auto->isChecked();
    v.startRow = s(txtStart_row->text());
    v.endRow = s(txtEnd_row->text());
    v.items = listOf(cboTo_item);
    // An ItemChoice pairs the chosen index, -1 for typed text, with the text.
    auto item = [](const QComboBox* c) { return ItemChoice{chosenIndex(c), s(c->currentText())}; };
    v.to = item(cboTo_item);
    v.toDistinct = chkTo_distinct->isChecked();
    for (int i = 0; i < 3; ++i) {
        v.extrItem[i] = item(cboExtr_item[i]);
        // No operator gives an empty string.
        v.extrOpe[i] = cboExtr_ope[i]->currentIndex() >= 0 ? s(cboExtr_ope[i]->currentText()) : "";
        v.extrData[i] = s(txtExtr_data[i]->text());
        v.extrType[i] = cboExtr_type[i]->currentIndex();
    }
    v.sentFld = item(cboSent_fld);
    // The sent type is its itemData, or -1 when none is chosen.
    v.sentType = cboSent_type->currentIndex() >= 0 ? cboSent_type->currentData().toInt() : -1;
    v.sentValue = s(txtSent_value->text());
    return v;
}

TemplateValues frmPatern::allValues() const {
    TemplateValues v;
    v.pattern = currentValues();
    if (text_) v.text = text_->currentValues();
    if (option_) v.option = option_->currentValues();
    return v;
}

// --- defaults and load --------------------------------------------------------------

void frmPatern::S_ClearField() {
    // All resets run under bytNo_check_ and count as no edit.
    FlagHold hold(bytNo_check_);
    const TemplateValues v = newTemplateValues();
    chkEnabled->setChecked(v.pattern.enabled);
    sentMarkAllowed_ = true;
    // The kind is chosen before the boxes are cleared, so no frame of another kind keeps values.
    selectKind(kTable);
    txtSend_data_mdb->clear();
    txtSend_data_csv->clear();
    txtSend_data_excel->clear();
    setIndexQuietly(cboSend_table, -1);
    setIndexQuietly(cboSheet_name, -1);
    chkCsv_tout->setChecked(false);
    chkExcel_tout->setChecked(false);
    chkExcel_auto->setChecked(false);
    txtStart_row->clear();
    txtEnd_row->clear();
    emptyItemLists(true);
    if (text_) text_->showValues(v.text);
    if (option_) option_->showValues(v.option);
    // Back to kind 2 with the sent mark enabled, as for a new template.
    mintTableKind = 2;
    setSentMarkEnabled(true);
}

void frmPatern::loadItems(int kind, const core::SendTmplRow& row) {
    QComboBox* boxes[] = {cboTo_item, cboExtr_item[0], cboExtr_item[1], cboExtr_item[2],
                          cboSent_fld};
    // Stored columns are paired by position with the five boxes.
    const std::string* stored[] = {&row.TO_ITEM, &row.EXTR_ITEM, &row.EXTR_ITEM2, &row.EXTR_ITEM3,
                                   &row.SENT_FLD};
    for (int i = 0; i < 5; ++i) {
        QComboBox* box = boxes[i];
        // A CSV source is never marked sent.
        if (box == cboSent_fld && kind == kCsv) continue;
        if (stored[i]->empty()) continue;
        // A source that cannot take a sent mark (no key, a view) keeps the
        // stored one in its disabled box, untouched, so a save keeps it too.
        if (box == cboSent_fld && !box->isEnabled()) {
            const QSignalBlocker block(box);
            box->setEditText(q(*stored[i]));
            continue;
        }
        // For a table the stored name is matched against the list; an unmatched name stays as
        // typed text.
        if (kind == kTable) {
            {
                const QSignalBlocker block(box);
                box->setCurrentIndex(-1);
            }
            box->setEditText(q(*stored[i]));
            core::ui::F_ComboMatch(box);
            if (box->currentIndex() < 0) box->setEditText(q(*stored[i]));
        } else {
            // A column beyond the list (or no column number) selects nothing.
            const int index = itemIndexFromColumn(*stored[i], box->count());
            setIndexQuietly(box, index);
            // activated runs the box's click handler; the stored conditions set later overwrite
            // its defaults.
            if (index >= 0) Q_EMIT box->activated(index);
        }
    }
}

void frmPatern::S_LoadTemplate(core::SendTmplRow row) {
    WaitCursor pointer(main_.bytMailCheck == 0);
    // The guard resets bytNo_check_ to 0 on every exit, exceptions included.
    struct Release {
        std::uint8_t& flag;
        ~Release() { flag = 0; }
    } release{bytNo_check_};
    bytNo_check_ = 1;
    S_ClearField();
    chkEnabled->setChecked(row.ENABLED != 0);
    const int kind = loadedKind(row);
    selectKind(kind);
    // loadedSendData gives the source path from the row and the database.
    const std::string path = loadedSendData(db_, row);
    pathBox(kind)->setText(q(path));
    switch (kind) {
        case kTable:
            if (path.empty()) break;
            if (!readTableList(path)) break;
            core::ui::S_ComboSelectText(cboSend_table, q(row.SEND_TABLE));
            if (cboSend_table->currentIndex() < 0)
                ui_.notify("テーブル(" + row.SEND_TABLE + ")が見つかりませんでした。", kCaption,
                           Icon::Critical);
            // Items load only when the source gave columns.
            if (cboTo_item->count() > 0) loadItems(kind, row);
            break;
        case kCsv:
            // A missing CSV file loads no columns and shows no message.
            if (path.empty() || !F_FileExists(path)) break;
            chkCsv_tout->setChecked(row.CSV_TOUT != 0);
            S_SetCsvFieldList(path);
            if (cboTo_item->count() > 0) loadItems(kind, row);
            break;
        case kSheet:
            if (path.empty()) break;
            if (!F_FileExists(path)) {
                ui_.notify(path + " が見つかりません。", kCaption, Icon::Information);
                break;
            }
            // The header flag is set before columns are read, so the names follow it.
            chkExcel_tout->setChecked(row.CSV_TOUT != 0);
            setList(cboSheet_name, core::S_SetSheetList(path));
            {
                // Under mbytSheetLoad, checking auto reads nothing, and the stored range is shown.
                FlagHold hold(mbytSheetLoad);
                core::ui::S_ComboSelectText(cboSheet_name, q(row.SEND_TABLE));
                if (cboSheet_name->currentIndex() < 0)
                    ui_.notify("シート(" + row.SEND_TABLE + ")が見つかりませんでした。", kCaption,
                               Icon::Critical);
                chkExcel_auto->setChecked(row.EXCEL_AUTO != 0);
                txtStart_row->setText(QString::number(row.START_ROW));
                txtEnd_row->setText(QString::number(row.END_ROW));
            }
            if (cboTo_item->count() > 0) loadItems(kind, row);
            break;
        default:
            break;
    }
    chkTo_distinct->setChecked(row.TO_DISTINCT != 0);
    const std::string* opes[] = {&row.EXTR_OPE, &row.EXTR_OPE2, &row.EXTR_OPE3};
    const std::string* data[] = {&row.EXTR_DATA, &row.EXTR_DATA2, &row.EXTR_DATA3};
    const std::int64_t types[] = {row.EXTR_TYPE, row.EXTR_TYPE2, row.EXTR_TYPE3};
    for (int i = 0; i < 3; ++i) {
        // Conditions are set after loadItems so the stored operator, value and type replace
        // defaults set by the click handlers.
        core::ui::S_ComboSelectText(cboExtr_ope[i], q(core::F_OperatorText(0, *opes[i])));
        txtExtr_data[i]->setText(q(*data[i]));
        setIndexQuietly(cboExtr_type[i], typeIndexFromColumn(types[i], kind));
    }
    // Disabled controls take the stored sent mark quietly, so the save
    // writes back what was stored.
    const int sentType = sentTypeFromColumn(row.SENT_TYPE);
    // An enabled box selects by item data through the helper; a disabled one is set quietly by
    // findData.
    if (cboSent_type->isEnabled())
        core::ui::S_ComboSelectItemData(cboSent_type, static_cast<std::int16_t>(sentType));
    else
        setIndexQuietly(cboSent_type, cboSent_type->findData(sentType));
    txtSent_value->setText(q(row.SENT_VALUE));
    if (text_) text_->showValues({row.SUBJECT, row.BODY, row.ATTACH_FILE, row.HTML_MAIL != 0});
    if (option_)
        option_->showValues(
            {row.ACCOUNT_ID, row.CC_ADDRESS, row.BCC_ADDRESS, row.REPLY_ADDRESS, row.NOTSENT != 0});
    // The remembered ID follows the load.
    mstrTemplate_id = s(cboTemplate_id->currentText());
    // Edit flags are cleared so leaving a path box after a load does not read its list again.
    mbytMdbEdit = mbytCsvEdit = mbytExcelEdit = 0;
}

}  // namespace orvx::template_editor::ui
