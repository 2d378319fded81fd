/*
 * Checks how a loudspeaker system behaves on top of its database rows: the values it derives, the
 * signals it sends, the rows it writes and the rigging warnings it gives. A test adds a system of
 * a named type, may replace its components, changes columns through the object and then reads back
 * derived values, signals, rows or warnings. Edits made with set() are expected to announce
 * themselves and re-rig the array, while setInternal() puts a value in place without turning the
 * frame. Warnings are covered by tables of cases, run on freshly built systems and, for the
 * rigging ones, again after the model is reloaded.
 */
#include "loudspeakerfixture.h"

#include "algo/affinetransformation.h"
#include "preset/qelexception.h"
#include "support/logcapture.h"

#include <QAction>
#include <QSignalSpy>
#include <QSqlQuery>

#include <cmath>

namespace {

using Rows = QVector<QPair<QString, double>>;

// Two readers shared by the tests and by the parametrised fixtures derived from this class: one
// turns recorded signals into keys, the other turns warnings into plain texts.
class LoudspeakerSystemTest : public LoudspeakerFixture
{
protected:
    // Takes the first argument of each recorded signal, the key that changed. Order and repeats
    // are kept, because some tests ask which key came first and others how often a key came.
    QStringList signalled(const QSignalSpy &spy) const
    {
        QStringList keys;
        for (const QList<QVariant> &args : spy)
            keys << args.at(0).toString();
        return keys;
    }
    // Drops the number that comes with each warning after checking that it is 1. The check has to
    // be an EXPECT: the ASSERT macros return without a value and do not compile in a function that
    // returns a list.
    QStringList warningTexts(const LoudspeakerSystemObject *s) const
    {
        QStringList texts;
        for (const auto &w : s->warnings()) {
            EXPECT_EQ(w.first, 1);
            texts << w.second;
        }
        return texts;
    }
};

TEST_F(LoudspeakerSystemTest, ColumnsOfEachFileVersion)
{
    // List comparison is sensitive to order, so this pins the sequence of the columns as well as
    // their names. Version 0 has these ten, version 1 appends is_mute at the end, and 2 gives the
    // same list as 1.
    const QStringList ten {"device_id", "system_type", "pos_x", "pos_y", "pos_z", "dir_phi",
                           "gain", "is_manual_pinpoint", "pinpoint", "cluster_setup"};
    EXPECT_EQ(LoudspeakerSystemObject::lsColumns(0), ten);
    EXPECT_EQ(LoudspeakerSystemObject::lsColumns(1), ten + QStringList {"is_mute"});
    EXPECT_EQ(LoudspeakerSystemObject::lsColumns(2), ten + QStringList {"is_mute"});
}

TEST_F(LoudspeakerSystemTest, InputsAreTheSpeakersAfterTheFrame)
{
    LoudspeakerSystemObject *s = add("line");
    ASSERT_NE(s, nullptr);
    // Input names carry the component's index in the system. The frame is component 0, so the
    // three speakers start at 1.
    EXPECT_EQ(s->availableInputs(), QStringList({"component.1", "component.2", "component.3"}));
    // The type "gone" is not a known speaker and gets no input, but it keeps its place: the sub
    // stays component.3 and does not move up to component.2.
    setComponents(s, {{"F", 0}, {"box", 0}, {"gone", 0}, {"sub", 5}});
    EXPECT_EQ(s->availableInputs(), QStringList({"component.1", "component.3"}));
    EXPECT_TRUE(s->availableOutputs().isEmpty());
    EXPECT_TRUE(s->canBeCloned());
    EXPECT_FALSE(s->isPermanent());
}

TEST_F(LoudspeakerSystemTest, MuteActionAndColumnFollowEachOther)
{
    LoudspeakerSystemObject *s = add("single");
    ASSERT_NE(s, nullptr);
    // The action and the column are two views of one state. The test drives it from the action
    // first and from the column afterwards, to show that the change travels both ways.
    QAction *mute = s->muteAction();
    EXPECT_EQ(mute->text(), QStringLiteral("Mute"));
    EXPECT_FALSE(mute->isChecked());
    mute->setChecked(true);
    EXPECT_TRUE(s->isMute());
    // The row is read with SQL below, so the pending change has to be written first.
    EXPECT_TRUE(s->flush());
    EXPECT_EQ(stored("SELECT is_mute FROM device_loudspeaker_system").toInt(), 1);
    s->set("ls.is_mute", false);
    EXPECT_FALSE(mute->isChecked());
    EXPECT_FALSE(s->isMute());
    // QIcon offers no comparison, so both states are rendered at the same size and compared as
    // images. The audible picture must be taken here, while the system is not muted.
    const QSize size(18, 18);
    const QImage audible = s->icon().pixmap(size).toImage();
    s->set("ls.is_mute", true);
    EXPECT_TRUE(mute->isChecked());
    EXPECT_NE(s->icon().pixmap(size).toImage(), audible);
}

TEST_F(LoudspeakerSystemTest, ComputedValues)
{
    LoudspeakerSystemObject *line = add("line");
    LoudspeakerSystemObject *cluster = add("cluster");
    ASSERT_NE(line, nullptr);
    ASSERT_NE(cluster, nullptr);
    // The expected numbers follow from the parts: the line is a frame of 10 and three boxes of 20,
    // which makes 70, and the cluster is a box of 20 and a sub of 30, which makes 50. The count
    // without the base leaves out one component in both systems, so the cluster of two gives 1
    // although it has no frame.
    EXPECT_EQ(line->get("calc.system_type_string").toString(), QStringLiteral("Maker: Line line"));
    EXPECT_EQ(cluster->get("calc.system_type_string").toString(), QStringLiteral("-- unknown --: Cluster"));
    EXPECT_EQ(line->get("calc.n_components_wo_baseframe").toInt(), 3);
    EXPECT_EQ(cluster->get("calc.n_components_wo_baseframe").toInt(), 1);
    EXPECT_EQ(line->get("calc.base_setup").toString(), QStringLiteral("F"));
    EXPECT_EQ(cluster->get("calc.base_setup").toString(), QStringLiteral("A"));
    EXPECT_DOUBLE_EQ(line->get("calc.weight").toDouble(), 70.0);
    EXPECT_DOUBLE_EQ(cluster->get("calc.weight").toDouble(), 50.0);
    EXPECT_EQ(line->get("calc.system_type").toString(), QStringLiteral("line"));
    EXPECT_EQ(cluster->get("calc.delta").toDouble(), 0.0);
    EXPECT_EQ(line->lineArrayDirection(), 0);
    EXPECT_EQ(cluster->lineArrayDirection(), 1);
}

TEST_F(LoudspeakerSystemTest, ClusterIsValidOnlyInTheOrderOfItsSetup)
{
    LoudspeakerSystemObject *s = add("cluster");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->validate());
    // The same two cabinets in reverse order no longer fit setup A, which the cluster started
    // with. They do fit B, and C rejects them again.
    setComponents(s, {{"sub", 0}, {"box", 0}});
    EXPECT_FALSE(s->validate());
    s->set("ls.cluster_setup", "B");
    EXPECT_TRUE(s->validate());
    s->set("ls.cluster_setup", "C");
    EXPECT_FALSE(s->validate());
    // Setup B needs both of its cabinets; the sub alone is not accepted even though it stands in
    // the right place.
    setComponents(s, {{"sub", 0}});
    s->set("ls.cluster_setup", "B");
    EXPECT_FALSE(s->validate());
}

