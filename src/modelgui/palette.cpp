/*
 * Holds the fixed look of the application: the theme shades, the public constants built from them
 * or from literal HSV values, and functions that derive pens, brushes, icons and style sheets on
 * request. The constants are initialised in the order in which they stand, so the theme comes
 * first and a member can build only on what is defined above it. curveHue gives the line and the
 * fill of a curve the same hue. processStyleSheet carries the theme into style sheet text, and
 * initQelPalette copies a part of it into the shared QelPalette.
 */
#include "modelgui/palette.h"

#include "computation/fullcurveid.h"
#include "modelgui/qelpalette.h"
#include "presetlogic/resourceoverviewwidget.h"

#include <QFile>
#include <QLinearGradient>
#include <QRadialGradient>

#include <qwt_color_map.h>

#include <cmath>

namespace {

// The theme: four families of five shades. alt1 is a copy of base, taken when the constants are built.
const QColor baseColour(255, 172, 58);
const QColor baseBright(255, 197, 117);
const QColor baseWhite(255, 241, 221);
const QColor baseDark(190, 116, 14);
const QColor baseBlack(35, 21, 3);
const QColor complementColour(128, 128, 128);
const QColor complementBright(190, 190, 190);
const QColor complementWhite(255, 255, 255);
const QColor complementDark(64, 64, 64);
const QColor complementBlack(0, 0, 0);
const QColor alt1Colour = baseColour;
const QColor alt1Bright = baseBright;
const QColor alt1White = baseWhite;
const QColor alt1Dark = baseDark;
const QColor alt1Black = baseBlack;
const QColor alt2Colour(50, 120, 179);
const QColor alt2Bright(110, 171, 221);
const QColor alt2White(223, 240, 254);
const QColor alt2Dark(17, 75, 123);
const QColor alt2Black(3, 14, 23);

// Points at the colour instead of copying it, so the replacement text is made from the constant
// itself when a sheet is processed.
struct Placeholder
{
    const char *name;
    const QColor *colour;
};

// In the order in which they are replaced; none is a prefix of another.
const Placeholder placeholders[] = {
    {"@baseColour", &baseColour},
    {"@baseBright", &baseBright},
    {"@baseWhite", &baseWhite},
    {"@baseDark", &baseDark},
    {"@baseBlack", &baseBlack},
    {"@complementColour", &complementColour},
    {"@complementBright", &complementBright},
    {"@complementWhite", &complementWhite},
    {"@complementDark", &complementDark},
    {"@complementBlack", &complementBlack},
    {"@alt1Colour", &alt1Colour},
    {"@alt1Bright", &alt1Bright},
    {"@alt1White", &alt1White},
    {"@alt1Dark", &alt1Dark},
    {"@alt1Black", &alt1Black},
    {"@alt2Colour", &alt2Colour},
    {"@alt2Bright", &alt2Bright},
    {"@alt2White", &alt2White},
    {"@alt2Dark", &alt2Dark},
    {"@alt2Black", &alt2Black},
};

QPen pen(const QColor &colour, qreal width = 1, Qt::PenStyle style = Qt::SolidLine, Qt::PenCapStyle cap = Qt::SquareCap)
{
    return QPen(QBrush(colour), width, style, cap, Qt::BevelJoin);
}

// Takes the colour by value, so the shared theme constant keeps its own alpha.
QColor withAlpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

// The gradient runs from y = -20 to y = 20 in the coordinates of whatever is painted, so it suits
// items centred on their origin. Beyond that range the end colours simply continue.
QBrush verticalGradient(const QColor &top, const QColor &bottom)
{
    QLinearGradient gradient(QPointF(0, -20), QPointF(0, 20));
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    return QBrush(gradient);
}

QBrush signalFlowBackground()
{
    // The focal point lies 70 above the centre, so the brightest spot (value 250) sits there and
    // the shade falls to 220 at the circle of radius 350; outside it stays at 220.
    QRadialGradient gradient(QPointF(0, 0), 350, QPointF(0, -70));
    gradient.setColorAt(0, QColor::fromHsv(37, 5, 250));
    gradient.setColorAt(1, QColor::fromHsv(37, 5, 220));
    return QBrush(gradient);
}

// Hue of a curve: output curves get one hue per channel; hues past the colour circle wrap round.
int curveHue(int side, int channel)
{
    if (side != 1)
        return 37;
    // Six channels go round the circle: channel 1 gets 97, channel 5 gets 337, and channel 6 gives
    // 397 % 360 = 37 again. The remainder keeps the sign of a negative channel (-1 gives -23), so
    // 360 is added to get 337; QColor::fromHsv rejects hues outside the circle.
    const int hue = (37 + 60 * channel) % 360;
    return hue < 0 ? hue + 360 : hue;
}

// Folder colours of the icon schemes: normal, then disabled.
const char *const iconColours[2][2] = {
    {"2b1803", "000000"},
    {"ffffff", "808080"},
};

} // namespace

