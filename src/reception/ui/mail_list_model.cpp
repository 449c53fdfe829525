/*
 * Presents received mails as a nine-column Qt table model. setRows turns each MailListRow into a
 * Row through makeRow, which renders the text of every cell once and keeps the mail beside it;
 * data, text and sortBy read only those cached strings afterwards. The Column enum counts from 1
 * while view indexes count from 0, so data adds 1 and makeRow and setJrnl subtract 1. sortBy
 * reorders rows_ and then moves the persistent indexes by mail key, so views keep pointing at the
 * same mails.
 */
#include "reception/ui/mail_list_model.h"

#include <algorithm>

#include "platform/jcode/mime_text.h"

namespace orvx::reception::ui {

namespace {
// Indexed by 0-based view section, so entry 0 heads the kDate column.
const char* const kHeaders[MailListModel::kColumns] = {
    "送信日時", "送信者", "あて先", "件名", "添付", "仕訳", "Message_Id", "FROM", "TO"};
}

MailListModel::MailListModel(QObject* parent) : QAbstractTableModel(parent) {}

int MailListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int MailListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant MailListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    // View column 0 becomes kDate (1), matching the 1-based enum.
    const int column = index.column() + 1;
    if (role == Qt::DisplayRole) return text(index.row(), column);
    if (role == Qt::TextAlignmentRole && (column == kDate || column == kAttach))
        return int(Qt::AlignCenter);
    return {};
}

QVariant MailListModel::headerData(int section, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (o == Qt::Horizontal && section >= 0 && section < kColumns)
        return QString::fromUtf8(kHeaders[section]);
    // Vertical headers show 1-based row numbers: section 0 shows 1.
    if (o == Qt::Vertical) return section + 1;
    return {};
}

MailListModel::Row MailListModel::makeRow(MailListRow mail) {
    Row r;
    auto q = [](const std::string& s) { return QString::fromStdString(s); };
    // Cells are rendered once, here; sortBy later compares these strings, not the raw fields, so a
    // date sort follows the text that displayDate produces.
    r.cells[kDate - 1] = q(displayDate(mail.key.recvDate));
    r.cells[kFrom - 1] = q(jcode::F_GetDisplayName(mail.key.fromName));
    r.cells[kTo - 1] = q(jcode::F_GetDisplayName(mail.toName));
    r.cells[kSubject - 1] = q(mail.subject);
    // Any non-empty attachment text gives the same mark; the attachment names are not shown.
    r.cells[kAttach - 1] = mail.attach.empty() ? QString() : QStringLiteral("有");
    r.cells[kJrnl - 1] = q(jrnlText(mail.jrnlFlg));
    r.cells[kMessId - 1] = q(mail.key.messId);
    // The raw names are kept beside their display forms, so the key columns show the values as
    // stored.
    r.cells[kFromKey - 1] = q(mail.key.fromName);
    r.cells[kToKey - 1] = q(mail.toName);
    // The mail is moved last because the cells above still read from it.
    r.mail = std::move(mail);
    return r;
}

void MailListModel::setRows(std::vector<MailListRow> rows) {
    // A full reset: views drop every index, the persistent ones included.
    beginResetModel();
    rows_.clear();
    rows_.reserve(rows.size());
    for (auto& m : rows) rows_.push_back(makeRow(std::move(m)));
    endResetModel();
}

QString MailListModel::text(int row, int column) const {
    // Here the column is 1-based, unlike the index that data receives.
    if (row < 0 || row >= rowCount() || column < 1 || column > kColumns) return {};
    return rows_[static_cast<std::size_t>(row)].cells[column - 1];
}

int MailListModel::rowOf(const MailKey& key) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].mail.key == key) return static_cast<int>(i);
    return -1;
}

void MailListModel::setJrnl(int row, int flag) {
    if (row < 0 || row >= rowCount()) return;
    Row& r = rows_[static_cast<std::size_t>(row)];
    r.mail.jrnlFlg = flag;
    r.cells[kJrnl - 1] = QString::fromStdString(jrnlText(flag));
    // The view index is 0-based, hence kJrnl - 1.
    const QModelIndex i = index(row, kJrnl - 1);
    Q_EMIT dataChanged(i, i);
}

void MailListModel::sortBy(int key1, int key2, int key3, Qt::SortOrder order) {
    // Out-of-range column numbers are clamped rather than rejected: 0 becomes column 1 (index 0),
    // and 12 becomes column 9 (index 8).
    auto clampCol = [](int c) { return std::clamp(c, 1, int(kColumns)) - 1; };
    const int k[3] = {clampCol(key1), clampCol(key2), clampCol(key3)};
    Q_EMIT layoutAboutToBeChanged();
    // Persistent indexes are recorded by mail key before sorting, because their row numbers lose
    // their meaning once rows_ moves.
    const QModelIndexList before = persistentIndexList();
    std::vector<MailKey> keysBefore;
    for (const QModelIndex& i : before) keysBefore.push_back(row(i.row()).key);
    std::stable_sort(rows_.begin(), rows_.end(), [&](const Row& a, const Row& b) {
        for (int c : k) {
            // The three keys are tried in turn and the first unequal one decides; descending order
            // only flips that result.
            const int cmp = a.cells[c].compare(b.cells[c]);
            if (cmp != 0) return order == Qt::AscendingOrder ? cmp < 0 : cmp > 0;
        }
        // Rows equal on all three keys return false, so stable_sort leaves them in their old
        // order.
        return false;
    });
    QModelIndexList after;
    for (int i = 0; i < before.size(); ++i)
        after.push_back(index(rowOf(keysBefore[static_cast<std::size_t>(i)]), before[i].column()));
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged();
}

}  // namespace orvx::reception::ui