TEST_F(LoudspeakerSystemTest, ComponentsKnowTheirCategoryWeightAndFilterSetting)
{
    LoudspeakerSystemObject *s = add("line");
    ASSERT_NE(s, nullptr);
    setComponents(s, {{"F", 0}, {"box", 0}, {"sub", 5}, {"gone", 0}});
    // This writes past the objects, straight into the table. Forgetting the components makes the
    // next component() call build them from the rows; objects built earlier would still report the
    // sub's former setting.
    QSqlQuery(m_db).exec("UPDATE line_array_component SET filter_setting=1 WHERE component_type='sub'");
    s->forgetComponents();
    // One row per component, in system order. A type without a definition is still a component
    // with an index, but it has category Unknown, no weight and empty names.
    const struct
    {
        LoudspeakerComponentObject::Category category;
        double weight;
        const char *name;
        bool fullrange;
        const char *filterSettingName;
    } expected[] = {{LoudspeakerComponentObject::Frame, 10, "Frame F", false, ""},
                    {LoudspeakerComponentObject::Speaker, 20, "Box", true, "normal"},
                    {LoudspeakerComponentObject::Speaker, 30, "Sub", false, "cut"},
                    {LoudspeakerComponentObject::Unknown, 0, "", false, ""}};
    ASSERT_EQ(s->nComponents(), 4);
    // Has to be in place before the loop, since the warning about the unknown category is logged
    // while the components are being asked for their values.
    LogCapture log;
    for (int i = 0; i < 4; ++i) {
        LoudspeakerComponentObject *c = s->component(i);
        EXPECT_EQ(c->category(), expected[i].category) << i;
        EXPECT_EQ(c->weight(), expected[i].weight) << i;
        EXPECT_EQ(c->get("calc.component_type_string").toString(), QString(expected[i].name)) << i;
        EXPECT_EQ(c->isFullrangeSpeaker(), expected[i].fullrange) << i;
        EXPECT_EQ(c->filterSettingName(), QString(expected[i].filterSettingName)) << i;
        EXPECT_EQ(s->positionInSystem(c), i);
    }
    EXPECT_TRUE(log.contains(QtWarningMsg, "Geometry requested for unknown LCO category"));
    // Indices outside the sub's two filter settings.
    for (int index : {-1, 2}) {
        s->component(2)->set("filter_setting", index);
        EXPECT_EQ(s->component(2)->filterSettingName(), QString()) << index;
    }
    // Four components have the indices 0 to 3, so 4 is the first one out of range. It throws
    // instead of returning null, and callers need not test the pointer.
    EXPECT_THROW(s->component(4), ProjectDataInconsistency);
    EXPECT_EQ(s->componentCountByType(), (QMap<QString, int> {{"F", 1}, {"box", 1}, {"gone", 1}, {"sub", 1}}));
}