const QBrush Palette::SignalFlowBackground = signalFlowBackground();
const QColor Palette::SignalFlowElementBorder = QColor::fromHsv(37, 10, 60);
const QColor Palette::SignalFlowElementBorderHover = QColor::fromHsv(37, 5, 5);
const QColor Palette::SignalFlowElementBorderActive = QColor::fromHsv(37, 2, 2);
const QBrush Palette::SignalFlowElementBackground
    = verticalGradient(QColor::fromHsv(37, 5, 230), QColor::fromHsv(37, 10, 220));
const QBrush Palette::SignalFlowElementBackgroundDisabled = QBrush(QColor::fromHsv(37, 5, 160));
const QBrush Palette::SignalFlowElementBackgroundHover
    = verticalGradient(QColor::fromHsv(37, 5, 240), QColor::fromHsv(37, 10, 230));
const QBrush Palette::SignalFlowElementBackgroundActive = verticalGradient(Qt::white, QColor::fromHsv(54, 5, 253));
const QColor Palette::SignalFlowElementFont = QColor::fromHsv(37, 10, 10);
// The last argument is the alpha: 40 of 255 lets about 84 percent of what lies behind the group
// show through.
const QColor Palette::SignalFlowGroupBackground = QColor::fromHsv(37, 20, 230, 40);
// A copy of the member above, so it has to stay below SignalFlowElementBorder; initialised
// earlier, it would copy a colour that is not built yet.
const QColor Palette::SignalFlowGroupBorder = Palette::SignalFlowElementBorder;
// penByCurveId can run during initialisation because it works from literals and the id alone and
// reads none of the constants.
const QPen Palette::SignalFlowWireStd = Palette::penByCurveId(FullCurveId(Zub::Net, FullCurveId::Input, 0));

// The normal item has an invisible border as wide as the hover border, so a cell's content does
// not shift by a pixel when the pointer enters it.
const QString Palette::TableViewStyleSheet
    = QStringLiteral("QTableView::item:hover { border: 1px solid rgb(202, 206, 235); margin: 0;}"
                     "QTableView::item { border: 1px solid rgba(0,0,0,0); margin: 0;}");
// The three bar sheets are fetched while static objects are still being initialised. barStyleSheet
// therefore must not rely on a dynamically initialised constant of another source file, as the
// order between source files is not fixed.
const QString Palette::ResourceBarStyleSheetGood
    = ResourceOverviewWidget::barStyleSheet(ResourceOverviewWidget::BarFill::Good);
const QString Palette::ResourceBarStyleSheetAlmostFull
    = ResourceOverviewWidget::barStyleSheet(ResourceOverviewWidget::BarFill::AlmostFull);
const QString Palette::ResourceBarStyleSheetOverFull
    = ResourceOverviewWidget::barStyleSheet(ResourceOverviewWidget::BarFill::OverFull);
const QString Palette::AccordeonButtonStyleSheet = QStringLiteral(
    "QPushButton { border-radius: 2; border: 1px solid #aaa; background: #ccc; text-align: left; padding: 3px; }"
    "QPushButton:checked { background: #fdfdfd; }");
const QString Palette::PlotControlStyleSheet
    = QStringLiteral("background-color: rgba(0, 0, 0, 0.8);color: rgb(232, 249, 255);border-radius: 2;padding: 2px;");
