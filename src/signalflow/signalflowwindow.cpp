/*
 * Connects the routing simulation and the preset with the diagrams on screen. A routing change
 * rebuilds all diagrams, while a finished curve or a changed limiter type only replaces pictures.
 * Curves come asynchronously: an update method that finds its curve incomplete asks for a
 * recomputation and returns, and the completion signal leads back to the same method. The active
 * component and the disabled types are kept in the window, because the diagrams are thrown away at
 * each rebuild. A selection made in one diagram is copied to the others before it is announced
 * outside.
 */
#include "signalflow/signalflowwindow.h"

#include "computation/routingsimulation.h"
#include "modelgui/windowgeometry.h"
#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/treeitemaddress.h"
#include "preset/treeitemhelper.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubpresethelper.h"
#include "presetlogic/zubpresetrules.h"
#include "signalflow/picturehelper.h"
#include "signalflow/signalflowdiagram1xn.h"

#include <QCoreApplication>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// This and crossoverCurve build the ids for the needed set and the simulation queries alike, so
// that both speak of the same curve.
FullCurveId iirCurve(int input)
{
    return FullCurveId(Zub::Iir, FullCurveId::Input, input);
}

FullCurveId crossoverCurve(int output)
{
    return FullCurveId(Zub::Crossover, FullCurveId::Output, output);
}

// Asks for the whole size of the diagrams as long as the screen has room for it; a window of fixed size that is
// larger than the screen would leave its lower diagrams out of reach, so beyond that they scroll.
class DiagramScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        const int frame = 2 * frameWidth();
        const QSize wanted = widget()->sizeHint() + QSize(frame, frame);
        const QSize room = WindowGeometry::minimumOnScreen(wanted, window());
        QSize size = wanted;
        // A scroll bar takes its room from the other direction: without the extra width, a
        // vertical bar would cover part of the width the diagrams need and bring up a horizontal
        // bar as well.
        if (room.height() < wanted.height())
            size.rwidth() += verticalScrollBar()->sizeHint().width();
        if (room.width() < wanted.width())
            size.rheight() += horizontalScrollBar()->sizeHint().height();
        // The added bar may push the size past the screen again, hence the second limit.
        return size.boundedTo(WindowGeometry::minimumOnScreen(size, window()));
    }
};

} // namespace

SignalFlowWindow::SignalFlowWindow(RoutingSimulation *simulation, DevicePreset *preset, QWidget *parent)
    : QMainWindow(parent)
    , m_simulation(simulation)
    , m_preset(preset)
    , m_scrollArea(new DiagramScrollArea(this))
    , m_centralWidget(new QWidget(m_scrollArea))
{
    SignalFlow::registerMetaTypes();
    setWindowTitle(tr("%1 Designer - Signal Flow").arg(QCoreApplication::applicationName()));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setWidget(m_centralWidget);
    setCentralWidget(m_scrollArea);
    connect(m_simulation, &RoutingSimulation::routingChanged, this, &SignalFlowWindow::rebuildDiagram);
    connect(m_simulation, &RoutingSimulation::resultCompleted, this, &SignalFlowWindow::onCurveCompleted);
    connect(m_simulation, &RoutingSimulation::resultInvalidated, this, &SignalFlowWindow::onCurveInvalidated);
    // Needs the central widget in its scroll area and may run before the window is shown; the
    // pictures then wait for showEvent.
    rebuildDiagram();
    // The window follows its size hint from here on and cannot be resized by hand.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setWindowFlags(Qt::Tool);
    connect(m_preset, &DevicePreset::valueChanged, this, &SignalFlowWindow::onValueChanged);
    // A new preset arrives through the simulation's routingChanged.
    connect(m_preset, &DevicePreset::presetChanged, this, [] {});
}

