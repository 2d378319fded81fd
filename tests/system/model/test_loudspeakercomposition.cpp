/*
 * Tests how changing a loudspeaker system's type, base setup or number of components rebuilds its
 * component rows and the routing that feeds them from the virtual matrix. A typical test adds a
 * system, makes the change through a setter or a "calc." key, and compares the objects in memory
 * with the component and routing tables. SQL triggers record the order of deletions or make a
 * statement fail, so that rollback can be observed. After a refused change the system must look as
 * it did before, and edits still waiting to be saved must survive. Tests that alter the system row
 * by plain SQL reload the model and fetch the system again by its id.
 */
#include "loudspeakerfixture.h"

#include "support/logcapture.h"
#include "support/sqlstatementcounter.h"
#include "system/model/routingobject.h"

#include <QSignalSpy>
#include <QSqlQuery>

#include <functional>

namespace {

using Rows = QVector<QPair<QString, double>>;

class CompositionTest : public LoudspeakerFixture
{
protected:
    void SetUp() override
    {
        LoudspeakerFixture::SetUp();
        // The order in which connections go.
        exec("CREATE TABLE removed(port TEXT)");
        // OLD is the routing row being deleted. Sorting this table by rowid later gives the order
        // of the deletions.
        exec("CREATE TRIGGER r AFTER DELETE ON routing BEGIN INSERT INTO removed VALUES(OLD.in_port_id); END");
    }
    void exec(const QString &sql)
    {
        QSqlQuery q(m_db);
        // A failed assertion leaves this helper but not the test that called it. ASSERT_TRUE also
        // requires the helper to return void.
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    }
    QStringList column(const QString &sql)
    {
        QStringList list;
        QSqlQuery q(m_db);
        q.exec(sql);
        while (q.next())
            list << q.value(0).toString();
        return list;
    }
    // The system's component rows as "type@angle/gain/filter".
    QStringList rows(const LoudspeakerSystemObject *s)
    {
        return column(QStringLiteral("SELECT component_type || '@' || mount_angle || '/' || gain || '/' || "
                                     "filter_setting FROM line_array_component WHERE device_id=%1 ORDER BY id")
                          .arg(s->myId()));
    }
    // Reads the objects in memory, while rows() reads the table. Checking both shows whether the
    // two still agree after a change.
    QStringList types(const LoudspeakerSystemObject *s)
    {
        QStringList list;
        for (const LoudspeakerComponentObject *c : s->components())
            list << c->componentTypeId();
        return list;
    }
    QStringList inputsFedFromTheMatrix(const LoudspeakerSystemObject *s)
    {
        // The ports are sorted as text, so "component.10" would come before "component.2". The
        // systems in these tests stay below ten components.
        return column(QStringLiteral("SELECT in_port_id FROM routing WHERE in_device_id=%1 AND out_device_id=1 AND "
                                     "out_port_id='vm.direct' ORDER BY in_port_id")
                          .arg(s->myId()));
    }
    // A QSet has no fixed order, so the keys are sorted before they are compared with a list.
    static QStringList sorted(QSet<QString> keys)
    {
        QStringList list(keys.begin(), keys.end());
        list.sort();
        return list;
    }
    // Frame and n boxes, each box fed from the matrix.
    LoudspeakerSystemObject *lineOf(int boxes)
    {
        LoudspeakerSystemObject *s = add("line");
        Rows list {{"F", 0}};
        for (int i = 0; i < boxes; ++i)
            list.append({"box", 1});
        setComponents(s, list);
        // Drops whatever connections the system already has, so that the loop leaves exactly one
        // for each box. It starts at 1 because index 0 is the frame.
        exec(QStringLiteral("DELETE FROM routing WHERE in_device_id=%1").arg(s->myId()));
        for (int i = 1; i <= boxes; ++i)
            model->addDefaultConnectionFromVirtualMatrix(s->myId(), i);
        // The trigger has just logged the connections deleted above. They must go, or a test would
        // count them among its own.
        exec("DELETE FROM removed");
        return s;
    }
};

TEST_F(CompositionTest, AnUnknownSystemTypeChangesNothing)
{
    LoudspeakerSystemObject *s = add("line");
    const QStringList before = rows(s);
    LogCapture log;
    // An empty set of changed keys is how a refusal is reported.
    EXPECT_TRUE(s->setSystemType("nowhere").isEmpty());
    EXPECT_TRUE(log.contains(QtWarningMsg, "Failed to setSystemType: nowhere is not defined"));
    EXPECT_EQ(rows(s), before);
    EXPECT_EQ(s->get("ls.system_type").toString(), QStringLiteral("line"));
}

TEST_F(CompositionTest, SwitchingToAClusterWritesItsFirstSetup)
{
    LoudspeakerSystemObject *s = add("line");
    QSignalSpy spy(s, &AbstractPersistentObject::somethingChanged);
    s->set("calc.system_type", "cluster");
    // Collected as a list and not as a set, so a key announced twice would fail the comparison.
    QStringList keys;
    for (const auto &args : spy)
        keys << args.at(0).toString();
    keys.sort();
    EXPECT_EQ(keys, QStringList({"calc.n_components_wo_baseframe", "calc.system_type", "calc.warnings",
                                 "ls.cluster_setup", "ls.is_manual_pinpoint", "ls.pinpoint", "ls.system_type"}));
    EXPECT_EQ(stored(QStringLiteral("SELECT system_type || '/' || cluster_setup FROM device_loudspeaker_system WHERE "
                                    "device_id=%1")
                         .arg(s->myId()))
                  .toString(),
              QStringLiteral("cluster/A"));
    EXPECT_EQ(types(s), QStringList({"box", "sub"}));
    // A cluster has no frame at index 0, so its first component is fed as well.
    EXPECT_EQ(inputsFedFromTheMatrix(s), QStringList({"component.0", "component.1"}));
    EXPECT_TRUE(s->validate());
    // Setup A consists of a box and a sub. With two boxes the components no longer match the setup
    // and validation fails.
    s->component(1)->set("component_type", "box");
    EXPECT_FALSE(s->validate());

    // The setup of a cluster rebuilds its components in that setup's order; their warnings are those of new ones.
    EXPECT_EQ(sorted(s->setBaseSetup("B")), QStringList({"calc.warnings", "calc.weight", "ls.cluster_setup"}));
    EXPECT_EQ(types(s), QStringList({"sub", "box"}));
    EXPECT_TRUE(s->validate());
    // The new setup is still waiting to be saved, so it is flushed before the table is read.
    EXPECT_TRUE(s->flush());
    EXPECT_EQ(stored(QStringLiteral("SELECT cluster_setup FROM device_loudspeaker_system WHERE device_id=%1")
                         .arg(s->myId()))
                  .toString(),
              QStringLiteral("B"));
}

// A setup without elements would leave the cluster without components, which the project refuses when it is opened.
TEST_F(CompositionTest, ASetupWithoutElementsIsRefusedAndTheClusterKeepsItsOwn)
{
    const int id = add("cluster")->myId();
    // Written by plain SQL because setSystemType() refuses this type, as the RefusedSwitch cases
    // below show.
    exec(QStringLiteral("UPDATE device_loudspeaker_system SET system_type='emptysetup', cluster_setup='A' WHERE "
                        "device_id=%1")
             .arg(id));
    exec(QStringLiteral("DELETE FROM line_array_component WHERE device_id=%1 AND component_type='sub'").arg(id));
    model->reload();
    // Fetched again by id after the reload, which is why the id and not the object was kept at the
    // start.
    LoudspeakerSystemObject *s = system(id);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(types(s), QStringList({"box"}));
    LogCapture log;
    s->set("calc.base_setup", "E");
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Cluster setup E has no elements")) << log.texts().join('\n').toStdString();
    EXPECT_EQ(types(s), QStringList({"box"}));
    EXPECT_EQ(s->get("calc.base_setup").toString(), QStringLiteral("A"));
    // Flushing proves that the refused setup E was not left behind among the pending changes.
    EXPECT_TRUE(s->flush());
    EXPECT_EQ(stored(QStringLiteral("SELECT cluster_setup FROM device_loudspeaker_system WHERE device_id=%1").arg(id))
                  .toString(),
              QStringLiteral("A"));
}

TEST_F(CompositionTest, SwitchingBetweenCategoriesRebuildsRowAndComponents)
{
    LoudspeakerSystemObject *s = add("cluster");
    EXPECT_FALSE(s->setSystemType("single").isEmpty());
    EXPECT_EQ(types(s), QStringList({"sub"}));
    // A setup letter belongs to clusters, so it is cleared when the system becomes a single one.
    EXPECT_TRUE(s->get("ls.cluster_setup").isNull());
    EXPECT_EQ(inputsFedFromTheMatrix(s), QStringList({"component.0"}));
    EXPECT_FALSE(s->setSystemType("line").isEmpty());
    EXPECT_EQ(types(s), QStringList({"F", "box", "box", "box"}));
    // Index 0 is now the frame, so the fed inputs start at component.1.
    EXPECT_EQ(inputsFedFromTheMatrix(s), QStringList({"component.1", "component.2", "component.3"}));
    // The rebuilt line array goes back to the calculated pinpoint, whatever was stored before the
    // switch.
    EXPECT_FALSE(s->get("ls.is_manual_pinpoint").toBool());
    EXPECT_EQ(s->get("ls.pinpoint").toInt(), s->calculatePinpoint().first);
    // A line array's base setup is its frame.
    EXPECT_EQ(sorted(s->setBaseSetup("G")),
              QStringList({"calc.base_setup", "calc.n_components_wo_baseframe", "calc.warnings", "calc.weight",
                           "ls.is_manual_pinpoint", "ls.pinpoint"}));
    EXPECT_EQ(s->get("calc.base_setup").toString(), QStringLiteral("G"));
    // The frame alone is exchanged. The three boxes below it stay.
    EXPECT_EQ(types(s), QStringList({"G", "box", "box", "box"}));
}

// A frame offers no input: the switch feeds only the speakers, and the project still passes its routing check.
TEST_F(CompositionTest, SwitchingToATypeWithAFrameFeedsOnlyItsSpeakers)
{
    LoudspeakerSystemObject *s = add("line");
    EXPECT_FALSE(s->setSystemType("framed").isEmpty());
    EXPECT_EQ(types(s), QStringList({"F", "box"}));
    EXPECT_EQ(inputsFedFromTheMatrix(s), QStringList({"component.1"}));
    EXPECT_TRUE(routing->validateRouting());
    EXPECT_FALSE(s->setSystemType("mounted").isEmpty());
    // This type consists of a frame and nothing else, so no connection may be made at all.
    EXPECT_EQ(types(s), QStringList({"F"}));
    EXPECT_EQ(inputsFedFromTheMatrix(s), QStringList());
    EXPECT_TRUE(routing->validateRouting());
}

// The rebuilt connections take the ids of the removed ones: the routing rows must show the new ones.
TEST_F(CompositionTest, TheRoutingShowsTheConnectionsOfTheRebuiltSystem)
{
    LoudspeakerSystemObject *s = add("line");
    const QString matrixTo = QStringLiteral("1/vm.direct->%1/").arg(s->myId());
    ASSERT_EQ(connections(),
              QStringList({matrixTo + "component.1", matrixTo + "component.2", matrixTo + "component.3"}));
    // Builds its strings from the routing model's rows in the same form as connections(), so that
    // the two lists can be compared directly.
    const auto shown = [this] {
        QStringList list;
        for (int row = 0; row < routing->rowCount(); ++row)
            list << QStringLiteral("%1/%2->%3/%4")
                        .arg(routing->routingObject(row)->outDevice()->myId())
                        .arg(routing->routingObject(row)->outPortId())
                        .arg(routing->routingObject(row)->inDevice()->myId())
                        .arg(routing->routingObject(row)->inPortId());
        return list;
    };

    EXPECT_FALSE(s->setSystemType("single").isEmpty());
    ASSERT_EQ(connections(), QStringList({matrixTo + "component.0"}));
    EXPECT_EQ(shown(), connections());
    EXPECT_TRUE(routing->validateRouting());

    EXPECT_FALSE(s->setSystemType("cluster").isEmpty());
    ASSERT_EQ(connections(), QStringList({matrixTo + "component.0", matrixTo + "component.1"}));
    EXPECT_EQ(shown(), connections());
    EXPECT_TRUE(routing->validateRouting());
}

// A system type that cannot be switched to, with the critical message that the attempt must log.
struct RefusedSwitch
{
    const char *type;
    const char *message;
};

class RefusedSwitchTest : public CompositionTest, public ::testing::WithParamInterface<RefusedSwitch>
{
};

TEST_P(RefusedSwitchTest, NothingIsCommittedAndTheNextSaveWorks)
{
    LoudspeakerSystemObject *s = add("line");
    const QStringList before = rows(s);
    const QStringList fed = inputsFedFromTheMatrix(s);
    // Leaves an unsaved edit pending when the switch begins. The spy is created after it, so this
    // signal is not counted.
    s->set("ls.pos_x", 3.0);
    LogCapture log;
    QSignalSpy spy(s, &AbstractPersistentObject::somethingChanged);
    s->set("calc.system_type", GetParam().type);
    EXPECT_TRUE(log.contains(QtCriticalMsg, QLatin1String(GetParam().message))) << log.texts().join('\n').toStdString();
    // Only the key that was set is announced, so that an editor shows the type that stays.
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("calc.system_type"));
    EXPECT_EQ(rows(s), before);
    EXPECT_EQ(inputsFedFromTheMatrix(s), fed);
    // Neither the cache nor the component list keeps what was rolled back.
    EXPECT_EQ(s->get("ls.system_type").toString(), QStringLiteral("line"));
    EXPECT_EQ(s->nComponents(), 4);
    EXPECT_EQ(types(s), QStringList({"F", "box", "box", "box"}));
    // No transaction stays open: the next change is saved.
    s->set("ls.gain", -3.0);
    // If the refused switch had left its transaction open, this later save would not go through as
    // expected.
    EXPECT_TRUE(s->flush());
    EXPECT_EQ(stored(QStringLiteral("SELECT gain FROM device_loudspeaker_system WHERE device_id=%1").arg(s->myId()))
                  .toDouble(),
              -3.0);
}