const QString Palette::SpecialValueStyleSheet = QStringLiteral("color: rgb(170, 0, 90);");
// The QWidget rule matches labels too. Without the transparent background in the QLabel rule, a
// label would paint the translucent fill a second time and look darker than its surroundings.
const QString Palette::BusyAnimationStyleSheet
    = QStringLiteral("QWidget {background: rgba(51,43,31,180);border-radius: 2;}"
                     "QLabel {color: rgb(242, 240, 237);background: transparent;}");
// The selectors with isEdited and isRangeViolated test dynamic properties. Qt does not re-evaluate
// them when a property changes, so code that sets one has to have the widget's style polished
// again.
const QString Palette::ZubDeveloperStyleSheet = QStringLiteral(
    "QTableView QCheckBox { spacing: 0; }"
    "QTableView QCheckBox::indicator { width: 25px; height: 25px; }"
    "QwtPlotCanvas { border: 0; background: #03151B; }"
    "QwtScaleWidget[isEdited=\"true\"] { border-radius: 2; border: 1px solid #aaa; }"
    "QAbstractSpinBox[isRangeViolated=\"true\"] { background: rgba(243, 243, 35, 0.85); color: black; height: 18px; }");

// The same yellow as the isRangeViolated background in ZubDeveloperStyleSheet: 217 of 255 is the
// 0.85 written there. Change both together.
const QColor Palette::WarningControlColor = QColor(243, 243, 35, 217);
// Has to match the colour written out in SpecialValueStyleSheet.
const QColor Palette::SpecialValueColor = QColor(170, 0, 90);
const QColor Palette::PlotFontBackground = withAlpha(complementBlack, 180);
const QColor Palette::PlotFontColour = complementWhite;
const QColor Palette::PlotBackground = complementBlack;
const QPen Palette::AimLine = pen(withAlpha(baseWhite, 120));
const QColor Palette::InactiveTableCellBackground = QColor::fromHsv(37, 5, 235);
const QColor Palette::InactiveTableCellForeground = QColor::fromHsv(37, 5, 80);
const QBrush Palette::IndicatorAdvancedBg = QBrush(QColor::fromHsv(217, 217, 166, 200));
const QBrush Palette::IndicatorSimpleBg = QBrush(QColor::fromHsv(127, 217, 166, 200));
const QBrush Palette::IndicatorWarningBg = QBrush(QColor::fromHsv(0, 217, 166, 200));
// The next two repeat the hues of IndicatorAdvancedBg and IndicatorSimpleBg at half their alpha,
// 100 instead of 200, so a change of hue belongs in both places.
const QBrush Palette::IndicatorAdvancedBgTp = QBrush(QColor::fromHsv(217, 217, 166, 100));
const QBrush Palette::IndicatorSimpleBgTp = QBrush(QColor::fromHsv(127, 217, 166, 100));
const QPen Palette::IndicatorFg = pen(QColor::fromHsv(37, 5, 240));
const QBrush Palette::LinkIndicatorInSync = QBrush(alt2Colour);
const QBrush Palette::LinkIndicatorSyncing = QBrush(alt1Colour);
const QBrush Palette::LinkIndicatorOutOfSync = QBrush(QColor(255, 0, 0));
const QColor Palette::LevelLow = alt2Dark;
const QColor Palette::LevelMid = alt2Colour;
const QColor Palette::LevelLimiterLow = alt1Dark;
const QColor Palette::LevelLimiterMid = alt1Colour;
const QColor Palette::LevelLimit = QColor(255, 0, 0);
const QColor Palette::MeterBackground = complementBlack;
const QColor Palette::EqTableHoverBorder = alt2Bright;
const QColor Palette::WeakFontColor = QColor::fromHsv(37, 5, 70);
const QColor Palette::AlertFontColor = QColor(255, 0, 0);
const QPen Palette::PrimaryCurvePen = pen(complementWhite, 2);

