#pragma once

// Colour measures of rendered widgets: the WCAG contrast ratio of two colours, and what a picture shows of text on
// its background.

#include <QAbstractButton>
#include <QAction>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QMenu>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace TestSupport {

// WCAG 2 relative luminance of an opaque colour.
inline double relativeLuminance(const QColor &colour)
{
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// From 1 (equal) to 21 (black on white); WCAG asks 4.5 of normal text.
inline double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour most pixels of the area have: the background of the text drawn in it.
inline QColor dominantColour(const QImage &image, const QRect &area = QRect())
{
    const QRect r = area.isValid() ? area.intersected(image.rect()) : image.rect();
    QHash<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor(best);
}

// The contrast of the area's strongest pixel against its dominant colour: for text, the contrast of the glyphs'
// cores, which reach the text colour, against the background.
inline double textContrast(const QImage &image, const QRect &area = QRect())
{
    const QRect r = area.isValid() ? area.intersected(image.rect()) : image.rect();
    const QColor background = dominantColour(image, r);
    double best = 1.0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            best = std::max(best, contrastRatio(QColor(image.pixel(x, y)), background));
    return best;
}

// The contrast of the picture a button shows against the button around it (the picture is centred in the button).
inline double iconContrast(QAbstractButton *button)
{
    const QRect icon(QPoint(0, 0), button->iconSize());
    return textContrast(button->grab().toImage(), icon.translated(button->rect().center() - icon.center()));
}

// The contrast of the picture a menu entry shows against the menu, as the menu draws it: the picture comes first in
// the entry, in a square of the entry's height. The menu is shown for it.
inline double menuPictureContrast(QMenu *menu, QAction *action)
{
    if (!menu->isVisible())
        menu->popup(QPoint(0, 0));
    const QRect entry = menu->actionGeometry(action);
    return textContrast(menu->grab().toImage(), QRect(entry.topLeft(), QSize(entry.height(), entry.height())));
}

// Pixels of the area with a clear hue (HSV saturation above 60 of 255 and value above 40): the theme's orange or
// blue, where a disabled control shows only greys.
inline int colouredPixels(const QImage &image, const QRect &area = QRect())
{
    const QRect r = area.isValid() ? area.intersected(image.rect()) : image.rect();
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            if (c.alpha() > 128 && c.hsvSaturation() > 60 && c.value() > 40)
                ++n;
        }
    return n;
}

} // namespace TestSupport
