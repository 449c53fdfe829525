/*
 * Runs the condition page of the sorting format editor: it builds the controls for the format
 * name, the output target (database table, CSV file or workbook), the separator, the template text
 * and three mail conditions, and moves a ConditionValues record into and out of them through
 * showValues and currentValues. The rules on those values are left to the format_editor functions
 * it calls (S_SplitMode, S_OutputKind, S_ConditionChanged, S_HissuCheck, S_FieldDisplay,
 * S_LoadFormat). The item page is fetched from the main window on each use; loading, clearing and
 * the automatic setup fill or empty its grid as well, and saving goes through it. bytNo_check_ is
 * held while code sets controls so that change handlers mark no edit, bytChangeData_ marks unsaved
 * edits, and shownFormat_ and strPrevFmt_name track the format the pages stand for. The
 * constructor builds, wires, loads the item page hidden and only then loads the previously used
 * format.
 */
#include "format_editor/ui/frm_siwake.h"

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
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "base/paths.h"
#include "base/text.h"
#include "core/db_helpers.h"
#include "core/settings.h"
#include "core/spreadsheet.h"
#include "core/ui/control_helpers.h"
#include "core/ui/frm_orvex.h"
#include "core/ui/qt_file_dialog.h"
#include "format_editor/format_store.h"
#include "format_editor/ui/editor_text.h"
#include "format_editor/ui/frm_auto_setting.h"
#include "format_editor/ui/frm_field.h"