// The type doubles as the test name's suffix, so it has to be unique and made of characters that
// GoogleTest allows in names, which rules out spaces and dashes.
INSTANTIATE_TEST_SUITE_P(Refused, RefusedSwitchTest,
                         ::testing::ValuesIn(std::vector<RefusedSwitch> {
                             {"noframe", "Found inconsistent project data: Can't switch to noframe: no frames defined"},
                             {"odd", "Found inconsistent project data: SystemCategory 3 unsupported"},
                             {"lineneg", "Found inconsistent project data: LineArray lineneg adds no components"},
                             {"emptysetup", "Found inconsistent project data: Cluster setup E has no elements"}}),
                         [](const auto &info) { return std::string(info.param.type); });

TEST_F(CompositionTest, ShrinkingDeletesTheTailWithOneStatementAndItsRoutingFromTheEnd)
{
    // Six components with indices 0 to 5. Asking for three boxes keeps the frame and indices 1 to
    // 3, so 4 and 5 have to go.
    LoudspeakerSystemObject *s = lineOf(5);
    const int keptId = s->component(3)->myId();
    const int firstGone = s->component(4)->myId();
    LoudspeakerComponentObject *kept = s->component(3);
    QStringList keptIds;
    for (int i = 0; i < 4; ++i)
        keptIds << QString::number(s->component(i)->myId());
    // Created after the system is built, so that it sees the statements of the resize alone.
    SqlStatementCounter counter(m_db);
    s->set("calc.n_components_wo_baseframe", 3);
    EXPECT_EQ(counter.statements().filter("DELETE FROM line_array_component").size(), 1);
    // Every row from the one of index 4 on went.
    EXPECT_EQ(column(QStringLiteral("SELECT id FROM line_array_component WHERE device_id=%1 ORDER BY id").arg(s->myId())),
              keptIds);
    EXPECT_GT(firstGone, keptIds.last().toInt());
    // The connections go from the highest index down, so component.5 is logged before component.4.
    EXPECT_EQ(column("SELECT port FROM removed ORDER BY rowid"), QStringList({"component.5", "component.4"}));
    EXPECT_EQ(rows(s).size(), 4);
    EXPECT_EQ(s->nComponents(), 4);
    // The same object, not merely an equal one: the components that stay are not created anew, so
    // pointers to them remain valid.
    EXPECT_EQ(s->component(3), kept);
    EXPECT_EQ(s->component(3)->myId(), keptId);
    EXPECT_EQ(s->get("calc.n_components_wo_baseframe").toInt(), 3);
}

