/*
 * Drives the signal flow window over a real routing simulation and a real preset, and checks what
 * its diagrams show. The fixture builds preset, simulation and window anew for each test. Tests
 * then act through preset writes, simulation signals, window calls or mouse clicks, and read the
 * result back from the diagrams' elements. Curves are computed in the background, so pictures
 * drawn from them are polled for, while changes that must show at once are compared without a turn
 * of the event loop. The windows work on the simulation and preset they are given, so those must
 * outlive them.
 */
#include "signalflow/signalflowwindow.h"

#include "computation/measurementtesthelpers.h"
#include "computation/routingsimulation.h"
#include "presetlogic/zubpresethelper.h"
#include "signalflow/picturehelper.h"
#include "signalflow/signalflowdiagram1xn.h"
#include "signalflow/signalflowelement.h"
#include "support/eventloop.h"

#include <QCoreApplication>
#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using SignalFlow::ComponentId;
using namespace TuvTags;

// Shared limit for the waits on computed curves, routing changes and window sizes.
constexpr int Patience = TestSupport::WillHappenMs;

// QPicture has no comparison of its own, so a picture is replayed onto an image and the tests
// compare pixels. A null picture comes out as a plain white image.
QImage rendered(const QPicture &picture)
{
    QImage image(70, 35, QImage::Format_ARGB32);
    // A new QImage starts with undefined pixels; without the fill, two renderings of the same
    // picture could differ.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawPicture(0, 0, picture);
    painter.end();
    return image;
}

// A plain magenta sheet that no curve drawing resembles. Put on an element beforehand, it shows
// whether the element's picture was replaced or left alone. Its 65 by 30 pixels fit inside the 70
// by 35 image of rendered().
QPicture marker()
{
    QPicture picture;
    QPainter painter(&picture);
    painter.fillRect(QRect(0, 0, 65, 30), Qt::magenta);
    // The recording is complete only once the painter has ended, so this comes before the return.
    painter.end();
    return picture;
}

// The two-input preset over a real routing simulation: input 0 feeds outputs 0 and 1, input 1 feeds 2 and 3, each
// output measured with an SPK file and its FIR crossover active.
class SignalFlowWindowTest : public DesignedPresetTest
{
protected:
    void SetUp() override
    {
        // QSignalSpy stores signal arguments by their meta type, so ComponentId has to be
        // registered before a test spies on activeComponentChanged.
        SignalFlow::registerMetaTypes();
        loadDesignedPreset("default-dolk.xml");
        preset->inputItem(0)->setChildDataFromVariant(Inputtype, QStringLiteral("User1"));
        preset->inputItem(1)->setChildDataFromVariant(Inputtype, QStringLiteral("Aes1"));
        // Output o takes types[o]. The last two outputs are off, so they appear in no input's
        // routing.
        const char *types[] = {"User1", "UserSum", "Aes1", "Aes1", "Off", "Off"};
        for (int o = 0; o < 6; ++o)
            preset->outputItem(o)->setChildDataFromVariant(Inputtype, QString::fromLatin1(types[o]));
        // Built only after the input and output types are set, so that the simulation starts with
        // the wanted routing and the window with the matching diagrams.
        simulation = std::make_unique<RoutingSimulation>(preset.get(), &measurements);
        window = std::make_unique<SignalFlowWindow>(simulation.get(), preset.get());
    }

