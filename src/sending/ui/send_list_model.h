#pragma once
// The rows of the send list: the send check, the To address and the subject
// of each listed prepared mail; row n (from 1) shows the mail "sr_" n ".ovb".
// The merge build adds the rows through its sink.
#include <QAbstractTableModel>
#include <vector>

#include "sending/merge_build.h"

namespace orvx::sending::ui {

class SendListModel : public QAbstractTableModel, public SendListSink {
    Q_OBJECT
  public:
    explicit SendListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    // A new row, checked (rows come in mail order).
    void addRow(std::int64_t row, const std::string& to, const std::string& subject) override;
    void clear();
    // Checks or clears every row at once.
    void checkAll(bool on);
    void setChecked(int row, bool on);  // row from 1
    bool checked(int row) const;        // row from 1
    // The checks of rows 1 to the last, as they are now.
    std::vector<bool> checks() const;
    // The To and the subject shown in a row (from 1).
    void setMail(int row, const QString& to, const QString& subject);
    QString to(int row) const;
    QString subject(int row) const;
    // A row (from 1) whose prepared mail the operator has changed in the
    // mail editor since the list was built, and how many rows are so.
    void setEdited(int row);
    int editedCount() const;

  private:
    struct Row {
        bool checked = true;
        QString to, subject;
        bool edited = false;
    };
    std::vector<Row> rows_;
};

}  // namespace orvx::sending::ui