TEST_F(CompositionTest, GrowingAppendsTheFirstAllowedTypeFedFromTheMatrix)
{
    LoudspeakerSystemObject *s = lineOf(2);
    QSignalSpy spy(s, &AbstractPersistentObject::somethingChanged);
    s->set("calc.n_components_wo_baseframe", 4);
    // The boxes that were there keep their angle of 1 degree, while the two appended ones hang
    // level at 0.
    EXPECT_EQ(rows(s), QStringList({"F@0.0/0.0/0", "box@1.0/0.0/0", "box@1.0/0.0/0", "box@0.0/0.0/0", "box@0.0/0.0/0"}));
    EXPECT_EQ(types(s), QStringList({"F", "box", "box", "box", "box"}));
    EXPECT_EQ(inputsFedFromTheMatrix(s),
              QStringList({"component.1", "component.2", "component.3", "component.4"}));
    QStringList keys;
    for (const auto &args : spy)
        keys << args.at(0).toString();
    EXPECT_TRUE(keys.contains("calc.weight"));
    EXPECT_TRUE(keys.contains("calc.delta"));

    // The same count changes nothing.
    SqlStatementCounter counter(m_db);
    const QStringList before = rows(s);
    // setNComponents() counts the frame, unlike the key used above: 5 here is the frame plus the
    // same 4 boxes.
    EXPECT_TRUE(s->setNComponents(5));
    EXPECT_EQ(counter.count("INSERT") + counter.count("DELETE") + counter.count("UPDATE"), 0);
    EXPECT_EQ(rows(s), before);
}