    void TearDown() override
    {
        // The window goes first because it works on the simulation. The wait comes last, so that
        // no job of the global pool is still running when the fixture's preset and measurements
        // are destroyed.
        window.reset();
        simulation.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    // Looks an element up by its id, giving nullptr if the diagram has none. The diagram index
    // must be valid. A routing change rebuilds the diagrams, so look elements up again afterwards
    // instead of keeping the pointer.
    SignalFlowElement *element(int diagram, const ComponentId &id) const
    {
        for (SignalFlowElement *e : window->diagrams().at(diagram)->allElements())
            if (e->componentId() == id)
                return e;
        return nullptr;
    }

    void showWindow()
    {
        // Showing is asynchronous on most platforms; clicks and checks of the visible window need
        // it to be exposed first.
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    std::unique_ptr<RoutingSimulation> simulation;
    std::unique_ptr<SignalFlowWindow> window;
};

} // namespace

TEST_F(SignalFlowWindowTest, OneDiagramPerInputWithItsOutputsAndOutputZeroActive)
{
    ASSERT_EQ(simulation->routing, (QHash<int, QList<int>> {{0, {0, 1}}, {1, {2, 3}}}));
    ASSERT_EQ(window->diagrams().size(), 2);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("%1 Designer - Signal Flow").arg(QCoreApplication::applicationName()));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::Tool));
    // With this constraint the layout keeps the window at its size hint, so the window shrinks and
    // grows with its diagrams and the user cannot resize it.
    EXPECT_EQ(window->layout()->sizeConstraint(), QLayout::SetFixedSize);
    const QList<int> outputs[] = {{0, 1}, {2, 3}};
    for (int d = 0; d < 2; ++d) {
        // Two elements belong to the input and four to each output: 2 + 4 * 2 = 10. With one
        // output left, as after the routing change tested below, it is 2 + 4 = 6.
        EXPECT_EQ(window->diagrams()[d]->allElements().size(), size_t(10));
        EXPECT_TRUE(window->diagrams()[d]->hasComponent({SignalFlow::MasterRoomEq, d}));
        for (int q : outputs[d])
            EXPECT_TRUE(window->diagrams()[d]->hasComponent({SignalFlow::Limiter, q})) << d << q;
    }
    EXPECT_EQ(element(0, {SignalFlow::Output, 0})->state(), SignalFlow::Active);
    // The highlight reaches further than the active component itself: the channel's EQ and delay
    // element is Active too, though activeComponent() names only the output.
    EXPECT_EQ(element(0, {SignalFlow::ChannelEqDelay, 0})->state(), SignalFlow::Active);
    EXPECT_EQ(window->activeComponent(), ComponentId(SignalFlow::Output, 0));
    // Every input's EQ curve and every output's crossover curve are followed.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(window->neededCurves().contains(FullCurveId(Zub::Iir, FullCurveId::Input, i))) << i;
    // Output 5 is off and stands in no diagram, yet its crossover curve is followed as well.
    EXPECT_TRUE(window->neededCurves().contains(FullCurveId(Zub::Crossover, FullCurveId::Output, 5)));
}

TEST_F(SignalFlowWindowTest, ActivationEchoes)
{
    showWindow();
    QSignalSpy changed(window.get(), &SignalFlowWindow::activeComponentChanged);
    // The steps build on each other and must run in this order: the third emits nothing only
    // because the second has already made that id current. A new id set by the owner is announced
    // twice, a click once.
    const struct {
        const char *what;
        std::function<void()> act;
        int emitted;
    } steps[] = {
        {"owner, current id", [&] { window->setActiveComponent({SignalFlow::Output, 0}); }, 0},
        {"owner, new id", [&] { window->setActiveComponent({SignalFlow::Limiter, 1}); }, 2},
        {"owner, same again", [&] { window->setActiveComponent({SignalFlow::Limiter, 1}); }, 0},
        {"click", [&] {
             AbstractSignalFlowDiagram *d = window->diagrams()[1];
             // Mouse events of a graphics view go to its viewport, so the element's scene position
             // is mapped into viewport coordinates first.
             QTest::mouseClick(d->viewport(), Qt::LeftButton, {},
                               d->mapFromScene(element(1, {SignalFlow::Crossover, 2})->pos()));
         }, 1},
    };
    for (const auto &step : steps) {
        // Cleared before each step and not after it, so every count is the step's own and the
        // click's emission is still there for the check below the loop.
        changed.clear();
        step.act();
        EXPECT_EQ(changed.count(), step.emitted) << step.what;
    }
    EXPECT_EQ(changed.last()[0].value<ComponentId>(), ComponentId(SignalFlow::Crossover, 2));
    EXPECT_EQ(window->activeComponent(), ComponentId(SignalFlow::Crossover, 2));
    EXPECT_EQ(element(1, {SignalFlow::Crossover, 2})->state(), SignalFlow::Active);
    // The click was in the second diagram, so the first must drop its highlight. It still learns
    // the new id, although it holds no such component.
    for (SignalFlowElement *e : window->diagrams()[0]->allElements())
        EXPECT_NE(e->state(), SignalFlow::Active) << e->text().toStdString();
    EXPECT_EQ(window->diagrams()[0]->activeComponent(), ComponentId(SignalFlow::Crossover, 2));
}

