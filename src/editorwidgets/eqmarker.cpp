/*
 * Draws one EQ band's handle on the graph's canvas and translates between the band's values and
 * its pixel place. The graph sets type and value from the model; during a drag it moves the handle
 * and reads frequency and gain back from the place. The handle never writes to the model itself:
 * hovering, type choices and the menu all go through the graph. The type must be set before the
 * value, since it decides the height.
 */
#include "editorwidgets/eqmarker.h"

#include "algo/biquadfilter.h"
#include "editorwidgets/eqgui.h"
#include "modelgui/qelpalette.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>

namespace {

// Passes are drawn at their corner (-3 dB), allpasses on the 0 dB line.
bool isPass(int type)
{
    return type >= QelAlgo::BiquadFilter::LowPass6 && type <= QelAlgo::BiquadFilter::HighPass12;
}

bool isAllpass(int type)
{
    return type == QelAlgo::BiquadFilter::Allpass6 || type == QelAlgo::BiquadFilter::Allpass12;
}

} // namespace

EqMarker::EqMarker(int id, const QelPalette &palette, EqGui *gui)
    : QLabel(gui->canvas())
    , m_id(id)
    , m_gui(gui)
    , m_icon(palette.eqMarkerIcons.value(id))
    , m_palette(&palette)
{
    // The size hint comes from the pixmap and margin, so the picture has to be set before the
    // resize.
    updatePicture();
    resize(sizeHint());
    hide();
}

EqMarker::~EqMarker() = default;

void EqMarker::updatePicture()
{
    if (m_hovered) {
        const int size = m_palette->eqMarkerSizeHover();
        setPixmap(m_icon.pixmap(size, size, QIcon::Active));
        setMargin(0);
    } else {
        const int size = m_palette->eqMarkerSize();
        setPixmap(m_icon.pixmap(size, size, QIcon::Normal));
        // The margin makes up for the smaller icon, so hovering doesn't shift the centre: sizes 16
        // and 24 would give a margin of 4, and 16 + 2 * 4 = 24.
        setMargin((m_palette->eqMarkerSizeHover() - size) / 2);
    }
}

void EqMarker::setType(int type)
{
    m_type = type;
    if (!m_typeGroup)
        return;
    const QList<QAction *> actions = m_typeGroup->actions();
    if (type >= 0 && type < actions.size())
        actions[type]->setChecked(true);
}

void EqMarker::setEqTypeList(const QStringList &names)
{
    // Replacing the group deletes the old actions, which are its children, and drops their
    // connection.
    m_typeGroup = std::make_unique<QActionGroup>(nullptr);
    m_typeGroup->setExclusive(true);
    for (int i = 0; i < names.size(); ++i) {
        auto *action = new QAction(names[i], m_typeGroup.get());
        action->setProperty("typeId", i);
        action->setCheckable(true);
    }
    // Only a user's choice emits triggered; the setChecked() in setType() doesn't, so following
    // the model writes nothing back.
    QObject::connect(m_typeGroup.get(), &QActionGroup::triggered, m_gui,
                     [this](QAction *action) { m_gui->updateEqType(m_id, action->property("typeId").toInt()); });
    setType(m_type);
}

void EqMarker::setValue(double freq, double gain)
{
    double level = gain;
    if (isPass(m_type))
        level = -3.0;
    else if (isAllpass(m_type))
        level = 0.0;
    const int x = int(m_gui->transform(QwtPlot::xBottom, freq));
    const int y = int(m_gui->transform(m_gui->yAxis(), level));
    moveCentre(QPoint(x, y));
}

void EqMarker::moveCentre(const QPoint &centre)
{
    move(centre - relativeCentre());
}

QPoint EqMarker::relativeCentre() const
{
    const QSize size = sizeHint();
    return QPoint(qRound(size.width() * 0.5), qRound(size.height() * 0.5));
}

int EqMarker::freq() const
{
    return qRound(m_gui->invTransform(QwtPlot::xBottom, centre().x()));
}

// Passes and allpasses give a fixed gain wherever the marker stands, so dragging them vertically
// changes nothing. Other types read the height, rounded to 0.1 dB: 3.14 becomes 3.1.
double EqMarker::gain() const
{
    double value;
    switch (m_type) {
    case QelAlgo::BiquadFilter::LowPass6:
    case QelAlgo::BiquadFilter::HighPass6:
        value = -6.0;
        break;
    case QelAlgo::BiquadFilter::LowPass12:
    case QelAlgo::BiquadFilter::HighPass12:
        value = -12.0;
        break;
    case QelAlgo::BiquadFilter::Allpass6:
    case QelAlgo::BiquadFilter::Allpass12:
        value = 0.0;
        break;
    default:
        value = m_gui->invTransform(m_gui->yAxis(), centre().y());
        break;
    }
    return qRound(value * 10.0) * 0.1;
}

void EqMarker::startMoving()
{
    // Override cursors stack, so each call needs exactly one finishMoving().
    QApplication::setOverrideCursor(Qt::ClosedHandCursor);
}

void EqMarker::finishMoving()
{
    QApplication::restoreOverrideCursor();
}

void EqMarker::closeMenu()
{
    if (m_menu)
        m_menu->close();
}

void EqMarker::setHovered(bool hovered)
{
    // Set before the graph is told, because it looks for the hovered marker by this state.
    m_hovered = hovered;
    updatePicture();
    repaint();
    m_gui->updateHighlightCurve();
}

void EqMarker::enterEvent(QEvent *event)
{
    QLabel::enterEvent(event);
    setHovered(true);
}

void EqMarker::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    setHovered(false);
}

void EqMarker::contextMenuEvent(QContextMenuEvent *event)
{
    m_gui->updateActions();
    QMenu menu;
    m_menu = &menu;
    if (m_enableAction)
        menu.addAction(m_enableAction);
    menu.addSeparator();
    if (m_typeGroup)
        menu.addActions(m_typeGroup->actions());
    // Blocks in its own event loop, during which a model reset may call closeMenu().
    menu.exec(event->globalPos());
}
