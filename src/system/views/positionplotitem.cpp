/*
 * Shows a listener position as a pinned icon at z 29, just below the loudspeakers' 30. After the
 * position is deleted, the guarded pointer makes icon, aim line and name come back empty.
 */
#include "system/views/positionplotitem.h"

#include "system/model/listenerposition.h"

PositionPlotItem::PositionPlotItem(ListenerPosition *position)
    : IconPlotItem(29, QSize(ListenerPosition::PinWidth, ListenerPosition::PinHeight), true)
    , listenerPosition(position)
{
    updateMarkerSymbol();
}

QIcon PositionPlotItem::objectIcon() const
{
    return listenerPosition ? listenerPosition->icon() : QIcon();
}

QLineF PositionPlotItem::objectAimLine(double length) const
{
    return listenerPosition ? listenerPosition->aimLine(length) : QLineF();
}

QString PositionPlotItem::objectName() const
{
    return listenerPosition ? listenerPosition->get(QStringLiteral("name")).toString() : QString();
}
