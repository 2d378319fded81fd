#pragma once

#include <QList>

class QAction;
class QPointF;
class QwtScaleMap;

// What the plan view asks of each of its items: hover and current marks, hit tests in pixels, stacking order and
// the context-menu commands of the item's object.
class ScenarioPlotItem
{
public:
    virtual ~ScenarioPlotItem() = default;

    virtual void setHighlight(bool highlight) = 0;
    virtual void setCurrent(bool current) = 0;
    virtual bool isHighlighted() const = 0;
    // The point is in plan coordinates (metres); the maps are the canvas maps of the bottom and left axes.
    virtual bool contains(const QPointF &point, const QwtScaleMap &xMap, const QwtScaleMap &yMap) const = 0;
    // The higher on top.
    virtual int z() const = 0;
    // The actions belong to the item's object.
    virtual QList<QAction *> actions() = 0;
};