TEST_F(CompositionTest, GrowingAppendsOnlyTypesTheSystemOffers)
{
    LoudspeakerSystemObject *s = add("subs");
    ASSERT_NE(s, nullptr);
    setComponents(s, {{"Fsub", 0}});
    // The frame could carry a box too, which this system of subs does not offer.
    EXPECT_TRUE(s->setNComponents(2));
    EXPECT_EQ(types(s), QStringList({"Fsub", "sub"}));
    // It hangs at 2 or 4 degrees only: nearest to level is 2.
    EXPECT_EQ(rows(s), QStringList({"Fsub@0.0/0.0/0", "sub@2.0/0.0/0"}));
    EXPECT_EQ(s->component(1)->mountAngle(), 2.0);

    // A box may hang under the frame and a sub under the box; the system offers neither after the frame.
    exec(QStringLiteral("UPDATE device_loudspeaker_system SET system_type='flat' WHERE device_id=%1").arg(s->myId()));
    model->reload();
    // The reload calls for fetching the system again. Its id is read from the old object, whose
    // row has not changed.
    s = system(s->myId());
    setComponents(s, {{"Fsub", 0}});
    LogCapture log;
    // Finding no type to append is not a failure: the call still returns true, leaves the frame
    // alone and logs a warning.
    EXPECT_TRUE(s->setNComponents(3));
    EXPECT_EQ(types(s), QStringList({"Fsub"}));
    EXPECT_TRUE(log.contains(QtWarningMsg, "nothing may follow Fsub"));
}