TEST_F(SignalFlowWindowTest, HiddenItRecomputesNothingShownItRefreshesAllPictures)
{
    QSignalSpy visibility(window.get(), &SignalFlowWindow::visibilityChanged);
    const FullCurveId iir0(Zub::Iir, FullCurveId::Input, 0);
    // Emitting the simulation's own signal stands in for a real change of data. The events are
    // then processed so that a recomputation, had one been requested, could get going before the
    // check.
    emit simulation->resultInvalidated(iir0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(simulation->isComplete(iir0));
    EXPECT_TRUE(element(0, {SignalFlow::Limiter, 0})->picture().isNull());
    EXPECT_TRUE(element(0, {SignalFlow::MasterRoomEq, 0})->picture().isNull());

    showWindow();
    ASSERT_EQ(visibility.count(), 1);
    EXPECT_TRUE(visibility[0][0].toBool());
    // Limiter pictures need no computed curve and are there as soon as the window is shown. The EQ
    // and crossover pictures depend on curves, hence the wait further down.
    for (int q : {0, 1})
        EXPECT_FALSE(element(0, {SignalFlow::Limiter, q})->picture().isNull()) << q;
    for (int q : {2, 3})
        EXPECT_FALSE(element(1, {SignalFlow::Limiter, q})->picture().isNull()) << q;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            return !element(0, {SignalFlow::MasterRoomEq, 0})->picture().isNull()
                && !element(1, {SignalFlow::MasterRoomEq, 1})->picture().isNull()
                && !element(0, {SignalFlow::Crossover, 0})->picture().isNull()
                && !element(1, {SignalFlow::Crossover, 3})->picture().isNull();
        },
        Patience));
    window->close();
    ASSERT_EQ(visibility.count(), 2);
    EXPECT_FALSE(visibility[1][0].toBool());
}

TEST_F(SignalFlowWindowTest, EachInputsEqCurveRefreshesItsOwnPicture)
{
    showWindow();
    const FullCurveId iir1(Zub::Iir, FullCurveId::Input, 1);
    // The curve has to be finished before the markers are set; otherwise its real completion could
    // arrive later and blur what the emitted signal did.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return simulation->isComplete(iir1); }, Patience));
    window->diagrams()[0]->setPixmapOnElement({SignalFlow::MasterRoomEq, 0}, marker());
    window->diagrams()[1]->setPixmapOnElement({SignalFlow::MasterRoomEq, 1}, marker());
    // The picture is compared straight after the emit, so the refresh has to happen within the
    // signal call. No event loop runs in between that could deliver other completions.
    emit simulation->resultCompleted(iir1);
    const QImage expected = rendered(PictureHelper::buildEqPicture(simulation->getIrregularCurve(iir1)));
    EXPECT_EQ(rendered(element(1, {SignalFlow::MasterRoomEq, 1})->picture()), expected);
    // Input 0's picture waits for its own curve.
    EXPECT_EQ(rendered(element(0, {SignalFlow::MasterRoomEq, 0})->picture()), rendered(marker()));

    // An invalidated EQ curve of input 1 is computed again while the window is shown.
    emit simulation->resultInvalidated(iir1);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return simulation->isComplete(iir1); }, Patience));
}