TEST_F(LoudspeakerSystemTest, ComponentEditsAreSavedAndARemovedComponentStays)
{
    LoudspeakerSystemObject *s = add("line");
    ASSERT_NE(s, nullptr);
    LoudspeakerComponentObject *c = s->component(1);
    // Set before the spy exists, so that the list of signals below holds the mount angle alone.
    // The single flush then has to write both edits.
    c->set("gain", -2.5);
    QSignalSpy spy(c, &AbstractPersistentObject::somethingChanged);
    c->setMountAngle(3.0);
    EXPECT_EQ(signalled(spy), QStringList({"mount_angle"}));
    EXPECT_TRUE(c->flush());
    const int id = c->myId();
    EXPECT_EQ(stored(QStringLiteral("SELECT gain FROM line_array_component WHERE id=%1").arg(id)).toDouble(), -2.5);
    EXPECT_EQ(stored(QStringLiteral("SELECT mount_angle FROM line_array_component WHERE id=%1").arg(id)).toDouble(),
              3.0);
    // Removing a component object does not delete its row: the count for its id is still 1
    // afterwards.
    c->remove();
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM line_array_component WHERE id=%1").arg(id)).toInt(), 1);
}

TEST_F(LoudspeakerSystemTest, RemovalDropsTheSystemFromTheAutoEqsThatNameIt)
{
    // Project files carry the systems an auto EQ applies to; such a row must not keep its system from going.
    LoudspeakerSystemObject *gone = add("single");
    LoudspeakerSystemObject *kept = add("single", QStringLiteral("Other"));
    ASSERT_NE(gone, nullptr);
    ASSERT_NE(kept, nullptr);
    const int goneId = gone->myId();
    const int keptId = kept->myId();
    QSqlQuery q(m_db);
    // The auto EQ is inserted with SQL because only its rows matter here: EQ 4 names both systems,
    // the one to be removed and the one that stays.
    ASSERT_TRUE(q.exec("INSERT INTO auto_eq VALUES(4, 'Hall', NULL, 2, 100, 4, 2, 20000, 4, 0, 3, 20);"));
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO auto_eq_speakers VALUES(4, %1), (4, %2);").arg(goneId).arg(keptId)));

    ASSERT_TRUE(gone->remove());
    EXPECT_EQ(model->rowById(goneId), -1);
    EXPECT_FALSE(
        stored(QStringLiteral("SELECT 1 FROM device_loudspeaker_system WHERE device_id=%1").arg(goneId)).isValid());
    // group_concat joins the ids that are left with commas, so a leftover row of the removed
    // system would show up as a second number. The EQ itself has to survive the loss of one of its
    // systems.
    EXPECT_EQ(stored("SELECT group_concat(device_id) FROM auto_eq_speakers").toString(), QString::number(keptId));
    EXPECT_EQ(stored("SELECT name FROM auto_eq WHERE id=4").toString(), QStringLiteral("Hall"));
}

TEST_F(LoudspeakerSystemTest, TypeChangeResetsTheFilterSettingFirstAndReRigs)
{
    LoudspeakerSystemObject *s = add("line");
    ASSERT_NE(s, nullptr);
    // The last box starts at 0 degrees, an angle the sub does not allow, so changing its type must
    // also change its angle.
    setComponents(s, {{"F", 0}, {"box", 0}, {"box", 2.6}, {"box", 0}});
    LoudspeakerComponentObject *c = s->component(3);
    // Setting 1 exists for the sub but not for the box. If it were carried over it would look
    // valid after the type change, so only the 0 checked below proves the reset.
    c->set("filter_setting", 1);
    QSignalSpy own(c, &AbstractPersistentObject::somethingChanged);
    QSignalSpy system(s, &AbstractPersistentObject::somethingChanged);
    c->set("component_type", "sub");
    const QStringList keys = signalled(own);
    // An ASSERT, because at(0) and at(1) below would go out of range on a shorter list.
    ASSERT_GE(keys.size(), 2);
    EXPECT_EQ(keys.at(0), QStringLiteral("filter_setting"));
    EXPECT_EQ(keys.at(1), QStringLiteral("component_type"));
    // The sub may only hang at 5 degrees below a box.
    EXPECT_EQ(c->mountAngle(), 5.0);
    EXPECT_EQ(c->filterSetting(), 0);
    const QStringList systemKeys = signalled(system);
    // One edit changes the filter setting, the type and the angle of the component, yet the system
    // announces each of these derived values once and not once per step.
    for (const char *key : {"calc.weight", "calc.delta", "calc.warnings"})
        EXPECT_EQ(systemKeys.count(key), 1) << key;
}

