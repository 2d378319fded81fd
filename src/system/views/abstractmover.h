#pragma once

class QPointF;

// One drag of a plan-view object; points are plan coordinates in metres.
class AbstractMover
{
public:
    virtual ~AbstractMover() = default;
    virtual void moveTo(const QPointF &point) = 0;
    // Keeps the position written last.
    virtual void finish() = 0;
    // Puts the object back where the drag began.
    virtual void cancel() = 0;
};
