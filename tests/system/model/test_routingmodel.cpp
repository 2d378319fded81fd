/*
 * Checks how the routing model shows, edits, adds, removes and validates connections between
 * device outputs and inputs. The fixture fills a SQLite project with a matrix, an amplifier, two
 * loudspeaker systems and three connections, then links a devices model and a routing model over
 * that database. The tests compare what the routing model reports with what the routing table
 * holds, because some calls change only the table and the rows follow at the next refresh. Later
 * tests replace the stored connections with broken ones to see how validation and display cope
 * with missing devices and ports.
 */
#include "preset/qelexception.h"
#include "system/model/devicesmodel.h"
#include "system/model/routingmodel.h"
#include "system/model/routingobject.h"
#include "system/model/virtualmatrixobject.h"

#include "designerfixture.h"
#include "presetlogic/applicationrepository.h"
#include "support/logcapture.h"
#include "support/eventloop.h"

#include <QIcon>
#include <QSignalSpy>
#include <QSqlError>

namespace {

// A loudspeaker system as the routing sees one: inputs for the speaker components at positions 0 and 2, the frame
// at position 1 has none.
class SpeakerStub : public DeviceObject
{
public:
    SpeakerStub(AbstractPersistentObjectsModel *model, QSqlRecord record)
        : DeviceObject(model, std::move(record), nullptr)
    {
    }
    // The place in this list is the port index, not the number in the name: "component.2" has
    // index 1, because the frame leaves a gap.
    QStringList availableInputs() const override { return {"component.0", "component.2"}; }
    QIcon icon() const override { return QIcon(); }
};

class RoutingDevicesModel : public DevicesModel
{
public:
    using DevicesModel::DevicesModel;
    // Field 1 of the record holds the category and decides the class. Left and Right become stubs,
    // so their inputs are fixed by this test; the matrix and the amplifier stay with the base
    // class and keep their real ports.
    ObjectPtr createObject(const QSqlRecord &record) override
    {
        if (record.value(1).toInt() == LoudspeakerSystemCategory)
            return QelTools::make_qup<SpeakerStub>(this, record);
        return DevicesModel::createObject(record);
    }
};

class RoutingModelTest : public DesignerFixture<RoutingModel>
{
protected:
    void SetUp() override
    {
        // Calls SqlFixture directly, so the set-up of DesignerFixture does not run; the tables and
        // both models are built below instead.
        SqlFixture::SetUp();
        openDesignerTables("INSERT INTO dsp VALUES(1, 100, 0, NULL);"
                           "INSERT INTO device VALUES(2, 0, 'Amp', 1);"
                           "INSERT INTO device VALUES(3, 1, 'Left', NULL);"
                           "INSERT INTO device VALUES(4, 1, 'Right', NULL);");
        // Has to precede the routing rows: connection 1 starts at device 1, the virtual matrix,
        // and the foreign key refuses a connection to a device that is not stored.
        VirtualMatrixObject::insertDefaultRows(m_db, &ApplicationRepository::repository());
        // The values are id, out device, out port, in device, in port and connection type. Row 2
        // thus leads from output "hilevel.5" of Amp (2) to input "component.2" of Right (4).
        execAll("INSERT INTO routing VALUES(1, 1, 'vm.direct', 3, 'component.0', 'hilevel');"
                "INSERT INTO routing VALUES(2, 2, 'hilevel.5', 4, 'component.2', 'hilevel');"
                "INSERT INTO routing VALUES(3, 2, 'hilevel.1', 3, 'component.2', 'hilevel');");
        // The two models refer to each other. The routing model takes the devices in its
        // constructor, so the devices model is built first and is told about the routing model
        // afterwards.
        devices = std::make_unique<RoutingDevicesModel>(m_db, nullptr, nullptr, nullptr);
        model = std::make_unique<RoutingModel>(m_db, devices.get());
        devices->setRoutingModel(model.get());
        devices->reload();
        model->reload();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can rely on
        // model rows 0 to 2 holding the ids 1 to 3.
        ASSERT_EQ(model->rowCount(), 3);
    }
    void TearDown() override
    {
        // The routing model was built on a plain pointer to the devices model, so it goes first.
        model.reset();
        devices.reset();
        DesignerFixture<RoutingModel>::TearDown();
    }