TEST_F(CompositionTest, GrowingStopsWhereNothingMayFollow)
{
    LoudspeakerSystemObject *s = add("flat");
    setComponents(s, {{"Fflat", 0}});
    LogCapture log;
    // Four are asked for and two are reached. Stopping early counts as success and does not roll
    // back the component already added.
    EXPECT_TRUE(s->setNComponents(4));
    // One "flat" may follow the frame; nothing may follow it. The row added before stays.
    EXPECT_EQ(types(s), QStringList({"Fflat", "flat"}));
    EXPECT_EQ(rows(s).size(), 2);
    EXPECT_TRUE(log.contains(QtWarningMsg, "nothing may follow flat"));

    // Without a base frame there is nothing to grow from.
    setComponents(s, {});
    // Forgets the warnings from the first half, so that the next check sees those of the call
    // without a frame.
    log.clear();
    EXPECT_TRUE(s->setNComponents(3));
    EXPECT_TRUE(rows(s).isEmpty());
    EXPECT_TRUE(log.contains(QtWarningMsg, "no base frame"));
    // Nor is anything taken away below the frame.
    EXPECT_FALSE(s->setNComponents(0));
}

TEST_F(CompositionTest, ASystemWithoutComponentTypesIsNotResized)
{
    LoudspeakerSystemObject *s = add("line");
    // No type of this name is defined, so after the reload the system has no component types to
    // choose from and resizing must be refused.
    exec(QStringLiteral("UPDATE device_loudspeaker_system SET system_type='gone' WHERE device_id=%1").arg(s->myId()));
    model->reload();
    s = system(s->myId());
    LogCapture log;
    EXPECT_FALSE(s->setNComponents(2));
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Cannot save components: not defined for -- unknown --"));
    EXPECT_EQ(rows(s).size(), 4);
}

