#pragma once

#include "system/views/positionkeymover.h"

class LoudspeakerSystemObject;

// Drags a loudspeaker system through "ls.pos_x" and "ls.pos_y".
class SpeakerMover : public PositionKeyMover
{
public:
    SpeakerMover(LoudspeakerSystemObject *object, const QPointF &startPoint);
};
