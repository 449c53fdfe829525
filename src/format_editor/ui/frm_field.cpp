/*
 * The item grid page of the format editor, an MDI child that works beside the frmSiwake page
 * reached through the main form, together with frmConfirm, a four-way overwrite question. The
 * QTableWidget cells map to an ItemGrid with 1-based rows and columns through rowAt, setRow, grid
 * and showGrid. Row commands copy the grid, change the copy and show it back. Writes made by the
 * code raise filling_, so cellChanged ignores them, while user edits call markChanged, which sets
 * the change flag on frmSiwake. Saving, deleting and closing check the main form's mail-check flag
 * and frmSiwake's values before calling the format store.
 */
#include "format_editor/ui/frm_field.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/db_helpers.h"
#include "core/ui/control_helpers.h"
#include "core/ui/frm_orvex.h"
#include "format_editor/format_store.h"
#include "format_editor/ui/editor_text.h"
#include "format_editor/ui/frm_siwake.h"
#include "format_editor/ui/frm_validation.h"

namespace orvx::format_editor::ui {

using core::ui::FormId;
using core::ui::WaitCursor;

namespace {

const std::string kCaption(kFieldCaption);
const std::string kTitle(kEditorTitle);

// The grid's column widths where the page has room for all of them, and the
// narrowest a column is made where it has not.
constexpr std::array<int, kGridCols> kColumnWidths{200, 180, 70, 60, 180};
// The widths are summed at compile time: 200+180+70+60+180 = 690. The sum sets the size hint's
// width and is the threshold in fitColumns.
constexpr int kColumnsWidth = [] {
    int total = 0;
    for (int w : kColumnWidths) total += w;
    return total;
}();
// This is the floor fitColumns keeps when it shrinks columns to fit a narrow viewport.
constexpr int kNarrowestColumn = 30;

// Built from the pointer and size, so the view needs no terminating null.
QString label(std::string_view t) { return QString::fromUtf8(t.data(), int(t.size())); }

// A drop-down cell: the list comes from `items`; `editable` lets a text be
// typed as well.
class ChoiceDelegate : public QStyledItemDelegate {
  public:
    // items is called each time an editor opens, so the drop-down shows the list as it stands
    // then, for example fieldNames_ after S_SetFieldName.
    ChoiceDelegate(std::function<QStringList()> items, bool editable, QObject* parent)
        : QStyledItemDelegate(parent), items_(std::move(items)), editable_(editable) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* combo = new QComboBox(parent);
        combo->setEditable(editable_);
        if (editable_) {
            // NoInsert keeps typed text out of the list, and removing the completer stops typing
            // from being completed to an entry.
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->setCompleter(nullptr);
        }
        combo->addItems(items_());
        return combo;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* combo = static_cast<QComboBox*>(editor);
        const QString text = index.data(Qt::EditRole).toString();
        // findText gives -1 for a text not in the list, which clears the selection; an editable
        // combo then gets the text back as its edit text.
        combo->setCurrentIndex(combo->findText(text));
        if (editable_) combo->setEditText(text);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        // currentText holds either the selected entry or, in an editable combo, the typed text.
        model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
    }

  private:
    std::function<QStringList()> items_;
    bool editable_;
};

// A key that edits the text of the focused control: letters, digits, the
// number pad, Backspace, Space, Delete, punctuation and input-method keys,
// without Ctrl.
bool isEditKey(const QKeyEvent* key) {
    // Ctrl combinations such as shortcuts never count as edits.
    if (key->modifiers() & Qt::ControlModifier) return false;
    const int k = key->key();
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)) return true;
    if (k == Qt::Key_Backspace || k == Qt::Key_Space || k == Qt::Key_Delete) return true;
    // Any key with the keypad modifier counts, whatever key it is.
    if (key->modifiers() & Qt::KeypadModifier) return true;
    // This catches printable text the checks above miss, such as punctuation or input-method
    // characters.
    if (!key->text().isEmpty() && key->text()[0].isPrint()) return true;
    return false;
}

}  // namespace

// --- frmConfirm -------------------------------------------------------------

frmConfirm::frmConfirm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmConfirm"));
    setWindowTitle(QStringLiteral("上書きしますか？"));
    auto* layout = new QVBoxLayout(this);
    lblDisplay = new QLabel(this);
    lblDisplay->setObjectName(QStringLiteral("lblDisplay"));
    layout->addWidget(lblDisplay);
    const char* captions[] = {"置き換える", "置き換えない", "以降、置き換える",
                              "以降、置き換えない"};
    for (int i = 0; i < 4; ++i) {
        optMode[i] = new QRadioButton(QString::fromUtf8(captions[i]), this);
        optMode[i]->setObjectName(QStringLiteral("optMode_%1").arg(i));
        layout->addWidget(optMode[i]);
    }
    cmdExec = new QPushButton(QStringLiteral("OK"), this);
    cmdExec->setObjectName(QStringLiteral("cmdExec"));
    cmdExec->setDefault(true);
    layout->addWidget(cmdExec, 0, Qt::AlignRight);
    connect(cmdExec, &QPushButton::clicked, this, [this] { cmdExec_Click(); });
}

