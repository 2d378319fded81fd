#pragma once

#include <QList>
#include <QObject>

class QTableView;

// Keeps columns of a table stretched over the view's width while their texts fit into equal shares of it; otherwise
// each is as wide as its texts ask, plus an equal part of the width left over, and without any left the table
// scrolls instead of cutting names short. It follows the view's width and the model's rows; it is a child of the
// table.
class ColumnFitter : public QObject
{
    Q_OBJECT

public:
    ColumnFitter(QTableView *table, const QList<int> &columns);

    // Stretches the columns or sizes them to their texts, by what the view's width allows now.
    void fit();
    // The width the column's widest cell and its title ask for.
    int neededWidth(int column) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTableView *m_table;
    QList<int> m_columns;
};
