/*
 * Exercises DevicesModel on top of an SQL database. Each test adds, clones or alters devices
 * through the model, then reads the outcome back from the tables, the device objects and the
 * routing model, which have to agree. Refused calls are recognised by the id -1, unchanged row
 * counts and a critical log message. Where a test edits rows behind the model, it builds another
 * DevicesModel and reloads it, so that the edited rows are what gets judged.
 */
#include "loudspeakerfixture.h"

#include "preset/qelexception.h"
#include "support/logcapture.h"

#include <QDir>
#include <QListView>
#include <QSignalSpy>
#include <QSqlQuery>

namespace {

// Both helpers query m_db directly, so a value that the model holds in memory but has not written
// cannot satisfy them.
class DevicesModelSystemsTest : public LoudspeakerFixture
{
protected:
    QStringList componentRows(int deviceId)
    {
        // One string per component in id order, such as "sub@2" for a sub hung at 2 degrees.
        QStringList rows;
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("SELECT component_type, mount_angle FROM line_array_component WHERE device_id=%1 "
                              "ORDER BY id")
                   .arg(deviceId));
        while (q.next())
            rows << q.value(0).toString() + (q.value(1).isNull() ? QStringLiteral("@NULL")
                                                                  : QStringLiteral("@%1").arg(q.value(1).toDouble()));
        return rows;
    }
    // The argument is pasted behind FROM, so it may carry a condition as well: "device WHERE
    // category=0" counts the amplifiers alone.
    int count(const QString &table) { return stored(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(); }
};

struct AddCase
{
    const char *label;
    const char *type;
    int expectedId; // -1: refused
    // Expected result of componentRows(), in the order of insertion.
    QStringList components;
    // Serves twice: as the inputs the system offers and as the targets of the connections made for
    // it.
    QStringList inputs;
    // nullptr where the system has no cluster setup; it is compared as an empty string.
    const char *clusterSetup;
};

// A new system gets id 2 because the matrix already holds id 1. The number in an input name is the
// component's position in the list: behind a frame at 0, three boxes are component.1 to
// component.3, while a cluster without a frame starts at component.0.
const AddCase addCases[] = {
    {"LineArrayOfThree",
     "line",
     2,
     {"F@0", "box@0", "box@0", "box@0"},
     {"component.1", "component.2", "component.3"},
     nullptr},
    {"LineArrayOfNone", "line0", 2, {"F@0"}, {}, nullptr},
    // The frame carries the sub at 2 or 4 degrees only: it hangs at the allowed angle nearest to level.
    {"LineArrayWhoseCabinetCannotHangLevel", "subs", 2, {"Fsub@0", "sub@2"}, {"component.1"}, nullptr},
    // Not even its frame: a system without components is refused when the project is opened.
    {"LineArrayWithNegativeDefault", "lineneg", -1, {}, {}, nullptr},
    {"Cluster", "cluster", 2, {"box@NULL", "sub@NULL"}, {"component.0", "component.1"}, "A"},
    // Its first setup has no elements: a system without components is refused when the project is opened.
    {"ClusterOfAnEmptySetup", "emptysetup", -1, {}, {}, nullptr},
    {"SingleSpeaker", "single", 2, {"sub@0"}, {"component.0"}, nullptr},
    // A frame offers no input: a connection to it would make the project fail its routing check when it is opened.
    {"ClusterWithAFrame", "framed", 2, {"F@NULL", "box@NULL"}, {"component.1"}, "M"},
    {"SingleSpeakerOnAFrame", "mounted", 2, {"F@0"}, {}, nullptr},
    {"UnknownSystem", "nothing", -1, {}, {}, nullptr},
    {"LineArrayWithoutFrames", "noframe", -1, {}, {}, nullptr},
};

class AddSpeakerSystemTest : public DevicesModelSystemsTest, public ::testing::WithParamInterface<AddCase>
{
};

TEST_P(AddSpeakerSystemTest, WritesTheDefaultComponentsAndConnections)
{
    const AddCase &c = GetParam();
    // The capture has to exist before the call, since a refusal logs while addSpeakerSystem()
    // runs.
    LogCapture log;
    const int id = model->addSpeakerSystem(c.type, "Main");
    ASSERT_EQ(id, c.expectedId);
    // A refusal must leave nothing half written: the matrix stays the only device, and neither
    // system, component nor routing rows remain.
    if (id < 0) {
        EXPECT_EQ(count("device"), 1);
        EXPECT_EQ(count("device_loudspeaker_system"), 0);
        EXPECT_EQ(count("line_array_component"), 0);
        EXPECT_EQ(count("routing"), 0);
        EXPECT_EQ(model->rowCount(), 1);
        // One branch serves all refused types, so either spelling of the message is accepted.
        EXPECT_TRUE(log.contains(QtCriticalMsg, "Speaker System") || log.contains(QtCriticalMsg, "SpeakerSystem"));
        return;
    }
    EXPECT_EQ(componentRows(id), c.components);
    // Each input is fed from the direct output of device 1, for instance
    // "1/vm.direct->2/component.1". A system without inputs, such as "line0", expects an empty
    // list.
    QStringList expected;
    for (const QString &input : c.inputs)
        expected << QStringLiteral("1/vm.direct->%1/%2").arg(id).arg(input);
    EXPECT_EQ(connections(), expected);
    EXPECT_EQ(routing->rowCount(), expected.size());
    LoudspeakerSystemObject *s = system(id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name(), QStringLiteral("Main"));
    EXPECT_EQ(s->pos(), QVector3D(0, 0, 4));
    EXPECT_EQ(s->getByLsColId(LoudspeakerSystemObject::ClusterSetup).toString(), QString(c.clusterSetup ? c.clusterSetup : ""));
    EXPECT_EQ(s->availableInputs(), c.inputs);
    EXPECT_TRUE(routing->validateRouting());
}

// The label becomes part of the test's name, so labels must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Types, AddSpeakerSystemTest, ::testing::ValuesIn(addCases),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(DevicesModelSystemsTest, NewLineArrayHangsFromThePinNearestItsGravityCentre)
{
    LoudspeakerSystemObject *s = add("line");
    ASSERT_NE(s, nullptr);
    // 60 kg of boxes 0.1 m forward and the 10 kg frame: the centre lies at x = 6/70 m, nearest the pin at 0.1.
    EXPECT_EQ(s->pinpoint(), 1);
    // The queries below read the table, so the pin has to be flushed first. A pin the model picked
    // itself is stored as not manual.
    EXPECT_TRUE(s->flush());
    EXPECT_EQ(stored("SELECT pinpoint FROM device_loudspeaker_system").toInt(), 1);
    EXPECT_FALSE(stored("SELECT is_manual_pinpoint FROM device_loudspeaker_system").toBool());
}

TEST_F(DevicesModelSystemsTest, AmplifierWithoutUniqueIdStoresNullAndKeepsItsPreset)
{
    const PresetInfoList::Index preset(7, true);
    // A unique id of 0 means that there is none, and it reaches the table as NULL.
    const int id = model->addDspAmplifier(130, 0, "My Amp", preset);
    ASSERT_GT(id, 1);
    EXPECT_TRUE(stored("SELECT unique_id FROM dsp").isNull());
    DeviceObject *amp = model->deviceObject(model->rowById(id));
    ASSERT_NE(amp, nullptr);
    EXPECT_EQ(amp->category(), 0);
    EXPECT_EQ(amp->activePresetIndex(), preset);
    EXPECT_EQ(amp->deviceTypeId(), 130);
}

TEST_F(DevicesModelSystemsTest, AmplifierWhoseUniqueIdIsTakenLeavesNoRowBehind)
{
    ASSERT_GT(model->addDspAmplifier(130, 4711, "First", PresetInfoList::Index()), 0);
    LogCapture log;
    // The type differs from the first amplifier's, which leaves the shared id 4711 as the reason
    // for the refusal.
    EXPECT_EQ(model->addDspAmplifier(131, 4711, "Second", PresetInfoList::Index()), -1);
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Inserting DSP amplifier failed:"));
    EXPECT_EQ(count("dsp"), 1);
    // The device row must be gone too, not just the dsp row; the model keeps the matrix and the
    // first amplifier.
    EXPECT_EQ(count("device WHERE category=0"), 1);
    EXPECT_EQ(model->rowCount(), 2);
}

TEST_F(DevicesModelSystemsTest, ClonesNestTheirNamesAndStandAtTheOrigin)
{
    LoudspeakerSystemObject *source = add("line");
    ASSERT_NE(source, nullptr);
    // Position, direction and one gain are moved off their defaults, so that the checks below can
    // tell copied values from reset ones.
    source->set("ls.pos_x", 3.5);
    source->set("ls.pos_y", -2.0);
    source->set("ls.dir_phi", 30.0);
    source->component(2)->set("gain", -4.0);
    const int sourceId = source->myId();

    // The source is read again after both insertions, so its object has to survive the model
    // gaining rows.
    const int first = model->cloneDevice(source);
    ASSERT_GT(first, sourceId);
    const int second = model->cloneDevice(system(first));
    ASSERT_GT(second, first);
    EXPECT_EQ(system(first)->name(), QStringLiteral("Clone of \"Main\""));
    EXPECT_EQ(system(second)->name(), QStringLiteral("Clone of \"Clone of \"Main\"\""));
    for (int id : {first, second}) {
        LoudspeakerSystemObject *clone = system(id);
        // The position is reset to that of a new system, while direction, components and gains are
        // copied.
        EXPECT_EQ(clone->pos(), QVector3D(0, 0, 4));
        EXPECT_EQ(clone->dirPhi_deg(), 30.0);
        EXPECT_EQ(componentRows(id), componentRows(sourceId));
        EXPECT_EQ(clone->component(2)->gain(), -4.0);
        EXPECT_EQ(clone->availableInputs(), source->availableInputs());
    }
    // Three connections each for the source and its two clones.
    EXPECT_EQ(routing->rowCount(), 9);
}

TEST_F(DevicesModelSystemsTest, OnlyLoudspeakerSystemsAreCloned)
{
    const int amp = model->addDspAmplifier(130, 0, "Amp", PresetInfoList::Index());
    // Counted after the amplifier is in: matrix and amplifier make 2, and both refused clones must
    // leave it at that.
    const int before = count("device");
    LogCapture log;
    EXPECT_EQ(model->cloneDevice(model->deviceObject(model->rowById(amp))), -1);
    EXPECT_EQ(model->cloneDevice(model->deviceObject(model->rowById(VirtualMatrixObject::DeviceId))), -1);
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Cloning devices other than speakers is not implemented!"));
    EXPECT_EQ(count("device"), before);
    EXPECT_EQ(model->rowCount(), before);
}

TEST_F(DevicesModelSystemsTest, ValidationFollowsTheMatrixAndTheClusters)
{
    EXPECT_TRUE(model->validateDevices());
    EXPECT_FALSE(model->areWoxsMissing());
    LoudspeakerSystemObject *cluster = add("cluster");
    ASSERT_NE(cluster, nullptr);
    EXPECT_TRUE(model->validateDevices());
    // The components of setup B in the order of setup A.
    cluster->set("ls.cluster_setup", "B");
    EXPECT_FALSE(model->validateDevices());

    QSqlQuery(m_db).exec("UPDATE device SET category=0 WHERE id=1");
    // The category was changed in the table, so a second model reads it from there.
    auto plain = std::make_unique<DevicesModel>(m_db, repo, library, presets.get());
    plain->reload();
    EXPECT_FALSE(plain->validateDevices());
}

TEST_F(DevicesModelSystemsTest, LibraryTypesInUseAndMissing)
{
    ASSERT_NE(add("line"), nullptr);
    ASSERT_NE(add("single"), nullptr);
    EXPECT_EQ(model->nSpeakerSystems(), 2);
    EXPECT_TRUE(model->isSystemInUse("line"));
    EXPECT_TRUE(model->isSystemInUse("single"));
    EXPECT_FALSE(model->isSystemInUse("cluster"));
    // Type names are compared with their case.
    EXPECT_FALSE(model->isSystemInUse("Line"));
    EXPECT_TRUE(model->isComponentInUse("box"));
    EXPECT_TRUE(model->isComponentInUse("F"));
    EXPECT_TRUE(model->isComponentInUse("sub"));
    EXPECT_FALSE(model->isComponentInUse("flat"));
    EXPECT_FALSE(model->areWoxsMissing());

    // The order matters: the second statement undoes the first and shows that a complete set
    // passes again, then the third removes a system type instead of a component type.
    const struct
    {
        const char *sql;
        bool missing;
    } cases[] = {{"UPDATE line_array_component SET component_type='gone' WHERE component_type='sub'", true},
                 {"UPDATE line_array_component SET component_type='sub' WHERE component_type='gone'", false},
                 {"UPDATE device_loudspeaker_system SET system_type='gone' WHERE system_type='single'", true}};
    for (const auto &c : cases) {
        ASSERT_TRUE(QSqlQuery(m_db).exec(c.sql));
        auto fresh = std::make_unique<DevicesModel>(m_db, repo, library, presets.get());
        fresh->reload();
        EXPECT_EQ(fresh->areWoxsMissing(), c.missing) << c.sql;
    }
}

TEST_F(DevicesModelSystemsTest, ComponentChangesAreReportedAsTheSystemsFields)
{
    LoudspeakerSystemObject *s = add("line");
    ASSERT_NE(s, nullptr);
    QSignalSpy spy(model.get(), &AbstractPersistentObjectsModel::objectChanged);
    // Component 0 is the frame, so index 2 is the second box, and the same index appears in the
    // reported key.
    s->component(2)->set("gain", -3.0);
    ASSERT_GE(spy.count(), 1);
    // The signal carries the model's row, not the device id.
    EXPECT_EQ(spy.first().at(0).toInt(), model->rowById(s->myId()));
    EXPECT_EQ(spy.first().at(1).toString(), QStringLiteral("comp.2.gain"));
}

TEST_F(DevicesModelSystemsTest, EachKindOfDeviceHasItsOwnIcon)
{
    model->addDspAmplifier(130, 0, "My Amp", PresetInfoList::Index());
    add("line", "Audible");
    add("single", "Muted")->set("ls.is_mute", true);
    ASSERT_EQ(model->rowCount(), 4);
    QVector<QImage> icons;
    // Four rows: matrix, amplifier, an audible and a muted system. Each image is compared with
    // those before it, so two equal icons fail at the later row.
    for (int row = 0; row < 4; ++row) {
        const QPixmap icon = model->data(model->index(row, 2), Qt::DecorationRole).value<QPixmap>();
        EXPECT_EQ(icon.size(), QSize(18, 18)) << row;
        const QImage image = icon.toImage();
        EXPECT_FALSE(icons.contains(image)) << row;
        icons << image;
    }
    // The view does not own the model and is destroyed at the end of the test, before the fixture
    // lets the model go.
    QListView view;
    view.setModel(model.get());
    view.setModelColumn(2);
    view.resize(220, 110);
    const QPixmap shot = view.grab();
    EXPECT_FALSE(shot.isNull());
    // For looking at the list in a real window.
    const QString shots = qEnvironmentVariable("QUORLIN_SHOTS");
    if (!shots.isEmpty())
        shot.save(QDir(shots).absoluteFilePath("devices-list.png"));
}

} // namespace