    // Runs the statements one by one, since the SQLite driver takes a single statement per exec.
    // The text is cut at each semicolon, so no value in it may contain one. A failed assertion
    // leaves this helper only, not the calling test.
    void execAll(const QString &sql)
    {
        QSqlQuery q(m_db);
        for (const QString &statement : sql.split(';', Qt::SkipEmptyParts)) {
            if (!statement.trimmed().isEmpty()) {
                ASSERT_TRUE(q.exec(statement)) << statement.toStdString() << q.lastError().text().toStdString();
            }
        }
    }
    // Replaces the connections by the given rows, foreign keys not checked, so that rows may name missing devices.
    void replaceConnections(const QString &rows)
    {
        // An empty argument leaves just blank parts between the semicolons, which execAll drops,
        // so the table ends up empty. SQLite does not check existing rows when foreign keys are
        // switched on again, so rows naming missing devices stay.
        execAll("PRAGMA foreign_keys=OFF; DELETE FROM routing;" + rows + ";PRAGMA foreign_keys=ON;");
        // The ids are reused: refreshing would keep the objects of the earlier rows.
        model->reload();
    }
    QModelIndex cell(int row, int column) const { return model->index(row, column); }

    // The routing model is a member of the base class and would outlive this one in plain
    // destruction, which is why TearDown resets both by hand.
    std::unique_ptr<RoutingDevicesModel> devices;
};

// Order matters, as the lists are compared item by item. Here the index equals the number in the
// name, unlike the speaker inputs below.
const QStringList AmplifierOutputs {"hilevel.0", "hilevel.1", "hilevel.2", "hilevel.3", "hilevel.4", "hilevel.5"};
const QStringList SpeakerInputs {"component.0", "component.2"};

TEST_F(RoutingModelTest, CellsShowDevicesByNameAndOfferTheirPorts)
{
    // The user roles describe the cell editor: User gives its kind, "valuelist" for ports and
    // "button" for the last column, and User + 1 gives the ports to choose from. For a device
    // cell, the display role gives the name and the edit role the id.
    const int User = Qt::UserRole;
    const struct
    {
        int row;
        int column;
        int role;
        QVariant expected;
    } cases[] = {
        {0, 0, Qt::DisplayRole, 1},
        {0, 0, Qt::EditRole, 1},
        {0, 0, User, QVariant()},
        {0, 1, Qt::DisplayRole, "Virtual Matrix"},
        {0, 1, Qt::EditRole, 1},
        {0, 1, User, QVariant()},
        {0, 1, User + 1, QVariant()},
        {0, 2, Qt::DisplayRole, "vm.direct"},
        {0, 2, Qt::EditRole, "vm.direct"},
        {0, 2, User, "valuelist"},
        {0, 2, User + 1, QStringList {"vm.direct"}},
        {0, 2, User + 2, QStringList {"vm.direct"}},
        {0, 2, Qt::ToolTipRole, QVariant()},
        {0, 3, Qt::DisplayRole, "Left"},
        {0, 3, Qt::EditRole, 3},
        {0, 4, Qt::DisplayRole, "component.0"},
        {0, 4, User, "valuelist"},
        {0, 4, User + 1, SpeakerInputs},
        {0, 4, User + 2, SpeakerInputs},
        {0, 5, Qt::DisplayRole, "hilevel"},
        {0, 5, User, QVariant()},
        {0, 6, Qt::DisplayRole, QVariant()},
        {0, 6, Qt::EditRole, QVariant()},
        {0, 6, User, "button"},
        {0, 6, User + 1, QVariant()},
        {1, 1, Qt::DisplayRole, "Amp"},
        {1, 2, User + 1, AmplifierOutputs},
        {1, 3, Qt::DisplayRole, "Right"},
        {1, 4, Qt::DisplayRole, "component.2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column << " role " << c.role);
        const QVariant value = model->data(cell(c.row, c.column), c.role);
        // Validity is compared separately, because an invalid value and an empty text both turn
        // into an empty string.
        EXPECT_EQ(value.isValid(), c.expected.isValid());
        if (c.expected.isValid()) {
            // Both conversions are needed. A list of six outputs turns into an empty string, so
            // only the list comparison sees it; a number such as 3 turns into an empty list, so
            // only the string comparison sees it.
            EXPECT_EQ(value.toString(), c.expected.toString());
            EXPECT_EQ(value.toStringList(), c.expected.toStringList());
        }
    }
    EXPECT_EQ(model->columnCount(), 7);
    EXPECT_EQ(model->outDevice(1), devices->deviceObject(devices->rowById(2)));
    EXPECT_EQ(model->inDevice(1), devices->deviceObject(devices->rowById(4)));
    // Connection 2 uses "hilevel.5", the sixth output, hence index 5, and "component.2", the
    // second input offered, hence index 1.
    EXPECT_EQ(model->routingObject(1)->outPortIndex(), 5);
    EXPECT_EQ(model->routingObject(1)->inPortIndex(), 1);
    // Row 3 is one past the end and gives null.
    EXPECT_EQ(model->routingObject(3), nullptr);
}

TEST_F(RoutingModelTest, HeadersNameTheEndsAndOnlyTheTwoPortColumnsAreEditable)
{
    const struct
    {
        int section;
        Qt::Orientation orientation;
        int role;
        QVariant expected;
    } headers[] = {
        {1, Qt::Horizontal, Qt::DisplayRole, "Device"}, {3, Qt::Horizontal, Qt::DisplayRole, "Device"},
        {2, Qt::Horizontal, Qt::DisplayRole, "Output"}, {4, Qt::Horizontal, Qt::DisplayRole, "Input"},
        {6, Qt::Horizontal, Qt::DisplayRole, QVariant()},
        // The toolkit's own headers: the section number counted from 1.
        {0, Qt::Horizontal, Qt::DisplayRole, 1},        {5, Qt::Horizontal, Qt::DisplayRole, 6},
        {2, Qt::Vertical, Qt::DisplayRole, 3},          {2, Qt::Horizontal, Qt::ToolTipRole, QVariant()},
    };
    for (const auto &h : headers) {
        SCOPED_TRACE(testing::Message() << "section " << h.section << " role " << h.role);
        const QVariant value = model->headerData(h.section, h.orientation, h.role);
        EXPECT_EQ(value.isValid(), h.expected.isValid());
        // Compared as text, so the number 1 from the toolkit matches the expected 1 whatever
        // integer type it has.
        EXPECT_EQ(value.toString(), h.expected.toString());
    }
    for (int column = 0; column < 7; ++column) {
        // The flags are compared exactly: no cell is selectable, and the button column is enabled
        // without being editable.
        const Qt::ItemFlags expected = column == 2 || column == 4 ? Qt::ItemIsEnabled | Qt::ItemIsEditable
                                                                  : Qt::ItemFlags(Qt::ItemIsEnabled);
        EXPECT_EQ(model->flags(cell(0, column)), expected) << column;
    }
}

TEST_F(RoutingModelTest, OnlyPortsAreSetThroughTheEditRole)
{
    // Six attempts are refused: a wrong role, three columns that hold no port, an invalid index
    // and a row that does not exist. The edit does not compare the text with the offered ports, so
    // "vm.other" is accepted although the matrix offers only "vm.direct".
    const struct
    {
        QModelIndex index;
        int role;
        QVariant value;
        bool accepted;
    } cases[] = {
        {cell(0, 2), Qt::DisplayRole, "vm.other", false},
        {cell(0, 1), Qt::EditRole, 2, false},
        {cell(0, 5), Qt::EditRole, "lowlevel", false},
        {cell(0, 6), Qt::EditRole, "x", false},
        {QModelIndex(), Qt::EditRole, "x", false},
        {model->index(7, 2), Qt::EditRole, "x", false},
        {cell(0, 2), Qt::EditRole, "vm.other", true},
        {cell(2, 4), Qt::EditRole, "component.0", true},
    };
    QSignalSpy changed(model.get(), &AbstractPersistentObjectsModel::objectChanged);
    for (const auto &c : cases)
        EXPECT_EQ(model->setData(c.index, c.value, c.role), c.accepted) << c.value.toString().toStdString();
    // One signal for each accepted edit and none for the refused ones. The arguments are the row
    // and the name of the database column, not the column number of the view.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0), QVariantList({0, "out_port_id"}));
    EXPECT_EQ(changed.at(1), QVariantList({2, "in_port_id"}));
    // The new value shows at once, before it is stored.
    EXPECT_EQ(model->data(cell(0, 2)).toString(), "vm.other");
    // Stored by the deferred save.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !model->routingObject(2)->isSavePending(); }, TestSupport::WillHappenMs));
    EXPECT_EQ(stored("SELECT group_concat(out_port_id || '>' || in_port_id, ' ') FROM routing").toString(),
              "vm.other>component.0 hilevel.5>component.2 hilevel.1>component.0");
}

TEST_F(RoutingModelTest, RemovingTwoRowsFromTheFirstLeavesTheThird)
{
    // Rows move up as others go. Removing row 0 and then row 1 in turn would delete the ids 1 and
    // 3 and leave 2, so the surviving id is checked as well as the count.
    EXPECT_TRUE(model->removeRows(0, 2));
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->routingObject(0)->myId(), 3);
    EXPECT_EQ(stored("SELECT group_concat(id) FROM routing").toString(), "3");
}

TEST_F(RoutingModelTest, ConnectionsLeaveWithTheirDevice)
{
    // Amp is the output end of connections 2 and 3, so both go with it. The test asks only for
    // some removal signal, as two rows may be reported together or singly.
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    devices->deviceObject(devices->rowById(2))->remove();
    EXPECT_EQ(devices->rowById(2), -1);
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->routingObject(0)->myId(), 1);
    EXPECT_FALSE(removed.isEmpty());
    EXPECT_EQ(stored("SELECT count(*) FROM routing").toInt(), 1);
}

