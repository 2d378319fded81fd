#pragma once

#include "system/views/riggingplot.h"

#include <QImage>
#include <QSize>

class LoudspeakerSystemObject;

// The rigging plot of one loudspeaker system as a picture for print: black cabinets on a white canvas, a line array
// from the side with how it hangs, clusters and single speakers obliquely.
class RiggingPicture
{
public:
    static RiggingPlot::Perspective perspectiveFor(const LoudspeakerSystemObject *system);
    // An image of that size; white when there is no system.
    static QImage draw(LoudspeakerSystemObject *system, const QSize &size);
};
