#pragma once

#include "system/views/uimode.h"

#include <QPointF>

class QCursor;
class QMouseEvent;
class TopViewWidget;

// What the plan view does with the mouse; the view holds exactly one mode at a time.
class AbstractTopViewMode
{
public:
    // Shows the cursor on the widget's canvas; the widget is not owned.
    AbstractTopViewMode(TopViewWidget *widget, const QCursor &cursor);
    virtual ~AbstractTopViewMode() = default;

    virtual ZubSystem::UiMode tag() const = 0;
    virtual void onMouseMove(QMouseEvent *event) = 0;
    virtual void onMousePress(QMouseEvent *event) = 0;
    virtual void onMouseRelease(QMouseEvent *event) = 0;
    virtual void onEscape() = 0;
    virtual bool isInAction() const = 0;

protected:
    void setCanvasCursor(const QCursor &cursor);
    // Highlights the item under the event; true when one is highlighted now.
    bool hover(QMouseEvent *event);
    QPointF planPoint(QMouseEvent *event) const;

    TopViewWidget *widget;
};
