#pragma once

#include "modelgui/eqtabledelegate.h"

// The delegate of the controller's turned EQ tables (one band per column): the band fields' editors, the band's
// numbered on/off button and its reset button, a frame around the band hovered in the plot, and the band the mouse
// or the editing is on, for the plot to highlight.
class PcEqTableDelegate : public EqTableDelegate
{
    Q_OBJECT

public:
    explicit PcEqTableDelegate(QAbstractItemView *view);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Loading a spin box from the model is no edit: it writes nothing back.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool eventFilter(QObject *object, QEvent *event) override;
    QAbstractButton *createButtonForIndex(const QModelIndex &index) const override;

signals:
    void elementHovered(int eqId);
    void resetRequested();
};
