/*
 * Couples the EQ plot with a table of bands and with filters stored in a preset. Hovering a table
 * cell highlights the band of its column, and leaving the table clears the highlight. A change to
 * a filter below the watched address triggers a curve update, and buildExtraFilter chains the
 * active filters found there. Until setExtraFilterAddress is called, the base class supplies that
 * filter.
 */
#include "zubcontroller/pceqgui.h"

#include "algo/preset/presetfilterbridge.h"
#include "algo/serialfilter.h"
#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/treeitembatchaddress.h"
#include "preset/tuvtags.h"

#include <QContextMenuEvent>
#include <QDebug>
#include <QMenu>
#include <QTableView>

#include <exception>

PcEqGui::PcEqGui(QWidget *parent)
    : EqGui(parent)
{
}

void PcEqGui::setAssociatedTable(QTableView *table)
{
    m_associatedTable = table;
    table->installEventFilter(this);
    // Without mouse tracking the view emits entered only while a button is held.
    table->setAttribute(Qt::WA_MouseTracking);
    // The table shows one band per column.
    connect(table, &QAbstractItemView::entered, this, [this](const QModelIndex &index) { setHighlightEq(index.column()); });
}

bool PcEqGui::eventFilter(QObject *object, QEvent *event)
{
    // The entered signal fires for cells only, so leaving the table needs this event to clear the
    // band.
    if (event->type() == QEvent::Leave && m_associatedTable && object == m_associatedTable)
        setHighlightEq(-1);
    return EqGui::eventFilter(object, event);
}

void PcEqGui::setExtraFilterAddress(DevicePreset *preset, const TreeItemAddress &address)
{
    m_extraFilterAddress = address;
    m_extraFilterPreset = preset;
    connect(preset, &DevicePreset::valueChanged, this, [this](const TreeItemAddress &changed) {
        if (changed.isDescendantOf(m_extraFilterAddress) && changed.contains(TuvTags::Filter))
            updateMainCurve();
    });
}

QelAlgo::Filter *PcEqGui::buildExtraFilter()
{
    // The QPointer is also null once the preset has been destroyed.
    if (!m_extraFilterPreset)
        return EqGui::buildExtraFilter();
    // With no active filter the chain is returned empty, not null.
    auto *chain = new QelAlgo::SerialFilter(QelAlgo::SamplingMetaData());
    const QList<TreeItem *> filters = m_extraFilterPreset->itemsForAddress(
        TreeItemBatchAddress {m_extraFilterAddress, TuvTags::Filter, TreeItemBatchAddress::Wildcard {}});
    for (const TreeItem *item : filters) {
        if (!item->getChildData(TuvTags::Active).toBool())
            continue;
        // A filter that cannot be designed (a value the rules have not caught yet) leaves the curve without it.
        try {
            if (std::unique_ptr<QelAlgo::Filter> filter = QelAlgo::buildFilterFromItem(item))
                chain->filters.push_back(std::shared_ptr<const QelAlgo::Filter>(std::move(filter)));
        } catch (const std::exception &e) {
            qWarning() << "Crossover filter left out of the EQ curve:" << e.what();
        } catch (const char *text) {
            // A thrown string literal is no std::exception and needs its own handler.
            qWarning() << "Crossover filter left out of the EQ curve:" << text;
        }
    }
    return chain;
}

void PcEqGui::contextMenuEvent(QContextMenuEvent *event)
{
    // popup() returns at once, so the menu lives on the heap and deletes itself when closed.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    updateActions();
    menu->addActions(bandActions());
    menu->popup(event->globalPos());
}