namespace orvx::format_editor::ui {

using core::ui::FormId;
using core::ui::S_ComboSelectText;
using core::ui::WaitCursor;

namespace {

// Caption of the page's window and of most of its notices and questions.
const std::string kCaption(kSiwakeCaption);

// The byte limit is only stored as a property here; the constructor calls S_SetByteLimits after
// build, once every box exists. A limit of 0 or less stores none.
QLineEdit* lineEdit(QWidget* parent, const char* name, int limit) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    if (limit > 0) e->setProperty(core::ui::kByteLimitProperty, limit);
    core::ui::selectAllOnFocus(e);
    return e;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption) {
    auto* c = new QCheckBox(QString::fromUtf8(caption), parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

// A list the operator may also type a name into: a typed name stays as typed
// (no completion to another listed name, no new list entry).
QComboBox* typedList(QWidget* parent, const char* name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setCompleter(nullptr);
    return c;
}

// The combo box's item equal to the text, letter case ignored; -1 for none.
int findNoCase(const QComboBox* combo, const QString& text) {
    // Linear scan, first match wins: "sales" finds an item "Sales". The text is compared whole, so
    // "sal" finds nothing.
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).compare(text, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// F_ComboMatch that leaves a typed text in the box when no item matches.
bool comboMatchKeep(QComboBox* combo) {
    const QString text = combo->currentText();
    if (core::ui::F_ComboMatch(combo)) return true;
    // Puts back the text read before the match attempt, so whatever F_ComboMatch left in the box
    // is replaced by what the operator typed.
    combo->setEditText(text);
    return false;
}

// Strips only the ASCII space character: "  a b " becomes "a b", tabs and other blank characters
// stay, and an all-space text becomes empty.
QString trimmedSpaces(const QString& t) {
    int first = 0, last = t.size();
    while (first < last && t[first] == QLatin1Char(' ')) ++first;
    while (last > first && t[last - 1] == QLatin1Char(' ')) --last;
    return t.mid(first, last - first);
}

// Trims the box's text of leading and trailing spaces; always lets the focus go.
bool trimBox(QLineEdit* box) {
    // The box is written only when trimming removed something.
    const QString t = trimmedSpaces(box->text());
    if (t != box->text()) box->setText(t);
    return true;
}

}  // namespace

frmSiwake::frmSiwake(core::ui::frmOrvex& main, platform::db::Database& db, Interaction& ui,
                     QWidget* parent)
    : QWidget(parent), main_(main), db_(db), ui_(ui) {
    setObjectName(QStringLiteral("frmSiwake"));
    setWindowTitle(q(kCaption));
    setMouseTracking(true);
    // Asks for the new format name with `def` preset; Cancel gives nullopt, OK gives the text as
    // entered, which may be empty.
    inputBox = [this](const std::string& def) -> std::optional<std::string> {
        bool ok = false;
        const QString text = QInputDialog::getText(
            this, QStringLiteral("仕訳設定"),
            QStringLiteral("新しく登録するフォーマット名を入力してください。"), QLineEdit::Normal,
            q(def), &ok);
        if (!ok) return std::nullopt;
        return s(text);
    };
    // The page owns its default file dialog; fileDialog only points at it, so the pointer can be
    // replaced while ownDialog_ keeps the default alive.
    ownDialog_ = std::make_unique<core::ui::QtFileDialog>(this);
    fileDialog = ownDialog_.get();
    // Runs the sample-mail picker modally; a cancelled picker gives nullopt, otherwise the choice
    // is either pasted text (pbytTextSetting 1) or the picked mail, copied when one is chosen.
    pickSample = [this](const std::vector<PickerMail>& mails) -> std::optional<SampleChoice> {
        frmAutoSetting picker(mails, ui_, &main_);
        picker.exec();
        if (picker.pbytCancel == 1) return std::nullopt;
        SampleChoice c;
        c.pasted = picker.pbytTextSetting == 1;
        c.text = picker.pstrText;
        if (picker.chosen) c.mail = *picker.chosen;
        return c;
    };

    // build must come first: wire connects to the controls it creates.
    build();
    wire();

    // Runs after build so that every byte-limit property set by lineEdit and on cboFmt_name is
    // already in place.
    core::ui::S_SetByteLimits(this);

    core::ui::S_TabMovesFocus(this);
    {
        // Defaults are shown with bytNo_check_ held, so the toggles and text changes they cause
        // mark no edit.
        FlagHold hold(bytNo_check_);
        showValues(newFormatDefaults());
    }
    // The item page is loaded with this page, out of sight.
    main_.loadFormHidden(FormId::Field);

    // The busy pointer is shown only when main_.bytMailCheck is 0; it is released before the
    // format is loaded (loadFormat makes its own) and before any error notice.
    WaitCursor pointer(main_.bytMailCheck == 0);
    try {
        fillFormatList();
        if (cboFmt_name->count() > 0) {
            // The previous format is looked up without regard to case; an empty or vanished name
            // falls back to the first entry. With "Orders", "Sales" listed and "sales" stored,
            // index 1 is chosen.
            const std::string prev = core::F_GetSetting(core::SettingKind::PrevSiwake, "");
            int index = prev.empty() ? -1 : findNoCase(cboFmt_name, q(prev));
            if (index < 0) index = 0;
            cboFmt_name->setCurrentIndex(index);
            pointer.release();
            // Called directly: setCurrentIndex does not emit activated, so nothing else loads the
            // chosen format.
            cboFmt_name_Click();
        }
    } catch (const std::exception& e) {
        pointer.release();
        ui_.notify(e.what(), kCaption, Icon::Critical);
    }
    // Loading on open is not an edit, and neither is a failed load, so the unsaved mark starts at
    // 0 either way.
    bytChangeData_ = 0;
}

frmSiwake::~frmSiwake() {
    // Touches the toolbar only while main_ is still the global main form, and disables Save only
    // when this page was the active one.
    if (core::ui::gMainForm != &main_) return;
    if (active_)
        if (QAction* save = main_.toolButton(QStringLiteral("Save"))) save->setEnabled(false);
}

// nullptr when the item page is not loaded or the registered form is not a frmField; callers check
// before use.
frmField* frmSiwake::field() const { return dynamic_cast<frmField*>(main_.form(FormId::Field)); }

// --- building ----------------------------------------------------------------

void frmSiwake::build() {
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(6, 6, 6, 6);
    top->setSpacing(6);

    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("ﾌｫｰﾏｯﾄ名"), this));
    cboFmt_name = typedList(this, "cboFmt_name");
    // The 20 bytes here match the cut F_LeftB applies to a name typed through the New command.
    cboFmt_name->setProperty(core::ui::kByteLimitProperty, QStringLiteral("20"));
    cboFmt_name->setMinimumWidth(200);
    head->addWidget(cboFmt_name);
    cmdNew = new QPushButton(QStringLiteral("新規"), this);
    cmdNew->setObjectName(QStringLiteral("cmdNew"));
    head->addWidget(cmdNew);
    chkEnabled = checkBox(this, "chkEnabled", "有効");
    head->addWidget(chkEnabled);
    head->addStretch();
    top->addLayout(head);

    // Output target.
    auto* fraOutput = new QGroupBox(QStringLiteral("出力先"), this);
    fraOutput->setObjectName(QStringLiteral("fraOutput"));
    auto* outLayout = new QHBoxLayout(fraOutput);
    auto* kinds = new QVBoxLayout;
    auto* kindGroup = new QButtonGroup(this);
    // Entry 0 is unused so that button ids 1 to 3 equal the kind numbers outputKind returns and
    // showFrames compares with kTable, kCsv and kWorkbook.
    const char* kindCaptions[] = {nullptr, "ﾃﾞｰﾀﾍﾞｰｽ(MDB)", "CSVﾌｧｲﾙ", "Excelﾌｧｲﾙ"};
    for (int i = 1; i <= 3; ++i) {
        optOutput[i] = new QRadioButton(QString::fromUtf8(kindCaptions[i]), fraOutput);
        optOutput[i]->setObjectName(QStringLiteral("optOutput_%1").arg(i));
        kindGroup->addButton(optOutput[i], i);
        kinds->addWidget(optOutput[i]);
    }
    auto* fileButtons = new QHBoxLayout;
    cmdNewFile = new QPushButton(QStringLiteral("作成"), fraOutput);
    cmdNewFile->setObjectName(QStringLiteral("cmdNewFile"));
    cmdGetFilePath = new QPushButton(QStringLiteral("参照"), fraOutput);
    cmdGetFilePath->setObjectName(QStringLiteral("cmdGetFilePath"));
    fileButtons->addWidget(cmdNewFile);
    fileButtons->addWidget(cmdGetFilePath);
    kinds->addLayout(fileButtons);
    kinds->addStretch();
    outLayout->addLayout(kinds);

    auto* frames = new QVBoxLayout;
    // The three target frames share one column; showFrames leaves only the one for the chosen kind
    // visible.
    fraMdb = new QWidget(fraOutput);
    fraMdb->setObjectName(QStringLiteral("fraMdb"));
    auto* mdb = new QGridLayout(fraMdb);
    mdb->setContentsMargins(0, 0, 0, 0);
    mdb->addWidget(new QLabel(QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ名"), fraMdb), 0, 0);
    txtDb_path = lineEdit(fraMdb, "txtDb_path", 255);
    mdb->addWidget(txtDb_path, 0, 1, 1, 2);
    mdb->addWidget(new QLabel(QStringLiteral("ﾃｰﾌﾞﾙ名"), fraMdb), 1, 0);
    cboTbl_name = typedList(fraMdb, "cboTbl_name");
    mdb->addWidget(cboTbl_name, 1, 1);
    chkCreateMdb = checkBox(fraMdb, "chkCreateMdb", "新規作成");
    mdb->addWidget(chkCreateMdb, 1, 2);
    chkOverwrite = checkBox(fraMdb, "chkOverwrite", "重複ﾃﾞｰﾀが存在した場合、上書きする");
    mdb->addWidget(chkOverwrite, 2, 1, 1, 2);
    frames->addWidget(fraMdb);

    fraCsv = new QWidget(fraOutput);
    fraCsv->setObjectName(QStringLiteral("fraCsv"));
    auto* csv = new QGridLayout(fraCsv);
    csv->setContentsMargins(0, 0, 0, 0);
    csv->addWidget(new QLabel(QStringLiteral("CSVﾌｧｲﾙ名"), fraCsv), 0, 0);
    txtCsv_path = lineEdit(fraCsv, "txtCsv_path", 255);
    csv->addWidget(txtCsv_path, 0, 1);
    chkCsv_tout = checkBox(fraCsv, "chkCsv_tout", "先頭行に項目名を挿入する");
    csv->addWidget(chkCsv_tout, 1, 1);
    chkCsv_append = checkBox(fraCsv, "chkCsv_append", "ﾌｧｲﾙが存在した場合、追加する");
    csv->addWidget(chkCsv_append, 2, 1);
    frames->addWidget(fraCsv);

    fraExcel = new QWidget(fraOutput);
    fraExcel->setObjectName(QStringLiteral("fraExcel"));
    auto* xl = new QGridLayout(fraExcel);
    xl->setContentsMargins(0, 0, 0, 0);
    xl->addWidget(new QLabel(QStringLiteral("Excelﾌｧｲﾙ名"), fraExcel), 0, 0);
    txtExcel_path = lineEdit(fraExcel, "txtExcel_path", 255);
    xl->addWidget(txtExcel_path, 0, 1);
    xl->addWidget(new QLabel(QStringLiteral("ｼｰﾄ名"), fraExcel), 1, 0);
    cboSheet_name = typedList(fraExcel, "cboSheet_name");
    xl->addWidget(cboSheet_name, 1, 1);
    chkExcel_tout = checkBox(fraExcel, "chkExcel_tout", "先頭行に項目名を挿入する");
    xl->addWidget(chkExcel_tout, 2, 1);
    chkExcel_append = checkBox(fraExcel, "chkExcel_append", "ﾌｧｲﾙが存在した場合、追加する");
    xl->addWidget(chkExcel_append, 3, 1);
    frames->addWidget(fraExcel);
    frames->addStretch();
    outLayout->addLayout(frames, 1);
    top->addWidget(fraOutput);

    // Separator.
    auto* sep = new QGridLayout;
    auto* splitGroup = new QButtonGroup(this);
    optSplitLiteral = new QRadioButton(QStringLiteral("文字"), this);
    optSplitLiteral->setObjectName(QStringLiteral("optSplit_char_0"));
    optSplitSpecial = new QRadioButton(QStringLiteral("特殊"), this);
    optSplitSpecial->setObjectName(QStringLiteral("optSplit_char_1"));
    optSplitFree = new QRadioButton(QStringLiteral("自由指定"), this);
    optSplitFree->setObjectName(QStringLiteral("optSplit_char_12"));
    splitGroup->addButton(optSplitLiteral, kModeLiteral);
    splitGroup->addButton(optSplitSpecial, kModeSpecial);
    splitGroup->addButton(optSplitFree, kModeFree);
    sep->addWidget(optSplitLiteral, 0, 0);
    sep->addWidget(new QLabel(QStringLiteral("区切り文字"), this), 0, 1);
    txtSplit_char = lineEdit(this, "txtSplit_char", 3);
    txtSplit_char->setMaximumWidth(60);
    sep->addWidget(txtSplit_char, 0, 2);
    sep->addWidget(optSplitSpecial, 1, 0);
    cboExtrordinary = new QComboBox(this);
    cboExtrordinary->setObjectName(QStringLiteral("cboExtrordinary"));
    // Each entry's code is kept as item data; mintSplit_index, showValues and splitOptionClicked
    // match entries by that code, never by position.
    for (const SpecialEntry& e : kSpecialEntries)
        cboExtrordinary->addItem(QString::fromUtf8(e.label.data(), int(e.label.size())), e.code);
    sep->addWidget(cboExtrordinary, 1, 1, 1, 2);
    chkCrlf = checkBox(this, "chkCrlf", "改行あり");
    sep->addWidget(chkCrlf, 1, 3);
    sep->addWidget(optSplitFree, 2, 0);
    sep->setColumnStretch(4, 1);
    top->addLayout(sep);

    // Cart-line template with its vertical caption.
    auto* kart = new QHBoxLayout;
    // One character per line gives a vertical caption beside the template box.
    auto* caption1 = new QLabel(QStringLiteral("パ\nタ\n|\nン"), this);
    auto* caption2 = new QLabel(QStringLiteral("設\n定"), this);
    caption1->setAlignment(Qt::AlignTop);
    caption2->setAlignment(Qt::AlignTop);
    kart->addWidget(caption1);
    kart->addWidget(caption2);
    txtKart_item = new QPlainTextEdit(this);
    txtKart_item->setObjectName(QStringLiteral("txtKart_item"));
    txtKart_item->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtKart_item->setMinimumHeight(70);
    kart->addWidget(txtKart_item, 1);
    top->addLayout(kart, 1);

    // Conditions.
    auto* conds = new QHBoxLayout;
    const char* frames3[] = {"送信者(FROM)", "あて先(TO)", "件名(SUBJECT)"};
    const char* frameNames[] = {"fraFrom", "ftaTo", "fraSubject"};
    for (int i = 0; i < 3; ++i) {
        auto* box = new QGroupBox(QString::fromUtf8(frames3[i]), this);
        box->setObjectName(QLatin1String(frameNames[i]));
        auto* g = new QGridLayout(box);
        g->addWidget(new QLabel(QStringLiteral("条件"), box), 0, 0);
        // lineEdit gets an empty name; the numbered name is set right after, with a 50-byte limit.
        txtCond[i] = lineEdit(box, "", 50);
        txtCond[i]->setObjectName(QStringLiteral("txtCond_%1").arg(i + 1));
        g->addWidget(txtCond[i], 0, 1);
        g->addWidget(new QLabel(QStringLiteral("比較"), box), 1, 0);
        cboOperator[i] = new QComboBox(box);
        cboOperator[i]->setObjectName(QStringLiteral("cboOperator_%1").arg(i + 1));
        for (const OperatorEntry& o : kOperators)
            cboOperator[i]->addItem(QString::fromUtf8(o.label.data(), int(o.label.size())),
                                    QString::fromUtf8(o.code.data(), int(o.code.size())));
        // No operator starts selected; currentValues reads index -1 as an empty operator.
        cboOperator[i]->setCurrentIndex(-1);
        g->addWidget(cboOperator[i], 1, 1);
        conds->addWidget(box);
    }
    top->addLayout(conds);
}

void frmSiwake::wire() {
    // activated fires only for the operator's own choice, so code that sets the index never loads
    // a format.
    connect(cboFmt_name, &QComboBox::activated, this, [this] { cboFmt_name_Click(); });
    cboFmt_name->installEventFilter(this);
    // The leave check runs cboFmt_name_Validate when the focus leaves the box; a false answer
    // keeps the focus there.
    core::ui::setLeaveCheck(cboFmt_name, [this] { return cboFmt_name_Validate(); });
    connect(cmdNew, &QPushButton::clicked, this, [this] { cmdNew_Click(); });
    // Changes made by code are ignored; unchecking by the operator first warns that the format
    // will not be used, then marks the edit.
    connect(chkEnabled, &QCheckBox::toggled, this, [this](bool on) {
        if (bytNo_check_) return;
        if (!on)
            ui_.notify("無効に設定すると、仕訳に使用されません。", kCaption, Icon::Information);
        bytChangeData_ = 1;
    });
    // toggled fires for the button turned off as well as the one turned on; only the one turned on
    // acts.
    for (QRadioButton* b : {optSplitLiteral, optSplitSpecial, optSplitFree})
        connect(b, &QRadioButton::toggled, this, [this, b](bool on) {
            if (on)
                splitOptionClicked(b == optSplitLiteral   ? kModeLiteral
                                   : b == optSplitSpecial ? kModeSpecial
                                                          : kModeFree);
        });
    // activated rather than an index-change signal, so setting the entry from code marks nothing;
    // the enabling is redone because the entry can change the mode mintSplit_index reports.
    connect(cboExtrordinary, &QComboBox::activated, this, [this] {
        markChanged();
        applySplitEnabling(mintSplit_index());
    });
    connect(txtSplit_char, &QLineEdit::textChanged, this, [this] { markChanged(); });
    connect(chkCrlf, &QCheckBox::toggled, this, [this] { markChanged(); });
    connect(txtKart_item, &QPlainTextEdit::textChanged, this, [this] { markChanged(); });
    for (int i = 0; i < 3; ++i) {
        connect(txtCond[i], &QLineEdit::textChanged, this, [this, i] { conditionChanged(i); });
        connect(cboOperator[i], &QComboBox::activated, this, [this] { markChanged(); });
        txtCond[i]->installEventFilter(this);
        // The toolbar's Save, which takes no focus, trims the box too.
        core::ui::setLeaveCheck(txtCond[i], [box = txtCond[i]] { return trimBox(box); });
    }
    for (int i = 1; i <= 3; ++i)
        connect(optOutput[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) optOutput_Click(i);
        });
    connect(cmdNewFile, &QPushButton::clicked, this, [this] { cmdNewFile_Click(); });
    connect(cmdGetFilePath, &QPushButton::clicked, this, [this] { cmdGetFilePath_Click(); });
    // A database or workbook path edit empties its list and sets the mark that makes the leave
    // check reread tables or sheets; the CSV path has no list.
    connect(txtDb_path, &QLineEdit::textChanged, this,
            [this] { pathChanged(txtDb_path, cboTbl_name, bytDb_path_change); });
    connect(txtExcel_path, &QLineEdit::textChanged, this,
            [this] { pathChanged(txtExcel_path, cboSheet_name, bytExcel_path_change); });
    connect(txtCsv_path, &QLineEdit::textChanged, this, [this] { markChanged(); });
    core::ui::setLeaveCheck(txtDb_path, [this] { return txtDb_path_Validate(); });
    core::ui::setLeaveCheck(txtExcel_path, [this] { return txtExcel_path_Validate(); });
    core::ui::setLeaveCheck(txtCsv_path, [this] { return trimBox(txtCsv_path); });
    core::ui::setLeaveCheck(cboTbl_name, [this] { return cboTbl_name_Validate(); });
    connect(cboTbl_name, &QComboBox::activated, this, [this] { listChosen(cboTbl_name); });
    connect(cboSheet_name, &QComboBox::activated, this, [this] { listChosen(cboSheet_name); });
    for (QCheckBox* c : {chkOverwrite, chkCsv_tout, chkCsv_append, chkExcel_tout, chkExcel_append})
        connect(c, &QCheckBox::toggled, this, [this] { markChanged(); });
    // Without an MDI area the page never follows activation.
    if (main_.mdiArea)
        connect(main_.mdiArea, &QMdiArea::subWindowActivated, this,
                [this](QMdiSubWindow* sub) { activated(sub); });
}

void frmSiwake::markChanged() {
    // Marks an unsaved edit only when the change did not come from code.
    if (bytNo_check_ == 0) bytChangeData_ = 1;
}

// --- values ------------------------------------------------------------------

int frmSiwake::outputKind() const {
    // 0 when no kind button is checked.
    for (int i = 1; i <= 3; ++i)
        if (optOutput[i]->isChecked()) return i;
    return 0;
}

// Free wins, then an unchecked special button means literal. In special mode the chosen entry's
// code is returned when it is kModeTab, kModeDecode or kModeNone, else kModeSpecial; no entry
// reads as code 0.
int frmSiwake::mintSplit_index() const {
    if (optSplitFree->isChecked()) return kModeFree;
    if (!optSplitSpecial->isChecked()) return kModeLiteral;
    const int code =
        cboExtrordinary->currentIndex() < 0 ? 0 : cboExtrordinary->currentData().toInt();
    return (code == kModeTab || code == kModeDecode || code == kModeNone) ? code : kModeSpecial;
}

ConditionValues frmSiwake::currentValues() const {
    ConditionValues v;
    v.fmtName = s(cboFmt_name->currentText());
    v.enabled = chkEnabled->isChecked();
    v.kind = outputKind();
    v.dbPath = s(txtDb_path->text());
    // The offered table and sheet names are copied item by item into the record, alongside the
    // typed names.
    for (int i = 0; i < cboTbl_name->count(); ++i)
        v.tableList.push_back(s(cboTbl_name->itemText(i)));
    v.tblName = s(cboTbl_name->currentText());
    v.createMdb = chkCreateMdb->isChecked();
    v.overwrite = chkOverwrite->isChecked();
    v.csvPath = s(txtCsv_path->text());
    v.csvTout = chkCsv_tout->isChecked();
    v.csvAppend = chkCsv_append->isChecked();
    v.excelPath = s(txtExcel_path->text());
    for (int i = 0; i < cboSheet_name->count(); ++i)
        v.sheetList.push_back(s(cboSheet_name->itemText(i)));
    v.sheetName = s(cboSheet_name->currentText());
    v.excelTout = chkExcel_tout->isChecked();
    v.excelAppend = chkExcel_append->isChecked();
    v.split.index = mintSplit_index();
    v.split.literal = s(txtSplit_char->text());
    v.split.code = cboExtrordinary->currentIndex() < 0 ? 0 : cboExtrordinary->currentData().toInt();
    v.split.crlf = chkCrlf->isChecked();
    // The template's line ends go through toCrLf before they enter the record; showValues applies
    // fromCrLf on the way back.
    v.kartItem = toCrLf(txtKart_item->toPlainText());
    for (int i = 0; i < 3; ++i) {
        v.cond[i] = s(txtCond[i]->text());
        // The operator is read from the item data, not the label; none selected gives an empty
        // string.
        v.ope[i] = cboOperator[i]->currentIndex() < 0 ? std::string()
                                                      : s(cboOperator[i]->currentData().toString());
    }
    return v;
}

// Replaces the items but keeps the typed text: the index is set to -1 and the saved text written
// back, so the box shows a name without any item being chosen.
void frmSiwake::setList(QComboBox* combo, const std::vector<std::string>& items) {
    const QString text = combo->currentText();
    combo->clear();
    for (const std::string& i : items) combo->addItem(q(i));
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
}

// Hidden frames are disabled too, which also keeps focus() from moving into them; kind 0 hides all
// three.
void frmSiwake::showFrames(int kind) {
    fraMdb->setVisible(kind == kTable);
    fraMdb->setEnabled(kind == kTable);
    fraCsv->setVisible(kind == kCsv);
    fraCsv->setEnabled(kind == kCsv);
    fraExcel->setVisible(kind == kWorkbook);
    fraExcel->setEnabled(kind == kWorkbook);
}

// The literal box is enabled only in literal mode; the special list and the line-break check for
// every mode other than literal and free. The item page's section column follows free mode.
void frmSiwake::applySplitEnabling(int index) {
    for (QRadioButton* b : {optSplitLiteral, optSplitSpecial, optSplitFree}) b->setEnabled(true);
    txtSplit_char->setEnabled(index == kModeLiteral);
    const bool special = index != kModeLiteral && index != kModeFree;
    cboExtrordinary->setEnabled(special);
    chkCrlf->setEnabled(special);
    if (frmField* f = field()) f->setSectionEditable(index == kModeFree);
}

void frmSiwake::showValues(const ConditionValues& v) {
    // Held for the whole method, so none of the setters below marks an edit and the output and
    // split toggles take their code-only paths.
    FlagHold hold(bytNo_check_);
    chkEnabled->setChecked(v.enabled);
    // A kind outside 1 to 3 leaves the buttons as they were, while showFrames then hides every
    // frame.
    if (v.kind >= 1 && v.kind <= 3) optOutput[v.kind]->setChecked(true);
    showFrames(v.kind);
    // A path first: its change empties its list.
    txtDb_path->setText(q(v.dbPath));
    setList(cboTbl_name, v.tableList);
    // Selects the listed name without regard to case, then writes the stored spelling back, so a
    // name that is missing or differs in case still shows as stored.
    cboTbl_name->setCurrentIndex(findNoCase(cboTbl_name, q(v.tblName)));
    cboTbl_name->setEditText(q(v.tblName));
    chkCreateMdb->setChecked(v.createMdb);
    chkOverwrite->setChecked(v.overwrite);
    txtCsv_path->setText(q(v.csvPath));
    chkCsv_tout->setChecked(v.csvTout);
    chkCsv_append->setChecked(v.csvAppend);
    txtExcel_path->setText(q(v.excelPath));
    setList(cboSheet_name, v.sheetList);
    cboSheet_name->setCurrentIndex(findNoCase(cboSheet_name, q(v.sheetName)));
    cboSheet_name->setEditText(q(v.sheetName));
    chkExcel_tout->setChecked(v.excelTout);
    chkExcel_append->setChecked(v.excelAppend);

    // Every index other than literal and free checks the special button; tab, decode and none are
    // kinds of special.
    const int index = v.split.index;
    (index == kModeLiteral ? optSplitLiteral
     : index == kModeFree  ? optSplitFree
                           : optSplitSpecial)
        ->setChecked(true);
    txtSplit_char->setText(q(v.split.literal));
    // Code 0 selects no entry; with two entries of one code the last wins.
    int entry = -1;
    for (int i = 0; i < cboExtrordinary->count(); ++i)
        if (v.split.code != 0 && cboExtrordinary->itemData(i).toInt() == v.split.code) entry = i;
    cboExtrordinary->setCurrentIndex(entry);
    chkCrlf->setChecked(v.split.crlf);
    // Run after the buttons and entry are set, so the enabling matches the mode just shown.
    applySplitEnabling(index);

    txtKart_item->setPlainText(fromCrLf(v.kartItem));
    for (int i = 0; i < 3; ++i) {
        txtCond[i]->setText(q(v.cond[i]));
        // An unknown code gives -1 from findData; an empty code clears the selection explicitly.
        cboOperator[i]->setCurrentIndex(cboOperator[i]->findData(q(v.ope[i])));
        if (v.ope[i].empty()) cboOperator[i]->setCurrentIndex(-1);
    }
}

// --- the format list and loading -----------------------------------------------

void frmSiwake::fillFormatList() {
    // Left with no selection; the caller chooses which name to show.
    cboFmt_name->clear();
    for (const std::string& n : formatNames(db_)) cboFmt_name->addItem(q(n));
    cboFmt_name->setCurrentIndex(-1);
}

// True when nothing is unsaved or the operator answers No; Cancel or closing the question gives
// false. Yes saves through the item page and gives false when that page is missing or the save
// fails.
bool frmSiwake::askBeforeLeavingFormat() {
    if (bytChangeData_ == 0) return true;
    const int answer = ui_.ask("未更新のデータを更新しますか？", kCaption, Buttons::YesNoCancel,
                               kYes, Icon::Question);
    if (answer == kNo) return true;
    if (answer != kYes) return false;
    frmField* f = field();
    return f && f->save();
}

void frmSiwake::cboFmt_name_Click() {
    const int index = cboFmt_name->currentIndex();
    if (index < 0) return;
    const QString wanted = cboFmt_name->itemText(index);
    // editsSettled_ is held by cmdNew_Click, which has already asked the question, so no second
    // one comes.
    if (bytChangeData_ == 1 && editsSettled_ == 0) {
        // While the operator decides, the box names the format on the pages,
        // so that a save stores it under its own name.
        cboFmt_name->setCurrentIndex(findNoCase(cboFmt_name, q(shownFormat_)));
        cboFmt_name->setEditText(q(shownFormat_));
        if (!askBeforeLeavingFormat()) return;
        // Looked up again by name: a save of a new format rebuilds the list in formatSaved, so the
        // old index may point elsewhere.
        const int again = findNoCase(cboFmt_name, wanted);
        if (again < 0) return;
        cboFmt_name->setCurrentIndex(again);
    }
    loadFormat(s(wanted));
}

void frmSiwake::loadFormat(const std::string& name) {
    WaitCursor pointer(main_.bytMailCheck == 0);
    frmField* f = field();
    try {
        // Both pages are refilled only when a format came back; the name is still stored as the
        // previous format even when nothing did.
        const std::optional<LoadedFormat> loaded = S_LoadFormat(db_, name, ui_);
        if (loaded) {
            FlagHold hold(bytNo_check_);
            // The grid is emptied before rows are shown, so a format without rows never keeps
            // another format's items.
            S_ClearField();
            showValues(loaded->values);
            if (f && !loaded->rows.empty()) {
                f->showRows(loaded->rows);
                f->bytSprDisplay = 1;
            }
            const ConditionValues& v = loaded->values;
            // Field names are read only for table output with both a path and a table name.
            if (f && v.kind == kTable && !v.dbPath.empty() && !v.tblName.empty())
                f->S_SetFieldName(v.dbPath, v.tblName);
            // Clears a mark left from earlier typing, so leaving the path box does not reread the
            // tables of the loaded path.
            bytDb_path_change = 0;
        }
        core::S_SaveSetting(core::SettingKind::PrevSiwake, name);
    } catch (const std::exception& e) {
        pointer.release();
        // A format that cannot be shown whole is not shown in part.
        {
            FlagHold hold(bytNo_check_);
            S_ClearField();
        }
        ui_.notify(e.what(), kCaption, Icon::Critical);
    }
    // Whatever happened, the pages now count as unsaved-free and stand for `name`.
    bytChangeData_ = 0;
    shownFormat_ = name;
    strPrevFmt_name = name;
}

// Passes an empty box (forgetting the previous name), a text equal to the selected item, and a
// text equal to the name held since focus-in. A text F_ComboMatch accepts becomes the previous
// name. For an unknown name the operator may create it: No empties the box and keeps the focus
// there.
bool frmSiwake::cboFmt_name_Validate() {
    const QString text = cboFmt_name->currentText();
    if (text.isEmpty()) {
        strPrevFmt_name.clear();
        return true;
    }
    const int index = cboFmt_name->currentIndex();
    if ((index >= 0 && cboFmt_name->itemText(index) == text) || s(text) == strPrevFmt_name)
        return true;
    if (comboMatchKeep(cboFmt_name)) {
        strPrevFmt_name = s(cboFmt_name->currentText());
        return true;
    }
    if (ui_.ask(s(text) + " がありません。新規作成しますか？", kCaption, Buttons::YesNo, kYes,
                Icon::Question) != kYes) {
        cboFmt_name->setCurrentIndex(-1);
        cboFmt_name->setEditText(QString());
        return false;
    }
    // The pages stay as they are and will be saved under the new name.
    bytChangeData_ = 1;
    shownFormat_ = s(text);
    strPrevFmt_name = s(text);
    optOutput[1]->setFocus();
    return true;
}

void frmSiwake::cmdNew_Click() {
    try {
        // With no received mail, the operator may switch to mail receiving instead; that answer
        // ends the command, as does a database error here.
        if (!hasReceivedMail(db_) &&
            ui_.ask("メール受信を先にすると、項目設定が簡単になります。\r\n"
                    "メール受信を先にしますか？",
                    kCaption, Buttons::YesNo, kYes, Icon::Question) == kYes) {
            main_.S_FormShow(FormId::GetMail);
            return;
        }
    } catch (const std::exception& e) {
        ui_.notify(e.what(), kCaption, Icon::Critical);
        return;
    }
    if (!askBeforeLeavingFormat()) return;
    // Held until the method returns, covering the name loop and the clearing below.
    FlagHold settled(editsSettled_);
    std::string name = lastNewName_;
    // Asks again until a new name or a cancel: a cancelled or empty answer ends the command, and a
    // name already listed is reported and offered again as the default.
    for (;;) {
        const std::optional<std::string> answer = inputBox(name);
        if (!answer || answer->empty()) return;
        name = *answer;
        main_.repaint();
        // A 25-byte name is cut to its first 20 bytes before the duplicate check, so the check
        // sees the name as it will be stored.
        if (F_LenB(name) > 20) name = F_LeftB(name, 20);
        lastNewName_ = name;
        cboFmt_name->setCurrentIndex(-1);
        cboFmt_name->setEditText(q(name));
        if (!comboMatchKeep(cboFmt_name)) break;
        ui_.notify("既に登録されています。", "新規", Icon::Information);
    }
    // S_ClearField re-shows the defaults; the box is set again afterwards and the pages marked
    // unsaved, so leaving the new format asks first.
    S_ClearField();
    cboFmt_name->setCurrentIndex(-1);
    cboFmt_name->setEditText(q(name));
    bytChangeData_ = 1;
    shownFormat_ = name;
    strPrevFmt_name = name;
    optOutput[1]->setFocus();
}

void frmSiwake::S_ClearField() {
    // The pages go back to the defaults of a new format.
    ConditionValues v = newFormatDefaults();
    showValues(v);
    // The grid is emptied whatever it holds, so no item of another format
    // is ever saved with this one.
    if (frmField* f = field()) f->S_ClearSpr();
    // Marks only when bytNo_check_ is 0, so clearing inside a held load or delete is not an edit,
    // while clearing for a new format is.
    markChanged();
}

void frmSiwake::formatSaved(bool isNew) {
    const QString name = cboFmt_name->currentText();
    // A new name is added and the list re-sorted without regard to case: "b", "C" plus "a" gives
    // "a", "b", "C".
    if (isNew) {
        std::vector<std::string> names;
        for (int i = 0; i < cboFmt_name->count(); ++i) names.push_back(s(cboFmt_name->itemText(i)));
        names.push_back(s(name));
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            return QString::compare(q(a), q(b), Qt::CaseInsensitive) < 0;
        });
        cboFmt_name->clear();
        for (const std::string& n : names) cboFmt_name->addItem(q(n));
    }
    // The pages show the stored format already: selected without loading.
    cboFmt_name->setCurrentIndex(findNoCase(cboFmt_name, name));
    cboFmt_name->setEditText(name);
    shownFormat_ = s(name);
    strPrevFmt_name = s(name);
    bytChangeData_ = 0;
}

