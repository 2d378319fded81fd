/*
 * Holds the one shared palette, built at its first use.
 */
#include "modelgui/qelpalette.h"

QelPalette *QelPalette::instance()
{
    static QelPalette palette;
    return &palette;
}