TEST_F(CompositionTest, AFailedResizeIsRolledBackAndTheComponentsReadAgain)
{
    struct Case
    {
        const char *trigger;
        int n;
    };
    // The first trigger blocks shrinking from 4 to 2. The second lets the fifth row in and fails
    // on the sixth, so growing to 6 fails halfway and the row already inserted must be undone as
    // well.
    const Case cases[] = {
        {"CREATE TRIGGER refuse BEFORE DELETE ON line_array_component BEGIN SELECT RAISE(ABORT, 'kept'); END", 2},
        {"CREATE TRIGGER refuse AFTER INSERT ON line_array_component WHEN (SELECT COUNT(*) FROM line_array_component) "
         "> 5 BEGIN SELECT RAISE(ABORT, 'full'); END",
         6},
    };
    for (const Case &c : cases) {
        LoudspeakerSystemObject *s = lineOf(3);
        exec(c.trigger);
        LogCapture log;
        EXPECT_FALSE(s->setNComponents(c.n));
        // One failed resize must log one critical message, not one for each step that is given up.
        EXPECT_EQ(log.count(QtCriticalMsg), 1) << c.trigger;
        EXPECT_EQ(rows(s).size(), 4);
        // The component list in memory must be back in step with the table, where the rollback
        // restored the four rows.
        EXPECT_EQ(s->nComponents(), 4) << c.trigger;
        EXPECT_EQ(inputsFedFromTheMatrix(s).size(), 3);
        // Dropped before the system is removed, since the first trigger refuses to delete
        // component rows and the next case creates one of the same name. Removing the system
        // matters too: the second trigger counts the rows of the whole table, not those of one
        // system.
        exec("DROP TRIGGER refuse");
        s->remove();
    }
}

TEST_F(CompositionTest, AFailedSwitchForgetsWhatItCached)
{
    LoudspeakerSystemObject *s = add("line");
    // Lets the system's own row fail instead of its components, so the new type must disappear
    // from the cached values too.
    exec("CREATE TRIGGER refuse BEFORE UPDATE ON device_loudspeaker_system BEGIN SELECT RAISE(ABORT, 'no'); END");
    LogCapture log;
    EXPECT_TRUE(s->setSystemType("single").isEmpty());
    EXPECT_EQ(s->get("ls.system_type").toString(), QStringLiteral("line"));
    EXPECT_EQ(types(s), QStringList({"F", "box", "box", "box"}));
    exec("DROP TRIGGER refuse");
    // With the trigger gone a save could succeed, so this shows that the type "single" was not
    // kept back to be written later.
    EXPECT_TRUE(s->flush());
    EXPECT_EQ(stored(QStringLiteral("SELECT system_type FROM device_loudspeaker_system WHERE device_id=%1")
                         .arg(s->myId()))
                  .toString(),
              QStringLiteral("line"));
}