// Replaces all diagrams by new ones, one per input in input order, so that a diagram's position in
// m_diagrams is its input index. What must outlast a rebuild, the active component and the
// disabled types, is put back from the window's members.
void SignalFlowWindow::rebuildDiagram()
{
    while (!m_diagrams.isEmpty())
        delete m_diagrams.takeLast();
    // Deleting a layout does not delete the widgets in it, so the diagrams went first. The old
    // layout must go too, as Qt does not install a second one on a widget that still has one.
    delete m_centralWidget->layout();
    auto *layout = new QVBoxLayout(m_centralWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    // Each diagram keeps its whole size; the scroll area, not the diagrams, gives way on a small screen.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The speakers carry the numbers the outputs have everywhere else: real ones count from 1 past the virtual ones.
    QStringList outputNumbers;
    for (int q = 0; q < m_preset->nOutputs(); ++q)
        outputNumbers.append(Zub::shortNameForOutput(m_preset, q));
    const int nInputs = nPresetInputs(m_preset);
    for (int i = 0; i < nInputs; ++i) {
        auto *diagram = new SignalFlowDiagram1xn(this);
        // An input without routing gets an empty output list, which leaves just its input and EQ
        // boxes.
        diagram->init(i, m_simulation->routing.value(i), Zub::nameForInput(m_preset, i), outputNumbers);
        m_diagrams.append(diagram);
        // Set before the signal is connected, so that restoring the selection is not taken for a
        // choice by the user.
        diagram->setActiveComponent(m_activeComponent);
        layout->addWidget(diagram);
        connect(diagram, &AbstractSignalFlowDiagram::activeComponentChanged, this,
                &SignalFlowWindow::onDiagramActiveComponentChanged);
    }
    updateNeededCurves();
    // A hidden window skips this work; showEvent makes up for it.
    if (isVisible())
        updateElementPixmaps();
    for (AbstractSignalFlowDiagram *diagram : qAsConst(m_diagrams))
        for (SignalFlow::ComponentType type : qAsConst(m_disabledTypes))
            diagram->setComponentTypeEnabled(type, false);
    // The diagrams live inside the scroll area, out of reach of the window's layout: it learns of their new size here.
    m_scrollArea->updateGeometry();
    // Put off until control returns to the event loop, when the new diagrams' layout can be taken
    // into account. With the window as context, the call is dropped if the window is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        adjustSize();
        if (isVisible())
            keepOnParentScreen();
    });
}

void SignalFlowWindow::keepOnParentScreen()
{
    const QRect available = WindowGeometry::availableGeometry(parentWidget() ? parentWidget()->window() : this);
    if (!available.isValid())
        return;
    QRect frame = frameGeometry();
    if (!m_placed) {
        // The first time over the middle of its parent, as a tool window opens, and then onto the parent's screen.
        if (QWidget *parent = parentWidget())
            frame.moveCenter(parent->window()->frameGeometry().center());
        // Later calls start from where the window is now, so a place chosen by the user is kept as
        // far as it fits.
        m_placed = true;
    }
    const QRect moved = WindowGeometry::movedInto(frame, available);
    // For a top-level window, pos() and move() include the window frame, so they can be compared
    // with the corner of frameGeometry().
    if (moved.topLeft() != pos())
        move(moved.topLeft());
}

// The set limits what onCurveInvalidated and triggerCurveRecomputation ask for. Two inputs and
// four outputs give six ids, whether or not the outputs are routed.
void SignalFlowWindow::updateNeededCurves()
{
    m_neededCurves.clear();
    // Every input's EQ curve: a change on any input must refresh that input's picture while the window is open.
    const int nInputs = nPresetInputs(m_preset);
    for (int i = 0; i < nInputs; ++i)
        m_neededCurves.insert(iirCurve(i));
    for (int q = 0; q < m_preset->nOutputs(); ++q)
        m_neededCurves.insert(crossoverCurve(q));
}

// Starts only curves the simulation has and has not finished, and does so for a hidden window too,
// unlike onCurveInvalidated.
void SignalFlowWindow::triggerCurveRecomputation()
{
    for (const FullCurveId &id : qAsConst(m_neededCurves))
        if (m_simulation->hasCurve(id) && !m_simulation->isComplete(id))
            m_simulation->recompute(id);
}