void frmConfirm::showEvent(QShowEvent* event) {
    // pintMode preselects a choice only when it is 0–3; any other value shows none checked.
    if (pintMode >= 0 && pintMode < 4) {
        optMode[pintMode]->setChecked(true);
        optMode[pintMode]->setFocus();
    }
    QDialog::showEvent(event);
}

void frmConfirm::cmdExec_Click() {
    // With no button checked the result is 0; the radio buttons share one parent, so at most one
    // is checked.
    pintMode = 0;
    for (int i = 0; i < 4; ++i)
        if (optMode[i]->isChecked()) pintMode = i;
    accept();
}

// --- frmField ------------------------------------------------------------------

frmField::frmField(core::ui::frmOrvex& main, platform::db::Database& db, Interaction& ui,
                   QWidget* parent)
    : QWidget(parent), main_(main), db_(db), ui_(ui) {
    setObjectName(QStringLiteral("frmField"));
    setWindowTitle(q(kCaption));
    setMouseTracking(true);
    // confirm shows the question with a preselected choice and returns the mode picked (0–3).
    // S_NameCopy receives it in cmdCopy_Click, and showModal runs cmdValidation_Click's dialog.
    confirm = [this](const std::string& question, int preselect) {
        frmConfirm dialog(&main_);
        dialog.pintMode = preselect;
        dialog.lblDisplay->setText(q(question));
        dialog.exec();
        return dialog.pintMode;
    };
    showModal = [](QDialog& dialog) { dialog.exec(); };
    build();
    wire();
    // The section column starts read-only and locked-looking.
    setSectionEditable(false);
}

frmField::~frmField() {
    // The toolbar is touched only while main_ is the registered main form; if this page was
    // active, Save is disabled on the way out.
    if (core::ui::gMainForm != &main_) return;
    if (active_)
        if (QAction* save = main_.toolButton(QStringLiteral("Save"))) save->setEnabled(false);
}

frmSiwake* frmField::siwake() const { return dynamic_cast<frmSiwake*>(main_.form(FormId::Siwake)); }

QSize frmField::sizeHint() const {
    constexpr int kRowsShown = 18;
    QSize hint = QWidget::sizeHint();
    const int frame = 2 * sprField->frameWidth();
    // Width = row header + 690 + vertical scroll bar + both frame edges, so all five columns fit
    // without horizontal scrolling.
    const int gridWidth = sprField->verticalHeader()->sizeHint().width() +
                          kColumnsWidth +
                          sprField->verticalScrollBar()->sizeHint().width() + frame;
    // Height = column header + 18 default rows + horizontal scroll bar + frame.
    const int gridHeight = sprField->horizontalHeader()->sizeHint().height() +
                           kRowsShown * sprField->verticalHeader()->defaultSectionSize() +
                           sprField->horizontalScrollBar()->sizeHint().height() + frame;
    const QMargins m = layout() ? layout()->contentsMargins() : QMargins();
    hint.setWidth(std::max(hint.width(), gridWidth + m.left() + m.right()));
    // Inside the layout's hint, the grid's own hint height is swapped for the computed one; the
    // buttons and bottom panel keep their share.
    hint.setHeight(hint.height() - sprField->sizeHint().height() + gridHeight);
    return hint;
}

void frmField::placeInWorkArea(const QWidget* besideFrame) {
    auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    // Placement happens once per page and only when the page sits in an MDI subwindow of an
    // existing MDI area.
    if (placed_ || !frame || !main_.mdiArea) return;
    placed_ = true;
    const QRect area = main_.mdiArea->viewport()->rect();
    // The size is at least the frame's hint and at least the other frame's size, but no larger
    // than the viewport.
    QSize size = frame->sizeHint().expandedTo(besideFrame ? besideFrame->size() : QSize());
    size = size.boundedTo(area.size());
    QPoint at = besideFrame ? besideFrame->pos() : QPoint();
    // Since size is bounded by the area, the clamp's upper bound is never negative. Example: area
    // width 800, size 700, other frame at x 300 gives x 100.
    at.setX(std::clamp(at.x(), 0, area.width() - size.width()));
    at.setY(std::clamp(at.y(), 0, area.height() - size.height()));
    frame->setGeometry(QRect(at, size));
}