TEST_F(LoudspeakerSystemTest, AngleChangeReRigsTheArray)
{
    LoudspeakerSystemObject *s = add("line");
    ASSERT_NE(s, nullptr);
    // The spy listens to the system while the edit is made on its component: the component's
    // change has to reach the owner, which then reports its own derived values.
    QSignalSpy spy(s, &AbstractPersistentObject::somethingChanged);
    s->component(1)->set("mount_angle", 4.0);
    EXPECT_TRUE(signalled(spy).contains("calc.delta"));
    EXPECT_TRUE(signalled(spy).contains("calc.warnings"));
}

TEST_F(LoudspeakerSystemTest, ManualPinpointTurnsTheArrayByItsHangAngle)
{
    LoudspeakerSystemObject *s = add("line");
    ASSERT_NE(s, nullptr);
    // Taken while the pin is still automatic; this is the angle the frame is expected to have
    // after the switch.
    const double delta = s->calculateDelta();
    // Guards the test against passing for nothing: with a hang angle near zero, a frame that was
    // never turned would meet the expectation too.
    ASSERT_GT(std::abs(delta), 0.1);
    QSignalSpy spy(s, &AbstractPersistentObject::somethingChanged);
    s->set("ls.is_manual_pinpoint", true);
    EXPECT_NEAR(s->component(0)->mountAngle(), delta, 1e-9);
    EXPECT_TRUE(signalled(spy).contains("calc.delta"));
    EXPECT_TRUE(signalled(spy).contains("calc.warnings"));
    const double turned = s->component(0)->mountAngle();
    // Going back to the automatic pin does not undo the turn; the frame keeps the angle that the
    // manual pin gave it.
    s->set("ls.is_manual_pinpoint", false);
    EXPECT_EQ(s->component(0)->mountAngle(), turned);
}

TEST_F(LoudspeakerSystemTest, AimLineRunsAlongTheDirection)
{
    LoudspeakerSystemObject *s = add("single");
    ASSERT_NE(s, nullptr);
    // The end point is x + length * cos(phi), y - length * sin(phi), so positive angles turn
    // towards smaller y. From (1, 2) at 90 degrees and length 10 that gives (1, 2 - 10) = (1, -8);
    // from the origin at -45 degrees and length sqrt(2) it gives (1, 1).
    const struct
    {
        double x, y, phi, length;
        QPointF end;
    } cases[] = {{1, 2, 90, 10, {1, -8}}, {1, 2, 0, 3, {4, 2}}, {-1, 0, 180, 2, {-3, 0}}, {0, 0, -45, std::sqrt(2.0), {1, 1}}};
    for (const auto &c : cases) {
        s->set("ls.pos_x", c.x);
        s->set("ls.pos_y", c.y);
        s->set("ls.dir_phi", c.phi);
        const QLineF line = s->aimLine(c.length);
        EXPECT_EQ(line.p1(), QPointF(c.x, c.y));
        EXPECT_NEAR(line.p2().x(), c.end.x(), 1e-6) << c.phi;
        EXPECT_NEAR(line.p2().y(), c.end.y(), 1e-6) << c.phi;
    }
}

TEST_F(LoudspeakerSystemTest, GravityCentreAndPinpoint)
{
    LoudspeakerSystemObject *s = add("line");
    ASSERT_NE(s, nullptr);
    // Frame 10 kg at (0, 0, -0.05); boxes 20 kg at x 0.1 and z -0.35, -0.85, -1.35.
    const QVector3D gc = s->gravityCentre();
    // Weighted mean over 70 kg. For x: 10 * 0 + 60 * 0.1 = 6. For z: 10 * -0.05 = -0.5 and 20 *
    // (-0.35 - 0.85 - 1.35) = -51, together -51.5 / 70, about -0.736.
    EXPECT_NEAR(gc.x(), 6.0 / 70.0, 1e-6);
    EXPECT_NEAR(gc.z(), (-0.5 - 51.0) / 70.0, 1e-6);
    // Counting from component 1 leaves the frame out, so the centre is that of the middle box. An
    // index past the end gives the zero vector here and weight 0 below, without throwing as
    // component() does.
    EXPECT_NEAR(s->gravityCentreFromComponent(1).z(), -0.85, 1e-6);
    EXPECT_EQ(s->gravityCentreFromComponent(4), QVector3D());
    // Components 2 and 3, two boxes of 20 kg.
    EXPECT_DOUBLE_EQ(s->weightFromComponent(2), 40.0);
    EXPECT_EQ(s->weightFromComponent(4), 0.0);
    // The automatic choice is the pin horizontally nearest to the gravity centre: pin 1 at x 0.1
    // is 0.1 - 0.0857, about 0.014 m, away from it.
    const auto [index, distance] = s->calculatePinpoint();
    EXPECT_EQ(index, 1);
    EXPECT_NEAR(distance, 0.1 - 6.0 / 70.0, 1e-6);
    EXPECT_EQ(s->pinpoint(), 1);
    EXPECT_NEAR(s->pinpointCoordinate().x(), 0.1, 1e-6);

    // Pins at equal distance from the gravity vertical: the lower index.
    LoudspeakerSystemObject *tie = add("tie");
    ASSERT_NE(tie, nullptr);
    EXPECT_EQ(tie->calculatePinpoint().first, 0);
}

