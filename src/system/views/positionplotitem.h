#pragma once

#include "system/views/iconplotitem.h"

#include <QPointer>

class ListenerPosition;

// A listener position in the plan view: a pin in its colour whose point sits on the position, its aim line and its
// name.
class PositionPlotItem : public IconPlotItem
{
public:
    explicit PositionPlotItem(ListenerPosition *position);

    QList<QAction *> actions() override { return {}; }

protected:
    QIcon objectIcon() const override;
    QLineF objectAimLine(double length) const override;
    QString objectName() const override;

private:
    QPointer<ListenerPosition> listenerPosition;
};
