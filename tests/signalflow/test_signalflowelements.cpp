/*
 * Checks single signal flow elements, the two kinds of group that tie elements together, and the
 * attachment points of the switch. Behaviour is tested through a real view: the fixture shows it,
 * sends mouse events to its viewport and watches states and signals. Looks are tested without a
 * scene, by painting an element straight into an image and sampling pixels. Both rest on an
 * element's position being its centre, with a face of 100 by 60 around it.
 */
#include "modelgui/palette.h"
#include "signalflow/invisiblesignalflowgroup.h"
#include "signalflow/signalflowelement.h"
#include "signalflow/signalflowgroup.h"
#include "signalflow/switchelement.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using SignalFlow::ComponentId;

// A shown view over a scene, with hover and clicks sent to the viewport at item positions.
class SceneTest : public testing::Test
{
protected:
    // A fatal failure here makes googletest skip the test body, so no test sends events to a
    // window that never appeared.
    void SetUp() override
    {
        // Queued or recorded signal arguments need their types registered; the spies read
        // ComponentId back out of a QVariant.
        SignalFlow::registerMetaTypes();
        scene.setSceneRect(-300, -150, 600, 300);
        view.setScene(&scene);
        // Larger than the 600 by 300 scene, so the whole scene is visible without scrolling.
        view.resize(700, 400);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // Parks the pointer in a corner away from the items, so that the first hover of a test
        // really enters its item.
        QTest::mouseMove(view.viewport(), QPoint(1, 1));
    }

    // Event helpers take scene positions and convert them at the time of the call; the viewport
    // has its origin at the top left, the scene in its middle.
    QPoint at(const QPointF &scenePos) { return view.mapFromScene(scenePos); }
    void hover(const QPointF &scenePos) { QTest::mouseMove(view.viewport(), at(scenePos)); }
    void leave() { QTest::mouseMove(view.viewport(), QPoint(1, 1)); }
    void click(const QPointF &scenePos) { QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at(scenePos)); }

    // The scene takes ownership, so the tests do not delete the element. It ignores the mouse
    // until startReceivingMouseEvents is called or it joins a group.
    SignalFlowElement *element(const QString &text, ComponentId id, QPointF pos)
    {
        auto *e = new SignalFlowElement(text, id);
        e->setPos(pos);
        scene.addItem(e);
        return e;
    }

    // Declared before the view and so destroyed after it, since members are destroyed in reverse
    // order.
    QGraphicsScene scene;
    QGraphicsView view;
};

// Paints without scene or view. With no font given, the label uses the painter's default for the
// image.
QImage render(SignalFlowElement &element, const QFont *font = nullptr)
{
    QImage image(101, 61, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    if (font)
        painter.setFont(*font);
    // Moves the element's centre to the middle of the 101 by 61 image, so the outer edge of its
    // bounding rectangle falls on the image border.
    painter.translate(50.5, 30.5);
    element.paint(&painter, nullptr, nullptr);
    return image;
}

// The colour a face brush gives at the sample point, gradients included.
QRgb faceAt(const QBrush &brush)
{
    // Uses the same canvas and translation as render, because a gradient's colour depends on where
    // it is sampled; pixel (5, 55) is the one the look test reads.
    QImage image(101, 61, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(50.5, 30.5);
    painter.fillRect(QRectF(-50, -30, 100, 60), brush);
    painter.end();
    return image.pixel(5, 55);
}

QPicture solidPicture(QColor colour)
{
    QPicture picture;
    QPainter painter(&picture);
    painter.fillRect(QRect(0, 0, 20, 10), colour);
    // Ends the recording before the picture is copied or its bounds are set.
    painter.end();
    picture.setBoundingRect(QRect(0, 0, 20, 10));
    return picture;
}

} // namespace

TEST_F(SceneTest, ElementStateTable)
{
    SignalFlowElement *e = element(QStringLiteral("Limiter"), {SignalFlow::Limiter, 2}, QPointF(0, 0));
    // Needed for an element outside any group, otherwise the hover steps and the click below would
    // do nothing.
    e->startReceivingMouseEvents();
    QSignalSpy changed(e, &SignalFlowElement::internalStateChanged);
    QSignalSpy clicked(e, &SignalFlowElement::clicked);

    // One action with the state it must leave and the number of internalStateChanged signals it
    // must cause.
    struct Step {
        const char *what;
        std::function<void()> act;
        SignalFlow::ElementState state;
        int emitted;
    };
    // The steps build on each other and cannot be reordered. Leaving emits even when a
    // deactivation has already set the state to Normal, while repeating setActive with the same
    // value emits nothing. An active element ignores hovering. setExternalState changes the state
    // silently; setInternalState announces it.
    const Step steps[] = {
        {"hover enter", [&] { hover({0, 0}); }, SignalFlow::Hover, 1},
        {"deactivate while hovered", [&] { e->setActive(false); }, SignalFlow::Normal, 1},
        {"leave", [&] { leave(); }, SignalFlow::Normal, 1},
        {"activate", [&] { e->setActive(true); }, SignalFlow::Active, 1},
        {"activate again", [&] { e->setActive(true); }, SignalFlow::Active, 0},
        {"hover an active element", [&] { hover({0, 0}); }, SignalFlow::Active, 0},
        {"leave an active element", [&] { leave(); }, SignalFlow::Active, 0},
        {"deactivate", [&] { e->setActive(false); }, SignalFlow::Normal, 1},
        {"deactivate again", [&] { e->setActive(false); }, SignalFlow::Normal, 0},
        {"external state", [&] { e->setExternalState(SignalFlow::Active); }, SignalFlow::Active, 0},
        {"internal state", [&] { e->setInternalState(SignalFlow::Hover); }, SignalFlow::Hover, 1},
    };
    for (const Step &step : steps) {
        // Clearing before each step makes the count belong to that step alone.
        changed.clear();
        step.act();
        EXPECT_EQ(e->state(), step.state) << step.what;
        EXPECT_EQ(changed.count(), step.emitted) << step.what;
    }
    // Off the centre but inside the face, as any point of the element takes the click.
    click({10, 10});
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked[0][0].value<ComponentId>(), ComponentId(SignalFlow::Limiter, 2));
}

