/*
 * Binds the geometry pages to listener areas of types 1 to 5 and checks that data flows both ways:
 * a value set in a spin box reaches the area's keys, and a change of the area reaches the boxes.
 * Tables hold the cases that differ only in type or numbers. Box texts are compared as displayed,
 * rounded and with their unit, while the area's keys are read as numbers. Several tests also check
 * that merely showing an area leaves it with nothing to save.
 */
#include "system/window/lisoareageompageannularsector.h"
#include "system/window/lisoareageompagerect.h"
#include "system/window/lisoareageompagesector.h"
#include "system/window/lisoareageompagetrapez.h"

#include "listenerobjectfixture.h"

#include <QSqlQuery>

#include <memory>
#include <vector>

namespace {

using GeomPageTest = ListenerObjectFixture;

// Types 2 and 3 share the trapezium page. A number outside 1 to 4 falls through to the annular
// page, so a mistyped type is not caught here.
std::unique_ptr<QWidget> pageFor(int type)
{
    switch (type) {
    case 1:
        return std::make_unique<LisoAreaGeomPageRect>();
    case 2:
    case 3:
        return std::make_unique<LisoAreaGeomPageTrapez>();
    case 4:
        return std::make_unique<LisoAreaGeomPageSector>();
    default:
        return std::make_unique<LisoAreaGeomPageAnnularSector>();
    }
}

// The pages are held as plain QWidget, which has no setObject(), so the concrete class is found by
// trial casts. A widget of another class is left unbound without any failure; a new page class
// needs its own branch.
void bind(QWidget *page, ListenerObject *object)
{
    if (auto *p = qobject_cast<LisoAreaGeomPageRect *>(page))
        p->setObject(object);
    else if (auto *p = qobject_cast<LisoAreaGeomPageTrapez *>(page))
        p->setObject(object);
    else if (auto *p = qobject_cast<LisoAreaGeomPageSector *>(page))
        p->setObject(object);
    else if (auto *p = qobject_cast<LisoAreaGeomPageAnnularSector *>(page))
        p->setObject(object);
}

// Pairs a spin box's object name with the exact text it should show.
struct NewAreaCase
{
    int type;
    std::vector<std::pair<const char *, const char *>> boxes;
};

// The new rectangle is centred on its front edge's middle: a width of 10 puts the left corner at
// -5 and the back one at 5. For the ring, the total length is outer minus inner radius, 10 - 5 =
// 5.
const NewAreaCase NewAreaCases[] = {
    {1,
     {{"lengthBox", "10.00 m"},
      {"widthBox", "10.00 m"},
      {"heightBox", "0.00 m"},
      {"totalLengthBox", "10.00 m"},
      {"frontBox", "0.00 m"},
      {"leftBox", "-5.00 m"},
      {"rightBox", "10.00 m"},
      {"backBox", "5.00 m"}}},
    {2,
     {{"lengthBox", "10.00 m"},
      {"w1Box", "7.00 m"},
      {"w2Box", "11.00 m"},
      {"totalLengthBox", "10.00 m"},
      {"heightBox", "0.00 m"}}},
    {3, {{"lengthBox", "10.00 m"}, {"w1Box", "7.00 m"}, {"w2Box", "11.00 m"}}},
    {4, {{"radiusBox", "7.00 m"}, {"thetaBox", "90°"}, {"heightBox", "0.00 m"}, {"totalLengthBox", "7.00 m"}}},
    {5,
     {{"innerRadiusBox", "5.00 m"}, {"outerRadiusBox", "10.00 m"}, {"thetaBox", "90°"}, {"totalLengthBox", "5.00 m"}}},
};

TEST_F(GeomPageTest, NewAreaShowsItsDefaultDimensions)
{
    for (const NewAreaCase &c : NewAreaCases) {
        SCOPED_TRACE(c.type);
        ListenerObject *area = add(c.type);
        ASSERT_NE(area, nullptr);
        const std::unique_ptr<QWidget> page = pageFor(c.type);
        bind(page.get(), area);
        for (const auto &[name, text] : c.boxes)
            EXPECT_EQ(shown(page.get(), name), QString::fromUtf8(text)) << name;
        // Filling a box can emit its change signal, and that must not be taken for a user's edit.
        EXPECT_FALSE(area->isSavePending()) << "showing wrote to the area";
    }
}

TEST_F(GeomPageTest, RiseOnTrapeziumKeepsProjectedLengthAndLengthensTotal)
{
    ListenerObject *area = add(2);
    LisoAreaGeomPageTrapez page;
    page.setObject(area);
    box(&page, "heightBox")->setValue(3);
    // The total length runs along the slope: sqrt(10² + 3²) = 10.44.
    EXPECT_EQ(shown(&page, "totalLengthBox"), QStringLiteral("10.44 m"));
    EXPECT_EQ(shown(&page, "lengthBox"), QStringLiteral("10.00 m"));
    EXPECT_DOUBLE_EQ(area->get(QStringLiteral("geom.pos_z")).toDouble(), 3.0);

    // The total length drives the projected length with the rise kept, down to 0 below the rise.
    box(&page, "totalLengthBox")->setValue(5);
    // With the rise of 3 kept, sqrt(5² - 3²) = 4. A total of 2 is shorter than the rise and has no
    // real root, hence the 0 below.
    EXPECT_EQ(shown(&page, "lengthBox"), QStringLiteral("4.00 m"));
    box(&page, "totalLengthBox")->setValue(2);
    EXPECT_EQ(shown(&page, "lengthBox"), QStringLiteral("0.00 m"));
    EXPECT_EQ(shown(&page, "heightBox"), QStringLiteral("3.00 m"));

    // Writes the pending edits out first, so that the query checks the stored row and not the
    // values in memory.
    ASSERT_TRUE(area->flush());
    QSqlQuery query(manager->database());
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT pos_x, pos_z FROM listener_object_geometry WHERE vertex_no=0 AND "
                                          "listener_object_id=%1")
                               .arg(area->myId())));
    ASSERT_TRUE(query.next());
    EXPECT_DOUBLE_EQ(query.value(0).toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(query.value(1).toDouble(), 3.0);
}