// The output index is checked here because updateCrossoverElement does not check its range;
// updateMasterEqElement checks its own. Other curve kinds are ignored.
void SignalFlowWindow::onCurveCompleted(const FullCurveId &id)
{
    if (id.kind == Zub::Iir && id.side == FullCurveId::Input) {
        updateMasterEqElement(id.index);
    } else if (id.kind == Zub::Crossover && id.side == FullCurveId::Output && id.index >= 0
               && id.index < m_preset->nOutputs()) {
        updateCrossoverElement(id.index);
    }
}

void SignalFlowWindow::onCurveInvalidated(const FullCurveId &id)
{
    // While hidden, nothing is recomputed for this window; the update on showing asks for whatever
    // is incomplete by then.
    if (isVisible() && m_neededCurves.contains(id))
        m_simulation->recompute(id);
}

void SignalFlowWindow::onValueChanged(const TreeItemAddress &address)
{
    if (address.isEmpty())
        return;
    // An output turned virtual or real in place (a repair for another bridging mode) keeps the routing, so nothing
    // else rebuilds the diagrams; the speakers' numbers change all the same. Once for a run of such writes.
    if (address.lastTag() == TuvTags::Virtual && address.contains(TuvTags::Output)) {
        if (!m_renumberPending) {
            m_renumberPending = true;
            QTimer::singleShot(0, this, [this] {
                // Cleared before the rebuild, so that a write arriving during it can queue another
                // one.
                m_renumberPending = false;
                rebuildDiagram();
            });
        }
        return;
    }
    if (address.lastTag() != TuvTags::LimiterType)
        return;
    // The limiter picture depends on the type alone, not on a curve, so it can be replaced at
    // once.
    const auto type = static_cast<Zub::LimiterType>(m_preset->readValue(address).toInt());
    const QPicture picture = PictureHelper::buildPictureForLimiterType(type);
    const SignalFlow::ComponentId id(SignalFlow::Limiter, address.positionOf(QStringLiteral("output")));
    for (AbstractSignalFlowDiagram *diagram : qAsConst(m_diagrams))
        if (diagram->hasComponent(id))
            diagram->setPixmapOnElement(id, picture);
}

// Refreshes all three kinds of picture. Limiter pictures are complete on return; EQ and crossover
// pictures may follow later, once their curves are finished.
void SignalFlowWindow::updateElementPixmaps()
{
    updateMasterEqElements();
    for (int q = 0; q < m_preset->nOutputs(); ++q) {
        // Type 0 stands in where the output has no item or no limiter type entry.
        int type = 0;
        if (TreeItem *output = m_preset->outputItem(q)) {
            const QList<TreeItem *> items = output->childrenByXmlTag(TuvTags::LimiterType);
            if (!items.isEmpty())
                type = items.first()->binaryExportValue();
        }
        const QPicture picture = PictureHelper::buildPictureForLimiterType(static_cast<Zub::LimiterType>(type));
        const SignalFlow::ComponentId id(SignalFlow::Limiter, q);
        // An output appears only in the diagrams of the inputs routed to it, possibly in several,
        // so each diagram is asked.
        for (AbstractSignalFlowDiagram *diagram : qAsConst(m_diagrams))
            if (diagram->hasComponent(id))
                diagram->setPixmapOnElement(id, picture);
        updateCrossoverElement(q);
    }
}

void SignalFlowWindow::updateMasterEqElements()
{
    for (int i = 0; i < m_diagrams.size(); ++i)
        updateMasterEqElement(i);
}