TEST_F(SceneTest, NoEventsBeforeStartReceivingOrWhenDisabled)
{
    // Two separate reasons for silence: this one was never told to receive events, the other was
    // told to but is disabled.
    SignalFlowElement *silent = element(QStringLiteral("a"), {SignalFlow::Crossover, 0}, QPointF(-150, 0));
    SignalFlowElement *disabled = element(QStringLiteral("b"), {SignalFlow::Crossover, 1}, QPointF(150, 0));
    disabled->startReceivingMouseEvents();
    disabled->setEnabled(false);
    for (SignalFlowElement *e : {silent, disabled}) {
        QSignalSpy changed(e, &SignalFlowElement::internalStateChanged);
        QSignalSpy clicked(e, &SignalFlowElement::clicked);
        hover(e->pos());
        click(e->pos());
        leave();
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(clicked.count(), 0);
        EXPECT_EQ(e->state(), SignalFlow::Normal);
    }
}

// A press taken by an element or a group counts as a click only when the button is let go over it again: dragged
// off, onto empty space or onto another element, the press is withdrawn.
TEST_F(SceneTest, AClickCountsOnlyWhereTheButtonIsReleased)
{
    // The elements cover x from -250 to -150 and from -130 to -30, the group 90 to 210 and y from
    // -40 to 40. The release points in the table are chosen against these limits: (-160, 20) is
    // still on the first element, (150, 100) is below the group.
    SignalFlowElement *a = element(QStringLiteral("a"), {SignalFlow::Crossover, 0}, QPointF(-200, 0));
    SignalFlowElement *b = element(QStringLiteral("b"), {SignalFlow::Limiter, 0}, QPointF(-80, 0));
    a->startReceivingMouseEvents();
    b->startReceivingMouseEvents();
    auto *group = new SignalFlowGroup(SignalFlow::Limiter, QSizeF(120, 80));
    group->setPos(150, 0);
    scene.addItem(group);
    QSignalSpy aClicked(a, &SignalFlowElement::clicked);
    QSignalSpy bClicked(b, &SignalFlowElement::clicked);
    QSignalSpy groupClicked(group, &SignalFlowGroup::clicked);

    // The three numbers are the clicks expected from the first element, the second element and the
    // group.
    const struct
    {
        const char *what;
        QPointF press;
        QPointF release;
        int a, b, group;
    } cases[] = {
        {"element, released on it", {-200, 0}, {-160, 20}, 1, 0, 0},
        {"element, released on empty space", {-200, 0}, {-200, 100}, 0, 0, 0},
        {"element, released on another element", {-200, 0}, {-80, 0}, 0, 0, 0},
        {"group, released in its frame", {150, 0}, {200, 30}, 0, 0, 1},
        {"group, released outside its frame", {150, 0}, {150, 100}, 0, 0, 0},
    };
    for (const auto &c : cases) {
        aClicked.clear();
        bClicked.clear();
        groupClicked.clear();
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at(c.press));
        QTest::mouseMove(view.viewport(), at(c.release));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at(c.release));
        EXPECT_EQ(aClicked.count(), c.a) << c.what;
        EXPECT_EQ(bClicked.count(), c.b) << c.what;
        EXPECT_EQ(groupClicked.count(), c.group) << c.what;
        // Takes the pointer off the items so that the next case starts without a leftover hover.
        leave();
    }
}