TEST_F(GeomPageTest, RectangleCornersFollowDimensionsAndMoveIt)
{
    ListenerObject *area = add(1);
    LisoAreaGeomPageRect page;
    page.setObject(area);
    box(&page, "lengthBox")->setValue(20);
    EXPECT_EQ(shown(&page, "rightBox"), QStringLiteral("20.00 m"));
    EXPECT_EQ(shown(&page, "totalLengthBox"), QStringLiteral("20.00 m"));

    // Moving the front-left corner keeps the back-right one and the direction.
    box(&page, "frontBox")->setValue(4);
    box(&page, "leftBox")->setValue(-3);
    // Length is 20 - 4 = 16 and width is 5 - (-3) = 8. The position is the middle of the front
    // edge, so pos_y becomes (-3 + 5) / 2 = 1.
    EXPECT_EQ(shown(&page, "lengthBox"), QStringLiteral("16.00 m"));
    EXPECT_EQ(shown(&page, "widthBox"), QStringLiteral("8.00 m"));
    EXPECT_EQ(shown(&page, "rightBox"), QStringLiteral("20.00 m"));
    EXPECT_EQ(shown(&page, "backBox"), QStringLiteral("5.00 m"));
    EXPECT_DOUBLE_EQ(area->get(QStringLiteral("pos_x")).toDouble(), 4.0);
    EXPECT_DOUBLE_EQ(area->get(QStringLiteral("pos_y")).toDouble(), 1.0);

    // Moved elsewhere (the plan view), the corners follow.
    area->set(QStringLiteral("pos_x"), 6.0);
    EXPECT_EQ(shown(&page, "frontBox"), QStringLiteral("6.00 m"));
    // The length of 16 is kept, so the right box goes to 6 + 16 = 22.
    EXPECT_EQ(shown(&page, "rightBox"), QStringLiteral("22.00 m"));
}