// Removes the selected item, or failing that the item matching the typed text without regard to
// case, then empties the box and both pages.
void frmSiwake::formatDeleted() {
    int index = cboFmt_name->currentIndex();
    if (index < 0) index = findNoCase(cboFmt_name, cboFmt_name->currentText());
    if (index >= 0) cboFmt_name->removeItem(index);
    cboFmt_name->setCurrentIndex(-1);
    cboFmt_name->setEditText(QString());
    shownFormat_.clear();
    strPrevFmt_name.clear();
    S_ClearField();
    // Set after S_ClearField, whose markChanged may have marked the emptied pages.
    bytChangeData_ = 0;
}

// --- separator and conditions ----------------------------------------------------

void frmSiwake::splitOptionClicked(int index) {
    // Toggles caused by showValues are ignored; only the operator's choice reshapes the separator
    // values.
    if (bytNo_check_) return;
    ConditionValues v = currentValues();
    // S_SplitMode adjusts the literal, the entry code and the line-break flag for the new mode;
    // they are written back under the hold so no handler reacts mid-way.
    S_SplitMode(v, index);
    {
        FlagHold hold(bytNo_check_);
        txtSplit_char->setText(q(v.split.literal));
        int entry = -1;
        for (int i = 0; i < cboExtrordinary->count(); ++i)
            if (v.split.code != 0 && cboExtrordinary->itemData(i).toInt() == v.split.code)
                entry = i;
        cboExtrordinary->setCurrentIndex(entry);
        chkCrlf->setChecked(v.split.crlf);
    }
    // The mode is read back from the controls, because in special mode the chosen entry can turn
    // it into tab, decode or none.
    applySplitEnabling(mintSplit_index());
    bytChangeData_ = 1;
}