void frmField::build() {
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(6, 6, 6, 6);

    auto* buttons = new QHBoxLayout;
    auto button = [this](const char* caption, const char* name) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    cmdUpdate = button("登録", "cmdUpdate");
    cmdDelete = button("削除", "cmdDelete");
    cmdClose = button("閉じる", "cmdClose");
    cmdRowDelete = button("行削除", "cmdRowDelete");
    cmdAllDelete = button("全行削除", "cmdAllDelete");
    cmdRowChange[0] = button("上へ", "cmdRowChange_0");
    cmdRowChange[1] = button("下へ", "cmdRowChange_1");
    for (QPushButton* b : {cmdRowDelete, cmdAllDelete, cmdRowChange[0], cmdRowChange[1]})
        buttons->addWidget(b);
    buttons->addStretch();
    for (QPushButton* b : {cmdUpdate, cmdDelete, cmdClose}) buttons->addWidget(b);
    top->addLayout(buttons);

    // The grid has a fixed kGridRows rows. Every cell is created below, so item(r, c) in rowAt and
    // setRow always has an item.
    sprField = new QTableWidget(kGridRows, kGridCols, this);
    sprField->setObjectName(QStringLiteral("sprField"));
    QStringList headers;
    for (std::string_view h : kGridHeaders) headers << label(h);
    sprField->setHorizontalHeaderLabels(headers);
    sprField->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    for (int c = 0; c < kGridCols; ++c) sprField->setColumnWidth(c, kColumnWidths[c]);
    sprField->verticalHeader()->setDefaultSectionSize(22);
    sprField->setSelectionMode(QAbstractItemView::ContiguousSelection);
    // AnyKeyPressed lets typing open an editor; eventFilter decides which keys also mark the
    // format as changed.
    sprField->setEditTriggers(QAbstractItemView::DoubleClicked |
                              QAbstractItemView::SelectedClicked |
                              QAbstractItemView::AnyKeyPressed);
    sprField->setContextMenuPolicy(Qt::CustomContextMenu);
    // Columns are given to Qt as the 1-based constants minus 1. The output column's list is
    // fieldNames_ and accepts typed names.
    sprField->setItemDelegateForColumn(kColOutput - 1,
                                       new ChoiceDelegate(
                                           [this] {
                                               QStringList l;
                                               for (const std::string& n : fieldNames_) l << q(n);
                                               return l;
                                           },
                                           true, this));
    sprField->setItemDelegateForColumn(
        kColType - 1, new ChoiceDelegate(
                          [] {
                              return QStringList{label(kTypeLabels[0]), label(kTypeLabels[1])};
                          },
                          false, this));
    for (int r = 0; r < kGridRows; ++r)
        for (int c = 0; c < kGridCols; ++c) {
            auto* item = new QTableWidgetItem;
            // The multi-line cell is a checkbox only; it has no editable flag, so its text is
            // never edited.
            if (c == kColMulti - 1) {
                item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Unchecked);
            }
            sprField->setItem(r, c, item);
        }
    // The grid itself is filtered for key presses and its viewport for resizes; both go to
    // eventFilter.
    sprField->installEventFilter(this);
    sprField->viewport()->installEventFilter(this);
    top->addWidget(sprField, 1);

    auto* bottom = new QGridLayout;
    cmdCopy = button("名称ｺﾋﾟｰ", "cmdCopy");
    bottom->addWidget(cmdCopy, 0, 0);
    bottom->addWidget(new QLabel(QStringLiteral("ﾒｰﾙ項目名称をﾃﾞｰﾀ出力項目名にｺﾋﾟｰする"), this), 0,
                      1);
    cmdExecute = button("自動設定", "cmdExecute");
    bottom->addWidget(cmdExecute, 1, 0);
    auto* lblExecute = new QLabel(QStringLiteral("ﾒｰﾙから自動的に項目設定をする"), this);
    lblExecute->setObjectName(QStringLiteral("lblExecute"));
    bottom->addWidget(lblExecute, 1, 1);
    cmdValidation = button("仕訳検証", "cmdValidation");
    bottom->addWidget(cmdValidation, 2, 0);
    auto* fraReserved = new QGroupBox(QStringLiteral("予約語"), this);
    fraReserved->setObjectName(QStringLiteral("fraReserved"));
    auto* reserved = new QVBoxLayout(fraReserved);
    const char* words[] = {"#BODY       ：本文", "#SUBJECT    ：件名", "#TO_ADDRESS  ：受信者ｱﾄﾞﾚｽ",
                           "#FROM_ADDRESS：送信者ｱﾄﾞﾚｽ", "#SENT_DATE   ：送信日時"};
    for (const char* w : words) {
        auto* l = new QLabel(QString::fromUtf8(w), fraReserved);
        l->setFont(QFont(QStringLiteral("monospace")));
        reserved->addWidget(l);
    }
    // The reserved-word box spans all three rows at column 2, and column 1 takes the spare width.
    bottom->addWidget(fraReserved, 0, 2, 3, 1);
    bottom->setColumnStretch(1, 1);
    top->addLayout(bottom);
}

