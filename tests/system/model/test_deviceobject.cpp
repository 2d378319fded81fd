/*
 * Checks device objects against a real database: reading a device with its dsp row, saving
 * changes, announcing them and removing a device with its dependent rows. Each test fills the
 * tables afresh and loads a small model that makes an amplifier or a plain device per row. Changes
 * go through the object, and the result is read back both from the object and by SQL. Edits wait
 * in the model until they are flushed or the event loop saves them, whereas a removal is checked
 * right after the call.
 */
#include "presetlogic/zubdeviceconfigrepo.h"
#include "system/model/abstractpersistentobjectsmodel.h"
#include "system/model/amplifierobject.h"

#include "designerfixture.h"
#include "support/logcapture.h"
#include "support/eventloop.h"

#include <QSignalSpy>
#include <QSqlQuery>

namespace {

// A device without DSP row, as a loudspeaker system is.
class PlainDevice : public DeviceObject
{
public:
    using DeviceObject::DeviceObject;
    QIcon icon() const override { return QIcon(); }
};

class DevicesTestModel : public AbstractPersistentObjectsModel
{
public:
    DevicesTestModel(QSqlDatabase db, const ZUBDeviceConfigRepo *repo)
        : AbstractPersistentObjectsModel(std::move(db))
        , m_repo(repo)
    {
    }
    // The category picks the class: 0 makes an amplifier, anything else a plain device. Column 1
    // is the category because of the order in basicColumns, so the two must change together.
    ObjectPtr createObject(const QSqlRecord &record) override
    {
        if (record.value(1).toInt() == 0)
            return QelTools::make_qup<AmplifierObject>(this, record, m_repo);
        return QelTools::make_qup<PlainDevice>(this, record, m_repo);
    }
    QString tableName() const override { return "device"; }
    // The devices' lists read only these; dsp_id comes with the full row.
    QStringList basicColumns() const override { return {"id", "category", "name"}; }
    int columnCount(const QModelIndex & = QModelIndex()) const override { return 3; }

    // The cast holds because createObject makes nothing but DeviceObjects. The id must belong to a
    // loaded row, as rowById gives -1 for others.
    DeviceObject *device(int id) const { return static_cast<DeviceObject *>(object(rowById(id))); }

private:
    // Not owned; it has to outlive the model and its objects.
    const ZUBDeviceConfigRepo *m_repo;
};

class DeviceObjectTest : public DesignerFixture<DevicesTestModel>
{
protected:
    // The configuration is loaded once and shared by the tests of the suite, which only read it.
    static void SetUpTestSuite()
    {
        repo = new ZUBDeviceConfigRepo(":/config", ":/vk5config", ":/dolkconfig", ":/userconfig", ":/vmconfig");
    }
    static void TearDownTestSuite()
    {
        delete repo;
        repo = nullptr;
    }

    void SetUp() override
    {
        SqlFixture::SetUp();
        // Device 1 has preset 65539 = 65536 + 3, device 2 has no dsp row, and device 3 has one
        // with NULLs. The routings run 1 to 2, 3 to 2 and 3 to itself, so removing either device 2
        // or device 3 leaves exactly one.
        openDesignerTables("INSERT INTO dsp VALUES(4, 130, 65539, 777);"
                                           "INSERT INTO dsp VALUES(5, 131, NULL, NULL);"
                                           "INSERT INTO device VALUES(1, 0, 'Amp A', 4);"
                                           "INSERT INTO device VALUES(2, 1, 'Line array', NULL);"
                                           "INSERT INTO device VALUES(3, 0, 'Amp B', 5);"
                                           "INSERT INTO routing VALUES(1, 1, 'hilevel.0', 2, 'component.0', 0);"
                                           "INSERT INTO routing VALUES(2, 3, 'hilevel.1', 2, 'component.1', 0);"
                                           "INSERT INTO routing VALUES(3, 3, 'hilevel.2', 3, 'x', 0);");
        model = std::make_unique<DevicesTestModel>(m_db, repo);
        model->reload();
        // A fatal failure here keeps the test body from running on missing devices.
        ASSERT_EQ(model->rowCount(), 3);
    }