TEST_F(SignalFlowWindowTest, RoutingChangeRebuildsKeepingActiveComponentAndDisabledTypes)
{
    showWindow();
    window->setActiveComponent({SignalFlow::Limiter, 2});
    window->setComponentTypeEnabled(SignalFlow::ChannelEqDelay, false);
    // Switched off and on again, so the rebuilt limiter must come back enabled, while the type
    // that stays off must come back disabled.
    window->setComponentTypeEnabled(SignalFlow::Limiter, false);
    window->setComponentTypeEnabled(SignalFlow::Limiter, true);
    const int oldHeight = window->height();
    QSignalSpy routing(simulation.get(), &RoutingSimulation::routingChanged);
    // One output goes from each diagram, leaving output 0 for input 0 and output 2 for input 1.
    // The active limiter 2 therefore survives the rebuild.
    preset->writeValue(outputAddress(3).child(Inputtype), QStringLiteral("Off"));
    preset->writeValue(outputAddress(1).child(Inputtype), QStringLiteral("Off"));
    // wait() only sees emissions that come after it starts; the count covers a signal already sent
    // during the writes.
    ASSERT_TRUE(routing.wait(Patience) || routing.count() > 0);
    ASSERT_EQ(window->diagrams().size(), 2);
    EXPECT_EQ(window->diagrams()[1]->allElements().size(), size_t(6));
    EXPECT_FALSE(window->diagrams()[1]->hasComponent({SignalFlow::Limiter, 3}));
    EXPECT_EQ(window->activeComponent(), ComponentId(SignalFlow::Limiter, 2));
    EXPECT_EQ(element(1, {SignalFlow::Limiter, 2})->state(), SignalFlow::Active);
    EXPECT_FALSE(element(1, {SignalFlow::ChannelEqDelay, 2})->isEnabled());
    EXPECT_TRUE(element(1, {SignalFlow::Limiter, 2})->isEnabled());
    // The window takes its new, smaller size from the event loop.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return window->height() < oldHeight; }, Patience));
}

TEST_F(SignalFlowWindowTest, LimiterTypeOffReplacesThePictureAtOnce)
{
    showWindow();
    // The neighbouring output's picture, kept to show that writes to output 2 do not reach it.
    const QImage untouched = rendered(element(1, {SignalFlow::Limiter, 3})->picture());
    // Off stands between two other types, so both switching the limiter off and switching it on
    // again are covered. Each comparison follows its write directly, without a turn of the event
    // loop.
    for (const Zub::LimiterType type : {Zub::LimiterTwoBand, Zub::LimiterOff, Zub::LimiterSimple}) {
        preset->writeValue(outputAddress(2).child(LimiterType), int(type));
        EXPECT_EQ(rendered(element(1, {SignalFlow::Limiter, 2})->picture()),
                  rendered(PictureHelper::buildPictureForLimiterType(type)))
            << type;
    }
    EXPECT_EQ(rendered(element(1, {SignalFlow::Limiter, 3})->picture()), untouched);
}

TEST_F(SignalFlowWindowTest, CrossoverBoxFollowsActiveFirAndFilters)
{
    // Output 1 gets an active IIR filter beside its active FIR crossover; output 2's FIR is switched off.
    preset->setNChildren(outputAddress(1), Filter, 1);
    preset->writeValue(outputAddress(1).child(Filter, 0).child(Active), true);
    preset->writeValue(outputAddress(2).child(CrossoverFir).child(Active), false);
    showWindow();
    // Output 0 keeps only its FIR, output 1 has FIR and IIR together, and output 2 has neither
    // active; each combination has its own type.
    const struct {
        int diagram;
        int output;
        Zub::XoverType type;
    } cases[] = {{0, 0, Zub::XoverFirWithoutCompensation}, {0, 1, Zub::XoverCustom}, {1, 2, Zub::XoverOff}};
    for (const auto &c : cases) {
        const FullCurveId id(Zub::Crossover, FullCurveId::Output, c.output);
        // The picture is compared inside the wait because it is drawn from the curve: a finished
        // curve alone does not mean that the element already shows it.
        EXPECT_TRUE(TestSupport::waitUntil(
            [&] {
                return simulation->isComplete(id)
                    && rendered(element(c.diagram, {SignalFlow::Crossover, c.output})->picture())
                           == rendered(PictureHelper::buildXoverPicture(c.type, simulation->getIrregularCurve(id)));
            },
            Patience))
            << c.output;
    }
}

