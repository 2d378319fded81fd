/*
 * Stacks sections vertically and remembers the stretch each was added with. A section calls back
 * when it is toggled, to have its stretch set to 0 or restored from m_stretch.
 */
#include "editorwidgets/accordeonwidget.h"

#include "editorwidgets/accordeonwidgetitem.h"

#include <QVBoxLayout>

AccordeonWidget::AccordeonWidget(QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 7, 0, 0);
    m_layout->setSpacing(7);
    // This stretch stays the last layout item and takes up the free height once all sections are
    // collapsed.
    m_layout->addStretch(0);
}

void AccordeonWidget::addWidget(QWidget *widget, const QString &title, int stretch)
{
    auto *item = new AccordeonWidgetItem(widget, title, this);
    // Inserts before the closing stretch: the first section lands at index 0, the second at 1.
    m_layout->insertWidget(m_layout->count() - 1, item, stretch);
    m_stretch.insert(item, stretch);
}

AccordeonWidgetItem *AccordeonWidget::itemFor(QWidget *widget) const
{
    for (auto it = m_stretch.cbegin(); it != m_stretch.cend(); ++it) {
        // The cast holds because only addWidget fills m_stretch, always with AccordeonWidgetItem
        // keys.
        auto *item = static_cast<AccordeonWidgetItem *>(it.key());
        if (item->contentWidget() == widget)
            return item;
    }
    return nullptr;
}

void AccordeonWidget::setWidgetOpen(QWidget *widget, bool open)
{
    if (AccordeonWidgetItem *item = itemFor(widget))
        item->setOpen(open);
}

void AccordeonWidget::restoreOriginalStretchFactor(QWidget *item)
{
    m_layout->setStretchFactor(item, m_stretch.value(item, 0));
}

void AccordeonWidget::removeStretchFactor(QWidget *item)
{
    m_layout->setStretchFactor(item, 0);
}

int AccordeonWidget::currentStretch(QWidget *widget) const
{
    AccordeonWidgetItem *item = itemFor(widget);
    if (!item)
        return -1;
    return m_layout->stretch(m_layout->indexOf(item));
}