    static ZUBDeviceConfigRepo *repo;
};

ZUBDeviceConfigRepo *DeviceObjectTest::repo = nullptr;

TEST_F(DeviceObjectTest, ReadsTheDeviceAndItsDspRow)
{
    DeviceObject *amp = model->device(1);
    EXPECT_EQ(amp->name(), "Amp A");
    EXPECT_EQ(amp->category(), 0);
    EXPECT_EQ(amp->dspId(), 4);
    EXPECT_EQ(amp->uniqueId(), 777);
    EXPECT_EQ(amp->deviceTypeId(), 130);
    EXPECT_EQ(amp->get("calc.device_type").toString(), repo->deviceNameByTypeId(130));
    // Without this the comparison above would also pass if both names were empty.
    EXPECT_FALSE(amp->get("calc.device_type").toString().isEmpty());
    EXPECT_EQ(amp->getByDspColId(DeviceObject::DspId).toInt(), 4);
    // The full row has four columns; the list had loaded just three.
    EXPECT_EQ(amp->deviceRecord().count(), 4);
    // A dsp row without mapped unit or preset.
    DeviceObject *other = model->device(3);
    EXPECT_EQ(other->uniqueId(), -1);
    EXPECT_EQ(other->activePresetIndex(), PresetInfoList::Index(0, false));
}

TEST_F(DeviceObjectTest, ADeviceWithoutDspRowGivesTheNullValues)
{
    DeviceObject *ls = model->device(2);
    EXPECT_EQ(ls->dspId(), -1);
    EXPECT_EQ(ls->uniqueId(), -1);
    EXPECT_EQ(ls->deviceTypeId(), 0);
    EXPECT_EQ(ls->get("calc.device_type").toString(), repo->deviceNameByTypeId(0));
    EXPECT_FALSE(ls->get("dsp.unique_id").isValid());
    EXPECT_FALSE(ls->get("ls.pos_x").isValid());
    ls->set("name", "Renamed");
    // Counts from after the edit, so the single UPDATE is the one made by the flush.
    SqlStatementCounter counter(m_db);
    EXPECT_TRUE(model->flushPendingSaves());
    EXPECT_EQ(counter.count("UPDATE"), 1);
    EXPECT_EQ(stored("SELECT name FROM device WHERE id=2").toString(), "Renamed");
    // The -1 that dspId() reports for a missing row must not reach the table in place of NULL.
    EXPECT_TRUE(stored("SELECT dsp_id FROM device WHERE id=2").isNull());
}

TEST_F(DeviceObjectTest, ActivePresetIsStoredWithTheUserFlagAsBit16)
{
    struct Case
    {
        PresetInfoList::Index index;
        qint64 stored;
    };
    // The user flag adds 65536 to the index, so {3, true} is stored as 65539. Index 0 with and
    // without the flag shows that the flag survives on its own, and 255 that a plain index stays
    // unchanged.
    const Case cases[] = {{{3, true}, 65539}, {{255, false}, 255}, {{0, true}, 65536}, {{0, false}, 0}};
    DeviceObject *amp = model->device(3);
    for (const Case &c : cases) {
        amp->setActivePresetIndex(c.index);
        ASSERT_TRUE(model->flushPendingSaves());
        EXPECT_EQ(stored("SELECT active_preset_id FROM dsp WHERE id=5").toLongLong(), c.stored);
        EXPECT_EQ(amp->activePresetIndex(), c.index);
        EXPECT_EQ(DeviceObject::decodeActivePreset(c.stored), c.index);
    }
    EXPECT_EQ(model->device(1)->activePresetIndex(), PresetInfoList::Index(3, true));
    // A null value, as in an unset column, decodes like a stored 0.
    EXPECT_EQ(DeviceObject::decodeActivePreset(QVariant(QVariant::LongLong)), PresetInfoList::Index(0, false));
}

TEST_F(DeviceObjectTest, ChangingTheDeviceTypeAlsoAnnouncesItsName)
{
    DeviceObject *amp = model->device(1);
    QSignalSpy changed(amp, &AbstractPersistentObject::somethingChanged);
    amp->set("dsp.device_type_id", 132);
    QStringList keys;
    for (const auto &args : changed)
        keys << args.at(0).toString();
    // The order of the two signals is left open.
    keys.sort();
    EXPECT_EQ(keys, QStringList({"calc.device_type", "dsp.device_type_id"}));
    EXPECT_EQ(amp->get("calc.device_type").toString(), repo->deviceNameByTypeId(132));
    // Nothing is flushed here: the save has to happen by itself while waitUntil lets time pass.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return stored("SELECT device_type_id FROM dsp WHERE id=4") == 132; },
                                       TestSupport::WillHappenMs));
}

