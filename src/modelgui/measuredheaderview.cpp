/*
 * Answers section size queries from a cache keyed by logical index and filled on demand. An entry
 * counts only while the section's text and the sort indicator's state equal those it was measured
 * with. Changes that this comparison cannot see clear the whole cache, through model signals wired
 * in setModel() and through widget events.
 */
#include "modelgui/measuredheaderview.h"

#include <QAbstractItemModel>
#include <QEvent>

MeasuredHeaderView::MeasuredHeaderView(Qt::Orientation orientation, QWidget *parent)
    : QHeaderView(orientation, parent)
{
}

void MeasuredHeaderView::setModel(QAbstractItemModel *newModel)
{
    if (QAbstractItemModel *old = model())
        disconnect(old, nullptr, this, nullptr);
    forget();
    QHeaderView::setModel(newModel);
    if (!newModel)
        return;
    connect(newModel, &QAbstractItemModel::headerDataChanged, this, &MeasuredHeaderView::forget);
    connect(newModel, &QAbstractItemModel::modelReset, this, &MeasuredHeaderView::forget);
    connect(newModel, &QAbstractItemModel::layoutChanged, this, &MeasuredHeaderView::forget);
    // Sections are columns in a horizontal header and rows in a vertical one; only changes along
    // that axis shift the logical indexes that key the cache.
    if (orientation() == Qt::Horizontal) {
        connect(newModel, &QAbstractItemModel::columnsInserted, this, &MeasuredHeaderView::forget);
        connect(newModel, &QAbstractItemModel::columnsRemoved, this, &MeasuredHeaderView::forget);
        connect(newModel, &QAbstractItemModel::columnsMoved, this, &MeasuredHeaderView::forget);
    } else {
        connect(newModel, &QAbstractItemModel::rowsInserted, this, &MeasuredHeaderView::forget);
        connect(newModel, &QAbstractItemModel::rowsRemoved, this, &MeasuredHeaderView::forget);
        connect(newModel, &QAbstractItemModel::rowsMoved, this, &MeasuredHeaderView::forget);
    }
}

void MeasuredHeaderView::forget()
{
    m_measured.clear();
}

QSize MeasuredHeaderView::sectionSizeFromContents(int logicalIndex) const
{
    const QAbstractItemModel *source = model();
    if (!source)
        return QHeaderView::sectionSizeFromContents(logicalIndex);
    const QString text = source->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    // A shown sort indicator takes room in every section.
    const bool sortIndicator = isSortIndicatorShown();
    const auto known = m_measured.constFind(logicalIndex);
    if (known != m_measured.constEnd() && known->text == text && known->sortIndicator == sortIndicator)
        return known->size;
    const QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    // After a changed text or indicator this replaces the section's outdated entry.
    m_measured.insert(logicalIndex, {text, sortIndicator, size});
    return size;
}

bool MeasuredHeaderView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::LocaleChange:
        // These can alter the size while text and indicator still compare equal. The cache is
        // cleared before the base class handles the event, as that may already ask for sizes.
        forget();
        break;
    default:
        break;
    }
    return QHeaderView::event(event);
}
