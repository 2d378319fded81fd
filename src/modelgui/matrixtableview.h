#pragma once

#include <QTableView>

// A table view that reports gaining and losing keyboard focus.
class MatrixTableView : public QTableView
{
    Q_OBJECT

public:
    explicit MatrixTableView(QWidget *parent = nullptr);

signals:
    void focused();
    void unfocused();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};