void frmSiwake::conditionChanged(int i) {
    markChanged();
    // Only this condition is filled in; "=" is passed whenever any operator is selected, and
    // afterwards only whether the operator came back empty is used.
    ConditionValues v;
    v.cond[i] = s(txtCond[i]->text());
    v.ope[i] = cboOperator[i]->currentIndex() < 0 ? std::string() : "=";
    S_ConditionChanged(v, i);
    // An emptied operator clears the selection; a kept one with nothing selected picks the first
    // operator. showValues sets the text before the operator, so there this adjustment is
    // overridden on its next line.
    if (v.ope[i].empty())
        cboOperator[i]->setCurrentIndex(-1);
    else if (cboOperator[i]->currentIndex() < 0)
        cboOperator[i]->setCurrentIndex(0);
}

// --- output target -------------------------------------------------------------

void frmSiwake::optOutput_Click(int index) {
    // byUser is false for toggles made by showValues, which holds bytNo_check_; S_OutputKind is
    // told which case it is.
    const bool byUser = bytNo_check_ == 0;
    ConditionValues v = currentValues();
    S_OutputKind(v, index, byUser);
    if (byUser) {
        // An operator's choice re-shows every value S_OutputKind changed; the toggle this causes
        // inside showValues takes the code-only branch, so the call does not loop.
        showValues(v);
        bytChangeData_ = 1;
    } else {
        showFrames(index);
    }
}

