#pragma once
// The rows of the received-mail list: nine columns, the last three holding
// the key of each mail. A row is looked up by its key; row numbers are only
// positions in the current order.
#include <QAbstractTableModel>
#include <vector>

#include "reception/mail_list.h"

namespace orvx::reception::ui {

class MailListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // Columns, numbered from 1 as the list numbers them.
    enum Column : int {
        kDate = 1,
        kFrom = 2,
        kTo = 3,
        kSubject = 4,
        kAttach = 5,
        kJrnl = 6,
        kMessId = 7,
        kFromKey = 8,
        kToKey = 9,
    };
    static constexpr int kColumns = 9;

    explicit MailListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    void setRows(std::vector<MailListRow> rows);
    void clear() { setRows({}); }
    const MailListRow& row(int index) const { return rows_[static_cast<std::size_t>(index)].mail; }
    // The text of a cell (row from 0, column from 1).
    QString text(int row, int column) const;
    // The position of a mail in the current order, or -1.
    int rowOf(const MailKey& key) const;
    // Changes the sorting mark shown for a mail.
    void setJrnl(int row, int flag);

    // Sorts by three columns (numbered from 1), all in the given order;
    // rows that compare equal keep their order.
    void sortBy(int key1, int key2, int key3, Qt::SortOrder order);

  private:
    struct Row {
        MailListRow mail;
        QString cells[kColumns];
    };
    static Row makeRow(MailListRow mail);
    std::vector<Row> rows_;
};

}  // namespace orvx::reception::ui