TEST_F(LoudspeakerSystemTest, HangAngleVanishesAboveTheGravityCentreAndChangesSideWithIt)
{
    LoudspeakerSystemObject *s = add("tie");
    ASSERT_NE(s, nullptr);
    // Without turning the frame: its centre at x 0, pin 0 lies behind it, pin 1 in front.
    s->setInternal("ls.is_manual_pinpoint", true);
    // Pin 0 and pin 1 lie at the same distance on either side of the centre, so their hang angles
    // must be equal in size and opposite in sign.
    s->setInternal("ls.pinpoint", 0);
    const double behind = s->calculateDelta();
    s->setInternal("ls.pinpoint", 1);
    const double before = s->calculateDelta();
    EXPECT_LT(before, 0.0);
    EXPECT_NEAR(behind, -before, 1e-9);
    // The pins are 0.2 m to the side of the gravity centre and 0.05 m above it, so the angle is
    // atan(0.2 / 0.05), about 76 degrees. The division turns radians into degrees.
    EXPECT_NEAR(std::abs(before), std::atan2(0.2, 0.05) / 0.017453292519943295, 1e-4);
}

TEST_F(LoudspeakerSystemTest, ClosestAllowedAngle)
{
    LoudspeakerSystemObject *s = add("line");
    ASSERT_NE(s, nullptr);
    setComponents(s, {{"F", 0}, {"box", 0}, {"box", 0}, {"sub", 0}, {"box", 1.5}});
    // Between two boxes 2.5 is as far from 2 as from 3 and the lower one wins, while 2.6 goes to
    // 3. Wishes beyond the range end at its limits, 0 and 4, and the sub below a box has 5 as its
    // only choice. Component 4 follows a sub and keeps its stored 1.5, not the wanted 3; the frame
    // has no list to obey and takes -7.25 as given.
    const struct
    {
        double wanted;
        int index;
        double chosen;
    } cases[] = {{2.5, 2, 2}, {2.6, 2, 3}, {-7, 2, 0}, {9, 2, 4}, {1, 3, 5}, {-20, 3, 5},
                 // Nothing may follow a sub: the angle stays.
                 {3, 4, 1.5}, {-7.25, 0, -7.25}};
    // The chosen angle is both returned and stored in the component, so both are compared. The
    // cases share one system, and each one starts from the angles left by those before it.
    for (const auto &c : cases) {
        EXPECT_EQ(s->setComponentToClosestAngle(c.wanted, c.index), c.chosen) << c.wanted << " at " << c.index;
        EXPECT_EQ(s->component(c.index)->mountAngle(), c.chosen) << c.wanted << " at " << c.index;
    }
}