// The edits go straight to the area by key, so no spin box range limits them on the way in. The
// boxes then have to show whatever results.
struct ReachableRectCase
{
    const char *name;
    // Values written in this order, through the page's own boxes or the editor's position boxes.
    std::vector<std::pair<const char *, double>> edits;
    std::vector<std::pair<const char *, const char *>> boxes;
};

// Length and width are signed: a left corner at 7 with the back one still at 5 gives a width of
// -2, while the total length stays positive. In the wide case, a width of 500 around pos_y -1000
// spans -1250 to -750.
const ReachableRectCase ReachableRectCases[] = {
    {"back corner dragged across the front",
     {{"calc.br_x", -4}},
     {{"lengthBox", "-4.00 m"}, {"rightBox", "-4.00 m"}, {"totalLengthBox", "4.00 m"}}},
    {"left corner dragged across the right", {{"calc.fl_y", 7}}, {{"widthBox", "-2.00 m"}, {"leftBox", "7.00 m"}}},
    {"long rectangle away from the origin",
     {{"pos_x", 50}, {"rect.pos_x", 100}},
     {{"frontBox", "50.00 m"}, {"rightBox", "150.00 m"}}},
    {"wide rectangle at the edge of the plan",
     {{"pos_y", -1000}, {"rect.pos_y", 500}},
     {{"leftBox", "-1250.00 m"}, {"backBox", "-750.00 m"}}},
    {"back corner typed far behind the front",
     {{"calc.br_x", 800}},
     {{"lengthBox", "800.00 m"}, {"totalLengthBox", "800.00 m"}, {"rightBox", "800.00 m"}}},
    {"rectangle dragged far away", {{"pos_x", 3000}}, {{"frontBox", "3000.00 m"}, {"rightBox", "3010.00 m"}}},
};

TEST_F(GeomPageTest, RectangleShowsEveryGeometryItsBoxesCanMake)
{
    for (const ReachableRectCase &c : ReachableRectCases) {
        SCOPED_TRACE(c.name);
        ListenerObject *area = add(1);
        LisoAreaGeomPageRect page;
        page.setObject(area);
        for (const auto &[key, value] : c.edits)
            area->set(QLatin1String(key), value);
        for (const auto &[name, text] : c.boxes)
            EXPECT_EQ(shown(&page, name).toStdString(), text) << name;
        // The first pass checks boxes updated by change notices, this one boxes filled by binding.
        // Both routes must give the same texts.
        page.setObject(nullptr);
        page.setObject(area);
        for (const auto &[name, text] : c.boxes)
            EXPECT_EQ(shown(&page, name).toStdString(), text) << name << " bound again";
    }

    // A step on the length of a rectangle lying in front of its front edge keeps it there.
    ListenerObject *area = add(1);
    LisoAreaGeomPageRect page;
    page.setObject(area);
    area->set(QStringLiteral("calc.br_x"), -4.0);
    // The step of 0.1 must start from the signed length: -4.0 becomes -3.9. A box limited to
    // positive lengths would jump to the other side of the front edge.
    box(&page, "lengthBox")->stepUp();
    EXPECT_DOUBLE_EQ(area->get(QStringLiteral("rect.pos_x")).toDouble(), -3.9);

    // So does a step on the length of one made longer through its corner box.
    area->set(QStringLiteral("calc.br_x"), 800.0);
    // If the box's range ended below 800, the step would start from that limit and shorten the
    // rectangle by far more than 0.1.
    box(&page, "lengthBox")->stepDown();
    EXPECT_DOUBLE_EQ(area->get(QStringLiteral("rect.pos_x")).toDouble(), 799.9);
}

// Names the box and the key that hold an area's depth. The ring differs from the others: its depth
// is bounded by the outer radius, kept under geom2.
struct SlopeCase
{
    int type;
    const char *depthBox;
    const char *depthKey;
};

