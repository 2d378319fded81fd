#include "modelgui/windowgeometry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QRegion>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QVariantList>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

// A hidden pane reads 0 when the sizes are saved, which is no size the user chose: given to it, the pane would show
// later collapsed, with no room. A splitter with such a pane keeps its own sizes.
bool hidesAPaneWithoutRoom(const QSplitter *splitter, const QList<int> &sizes)
{
    for (int i = 0; i < splitter->count(); ++i) {
        if (sizes.at(i) == 0 && splitter->widget(i)->isHidden())
            return true;
    }
    return false;
}

void applySplitterSizes(QWidget *window, const QHash<QString, QList<int>> &splitters)
{
    for (QSplitter *splitter : window->findChildren<QSplitter *>()) {
        const QList<int> sizes = splitters.value(splitter->objectName());
        if (!splitter->objectName().isEmpty() && sizes.size() == splitter->count()
            && !hidesAPaneWithoutRoom(splitter, sizes))
            splitter->setSizes(sizes);
    }
}

// Gives the window's splitters their sizes when the window first shows, and goes.
class SplitterSizesOnShow : public QObject
{
public:
    SplitterSizesOnShow(QWidget *window, QHash<QString, QList<int>> splitters)
        : QObject(window)
        , m_splitters(std::move(splitters))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == parent()) {
            applySplitterSizes(static_cast<QWidget *>(watched), m_splitters);
            deleteLater();
        }
        return false;
    }

private:
    QHash<QString, QList<int>> m_splitters;
};

// A geometry stored with a screen that has gone or was larger may leave part of the window off every screen (the
// toolkit only brings back a window that is wholly off): such a window is fitted to the screen it is mostly on and
// moved onto it. A window on the screens, also one across two of them, stays as it was.
void keepOnScreens(QWidget *window)
{
    const QRect geometry = window->geometry();
    QRegion screens;
    QScreen *mostOn = nullptr;
    qint64 mostArea = -1;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect available = screen->availableGeometry();
        screens += available;
        const QRect overlap = available.intersected(geometry);
        const qint64 area = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
        if (area > mostArea) {
            mostOn = screen;
            mostArea = area;
        }
    }
    if (!mostOn || QRegion(geometry).subtracted(screens).isEmpty())
        return;
    const QRect available = mostOn->availableGeometry();
    const auto fits = [&available](const QSize &size) {
        return size.width() <= available.width() && size.height() <= available.height();
    };
    QSize size = geometry.size();
    if (!fits(size)) {
        // Before the window first shows, its layout's minimum is not yet its minimum size.
        const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint());
        size = WindowGeometry::fittedSize(size, minimum, available);
    }
    if (!fits(size)) {
        // Not even its minimum size fits: it keeps its size, and its place while its top left corner is on the screen.
        if (!available.contains(geometry.topLeft()))
            window->move(WindowGeometry::movedInto(geometry, available).topLeft());
        return;
    }
    window->setGeometry(WindowGeometry::movedInto(QRect(geometry.topLeft(), size), available));
}

// The stored sizes of a splitter's panes; none when one of them is no size (text, a fraction, below 0) or all are 0:
// a damaged file, or one saved while the splitter had no room, would collapse every pane and leave a blank area.
QList<int> storedSizes(const QVariantList &stored)
{
    QList<int> sizes;
    bool anyRoom = false;
    for (const QVariant &value : stored) {
        bool ok = false;
        const int size = value.toString().toInt(&ok);
        if (!ok || size < 0)
            return {};
        anyRoom = anyRoom || size > 0;
        sizes.append(size);
    }
    return anyRoom ? sizes : QList<int>();
}

} // namespace

QSize WindowGeometry::fittedSize(const QSize &wanted, const QSize &minimum, const QRect &available)
{
    const QSize room(std::max(0, available.width() - FrameAllowance), std::max(0, available.height() - FrameAllowance));
    return wanted.boundedTo(room).expandedTo(minimum);
}

QSize WindowGeometry::minimumOnScreen(const QSize &designed, const QWidget *window)
{
    const QRect available = availableGeometry(window);
    if (!available.isValid())
        return designed;
    return designed.boundedTo(
        QSize(std::max(0, available.width() - FrameAllowance), std::max(0, available.height() - FrameAllowance)));
}

QRect WindowGeometry::movedInto(const QRect &frame, const QRect &available)
{
    QRect moved = frame;
    if (moved.right() > available.right())
        moved.moveRight(available.right());
    if (moved.bottom() > available.bottom())
        moved.moveBottom(available.bottom());
    if (moved.left() < available.left())
        moved.moveLeft(available.left());
    if (moved.top() < available.top())
        moved.moveTop(available.top());
    return moved;
}

QRect WindowGeometry::availableGeometry(const QWidget *window)
{
    QScreen *screen = nullptr;
    if (window && window->isVisible())
        screen = window->screen();
    if (!screen && window && window->parentWidget())
        screen = window->parentWidget()->window()->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

bool WindowGeometry::restore(QWidget *window, const QString &name, const QSize &firstSize)
{
    QSettings settings;
    const QByteArray geometry = settings.value(geometryKey(name)).toByteArray();
    const bool restored = !geometry.isEmpty() && window->restoreGeometry(geometry);
    const Qt::WindowStates state = window->windowState();
    const Qt::WindowStates filling = Qt::WindowMaximized | Qt::WindowFullScreen;
    if (restored && !(state & filling)) {
        keepOnScreens(window);
    } else if (restored && !window->isVisible()) {
        // A maximized window keeps the geometry it had before, which it takes back when it is no longer maximized:
        // that one is brought onto the screens too. Not yet shown, the window still has it as its geometry; the state
        // taken back and set again keeps the corrected one, and so does the native window that restoring made, which
        // would otherwise return to the stored one.
        window->setWindowState(state & ~filling);
        keepOnScreens(window);
        if (QWindow *handle = window->windowHandle())
            handle->setGeometry(window->geometry());
        window->setWindowState(state);
    }
    if (!restored && firstSize.isValid()) {
        const QRect available = availableGeometry(window);
        if (available.isValid()) {
            const QSize size = fittedSize(firstSize, window->minimumSize(), available);
            window->resize(size);
            QRect frame(QPoint(), size);
            frame.moveCenter(available.center());
            window->move(movedInto(frame, available).topLeft());
        } else {
            window->resize(firstSize.expandedTo(window->minimumSize()));
        }
    }
    QHash<QString, QList<int>> splitters;
    settings.beginGroup(splitterKey(name));
    for (const QString &splitter : settings.childKeys()) {
        const QList<int> sizes = storedSizes(settings.value(splitter).toList());
        if (!sizes.isEmpty())
            splitters.insert(splitter, sizes);
    }
    settings.endGroup();
    if (!splitters.isEmpty()) {
        // Laid out, the splitters would share out the room anew: the sizes go in once the window shows.
        if (window->isVisible())
            applySplitterSizes(window, splitters);
        else
            new SplitterSizesOnShow(window, splitters);
    }
    return restored;
}

void WindowGeometry::save(const QWidget *window, const QString &name)
{
    QSettings settings;
    settings.setValue(geometryKey(name), window->saveGeometry());
    settings.beginGroup(splitterKey(name));
    for (const QSplitter *splitter : window->findChildren<QSplitter *>()) {
        if (splitter->objectName().isEmpty())
            continue;
        QVariantList sizes;
        for (int size : splitter->sizes())
            sizes.append(size);
        settings.setValue(splitter->objectName(), sizes);
    }
    settings.endGroup();
}