TEST_F(RoutingModelTest, StatementsStoreAndDeleteConnections)
{
    // Unlike the sql methods below, this call both stores the connection and adds its row to the
    // model.
    model->addConnection(devices->deviceObject(devices->rowById(1)), "vm.direct",
                         devices->deviceObject(devices->rowById(4)), "component.0");
    ASSERT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->data(cell(3, 5)).toString(), "hilevel");
    EXPECT_EQ(model->data(cell(3, 3)).toString(), "Right");

    // The plain statements leave the rows to the caller's refresh.
    model->sqlAddHilevelConnection(2, "hilevel.0", 4, "component.2");
    // The table now has five connections while the model still shows four.
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(stored("SELECT connection_type FROM routing WHERE out_port_id='hilevel.0'").toString(), "hilevel");
    model->sqlRemoveAllConnectionsToInput(3, "component.2");
    EXPECT_EQ(stored("SELECT group_concat(id) FROM routing WHERE in_device_id=3").toString(), "1");
    // Deletes connection 2 and both connections added above, since all three end at device 4. With
    // connection 3 already gone, only connection 1 remains for the refresh.
    model->sqlRemoveAllConnectionsToDeviceId(4);
    EXPECT_EQ(model->rowCount(), 4);
    devices->triggerRoutingUpdate();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->routingObject(0)->myId(), 1);

    // A connection to a device that is not there breaks the foreign key.
    try {
        model->sqlAddHilevelConnection(1, "vm.direct", 99, "component.0");
        FAIL() << "stored a connection to a missing device";
    } catch (const DbTransactionFailed &e) {
        EXPECT_TRUE(e.message().contains("FOREIGN KEY constraint failed")) << e.what();
    }
}