// Wherever its parent stands and wherever it was left before, the window opens wholly on its parent's screen.
TEST_F(SignalFlowWindowTest, OpensWhollyOnItsParentsScreen)
{
    QWidget parent;
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    const QRect available = parent.screen()->availableGeometry();
    // A null leftAt means the window is not moved before it is shown, so its position is left to
    // the window itself.
    struct Place
    {
        const char *what;
        QRect parent;
        QPoint leftAt;
    };
    // The places follow the real screen. If 1920 by 1080 pixels are available from 0,0, right() is
    // 1919 and bottom() 1079, so the first parent starts at 1669,929 and ends at 1908,1068, with
    // hardly any room below or beside it.
    const Place places[] = {
        {"parent in the bottom right corner", QRect(available.right() - 250, available.bottom() - 150, 240, 140),
         QPoint()},
        {"parent in the top left corner", QRect(available.topLeft() + QPoint(10, 10), QSize(240, 140)), QPoint()},
        {"left past the bottom right", QRect(available.topLeft() + QPoint(100, 100), QSize(240, 140)),
         available.bottomRight() - QPoint(60, 30)},
        {"left past the top left", QRect(available.topLeft() + QPoint(100, 100), QSize(240, 140)), QPoint(-500, -400)},
    };
    for (const Place &place : places) {
        parent.setGeometry(place.parent);
        SignalFlowWindow flow(simulation.get(), preset.get(), &parent);
        // The size the diagrams ask for arrives with the first turn of the event loop.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return flow.size() == flow.sizeHint(); }, Patience)) << place.what;
        // A window larger than the available area could never lie wholly inside it, so the check
        // below would mean nothing.
        ASSERT_LE(flow.width(), available.width());
        ASSERT_LE(flow.height(), available.height());
        if (!place.leftAt.isNull()) {
            flow.move(place.leftAt);
        }
        flow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&flow)) << place.what;
        // frameGeometry() includes the title bar and borders, which are known only once the window
        // is exposed.
        EXPECT_TRUE(available.contains(flow.frameGeometry()))
            << place.what << ": " << flow.frameGeometry().x() << "," << flow.frameGeometry().y() << " "
            << flow.frameGeometry().width() << "x" << flow.frameGeometry().height();
    }
}

// The speakers carry the numbers the rest of the application gives the outputs: real outputs count from 1 after the
// virtual ones below them.
TEST_F(SignalFlowWindowTest, SpeakersAreNumberedLikeTheOutputsBesideAVirtualOne)
{
    preset->outputItem(0)->setChildDataFromVariant(Virtual, true);
    // The fixture's window was built while output 0 was still real; a new one has to number the
    // speakers correctly from the start.
    window = std::make_unique<SignalFlowWindow>(simulation.get(), preset.get());
    ASSERT_EQ(Zub::nameForOutput(preset.get(), 1), QStringLiteral("Out 1"));
    const struct
    {
        int diagram;
        int output;
        const char *label;
    } speakers[] = {{0, 1, "Speaker 1"}, {1, 2, "Speaker 2"}, {1, 3, "Speaker 3"}};
    for (const auto &s : speakers) {
        ASSERT_NE(element(s.diagram, {SignalFlow::Output, s.output}), nullptr) << s.output;
        EXPECT_EQ(element(s.diagram, {SignalFlow::Output, s.output})->text().toStdString(), s.label) << s.output;
    }
    const std::string virtualLabel = element(0, {SignalFlow::Output, 0})->text().toStdString();
    // rfind() with position 0 can match only at the start, so this tests for the prefix.
    EXPECT_EQ(virtualLabel.rfind("Speaker ", 0), 0u) << virtualLabel;
    for (const auto &s : speakers)
        EXPECT_NE(virtualLabel, s.label);
}