TEST_F(DeviceObjectTest, ARenameBeforeTheFullRowIsReadIsNotLost)
{
    DeviceObject *amp = model->device(1);
    amp->set("name", "Front fill");
    // This read happens while the new name is still unsaved, so the fetched row with "Amp A" must
    // not replace it.
    EXPECT_EQ(amp->dspId(), 4); // reads the full device row
    EXPECT_EQ(amp->name(), "Front fill");
    ASSERT_TRUE(model->flushPendingSaves());
    EXPECT_EQ(stored("SELECT name FROM device WHERE id=1").toString(), "Front fill");
    EXPECT_EQ(stored("SELECT dsp_id FROM device WHERE id=1").toInt(), 4);
}

TEST_F(DeviceObjectTest, RemovalDeletesRoutingThenDeviceThenDsp)
{
    SqlStatementCounter counter(m_db);
    model->device(3)->remove();
    QStringList deletes;
    for (const QString &s : counter.statements())
        if (s.startsWith("DELETE"))
            deletes << s.section(' ', 2, 2);
    // Referring rows go before the rows they refer to: routing names devices, and a device names
    // its dsp. The list also shows one DELETE per table.
    EXPECT_EQ(deletes, QStringList({"routing", "device", "dsp"}));
    EXPECT_EQ(stored("SELECT COUNT(*) FROM routing").toInt(), 1);
    EXPECT_FALSE(stored("SELECT id FROM dsp WHERE id=5").isValid());
    EXPECT_TRUE(stored("SELECT id FROM dsp WHERE id=4").isValid());
    EXPECT_EQ(model->rowById(3), -1);
    EXPECT_EQ(model->rowCount(), 2);
}

// Both routings that end at device 2 must go, although it is their target and not their source.
// The two dsp rows belong to other devices and stay.
TEST_F(DeviceObjectTest, RemovingADeviceWithoutDspDeletesNoDspRow)
{
    model->device(2)->remove();
    EXPECT_EQ(stored("SELECT COUNT(*) FROM routing").toInt(), 1);
    EXPECT_EQ(stored("SELECT COUNT(*) FROM dsp").toInt(), 2);
    EXPECT_FALSE(stored("SELECT id FROM device WHERE id=2").isValid());
}

TEST_F(DeviceObjectTest, AFailingStepOfTheRemovalRemovesNothing)
{
    // The dsp row is deleted last, so the trigger fails the removal after routing and device are
    // already gone. ABORT undoes only its own statement; the earlier deletes come back only if the
    // whole removal is one transaction that is rolled back.
    QSqlQuery(m_db).exec("CREATE TRIGGER keep_dsp BEFORE DELETE ON dsp BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    LogCapture log;
    model->device(1)->remove();
    EXPECT_EQ(stored("SELECT COUNT(*) FROM routing").toInt(), 3);
    EXPECT_TRUE(stored("SELECT id FROM device WHERE id=1").isValid());
    // The model must keep its row as well, so that it still matches the table.
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_TRUE(log.contains(QtCriticalMsg, "kept"));
}

TEST_F(DeviceObjectTest, AnAmplifierHasSixOutputsInOrderAndNoInputs)
{
    DeviceObject *amp = model->device(1);
    ASSERT_NE(qobject_cast<AmplifierObject *>(amp), nullptr);
    EXPECT_EQ(amp->availableOutputs(), QStringList({"hilevel.0", "hilevel.1", "hilevel.2", "hilevel.3", "hilevel.4",
                                                    "hilevel.5"}));
    EXPECT_TRUE(amp->availableInputs().isEmpty());
    EXPECT_FALSE(amp->isPermanent());
    EXPECT_FALSE(amp->canBeCloned());
    EXPECT_TRUE(amp->warnings().isEmpty());
    // Category 1 gives a plain device, so the cast yields null.
    EXPECT_EQ(qobject_cast<AmplifierObject *>(model->device(2)), nullptr);
}

} // namespace