// SQLite gives a new row the id of the highest row deleted before it, so a re-routing in one transaction can store a
// different connection under an id the rows still show.
TEST_F(RoutingModelTest, AConnectionStoredUnderTheIdOfARemovedOneShowsWhatIsStored)
{
    const DeviceObject *matrix = devices->deviceObject(devices->rowById(1));
    // A change of the removed connection that still waits for its save.
    ASSERT_TRUE(model->setData(cell(2, RoutingModel::OutPortColumn), "hilevel.2", Qt::EditRole));

    // Deletes connection 3, the one with the highest id. The next insert gets the highest
    // remaining id plus one, 2 + 1 = 3, so the id comes back with a different output.
    model->sqlRemoveAllConnectionsToInput(3, "component.2");
    model->sqlAddHilevelConnection(1, "vm.direct", 3, "component.2");
    // Makes sure the id really was reused; without that the rest of the test would prove nothing.
    ASSERT_EQ(stored("SELECT out_port_id FROM routing WHERE id=3").toString(), "vm.direct");
    devices->triggerRoutingUpdate();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->routingObject(2)->outDevice(), matrix);
    EXPECT_EQ(model->data(cell(2, RoutingModel::OutPortColumn)).toString(), "vm.direct");
    EXPECT_EQ(model->routingObject(2)->outPortIndex(), 0);
    // The removed connection's change never lands on the new one.
    EXPECT_TRUE(model->flushPendingSaves());
    // The waiting edit to "hilevel.2" belonged to the deleted connection. Had it survived the
    // refresh, the flush would have written it into the new row 3.
    EXPECT_EQ(stored("SELECT out_device_id || '/' || out_port_id FROM routing WHERE id=3").toString(), "1/vm.direct");

    // The same when all connections into a device go.
    model->sqlRemoveAllConnectionsToDeviceId(3);
    // Connections 1 and 3 ended at device 3 and are gone, so 2 is the highest id left and the new
    // connection is stored as 3 again, in model row 1.
    model->sqlAddHilevelConnection(2, "hilevel.4", 4, "component.0");
    ASSERT_EQ(stored("SELECT in_device_id FROM routing WHERE id=3").toInt(), 4);
    devices->triggerRoutingUpdate();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->routingObject(1)->myId(), 3);
    EXPECT_EQ(model->data(cell(1, RoutingModel::InDeviceColumn)).toString(), "Right");
    EXPECT_EQ(model->routingObject(1)->outPortId(), "hilevel.4");
    EXPECT_TRUE(model->validateRouting());
}