TEST(SignalFlowElement, DisabledLookHasNoPictureAndTheNormalOutline)
{
    // The empty label keeps text away from the sampled pixels.
    SignalFlowElement e(QString(), {SignalFlow::Limiter, 0});
    e.setPicture(solidPicture(Qt::red));
    const QRgb disabledFace = faceAt(Palette::SignalFlowElementBackgroundDisabled);
    // The last two rows pair the disabled look with states that would otherwise change face and
    // outline, showing that being disabled outranks the state.
    const struct {
        bool enabled;
        SignalFlow::ElementState state;
        QRgb face;
        QRgb outline;
        bool picture;
    } cases[] = {
        {true, SignalFlow::Normal, faceAt(Palette::SignalFlowElementBackground),
         Palette::SignalFlowElementBorder.rgb(), true},
        {true, SignalFlow::Hover, faceAt(Palette::SignalFlowElementBackgroundHover),
         Palette::SignalFlowElementBorderHover.rgb(), true},
        {true, SignalFlow::Active, faceAt(Palette::SignalFlowElementBackgroundActive),
         Palette::SignalFlowElementBorderActive.rgb(), true},
        {false, SignalFlow::Active, disabledFace, Palette::SignalFlowElementBorder.rgb(), false},
        {false, SignalFlow::Hover, disabledFace, Palette::SignalFlowElementBorder.rgb(), false},
    };
    for (const auto &c : cases) {
        e.setEnabled(c.enabled);
        e.setExternalState(c.state);
        const QImage image = render(e);
        // Face at the lower left, clear of text and picture; outline on the left edge, half way down.
        EXPECT_EQ(image.pixel(5, 55) & 0xffffff, c.face & 0xffffff) << c.enabled << c.state;
        // The mask drops the alpha byte, so only red, green and blue are compared.
        EXPECT_EQ(image.pixel(0, 30) & 0xffffff, c.outline & 0xffffff) << c.enabled << c.state;
        // The picture sits centred horizontally, half a line below the centre.
        const int fh = QFontMetrics(QPainter(&const_cast<QImage &>(image)).font()).height();
        // With a font height of 16 this is row 38, the middle of the 20 by 10 picture.
        const QRgb middle = image.pixel(50, 30 + fh / 2);
        // Compares two booleans, so it fails both when an expected picture is missing and when a
        // disabled element still shows one.
        EXPECT_EQ(middle == QColor(Qt::red).rgb(), c.picture) << c.enabled << c.state;
    }
}

// A one-line label above a picture keeps to its line whatever the font: wrapped, its second line would lie under the
// picture (as "Master/Room EQ" did in the application's default font).
TEST(SignalFlowElement, AOneLineLabelAboveAPictureStaysOnItsLine)
{
    const struct
    {
        const char *label;
        int pixelSize;
    } cases[] = {{"Master/Room EQ", 12}, {"Master/Room EQ", 16}, {"Crossover", 16}, {"Limiter", 12}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.label) + " at " + std::to_string(c.pixelSize) + " px");
        SignalFlowElement e(QString::fromLatin1(c.label), {SignalFlow::MasterRoomEq, 0});
        e.setPicture(solidPicture(Qt::red));
        QFont font;
        font.setPixelSize(c.pixelSize);
        const QImage image = render(e, &font);
        // Text rows depend on the font, so the limit is measured and not fixed.
        const int lineBottom = QFontMetrics(font).height() + 1;
        int darkBelowTheLine = 0;
        int darkOnTheLine = 0;
        // Leaves out the two outermost pixels on each side, where a dark outline would be counted
        // as text.
        for (int y = 2; y < 59; ++y) {
            for (int x = 2; x < 99; ++x) {
                const QColor colour = image.pixelColor(x, y);
                // The HSV value is the largest of the three channels. Pure red has 255, so the
                // picture is not mistaken for dark text.
                if (colour.value() < 90)
                    ++(y < lineBottom ? darkOnTheLine : darkBelowTheLine);
            }
        }
        // Without this the test would also pass if no label were drawn at all.
        EXPECT_GT(darkOnTheLine, 0);
        EXPECT_EQ(darkBelowTheLine, 0);
    }
}

TEST(SignalFlowElement, EdgesAndBounds)
{
    SignalFlowElement e(QStringLiteral("x"), {SignalFlow::Input, 0});
    e.setPos(100, 20);
    // Edges are in scene coordinates, at the element's own height and including half a pixel of
    // outline: 100 - 50.5 = 49.5. The bounding rectangle is in the element's own coordinates and
    // does not move with it.
    EXPECT_EQ(e.leftEdge(), QPointF(49.5, 20));
    EXPECT_EQ(e.rightEdge(), QPointF(150.5, 20));
    EXPECT_EQ(e.boundingRect(), QRectF(-50.5, -30.5, 101, 61));
}