void frmSiwake::pathChanged(QLineEdit* path, QComboBox* list, std::uint8_t& mark) {
    // A list with items, or an emptied path, loses its items and text, since the offered names
    // belonged to the old path.
    if (list->count() > 0 || path->text().isEmpty()) {
        list->clear();
        list->clearEditText();
    }
    if (bytNo_check_ == 0) {
        bytChangeData_ = 1;
        // The mark tells the path's leave check to reread the list; changes from code leave it
        // alone.
        mark = 1;
    }
}

void frmSiwake::listChosen(QComboBox* list) {
    // Only the operator's pick of a real item counts. A name over 50 bytes is reported and the
    // focus returned, but the pick stays.
    if (bytNo_check_ || list->currentIndex() < 0) return;
    bytChangeData_ = 1;
    if (F_LenB(s(list->currentText())) > 50) {
        ui_.notify("テーブル名は50バイトまでのものを選択してください。", kCaption,
                   Icon::Information);
        list->setFocus();
    }
}

std::string frmSiwake::chooseFile(bool create) {
    const int kind = outputKind();
    // Kind 0 and the table kind both use the database path.
    QLineEdit* box = kind == kCsv ? txtCsv_path : kind == kWorkbook ? txtExcel_path : txtDb_path;
    core::FileDialogRequest r;
    r.hideReadOnly = true;
    r.fileMustExist = !create;
    const std::string path = s(box->text());
    if (!path.empty()) {
        r.initDir = F_GetFolderName(path);
        r.fileName = F_GetFileName(path);
        // When the path yields no file name part, the whole path is offered as the file name.
        if (r.fileName.empty()) r.fileName = path;
    } else {
        r.initDir = s(QDir::currentPath());
    }
    switch (kind) {
        case kCsv:
            r.filter = "CSVﾌｧｲﾙ (*.csv) |*.csv|ﾃｷｽﾄﾌｧｲﾙ (*.txt) |*.txt|全て (*.*) |*.*";
            r.title = "CSVﾌｧｲﾙ名";
            r.defaultExt = "csv";
            break;
        case kWorkbook:
            // The workbook is written: only the kind the program writes.
            r.filter = "Excelﾌｧｲﾙ (*.xlsx) |*.xlsx";
            r.title = "Excelﾌｧｲﾙ名";
            r.defaultExt = "xlsx";
            break;
        default:
            r.filter =
                "ﾃﾞｰﾀﾍﾞｰｽ (*.db *.sqlite *.sqlite3) |*.db *.sqlite *.sqlite3|全て (*.*) |*.*";
            r.title = "ﾃﾞｰﾀﾍﾞｰｽ名";
            r.defaultExt = "db";
            break;
    }
    // The filter strings are label and pattern pairs separated by "|"; the first pair is
    // preselected.
    r.filterIndex = 1;
    // Empty when the dialog is cancelled or no dialog is set.
    const std::string chosen = fileDialog ? fileDialog->showOpen(r) : std::string();
    repaint();
    return chosen;
}

