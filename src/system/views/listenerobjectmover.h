#pragma once

#include "system/views/positionkeymover.h"

class ListenerObject;

// Drags a listener position or an audience area through "pos_x" and "pos_y".
class ListenerObjectMover : public PositionKeyMover
{
public:
    ListenerObjectMover(ListenerObject *object, const QPointF &startPoint);
};