const SlopeCase SlopeCases[] = {
    {2, "lengthBox", "geom.pos_x"},
    {3, "lengthBox", "geom.pos_x"},
    {4, "radiusBox", "geom.pos_x"},
    {5, "outerRadiusBox", "geom2.pos_x"},
};

TEST_F(GeomPageTest, TheTotalLengthBoxShowsEverySlopeAndMakesNoDepthItsBoxCannotShow)
{
    for (const SlopeCase &c : SlopeCases) {
        SCOPED_TRACE(c.type);
        ListenerObject *area = add(c.type);
        const std::unique_ptr<QWidget> page = pageFor(c.type);
        bind(page.get(), area);
        QDoubleSpinBox *depth = box(page.get(), c.depthBox);
        QDoubleSpinBox *total = box(page.get(), "totalLengthBox");
        // The greatest depth and rise the page's own boxes take; a step down on the total length goes by a step.
        if (c.type == 5)
            box(page.get(), "innerRadiusBox")->setValue(0);
        depth->setValue(500);
        box(page.get(), "heightBox")->setValue(100);
        // sqrt(500² + 100²) = 509.90. One step down gives 509.80, and sqrt(509.80² - 100²) is
        // about 499.90 for the depth.
        EXPECT_EQ(total->text(), QStringLiteral("509.90 m"));
        total->stepDown();
        EXPECT_NEAR(area->get(QLatin1String(c.depthKey)).toDouble(), 499.9, 0.01);

        // A total length typed on a flat area, or on a ring that starts far out, stays within the depth box.
        box(page.get(), "heightBox")->setValue(0);
        if (c.type == 5)
            box(page.get(), "innerRadiusBox")->setValue(400);
        // On a flat area the total length equals the depth, and this box must reach at least
        // 509.90, so its maximum would pass 500 if taken over unchecked. On the ring it is added
        // to an inner radius of 400.
        total->setValue(total->maximum());
        EXPECT_LE(area->get(QLatin1String(c.depthKey)).toDouble(), 500.0);
        // Equal text proves that the depth box shows the area's real value and not a clamped one.
        EXPECT_EQ(depth->text(), QString::number(area->get(QLatin1String(c.depthKey)).toDouble(), 'f', 2) + " m");

        // Bound again, the page shows the steep area's total length whatever its boxes showed before.
        depth->setValue(500);
        box(page.get(), "heightBox")->setValue(100);
        if (c.type == 5)
            box(page.get(), "innerRadiusBox")->setValue(0);
        // Binding a fresh area in between leaves small default values in the boxes. Limits derived
        // from those must not clip the steep area's total length when it is bound again.
        bind(page.get(), add(c.type));
        bind(page.get(), area);
        EXPECT_EQ(total->text(), QStringLiteral("509.90 m"));
    }
}

TEST_F(GeomPageTest, StoredValueOutsideRangeShowsClampedAndIsNotWrittenBack)
{
    ListenerObject *area = add(2);
    // The depth box stops at 500, so 600 has to be put into the table directly.
    exec(QStringLiteral("UPDATE listener_object_geometry SET pos_x=600 WHERE vertex_no=0 AND listener_object_id=%1")
             .arg(area->myId()));
    model->reload();
    // The pointer is fetched again because the reload replaces the area objects.
    area = model->listenerObject(0);
    LisoAreaGeomPageTrapez page;
    page.setObject(area);
    EXPECT_EQ(shown(&page, "lengthBox"), QStringLiteral("500.00 m"));
    EXPECT_FALSE(area->isSavePending());
    // The clamping is for display only: the area keeps 600 until someone edits the box.
    EXPECT_DOUBLE_EQ(area->get(QStringLiteral("geom.pos_x")).toDouble(), 600.0);
}

