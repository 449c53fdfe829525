/*
 * A Qt table model over rows_, one Row per prepared mail, with three columns: the send check, the
 * To and the subject. The view edits only the check, through setData, which hands off to
 * setChecked. The send window uses the helpers, which count rows from 1 against Qt's rows from 0;
 * each helper ignores, or answers empty for, a row outside 1 to rowCount. Each change emits
 * dataChanged for the cells it touched, and clear resets the whole model.
 */
#include "sending/ui/send_list_model.h"

#include <algorithm>

namespace orvx::sending::ui {

SendListModel::SendListModel(QObject* parent) : QAbstractTableModel(parent) {}

int SendListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent has no children, which keeps the model a flat table.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SendListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant SendListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& r = rows_[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
        case 0:
            // Column 0 answers only the check state, so it shows a box with no text.
            if (role == Qt::CheckStateRole) return r.checked ? Qt::Checked : Qt::Unchecked;
            break;
        case 1:
            if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return r.to;
            break;
        case 2:
            if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return r.subject;
            break;
        default:
            break;
    }
    return {};
}

bool SendListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only the check in column 0 can be edited from the view; To and subject change only through
    // setMail.
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) return false;
    // Qt's row 0 is setChecked row 1.
    setChecked(index.row() + 1, value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags SendListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == 0) f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant SendListModel::headerData(int section, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole) return {};
    // Row headers count from 1, as the helpers do.
    if (o == Qt::Vertical) return section + 1;
    static const char* kHeaders[] = {"送信", "あて先", "件名"};
    return section >= 0 && section < 3 ? QString::fromUtf8(kHeaders[section]) : QVariant();
}

// The row number is ignored and each call appends, so calls must come in mail order for row n to
// match the nth mail.
void SendListModel::addRow(std::int64_t, const std::string& to, const std::string& subject) {
    const int n = rowCount();
    beginInsertRows({}, n, n);
    rows_.push_back({true, QString::fromStdString(to), QString::fromStdString(subject), false});
    endInsertRows();
}

void SendListModel::clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void SendListModel::checkAll(bool on) {
    // Without this, an empty list would emit a range ending at row -1.
    if (rows_.empty()) return;
    for (Row& r : rows_) r.checked = on;
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

void SendListModel::setChecked(int row, bool on) {
    if (row < 1 || row > rowCount()) return;
    rows_[static_cast<std::size_t>(row - 1)].checked = on;
    Q_EMIT dataChanged(index(row - 1, 0), index(row - 1, 0), {Qt::CheckStateRole});
}

bool SendListModel::checked(int row) const {
    return row >= 1 && row <= rowCount() && rows_[static_cast<std::size_t>(row - 1)].checked;
}

std::vector<bool> SendListModel::checks() const {
    std::vector<bool> out;
    out.reserve(rows_.size());
    for (const Row& r : rows_) out.push_back(r.checked);
    return out;
}

void SendListModel::setMail(int row, const QString& to, const QString& subject) {
    if (row < 1 || row > rowCount()) return;
    Row& r = rows_[static_cast<std::size_t>(row - 1)];
    r.to = to;
    r.subject = subject;
    // No role list is given, so the view refreshes every role of the To and subject cells.
    Q_EMIT dataChanged(index(row - 1, 1), index(row - 1, 2));
}

QString SendListModel::to(int row) const {
    return row >= 1 && row <= rowCount() ? rows_[static_cast<std::size_t>(row - 1)].to : QString();
}

QString SendListModel::subject(int row) const {
    return row >= 1 && row <= rowCount() ? rows_[static_cast<std::size_t>(row - 1)].subject
                                         : QString();
}

void SendListModel::setEdited(int row) {
    if (row >= 1 && row <= rowCount()) rows_[static_cast<std::size_t>(row - 1)].edited = true;
}

// The edited marks are cleared only by clear(), and no cell shows them.
int SendListModel::editedCount() const {
    return static_cast<int>(
        std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.edited; }));
}

}  // namespace orvx::sending::ui
