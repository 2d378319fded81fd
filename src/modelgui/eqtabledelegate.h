#pragma once

#include <QHash>
#include <QMargins>
#include <QStyledItemDelegate>

class QAbstractButton;
class QAbstractItemView;

// The cell delegate of the EQ and filter tables: value lists edit in a combo box, numbers in a spin box with the
// value's range, resolution and unit, and boolean and remove cells carry a button that lives in the cell. Combo
// box choices and button clicks reach the model at once.
class EqTableDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit EqTableDelegate(QAbstractItemView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    // A new cell button for the cell's button kind, without parent; the caller hands it to the view.
    virtual QAbstractButton *createButtonForIndex(const QModelIndex &index) const;

protected slots:
    void forceCommit();

protected:
    bool eventFilter(QObject *object, QEvent *event) override;
    QAbstractItemView *view() const { return m_view; }
    // The editor of the designer's and the controller's EQ tables: a frequency box for hertz, a quality box whose
    // step follows the quality, otherwise the editor above. Spin boxes take a value only when typing ends or an
    // arrow is used, and write it at once.
    QWidget *createCommittingEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const;
    // Loading a spin box from the model is no edit: it writes nothing back. A quality box takes the value's step.
    void setEditorDataQuietly(QWidget *editor, const QModelIndex &index) const;

private:
    QWidget *createPlainEditor(QWidget *parent, const QModelIndex &index) const;
    // An open field closes, unwritten, when another preset takes the rows.
    void leaveWithReplacedRows(QWidget *editor, const QModelIndex &index) const;

    QAbstractItemView *m_view;
    // Where the style puts a cell button within its cell, by cell size.
    mutable QHash<quint64, QMargins> m_buttonMargins;
};