TEST_F(GeomPageTest, UnboundPageKeepsItsValuesAndWritesNothing)
{
    ListenerObject *area = add(4);
    LisoAreaGeomPageSector page;
    page.setObject(area);
    page.setObject(nullptr);
    box(&page, "radiusBox")->setValue(3);
    EXPECT_EQ(shown(&page, "thetaBox"), QStringLiteral("90°"));
    // The typed 3 stays in the page; the area keeps its default radius of 7.
    EXPECT_DOUBLE_EQ(area->get(QStringLiteral("geom.pos_x")).toDouble(), 7.0);
    EXPECT_FALSE(area->isSavePending());
    // A change of the area no longer reaches the page.
    area->set(QStringLiteral("geom.pos_y"), 45.0);
    EXPECT_EQ(shown(&page, "thetaBox"), QStringLiteral("90°"));
}

TEST_F(GeomPageTest, AngleWrapsInWholeDegrees)
{
    ListenerObject *area = add(4);
    LisoAreaGeomPageSector page;
    page.setObject(area);
    QDoubleSpinBox *theta = box(&page, "thetaBox");
    theta->setValue(360);
    // Both 0 and 360 are valid values, so the wrap happens only on a step past an end: 360 up
    // gives 0, and 0 down gives 360.
    theta->stepBy(1);
    EXPECT_EQ(theta->text(), QStringLiteral("0°"));
    EXPECT_DOUBLE_EQ(area->get(QStringLiteral("geom.pos_y")).toDouble(), 0.0);
    theta->stepBy(-1);
    EXPECT_EQ(theta->text(), QStringLiteral("360°"));
    theta->setValue(44.6);
    // The angle is rounded to whole degrees before it reaches the area, so 44.6 is stored as 45.
    EXPECT_DOUBLE_EQ(area->get(QStringLiteral("geom.pos_y")).toDouble(), 45.0);
}

TEST_F(GeomPageTest, InnerRadiusAboveOuterRaisesBoth)
{
    ListenerObject *area = add(5);
    LisoAreaGeomPageAnnularSector page;
    page.setObject(area);
    // 12 is above the default outer radius of 10, so the outer one is pushed up to 12 and the ring
    // has no depth left.
    box(&page, "innerRadiusBox")->setValue(12);
    EXPECT_EQ(shown(&page, "outerRadiusBox"), QStringLiteral("12.00 m"));
    EXPECT_DOUBLE_EQ(area->get(QStringLiteral("geom.pos_x")).toDouble(), 12.0);
    EXPECT_DOUBLE_EQ(area->get(QStringLiteral("geom2.pos_x")).toDouble(), 12.0);
    EXPECT_EQ(shown(&page, "totalLengthBox"), QStringLiteral("0.00 m"));

    // A total length moves the outer radius.
    box(&page, "totalLengthBox")->setValue(3);
    // The inner radius stays put: 12 + 3 = 15.
    EXPECT_EQ(shown(&page, "outerRadiusBox"), QStringLiteral("15.00 m"));
}

TEST_F(GeomPageTest, AnnularPageBoundToAnotherAreaShowsItsOuterRadius)
{
    // The outer box's limit comes from the inner box: a second area with a smaller inner radius must not keep the
    // first one's limit on its outer radius.
    ListenerObject *wide = add(5);
    ListenerObject *narrow = add(5);
    // The outer radius is raised first, so that the inner one never exceeds it between the two
    // calls.
    wide->set(QStringLiteral("geom2.pos_x"), 30.0);
    wide->set(QStringLiteral("geom.pos_x"), 25.0);
    narrow->set(QStringLiteral("geom2.pos_x"), 8.0);
    LisoAreaGeomPageAnnularSector page;
    page.setObject(wide);
    page.setObject(narrow);
    EXPECT_EQ(shown(&page, "innerRadiusBox"), QStringLiteral("5.00 m"));
    // A lower limit of 25 left over from the wide area would turn this 8 into 25. The key is
    // checked as well, in case such a clamped value were written back.
    EXPECT_EQ(shown(&page, "outerRadiusBox"), QStringLiteral("8.00 m"));
    EXPECT_DOUBLE_EQ(narrow->get(QStringLiteral("geom2.pos_x")).toDouble(), 8.0);
}

} // namespace
