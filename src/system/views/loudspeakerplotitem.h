#pragma once

#include "system/views/iconplotitem.h"

#include <QPointer>

class LoudspeakerSystemObject;

// A loudspeaker system in the plan view: its icon (muted while muted), its aim line and its name.
class LoudspeakerPlotItem : public IconPlotItem
{
public:
    explicit LoudspeakerPlotItem(LoudspeakerSystemObject *system);

    // The system's "Mute" action while the system exists.
    QList<QAction *> actions() override;

protected:
    QIcon objectIcon() const override;
    QLineF objectAimLine(double length) const override;
    QString objectName() const override;

private:
    QPointer<LoudspeakerSystemObject> system;
};