TEST_F(RoutingModelTest, AConnectionIsStoredOnlyBetweenPortsTheDevicesOffer)
{
    // Device 1 is the virtual matrix (output "vm.direct"), 2 the amplifier, 4 a system with inputs 0 and 2.
    const struct
    {
        int out;
        const char *outPort;
        int in;
        const char *inPort;
        const char *refusal; // empty: stored
    } cases[] = {
        {1, "vm.direct", 4, "component.1", "Right offers no input \"component.1\""},
        {1, "vm.other", 4, "component.0", "Virtual Matrix offers no output \"vm.other\""},
        {2, "hilevel.6", 4, "component.2", "Amp offers no output \"hilevel.6\""},
        {4, "component.0", 3, "component.0", "Right offers no output \"component.0\""},
        {2, "hilevel.3", 4, "component.2", ""},
    };
    for (const auto &c : cases) {
        const int before = model->rowCount();
        // Looks the devices up by id on each call, so a case is described by plain numbers.
        const auto add = [&] {
            model->addConnection(devices->deviceObject(devices->rowById(c.out)), c.outPort,
                                 devices->deviceObject(devices->rowById(c.in)), c.inPort);
        };
        if (*c.refusal) {
            try {
                add();
                // Does not end the test, so the remaining cases still run.
                ADD_FAILURE() << "stored " << c.outPort << "->" << c.inPort;
            } catch (const ProjectDataInconsistency &e) {
                EXPECT_TRUE(e.message().contains(QLatin1String(c.refusal))) << e.what();
            }
            // A refusal must leave no row behind, neither in the model nor, as the count after the
            // branch shows, in the table.
            EXPECT_EQ(model->rowCount(), before) << c.refusal;
        } else {
            add();
            EXPECT_EQ(model->rowCount(), before + 1);
        }
        EXPECT_EQ(stored("SELECT count(*) FROM routing").toInt(), model->rowCount());
    }
    EXPECT_TRUE(model->validateRouting());
}