TEST_F(SceneTest, InvisibleGroupMirrorsItsMembersAndRelaysClicksWithItsOwnId)
{
    // Not a graphics item, so it is not added to the scene; it only links the members, which stay
    // scene items of their own.
    InvisibleSignalFlowGroup group({SignalFlow::Output, 3}, nullptr);
    SignalFlowElement *a = element(QStringLiteral("a"), {SignalFlow::ChannelEqDelay, 3}, QPointF(-150, 0));
    SignalFlowElement *b = element(QStringLiteral("b"), {SignalFlow::Output, 3}, QPointF(150, 0));
    group.addMember(a);
    group.addMember(b);
    QSignalSpy clicked(&group, &InvisibleSignalFlowGroup::clicked);

    // Entering one member puts both into Hover, however far apart they are.
    hover(b->pos());
    EXPECT_EQ(a->state(), SignalFlow::Hover);
    EXPECT_EQ(b->state(), SignalFlow::Hover);
    leave();
    EXPECT_EQ(a->state(), SignalFlow::Normal);
    EXPECT_EQ(b->state(), SignalFlow::Normal);
    group.setActive(true);
    EXPECT_EQ(a->state(), SignalFlow::Active);
    EXPECT_EQ(b->state(), SignalFlow::Active);
    // Once the group is active, a pointer passing over a member must not reset the other to
    // Normal.
    hover(a->pos());
    leave();
    EXPECT_EQ(b->state(), SignalFlow::Active);

    click(a->pos());
    ASSERT_EQ(clicked.count(), 1);
    // The clicked member has the id ChannelEqDelay 3, but listeners receive the group's id.
    EXPECT_EQ(clicked[0][0].value<ComponentId>(), ComponentId(SignalFlow::Output, 3));
    EXPECT_EQ(group.componentId(), ComponentId(SignalFlow::Output, 3));
}

TEST_F(SceneTest, VisibleGroupActsForItsMembers)
{
    // Centred on the scene origin, the frame covers x from -150 to 150 and y from -50 to 50,
    // enough to enclose both members.
    auto *group = new SignalFlowGroup(SignalFlow::Limiter, QSizeF(300, 100));
    scene.addItem(group);
    SignalFlowElement *a = element(QStringLiteral("a"), {SignalFlow::Limiter, 4}, QPointF(-70, 0));
    SignalFlowElement *b = element(QStringLiteral("b"), {SignalFlow::Limiter, 5}, QPointF(70, 0));
    group->addMember(a);
    group->addMember(b);
    QSignalSpy clicked(group, &SignalFlowGroup::clicked);
    QSignalSpy aClicked(a, &SignalFlowElement::clicked);

    // Inside the frame but below the members, which end at y = 30, so the group itself is hit and
    // passes the state on.
    hover(QPointF(0, 40));
    EXPECT_EQ(group->state(), SignalFlow::Hover);
    EXPECT_EQ(a->state(), SignalFlow::Hover);
    EXPECT_EQ(b->state(), SignalFlow::Hover);
    click(a->pos());
    ASSERT_EQ(clicked.count(), 1);
    // The group is built from a component type alone and reports index 0, not the 4 or 5 of its
    // members. The member under the pointer emits no click of its own.
    EXPECT_EQ(clicked[0][0].value<ComponentId>(), ComponentId(SignalFlow::Limiter, 0));
    EXPECT_EQ(aClicked.count(), 0);
    leave();
    EXPECT_EQ(group->state(), SignalFlow::Normal);
    EXPECT_EQ(b->state(), SignalFlow::Normal);

    group->setActive(true);
    EXPECT_EQ(group->state(), SignalFlow::Active);
    EXPECT_EQ(a->state(), SignalFlow::Active);
    hover(QPointF(0, 40));
    EXPECT_EQ(group->state(), SignalFlow::Active);
    // The frame size plus half a pixel of outline on each side: 300 / 2 + 0.5 = 150.5.
    EXPECT_EQ(group->boundingRect(), QRectF(-150.5, -50.5, 301, 101));
}

TEST(SwitchElement, AttachmentPoints)
{
    SwitchElement s;
    s.setPos(40, -20);
    // Three attachment points on the left, 10 apart around the centre, and one on the right. They
    // lie 13 from the centre, so 40 - 13 = 27 and 40 + 13 = 53, one unit inside the bounding
    // rectangle.
    EXPECT_EQ(s.leftEdge(0), QPointF(27, -30));
    EXPECT_EQ(s.leftEdge(1), QPointF(27, -20));
    EXPECT_EQ(s.leftEdge(2), QPointF(27, -10));
    EXPECT_EQ(s.rightEdge(), QPointF(53, -20));
    EXPECT_EQ(s.boundingRect(), QRectF(-14, -14, 28, 28));
}