void frmSiwake::cmdNewFile_Click() { takeChosenFile(true); }

void frmSiwake::cmdGetFilePath_Click() { takeChosenFile(false); }

void frmSiwake::takeChosenFile(bool create) {
    // The kind is read before the dialog opens and decides which box receives the path.
    const int kind = outputKind();
    try {
        const std::string path = chooseFile(create);
        // A cancelled dialog changes nothing.
        if (path.empty()) return;
        switch (kind) {
            case kCsv:
                txtCsv_path->setText(q(path));
                chkCsv_tout->setFocus();
                break;
            case kWorkbook:
                // setText fires pathChanged, which empties the sheet list and sets the mark; the
                // mark is cleared right after because the sheets are read here, and only from a
                // file that exists.
                txtExcel_path->setText(q(path));
                bytExcel_path_change = 0;
                if (F_FileExists(path)) {
                    WaitCursor pointer(main_.bytMailCheck == 0);
                    setList(cboSheet_name, core::S_SetSheetList(path));
                    if (cboSheet_name->count() > 0) cboSheet_name->setCurrentIndex(0);
                }
                cboSheet_name->setFocus();
                break;
            default:
                txtDb_path->setText(q(path));
                if (create) {
                    // A new database has no tables yet.
                    cboTbl_name->clear();
                    cboTbl_name->clearEditText();
                } else {
                    bytDb_path_change = 0;
                    std::vector<std::string> tables;
                    if (core::S_SetTableList(path, tables, kCaption, false, ui_)) {
                        setList(cboTbl_name, tables);
                        if (cboTbl_name->count() > 0) cboTbl_name->setCurrentIndex(0);
                    }
                }
                cboTbl_name->setFocus();
                break;
        }
        bytChangeData_ = 1;
        // Browsing for an existing file unchecks "新規作成"; creating checks it only for a database,
        // and a CSV or workbook creation leaves it as it was.
        if (!create)
            chkCreateMdb->setChecked(false);
        else if (kind == kTable)
            chkCreateMdb->setChecked(true);
    } catch (const std::exception&) {
        (kind == kCsv ? txtCsv_path : kind == kWorkbook ? txtExcel_path : txtDb_path)->setFocus();
    }
}