// Uses the input index as the position in m_diagrams, which holds as long as rebuildDiagram
// appends in input order. An index without a diagram is ignored, so a late completion for a
// removed input does no harm.
void SignalFlowWindow::updateMasterEqElement(int input)
{
    if (input < 0 || input >= m_diagrams.size())
        return;
    const FullCurveId id = iirCurve(input);
    if (m_simulation->isComplete(id)) {
        m_diagrams[input]->setPixmapOnElement({SignalFlow::MasterRoomEq, input},
                                              PictureHelper::buildEqPicture(m_simulation->getIrregularCurve(id)));
    } else {
        // The old picture stays until the result arrives through onCurveCompleted, which calls
        // this method again.
        m_simulation->recompute(id);
    }
}

// Sets the picture only when the curve exists and is complete. A missing curve is left to a later
// update; an incomplete one is requested, and its completion leads back here.
void SignalFlowWindow::updateCrossoverElement(int output)
{
    const FullCurveId id = crossoverCurve(output);
    if (!m_simulation->hasCurve(id)) {
        qDebug() << "Output" << output << "not found, routing incomplete..." << "expecting further updates.";
        return;
    }
    if (!m_simulation->isComplete(id)) {
        m_simulation->recompute(id);
        return;
    }
    TreeItem *item = m_preset->outputItem(output);
    if (!item)
        return;
    // The two flags choose the type: no active filter but an active FIR gives
    // XoverFirWithoutCompensation, the reverse gives XoverIir, neither gives XoverOff, and both
    // active leave the initial XoverCustom.
    const bool iirOff = TreeItemHelper::noneActive(item->childrenByXmlTag(TuvTags::Filter));
    const bool firOff = TreeItemHelper::noneActive(item->childrenByXmlTag(TuvTags::CrossoverFir));
    Zub::XoverType type = Zub::XoverCustom;
    if (iirOff && firOff)
        type = Zub::XoverOff;
    else if (iirOff)
        type = Zub::XoverFirWithoutCompensation;
    else if (firOff)
        type = Zub::XoverIir;
    const QPicture picture = PictureHelper::buildXoverPicture(type, m_simulation->getIrregularCurve(id));
    const SignalFlow::ComponentId component(SignalFlow::Crossover, output);
    for (AbstractSignalFlowDiagram *diagram : qAsConst(m_diagrams))
        if (diagram->hasComponent(component))
            diagram->setPixmapOnElement(component, picture);
}

// Must be reached through a diagram's signal, since sender() tells which diagram already shows the
// choice.
void SignalFlowWindow::onDiagramActiveComponentChanged(SignalFlow::ComponentId id)
{
    m_activeComponent = id;
    for (AbstractSignalFlowDiagram *diagram : qAsConst(m_diagrams)) {
        if (diagram == sender())
            continue;
        // Without the block, a change signal from another diagram would come back into this slot
        // and be announced again. The former blocking state is restored rather than simply
        // switched off.
        const bool blocked = diagram->blockSignals(true);
        diagram->setActiveComponent(id);
        diagram->blockSignals(blocked);
    }
    emit activeComponentChanged(id);
}

void SignalFlowWindow::setActiveComponent(const SignalFlow::ComponentId &id)
{
    // Ends the round trip when the owner answers activeComponentChanged by setting the same
    // component here.
    if (id == m_activeComponent)
        return;
    m_activeComponent = id;
    for (AbstractSignalFlowDiagram *diagram : qAsConst(m_diagrams))
        diagram->setActiveComponent(id);
}

// The type is remembered as well as applied, because rebuildDiagram has to disable it again on the
// new diagrams.
void SignalFlowWindow::setComponentTypeEnabled(SignalFlow::ComponentType type, bool enabled)
{
    if (enabled)
        m_disabledTypes.remove(type);
    else
        m_disabledTypes.insert(type);
    for (AbstractSignalFlowDiagram *diagram : qAsConst(m_diagrams))
        diagram->setComponentTypeEnabled(type, enabled);
}

void SignalFlowWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    keepOnParentScreen();
    // Catches up on what was skipped while hidden, before listeners learn that the window is
    // visible.
    updateElementPixmaps();
    emit visibilityChanged(true);
}

void SignalFlowWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    emit visibilityChanged(false);
}
