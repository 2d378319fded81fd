#pragma once

#include <QRect>
#include <QSize>
#include <QString>

class QScreen;
class QWidget;

// Where a top-level window opens and what of its shape the application keeps across runs. Under a window's settings
// name N the settings hold "NGeometry" (the window's geometry) and "NSplitterSizes" (the sizes of each of its named
// splitters, by object name). A window without stored geometry opens at its wanted size, shrunk to the screen it
// opens on and centred there.
class WindowGeometry
{
public:
    // Room left on a screen for the frame and title bar that the window manager adds around a window.
    static constexpr int FrameAllowance = 40;
    // The first size of the windows with plots, at scale 1: wide and tall enough that the plots beside the panes
    // keep their axis labels apart and their controls whole. A smaller screen shrinks it.
    static constexpr int PlotWindowWidth = 1560;
    static constexpr int PlotWindowHeight = 960;
    static QSize plotWindowSize(double scale)
    {
        return QSize(int(PlotWindowWidth * scale), int(PlotWindowHeight * scale));
    }

    // The wanted size shrunk to the available area less the frame allowance, but never below the minimum, which no
    // window goes below.
    static QSize fittedSize(const QSize &wanted, const QSize &minimum, const QRect &available);
    // A window's designed minimum size bounded by the room on the screen it opens on (less the frame allowance): a
    // window larger than its screen cannot be used whole, so its content scrolls instead.
    static QSize minimumOnScreen(const QSize &designed, const QWidget *window);
    // The frame moved into the available area; a frame larger than the area keeps its top left corner on the area.
    static QRect movedInto(const QRect &frame, const QRect &available);

    // The available geometry of the screen the window opens on: its own, else its parent's, else the primary one.
    static QRect availableGeometry(const QWidget *window);

    // Restores the geometry stored under the name, brought whole onto the screen it is mostly on when part of it
    // lies off the screens, and the splitter sizes when the window shows (at once when it is shown; a splitter keeps
    // its own sizes when the stored ones would leave a pane without room); without stored geometry, resizes the
    // window to its first size fitted to its screen and centres it there (an invalid first size leaves it as it is).
    // True when a stored geometry was restored.
    static bool restore(QWidget *window, const QString &name, const QSize &firstSize);
    // Stores the window's geometry and the sizes of its named splitters under the name.
    static void save(const QWidget *window, const QString &name);

    static QString geometryKey(const QString &name) { return name + QStringLiteral("Geometry"); }
    static QString splitterKey(const QString &name) { return name + QStringLiteral("SplitterSizes"); }
};
