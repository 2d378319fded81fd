/*
 * Only passes the system, its two position keys and the start point to PositionKeyMover.
 */
#include "system/views/speakermover.h"

#include "system/model/loudspeakersystemobject.h"

SpeakerMover::SpeakerMover(LoudspeakerSystemObject *object, const QPointF &startPoint)
    : PositionKeyMover(object, QStringLiteral("ls.pos_x"), QStringLiteral("ls.pos_y"), startPoint)
{
}