bool frmSiwake::txtDb_path_Validate() {
    // Spaces are trimmed first, and an empty path passes.
    const QString t = trimmedSpaces(txtDb_path->text());
    if (t != txtDb_path->text()) txtDb_path->setText(t);
    if (t.isEmpty()) return true;
    // Tables are reread only after the path was edited. Reading fails: the focus stays in the box.
    // For a database to be created, an existing file is only reported.
    if (bytDb_path_change == 1) {
        if (!chkCreateMdb->isChecked()) {
            std::vector<std::string> tables;
            WaitCursor pointer(main_.bytMailCheck == 0);
            const bool ok = core::S_SetTableList(s(t), tables, kCaption, true, ui_);
            if (!ok) return false;
            setList(cboTbl_name, tables);
        } else if (F_FileExists(s(t))) {
            ui_.notify("既に[" + s(t) + "]が存在しています。", kCaption, Icon::Information);
        }
        bytDb_path_change = 0;
    }
    // A filled list with an empty table box selects the first table: tables "T1", "T2" with
    // nothing typed give "T1".
    if (cboTbl_name->count() > 0 && cboTbl_name->currentText().isEmpty())
        cboTbl_name->setCurrentIndex(0);
    return true;
}

bool frmSiwake::txtExcel_path_Validate() {
    const QString t = trimmedSpaces(txtExcel_path->text());
    if (t != txtExcel_path->text()) txtExcel_path->setText(t);
    if (t.isEmpty()) return true;
    // Sheets are reread only for an edited path whose file exists; an empty result keeps the
    // previous list. The mark is cleared either way, so a missing file is not checked again on the
    // next leave.
    if (bytExcel_path_change == 1 && F_FileExists(s(t))) {
        WaitCursor pointer(main_.bytMailCheck == 0);
        const std::vector<std::string> sheets = core::S_SetSheetList(s(t));
        if (!sheets.empty()) setList(cboSheet_name, sheets);
    }
    bytExcel_path_change = 0;
    if (cboSheet_name->count() > 0 && cboSheet_name->currentText().isEmpty())
        cboSheet_name->setCurrentIndex(0);
    return true;
}

bool frmSiwake::cboTbl_name_Validate() {
    // Checked only for table output into an existing database with a name typed; otherwise the
    // focus may always leave.
    if (cboTbl_name->currentText().isEmpty() || outputKind() != kTable || chkCreateMdb->isChecked())
        return true;
    if (comboMatchKeep(cboTbl_name)) return true;
    ui_.notify("テーブル名が見つかりません。", kCaption, Icon::Information);
    return false;
}