TEST_F(RoutingModelTest, TheCheckReportsTheFirstBrokenEndOfTheFirstBrokenConnection)
{
    const struct
    {
        const char *rows;
        bool valid;
        const char *log;
    } cases[] = {
        {"", true, ""},
        {"INSERT INTO routing VALUES(1, 1, 'vm.direct', 3, 'component.0', 'hilevel');"
         "INSERT INTO routing VALUES(2, 2, 'hilevel.5', 3, 'component.2', 'hilevel')",
         true, ""},
        {"INSERT INTO routing VALUES(1, 2, 'hilevel.6', 3, 'component.0', 'hilevel')", false,
         "Routing misses out-port: \"hilevel.6\""},
        // Position 1 is the frame, which has no input.
        {"INSERT INTO routing VALUES(1, 1, 'vm.direct', 3, 'component.1', 'hilevel')", false,
         "Routing misses in-port: \"component.1\""},
        {"INSERT INTO routing VALUES(1, 1, 'vm.direct', 3, 'Component.0', 'hilevel')", false,
         "Routing misses in-port: \"Component.0\""},
        {"INSERT INTO routing VALUES(1, 1, 'vm.direct', 98, 'component.0', 'hilevel')", false,
         "Routing misses in-device: 98"},
        {"INSERT INTO routing VALUES(1, 97, 'vm.direct', 3, 'component.0', 'hilevel')", false,
         "Routing misses out-device: 97"},
        // Devices before ports, the in-end before the out-end, and the first failing row only.
        {"INSERT INTO routing VALUES(1, 97, 'nope', 98, 'nope', 'hilevel');"
         "INSERT INTO routing VALUES(2, 2, 'hilevel.9', 3, 'component.0', 'hilevel')",
         false, "Routing misses in-device: 98"},
        {"INSERT INTO routing VALUES(1, 2, 'hilevel.9', 3, 'component.9', 'hilevel')", false,
         "Routing misses in-port: \"component.9\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rows);
        replaceConnections(QString::fromLatin1(c.rows));
        // Created after the rows are replaced, so that only messages from the validation are
        // captured.
        LogCapture log;
        EXPECT_EQ(model->validateRouting(), c.valid);
        const QStringList messages = log.texts().filter("Routing misses");
        if (*c.log) {
            // Compares the whole list, so a second message fails the case. With devices 97 and 98
            // both missing, only 98 may be reported, and "hilevel.9" in the next row not at all.
            EXPECT_EQ(messages, QStringList {QString::fromLatin1(c.log)});
        } else {
            EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        }
    }
}

TEST_F(RoutingModelTest, AConnectionWhoseDevicesAreGoneShowsNoNameNoPortsAndNoIndex)
{
    replaceConnections("INSERT INTO routing VALUES(1, 97, 'vm.direct', 98, 'component.0', 'hilevel')");
    const RoutingObject *connection = model->routingObject(0);
    EXPECT_EQ(connection->outDevice(), nullptr);
    EXPECT_EQ(connection->inDevice(), nullptr);
    // With no device there is no port list to search, so the index is -1 although the row names a
    // port.
    EXPECT_EQ(connection->outPortIndex(), -1);
    EXPECT_EQ(connection->inPortIndex(), -1);
    for (int column : {1, 3}) {
        // The name is an empty text rather than an invalid value, and the edit role still gives
        // the stored id, 97 or 98.
        EXPECT_EQ(model->data(cell(0, column), Qt::DisplayRole), QVariant(QString())) << column;
        EXPECT_EQ(model->data(cell(0, column), Qt::EditRole).toInt(), column == 1 ? 97 : 98);
    }
    for (int column : {2, 4}) {
        EXPECT_EQ(model->data(cell(0, column), Qt::UserRole + 1).toStringList(), QStringList()) << column;
        // The port name comes from the stored row, so it is shown even when no device offers it.
        EXPECT_EQ(model->data(cell(0, column), Qt::DisplayRole).toString(), column == 2 ? "vm.direct" : "component.0");
    }
}

} // namespace