void frmField::wire() {
    connect(cmdUpdate, &QPushButton::clicked, this, [this] { cmdUpdate_Click(); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
    connect(cmdRowDelete, &QPushButton::clicked, this, [this] { cmdRowDelete_Click(); });
    connect(cmdAllDelete, &QPushButton::clicked, this, [this] { cmdAllDelete_Click(); });
    connect(cmdRowChange[0], &QPushButton::clicked, this, [this] { cmdRowChange_Click(0); });
    connect(cmdRowChange[1], &QPushButton::clicked, this, [this] { cmdRowChange_Click(1); });
    connect(cmdCopy, &QPushButton::clicked, this, [this] { cmdCopy_Click(); });
    connect(cmdExecute, &QPushButton::clicked, this, [this] { cmdExecute_Click(); });
    connect(cmdValidation, &QPushButton::clicked, this, [this] { cmdValidation_Click(); });
    // Qt's 0-based row and column become the 1-based numbers the rest of the page uses.
    connect(sprField, &QTableWidget::cellChanged, this,
            [this](int r, int c) { cellChanged(r + 1, c + 1); });
    // Qt gives the new cell before the previous one; cellLeft takes the left cell first.
    connect(sprField, &QTableWidget::currentCellChanged, this,
            [this](int r, int c, int pr, int pc) { cellLeft(pr + 1, pc + 1, r + 1, c + 1); });
    connect(sprField, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = sprField->indexAt(pos);
        sprField->setFocus();
        if (index.isValid()) sprField->setCurrentCell(index.row(), index.column());
        // The clicked cell becomes current before the menu opens, so the menu's commands act on
        // it.
        if (main_.mnuFieldSub) main_.mnuFieldSub->popup(sprField->viewport()->mapToGlobal(pos));
    });
    // Activation is followed only when the main form has an MDI area.
    if (main_.mdiArea)
        connect(main_.mdiArea, &QMdiArea::subWindowActivated, this,
                [this](QMdiSubWindow* sub) { activated(sub); });
}

void frmField::markChanged() {
    if (frmSiwake* p = siwake()) p->setBytChangeData(1);
}

// Always reports success after marking the change.
bool frmField::setChangeData() {
    markChanged();
    return true;
}

// --- the grid's contents -------------------------------------------------------------

GridRow frmField::rowAt(int r) const {
    GridRow row;
    row.itemName = s(sprField->item(r - 1, kColItem - 1)->text());
    row.outputName = s(sprField->item(r - 1, kColOutput - 1)->text());
    const QString type = sprField->item(r - 1, kColType - 1)->text();
    // The first type label reads as 0, the second as 1, and anything else, empty included, as -1.
    row.type = type == label(kTypeLabels[0]) ? 0 : type == label(kTypeLabels[1]) ? 1 : -1;
    row.multiLine = sprField->item(r - 1, kColMulti - 1)->checkState() == Qt::Checked;
    row.section = s(sprField->item(r - 1, kColSection - 1)->text());
    return row;
}

void frmField::setRow(int r, const GridRow& row) {
    // filling_ is saved and restored rather than cleared, so a call nested in showGrid or another
    // filled write does not end the caller's suppression early.
    const bool was = filling_;
    filling_ = true;
    auto set = [&](int col, const QString& text) {
        QTableWidgetItem* item = sprField->item(r - 1, col - 1);
        // Only differing text is written, which avoids needless signals and repaints.
        if (item->text() != text) item->setText(text);
    };
    set(kColItem, q(row.itemName));
    set(kColOutput, q(row.outputName));
    set(kColType, row.type < 0 || row.type > 1 ? QString() : label(kTypeLabels[row.type]));
    QTableWidgetItem* multi = sprField->item(r - 1, kColMulti - 1);
    const Qt::CheckState state = row.multiLine ? Qt::Checked : Qt::Unchecked;
    if (multi->checkState() != state) multi->setCheckState(state);
    set(kColSection, q(row.section));
    filling_ = was;
}

ItemGrid frmField::grid() const {
    ItemGrid g;
    // All kGridRows rows are read, empty ones included.
    for (int r = 1; r <= kGridRows; ++r) g.row(r) = rowAt(r);
    return g;
}

void frmField::showGrid(const ItemGrid& g) {
    sprField->setUpdatesEnabled(false);
    for (int r = 1; r <= kGridRows; ++r) setRow(r, g.row(r));
    sprField->setUpdatesEnabled(true);
}

void frmField::showRows(const std::vector<GridRow>& rows) {
    ItemGrid g;
    g.assign(rows);
    showGrid(g);
}

void frmField::S_ClearSpr() {
    showGrid(ItemGrid{});
    fieldNames_.clear();
    bytSprDisplay = 0;
}

// True when any row up to the last data row has an output name; an empty grid gives false.
bool frmField::F_CheckEnterSpread() const {
    const ItemGrid g = grid();
    const int last = g.lastDataRow();
    for (int r = 1; r <= last; ++r)
        if (!g.row(r).outputName.empty()) return true;
    return false;
}

void frmField::setFieldNames(const std::vector<std::string>& names) { fieldNames_ = names; }

void frmField::S_SetFieldName(const std::string& path, const std::string& table) {
    frmSiwake* p = siwake();
    // While frmSiwake's chkCreateMdb is checked, no names are read and the list is emptied.
    if (p && p->chkCreateMdb->isChecked()) {
        fieldNames_.clear();
        return;
    }
    // The database at path is opened for each call and closed once the names are read.
    platform::db::Database source = platform::db::Database::open(path);
    std::vector<std::string> names;
    core::S_GetFieldNames(source, table, names);
    source.close();
    fieldNames_ = names;
}

void frmField::setSectionEditable(bool editable) {
    sectionEditable_ = editable;
    const bool was = filling_;
    filling_ = true;
    // Locked cells take the palette's disabled base brush; editable ones go back to the default
    // brush.
    const QBrush locked = palette().brush(QPalette::Disabled, QPalette::Base);
    for (int r = 0; r < kGridRows; ++r) {
        QTableWidgetItem* item = sprField->item(r, kColSection - 1);
        Qt::ItemFlags f = item->flags();
        item->setFlags(editable ? (f | Qt::ItemIsEditable) : (f & ~Qt::ItemIsEditable));
        item->setBackground(editable ? QBrush() : locked);
    }
    filling_ = was;
}

void frmField::setActiveCell(int row, int col) {
    // movingBack_ makes cellLeft ignore this move, so returning to a cell does not itself count as
    // leaving one.
    movingBack_ = true;
    sprField->setCurrentCell(row - 1, col - 1);
    movingBack_ = false;
    sprField->setFocus();
}

// --- cell events -------------------------------------------------------------------

void frmField::cellChanged(int row, int col) {
    // Writes made by setRow or setSectionEditable are not edits.
    if (filling_) return;
    markChanged();
    frmSiwake* p = siwake();
    if (col != kColOutput || !p) return;
    const ConditionValues v = p->currentValues();
    // The type is looked up only for the output column, and only when the condition kind is kTable
    // with a path and a listed table.
    if (v.kind != kTable || v.dbPath.empty() || !v.tableListed()) return;
    // The type of the field chosen from the existing table.
    try {
        platform::db::Database source = platform::db::Database::open(v.dbPath);
        const int type = core::F_GetFieldType(source, v.tblName, rowAt(row).outputName);
        source.close();
        // F_GetFieldType codes 2–7, 20 and 21 give the second type label (1) and any other code
        // the first (0). setRow raises filling_, so this write does not re-enter.
        const bool number = (type >= 2 && type <= 7) || type == 20 || type == 21;
        GridRow r = rowAt(row);
        r.type = number ? 1 : 0;
        setRow(row, r);
    } catch (const std::exception&) {
        // A database that cannot be opened leaves the type as it is.
    }
}

void frmField::cellLeft(int row, int col, int, int) {
    // Nothing runs during moves made by the code, during name copy or filling, or when no previous
    // cell existed (Qt's -1 becomes 0 here).
    if (movingBack_ || bytCopying || filling_ || row < 1 || col < 1) return;
    frmSiwake* p = siwake();
    ItemGrid g = grid();
    // The copy taken before leaveCell lets only the rows it changed be written back and marked.
    const ItemGrid before = g;
    CellContext ctx;
    ctx.bareRepeatNames = p && p->currentValues().bareRepeatNames();
    ctx.fieldNames = fieldNames_;
    ctx.repeatCount = mintRepeatCount_;
    bool stay = false;
    try {
        // leaveCell may change g and ctx.repeatCount; a true result keeps the user on the cell
        // just left.
        stay = leaveCell(g, row, col, ctx, ui_, kCaption);
    } catch (const std::exception&) {
        // On an exception the grid and repeat count stay as they were.
        return;
    }
    mintRepeatCount_ = ctx.repeatCount;
    for (int r = 1; r <= kGridRows; ++r)
        if (!(g.row(r) == before.row(r))) {
            setRow(r, g.row(r));
            markChanged();
        }
    // Deferred with a zero timer, so the move back runs after Qt has finished the current cell
    // change.
    if (stay) QTimer::singleShot(0, this, [this, row, col] { setActiveCell(row, col); });
}

// --- row commands ------------------------------------------------------------------

void frmField::cmdRowDelete_Click() {
    // With no current row, r is 0 and nothing happens.
    const int r = sprField->currentRow() + 1;
    if (r < 1) return;
    if (ui_.ask(std::to_string(r) + "行目を削除しますか？", kCaption, Buttons::YesNo, kNo,
                Icon::Question) != kYes)
        return;
    ItemGrid g = grid();
    g.deleteRows(r, r);
    showGrid(g);
    markChanged();
    // The cursor stays on the same row number, in the current column or column 1 when there is
    // none.
    setActiveCell(r, sprField->currentColumn() + 1 > 0 ? sprField->currentColumn() + 1 : 1);
}

void frmField::S_InsertRow() {
    const int r = sprField->currentRow() + 1;
    if (r < 1) return;
    ItemGrid g = grid();
    // insertRow refuses when the last row holds data; the message names kGridRows as that row.
    if (!g.insertRow(r)) {
        ui_.notify(std::to_string(kGridRows) + "行目にデータがあるため、行を挿入できません。",
                   kCaption, Icon::Information);
        return;
    }
    showGrid(g);
    markChanged();
    setActiveCell(r, kColItem);
}

void frmField::cmdAllDelete_Click() {
    if (ui_.ask("全件削除しますか？", kCaption, Buttons::YesNo, kNo, Icon::Question) != kYes)
        return;
    showGrid(ItemGrid{});
    markChanged();
}

void frmField::cmdRowChange_Click(int index) {
    const int r = sprField->currentRow() + 1;
    if (r < 1) return;
    ItemGrid g = grid();
    int to = r;
    // 上へ on row 1 and 下へ on the last row move nothing, but the format is still marked as changed
    // below.
    if (index == 0 && r >= 2) to = r - 1;
    if (index == 1 && r < kGridRows) to = r + 1;
    if (to != r) {
        // Only the two swapped rows are rewritten, not the whole grid.
        g.swapRows(r, to);
        setRow(r, g.row(r));
        setRow(to, g.row(to));
        setActiveCell(to, kColItem);
    }
    markChanged();
    sprField->setFocus();
}

void frmField::deleteSelectedRows() {
    const QList<QTableWidgetSelectionRange> ranges = sprField->selectedRanges();
    if (ranges.isEmpty()) return;
    // Rows are spanned from the lowest top to the highest bottom over all ranges. Example: one
    // range over rows 3–5 and columns 1–2 gives 6 cells and deletes rows 3–5.
    int first = kGridRows, last = 0, cells = 0;
    for (const auto& range : ranges) {
        first = std::min(first, range.topRow() + 1);
        last = std::max(last, range.bottomRow() + 1);
        cells += range.rowCount() * range.columnCount();
    }
    // A single selected cell deletes no rows here.
    if (cells < 2) return;
    if (ui_.ask("削除しますか？", kCaption, Buttons::YesNo, kNo, Icon::Question) != kYes) {
        sprField->setFocus();
        return;
    }
    WaitCursor pointer(main_.bytMailCheck == 0);
    ItemGrid g = grid();
    g.deleteRows(first, last);
    showGrid(g);
    markChanged();
    sprField->setFocus();
}

void frmField::cmdCopy_Click() {
    if (ui_.ask("「メール項目名称」の内容を「データ項目名」にコピーしますか？", kCaption,
                Buttons::YesNo, kYes, Icon::Question) != kYes)
        return;
    // cellLeft returns early while bytCopying is set, so cell moves caused by the copy are not
    // validated.
    FlagHold hold(bytCopying);
    ItemGrid g = grid();
    // S_NameCopy edits the copy and may ask through confirm; the grid is shown and marked only
    // when it reports a change.
    if (S_NameCopy(g, confirm)) {
        showGrid(g);
        markChanged();
    }
}

void frmField::cmdExecute_Click() {
    frmSiwake* p = siwake();
    if (!p) return;
    try {
        // The free-split mode has no automatic setup; the notice names the split character from
        // optSplitFree.
        if (p->mintSplit_index() == kModeFree) {
            ui_.notify(
                "区切り文字：" + s(p->optSplitFree->text()) + " は [自動設定] は行えません。",
                kCaption, Icon::Information);
            return;
        }
        // The question is asked only when the grid already holds output names; answering no leaves
        // everything as it is.
        if (F_CheckEnterSpread() && ui_.ask("設定されている内容が初期化されますがよろしいですか？",
                                            kCaption, Buttons::YesNo, kNo, Icon::None) != kYes)
            return;
        p->S_FieldDisplay();
        const ConditionValues v = p->currentValues();
        // After S_FieldDisplay the field names are reloaded for a listed table target.
        if (v.kind == kTable && !v.dbPath.empty() && v.tableListed())
            S_SetFieldName(v.dbPath, v.tblName);
    } catch (const std::exception& e) {
        ui_.notify(e.what(), kCaption, Icon::Critical);
    }
}

void frmField::cmdValidation_Click() {
    frmSiwake* p = siwake();
    if (!p) return;
    frmValidation dialog(p->currentValues(), grid(), ui_, &main_);
    showModal(dialog);
}

// --- save, delete, close -----------------------------------------------------------------

void frmField::setEnabledInputs(bool on) { main_.S_Enabled(this, on); }

// Text typed into a cell whose editor is still open (the toolbar's Save
// takes no focus) goes into the grid before the save reads it.
void frmField::commitCellEditor() {
    // An open editor is the focused widget inside the grid's viewport.
    QWidget* editor = QApplication::focusWidget();
    // The walk climbs from the focused widget to the viewport's direct child, the open editor;
    // with none open, editor ends up null.
    while (editor && editor->parentWidget() != sprField->viewport())
        editor = editor->parentWidget();
    QAbstractItemDelegate* delegate = sprField->itemDelegateForIndex(sprField->currentIndex());
    if (!editor || !delegate) return;
    // commitData writes the editor's text into the cell, then closeEditor closes it without
    // moving.
    Q_EMIT delegate->commitData(editor);
    Q_EMIT delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

bool frmField::save() {
    // A save or delete already running blocks a second one.
    if (bytUpdate_ == 1) return false;
    commitCellEditor();
    if (main_.bytMailCheck == 1) {
        ui_.notify("新着メールをチェック中です。\r\nチェックが終了してから更新してください。",
                   kTitle, Icon::None);
        return false;
    }
    frmSiwake* p = siwake();
    if (!p) return false;
    if (!p->S_HissuCheck()) return false;
    const ItemGrid g = grid();
    const ConditionValues v = p->currentValues();
    // bytNo_enter_ stays 1 when S_CheckSpread refuses and is cleared only when the check passes.
    bytNo_enter_ = 1;
    if (const std::optional<SpreadRefusal> refused = S_CheckSpread(g, v, ui_, kCaption)) {
        main_.S_FormShow(FormId::Field);
        // A refusal with row 0 focuses the grid without picking a cell.
        if (refused->row > 0)
            setActiveCell(refused->row, refused->col);
        else
            sprField->setFocus();
        return false;
    }
    bytNo_enter_ = 0;

    WaitCursor pointer(main_.bytMailCheck == 0);
    const bool batch = main_.bytBatch == 1;
    // Inputs are disabled for the save except in batch mode.
    if (!batch) setEnabledInputs(false);
    bytUpdate_ = 1;
    while (main_.bytMailCheck == 1) ui_.pump();
    const SaveResult result = saveFormat(db_, v, g, ui_);
    bytUpdate_ = 0;
    if (!batch) setEnabledInputs(true);
    pointer.release();
    // On Saved, frmSiwake learns whether the format was new; a Refused result brings this page
    // forward, and other outcomes just return false.
    if (result.outcome == SaveOutcome::Saved) {
        p->formatSaved(result.isNew);
        return true;
    }
    if (result.outcome == SaveOutcome::Refused) main_.S_FormShow(FormId::Field);
    return false;
}

void frmField::cmdDelete_Click() {
    if (bytUpdate_ == 1) return;
    if (main_.bytMailCheck == 1) {
        ui_.notify("新着メールをチェック中です。\r\nチェックが終了してから削除してください。",
                   kTitle, Icon::None);
        return;
    }
    frmSiwake* p = siwake();
    if (!p) return;
    const int index = p->cboFmt_name->currentIndex();
    // A typed name that does not match the selected entry is rejected: the item text at the
    // current index must equal the edit text.
    if (index < 0 || p->cboFmt_name->itemText(index) != p->cboFmt_name->currentText()) {
        ui_.notify("削除するフォーマットを入力または選択してください。", kTitle, Icon::Information);
        main_.S_FormShow(FormId::Siwake);
        p->cboFmt_name->setFocus();
        return;
    }
    const std::string name = s(p->cboFmt_name->currentText());
    if (ui_.ask(name + " を削除しますか？", kTitle, Buttons::YesNo, kNo, Icon::Question) != kYes)
        return;
    WaitCursor pointer(main_.bytMailCheck == 0);
    setEnabledInputs(false);
    bytUpdate_ = 1;
    while (main_.bytMailCheck == 1) ui_.pump();
    const DeleteOutcome outcome = deleteFormat(db_, name, ui_);
    setEnabledInputs(true);
    bytUpdate_ = 0;
    if (outcome == DeleteOutcome::Deleted) p->formatDeleted();
}

// True means closing may go ahead: nothing changed, a mail check is running, the user chose No
// (the change flag is cleared), or chose Yes and the save succeeded. Cancel, a failed save or a
// running update give false.
bool frmField::settlePendingEdits() {
    if (bytUpdate_ == 1) return false;
    if (main_.bytMailCheck == 1) return true;
    frmSiwake* p = siwake();
    if (!p || p->bytChangeData() == 0) return true;
    const int answer = ui_.ask("未更新のデータを更新しますか？", kTitle, Buttons::YesNoCancel, kYes,
                               Icon::Question);
    if (answer == kYes) return save();
    if (answer == kNo) {
        p->setBytChangeData(0);
        return true;
    }
    return false;
}

void frmField::unloadBoth() {
    // closing_ is set first, so the close event this unload raises does not ask again.
    closing_ = true;
    if (frmSiwake* p = siwake()) {
        p->allowClose();
        main_.S_FormUnload(FormId::Siwake);
    }
    main_.S_FormUnload(FormId::Field);
}

void frmField::cmdClose_Click() {
    if (settlePendingEdits()) unloadBoth();
}

void frmField::cmdUp_Click() {
    bytPageSwitch = 1;
    main_.S_FormShow(FormId::Siwake);
}

// --- window events -------------------------------------------------------------------

void frmField::activated(QMdiSubWindow* sub) {
    // followActivation decides whether this activation concerns the page; if so, the repeat count
    // is recomputed from the grid.
    if (!followActivation(main_, this, 1, kLastFormatPage, sub, active_, {&bytPageSwitch})) return;
    mintRepeatCount_ = commonRepeatCount(grid(), mintRepeatCount_);
}

void frmField::closeEvent(QCloseEvent* event) {
    // Asking happens only for closes not started by unloadBoth or by unloading everything.
    if (!closing_ && !main_.unloadingAll) {
        // The frame's close box asks as "閉じる" does; both pages close.
        if (!settlePendingEdits()) {
            event->ignore();
            return;
        }
        closing_ = true;
        if (frmSiwake* p = siwake()) {
            p->allowClose();
            // Deferred, so the frmSiwake page unloads after this close event has finished.
            QTimer::singleShot(0, &main_, [m = &main_] { m->S_FormUnload(FormId::Siwake); });
        }
    }
    hideEditorControls(main_);
    QWidget::closeEvent(event);
}

void frmField::mouseMoveEvent(QMouseEvent* event) {
    // Moving over the page resets the main form's label colour while its flag is set.
    if (main_.bytLabelForeColor == 1) main_.S_LabelForeColorEdit(QString(), 0);
    QWidget::mouseMoveEvent(event);
}

void frmField::fitColumns() {
    const int room = sprField->viewport()->width();
    // At 690 pixels or wider, the fixed widths are restored.
    if (room >= kColumnsWidth) {
        for (int c = 0; c < kGridCols; ++c) sprField->setColumnWidth(c, kColumnWidths[c]);
        return;
    }
    // Narrower than the columns: each gives up its share, so that none is
    // pushed out of sight behind the scroll bar.
    int used = 0;
    for (int c = 0; c < kGridCols - 1; ++c) {
        // Example: room 345 gives 100, 90, 35 and 30 (the floor); the used 255 leaves 90 for the
        // last column, 345 in all.
        const int width = std::max(kNarrowestColumn, kColumnWidths[c] * room / kColumnsWidth);
        sprField->setColumnWidth(c, width);
        used += width;
    }
    sprField->setColumnWidth(kGridCols - 1, std::max(kNarrowestColumn, room - used));
}

bool frmField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == sprField->viewport() && event->type() == QEvent::Resize) fitColumns();
    if (watched == sprField && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_F2:
            case Qt::Key_F3:
            case Qt::Key_F4:
                // F2–F4 are swallowed and never reach the grid.
                return true;
            case Qt::Key_Delete:
                markChanged();
                // The format is marked as changed before the selected rows are deleted, even if
                // the user then declines, and the key never reaches the grid.
                deleteSelectedRows();
                return true;
            case Qt::Key_Escape:
                // Escape passes to the grid without marking a change.
                break;
            default:
                if (isEditKey(key)) markChanged();
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace orvx::format_editor::ui