const QColor Palette::ListenerObjectBorder = alt2Bright;
const QColor Palette::ListenerObjectBorderActive = alt2White;
const QPen Palette::ListenerAreaSideViewPen = pen(alt1White, 4, Qt::SolidLine, Qt::RoundCap);
const QPen Palette::GravityCentrePen = pen(alt1White, 2);
const QBrush Palette::GravityCentreBrush = QBrush(alt1Colour);
const QPen Palette::PinPointPen = pen(alt1White, 2);
const QBrush Palette::PinPointBrush = QBrush(alt1Colour);
const QBrush Palette::InactivePinPointBrush = QBrush(alt1Dark);
const QPen Palette::SpeakerEdgePen = pen(complementWhite);
const QPen Palette::SpeakerEdgePenNonActive = pen(baseWhite);

QString Palette::buildApplicationStylesheet()
{
    QFile file(QStringLiteral(":/style.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString sheet = QString::fromUtf8(file.readAll());
    // The placeholders are no valid style sheet colours, so they must be gone before the text
    // reaches Qt's parser.
    processStyleSheet(sheet);
    return sheet;
}

void Palette::processStyleSheet(QString &styleSheet)
{
    // "@baseColour" becomes "#ffac3a", for example. The inserted text contains no "@", so a later
    // pass cannot replace a part of it, and processing a sheet twice changes nothing more. The
    // HexRgb form drops the alpha, which loses nothing as the theme colours are opaque. A name in
    // different case stays in the text.
    for (const Placeholder &p : placeholders)
        styleSheet.replace(QLatin1String(p.name), p.colour->name(QColor::HexRgb), Qt::CaseSensitive);
}

// The kind selects the line style, the width and the strength of the colour, while side and index
// select the hue. An unlisted kind, such as 1, gets the default QPen, which is a solid black line
// and not an invisible one.
QPen Palette::penByCurveId(const FullCurveId &id)
{
    const bool output = id.side == FullCurveId::Output;
    const int hue = curveHue(id.side, id.index);
    // Takes saturation and value first for an input curve, then for an output curve. Inputs use
    // saturation 5 throughout, which makes them almost grey, so that the coloured outputs stand
    // out.
    auto curvePen = [&](int inSat, int inVal, int outSat, int outVal, qreal width, Qt::PenStyle style) {
        const QColor colour = output ? QColor::fromHsv(hue, outSat, outVal) : QColor::fromHsv(hue, inSat, inVal);
        return pen(colour, width, style);
    };
    switch (id.kind) {
    case 0:
        return curvePen(5, 220, 135, 210, 2, Qt::DotLine);
    case 2:
        return curvePen(5, 220, 135, 210, 1, Qt::DashLine);
    case 3:
        return curvePen(5, 220, 135, 210, 1, Qt::DashDotLine);
    case 4:
        return curvePen(5, 250, 245, 210, 2, Qt::SolidLine);
    case 5:
        return curvePen(5, 250, 245, 210, 1, Qt::SolidLine);
    case 6:
        return curvePen(5, 220, 135, 210, 1, Qt::SolidLine);
    // This kind looks the same for every side and channel, so it bypasses curvePen.
    case 7:
        return pen(QColor::fromHsv(217, 240, 90), 2);
    case 8:
        return curvePen(5, 220, 135, 210, 1, Qt::DashLine);
    case 9:
        return curvePen(5, 250, 135, 210, 1, Qt::DashLine);
    default:
        return QPen();
    }
}

// Only the listed kinds are filled; the default QBrush paints nothing. The alpha of 40 keeps the
// curves and fills underneath visible where several areas overlap.
QBrush Palette::brushByCurveId(const FullCurveId &id)
{
    switch (id.kind) {
    case 2:
    case 3:
    case 5:
    case 8:
    case 9:
        return QBrush(QColor::fromHsv(curveHue(id.side, id.index), id.side == FullCurveId::Output ? 130 : 5, 200, 40));
    default:
        return QBrush();
    }
}

// Ignores the kind: the line is solid and one wide, and only side and channel change its colour.
QPen Palette::windowPenByCurveId(const FullCurveId &id)
{
    const bool output = id.side == FullCurveId::Output;
    return pen(QColor::fromHsv(curveHue(id.side, id.index), output ? 130 : 5, output ? 200 : 90));
}

QPen Palette::signalFlowWireOutput(int output)
{
    return penByCurveId(FullCurveId(Zub::Net, FullCurveId::Output, output));
}

QColor Palette::getColour(int n)
{
    int h, s, v;
    // Saturation and value are taken over unchanged, so the colours of the sequence differ in hue
    // alone.
    alt1Colour.getHsv(&h, &s, &v);
    // 48 steps of 97.5 degrees are 13 full turns: reducing n first keeps the hue of any n, where the product of a
    // large n would no longer fit an int.
    constexpr int Cycle = 48;
    // Neighbours lie about 97 degrees apart, and within a cycle the hues fill the circle in steps
    // of about 7.5 degrees. n = 4 adds 390, which ends 30 degrees past the start, and n = 48 is
    // the start again. For a negative n the sum can fall below zero, which the correction below
    // brings back into 0 to 359.
    int hue = (h + int(std::trunc((n % Cycle) * 97.5))) % 360;
    if (hue < 0)
        hue += 360;
    return QColor::fromHsv(hue, s, v);
}

QPair<QPen, QBrush> Palette::getEqCurvePalette(int n)
{
    const QColor *colour = nullptr;
    switch (n % 3) {
    case 0:
        colour = &baseBright;
        break;
    case 1:
        colour = &alt1Bright;
        break;
    case 2:
        colour = &alt2Bright;
        break;
    // Reached only by a negative n that is no multiple of three, since -1 % 3 is -1 in C++.
    default:
        return qMakePair(QPen(Qt::white, 1), QBrush(Qt::transparent));
    }
    return qMakePair(pen(*colour, 2), QBrush(withAlpha(*colour, 40)));
}

QwtLinearColorMap *Palette::buildMappingColorMap()
{
    // The ends of the range are transparent and baseWhite, and the stops between them are
    // positions from 0 to 1. The lowest tenth fades in from nothing to baseBlack, so what lies
    // beneath shows there. Between stops the colour is interpolated: 0.5 lies halfway from
    // baseDark to baseColour.
    auto *map = new QwtLinearColorMap(Qt::transparent, baseWhite, QwtColorMap::RGB);
    map->addColorStop(0.1, baseBlack);
    map->addColorStop(0.4, baseDark);
    map->addColorStop(0.6, baseColour);
    map->addColorStop(0.8, baseBright);
    return map;
}

QIcon Palette::makeIcon(const QString &name, IconColourScheme scheme)
{
    const int s = scheme == LightIcon ? 1 : 0;
    const QString pattern = QStringLiteral("://resources/mono/col-%1/%2.png");
    // Both markers are filled by a single arg call, so a "%1" within the name would not be
    // replaced in its turn.
    QIcon icon(pattern.arg(QLatin1String(iconColours[s][0]), name));
    // With a file of its own for the disabled mode, Qt does not generate a greyed version from the
    // normal picture.
    icon.addFile(pattern.arg(QLatin1String(iconColours[s][1]), name), QSize(), QIcon::Disabled, QIcon::Off);
    return icon;
}

void Palette::initQelPalette()
{
    QelPalette *palette = QelPalette::instance();
    palette->plotGridPen = QPen(withAlpha(complementDark, 100));
    palette->eqCurvePen = pen(complementWhite, 2);
    palette->setEqMarkerSizeHover(21);
    palette->setEqMarkerSize(15);
    // Clearing first keeps the list at twenty icons if this runs again. The file numbers start at
    // 1, so circle1 is at index 0.
    palette->eqMarkerIcons.clear();
    for (int i = 1; i <= 20; ++i) {
        QIcon icon(QStringLiteral("://resources/eqmarkers/circle%1.png").arg(i));
        // The active mode is the one used under the pointer, so the hover picture goes there.
        icon.addFile(QStringLiteral("://resources/eqmarkers/hover-%1.png").arg(i), QSize(), QIcon::Active, QIcon::Off);
        palette->eqMarkerIcons.append(icon);
    }
    palette->setLevelMeterBackground(QBrush(MeterBackground));
}

QPalette Palette::withLinkColours(QPalette palette)
{
    // Without a colour group, setColor covers the active, inactive and disabled groups alike.
    // Visited links get the same colour, so following a link does not change its look.
    palette.setColor(QPalette::Link, alt2Bright);
    palette.setColor(QPalette::LinkVisited, alt2Bright);
    return palette;
}
