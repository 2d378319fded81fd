#pragma once

#include "system/views/abstracttopviewmode.h"

#include <QPoint>

// Pans the plan with any mouse button and highlights the object under the mouse.
class TopViewModeDefault : public AbstractTopViewMode
{
public:
    explicit TopViewModeDefault(TopViewWidget *widget);

    ZubSystem::UiMode tag() const override { return ZubSystem::Default; }
    void onMouseMove(QMouseEvent *event) override;
    void onMousePress(QMouseEvent *event) override;
    void onMouseRelease(QMouseEvent *event) override;
    void onEscape() override {}
    bool isInAction() const override { return panning; }

private:
    bool panning = false;
    QPoint lastPosition;
};