TEST_F(LoudspeakerSystemTest, DefaultRelativePositions)
{
    LoudspeakerSystemObject *s = add("line");
    ASSERT_NE(s, nullptr);
    // The middle of each component of the straight array: the frame (0.1 m) and the boxes (0.5 m) hang one below
    // the other, each from the pivot of the one above.
    setComponents(s, {{"F", 0}, {"box", 0}, {"box", 0}, {"sub", 0}});
    // An index below the first component gives the origin.
    EXPECT_EQ(s->defaultRelPosOfComponent(-1), QVector3D());
    // The frame reaches from 0 to -0.1, so its middle is -0.05. The first cabinet starts at -0.1
    // and has its middle 0.25 lower at -0.35; each further one adds its full 0.5.
    const float middles[] = {-0.05f, -0.35f, -0.85f, -1.35f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(s->defaultRelPosOfComponent(i).z(), middles[i]) << "component " << i;
}

// One system and the exact warnings expected from it, in order.
struct WarningCase
{
    // Becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores.
    const char *label;
    const char *type;
    Rows components; // empty: the default ones
    QStringList warnings;
    // Text expected in the log while the warnings are computed; null means that the log is not
    // looked at.
    const char *log;
    // When false, the case is switched to a manual pin, which leaves out the check of the gravity
    // centre.
    bool automaticPin = false;
};

// The two counting cases show the limits of this frame: three boxes pass, four exceed the limit
// per type, and only a fifth component exceeds the total of four. When both are exceeded the total
// is reported first. The two cases with a front pin hang the same boxes below different frames, so
// the frame's load limit alone decides. Where loads cannot be worked out at all, the expected
// result may be a log message and no warning.
const WarningCase warningCases[] = {
    {"FrameOffItsPin", "tie", {}, {"Gravity centre out of pinpoint range<br/>Additional flying hardware required"},
     nullptr, true},
    {"ArrayOnItsPin", "line", {}, {}, nullptr, true},
    {"FourBoxesTooManyOfTheType", "line", {{"F", 0}, {"box", 0}, {"box", 0}, {"box", 0}, {"box", 0}},
     {"Number of <b>Box</b>s allowed for <b>Frame F</b> exceeded"}, nullptr},
    {"FiveComponentsTooManyInTotal", "line", {{"F", 0}, {"box", 0}, {"box", 0}, {"box", 0}, {"box", 0}, {"sub", 5}},
     {"Total number of components allowed for <b>Frame F</b> exceeded",
      "Number of <b>Box</b>s allowed for <b>Frame F</b> exceeded"},
     nullptr},
    {"FrontPinBelowItsLoad", "wlllow", {{"Flow", 0}, {"box", 0}, {"box", 0}, {"box", 0}},
     {"Working load per pin exceeded at component 1.<br/>Additional rigging hardware required"}, nullptr},
    {"FrontPinAboveItsLoad", "wllhigh", {{"Fhigh", 0}, {"box", 0}, {"box", 0}, {"box", 0}}, {}, nullptr},
    {"RearAnchorUndefined", "noanchor", {{"Fnoanchor", 0}, {"box", 0}, {"box", 0}, {"box", 0}}, {},
     "WLL calculation fail: rear_anchor undefined (or 0) for"},
    {"LoadsThatCannotBeComputed", "flat", {{"Fflat", 0}, {"flat", 0}},
     {"Working load per pin exceeded at component 1.<br/>Additional rigging hardware required"}, nullptr},
    {"NothingWeighs", "ghost", {{"Fzero", 0}, {"ghost", 0}}, {}, "Working load check skipped"},
    {"Cluster", "cluster", {}, {}, nullptr},
    // The warnings are shown as rich text: the library's names are shown as written.
    {"NamesHoldingMarkup", "marked", {{"Fmark", 0}, {"mark", 0}, {"mark", 0}},
     {"Total number of components allowed for <b>Frame &lt;M&amp;S&gt;</b> exceeded",
      "Number of <b>Top &lt;b&gt;1&lt;/b&gt; &amp; 2</b>s allowed for <b>Frame &lt;M&amp;S&gt;</b> exceeded"},
     nullptr},
};

// Builds the system of a table row, so that both tests below start from the same state.
class WarningTest : public LoudspeakerSystemTest, public ::testing::WithParamInterface<WarningCase>
{
protected:
    // The case's system; null when refused.
    LoudspeakerSystemObject *addCase(const WarningCase &c)
    {
        // A refused type is passed on as null for the test to ASSERT on, as an ASSERT cannot be
        // used in a function that returns a pointer.
        LoudspeakerSystemObject *s = add(c.type);
        if (!s)
            return nullptr;
        if (!c.components.isEmpty())
            setComponents(s, c.components);
        // Without an automatic pin there is no gravity-centre check beside the others.
        if (!c.automaticPin)
            s->setInternal("ls.is_manual_pinpoint", true);
        return s;
    }
};

TEST_P(WarningTest, WarnsOfWhatTheRiggingCannotCarry)
{
    const WarningCase &c = GetParam();
    LoudspeakerSystemObject *s = addCase(c);
    ASSERT_NE(s, nullptr);
    // Capturing starts after the system is built, so the expected message has to come from
    // computing the warnings and not from the setup.
    LogCapture log;
    EXPECT_EQ(warningTexts(s), c.warnings);
    if (c.log) {
        EXPECT_TRUE(log.contains(c.log)) << log.texts().join('\n').toStdString();
    }
}

TEST_P(WarningTest, StayAfterTheProjectIsReadAgain)
{
    const WarningCase &c = GetParam();
    LoudspeakerSystemObject *s = addCase(c);
    ASSERT_NE(s, nullptr);
    // The id is kept because the reload replaces the objects; it is the way to find the system
    // again.
    const int id = s->myId();
    // The reload reads rows only. Edits still waiting to be saved, such as the switch to the
    // manual pin, must be written before it.
    ASSERT_TRUE(model->flushPendingSaves());
    // Opening the project builds every object anew from its rows.
    model->reload();
    LoudspeakerSystemObject *read = system(id);
    ASSERT_NE(read, nullptr);
    // Compares addresses only. From the reload on, the old pointer must not be dereferenced.
    ASSERT_NE(read, s);
    EXPECT_EQ(warningTexts(read), c.warnings);
}

INSTANTIATE_TEST_SUITE_P(Rigging, WarningTest, ::testing::ValuesIn(warningCases),
                         [](const auto &info) { return std::string(info.param.label); });

// A component the prediction cannot build silences its whole system; the warnings say which.
struct SilentCase
{
    // The label again names the test.
    const char *label;
    const char *type;
    Rows components; // empty: the default ones
    // Index of the component that is given the filter setting below before the warnings are read.
    // A row that is about types alone writes 0 to component 0, which provokes nothing.
    int component;
    int filterSetting;
    QStringList warnings;
};

// Both texts are completed by arg() inside the table below. Objects with dynamic initialisation
// are set up in the order of their definition within a source file, so these two must stay above
// silentCases.
const QString silentFilter = "Filter setting of <b>%1</b> not defined<br/>The system is silent in the prediction";
const QString silentType = "Component type <b>%1</b> not installed<br/>The system is silent in the prediction";

// The box has the single setting 0 and the sub has 0 and 1, so 1 is out of range for the box, 2
// for the sub and -1 for either. Two cabinets of the same unknown type give one warning, and an
// unknown type is named before a bad filter setting even when it is not the component that was
// edited.
const SilentCase silentCases[] = {
    {"SubBeyondItsSettings", "line", {{"F", 0}, {"box", 0}, {"sub", 5}}, 2, 2, {silentFilter.arg("Sub")}},
    {"NegativeSetting", "line", {{"F", 0}, {"box", 0}, {"sub", 5}}, 1, -1, {silentFilter.arg("Box")}},
    {"SubWithItsSecondSetting", "line", {{"F", 0}, {"box", 0}, {"sub", 5}}, 2, 1, {}},
    {"UninstalledCabinet", "line", {{"F", 0}, {"box", 0}, {"gone", 0}, {"gone", 0}}, 0, 0, {silentType.arg("gone")}},
    {"BothOnce", "line", {{"F", 0}, {"gone", 0}, {"box", 0}, {"box", 0}}, 3, 4,
     {silentType.arg("gone"), silentFilter.arg("Box")}},
    {"ClusterBox", "cluster", {}, 0, 1, {silentFilter.arg("Box")}},
    {"SingleSpeaker", "single", {}, 0, 2, {silentFilter.arg("Sub")}},
};

class SilentComponentTest : public LoudspeakerSystemTest, public ::testing::WithParamInterface<SilentCase>
{
};

TEST_P(SilentComponentTest, WarnsOfASystemThePredictionSilences)
{
    const SilentCase &c = GetParam();
    LoudspeakerSystemObject *s = add(c.type);
    ASSERT_NE(s, nullptr);
    if (!c.components.isEmpty())
        setComponents(s, c.components);
    // Keeps the check of the gravity centre out of the result, so that only the silent components
    // are reported.
    s->setInternal("ls.is_manual_pinpoint", true);
    s->component(c.component)->set("filter_setting", c.filterSetting);
    EXPECT_EQ(warningTexts(s), c.warnings);
}

INSTANTIATE_TEST_SUITE_P(Prediction, SilentComponentTest, ::testing::ValuesIn(silentCases),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(LoudspeakerSystemTest, FilterSettingAndSetupChangesRefreshTheWarnings)
{
    LoudspeakerSystemObject *s = add("cluster");
    ASSERT_NE(s, nullptr);
    QSignalSpy spy(s, &AbstractPersistentObject::somethingChanged);
    // The edit is made on a component, and the system has to announce its warnings exactly once
    // for it. Views that listen to the system alone would otherwise show an outdated text.
    s->component(0)->set("filter_setting", 3);
    EXPECT_EQ(signalled(spy).count("calc.warnings"), 1);
    ASSERT_EQ(warningTexts(s).size(), 1);
    spy.clear();
    s->component(0)->set("filter_setting", 0);
    EXPECT_EQ(signalled(spy).count("calc.warnings"), 1);
    EXPECT_TRUE(warningTexts(s).isEmpty());

    // A new setup builds new components: the warning of the old ones goes with them.
    s->component(1)->set("filter_setting", 3);
    ASSERT_EQ(warningTexts(s).size(), 1);
    // Drops the signals of the edit above, so the count of 1 below belongs to the change of setup
    // alone.
    spy.clear();
    // The key is a derived one, yet it can be written. The components are built anew by this, so a
    // pointer obtained from component() before must not be used after it.
    s->set("calc.base_setup", "B");
    EXPECT_EQ(signalled(spy).count("calc.warnings"), 1);
    EXPECT_TRUE(warningTexts(s).isEmpty());
}

TEST_F(LoudspeakerSystemTest, ManualPinHasNoGravityCentreWarning)
{
    LoudspeakerSystemObject *s = add("tie");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(warningTexts(s).size(), 1);
    // The angle at which the warning appears; it is restored at the end to bring the warning back.
    const double level = s->component(0)->mountAngle();
    s->set("ls.is_manual_pinpoint", true);
    EXPECT_TRUE(warningTexts(s).isEmpty());
    // The manual pin turned the frame until its gravity centre hangs below the pin; back in automatic mode the
    // frame hangs there still, and only turning it away brings the warning back.
    ASSERT_NE(s->component(0)->mountAngle(), level);
    s->set("ls.is_manual_pinpoint", false);
    EXPECT_TRUE(warningTexts(s).isEmpty());
    s->component(0)->setMountAngle(level);
    EXPECT_EQ(warningTexts(s).size(), 1);
}

TEST_F(LoudspeakerSystemTest, WeightlessArrayKeepsItsPinpoint)
{
    LoudspeakerSystemObject *s = add("ghost");
    ASSERT_NE(s, nullptr);
    // With no weight there is nothing to average, so no nearest pin can be determined. The pin
    // already chosen has to stay, and the hang angle must still be a finite number.
    const int before = s->pinpoint();
    LogCapture log;
    s->updatePinpoint();
    s->updateMounting();
    EXPECT_EQ(s->pinpoint(), before);
    EXPECT_TRUE(log.contains(QtWarningMsg, "Pinpoint update skipped"));
    EXPECT_TRUE(std::isfinite(s->calculateDelta()));
}

TEST_F(LoudspeakerSystemTest, PinLookupsStayInsideTheirLists)
{
    LoudspeakerSystemObject *s = add("single");
    ASSERT_NE(s, nullptr);
    // A speaker as component 0: no frame, no pins.
    EXPECT_EQ(s->calculatePinpoint(), std::make_pair(-1, 0.0f));
    EXPECT_EQ(s->pinpoint(), -1);
    EXPECT_EQ(s->pinpointCoordinate(), QVector3D());
}

class StoredPinTest : public LoudspeakerSystemTest, public ::testing::WithParamInterface<int>
{
};

// A project saved while the base frame had more pins than its definition has now (or a hand-edited one): the array
// hangs from the pin the automatic choice takes, never from the frame's origin, which is no pin; the stored value
// stays as it is until the user picks a pin.
TEST_P(StoredPinTest, APinTheFrameDoesNotHaveIsTheNearestOne)
{
    // The reference is taken with the valid pin 1 before the odd number is stored, so position and
    // angle are compared with real values of the same array.
    LoudspeakerSystemObject *line = add("line");
    ASSERT_NE(line, nullptr);
    line->setInternal("ls.is_manual_pinpoint", true);
    line->setInternal("ls.pinpoint", 1);
    const QVector3D nearest = line->pinpointCoordinate();
    const double delta = line->calculateDelta();
    line->setInternal("ls.pinpoint", GetParam());
    // pinpoint() gives the pin in effect, while the column read at the end still holds the number
    // that was stored.
    EXPECT_EQ(line->pinpoint(), 1);
    EXPECT_EQ(line->pinpointCoordinate(), nearest);
    EXPECT_NEAR(nearest.x(), 0.1, 1e-6);
    EXPECT_DOUBLE_EQ(line->calculateDelta(), delta);
    EXPECT_EQ(line->get("ls.pinpoint").toInt(), GetParam());
}

// The values lie below the first pin, past the last one and far beyond it. A minus sign is not
// allowed in a test name, so -1 is called None.
INSTANTIATE_TEST_SUITE_P(Rigging, StoredPinTest, ::testing::Values(-1, 3, 99),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return info.param < 0 ? std::string("None") : "Pin" + std::to_string(info.param);
                         });

TEST(ComponentTransformation, MapsComponentPointsIntoTheSystem)
{
    // Worked out with tests/data/rigging/pinloads.py.
    const QelAlgo::AffineTransformation t(-3 * 0.017453292519943295, 0, 0, {1, 2, 3});
    // A turn by 3 degrees in the x-z plane followed by the shift: x = 1 + 0.2 * cos 3 - 0.5 * sin
    // 3 = 1.17356 and z = 3 - 0.5 * cos 3 - 0.2 * sin 3 = 2.49022. The y value is only shifted,
    // from 0.1 to 2.1.
    const QelAlgo::Point p = t.toParent({0.2, 0.1, -0.5});
    EXPECT_NEAR(p.x, 1.1735579, 1e-6);
    EXPECT_NEAR(p.y, 2.1, 1e-6);
    EXPECT_NEAR(p.z, 2.490218, 1e-6);
}

} // namespace
