#pragma once

#include "modelgui/eqtabledelegate.h"

#include <QPointer>

class EqGui;

// The delegate of the virtual matrix's EQ table: marker buttons that show each EQ's number in the first column,
// remove buttons in the last, spin boxes that commit on every accepted value, and one EQ highlighted in table and
// plot alike.
class SystemEqTableDelegate : public EqTableDelegate
{
    Q_OBJECT

public:
    explicit SystemEqTableDelegate(QAbstractItemView *view);

    // Links the table with the plot: cells and buttons under the pointer highlight their EQ there.
    void associateEqGui(EqGui *gui);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    QAbstractButton *createButtonForIndex(const QModelIndex &index) const override;

    // The marker of EQ number n (1-based): a numbered ring when off, a filled circle when on.
    static QIcon markerIcon(int n);

signals:
    void elementHovered(int eqId) const;

private:
    QPointer<EqGui> m_gui;
};
