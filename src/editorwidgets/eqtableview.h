#pragma once

#include <QTableView>

// The EQ table. New rows schedule a layout of the table; the plain view would also place its cell buttons at once,
// which lays the whole table out a second time before the pane has given it the height for the new rows.
class EqTableView : public QTableView
{
    Q_OBJECT

public:
    explicit EqTableView(QWidget *parent = nullptr);

protected:
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
};
