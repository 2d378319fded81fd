/*
 * Feeds the icon item from a loudspeaker system held by a guarded pointer: once the system is
 * deleted, icon, aim line, name and actions come back empty.
 */
#include "system/views/loudspeakerplotitem.h"

#include "system/model/loudspeakersystemobject.h"

LoudspeakerPlotItem::LoudspeakerPlotItem(LoudspeakerSystemObject *system)
    : IconPlotItem(30, QSize(32, 32), false)
    , system(system)
{
    // By now objectIcon() resolves to this class.
    updateMarkerSymbol();
}

QList<QAction *> LoudspeakerPlotItem::actions()
{
    if (!system)
        return {};
    return {system->muteAction()};
}

QIcon LoudspeakerPlotItem::objectIcon() const
{
    return system ? system->icon() : QIcon();
}

QLineF LoudspeakerPlotItem::objectAimLine(double length) const
{
    return system ? system->aimLine(length) : QLineF();
}

QString LoudspeakerPlotItem::objectName() const
{
    return system ? system->name() : QString();
}
