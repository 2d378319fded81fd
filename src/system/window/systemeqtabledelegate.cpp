/*
 * Paints the EQ table and builds its buttons, and keeps the highlighted EQ in step between table
 * and plot. The link runs on the zero-based row: cells report it through the view's entered
 * signal, buttons carry it as a property that the event filter reads when the pointer enters them,
 * and leaving the view clears the highlight with -1. Rows can shift under existing buttons, so
 * paint() brings that property and the marker up to date. Until associateEqGui() is called, no
 * plot is highlighted.
 */
#include "system/window/systemeqtabledelegate.h"

#include "editorwidgets/eqgui.h"
#include "modelgui/abstracttreetablemodel.h"
#include "modelgui/palette.h"
#include "modelgui/qelgui.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>
#include <QPushButton>

namespace {

using Roles = AbstractTreeTableModel;

const char EqId[] = "eqId";

} // namespace

SystemEqTableDelegate::SystemEqTableDelegate(QAbstractItemView *view)
    : EqTableDelegate(view)
{
}

QIcon SystemEqTableDelegate::markerIcon(int n)
{
    QIcon icon(QStringLiteral("://resources/eqmarkers/off-%1.png").arg(n));
    icon.addFile(QStringLiteral("://resources/eqmarkers/circle%1.png").arg(n), QSize(18, 18), QIcon::Normal, QIcon::On);
    return icon;
}

void SystemEqTableDelegate::associateEqGui(EqGui *gui)
{
    connect(this, &SystemEqTableDelegate::elementHovered, gui, &EqGui::setHighlightEq);
    connect(view(), &QAbstractItemView::entered, this,
            [this](const QModelIndex &index) { emit elementHovered(index.data(Roles::RowRole).toInt()); });
    // The filter sees the pointer leave the view; mouse tracking makes the view emit entered
    // without a pressed button.
    view()->installEventFilter(this);
    view()->setMouseTracking(true);
    m_gui = gui;
}

QWidget *SystemEqTableDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                             const QModelIndex &index) const
{
    QWidget *editor = createCommittingEditor(parent, option, index);
    if (m_gui)
        m_gui->setHighlightEq(index.data(Roles::RowRole).toInt());
    return editor;
}

void SystemEqTableDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    setEditorDataQuietly(editor, index);
}

void SystemEqTableDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    EqTableDelegate::paint(painter, option, index);
    QWidget *widget = view()->indexWidget(index);
    if (widget && index.data(Roles::EditorKindRole).toString() == QLatin1String("button")) {
        // Rows move up when an EQ before them goes: the button then stands for another EQ.
        const QVariant eqId = widget->property(EqId);
        const int row = index.data(Roles::RowRole).toInt();
        // For example, once the first EQ is removed, a button made for row 3 and now painted at
        // row 2 gets 2 as its property and marker 3. Unchanged rows skip this, which spares
        // building icons at each paint.
        if (!eqId.isValid() || eqId.toInt() != row) {
            widget->setProperty(EqId, row);
            auto *button = qobject_cast<QAbstractButton *>(widget);
            if (button && index.data(Roles::ButtonKindRole).toString() == QLatin1String("checkbox"))
                button->setIcon(markerIcon(row + 1));
        }
    }
    const bool hovered = index.data(Roles::HoveredRole).toBool();
    // Set when false as well, so that an earlier highlight goes away.
    if (widget)
        QelGui::setStyleProperty(widget, index.column() == 0 ? "highlightLeft" : "highlightRight", hovered);
    if (!hovered)
        return;
    painter->save();
    painter->setPen(Palette::EqTableHoverBorder);
    const QRect r = option.rect;
    painter->drawLine(r.topLeft(), r.topRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->restore();
}

QAbstractButton *SystemEqTableDelegate::createButtonForIndex(const QModelIndex &index) const
{
    QPushButton *button = nullptr;
    const int row = index.data(Roles::RowRole).toInt();
    if (index.data(Roles::ButtonKindRole).toString() == QLatin1String("remove")) {
        button = new QPushButton(Palette::makeIcon(QStringLiteral("minus32"), Palette::LightIcon), QString());
        button->setToolTip(tr("Remove EQ"));
        connect(button, &QPushButton::clicked, this, &SystemEqTableDelegate::forceCommit);
    } else {
        button = new QPushButton(markerIcon(row + 1), QString());
        button->setCheckable(true);
        button->setProperty("glowing", true);
        connect(button, &QPushButton::toggled, this, &SystemEqTableDelegate::forceCommit);
    }
    button->setProperty(EqId, row);
    // The cast is needed because this method is const and a filter object is not. The filter
    // reports the pointer entering the button, which lies over the cell and takes the mouse events
    // there.
    button->installEventFilter(const_cast<SystemEqTableDelegate *>(this));
    return button;
}

bool SystemEqTableDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (m_gui) {
        if (event->type() == QEvent::Leave && watched == view()) {
            m_gui->setHighlightEq(-1);
        } else if (event->type() == QEvent::Enter) {
            bool ok = false;
            // An object without this property gives an invalid variant, for which ok turns false,
            // and the highlight stays as it is.
            const int eqId = watched->property(EqId).toInt(&ok);
            if (ok)
                m_gui->setHighlightEq(eqId);
        }
    }
    // Highlighting consumes no event: the base class gets each one and decides.
    return EqTableDelegate::eventFilter(watched, event);
}
