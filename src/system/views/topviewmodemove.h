#pragma once

#include "system/views/abstractmover.h"
#include "system/views/abstracttopviewmode.h"

#include <memory>

// Drags the highlighted object: its position follows the mouse until the button is released; Escape puts it back.
class TopViewModeMove : public AbstractTopViewMode
{
public:
    explicit TopViewModeMove(TopViewWidget *widget);

    ZubSystem::UiMode tag() const override { return ZubSystem::Move; }
    void onMouseMove(QMouseEvent *event) override;
    void onMousePress(QMouseEvent *event) override;
    void onMouseRelease(QMouseEvent *event) override;
    void onEscape() override;
    bool isInAction() const override { return mover != nullptr; }

private:
    std::unique_ptr<AbstractMover> mover;
};
