/*
 * Builds the editors and buttons of the EQ table's cells and ties them to band highlighting in
 * both directions. Each button made here carries its band's number in the "eqId" property and is
 * watched by this delegate, so the mouse entering it emits elementHovered; opening an editor emits
 * the same signal. The other way round, paint reads the model's hover role and marks the cell.
 */
#include "zubcontroller/pceqtabledelegate.h"

#include "modelgui/abstracttreetablemodel.h"
#include "modelgui/palette.h"
#include "modelgui/qelgui.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QPainter>
#include <QPushButton>

namespace {

using Roles = AbstractTreeTableModel;

} // namespace

PcEqTableDelegate::PcEqTableDelegate(QAbstractItemView *view)
    : EqTableDelegate(view)
{
}

QWidget *PcEqTableDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    QWidget *editor = createCommittingEditor(parent, option, index);
    if (auto *box = qobject_cast<QDoubleSpinBox *>(editor))
        box->setAlignment(Qt::AlignCenter);
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        // A combo box has no alignment property for its list, so each entry gets the alignment as
        // item data.
        for (int i = 0; i < box->count(); ++i)
            box->setItemData(i, int(Qt::AlignCenter), Qt::TextAlignmentRole);
    }
    // createEditor is const but the signal is not, hence the cast.
    emit const_cast<PcEqTableDelegate *>(this)->elementHovered(index.data(Roles::RowRole).toInt());
    return editor;
}

void PcEqTableDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    setEditorDataQuietly(editor, index);
}

QAbstractButton *PcEqTableDelegate::createButtonForIndex(const QModelIndex &index) const
{
    QPushButton *button = nullptr;
    if (index.data(Roles::ButtonKindRole).toString() != QLatin1String("checkbox")) {
        button = new QPushButton(Palette::makeIcon(QStringLiteral("recycle32"), Palette::LightIcon), QString());
        // Without an action from the model the button is still created, but a click does nothing.
        if (auto *action = qvariant_cast<QAction *>(index.data(Roles::ValueNamesRole)))
            connect(button, &QPushButton::clicked, action, &QAction::trigger);
    } else {
        // Rows count from 0 and the image names from 1: row 0 loads off-1.png, and circle1.png for
        // the checked state.
        const int n = index.data(Roles::RowRole).toInt() + 1;
        QIcon icon(QStringLiteral("://resources/eqmarkers/off-%1.png").arg(n));
        icon.addFile(QStringLiteral("://resources/eqmarkers/circle%1.png").arg(n), QSize(18, 18), QIcon::Normal,
                     QIcon::On);
        button = new QPushButton(icon, QString());
        button->setCheckable(true);
        button->setProperty("glowing", true);
        connect(button, &QPushButton::toggled, this, &PcEqTableDelegate::forceCommit);
    }
    // eventFilter reads this property back to learn which band the mouse has entered.
    button->setProperty("eqId", index.data(Roles::RowRole).toInt());
    button->installEventFilter(const_cast<PcEqTableDelegate *>(this));
    return button;
}

void PcEqTableDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    EqTableDelegate::paint(painter, option, index);
    const bool hovered = index.data(Roles::HoveredRole).toBool();
    // A widget set on the cell covers what is painted below it, so it shows the hover through its
    // style property instead.
    if (QWidget *widget = view()->indexWidget(index))
        QelGui::setStyleProperty(widget, index.row() == 0 ? "highlightTop" : "highlightBottom", hovered);
    if (!hovered)
        return;
    painter->save();
    painter->setPen(Palette::EqTableHoverBorder);
    const QRect r = option.rect;
    // Only the left and right edges are drawn, so the cells of one column join into a continuous
    // frame.
    painter->drawLine(r.topLeft(), r.bottomLeft());
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->restore();
}

bool PcEqTableDelegate::eventFilter(QObject *object, QEvent *event)
{
    if (event->type() == QEvent::Enter) {
        bool ok = false;
        // ok stays false for objects without the property, which tells them apart from band 0.
        const int eqId = object->property("eqId").toInt(&ok);
        if (ok)
            emit elementHovered(eqId);
    }
    return EqTableDelegate::eventFilter(object, event);
}