// An output turned virtual or real in place, as the repair after a new bridging mode does it, renumbers the speakers
// of the open window: the routing stays, so nothing else rebuilds its diagrams.
TEST_F(SignalFlowWindowTest, AnOpenWindowRenumbersTheSpeakersWhenAnOutputTurnsVirtualOrReal)
{
    showWindow();
    // labels[output - 1] belongs to the output. With output 0 virtual, output 1 is the first real
    // one and becomes Speaker 1; with output 0 real again, it becomes Speaker 2.
    const struct
    {
        bool virtualFirst;
        const char *labels[3]; // of outputs 1, 2 and 3
    } steps[] = {{true, {"Speaker 1", "Speaker 2", "Speaker 3"}}, {false, {"Speaker 2", "Speaker 3", "Speaker 4"}}};
    const int diagramOf[] = {0, 0, 1, 1};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.virtualFirst ? "output 1 turned virtual" : "output 1 turned real again");
        preset->writeValue(outputAddress(0).child(Virtual), step.virtualFirst);
        for (int output = 1; output <= 3; ++output) {
            // The element is looked up anew on each poll, since the diagrams may be replaced
            // meanwhile; a missing element just means waiting on.
            EXPECT_TRUE(TestSupport::waitUntil(
                [&] {
                    const SignalFlowElement *e = element(diagramOf[output], {SignalFlow::Output, output});
                    return e && e->text() == QLatin1String(step.labels[output - 1]);
                },
                Patience))
                << output;
        }
        const SignalFlowElement *first = element(0, {SignalFlow::Output, 0});
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->text().startsWith(QLatin1String("Speaker Virt")), step.virtualFirst)
            << first->text().toStdString();
    }
}

// Two inputs that each feed all six outputs ask for more height than a small screen has: the window stays on the
// screen and the diagrams scroll, so that the last rows can still be reached.
TEST_F(SignalFlowWindowTest, DiagramsTallerThanTheScreenScrollInsideIt)
{
    QWidget parent;
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    const QRect available = parent.screen()->availableGeometry();
    // With both inputs of a User type, the UserSum outputs take their signal from both, as the
    // routing below confirms.
    preset->inputItem(1)->setChildDataFromVariant(Inputtype, QStringLiteral("User2"));
    for (int o = 0; o < 6; ++o)
        preset->outputItem(o)->setChildDataFromVariant(Inputtype, QStringLiteral("UserSum"));
    // A simulation of its own, declared before the window that uses it so that it is destroyed
    // after it.
    RoutingSimulation tall(preset.get(), &measurements);
    ASSERT_EQ(tall.routing, (QHash<int, QList<int>> {{0, {0, 1, 2, 3, 4, 5}}, {1, {0, 1, 2, 3, 4, 5}}}));
    SignalFlowWindow flow(&tall, preset.get(), &parent);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return flow.size() == flow.sizeHint(); }, Patience));
    int wanted = 0;
    for (const AbstractSignalFlowDiagram *diagram : flow.diagrams())
        wanted += diagram->sizeHint().height();
    // A precondition of the test: if all diagrams fitted on the screen, nothing would have to
    // scroll.
    ASSERT_GT(wanted, available.height()) << "the screen is too large to show the fault";

    flow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&flow));
    EXPECT_TRUE(available.contains(flow.frameGeometry()))
        << flow.frameGeometry().width() << "x" << flow.frameGeometry().height();
    EXPECT_EQ(flow.layout()->sizeConstraint(), QLayout::SetFixedSize);
    // Every diagram keeps its whole size, and scrolled to the end the lowest one is in view.
    auto *area = flow.findChild<QScrollArea *>();
    ASSERT_NE(area, nullptr);
    AbstractSignalFlowDiagram *last = flow.diagrams().last();
    EXPECT_GE(last->height(), last->sizeHint().height());
    // The scroll range is set once the area has been laid out, so setting the bar to its maximum
    // any earlier would not move it.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return area->verticalScrollBar()->maximum() > 0; }, Patience));
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    // The diagram's rectangle in viewport coordinates; it lies inside the viewport only if the
    // whole diagram is visible.
    const QRect shown = QRect(last->mapTo(area->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(area->viewport()->rect().contains(shown))
        << shown.y() << "+" << shown.height() << " in " << area->viewport()->height();
    // The local simulation ends with this scope, before TearDown does its own wait, so its
    // background jobs have to finish here.
    QThreadPool::globalInstance()->waitForDone();
}