TEST_F(CompositionTest, ARefusedChangeKeepsTheEditsNotYetSaved)
{
    const struct
    {
        const char *what;
        // Tells whether the change went through. The calls that return a set of keys are turned
        // into a bool by taking an empty set as a refusal.
        std::function<bool(LoudspeakerSystemObject *)> change;
    } cases[] = {
        {"type", [](LoudspeakerSystemObject *s) { return !s->setSystemType("single").isEmpty(); }},
        {"frame", [](LoudspeakerSystemObject *s) { return !s->setBaseSetup("F").isEmpty(); }},
        {"growing", [](LoudspeakerSystemObject *s) { return s->setNComponents(5); }},
        {"shrinking", [](LoudspeakerSystemObject *s) { return s->setNComponents(2); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LoudspeakerSystemObject *s = add("line");
        ASSERT_NE(s, nullptr);
        // Two edits are left unsaved, one on the system and one on a component, because both kinds
        // must outlive the rollback.
        s->set("ls.pos_x", 7.5);
        s->component(2)->set("gain", -4.0);
        // Noted before the change, so that the check at the end reads the row of the component
        // that was edited.
        const int boxRow = s->component(2)->myId();
        // Growing needs the insert and shrinking the delete, so with both blocked none of the four
        // changes can succeed.
        exec("CREATE TRIGGER refuse BEFORE INSERT ON line_array_component BEGIN SELECT RAISE(ABORT, 'no'); END");
        exec("CREATE TRIGGER refuse2 BEFORE DELETE ON line_array_component BEGIN SELECT RAISE(ABORT, 'no'); END");
        LogCapture log;
        EXPECT_FALSE(c.change(s));
        EXPECT_EQ(s->get("ls.pos_x").toDouble(), 7.5);
        EXPECT_EQ(types(s), QStringList({"F", "box", "box", "box"}));
        EXPECT_EQ(s->component(2)->gain(), -4.0);
        exec("DROP TRIGGER refuse");
        exec("DROP TRIGGER refuse2");
        // Saving works again once both triggers are dropped, and the two pending edits must now
        // reach their rows.
        EXPECT_TRUE(model->flushPendingSaves());
        EXPECT_EQ(
            stored(QStringLiteral("SELECT pos_x FROM device_loudspeaker_system WHERE device_id=%1").arg(s->myId()))
                .toDouble(),
            7.5);
        EXPECT_EQ(stored(QStringLiteral("SELECT gain FROM line_array_component WHERE id=%1").arg(boxRow)).toDouble(),
                  -4.0);
        s->remove();
    }
}

TEST_F(CompositionTest, ATypeThatNothingMayFollowKeepsTheNextCabinetWithAWarning)
{
    LoudspeakerSystemObject *s = add("line");
    // The second number of each pair is the mount angle, so the component changed below starts at
    // 2 degrees.
    setComponents(s, {{"F", 0}, {"box", 0}, {"box", 2}, {"box", 0}});
    LogCapture log;
    s->component(2)->set("component_type", "sub");
    EXPECT_TRUE(log.contains(QtWarningMsg, "may follow sub"));
    // The box under the sub is no longer an allowed successor, but it stays in place: the user
    // gets a warning instead of losing a cabinet.
    EXPECT_EQ(types(s), QStringList({"F", "box", "sub", "box"}));
    // The new type does not keep the angle of 2 degrees it took over but ends up at 5.
    EXPECT_EQ(s->component(2)->mountAngle(), 5.0);
}

TEST_F(CompositionTest, ComponentChangesAreRelayedWithTheirIndex)
{
    LoudspeakerSystemObject *s = add("line");
    QSignalSpy spy(s, &LoudspeakerSystemObject::somethingChangedOnComponent);
    s->component(2)->set("gain", -2.0);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("gain"));
    // The index counts from the frame at 0, so 2 is the second box. It lets a listener on the
    // system tell which component changed.
    EXPECT_EQ(spy.at(0).at(1).toInt(), 2);
}

} // namespace
