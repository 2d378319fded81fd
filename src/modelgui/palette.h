#pragma once

#include <QBrush>
#include <QColor>
#include <QIcon>
#include <QPair>
#include <QPalette>
#include <QPen>
#include <QString>

class QwtLinearColorMap;
struct FullCurveId;

// The application's colours, pens, brushes, icons and style-sheet texts. Nothing here is configurable: every
// window draws with these constants, and style sheets name the theme colours only through placeholders that
// processStyleSheet replaces.
class Palette
{
public:
    enum IconColourScheme {
        DarkIcon = 0,
        LightIcon = 1,
    };

    // Signal-flow diagram
    static const QBrush SignalFlowBackground;
    static const QColor SignalFlowElementBorder;
    static const QColor SignalFlowElementBorderHover;
    static const QColor SignalFlowElementBorderActive;
    static const QBrush SignalFlowElementBackground;
    static const QBrush SignalFlowElementBackgroundDisabled;
    static const QBrush SignalFlowElementBackgroundHover;
    static const QBrush SignalFlowElementBackgroundActive;
    static const QColor SignalFlowElementFont;
    static const QColor SignalFlowGroupBackground;
    static const QColor SignalFlowGroupBorder;
    static const QPen SignalFlowWireStd;

    // Style-sheet fragments for single widgets
    static const QString TableViewStyleSheet;
    static const QString ResourceBarStyleSheetGood;
    static const QString ResourceBarStyleSheetAlmostFull;
    static const QString ResourceBarStyleSheetOverFull;
    static const QString AccordeonButtonStyleSheet;
    static const QString PlotControlStyleSheet;
    static const QString SpecialValueStyleSheet;
    static const QString BusyAnimationStyleSheet;
    static const QString ZubDeveloperStyleSheet;

    // Plain colours and pens
    static const QColor WarningControlColor;
    static const QColor SpecialValueColor;
    static const QColor PlotFontBackground;
    static const QColor PlotFontColour;
    static const QColor PlotBackground;
    static const QPen AimLine;
    static const QColor InactiveTableCellBackground;
    static const QColor InactiveTableCellForeground;
    static const QBrush IndicatorAdvancedBg;
    static const QBrush IndicatorSimpleBg;
    static const QBrush IndicatorWarningBg;
    static const QBrush IndicatorAdvancedBgTp;
    static const QBrush IndicatorSimpleBgTp;
    static const QPen IndicatorFg;
    static const QBrush LinkIndicatorInSync;
    static const QBrush LinkIndicatorSyncing;
    static const QBrush LinkIndicatorOutOfSync;
    static const QColor LevelLow;
    static const QColor LevelMid;
    static const QColor LevelLimiterLow;
    static const QColor LevelLimiterMid;
    static const QColor LevelLimit;
    static const QColor MeterBackground;
    static const QColor EqTableHoverBorder;
    static const QColor WeakFontColor;
    static const QColor AlertFontColor;
    static const QPen PrimaryCurvePen;

    // Loudspeaker-system designer
    static const QColor ListenerObjectBorder;
    static const QColor ListenerObjectBorderActive;
    static const QPen ListenerAreaSideViewPen;
    static const QPen GravityCentrePen;
    static const QBrush GravityCentreBrush;
    static const QPen PinPointPen;
    static const QBrush PinPointBrush;
    static const QBrush InactivePinPointBrush;
    static const QPen SpeakerEdgePen;
    static const QPen SpeakerEdgePenNonActive;

    // ":/style.qss" with its placeholders replaced; empty when the resource cannot be read.
    static QString buildApplicationStylesheet();
    // Replaces the twenty theme placeholders ("@baseColour" ... "@alt2Black") by "#rrggbb" in place.
    static void processStyleSheet(QString &styleSheet);

    // Pens and brushes of computed curves by their id: the kind, the side (an output, or else an input) and the
    // channel index.
    static QPen penByCurveId(const FullCurveId &id);
    static QBrush brushByCurveId(const FullCurveId &id);
    static QPen windowPenByCurveId(const FullCurveId &id);
    static QPen signalFlowWireOutput(int output);

    // Colour n of a sequence of well separated hues.
    static QColor getColour(int n);
    // Pen and fill of the n-th of several EQ curves drawn together.
    static QPair<QPen, QBrush> getEqCurvePalette(int n);
    // Owned by the caller.
    static QwtLinearColorMap *buildMappingColorMap();
    // "://resources/mono/col-<colour>/<name>.png", with the scheme's grey variant for the disabled mode.
    static QIcon makeIcon(const QString &name, IconColourScheme scheme);

    // Fills the shared QelPalette; called once at start-up before any window is built.
    static void initQelPalette();
    // The palette with the theme's link colours. Rich texts draw their links in the application palette's link
    // colours, whatever the widget: the toolkit's dark blue is unreadable on the windows' black.
    static QPalette withLinkColours(QPalette palette);
};
