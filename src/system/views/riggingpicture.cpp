#include "system/views/riggingpicture.h"

#include "system/library/speakersystemdescription.h"
#include "system/model/loudspeakersystemobject.h"

#include "modelgui/palette.h"

#include <qwt_plot_curve.h>
#include <qwt_plot_renderer.h>
#include <qwt_symbol.h>

#include <QPainter>
#include <QPalette>
#include <QPen>

RiggingPlot::Perspective RiggingPicture::perspectiveFor(const LoudspeakerSystemObject *system)
{
    return system && system->systemCategory() == SpeakerSystemDescription::LineArray ? RiggingPlot::Side
                                                                                     : RiggingPlot::Oblique;
}

QImage RiggingPicture::draw(LoudspeakerSystemObject *system, const QSize &size)
{
    // Opaque: the PDF then embeds no transparency mask with it.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (!system || size.isEmpty())
        return image;
    // Never shown: the plot only lends its layout, scales and items to the renderer.
    RiggingPlot plot;
    plot.setAutoFillBackground(false);
    plot.setCanvasBackground(QBrush(Qt::white, Qt::SolidPattern));
    // Scales and titles in black too, whatever colours the application's theme gives its widgets.
    QPalette palette = plot.palette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, Qt::black);
    plot.setPalette(palette);
    const QPen black(QBrush(Qt::black), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    plot.setSpeakerPen(black);
    // The screen's light outlines of the pins and of the hanging line would vanish on white.
    plot.pinPointsCurve()->setSymbol(new QwtSymbol(QwtSymbol::Ellipse, Qt::NoBrush, black, QSize(3, 3)));
    QPen mounting = plot.mountingLine()->pen();
    mounting.setColor(Palette::PinPointBrush.color());
    plot.mountingLine()->setPen(mounting);
    plot.setFixedSize(size);
    plot.setPerspective(perspectiveFor(system));
    plot.setSpeakerObject(system);

    QwtPlotRenderer renderer;
    renderer.setDiscardFlag(QwtPlotRenderer::DiscardBackground, true);
    renderer.setDiscardFlag(QwtPlotRenderer::DiscardCanvasFrame, true);
    QPainter painter(&image);
    renderer.render(&plot, &painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}