// --- automatic item setup ------------------------------------------------------------

void frmSiwake::S_FieldDisplay() {
    frmField* f = field();
    if (!f) return;
    const ConditionValues v = currentValues();
    // The field names are refreshed first, so the rows set up below can be offered the table's
    // columns.
    if (v.kind == kTable && !v.dbPath.empty() && !v.tblName.empty())
        f->S_SetFieldName(v.dbPath, v.tblName);
    // The candidate mails come from the current conditions; a cancelled picker returns before
    // anything is marked.
    const std::optional<SampleChoice> choice = pickSample(pickerMails(db_, v, clock_));
    if (!choice) return;
    std::optional<std::string> body;
    if (choice->pasted)
        body = choice->text;
    else
        body = pickedBody(db_, choice->mail);
    // No body leaves the grid as it is but sets bytSprDisplay to 0.
    if (!body) {
        f->bytSprDisplay = 0;
        ui_.notify("条件に一致する対象ﾒｰﾙがありません。", kCaption, Icon::Information);
    } else {
        const SetupResult result = format_editor::S_FieldDisplay(v, *body);
        // When the body holds no separator, the grid is emptied rather than left with rows of
        // another setup.
        if (!result.found) {
            f->S_ClearSpr();
            ui_.notify("対象ﾒｰﾙに区切り文字が見つかりません。", kCaption, Icon::Information);
        } else {
            f->showRows(result.rows);
            f->bytSprDisplay = 1;
            std::string done = "終了しました。";
            // Rows the grid has no room for are counted: a result with 3 dropped adds a second
            // line naming 3.
            if (result.dropped > 0)
                done += "\r\n行数が足りないため、" + std::to_string(result.dropped) +
                        " 行の項目は設定されていません。";
            ui_.notify(done, s(f->cmdExecute->text()), Icon::Information);
        }
    }
    // Marked even when the setup found nothing, since the grid may have been emptied.
    bytChangeData_ = 1;
    f->setActiveCell(1, kColItem);
}

// --- checks and page switching ---------------------------------------------------

void frmSiwake::focus(HissuFocus f) {
    QWidget* w = nullptr;
    switch (f) {
        case HissuFocus::FmtName:
            w = cboFmt_name;
            break;
        case HissuFocus::DbPath:
            w = txtDb_path;
            break;
        case HissuFocus::TblName:
            w = cboTbl_name;
            break;
        case HissuFocus::CsvPath:
            w = txtCsv_path;
            break;
        case HissuFocus::ExcelPath:
            w = txtExcel_path;
            break;
        case HissuFocus::SheetName:
            w = cboSheet_name;
            break;
        case HissuFocus::SplitChar:
            w = txtSplit_char;
            break;
        case HissuFocus::None:
            break;
    }
    main_.S_FormShow(FormId::Siwake);
    if (w && w->isEnabled()) w->setFocus();
}

bool frmSiwake::S_HissuCheck() {
    // Left at 1 when the check fails and cleared only on success, so it tells whether the last
    // check passed.
    bytNo_enter_ = 1;
    const HissuResult r = format_editor::S_HissuCheck(currentValues());
    if (!r.ok) {
        ui_.notify(r.message, kCaption, Icon::Information);
        focus(r.focus);
        return false;
    }
    bytNo_enter_ = 0;
    return true;
}

void frmSiwake::cmdDown_Click() {
    // Set before the switch; activated passes it to followActivation.
    bytPageSwitch = 1;
    if (!field()) main_.loadFormHidden(FormId::Field);
    frmField* f = field();
    if (!f) return;
    const ConditionValues v = currentValues();
    // Outputs other than a table offer no field names; a table output rereads them only with a
    // path and a listed table.
    if (v.kind != kTable)
        f->setFieldNames({});
    else if (!v.dbPath.empty() && v.tableListed()) {
        // A database that cannot be read any more is reported; the item page
        // still opens with the names read before, so the format stays editable.
        try {
            f->S_SetFieldName(v.dbPath, v.tblName);
        } catch (const std::exception& e) {
            ui_.notify(e.what(), kCaption, Icon::Critical);
        }
    }
    // parentWidget is this page's frame, used as the place for the item page's frame.
    f->placeInWorkArea(parentWidget());
    main_.S_FormShow(FormId::Field);
}

void frmSiwake::activated(QMdiSubWindow* sub) {
    if (!followActivation(main_, this, 0, kLastFormatPage, sub, active_, {&bytPageSwitch})) return;
    FlagHold hold(bytNo_check_);
    // Refreshed under the hold so the frame and enabling changes mark nothing; with no kind chosen
    // the table frame is shown.
    showFrames(outputKind() == 0 ? kTable : outputKind());
    applySplitEnabling(mintSplit_index());
}

// --- events --------------------------------------------------------------------

void frmSiwake::closeEvent(QCloseEvent* event) {
    if (!closing_ && !main_.unloadingAll) {
        // The frame's close box settles pending edits as "閉じる" does, and
        // the item page closes with this page.
        frmField* f = field();
        // Without an item page the close goes ahead with no question.
        if (f && !f->settlePendingEdits()) {
            event->ignore();
            return;
        }
        closing_ = true;
        if (f) {
            f->allowClose();
            // The item page is unloaded from a queued call on main_, so it goes after this close
            // event has finished.
            QTimer::singleShot(0, &main_, [m = &main_] { m->S_FormUnload(FormId::Field); });
        }
    }
    if (core::ui::gMainForm == &main_ && main_.picScrollBar) {
        main_.picScrollBar->hide();
        main_.picScrollBar->setEnabled(false);
    }
    // Forgetting the previous name makes cboFmt_name_Validate treat the box afresh on the next
    // open.
    strPrevFmt_name.clear();
    QWidget::closeEvent(event);
}

void frmSiwake::mouseMoveEvent(QMouseEvent* event) {
    // With mouse tracking set in the constructor this runs on every move, not only while a button
    // is held.
    if (main_.bytLabelForeColor == 1) main_.S_LabelForeColorEdit(QString(), 0);
    QWidget::mouseMoveEvent(event);
}

bool frmSiwake::eventFilter(QObject* watched, QEvent* event) {
    // The text the format box holds on focus-in becomes the previous name, which
    // cboFmt_name_Validate lets pass unchanged.
    if (watched == cboFmt_name && event->type() == QEvent::FocusIn) {
        strPrevFmt_name = s(cboFmt_name->currentText());
    } else if (event->type() == QEvent::FocusOut) {
        // A condition box losing the focus is trimmed; the leave check covers the toolbar's Save,
        // which takes no focus.
        for (QLineEdit* c : txtCond)
            if (watched == c) trimBox(c);
    }
    // The event always goes on to the base class, so no event is swallowed here.
    return QWidget::eventFilter(watched, event);
}

}  // namespace orvx::format_editor::ui
